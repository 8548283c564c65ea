// The lightning bolt: its path, branches, prefix and frame schedule.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "fx/tech/lightning_fx.h"
#include "fx/tests/fx_test_support.h"

namespace grivvet::fx {
namespace {

// The bounds are the view inset by 12 on each side: 800 x 600 gives 12 to 788 and 12 to 588. Equal
// seeds must repeat the path exactly and a different seed must change it, which fails if any
// unseeded randomness gets in.
TEST(LightningPath, SeededDefaultsGiveSixtyFivePointsWithinBounds) {
  const QRectF bounds = lightningBounds(QSizeF(800, 600));
  EXPECT_EQ(bounds, QRectF(QPointF(12, 12), QPointF(788, 588)));
  const auto a = lightningPath(QPointF(100, 100), QPointF(600, 400), bounds, 42);
  ASSERT_EQ(a.size(), 65u);
  EXPECT_EQ(a.front(), QPointF(100, 100));
  EXPECT_EQ(a.back(), QPointF(600, 400));
  EXPECT_EQ(a, lightningPath(QPointF(100, 100), QPointF(600, 400), bounds, 42));
  EXPECT_NE(a, lightningPath(QPointF(100, 100), QPointF(600, 400), bounds, 43));
  const auto branches = lightningBranches(a, bounds, 55);
  EXPECT_EQ(branches.size(), 2u);
  // Each branch must start on a point of the main path, between indices 16 and 51 of the 65, so
  // none sprouts near either end.
  for (const auto& b : branches) {
    EXPECT_EQ(b.points.size(), 5u);
    EXPECT_GE(b.index, 16);
    EXPECT_LT(b.index, 52);
    EXPECT_EQ(b.points.front(), a[std::size_t(b.index)]);
  }
  EXPECT_EQ(branches[0].points, lightningBranches(a, bounds, 55)[0].points);
  // A path of three points is too short to carry branches.
  EXPECT_TRUE(lightningBranches({QPointF(0, 0), QPointF(1, 1), QPointF(2, 2)}, bounds, 1).empty());
}

// With a width of 20 the insets cross: the left one is at 12 and the right one at 8. Inner points
// must then all land on 12, while the two ends keep the places given, even outside the bounds.
TEST(LightningPath, ANarrowViewportPinsEveryInnerPointToTheInset) {
  const QRectF bounds = lightningBounds(QSizeF(20, 600));
  const auto path = lightningPath(QPointF(5, 50), QPointF(18, 500), bounds, 7);
  for (std::size_t i = 1; i + 1 < path.size(); ++i) EXPECT_DOUBLE_EQ(path[i].x(), 12);
  EXPECT_EQ(path.front(), QPointF(5, 50));
  for (const auto& b : lightningBranches(path, bounds, 9))
    for (std::size_t i = 1; i < b.points.size(); ++i) EXPECT_DOUBLE_EQ(b.points[i].x(), 12);
  // A degenerate bolt is just its two ends and has no branches.
  const auto dot = lightningPath(QPointF(40, 40), QPointF(40, 40), bounds, 3);
  EXPECT_EQ(dot.size(), 2u);
}

// The length is 10 + 10 + 0 + 10 = 30, so a share of 0.5 is 15 and cuts 5 into the second segment,
// at (10, 5). The repeated point makes a zero-length segment that the cut must get past. Shares
// above 1 give the whole line.
TEST(LightningPrefix, CutsAtAShareOfTheLength) {
  const std::vector<QPointF> pts{{0, 0}, {10, 0}, {10, 10}, {10, 10}, {20, 10}};
  EXPECT_DOUBLE_EQ(polylineLength(pts), 30);
  EXPECT_EQ(lightningPrefix(pts, 0.5), (std::vector<QPointF>{{0, 0}, {10, 0}, {10, 5}}));
  EXPECT_EQ(lightningPrefix(pts, 1), pts);
  EXPECT_EQ(lightningPrefix(pts, 7), pts);
  EXPECT_EQ(lightningPrefix(pts, 0), std::vector<QPointF>{QPointF(0, 0)});
  // A third is 10, exactly on a corner: the corner must not appear twice.
  EXPECT_EQ(lightningPrefix(pts, 1.0 / 3), (std::vector<QPointF>{{0, 0}, {10, 0}}));
  EXPECT_EQ(lightningPrefix({QPointF(1, 1)}, 0.5).size(), 1u);
}

TEST(LightningBolt, GrowsStrikesWithAFlashAndEndsOnItsFifteenthUpdate) {
  fxtest::FakeHostGame game;
  game.camera().setViewportSize(QSizeF(400, 300));
  int strikes = 0, done = 0;
  auto* bolt = spawnLightningBolt(
      game, 5000, QPointF(50, 50), [&] { ++strikes; }, [&] { ++done; }, abilityPalette("electric"),
      7, QPointF(350, 250));
  EXPECT_EQ(bolt->priority(), 7);
  EXPECT_EQ(bolt->reveal(), 0);
  // The bolt leaves the scene during the loop, so it is reached through a ref and not through the
  // raw pointer.
  Component::Ref<LightningBolt> ref(bolt);
  std::vector<double> reveals;
  int flashes = 0;
  for (int i = 1; i <= 15; ++i) {
    game.tick(1.0 / 60);
    if (auto* b = ref.get()) {
      reveals.push_back(b->reveal());
      EXPECT_EQ(b->lastFrame(), i == 14);
    }
    // The flash may still be waiting to be mounted after the tick that adds it, so both lists are
    // searched, and only on the sixth update, when the strike is due.
    for (const auto& c : game.children()) flashes += c->is<LightningFlash>() && i == 6;
    for (const auto& c : game.pendingChildren()) flashes += c->is<LightningFlash>() && i == 6;
    EXPECT_EQ(strikes, i >= 6 ? 1 : 0) << i;
    EXPECT_EQ(done, i >= 15 ? 1 : 0) << i;
  }
  // Fifteen updates leave 14 samples, because the last one removes the bolt. Index 2 is the third
  // update, with half of the path shown.
  ASSERT_EQ(reveals.size(), 14u);
  EXPECT_DOUBLE_EQ(reveals[2], 0.5);
  EXPECT_DOUBLE_EQ(reveals[6], 1);
  EXPECT_EQ(flashes, 1);
  EXPECT_FALSE(ref.get());
  for (int i = 0; i < 3; ++i) game.tick(1.0 / 60);
  for (const auto& c : game.children()) EXPECT_FALSE(c->is<LightningFlash>()) << "gone after 3";
}

TEST(LightningBolt, DrawsOnlyTheRevealedPart) {
  LightningBolt bolt(QRectF(0, 0, 400, 300), QPointF(20, 150), QPointF(380, 150), {}, {},
                     abilityPalette("electric"), 0, 5);
  bolt.onMount();
  EXPECT_EQ(fxtest::drawnPixels(fxtest::renderAlone(bolt, QPointF(0, 0))), 0) << "reveal 0";
  // Three updates reveal half of the bolt, as the test above pins.
  for (int i = 0; i < 3; ++i) bolt.update(0.016);
  const QImage half = fxtest::renderAlone(bolt, QPointF(0, 0));
  int rightmost = 0;
  for (int y = 0; y < half.height(); ++y)
    for (int x = 0; x < half.width(); ++x)
      if (qAlpha(half.pixel(x, y)) > 0) rightmost = std::max(rightmost, x);
  // The bolt runs from x 20 to 380, so half of it ends near 200; the limits leave room for the
  // jagged path.
  EXPECT_GT(rightmost, 120);
  EXPECT_LT(rightmost, 330) << "about half of the path, plus stroke and branch";
}

}  // namespace
}  // namespace grivvet::fx
