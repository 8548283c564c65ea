// The veil pillar: beam height, the violet tint, the beam's reveal and scroll, the ground emitter.
#include <gtest/gtest.h>

#include <QPainter>

#include <cstring>
#include <optional>

#include "canvas/whole_image_tint.h"
#include "fx/shadow/veil_pillar.h"
#include "fx/tests/fx_test_support.h"

namespace grivvet::fx {
namespace {

TEST(VeilPillar, BeamHeightAndTint) {
  EXPECT_DOUBLE_EQ(veilBeamHeight(40), 120);
  EXPECT_DOUBLE_EQ(veilBeamHeight(500), 560);
  QImage azure(2, 1, QImage::Format_ARGB32);
  azure.setPixel(0, 0, qRgba(0, 0, 255, 255));
  azure.setPixel(1, 0, qRgba(100, 200, 0, 40));
  const QImage v = veilTinted(azure);
  // Blue 255 gives red 0.502 * 255 = 128 and green 0.088 * 255 = 22. In the next pixel red 100
  // gives 46 and 81, and its green of 200 adds nothing.
  EXPECT_EQ(v.pixel(0, 0), qRgba(128, 22, 255, 255));
  EXPECT_EQ(v.pixel(1, 0), qRgba(46, 81, 0, 40)) << "green is dropped, alpha kept";
}

TEST(VeilPillar, BeamRevealsFromTheFloorAndScrolls) {
  QImage img(16, 8, QImage::Format_ARGB32);
  img.fill(Qt::white);
  VeilBeam beam(img, img, QPointF(200, 250), 0, QSizeF(64, 200), 0.32);
  EXPECT_DOUBLE_EQ(beam.alphaFactor() * 0.72, 0.2304);
  // The beam is anchored at its bottom centre, so position (200, 250) with size 64 x 200 puts its
  // top left corner at (168, 50).
  EXPECT_EQ(fxtest::drawnPixels(fxtest::renderAlone(beam, QPointF(168, 50))), 0) << "reveal 0";
  beam.reveal = 0.25;
  const QImage quarter = fxtest::renderAlone(beam, QPointF(168, 50));
  // Starting from the image height means that a beam that draws nothing fails the check below
  // instead of passing it.
  int top = quarter.height();
  for (int y = 0; y < quarter.height(); ++y)
    for (int x = 0; x < quarter.width(); ++x)
      if (qAlpha(quarter.pixel(x, y)) > 0) top = std::min(top, y);
  EXPECT_EQ(top, 50 + 150) << "only the lowest quarter shows";
  beam.update(0.5);
  // The scroll moves 240 units per second, so half a second gives 120.
  EXPECT_DOUBLE_EQ(beam.scroll(), 120);
}

// The beam screens its art straight into a raster image's pixels; a clipped painter takes the
// painter's own draws. Both give the same pixels while it reveals and scrolls, at the scene's
// fractional scales and half-pixel offsets.
TEST(VeilPillar, BeamDrawnStraightPaintsWhatThePainterWould) {
  QImage mid(16, 8, QImage::Format_ARGB32_Premultiplied), bottom(16, 12, mid.format());
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      // setPixel() on a premultiplied image stores the value as given, so the colour has to be
      // premultiplied first. Colour and alpha vary from pixel to pixel, so a sample taken from the
      // wrong place shows up.
      if (y < 8) mid.setPixel(x, y, qPremultiply(qRgba(40 + 12 * x, 30 * y, 200, 60 + 12 * x)));
      bottom.setPixel(x, y, qPremultiply(qRgba(200, 10 * y, 16 * x, 255 - 10 * y)));
    }
  VeilBeam beam(bottom, mid, QPointF(100, 190), 0, QSizeF(64, 170), 0.32);
  const QTransform scenes[] = {QTransform(),
                               QTransform::fromTranslate(-10.5, -20.5).scale(1.1, 1.1),
                               QTransform::fromTranslate(-15.3, -30.2).scale(1.3137, 1.3137)};
  auto paint = [&](const QTransform& t, bool clipped) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 40, 60));
    QPainter p(&image);
    // This clip covers the whole image and cuts nothing off. It only makes the painter report a
    // clip, which sends the beam down the painter's own path.
    if (clipped) p.setClipRect(QRect(0, 0, 200, 200));
    p.setTransform(t);
    p.setTransform(beam.transform(), true);
    beam.render(p);
    return image;
  };
  QImage blank(200, 200, QImage::Format_ARGB32_Premultiplied);
  blank.fill(QColor(90, 40, 60));
  int drawn = 0;
  for (double reveal : {0.05, 0.4, 1.0})
    for (int frame = 0; frame < 8; ++frame) {
      beam.reveal = reveal;
      // Each step scrolls 240 * 0.013 = 3.12 units, so the tiles keep landing on new fractional
      // offsets.
      beam.update(0.013);
      for (const QTransform& t : scenes) {
        const QImage direct = paint(t, false);
        ASSERT_EQ(direct, paint(t, true)) << reveal << " " << frame;
        drawn += direct != blank ? 1 : 0;
      }
    }
  // Guards against two blank pictures passing as equal. Of the 72 comparisons more than 48 must
  // have drawn something, so no reveal value can stay blank throughout its 24.
  EXPECT_GT(drawn, 3 * 8 * 2);
}

