#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "../../tests/fx_test_support.h"
#include "components/ellipse_shadow.h"
#include "fx/poison/poison_pool.h"

namespace {

using namespace grivvet;
using namespace grivvet::fx;
using fxtest::FakeFighter;
using fxtest::FakeHostGame;

// A fighter with a floor shadow the pool can darken under.
class ShadowedFighter : public FakeFighter {
 public:
  ShadowedFighter(QPointF feet, QSizeF size) : FakeFighter(feet, size) {
    shadow = add(std::make_unique<game::EllipseShadow>(QPointF(size.width() / 2, size.height()),
                                                       QSizeF(size.width() * 0.8, 20)));
  }
  PositionComponent* shadowComponent() const override { return shadow; }
  game::EllipseShadow* shadow;
};

std::unique_ptr<PoisonPool> standalonePool(double width = 256, double size = 0) {
  return std::make_unique<PoisonPool>([] { return true; }, QPointF(0, 0),
                                      [] { return std::vector<PositionComponent*>{}; }, size,
                                      width);
}

poison_pool::Blob blobAt(double x, double y, double r) {
  poison_pool::Blob b;
  b.x = x;
  b.y = y;
  b.r = r;
  b.targetR = r;
  b.phase = 0;  // no wobble at age 0
  return b;
}

TEST(PoisonPool, GridIsSizedOnceFromSpanAndTexel) {
  struct Row {
    const char* name;
    double fighterWidth;
    int columns, rows;
  };
  // scale 0.52 W, size 8 W, width = scale x 1.5 / 1.24.
  const Row rows[] = {
      {"250-wide fighter", 250, 3643, 992},
      {"140-wide fighter", 140, 3643, 992},  // the grid is in texels: it does not scale with W
  };
  for (const Row& r : rows) {
    const double scale = 0.52 * r.fighterWidth;
    auto pool = std::make_unique<PoisonPool>([] { return true; }, QPointF(500, 400),
                                             [] { return std::vector<PositionComponent*>{}; },
                                             8 * r.fighterWidth, scale * 1.5 / 1.24);
    EXPECT_EQ(pool->columns(), r.columns) << r.name;
    EXPECT_EQ(pool->rows(), r.rows) << r.name;
    EXPECT_NEAR(pool->gridOrigin().x(), 500 - r.columns / 2.0 * pool->texel(), 1e-9) << r.name;
    EXPECT_NEAR(pool->gridOrigin().y(), 400 - r.rows / 2.0 * pool->texel(), 1e-9) << r.name;
    EXPECT_EQ(pool->rowLo(0), r.columns) << r.name;
    EXPECT_EQ(pool->rowHi(r.rows - 1), -1) << r.name;
    EXPECT_EQ(pool->priority(), -3);
  }
  // A span smaller than the fixed margin still gets the least half width of 193.2896 texels.
  auto tiny = standalonePool(256, 0);
  EXPECT_EQ(tiny->columns(), 387);
  EXPECT_EQ(tiny->rows(), 113);
}

TEST(PoisonPool, PourAtThrowsHeavyThenSplashDropsInTheirRanges) {
  auto pool = standalonePool();
  auto spot = std::make_shared<poison_pool::Spot>(poison_pool::Spot{[] { return true; }, 1.5});
  pool->pourAt(spot, 10, -20, 0);  // a height of 0 still falls from 10 texels
  ASSERT_EQ(pool->drops().size(), 36u);
  struct Range {
    double jitter, zLo, zHi, sLo, sHi, vzLo, vzHi, rLo, rHi, gLo, gHi;
  };
  const Range heavy{12, 5.5, 9.0, 10, 36, -500, -300, 12, 20, 3.4, 4.8};
  const Range splash{10, 8.0, 11.0, 70, 220, -40, 160, 2.5, 6.0, 2.2, 3.4};
  for (std::size_t i = 0; i < 36; ++i) {
    const auto& d = pool->drops()[i];
    const Range& r = i < 14 ? heavy : splash;
    EXPECT_EQ(d.spot, spot);
    EXPECT_EQ(d.originX, 10);
    EXPECT_EQ(d.originY, -20);
    EXPECT_LE(std::abs(d.x - 10), r.jitter) << i;
    EXPECT_LE(std::abs(d.y + 20), r.jitter) << i;
    EXPECT_GE(d.z, r.zLo - 1e-9) << i;
    EXPECT_LE(d.z, r.zHi) << i;
    const double speed = std::hypot(d.vx, d.vy);
    EXPECT_GE(speed, r.sLo - 1e-9) << i;
    EXPECT_LE(speed, r.sHi) << i;
    EXPECT_GE(d.vz, r.vzLo) << i;
    EXPECT_LE(d.vz, r.vzHi) << i;
    EXPECT_GE(d.landR, r.rLo) << i;
    EXPECT_LE(d.landR, r.rHi) << i;
    EXPECT_GE(d.spread, r.gLo) << i;
    EXPECT_LE(d.spread, r.gHi) << i;
  }
}

TEST(PoisonPool, AddSpotPoursInPoolUnitsWithDropHeight) {
  auto pool = standalonePool(512);  // texel 2
  pool->addSpot(
      QPointF(20, 5.4), [] { return true; }, 60, 1.25);
  const auto& d = pool->drops().front();
  EXPECT_NEAR(d.originX, 10, 1e-9);
  EXPECT_NEAR(d.originY, 10, 1e-9);  // 5.4 / 2 / 0.27
  EXPECT_GE(d.z, 0.55 * 30 - 1e-9);  // 60 scene units are 30 texels
  EXPECT_EQ(d.spot->radiusMul, 1.25);
}

// --- Joining
// ---------------------------------------------------------------------------------------

struct JoinRig {
  FakeHostGame game;
  Component other;
  bool firstAlive = true;
  JoinRig() { game.tick(0); }
  PoisonPoolField* join(Component& parent, double x, std::function<bool()> alive,
                        double spotScale = 1, double y = 300) {
    PoisonPoolField::JoinOptions o;
    o.alive = std::move(alive);
    o.spotScale = spotScale;
    return PoisonPoolField::join(parent, QPointF(x, y), {QPointF(x, y)}, 0.52 * 100, 800, o);
  }
};

TEST(PoisonPoolField, JoinsTheLastLiveFieldOfTheSameParentWithinHalfItsSpanAcross) {
  JoinRig rig;
  PoisonPoolField* first = rig.join(rig.game, 100, [&] { return rig.firstAlive; });
  PoisonPool* pool = first->pool();
  ASSERT_NE(pool, nullptr);

  struct Case {
    const char* name;
    double x, y;
    bool sameField;
  };
  const Case cases[] = {
      {"inside half the span", 100 + 399, 300, true},
      {"on the edge", 100 - 400, 300, true},
      {"depth never matters", 110, 900, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rig.join(
                  rig.game, c.x, [] { return true; }, 1, c.y),
              first)
        << c.name;
  }
  EXPECT_EQ(first->aliveTestCount(), 4);
  EXPECT_EQ(pool->drops().size(), 4u * 36);

  PoisonPoolField* other = rig.join(rig.other, 100, [] { return true; });
  EXPECT_NE(other, first) << "another parent starts its own field";
  PoisonPoolField* far = rig.join(rig.game, 100 + 401, [] { return true; });
  EXPECT_NE(far, first);
  EXPECT_NE(far, other);
  // Only the last field takes spots: near the first centre a third one starts.
  PoisonPoolField* third = rig.join(rig.game, 100, [] { return true; });
  EXPECT_NE(third, first);
  EXPECT_NE(third, far);
  EXPECT_EQ(pool->drops().size(), 4u * 36) << "the first pool goes on by itself";
}

TEST(PoisonPoolField, AFieldWhoseTestsAllFailIsNotReused) {
  JoinRig rig;
  bool alive = true;
  PoisonPoolField* first = rig.join(rig.game, 100, [&] { return alive; });
  EXPECT_TRUE(first->isLive());
  alive = false;
  EXPECT_FALSE(first->isLive());
  PoisonPoolField* next = rig.join(rig.game, 100, [] { return true; });
  EXPECT_NE(next, first);
  EXPECT_EQ(PoisonPoolField::last(), next);
}

TEST(PoisonPoolField, SpotsCarryTheirJoinsScaleAndTest) {
  JoinRig rig;
  PoisonPoolField* f = rig.join(
      rig.game, 100, [] { return true; }, 1.5);
  rig.join(
      rig.game, 120, [] { return true; }, 0.75);
  const auto& drops = f->pool()->drops();
  ASSERT_EQ(drops.size(), 72u);
  EXPECT_EQ(drops.front().spot->radiusMul, 1.5);
  EXPECT_EQ(drops.back().spot->radiusMul, 0.75);
}

TEST(PoisonPoolField, AliveFallsBackToTheMemberThenToNever) {
  JoinRig rig;
  auto* member = rig.game.add(std::make_unique<Component>());
  PoisonPoolField::JoinOptions o;
  o.member = member;
  PoisonPoolField* f = PoisonPoolField::join(rig.game, QPointF(0, 0), {QPointF(0, 0)}, 52, 800, o);
  auto test = f->pool()->drops().front().spot->alive;
  EXPECT_TRUE(test()) << "loading counts as alive";
  rig.game.tick(0);
  EXPECT_TRUE(test()) << "mounted";
  member->removeFromParent();
  EXPECT_FALSE(test()) << "gone";

  PoisonPoolField* never =
      PoisonPoolField::join(rig.game, QPointF(0, 0), {QPointF(0, 0)}, 52, 800, {});
  EXPECT_FALSE(never->pool()->drops().back().spot->alive());
  EXPECT_FALSE(never->isLive());
  // An empty spot list still appends its test (here to a new field: the last one is not live).
  PoisonPoolField* empty = PoisonPoolField::join(rig.game, QPointF(0, 0), {}, 52, 800, {});
  EXPECT_NE(empty, never);
  EXPECT_EQ(empty->aliveTestCount(), 1);
  EXPECT_TRUE(empty->pool()->drops().empty());
}

TEST(PoisonPoolField, TheLastFieldGoesWithItsScene) {
  {
    JoinRig rig;
    rig.join(rig.game, 0, [] { return true; });
    EXPECT_NE(PoisonPoolField::last(), nullptr);
  }
  EXPECT_EQ(PoisonPoolField::last(), nullptr);
}

// --- Simulation and schedule
// -----------------------------------------------------------------------

TEST(PoisonPool, ADeadJoinExitsAfterTheGraceAndTheDrain) {
  FakeHostGame game;
  PoisonPoolField::join(game, QPointF(0, 0), {QPointF(0, 0)}, 52, 800, {});
  PoisonPool* pool = PoisonPoolField::last()->pool();
  Component::Ref<PoisonPool> ref(pool);
  double t = 0;
  std::optional<double> exitAt;
  while (ref && t < 5) {
    game.tick(1.0 / 60);
    t += 1.0 / 60;
    if (ref && !exitAt) exitAt = ref->exitAt();
  }
  ASSERT_TRUE(exitAt.has_value());
  EXPECT_NEAR(*exitAt, 1.2, 0.02);
  EXPECT_NEAR(t, 2.6, 0.05);
}

TEST(PoisonPool, ResolvesAtOnceThenThirtyThenTwelveTimesASecond) {
  FakeHostGame game;
  auto* pool = game.add(standalonePool(256, 400));
  game.tick(0);
  pool->addSpot(QPointF(0, 0), [] { return true; });
  pool->update(1.0 / 60);
  EXPECT_EQ(pool->resolveCount(), 1) << "the first update resolves";
  int before = pool->resolveCount();
  for (int i = 0; i < 60; ++i) pool->update(1.0 / 60);  // drops in flight, age < 1.4
  EXPECT_NEAR(pool->resolveCount() - before, 30, 1);
  for (int i = 0; i < 120; ++i) pool->update(1.0 / 60);
  ASSERT_TRUE(pool->drops().empty());
  ASSERT_GT(pool->age(), 1.4);
  before = pool->resolveCount();
  for (int i = 0; i < 120; ++i) pool->update(1.0 / 60);
  // 12 a second (a frame more when the clock's sum rounds just below 1/12).
  EXPECT_GE(pool->resolveCount() - before, 20);
  EXPECT_LE(pool->resolveCount() - before, 24);
  EXPECT_FALSE(pool->exitAt().has_value()) << "a live join keeps the pool";
}

TEST(PoisonPool, LandingAndBlobsStayWithinTheirSpotsReach) {
  auto pool = standalonePool();
  auto spot = std::make_shared<poison_pool::Spot>(poison_pool::Spot{[] { return true; }, 1});
  poison_pool::Drop far;
  far.spot = spot;
  far.x = 300;
  far.z = 0;
  far.landR = 10;
  far.spread = 2;
  pool->drops().push_back(far);
  pool->simulate(0);
  ASSERT_EQ(pool->blobs().size(), 1u);
  // Landed on the 146.0224 circle.
  EXPECT_NEAR(pool->blobs()[0].x, 146.0224, 1e-6);
  EXPECT_NEAR(pool->blobs()[0].r, 8, 1e-9);
  EXPECT_NEAR(pool->blobs()[0].targetR, 20, 1e-9);

  // A blob pushed past 158.72 - 0.6 r is put back and loses half its speed.
  auto& b = pool->blobs()[0];
  b.x = 200;
  b.y = 0;
  b.vx = 0;
  b.vy = 100;
  b.r = b.targetR;
  pool->simulate(0);
  EXPECT_NEAR(b.x, 158.72 - 0.6 * 20, 1e-9);
  EXPECT_NEAR(b.vy, 50, 1e-9);

  // So large that its limit is not positive: not held back.
  b.r = b.targetR = 300;
  b.x = 400;
  b.vx = b.vy = 0;
  pool->simulate(0);
  EXPECT_EQ(b.x, 400);
}

TEST(PoisonPool, BlobsOfDeadSpotsDrainAndVanish) {
  auto pool = standalonePool();
  bool alive = true;
  auto spot = std::make_shared<poison_pool::Spot>(poison_pool::Spot{[&] { return alive; }, 1});
  auto b = blobAt(0, 0, 10);
  b.spot = spot;
  b.targetR = 20;
  pool->blobs().push_back(b);
  pool->simulate(0.1);
  EXPECT_GT(pool->blobs()[0].r, 10) << "a live spot grows towards its target";
  alive = false;
  const double r = pool->blobs()[0].r;
  pool->simulate(0.1);
  EXPECT_NEAR(pool->blobs()[0].r, r - 20 * 0.1 / 1.4, 1e-9);
  for (int i = 0; i < 30; ++i) pool->simulate(0.1);
  EXPECT_TRUE(pool->blobs().empty());
}

TEST(PoisonPool, DomesNeedLiquidAndPopIntoRingsAndMaybeRisers) {
  auto pool = standalonePool();
  pool->pulse();
  EXPECT_EQ(pool->pulseLevel(), 1);
  EXPECT_TRUE(pool->domes().empty()) << "an empty mesh takes no domes";

  pool->blobs().push_back(blobAt(0, 0, 40));
  pool->resolve(0);
  ASSERT_GT(pool->runs().vertexCount(), 0);
  pool->setRandomSeed(7);
  for (int i = 0; i < 100; ++i) pool->spawnDome();
  EXPECT_GT(pool->domes().size(), 0u);
  for (const auto& d : pool->domes()) {
    EXPECT_NE(pool->colorAt(int(d.column), int(d.row)), 0u) << "only on liquid";
    const double dx = d.column - pool->columns() / 2.0, dy = (d.row - pool->rows() / 2.0) / 0.27;
    EXPECT_LE(dx * dx + dy * dy, 15115.22304);
    EXPECT_GE(d.life, 0.45);
    EXPECT_LT(d.life, 0.9);
    EXPECT_GE(d.r, 2.5);
    EXPECT_LT(d.r, 6.0);
  }
  // Small domes never rise; large ones do about 55 % of the time.
  pool->domes().clear();
  for (int i = 0; i < 400; ++i) pool->domes().push_back({10, 10, 0.1, i % 2 ? 3.0 : 5.0, 0.2});
  pool->simulate(0.001);
  EXPECT_EQ(pool->rings().size(), 400u);
  EXPECT_GT(pool->risers().size(), 80u);
  EXPECT_LT(pool->risers().size(), 140u);
}

// --- Raster
// ----------------------------------------------------------------------------------------

TEST(PoisonNoise, SeedsThatShareALatticeSlotKeepTheirOwnLattices) {
  // 16 apart: the same home slot. Each must read its own values whichever was built first.
  auto rowOf = [](int seed) {
    std::vector<float> out;
    for (int c = 0; c < 64; ++c) out.push_back(poisonLatticeAt(seed, c, 9));
    return out;
  };
  const std::vector<float> first = rowOf(1);
  const std::vector<float> neighbour = rowOf(17);
  EXPECT_NE(first, neighbour);
  EXPECT_EQ(rowOf(1), first);
  EXPECT_NE(rowOf(33), first);
  EXPECT_EQ(rowOf(17), neighbour);
  EXPECT_NE(poisonNoise(1, 3.5, 4.25), poisonNoise(17, 3.5, 4.25));
}

TEST(PoisonNoise, ARowGivesTheNoiseOfEachPointOnIt) {
  // Rows and columns across lattice cells, wrapping past 256 and below 0.
  for (const int seed : {3, 7})
    for (const double y : {0.0, 4.25, 63.8, 255.5, 300.1, -2.75}) {
      const PoisonNoiseRow row(seed, y);
      for (double x = -9.3; x < 270; x += 1.37)
        ASSERT_EQ(row.at(x), poisonNoise(seed, x, y)) << seed << " " << x << "," << y;
    }
}

TEST(PoisonPoolRaster, ThresholdsAndShoreBeforeTheOtherRules) {
  // t = 0.3 before the exit: below 0.2 never, above 0.41 always, between by the seed-3 noise.
  for (int c = 0; c < 200; c += 7) {
    EXPECT_EQ(PoisonPool::baseTone(0.199, c, 30, 0, 2, 0), -1);
    EXPECT_GE(PoisonPool::baseTone(0.4101, c, 30, 0, 2, 0), 0);
    const double t = 0.3 + (poisonNoise(3, c / 10.0 + 0.5, 30 / 0.27 / 10) - 0.5) * 0.22;
    EXPECT_EQ(PoisonPool::baseTone(0.3, c, 30, 0, 2, 0) >= 0, 0.3 >= t) << c;
    // Depth below 0.06: tone 0; below 0.16: at most tone 2 (within the noise band, where the
    // threshold is the noisy one).
    const double tn = 0.3 + (poisonNoise(3, c / 10.0, 30 / 0.27 / 10) - 0.5) * 0.22;
    if (tn + 0.55 * 0.15 <= 0.41) {
      EXPECT_EQ(PoisonPool::baseTone(tn + 0.55 * 0.05, c, 30, 0, 0, 1), 0) << c;
      EXPECT_LE(PoisonPool::baseTone(tn + 0.55 * 0.15, c, 30, 0, 0, 1), 2) << c;
      EXPECT_GE(PoisonPool::baseTone(tn + 0.55 * 0.15, c, 30, 0, 0, 1), 0) << c;
    }
  }
  // The exit raises the threshold to 1.4 at its end.
  EXPECT_EQ(PoisonPool::baseTone(1.29, 5, 5, 1, 5, 0), -1);
  EXPECT_LE(PoisonPool::baseTone(3.0, 5, 5, 1, 5, 0), 2) << "every tone drops by 4.8 steps";
}

TEST(PoisonPoolRaster, DomesRingsAndShadowsChangeTones) {
  FakeHostGame game;
  auto* fighter = game.add(std::make_unique<ShadowedFighter>(QPointF(0, 0), QSizeF(100, 100)));
  std::vector<PositionComponent*> fighters{fighter};
  auto pool = std::make_unique<PoisonPool>([] { return true; }, QPointF(0, 0),
                                           [&] { return fighters; }, 0, 256);
  game.tick(0);
  game.tick(0);
  pool->blobs().push_back(blobAt(0, 0, 120));
  pool->resolve(0);
  const int cc = pool->columns() / 2, cr = pool->rows() / 2;
  auto tone = [&](int c, int r) {
    const std::uint32_t col = pool->colorAt(c, r);
    for (int t = 0; t < 9; ++t)
      if ((kPoisonTones[std::size_t(t)] & 0xFFFFFF) == (col & 0xFFFFFF)) return t;
    return -1;
  };
  // Under the fighter's shadow (centre at the feet, half width 40, half height 10 texels).
  const int core = tone(cc, cr);
  EXPECT_TRUE(core == 1 || core == 2) << core;

  // Away from the shadow: a dome of radius 6 at full size.
  const int dc = cc + 60, dr = cr + 5;
  const int inside = tone(dc + 2, dr), rim = tone(dc + 4, dr + 1);
  pool->domes().push_back({double(dc), double(dr), 1.0, 6.0, 1.0});
  pool->resolve(0);
  EXPECT_EQ(tone(dc - 2, dr - 1), 8) << "highlight up and to the left";
  EXPECT_EQ(tone(dc + 2, dr), std::min(inside + 2, 7)) << "inside the dome";
  EXPECT_EQ(tone(dc + 4, dr + 1), std::max(0, std::min(rim, 3) - 1)) << "its dark rim";
  pool->domes().clear();

  // A ring brightens in its first half and darkens in its second.
  pool->rings().push_back({double(dc), double(dr), 4.0, 0.0});
  pool->resolve(0);
  const int ringEarly = tone(dc + 4, dr);
  pool->rings().back().age = 0.3;  // radius 4 + 3 x 0.857
  pool->resolve(0);
  const int ringLate = tone(dc + 7, dr);
  const int outside = tone(dc + 9, dr);
  pool->rings().clear();
  pool->resolve(0);
  EXPECT_EQ(ringEarly, std::min(tone(dc + 4, dr) + 2, 7));
  EXPECT_EQ(ringLate, std::max(tone(dc + 7, dr) - 1, 1));
  EXPECT_EQ(outside, tone(dc + 9, dr));
}

// The rebuild gives the full test only to the columns a dome, ring or shadow can reach: every
// cell of the grid, off-grid centres and the cells at each rim included, must still come out as
// the rules applied to the plain tone say, the first shadow over a cell winning where two
// overlap; and the batch must hold exactly the wet cells, in maximal runs of one colour per row.
TEST(PoisonPoolRaster, EveryCellADomeRingOrShadowReachesIsShadedAndNoOther) {
  struct Layout {
    const char* name;
    QPointF leftFeet, rightFeet;
    double rightWidth;
    double age;  // past 1.6 s the young pool's lift is gone: shallower tones under the shadows
  };
  const Layout layouts[] = {
      {"apart", {-61.3, -2.6}, {8.45, 1.7}, 73, 0},
      // The right shadow's centre inside the left one's: the rule picks the left.
      {"overlapping", {-61.3, -2.6}, {-37.2, 3.1}, 73, 0},
      {"overlapping, right first in reach", {-20.6, 1.3}, {-48.9, -2.2}, 91, 0},
      {"apart, older", {-61.3, -2.6}, {8.45, 1.7}, 73, 2},
      {"overlapping, older", {-70.4, 0.8}, {-42.5, -1.9}, 120, 2},
  };
  // (band of the shadow's sum, tone it darkens) met over all layouts.
  std::set<std::pair<int, int>> met;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    FakeHostGame game;
    auto* left = game.add(std::make_unique<ShadowedFighter>(layout.leftFeet, QSizeF(100, 100)));
    auto* right = game.add(
        std::make_unique<ShadowedFighter>(layout.rightFeet, QSizeF(layout.rightWidth, 100)));
    std::vector<PositionComponent*> fighters;
    auto pool = std::make_unique<PoisonPool>([] { return true; }, QPointF(0, 0),
                                             [&] { return fighters; }, 0, 256);
    game.tick(0);
    game.tick(0);
    if (layout.age > 0) pool->update(layout.age);  // dry: no dome can start yet
    pool->blobs().push_back(blobAt(-30, 0, 120));
    pool->blobs().push_back(blobAt(70, 20, 60));
    const int rows = pool->rows(), cols = pool->columns();
    pool->resolve(0);
    std::vector<std::uint32_t> plain(std::size_t(rows) * cols);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) plain[std::size_t(r) * cols + c] = pool->colorAt(c, r);

