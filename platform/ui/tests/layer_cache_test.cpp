// Layer caches: a subtree paints straight into the page until it is painted again unchanged, then
// from its picture; every change of the subtree or of its place shows on the next frame.

#include "grivvet/ui/animation.h"
#include "grivvet/ui/listenable.h"
#include "grivvet/ui/render_paint.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include <vector>

namespace grivvet::ui {
namespace {

using testing::pixel;
using testing::UiHarness;

// A 40 x 40 box of `colour`, cached, at `left`, rotated by `angle`, over a grey page.
struct Sample {
  ValueNotifier<QColor> colour{QColor(Qt::red)};
  ValueNotifier<double> left{20};
  ValueNotifier<double> angle{0};
  GlobalKey key;

  WidgetPtr build() {
    return Stack::make(
        {.fit = StackFit::Expand,
         .children = {ColoredBox(QColor(90, 90, 90)),
                      ListenableBuilder::make(
                          {.listenable = &left, .builder = [this](BuildContext&) {
                             return Positioned::make(
                                 {.left = left.value(),
                                  .top = 20,
                                  .width = 40,
                                  .height = 40,
                                  .child = ListenableBuilder::make(
                                      {.listenable = &angle, .builder = [this](BuildContext&) {
                                         return Transform::rotate(angle.value(), cached());
                                       }})});
                           }})}});
  }
  WidgetPtr cached() {
    return LayerCache::make({.child = ListenableBuilder::make(
                                 {.listenable = &colour,
                                  .builder =
                                      [this](BuildContext&) {
                                        return CustomPaint::make({.painter = std::make_shared<Fill>(
                                                                      colour.value(), &paints)});
                                      }}),
                             .key = Key(key)});
  }
  // Fills its box and counts how often the subtree was painted.
  class Fill final : public CustomPainter {
   public:
    Fill(QColor c, int* paints) : colour_(c), paints_(paints) {}
    void paint(QPainter& p, QSizeF size) override {
      ++*paints_;
      p.fillRect(QRectF(QPointF(), size), colour_);
    }
    bool shouldRepaint(const CustomPainter& old) const override {
      return static_cast<const Fill&>(old).colour_ != colour_;
    }

