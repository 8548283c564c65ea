// The dashboard's first frame in fresh apps, one after another, as the hub bench's first-frame
// row makes them (start-up preloads, six seconds of the start screen, then Start):
//   grivvet_dashboard_frames APPS [DIR]
// prints each first frame's wall time and writes it to DIR/first_<n>.png when DIR is given. The
// frame is timedFrame(), for a profiler to collect alone (callgrind's --toggle-collect).

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/services/app_asset_loader.h"
#include "core/services/sprite_preloader.h"
#include "core/state/game_controller.h"
#include "core/state/providers.h"
#include "core/utils/large_blocks.h"
#include "core/utils/logging.h"
#include "grivvet/ui/listenable.h"
#include "grivvet/ui/text.h"
#include "main/skirmora_app.h"
#include "simulation/fighter_archetype.h"
#include "support/app_bench_rig.h"
#include "support/rich_fighter.h"
#include "ui/screens/routes.h"
#include "ui/screens/start/start_screen.h"

namespace {

using namespace grivvet;
using namespace grivvet::app;
using Rig = bench::AppBenchRig;

void settle() {
  auto* pool = QThreadPool::globalInstance();
  do {
    pool->waitForDone();
    QCoreApplication::processEvents();
  } while (pool->activeThreadCount() > 0);
}

[[gnu::noinline]] void timedFrame(Rig& rig) {
  rig.host.pump(Rig::kFrameSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  app::setUpProgramHeap();
  QGuiApplication qapp(argc, argv);
  ui::Fonts::loadPixelFont();
  Debug::setConsoleSink([](const QString&) {});
  const int apps = argc > 1 ? std::atoi(argv[1]) : 3;
  const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  if (!dir.isEmpty()) QDir().mkpath(dir);
  const Fighter f = bench::richFighter(Species::owl, "hub");
  for (int n = 0; n < apps; ++n) {
    settle();
    Rig rig;
    QCoro::waitFor(loadRequiredAssets());
    QCoro::waitFor(SpritePreloader::preloadAll(rig.container.read(spritePreloadProvider)));
    ui::ValueNotifier<bool> started(false);
    rig.container.read(gameProvider).addFighter(f);
    rig.show([&f, &started](ui::BuildContext&) {
      return ui::ListenableBuilder::make(
          {.listenable = &started, .builder = [&f, &started](ui::BuildContext&) -> ui::WidgetPtr {
             if (started.value()) return fighterDashboard(f);
             return StartScreen::make({.onStart = [&started] { started.setValue(true); }});
           }});
    });
    rig.pump(6 * 60);
    settle();
    started.setValue(true);
    const auto t0 = std::chrono::steady_clock::now();
    timedFrame(rig);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("app %d: first frame %.2f ms\n", n, ms);
    if (!dir.isEmpty()) rig.host.image().save(dir + QStringLiteral("/first_%1.png").arg(n));
  }
  return 0;
}
