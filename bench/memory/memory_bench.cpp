// Resident memory of one process: after the app's start-up (its asset step, the sprite preload,
// the start screen through its intro), at the hub (a long-played fighter's dashboard), then after
// each of twenty battles of different fighters and worlds, each scene played to its end (or 90 s
// of game time) offscreen at 1280x720 and closed before the next, as a player plays them one
// after another.
//   grivvet_memory_bench [benchmark flags]     (per-battle figures and every registered cache's
//                                               and reserve's bytes go to stderr)

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "audio/fake_audio_engine.h"
#include "battle_game.h"
#include "canvas/cache_registry.h"
#include "core/offscreen_host.h"
#include "core/services/app_asset_loader.h"
#include "core/services/audio_service.h"
#include "core/services/sprite_preloader.h"
#include "core/state/game_controller.h"
#include "core/state/providers.h"
#include "core/utils/large_blocks.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "engine/image_cache.h"
#include "grivvet/ui/listenable.h"
#include "log/diagnostic_log.h"
#include "main/skirmora_app.h"
#include "simulation/battle_simulator.h"
#include "simulation/fighter_archetype.h"
#include "support/app_bench_rig.h"
#include "support/rich_fighter.h"
#include "ui/screens/routes.h"
#include "ui/screens/start/start_screen.h"