    fighters = {left, right};
    const double dc = cols / 2.0 + 55, dr = rows / 2.0 + 3;
    pool->domes().push_back({dc, dr, 1.0, 6.5, 1.0});
    pool->rings().push_back({dc + 25, dr - 1, 5.0, 0.2});
    // A second dome over the first's rim and a shadow: both rules meet there, domes first.
    pool->domes().push_back({dc - 4.5, dr + 0.6, 0.8, 4.2, 0.5});
    pool->domes().push_back({cols / 2.0 - 40, rows / 2.0 + 1, 1.0, 5.0, 1.0});
    pool->resolve(0);
    const double kSquash = 0.27;
    auto toneOf = [](std::uint32_t color) {
      for (int t = 0; t < 9; ++t)
        if ((kPoisonTones[std::size_t(t)] & 0xFFFFFF) == (color & 0xFFFFFF)) return t;
      return -1;
    };
    int shaded = 0, twice = 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        int tone = toneOf(plain[std::size_t(r) * cols + c]);
        if (tone < 0) {
          ASSERT_EQ(pool->colorAt(c, r), 0u) << "column " << c << " row " << r;
          continue;
        }
        for (const auto& d : pool->domes()) {
          const double G = d.r * std::min(1.0, 1.4 * d.age / d.life);
          const double ddx = c - d.column, ddy = (r - d.row) / kSquash;
          const double d2 = ddx * ddx + ddy * ddy;
          if (G < 1 || d2 >= G * G) continue;
          const double hx = ddx + 0.35 * G, hy = ddy + 0.35 * G;
          tone = hx * hx + hy * hy < 0.12 * G * G ? 8
                 : d2 > (G - 1) * (G - 1)         ? std::max(0, std::min(tone, 3) - 1)
                                                  : std::min(tone + 2, 7);
        }
        const double p = 0.2 / 0.35, rdx = c - (dc + 25), rdy = (r - (dr - 1)) / kSquash;
        if (std::abs(r - (dr - 1)) <= 9 * kSquash + 2 &&
            std::abs(std::sqrt(rdx * rdx + rdy * rdy) - (5 + 3 * p)) < 0.8)
          tone = p < 0.5 ? std::min(tone + 2, 7) : std::max(tone - 1, 1);
        int under = 0;
        for (auto* f : {left, right}) {
          const QPointF at = f->shadow->absolutePosition();
          const double a = (c + 0.5 - (at.x() - pool->gridOrigin().x())) / (f->shadow->width() / 2);
          const double b =
              (r + 0.5 - (at.y() - pool->gridOrigin().y())) / (f->shadow->height() / 2);
          const double q = a * a + b * b;
          if (b * b > 1 || q > 1) continue;
          if (++under > 1) continue;
          met.insert({q <= 0.3 ? 0 : q <= 0.6 ? 1 : 2, tone});
          tone = q <= 0.3   ? (tone > 3 ? 2 : 1)
                 : q <= 0.6 ? std::clamp(tone - 2, 0, 3)
                            : std::clamp(tone - 1, 0, 5);
        }
        twice += under > 1;
        const int got = toneOf(pool->colorAt(c, r));
        shaded += got != toneOf(plain[std::size_t(r) * cols + c]);
        ASSERT_EQ(got, tone) << "column " << c << " row " << r;
      }
    EXPECT_GT(shaded, 200);
    // Shadows are 0.8 of their fighter's width across.
    const bool overlap =
        std::abs(layout.leftFeet.x() - layout.rightFeet.x()) < 0.4 * (100 + layout.rightWidth);
    EXPECT_EQ(twice > 20, overlap) << twice;

    // The batch: every row's maximal runs of one colour over its wet cells, left to right.
    std::vector<std::tuple<int, int, int, std::uint32_t>> want, got;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols;) {
        const std::uint32_t col = pool->colorAt(c, r);
        int end = c;
        while (end + 1 < cols && pool->colorAt(end + 1, r) == col) ++end;
        if (col != 0) want.emplace_back(r, c, end + 1, col);
        c = end + 1;
      }
    const CellRuns& runs = pool->runs();
    const double texel = pool->texel();
    for (int v = 0; v < runs.vertexCount(); v += 6) {
      const std::uint32_t col = runs.colors()[std::size_t(v)];
      if ((col >> 24) != 255) continue;  // the rim shadow below the pool
      float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f;
      for (int k = 0; k < 6; ++k) {
        const float* q = runs.positions().data() + std::size_t(v + k) * 2;
        x0 = std::min(x0, q[0]);
        x1 = std::max(x1, q[0]);
        y0 = std::min(y0, q[1]);
      }
      got.emplace_back(int(std::lround((y0 - pool->gridOrigin().y()) / texel)),
                       int(std::lround((x0 - pool->gridOrigin().x()) / texel)),
                       int(std::lround((x1 - pool->gridOrigin().x()) / texel)), col);
    }
    EXPECT_EQ(got, want);
  }
  // The layouts meet both edges of each band's rule: core (tone > 3), middle and rim clamps.
  for (const std::pair<int, int>& edge : {std::pair{0, 3}, {0, 4}, {1, 2}, {1, 5}, {2, 0}, {2, 6}})
    EXPECT_TRUE(met.count(edge)) << "band " << edge.first << " tone " << edge.second;
}

