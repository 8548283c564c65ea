#include <gtest/gtest.h>

#include <QPainter>

#include "canvas/layer.h"
#include "canvas/layer_buffers.h"
#include "canvas_test_util.h"

using namespace grivvet;
using namespace grivvet::test;

TEST(Layer, CompositesWithOpacityBlendAndFilter) {
  QImage target = solid(6, 4, qRgba(0, 0, 255, 255));
  {
    QPainter p(&target);
    p.translate(1, 1);
    {
      Layer layer(p, QRectF(0, 0, 3, 2), LayerPaint(0.5));
      // Two overlapping opaque fills inside the layer stay one opaque shape, so the layer
      // fades as a whole (drawing them straight at 0.5 would double up).
      layer.painter().fillRect(QRectF(0, 0, 2, 1), Qt::red);
      layer.painter().fillRect(QRectF(1, 0, 2, 1), Qt::red);
      layer.painter().fillRect(QRectF(-5, -5, 50, 50), QColor(0, 0, 0, 0));  // cut to bounds
      EXPECT_EQ(layer.deviceOrigin(), QPoint(1, 1));
      EXPECT_EQ(layer.image().size(), QSize(3, 2));
    }
    {
      Layer tinted(
          p, QRectF(0, 2, 2, 1),
          LayerPaint(1.0, BlendMode::SrcOver, ColorFilter::mode(Qt::green, BlendMode::SrcIn)));
      tinted.painter().fillRect(QRectF(0, 2, 1, 1), Qt::red);
    }
  }
  EXPECT_TRUE(near(px(target, 1, 1), qRgba(128, 0, 127, 255))) << Argb{px(target, 1, 1)};
  EXPECT_TRUE(near(px(target, 3, 1), qRgba(128, 0, 127, 255)));
  EXPECT_EQ(px(target, 4, 1), qRgba(0, 0, 255, 255));
  EXPECT_EQ(px(target, 1, 3), qRgba(0, 255, 0, 255));  // filtered red -> green
  EXPECT_EQ(px(target, 2, 3), qRgba(0, 0, 255, 255));
}

TEST(Layer, NestedDestinationOutCutsOnlyTheInnerLayer) {
  // Particles on a layer, a cut-out shape removes part of them, the rest lands on the scene.
  QImage target = solid(4, 1, qRgba(0, 0, 255, 255));
  {
    QPainter p(&target);
    Layer particles(p, QRectF(0, 0, 4, 1));
    particles.painter().fillRect(QRectF(0, 0, 4, 1), Qt::red);
    {
      Layer cut(particles.painter(), QRectF(0, 0, 4, 1), LayerPaint(1.0, BlendMode::DstOut));
      cut.painter().fillRect(QRectF(1, 0, 2, 1), Qt::black);
    }
  }
  EXPECT_EQ(px(target, 0, 0), qRgba(255, 0, 0, 255));
  EXPECT_EQ(px(target, 1, 0), qRgba(0, 0, 255, 255));  // the scene shows through the cut
  EXPECT_EQ(px(target, 2, 0), qRgba(0, 0, 255, 255));
  EXPECT_EQ(px(target, 3, 0), qRgba(255, 0, 0, 255));
}

TEST(Layer, WorksInDevicePixelsOnHighDensityTargets) {
  QImage target = solid(8, 8, 0);
  target.setDevicePixelRatio(2.0);
  {
    QPainter p(&target);
    Layer layer(p, QRectF(1, 1, 2, 2), LayerPaint(1.0, BlendMode::Color));
    EXPECT_EQ(layer.image().size(), QSize(4, 4));
    EXPECT_EQ(layer.deviceOrigin(), QPoint(2, 2));
    layer.painter().fillRect(QRectF(1, 1, 0.5, 0.5), Qt::red);  // one device pixel
  }
  const QImage raw = target.copy();
  EXPECT_EQ(px(raw, 2, 2), qRgba(255, 0, 0, 255));
  EXPECT_EQ(qAlpha(px(raw, 3, 2)), 0);
  EXPECT_EQ(qAlpha(px(raw, 2, 3)), 0);
}

TEST(Layer, EmptyOrOffscreenBoundsAreHarmless) {
  QImage target = solid(4, 4, qRgba(0, 0, 255, 255));
  {
    QPainter p(&target);
    Layer layer(p, QRectF(100, 100, 5, 5));
    layer.painter().fillRect(QRectF(0, 0, 200, 200), Qt::red);
    layer.end();
    layer.end();
  }
  EXPECT_EQ(px(target, 0, 0), qRgba(0, 0, 255, 255));
  EXPECT_EQ(px(target, 3, 3), qRgba(0, 0, 255, 255));
}

// A layer paints into the buffer one before it left (no fresh pages mid-frame) and shows only
// its own drawing.
TEST(Layer, TheNextLayerTakesTheBufferTheLastLeftAndStartsClear) {
  LayerBuffers::releaseKept();
  QImage first = solid(300, 200, qRgba(90, 90, 90, 255));
  QImage second = first;
  const uchar* used = nullptr;
  {
    QPainter p(&first);
    Layer layer(p, QRectF(10, 10, 200, 100));
    layer.painter().fillRect(QRectF(10, 10, 200, 100), Qt::red);
    used = layer.image().constBits();
  }
  {
    QPainter p(&second);
    Layer layer(p, QRectF(10, 10, 200, 100));
    EXPECT_EQ(layer.image().constBits(), used);
    layer.painter().fillRect(QRectF(20, 20, 5, 5), Qt::blue);
  }
  EXPECT_EQ(px(second, 22, 22), qRgba(0, 0, 255, 255));
  EXPECT_EQ(px(second, 100, 50), qRgba(90, 90, 90, 255));
  EXPECT_EQ(px(first, 100, 50), qRgba(255, 0, 0, 255));
}
