// Spiral smoke: reading the puff strip into tones, the palette turn, the atlas, the puffs' orbit
// and the two halves that share them.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/shadow/spiral_smoke.h"
#include "fx/tests/fx_test_support.h"

namespace grivvet::fx {
namespace {

// Premultiplied RGBA bytes of a w x h image, every pixel (r, g, b) straight at alpha a.
std::vector<std::uint8_t> flat(int w, int h, int r, int g, int b, int a) {
  std::vector<std::uint8_t> px(std::size_t(w * h * 4));
  for (std::size_t i = 0; i < px.size(); i += 4) {
    // Premultiplying rounds to whole bytes: grey 200 at alpha 160 is stored as 125, which turns
    // back into about 199.
    px[i] = std::uint8_t(std::lround(r * a / 255.0));
    px[i + 1] = std::uint8_t(std::lround(g * a / 255.0));
    px[i + 2] = std::uint8_t(std::lround(b * a / 255.0));
    px[i + 3] = std::uint8_t(a);
  }
  return px;
}

// Changes the alpha byte alone and leaves the premultiplied colour as it was, so it suits only
// small steps such as 128 to 127.
void setAlpha(std::vector<std::uint8_t>& px, int w, int x, int y, int a) {
  px[std::size_t((y * w + x) * 4 + 3)] = std::uint8_t(a);
}

// The 448 x 70 strip holds eight frames of 56 x 70, and cells of 7 x 7 pixels make each frame 8 x
// 10 cells. The atlas uses one texel per cell: 8 x 8 across, and 2 x 10 down for the plain and
// mirrored rows.
TEST(SpiralSmokeArt, StripCutsIntoEightFramesOfCellsAndPacksAMirroredAtlas) {
  const auto px = flat(448, 70, 255, 255, 255, 255);
  const SpiralSmokeArt art = spiralSmokeArtFromRgba(px.data(), 448, 70);
  ASSERT_EQ(art.frames.size(), 8u);
  EXPECT_EQ(art.cellW(), 8);
  EXPECT_EQ(art.cellH(), 10);
  const auto tones = spiralSmokeTones(*abilityPalette("poison"));
  const PuffAtlasBytes atlas = packPuffAtlas(art, tones);
  EXPECT_EQ(atlas.width, 64);
  EXPECT_EQ(atlas.height, 20);

  // One dark cell at the left of frame 0 shows up right at the left on top, mirrored below.
  SpiralSmokeArt one;
  // One frame, three cells wide and one high: the darkest tone, an empty cell (-1) and the
  // lightest tone. Its two ends differ, so the mirroring shows.
  one.frames.push_back({3, 1, {3, -1, 0}});
  const PuffAtlasBytes small = packPuffAtlas(one, tones);
  ASSERT_EQ(small.width, 3);
  ASSERT_EQ(small.height, 2);
  auto pixel = [&](int x, int y) {
    const std::uint8_t* p = &small.rgba[std::size_t((y * 3 + x) * 4)];
    // The atlas bytes run red, green, blue, alpha. The drawn cells are opaque, so premultiplied
    // and straight colours agree and can be compared directly.
    return qRgba(p[0], p[1], p[2], p[3]);
  };
  EXPECT_EQ(pixel(0, 0), tones[3].rgba());
  EXPECT_EQ(qAlpha(pixel(1, 0)), 0);
  EXPECT_EQ(pixel(2, 0), tones[0].rgba());
  EXPECT_EQ(pixel(2, 1), tones[3].rgba());
  EXPECT_EQ(pixel(0, 1), tones[0].rgba());
}

TEST(SpiralSmokeArt, CellsNeedHalfCoverageAndTakeTheirToneFromStraightLightness) {
  struct Case {
    const char* name;
    int grey, alpha;
    bool shortOfHalf;  // one pixel of each cell one step of alpha lower
    int tone;
  };
  // Lowering one of a cell's 49 pixels from 128 to 127 gives a mean of 127.98, just under half.
  // The part-alpha grey is stored as 125, darker than the mid grey row's 160, so it gets tone 0
  // only if the alpha is divided out first.
  const Case cases[] = {
      {"mean alpha exactly 128 is drawn", 255, 128, false, 0},
      {"mean alpha 127.98 is empty", 255, 128, true, -1},
      {"light grey at part alpha stays light (no alpha squared)", 200, 160, false, 0},
      {"mid grey", 160, 255, false, 1},
      {"dark grey", 110, 255, false, 2},
      {"near black", 40, 255, false, 3},
  };
  for (const Case& c : cases) {
    // A strip of 56 x 7 is eight frames of a single cell each, all alike, so any frame can stand
    // for the rest.
    auto px = flat(56, 7, c.grey, c.grey, c.grey, c.alpha);
    if (c.shortOfHalf)
      for (int f = 0; f < 8; ++f) setAlpha(px, 56, 7 * f, 0, c.alpha - 1);
    const SpiralSmokeArt art = spiralSmokeArtFromRgba(px.data(), 56, 7);
    ASSERT_EQ(art.frames.size(), 8u) << c.name;
    EXPECT_EQ(art.frames[3].tones[0], c.tone) << c.name;
  }
}

TEST(SpiralSmokeArt, PoisonKeepsTheBaseTonesOtherPalettesTurnTheirHue) {
  const auto poison = spiralSmokeTones(*abilityPalette("poison"));
  EXPECT_EQ(poison[0].rgba(), 0xFFD7F843u);
  EXPECT_EQ(poison[3].rgba(), 0xFF6D7336u);
  const auto shadow = spiralSmokeTones(*abilityPalette("shadow"));
  // The turn is the hue of the shadow palette's colour minus that of poison's, about 264 - 75 =
  // 189 degrees. Poison's first tone at about 71 degrees thus lands near 260, with saturation and
  // lightness kept.
  const double turn =
      QColor::fromRgba(0xFFA66BFF).hslHueF() * 360 - QColor::fromRgba(0xFFB5E61D).hslHueF() * 360;
  for (int i = 0; i < 4; ++i) {
    // Adding 360 before fmod keeps the result from going negative when the turn itself is
    // negative.
    const double want = std::fmod(poison[std::size_t(i)].hslHueF() * 360 + turn + 360, 360);
    EXPECT_NEAR(shadow[std::size_t(i)].hslHueF() * 360, want, 0.5) << i;
    EXPECT_NEAR(shadow[std::size_t(i)].lightnessF(), poison[std::size_t(i)].lightnessF(), 0.01);
    EXPECT_NEAR(shadow[std::size_t(i)].hslSaturationF(), poison[std::size_t(i)].hslSaturationF(),
                0.01);
  }
}

TEST(SpiralSmokePuffs, BornEvenlyOverTheSpanWithTheirDrawsInRange) {
  const SpiralSmokeShape shape;
  const auto puffs = spiralSmoke(7, shape);
  ASSERT_EQ(puffs.size(), 63u);
  // Births are 2.4 / 63 s apart starting from 0, so the last puff is born one step before the span
  // ends.
  EXPECT_DOUBLE_EQ(puffs.back().birth, 2.4 * 62 / 63);
  const double omega = 2 * std::numbers::pi * 0.5;
  for (const SpiralPuff& p : puffs) {
    EXPECT_GE(p.life, 1.5);
    EXPECT_LT(p.life, 1.9);
    // The birth point turns at half a turn per second. Taking that turning away from each phase
    // must leave the same starting angle for every puff. After birth a puff orbits at a quarter of
    // that speed, give or take 20 percent.
    EXPECT_NEAR(p.phase - omega * p.birth, puffs[0].phase, 1e-9) << "one turning birth point";
    EXPECT_GE(p.angularSpeed, omega * 0.25 * 0.8);
    EXPECT_LT(p.angularSpeed, omega * 0.25 * 1.2);
    EXPECT_LE(std::abs(p.radiusJitter), 0.05);
    EXPECT_LE(std::abs(p.heightJitter), 0.05 * 0.15);
    EXPECT_TRUE(p.size == 1 || p.size == 2);
  }
  EXPECT_EQ(spiralSmoke(7, shape)[40].lift, puffs[40].lift) << "seeded";
  SpiralSmokeShape shortSpan;
  shortSpan.span = 1.5;
  // The number of puffs follows the span at the same rate: 63 * 1.5 / 2.4 = 39.4, which gives 39
  // whole puffs.
  EXPECT_EQ(spiralSmoke(1, shortSpan).size(), 39u);
}

class SpiralSmokeScene : public ::testing::Test {
 protected:
  void SetUp() override {
    SpiralSmokeArt art;
    for (int i = 0; i < 8; ++i) art.frames.push_back({4, 4, std::vector<std::int8_t>(16, 1)});
    art.identity = 9001;
    // The art set here is shared beyond the fixture, so TearDown() has to clear it or later tests
    // would use these plain 4 x 4 frames.
    setSpiralSmokeArtForTest(std::move(art));
    host = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(200, 250), QSizeF(256, 256)));
    host->setPriority(10);
    game.tick(0);
  }
  void TearDown() override { setSpiralSmokeArtForTest(std::nullopt); }

