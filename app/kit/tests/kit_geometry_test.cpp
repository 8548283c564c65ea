// Geometry of the kit's drawing primitives: stepped borders, slice boxes, icon cells, bars.
#include "kit/widgets/icons.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "kit/widgets/slice_box.h"

#include "grivvet/ui/render_paint.h"
#include "ui_test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

// The path filled without anti-aliasing: which pixels it covers.
QImage coverage(const QPainterPath& path, QSize size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawPath(path);
  return img;
}
bool covered(const QImage& img, int x, int y) {
  return qAlpha(img.pixel(x, y)) > 0;
}

TEST(PixelBorderTest, CornerProfilesFollowTheCircleInWholeSteps) {
  const std::vector<QPointF> r8 = {{0, 8}, {2, 8}, {4, 8}, {6, 6}, {8, 0}};
  EXPECT_EQ(PixelBorder::cornerProfile(8, 2), r8);
  const std::vector<QPointF> r12 = {{0, 12}, {2, 12}, {4, 12}, {6, 12}, {8, 10}, {10, 8}, {12, 0}};
  EXPECT_EQ(PixelBorder::cornerProfile(12, 2), r12);
}

TEST(PixelBorderTest, RadiusEightLosesOneStepSquareAtEachCorner) {
  const PixelBorder b{2, 8, Qt::black, 3};
  const QImage img = coverage(b.getOuterPath(QRectF(0, 0, 100, 50)), {100, 50});
  // Top-right: the top edge runs to R − 2, drops 2, the right edge starts at T + 2.
  EXPECT_TRUE(covered(img, 97, 0));
  EXPECT_FALSE(covered(img, 98, 0));
  EXPECT_FALSE(covered(img, 99, 1));
  EXPECT_TRUE(covered(img, 99, 2));
  // The same square is cut at the other three corners.
  EXPECT_FALSE(covered(img, 0, 0));
  EXPECT_FALSE(covered(img, 1, 49));
  EXPECT_FALSE(covered(img, 99, 48));
  EXPECT_TRUE(covered(img, 2, 0));
  EXPECT_TRUE(covered(img, 0, 2));
  EXPECT_TRUE(covered(img, 50, 25));
}

TEST(PixelBorderTest, RadiusTwelveStaircase) {
  const PixelBorder b{2, 12, Qt::black, 2};
  const QImage img = coverage(b.getOuterPath(QRectF(0, 0, 100, 50)), {100, 50});
  EXPECT_TRUE(covered(img, 95, 0));
  EXPECT_FALSE(covered(img, 96, 0));
  EXPECT_FALSE(covered(img, 96, 1));
  EXPECT_TRUE(covered(img, 97, 2));
  EXPECT_FALSE(covered(img, 98, 2));
  EXPECT_FALSE(covered(img, 98, 3));
  EXPECT_TRUE(covered(img, 99, 4));
}

TEST(PixelBorderTest, SquareCornersAndClamping) {
  const QRectF rect(0, 0, 40, 20);
  QPainterPath plain;
  plain.addRect(rect);
  const QImage plainImg = coverage(plain, {40, 20});
  // Radius 0, and a step at or beyond the radius, give the plain rectangle.
  for (const PixelBorder& b : {PixelBorder{2, 0, Qt::black, 1}, PixelBorder{8, 8, Qt::black, 1},
                               PixelBorder{20, 8, Qt::black, 1}}) {
    EXPECT_EQ(coverage(b.getOuterPath(rect), {40, 20}), plainImg)
        << b.step << " " << b.cornerRadius;
  }
  // A step of 0 with a positive radius uses steps of 1 (one-pixel stairs).
  const QImage step0 = coverage(PixelBorder{0, 4, Qt::black, 1}.getOuterPath(rect), {40, 20});
  EXPECT_EQ(step0, coverage(PixelBorder{1, 4, Qt::black, 1}.getOuterPath(rect), {40, 20}));
  EXPECT_FALSE(covered(step0, 0, 0));
  // A radius beyond half the shortest side is clamped to it (10 here), not drawn as a pill of 50.
  EXPECT_EQ(coverage(PixelBorder{2, 50, Qt::black, 1}.getOuterPath(rect), {40, 20}),
            coverage(PixelBorder{2, 10, Qt::black, 1}.getOuterPath(rect), {40, 20}));
}

