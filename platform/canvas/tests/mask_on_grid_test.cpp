// A mask laid on a grid: the seeds, the flags two columns out and the window on a small fixture,
// and many cells a step texel for texel as the walk over the set cells, on grids whose margins
// drop flags and rows that leave every count of cells past the last eight and thirty-two.
#include "canvas/mask_on_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "square_mask_cases.h"

namespace grivvet {
namespace {

TEST(MaskOnGrid, SetCellsSeedTheFieldAndFlagTwoColumnsOut) {
  // A 3 x 3 mask, set at (1, 0) and (0, 2), one column and row into a grid 5 x 4: the flag two
  // left of (0, 2) is off the grid.
  const std::vector<std::uint8_t> cells{0, 1, 0, 0, 0, 0, 1, 0, 0};
  const std::vector<std::uint32_t> set{1, 6};
  std::vector<float> distance(20, 9.f);
  std::vector<std::uint8_t> flags(20, 0);
  const GridWindow w = layMaskOnGrid({cells.data(), set.data(), set.size()}, {3, 1, 1, 5, 4},
                                     distance.data(), flags.data());
  EXPECT_EQ((std::vector<int>{w.W, w.H, w.x0, w.x1, w.y0, w.y1}),
            (std::vector<int>{5, 4, 1, 2, 1, 3}));
  std::vector<float> seeded(20, 9.f);
  seeded[1 * 5 + 2] = 0;
  seeded[3 * 5 + 1] = 0;
  EXPECT_EQ(distance, seeded);
  EXPECT_EQ(flags, (std::vector<std::uint8_t>{0, 0, 0, 0, 0,  //
                                              1, 0, 1, 0, 1,  //
                                              0, 0, 0, 0, 0,  //
                                              0, 1, 0, 1, 0}));
}

TEST(MaskOnGrid, ManyCellsAStepMatchTheWalkOverTheSetCells) {
  test::forEachMaskOnGrid(
      [](const test::MaskOnGridCase&, const test::RandomMask& mask, const MaskPlacement& at) {
        const std::size_t texels = std::size_t(at.W) * std::size_t(at.H);
        std::vector<float> plainDistance(texels, 10000.f), distance = plainDistance;
        std::vector<std::uint8_t> plainFlags(texels, 0), flags = plainFlags;
        const GridWindow plain =
            layMaskOnGridPlain(mask.view(), at, plainDistance.data(), plainFlags.data());
        const GridWindow wide = layMaskOnGrid(mask.view(), at, distance.data(), flags.data());
        EXPECT_EQ((std::vector<int>{wide.W, wide.H, wide.x0, wide.x1, wide.y0, wide.y1}),
                  (std::vector<int>{plain.W, plain.H, plain.x0, plain.x1, plain.y0, plain.y1}));
        ASSERT_EQ(flags, plainFlags);
        ASSERT_EQ(0, std::memcmp(distance.data(), plainDistance.data(), texels * 4));
      });
  // No set cell: nothing written, the window empty.
  const std::vector<std::uint8_t> none(64, 0);
  std::vector<float> distance(12 * 12, 10000.f);
  std::vector<std::uint8_t> flags(12 * 12, 0);
  const GridWindow empty =
      layMaskOnGrid({none.data(), nullptr, 0}, {8, 2, 2, 12, 12}, distance.data(), flags.data());
  EXPECT_LT(empty.x1, empty.x0);
  EXPECT_TRUE(std::all_of(flags.begin(), flags.end(), [](std::uint8_t f) { return f == 0; }));
}

}  // namespace
}  // namespace grivvet
