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

// Rows of stretches of clear, translucent and opaque pixels of every length (short ones cut the
// four-pixel steps anywhere), read from inside a wider block: the same runs as pixel by pixel.
TEST(PixelRuns, RunsOfEveryRowAsPixelByPixel) {
  std::mt19937 rng(11);
  const int width = 61, height = 40, stride = 70;
  std::vector<QRgb> block(std::size_t(stride) * height, qRgba(9, 9, 9, 255));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width;) {
      const int kind = int(rng() % 3), length = 1 + int(rng() % (y % 2 ? 3 : 12));
      for (int i = 0; i < length && x < width; ++i, ++x) {
        const uint a = kind == 0 ? 0 : kind == 1 ? 1 + rng() % 254 : 255;
        block[std::size_t(y) * stride + x] = qRgba(int(a / 2), 0, int(a), int(a));
      }
    }
  const PixelRuns runs = PixelRuns::of(block.data(), width, height, stride);
  ASSERT_EQ(runs.rowStart.size(), std::size_t(height) + 1);
  for (int y = 0; y < height; ++y) {
    const auto expected = plainRuns(block.data() + std::size_t(y) * stride, width);
    const std::vector<PixelRun> got(runs.runs.begin() + runs.rowStart[std::size_t(y)],
                                    runs.runs.begin() + runs.rowStart[std::size_t(y) + 1]);
    ASSERT_EQ(got.size(), expected.size()) << "row " << y;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].begin, expected[i].begin) << "row " << y << " run " << i;
      EXPECT_EQ(got[i].end, expected[i].end) << "row " << y << " run " << i;
      EXPECT_EQ(got[i].opaque, expected[i].opaque) << "row " << y << " run " << i;
    }
  }
}
