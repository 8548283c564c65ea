/*
 * Checks the poison glob and the bubble swarms, mostly by ticking a fake host game and reading
 * state back. The glob tests go from parts that need no game, such as grid size, kernels, tones
 * and clipping, to whole lives of charging, flying, splashing and removal. Several expected
 * numbers are the constants of venom_glob.cpp worked through by hand, so a change of tuning there
 * has to be carried over here. The kernel cache and the spare grids are shared by the whole
 * process, so the tests on them release or drop what is kept before they expect an exact count.
 */
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "../../tests/fx_test_support.h"
#include "canvas/cache_registry.h"
#include "fx/poison/poison_bubble_swarm.h"
#include "fx/poison/poison_pool.h"
#include "fx/poison/venom_glob.h"
#include "fx/poison/zeroed_cells.h"

namespace {

using namespace grivvet;
using namespace grivvet::fx;
using fxtest::FakeHostGame;

// The game owns both components and the rig keeps raw pointers, so a test that lets the glob end
// watches it through a Component::Ref instead. A width of 256 makes one texel one scene unit,
// which lets positions and cells be compared directly.
struct GlobRig {
  FakeHostGame game;
  PositionComponent* carrier = nullptr;
  VenomGlob* glob = nullptr;

  explicit GlobRig(VenomGlob::Options o = {}, QPointF to = QPointF(400, 300)) {
    carrier = game.add(std::make_unique<PositionComponent>(QPointF(100, 300), QSizeF(0, 0)));
    glob = game.add(std::make_unique<VenomGlob>(carrier, QPointF(100, 300), to, 256, o));
    game.tick(0);
  }
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) game.tick(dt);
  }
  // A swarm spawned during the latest tick can still be waiting among the pending children, so
  // both lists are counted.
  int swarms() const {
    int n = int(game.childrenOfType<BubbleSwarmComponent>().size());
    for (const auto& c : game.pendingChildren()) n += c->is<BubbleSwarmComponent>();
    return n;
  }
};

TEST(VenomGlob, GridCoversBothEndsWithArcHeadroom) {
  FakeHostGame game;
  VenomGlob::Options o;
  o.arcBoxes = 1;
  // The origin works out to (-160, -592) and the grid to 820 / 2 = 410 columns and 1192 / 2 = 596
  // rows. The one arc box adds 256 texels above the higher end.
  VenomGlob glob(nullptr, QPointF(100, 300), QPointF(400, 200), 512, o);  // texel 2
  EXPECT_EQ(glob.gridOrigin(), QPointF(100 - 260, 200 - (256 + 140) * 2));
  EXPECT_EQ(glob.columns(), int(std::ceil((400 + 260 - (100 - 260)) / 2.0)));
  EXPECT_EQ(glob.rows(), int(std::ceil((300 + 300 - (200 - 792)) / 2.0)));
  EXPECT_EQ(glob.priority(), 100);
}

TEST(VenomGlob, KernelsAreRoundStampsKeyedByQuarterTexel) {
  const auto& k = venom_glob::kernelFor(2.0);
  EXPECT_EQ(&k, &venom_glob::kernelFor(2.1)) << "round(8.4) = 8 shares the key of 2.0";
  EXPECT_EQ(k.half, 4);  // ceil(3.2)
  const int side = 2 * k.half + 1;
  EXPECT_FLOAT_EQ(k.weights[std::size_t(k.half) * side + k.half], 1.f);
  // d = 1 - (i^2 + j^2) / 10.24; row 3 reaches |j| = 1 (d = 0.0234), row 4 none (16 > 10.24).
  EXPECT_EQ(k.span[std::size_t(k.half + 3)], 1);
  EXPECT_EQ(k.span[0], -1);
  // In the middle row j = 3 still gives d = 1 - 9 / 10.24 = 0.12, while j = 4 falls outside.
  EXPECT_EQ(k.span[std::size_t(k.half)], 3);
  EXPECT_DOUBLE_EQ(venom_glob::easeOutBack(0), 0);
  EXPECT_DOUBLE_EQ(venom_glob::easeOutBack(1), 1);
  // With d = -0.3 the curve gives 1 - 0.0648 + 0.126 = 1.061, past its end value of 1.
  EXPECT_GT(venom_glob::easeOutBack(0.7), 1.05);
}

// Globs of many sizes over many battles would otherwise keep every kernel they ever stamped.
TEST(VenomGlob, KernelsGoWithTheBattleAndComeBackTheSame) {
  // A copy, because the release below clears the map and would leave a reference to the kernel
  // dangling.
  const std::vector<float> before = venom_glob::kernelFor(6.0).weights;
  EXPECT_GE(CacheRegistry::bytesOf("venom glob kernels"), before.size() * sizeof(float));
  CacheRegistry::release(CacheRegistry::Scope::battle);
  EXPECT_EQ(CacheRegistry::bytesOf("venom glob kernels"), 0u);
  EXPECT_EQ(venom_glob::kernelFor(6.0).weights, before);
}