TEST(PoisonPoolRaster, RunsPackEqualCellsOfARowAndTheRimShadowHangsBelow) {
  auto pool = standalonePool();
  pool->blobs().push_back(blobAt(0, 0, 40));
  pool->resolve(0);
  const CellRuns& runs = pool->runs();
  ASSERT_GT(runs.vertexCount(), 0);
  ASSERT_EQ(runs.vertexCount() % 6, 0);
  // Quads never span two rows; neighbouring quads of one row differ in colour.
  for (int v = 0; v < runs.vertexCount(); v += 6) {
    const float* p = runs.positions().data() + std::size_t(v) * 2;
    EXPECT_FLOAT_EQ(p[5] - p[1], float(pool->texel()));
    if (v >= 6) {
      const float* q = p - 12;
      if (q[1] == p[1] && q[2] == p[0]) {
        EXPECT_NE(runs.colors()[std::size_t(v - 6)], runs.colors()[std::size_t(v)]);
      }
    }
  }
  // Rim shadow: below the middle column's lowest wet cell, four fading translucent rows.
  const int c = pool->columns() / 2;
  const int b = pool->colBottom(c);
  ASSERT_GE(b, 0);
  int found = 0;
  for (int v = 0; v < runs.vertexCount(); v += 6) {
    const std::uint32_t col = runs.colors()[std::size_t(v)];
    if ((col & 0xFFFFFF) != 0x3B4E12 || (col >> 24) == 255) continue;
    const float* p = runs.positions().data() + std::size_t(v) * 2;
    const int row = int(std::lround((p[1] - pool->gridOrigin().y()) / pool->texel()));
    const int c0 = int(std::lround((p[0] - pool->gridOrigin().x()) / pool->texel()));
    const int c1 = int(std::lround((p[2] - pool->gridOrigin().x()) / pool->texel()));
    if (c < c0 || c >= c1 || row <= b) continue;
    EXPECT_EQ(col >> 24, std::uint32_t(std::lround((1 - (row - b - 1) / 4.0) * 0.5 * 255)));
    EXPECT_EQ(pool->colorAt(c, row), 0u) << "the shadow skips wet cells";
    ++found;
  }
  EXPECT_EQ(found, 4);
}

