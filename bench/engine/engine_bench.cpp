// 5,000 positioned sprites of 32x32 cells drawn at scale 2 with nearest sampling, mixed
// priorities, half of them with a move or scale effect running, updated and rendered offscreen at
// 1280x720. Run with --png=<file> to write one frame of the scene instead of timing it, or with
// --frames=<n> to build the scene and run n frames untimed (for a profiler: callgrind
// --toggle-collect='*runFrames*' counts the frames alone).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/offscreen_host.h"
#include "engine/effect.h"
#include "engine/game.h"
#include "engine/sprite_component.h"
#include "engine/visual_random.h"
#include "support/frame_times.h"

using namespace grivvet;

namespace {

// An 8x8 sheet of 32x32 creatures: a body blob with an outline, eyes and a per-cell hue; the
// corners stay transparent, as with real character art.
QImage makeSheet() {
  QImage sheet(256, 256, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::transparent);
  for (int cell = 0; cell < 64; ++cell) {
    const int ox = (cell % 8) * 32, oy = (cell / 8) * 32;
    const QColor body = QColor::fromHsv((cell * 37) % 360, 170, 230);
    const QColor edge = body.darker(220);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const double dx = (x - 15.5) / 13.0, dy = (y - 17.0) / 12.0;
        const double r = dx * dx + dy * dy;
        if (r > 1.0) continue;
        QColor c = r > 0.72 ? edge : body;
        if (y > 20 && r < 0.72) c = body.lighter(125);
        sheet.setPixelColor(ox + x, oy + y, c);
      }
    }
    for (int ex : {10, 19}) {
      sheet.setPixelColor(ox + ex, oy + 13, Qt::white);
      sheet.setPixelColor(ox + ex + 1, oy + 13, Qt::white);
      sheet.setPixelColor(ox + ex + 1, oy + 14, Qt::black);
      sheet.setPixelColor(ox + ex, oy + 14, Qt::black);
    }
  }
  return sheet;
}

class CrowdGame : public Game {
 public:
  explicit CrowdGame(int count) {
    const SpriteSheet sheet(makeSheet(), 32);
    VisualRandom random(45063);
    for (int i = 0; i < count; ++i) {
      auto sprite = std::make_unique<SpriteComponent>(
          sheet.sprite(random.nextInt(sheet.count())),
          QPointF(random.nextRange(0, 1280), random.nextRange(0, 720)), QSizeF(32, 32),
          Anchor::center);
      sprite->setScale(2.0);
      sprite->setPriority(random.nextInt(11) - 5);
      if (random.nextBool()) sprite->flipHorizontally();
      if (i % 2 == 0) {
        EffectTiming timing{random.nextRange(0.4, 1.2), Curves::easeInOut};
        timing.alternating().endless();
        if (i % 4 == 0)
          sprite->add(MoveEffect::by({random.nextRange(-40, 40), -24}, timing));
        else
          sprite->add(ScaleEffect::by({1.25, 0.8}, timing));
      }
      add(std::move(sprite));
    }
  }
};

struct Scene {
  CrowdGame game;  // declared first: the host detaches from it when destroyed
  OffscreenHost host{QSize(1280, 720)};
  explicit Scene(int count) : game(count) {
    host.setClearColor(QColor(0x20, 0x24, 0x30));
    host.setClient(&game.frameClient());
    host.pump(1.0 / 60.0, 3);  // load, mount and start every effect
  }
};

void BM_EngineFrame5000Sprites(benchmark::State& state) {
  Scene scene(5000);
  bench::FrameTimer frames;
  for (auto _ : state) {
    frames.start();
    const QImage& frame = scene.host.pump(1.0 / 60.0);
    benchmark::DoNotOptimize(frame.constBits());
    frames.stop();
  }
  frames.report(state);
  state.counters["sprites"] = double(scene.game.children().size());
}
BENCHMARK(BM_EngineFrame5000Sprites)->Unit(benchmark::kMillisecond);

void BM_EngineUpdateOnly5000Sprites(benchmark::State& state) {
  Scene scene(5000);
  for (auto _ : state) scene.host.advance(1.0 / 60.0);
}
BENCHMARK(BM_EngineUpdateOnly5000Sprites)->Unit(benchmark::kMillisecond);

// The blitter alone, into a target small enough to stay in cache: whole and fractional scales.
void BM_SpriteBlit(benchmark::State& state) {
  const double scale = double(state.range(0)) / 100.0;
  const SpriteSheet sheet(makeSheet(), 32);
  QImage target(320, 240, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  QPainter painter(&target);
  VisualRandom random(7);
  std::vector<std::pair<Sprite, QPointF>> sprites;
  for (int i = 0; i < 1000; ++i)
    sprites.push_back(
        {sheet.sprite(random.nextInt(64)), {random.nextRange(0, 240), random.nextRange(0, 160)}});
  for (auto _ : state) {
    for (const auto& [sprite, at] : sprites) {
      painter.setTransform(QTransform(scale, 0, 0, scale, at.x(), at.y()));
      sprite.render(painter, QRectF(0, 0, 32, 32));
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SpriteBlit)->Arg(200)->Arg(-200)->Arg(225)->Arg(300)->Unit(benchmark::kMicrosecond);

__attribute__((noinline)) void runFrames(Scene& scene, int frames) {
  for (int i = 0; i < frames; ++i)
    benchmark::DoNotOptimize(scene.host.pump(1.0 / 60.0).constBits());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--png=", 6) == 0) {
      Scene scene(5000);
      scene.host.pump(1.0 / 60.0, 30);
      return scene.host.image().save(QString::fromLocal8Bit(argv[i] + 6)) ? 0 : 1;
    }
    if (std::strncmp(argv[i], "--frames=", 9) == 0) {
      Scene scene(5000);
      runFrames(scene, std::atoi(argv[i] + 9));
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
