// Backdrop layers drawn from a pre-scaled copy must give the pixels of the direct draw, frame after
// frame, while they pan, shake, zoom, mirror, turn or draw under a clip.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "canvas/layer_buffers.h"
#include "components/backdrop_layer.h"
#include "engine/sprite_blit.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

// Pixel art with opaque, transparent and translucent texels and a transparent border.
QImage artImage(QSize size = QSize(97, 53)) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  for (int y = 3; y < size.height() - 3; ++y)
    for (int x = 2; x < size.width() - 3; ++x) {
      const int v = (x * 7 + y * 13) % 23;
      if (v < 3) continue;  // holes
      const int a = v < 5 ? 128 : 255;
      img.setPixelColor(x, y, QColor((x * 11) % 256, (y * 29) % 256, (x * y) % 256, a));
    }
  return img;
}

struct Placement {
  QPointF position;
  QSizeF size;
  double zoom = 1;
  QPointF stage;  // stage translation drawn under the zoom
  double angle = 0;
  bool mirrored = false;
};

QSize canvasSize(160, 90);

QImage canvas() {
  QImage out(canvasSize, QImage::Format_ARGB32_Premultiplied);
  out.fill(QColor(40, 30, 20));
  return out;
}

void place(SpriteComponent& layer, const Placement& at) {
  layer.setPosition(at.position);
  layer.setSize(at.size);
  layer.setAngle(at.angle);
  layer.setScale(QPointF(at.mirrored ? -1 : 1, 1));
}

// One frame over `out` (a clear canvas by default): the stage transform, then the layer's own.
QImage frame(SpriteComponent& layer, const Placement& at, const QRect* clip = nullptr,
             QImage out = canvas()) {
  QPainter p(&out);
  std::optional<RectClipScope> scope;
  if (clip) {
    p.setClipRect(*clip);
    scope.emplace(p);
  }
  p.translate(at.stage);
  p.scale(at.zoom, at.zoom);
  layer.renderTree(p);
  return out;
}

int differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

struct Layers {
  explicit Layers(QSize art = QSize(97, 53))
      : cached(Sprite(artImage(art), QRectF(2, 3, art.width() - 5, art.height() - 6)), QPointF(),
               QSizeF(), Anchor::bottomCenter),
        direct(Sprite(artImage(art), QRectF(2, 3, art.width() - 5, art.height() - 6)), QPointF(),
               QSizeF(), Anchor::bottomCenter) {}
  BackdropLayer cached;
  SpriteComponent direct;
  // Draws both at `at` and answers how many pixels differ.
  int compare(const Placement& at, const QRect* clip = nullptr) {
    place(cached, at);
    place(direct, at);
    return differing(frame(cached, at, clip), frame(direct, at, clip));
  }
};

}  // namespace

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

namespace {

// Opaque pixel art scaled up by three, as a sky layer is: most rows repeat the row above.
QImage opaqueArt(QSize texels, int seed) {
  QImage img(texels * 3, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const int u = x / 3, v = y / 3;
      img.setPixelColor(x, y, QColor((u * 37 + seed) % 256, (v * 53 + seed) % 256, (u * v) % 256));
    }
  return img;
}

// Fourteen frames of a zoom in motion over a panning stage: the layer's pixels must be those of
// the sprite path, frame by frame.
template <class Frame>
void expectTheSpritePathsPixelsInAMovingZoom(BackdropLayer& cached, SpriteComponent& direct,
                                             QSizeF size, QPointF position, Frame frameOf) {
  for (int i = 0; i < 14; ++i) {
    Placement at;
    at.size = size;
    at.position = position;
    at.zoom = 1 + 0.083 * i;
    at.stage = QPointF(-6.0 * i, -11.0 * i);
    place(cached, at);
    place(direct, at);
    EXPECT_EQ(differing(frameOf(cached, at), frameOf(direct, at)), 0) << "zoom " << at.zoom;
  }
}

}  // namespace

