#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QRgba64>

#include <algorithm>
#include <cstdint>

#include "canvas/blend_mode.h"
#include "canvas/painting.h"
#include "canvas/pixels.h"
#include "canvas_test_util.h"

using namespace grivvet;
using namespace grivvet::test;

namespace {

struct BlendCase {
  const char* name;
  BlendMode mode;
  QRgb expected;  // premultiplied
};

// Half-transparent red (premultiplied 128, 0, 0, 128) drawn onto opaque blue.
const QRgb kSource = qRgba(128, 0, 0, 128);
const QRgb kBlue = qRgba(0, 0, 255, 255);

}  // namespace

TEST(BlendModes, EveryModeOnOnePixel) {
  const BlendCase cases[] = {
      {"SrcOver", BlendMode::SrcOver, qRgba(128, 0, 127, 255)},
      {"Plus", BlendMode::Plus, qRgba(128, 0, 255, 255)},
      {"SrcIn", BlendMode::SrcIn, qRgba(128, 0, 0, 128)},
      {"SrcATop", BlendMode::SrcATop, qRgba(128, 0, 127, 255)},
      {"DstIn", BlendMode::DstIn, qRgba(0, 0, 128, 128)},
      {"DstOut", BlendMode::DstOut, qRgba(0, 0, 127, 127)},
      {"Clear", BlendMode::Clear, qRgba(0, 0, 0, 0)},
      {"Src", BlendMode::Src, qRgba(128, 0, 0, 128)},
      {"Screen", BlendMode::Screen, qRgba(128, 0, 255, 255)},
      {"Multiply", BlendMode::Multiply, qRgba(0, 0, 127, 255)},
      {"Overlay", BlendMode::Overlay, qRgba(0, 0, 255, 255)},
      // Hue of red, luminosity of blue: SetLum(red, 0.11) clips to (0.367, 0, 0), mixed
      // half with the blue.
      {"Color", BlendMode::Color, qRgba(47, 0, 127, 255)},
      {"Modulate", BlendMode::Modulate, qRgba(0, 0, 0, 128)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Straight through blendInto, and through a painter with a transform.
    QImage direct = solid(1, 1, kBlue);
    blendInto(direct, solid(1, 1, kSource), QPoint(0, 0), c.mode);
    EXPECT_TRUE(near(px(direct, 0, 0), c.expected)) << Argb{px(direct, 0, 0)};

    QImage target = solid(4, 4, kBlue);
    {
      QPainter p(&target);
      p.translate(2, 1);
      drawImageBlended(p, QRectF(0, 0, 1, 1), solid(1, 1, kSource), c.mode);
    }
    EXPECT_TRUE(near(px(target, 2, 1), c.expected)) << Argb{px(target, 2, 1)};
    EXPECT_EQ(px(target, 1, 1), kBlue);  // nothing outside the drawn rectangle
    EXPECT_EQ(px(target, 2, 2), kBlue);
  }
}

TEST(BlendModes, ColorKeepsTheDestinationsLuminosity) {
  // Opaque red onto mid grey: SetLum(red, 0.502) = (1.0, 0.289, 0.289) after clipping.
  QImage target = solid(1, 1, qRgba(128, 128, 128, 255));
  blendInto(target, solid(1, 1, qRgba(255, 0, 0, 255)), QPoint(0, 0), BlendMode::Color);
  EXPECT_TRUE(near(px(target, 0, 0), qRgba(255, 74, 74, 255))) << Argb{px(target, 0, 0)};

  // Onto transparent: the source as it is; a transparent source changes nothing.
  QImage empty = solid(1, 1, 0);
  blendInto(empty, solid(1, 1, kSource), QPoint(0, 0), BlendMode::Color);
  EXPECT_EQ(px(empty, 0, 0), kSource);
  QImage blue = solid(1, 1, kBlue);
  blendInto(blue, solid(1, 1, 0), QPoint(0, 0), BlendMode::Color);
  EXPECT_EQ(px(blue, 0, 0), kBlue);
}

TEST(BlendModes, PerPixelBlendsHonourOpacityClipAndBounds) {
  QImage target = solid(4, 1, kBlue);
  {
    QPainter p(&target);
    p.setClipRect(QRect(0, 0, 2, 1));
    p.setOpacity(0.5);
    drawImageBlended(p, QRectF(-1, 0, 4, 1), solid(1, 1, qRgba(255, 255, 255, 255)),
                     BlendMode::Modulate);
  }
  // Modulate at 0.5: every channel x white x 0.5.
  EXPECT_TRUE(near(px(target, 0, 0), qRgba(0, 0, 128, 128))) << Argb{px(target, 0, 0)};
  EXPECT_TRUE(near(px(target, 1, 0), qRgba(0, 0, 128, 128)));
  EXPECT_EQ(px(target, 2, 0), kBlue);  // clipped
  // Partly off the image: no crash, the visible part blended.
  QImage small = solid(2, 2, kBlue);
  blendInto(small, solid(3, 3, kSource), QPoint(-1, 1), BlendMode::Color);
  EXPECT_EQ(px(small, 0, 0), kBlue);
  EXPECT_NE(px(small, 0, 1), kBlue);
}

TEST(Painting, DevicePixelScopeDrawsInDevicePixels) {
  QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::transparent);
  target.setDevicePixelRatio(2.0);
  QPainter p(&target);
  p.translate(1, 1);
  const QTransform t = fullTransform(p);
  EXPECT_EQ(t.m11(), 2.0);
  EXPECT_EQ(t.dx(), 2.0);
  {
    DevicePixelScope device(p);
    EXPECT_TRUE(fullTransform(p).isIdentity());
    EXPECT_EQ(device.previous(), t);
    p.fillRect(QRect(5, 5, 1, 1), Qt::red);
  }
  p.fillRect(QRectF(0, 0, 1, 1), Qt::green);  // logical again: device (2,2)-(3,3)
  p.end();
  const QImage raw = target.copy();
  EXPECT_EQ(qAlpha(px(raw, 5, 5)), 255);
  EXPECT_EQ(qAlpha(px(raw, 6, 5)), 0);
  EXPECT_EQ(qAlpha(px(raw, 4, 5)), 0);
  EXPECT_EQ(px(raw, 2, 2), qRgba(0, 255, 0, 255));
  EXPECT_EQ(px(raw, 3, 3), qRgba(0, 255, 0, 255));
  EXPECT_EQ(qAlpha(px(raw, 4, 4)), 0);
}

