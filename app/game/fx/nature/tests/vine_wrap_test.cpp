// Vine wraps on body masks, riding and release; travelling lashes and volleys; beds and caster
// vines. The art comes from the generated asset bundle.
#include <gtest/gtest.h>

#include "canvas/cache_registry.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "fx/edge_glow.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/tests/fx_test_support.h"

namespace grivvet::game {
namespace {

using fxtest::FakeFighter;

// A mask from rows of '#' (solid) and '.' (empty), padded to a square.
std::shared_ptr<fx::GlowMask> maskOf(std::vector<std::string> rows) {
  auto m = std::make_shared<fx::GlowMask>();
  int n = int(rows.size());
  for (const auto& r : rows) n = std::max(n, int(r.size()));
  m->cells = n;
  m->solid.assign(std::size_t(n * n), 0);
  for (int i = 0; i < int(rows.size()); ++i)
    for (int j = 0; j < int(rows[std::size_t(i)].size()); ++j)
      m->solid[std::size_t(i * n + j)] = rows[std::size_t(i)][std::size_t(j)] == '#';
  return m;
}

TEST(VineWrapGeometry, OneCellGivesUnitHoopsEverywhere) {
  auto g = VineWrapGeometry::fromMask(maskOf({"....", "..#.", "....", "...."}));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->top(), 1);
  EXPECT_EQ(g->bottom(), 1);
  EXPECT_EQ(g->spine(), 2.5);
  for (double h : {0.0, 0.5, 1.0}) {
    EXPECT_EQ(g->hoopAt(h).width, 1);
    EXPECT_EQ(g->torsoHoopAt(h).width, 1);
  }
  EXPECT_FALSE(VineWrapGeometry::fromMask(maskOf({"..", ".."})));
}

TEST(VineWrapGeometry, HoopsSpanNeighbourRowsAndClampToTheBody) {
  //            0123456789
  auto g = VineWrapGeometry::fromMask(maskOf({
      "..........",  // 0
      "....##....",  // 1 head
      "...####...",  // 2
      "#########.",  // 3 arms out
      "...####...",  // 4
      "...####...",  // 5
      "...#..#...",  // 6 legs
      "...#..#...",  // 7
      "..........",  // 8
      "..........",  // 9
  }));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->top(), 1);
  EXPECT_EQ(g->bottom(), 7);
  // Row 4 takes rows 3 to 5: the arms widen it.
  const VineWrapHoop arms = g->hoopAtRow(4);
  EXPECT_EQ(arms.width, 9);
  EXPECT_EQ(arms.x, 4.5);
  EXPECT_EQ(arms.y, 4.5);
  // Above the head and below the feet clamp to the top and bottom rows.
  EXPECT_EQ(g->hoopAtRow(-5).y, 1.5);
  EXPECT_EQ(g->hoopAtRow(40).y, 7.5);
  // The torso hoop measures only the run through the spine: arms held out do not widen it.
  const double h3 = (7 - 3) / 6.0;
  EXPECT_EQ(g->rowOf(h3), 3);
  // The median solid column of rows 3 to 6 (the arms count there too), plus a half.
  EXPECT_EQ(g->spine(), 4.5);
  EXPECT_EQ(g->torsoHoopAt(h3).width, 9);  // the spine cell of row 3 is in the arm run
  const double h4 = (7 - 4) / 6.0;
  EXPECT_EQ(g->torsoHoopAt(h4).width, 4);
  EXPECT_EQ(g->torsoHoopAt(h4).x, 4.5);
  // Between the legs the spine column is empty: the whole span over three rows.
  const VineWrapHoop legs = g->torsoHoopAt(0.0);
  EXPECT_EQ(legs.y, 7.5);
  EXPECT_EQ(legs.width, 4);
}

TEST(VineWrapGeometry, CachedWhileTheMaskLives) {
  auto mask = maskOf({"#.", ".."});
  auto a = geometryOf(mask);
  EXPECT_EQ(a, geometryOf(mask));
  EXPECT_EQ(geometryOf(nullptr), nullptr);
}

