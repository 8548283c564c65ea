// Dirt pieces, the punch launch and the shell crack.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/visual_random.h"
#include "fx/earth/dirt_particles.h"
#include "fx/earth/punch_launch_fx.h"
#include "fx/piece_particle.h"
#include "fx/tests/fx_test_support.h"

namespace grivvet::game {
namespace {

using Json = nlohmann::ordered_json;

// The expected values fit two straight lines: large is 0.08 + 0.1 x power up to 0.35, medium is
// 0.25 + 0.08 x power up to 0.45. Power 1.7 gives 0.25 and 0.386; power 3 would give 0.38 and
// 0.49, so both caps apply. A negative power counts as zero.
TEST(DirtSizeShares, GrowWithPowerUpToTheirCaps) {
  struct Case {
    double power, large, medium;
  };
  for (const Case c : {Case{0.6, 0.14, 0.298}, Case{1.7, 0.25, 0.386}, Case{3, 0.35, 0.45},
                       Case{9, 0.35, 0.45}, Case{-2, 0.08, 0.25}}) {
    const auto [large, medium] = dirtSizeShares(c.power);
    EXPECT_NEAR(large, c.large, 1e-12) << c.power;
    EXPECT_NEAR(medium, c.medium, 1e-12) << c.power;
  }
}

TEST(DirtPieces, ParseKeepsFileOrderAndRejectsBadEntries) {
  // The large piece stands between the two small ones, so the result must be grouped by size and
  // still keep file order inside a size. The unknown keys "extra" and "other" must not fail the
  // parse.
  const Json good = Json::parse(R"({"pieces": [
      {"rect": [0, 0, 4, 4], "size": "small"},
      {"rect": [10.5, 0, 8, 6], "size": "large", "extra": 1},
      {"rect": [4, 0, 4, 4], "size": "small"}], "other": true})");
  const auto pieces = parseDirtPieces(good, QSize(40, 10));
  ASSERT_TRUE(pieces);
  // Groups are indexed small 0, medium 1, large 2. A size with no piece leaves an empty list and
  // is no error.
  EXPECT_EQ((*pieces)[0], (std::vector<QRectF>{QRectF(0, 0, 4, 4), QRectF(4, 0, 4, 4)}));
  EXPECT_TRUE((*pieces)[1].empty());
  EXPECT_EQ((*pieces)[2], std::vector<QRectF>{QRectF(10.5, 0, 8, 6)});

  // Each text breaks one rule, so a failure names the check that was lost. The fourth runs past
  // the right edge: 38 + 4 = 42 in an image 40 wide.
  const char* bad[] = {
      R"({"pieces": [{"rect": [0, 0, 4, 4], "size": "huge"}]})",
      R"({"pieces": [{"rect": [0, 0, 4], "size": "small"}]})",
      R"({"pieces": [{"rect": [0, 0, "4", 4], "size": "small"}]})",
      R"({"pieces": [{"rect": [38, 0, 4, 4], "size": "small"}]})",
      R"({"pieces": [{"rect": [0, 0, 0, 4], "size": "small"}]})",
      R"({"pieces": [{"rect": [0, 0, 4, 4], "size": 1}]})",
      R"({"pieces": {}})",
      R"([])",
  };
  for (const char* text : bad)
    EXPECT_FALSE(parseDirtPieces(Json::parse(text), QSize(40, 10))) << text;
  // JSON text cannot hold NaN or infinity, so they are written into the parsed value. Ordered
  // comparisons with NaN are false, so a plain range test could let it through.
  Json nan = good;
  nan["pieces"][0]["rect"][2] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(parseDirtPieces(nan, QSize(40, 10)));
  Json huge = good;
  huge["pieces"][0]["rect"][1] = -std::numeric_limits<double>::infinity();
  EXPECT_FALSE(parseDirtPieces(huge, QSize(40, 10)));
}

// One rectangle for each size asked for, none overlapping, so a pick's source rectangle tells
// which size it came from.
DirtAtlas atlasWith(bool small, bool medium, bool large) {
  DirtAtlas a;
  a.image = QImage(30, 10, QImage::Format_ARGB32);
  a.image.fill(Qt::darkYellow);
  if (small) a.rects[0] = {QRectF(0, 0, 3, 3)};
  if (medium) a.rects[1] = {QRectF(5, 0, 5, 5)};
  if (large) a.rects[2] = {QRectF(12, 0, 8, 8)};
  return a;
}

TEST(DirtPieces, MissingSizesFallBackMediumSmallLarge) {
  struct Case {
    const char* name;
    bool small, medium, large;
    std::vector<DirtSize> allowed;
  };
  const Case cases[] = {
      {"only large", false, false, true, {DirtSize::large}},
      {"no medium", true, false, true, {DirtSize::small, DirtSize::large}},
      {"only medium", false, true, false, {DirtSize::medium}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DirtAtlas atlas = atlasWith(c.small, c.medium, c.large);
    VisualRandom rng(5);
    int smallPicks = 0;
    for (int i = 0; i < 200; ++i) {
      const auto pick = pickDirtClod(rng, atlas, 1.7, 0, QPointF(0, 0), 530, 0);
      ASSERT_TRUE(pick);
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), pick->size), c.allowed.end());
      EXPECT_EQ(pick->source, atlas.of(pick->size)[0]);
      smallPicks += pick->size == DirtSize::small;
    }
    // Without mediums, a medium draw falls to small rather than large.
    if (c.small && !c.medium) {
      // At power 1.7 the shares are 0.25 large and 0.386 medium, which leaves 0.364 small. With
      // medium draws going to small, about 150 of 200 picks are small; if they went to large, only
      // about 73 would be, well under the limit of 120.
      EXPECT_GT(smallPicks, 200 * 0.6);
    }
  }
  VisualRandom rng(1);
  // An atlas that has an image but no rectangles gives no pick at all.
  EXPECT_FALSE(pickDirtClod(rng, atlasWith(false, false, false), 1, 0, {}, 530, 0));
}