TEST(PoisonPoolRaster, FieldAndBaseTonesMatchThePlainFormulasCellForCell) {
  // The rebuild splits the noise per row and column and splats four cells at a time; neither may
  // move a single value. Overlapping, wobbling blobs of a pool with age, pulse and exit.
  auto pool = standalonePool();
  pool->update(0.4);
  pool->pulse();
  pool->update(0.2);
  const double age = pool->age(), pulse = pool->pulseLevel();
  ASSERT_GT(pulse, 0);
  for (int i = 0; i < 14; ++i) {
    auto b = blobAt(std::sin(i * 1.7) * 90, std::cos(i * 2.3) * 60, 9 + (i * 37 % 23));
    b.phase = i * 0.9;
    pool->blobs().push_back(b);
  }
  // And blobs hanging off each edge of the grid: their rows are cut at its first and last cells.
  for (const auto& [x, y, r] : {std::tuple{-190.0, 0.0, 12.0}, std::tuple{188.0, 10.0, 14.0},
                                std::tuple{0.0, -205.0, 30.0}, std::tuple{60.0, 205.0, 30.0}})
    pool->blobs().push_back(blobAt(x, y, r));
  const int w = pool->columns(), h = pool->rows();
  for (double k : {0.0, 0.35}) {
    pool->resolve(k);
    std::vector<float> field(std::size_t(w) * h, 0.f);
    for (const auto& b : pool->blobs()) {
      const double wob = 1.2 * std::sin(0.7 * age + b.phase);
      const double R = b.r * (1 + 0.03 * std::sin(1.1 * age + 2 * b.phase));
      const double cx = b.x + w / 2.0 + wob, cy = (b.y + 0.6 * wob) * 0.27 + h / 2.0;
      for (int j = 0; j < h; ++j) {
        const double dy = (j + 0.5 - cy) / 0.27;
        for (int c = 0; c < w; ++c) {
          const double dx = c + 0.5 - cx;
          const double v = 1 - (dx * dx + dy * dy) / (R * R);
          if (v > 0) field[std::size_t(j) * w + c] += float(v * v);
        }
      }
    }
    const std::uint32_t alpha = k <= 0 ? 255u : std::uint32_t(std::lround((1 - k) * 255));
    int wet = 0;
    for (int j = 0; j < h; ++j)
      for (int c = 0; c < w; ++c) {
        const float f = field[std::size_t(j) * w + c];
        ASSERT_EQ(pool->fieldAt(c, j), f) << c << "," << j << " k " << k;
        const int tone = PoisonPool::baseTone(f, c, j, k, age, pulse);
        const std::uint32_t want =
            tone < 0 ? 0u : (alpha << 24) | (kPoisonTones[std::size_t(tone)] & 0xFFFFFFu);
        ASSERT_EQ(pool->colorAt(c, j), want) << c << "," << j << " k " << k;
        wet += tone >= 0;
      }
    EXPECT_GT(wet, 500) << k;
  }
}