// The geometry keeps its mask: were the cache to wait for the mask to die, neither ever would.
TEST(VineWrapGeometry, LetsItsMaskGo) {
  auto mask = maskOf({"#.", ".."});
  const std::weak_ptr<const fx::GlowMask> watched = mask;
  auto held = geometryOf(mask);
  mask.reset();
  geometryOf(maskOf({".#", ".."}));
  EXPECT_FALSE(watched.expired()) << "a geometry still in use keeps its mask";
  held.reset();
  geometryOf(maskOf({".#", ".."}));
  EXPECT_TRUE(watched.expired());

  // A battle's end lets go of every entry, the masks the caches held with them.
  auto kept = maskOf({"##", ".."});
  const std::weak_ptr<const fx::GlowMask> keptWatched = kept;
  geometryOf(kept);
  kept.reset();
  CacheRegistry::release(CacheRegistry::Scope::battle);
  EXPECT_TRUE(keptWatched.expired());
}

TEST(VineWrapGeometry, BodyMaskFallsBackToTheFighterBox) {
  FakeFighter f(QPointF(200, 300), QSizeF(100, 160), true);
  // Facing left mirrors x; the bottom row is the floor line.
  EXPECT_EQ(bodyMaskToWorld(&f, 10, 2, 10), QPointF(200 + 0.3 * 100, 300));
  EXPECT_EQ(bodyMaskToWorld(&f, 10, 5, 0), QPointF(200, 140));
  auto g = VineWrapGeometry::fromMask(maskOf({"....", "....", "....", "####"}));
  ASSERT_TRUE(g);
  // Near the feet a wide hoop stays 80 texels above the body's bottom, another name has no lift.
  const QPointF wide = torsoCoilCentre(&f, *g, QStringLiteral("wide"), 0.0);
  EXPECT_DOUBLE_EQ(wide.y(), 300 - 80 * 100.0 / 256);
  const QPointF other = torsoCoilCentre(&f, *g, QStringLiteral("other"), 0.0);
  EXPECT_DOUBLE_EQ(other.y(), 300 - 0.125 * 160);
  EXPECT_DOUBLE_EQ(bodyMaskCellWorld(&f, 10), 10);
  EXPECT_DOUBLE_EQ(bodyMaskRowOf(&f, 10, 220), 5);
}

// --- With the generated art ---------------------------------------------------------------------

class VineArt : public ::testing::Test {
 protected:
  void SetUp() override {
    resetVineLashArt();
    ASSERT_TRUE(loadVineLashArtFromBundle());
    left = game.add(std::make_unique<FakeFighter>(QPointF(300, 500), QSizeF(256, 256)));
    right = game.add(std::make_unique<FakeFighter>(QPointF(900, 500), QSizeF(256, 256), true));
    left->setPriority(10);
    right->setPriority(20);
    game.tick(0);
  }
  void TearDown() override { resetVineLashArt(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) game.tick(1.0 / 60);
  }
  fxtest::FakeHostGame game;
  FakeFighter* left = nullptr;
  FakeFighter* right = nullptr;
};

TEST_F(VineArt, LoadsEverySheetWithDebrisAndLeafTiles) {
  const VineLashArt* art = vineLashArt();
  ASSERT_TRUE(art);
  EXPECT_EQ(art->hoops.size(), 3u);
  EXPECT_EQ(art->hoops[0].name, "narrow");
  ASSERT_TRUE(art->chargeBurst);
  EXPECT_EQ(art->backVines.size(), 3u);
  EXPECT_FALSE(art->runtimeTiles.isNull());
  // The generated description fits its sheets: every bit breaks off inside the sheet's frames.
  for (const VineSheet* s : {&art->travel, &*art->chargeBurst, &art->backVines[2]}) {
    SCOPED_TRACE(s->name.toStdString());
    const auto d = sheetDebrisFor(s->image);
    ASSERT_TRUE(d);
    EXPECT_EQ(int(d->frames.size()), s->frames);
    for (const auto& bit : d->frames.back()) {
      EXPECT_GE(bit.from, 0);
      EXPECT_LT(bit.from, s->frames);
    }
  }
  EXPECT_FALSE(sheetDebrisFor(art->hoops[0].back.image));
}

