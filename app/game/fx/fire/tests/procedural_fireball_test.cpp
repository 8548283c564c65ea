// The procedural fireball on a bare game: its grid, flight, arrival, blasts, charge growth and
// removal. Seeded so that every run sees the same pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/game.h"
#include "engine/position_component.h"
#include "fx/fire/procedural_fireball.h"

namespace grivvet::game {
namespace {

constexpr double kFireballStep = 1.0 / 60;

struct Flight {
  explicit Flight(QPointF from, QPointF to, ProceduralFireball::Options options = {},
                  double size = 256) {
    options.seed = 7;
    carrier = game.addNew<PositionComponent>(from, QSizeF(1, 1));
    ball = game.addNew<ProceduralFireball>(carrier.get(), from, to, size, options);
    game.tick(kFireballStep);  // both mount
  }
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) game.tick(kFireballStep);
  }
  void moveBy(QPointF d) { carrier->setPosition(carrier->position().value() + d); }
  bool alive() const { return ball.get() != nullptr; }

  Game game;
  Component::Ref<PositionComponent> carrier;
  Component::Ref<ProceduralFireball> ball;
};

TEST(ProceduralFireball, GridSpansTheFlightWithMargins) {
  Flight still(QPointF(100, 100), QPointF(100, 100));
  EXPECT_EQ(still.ball->grid().w(), 420);
  EXPECT_EQ(still.ball->grid().h(), 390);
  EXPECT_EQ(still.ball->dir(), 1);
  Flight back(QPointF(600, 300), QPointF(100, 200), {}, 128);
  EXPECT_EQ(back.ball->dir(), -1);
  EXPECT_DOUBLE_EQ(back.ball->grid().texel(), 0.5);
  EXPECT_EQ(back.ball->grid().w(), 1000 + 420);
  EXPECT_EQ(back.ball->grid().h(), 200 + 390);
}

// A flight's fields are kept when it ends and a later flight of the same span takes them: it
// shows only itself, not the texels the last one left (a blast's, here).
TEST(ProceduralFireball, ALaterFlightReusesTheKeptFieldsAndShowsOnlyItself) {
  // Wider than any other grid of these tests, so that the kept fields stay.
  const QPointF from(0, 300), to(1600, 300);
  auto fly = [&](Flight& f, int steps) {
    for (int i = 0; i < steps; ++i) {
      f.moveBy(QPointF(20, 0));
      f.tick();
    }
  };
  auto mesh = [](const FireTexelGrid& g) {
    const int n = g.vertexCount();
    return std::pair(std::vector<float>(g.positions(), g.positions() + 2 * n),
                     std::vector<std::uint32_t>(g.colours(), g.colours() + n));
  };
  std::pair<std::vector<float>, std::vector<std::uint32_t>> alone;
  {
    Flight first(from, to, {}, 128);
    fly(first, 12);
    alone = mesh(first.ball->grid());
    ASSERT_GT(alone.second.size(), 0u);
  }
  std::set<const float*> left;
  {
    Flight blast(from, to, {}, 128);
    fly(blast, 16);
    blast.ball->detonateAt(blast.carrier->absolutePosition() - QPointF(60, 0));
    blast.tick(6);
    ASSERT_NE(mesh(blast.ball->grid()), alone);
    left = {blast.ball->grid().weights(), blast.ball->grid().heats()};
  }
  Flight again(from, to, {}, 128);
  EXPECT_TRUE(left.contains(again.ball->grid().weights()));
  EXPECT_TRUE(left.contains(again.ball->grid().heats()));
  fly(again, 12);
  EXPECT_EQ(mesh(again.ball->grid()), alone);
}

TEST(ProceduralFireball, FliesAsACometAndMeasuresItsSpeedFromTheSecondReading) {
  Flight f(QPointF(100, 200), QPointF(700, 200));
  EXPECT_EQ(f.ball->ballVx(), 0);  // one reading so far
  f.moveBy(QPointF(10, 0));
  f.tick();
  EXPECT_NEAR(f.ball->ballVx(), 600, 1e-6);  // 10 texels in 1/60 s
  f.moveBy(QPointF(10, 0));
  f.tick(10);
  EXPECT_GT(f.ball->grid().vertexCount(), 0);
  EXPECT_GT(f.ball->radius(), 30);
  EXPECT_FALSE(f.ball->exploded());
}