TEST(PoisonPoolRaster, ToneColumnsHoldEachColumnsNoiseHalvesExactly) {
  // Each column's lattice columns and smoothed fraction of the shore, grain and band noises, as
  // the plain rule works them out, whatever the step the columns are worked in: ranges that end
  // anywhere in a step, and ages that drift the third noise below zero (its cells wrap).
  struct Case {
    int from, to;
    double age;
  } cases[] = {{0, 0, 0}, {0, 6, 0.4}, {3, 41, 2.7}, {17, 230, 35.1}, {5, 4, 1}};
  for (const Case& k : cases) {
    poison_pool::ToneColumns columns;
    columns.reset(k.from, k.to, k.age);
    ASSERT_EQ(columns.lo, k.from);
    const std::size_t n = std::size_t(std::max(k.to - k.from + 1, 0));
    for (int t = 0; t < 3; ++t) {
      ASSERT_EQ(columns.left[std::size_t(t)].size(), n);
      for (int c = k.from; c <= k.to; ++c) {
        const double v = t == 0   ? c / 10.0 + 0.25 * k.age
                         : t == 1 ? c / 22.0 + 0.1 * k.age
                                  : c / 46.0 - 0.12 * k.age;
        const double floor = std::floor(v), a = v - floor;
        const std::size_t i = std::size_t(c - k.from);
        EXPECT_EQ(columns.left[std::size_t(t)][i], int(floor) & 255) << c << " noise " << t;
        EXPECT_EQ(columns.right[std::size_t(t)][i], (int(floor) + 1) & 255) << c << " noise " << t;
        EXPECT_EQ(columns.s[std::size_t(t)][i], a * a * (3 - 2 * a)) << c << " noise " << t;
      }
    }
  }
}