TEST(VenomGlob, TonesFollowTheFieldWithNoiseAndSplatsClipToTheGrid) {
  struct Row {
    double f;
    int lo, hi;
  };
  // The noise moves f by at most 0.08 either way.
  const Row rows[] = {{0.41, -1, -1}, {0.45, 1, 1}, {0.7, 1, 3}, {1.0, 3, 5},
                      {1.4, 5, 6},    {1.9, 6, 7},  {3.0, 7, 7}};
  // Columns three apart sample different noise, so the bounds are tried on several shifts of the
  // same field value.
  for (const Row& r : rows)
    for (int c = 0; c < 40; c += 3) {
      const int t = VenomGlob::toneOf(r.f, c, 11, 0.4);
      EXPECT_GE(t, r.lo) << r.f;
      EXPECT_LE(t, r.hi) << r.f;
    }
  VenomGlob glob(nullptr, QPointF(0, 0), QPointF(0, 0), 256, {});
  // The kernel reaches 10 cells, so from (-3, -3) it covers cell (0, 0) with d = 1 - 18 / 92.16 =
  // 0.80 but stops well short of (20, 20).
  glob.splat(-3, -3, 6);  // mostly outside the top-left corner
  glob.splat(1, 1, 0.5);  // too small: nothing
  EXPECT_GT(glob.fieldAt(0, 0), 0.f);
  EXPECT_EQ(glob.fieldAt(20, 20), 0.f);
}

// A glob's grid goes to the next glob when it goes: that one must start empty.
TEST(VenomGlob, AGlobMadeAfterOneHasGoneStartsEmpty) {
  zeroed_cells::dropSpares();
  {
    GlobRig rig;
    rig.frames(20);
    rig.glob->splashAt(QPointF(300, 250));
    // Three frames make 0.05 s, enough for one redraw after the splash, so the glob goes while its
    // grid still holds drops.
    rig.frames(3);
    ASSERT_GT(rig.glob->runs().vertexCount(), 0);
  }
  EXPECT_EQ(zeroed_cells::spareCount(), 1u);
  // The same ends and width give a grid of the same size, which is what lets the spare one be
  // taken.
  VenomGlob next(nullptr, QPointF(100, 300), QPointF(400, 300), 256, {});
  EXPECT_EQ(zeroed_cells::spareCount(), 0u) << "the grid handed on";
  int wet = 0;
  for (int r = 0; r < next.rows(); ++r)
    for (int c = 0; c < next.columns(); ++c) wet += next.fieldAt(c, r) != 0.f;
  EXPECT_EQ(wet, 0);
}

TEST(VenomGlob, ChargingSwellsWithOvershootGathersAndDrips) {
  VenomGlob::Options o;
  o.charge = true;
  o.chargeScale = 1.5;
  o.growSeconds = 0.5;
  GlobRig rig(o);
  // Growth is at 0.3 / 0.5 = 0.6, where the ease gives 1.07, and 36 motes a second have made about
  // 10. None has died yet, as they live at least 0.45 s.
  rig.frames(18);  // 0.3 s
  EXPECT_GT(rig.glob->radius(), 1.5 * 20.8) << "overshoots before settling";
  EXPECT_GT(rig.glob->gathers().size(), 5u);
  for (const auto& g : rig.glob->gathers()) {
    // The y axis points down, so these angles put the starting points of the motes below the glob.
    EXPECT_GE(g.angle, 0.2 * M_PI - 1e-9);
    EXPECT_LE(g.angle, 0.8 * M_PI);
    EXPECT_TRUE(g.kind == 0 || g.kind == 1 || g.kind == 2 || g.kind == 4);
  }
  // At 0.8 s in all, growth has stopped at 1. The first drip lives 0.5 s and a second has followed
  // at about 0.77 s, so the list can't be empty here.
  rig.frames(30);
  EXPECT_NEAR(rig.glob->radius(), 1.5 * 20.8, 1e-9);
  EXPECT_FALSE(rig.glob->drops().empty()) << "a drip fell at 0.38 s";
  EXPECT_GT(rig.glob->runs().vertexCount(), 0);
}