// The whole pillar (flash, sigil, hanging burst, beams) through its rise, hold and fade: drawn
// straight or through a clipped painter, the same pixels.
TEST(VeilPillar, PillarDrawnStraightPaintsWhatThePainterWould) {
  fxtest::FakeHostGame game;
  auto* f = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(160, 260), QSizeF(90, 90)));
  game.tick(0);
  const std::size_t before = game.children().size();
  spawnVeilPillar(game, f, 1.2);
  game.tick(0);
  // With its art loaded the pillar adds six children: flash, sigil, emitter, burst and two beams.
  // Without the art it adds none, and the comparison below would prove nothing.
  ASSERT_GT(game.children().size(), before + 4) << "the pillar's art did not load";
  auto paint = [&](bool clipped) {
    QImage image(320, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 40, 60));
    QPainter p(&image);
    if (clipped) p.setClipRect(QRect(0, 0, 320, 300));
    p.translate(-10.5, 5.5);
    p.scale(1.0537, 1.0537);
    for (const auto& c : game.children())
      if (c.get() != f) c->renderTree(p);
    return image;
  };
  // 80 frames are 1.33 s, a little longer than the 1.2 s pillar, so the run includes the fade from
  // 0.75 s and the removal.
  for (int frame = 0; frame < 80; ++frame) {
    game.tick(1.0 / 60);
    ASSERT_EQ(paint(false), paint(true)) << "frame " << frame;
  }
}

// Under letterbox bars the pillar paints every row the bars leave shown as before, through its
// rise, hold and fade, and its screened art skips the rows they cover later; bars on another image
// change nothing.
TEST(VeilPillar, PillarUnderBarsPaintsTheShownRowsAsBefore) {
  fxtest::FakeHostGame game;
  auto* f = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(160, 260), QSizeF(90, 90)));
  game.tick(0);
  spawnVeilPillar(game, f, 1.2);
  game.tick(0);
  enum class Bars { none, here, elsewhere };
  // The rows shown, [first, last): the pillar reaches past both ends.
  auto paint = [&](Bars bars, int first, int last) {
    QImage image(320, 300, QImage::Format_ARGB32_Premultiplied), other(8, 8, image.format());
    image.fill(QColor(90, 40, 60));
    // The scope is declared before the painter and so ends after it, which keeps the bars known
    // during all the drawing. It stays empty when there are no bars.
    std::optional<LaterCoverScope> scope;
    if (bars != Bars::none) scope.emplace(bars == Bars::here ? &image : &other, first, last);
    QPainter p(&image);
    p.translate(-10.5, 5.5);
    p.scale(1.0537, 1.0537);
    for (const auto& c : game.children())
      if (c.get() != f) c->renderTree(p);
    return image;
  };
  // The last range is empty, so no row has to match and the art may skip all of them.
  const struct { int first, last; } shown[] = {{37, 251}, {0, 150}, {120, 300}, {140, 140}};
  int skipped = 0;
  for (int frame = 0; frame < 80; ++frame) {
    game.tick(1.0 / 60);
    const QImage whole = paint(Bars::none, 0, 0);
    ASSERT_EQ(paint(Bars::elsewhere, 37, 251), whole) << "frame " << frame;
    for (const auto& [first, last] : shown) {
      const QImage barred = paint(Bars::here, first, last);
      for (int y = 0; y < whole.height(); ++y) {
        const bool same = std::memcmp(barred.constScanLine(y), whole.constScanLine(y),
                                      std::size_t(whole.bytesPerLine())) == 0;
        // Shown rows must match byte for byte. Covered rows may differ, and each one that does is
        // counted as proof that drawing into it was skipped.
        if (y >= first && y < last)
          ASSERT_TRUE(same) << "frame " << frame << " row " << y << " shown " << first << ".."
                            << last;
        else
          skipped += same ? 0 : 1;
      }
    }
  }
  EXPECT_GT(skipped, 80) << "the screened art never skipped a covered row";
}

TEST(VeilPillar, EmitterPuffsAndMotesUntilTheFade) {
  fxtest::FakeHostGame game;
  auto* f = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(200, 400), QSizeF(200, 200)));
  auto* emitter = game.add(std::make_unique<VeilGroundEmitter>(f, QPointF(200, 400), 2.05));
  Component::Ref<VeilGroundEmitter> ref(emitter);
  double t = 0;
  int puffs = 0, motes = 0;
  while (ref.get() && t < 5) {
    game.tick(0.01);
    t += 0.01;
    // The counters are copied while the emitter is still there, because the ref is empty once it
    // has removed itself.
    if (ref.get()) {
      puffs = ref->puffs();
      motes = ref->motes();
    }
  }
  EXPECT_NEAR(t, 2.05, 0.011);
  EXPECT_EQ(puffs, 4) << "0.1, 0.65, 1.2, 1.75";
  // Twelve bursts run from 0 to 11 * 0.18 = 1.98 s. The next would be due at 2.16, after the end
  // at 2.05.
  EXPECT_EQ(motes, 12) << "every 0.18 s from 0";

  // An end time of 9 s is far off, so only the fighter's leaving can stop this emitter within the
  // few ticks below.
  auto* again = game.add(std::make_unique<VeilGroundEmitter>(f, QPointF(200, 400), 9));
  Component::Ref<VeilGroundEmitter> againRef(again);
  game.tick(0.01);
  f->removeFromParent();
  game.tick(0.01);
  game.tick(0.01);
  EXPECT_FALSE(againRef.get()) << "the fighter left: the emitter stops";
}

}  // namespace
}  // namespace grivvet::fx
