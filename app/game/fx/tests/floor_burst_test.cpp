/*
 * Checks the floor burst effect at two levels. The timing, count, scale and colour calculations
 * are sampled directly, with no scene needed. BurstScene then attaches a back and a front
 * ParticleField to one fighter and counts drawn pixels, to see which layers and which half paint
 * at a given moment. Times are seconds within a clip of length L, and W is the fighter's width,
 * from which the shockwave radii are scaled.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

#include "fx/particles/floor_burst_renderer.h"
#include "fx/timeline/floor_burst.h"
#include "fx/timeline/particle_field.h"
#include "fx_test_support.h"

using namespace fxtest;

namespace {

constexpr double W = 120, L = 3;

// Latest moment (on a 5 ms grid) at which any ember of a 40-count burst still shows.
double lastEmberTime(bool sustain) {
  const int sparks = floorBurstLayerCount(FloorBurstLayer::sparks, 40);
  // A result of -1 means that no ember was ever lit. Otherwise it is the last lit grid point,
  // which can fall short of the true end by up to one 5 ms step.
  double last = -1;
  for (double t = 0; t < L; t += 0.005)
    for (int j = 0; j < sparks; ++j)
      if (floorBurstIsEmber(j) && floorBurstEmberAt(j, sparks, sustain, 0, t, W, L, 1)) last = t;
  return last;
}

struct BurstScene {
  FakeHostGame game;
  FakeFighter* fighter;
  ParticleField* back;
  ParticleField* front;
  explicit BurstScene(std::vector<std::string> layers = {}) {
    game.resize(QSizeF(400, 300));
    fighter = game.addNew<FakeFighter>(QPointF(200, 250), QSizeF(W, 160));
    fighter->setPriority(10);
    for (bool isFront : {false, true}) {
      auto f = std::make_unique<ParticleField>(fighter, "floorBurst", isFront);
      f->setPosition(QPointF(200, 250));
      if (!layers.empty()) f->layers = layers;
      f->loopSeconds = L;
      f->count = 40;
      // The renderer gets a raw pointer to its field, which stays valid when the unique_ptr is
      // moved into the game because the field itself does not move.
      f->setRenderer(std::make_unique<FloorBurstRenderer>(f.get()));
      (isFront ? front : back) = game.add(std::move(f));
    }
    game.tick(0);
  }
  int opaquePixels(ParticleField* field, double t) {
    // Setting the clock directly draws one chosen moment without ticking. The count takes in every
    // pixel with alpha above 0, so faint ones are included.
    field->localTime = t;
    return drawnPixels(renderAlone(*field));
  }
};

}  // namespace

TEST(FloorBurst, PhasesOfAThreeSecondClip) {
  EXPECT_GT(floorBurstFlashAt(0.03, L), 0.99);
  EXPECT_GT(floorBurstFlashAt(0.119, L), 0);
  EXPECT_EQ(floorBurstFlashAt(0.12, L), 0);
  ASSERT_TRUE(floorBurstShockAt(0.2499, W, L, 1));
  EXPECT_FALSE(floorBurstShockAt(0.25, W, L, 1));
  const auto shock0 = floorBurstShockAt(0, W, L, 1);
  EXPECT_NEAR(shock0->radiusX, 0.12 * W, 1e-9);
  EXPECT_NEAR(shock0->radiusY, 0.3 * 0.12 * W, 1e-9);
  EXPECT_DOUBLE_EQ(shock0->alpha, 1);

  // Smoke, glow and sparks only in the first 1.1 s.
  for (FloorBurstLayer layer :
       {FloorBurstLayer::smoke, FloorBurstLayer::glow, FloorBurstLayer::sparks}) {
    // late has to stay 0, while early has to rise above 0 so that a layer that never shows
    // anything cannot pass.
    int early = 0, late = 0;
    const int n = floorBurstLayerCount(layer, 10);
    for (double t = 0; t < L; t += 0.01)
      for (int j = 0; j < n; ++j)
        (t < 1.1 ? early : late) += floorBurstParticleAt(j, n, layer, t, 4, 3, W, L, 1).has_value();
    EXPECT_GT(early, 0) << int(layer);
    EXPECT_EQ(late, 0) << int(layer);
  }
  // Sustained embers glow until 0.05 s before the end; without sustain 1.0 to 1.5 s after launch.
  EXPECT_NEAR(lastEmberTime(true), 2.95, 0.01);
  const int sparks = floorBurstLayerCount(FloorBurstLayer::sparks, 40);
  int embers = 0;
  for (int j = 0; j < sparks; ++j) {
    if (!floorBurstIsEmber(j)) continue;
    ++embers;
    double first = -1, last = -1;
    for (double t = 0; t < L; t += 0.005)
      if (floorBurstEmberAt(j, sparks, false, 0, t, W, L, 1)) {
        if (first < 0) first = t;
        last = t;
      }
    ASSERT_GE(first, 0) << j;
    // Sampling every 5 ms can shorten a measured life by up to two steps, hence the 0.01 allowance
    // on the lower bound. It cannot lengthen one, so the upper bound has no allowance.
    EXPECT_GE(last - first, 1.0 - 0.01) << j;
    EXPECT_LE(last - first, 1.5) << j;
  }
  EXPECT_GT(embers, 0);
  EXPECT_EQ(floorBurstWave(2.5, L).second, 2);
  EXPECT_FALSE(floorBurstEmberAt(0, 15, true, 1, 2.0, W, L, 1));
}

TEST(FloorBurst, CountsScalesAndRadialDrag) {
  EXPECT_EQ(floorBurstLayerCount(FloorBurstLayer::sparks, 10), 15);
  EXPECT_EQ(floorBurstLayerCount(FloorBurstLayer::glow, 10), 10);
  EXPECT_EQ(floorBurstLayerCount(FloorBurstLayer::smoke, 10), 5);
  EXPECT_EQ(floorBurstLayerCount(FloorBurstLayer::shockwave, 10), 0);
  EXPECT_DOUBLE_EQ(floorBurstScale(-1), 0.45);
  EXPECT_DOUBLE_EQ(floorBurstScale(1), 1.55);
  EXPECT_DOUBLE_EQ(floorBurstScale(-7), 0.45);
  // Drag: ends exactly at the distance at the end of life; faster than linear early on.
  EXPECT_DOUBLE_EQ(floorBurstRadial(0.5, 0, 40, 4), 40);
  // Without drag the path is linear: 0.25 s of a 0.5 s life covers half of 40. The same straight
  // line would give 8 at 0.1 s, which is the value the drag of 4 has to beat below.
  EXPECT_DOUBLE_EQ(floorBurstRadial(0.25, 0.5, 40, 0), 20);
  EXPECT_NEAR(floorBurstRadial(0.5, 0.5, 40, 4), 40, 1e-12);
  EXPECT_NEAR(floorBurstRadial(2, 0.5, 40, 4), 40, 1e-12);
  EXPECT_GT(floorBurstRadial(0.1, 0.5, 40, 4), 8);
  // A particle's size carries its depth scale, and front means below the centre line.
  for (int j = 0; j < 10; ++j)
    if (auto p = floorBurstParticleAt(j, 10, FloorBurstLayer::glow, 0.3, 4, 3, W, L, 1)) {
      // A depth above 0 requires front and a depth below 0 forbids it; at exactly 0 either value
      // passes.
      EXPECT_EQ(p->front, p->depth > 0 || (p->depth == 0 && p->front));
      EXPECT_GE(p->depth, -1);
      EXPECT_LE(p->depth, 1);
    }
}

TEST(FloorBurst, RampsFromOneColour) {
  const std::uint32_t a = 0xC0804020u;
  const auto r = FloorBurstRenderer::rampsOf({a});
  EXPECT_EQ(r.glow, (std::vector<std::uint32_t>{a, a, a}));
  EXPECT_EQ(r.sparks, (std::vector<std::uint32_t>{0xFFFFFFFFu, a, a}));
  // The second smoke stop keeps the alpha 0xC0 and darkens each colour channel to about 0.55 of
  // its value: 0x80 (128) becomes 0x46 (70).
  EXPECT_EQ(r.smoke, (std::vector<std::uint32_t>{a, 0xC0462312u}));
  const auto none = FloorBurstRenderer::rampsOf({});
  EXPECT_EQ(none.glow, (std::vector<std::uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}));
}

TEST(FloorBurst, RendererLayersHalvesAndPriority) {
  BurstScene all;
  auto* renderer = static_cast<FloorBurstRenderer*>(all.back->renderer());
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(renderer->enabled(i));
  EXPECT_TRUE(renderer->sustain());
  // The flash is in the back field only.
  EXPECT_GT(all.opaquePixels(all.back, 0.03), 100);
  EXPECT_GT(all.opaquePixels(all.back, 0.5), 0);
  EXPECT_GT(all.opaquePixels(all.front, 0.5), 0);
  EXPECT_EQ(all.opaquePixels(all.back, 2.99), 0);

  // The layer list also carries a switch: noZoneSustain turns sustain off, while naming only
  // sparks leaves the flash disabled.
  BurstScene sparksOnly({"sparks", "noZoneSustain"});
  auto* sr = static_cast<FloorBurstRenderer*>(sparksOnly.back->renderer());
  EXPECT_FALSE(sr->enabled(int(FloorBurstLayer::flash)));
  EXPECT_FALSE(sr->sustain());
  // At 0.03 s sparks have barely started; no flash or shockwave pixels in the back field.
  EXPECT_LT(sparksOnly.opaquePixels(sparksOnly.back, 0.01), 20);

  // The halves follow the source's priority.
  all.fighter->setPriority(20);
  // The fields pick up the fighter's new priority during the tick: 20 gives 22 for the front half
  // and 19 for the back.
  all.game.tick(1.0 / 60);
  EXPECT_EQ(all.front->priority(), 22);
  EXPECT_EQ(all.back->priority(), 19);
}