TEST_F(VineArt, ADebrisFailureKeepsTheArt) {
  resetVineLashArt();
  EXPECT_TRUE(loadVineLashArtFrom(
      [](const QString& k) { return ImageCache::shared().loadNow(k); },
      [](const QString&) { return std::optional<QString>(QStringLiteral("{\"sheets\": 3")); }));
  ASSERT_TRUE(vineLashArt());
  EXPECT_FALSE(sheetDebrisFor(vineLashArt()->travel.image));
  resetVineLashArt();
  EXPECT_FALSE(loadVineLashArtFrom([](const QString&) { return QImage(); },
                                   [](const QString&) { return std::nullopt; }));
  EXPECT_FALSE(vineLashArt());
}

TEST_F(VineArt, WrapWithoutMaskUsesFixedHoopsAndRepeatsTheThird) {
  VineWrapOptions o;
  o.coilHeights = std::vector<double>{0.1, 0.2, 0.3, 0.9};
  o.host = VineHost::caster;
  auto* wrap = spawnVineLashWrap(game, left, o);
  ASSERT_TRUE(wrap);
  ASSERT_EQ(wrap->hoops().size(), 4u);
  EXPECT_EQ(wrap->hoops()[2].back->position().value(), wrap->hoops()[3].back->position().value());
  EXPECT_DOUBLE_EQ(wrap->hoops()[0].back->y(), 500 - 256 * 0.28);
  EXPECT_EQ(wrap->hoops()[1].delay, 0.05);
  EXPECT_EQ(wrap->hoops()[0].back->priority(), 9);
  EXPECT_EQ(wrap->hoops()[0].front->priority(), 11);
}

// The front hoops draw over a nearby fighter standing in front or level with the wrapped one, up
// to one unit below its floor line; further below, the nearby fighter stays in front.
TEST_F(VineArt, WrapFrontRisesOverNearbyFightersUpToOneUnitBelow) {
  const struct {
    double dy;
    int front;
  } rows[] = {{-40, 21}, {0, 21}, {1, 21}, {1.5, 11}, {40, 11}};
  for (const auto& row : rows) {
    right->setPosition(QPointF(320, 500 + row.dy));
    VineWrapOptions o;
    o.nearby = {right};
    auto* wrap = spawnVineLashWrap(game, left, o);
    ASSERT_TRUE(wrap);
    frames(2);
    ASSERT_FALSE(wrap->hoops().empty());
    EXPECT_EQ(wrap->hoops()[0].front->priority(), row.front) << row.dy;
  }
}

TEST_F(VineArt, EmptyCoilListEndsOnFirstUpdate) {
  VineWrapOptions o;
  o.coilHeights = std::vector<double>{};
  auto* wrap = spawnVineLashWrap(game, left, o);
  ASSERT_TRUE(wrap);
  Component::Ref<VineLashWrap> ref(wrap);
  frames(3);
  EXPECT_FALSE(ref);
}

TEST_F(VineArt, ShortHoldStillGrowsFullyThenRetracts) {
  VineWrapOptions o;
  o.seconds = 0.05;
  o.host = VineHost::caster;
  auto* wrap = spawnVineLashWrap(game, left, o);
  Component::Ref<VineLashWrap> ref(wrap);
  frames(2);
  int grown = 0;
  for (int i = 0; i < 30 && ref; ++i) {
    frames(1);
    if (ref && ref->hoops()[0].back && ref->hoops()[0].back->frame() == 11) ++grown;
  }
  EXPECT_GT(grown, 0);
  frames(30);
  EXPECT_FALSE(ref);
}