TEST(PixelBorderTest, TooSmallForTheStrokeDrawsNothing) {
  const PixelBorder b{2, 8, Qt::black, 3};
  EXPECT_TRUE(b.getOuterPath(QRectF(0, 0, 5, 40)).isEmpty());
  EXPECT_FALSE(b.getOuterPath(QRectF(0, 0, 6, 40)).isEmpty());
  QImage img(20, 50, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    PixelDecoration d{
        .color = Qt::red, .border = b, .shadows = {{.color = Qt::blue, .offset = {2, 2}}}};
    d.paintBackground(p, QRectF(0, 0, 5, 40));
    d.paintForeground(p, QRectF(0, 0, 5, 40));
  }
  QImage empty(20, 50, QImage::Format_ARGB32_Premultiplied);
  empty.fill(Qt::transparent);
  EXPECT_EQ(img, empty);
}

TEST(PixelBorderTest, InnerPathIsTheOuterPathOfTheShrunkRect) {
  const PixelBorder b{2, 8, Qt::black, 3};
  const QRectF rect(10, 10, 60, 40);
  EXPECT_EQ(b.getInnerPath(rect), b.getOuterPath(QRectF(13, 13, 54, 34)));
  EXPECT_EQ(b.dimensions(), ui::EdgeInsets::all(3));
}

TEST(PixelBorderTest, ScaleAndCopyWith) {
  const PixelBorder b{2, 8, QColor(0xFF1B110C), 3};
  EXPECT_EQ(b.scale(2), (PixelBorder{4, 16, QColor(0xFF1B110C), 6}));
  EXPECT_EQ(b.copyWith(), b);
  EXPECT_EQ(b.copyWith(ui::BorderSide{Qt::red, 5}), (PixelBorder{2, 8, Qt::red, 5}));
}

TEST(PixelBorderTest, ShadowFillAndOutlineLayering) {
  QImage img(60, 40, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    const PixelDecoration d{.color = QColor(Qt::green),
                            .border = {2, 8, QColor(Qt::blue), 2},
                            .shadows = {{.color = QColor(Qt::red), .offset = {4, 4}}}};
    d.paintBackground(p, QRectF(4, 4, 40, 20));
    d.paintForeground(p, QRectF(4, 4, 40, 20));
  }
  EXPECT_EQ(img.pixelColor(20, 14), QColor(Qt::green));  // fill
  EXPECT_EQ(img.pixelColor(46, 20), QColor(Qt::red));    // shadow beyond the box
  EXPECT_EQ(img.pixelColor(20, 4), QColor(Qt::blue));    // outline over the edge
}

// Equal boxes share their layer images; what each draws must not depend on who drew first.
struct DecoratedRow {
  std::vector<QPointF> places;
  double side = 0;
  std::vector<PixelDecoration> looks;  // one per place
};

ui::WidgetPtr decoratedRow(const DecoratedRow& row) {
  std::vector<ui::WidgetPtr> boxes;
  for (std::size_t i = 0; i < row.places.size(); ++i)
    boxes.push_back(
        ui::Positioned::make({.left = row.places[i].x(),
                              .top = row.places[i].y(),
                              .width = row.side,
                              .height = row.side,
                              .child = PixelDecoratedBox::make({.decoration = row.looks[i]})}));
  return ui::Stack::make({.children = std::move(boxes)});
}

QImage boxArea(const QImage& frame, QPointF place, double side) {
  return frame.copy(QRectF(place, QSizeF(side, side)).adjusted(-6, -6, 8, 8).toAlignedRect());
}