TEST(Painting, ImagesAreSampledNearest) {
  QImage checker(2, 1, QImage::Format_ARGB32_Premultiplied);
  checker.setPixel(0, 0, qRgba(255, 0, 0, 255));
  checker.setPixel(1, 0, qRgba(0, 0, 255, 255));
  QImage target = solid(8, 2, 0);
  {
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);  // the helper turns it off
    drawImageBlended(p, QRectF(0, 0, 8, 2), checker);
  }
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(px(target, x, 1), x < 4 ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, 255)) << x;
}

TEST(BlendModes, PerPixelBlendsOnOpaqueSurfacesAndHighDensity) {
  // An RGB32 surface (an opaque window's backing store) stays opaque under Modulate.
  QImage opaque(2, 1, QImage::Format_RGB32);
  opaque.fill(QColor(0, 0, 255));
  {
    QPainter p(&opaque);
    drawImageBlended(p, QRectF(0, 0, 1, 1), solid(1, 1, qRgba(128, 0, 0, 128)),
                     BlendMode::Modulate);
  }
  EXPECT_EQ(opaque.format(), QImage::Format_RGB32);
  EXPECT_EQ(px(opaque, 0, 0), qRgba(0, 0, 0, 255));
  EXPECT_EQ(px(opaque, 1, 0), qRgba(0, 0, 255, 255));

  // Device pixel ratio 2 and a transform: one logical pixel is 2 x 2 device pixels.
  QImage dense = solid(8, 8, qRgba(128, 128, 128, 255));
  dense.setDevicePixelRatio(2.0);
  {
    QPainter p(&dense);
    p.translate(1, 2);
    drawImageBlended(p, QRectF(0, 0, 1, 1), solid(1, 1, qRgba(255, 0, 0, 255)), BlendMode::Color);
  }
  const QImage raw = dense.copy();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 4 && y >= 4 && y < 6;
      EXPECT_TRUE(near(px(raw, x, y), inside ? qRgba(255, 74, 74, 255) : qRgba(128, 128, 128, 255)))
          << x << "," << y << " " << Argb{px(raw, x, y)};
    }
}

// The colour-span blend against the painter's solid fill: every premultiplied (alpha, channel)
// pair underneath, colours whose channels reach their alpha (the sum's largest value), and runs
// that end in each part of the wide route (sixteen at a time, eight, the pixels left).
TEST(ColourSpan, BlendsAsThePaintersFill) {
  QImage under(259, 256, QImage::Format_ARGB32_Premultiplied);
  for (int a = 0; a < under.height(); ++a)
    for (int x = 0; x < under.width(); ++x) {
      const int v = std::min(x, a);
      under.setPixel(x, a, qRgba(v, (x * 7) % (a + 1), a - v, a));
    }
  const QColor colours[] = {QColor(255, 0, 255, 0),   QColor(255, 255, 0, 1),
                            QColor(255, 128, 3, 128), QColor(0, 255, 255, 254),
                            QColor(255, 0, 255, 255), QColor::fromRgbF(0.08f, 0.04f, 0.14f, 0.42f)};
  for (const QColor& colour : colours)
    for (const int n : {1, 7, 8, 9, 16, 17, 24, 31, 259}) {
      SCOPED_TRACE(
          QStringLiteral("%1 over %2").arg(colour.name(QColor::HexArgb)).arg(n).toStdString());
      QImage got = under.copy(), want = under.copy();
      const std::uint32_t c = qPremultiply(colour.rgba64()).toArgb32();
      for (int y = 0; y < got.height(); ++y)
        blendColourSpan(reinterpret_cast<std::uint32_t*>(got.scanLine(y)), n, c);
      {
        QPainter p(&want);
        p.fillRect(QRect(0, 0, n, want.height()), colour);
      }
      EXPECT_EQ(got, want);
    }
}