TEST_F(VineArt, RidingWrapFollowsTheFighterAndReleaseEndsTheHold) {
  VineWrapOptions o;
  o.ride = true;
  o.seconds = 10;
  o.host = VineHost::caster;
  auto* wrap = spawnVineLashWrap(game, left, o);
  frames(2);
  const QPointF before = wrap->hoops()[0].back->position().value();
  frames(1);
  EXPECT_EQ(wrap->hoops()[0].back->position().value(), before) << "a still fighter moves nothing";
  left->setPosition(QPointF(340, 470));
  wrap->syncRide();
  EXPECT_EQ(wrap->hoops()[0].back->position().value(), before + QPointF(40, -30));
  // Release during growth: the hoops finish growing before they retract.
  auto* fresh = spawnVineLashWrap(game, left, o);
  frames(1);
  fresh->release();
  EXPECT_NEAR(fresh->holdEnd(), fresh->elapsed(), 1e-9);
  const double end = fresh->holdEnd();
  fresh->release();
  EXPECT_EQ(fresh->holdEnd(), end);
  frames(4);
  EXPECT_TRUE(fresh->hoops()[0].back);
}

TEST_F(VineArt, CasterLeavesOnlyFromVictimWraps) {
  struct Case {
    VineHost host;
    bool leaves;
  };
  for (const Case c : {Case{VineHost::caster, false}, Case{VineHost::victim, true}}) {
    fxtest::FakeHostGame g;
    auto* f = g.add(std::make_unique<FakeFighter>(QPointF(300, 500), QSizeF(256, 256)));
    g.tick(0);
    VineWrapOptions o;
    o.host = c.host;
    spawnVineLashWrap(g, f, o);
    auto* field = vineLeafFieldOf(g, 320, 1);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->liveCount() > 0, c.leaves);
  }
}

TEST_F(VineArt, HoopArtPicksTheNearestWidthEarlierOnTies) {
  const auto& hoops = vineLashArt()->hoops;
  const double narrow = hoops[0].back.cellSize.width(), medium = hoops[1].back.cellSize.width();
  EXPECT_EQ(pickHoopArt(hoops, 0)->name, "narrow");
  EXPECT_EQ(pickHoopArt(hoops, (narrow + medium) / 2)->name, "narrow");
  EXPECT_EQ(pickHoopArt(hoops, 1e6)->name, "wide");
  EXPECT_EQ(pickHoopArt({}, 10), nullptr);
}

TEST_F(VineArt, TravelStripEndsAtTheReachOrKeepsItsLength) {
  const double W = vineLashArt()->travel.cellSize.width();
  auto* lash = spawnVineLashTravel(game, left, right, 800.0, 0.2);
  ASSERT_TRUE(lash);
  EXPECT_EQ(lash->direction(), 1);
  EXPECT_DOUBLE_EQ(lash->stripRect().right(), 800);
  EXPECT_DOUBLE_EQ(lash->rootX(), 800 - W + 0.14 * W);
  EXPECT_DOUBLE_EQ(lash->tipXAt(23), lash->rootX() + 0.86 * W);
  auto* back = spawnVineLashTravel(game, right, left, std::nullopt, 0);
  EXPECT_EQ(back->direction(), -1);
  EXPECT_DOUBLE_EQ(back->rootX(), 900);
  // A target standing exactly at the caster's x counts as to the right.
  FakeFighter same(QPointF(300, 500), QSizeF(256, 256));
  EXPECT_DOUBLE_EQ(vineLashReachX(left, &same), 300 - 25.6);
}

TEST_F(VineArt, TravelBurstsAtOnceDuringItsDelay) {
  auto* lash = spawnVineLashTravel(game, left, right, std::nullopt, 0.5);
  frames(2);
  EXPECT_EQ(lash->lastFrame(), 0);
  EXPECT_EQ(lash->motesDone(), std::set<int>{0});
  EXPECT_EQ(lash->rootHalf()->frame(), 0);
  frames(40);
  EXPECT_EQ(lash->motesDone(), (std::set<int>{0, 1, 2}));
}

