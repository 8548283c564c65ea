#include <gtest/gtest.h>

#include <QPainter>

#include "canvas/color_filter.h"
#include "engine/filtered_cells.h"
#include "engine/sprite_blit.h"
#include "engine/sprite_component.h"
#include "sprite_draw_fixture.h"

using namespace grivvet;
using grivvet::test::canvas;
using grivvet::test::patternCell;

namespace {

// A source-atop tint is the sprite, then its silhouette in the tint's colour at the tint's alpha.
// The silhouette drawn straight from the sprite's alpha gives the pixels of drawing a filtered
// copy of the cell, at every scale and opacity, and makes no copy.
TEST(SpriteDrawing, TintSilhouetteMatchesItsFilteredCopy) {
  struct Case {
    double x, y, sx, sy, opacity;
    QColor tint;
  };
  const Case cases[] = {{3, 4, 2, 2, 1, QColor(255, 0, 0, 128)},
                        {20, 10, -2, 2, 1, QColor(30, 200, 90, 255)},
                        {5.3, 3.6, 2.5, 1.75, 0.7, QColor(244, 67, 54, 200)},
                        {2, 2, 1, 1, 1, QColor(255, 255, 255, 90)},
                        {6.2, 7.7, 0.6, 0.8, 1, QColor(10, 20, 250, 255)},
                        {30.4, -2.2, 3, 3, 0.4, QColor(255, 233, 92, 61)}};
  // Cell 1 of a two-cell strip: the neighbour must not bleed in.
  QImage strip(12, 5, QImage::Format_ARGB32_Premultiplied);
  strip.fill(qRgba(0, 0, 255, 255));
  {
    QPainter p(&strip);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(6, 0, patternCell());
  }
  const QRectF source(6, 0, 6, 5);
  for (const auto& c : cases) {
    QImage fast = canvas(), reference = canvas();
    auto place = [&](QPainter& p) {
      p.translate(c.x, c.y);
      p.scale(c.sx, c.sy);
    };
    const std::size_t copies = filteredCellCopies();
    {
      QPainter p(&fast);
      place(p);
      Paint paint;
      paint.opacity = c.opacity;
      paint.colorFilter = ColorFilter::mode(c.tint, BlendMode::SrcATop);
      Sprite(strip, source).render(p, QRectF(0, 0, 6, 5), paint);
    }
    EXPECT_EQ(filteredCellCopies(), copies);
    {
      QPainter p(&reference);
      place(p);
      Paint paint;
      paint.opacity = c.opacity;
      Sprite(strip, source).render(p, QRectF(0, 0, 6, 5), paint);
      const QImage silhouette =
          ColorFilter::mode(QColor(c.tint.rgb()), BlendMode::SrcIn).apply(strip.copy(6, 0, 6, 5));
      paint.opacity = c.opacity * c.tint.alphaF();
      Sprite(silhouette).render(p, QRectF(0, 0, 6, 5), paint);
    }
    EXPECT_EQ(fast, reference) << "at " << c.x << "," << c.y << " scale " << c.sx << "," << c.sy
                               << " opacity " << c.opacity;
  }
}

TEST(SpriteDrawing, ColorFiltersApplyToTheSpritesCell) {
  QImage strip(4, 1, QImage::Format_ARGB32_Premultiplied);
  strip.setPixel(0, 0, qRgba(0, 200, 0, 255));
  strip.setPixel(1, 0, qRgba(0, 200, 0, 255));
  strip.setPixel(2, 0, qRgba(0, 0, 200, 255));
  strip.setPixel(3, 0, qRgba(0, 0, 0, 0));
  const Sprite cell1 = SpriteSheet(strip, QSize(2, 1)).sprite(1);

  struct Case {
    ColorFilter filter;
    QColor expected;  // of the opaque texel
  };
  const Case cases[] = {
      {ColorFilter::mode(QColor(255, 0, 0, 128), BlendMode::SrcATop), QColor(128, 0, 100)},
      {ColorFilter::mode(QColor(255, 0, 0, 255), BlendMode::SrcIn), QColor(255, 0, 0)},
      {ColorFilter::mode(QColor(255, 255, 128, 255), BlendMode::Modulate), QColor(0, 0, 100)},
  };
  for (const auto& c : cases) {
    QImage target(2, 1, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    Paint paint;
    paint.colorFilter = c.filter;
    {
      QPainter p(&target);
      cell1.render(p, QRectF(0, 0, 2, 1), paint);
    }
    const QColor got = target.pixelColor(0, 0);
    EXPECT_NEAR(got.red(), c.expected.red(), 2);
    EXPECT_NEAR(got.green(), c.expected.green(), 2);
    EXPECT_NEAR(got.blue(), c.expected.blue(), 2);
    EXPECT_EQ(got.alpha(), 255);
    EXPECT_EQ(qAlpha(target.pixel(1, 0)), 0);  // transparent stays transparent
  }
}

// Recolouring texels as they are drawn gives the pixels of drawing the filtered copy of the
// cell (the kept-copy route): whole and fractional scales, mirrored, minified, at an opacity,
// under a clip known to the fast path, from a cell whose neighbour never bleeds in. Filters that
// change alpha, and turned draws, are refused with nothing drawn.
TEST(SpriteDrawing, FilteredAsDrawnMatchesTheFilteredCopy) {
  // The pattern cell beside an opaque white one.
  QImage sheet(12, 5, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  {
    QPainter p(&sheet);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, patternCell());
  }
  const Sprite cell = SpriteSheet(sheet, QSize(6, 5)).sprite(0);
  struct Case {
    double x, y, sx, sy;
  };
  const Case cases[] = {{3, 4, 2, 2},          {20, 10, -2, 2},    {17.2, 9.7, -3, 1},
                        {5, 3, 2.5, 1.75},     {30.4, -2.2, 2, 2}, {9.1, 8.3, -1.6, 2.4},
                        {12, 12, 1, -2},       {2, 2, 1, 1},       {6.2, 7.7, 0.6, 0.8},
                        {20.3, 3.1, -0.7, 1.3}};
  const ColorFilter filters[] = {
      ColorFilter::matrix(ColorMatrix::hueRotation(137).scaledRows(0.9, 0.55, 1.0)),
      ColorFilter::mode(QColor(255, 140, 60), BlendMode::Modulate),
      ColorFilter::mode(QColor(90, 200, 255), BlendMode::SrcIn),
  };
  for (const ColorFilter& filter : filters)
    for (const double opacity : {1.0, 0.5})
      for (const bool clipped : {false, true})
        for (const auto& c : cases) {
          QImage direct = canvas(), copy = canvas();
          for (QImage* target : {&direct, &copy}) {
            QPainter p(target);
            if (clipped) p.setClipRect(QRectF(5.3, 4.6, 22.4, 19.5));
            const RectClipScope scope(p);
            p.translate(c.x, c.y);
            p.scale(c.sx, c.sy);
            p.setOpacity(opacity);
            if (target == &direct) {
              EXPECT_TRUE(blitSpriteFiltered(p, cell.image(), cell.source(), QRectF(0, 0, 6, 5),
                                             p.deviceTransform(), filter));
            } else {
              Paint paint;
              paint.colorFilter = filter;
              cell.render(p, QRectF(0, 0, 6, 5), paint);
            }
          }
          EXPECT_EQ(direct, copy) << "filter " << int(filter.kind()) << " opacity " << opacity
                                  << " clipped " << clipped << " at " << c.x << "," << c.y
                                  << " scale " << c.sx << "," << c.sy;
        }

  struct Refused {
    const char* name;
    ColorFilter filter;
    double angle;
  };
  const Refused refused[] = {
      {"alpha scaled by the matrix",
       ColorFilter::matrix(ColorMatrix::identity().scaledRows(1, 1, 1, 0.5)), 0},
      {"translucent modulate", ColorFilter::mode(QColor(255, 0, 0, 128), BlendMode::Modulate), 0},
      {"a mode filled over the image", ColorFilter::mode(Qt::red, BlendMode::Plus), 0},
      {"turned", ColorFilter::mode(Qt::red, BlendMode::Modulate), 30},
  };
  for (const auto& r : refused) {
    QImage target = canvas();
    QPainter p(&target);
    p.translate(10, 10);
    p.rotate(r.angle);
    p.scale(2, 2);
    EXPECT_FALSE(blitSpriteFiltered(p, cell.image(), cell.source(), QRectF(0, 0, 6, 5),
                                    p.deviceTransform(), r.filter))
        << r.name;
    p.end();
    EXPECT_EQ(target, canvas()) << r.name;
  }
}

// A tinted cell drawn every frame keeps its filtered copy while a filter that changes every
// frame fills the bounded cache behind it many times over; a changed filter still shows at once.
TEST(SpriteDrawing, FilteredCopiesInUseOutliveOneOffFilters) {
  dropFilteredCells();
  QImage hotArt(8, 8, QImage::Format_ARGB32_Premultiplied);
  hotArt.fill(qRgba(0, 200, 0, 255));
  QImage coldArt(256, 256, QImage::Format_ARGB32_Premultiplied);
  coldArt.fill(qRgba(90, 90, 90, 255));
  const Sprite hot(hotArt), cold(coldArt);
  QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
  Paint hotPaint;
  hotPaint.colorFilter = ColorFilter::mode(QColor(255, 255, 128), BlendMode::Modulate);
  QPainter p(&target);
  hot.render(p, QRectF(0, 0, 8, 8), hotPaint);
  const std::size_t before = filteredCellCopies();
  constexpr int kFrames = 300;  // 256 KB each: more than twice the cache's bound
  for (int frame = 0; frame < kFrames; ++frame) {
    Paint coldPaint;
    coldPaint.colorFilter =
        ColorFilter::mode(QColor(frame % 256, 255, frame / 256), BlendMode::Modulate);
    cold.render(p, QRectF(0, 0, 8, 8), coldPaint);
    hot.render(p, QRectF(0, 0, 8, 8), hotPaint);
  }
  EXPECT_EQ(filteredCellCopies() - before, std::size_t(kFrames));
  EXPECT_LE(filteredCellBytes(), std::size_t(32) << 20);
  EXPECT_EQ(qGreen(target.pixel(4, 4)), 200);
  Paint changed;
  changed.colorFilter = ColorFilter::mode(QColor(255, 0, 128), BlendMode::Modulate);
  hot.render(p, QRectF(0, 0, 8, 8), changed);
  EXPECT_EQ(qGreen(target.pixel(4, 4)), 0);
  p.end();
  dropFilteredCells();
  EXPECT_EQ(filteredCellBytes(), 0u);
}

}  // namespace
