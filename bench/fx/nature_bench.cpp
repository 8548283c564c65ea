// Nature effect benchmarks.
//   BM_Overgrowth ("overgrowth" row): a bare offscreen game at 1280x720 with a near backdrop
//     layer and two fighters: the heartwood rite's floor goes from stage 2 to stage 4 with its
//     camera tour (entrance bursts, debris, kept growths), the vine leaf field runs at a pool of
//     512 with bursts thrown every 0.2 s, and both fighters stand in three riding hoops.
//     Advanced with a fixed 1/60 s step; reports the median and 99th percentile of update+render
//     per frame, in wall-clock time and in this thread's CPU time ("cpu_"). Run it on one core
//     (taskset -c N).
//   BM_NatureTurn ("nature turn" row): the same stage without overgrowth: a rare nature hit (a
//     riding wrap, the vine explosion and its leaves) on one fighter while the other plays the
//     ascension rite (32 spiral sparks and the scroll) and a leech frenzy choreography lands on
//     it; restarted every 2.5 s, measured from the second turn on, fixed 1/60 s step, the same
//     percentiles.
//   BM_OvergrowthFlameRingBuild ("overgrowth flame ring build" row): the overgrowth flame ring
//     at its full level rebuilding both halves 30 times a second (one build and its delivery an
//     iteration, 1/30 s apart, so its noise tables move as in a battle); the same percentiles.
// With "--png=<file>" it also writes the frame after the tour's first second (the nature turn's
// frame 0.9 s in, to "<file>" with "_turn" before the extension).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "assets/asset_bundle.h"
#include "core/offscreen_host.h"
#include "core/utils/large_blocks.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/sprite_component.h"
#include "fx/fire/overgrowth_flame_ring.h"
#include "fx/fx_host.h"
#include "fx/nature/ascension_fx.h"
#include "fx/nature/leech_fx.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/nature_motes.h"
#include "fx/nature/nature_self_fx.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/timeline/fx_timeline_store.h"
#include "simulation/battle_action.h"
#include "support/frame_times.h"
#include "utils/json_text.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

QString pngOut;

double threadMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// A fighter of the bench: the bear's art on a box standing on its feet.
class BenchFighter : public SpriteComponent, public fx::FxFighter {
 public:
  BenchFighter(QPointF feet, bool left)
      : SpriteComponent(Sprite(ImageCache::shared().loadNow("characters/bear/sprite.png")), feet,
                        QSizeF(260, 260), Anchor(0.5, 1.0)),
        left_(left) {
    if (left) flipHorizontally();
  }
  bool isVlipped() const override { return left_; }
  double floorY() const override { return y(); }
  double liftHeight() const override { return 0; }
  void setLiftHeight(double) override {}
  std::optional<QPointF> fxAnchorFraction(const QString&) const override { return std::nullopt; }
  void setPose(fx::FxPose) override {}

 private:
  bool left_;
};

// Throws leaf bursts at both fighters every 0.2 s.
class LeafRain : public Component {
 public:
  LeafRain(PositionComponent* a, PositionComponent* b) : a_(a), b_(b) {}
  void update(double dt) override {
    clock_ += dt;
    while (clock_ >= 0.2) {
      clock_ -= 0.2;
      bodyLeafBurst(*parent(), a_, 40, VineKit::forTier(natureVineTierEpic()));
      bodyLeafBurst(*parent(), b_, 40, VineKit::forTier(natureVineTierEpic()));
    }
  }

 private:
  PositionComponent *a_, *b_;
  double clock_ = 0;
};

struct OvergrowthScene {
  OffscreenHost host{QSize(1280, 720)};
  Game game;
  OvergrowthVines* vines = nullptr;
  BenchFighter* a = nullptr;
  BenchFighter* b = nullptr;

  OvergrowthScene() {
    host.setClearColor(QColor(0x1B, 0x1F, 0x2E));
    host.setClient(&game.frameClient());
    loadVineLashArtFrom(
        [](const QString& k) { return ImageCache::shared().loadNow(k); },
        [](const QString& p) { return AssetBundle::shared().loadText("assets/" + p); });
    const QImage sheet = ImageCache::shared().loadNow("fx/overgrowth/floor/vines.png");
    const auto text =
        AssetBundle::shared().loadText("assets/images/fx/overgrowth/floor/vines.json");
    auto set = std::make_shared<OvergrowthVineSet>(
        OvergrowthVineSet::fromJson(sheet, parseJson(text.value_or("{}").toStdString())));
    const QImage near = ImageCache::shared().loadNow("backgrounds/bamboo_garden/bg_near.png");
    auto* layer = game.addNew<SpriteComponent>(Sprite(near), QPointF(640, 720),
                                               set->layerSize * (1280.0 / set->layerSize.width()),
                                               Anchor(0.5, 1.0));
    layer->setPriority(-5);
    a = game.addNew<BenchFighter>(QPointF(420, 620), false);
    b = game.addNew<BenchFighter>(QPointF(860, 620), true);
    a->setPriority(4);
    b->setPriority(5);
    Component::Ref<BenchFighter> ra(a), rb(b);
    vines = game.addNew<OvergrowthVines>(
        [ra, rb] {
          return std::vector<PositionComponent*>{ra.get(), rb.get()};
        },
        layer, set);
    host.pump(1.0 / 60, 2);
    vineLeafFieldOf(game, 512, 260.0 / 256);
    game.addNew<LeafRain>(a, b);
    for (auto* f : {static_cast<PositionComponent*>(a), static_cast<PositionComponent*>(b)}) {
      VineWrapOptions o;
      o.ride = true;
      o.seconds = 1e6;
      o.coilHeights = std::vector<double>{0.3, 0.56, 0.8};
      o.host = VineHost::caster;
      spawnVineLashWrap(game, f, o);
    }
    vines->showStage(2, a);
    host.pump(1.0 / 60, 90);
    vines->showStage(4, b, true);
    game.addNew<OvergrowthCameraTour>(a, nullptr, vines, nullptr);
    host.pump(1.0 / 60, 60);
  }
  ~OvergrowthScene() { host.setClient(nullptr); }
};

