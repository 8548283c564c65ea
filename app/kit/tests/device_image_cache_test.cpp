// Nearest-neighbour draws kept at device pixels: the same pixels as drawing straight to the
// device, a change of image or piece shows, and the kept bytes stay within the limit. A sprite
// drawn at an opacity draws what a group-opacity layer of its box drew.
#include "kit/widgets/device_image_cache.h"
#include "kit/widgets/icons.h"
#include "kit/widgets/slice_box.h"

#include "patterned_backdrop.h"
#include "ui_test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace grivvet::kit {
namespace {

// Draws the same picture in two ways, through the code under test and by a reference route, and
// compares the images pixel for pixel. kPlacements holds the scales, offsets and clips, and
// place() puts one of them on a painter, so both sides of a comparison share a transform. The kept
// draws are static state shared between tests, so each DeviceImageCacheTest calls clear() first
// and count() and bytes() then speak only for its own draws. Comparisons run three passes to reach
// the kept result as well as the straight one. The last test compares whole widget scenes instead
// of single draws.
struct Placement {
  double scale;
  QPointF at;
  QSizeF size;
  std::optional<QRectF> clip;
};

// The clip is set before the transform, so on a fresh painter it is in device pixels; set
// afterwards, a left edge of 12.5 would land at 3.3 + 1.15 × 12.5 = 17.675. Translating before
// scaling keeps the offset in device pixels too: x maps to at.x + scale × x.
void place(QPainter& p, const Placement& c) {
  if (c.clip) p.setClipRect(*c.clip);
  p.translate(c.at);
  p.scale(c.scale, c.scale);
}

const Placement kPlacements[] = {
    {1, {10, 10}, {32, 32}},
    {1, {10.5, 7.25}, {32, 32}},
    {1.15, {3.3, 4.7}, {40, 40}},
    {1.5, {0.4, 0.6}, {37.3, 23.6}},
    {0.75, {12.2, 2.9}, {60, 45}},
    {2.0 / 3.0, {5.55, 9.45}, {71, 33}},
    {1.25, {-6.4, -3.2}, {48, 48}},                           // partly off the device
    {1.15, {3.3, 4.7}, {40, 40}, QRectF(12.5, 9.5, 20, 21)},  // under a clip
};

TEST(DeviceImageCacheTest, SpriteCellsDrawAsStraightDraws) {
  DeviceImageCache::clear();
  const QImage sheet = patternSheet({64, 64});
  const QRectF cell = SpriteIconPainter::sourceRect(sheet.size(), 1, 2);
  // The cache is not cleared between the two rounds, so a draw kept without antialiasing must not
  // come back wrong when the hint is on.
  for (const bool antialiased : {false, true}) {
    for (const Placement& c : kPlacements) {
      QImage direct = patternedBackdrop({96, 80});
      {
        // The inner block ends the painter before the image is compared, so the drawing is
        // finished by then.
        QPainter p(&direct);
        p.setRenderHint(QPainter::Antialiasing, antialiased);
        place(p, c);
        p.drawImage(QRectF(QPointF(), c.size), sheet, cell);
      }
      // The first paint goes straight, the second keeps its result, the third draws it back.
      for (int pass = 0; pass < 3; ++pass) {
        QImage cached = patternedBackdrop({96, 80});
        {
          QPainter p(&cached);
          p.setRenderHint(QPainter::Antialiasing, antialiased);
          place(p, c);
          drawImageNearest(p, QRectF(QPointF(), c.size), sheet, cell);
        }
        ASSERT_EQ(cached, direct) << "scale " << c.scale << " at " << c.at.x() << "," << c.at.y()
                                  << " antialiased " << antialiased << " pass " << pass;
      }
    }
  }
  // Without this the comparisons would also pass if nothing were ever kept, since a straight draw
  // equals itself.
  EXPECT_GT(DeviceImageCache::count(), 0);
}

TEST(DeviceImageCacheTest, SlicePlatesDrawAsStraightDraws) {
  DeviceImageCache::clear();
  const QImage art = patternSheet({24, 18}, 3);
  for (const Placement& c : kPlacements) {
    const auto pieces =
        nineSlicePieces(art.size(), ui::EdgeInsets::all(6), ui::EdgeInsets::all(5), c.size);
    QImage direct = patternedBackdrop({96, 80});
    {
      // Each piece straight to the device, its edges on whole device pixels.
      QPainter p(&direct);
      place(p, c);
      // The transform is taken out and then reset, because the rectangles below are already in
      // device pixels and would otherwise be mapped twice. Resetting it leaves the clip from
      // place() where it was.
      const QTransform world = p.worldTransform();
      p.resetTransform();
      for (const SlicePiece& piece : pieces) {
        // Neighbouring pieces share an edge, and a shared edge rounds to one value, so no gap or
        // overlap appears. In the third placement the plate's outer edges at 3.3 and 49.3 become 3
        // and 49.
        const QRectF d = world.mapRect(piece.target);
        p.drawImage(QRectF(QPointF(std::round(d.left()), std::round(d.top())),
                           QPointF(std::round(d.right()), std::round(d.bottom()))),
                    art, piece.source);
      }
    }
    for (int pass = 0; pass < 3; ++pass) {
      QImage cached = patternedBackdrop({96, 80});
      {
        QPainter p(&cached);
        place(p, c);
        paintSlicePieces(p, art, pieces);
      }
      ASSERT_EQ(cached, direct) << "scale " << c.scale << " size " << c.size.width() << "x"
                                << c.size.height() << " pass " << pass;
    }
  }
}

// Draws one cell through the painter under test. The 20 unit box at scale 1.5 covers 30 device
// pixels, from 2.5 to 32.5 across and 3.5 to 33.5 down, so it lies wholly inside the 40 × 40
// image.
QImage drawnCell(const QImage& sheet, int row, int column) {
  QImage out(40, 40, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.translate(2.5, 3.5);
  p.scale(1.5, 1.5);
  SpriteIconPainter({.image = sheet, .row = row, .column = column}).paint(p, {20, 20});
  return out;
}

// The reference for drawnCell(): its transform and box must stay the same as there, or the two
// differ for reasons unrelated to the cache.
QImage straightCell(const QImage& sheet, int row, int column) {
  QImage out(40, 40, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.translate(2.5, 3.5);
  p.scale(1.5, 1.5);
  p.drawImage(QRectF(0, 0, 20, 20), sheet,
              SpriteIconPainter::sourceRect(sheet.size(), row, column));
  return out;
}

TEST(DeviceImageCacheTest, AChangedImageOrCellShows) {
  DeviceImageCache::clear();
  QImage sheet = patternSheet({64, 64});
  for (int pass = 0; pass < 3; ++pass) drawnCell(sheet, 0, 0);
  // Three paints of one cell leave a single entry: the third is served from it and adds nothing.
  const int kept = DeviceImageCache::count();
  EXPECT_EQ(kept, 1);
  // The same geometry from another cell, then from the sheet changed in place: each time the
  // first paint already shows the change.
  EXPECT_EQ(drawnCell(sheet, 0, 1), straightCell(sheet, 0, 1));
  // Writing pixels leaves the sheet's size and the draw's geometry as they were, so an entry
  // matched on those alone would still show the old pixels.
  sheet.setPixel(1, 1, qRgba(1, 2, 3, 255));
  sheet.setPixel(8, 8, qRgba(200, 0, 0, 255));
  for (int pass = 0; pass < 3; ++pass)
    EXPECT_EQ(drawnCell(sheet, 0, 0), straightCell(sheet, 0, 0)) << pass;
  // Guards the test itself: if the edit did not show in this cell, a stale kept draw would pass
  // the comparison above.
  EXPECT_NE(straightCell(sheet, 0, 0), straightCell(patternSheet({64, 64}), 0, 0));
  // Only the edited sheet adds an entry. The other cell was painted through the cache once, and a
  // first paint is not kept.
  EXPECT_EQ(DeviceImageCache::count(), kept + 1);
}

// A kept draw holds only what its clip showed: under another clip the same draw shows what that
// clip lets through, not the first clip's cut.
TEST(DeviceImageCacheTest, AClipMovedOverAKeptDrawShows) {
  DeviceImageCache::clear();
  const QImage sheet = patternSheet({64, 64}).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Here the clip is set after the transform, so unlike in place() it is in the draw's own units:
  // a left edge of 5.5 lands at 3.3 + 1.15 × 5.5 = 9.625.
  auto paint = [&](const QRectF& clip, bool straight) {
    QImage out = patternedBackdrop({96, 80});
    QPainter p(&out);
    p.translate(3.3, 4.7);
    p.scale(1.15, 1.15);
    p.setClipRect(clip);
    if (straight)
      p.drawImage(QRectF(0, 0, 60, 50), sheet, QRectF(0, 0, 64, 64));
    else
      drawImageNearest(p, QRectF(0, 0, 60, 50), sheet, QRectF(0, 0, 64, 64));
    return out;
  };
  // The clips overlap only in x 20 to 35.5 and y 15.5 to 24, so most of what the second one shows
  // was cut away by the first.
  const QRectF first(5.5, 4, 30, 20), second(20, 15.5, 35, 30);
  for (int pass = 0; pass < 3; ++pass) ASSERT_EQ(paint(first, false), paint(first, true)) << pass;
  EXPECT_EQ(DeviceImageCache::count(), 1);
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(paint(second, false), paint(second, true)) << pass;
  EXPECT_EQ(DeviceImageCache::count(), 2);
}

TEST(DeviceImageCacheTest, KeptBytesStayWithinTheLimit) {
  DeviceImageCache::clear();
  const QImage sheet = patternSheet({64, 64});
  QImage out(1024, 1024, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  // 4 MB each, each drawn twice to be kept: past the limit the least recently drawn go.
  for (int i = 0; i < 6; ++i) {
    // The offset grows by 0.125 each round, from 2 to 2.625, so a round does not simply repeat the
    // previous placement. The transform is reset first, as translate() would otherwise add up.
    p.resetTransform();
    p.translate(2 + i * 0.125, 2);  // wholly on the device, as kept draws are
    for (int twice = 0; twice < 2; ++twice)
      drawImageNearest(p, QRectF(0, 0, 1000, 1000), sheet, QRectF(0, 0, 64, 64));
    // Checked in each round: the limit has to hold right after a draw is kept, not just at the
    // end.
    EXPECT_LE(DeviceImageCache::bytes(), DeviceImageCache::kLimitBytes) << i;
  }
  // Fewer than six shows that not all draws stayed, and more than zero that the limit is not met
  // by keeping nothing.
  EXPECT_LT(DeviceImageCache::count(), 6);
  EXPECT_GT(DeviceImageCache::count(), 0);
}

// A pattern behind the sprite makes a blending difference visible, which a flat colour could hide.
// The pattern depends on the size alone, so a new instance never calls for a repaint.
class BackdropPainter final : public ui::CustomPainter {
 public:
  void paint(QPainter& painter, QSizeF size) override {
    painter.drawImage(QRectF(QPointF(), size), patternedBackdrop(size.toSize()));
  }
  bool shouldRepaint(const CustomPainter&) const override { return false; }
};

enum class Shadow { GroupLayer, Painter };

// Exactly one place applies the 0.4: the painter's own opacity, or the Opacity widget around a
// sprite drawn at 1. If both did, the sprite would come out at 0.4 × 0.4 = 0.16.
ui::WidgetPtr shadowScene(const QImage& sheet, const Placement& c, Shadow how) {
  const SpriteIconPainter::Args black{.image = sheet,
                                      .row = 2,
                                      .column = 1,
                                      .tint = QColor(Qt::black),
                                      .blendMode = BlendMode::SrcATop,
                                      .opacity = how == Shadow::Painter ? 0.4 : 1};
  ui::WidgetPtr cell =
      ui::CustomPaint::make({.painter = std::make_shared<SpriteIconPainter>(black)});
  if (how == Shadow::GroupLayer)
    cell = ui::Opacity::make({.opacity = 0.4, .child = cell, .overflow = 0.0});
  return ui::Stack::make(
      {.children = {ui::Positioned::fill(
                        ui::CustomPaint::make({.painter = std::make_shared<BackdropPainter>()})),
                    ui::Positioned::make({.left = c.at.x(),
                                          .top = c.at.y(),
                                          .width = c.size.width(),
                                          .height = c.size.height(),
                                          .child = ui::Transform::scale(c.scale, cell)})}});
}

TEST(SpriteIconTest, OpacityDrawsAsAGroupLayerOfItsBox) {
  const QImage sheet = patternSheet({64, 64}, 5);
  for (const Placement& c : kPlacements) {
    // The scene does not use a clip, and the clipped row repeats the geometry of the third, so
    // skipping it loses no case.
    if (c.clip) continue;
    ui::testing::UiHarness layered(shadowScene(sheet, c, Shadow::GroupLayer), QSize(96, 80));
    const QImage expected = layered.pump();
    for (int pass = 0; pass < 3; ++pass) {
      // Each pass builds a new harness, so nothing in the widget tree carries over; only static
      // state, such as kept draws, can make a later pass differ.
      ui::testing::UiHarness direct(shadowScene(sheet, c, Shadow::Painter), QSize(96, 80));
      ASSERT_EQ(direct.pump(), expected)
          << "scale " << c.scale << " at " << c.at.x() << "," << c.at.y() << " pass " << pass;
    }
  }
}

}  // namespace
}  // namespace grivvet::kit
