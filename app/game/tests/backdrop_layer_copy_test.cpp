// What a layer's copy holds and what it leaves out: a layer that covers the view hides whatever lay
// under it, a copy keeps every lit texel and only those, knows what it sampled, leaves out the rows
// a nearer layer writes over and shows nothing of a larger copy's room; always the pixels of the
// sprite path.

#include "backdrop_layer_test_support.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace backdrop_layer_test {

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

}  // namespace backdrop_layer_test