void BM_Overgrowth(benchmark::State& state) {
  OvergrowthScene scene;
  if (!pngOut.isEmpty()) scene.host.image().save(pngOut);
  std::vector<double> micros, cpu;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const double c0 = threadMicros();
    scene.host.pump(1.0 / 60);
    cpu.push_back(threadMicros() - c0);
    micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
  }
  bench::reportFrameTimes(state, micros, "", "_us");
  bench::reportFrameTimes(state, cpu, "cpu_", "_us");
  state.counters["pieces"] = double(scene.vines->pieces().size());
  state.counters["leaves"] = double(vineLeafFieldOf(scene.game, 512, 1)->liveCount());
}
BENCHMARK(BM_Overgrowth)->Name("overgrowth")->Iterations(600)->Unit(benchmark::kMicrosecond);

void BM_OvergrowthFlameRingBuild(benchmark::State& state) {
  OvergrowthFlameRing ring(QPointF(640, 500), {}, nullptr, 300, 7);
  ring.update(1.0);
  QCoreApplication::processEvents();
  std::vector<double> micros, cpu;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const double c0 = threadMicros();
    ring.update(1.0 / 30);
    QCoreApplication::processEvents();
    cpu.push_back(threadMicros() - c0);
    micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
  }
  bench::reportFrameTimes(state, micros, "", "_us");
  bench::reportFrameTimes(state, cpu, "cpu_", "_us");
}
BENCHMARK(BM_OvergrowthFlameRingBuild)
    ->Name("overgrowth flame ring build")
    ->Iterations(900)
    ->Unit(benchmark::kMicrosecond);

// A rare stunning nature ability of the catalogue.
ActionPtr rareNatureStun() {
  for (const auto& a : BattleAction::allActionsList())
    if (!a->isCore && a->rarity == ItemRarity::rare && fx::natureStunSeconds(*a) > 0) return a;
  return BattleAction::allActionsList().front();
}

// Plays the turn on both fighters every 2.5 s.
class NatureTurn : public Component {
 public:
  NatureTurn(PositionComponent* a, PositionComponent* b) : a_(a), b_(b) {}
  void update(double dt) override {
    clock_ -= dt;
    if (clock_ > 0) return;
    clock_ += 2.5;
    spawnNatureHit(*parent(), *hit_, b_, a_);
    spawnAscensionRite(*parent(), a_, {});
    spawnFeedingFrenzyHit(*parent(), a_);
  }

 private:
  PositionComponent *a_, *b_;
  ActionPtr hit_ = rareNatureStun();
  double clock_ = 0;
};

struct NatureTurnScene {
  OffscreenHost host{QSize(1280, 720)};
  Game game;
  NatureTurnScene() {
    host.setClearColor(QColor(0x1B, 0x1F, 0x2E));
    host.setClient(&game.frameClient());
    loadVineLashArtFrom(
        [](const QString& k) { return ImageCache::shared().loadNow(k); },
        [](const QString& p) { return AssetBundle::shared().loadText("assets/" + p); });
    auto motes = loadNatureMoteSheet(game);
    auto scroll = loadAscensionScrollArt(game);
    bool loaded = false;
    auto load = [](bool* done) -> QCoro::Task<> {
      co_await fx::FxTimelineStore::load();
      *done = true;
    }(&loaded);
    for (int i = 0; i < 10000 && !loaded; ++i) QCoreApplication::processEvents();
    const QImage near = ImageCache::shared().loadNow("backgrounds/bamboo_garden/bg_near.png");
    auto* layer = game.addNew<SpriteComponent>(Sprite(near), QPointF(640, 720), QSizeF(1280, 720),
                                               Anchor(0.5, 1.0));
    layer->setPriority(-5);
    auto* a = game.addNew<BenchFighter>(QPointF(420, 620), false);
    auto* b = game.addNew<BenchFighter>(QPointF(860, 620), true);
    a->setPriority(4);
    b->setPriority(5);
    host.pump(1.0 / 60, 2);
    game.addNew<NatureTurn>(a, b);
    // One whole turn first: art analysed on first use is a once-per-process cost.
    host.pump(1.0 / 60, 150 + 54);
    if (!pngOut.isEmpty()) {
      QString out = pngOut;
      const int dot = out.lastIndexOf('.');
      host.image().save(dot < 0 ? out + "_turn" : out.insert(dot, "_turn"));
    }
  }
  ~NatureTurnScene() { host.setClient(nullptr); }
};

void BM_NatureTurn(benchmark::State& state) {
  NatureTurnScene scene;
  std::vector<double> micros, cpu;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const double c0 = threadMicros();
    scene.host.pump(1.0 / 60);
    cpu.push_back(threadMicros() - c0);
    micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
  }
  bench::reportFrameTimes(state, micros, "", "_us");
  bench::reportFrameTimes(state, cpu, "cpu_", "_us");
}
BENCHMARK(BM_NatureTurn)->Name("nature turn")->Iterations(600)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // As the program does: the figures are the program's.
  grivvet::app::setUpProgramHeap();
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--png=", 6) == 0)
      pngOut = QString::fromLocal8Bit(argv[i] + 6);
    else
      args.push_back(argv[i]);
  }
  int n = int(args.size());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(n, args.data());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