// While a zoom is in motion an opaque layer is written straight into the frame, reusing the
// expanded row for the device rows that read equal art rows: the pixels of the sprite path,
// minified, magnified, cut by the view or a clip, moved by fractions of a pixel.
TEST(BackdropLayer, AnOpaqueLayerInAMovingZoomMatchesTheSpritePath) {
  const QImage art = opaqueArt(QSize(31, 18), 7);
  struct Case {
    const char* name;
    QRectF source;
    QSizeF size;
    QPointF position;
    bool clipped;
  };
  const Case cases[] = {
      {"whole art, minified first", QRectF(0, 0, 93, 54), QSizeF(93 * 0.83, 54 * 0.83),
       QPointF(80.3, 88.6), false},
      {"part of the art", QRectF(4, 5, 80, 44), QSizeF(80 * 1.37, 44 * 1.37), QPointF(79.45, 90.2),
       false},
      {"under a clip", QRectF(0, 0, 93, 54), QSizeF(93 * 1.11, 54 * 1.11), QPointF(81.6, 89.7),
       true},
      // Half size: pixel centres fall exactly on texel edges in the first frame.
      {"half size", QRectF(0, 0, 93, 54), QSizeF(46.5, 27), QPointF(80, 88), false},
  };
  const QRect clip(13, 9, 121, 70);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackdropLayer cached(Sprite(art, c.source), QPointF(), QSizeF(), Anchor::bottomCenter);
    SpriteComponent direct(Sprite(art, c.source), QPointF(), QSizeF(), Anchor::bottomCenter);
    expectTheSpritePathsPixelsInAMovingZoom(cached, direct, c.size, c.position,
                                            [&](SpriteComponent& layer, const Placement& at) {
                                              return frame(layer, at, c.clipped ? &clip : nullptr);
                                            });
    EXPECT_EQ(cached.opaqueDraws(), 14);
    EXPECT_EQ(cached.cache().rebuilds(), 0);
  }
}

// The direct draw keeps what it learnt of the art's rows: new art (or one translucent texel)
// must show at once, not the old rows.
TEST(BackdropLayer, NewArtUnderAMovingZoomShowsAtOnce) {
  const QImage first = opaqueArt(QSize(31, 18), 7);
  QImage second = opaqueArt(QSize(31, 18), 90);
  QImage translucent = first.copy();
  translucent.setPixelColor(40, 30, QColor(10, 20, 30, 128));
  BackdropLayer cached(Sprite(first), QPointF(), QSizeF(), Anchor::bottomCenter);
  SpriteComponent direct(Sprite(first), QPointF(), QSizeF(), Anchor::bottomCenter);
  int zoomStep = 0;
  auto compare = [&] {
    Placement at;
    at.size = QSizeF(93 * 1.21, 54 * 1.21);
    at.position = QPointF(80.3, 88.6);
    at.zoom = 1 + 0.05 * ++zoomStep;
    place(cached, at);
    place(direct, at);
    return differing(frame(cached, at), frame(direct, at));
  };
  EXPECT_EQ(compare(), 0);
  cached.setSprite(Sprite(second));
  direct.setSprite(Sprite(second));
  EXPECT_EQ(compare(), 0);
  EXPECT_EQ(cached.opaqueDraws(), 2);
  cached.setSprite(Sprite(translucent));
  direct.setSprite(Sprite(translucent));
  EXPECT_EQ(compare(), 0);
  EXPECT_EQ(cached.opaqueDraws(), 3);  // blended, not copied
}