   private:
    QColor colour_;
    int* paints_;
  };
  int paints = 0;
};

TEST(LayerCache, TakesItsPictureOnTheSecondUnchangedPaintAndShowsEveryChange) {
  Sample s;
  UiHarness h(SizedBox::shrink());
  h.setApp(s.build());  // the first frame: straight to the page
  EXPECT_EQ(s.paints, 1);
  // `paints`: the subtree painted on this frame (directly, or into the picture), 0 when the
  // frame drew the picture.
  struct Step {
    const char* what;
    std::function<void()> change;
    double centreX;
    QColor shown;
    int paints;
  };
  const Step steps[] = {
      {"painted again unchanged: the picture is taken", [] {}, 40, Qt::red, 1},
      {"drawn from the picture", [] {}, 40, Qt::red, 0},
      {"and again", [] {}, 40, Qt::red, 0},
      {"a new colour paints directly", [&] { s.colour.setValue(Qt::blue); }, 40, Qt::blue, 1},
      {"its picture is taken on the next frame", [] {}, 40, Qt::blue, 1},
      {"and drawn after", [] {}, 40, Qt::blue, 0},
      {"a move paints again at the new place", [&] { s.left.setValue(100.5); }, 120.5, Qt::blue, 1},
      {"a move and a change at once",
       [&] {
         s.left.setValue(60);
         s.colour.setValue(Qt::green);
       },
       80, Qt::green, 1},
      {"kept", [] {}, 80, Qt::green, 1},
      {"drawn from the picture", [] {}, 80, Qt::green, 0},
  };
  for (const Step& step : steps) {
    step.change();
    const int before = s.paints;
    const QImage& frame = h.pump();
    EXPECT_EQ(pixel(frame, {step.centreX, 40}), step.shown) << step.what;
    EXPECT_EQ(s.paints - before, step.paints) << step.what;
  }
}

// Rotated, the cache paints directly; a change made then must not give way to the older picture
// once the box is upright again at its old place.
TEST(LayerCache, AChangePaintedWithoutAPictureIsNotCoveredByTheOlderOne) {
  Sample s;
  UiHarness h(s.build());
  h.pump();
  h.pump();
  h.pump();
  const int paints = s.paints;
  h.pump();
  ASSERT_EQ(s.paints, paints) << "drawn from its picture";
  s.angle.setValue(0.3);
  s.colour.setValue(Qt::blue);
  EXPECT_EQ(pixel(h.pump(), {40, 40}), QColor(Qt::blue));
  s.angle.setValue(0);
  EXPECT_EQ(pixel(h.pump(), {40, 40}), QColor(Qt::blue));
  EXPECT_EQ(pixel(h.pump(), {40, 40}), QColor(Qt::blue));
}

// Paints a band reaching 30 px to the right of its box.
class WideBand final : public CustomPainter {
 public:
  void paint(QPainter& p, QSizeF size) override {
    p.fillRect(QRectF(0, 0, size.width() + 30, size.height()), Qt::yellow);
  }
};

// What shows past the overflow is the same on the direct frame and from the picture: nothing.
TEST(LayerCache, CutsAtItsOverflowWhetherPaintedDirectlyOrFromItsPicture) {
  UiHarness h(SizedBox::shrink());
  h.setApp(Stack::make(
      {.fit = StackFit::Expand,
       .children = {ColoredBox(QColor(90, 90, 90)),
                    Positioned::make(
                        {.left = 20,
                         .top = 20,
                         .width = 40,
                         .height = 40,
                         .child = LayerCache::make(
                             {.child = CustomPaint::make({.painter = std::make_shared<WideBand>()}),
                              .overflow = 6})})}}));
  // Directly (the frame setApp drew), into the picture, from the picture.
  for (int frameNo = 0; frameNo < 3; ++frameNo) {
    const QImage& frame = frameNo == 0 ? h.host.image() : h.pump();
    EXPECT_EQ(pixel(frame, {63, 40}), QColor(Qt::yellow)) << "inside the overflow, " << frameNo;
    EXPECT_EQ(pixel(frame, {70, 40}), QColor(90, 90, 90)) << "past the overflow, " << frameNo;
  }
}

// Translucent and opaque strokes reaching past the box, for a picture with every kind of pixel.
class Badge final : public CustomPainter {
 public:
  void paint(QPainter& p, QSizeF size) override {
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(4, 4, size.width() - 8, size.height() / 3), QColor(200, 40, 40));
    p.setBrush(QColor(30, 90, 220, 140));
    p.setPen(QPen(QColor(250, 250, 120, 200), 3));
    p.drawEllipse(QRectF(-5, size.height() / 4, size.width() + 10, size.height() * 0.7));
  }
};

// Under a slanted clip a picture is written through the shape's rows: every frame, the direct
// ones, the one that takes the picture and the ones drawn from it, shows what painting through
// Qt's clip shows, where the picture crosses the shape's edge and where it lies inside.
TEST(LayerCache, UnderASlantedClipShowsWhatDrawingThroughTheClipShows) {
  const auto page = [] {
    auto cached = [](double left, double top) {
      return Positioned::make(
          {.left = left,
           .top = top,
           .width = 90,
           .height = 60,
           .child =
               LayerCache::make({.child = CustomPaint::make({.painter = std::make_shared<Badge>()}),
                                 .overflow = 6})});
    };
    return Stack::make(
        {.fit = StackFit::Expand,
         .children = {ColoredBox(QColor(90, 120, 90)),
                      Clip::path(
                          [](QSizeF s) {
                            QPainterPath path;
                            path.addPolygon(QPolygonF({{0, 0},
                                                       {0.6 * s.width(), 0},
                                                       {0.4 * s.width(), s.height()},
                                                       {0, s.height()}}));
                            path.closeSubpath();
                            return path;
                          },
                          Stack::make({.fit = StackFit::Expand,
                                       .children = {cached(150.5, 40), cached(20, 150)}}))}});
  };
  std::vector<QImage> expected;
  RenderClip::rowsKept = false;
  {
    UiHarness h(page());
    expected.push_back(h.host.image().copy());
    for (int i = 0; i < 4; ++i) expected.push_back(h.pump().copy());
  }
  RenderClip::rowsKept = true;
  UiHarness h(page());
  EXPECT_TRUE(h.host.image() == expected[0]) << "frame 0";
  for (std::size_t i = 1; i < expected.size(); ++i)
    EXPECT_TRUE(h.pump() == expected[i]) << "frame " << i;
}

}  // namespace
}  // namespace grivvet::ui
