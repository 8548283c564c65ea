// Effect engine benchmarks.
//   BM_ParseTimelines: read and parse every timeline file of the assets.
//   BM_ParticleFrame: a bare offscreen game at 1280x720 with a fighter-sized host covered by
//     spark swarms (several thousand live sparks, batched into texel rasters), advanced with a
//     fixed 1/60 s step; reports the median and 99th percentile of update+render per frame, in
//     wall-clock time and in this thread's CPU time ("cpu_").
//   BM_ParticleTimeline: the same bare game playing the heaviest particle timeline on the host.
//   BM_GlowMaskWarm: the glow masks a battle load asks for on one fighter's 2048x2048 idle sheet
//     (8x8 cells of 256 pixels; each cell at its pixel width and at the loaded view's cell
//     count), on a fresh copy of the sheet each round so no mask comes from the cache.
// With an argument "--png=<file>" it also writes one frame of the particle scene;
// "--timeline=<id>@<seconds>:<png>" writes the frame of a stored timeline at that time.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/offscreen_host.h"
#include "core/utils/large_blocks.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "engine/sprite_component.h"
#include "engine/visual_random.h"
#include "fx/edge_glow.h"
#include "fx/fire_spark_sprites.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/particle_flight.h"
#include "fx/timeline/fx_timeline.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "support/frame_times.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {

QString pngOut;

// CPU time of this thread in microseconds: per-frame figures that other processes sharing the
// core do not inflate (the wall-clock ones are reported too).
double threadMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Wall-clock and thread CPU time of each frame, reported as percentiles.
struct FrameTimes {
  std::vector<double> micros, cpu;
  template <class Frame>
  void add(Frame&& frame) {
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = threadMicros();
    frame();
    cpu.push_back(threadMicros() - cpuStart);
    micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
  }
  void report(benchmark::State& state) const {
    bench::reportFrameTimes(state, micros, "", "_us");
    bench::reportFrameTimes(state, cpu, "cpu_", "_us");
  }
};

std::vector<QByteArray> timelineFiles() {
  std::vector<QByteArray> out;
  QDir dir(GRIVVET_FX_TIMELINES_DIR);
  for (const QString& name : dir.entryList({"*.json"}, QDir::Files)) {
    QFile f(dir.filePath(name));
    if (f.open(QIODevice::ReadOnly)) out.push_back(f.readAll());
  }
  return out;
}

void BM_ParseTimelines(benchmark::State& state) {
  const auto files = timelineFiles();
  std::size_t clips = 0;
  for (auto _ : state) {
    clips = 0;
    for (const auto& bytes : files) {
      const FxTimeline t = FxTimeline::fromJson(Json::parse(bytes.constData()));
      for (const auto& track : t.tracks) clips += track.clips.size();
    }
    benchmark::DoNotOptimize(clips);
  }
  state.counters["files"] = double(files.size());
  state.counters["clips"] = double(clips);
}
BENCHMARK(BM_ParseTimelines)->Unit(benchmark::kMicrosecond);

// A premultiplied 2048x2048 sheet of 64 cells, each with a different opaque blob and some
// half-transparent pixels, the format the image cache hands out.
QImage glowSheet() {
  QImage sheet(2048, 2048, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::transparent);
  QPainter p(&sheet);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 64; ++i) {
    const int x = (i % 8) * 256, y = (i / 8) * 256;
    p.setBrush(QColor(200, 80, 40, 255));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(x + 60 + i % 5 * 4, y + 30, 120, 200 - i % 7 * 6));
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRect(QRectF(x + 20, y + 200, 40 + i, 30));
  }
  return sheet;
}

void BM_GlowMaskWarm(benchmark::State& state) {
  const QImage base = glowSheet();
  const int loadCells = EdgeGlowPainter::cellsFor(250);
  std::size_t solid = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QImage sheet = base.copy();  // a new cache key: every mask is computed again
    const SpriteSheet cells(sheet, QSize(256, 256));
    state.ResumeTiming();
    solid = 0;
    for (int i = 0; i < 64; ++i) {
      const Sprite s = cells.sprite(i);
      solid += GlowMask::forSprite(s, 256)->solidCells.size();
      solid += GlowMask::forSprite(s, loadCells)->solidCells.size();
    }
    benchmark::DoNotOptimize(solid);
  }
  state.counters["requests"] = 128;
  state.counters["solid_cells"] = double(solid);
}
BENCHMARK(BM_GlowMaskWarm)->Iterations(4)->Unit(benchmark::kMillisecond);

// The spark sheet from the generated art, else a drawn stand-in of the same cell grid.
QImage sparkSheet() {
  QImage sheet = ImageCache::shared().loadNow("fx/fire_spark_sheet.png");
  if (!sheet.isNull()) return sheet;
  sheet = QImage(6 * kSparkCellW, 10 * kSparkCellH, QImage::Format_ARGB32);
  sheet.fill(Qt::transparent);
  QPainter p(&sheet);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < kFireSparkRowFrames[r]; ++c) {
      const int s = 18 - 3 * c;
      const QRect box(c * kSparkCellW + 31 - s / 2, r * kSparkCellH + 32 - s / 2, s, s);
      p.fillRect(box.adjusted(s / 3, 0, -s / 3, 0), QColor(0xF5, 0xBC, 0x4F));
      p.fillRect(box.adjusted(0, s / 3, 0, -s / 3), QColor(0xF5, 0xBC, 0x4F));
    }
  p.end();
  ImageCache::shared().put("fx/fire_spark_sheet.png", sheet);
  return sheet;
}