TEST(CellRuns, PacksAdjacentEqualCellsAndBreaksOnRowOrColour) {
  struct Cell {
    int c, r;
    std::uint32_t color;
  };
  struct Case {
    const char* name;
    std::vector<Cell> cells;
    int quads;
  };
  const Case cases[] = {
      {"two equal neighbours", {{3, 1, 0xFF00FF00}, {4, 1, 0xFF00FF00}}, 1},
      {"a colour change", {{3, 1, 0xFF00FF00}, {4, 1, 0xFF00FF01}}, 2},
      {"a gap", {{3, 1, 0xFF00FF00}, {5, 1, 0xFF00FF00}}, 2},
      {"another row", {{3, 1, 0xFF00FF00}, {4, 2, 0xFF00FF00}}, 2},
  };
  for (const Case& k : cases) {
    CellRuns runs;
    runs.texel = 2;
    runs.originX = 10;
    for (const Cell& cell : k.cells) runs.pushCell(cell.c, cell.r, cell.color);
    runs.flushRun();
    runs.flushRun();  // nothing open: nothing added
    EXPECT_EQ(runs.vertexCount(), 6 * k.quads) << k.name;
  }
  CellRuns::dropSpares();  // a first batch: no buffers kept from others
  CellRuns one;
  one.texel = 2;
  one.originX = 10;
  one.pushCell(3, 1, 1);
  one.pushCell(4, 1, 1);
  one.flushRun();
  const std::vector<float> expected{16, 2, 20, 2, 16, 4, 20, 2, 20, 4, 16, 4};
  EXPECT_EQ(std::vector<float>(one.positions().begin(), one.positions().begin() + 12), expected);
  EXPECT_EQ(one.capacity(), 4096u);
}