namespace {

// Art with every kind of row once scaled up by three: clear rows (the border), rows opaque from
// side to side, and rows of opaque, translucent and clear texels.
QImage translucentArt() {
  QImage small = artImage(QSize(31, 18));
  for (int y = 8; y < 10; ++y)
    for (int x = 0; x < small.width(); ++x) small.setPixelColor(x, y, QColor(x * 8, 200, y * 20));
  return small.scaled(small.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// A frame over a background that differs from pixel to pixel, translucent in places, so that a
// blend shows every channel of what lay under it.
QImage frameOverPattern(SpriteComponent& layer, const Placement& at, const QRect* clip) {
  QImage out(canvasSize, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const int a = (x + y) % 5 == 0 ? 90 : 255;
      out.setPixelColor(x, y, QColor((x * 3) % 256, (y * 7) % 256, (x * y) % 256, a));
    }
  return frame(layer, at, clip, std::move(out));
}

}  // namespace

// A layer with clear and translucent texels in a moving zoom is blended straight into the frame:
// the pixels of the sprite path over what lay under it, minified, magnified, cut by the view or a
// clip.
TEST(BackdropLayer, ATranslucentLayerInAMovingZoomMatchesTheSpritePath) {
  const QImage art = translucentArt();
  struct Case {
    const char* name;
    QRectF source;
    double scale;
    QPointF position;
    bool clipped;
  };
  const Case cases[] = {
      {"whole art, minified first", QRectF(0, 0, 93, 54), 0.83, QPointF(80.3, 88.6), false},
      {"part of the art", QRectF(4, 5, 80, 44), 1.37, QPointF(79.45, 90.2), false},
      {"under a clip", QRectF(0, 0, 93, 54), 1.11, QPointF(81.6, 89.7), true},
  };
  const QRect clip(13, 9, 121, 70);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackdropLayer cached(Sprite(art, c.source), QPointF(), QSizeF(), Anchor::bottomCenter);
    SpriteComponent direct(Sprite(art, c.source), QPointF(), QSizeF(), Anchor::bottomCenter);
    expectTheSpritePathsPixelsInAMovingZoom(cached, direct, c.source.size() * c.scale, c.position,
                                            [&](SpriteComponent& layer, const Placement& at) {
                                              return frameOverPattern(layer, at,
                                                                      c.clipped ? &clip : nullptr);
                                            });
    EXPECT_EQ(cached.opaqueDraws(), 14);
  }
}

// Art whose clear texels keep colour (not premultiplied as it should be): a moving zoom leaves it
// to the sprite path, which skips those texels where a blend would add their colour, and the
// copy of a held zoom keeps them clear.
TEST(BackdropLayer, ClearTexelsThatKeepColourStayClear) {
  QImage art = translucentArt();
  for (int y = 0; y < art.height(); ++y)
    for (int x = 0; x < art.width(); ++x)
      if (qAlpha(art.pixel(x, y)) == 0) art.setPixel(x, y, qRgba(40, (x * 9) % 256, y, 0));
  BackdropLayer cached(Sprite(art), QPointF(), QSizeF(), Anchor::bottomCenter);
  SpriteComponent direct(Sprite(art), QPointF(), QSizeF(), Anchor::bottomCenter);
  Placement at;
  at.size = QSizeF(93 * 1.21, 54 * 1.21);
  at.position = QPointF(80.3, 88.6);
  at.zoom = 1.05;
  place(cached, at);
  place(direct, at);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(
        differing(frameOverPattern(cached, at, nullptr), frameOverPattern(direct, at, nullptr)), 0)
        << "frame " << i;
  EXPECT_EQ(cached.opaqueDraws(), 0);
  EXPECT_EQ(cached.cache().rebuilds(), 1);
}

// A pan or shake that carries a back layer's edge into view shows the art going on, mirrored
// about the edge, instead of the clear colour behind the stage.
TEST(BackdropLayer, AnEdgeInViewContinuesMirroredAndACoveringLayerDrawsAsBefore) {
  QImage art(40, 20, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < art.height(); ++y)
    for (int x = 0; x < art.width(); ++x) art.setPixelColor(x, y, QColor(x * 6, y * 12, 90));
  struct Case {
    const char* name;
    double centreX;  // bottom centre of an 80 x 90 drawing (2 px per texel across)
    int leftEdge;    // device x of the layer's left edge, or -1 when out of view
    int rightEdge;   // device x just past its right edge, or -1
  };
  const Case cases[] = {
      {"covering", 80, -1, -1},
      {"panned right", 100, 20, -1},
      {"panned left", 60, -1, 140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackdropLayer layer(Sprite(art), QPointF(c.centreX, 90), QSizeF(160, 90), Anchor::bottomCenter);
    layer.mirrorEdges = true;
    layer.paint().nearest = true;
    SpriteComponent plain(Sprite(art), QPointF(c.centreX, 90), QSizeF(160, 90),
                          Anchor::bottomCenter);
    plain.paint().nearest = true;
    const QImage drawn = frame(layer, {QPointF(c.centreX, 90), QSizeF(160, 90)});
    const QImage direct = frame(plain, {QPointF(c.centreX, 90), QSizeF(160, 90)});
    if (c.leftEdge < 0 && c.rightEdge < 0) {
      EXPECT_EQ(differing(drawn, direct), 0);
      continue;
    }
    const QRgb clear = canvas().pixel(0, 0);
    for (int y = 0; y < 90; y += 7)
      for (int k = 0; k < 20; ++k) {
        if (c.leftEdge >= 0) {
          ASSERT_NE(drawn.pixel(c.leftEdge - 1 - k, y), clear) << k << "," << y;
          EXPECT_EQ(drawn.pixel(c.leftEdge - 1 - k, y), drawn.pixel(c.leftEdge + k, y));
        }
        if (c.rightEdge >= 0) {
          ASSERT_NE(drawn.pixel(c.rightEdge + k, y), clear) << k << "," << y;
          EXPECT_EQ(drawn.pixel(c.rightEdge + k, y), drawn.pixel(c.rightEdge - 1 - k, y));
        }
      }
  }
}

// The strips past a back layer's edges are copied at load for the layer's resting placement: a
// pan by whole pixels that carries an edge into view then shows them from those copies, making
// none, with the pixels of a layer that copies them only once the edge shows.
TEST(BackdropLayer, EdgeStripsCopiedAheadServeAPanIntoViewWithTheSamePixels) {
  QImage art(40, 20, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < art.height(); ++y)
    for (int x = 0; x < art.width(); ++x) art.setPixelColor(x, y, QColor(x * 6, y * 12, 90));
  // Not a whole number of pixels per texel, nor a whole start: the strips' phases must carry over.
  const QSizeF size(161.3, 90.7);
  const double restX = 80.35;
  auto layerAt = [&](double centreX) {
    auto layer = std::make_unique<BackdropLayer>(Sprite(art), QPointF(centreX, 90), size,
                                                 Anchor::bottomCenter);
    layer->mirrorEdges = true;
    layer->paint().nearest = true;
    return layer;
  };
  auto warmed = layerAt(restX);
  {
    QImage scratch = canvas();
    for (int pass = 0; pass < 2; ++pass) {
      QPainter p(&scratch);
      p.setTransform(warmed->transform());
      warmed->warmEdges(p);
    }
  }
  ASSERT_EQ(warmed->edges().rebuilds(), 2);
  const auto late = layerAt(restX);
  // Right, left, a shake, then back: each edge in view in turn.
  for (double shift : {20.0, -20.0, 23.0, -17.0, 20.0}) {
    SCOPED_TRACE(shift);
    const Placement at{QPointF(restX + shift, 90), size};
    place(*warmed, at);
    place(*late, at);
    const QImage first = frame(*late, at);  // the strip drawn directly, then copied
    EXPECT_EQ(differing(frame(*warmed, at), first), 0);
    EXPECT_EQ(differing(frame(*warmed, at), frame(*late, at)), 0);
    EXPECT_EQ(warmed->edges().rebuilds(), 2);
  }
  EXPECT_EQ(late->edges().rebuilds(), 2);
}

// A zoom that settles with an edge in view copies the strips at the new size in a shown frame:
// the copies take the resident layer reserve rather than fresh memory, and a reserve that other
// layers have drawn into shows none of their pixels in them.
TEST(BackdropLayer, EdgeStripsCopiedAtAZoomTakeTheLayerReserveAndShowOnlyTheirArt) {
  LayerBuffers::releaseKept();
  LayerBuffers::reserve(std::size_t(2) << 20);
  ASSERT_GT(LayerBuffers::reservedBytes(), 0u);
  {
    QImage used = LayerBuffers::image(QSize(700, 700));
    used.fill(QColor(255, 0, 255));
  }
  QImage art(40, 20, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < art.height(); ++y)
    for (int x = 0; x < art.width(); ++x)
      art.setPixelColor(x, y, QColor(x * 6, y * 12, 90, x % 7 == 3 ? 0 : (y % 5 ? 255 : 128)));
  const QSizeF size(161.3, 90.7);
  const double restX = 80.35;
  {
    BackdropLayer layer(Sprite(art), QPointF(restX, 90), size, Anchor::bottomCenter);
    layer.mirrorEdges = true;
    layer.paint().nearest = true;
    {
      QImage scratch = canvas();
      for (int pass = 0; pass < 2; ++pass) {
        QPainter p(&scratch);
        p.setTransform(layer.transform());
        layer.render(p);
        layer.warmEdges(p);
      }
      layer.cache().reserveForView(scratch.size());
    }
    const std::size_t free = LayerBuffers::reservedFreeBytes();
    struct Case {
      const char* name;
      double zoom;
      double shift;  // of the layer's centre: which edge the zoom keeps in view
    };
    const Case cases[] = {
        {"left edge", 1.3, 40.2}, {"right edge", 1.55, -62.4}, {"both edges", 0.7, 0}};
    int made = layer.edges().rebuilds();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Placement at{QPointF(restX + c.shift, 90), size, c.zoom};
      place(layer, at);
      const QImage direct = frame(layer, at);  // a new size: drawn from the art
      EXPECT_EQ(layer.edges().rebuilds(), made);
      EXPECT_EQ(differing(frame(layer, at), direct), 0);  // copied
      EXPECT_EQ(differing(frame(layer, at), direct), 0);  // from the copy
      EXPECT_GT(layer.edges().rebuilds(), made);
      made = layer.edges().rebuilds();
      EXPECT_LT(LayerBuffers::reservedFreeBytes(), free);
    }
  }
  EXPECT_EQ(LayerBuffers::reservedFreeBytes(), LayerBuffers::reservedBytes()) << "given back";
  LayerBuffers::releaseKept();
}

// A swaying world's back layers are turned; a pan that carries their edge into view must not
// open a strip of the clear colour there either.
TEST(BackdropLayer, ATurnedLayerWithAnEdgeInViewContinuesPastIt) {
  QImage art(40, 20, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < art.height(); ++y)
    for (int x = 0; x < art.width(); ++x) art.setPixelColor(x, y, QColor(x * 6, y * 12, 90));
  const QRgb clear = canvas().pixel(0, 0);
  struct Case {
    const char* name;
    double centreX;
    int leftEdge, rightEdge;  // as above
  };
  const Case cases[] = {{"panned right", 100, 20, -1}, {"panned left", 60, -1, 140}};
  for (double angle : {0.006, -0.004}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " " << angle);
      BackdropLayer layer(Sprite(art), QPointF(c.centreX, 90), QSizeF(160, 90),
                          Anchor::bottomCenter);
      layer.mirrorEdges = true;
      layer.paint().nearest = true;
      layer.setAngle(angle);
      // The first turned frame draws directly, the later ones from the turned copies.
      for (int f = 0; f < 3; ++f) {
        const QImage drawn = frame(layer, {QPointF(c.centreX, 90), QSizeF(160, 90)});
        // Away from the turned corners and a pixel off the seam.
        for (int y = 4; y < 86; y += 3)
          for (int k = 2; k < 20; ++k) {
            if (c.leftEdge >= 0) {
              ASSERT_NE(drawn.pixel(c.leftEdge - 1 - k, y), clear) << k << "," << y;
            }
            if (c.rightEdge >= 0) {
              ASSERT_NE(drawn.pixel(c.rightEdge + k, y), clear) << k << "," << y;
            }
          }
      }
    }
  }
}

