#include <gtest/gtest.h>

#include <QRgb>

#include <random>
#include <vector>

#include "canvas/pixel_runs.h"

using namespace grivvet;

namespace {

// The runs of one row worked out pixel by pixel.
std::vector<PixelRun> plainRuns(const QRgb* line, int width) {
  std::vector<PixelRun> runs;
  for (int x = 0; x < width;) {
    const uint a = qAlpha(line[x]);
    if (a == 0) {
      ++x;
      continue;
    }
    const int begin = x;
    while (x < width && qAlpha(line[x]) != 0 && (qAlpha(line[x]) == 255) == (a == 255)) ++x;
    runs.push_back({begin, x, a == 255});
  }
  return runs;
}

}  // namespace

// Rows of stretches of clear, translucent and opaque pixels of many lengths (short ones cut the
// pixel steps anywhere, long ones cover whole steps), read from inside a wider block (its padding
// opaque, or clear past a width one short of a whole step): the same runs as pixel by pixel. Row
// 0 is all clear and row 1 clear up to its last pixel.
TEST(PixelRuns, RunsOfEveryRowAsPixelByPixel) {
  struct Case {
    const char* name;
    int width, height, stride, longest;
    QRgb padding;
  } cases[] = {
      {"short stretches", 61, 40, 70, 12, qRgba(9, 9, 9, 255)},
      {"long stretches, clear space several steps long", 159, 60, 170, 48, 0u},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(11);
    const int width = c.width, height = c.height, stride = c.stride;
    std::vector<QRgb> block(std::size_t(stride) * height, c.padding);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width;) {
        const int kind = int(rng() % 3), length = 1 + int(rng() % (y % 2 ? 3 : c.longest));
        for (int i = 0; i < length && x < width; ++i, ++x) {
          const uint a = kind == 0 ? 0 : kind == 1 ? 1 + rng() % 254 : 255;
          block[std::size_t(y) * stride + x] = qRgba(int(a / 2), 0, int(a), int(a));
        }
      }
    std::fill_n(block.begin(), width, 0u);
    std::fill_n(block.begin() + stride, width - 1, 0u);
    block[std::size_t(stride + width - 1)] = qRgba(0, 0, 255, 255);
    const PixelRuns runs = PixelRuns::of(block.data(), width, height, stride);
    ASSERT_EQ(runs.rowStart.size(), std::size_t(height) + 1) << c.name;
    for (int y = 0; y < height; ++y) {
      const auto expected = plainRuns(block.data() + std::size_t(y) * stride, width);
      const std::vector<PixelRun> got(runs.runs.begin() + runs.rowStart[std::size_t(y)],
                                      runs.runs.begin() + runs.rowStart[std::size_t(y) + 1]);
      ASSERT_EQ(got.size(), expected.size()) << c.name << " row " << y;
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].begin, expected[i].begin) << c.name << " row " << y << " run " << i;
        EXPECT_EQ(got[i].end, expected[i].end) << c.name << " row " << y << " run " << i;
        EXPECT_EQ(got[i].opaque, expected[i].opaque) << c.name << " row " << y << " run " << i;
      }
    }
  }
}
