// Poison effect benchmarks.
//   BM_Paralysis ("paralysis" row): a bare offscreen game at 1280x720 with two fighters plays the
//     whole paralysis sequence every 3 s (caster foot and ground pools, nine bubble swarms, the
//     lock's explosions), a venom glob lobbed into the pool and a gas cloud with its front clip
//     on the victim. Advanced with a fixed 1/60 s step; reports the median and 99th percentile
//     of update+render per frame, in wall-clock time and in this thread's CPU time ("cpu_"). Run
//     it on one core (taskset -c N).
//   BM_NewPool ("new_pool" row): the frame in which a join makes a new pool (its construction
//     and first update and render), and the resident memory one pool adds ("pool_rss_kb").
// With "--png=<file>" it also writes a frame of the sequence at its lock; with --frame-hashes the
// paralysis row prints a hash of every frame it times.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/offscreen_host.h"
#include "core/utils/large_blocks.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/sprite_component.h"
#include "fx/ability_palette.h"
#include "fx/character/character_fx_entries.h"
#include "fx/fx_host.h"
#include "fx/gas/gas_cloud.h"
#include "fx/nature/paralysis_fx.h"
#include "fx/poison/poison_fx.h"
#include "fx/poison/poison_pool.h"
#include "fx/timeline/fx_timeline_store.h"
#include "support/frame_hashes.h"
#include "support/frame_times.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {

QString pngOut;

double threadMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

long residentKb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return 0;
}

class BenchFighter : public SpriteComponent, public FxFighter {
 public:
  BenchFighter(QPointF feet, bool left)
      : SpriteComponent(Sprite(ImageCache::shared().loadNow("characters/frog/sprite.png")), feet,
                        QSizeF(260, 260), Anchor(0.5, 1.0)),
        left_(left) {
    if (left) flipHorizontally();
  }
  bool isVlipped() const override { return left_; }
  double floorY() const override { return y(); }
  double liftHeight() const override { return lift_; }
  void setLiftHeight(double h) override { lift_ = h; }
  std::optional<QPointF> fxAnchorFraction(const QString&) const override { return std::nullopt; }
  void setPose(FxPose) override {}

 private:
  bool left_;
  double lift_ = 0;
};

class BenchGame : public Game, public FxHost {
 public:
  PositionComponent* p1() const override { return a; }
  PositionComponent* p2() const override { return b; }
  FxAudio* audio() const override { return nullptr; }
  bool sandbox() const override { return false; }
  NotifyingVector& stageOffset() override { return offset_; }
  double stageZoom() const override { return 1; }
  void setStageZoom(double) override {}
  double timeScale() const override { return 1; }
  void setTimeScale(double) override {}
  double speedMultiplier() const override { return 1; }
  double stageSnapCell() const override { return 1; }
  void shakeCamera(double) override {}
  void addGameDelayed(double, std::function<void()>) override {}
  void showHealTick(int, Component*) override {}
  void playAbilitySlotSfx(const QString&, const QString&, const QString&, double) override {}
  std::shared_ptr<FxLoopHandle> startAbilitySlotLoop(const QString&, const QString&) override {
    return nullptr;
  }
  PositionComponent* a = nullptr;
  PositionComponent* b = nullptr;

 private:
  NotifyingVector offset_;
};

QCoro::Task<> markDone(QCoro::Task<> task, bool* done) {
  co_await std::move(task);
  *done = true;
}

void loadTimelines() {
  static bool loaded = false;
  if (loaded) return;
  bool done = false;
  auto keeper = markDone(FxTimelineStore::load(), &done);
  for (int i = 0; i < 100000 && !done; ++i) QCoreApplication::processEvents();
  loaded = true;
}

// Restarts the sequence, the lob and the cloud every 3 s.
class ParalysisLoop : public Component {
 public:
  ParalysisLoop(BenchGame& game, PositionComponent* a, PositionComponent* b)
      : game_(game), a_(a), b_(b) {}
  void update(double dt) override {
    clock_ -= dt;
    if (clock_ > 0) return;
    clock_ = 3;
    startParalysis(game_, a_, b_, {}, abilityPalette("poison"), 2.5, {},
                   std::make_shared<Completion>());
    PoisonLob::Callbacks cb;
    cb.alive = [] { return true; };
    spawnPoisonLob(game_, a_, QPointF(60, -150), b_, cb);
    game::GasFrontClip clip;
    clip.fighter = b_;
    clip.flipped = true;
    game::spawnGasCloud(game_, b_->position().value() - QPointF(0, 0.72 * b_->height()),
                        *abilityPalette("poison"), nullptr, b_->priority(), 1.12 * b_->width(),
                        clip);
  }

 private:
  BenchGame& game_;
  PositionComponent *a_, *b_;
  double clock_ = 0;
};

struct PoisonScene {
  OffscreenHost host{QSize(1280, 720)};
  BenchGame game;
  PoisonScene() {
    loadTimelines();
    game::installCharacterFxEntries();
    host.setClearColor(QColor(0x1B, 0x1F, 0x2E));
    host.setClient(&game.frameClient());
    game.a = game.addNew<BenchFighter>(QPointF(420, 620), false);
    game.b = game.addNew<BenchFighter>(QPointF(860, 620), true);
    game.a->setPriority(4);
    game.b->setPriority(5);
    host.pump(1.0 / 60, 2);
  }
  ~PoisonScene() { host.setClient(nullptr); }
};

void BM_Paralysis(benchmark::State& state) {
  PoisonScene scene;
  scene.game.addNew<ParalysisLoop>(scene.game, scene.game.a, scene.game.b);
  scene.host.pump(1.0 / 60, 60);
  if (!pngOut.isEmpty()) {
    scene.host.pump(1.0 / 60, 30);
    scene.host.image().save(pngOut);
  }
  std::vector<double> micros, cpu;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const double c0 = threadMicros();
    scene.host.pump(1.0 / 60);
    cpu.push_back(threadMicros() - c0);
    micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
    bench::hashFrame("paralysis", scene.host.image());
  }
  bench::reportFrameTimes(state, micros, "", "_us");
  bench::reportFrameTimes(state, cpu, "cpu_", "_us");
}
BENCHMARK(BM_Paralysis)->Name("paralysis")->Iterations(600)->Unit(benchmark::kMicrosecond);

void BM_NewPool(benchmark::State& state) {
  PoisonScene scene;
  std::vector<double> micros;
  long rss = 0;
  int i = 0;
  for (auto _ : state) {
    // Far apart, so every join makes its own pool.
    const QPointF at(((i++ % 2) ? 200 : 1100), 620);
    const long before = residentKb();
    QElapsedTimer timer;
    timer.start();
    PoisonPoolField::join(scene.game, at, {at}, 0.52 * 260, 8 * 260, {[] { return true; }});
    scene.host.pump(1.0 / 60);
    micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
    scene.host.pump(1.0 / 60, 30);
    rss = std::max(rss, residentKb() - before);
    state.PauseTiming();
    for (auto* pool : scene.game.childrenOfType<PoisonPool>()) pool->removeFromParent();
    scene.host.pump(1.0 / 60);
    state.ResumeTiming();
  }
  bench::reportFrameTimes(state, micros, "", "_us");
  state.counters["pool_rss_kb"] = double(rss);
}
BENCHMARK(BM_NewPool)->Name("new_pool")->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bench::takeFrameHashesFlag(argc, argv);
  // As the program does: the figures are the program's.
  app::setUpProgramHeap();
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