TEST(PixelBorderTest, EqualBoxesShareLayersAndDrawAsAlone) {
  const PixelDecoration wood{.color = QColor(0xFF815C4C),
                             .border = {2, 8, QColor(0xFF1B110C), 3},
                             .shadows = {{.color = QColor(0, 0, 0, 90), .offset = {2, 3}}}};
  // Whole and fractional places; the fractional ones repeat one subpixel phase.
  const std::vector<QPointF> places = {{10, 10},     {90, 10},     {170, 10},
                                       {10.4, 90.6}, {90.4, 90.6}, {170.4, 90.6}};
  const DecoratedRow row{places, 60.5, std::vector<PixelDecoration>(places.size(), wood)};
  ui::testing::UiHarness h(decoratedRow(row), QSize(260, 180));
  const QImage frame = h.pump();
  // Two subpixel phases, two parts each.
  EXPECT_EQ(RenderPixelDecoratedBox::sharedLayerCount(), 4);
  for (std::size_t i = 0; i < places.size(); ++i) {
    DecoratedRow alone{{places[i]}, row.side, {wood}};
    ui::testing::UiHarness single(decoratedRow(alone), QSize(260, 180));
    EXPECT_EQ(boxArea(single.pump(), places[i], row.side), boxArea(frame, places[i], row.side))
        << i;
  }
}

TEST(PixelBorderTest, ASharedLayerFollowsItsBoxesChanges) {
  const PixelDecoration wood{.color = QColor(0xFF815C4C), .border = {2, 8, Qt::black, 3}};
  PixelDecoration moss = wood;
  moss.color = QColor(0xFF538D56);
  const std::vector<QPointF> places = {{10, 10}, {90, 10}};
  ui::testing::UiHarness h(decoratedRow({places, 60, {wood, wood}}), QSize(200, 100));
  h.pump();
  // One box changes look, then size: each time only it shows the change.
  h.setApp(decoratedRow({places, 60, {wood, moss}}));
  QImage frame = h.pump();
  EXPECT_EQ(frame.pixelColor(40, 40), wood.color);
  EXPECT_EQ(frame.pixelColor(120, 40), moss.color);
  h.setApp(decoratedRow({places, 40, {wood, wood}}));
  frame = h.pump();
  EXPECT_EQ(frame.pixelColor(120, 40), wood.color);
  EXPECT_EQ(qAlpha(frame.pixel(120, 65)), 0);  // below the smaller box
  // Layers of boxes that went are not handed to later boxes of another look.
  h.setApp(ui::SizedBox::shrink());
  h.pump();
  ui::testing::UiHarness other(decoratedRow({{places[0]}, 30, {moss}}), QSize(200, 100));
  other.pump();
  EXPECT_EQ(RenderPixelDecoratedBox::sharedLayerCount(), 2);
}

// A screen built again (a new hub after a battle) draws its boxes from the layers the last one
// left, not from fresh strokes; a box whose look differs in any part still gets its own.
TEST(PixelBorderTest, LaterBoxesReuseTheLayersOfBoxesThatWent) {
  const PixelDecoration wood{.color = QColor(0xFF815C4C),
                             .border = {2, 8, QColor(0xFF1B110C), 3},
                             .shadows = {{.color = QColor(0, 0, 0, 90), .offset = {2, 3}}}};
  const std::vector<QPointF> places = {{10.25, 10}, {90.25, 10}};
  QImage first;
  {
    ui::testing::UiHarness h(decoratedRow({places, 50, {wood, wood}}), QSize(200, 100));
    first = h.pump();
  }
  const int made = RenderPixelDecoratedBox::layersMade();
  {
    ui::testing::UiHarness again(decoratedRow({places, 50, {wood, wood}}), QSize(200, 100));
    EXPECT_EQ(again.pump(), first);
  }
  EXPECT_EQ(RenderPixelDecoratedBox::layersMade(), made);
  struct Change {
    const char* name;
    PixelDecoration look;
    QPoint changedPixel;  // inside the first box, or on its shadow or outline
  };
  PixelDecoration fill = wood, outline = wood, shadow = wood;
  fill.color = QColor(0xFF538D56);
  outline.border.color = QColor(0xFFE0C080);
  shadow.shadows[0].color = QColor(0, 0, 200, 200);
  for (const Change& c : {Change{"fill", fill, {35, 35}}, Change{"outline", outline, {35, 10}},
                          Change{"shadow", shadow, {61, 40}}}) {
    ui::testing::UiHarness h(decoratedRow({places, 50, {c.look, c.look}}), QSize(200, 100));
    const QImage frame = h.pump();
    EXPECT_NE(frame.pixel(c.changedPixel), first.pixel(c.changedPixel)) << c.name;
  }
}

