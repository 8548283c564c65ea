// Bilinear samples down a lattice column: the mix on a small lattice, and four samples a step
// sample for sample as one at a time, over counts that leave every tail past the last four.
#include "canvas/bilinear_column_samples.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace grivvet {
namespace {

TEST(BilinearColumnSamples, MixTheFourCellsAroundEachSample) {
  // A lattice 2 wide: rows 0 and 1 start at 0 and 2. A quarter of the way right: rows 0 and 1
  // read 1.5 and 12.5; half way down, 7; at the top, 1.5; at the bottom, 12.5.
  const float lattice[4] = {1, 3, 10, 20};
  const std::int32_t top[3] = {0, 0, 0}, bottom[3] = {2, 2, 2};
  const double fraction[3] = {0.5, 0, 1};
  for (auto sample : {bilinearColumnSamples, bilinearColumnSamplesPlain}) {
    double out[3] = {};
    sample(lattice, 0, 1, 0.25, top, bottom, fraction, 3, out);
    EXPECT_EQ(out[0], 7.0);
    EXPECT_EQ(out[1], 1.5);
    EXPECT_EQ(out[2], 12.5);
  }
}

TEST(BilinearColumnSamples, FourSamplesAStepMatchOneAtATime) {
  // A 256 x 256 lattice, as value noise keeps one, read between random rows and columns.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(-1, 1);
  std::vector<float> lattice(256 * 256);
  for (float& v : lattice) v = value(rng);
  std::uniform_int_distribution<int> cell(0, 255);
  std::uniform_real_distribution<double> u(0, 1);
  for (const int count : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 165})
    for (int seed = 0; seed < 4; ++seed) {
      const std::size_t samples = std::size_t(count);
      std::vector<std::int32_t> top(samples), bottom(samples);
      std::vector<double> fraction(samples);
      for (int m = 0; m < count; ++m) {
        top[std::size_t(m)] = 256 * cell(rng);
        bottom[std::size_t(m)] = 256 * ((top[std::size_t(m)] / 256 + 1) & 255);
        fraction[std::size_t(m)] = m % 5 == 0 ? 0.0 : u(rng);
      }
      const std::int32_t left = cell(rng), right = (left + 1) & 255;
      const double s = seed == 0 ? 0.0 : u(rng);
      // One past the samples, which neither may write.
      std::vector<double> plain(samples + 1, -7.0), wide = plain;
      bilinearColumnSamplesPlain(lattice.data(), left, right, s, top.data(), bottom.data(),
                                 fraction.data(), count, plain.data());
      bilinearColumnSamples(lattice.data(), left, right, s, top.data(), bottom.data(),
                            fraction.data(), count, wide.data());
      SCOPED_TRACE(::testing::Message() << count << " samples, seed " << seed);
      for (std::size_t m = 0; m < wide.size(); ++m)
        ASSERT_EQ(std::bit_cast<std::uint64_t>(wide[m]), std::bit_cast<std::uint64_t>(plain[m]))
            << m;
      EXPECT_EQ(wide.back(), -7.0);
    }
}

}  // namespace
}  // namespace grivvet
