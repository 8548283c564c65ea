#include <gtest/gtest.h>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fx/poison/zeroed_cells.h"

namespace {

using grivvet::fx::ZeroedCells;

#if defined(__unix__)
// Resident pages of a buffer.
std::size_t residentPagesOf(const void* data, std::size_t bytes) {
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data) / page * page;
  const std::size_t span = reinterpret_cast<std::uintptr_t>(data) + bytes - start;
  std::vector<unsigned char> flags((span + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(start), span, flags.data()) != 0) return flags.size();
  std::size_t n = 0;
  for (unsigned char f : flags) n += f & 1;
  return n;
}

// Pool-sized grids made one after another, each filled before it goes: malloc soon serves
// them from its heap, and calloc then clears (faults in) every page at once, which stalls the
// frame that starts a pool and adds the whole grid to the resident memory.
TEST(ZeroedCells, GridsAfterFreedOnesTouchOnlyTheCellsWritten) {
  constexpr std::size_t kCells = 3643u * 992u;
  grivvet::fx::zeroed_cells::dropSpares();  // none kept: every grid gets its own pages
  for (int round = 0; round < 4; ++round) {
    ZeroedCells<float> grid(kCells);
    grid[0] = 2;
    grid[kCells - 1] = 3;
    EXPECT_LE(residentPagesOf(grid.data(), kCells * sizeof(float)), 64u) << round;
    EXPECT_EQ(grid[kCells / 2], 0.f) << round;
    EXPECT_EQ(grid[kCells - 1], 3.f) << round;
    std::fill(grid.data(), grid.data() + kCells, 1.f);
  }
}
#endif

TEST(ZeroedCells, SmallAndMovedGridsStartZeroed) {
  for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(1000), std::size_t(1) << 19}) {
    ZeroedCells<std::uint32_t> cells;
    cells = ZeroedCells<std::uint32_t>(n);
    const std::size_t last = n ? n - 1 : 0;
    EXPECT_EQ(cells[0], 0u) << n;
    EXPECT_EQ(cells[last], 0u) << n;
    cells[last] = 7;
    EXPECT_EQ(cells[last], 7u) << n;
  }
}

// A grid handed on (its written cells zeroed) serves the next grid of about its size, pages
// already resident; one far smaller or larger gets its own.
TEST(ZeroedCells, RecycledGridsServeTheNextGridOfAboutTheirSize) {
  namespace zc = grivvet::fx::zeroed_cells;
  constexpr std::size_t kCells = 3643u * 992u;
  struct Ask {
    const char* name;
    std::size_t cells;
    bool takesIt;
  };
  const Ask asks[] = {
      {"the same size", kCells, true}, {"a little smaller", kCells - 1000, true},
      {"a quarter", kCells / 4, true}, {"an eighth", kCells / 8, false},
      {"larger", kCells + 1, false},
  };
  for (const Ask& a : asks) {
    zc::dropSpares();
    ZeroedCells<float> first(kCells);
    const float* block = first.data();
    first[12345] = 4;
    first[12345] = 0;
    first.recycle();
    EXPECT_EQ(first.data(), nullptr) << a.name;
    EXPECT_EQ(zc::spareCount(), 1u) << a.name;
    ZeroedCells<float> next(a.cells);
    EXPECT_EQ(next.data() == block, a.takesIt) << a.name;
    EXPECT_EQ(zc::spareCount(), a.takesIt ? 0u : 1u) << a.name;
    EXPECT_EQ(next[12345], 0.f) << a.name;
    EXPECT_EQ(next[a.cells - 1], 0.f) << a.name;
  }
  zc::dropSpares();
  EXPECT_EQ(zc::spareCount(), 0u);
}

}  // namespace
