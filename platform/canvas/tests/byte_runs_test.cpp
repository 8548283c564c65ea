// Runs of equal bytes from the right: the runs of a small row, and sixteen bytes a look run for
// run as a byte at a time over rows of long and short runs; the end of one run read forward.
#include "canvas/byte_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace grivvet {
namespace {

TEST(ByteRuns, StartsOfEachRunFromTheRight) {
  // 16 bytes before lo that the search may read, equal to the first run's code.
  std::vector<std::uint8_t> row(16, 7);
  for (std::uint8_t b : {7, 7, 3, 3, 3, 9, 7, 7, 7, 7}) row.push_back(b);
  const std::uint8_t* const bytes = row.data() + 16;
  std::vector<std::int32_t> starts(10, -1);
  for (auto* runs : {byteRunsFromRight, byteRunsFromRightPlain}) {
    ASSERT_EQ(runs(bytes, 0, 9, starts.data()), 4);
    EXPECT_EQ(starts, (std::vector<std::int32_t>{6, 5, 2, 0, -1, -1, -1, -1, -1, -1}));
    // Within a span: the run at the span's left end stops there.
    ASSERT_EQ(runs(bytes, 3, 7, starts.data()), 3);
    EXPECT_EQ(starts[0], 6);
    EXPECT_EQ(starts[1], 5);
    EXPECT_EQ(starts[2], 3);
    ASSERT_EQ(runs(bytes, 4, 4, starts.data()), 1);
    EXPECT_EQ(starts[0], 4);
    starts.assign(10, -1);
  }
}

TEST(ByteRuns, SixteenBytesALookMatchOneAtATime) {
  for (const int meanRun : {1, 3, 15, 16, 17, 40})
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      std::mt19937 rng(seed);
      std::uniform_int_distribution<int> length(1, 2 * meanRun), code(0, 3);
      std::vector<std::uint8_t> row(16, std::uint8_t(code(rng)));
      while (row.size() < 16 + 300)
        row.insert(row.end(), std::size_t(length(rng)), std::uint8_t(code(rng)));
      const std::uint8_t* const bytes = row.data() + 16;
      for (const int lo : {0, 1, 20, 150})
        for (const int hi : {lo, lo + 15, lo + 16, 299}) {
          std::vector<std::int32_t> plain(300), wide(300);
          const int n = byteRunsFromRightPlain(bytes, lo, hi, plain.data());
          ASSERT_EQ(byteRunsFromRight(bytes, lo, hi, wide.data()), n);
          ASSERT_EQ(wide, plain) << "runs of " << meanRun << ", seed " << seed << ", " << lo << ".."
                                 << hi;
        }
    }
}

// Runs that end before, on and after each sixteen-byte look, asked from every start up to rows of
// odd lengths, with nothing readable past the row, a few bytes or a whole look more: the end as a
// byte at a time finds it, never past `end` (the row's run goes on past it for three bytes, and
// the buffer holds no byte past `readable`, so a sanitized build also catches a read beyond).
TEST(ByteRuns, RunEndMatchesOneAtATime) {
  struct Case {
    int end;
    int readableAfter;  // bytes past `end` that may be read
  };
  static constexpr Case kCases[] = {{1, 0},  {7, 0},  {15, 0},  {16, 0},  {17, 0},
                                    {31, 1}, {33, 5}, {40, 16}, {47, 17}, {64, 0}};
  std::mt19937 rng(9);
  for (const Case& c : kCases)
    for (const int meanRun : {1, 6, 20}) {
      std::uniform_int_distribution<int> length(1, 2 * meanRun), code(0, 2);
      std::vector<std::uint8_t> bytes;
      while (int(bytes.size()) < c.end)
        bytes.insert(bytes.end(), std::size_t(length(rng)), std::uint8_t(code(rng)));
      bytes.resize(std::size_t(c.end));
      for (int from = 0; from <= c.end; ++from) {
        const std::uint8_t asked = from < c.end ? bytes[std::size_t(from)] : 0;
        // Past the row: the asked code three times, then another.
        std::vector<std::uint8_t> readable = bytes;
        for (int k = 0; k < c.readableAfter; ++k) readable.push_back(k < 3 ? asked : 5);
        int want = from;
        while (want < c.end && bytes[std::size_t(want)] == asked) ++want;
        EXPECT_EQ(byteRunEnd(readable.data(), from, c.end, std::ptrdiff_t(readable.size()), asked),
                  want)
            << "end " << c.end << " + " << c.readableAfter << ", runs of " << meanRun << ", from "
            << from;
        // A code the start does not hold ends the run where it starts.
        EXPECT_EQ(byteRunEnd(readable.data(), from, c.end, std::ptrdiff_t(readable.size()), 7),
                  from);
      }
    }
}

}  // namespace
}  // namespace grivvet
