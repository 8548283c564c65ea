// A window copied column by column: the runs on a small column as they count up from its
// flagged texels, and eight columns a step texel for texel as the walk up each column, over
// windows that leave every count of rows and columns past the last eight.
#include "canvas/column_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace grivvet {
namespace {

TEST(ColumnRuns, RunsCountUpFromTheLastFlaggedTexelBelow) {
  // One column of six rows (a grid two wide, the window its right column), flagged at rows 1
  // and 4 (top down).
  const GridWindow w{2, 6, 1, 1, 0, 5};
  std::vector<float> values(12);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(i);
  std::vector<std::uint8_t> flags(12, 0);
  flags[1 * 2 + 1] = 1;
  flags[4 * 2 + 1] = 1;
  flags[3 * 2 + 0] = 1;  // beside the window: not read
  std::vector<float> column(6);
  std::vector<std::uint16_t> runs(6);
  windowColumns(values.data(), flags.data(), w, column.data(), runs.data());
  EXPECT_EQ(column, (std::vector<float>{1, 3, 5, 7, 9, 11}));
  EXPECT_EQ(runs, (std::vector<std::uint16_t>{1, 0, 2, 1, 0, 10001}));
}

struct Field {
  int W = 0, H = 0;
  std::vector<float> distance;
  std::vector<std::uint8_t> flags;
};

// Values below 80 and flags at the given density.
Field randomField(int W, int H, double flagDensity, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  Field f{W, H, std::vector<float>(std::size_t(W * H)),
          std::vector<std::uint8_t>(std::size_t(W * H))};
  for (std::size_t i = 0; i < f.distance.size(); ++i) {
    f.distance[i] = float(80 * u(rng));
    f.flags[i] = u(rng) < flagDensity ? std::uint8_t(1 + (i % 3)) : 0;
  }
  return f;
}

TEST(ColumnRuns, EightColumnsAStepMatchTheWalkUpEachColumn) {
  struct Case {
    const char* name;
    GridWindow window;
    double flagDensity;
  };
  // Heights leave every count of rows above the last tile of eight; widths every count of
  // columns past the last eight.
  const Case cases[] = {
      {"one texel", {1, 1, 0, 0, 0, 0}, 0.5},
      {"seven rows, seven columns", {12, 12, 2, 8, 3, 9}, 0.2},
      {"eight rows, eight columns at the edges", {8, 8, 0, 7, 0, 7}, 0.2},
      {"nine rows, nine columns", {20, 20, 11, 19, 0, 8}, 0.2},
      {"fifteen rows, sixteen columns", {40, 30, 3, 18, 14, 28}, 0.1},
      {"seventeen rows, twenty-three columns", {40, 30, 17, 39, 13, 29}, 0.1},
      {"no flags", {30, 50, 0, 29, 0, 49}, 0},
      {"every texel flagged", {30, 50, 0, 29, 0, 49}, 1},
      {"a body-sized window", {288, 329, 20, 270, 12, 320}, 0.05},
      {"no rows", {30, 50, 0, 29, 20, 19}, 0.1},
      {"no columns", {30, 50, 15, 14, 0, 49}, 0.1},
  };
  for (const Case& c : cases)
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      const GridWindow& w = c.window;
      const Field f = randomField(w.W, w.H, c.flagDensity, seed);
      const std::size_t count =
          std::size_t(std::max(w.x1 - w.x0 + 1, 0)) * std::size_t(std::max(w.y1 - w.y0 + 1, 0));
      // One past the window's texels, which neither may write.
      std::vector<float> plainDistance(count + 1, -1.f), distance = plainDistance;
      std::vector<std::uint16_t> plainRuns(count + 1, 7), runs = plainRuns;
      windowColumnsPlain(f.distance.data(), f.flags.data(), w, plainDistance.data(),
                         plainRuns.data());
      windowColumns(f.distance.data(), f.flags.data(), w, distance.data(), runs.data());
      SCOPED_TRACE(::testing::Message() << c.name << ", seed " << seed);
      ASSERT_EQ(runs, plainRuns);
      ASSERT_EQ(0, std::memcmp(distance.data(), plainDistance.data(), distance.size() * 4));
      EXPECT_EQ(runs.back(), 7);
    }
  // Runs stop at the largest count they hold: a column long enough, every row unflagged.
  const GridWindow tall{9, 56000, 0, 8, 0, 55999};
  const std::vector<float> d(std::size_t(tall.W) * std::size_t(tall.H), 3.f);
  const std::vector<std::uint8_t> flags(d.size(), 0);
  std::vector<float> plainDistance(d.size()), distance(d.size());
  std::vector<std::uint16_t> plainRuns(d.size()), runs(d.size());
  windowColumnsPlain(d.data(), flags.data(), tall, plainDistance.data(), plainRuns.data());
  windowColumns(d.data(), flags.data(), tall, distance.data(), runs.data());
  EXPECT_EQ(runs, plainRuns);
  EXPECT_EQ(runs.front(), 65535);
  EXPECT_EQ(runs.back(), 10001);
}

}  // namespace
}  // namespace grivvet