TEST(VenomGlob, WhatEndsAGlobDependsOnChargeArrivalAndCarrier) {
  struct Case {
    const char* name;
    bool charge, releaseFirst, splashOnArrival, moveToTarget, removeCarrier;
    bool splashes, removedAtOnce;
  };
  // A charging glob just disappears with its carrier, while one that is released or flying
  // splashes where it last was. Arrival matters only with splashOnArrival set; without it the glob
  // goes on following a carrier that stands on the target.
  const Case cases[] = {
      {"charging, carrier removed", true, false, true, false, true, false, true},
      {"released, carrier removed", true, true, true, false, true, true, false},
      {"flying, arrives", false, false, true, true, false, true, false},
      {"no splash on arrival, arrives", false, false, false, true, false, false, false},
      {"no splash on arrival, carrier removed", false, false, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    VenomGlob::Options o;
    o.charge = c.charge;
    o.splashOnArrival = c.splashOnArrival;
    GlobRig rig(o);
    Component::Ref<VenomGlob> glob(rig.glob);
    // The glob has to have followed its carrier at least once before arrival or a lost carrier can
    // end it.
    rig.frames(3);
    if (c.releaseFirst) rig.glob->release();
    if (c.moveToTarget) rig.carrier->setPosition(QPointF(400, 300));
    if (c.removeCarrier) rig.carrier->removeFromParent();
    rig.frames(2);
    if (c.removedAtOnce) {
      // The glob is gone, so rig.glob must not be used past this point.
      EXPECT_FALSE(glob) << c.name;
      continue;
    }
    ASSERT_TRUE(glob) << c.name;
    EXPECT_EQ(glob->splashed(), c.splashes) << c.name;
    if (c.splashes) {
      EXPECT_EQ(rig.swarms(), 1) << c.name;
      if (c.moveToTarget) {
        EXPECT_EQ(glob->bodyCell(), QPointF(300 / 1.0 + 130, 140)) << c.name;
      }
    }
  }
}

TEST(VenomGlob, SplashAtThrowsSixtyEightDropsOnceAndEndsAfterThem) {
  GlobRig rig;
  Component::Ref<VenomGlob> glob(rig.glob);
  ASSERT_EQ(rig.glob->radius(), 0);
  rig.glob->splashAt(QPointF(250, 280));
  EXPECT_EQ(rig.glob->radius(), 26) << "an ungrown glob splashes at 26 texels";
  // 46 thrown upwards, 16 sideways and 6 heavy ones make 68.
  EXPECT_EQ(rig.glob->drops().size(), 68u);
  EXPECT_GT(rig.glob->runs().vertexCount(), 0) << "the drops show at once";
  rig.glob->splashAt(QPointF(0, 0));
  EXPECT_EQ(rig.glob->drops().size(), 68u) << "never twice";
  EXPECT_EQ(rig.glob->bodyCell(), QPointF(250 - 100 + 130, 280 - 300 + 140));

  // After a splash the drops age in steps of at least 1/24 s, which at these ticks means 0.05 s
  // every third tick. The upper limit leaves one such step beyond the longest life. The bound on t
  // ends the loop if the glob never goes.
  double t = 0;
  while (glob && t < 3) {
    rig.game.tick(1.0 / 60);
    t += 1.0 / 60;
  }
  EXPECT_FALSE(glob);
  EXPECT_GE(t, 0.3);
  EXPECT_LE(t, 0.95) << "drops live at most 0.9 s";
}

TEST(VenomGlob, FlyingGlobReachesFullSizeWithinGrowSecondsAndShedsDrops) {
  VenomGlob::Options o;
  o.growSeconds = 0.12;
  o.splashOnArrival = false;
  GlobRig rig(o);
  // Nine frames last 0.15 s, past the 0.12 s of growth, and leave time for drops at 0.05 s
  // intervals. The carrier has to move, since the trail is laid against its velocity.
  for (int i = 0; i < 9; ++i) {
    rig.carrier->setPosition(QPointF(rig.carrier->x() + 8, rig.carrier->y()));
    rig.game.tick(1.0 / 60);
  }
  EXPECT_NEAR(rig.glob->radius(), 26, 1e-9);
  EXPECT_FALSE(rig.glob->drops().empty());
}

// --- Bubbles
// ---------------------------------------------------------------------------------------

BubbleSwarmShape testShape(int count = 20) {
  // The swarm tests repeat some of these numbers as limits (sizes 8 to 20, delays up to 0.05,
  // spread 0.06), so they change together.
  BubbleSwarmShape s;
  s.count = count;
  s.burstMin = 0.5;
  s.burstMax = 1.5;
  s.riseMin = 0.1;
  s.riseMax = 0.2;
  s.lifeMin = 0.8;
  s.lifeMax = 1.5;
  s.wobble = 0.03;
  s.wobbleFreq = 1.2;
  s.drift = 0.03;
  s.sizeMin = 8;
  s.sizeMax = 20;
  s.growth = 0.25;
  s.delaySpread = 0.05;
  s.spread = 0.06;
  return s;
}

TEST(BubbleSprites, FramesRowsAndPlacement) {
  const BubbleSwarmShape shape = testShape();
  poison_bubble_swarm::Bubble b;
  b.delay = 0.1;
  b.life = 1;
  b.size = 14;  // the middle of 8..20: row entry round(1.5) = 2 -> row 1
  b.rise = 0.2;
  b.burstX = 1;
  b.phase = 0;
  EXPECT_FALSE(bubbleSpriteAt(b, shape, 0.05)) << "before its delay";
  EXPECT_FALSE(bubbleSpriteAt(b, shape, 1.1)) << "at its life";
  struct Row {
    double t;
    int frame;
  };
  // Times count from the start of the swarm, and this bubble begins at 0.1. Half a second into its
  // life the frame is back at 0; at 0.9 and 0.95 of its life it shows 4 and 5.
  const Row rows[] = {{0.1, 0}, {0.1 + 0.125, 1}, {0.1 + 0.5, 0}, {1.1 - 0.1, 4}, {1.1 - 0.05, 5}};
  for (const Row& r : rows) EXPECT_EQ(bubbleSpriteAt(b, shape, r.t)->frame, r.frame) << r.t;
  EXPECT_EQ(bubbleSpriteAt(b, shape, 0.5)->row, 1);
  // The bubble is 0.5 s old here: the burst has slowed to a travel of 0.184, the rise is 0.1
  // upwards (negative y) and the size has grown from 14 to 15.75.
  const auto s = *bubbleSpriteAt(b, shape, 0.6);
  EXPECT_NEAR(s.x, (1 - std::exp(-2.5)) / 5, 1e-9);
  EXPECT_NEAR(s.y, -0.2 * 0.5, 1e-9);
  EXPECT_NEAR(s.size, 14 * (1 + 0.25 * 0.5), 1e-9);
  BubbleSwarmShape same = shape;
  // Equal limits leave no size range to place the bubble in, so the row has to come from a fixed
  // choice.
  same.sizeMax = same.sizeMin;
  b.size = 8;
  EXPECT_EQ(bubbleSpriteAt(b, same, 0.5)->row, 3) << "one size: the smallest row";
}

TEST(BubbleSwarm, SplitsIntoBackSwarmAndEndsAfterItsLastBubble) {
  FakeHostGame game;
  auto front = spawnPoisonBubbleSwarm(game, QPointF(10, 20), 5, testShape(26), 100);
  ASSERT_EQ(front.size(), 1u);
  EXPECT_EQ(front[0]->bubbles().size(), 26u);
  auto both = spawnPoisonBubbleSwarm(game, QPointF(10, 20), 5, testShape(26), 100, 2);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]->priority(), 2) << "the back swarm first";
  EXPECT_EQ(both[0]->bubbles().size(), 10u);
  EXPECT_EQ(both[1]->priority(), 5);
  EXPECT_EQ(both[1]->bubbles().size(), 16u);
  EXPECT_EQ(spawnPoisonBubbleSwarm(game, QPointF(0, 0), 5, testShape(1), 100, 2).size(), 1u)
      << "a single bubble puts none behind";
  EXPECT_NE(both[1]->bubbles()[0].x0, front[0]->bubbles()[0].x0) << "no fixed seed";
  for (const auto& b : both[1]->bubbles()) {
    EXPECT_LE(std::abs(b.x0), 0.06);
    // The swarm starts flat: its vertical spread is 0.3 of the horizontal one.
    EXPECT_LE(std::abs(b.y0), 0.3 * 0.06 + 1e-12);
    EXPECT_GE(b.size, 8);
    EXPECT_LE(b.size, 20);
    EXPECT_LE(b.delay, 0.05);
  }
  Component::Ref<BubbleSwarmComponent> swarm(front[0]);
  const double end = front[0]->endTime();
  game.tick(0);
  double t = 0;
  while (swarm && t < 5) {
    game.tick(0.01);
    t += 0.01;
  }
  // The removal shows only after a whole tick, so t may pass the end by one step of 0.01.
  EXPECT_NEAR(t, end, 0.011);
}

// VenomGlob::render relies on the null image: it then draws the glob without its motes.
TEST(BubbleSprites, TheSheetIsOnlyReadFromTheCache) {
  FakeHostGame game;
  EXPECT_TRUE(poisonBubbleSheet(game).isNull());
  EXPECT_TRUE(poisonBubbleSheet(game).isNull()) << "asking again never loads it";
}

}  // namespace
