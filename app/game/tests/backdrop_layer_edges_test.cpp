// A back layer whose edge a pan, shake or zoom carries into view continues past it, mirrored about
// the edge: the strips copied ahead or at a zoom give the pixels of those drawn directly, and a
// turned layer opens no strip of the clear colour either.

#include "backdrop_layer_test_support.h"

#include <memory>

namespace backdrop_layer_test {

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

}  // namespace backdrop_layer_test
