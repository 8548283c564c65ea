// A mask's edge on a grid: the outline and both rings of a small fixture, an outline wholly off
// the grid, and thirty-two cells a step texel for texel as the walk over the set cells, on rows
// that leave every count of cells past the last step.
#include "canvas/edge_rings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "square_mask_cases.h"

namespace grivvet {
namespace {

TEST(EdgeRings, OutlineAndTwoRingsOfASmallSquare) {
  // A 6 x 6 mask whose inner 4 x 4 is set, one texel into a grid 8 x 7. Set cells all take the
  // outer ring but the middle 2 x 2, which takes the inner one.
  const test::RandomMask square = [] {
    test::RandomMask m;
    m.n = 6;
    m.cells.assign(36, 0);
    for (int y = 1; y <= 4; ++y)
      for (int x = 1; x <= 4; ++x) {
        m.cells[std::size_t(y * 6 + x)] = 1;
        m.set.push_back(std::uint32_t(y * 6 + x));
      }
    return m;
  }();
  std::vector<std::uint32_t> outline{99};
  std::vector<EdgeRingTexel> rings;
  findEdgeRings(square.view(), {6, 1, 1, 8, 7}, outline, rings);
  // The texels round the set 4 x 4, columns 1..6 of rows 1..6, each once and in order.
  std::vector<std::uint32_t> around{99};
  for (int y = 1; y <= 6; ++y)
    for (int x = 1; x <= 6; ++x)
      if (y == 1 || y == 6 || x == 1 || x == 6) around.push_back(std::uint32_t(y * 8 + x));
  EXPECT_EQ(outline, around);
  ASSERT_EQ(rings.size(), 16u);
  for (const EdgeRingTexel& r : rings) {
    EXPECT_EQ(r.index, std::uint32_t(r.y * 8 + r.x));
    const bool middle = r.x >= 3 && r.x <= 4 && r.y >= 3 && r.y <= 4;
    EXPECT_EQ(r.ring, middle ? 2 : 1) << r.x << "," << r.y;
  }
  EXPECT_TRUE(std::is_sorted(
      rings.begin(), rings.end(),
      [](const EdgeRingTexel& a, const EdgeRingTexel& b) { return a.index < b.index; }));
  // A whole 2 x 2 mask filling its grid: every outline texel is off the grid (read by flat index,
  // a neighbour off one side would wrap to the other), and every cell takes the outer ring.
  const std::vector<std::uint8_t> full(4, 1);
  const std::vector<std::uint32_t> all{0, 1, 2, 3};
  std::vector<std::uint32_t> clipped;
  rings.clear();
  findEdgeRings({full.data(), all.data(), all.size()}, {2, 0, 0, 2, 2}, clipped, rings);
  EXPECT_TRUE(clipped.empty());
  ASSERT_EQ(rings.size(), 4u);
  EXPECT_TRUE(
      std::all_of(rings.begin(), rings.end(), [](const EdgeRingTexel& r) { return r.ring == 1; }));
}

TEST(EdgeRings, ThirtyTwoCellsAStepMatchTheWalkOverTheSetCells) {
  test::forEachMaskOnGrid(
      [](const test::MaskOnGridCase& c, const test::RandomMask& mask, const MaskPlacement& at) {
        std::vector<std::uint32_t> plainOutline{5}, outline = plainOutline;
        std::vector<EdgeRingTexel> plainRings, rings;
        findEdgeRingsPlain(mask.view(), at, plainOutline, plainRings);
        findEdgeRings(mask.view(), at, outline, rings);
        ASSERT_EQ(outline, plainOutline);
        ASSERT_EQ(rings.size(), plainRings.size());
        for (std::size_t k = 0; k < rings.size(); ++k) {
          ASSERT_EQ(rings[k].index, plainRings[k].index) << k;
          ASSERT_EQ(rings[k].x, plainRings[k].x) << k;
          ASSERT_EQ(rings[k].y, plainRings[k].y) << k;
          ASSERT_EQ(rings[k].ring, plainRings[k].ring) << k;
        }
        // Both rings show wherever the set cells lie thick enough to hold the inner one.
        if (c.n >= 34 && c.density <= 0.3) {
          EXPECT_TRUE(std::any_of(rings.begin(), rings.end(),
                                  [](const EdgeRingTexel& r) { return r.ring == 2; }));
        }
      });
}

}  // namespace
}  // namespace grivvet