// A layer that says it covers the view may be drawn onto a frame that was not cleared: drawn
// over two different backgrounds it must then give the same frame, through the copy, the direct
// draw and the sprite path alike. Faded, turned, holed or off-centre layers, and a view larger
// than the layer, must not claim it.
TEST(BackdropLayer, ALayerThatCoversTheViewHidesWhatLayUnderIt) {
  const QImage opaque = opaqueArt(QSize(31, 18), 7);
  QImage holed = opaque.copy();
  holed.setPixelColor(50, 30, QColor(10, 20, 30, 128));
  struct Case {
    const char* name;
    const QImage* art;
    QPointF position;
    double zoom = 1, angle = 0, opacity = 1;
    bool covers;
  };
  // The view is 160 x 90; the layer 93 x 54 texels drawn at 1.8 (167.4 x 97.2) about its bottom
  // centre.
  const Case cases[] = {
      {"centred", &opaque, QPointF(80.3, 93.6), 1, 0, 1, true},
      {"zoomed in", &opaque, QPointF(80.3, 93.6), 1.4, 0, 1, true},
      {"left edge in view", &opaque, QPointF(86, 93.6), 1, 0, 1, false},
      {"flush with the view's bottom", &opaque, QPointF(80.3, 90), 1, 0, 1, true},
      {"top edge in view", &opaque, QPointF(80.3, 97.2 + 0.3), 1, 0, 1, false},
      {"zoomed out", &opaque, QPointF(80.3, 93.6), 0.9, 0, 1, false},
      {"turned", &opaque, QPointF(80.3, 93.6), 1, 0.004, 1, false},
      {"faded", &opaque, QPointF(80.3, 93.6), 1, 0, 0.99, false},
      {"a translucent texel", &holed, QPointF(80.3, 93.6), 1, 0, 1, false},
  };
  const QSizeF size(93 * 1.8, 54 * 1.8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackdropLayer layer(Sprite(*c.art), c.position, size, Anchor::bottomCenter);
    layer.paint().nearest = true;
    layer.paint().opacity = c.opacity;
    layer.setAngle(c.angle);
    // About the view's centre, as the stage zooms.
    const QTransform stage = QTransform::fromScale(c.zoom, c.zoom) *
                             QTransform::fromTranslate(80 * (1 - c.zoom), 45 * (1 - c.zoom));
    EXPECT_EQ(layer.coversView(stage, QRect(0, 0, 160, 90)), c.covers);
    if (!c.covers) continue;
    // Frames 1 and 2 draw before the copy is made, 3 from it.
    for (int i = 0; i < 3; ++i) {
      QImage a = canvas(), b(canvasSize, QImage::Format_ARGB32_Premultiplied);
      b.fill(QColor(255, 0, 255, 77));
      for (QImage* out : {&a, &b}) {
        QPainter p(out);
        p.setWorldTransform(stage);
        layer.renderTree(p);
      }
      EXPECT_EQ(differing(a, b), 0) << "frame " << i;
    }
  }
}