TEST(ProceduralFireball, ExplodesWhereItArrivesOrWasLastSeen) {
  // Within 0.02 x size of the target: exactly at the target.
  Flight arrive(QPointF(100, 200), QPointF(400, 200));
  arrive.tick(3);
  arrive.carrier->setPosition(QPointF(403, 201));
  arrive.tick();
  ASSERT_TRUE(arrive.ball->exploded());
  EXPECT_DOUBLE_EQ(arrive.ball->ballX(), 400 - arrive.ball->grid().ox());
  EXPECT_DOUBLE_EQ(arrive.ball->ballY(), 200 - arrive.ball->grid().oy());

  // Carrier gone early: at the last position read.
  Flight lost(QPointF(100, 200), QPointF(400, 200));
  lost.carrier->setPosition(QPointF(250, 190));
  lost.tick(2);
  lost.carrier->removeFromParent();
  lost.tick();
  ASSERT_TRUE(lost.ball->exploded());
  EXPECT_DOUBLE_EQ(lost.ball->ballX(), 250 - lost.ball->grid().ox());

  // Without explodeOnArrival it flies past the target.
  Flight past(QPointF(100, 200), QPointF(400, 200), {.explodeOnArrival = false});
  past.carrier->setPosition(QPointF(400, 200));
  past.tick(3);
  past.carrier->setPosition(QPointF(480, 200));
  past.tick(3);
  EXPECT_FALSE(past.ball->exploded());
  past.ball->detonateAt(QPointF(300, 150));
  EXPECT_TRUE(past.ball->exploded());
  EXPECT_GT(past.ball->grid().vertexCount(), 0);  // the first blast frame shows at once
}

TEST(ProceduralFireball, ChargeBallsFizzleWithTheirCarrierOrBurstWithoutATail) {
  ProceduralFireball::Options charge{.charge = true, .growSeconds = 0.8};
  Flight fizzle(QPointF(200, 200), QPointF(200, 200), charge);
  fizzle.tick(20);
  fizzle.carrier->removeFromParent();
  fizzle.tick(2);
  EXPECT_FALSE(fizzle.alive());

  Flight burst(QPointF(200, 200), QPointF(200, 200), charge);
  burst.tick(20);
  burst.ball->detonateAt(QPointF(200, 200));
  EXPECT_EQ(burst.ball->pieceCount(), 250u);  // 210 + 40 blast pieces, no collapsing tail
  EXPECT_EQ(burst.ball->sparkCount(), 45u);
  burst.ball->detonateAt(QPointF(100, 100));  // a second time: nothing
  EXPECT_EQ(burst.ball->pieceCount(), 250u);

  // A comet's tail collapses into 36 more pieces.
  Flight comet(QPointF(100, 200), QPointF(600, 200));
  comet.tick(5);
  const std::size_t before = comet.ball->pieceCount();
  comet.ball->detonateAt(QPointF(150, 200));
  EXPECT_EQ(comet.ball->pieceCount(), before + 36u + 250u);
}

TEST(ProceduralFireball, GrowsByGatheredMotesOrByTime) {
  // 120 motes a second times the boost.
  Flight boosted(QPointF(200, 200), QPointF(200, 200),
                 {.charge = true, .chargeScale = 1.8, .gatherBoost = 2.2});
  boosted.tick(60);
  EXPECT_NEAR(boosted.ball->gathered() + int(boosted.ball->moteCount()), 268, 1);  // 61 steps
  EXPECT_DOUBLE_EQ(boosted.ball->radius(), 1.8 * 27);  // at least 20 motes arrived

  Flight gathering(QPointF(200, 200), QPointF(200, 200), {.charge = true});
  gathering.tick(2);
  EXPECT_EQ(gathering.ball->gathered(), 0);
  EXPECT_DOUBLE_EQ(gathering.ball->radius(), 0);

  Flight timed(QPointF(200, 200), QPointF(200, 200),
               {.charge = true, .chargeGrowByTime = true, .growSeconds = 0.6});
  timed.tick(22);  // g about 0.61: the overshoot
  EXPECT_GT(timed.ball->radius(), 27 * 1.05);
  timed.tick(30);
  EXPECT_NEAR(timed.ball->radius(), 27, 1e-9);
  // The charge ball shows in the ball tones.
  std::set<std::uint32_t> colours;
  for (int v = 0; v < timed.ball->grid().vertexCount(); ++v)
    colours.insert(timed.ball->grid().colours()[v]);
  EXPECT_TRUE(colours.count(kFireBallCore));
  EXPECT_TRUE(colours.count(kFireBallRim));
}