  fxtest::FakeHostGame game;
  fxtest::FakeFighter* host = nullptr;
};

TEST_F(SpiralSmokeScene, TwoHalvesShareThePuffsAndNeverSinkBelowThePoint) {
  auto parts = spawnSpiralSmoke(game, {200, 250}, host, nullptr, 256);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_FALSE(parts[0]->front());
  EXPECT_EQ(parts[0]->priority(), 9);
  EXPECT_TRUE(parts[1]->front());
  EXPECT_EQ(parts[1]->priority(), 21);
  const auto& puffs = parts[0]->puffs();
  // Equal addresses prove that the halves read one list. With separate lists, a puff could be
  // drawn twice or not at all.
  ASSERT_EQ(&puffs, &parts[1]->puffs());
  for (double t : {0.3, 1.0, 2.2, 3.5}) {
    int alive = 0;
    // A puff lives from its birth up to, but not including, birth plus life, and collect() must
    // use the same bounds for the sum to match.
    for (const SpiralPuff& p : puffs) alive += t >= p.birth && t < p.birth + p.life;
    EXPECT_EQ(parts[0]->collect(t) + parts[1]->collect(t), alive)
        << t << ": every live puff is drawn by exactly one half";
    for (auto* half : parts) {
      const int n = half->collect(t);
      double last = -2;
      for (int k = 0; k < n; ++k) {
        const SpiralPuff& p = puffs[std::size_t(half->order()[std::size_t(k)])];
        // The sine of the orbit angle serves as depth: above 0 belongs to the front half, 0 and
        // below to the back. Drawing in rising order puts nearer puffs on top.
        const double s = std::sin(p.phase + p.angularSpeed * (t - p.birth));
        EXPECT_EQ(s > 0, half->front());
        EXPECT_GE(s, last) << "farther puffs first";
        last = s;
        // Texel 1 here: the centre is the top-left plus half the (4-cell) picture times size.
        const QPoint tl = half->snappedTopLeft(half->order()[std::size_t(k)], t);
        const double centreY = tl.y() + 4 * p.size / 2.0;
        // y grows downwards, so this keeps centres above the point. A puff of size 1 must be at
        // least 24 units up (0.09375 * 256), less 1 for snapping to whole pixels.
        EXPECT_LE(centreY, 250 - p.size * 0.09375 * 256 + 1) << t;
      }
    }
  }
  game.tick(0);
  host->setPriority(30);
  game.tick(0.1);
  EXPECT_EQ(parts[0]->priority(), 29) << "the back half follows the host";
  EXPECT_EQ(parts[1]->priority(), 21);
}