TEST(PixelBorderTest, LayersKeptWithoutBoxesStayWithinTheLimit) {
  const PixelDecoration wood{.color = QColor(0xFF815C4C), .border = {2, 8, Qt::black, 3}};
  // Boxes of 1 MB layers come and go, each of a new size.
  for (int i = 0; i < 30; ++i) {
    ui::testing::UiHarness h(decoratedRow({{{0, 0}}, 500.0 + i, {wood}}), QSize(540, 540));
    h.pump();
    EXPECT_LE(RenderPixelDecoratedBox::keptLayerBytes(), RenderPixelDecoratedBox::kKeptLayerBytes)
        << i;
  }
  // The least recently drawn went: the last box shown again draws from its kept layers.
  const int made = RenderPixelDecoratedBox::layersMade();
  ui::testing::UiHarness last(decoratedRow({{{0, 0}}, 529, {wood}}), QSize(540, 540));
  last.pump();
  EXPECT_EQ(RenderPixelDecoratedBox::layersMade(), made);
}

// Draws decorations as the boxes drew them before their layers were filled directly: each part
// through a clear layer of the painter's own paths.
class ThroughLayersOfPaths : public ui::CustomPainter {
 public:
  ThroughLayersOfPaths(PixelDecoration d, QRectF rect) : d_(std::move(d)), rect_(rect) {}
  void paint(QPainter& p, QSizeF) override {
    for (auto part : {&PixelDecoration::paintBackground, &PixelDecoration::paintForeground}) {
      const QRect region =
          p.deviceTransform().mapRect(rect_).adjusted(-12, -12, 12, 12).toAlignedRect();
      QImage layer(region.size(), QImage::Format_ARGB32_Premultiplied);
      layer.fill(Qt::transparent);
      {
        QPainter lp(&layer);
        lp.setTransform(p.deviceTransform() * QTransform::fromTranslate(-region.x(), -region.y()));
        (d_.*part)(lp, rect_);
      }
      p.save();
      p.resetTransform();
      p.drawImage(region.topLeft(), layer);
      p.restore();
    }
  }

 private:
  PixelDecoration d_;
  QRectF rect_;
};

// A ramp of translucent colours under the boxes, so any blend's rounding shows.
class Ramp : public ui::CustomPainter {
 public:
  void paint(QPainter& p, QSizeF size) override {
    for (int y = 0; y < int(size.height()); ++y)
      for (int x = 0; x < int(size.width()); x += 4)
        p.fillRect(QRect(x, y, 4, 1), QColor((x * 5) & 255, (y * 9) & 255, 80, (x + y) & 255));
  }
};

// Over looks (opaque and translucent fills, shadows, outline widths), subpixel places, sizes
// and clips (a fractional rectangle, an oval): a box draws what its parts drew through whole
// layers of the painter's paths.
TEST(PixelBorderTest, BoxesDrawAsThroughWholeLayersOfPaths) {
  const PixelDecoration looks[] = {
      {.color = QColor(0xFF815C4C), .border = {2, 8, QColor(0xFF1B110C), 3}},
      {.color = QColor(0xFF2A1C14),
       .border = {2, 12, QColor(255, 255, 255, 164), 2},
       .shadows = {{.color = QColor(0, 0, 0, 66), .offset = {4, 4}}}},
      {.color = QColor(120, 200, 60, 150),
       .border = {3, 12, QColor(0, 0, 0, 150), 2},
       .shadows = {{.color = QColor(0, 0, 0, 90), .offset = {2, 3}}}},
      {.border = {2, 8, QColor(0xFF1B110C), 4}},
  };
  const QRectF places[] = {
      {20, 16, 160, 120}, {20.2, 15.6, 188, 179.4}, {21.8364, 22.3364, 65.4545, 65.4545}};
  using Clipper = std::function<QPainterPath(QSizeF)>;
  const Clipper clips[] = {[](QSizeF s) {
                             QPainterPath p;
                             p.addRect(QRectF(30.4, 25.7, s.width() - 70.3, s.height() - 50.2));
                             return p;
                           },
                           [](QSizeF s) {
                             QPainterPath p;
                             p.addEllipse(QRectF(10, 10, s.width() - 20, s.height() - 20));
                             return p;
                           }};
  const QSize frameSize(240, 220);
  for (const PixelDecoration& look : looks) {
    for (const QRectF& r : places) {
      for (const Clipper& clip : clips) {
        const auto scene = [&](ui::WidgetPtr box) {
          return ui::Clip::path(
              clip, ui::Stack::make({.children = {ui::Positioned::fill(ui::CustomPaint::make(
                                                      {.painter = std::make_shared<Ramp>()})),
                                                  std::move(box)}}));
        };
        ui::testing::UiHarness direct(
            scene(ui::Positioned::make({.left = r.x(),
                                        .top = r.y(),
                                        .width = r.width(),
                                        .height = r.height(),
                                        .child = PixelDecoratedBox::make({.decoration = look})})),
            frameSize);
        ui::testing::UiHarness reference(
            scene(ui::Positioned::fill(ui::CustomPaint::make(
                {.painter = std::make_shared<ThroughLayersOfPaths>(look, r)}))),
            frameSize);
        EXPECT_EQ(direct.pump(), reference.pump()) << r.x() << "," << r.y();
      }
    }
  }
}

