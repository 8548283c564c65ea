// A zoom in motion draws its layer straight into the frame, without a copy: opaque art reusing the
// rows it expanded, clear and translucent art blended over what lay under it, and new art shown at
// once; always the pixels of the sprite path.

#include "backdrop_layer_test_support.h"

#include <utility>

namespace backdrop_layer_test {

namespace {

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

}  // namespace backdrop_layer_test
