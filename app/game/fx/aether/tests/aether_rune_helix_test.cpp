// The aether rune helix: its box, grid, strand runs, reveal and fade.
#include <gtest/gtest.h>

#include "fx/aether/aether_rune_helix.h"
#include "fx/tests/fx_test_support.h"

namespace grivvet::fx {
namespace {

// The spawn adds the back half first, then the front. The expected numbers hang together: y is 600
// - 0.16 * 281.6 = 554.944, the height is 60 more, and 614.944 / 3 per texel rounds to 205 rows.
TEST(AetherRuneHelix, BoxAndGridFollowTheFighter) {
  fxtest::FakeHostGame game;
  game::spawnAetherRuneHelix(game, QPointF(400, 600), 7, 256, 281.6);
  ASSERT_EQ(game.pendingChildren().size(), 2u);
  auto* back = dynamic_cast<AetherRuneHelix*>(game.pendingChildren()[0].get());
  auto* front = dynamic_cast<AetherRuneHelix*>(game.pendingChildren()[1].get());
  ASSERT_TRUE(back && front);
  EXPECT_DOUBLE_EQ(back->texel(), 3);
  EXPECT_NEAR(back->height(), 614.944, 1e-9);
  EXPECT_NEAR(back->y(), 600 - 45.056, 1e-9);
  EXPECT_EQ(back->columns(), 68);
  EXPECT_EQ(back->rows(), 205);
  EXPECT_EQ(back->priority(), 7);
  EXPECT_EQ(front->priority(), 9);

  fxtest::FakeHostGame tiny;
  // A tiny width above the top edge meets the lower limits: in proportion to the first case the
  // texel would be 4 * 3 / 256, under 0.05, yet it stays at 1.5 and the grid at 8 by 8.
  game::spawnAetherRuneHelix(tiny, QPointF(0, -50), 0, 4, 4.4);
  auto* small = dynamic_cast<AetherRuneHelix*>(tiny.pendingChildren()[0].get());
  EXPECT_DOUBLE_EQ(small->texel(), 1.5);
  EXPECT_EQ(small->columns(), 8);
  EXPECT_EQ(small->rows(), 8);
}

TEST(AetherRuneHelix, RevealAndFadeClocks) {
  // The rows gained per step shrink from 109 to 61, 27, 8 and 0, so the reveal starts fast and
  // then rests at the full 205.
  const int visible[] = {0, 109, 170, 197, 205, 205};
  for (int s = 0; s < 6; ++s) EXPECT_EQ(aetherHelixVisibleRows(205, s), visible[s]) << s;
  EXPECT_DOUBLE_EQ(aetherHelixAlpha(22), 1);
  EXPECT_DOUBLE_EQ(aetherHelixAlpha(23), 2.0 / 3);
  EXPECT_DOUBLE_EQ(aetherHelixAlpha(24), 2.0 / 3);
  EXPECT_DOUBLE_EQ(aetherHelixAlpha(25), 1.0 / 3);
  EXPECT_DOUBLE_EQ(aetherHelixAlpha(26), 1.0 / 3);
  EXPECT_DOUBLE_EQ(aetherHelixAlpha(27), 0);
}

TEST(AetherRuneHelix, StrandsSplitBetweenFrontAndBackAndJoinRowToRow) {
  EXPECT_TRUE(aetherHelixRuns(68, true, 205, 0, 0).empty()) << "step 0 shows nothing";
  for (double t : {0.0, 0.4, 1.3}) {
    const auto front = aetherHelixRuns(68, true, 205, 205, t);
    const auto back = aetherHelixRuns(68, false, 205, 205, t);
    ASSERT_FALSE(front.empty());
    ASSERT_FALSE(back.empty());
    // Each strand row lies on one side only: together at most three runs a row.
    EXPECT_LE(front.size() + back.size(), 3u * 205);
    // Both first and last are inclusive columns, hence the + 1 in the width and the strict bound
    // of 68.
    for (const auto& r : front) {
      EXPECT_GE(r.last - r.first + 1, 5) << "at least the strand's thickness";
      EXPECT_GE(r.first, 0);
      EXPECT_LT(r.last, 68);
      EXPECT_GT(r.intensity, 0);
    }
    // Near the ends of the column the strands are dimmed.
    for (const auto& r : front)
      if (r.row < 3 || r.row > 201) {
        EXPECT_LE(r.intensity, 0.25);
      }
  }
}

TEST(AetherRuneHelix, RemovesItselfAfterItsLife) {
  fxtest::FakeHostGame game;
  game::spawnAetherRuneHelix(game, QPointF(100, 300), 0, 128, 140);
  game.tick(0);
  int frames = 0;
  // The cap of 400 frames stops the loop if the helix stayed in the scene; 1.8 s is 108 frames,
  // and the tolerance below allows two more or fewer.
  while (game.firstChildOfType<AetherRuneHelix>() && frames < 400) {
    game.tick(1.0 / 60);
    ++frames;
  }
  EXPECT_NEAR(frames / 60.0, 1.8, 1.0 / 30);
  AetherRuneHelix h(QPointF(0, 0), QSizeF(140, 300), true, 1.5, 0);
  const QImage step10 = h.pictureAt(10);
  // The picture holds one pixel per grid cell, not per screen unit.
  EXPECT_EQ(step10.size(), QSize(h.columns(), h.rows()));
  EXPECT_GT(fxtest::drawnPixels(step10), 0);
}

}  // namespace
}  // namespace grivvet::fx
