// The lava pool: pouring, its cadence and fade, the resolve's threshold, bubbles, feet and rim.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/game.h"
#include "fx/edge_glow.h"
#include "fx/fire/lava_pool.h"

namespace grivvet::game {
namespace {

constexpr double kLavaStep = 1.0 / 60;

std::unique_ptr<LavaPool> poolOf(
    double pourHeight = 200, std::function<bool()> active = [] { return true; }) {
  return std::make_unique<LavaPool>(
      std::move(active), QPointF(400, 300), [] { return std::vector<FighterComponent*>{}; },
      pourHeight, 256.0, 5);
}

// One wide blob at the centre: a puddle whose middle is deep.
void wideBlob(LavaPool& pool, double radius = 60) {
  pool.blobsForTests() = {{0, 0, radius, radius, 0, 0, 0}};
}

int litCells(const LavaPool& pool) {
  int n = 0;
  for (int j = 0; j < LavaPool::kH; ++j)
    for (int k = 0; k < LavaPool::kW; ++k) n += pool.colorAt(k, j) != 0;
  return n;
}

int rampIndex(std::uint32_t c) {
  const auto& r = LavaPool::kLavaRamp;
  return int(std::find(r.begin(), r.end(), c) - r.begin());
}

TEST(LavaPool, PoursFortyDropsFromAtLeastTenTexels) {
  auto low = poolOf(1);
  ASSERT_EQ(low->drops().size(), 40u);
  for (const auto& d : low->drops()) {
    EXPECT_GE(d.z, 5.5 - 1e-9);
    EXPECT_LE(d.z, 11 + 1e-9);
  }
}

TEST(LavaPool, FirstUpdateResolvesBeforeAnyDropLands) {
  Game game;
  auto* pool = game.add(poolOf());
  game.tick(kLavaStep);
  game.tick(kLavaStep);
  EXPECT_EQ(pool->vertexCount(), 0);
  EXPECT_EQ(pool->blobs().size(), 0u);
  for (int i = 0; i < 90; ++i) game.tick(kLavaStep);
  EXPECT_TRUE(pool->drops().empty());
  EXPECT_GT(pool->vertexCount(), 0);
}

TEST(LavaPool, AnInactivePoolStaysUntilPastItsFirstSecondsThenSinks) {
  Game game;
  Component::Ref<LavaPool> pool = game.add(poolOf(200, [] { return false; }));
  double gone = 0;
  for (int i = 0; i < 200 && pool; ++i) {
    game.tick(kLavaStep);
    gone = (i + 1) * kLavaStep;
  }
  EXPECT_FALSE(pool);
  EXPECT_NEAR(gone, 2.0, 2 * kLavaStep);
}

TEST(LavaPool, FadingRaisesTheThresholdAndCoolsTheLava) {
  auto pool = poolOf();
  wideBlob(*pool);
  pool->resolveNow(0);
  const int full = litCells(*pool);
  const int hotFull = rampIndex(pool->colorAt(193, 56));
  pool->resolveNow(0.5);
  EXPECT_LT(litCells(*pool), full);
  EXPECT_GT(litCells(*pool), 0);
  EXPECT_LT(rampIndex(pool->colorAt(193, 56)), hotFull);
}

TEST(LavaPool, BubblesOpenAsRings) {
  // Past the early glow, and half faded so that the heat stays below the top of the ramp.
  Game game;
  auto* pool = game.add(poolOf());
  for (int i = 0; i < 105; ++i) game.tick(kLavaStep);
  wideBlob(*pool, 120);
  pool->bubbles().clear();
  auto sum = [&](std::initializer_list<std::pair<int, int>> cells) {
    int n = 0;
    for (auto [k, j] : cells) n += rampIndex(pool->colorAt(k, j));
    return n;
  };
  pool->resolveNow(0.5);
  const int ring = sum({{203, 60}, {197, 60}}), middle = sum({{200, 60}, {201, 60}});
  // Half its life: a bright ring from 2 to 3.5 ground texels around a darker middle.
  pool->bubbles().push_back({200, 60, 0.5, 0.25});
  pool->resolveNow(0.5);
  EXPECT_GT(sum({{203, 60}, {197, 60}}), ring);
  EXPECT_LT(sum({{200, 60}, {201, 60}}), middle);
}

TEST(LavaPool, ShadowsCoolTheLavaUnderTheFeet) {
  struct Case {
    int band;
    double e;
    int index;
  } cases[] = {{4, 0.2, 2}, {3, 0.3, 1}, {8, 0.5, 3}, {8, 0.9, 5}, {2, 0.9, 1}, {7, 1.2, 7}};
  for (const auto& c : cases) EXPECT_EQ(LavaPool::footIndex(c.band, c.e), c.index) << c.e;
}

TEST(LavaPool, ARimShadowHangsUnderTheFrontEdgeAndTapers) {
  auto pool = poolOf();
  wideBlob(*pool);
  pool->resolveNow(0);
  std::vector<std::pair<int, std::uint32_t>> rim;  // (column, colour) of shadow cells
  const auto& m = pool->mesh();
  for (int v = 0; v < m.vertexCount(); v += 6)
    if ((m.colours()[v] & 0x00FFFFFFu) == 0x5A1A0Du) rim.emplace_back(v, m.colours()[v]);
  ASSERT_FALSE(rim.empty());
  std::set<std::uint32_t> alphas;
  for (const auto& r : rim) alphas.insert(r.second >> 24);
  EXPECT_EQ(alphas, (std::set<std::uint32_t>{35, 70, 105, 140}));
  // Under the middle column all four bands hang below the lowest lava.
  const int mid = 193, bottom = pool->colBottom(mid);
  ASSERT_GE(bottom, 0);
  EXPECT_EQ(pool->colorAt(mid, bottom + 1), 0u);
}

// The resolved pool of a seeded pour, as one hash of its cell colours and its mesh. The values
// were taken from the resolve that looked every noise sample up on its own: the row-wise
// sampling must give the same lava cell for cell.
std::uint64_t resolvedHash(const LavaPool& pool) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (int j = 0; j < LavaPool::kH; ++j)
    for (int k = 0; k < LavaPool::kW; ++k) mix(pool.colorAt(k, j));
  const auto& m = pool.mesh();
  mix(std::uint64_t(m.vertexCount()));
  for (int v = 0; v < m.vertexCount(); ++v) {
    mix(m.colours()[std::size_t(v)]);
    mix(std::uint64_t(std::lround(4 * m.positions()[std::size_t(2 * v)])));
    mix(std::uint64_t(std::lround(4 * m.positions()[std::size_t(2 * v + 1)])));
  }
  return h;
}

TEST(LavaPool, ResolvesTheSameLavaAsEverySampleAlone) {
  struct Case {
    const char* name;
    int ticks;
    bool active;
    // Replaces the blobs (x, radius) before a last resolve at this fade, when set.
    std::vector<std::pair<double, double>> blobs;
    double fade;
    std::uint64_t hash;
  } cases[] = {
      {"landing", 92, true, {}, 0, 0x8eb39ed37174b49cull},
      {"spread with bubbles", 130, true, {}, 0, 0x2d48ebe4a46d422eull},
      {"late, past zero on the slow noise", 400, true, {}, 0, 0x04b7c0ddd716845cull},
      {"sinking", 110, false, {}, 0, 0xfb39c93e5ea3cd37ull},
      {"both edges of the grid",
       130,
       true,
       {{-185, 30}, {185, 30}, {0, 150}},
       0.2,
       0xa5834cd1b205249dull},
      {"threshold band only", 300, true, {{-60, 40}, {70, 25}}, 0.6, 0x063e6f75576263c5ull},
  };
  for (const auto& c : cases) {
    Game game;
    const bool active = c.active;
    auto* pool = game.add(poolOf(200, [active] { return active; }));
    for (int i = 0; i < c.ticks; ++i) game.tick(kLavaStep);
    if (!c.blobs.empty()) {
      pool->blobsForTests().clear();
      for (auto [x, r] : c.blobs) pool->blobsForTests().push_back({x, 3, r, r, 0, 0, 1.5});
      pool->resolveNow(c.fade);
    }
    ASSERT_GT(pool->vertexCount(), 0) << c.name;
    EXPECT_EQ(resolvedHash(*pool), c.hash) << c.name;
  }
}

TEST(LavaPool, PulseWithoutLavaOnlyWarms) {
  auto pool = poolOf();
  pool->pulse();
  EXPECT_TRUE(pool->bubbles().empty());
  EXPECT_DOUBLE_EQ(pool->pulseLevel(), 1);
}

TEST(LavaFront, FallingAndRisingDropsDrawStreaks) {
  struct Case {
    double r, vz;
    int cells;
    std::vector<int> indices;  // from the head along the streak
    int wideCells;
  } cases[] = {
      {16, -400, 18, {7, 5, 5, 5, 5, 5, 5, 5, 5, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 8},
      {4, 100, 5, {7, 5, 5, 3, 3}, 0},
  };
  for (const auto& c : cases) {
    auto pool = poolOf();
    pool->dropsForTests() = {{0, 0, 20, 0, 0, c.vz, c.r, 1}};
    CellQuads quads;
    pool->addDropCells(quads);
    const int quadsDrawn = quads.vertexCount() / 6;
    EXPECT_EQ(quadsDrawn, c.cells + 2 * c.wideCells) << c.r;
    // Rows by distance from the head; the head row is where the drop is.
    const double texel = pool->texel();
    const double headY = pool->oy() + std::floor(LavaPool::kH / 2.0 - 20) * texel;
    std::map<int, std::uint32_t> byStep;
    for (int v = 0; v < quads.vertexCount(); v += 6) {
      const int step =
          int(std::lround(std::abs(quads.positions()[std::size_t(2 * v + 1)] - headY) / texel));
      byStep[step] = quads.colours()[std::size_t(v)];
    }
    ASSERT_EQ(int(byStep.size()), c.cells);
    for (int g = 0; g < c.cells; ++g)
      EXPECT_EQ(byStep[g], LavaPool::kLavaRamp[std::size_t(c.indices[std::size_t(g)])]) << g;
  }
}

}  // namespace
}  // namespace grivvet::game
