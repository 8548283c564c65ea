#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "canvas/key_colour_split.h"

using namespace grivvet;

namespace {

struct Split {
  std::vector<std::uint32_t> out;
  std::vector<std::pair<int, int>> runs;
  std::pair<int, int> visible{0, 0};
};

// The split worked out texel by texel.
Split plainSplit(const std::vector<std::uint32_t>& in, std::uint32_t key) {
  Split s;
  const int n = int(in.size());
  for (int i = 0; i < n;) {
    if (in[std::size_t(i)] != key) {
      s.out.push_back(in[std::size_t(i)]);
      if (in[std::size_t(i)] != 0) {
        if (s.visible.second <= s.visible.first) s.visible.first = i;
        s.visible.second = i + 1;
      }
      ++i;
      continue;
    }
    const int first = i;
    for (; i < n && in[std::size_t(i)] == key; ++i) s.out.push_back(0);
    s.runs.emplace_back(first, i);
  }
  return s;
}

}  // namespace

// Rows of key, clear and other texels in stretches of many lengths (short ones cut the eight-texel
// groups anywhere, long ones fill whole groups), of widths that leave every tail length: the same
// copy, key runs and visible span as texel by texel. Rows of only the key, only clear texels and
// of none are among them.
TEST(KeyColourSplit, RowsAsTexelByTexel) {
  const std::uint32_t key = 0xFF2A1A06u;
  std::mt19937 rng(5);
  std::vector<std::vector<std::uint32_t>> rows = {
      {}, std::vector<std::uint32_t>(19, key), std::vector<std::uint32_t>(17, 0u)};
  for (int width = 1; width <= 70; ++width)
    for (int longest : {3, 20}) {
      std::vector<std::uint32_t> row;
      while (int(row.size()) < width) {
        const int kind = int(rng() % 3), length = 1 + int(rng() % std::uint32_t(longest));
        const std::uint32_t texel = kind == 0 ? key : kind == 1 ? 0u : 0xFF000000u | rng();
        for (int i = 0; i < length && int(row.size()) < width; ++i) row.push_back(texel);
      }
      rows.push_back(row);
    }
  for (const auto& in : rows) {
    SCOPED_TRACE(testing::Message() << "width " << in.size());
    const Split want = plainSplit(in, key);
    std::vector<std::uint32_t> out(in.size() + 1, 0xDEADBEEFu);
    std::vector<std::pair<int, int>> runs = {{-5, -4}};  // appended to, not replaced
    const auto visible = splitKeyColourRow(in.data(), out.data(), int(in.size()), key, runs);
    EXPECT_EQ(std::vector<std::uint32_t>(out.begin(), out.end() - 1), want.out);
    EXPECT_EQ(out.back(), 0xDEADBEEFu);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front(), (std::pair<int, int>{-5, -4}));
    runs.erase(runs.begin());
    EXPECT_EQ(runs, want.runs);
    EXPECT_EQ(visible, want.visible);
  }
}