// ----- slice boxes ------------------------------------------------------------------------------

TEST(SliceBoxTest, NineSliceStretchesAllNinePieces) {
  const auto pieces =
      nineSlicePieces({90, 90}, ui::EdgeInsets::all(30), ui::EdgeInsets::all(15), {200, 100});
  ASSERT_EQ(pieces.size(), 9u);
  EXPECT_EQ(pieces[0], (SlicePiece{QRectF(0, 0, 30, 30), QRectF(0, 0, 15, 15)}));
  EXPECT_EQ(pieces[3], (SlicePiece{QRectF(60, 60, 30, 30), QRectF(185, 85, 15, 15)}));
  EXPECT_EQ(pieces[8], (SlicePiece{QRectF(30, 30, 30, 30), QRectF(15, 15, 170, 70)}));
}

TEST(SliceBoxTest, NarrowBoxShrinksSideBandsAndDropsTheMiddle) {
  // 40 wide for bands of 30 + 30: both become 20; no top/bottom middle, no centre.
  const auto pieces = nineSlicePieces({90, 90}, ui::EdgeInsets::all(30), std::nullopt, {40, 100});
  ASSERT_EQ(pieces.size(), 6u);  // four corners and the left and right edges
  EXPECT_EQ(pieces[0].target, QRectF(0, 0, 20, 30));
  EXPECT_EQ(pieces[1].target, QRectF(20, 0, 20, 30));
  EXPECT_EQ(pieces[4].target, QRectF(0, 30, 20, 40));
  // The same vertically.
  const auto low = nineSlicePieces({90, 90}, ui::EdgeInsets::all(30), std::nullopt, {100, 30});
  ASSERT_EQ(low.size(), 6u);
  EXPECT_EQ(low[2].target, QRectF(0, 15, 30, 15));
}

TEST(SliceBoxTest, InsetsBeyondTheImageFitTheWholeImage) {
  // Scaled down to fit, aspect kept, centred.
  auto pieces = nineSlicePieces({90, 90}, ui::EdgeInsets::all(50), std::nullopt, {45, 200});
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0], (SlicePiece{QRectF(0, 0, 90, 90), QRectF(0, 77.5, 45, 45)}));
  // Never enlarged.
  pieces = nineSlicePieces({90, 90}, ui::EdgeInsets::all(50), std::nullopt, {300, 300});
  EXPECT_EQ(pieces[0].target, QRectF(105, 105, 90, 90));
}

TEST(SliceBoxTest, BoxSizeIsRoundedBeforeSlicing) {
  const auto pieces =
      nineSlicePieces({90, 90}, ui::EdgeInsets::all(30), std::nullopt, {99.5, 60.4});
  EXPECT_EQ(pieces[1].target, QRectF(70, 0, 30, 30));
  EXPECT_EQ(pieces[2].target, QRectF(0, 30, 30, 30));
}

