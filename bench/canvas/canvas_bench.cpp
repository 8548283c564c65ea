// 20,000 sprite cells with per-sprite colour blitted into a texel raster (the particle layers'
// workload): soft spark cells of 4, 8 or 12 texels, upright or turned and scaled 1..1.5.
// Target: at most 4 ms per batch.
// Run with --png=<prefix> to write one batch of each row's workload to <prefix>-<side>-<turned>.png
// instead of timing it.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "canvas/sprite_batch.h"

namespace grivvet::detail {
void setBlitterWideVectors(bool allowed);
}

namespace {

using namespace grivvet;

// An 8 x 8 grid of side x side spark cells: soft discs with transparent corners.
QImage sparkAtlas(int side) {
  QImage atlas(side * 8, side * 8, QImage::Format_ARGB32_Premultiplied);
  atlas.fill(Qt::transparent);
  const double c = (side - 1) / 2.0;
  for (int cy = 0; cy < 8; ++cy) {
    for (int cx = 0; cx < 8; ++cx) {
      for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
          const double d = std::hypot(x - c, y - c) / (side / 2.0);
          if (d >= 1.0) continue;
          const int a = int(255 * (1.0 - d * d));
          atlas.setPixel(cx * side + x, cy * side + y, qPremultiply(qRgba(255, 240, 200, a)));
        }
      }
    }
  }
  return atlas;
}

std::vector<SpriteCell> cells(int count, int side, QSize raster, bool turned) {
  std::mt19937 rng(45063);
  std::uniform_real_distribution<double> x(0, raster.width()), y(0, raster.height());
  std::uniform_real_distribution<double> angle(0, 6.283), scale(1.0, 1.5);
  std::uniform_int_distribution<int> frame(0, 63), channel(0, 255);
  std::vector<SpriteCell> out;
  out.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    const int f = frame(rng);
    const QRect source((f % 8) * side, (f / 8) * side, side, side);
    const QRgb colour = qRgba(channel(rng), channel(rng), channel(rng), 128 + channel(rng) / 2);
    out.push_back(SpriteCell::centred(source, QPointF(x(rng), y(rng)), turned ? scale(rng) : 1.0,
                                      turned ? angle(rng) : 0.0, colour));
  }
  return out;
}

// Arguments: cell side in texels, turned (0/1), blend (0 src-over, 1 plus), 8-wide vectors where
// the CPU has them (0/1).
void BM_BlitSprites20kColoured(benchmark::State& state) {
  const int side = int(state.range(0));
  const bool turned = state.range(1) != 0;
  const BlendMode mode = state.range(2) != 0 ? BlendMode::Plus : BlendMode::SrcOver;
  detail::setBlitterWideVectors(state.range(3) != 0);
  const QSize raster(640, 360);
  const QImage atlas = sparkAtlas(side);
  const auto batch = cells(20000, side, raster, turned);
  QImage target(raster, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    target.fill(Qt::transparent);
    blitSprites(target, atlas, batch, mode);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(batch.size()));
  detail::setBlitterWideVectors(true);
}

BENCHMARK(BM_BlitSprites20kColoured)
    ->ArgNames({"side", "turned", "plus", "wide"})
    ->Args({4, 0, 0, 1})
    ->Args({4, 1, 0, 1})
    ->Args({8, 0, 0, 1})
    ->Args({8, 1, 0, 1})
    ->Args({8, 1, 0, 0})
    ->Args({8, 1, 1, 1})
    ->Args({12, 1, 0, 1})
    ->Unit(benchmark::kMillisecond);

// One batch of a row's workload over a dark backdrop, for looking at.
QImage renderBatch(int side, bool turned) {
  const QSize raster(640, 360);
  QImage target(raster, QImage::Format_ARGB32_Premultiplied);
  target.fill(QColor(0x20, 0x24, 0x30));
  blitSprites(target, sparkAtlas(side), cells(20000, side, raster, turned), BlendMode::SrcOver);
  return target;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--png=", 6) == 0) {
      const QString prefix = QString::fromLocal8Bit(argv[i] + 6);
      for (const int side : {4, 8, 12})
        for (const bool turned : {false, true})
          if (!renderBatch(side, turned)
                   .save(QStringLiteral("%1-%2-%3.png").arg(prefix).arg(side).arg(int(turned))))
            return 1;
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
