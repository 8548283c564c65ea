#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <set>

#include "fx/particles/field_renderers.h"
#include "fx/particles/orbit_renderer.h"
#include "fx/particles/particle_modes.h"
#include "fx/particles/procedural_renderers.h"
#include "fx/particles/segment_renderers.h"
#include "fx/timeline/particle_field.h"
#include "fx_test_support.h"

using namespace fxtest;

namespace {

// One field of a mode on a fighter 120 x 160 whose feet are at (200, 250).
struct ModeScene {
  FakeHostGame game;
  FakeFighter* fighter;
  ParticleField* field;
  ModeScene(const std::string& mode, bool front, std::vector<std::uint32_t> colors, int count = 9) {
    game.resize(QSizeF(400, 300));
    game.camera().setViewportSize(QSizeF(400, 300));
    fighter = game.addNew<FakeFighter>(QPointF(200, 250), QSizeF(120, 160));
    auto f = std::make_unique<ParticleField>(fighter, mode, front);
    f->setPosition(QPointF(200, 250));
    f->colors = std::move(colors);
    f->count = count;
    f->loopSeconds = 2;
    f->setRenderer(particleModeOf(mode).factory(f.get()));
    field = game.add(std::move(f));
    game.tick(0);
  }
  // The opaque colours drawn at a local time (alpha dropped), with the field at `at`.
  std::set<QRgb> colorsAt(double t, QPointF at = QPointF(200, 250)) {
    field->localTime = t;
    field->setPosition(at);
    const QImage img = renderAlone(*field, at, QImage::Format_ARGB32);
    std::set<QRgb> out;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qAlpha(img.pixel(x, y)) == 255) out.insert(img.pixel(x, y) & 0xFFFFFFu);
    last = img;
    return out;
  }
  QImage last;
};

constexpr std::uint32_t A = 0xFF2080C0u, B = 0xFF603010u;

}  // namespace

TEST(ParticleRenderers, RingAndArcStopAtTheLoopEnd) {
  for (const char* mode : {"ring", "arc"}) {
    ModeScene s(mode, true, {A}, 24);
    EXPECT_FALSE(s.colorsAt(0.5).empty()) << mode;
    EXPECT_TRUE(s.colorsAt(2.0).empty()) << mode;
    // The back field of these modes draws nothing.
    ModeScene back(mode, false, {A}, 24);
    EXPECT_TRUE(back.colorsAt(0.5).empty()) << mode;
  }
}

TEST(ParticleRenderers, DebrisDrawsDarkPiecesInTheLastColour) {
  ModeScene s("debris", true, {A, B}, 60);
  const auto seen = s.colorsAt(0.6);
  EXPECT_TRUE(seen.count(B & 0xFFFFFFu));
}

TEST(ParticleRenderers, OrbitCyclesTheClipColoursByIndex) {
  // Three particles 120 degrees apart, split between the halves: 0 and 2 are A, 1 is B.
  ModeScene front("orbit", true, {A, B}, 3);
  ModeScene back("orbit", false, {A, B}, 3);
  front.field->loopSeconds = 0;  // envelope over a loop of 1
  back.field->loopSeconds = 0;
  // Fully opaque at the middle of the loop.
  const double t = 0.5;
  const auto f = front.colorsAt(t);
  const auto b = back.colorsAt(t);
  std::set<QRgb> all = f;
  all.insert(b.begin(), b.end());
  EXPECT_EQ(all, (std::set<QRgb>{A & 0xFFFFFFu, B & 0xFFFFFFu}));
}

TEST(ParticleRenderers, EdgeSparksStartOnTheViewportEdgesWhereverTheFieldIs) {
  ModeScene s("edgeSparks", true, {A}, 200);
  s.game.zoom = 3;
  // Pixels drawn with the field at two different places are the same.
  s.colorsAt(0.3, QPointF(200, 250));
  const QImage first = s.last;
  s.colorsAt(0.3, QPointF(50, 40));
  EXPECT_EQ(first, s.last);
  EXPECT_GT(drawnPixels(first), 0);
}

TEST(ParticleRenderers, FireStarTonesAndFloorLightCore) {
  const auto tones = FireStarRenderer::tonesOf({A});
  EXPECT_EQ(tones[0], A);
  EXPECT_EQ(tones[1], A);
  EXPECT_EQ(tones[2], A);
  EXPECT_EQ(tones[3], 0xFF90C0E0u);
  const auto none = FireStarRenderer::tonesOf({});
  EXPECT_EQ(none[0], 0xFF5A1206u);
  EXPECT_EQ(none[3], 0xFFFFFFFFu);

  ModeScene star("fireStar", false, {A}, 18);
  EXPECT_FALSE(star.colorsAt(0.1).empty());
  // Nothing below the feet.
  for (int y = 251; y < 300; ++y)
    for (int x = 0; x < 400; ++x) ASSERT_EQ(qAlpha(star.last.pixel(x, y)), 0) << x << "," << y;

  // One colour: the light is that colour, the core the default dark red.
  ModeScene light("floorLight", false, {0xFFFFFFFFu}, 9);
  QImage img(400, 300, QImage::Format_ARGB32);
  img.fill(0xFF000000u);
  light.field->localTime = 1.0;
  {
    QPainter p(&img);
    p.translate(200, 250);
    light.field->render(p);
  }
  // The middle of the pool carries the core colour's hue: red above green above blue.
  const QRgb mid = img.pixel(200, 250);
  EXPECT_GT(qRed(mid), qGreen(mid));
  EXPECT_GE(qGreen(mid), qBlue(mid));
  EXPECT_GT(qRed(mid), 0);
}

TEST(ParticleRenderers, BurstConvergeAndOrbDrawInFrontOnly) {
  for (const char* mode : {"burst", "converge", "orb"}) {
    ModeScene front(mode, true, {A, B}, 30);
    ModeScene back(mode, false, {A, B}, 30);
    front.colorsAt(0.7);
    back.colorsAt(0.7);
    EXPECT_GT(drawnPixels(front.last), 0) << mode;
    EXPECT_EQ(drawnPixels(back.last), 0) << mode;
  }
  // Converge stops once the clip is over; the orb starts at 6 % of the width.
  ModeScene converge("converge", true, {A}, 30);
  converge.colorsAt(2.01);
  EXPECT_EQ(drawnPixels(converge.last), 0);
  ModeScene orb("orb", true, {A}, 30);
  auto* r = dynamic_cast<OrbRenderer*>(orb.field->renderer());
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->orbRadius(0), 0.06 * 120, 1e-9);
  EXPECT_NEAR(r->orbRadius(2), 0.22 * 120 * (1 + 0.1 * std::sin(44.0) + 0.05 * std::sin(74.0)),
              1e-9);
}