namespace {

using namespace grivvet;
using namespace grivvet::app;

double rssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// What the allocator hands out now (heap and its own mappings): unlike the resident size, not
// raised by freed memory the allocator keeps.
double heapInUseMb() {
  const struct mallinfo2 m = mallinfo2();
  return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

double mb(std::size_t bytes) {
  return double(bytes) / (1 << 20);
}

// Every registered cache and reserve with its bytes now and its cap, and their totals.
void printCaches(const char* when, benchmark::State& state, const std::string& counterPrefix) {
  std::fprintf(stderr, "  caches and reserves %s:\n", when);
  for (const CacheRegistry::Row& row : CacheRegistry::rows()) {
    const bool reserve = row.kind == CacheRegistry::Kind::reserve;
    if (row.limit)
      std::fprintf(stderr, "    %-30s %7.1f MB of %5.0f MB%s\n", row.name.c_str(), mb(row.bytes),
                   mb(row.limit), reserve ? " (reserve)" : "");
    else
      std::fprintf(stderr, "    %-30s %7.1f MB%s\n", row.name.c_str(), mb(row.bytes),
                   reserve ? " (reserve)" : "");
  }
  const double caches = mb(CacheRegistry::totalBytes(CacheRegistry::Kind::cache));
  const double reserves = mb(CacheRegistry::totalBytes(CacheRegistry::Kind::reserve));
  std::fprintf(stderr, "    %-30s %7.1f MB\n    %-30s %7.1f MB\n", "all caches", caches,
               "all reserves", reserves);
  state.counters[counterPrefix + "caches_MB"] = caches;
  state.counters[counterPrefix + "reserves_MB"] = reserves;
}

constexpr double kStep = 1.0 / 60;

// The app's start-up without a server: the container and kit wiring of the program, its asset
// step, the sprite preload and the start screen shown, under the app's page stack, until its
// intro has settled; then Start puts a long-played fighter's dashboard in its place (the hub) for
// a few seconds.
struct App {
  App() {
    QCoro::waitFor(loadRequiredAssets());
    QCoro::waitFor(SpritePreloader::preloadAll(rig.container.read(spritePreloadProvider)));
    const Fighter f = bench::richFighter(Species::owl, "hub");
    rig.container.read(gameProvider).addFighter(f);
    rig.show([this, f](ui::BuildContext&) {
      return ui::ListenableBuilder::make(
          {.listenable = &started, .builder = [this, f](ui::BuildContext&) -> ui::WidgetPtr {
             if (started.value()) return fighterDashboard(f);
             return StartScreen::make({.onStart = [] {}, .onRetry = [] {}});
           }});
    });
    rig.pump(6 * 60);
  }

  void showHub() {
    started.setValue(true);
    rig.pump(4 * 60);
  }
  void leave() {
    rig.host.setClient(nullptr);
    rig.root.setApp(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  bench::AppBenchRig rig;
  ui::ValueNotifier<bool> started{false};
};

// Battle n: a pairing and a scene seed (which picks the world) of its own.
void playBattle(int n) {
  using namespace grivvet::game;
  const auto& species = allSpecies();
  const Species left = species[std::size_t(n) % species.size()];
  const Species right = species[std::size_t(n * 7 + 3) % species.size()];
  auto a = std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(left)->createFighter());
  auto b = std::make_shared<Fighter>(GrivvetConfig::getArchetypeBySpecies(right)->createFighter());
  a->id = "left";
  b->id = "right";
  RecordingBattleAudio audio;
  FakeWallTimers timers;
  BattleSetup setup;
  setup.audio = &audio;
  setup.p1Fighter = a;
  setup.p2Fighter = b;
  setup.result = BattleSimulator(*a, *b, 100 + n).simulate();
  setup.seed = 1000 + n * 13;
  setup.skipIntro = true;
  setup.wallTimers = &timers;
  setup.outcome.goldReward = 5;
  setup.outcome.xpReward = 3;
  bool ended = false;
  {
    BattleGame game(std::move(setup));
    game.onVictoryShown = [&] { ended = true; };
    OffscreenHost host(QSize(1280, 720));
    host.setClient(&game.frameClient());
    // Every other frame drawn: what the frames build (copies, masks, sheets) is built.
    for (int frame = 0; frame < 90 * 60 && !ended; frame += 2) {
      host.pump(kStep, 2);
      timers.advance(std::chrono::microseconds(33333));
      QCoreApplication::processEvents();
    }
    if (ended) {
      game.swapEnemyWithChest();
      game.openChest();
      for (int i = 0; i < 120; ++i) {
        host.pump(kStep);
        timers.advance(std::chrono::microseconds(16667));
      }
    }
    std::fprintf(stderr, "battle %2d: %s vs %s in %s, %s\n", n + 1,
                 std::string(nameOf(left)).c_str(), std::string(nameOf(right)).c_str(),
                 game.world().toUtf8().constData(), ended ? "played to the end" : "cut at 90 s");
    host.setClient(nullptr);
  }
  // The page's teardown runs on the next event-loop turns.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void BM_MemoryStartUpThenTwentyBattles(benchmark::State& state) {
  for (auto _ : state) {
    App app;
    const double startUp = rssMb();
    std::fprintf(stderr, "rss after start-up (start screen): %.0f MB (heap in use %.0f MB)\n",
                 startUp, heapInUseMb());
    state.counters["rss_after_startup_MB"] = startUp;
    printCaches("after start-up", state, "startup_");
    app.showHub();
    const double hub = rssMb();
    std::fprintf(stderr, "rss at the hub: %.0f MB (heap in use %.0f MB)\n", hub, heapInUseMb());
    state.counters["rss_at_hub_MB"] = hub;
    printCaches("at the hub", state, "hub_");
    app.leave();
    double afterTwo = 0;
    for (int n = 0; n < 20; ++n) {
      playBattle(n);
      const double rss = rssMb();
      std::fprintf(stderr,
                   "  rss after battle %d: %.0f MB (heap in use %.0f MB, image cache %.0f MB)\n",
                   n + 1, rss, heapInUseMb(), double(ImageCache::shared().bytes()) / (1 << 20));
      if (n == 1) afterTwo = rss;
    }
    state.counters["rss_after_battle_2_MB"] = afterTwo;
    const double afterTwenty = rssMb();
    state.counters["rss_after_battle_20_MB"] = afterTwenty;
    state.counters["growth_2_to_20_MB"] = afterTwenty - afterTwo;
    printCaches("after battle 20", state, "battle_20_");
  }
}
BENCHMARK(BM_MemoryStartUpThenTwentyBattles)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // As the program does: the figures are the program's.
  grivvet::app::setUpProgramHeap();
  QGuiApplication app(argc, argv);
  Debug::setConsoleSink([](const QString&) {});
  DiagnosticLog::instance().setEchoToStderr(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