// The charge ball's rule texel by texel (distance, angle, profile, band offset) on a grid like
// the ball's: what its stamp must mesh.
void stampChargeBallByRule(FireTexelGrid& g, double cx, double cy, double R, double time) {
  const float* n61 = fireLattice(61).data();
  const float* n62 = fireLattice(62).data();
  g.beginMesh();
  for (int y = int(std::floor(cy - 1.7 * R)); y <= cy + 1.3 * R; ++y) {
    if (y < 0 || y >= g.h()) continue;
    for (int x = int(std::floor(cx - 1.4 * R)); x <= cx + 1.4 * R; ++x) {
      if (x < 0 || x >= g.w()) continue;
      const double r = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
      if (r > 1.569 * R) continue;
      if (r < 0.389 * R) {
        g.pushCell(x, y, kFireBallCore);
        continue;
      }
      const double theta = std::atan2(y - cy, x - cx);
      const double up = std::max(0.0, -std::sin(theta));
      const double C = 1 - std::abs(2 * fireLatticeNoise(n61, 4 * theta + 4 * time, 6 * time) - 1);
      const double P = (C * C * C - 0.3) * 0.24 + 1 + up * up * C * C * C * 0.4;
      if (r > P * R) continue;
      const double v =
          1 - std::abs(2 * fireLatticeNoise(n62, 5 * theta - 5 * time, r / 9 - 7 * time) - 1);
      const double g2 = r / (P * R) - v * v * v * 0.22;
      g.pushCell(x, y, g2 < 0.42 ? kFireBallCore : g2 < 0.72 ? kFireBallBody : kFireBallRim);
    }
  }
  g.flushRun();
}