// The next batch takes the buffers of one that went; what it draws is only its own.
TEST(CellRuns, ABatchTakesTheBuffersOfOneGoneAndDrawsOnlyItsOwnCells) {
  CellRuns::dropSpares();
  {
    CellRuns gone;
    for (int c = 0; c < 3000; c += 2) gone.pushCell(c, 0, 0xFF00FF00);
    gone.flushRun();
    ASSERT_EQ(gone.capacity(), 16384u);
  }
  EXPECT_EQ(CellRuns::spareCount(), 1u);
  CellRuns next;
  next.texel = 2;
  next.pushCell(1, 1, 7);
  next.flushRun();
  EXPECT_EQ(CellRuns::spareCount(), 0u);
  EXPECT_EQ(next.capacity(), 16384u);
  EXPECT_EQ(next.vertexCount(), 6);
  const std::vector<float> expected{2, 2, 4, 2, 2, 4, 4, 2, 4, 4, 2, 4};
  EXPECT_EQ(std::vector<float>(next.positions().begin(), next.positions().begin() + 12), expected);
  EXPECT_EQ(std::vector<std::uint32_t>(next.colors().begin(), next.colors().begin() + 6),
            std::vector<std::uint32_t>(6, 7u));
}

// A batch that lives on (a lingering pool) and outgrows its buffers moves into a larger kept pair
// rather than a fresh one, keeping what it wrote, and leaves its own pair in its place.
TEST(CellRuns, ABatchOutgrowingItsBuffersMovesIntoALargerKeptPair) {
  CellRuns::dropSpares();
  CellRuns lives;
  lives.texel = 2;
  lives.pushCell(1, 1, 7);
  lives.flushRun();
  ASSERT_EQ(lives.capacity(), 4096u);
  const float* larger = nullptr;
  {
    CellRuns gone;
    for (int c = 0; c < 3000; c += 2) gone.pushCell(c, 0, 0xFF00FF00);
    gone.flushRun();
    ASSERT_EQ(gone.capacity(), 16384u);
    larger = gone.positions().data();
  }
  for (int c = 0; c < 1400; c += 2) lives.pushCell(c, 2, 9);  // 700 quads more: past 4096
  lives.flushRun();
  EXPECT_EQ(lives.capacity(), 16384u);
  EXPECT_EQ(lives.positions().data(), larger);
  EXPECT_EQ(CellRuns::spareCount(), 1u) << "its own pair waits in the larger one's place";
  ASSERT_EQ(lives.vertexCount(), 6 * 701);
  const std::vector<float> first{2, 2, 4, 2, 2, 4, 4, 2, 4, 4, 2, 4};
  EXPECT_EQ(std::vector<float>(lives.positions().begin(), lives.positions().begin() + 12), first);
  EXPECT_EQ(std::vector<std::uint32_t>(lives.colors().begin(), lives.colors().begin() + 6),
            std::vector<std::uint32_t>(6, 7u));
  const std::vector<float> last{2796, 4, 2798, 4, 2796, 6, 2798, 4, 2798, 6, 2796, 6};
  EXPECT_EQ(std::vector<float>(lives.positions().begin() + 12 * 700,
                               lives.positions().begin() + 12 * 701),
            last);
  EXPECT_EQ(lives.colors()[6 * 701 - 1], 9u);
}

// A pool's grids go to the next pool when it goes: that pool must start dry, whatever the last
// rebuild of the one before left in them.
TEST(PoisonPool, APoolMadeAfterOneHasGoneStartsDry) {
  zeroed_cells::dropSpares();
  {
    auto gone = standalonePool();
    for (int i = 0; i < 6; ++i) gone->blobs().push_back(blobAt(30 * i - 80, 10 * i - 20, 25));
    gone->domes().push_back({double(gone->columns() / 2), double(gone->rows() / 2), 1, 5, 0.5});
    gone->resolve(0.3);
    ASSERT_GT(gone->runs().vertexCount(), 0);
  }
  EXPECT_EQ(zeroed_cells::spareCount(), 2u);
  auto next = standalonePool();
  EXPECT_EQ(zeroed_cells::spareCount(), 0u) << "both grids handed on";
  int wet = 0;
  for (int r = 0; r < next->rows(); ++r)
    for (int c = 0; c < next->columns(); ++c)
      wet += next->fieldAt(c, r) != 0.f || next->colorAt(c, r) != 0u;
  EXPECT_EQ(wet, 0);
  next->resolve(0);
  EXPECT_EQ(next->runs().vertexCount(), 0);
}

TEST(PoisonPoolRaster, ExitFadesTheAlphaAndAnEmptyPoolDrawsNothing) {
  auto pool = standalonePool();
  pool->resolve(0);
  EXPECT_EQ(pool->runs().vertexCount(), 0);
  QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
  img.fill(0);
  {
    QPainter p(&img);
    pool->render(p);
  }
  EXPECT_EQ(fxtest::drawnPixels(img), 0);

  pool->blobs().push_back(blobAt(0, 0, 60));
  pool->resolve(0.5);
  ASSERT_GT(pool->runs().vertexCount(), 0);
  EXPECT_EQ(pool->runs().colors()[0] >> 24, 128u);
}

// --- Fronts
// ----------------------------------------------------------------------------------------

TEST(PoisonFront, OneFrontPerFighterAtMountAndTheFirstDrawsDropStreaks) {
  FakeHostGame game;
  auto* a = game.add(std::make_unique<FakeFighter>(QPointF(-100, 0), QSizeF(100, 100)));
  auto* b = game.add(std::make_unique<FakeFighter>(QPointF(100, 0), QSizeF(100, 100), true));
  a->setPriority(4);
  game.tick(0);
  PoisonPoolField::join(game, QPointF(0, 0), {QPointF(0, 0)}, 52, 800, {});
  PoisonPool* pool = PoisonPoolField::last()->pool();
  game.tick(0);
  ASSERT_EQ(pool->fronts().size(), 2u);
  EXPECT_EQ(pool->fronts()[0]->fighter(), b) << "in the parent's order";
  EXPECT_EQ(pool->fronts()[1]->fighter(), a);
  EXPECT_EQ(pool->fronts()[1]->priority(), 5);

  // A falling drop is a streak whose bright head is its lowest cell.
  pool->drops().clear();
  poison_pool::Drop d;
  d.landR = 5;
  d.vz = -100;  // n = max(2, round(2 + 2)) = 4
  pool->drops().push_back(d);
  pool->fronts()[0]->fill();
  pool->fronts()[1]->fill();
  const CellRuns& batch = pool->fronts()[0]->batch();
  ASSERT_EQ(batch.vertexCount(), 4 * 6);
  EXPECT_EQ(pool->fronts()[1]->batch().vertexCount(), 0);
  EXPECT_EQ(batch.colors()[18], kPoisonTones[7]) << "head last, at the lowest row";
  EXPECT_EQ(batch.colors()[0], kPoisonTones[3]);
  EXPECT_GT(batch.positions()[37], batch.positions()[1]);

  // A big rising drop: head on top, three texels wide near it.
  pool->drops()[0].landR = 20;
  pool->drops()[0].vz = 10;
  pool->fronts()[0]->fill();
  EXPECT_EQ(pool->fronts()[0]->batch().colors()[0], kPoisonTones[7]);

  pool->removeFromParent();
  game.tick(0);
  EXPECT_TRUE(game.childrenOfType<poison_pool::PoisonFront>().empty());
}

}  // namespace

