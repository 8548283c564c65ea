// The start screen (backdrop, figures, title, Start button and account line) in the app's
// fixed-resolution scaler, pumped offscreen at 1280x720 with a fixed 1/60 s step. Reports the
// update+render time of a frame during the 5 s intro and after it has settled (mean, median, p99
// and worst; an intro's first frame apart).
//   grivvet_start_screen_bench [--shots DIR | --fixed-run] [benchmark flags]

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <cstring>
#include <memory>

#include "audio/fake_audio_engine.h"
#include "core/offscreen_host.h"
#include "core/services/api_service.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/state/providers.h"
#include "core/utils/large_blocks.h"
#include "core/utils/logging.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "main/kit_wiring.h"
#include "services/preferences.h"
#include "services/secure_storage.h"
#include "support/frame_times.h"
#include "ui/screens/start/start_screen.h"

namespace {

using namespace grivvet;
using namespace grivvet::app;

// A start screen whose start-up has completed (Start offered), without a server behind it; with
// the program's kit wiring (which loads the bitmap font with the shared sheets) or without it.
struct StartScreenRig {
  explicit StartScreenRig(bool wired) {
    auto env = std::make_shared<AppEnvironment>();
    env->api.config = AppConfig::forServer(QStringLiteral("http://127.0.0.1:9"));
    env->api.secrets = std::make_shared<MemorySecretStore>();
    env->preferences = std::make_shared<MemoryPreferences>();
    container.overrideWith(appEnvironmentProvider,
                           std::make_shared<std::shared_ptr<AppEnvironment>>(env));
    auto audio = std::make_shared<AudioDependencies>();
    audio->makeEngine = [] { return std::make_unique<FakeAudioEngine>(); };
    audio->console = [](const QString&) {};
    container.overrideWith(audioDependenciesProvider,
                           std::make_shared<std::shared_ptr<AudioDependencies>>(audio));
    if (wired) wiring = std::make_unique<KitWiring>(container);
    QCoro::waitFor(AppAssetLoader::loadAssets());
    root.setApp(state::ProviderScope::make(
        container,
        kit::FixedResolutionScaler::make(StartScreen::make({.onStart = [] {}, .onRetry = [] {}}))));
    host.setClient(&root);
  }
  ~StartScreenRig() { host.setClient(nullptr); }

  state::ProviderContainer container;
  std::unique_ptr<KitWiring> wiring;
  ui::UiRoot root;
  OffscreenHost host{QSize(1280, 720)};
};

constexpr double kStep = 1.0 / 60;

void BM_StartScreenIntroFrame(benchmark::State& state) {
  std::unique_ptr<StartScreenRig> rig;
  int frame = 0;
  bench::FrameTimer frames, firstFrames;
  for (auto _ : state) {
    if (!rig || frame == 5 * 60) {  // a fresh intro every 5 s of frames
      state.PauseTiming();
      rig.reset();
      rig = std::make_unique<StartScreenRig>(state.range(0) != 0);
      frame = 0;
      state.ResumeTiming();
    }
    // A fresh screen's first frame loads its art; the player waits for it once, behind the
    // start-up, so it is reported apart from the frames that follow.
    auto& timer = frame == 0 ? firstFrames : frames;
    timer.start();
    benchmark::DoNotOptimize(rig->host.pump(kStep).constBits());
    timer.stop();
    ++frame;
  }
  frames.report(state);
  firstFrames.report(state, "first_");
}
BENCHMARK(BM_StartScreenIntroFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StartScreenSettledFrame(benchmark::State& state) {
  StartScreenRig rig(state.range(0) != 0);
  rig.host.pump(kStep, 6 * 60);
  bench::FrameTimer frames;
  for (auto _ : state) {
    frames.start();
    benchmark::DoNotOptimize(rig.host.pump(kStep).constBits());
    frames.stop();
  }
  frames.report(state);
}
BENCHMARK(BM_StartScreenSettledFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Frames early in the intro, mid-way, at its end and settled, as PNG files.
void writeShots(const QString& dir) {
  QDir().mkpath(dir);
  StartScreenRig rig(true);
  int at = 0;
  for (int frame : {30, 120, 240, 300, 420}) {
    rig.host.pump(kStep, frame - at);
    at = frame;
    rig.host.image().save(
        dir + QStringLiteral("/start_screen_f%1.png").arg(frame, 3, 10, QLatin1Char('0')));
  }
}

// A fixed run for instruction counts (valgrind --tool=callgrind --toggle-collect=*Frames*): the
// whole intro and two settled seconds of the wired start screen.
// Every frame rendered (pump(dt, n) renders only the last of n).
__attribute__((noinline)) void pumpIntroFrames(StartScreenRig& rig) {
  for (int i = 0; i < 5 * 60; ++i) rig.host.pump(kStep);
}
__attribute__((noinline)) void pumpSettledFrames(StartScreenRig& rig) {
  for (int i = 0; i < 2 * 60; ++i) rig.host.pump(kStep);
}
void fixedRun() {
  StartScreenRig rig(true);
  pumpIntroFrames(rig);
  rig.host.pump(kStep, 60);
  pumpSettledFrames(rig);
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does: the figures are the program's.
  grivvet::app::setUpProgramHeap();
  QGuiApplication app(argc, argv);
  Debug::setConsoleSink([](const QString&) {});
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fixed-run") == 0) {
      fixedRun();
      return 0;
    }
    if (i + 1 < argc && std::strcmp(argv[i], "--shots") == 0) {
      writeShots(QString::fromLocal8Bit(argv[i + 1]));
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
