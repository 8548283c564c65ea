// Backdrop layers drawn from a pre-scaled copy must give the pixels of the direct draw, frame after
// frame, while they pan, shake, zoom, mirror, turn or draw under a clip; and the copy is made only
// when a placement holds (a zoom in motion, a fade or a tint draw directly).

#include "backdrop_layer_test_support.h"

#include <algorithm>
#include <cmath>

namespace backdrop_layer_test {

TEST(BackdropLayer, PannedAndShakenFramesMatchTheDirectDraw) {
  struct Case {
    const char* name;
    QSizeF size;       // drawn size of the 92 x 47 source
    QPointF position;  // bottom centre; its fraction stays, whole pixels move
    bool mirrored;
  };
  const Case cases[] = {
      {"minified", QSizeF(92 * 0.8417, 47 * 0.8417), QPointF(80.3, 88.6), false},
      {"magnified", QSizeF(92 * 1.37, 47 * 1.37), QPointF(79.5, 90.25), false},
      {"whole factor", QSizeF(184, 94), QPointF(80, 90), false},
      {"mirrored", QSizeF(92 * 1.21, 47 * 1.21), QPointF(81.7, 89.1), true},
  };
  const QPointF moves[] = {{0, 0}, {0, 0}, {3, 0}, {-7, 2}, {12, -5}, {-1, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layers layers;
    for (const QPointF& move : moves) {
      Placement at;
      at.size = c.size;
      at.mirrored = c.mirrored;
      at.position = c.position + move;
      EXPECT_EQ(layers.compare(at), 0);
      // A stage translation by whole pixels (the camera shake share) as well.
      at.stage = QPointF(-move.y(), move.x());
      EXPECT_EQ(layers.compare(at), 0);
    }
    EXPECT_EQ(layers.cached.cache().rebuilds(), 1);
  }
}

TEST(BackdropLayer, AZoomInMotionDrawsDirectlyAndAHeldOneIsCopiedOnce) {
  Layers layers;
  Placement base;
  base.size = QSizeF(92 * 0.8417, 47 * 0.8417);
  base.position = QPointF(80.3, 88.6);
  EXPECT_EQ(layers.compare(base), 0);
  EXPECT_EQ(layers.compare(base), 0);
  EXPECT_EQ(layers.cached.cache().rebuilds(), 1);

  // Every frame another zoom: no copy is made.
  for (int i = 1; i <= 6; ++i) {
    Placement at = base;
    at.zoom = 1 + 0.05 * i;
    EXPECT_EQ(layers.compare(at), 0);
  }
  EXPECT_EQ(layers.cached.cache().rebuilds(), 1);

  // The zoom holds: copied once, and right.
  Placement held = base;
  held.zoom = 1.3;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(layers.compare(held), 0);
  EXPECT_EQ(layers.cached.cache().rebuilds(), 2);

  // Back at the base size: the first copy is still there.
  EXPECT_EQ(layers.compare(base), 0);
  EXPECT_EQ(layers.cached.cache().rebuilds(), 2);
}

// A deep zoom draws the layer many views large: the copy holds the view and a margin only, shakes
// inside the margin keep it, and a pan past it is copied anew once it stops.
TEST(BackdropLayer, ADeepZoomIsCopiedAroundTheViewOnly) {
  Layers layers;
  Placement at;
  at.size = QSizeF(92 * 0.8417, 47 * 0.8417);
  at.position = QPointF(80.3, 88.6);
  at.zoom = 5;
  at.stage = QPointF(-240, -300);
  EXPECT_EQ(layers.compare(at), 0);
  EXPECT_EQ(layers.compare(at), 0);
  ASSERT_EQ(layers.cached.cache().rebuilds(), 1);
  // Far less than the whole layer (387 x 198 device pixels) would take.
  EXPECT_LT(layers.cached.cache().bytes(), std::size_t(387 * 198 * 4));

  const QPointF shakes[] = {{3, -2}, {-5, 4}, {0, 0}};
  for (const QPointF& shake : shakes) {
    Placement shaken = at;
    shaken.stage += shake;
    EXPECT_EQ(layers.compare(shaken), 0);
  }
  EXPECT_EQ(layers.cached.cache().rebuilds(), 1);

  // A pan, frame by frame past the margin: drawn directly while it moves, copied once it holds.
  Placement panned = at;
  for (int i = 0; i < 6; ++i) {
    panned.stage += QPointF(-40, 0);
    EXPECT_EQ(layers.compare(panned), 0);
  }
  const int moving = layers.cached.cache().rebuilds();
  EXPECT_EQ(moving, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(layers.compare(panned), 0);
  EXPECT_EQ(layers.cached.cache().rebuilds(), moving + 1);
}

// Layers that settle on a zoom together copy themselves one a frame, into the room made for it.
TEST(BackdropLayer, ASettleDelayPostponesTheCopyAndTheReservedRoomIsUsed) {
  Layers layers;
  Placement at;
  at.size = QSizeF(92 * 0.8417, 47 * 0.8417);
  at.position = QPointF(80.3, 88.6);
  layers.compare(at);
  layers.compare(at);
  ASSERT_EQ(layers.cached.cache().rebuilds(), 1);
  layers.cached.cache().reserveForView(canvasSize);
  layers.cached.cache().setSettleFrames(3);
  const std::size_t held = layers.cached.cache().bytes();

  at.zoom = 5;
  at.stage = QPointF(-240, -300);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(layers.compare(at), 0);
  EXPECT_EQ(layers.cached.cache().rebuilds(), 1);
  EXPECT_EQ(layers.compare(at), 0);
  EXPECT_EQ(layers.cached.cache().rebuilds(), 2);
  EXPECT_EQ(layers.cached.cache().bytes(), held);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(layers.compare(at), 0);
  EXPECT_EQ(layers.cached.cache().rebuilds(), 2);
}

TEST(BackdropLayer, ASubPixelMoveIsANewCopyNotAShiftedOne) {
  Layers layers;
  Placement at;
  at.size = QSizeF(92 * 0.8417, 47 * 0.8417);
  at.position = QPointF(80.3, 88.6);
  layers.compare(at);
  layers.compare(at);
  at.position += QPointF(0.5, 0.25);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(layers.compare(at), 0);
  EXPECT_EQ(layers.cached.cache().rebuilds(), 2);
}

TEST(BackdropLayer, ClippedFramesMatchTheDirectDraw) {
  Layers layers;
  Placement at;
  at.size = QSizeF(92 * 0.8417, 47 * 0.8417);
  at.position = QPointF(80.3, 88.6);
  const QRect clip(20, 10, 90, 60);
  for (int i = 0; i < 3; ++i) {
    at.position += QPointF(2, -1);
    EXPECT_EQ(layers.compare(at, &clip), 0);
  }
  EXPECT_EQ(layers.cached.cache().rebuilds(), 1);
}

namespace {

bool close(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
         std::abs(qBlue(a) - qBlue(b)) <= 2 && std::abs(qAlpha(a) - qAlpha(b)) <= 2;
}

// Pixels that show neither the background nor a texel lying within half a pixel of the pixel's
// centre, for a layer placed at `at` (its whole transform, stage included).
int misplacedPixels(const QImage& drawn, SpriteComponent& layer, const Placement& at) {
  const QImage& art = layer.sprite().image();
  const QRectF source = layer.sprite().source();
  QTransform stage;
  stage.translate(at.stage.x(), at.stage.y());
  stage.scale(at.zoom, at.zoom);
  const QTransform toLocal = (layer.transform() * stage).inverted();
  const QRgb background = canvas().pixel(0, 0);
  int misplaced = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      const QRgb seen = drawn.pixel(x, y);
      bool explained = close(seen, background);
      for (double oy = -0.5; oy <= 0.5 && !explained; oy += 0.5)
        for (double ox = -0.5; ox <= 0.5 && !explained; ox += 0.5) {
          const QPointF local = toLocal.map(QPointF(x + 0.5 + ox, y + 0.5 + oy));
          const double tx = source.x() + local.x() * source.width() / layer.width();
          const double ty = source.y() + local.y() * source.height() / layer.height();
          if (!source.contains(tx, ty)) continue;
          const QRgb t = art.pixel(int(std::floor(tx)), int(std::floor(ty)));
          const int inv = 255 - qAlpha(t);
          const QRgb over = qRgba(qRed(t) + qRed(background) * inv / 255,
                                  qGreen(t) + qGreen(background) * inv / 255,
                                  qBlue(t) + qBlue(background) * inv / 255, 255);
          explained = close(seen, over);
        }
      misplaced += !explained;
    }
  return misplaced;
}

}  // namespace

TEST(BackdropLayer, SwayingLayersTurnOneCopyAndShowTheTexelsUnderTheirPixels) {
  // Wide enough that a turn of 0.01 moves the ends by more than a pixel.
  canvasSize = QSize(360, 200);
  Layers layers(QSize(389, 211));
  Placement at;
  at.size = QSizeF(384 * 0.8417, 205 * 0.8417);
  at.position = QPointF(180.3, 195.6);
  const QRect clip(10, 5, 300, 170);
  const double angles[] = {0.003, 0.007, -0.01, 0.0002, -0.0071};
  for (double angle : angles) {
    SCOPED_TRACE(angle);
    at.angle = angle;
    at.position += QPointF(1, 0);
    place(layers.cached, at);
    place(layers.direct, at);
    const QImage direct = frame(layers.direct, at);
    const QImage cached = frame(layers.cached, at);
    ASSERT_EQ(misplacedPixels(direct, layers.direct, at), 0);  // the measure itself
    EXPECT_EQ(misplacedPixels(cached, layers.cached, at), 0);
    // As much of the view covered (the turned outline moves by rounding only), and nothing
    // drawn outside a clip.
    const int coveredCached = differing(cached, canvas()),
              coveredDirect = differing(direct, canvas());
    EXPECT_LT(std::abs(coveredCached - coveredDirect), coveredDirect / 50);
    const QImage clipped = frame(layers.cached, at, &clip);
    for (int y = 0; y < clipped.height(); ++y)
      for (int x = 0; x < clipped.width(); ++x) {
        if (!clip.contains(x, y)) {
          ASSERT_EQ(clipped.pixel(x, y), canvas().pixel(x, y));
        }
      }
  }
  // The first turned frame draws directly; then one copy serves every angle.
  EXPECT_EQ(layers.cached.cache().rebuilds(), 1);

  // A turn larger than a sway's is drawn directly.
  at.angle = 0.05;
  place(layers.cached, at);
  place(layers.direct, at);
  EXPECT_EQ(differing(frame(layers.cached, at), frame(layers.direct, at)), 0);
  canvasSize = QSize(160, 90);
}

TEST(BackdropLayer, FadedOrTintedLayersAreDrawnDirectly) {
  Layers layers;
  Placement at;
  at.size = QSizeF(92 * 0.8417, 47 * 0.8417);
  at.position = QPointF(80.3, 88.6);
  layers.cached.paint().opacity = 0.5;
  layers.direct.paint().opacity = 0.5;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(layers.compare(at), 0);
  layers.cached.paint().opacity = 1;
  layers.direct.paint().opacity = 1;
  layers.cached.paint().colorFilter = ColorFilter::mode(QColor(255, 0, 0), BlendMode::SrcATop);
  layers.direct.paint().colorFilter = layers.cached.paint().colorFilter;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(layers.compare(at), 0);
  EXPECT_EQ(layers.cached.cache().rebuilds(), 0);
}

// Draws starting exactly half a pixel below zero round unlike those above it (Qt's blits and its
// scaled sampling each in their own way), so a copy made above zero is not the draw below it
// moved by whole pixels. Whole and fractional factors, mirrored, a blit, Qt's 2x case; the far
// edges in view; moves across zero and back.
TEST(BackdropLayer, LayersStartingHalfAPixelBelowZeroMatchTheDirectDraw) {
  struct Case {
    const char* name;
    double factor;  // device pixels per texel
    double zoom;    // stage zoom; the layer's size undoes it
    QPointF start;  // the device top left
    bool mirrored;
  };
  const Case cases[] = {
      {"blit, left", 1, 1, QPointF(-0.5, 13.5), false},
      {"blit, both", 1, 1, QPointF(-3.5, -0.5), false},
      {"2x case", 1, 2, QPointF(-0.5, -0.5), false},
      {"factor 2", 2, 1, QPointF(-46.5, -33.5), false},
      {"factor 2, mirrored", 2, 1, QPointF(-0.5, -4.5), true},
      {"factor 3", 3, 1, QPointF(-137.5, -4.5), false},
      {"factor 4 under a zoom", 4, 2, QPointF(-5.5, -3.5), false},
      {"fractional factor", 1.5, 1, QPointF(-20.5, -6.5), true},
  };
  const QPointF moves[] = {{0, 0}, {0, 0}, {-2, 0}, {0, -3}, {5, 1}, {-4, 2}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layers layers;
    Placement at;
    at.zoom = c.zoom;
    at.mirrored = c.mirrored;
    at.size = QSizeF(92 * c.factor / c.zoom, 47 * c.factor / c.zoom);
    // Bottom centre, in the stage's coordinates.
    const QPointF bottomCentre(c.start.x() + 46 * c.factor, c.start.y() + 47 * c.factor);
    QPointF moved;
    for (const QPointF& move : moves) {
      moved += move;
      at.position = (bottomCentre + moved) / c.zoom;
      EXPECT_EQ(layers.compare(at), 0) << "moved " << moved.x() << "," << moved.y();
    }
  }
}

}  // namespace backdrop_layer_test