TEST(SliceBoxTest, ThreeSliceCropsCapsWhenNarrow) {
  struct Case {
    double width;
    double left, right;
    std::optional<double> middle;
  };
  for (const Case& c : {Case{60, 30, 30, std::nullopt}, Case{80, 40, 40, std::nullopt},
                        Case{81, 40, 40, 1.0}, Case{61, 30, 31, std::nullopt}}) {
    const auto pieces = threeSlicePieces({100, 20}, 0.4, {c.width, 62});
    ASSERT_GE(pieces.size(), 2u) << c.width;
    EXPECT_EQ(pieces[0], (SlicePiece{QRectF(0, 0, c.left, 20), QRectF(0, 0, c.left, 62)}))
        << c.width;
    EXPECT_EQ(pieces[1], (SlicePiece{QRectF(100 - c.right, 0, c.right, 20),
                                     QRectF(c.width - c.right, 0, c.right, 62)}))
        << c.width;
    ASSERT_EQ(pieces.size(), c.middle ? 3u : 2u) << c.width;
    if (c.middle) {
      EXPECT_EQ(pieces[2], (SlicePiece{QRectF(40, 0, 20, 20), QRectF(40, 0, *c.middle, 62)}));
    }
  }
}

// A window scaled by a non-whole factor puts piece edges between device pixels; adjacent pieces
// must still meet, or the page behind shows through as a one-pixel line.
TEST(SliceBoxTest, PiecesLeaveNoGapUnderFractionalScale) {
  QImage art(12, 12, QImage::Format_ARGB32_Premultiplied);
  art.fill(Qt::red);
  for (const double scale : {1.0, 1.5, 1.25, 0.75, 2.0 / 3.0}) {
    for (const QSizeF box : {QSizeF(50, 20), QSizeF(37, 23), QSizeF(101, 9)}) {
      QImage out(int(std::ceil(box.width() * scale)) + 4, int(std::ceil(box.height() * scale)) + 4,
                 QImage::Format_ARGB32_Premultiplied);
      out.fill(Qt::white);
      {
        QPainter p(&out);
        p.translate(1.5, 1.25);
        p.scale(scale, scale);
        paintSlicePieces(p, art,
                         nineSlicePieces(art.size(), ui::EdgeInsets::all(4), std::nullopt, box));
        paintSlicePieces(p, art, threeSlicePieces(art.size(), 0.3, box));
      }
      // Every device pixel whose centre lies well inside the box is painted.
      const QRectF inside =
          QRectF(1.5, 1.25, box.width() * scale, box.height() * scale).adjusted(1, 1, -1, -1);
      for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
          if (!inside.contains(x + 0.5, y + 0.5)) continue;
          ASSERT_EQ(out.pixel(x, y), QColor(Qt::red).rgb())
              << "scale " << scale << " box " << box.width() << "x" << box.height() << " at " << x
              << "," << y;
        }
      }
    }
  }
}

// ----- icons and bars ---------------------------------------------------------------------------

TEST(SpriteIconTest, CellRectsAreExactFractionsOfTheSheet) {
  const SpriteIconPainter p = SpriteIconPainter::cell(QImage(256, 256, QImage::Format_ARGB32), 6);
  EXPECT_EQ(p.args.row, 1);
  EXPECT_EQ(p.args.column, 2);
  EXPECT_EQ(SpriteIconPainter::sourceRect({256, 256}, 1, 2), QRectF(128, 64, 64, 64));
  EXPECT_EQ(SpriteIconPainter::sourceRect({130, 130}, 0, 1), QRectF(32.5, 0, 32.5, 32.5));
}