TEST_F(VineArt, VolleyMiddleLashKeepsItsLengthWhenTheTargetIsFar) {
  auto lashes = spawnVineLashVolley(game, left, right);
  ASSERT_EQ(lashes.size(), 3u);
  const double reach = vineLashReachX(left, right);
  EXPECT_DOUBLE_EQ(lashes[0]->stripRect().right(), reach);
  EXPECT_DOUBLE_EQ(lashes[2]->stripRect().right(), reach);
  EXPECT_LT(lashes[1]->stripRect().right(), reach);
  // Near: all three end at the reach.
  right->setPosition(QPointF(420, 500));
  auto near = spawnVineLashVolley(game, left, right);
  for (auto* l : near) EXPECT_DOUBLE_EQ(l->stripRect().right(), vineLashReachX(left, right));
}

TEST_F(VineArt, FootBedLeavesOnlyWhileHolding) {
  struct Case {
    double seconds;
    bool leaves;
  };
  for (const Case c : {Case{0, false}, Case{1, true}}) {
    auto* bed = spawnVineFootBed(game, left, c.seconds);
    ASSERT_TRUE(bed);
    Component::Ref<VineFootBed> ref(bed);
    int thrown = 0;
    for (int i = 0; i < 60 * 3 && ref; ++i) {
      frames(1);
      if (ref) thrown = ref->leavesThrown();
    }
    EXPECT_FALSE(ref);
    EXPECT_EQ(thrown > 0, c.leaves);
    if (c.leaves) {
      EXPECT_GE(thrown, 1);
      EXPECT_LE(thrown, 2);
    }
  }
}

TEST_F(VineArt, BackVinesClampTheirSheetAndTrimToMaxTexels) {
  auto* a = spawnVineCastBackVines(game, left, VineKit(), 100.0, std::nullopt);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->piece()->frameCount(), 4);
  auto* b = spawnVineCastBackVines(game, left, VineKit(), std::nullopt, 7);
  EXPECT_EQ(b->piece()->size(), vineLashArt()->backVines[2].cellSize * 1.0);
}

TEST_F(VineArt, CasterVinesReplaceAndReleaseOnce) {
  auto* first = spawnVineLashCasterVines(game, left, VineKit());
  ASSERT_TRUE(first);
  Component::Ref<VineLashWrap> firstRef(first);
  frames(1);
  auto* second = spawnVineLashCasterVines(game, left, VineKit());
  EXPECT_EQ(casterVinesOf(left), second);
  EXPECT_LT(first->holdEnd(), 60) << "the first wrap was released";
  releaseVineLashCasterVines(game, left, 1);
  EXPECT_EQ(casterVinesOf(left), nullptr);
  EXPECT_LT(second->holdEnd(), 60);
  // Releasing a fighter without caster vines throws nothing.
  auto* field = vineLeafFieldOf(game, 320, 1);
  const int live = field->liveCount();
  releaseVineLashCasterVines(game, right, -1);
  EXPECT_EQ(field->liveCount(), live);
}

TEST_F(VineArt, ChargeBurstSplitsItsVineAndSortsTheFront) {
  ChargeBurstOptions o;
  o.nearby = {right};
  right->setPosition(QPointF(320, 480));  // behind the burst's base
  auto* burst = spawnVineLashChargeBurst(game, left, VineKit(), o);
  ASSERT_TRUE(burst);
  frames(2);
  EXPECT_EQ(burst->back()->priority(), 9);
  EXPECT_EQ(burst->front()->priority(), 21);
  EXPECT_EQ(burst->back()->clipRows, (std::pair{0.0, 0.74}));
  auto* field = vineLeafFieldOf(game, 320, 1);
  EXPECT_EQ(field->liveCount(), 30) << "two integer halves of the kit's burst leaves";
  VineKit odd;
  odd.burstLeafCount = 7;
  spawnVineLashChargeBurst(game, left, odd);
  EXPECT_EQ(field->liveCount(), 36);
}

}  // namespace
}  // namespace grivvet::game