// Keeps a fighter covered in spark bursts: a new swarm every few frames around its body.
class SparkFountain : public PositionComponent {
 public:
  SparkFountain(PositionComponent* host, int sparksPerSwarm)
      : host_(host), per_(sparksPerSwarm), rng_(99) {}
  void update(double dt) override {
    clock_ += dt;
    while (clock_ >= 0.05) {
      clock_ -= 0.05;
      FireSparkSwarmShape shape;
      shape.count = per_;
      shape.lifeScale = 1.0;
      const QPointF feet = host_->position().value();
      const QPointF at(feet.x() + rng_.nextRange(-0.4, 0.4) * host_->width(),
                       feet.y() - rng_.nextRange(0.0, 0.9) * host_->height());
      spawnFireSparkSwarm(parent(), at, 5, host_->width(), rng_.nextU64() % (1u << 30), shape);
    }
  }

 private:
  PositionComponent* host_;
  int per_;
  VisualRandom rng_;
  double clock_ = 0;
};

struct ParticleScene {
  OffscreenHost host{QSize(1280, 720)};
  Game game;
  PositionComponent* fighter = nullptr;

  ParticleScene(int sparksPerSwarm) {
    sparkSheet();
    host.setClearColor(QColor(0x1B, 0x1F, 0x2E));
    host.setClient(&game.frameClient());
    const QImage body = ImageCache::shared().loadNow("characters/bear/sprite.png");
    const QSizeF size(260, 260);
    if (!body.isNull()) {
      fighter =
          game.addNew<SpriteComponent>(Sprite(body), QPointF(640, 600), size, Anchor(0.5, 1.0));
    } else {
      fighter = game.addNew<RectangleComponent>(QPointF(640, 600), size, QColor(0x6D, 0x4C, 0x41),
                                                Anchor(0.5, 1.0));
    }
    fighter->setPriority(4);
    if (sparksPerSwarm > 0) game.addNew<SparkFountain>(fighter, sparksPerSwarm);
    host.pump(1.0 / 60, 150);  // reach the steady state
  }
  ~ParticleScene() { host.setClient(nullptr); }
};

void BM_ParticleFrame(benchmark::State& state) {
  ParticleScene scene(int(state.range(0)));
  FrameTimes times;
  for (auto _ : state) times.add([&] { scene.host.pump(1.0 / 60); });
  times.report(state);
  int live = 0;
  for (const auto& c : scene.game.children())
    if (auto* s = dynamic_cast<FireSparkSwarmComponent*>(c.get())) live += s->lastDrawn();
  state.counters["live_sparks"] = live;
  if (!pngOut.isEmpty() && state.range(0) == 100) scene.host.image().save(pngOut);
}
BENCHMARK(BM_ParticleFrame)->Arg(50)->Arg(100)->Iterations(600)->Unit(benchmark::kMicrosecond);

// The heaviest stored particle timeline played on a fighter, restarted whenever it ends.
void BM_ParticleTimeline(benchmark::State& state) {
  ParticleScene scene(0);
  QCoro::waitFor(FxTimelineStore::load());
  SpawnFxOptions o;
  o.host = scene.fighter;
  Component::Ref<TimelinePlayer> player;
  FrameTimes times;
  for (auto _ : state) {
    if (!player) player = spawnFxTimeline(&scene.game, "sample_particle_storm_timeline", o);
    times.add([&] { scene.host.pump(1.0 / 60); });
  }
  times.report(state);
}
BENCHMARK(BM_ParticleTimeline)->Iterations(600)->Unit(benchmark::kMicrosecond);

// Plays a stored timeline on a fighter and writes the frame at `seconds` (for looking at it).
void renderTimeline(const QString& id, double seconds, const QString& out) {
  ParticleScene scene(0);
  QCoro::waitFor(FxTimelineStore::load());
  SpawnFxOptions o;
  o.host = scene.fighter;
  spawnFxTimeline(&scene.game, id.toStdString(), o);
  for (double t = 0; t < seconds; t += 1.0 / 60) scene.host.pump(1.0 / 60);
  scene.host.image().save(out);
}

}  // namespace

int main(int argc, char** argv) {
  // As the program does: the figures are the program's.
  grivvet::app::setUpProgramHeap();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--png=", 6) == 0)
      pngOut = QString::fromUtf8(argv[i] + 6);
    else if (std::strncmp(argv[i], "--timeline=", 11) == 0) {
      // --timeline=<id>@<seconds>:<png>
      const QString spec = QString::fromUtf8(argv[i] + 11);
      const QString id = spec.section('@', 0, 0);
      const QString rest = spec.section('@', 1);
      renderTimeline(id, rest.section(':', 0, 0).toDouble(), rest.section(':', 1));
      return 0;
    } else
      args.push_back(argv[i]);
  }
  int n = int(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
