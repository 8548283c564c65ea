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

TEST(LavaFront, SoleRowsAreTheLowestSetRowOfEachColumn) {
  fx::GlowMask mask;
  mask.cells = 4;
  // clang-format off
  mask.solid = {0, 1, 0, 0,
                0, 1, 1, 0,
                0, 0, 1, 0,
                0, 1, 0, 0};
  // clang-format on
  EXPECT_EQ(LavaPool::soleRowsOf(mask), (std::vector<std::int32_t>{-1, 3, 2, -1}));
  auto shared = std::make_shared<const fx::GlowMask>(mask);
  EXPECT_EQ(&LavaPool::soleRowsFor(shared), &LavaPool::soleRowsFor(shared));
}

}  // namespace
}  // namespace grivvet::game
