// Ability playback on a battle stage: two idle fighters in a world without a shader, 1280x720,
// fixed 1/60 s. Reports update+render per frame in this thread's CPU time (median, 99th
// percentile, worst) and, for the deployed stage, in wall time. Run on one core (taskset -c N).
//   "deployed stage": every deploy and zone ability's entity on the stage at once, with flyers
//     enough for 18 thrusters, plus a swing prop strike with its ghosts and a shot streak each
//     second.
//   "measure art": measuring one 1024x256 entity strip (done once per strip).
// With "--png=<file>" it also writes a frame of the deployed stage.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "battle_audio.h"
#include "battle_game.h"
#include "components/deployed_entity_component.h"
#include "components/fighter_component.h"
#include "components/thruster_component.h"
#include "core/offscreen_host.h"
#include "core/services/app_asset_loader.h"
#include "core/utils/large_blocks.h"
#include "core/wall_timers.h"
#include "effect_families.h"
#include "engine/visual_random.h"
#include "fx/ability/ability_palette.h"
#include "fx/ability/ability_props.h"
#include "fx/ability/entity_art.h"
#include "fx/ability/prop_fx.h"
#include "log/diagnostic_log.h"
#include "simulation/fighter_archetype.h"
#include "support/battle_bench_support.h"
#include "tools/display_font_support.h"

namespace {

using namespace grivvet;
using namespace grivvet::game;
using grivvet::bench::percentile;
using grivvet::bench::standingBattle;
using grivvet::bench::threadCpuMs;

QString pngOut;

// A battle without a log whose fighters stand idle.
struct Stage {
  RecordingBattleAudio audio;
  FakeWallTimers timers;
  std::unique_ptr<BattleGame> game;
  OffscreenHost host{QSize(1280, 720)};
  FighterComponent* a = nullptr;
  FighterComponent* b = nullptr;

  Stage() {
    registerEffectFamilies();
    BattleSetup setup =
        standingBattle(Species::raccoon, Species::fox, QStringLiteral("dojo"), audio, timers);
    setup.p1Fighter->id = "left";
    setup.p2Fighter->id = "right";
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
  // Update+render of one frame in this thread's CPU time; `wallMs`, if given, takes its wall time
  // (which also counts Qt's worker threads when they share the pinned core).
  double frame(double* wallMs = nullptr) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = threadCpuMs();
    host.pump(1.0 / 60);
    const double ms = threadCpuMs() - c0;
    if (wallMs)
      *wallMs =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    timers.advance(std::chrono::microseconds(16667));
    QCoreApplication::processEvents();
    return ms;
  }
};

int thrustersIn(const Component& c) {
  int n = dynamic_cast<const ThrusterComponent*>(&c) != nullptr;
  for (const auto& child : c.children()) n += thrustersIn(*child);
  return n;
}

void report(benchmark::State& state, const std::vector<double>& frames,
            const std::vector<double>& wallFrames = {}) {
  state.counters["median_ms"] = percentile(frames, 50);
  state.counters["p99_ms"] = percentile(frames, 99);
  state.counters["max_ms"] = *std::max_element(frames.begin(), frames.end());
  state.counters["frames"] = double(frames.size());
  if (!wallFrames.empty()) {
    state.counters["wall_median_ms"] = percentile(wallFrames, 50);
    state.counters["wall_p99_ms"] = percentile(wallFrames, 99);
  }
}

void BM_DeployedStage(benchmark::State& state) {
  for (auto _ : state) {
    Stage s;
    BattleGame& g = *s.game;
    BattleLog log;
    log.fighterId = "left";
    log.turn = 1;
    const auto spawn = [&](const ActionPtr& ability, bool byLeft) {
      log.fighterId = byLeft ? "left" : "right";
      log.actionName = ability->name;
      log.actionType = ability->type;
      g.spawnDeployedEntity(log, byLeft ? s.a : s.b, byLeft ? s.b : s.a, ability);
    };
    for (const ActionPtr& ability : BattleAction::allActionsList())
      if (ability->type == ActionType::deploy || ability->type == ActionType::zone)
        spawn(ability, true);
    // The catalogue has one thrusting flyer: five more, three on the other side, make the
    // eighteen thrusters of a crowded stage.
    const ActionPtr bits = BattleAction::getById("missile_bit");
    for (int i = 0; i < 5; ++i) spawn(bits, i >= 2);
    for (int i = 0; i < 120; ++i) s.step();  // the strips load and the entities land
    int flyers = 0;
    for (auto* e : g.deployedEntities)
      flyers += e && e->movementType() == DeployedMovementType::flying;
    state.counters["entities"] = double(g.deployedEntities.size());
    state.counters["flyers"] = flyers;
    state.counters["thrusters"] = thrustersIn(g);

    const ActionPtr sword = BattleAction::getById("broadsword");
    const fx::ability::AbilityProp* swing = fx::ability::abilityPropFor("broadsword");
    if (!sword || !swing) throw std::runtime_error("no swing prop row");
    const fx::PaletteRef palette = fx::ability::paletteFor(*sword);
    std::vector<double> frames, wallFrames;
    for (int i = 0; i < 900; ++i) {
      if (i % 60 == 0) {
        const QPointF from = QPointF(s.a->position()) - QPointF(0, 0.5 * s.a->height());
        const QPointF to = QPointF(s.b->position()) - QPointF(0, 0.5 * s.b->height());
        spawnPropStrike(g, *sword, to, {}, {}, from, 1, palette, s.a->priority() + 1, *swing,
                        s.a->width());
        spawnShotStreak(g, from, palette, s.a->priority() + 1, to);
      }
      double wall = 0;
      frames.push_back(s.frame(&wall));
      wallFrames.push_back(wall);
      if (i == 20 && !pngOut.isEmpty()) s.host.image().save(pngOut);
    }
    report(state, frames, wallFrames);
  }
}
BENCHMARK(BM_DeployedStage)->Name("deployed stage")->Iterations(1)->Unit(benchmark::kMillisecond);

// A strip of four frames with blocks painted in art pixels of 3: what measuring has to walk.
QImage paintedStrip() {
  QImage strip(1024, 256, QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  for (int f = 0; f < 4; ++f)
    for (int y = 60; y < 240; y += 3)
      for (int x = 40; x < 220; x += 3)
        p.fillRect(f * 256 + x, y, 3, 3, QColor::fromHsv((x + y + f * 40) % 360, 200, 220));
  return strip;
}

void BM_MeasureArt(benchmark::State& state) {
  const QImage strip = paintedStrip();
  for (auto _ : state) benchmark::DoNotOptimize(fx::ability::measureArtNow(strip));
}
BENCHMARK(BM_MeasureArt)->Name("measure art")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // As the program does: the figures are the program's.
  grivvet::app::setUpProgramHeap();
  QGuiApplication app(argc, argv);
  DiagnosticLog::instance().setEchoToStderr(false);
  game::testing::useDisplayFont();
  // The UI sheets, as the app loads them at start-up: the props draw ability icons.
  QCoro::waitFor(app::AppAssetLoader::loadAssets());
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--png=", 6) == 0) pngOut = QString::fromLocal8Bit(argv[i] + 6);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
