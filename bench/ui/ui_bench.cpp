// Inventory-like screen at 1280x720 offscreen: 200 framed cells with an icon and a count.
//  - FullRebuild: new widget descriptions for the whole screen (one cell's count changed), then
//    one frame (build, layout, paint of the whole screen) - a state change that rebuilds the page.
//  - SteadyAnimatedFrame: one frame where only a small subtree animates; the grid sits in a
//    repaint boundary.

#include "core/offscreen_host.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/icons.h"
#include "grivvet/ui/ui_root.h"
#include "support/frame_times.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace grivvet;
using namespace grivvet::ui;

// Built before main() runs, so it only names the pixel family; the font itself is loaded in
// main(), before any row draws text.
const TextStyle kCount{.fontFamily = QString(Fonts::kPixelFamily),
                       .fontSize = 8.0,
                       .color = QColor(Qt::white),
                       .shadows = std::vector<TextShadow>{{QColor(Qt::black), {1, 1}, 0}}};

// The icon repeats every 25 cells, so cell 30 shows the same one as cell 5. The key is the cell's
// index and stays the same in every generation, so a rebuilt description can be matched to the
// cell it replaces.
WidgetPtr cell(int i, int generation) {
  return Container::make(
      {
          .decoration = BoxDecoration{.color = QColor(0x3a, 0x2a, 0x20),
                                      .border = BorderSide{QColor(0x8B, 0x73, 0x55), 2},
                                      .borderRadius = BorderRadius::circular(4)},
          .child =
              Stack::make({.fit = StackFit::Expand,
                           .children =
                               {
                                   Center(Icon::make({.icon = StockIcon(i % 25),
                                                      .size = 28,
                                                      .color = QColor(0xE0, 0xD0, 0xB0)})),
                                   // One cell's count changes per generation (the state change that
                                   // rebuilt the page).
                                   Positioned::make(
                                       {.right = 4,
                                        .bottom = 3,
                                        .child =
                                            Text::make({.text = QString::number(i == generation % 200 ? generation % 100
                                                                                                      : i % 100),
                                                        .style = kCount})}),
                               }}),
          .key = Key(i),
      });
}

// 200 cells in 20 columns make 10 rows. At 1280 wide, less 16 of padding and 19 gaps of 4, a cell
// is 59.4 square; the rows then need about 646 of height, which fits the 720 screen and also the
// 656 left above the spinner strip.
WidgetPtr grid(int generation) {
  WidgetList cells;
  cells.reserve(200);
  for (int i = 0; i < 200; ++i) cells.push_back(cell(i, generation));
  return Grid::make({.crossAxisCount = 20,
                     .mainAxisSpacing = 4,
                     .crossAxisSpacing = 4,
                     .childAspectRatio = 1,
                     .padding = EdgeInsets::all(8),
                     .children = cells});
}

void BM_InventoryGrid_FullRebuild(benchmark::State& state) {
  OffscreenHost host(QSize(1280, 720));
  UiRoot root;
  host.setClient(&root);
  int generation = 0;
  root.setApp(ColoredBox(QColor(0x10, 0x10, 0x20), grid(generation)));
  // The first frame mounts the whole tree; drawing it before the loop keeps that one-off cost out
  // of the timed passes.
  host.pump(0);
  bench::FrameTimer frames;
  for (auto _ : state) {
    frames.start();
    ++generation;
    // Making the new descriptions is part of the timed pass, together with the frame that applies
    // them.
    root.setApp(ColoredBox(QColor(0x10, 0x10, 0x20), grid(generation)));
    host.pump(1.0 / 60);
    benchmark::DoNotOptimize(host.image().constBits());
    frames.stop();
  }
  frames.report(state);
  // The root is declared after the host and so destroyed first; detaching it here keeps the host
  // from holding a pointer to a dead client.
  host.setClient(nullptr);
}
BENCHMARK(BM_InventoryGrid_FullRebuild)->Unit(benchmark::kMillisecond);

// The same, split: only building and laying out.
void BM_InventoryGrid_BuildAndLayoutOnly(benchmark::State& state) {
  OffscreenHost host(QSize(1280, 720));
  UiRoot root;
  host.setClient(&root);
  int generation = 0;
  root.setApp(ColoredBox(QColor(0x10, 0x10, 0x20), grid(generation)));
  host.pump(0);
  for (auto _ : state) {
    ++generation;
    root.setApp(ColoredBox(QColor(0x10, 0x10, 0x20), grid(generation)));
    // Stops before painting, so the gap between this row and the full rebuild is roughly the cost
    // of paint.
    root.flushBuildAndLayout();
  }
  host.setClient(nullptr);
}
BENCHMARK(BM_InventoryGrid_BuildAndLayoutOnly)->Unit(benchmark::kMillisecond);

class Spinner final : public StatefulWidget {
 public:
  std::shared_ptr<State> createState() const override;
};
// Owns the controller that drives the rotation: created in initState(), because it needs the
// state's context, and stopped in dispose().
class SpinnerState final : public StateOf<Spinner> {
 public:
  void initState() override {
    c_ = std::make_unique<AnimationController>(context(), 1.0);
    c_->repeat();
  }
  void dispose() override { c_->dispose(); }
  WidgetPtr build(BuildContext&) override {
    // Made once per build and captured by the builder, so each tick makes a new transform around
    // the same icon description.
    const WidgetPtr icon =
        Icon::make({.icon = StockIcon::Settings, .size = 48, .color = QColor(Qt::yellow)});
    AnimationController* c = c_.get();
    // The value times 6.283 is an angle in radians: 0.5 gives about 3.14, half a turn. The lambda
    // holds a plain pointer, which stays valid only as long as this state keeps c_.
    return AnimatedBuilder(
        *c_, [c, icon](BuildContext&) { return Transform::rotate(c->value() * 6.283, icon); });
  }

 private:
  std::unique_ptr<AnimationController> c_;
};
// Defined down here because make_shared needs the complete SpinnerState.
std::shared_ptr<State> Spinner::createState() const {
  return std::make_shared<SpinnerState>();
}

void BM_InventoryGrid_SteadyAnimatedFrame(benchmark::State& state) {
  OffscreenHost host(QSize(1280, 720));
  UiRoot root;
  host.setClient(&root);
  // The grid is built once and never replaced, and its boundary separates its painting from the
  // spinner's in the 64-high strip below.
  root.setApp(ColoredBox(
      QColor(0x10, 0x10, 0x20),
      Column({.children = {
                  Expanded(RepaintBoundary::make(grid(0))),
                  SizedBox::make({.height = 64, .child = Center(std::make_shared<Spinner>())})}})));
  // Two untimed frames: one to mount the tree, one to move the animation on by a step, so the loop
  // starts in the steady state.
  host.pump(0);
  host.pump(1.0 / 60);
  bench::FrameTimer frames;
  for (auto _ : state) {
    frames.start();
    host.pump(1.0 / 60);
    benchmark::DoNotOptimize(host.image().constBits());
    frames.stop();
  }
  frames.report(state);
  host.setClient(nullptr);
}
BENCHMARK(BM_InventoryGrid_SteadyAnimatedFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QGuiApplication, which picks its platform plugin when constructed. The final
  // 0 leaves a value set by the caller in place.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  // Needs the application object, and must precede the rows so that their text is laid out with
  // the real font.
  Fonts::loadPixelFont();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