TEST_F(SpiralSmokeScene, HalvesDrawFarPuffsFirstAndEndAfterTheLastLife) {
  auto parts = spawnSpiralSmoke(game, {200, 250}, host, abilityPalette("shadow").get(), 256);
  ASSERT_EQ(parts.size(), 2u);
  // The atlas key holds the palette colour as a decimal number, so halves with different palettes
  // get different keys.
  EXPECT_NE(parts[0]->atlasKey().find(":" + std::to_string(0xFFA66BFFu)), std::string::npos);
  game.tick(0);
  game.tick(1.0);
  for (auto* half : parts) {
    const int n = half->collect(1.0);
    ASSERT_GT(n, 0);
  }
  const QImage frame = fxtest::renderAlone(*parts[1], QPointF(200, 250));
  EXPECT_GT(fxtest::drawnPixels(frame), 0);
  bool done = false;
  auto waiter = fxtest::markDone(
      [](Completion::Awaiter a) -> QCoro::Task<> { co_await a; }(parts[1]->done()), &done);
  // The back half is watched through a ref while the coroutine waits on the front one, so the end
  // of both halves is checked.
  Component::Ref<SpiralSmokeComponent> back(parts[0]);
  // In the default shape the last birth is near 2.36 s and lives stay under 1.9 s, so all puffs
  // are gone by about 4.3 s. The tick of 1.0 plus 40 of 0.1 reaches 5 s.
  for (int i = 0; i < 40 && back.get(); ++i) game.tick(0.1);
  EXPECT_FALSE(back.get());
  EXPECT_TRUE(done);
}

TEST_F(SpiralSmokeScene, WithoutArtNothingSpawns) {
  setSpiralSmokeArtForTest(std::nullopt);
  EXPECT_TRUE(spawnSpiralSmoke(game, {200, 250}, host, nullptr, 256).empty());
  // Art that is set but has no frames is a separate case from no art, and it must give an empty
  // list too.
  setSpiralSmokeArtForTest(SpiralSmokeArt{});
  EXPECT_TRUE(spawnSpiralSmoke(game, {200, 250}, host, nullptr, 256).empty()) << "empty art";
}

}  // namespace
}  // namespace grivvet::fx
