// Texel rasters against a fresh image drawn and scaled through the painter.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "canvas/texel_raster.h"

namespace grivvet {
namespace {

TEST(TexelRaster, WindowLandsOnTheScaledRectangle) {
  QImage out(80, 40, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  {
    QPainter p(&out);
    // Texel (10, 4) .. (18, 10) filled; texel size 3 -> (30, 12) .. (54, 30).
    drawTexelRaster(
        p, [](QPainter& r) { r.fillRect(QRect(0, 0, 100, 100), Qt::red); }, 8, 6, 10, 4, 3);
  }
  EXPECT_EQ(qAlpha(out.pixel(30, 12)), 255);
  EXPECT_EQ(qAlpha(out.pixel(53, 29)), 255);
  EXPECT_EQ(qAlpha(out.pixel(29, 12)), 0);
  EXPECT_EQ(qAlpha(out.pixel(54, 29)), 0);
  EXPECT_EQ(qAlpha(out.pixel(40, 30)), 0);
}

// Recorded windows are drawn in texels kept from one to the next: each must come out as from a
// fresh transparent image (the old path), byte for byte, whatever the windows before it left,
// for a window inside another's draw and for one too large to keep.
TEST(TexelRaster, RecordedWindowsMatchAFreshImageWhateverCameBefore) {
  QImage sprite(7, 5, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const int a = (x * 40 + y * 60) % 256;  // alpha 0 to 255 and between
      sprite.setPixel(x, y, qRgba(a * (x + 1) / 8, a * y / 5, a, a));
    }
  QImage holes(3, 3, QImage::Format_ARGB32_Premultiplied);
  holes.fill(Qt::transparent);
  holes.setPixel(1, 1, 0xFF000000u);
  auto content = [&](int turn) {
    return [&, turn](QPainter& p) {
      p.setRenderHint(QPainter::SmoothPixmapTransform, false);
      p.fillRect(QRect(turn, 2, 9 + 4 * turn, 3), QColor(200, 80, 20, 255 - 60 * turn));
      p.setTransform(QTransform(0.8, 0.6, -0.6, 0.8, 14 + turn, 6), true);
      p.drawImage(QRectF(0, 0, 7, 5), sprite, QRectF(0, 0, 7, 5));
      p.resetTransform();
      p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
      p.fillRect(QRectF(0, 0, 60, 40), QBrush(holes));
    };
  };
  auto fresh = [&](int turn, int width, int height, int originX, int originY, double texel) {
    QImage out(90, 60, QImage::Format_ARGB32_Premultiplied);
    out.fill(0xFF203040u);
    QImage raster(width, height, QImage::Format_ARGB32_Premultiplied);
    raster.fill(Qt::transparent);
    {
      QPainter p(&raster);
      p.translate(-originX, -originY);
      content(turn)(p);
    }
    QPainter painter(&out);
    drawTexelRaster(painter, raster, originX, originY, texel);
    return out;
  };
  struct Case {
    const char* name;
    int width, height, originX, originY;
    double texel;
    bool nested;
  } cases[] = {
      {"a wide window", 60, 40, -3, -2, 1.016, false},
      {"a smaller one after it", 20, 9, 4, 1, 1.5, false},
      {"a taller one", 13, 30, 2, -1, 2, false},
      {"inside another's draw", 25, 12, 1, 0, 1.016, true},
      {"too large to keep", 1100, 1000, 0, 0, 0.05, false},
  };
  int turn = 0;
  for (const Case& c : cases) {
    ++turn;
    const int t = turn % 3;
    QImage out(90, 60, QImage::Format_ARGB32_Premultiplied), inner = out;
    out.fill(0xFF203040u);
    inner.fill(0xFF203040u);
    {
      QPainter painter(&out);
      if (c.nested) {
        // The outer window's draw also records a window of its own, into another image.
        drawTexelRaster(
            painter,
            [&](QPainter& r) {
              content(t)(r);
              QPainter q(&inner);
              drawTexelRaster(q, content(t + 1), 20, 9, 4, 1, 1.5);
            },
            c.width, c.height, c.originX, c.originY, c.texel);
      } else {
        drawTexelRaster(painter, content(t), c.width, c.height, c.originX, c.originY, c.texel);
      }
    }
    if (c.nested) {
      EXPECT_TRUE(inner == fresh(t + 1, 20, 9, 4, 1, 1.5)) << c.name;
    }
    EXPECT_TRUE(out == fresh(t, c.width, c.height, c.originX, c.originY, c.texel)) << c.name;
  }
}

}  // namespace
}  // namespace grivvet
