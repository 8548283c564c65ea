// Hit effects on a battle stage: two idle fighters in a world without a shader, 1280x720, fixed
// 1/60 s; a barrier wall on each fighter and, every 0.25 s, an impact of each of the six kinds, a
// piece swarm, a spike volley, an 8-orb drain and a stun. Reports update+render per frame in the
// frame thread's CPU time (median, 99th percentile, worst, frames over 16.7 ms) and in wall time,
// which also counts Qt's worker threads when they share a pinned core (the target is wall time on
// one core), and the cold effect art preload. `--shots DIR` writes every tenth frame of the effects
// run to PNG files for looking at; `--frame-times` prints each frame's CPU and wall time and its
// end on the monotonic clock, to find the slow ones (`perf record -k CLOCK_MONOTONIC`, then `perf
// report --time`). `--frame-hashes` also prints a hash of every frame the rows draw.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "battle_game.h"
#include "components/fighter_component.h"
#include "core/offscreen_host.h"
#include "core/utils/large_blocks.h"
#include "core/wall_timers.h"
#include "effect_families.h"
#include "engine/image_cache.h"
#include "engine/visual_random.h"
#include "fx/ability/ability_palette.h"
#include "fx/fx_sheet_registry.h"
#include "fx/impacts/ability_hits.h"
#include "fx/impacts/barrier_art.h"
#include "fx/impacts/barrier_wall.h"
#include "fx/impacts/impact_burst.h"
#include "fx/impacts/life_drain.h"
#include "fx/impacts/spike_burst.h"
#include "log/diagnostic_log.h"
#include "simulation/fighter_archetype.h"
#include "support/battle_bench_support.h"
#include "support/frame_hashes.h"
#include "tools/display_font_support.h"

namespace {

using namespace grivvet;
using namespace grivvet::game;
using grivvet::bench::percentile;
using grivvet::bench::standingBattle;
using grivvet::bench::threadCpuMs;

void spawnRound(BattleGame& g, FighterComponent& a, FighterComponent& b) {
  const char* kinds[] = {"physical", "poison", "bleed", "electric", "tech", "fire"};
  // The shape is passed so every kind draws its procedural body, hit sprite or not.
  for (int i = 0; i < 6; ++i) {
    const QString element = QString::fromLatin1(kinds[i]);
    spawnProceduralImpact(g, element, QPointF(200 + 170 * i, 300 + 20 * (i % 2)), 900,
                          {.outward = QPointF(1, 0), .shapeOverride = *impactShapeFor(element)});
  }
  spawnPieceSwarm(g, QStringLiteral("fire"), QPointF(640, 260), 900);
  spawnSpikeVolley(
      g, &b, [](int, QPointF) {}, &a, 15);
  spawnLifeDrain(
      g, &b, [](int, QPointF) {}, &a, 8);
  fx::spawnStunFx(g, &b, b.priority() + 1, QStringLiteral("bench"), fx::abilityPalette("electric"),
                  1.0);
}

// Runs the row's 900 frames on a fresh battle scene, `effects` or the idle stage alone; `frame`
// sees each frame's index, its update+render CPU and wall times and the rendered image.
template <typename OnFrame>
void runHitFrames(bool effects, OnFrame&& frame) {
  RecordingBattleAudio audio;
  // Never advanced: without a log the scene would end the battle (a K.O.) once its end-of-log
  // wait ran out, and the frames would show that instead of the effects.
  FakeWallTimers timers;
  BattleGame game(
      standingBattle(Species::bear, Species::fox, QStringLiteral("dojo"), audio, timers));
  OffscreenHost host(QSize(1280, 720));
  host.setClient(&game.frameClient());
  const double dt = 1.0 / 60;
  for (int i = 0; i < 600; ++i) {
    host.pump(dt);
    QCoreApplication::processEvents();
    if (game.p1View() && game.p1View()->isMounted() && game.p2View() && game.p2View()->isMounted())
      break;
  }
  auto* a = game.p1View();
  auto* b = game.p2View();
  if (!a || !b) throw std::runtime_error("fighters did not mount");
  double sinceRound = 1;
  for (int i = 0; i < 900; ++i) {
    if (effects && i % 120 == 0) {
      game.addNew<BarrierWall>(a, true, a->priority() + 2, 2.0, BarrierWallOptions{});
      game.addNew<BarrierWall>(
          b, false, b->priority() + 2, 2.0,
          BarrierWallOptions{.backSheetName = {}, .floorElement = QStringLiteral("tech")});
    }
    if (effects && sinceRound >= 0.25) {
      spawnRound(game, *a, *b);
      sinceRound = 0;
    }
    sinceRound += dt;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = threadCpuMs();
    host.pump(dt);
    const double cpu = threadCpuMs() - c0;
    frame(i, cpu,
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
          host.image());
  }
  host.setClient(nullptr);
}

void BM_HitEffectsFrame(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> frames, wall;
    const std::string row = "hits/" + std::to_string(state.range(0));
    runHitFrames(state.range(0) != 0, [&](int, double ms, double wallMs, const QImage& image) {
      bench::hashFrame(row, image);
      frames.push_back(ms);
      wall.push_back(wallMs);
    });
    state.counters["median_ms"] = percentile(frames, 50);
    state.counters["p99_ms"] = percentile(frames, 99);
    const auto worst = std::max_element(frames.begin(), frames.end());
    state.counters["max_ms"] = *worst;
    state.counters["max_frame"] = double(worst - frames.begin());
    state.counters["frames"] = double(frames.size());
    state.counters["over_16_7ms"] =
        double(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16.7; }));
    state.counters["wall_median_ms"] = percentile(wall, 50);
    state.counters["wall_p99_ms"] = percentile(wall, 99);
    const auto wallWorst = std::max_element(wall.begin(), wall.end());
    state.counters["wall_max_ms"] = *wallWorst;
    state.counters["wall_max_frame"] = double(wallWorst - wall.begin());
  }
}
// Arg 0: the idle stage alone, for comparison.
BENCHMARK(BM_HitEffectsFrame)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The preload from a cold registry and image cache: sixty sheets, the barrier bakes and the
// piece sets.
void BM_EffectArtPreloadCold(benchmark::State& state) {
  registerEffectFamilies();
  for (auto _ : state) {
    state.PauseTiming();
    fx::clearFxSheets();
    clearBakedBarrierBacks();
    clearPieceSets();
    ImageCache::shared().evictAll();
    state.ResumeTiming();
    QCoro::waitFor(fx::probeFireHitSheet(ImageCache::shared()));
  }
}
BENCHMARK(BM_EffectArtPreloadCold)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::takeFrameHashesFlag(argc, argv);
  // As the program does: the figures are the program's.
  grivvet::app::setUpProgramHeap();
  QGuiApplication app(argc, argv);
  DiagnosticLog::instance().setEchoToStderr(false);
  game::testing::useDisplayFont();
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--shots") == 0) {
      const QString dir = QString::fromLocal8Bit(argv[i + 1]);
      QDir().mkpath(dir);
      runHitFrames(true, [&dir](int frame, double, double, const QImage& image) {
        if (frame % 10 == 0)
          image.save(dir + QStringLiteral("/hit_fx_f%1.png").arg(frame, 3, 10, QLatin1Char('0')));
      });
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frame-times") == 0) {
      runHitFrames(true, [](int frame, double ms, double wallMs, const QImage&) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%d %.3f %.3f %.6f\n", frame, ms, wallMs,
                    double(now.tv_sec) + double(now.tv_nsec) / 1e9);
      });
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
