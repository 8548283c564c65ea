#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

#include "engine/sprite_blit.h"
#include "engine/sprite_component.h"
#include "sprite_draw_fixture.h"

using namespace grivvet;
using grivvet::test::canvas;
using grivvet::test::patternCell;

namespace {

// Turned (rotated, sheared) nearest draws take their own path: it must give exactly what
// QPainter draws, at every angle, for small and large targets, from a cell of a sheet (its
// neighbours must never bleed in), mirrored, partly off the target, under a clip and at opacities.
TEST(SpriteDrawing, TurnedFastPathMatchesQPainterPixelForPixel) {
  // Around the cell: opaque magenta, which shows if a draw samples outside its cell, or clear
  // texels, which a draw of the whole sheet skips.
  const auto sheetOn = [](QRgb around) {
    QImage sheet(30, 22, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(around);
    QPainter p(&sheet);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(2, 3, 24, 15), patternCell());
    return sheet;
  };
  const QImage sheet = sheetOn(qRgba(255, 0, 255, 255)), clearSheet = sheetOn(0);
  struct Case {
    QRectF source;
    QSizeF size;
    double x, y, sx, sy, shear;
    const QImage* image = nullptr;  // the magenta sheet unless given
  };
  const Case cases[] = {
      {{2, 3, 24, 15}, {24, 15}, 32, 30, 1, 1, 0},
      {{2, 3, 24, 15}, {12, 7.5}, 20.5, 18.3, 1, 1, 0},
      {{2, 3, 24, 15}, {24, 15}, 40.2, 25.7, -1, 1, 0},
      {{2, 3, 24, 15}, {6, 5}, 10.4, 12.6, 1.7, 1.7, 0},
      {{5, 4, 9.5, 7.25}, {19, 14.5}, 30, 34, 1, 1, 0},
      {{2, 3, 24, 15}, {24, 15}, 58, 2, 2, 2, 0},
      {{2, 3, 24, 15}, {24, 15}, 30, 30, 1, 1, 0.4},
      {{0, 0, 30, 22}, {30, 22}, 31, 29, 1, 1, 0, &clearSheet},
      {{0.5, 1.5, 29, 20}, {14.5, 10}, 33.3, 28.8, 2, 2, 0, &clearSheet},
  };
  const QImage canvasImage = [] {
    QImage img(64, 60, QImage::Format_ARGB32_Premultiplied);
    img.fill(qRgba(30, 60, 90, 255));
    return img;
  }();
  enum class Clip { None, Scoped };
  int compared = 0;
  for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32})
    for (const double opacity : {1.0, 0.42, 0.13})
      for (const Clip clip : {Clip::None, Clip::Scoped})
        for (const auto& c : cases)
          for (double angle = 0.5; angle < 360; angle += 11.25) {
            for (const double a : {angle, std::round(angle / 45) * 45 + 1e-3}) {
              QImage fast = canvasImage.convertToFormat(format), reference = fast;
              const QRectF clipRect(5.3, 4.6, 42.4, 39.5);
              const auto place = [&](QPainter& p) {
                if (clip == Clip::Scoped) p.setClipRect(clipRect);
                p.translate(c.x, c.y);
                p.rotate(a);
                p.shear(c.shear, 0);
                p.scale(c.sx, c.sy);
              };
              {
                QPainter p(&fast);
                place(p);
                const RectClipScope scope(p);
                Paint paint;
                paint.opacity = opacity;
                Sprite(c.image ? *c.image : sheet, c.source)
                    .render(p, QRectF(QPointF(0, 0), c.size), paint);
              }
              {
                QPainter p(&reference);
                place(p);
                p.setOpacity(opacity);
                p.drawImage(QRectF(QPointF(0, 0), c.size), c.image ? *c.image : sheet, c.source);
              }
              int diff = 0;
              for (int y = 0; y < fast.height(); ++y)
                for (int x = 0; x < fast.width(); ++x)
                  diff += fast.pixel(x, y) != reference.pixel(x, y);
              ++compared;
              EXPECT_EQ(diff, 0) << "format " << format << " opacity " << opacity << " clip "
                                 << int(clip) << " source " << c.source.x() << "," << c.source.y()
                                 << " size " << c.size.width() << " at " << c.x << "," << c.y
                                 << " scale " << c.sx << " shear " << c.shear << " angle " << a;
            }
          }
  EXPECT_GT(compared, 1000);
  // Large turned draws are the fast path's own (small ones are left to Qt).
  QImage target = canvasImage;
  QPainter p(&target);
  p.translate(30, 30);
  p.rotate(33);
  EXPECT_TRUE(blitSpriteFast(p, sheet, QRectF(2, 3, 24, 15), QRectF(0, 0, 24, 15)));
  EXPECT_FALSE(blitSpriteFast(p, sheet, QRectF(2, 3, 24, 15), QRectF(0, 0, 6, 4)));
}

// A turned draw repeated unchanged is drawn from kept samples: it must still match QPainter as
// its opacity falls, and a new angle, a new place or an edited image must show at once.
TEST(SpriteDrawing, RepeatedTurnedDrawFollowsOpacityAngleAndImage) {
  QImage sheet(30, 22, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::transparent);
  {
    QPainter p(&sheet);
    p.drawImage(QRectF(2, 3, 24, 15), patternCell());
  }
  struct Step {
    double angle, x, opacity;
    bool edit;  // repaint a texel of the image first
  };
  const Step steps[] = {{37, 30, 1, false},      {37, 30, 1, false},    {37, 30, 0.8, false},
                        {37, 30, 0.42, false},   {37, 30, 0.1, false},  {52, 30, 0.42, false},
                        {37, 31.5, 0.42, false}, {37, 30, 0.42, false}, {37, 30, 0.42, true},
                        {37, 30, 1, false}};
  for (const Step& step : steps) {
    if (step.edit) sheet.setPixel(10, 8, qRgba(250, 250, 0, 255));
    QImage fast(64, 60, QImage::Format_ARGB32_Premultiplied);
    fast.fill(qRgba(30, 60, 90, 255));
    QImage reference = fast;
    const auto place = [&](QPainter& p) {
      p.translate(step.x, 28);
      p.rotate(step.angle);
      p.scale(1.5, 1.5);
    };
    {
      QPainter p(&fast);
      place(p);
      Paint paint;
      paint.opacity = step.opacity;
      Sprite(sheet, QRectF(0, 0, 30, 22)).render(p, QRectF(0, 0, 30, 22), paint);
    }
    {
      QPainter p(&reference);
      place(p);
      p.setOpacity(step.opacity);
      p.drawImage(QRectF(0, 0, 30, 22), sheet, QRectF(0, 0, 30, 22));
    }
    EXPECT_EQ(fast, reference) << "angle " << step.angle << " x " << step.x << " opacity "
                               << step.opacity << " edit " << step.edit;
  }
}

}  // namespace