namespace {

// A fighter whose body is a 16 x 16 frame with opaque pixels in its lower half (soles at row 15).
class BodyFighter : public fxtest::FakeFighter {
 public:
  BodyFighter(QPointF feet, bool left) : FakeFighter(feet, QSizeF(64, 64), left) {
    body = add(std::make_unique<PositionComponent>(QPointF(left ? 64 : 0, 64), QSizeF(64, 64),
                                                   Anchor(0, 1)));
    if (left) body->flipHorizontally();  // still over the same box, read right to left
    frame = QImage(16, 16, QImage::Format_RGBA8888);
    frame.fill(Qt::transparent);
    for (int y = 8; y < 16; ++y)
      for (int x = 4; x < 12; ++x) frame.setPixelColor(x, y, Qt::green);
  }
  PositionComponent* bodySpriteComponent() const override { return body; }
  std::optional<FxSpriteFrame> currentSpriteFrame() const override {
    FxSpriteFrame f;
    f.image = frame;
    f.source = QRectF(0, 0, 16, 16);
    return f;
  }
  PositionComponent* body;
  QImage frame;
};

TEST(PoisonFront, FeetCellsRepaintTheSolesWithAWaterlineMirroredOrNot) {
  for (bool left : {false, true}) {
    FakeHostGame game;
    auto* f = game.add(std::make_unique<BodyFighter>(QPointF(0, 0), left));
    game.tick(0);
    game.tick(0);
    auto pool =
        std::make_unique<PoisonPool>([] { return true; }, QPointF(0, 0),
                                     [] { return std::vector<PositionComponent*>{}; }, 0, 256);
    pool->blobs().push_back(blobAt(0, 0, 120));
    pool->resolve(0);
    CellRuns batch;
    pool->addFeetCells(batch, f);  // the first call asks for the mask
    pool->addFeetCells(batch, f);
    ASSERT_GT(batch.vertexCount(), 0) << left;
    // Only the columns under the opaque columns (4..11 of 16 over 64 units: x -16 .. 16), in the
    // pool's colours, the top row of each column lifted by two tones.
    std::set<int> rows;
    for (int v = 0; v < batch.vertexCount(); v += 6) {
      const float x = batch.positions()[std::size_t(v) * 2];
      EXPECT_GE(x, -17.f) << left;
      EXPECT_LT(x, 16.f) << left;
      const float y = batch.positions()[std::size_t(v) * 2 + 1];
      const int row = int(std::lround((y - pool->gridOrigin().y()) / pool->texel()));
      const int col = int(std::lround((x - pool->gridOrigin().x()) / pool->texel()));
      rows.insert(row);
      const std::uint32_t under = pool->colorAt(col, row);
      int tone = 0;
      while (kPoisonTones[std::size_t(tone)] != under) ++tone;
      const std::uint32_t c = batch.colors()[std::size_t(v)];
      EXPECT_TRUE(c == under || c == kPoisonTones[std::size_t(std::min(tone + 2, 7))]) << left;
    }
    EXPECT_EQ(rows.size(), 3u) << "a band of depth 2 at rest";
    // Lifted more than two texels: no feet cells.
    f->body->setPosition(QPointF(0, 60));
    CellRuns lifted;
    pool->addFeetCells(lifted, f);
    EXPECT_EQ(lifted.vertexCount(), 0) << left;
  }
}

// Each column of feet cells reaches down to its own column's lowest opaque pixel: soles at
// different heights, one under a gap, one column empty.
TEST(PoisonFront, FeetCellsReachEachColumnsOwnSole) {
  FakeHostGame game;
  auto* f = game.add(std::make_unique<BodyFighter>(QPointF(0, 0), false));
  // Image column: its opaque runs of rows (first, last).
  const std::map<int, std::vector<std::pair<int, int>>> runs = {
      {4, {{8, 15}}},          {5, {{8, 12}}}, {6, {{3, 5}, {9, 10}}},  {7, {}},
      {8, {{2, 3}, {14, 14}}}, {9, {{8, 13}}}, {10, {{0, 0}, {8, 13}}}, {11, {{15, 15}}},
  };
  f->frame.fill(Qt::transparent);
  for (const auto& [x, spans] : runs)
    for (const auto& [first, last] : spans)
      for (int y = first; y <= last; ++y) f->frame.setPixelColor(x, y, Qt::green);
  game.tick(0);
  game.tick(0);
  auto pool = std::make_unique<PoisonPool>(
      [] { return true; }, QPointF(0, 0), [] { return std::vector<PositionComponent*>{}; }, 0, 256);
  pool->blobs().push_back(blobAt(0, 0, 120));
  pool->resolve(0);
  CellRuns batch;
  pool->addFeetCells(batch, f);  // the first call asks for the mask
  pool->addFeetCells(batch, f);
  ASSERT_GT(batch.vertexCount(), 0);
  // The lowest feet row of each image column (four texels a pixel), less four texels a sole row.
  std::map<int, int> lowest;
  for (int v = 0; v < batch.vertexCount(); v += 6) {
    const float x = batch.positions()[std::size_t(v) * 2];
    const float y = batch.positions()[std::size_t(v) * 2 + 1];
    const int column = int(std::floor((x + 0.5f - float(f->body->toAbsolute(QPointF()).x())) / 4));
    const int row = int(std::lround((y - pool->gridOrigin().y()) / pool->texel()));
    lowest[column] = std::max(lowest.count(column) ? lowest[column] : row, row);
  }
  std::set<int> columns, offsets;
  for (const auto& [column, row] : lowest) {
    columns.insert(column);
    const auto spans = runs.find(column);
    ASSERT_TRUE(spans != runs.end() && !spans->second.empty()) << column;
    offsets.insert(row - 4 * spans->second.back().second);
  }
  EXPECT_EQ(columns, (std::set<int>{4, 5, 6, 8, 9, 10, 11}));
  EXPECT_EQ(offsets.size(), 1u) << "every column's feet end at its own sole";
}

}  // namespace