TEST(SpriteIconTest, DrawsOnlyTheChosenCellTinted) {
  QImage sheet(4, 4, QImage::Format_ARGB32_Premultiplied);
  for (int i = 0; i < 16; ++i) sheet.setPixelColor(i % 4, i / 4, QColor(i * 10, 0, 0));
  QImage out(8, 8, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  {
    QPainter p(&out);
    SpriteIconPainter::cell(sheet, 6).paint(p, {8, 8});
  }
  EXPECT_EQ(out.pixelColor(0, 0), QColor(60, 0, 0));
  EXPECT_EQ(out.pixelColor(7, 7), QColor(60, 0, 0));
  out.fill(Qt::transparent);
  {
    QPainter p(&out);
    SpriteIconPainter::cell(sheet, 6, QColor(Qt::white), BlendMode::SrcIn).paint(p, {8, 8});
  }
  EXPECT_EQ(out.pixelColor(3, 3), QColor(Qt::white));
}

TEST(PixelIconTest, PlusBarsInTenthsOfTheWidth) {
  QImage img(14, 14, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  const auto rects = pixelPlusRects();
  ASSERT_EQ(rects.size(), 4u);
  const double u = 14 / 10.0;
  EXPECT_NEAR(rects[0].left * u, 4.2, 1e-9);
  EXPECT_NEAR((rects[0].left + rects[0].width) * u, 9.8, 1e-9);
  EXPECT_EQ(rects[0].color, QColor(Qt::black));
  EXPECT_EQ(rects[2].color, QColor(0xFF69F0AE));
}

TEST(ProgressBarTest, FillFraction) {
  // A bar 216 wide and 40 high with inset factor 0.25: vInset 10, hInset 12, fill area 192 × 20.
  struct Case {
    double value;
    double width;
  };
  for (const Case& c : {Case{0.001, 4}, Case{0, 0}, Case{-0.5, 0}, Case{1.5, 192}, Case{0.5, 96}}) {
    const QRectF r = progressFillRect({216, 40}, c.value, 0.25, true);
    EXPECT_DOUBLE_EQ(r.width(), c.width) << c.value;
    if (c.width > 0) {
      EXPECT_EQ(r.topLeft(), QPointF(12, 10)) << c.value;
    }
  }
  EXPECT_EQ(progressFillRect({216, 40}, 0.5, 0.25, false), QRectF(108, 10, 96, 20));
  // No fill area: no fill whatever the value.
  EXPECT_TRUE(progressFillRect({24, 40}, 1.0, 0.25, true).isEmpty());
}

TEST(ProgressBarTest, GlowLevelsAndRings) {
  const std::pair<double, int> levels[] = {{0, 0},    {0.24, 0}, {0.25, 1}, {0.5, 2},
                                           {0.75, 1}, {0.99, 1}, {1.0, 0}};
  for (const auto& [t, level] : levels) EXPECT_EQ(AetherFillGlow::levelAt(t), level) << t;
  // A fill 4 wide: no ring at all.
  EXPECT_TRUE(AetherFillGlow::ringRects({4, 30}, 1).empty());
  // 6 high: ring 1 is a plain slab 3 high, ring 2 is nothing.
  const auto r1 = AetherFillGlow::ringRects({40, 6}, 1);
  ASSERT_EQ(r1.size(), 1u);
  EXPECT_EQ(r1[0], QRectF(1.5, 1.5, 37, 3));
  EXPECT_TRUE(AetherFillGlow::ringRects({40, 6}, 2).empty());
  // Tall enough: the four corners of the slab are cut away.
  const auto tall = AetherFillGlow::ringRects({40, 20}, 1);
  ASSERT_EQ(tall.size(), 3u);
  EXPECT_EQ(tall[0], QRectF(3, 1.5, 34, 17));
  EXPECT_EQ(tall[1], QRectF(1.5, 3, 1.5, 14));
}

TEST(ScalerTest, ScaleAndLogicalSizes) {
  EXPECT_DOUBLE_EQ(FixedResolutionScaler::scaleFor({2560, 1080}), 1.5);
  struct Case {
    QSizeF window;
    std::optional<QSizeF> logical;
    double dpr;
  };
  for (const Case& c : {Case{{1280, 720}, std::nullopt, 1}, Case{{1280.5, 720.3}, std::nullopt, 1},
                        Case{{0, 0}, std::nullopt, 1}, Case{{640, 360}, QSizeF(1280, 720), 0.5},
                        Case{{2560, 1080}, QSizeF(2560 / 1.5, 720), 1.5},
                        Case{{1920, 1200}, QSizeF(1280, 800), 1.5}}) {
    const auto m = FixedResolutionScaler::scaledMetrics(
        {.size = c.window, .devicePixelRatio = 1, .padding = ui::EdgeInsets::all(12)});
    ASSERT_EQ(m.has_value(), c.logical.has_value()) << c.window.width();
    if (!m) continue;
    EXPECT_NEAR(m->size.width(), c.logical->width(), 1e-9);
    EXPECT_NEAR(m->size.height(), c.logical->height(), 1e-9);
    EXPECT_DOUBLE_EQ(m->devicePixelRatio, c.dpr);
    EXPECT_DOUBLE_EQ(m->padding.top, 12 / c.dpr);
  }
}

}  // namespace
}  // namespace grivvet::kit