// An opaque layer held still is drawn from its copy, rows equal to the row above taken from the
// device row just written: the pixels of the sprite path, panned, zoomed, cut by the view or a
// clip, on art whose rows repeat and on art whose rows all differ.
TEST(BackdropLayer, AnOpaqueCopyMatchesTheSpritePath) {
  QImage unrepeated(40, 30, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < unrepeated.height(); ++y)
    for (int x = 0; x < unrepeated.width(); ++x)
      unrepeated.setPixelColor(x, y, QColor((x * 5 + y) % 256, (y * 9) % 256, 77));
  const QImage repeated = opaqueArt(QSize(31, 18), 7);
  const QRect clip(13, 9, 121, 70);
  for (const QImage* art : {&repeated, static_cast<const QImage*>(&unrepeated)})
    for (const bool clipped : {false, true})
      for (const Placement& at :
           {Placement{QPointF(80.3, 93.6), QSizeF(167.4, 97.2)},
            Placement{QPointF(60, 80.5), QSizeF(122.2, 70.3), 1.3, QPointF(-20, -14)}}) {
        SCOPED_TRACE(::testing::Message() << "art " << (art == &repeated) << " clipped " << clipped
                                          << " zoom " << at.zoom);
        BackdropLayer cached(Sprite(*art), QPointF(), QSizeF(), Anchor::bottomCenter);
        SpriteComponent direct(Sprite(*art), QPointF(), QSizeF(), Anchor::bottomCenter);
        cached.paint().nearest = direct.paint().nearest = true;
        place(cached, at);
        place(direct, at);
        for (int i = 0; i < 3; ++i)
          EXPECT_EQ(differing(frame(cached, at, clipped ? &clip : nullptr),
                              frame(direct, at, clipped ? &clip : nullptr)),
                    0)
              << "frame " << i;
        EXPECT_EQ(cached.cache().rebuilds(), 1);
      }
}

