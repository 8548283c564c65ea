// Cost of painting the kit's animated pattern backgrounds: one 1280x720 frame per pattern, the
// clock moving by a 1/60 s step of its 30 s loop between frames, as an intro half paints it.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "kit/widgets/background_theme.h"
#include "support/frame_times.h"

namespace {

using namespace grivvet;

void BM_BackgroundPattern(benchmark::State& state) {
  const auto pattern = kit::BackgroundPattern(state.range(0));
  const auto& theme = kit::backgroundThemes()[1];
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  double clock = 0;
  bench::FrameTimer frames;
  for (auto _ : state) {
    frames.start();
    QPainter p(&frame);
    p.fillRect(frame.rect(), theme.base);
    kit::paintBackgroundPattern(p, QSizeF(1280, 720), pattern, theme, clock, std::nullopt);
    p.end();
    clock += 1.0 / (60 * 30);
    benchmark::DoNotOptimize(frame.constBits());
    frames.stop();
  }
  frames.report(state);
}
BENCHMARK(BM_BackgroundPattern)
    ->DenseRange(0, kit::kBackgroundPatternCount - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