// A charge ball passes over the texels its profile's bounds rule out, and reads its profile's
// noise row once: every frame's mesh is the rule's, growing (through the overshoot) and full
// grown, small and large, drifting by fractions of a texel, and clipped by the grid's corner.
TEST(ProceduralFireball, ChargeBallMeshesMatchTheirTexelRuleEveryFrame) {
  struct Case {
    const char* name;
    double scale, size;
    QPointF drift;  // a tick
  } const cases[] = {{"full size", 1.8, 256, {0.37, -0.21}},
                     {"plain", 1, 256, {-0.13, 0.29}},
                     {"small", 0.3, 128, {0.05, 0.11}},
                     {"into the grid's corner", 1.8, 256, {-3.3, -3.7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flight f(QPointF(300, 300), QPointF(300, 300),
             {.charge = true, .chargeGrowByTime = true, .chargeScale = c.scale, .growSeconds = 0.5},
             c.size);
    int compared = 0;
    for (int i = 0; i < 60; ++i) {
      f.moveBy(c.drift);
      f.tick();
      const FireTexelGrid& g = f.ball->grid();
      FireTexelGrid rule(g.texel(), g.ox(), g.oy(), g.w(), g.h());
      stampChargeBallByRule(rule, f.ball->ballX(), f.ball->ballY(), f.ball->radius(),
                            f.ball->time());
      if (f.ball->radius() < 1) continue;
      ++compared;
      const int n = g.vertexCount();
      ASSERT_EQ(n, rule.vertexCount()) << "frame " << i;
      EXPECT_TRUE(std::equal(g.positions(), g.positions() + 2 * n, rule.positions()) &&
                  std::equal(g.colours(), g.colours() + n, rule.colours()))
          << "frame " << i;
    }
    EXPECT_GT(compared, 50);
  }
}

// A comet stamps its rows four texels at a time where the processor has AVX2: every flight
// frame's fields and mesh are the plain rows', flying either way, at sizes whose rows start on
// odd and even columns, growing and full grown.
TEST(ProceduralFireball, CometStampsMatchThePlainRowsEveryFrame) {
  struct Case {
    const char* name;
    QPointF from, to;
    double size;
  } const cases[] = {{"right", {100, 300}, {420, 300}, 256},
                     {"left, climbing", {700, 250}, {380, 200}, 128},
                     {"small", {300, 300}, {700, 340}, 45},
                     {"long", {20, 300}, {1200, 330}, 200}};
  using Frame = std::tuple<std::vector<float>, std::vector<float>, std::vector<float>,
                           std::vector<std::uint32_t>>;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Frame> frames[2];
    for (const bool wide : {false, true}) {
      setFireSplatAvx2Allowed(wide);
      Flight f(c.from, c.to, {.explodeOnArrival = false}, c.size);
      const QPointF step = (c.to - c.from) / 24;
      for (int i = 0; i < 20; ++i) {
        f.moveBy(step);
        f.tick();
        // The fields over the rows' marked spans (which the clearing zeroes), and the spans.
        const FireTexelGrid& g = f.ball->grid();
        std::vector<float> weights, heats;
        for (int y = std::max(g.minY(), 0); y <= std::min(g.maxY(), g.h() - 1); ++y) {
          if (g.rowHi(y) < g.rowLo(y)) continue;
          const std::size_t row = std::size_t(y) * std::size_t(g.w());
          const auto lo = row + std::size_t(g.rowLo(y)), hi = row + std::size_t(g.rowHi(y)) + 1;
          weights.insert(weights.end(), {float(y), float(g.rowLo(y)), float(g.rowHi(y))});
          weights.insert(weights.end(), g.weights() + lo, g.weights() + hi);
          heats.insert(heats.end(), g.heats() + lo, g.heats() + hi);
        }
        const int n = g.vertexCount();
        frames[wide].emplace_back(std::move(weights), std::move(heats),
                                  std::vector<float>(g.positions(), g.positions() + 2 * n),
                                  std::vector<std::uint32_t>(g.colours(), g.colours() + n));
      }
      EXPECT_FALSE(f.ball->exploded());
      setFireSplatAvx2Allowed(true);
    }
    ASSERT_EQ(frames[1].size(), frames[0].size());
    EXPECT_GT(std::get<0>(frames[0].back()).size(), 1000u);
    EXPECT_GT(std::get<3>(frames[0].back()).size(), 600u);
    for (std::size_t i = 0; i < frames[0].size(); ++i)
      EXPECT_TRUE(frames[1][i] == frames[0][i]) << "frame " << i;
  }
}

// A blast bands its rows four texels at a time where the processor has AVX2: every frame's mesh
// is the plain rows', through the front, the cooling side and the burn-out, for blasts that fly
// either way, a charge ball's and one set off by the grid's corner.
TEST(ProceduralFireball, BlastMeshesMatchThePlainRowsEveryFrame) {
  struct Case {
    const char* name;
    QPointF from, to;
    ProceduralFireball::Options options;
    double size;
    std::optional<QPointF> detonate;  // else it flies to its target
  };
  const Case cases[] = {
      {"arrives flying right", {100, 300}, {420, 300}, {}, 256, std::nullopt},
      {"arrives flying left", {700, 250}, {380, 260}, {}, 128, std::nullopt},
      {"charge ball",
       {300, 300},
       {300, 300},
       {.charge = true, .chargeScale = 1.8},
       256,
       {{300, 300}}},
      {"by the grid's corner", {200, 300}, {600, 300}, {}, 256, {{160, 90}}},
  };
  using Mesh = std::pair<std::vector<float>, std::vector<std::uint32_t>>;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Mesh> frames[2];
    for (const bool wide : {false, true}) {
      setFireSplatAvx2Allowed(wide);
      Flight f(c.from, c.to, c.options, c.size);
      const QPointF step = (c.to - c.from) / 8;
      for (int i = 0; i < 8 && !f.ball->exploded(); ++i) {
        f.moveBy(step);
        f.tick();
        if (c.detonate && i == 5) f.ball->detonateAt(*c.detonate);
      }
      EXPECT_TRUE(f.ball->exploded());
      for (int i = 0; i < 90 && f.alive(); ++i) {
        const FireTexelGrid& g = f.ball->grid();
        const int n = g.vertexCount();
        frames[wide].emplace_back(std::vector<float>(g.positions(), g.positions() + 2 * n),
                                  std::vector<std::uint32_t>(g.colours(), g.colours() + n));
        f.tick();
      }
      setFireSplatAvx2Allowed(true);
    }
    ASSERT_EQ(frames[1].size(), frames[0].size());
    EXPECT_GT(frames[0].size(), 20u);
    EXPECT_GT(frames[0].front().second.size(), 1000u);
    for (std::size_t i = 0; i < frames[0].size(); ++i)
      EXPECT_TRUE(frames[1][i] == frames[0][i]) << "frame " << i;
  }
}

TEST(ProceduralFireball, BlastBurnsOutBeforeRemoval) {
  Flight f(QPointF(200, 200), QPointF(200, 200), {.explodeOnArrival = false});
  f.ball->detonateAt(QPointF(200, 200));
  int frames = 0;
  bool sawLive = false;
  while (f.alive() && frames < 200) {
    sawLive = f.ball->pieceCount() + f.ball->sparkCount() > 0;
    f.tick();
    ++frames;
  }
  EXPECT_FALSE(f.alive());
  EXPECT_TRUE(sawLive);
  EXPECT_GT(frames * kFireballStep, 0.3);
  EXPECT_LE(frames * kFireballStep, 1.0 + 1.0 / 24 + 2 * kFireballStep);  // sparks live at most 1 s
}

}  // namespace
}  // namespace grivvet::game
