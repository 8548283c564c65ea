// Earth, aether, tech and shadow effects on a battle stage: two idle fighters in a world without a
// shader, 1280x720, fixed 1/60 s. Reports update+render per frame in this thread's CPU time
// (median, 99th percentile, worst and which frame it was) and the worst in wall time (Qt's
// painting threads count there). Run on one core (taskset -c N).
//   "sniper shot": the lock-on reticle, the rifle and the camera travel of a legendary zoom,
//     started again every 1.4 s (one shot each time), by a fighter whose loop holds the shot.
//   "shadow and earth": stone skin plating (masked by the body), spiral smoke and the veil pillar
//     on one fighter, the smoke started again whenever the last one ends.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "battle_audio.h"
#include "battle_game.h"
#include "components/fighter_component.h"
#include "core/offscreen_host.h"
#include "core/utils/large_blocks.h"
#include "core/wall_timers.h"
#include "effect_families.h"
#include "engine/image_cache.h"
#include "engine/visual_random.h"
#include "fx/character/cinema_letterbox.h"
#include "fx/earth/stone_skin_fx.h"
#include "fx/fx_sheet_registry.h"
#include "fx/shadow/spiral_smoke.h"
#include "fx/shadow/veil_pillar.h"
#include "fx/tech/sniper_camera.h"
#include "fx/tech/sniper_reticle.h"
#include "fx/tech/sniper_rifle.h"
#include "log/diagnostic_log.h"
#include "simulation/battle_action.h"
#include "simulation/fighter_archetype.h"
#include "support/battle_bench_support.h"
#include "tools/display_font_support.h"

namespace {

using namespace grivvet;
using namespace grivvet::game;
using grivvet::bench::percentile;
using grivvet::bench::standingBattle;
using grivvet::bench::threadCpuMs;

// A battle whose fighters stand idle, with the effect art preloaded.
struct Stage {
  RecordingBattleAudio audio;
  FakeWallTimers timers;
  std::unique_ptr<BattleGame> game;
  OffscreenHost host{QSize(1280, 720)};
  FighterComponent* a = nullptr;
  FighterComponent* b = nullptr;

  // `ability`: one more loop ability of the left fighter, made ready by the battle's own
  // preload and warm-up as in a battle where it can be played.
  explicit Stage(const char* ability = nullptr) {
    registerEffectFamilies();
    QCoro::waitFor(fx::probeFireHitSheet(ImageCache::shared()));
    BattleSetup setup =
        standingBattle(Species::bear, Species::fox, QStringLiteral("dojo"), audio, timers);
    if (ability) {
      ActionPtr action = BattleAction::findByName(ability);
      if (!action) throw std::runtime_error("no such ability");
      setup.p1Fighter->slots.push_back(
          EntrySlot{SlotType::loop, std::int64_t(setup.p1Fighter->slots.size()), {}, action});
    }
    game = std::make_unique<BattleGame>(std::move(setup));
    host.setClient(&game->frameClient());
    for (int i = 0; i < 600; ++i) {
      step();
      a = game->p1View();
      b = game->p2View();
      if (a && a->isMounted() && b && b->isMounted()) return;
    }
    throw std::runtime_error("fighters did not mount");
  }
  ~Stage() { host.setClient(nullptr); }
  void step() {
    host.pump(1.0 / 60);
    timers.advance(std::chrono::microseconds(16667));
    QCoreApplication::processEvents();
  }
  std::vector<double> wall;  // each measured frame's wall time, ms
  // One measured frame.
  double frame() {
    const double c0 = threadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    host.pump(1.0 / 60);
    const double ms = threadCpuMs() - c0;
    wall.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    timers.advance(std::chrono::microseconds(16667));
    QCoreApplication::processEvents();
    return ms;
  }
};

void report(benchmark::State& state, const std::vector<double>& frames,
            const std::vector<double>& wall) {
  state.counters["median_ms"] = percentile(frames, 50);
  state.counters["p99_ms"] = percentile(frames, 99);
  const auto worst = std::max_element(frames.begin(), frames.end());
  state.counters["max_ms"] = *worst;
  state.counters["max_frame"] = double(worst - frames.begin());
  state.counters["wall_p99_ms"] = percentile(wall, 99);
  state.counters["wall_max_ms"] = *std::max_element(wall.begin(), wall.end());
  state.counters["frames"] = double(frames.size());
}

void BM_SniperShot(benchmark::State& state) {
  for (auto _ : state) {
    Stage s("Sniper-Bolt");
    BattleGame& g = *s.game;
    auto* zoom = fx::LegendaryZoom::play(g, s.a);
    std::vector<double> frames;
    for (int i = 0; i < 900; ++i) {
      if (i % 84 == 0) {
        const double box = s.a->width();
        const QPointF hand = fx::sniperHand(s.a->position().value(), s.a->size(), 1);
        const QPointF target = s.b->position().value() - QPointF(0, 0.55 * s.b->height());
        g.add(std::make_unique<fx::SniperReticleFx>(box, target, 0.45, 0.75,
                                                    fx::sniperReticleTexel(box)));
        g.add(std::make_unique<fx::SniperRifleFx>(hand, target, 1, box, 0.75));
        fx::sniperCameraAim(g, *zoom, s.a->size(), s.a->position().value(), s.b->position().value(),
                            1);
        fx::SniperCamera::play(g, *zoom, s.a->size(), s.a->position().value(), s.b,
                               s.b->position().value(), 1, 0.75);
      }
      frames.push_back(s.frame());
    }
    report(state, frames, s.wall);
  }
}
BENCHMARK(BM_SniperShot)->Name("sniper shot")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ShadowAndEarth(benchmark::State& state) {
  for (auto _ : state) {
    Stage s;
    BattleGame& g = *s.game;
    QCoro::waitFor(fx::loadSpiralSmokeArt(g));
    QCoro::waitFor(fx::loadStoneSkinArt(g));
    fx::spawnStoneSkin(g, s.a, {}, 30);
    fx::spawnVeilPillar(g, s.a, 30);
    std::vector<double> frames;
    Component::Ref<fx::SpiralSmokeComponent> smoke;
    for (int i = 0; i < 60; ++i) s.step();  // past the plating's growth
    for (int i = 0; i < 900; ++i) {
      if (!smoke.get()) {
        auto parts = fx::spawnSpiralSmoke(g, s.a->position().value(), s.a, nullptr, s.a->width());
        if (parts.empty()) throw std::runtime_error("no spiral smoke art");
        smoke = parts.back();
      }
      frames.push_back(s.frame());
    }
    report(state, frames, s.wall);
  }
}
BENCHMARK(BM_ShadowAndEarth)
    ->Name("shadow and earth")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // As the program does: the figures are the program's.
  grivvet::app::setUpProgramHeap();
  QGuiApplication app(argc, argv);
  DiagnosticLog::instance().setEchoToStderr(false);
  game::testing::useDisplayFont();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