// A copy keeps only the part of itself that holds lit pixels: art lit in a few scattered texels
// (at the copy's edges, on either side of a 16-pixel boundary, a faint one alone on its row, an
// opaque one) must lose none of them, and clear art draws nothing.
TEST(BackdropLayer, ACopyOfSparseArtKeepsEveryLitTexel) {
  struct Case {
    const char* name;
    std::vector<std::pair<QPoint, QColor>> lit;  // in a 45 x 9 clear image
  };
  const Case cases[] = {
      {"corners", {{{0, 0}, QColor(200, 10, 10)}, {{44, 8}, QColor(10, 200, 10)}}},
      {"one faint texel", {{{23, 4}, QColor(0, 0, 1, 1)}}},
      {"either side of a boundary",
       {{{4, 1}, QColor(90, 90, 200, 128)}, {{5, 1}, QColor(90, 90, 200)}, {{31, 6}, Qt::white}}},
      {"right edge below left edge", {{{2, 2}, Qt::yellow}, {{44, 7}, QColor(0, 80, 0, 60)}}},
      {"nothing lit", {}},
  };
  for (const Case& c : cases) {
    QImage art(45, 9, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    for (const auto& [at, colour] : c.lit) art.setPixelColor(at, colour);
    for (const double size : {1.0, 2.7, 3.31}) {
      SCOPED_TRACE(::testing::Message() << c.name << " at " << size);
      BackdropLayer cached(Sprite(art), QPointF(), QSizeF(), Anchor::bottomCenter);
      SpriteComponent direct(Sprite(art), QPointF(), QSizeF(), Anchor::bottomCenter);
      cached.paint().nearest = direct.paint().nearest = true;
      const Placement at{QPointF(80.4, 60.3), QSizeF(45 * size, 9 * size)};
      place(cached, at);
      place(direct, at);
      for (int i = 0; i < 2; ++i)
        EXPECT_EQ(differing(frame(cached, at), frame(direct, at)), 0) << "frame " << i;
      EXPECT_EQ(cached.cache().rebuilds(), 1);
    }
  }
}

namespace {

// A nearer layer over the sky: clear and translucent above, an opaque row standing alone, a
// ragged edge, ground opaque from side to side with rows that differ, and a translucent bottom
// (the sky shows through below the ground).
QImage groundArt() {
  QImage img(93, 54, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  for (int x = 0; x < img.width(); ++x) {
    img.setPixelColor(x, 12, QColor(200, 40, (x * 3) % 256));
    if (x % 5 != 0) img.setPixelColor(x, 20, QColor(30, 30, 30, 140));
    for (int y = 30 - (x % 3); y < 33; ++y) img.setPixelColor(x, y, QColor(90, 60, 40));
    for (int y = 33; y < img.height() - 4; ++y)
      img.setPixelColor(x, y, QColor((x * 7 + y) % 256, (y * 19) % 256, (x / 3 * 11) % 256));
    for (int y = img.height() - 4; y < img.height(); ++y)
      img.setPixelColor(x, y, QColor(20, 60, 90, 120));
  }
  return img;
}

}  // namespace

// The far layer leaves out the rows a nearer layer's opaque ground writes over: the frame is the
// one both layers give drawn whole, in a zoom in motion (drawn directly), held (from the copies),
// panned, moved by fractions of a pixel, cut by a clip, and with the ground's side or top in view.
TEST(BackdropLayer, RowsANearerLayerWritesOverAreLeftOutWithTheSamePixels) {
  const QImage sky = opaqueArt(QSize(31, 18), 7);
  const QImage ground = groundArt();
  struct Case {
    const char* name;
    QPointF position;  // bottom centre of both layers
    double size;       // device pixels per texel
    double zoom;
    QPointF stage;
    bool clipped;
    // Whether the ground covers whole rows of the view (until a pan shows its side).
    bool overdraws;
  };
  const Case cases[] = {
      {"minified", QPointF(80, 90), 1.8, 1, QPointF(), false, true},
      {"fractional place", QPointF(80.37, 93.61), 1.93, 1, QPointF(0.4, -0.3), false, true},
      {"pushed in", QPointF(80.3, 91.2), 1.8, 1.7, QPointF(-57.3, -70.6), false, true},
      {"under a clip", QPointF(80.3, 91.2), 2.2, 1.2, QPointF(-16, -19.5), true, true},
      {"ground's top in view only", QPointF(80, 110), 1.8, 1, QPointF(), false, true},
      {"ground's side in view", QPointF(140, 90), 1.8, 1, QPointF(), false, false},
      {"ground below the view", QPointF(80, 160), 2.9, 1, QPointF(), false, false},
  };
  const QRect clip(13, 9, 121, 70);
  const QRect view(QPoint(), canvasSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackdropLayer far(Sprite(sky), QPointF(), QSizeF(), Anchor::bottomCenter);
    BackdropLayer near(Sprite(ground), QPointF(), QSizeF(), Anchor::bottomCenter);
    SpriteComponent farDirect(Sprite(sky), QPointF(), QSizeF(), Anchor::bottomCenter);
    SpriteComponent nearDirect(Sprite(ground), QPointF(), QSizeF(), Anchor::bottomCenter);
    for (SpriteComponent* layer : {static_cast<SpriteComponent*>(&far), &farDirect,
                                   static_cast<SpriteComponent*>(&near), &nearDirect}) {
      layer->paint().nearest = true;
      layer->setPosition(c.position);
      layer->setSize(QSizeF(93 * c.size, 54 * c.size));
    }
    int overdrawnFrames = 0;
    // Eight frames of a zoom coming in, four held, four panned by whole pixels.
    for (int i = 0; i < 16; ++i) {
      const double amount = std::min(1.0, i / 7.0);
      const double zoom = 1 + (c.zoom - 1) * amount;
      const QPointF stage = c.stage * amount + QPointF(i > 11 ? i - 11 : 0, i > 11 ? 11 - i : 0);
      auto draw = [&](SpriteComponent& back, SpriteComponent& front, bool leaveOut) {
        QImage out(canvasSize, QImage::Format_ARGB32_Premultiplied);
        out.fill(QColor(255, 0, 255, 77));
        QPainter p(&out);
        std::optional<RectClipScope> scope;
        if (c.clipped) {
          p.setClipRect(clip);
          scope.emplace(p);
        }
        p.translate(stage);
        p.scale(zoom, zoom);
        if (leaveOut) {
          const QRect rows = near.opaqueRows(p.deviceTransform(), view);
          overdrawnFrames += !rows.isEmpty();
          far.setOverdrawnRows(rows);
        }
        back.renderTree(p);
        front.renderTree(p);
        return out;
      };
      EXPECT_EQ(differing(draw(far, near, true), draw(farDirect, nearDirect, false)), 0)
          << "frame " << i;
    }
    EXPECT_GT(far.opaqueDraws(), 0);
    EXPECT_GT(far.cache().rebuilds(), 0);
    if (c.overdraws)
      EXPECT_GE(overdrawnFrames, 12);
    else
      EXPECT_EQ(overdrawnFrames, 0);
  }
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

// A copy of art that is opaque where it is sampled is known to be opaque from the texels it read,
// and the rows it repeated are not scanned again for lit pixels: the pixels of the sprite path
// for opaque art, for art with one translucent or clear texel, for sky-like art (clear above,
// opaque below, clear again at the bottom), magnified, minified, cut by the view, and copied
// into room reserved larger than the view.
TEST(BackdropLayer, ACopyKnowsWhatItSampledAndMatchesTheSpritePath) {
  const QImage solid = opaqueArt(QSize(31, 18), 7);
  QImage translucent = solid.copy();
  translucent.setPixelColor(46, 27, QColor(10, 20, 30, 128));
  QImage holed = solid.copy();
  holed.setPixelColor(92, 53, Qt::transparent);  // the last texel: a copy's far corner
  QImage sky = solid.copy();
  for (int y = 0; y < sky.height(); ++y)
    for (int x = 0; x < sky.width(); ++x)
      if (y < 20 || y >= 50) sky.setPixelColor(x, y, Qt::transparent);
  struct Case {
    const char* name;
    const QImage* art;
  };
  const Case cases[] = {
      {"opaque", &solid},
      {"one translucent texel", &translucent},
      {"one clear texel", &holed},
      {"sky", &sky},
  };
  const Placement placements[] = {
      {QPointF(80.3, 93.6), QSizeF(93 * 1.8, 54 * 1.8)},    // reaches past the view
      {QPointF(79.6, 80.2), QSizeF(93 * 1.37, 54 * 1.37)},  // inside the view
      {QPointF(70.4, 60.7), QSizeF(93 * 0.83, 54 * 0.83)},  // minified
      {QPointF(60, 80.5), QSizeF(122.2, 70.3), 1.3, QPointF(-20, -14)},
      {QPointF(140.2, 51.3), QSizeF(93 * 2.61, 54 * 2.61)},  // cut at the left and top
  };
  for (const Case& c : cases)
    for (const bool reserved : {false, true})
      for (const Placement& at : placements) {
        SCOPED_TRACE(::testing::Message() << c.name << " reserved " << reserved << " size "
                                          << at.size.width() << " zoom " << at.zoom);
        BackdropLayer cached(Sprite(*c.art), QPointF(), QSizeF(), Anchor::bottomCenter);
        SpriteComponent direct(Sprite(*c.art), QPointF(), QSizeF(), Anchor::bottomCenter);
        cached.paint().nearest = direct.paint().nearest = true;
        if (reserved) cached.cache().reserveForView(canvasSize);
        Placement base = at;
        base.zoom = 1;
        base.stage = QPointF();
        Placement zoomed = at;
        zoomed.zoom = at.zoom * 1.17;
        place(cached, base);
        place(direct, base);
        // The base size, the placement's own zoom, then another held zoom copied over the
        // last (the reserved room, then the used one).
        for (const Placement& shown : {base, base, at, at, at, zoomed, zoomed}) {
          EXPECT_EQ(differing(frame(cached, shown), frame(direct, shown)), 0);
        }
        EXPECT_EQ(cached.cache().rebuilds(), at.zoom == 1 ? 2 : 3);
      }
}

// A held zoom copied into the room of a larger one before it leaves that room's pixels where it
// does not draw: none of them may show, wherever the smaller copy is panned.
TEST(BackdropLayer, ACopyIntoTheRoomOfALargerOneShowsNoneOfItsPixels) {
  const QImage opaque = opaqueArt(QSize(31, 18), 7);
  const QImage holed = artImage(QSize(93, 54));
  for (const QImage* art : {&opaque, &holed}) {
    SCOPED_TRACE(art == &opaque ? "opaque" : "with holes");
    BackdropLayer cached(Sprite(*art), QPointF(), QSizeF(), Anchor::bottomCenter);
    SpriteComponent direct(Sprite(*art), QPointF(), QSizeF(), Anchor::bottomCenter);
    cached.paint().nearest = direct.paint().nearest = true;
    cached.cache().reserveForView(canvasSize);
    Placement at;
    at.size = QSizeF(93 * 0.8417, 54 * 0.8417);
    at.position = QPointF(80.3, 88.6);
    place(cached, at);
    place(direct, at);
    auto expectSame = [&](const Placement& shown) {
      EXPECT_EQ(differing(frame(cached, shown), frame(direct, shown)), 0)
          << "zoom " << shown.zoom << " stage " << shown.stage.x() << ", " << shown.stage.y();
    };
    // The base size, then a zoom deep enough to fill the whole room around the view.
    Placement deep = at;
    deep.zoom = 7;
    deep.stage = QPointF(-420, -420);
    for (const Placement& shown : {at, at}) expectSame(shown);
    const std::size_t held = cached.cache().bytes();  // the base copy and the reserved room
    for (const Placement& shown : {deep, deep}) expectSame(shown);
    ASSERT_EQ(cached.cache().rebuilds(), 2);
    ASSERT_EQ(cached.cache().bytes(), held);
    // A smaller held zoom, whole in that room, panned so that each of its edges shows.
    Placement small = at;
    small.zoom = 2;
    for (const QPointF stage : {QPointF(-60, -60), QPointF(-60, -60), QPointF(-20, -90),
                                QPointF(-110, -35), QPointF(-150, -95), QPointF(15, 10)}) {
      small.stage = stage;
      expectSame(small);
    }
    EXPECT_EQ(cached.cache().rebuilds(), 3);
    EXPECT_EQ(cached.cache().bytes(), held);
  }
}