TEST(DirtPieces, DirectionAndFloorOffset) {
  const DirtAtlas atlas = atlasWith(true, true, true);
  VisualRandom rng(9);
  int left = 0;
  for (int i = 0; i < 100; ++i) {
    // Only the sign of a given direction counts: -0.2 comes back as -1. A direction of 0, as in
    // the next pick, leaves the side to the random source.
    const auto fixed = pickDirtClod(rng, atlas, 1, -0.2, QPointF(0, 0), 530, 0);
    EXPECT_EQ(fixed->direction, -1);
    const auto free = pickDirtClod(rng, atlas, 1, 0, QPointF(0, 0), 530, 0);
    left += free->direction < 0;
    // Thrown 100 px above the floor at a size of 265: offset in flight units of 530.
    const auto above = pickDirtClod(rng, atlas, 1, 1, QPointF(50, 200), 265, 300);
    // The drop of 100 px times 530 / 265 is 200. The upper limit allows a start up to 0.06 x 265 =
    // 15.9 px higher, which makes 231.8.
    EXPECT_GE(above->floorOffset, 200);
    EXPECT_LE(above->floorOffset, (100 + 0.06 * 265) * 2);
    EXPECT_NEAR(above->origin.x(), 50, 0.04 * 265);
    // Already below the floor line: lands at once.
    const auto below = pickDirtClod(rng, atlas, 1, 1, QPointF(0, 400), 265, 300);
    EXPECT_EQ(below->floorOffset, 0);
  }
  // A fair draw gives about 50 of 100 with a standard deviation of 5, so these limits are five
  // deviations away.
  EXPECT_GT(left, 25);
  EXPECT_LT(left, 75);
}

TEST(DirtPieces, BurstNeedsTheAtlasAndACount) {
  fxtest::FakeHostGame game;
  game.tick(0);
  // The atlas is shared by the whole process: the test starts without one and takes its own away
  // at the end, so that no other test draws from it.
  setDirtAtlasForTest(nullptr);
  EXPECT_TRUE(spawnDirtBurst(game, {}, 5, 0, {}, 200, 1).empty());
  setDirtAtlasForTest(std::make_unique<DirtAtlas>(atlasWith(true, true, true)));
  EXPECT_TRUE(spawnDirtBurst(game, {}, 0, 0, {}, 200, 1).empty());
  EXPECT_TRUE(spawnDirtBurst(game, {}, -3, 0, {}, 200, 1).empty());
  const auto clods = spawnDirtBurst(game, QPointF(10, 20), 7, 4, {}, 200, 1);
  EXPECT_EQ(clods.size(), 7u);
  for (auto* c : clods) EXPECT_EQ(c->priority(), 4);
  setDirtAtlasForTest(nullptr);
}

TEST(PunchLaunch, FlightHoverAndFist) {
  const QPointF from(0, 0), to(100, -40);
  EXPECT_EQ(punchFlightAt(from, to, 0), from);
  // Half the way is covered at 0.2, and time 1 gives the target itself, with no overshoot.
  EXPECT_EQ(punchFlightAt(from, to, 0.2), QPointF(50, -20));
  EXPECT_EQ(punchFlightAt(from, to, 1), to);
  EXPECT_EQ(punchHoverAt(QPointF(7, 9), 0, 1, 3), QPointF(7, 9));
  // The height fits -10 x sin(pi x time): -7.07 at 0.25 and back to zero at 1, where only a
  // rounding error is left. The direction -1 turns the sideways shift negative.
  const QPointF quarter = punchHoverAt(QPointF(0, 0), 0.25, -1, 2);
  EXPECT_NEAR(quarter.x(), -16, 1e-9);
  EXPECT_NEAR(quarter.y(), -10 * std::sin(M_PI / 4), 1e-9);
  EXPECT_NEAR(punchHoverAt(QPointF(0, 0), 1, 1, 2).y(), 0, 1e-9);

  fxtest::FakeFighter right(QPointF(500, 400), QSizeF(200, 100), true);
  EXPECT_EQ(punchFistPoint(&right), QPointF(500, 400)) << "no front anchor: the feet";
  // Anchors are shares of the box measured from the feet: 0.3 x 200 = 60 px across, taken to the
  // left by mirroring, and 0.5 x 100 = 50 px up.
  right.anchors[QStringLiteral("front")] = QPointF(0.3, -0.5);
  EXPECT_EQ(punchFistPoint(&right), QPointF(500 - 60, 350)) << "mirrored for the right fighter";
}

}  // namespace
}  // namespace grivvet::game
