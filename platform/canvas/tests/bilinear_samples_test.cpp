// Bilinear row samples: every route gives each sample as the textbook bilinear mix of its four
// lattice cells, for runs of samples that end inside, at and past a four-lane block.
#include "canvas/bilinear_samples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace grivvet {
namespace bilinear_samples_test {

TEST(BilinearSamples, MixAsTheFourCellsDo) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> cell(0.f, 1.f);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<float> top(256), bottom(256);
  for (float& v : top) v = cell(rng);
  for (float& v : bottom) v = cell(rng);
  // Lattice columns wrap (255 to 0) as a repeating lattice's do; rows at their ends and between.
  for (int count : {0, 1, 3, 4, 5, 8, 11, 33})
    for (double rowFraction : {0.0, 0.3125, 1.0})
      for (bool wide : {true, false}) {
        std::vector<std::int32_t> left, right;
        std::vector<double> fraction, want;
        for (int k = 0; k < count; ++k) {
          left.push_back(k == 1 ? 255 : std::int32_t(rng() % 256));
          right.push_back((left.back() + 1) & 255);
          fraction.push_back(k == 2 ? 0.0 : unit(rng));
          const double tl = top[std::size_t(left.back())], tr = top[std::size_t(right.back())];
          const double bl = bottom[std::size_t(left.back())];
          const double br = bottom[std::size_t(right.back())];
          const double t = tl + (tr - tl) * fraction.back();
          const double b = bl + (br - bl) * fraction.back();
          want.push_back(t + (b - t) * rowFraction);
        }
        // One sample past the run, which no route may write.
        std::vector<double> got(std::size_t(count) + 1, -1.0);
        detail::setBilinearSamplesWide(wide);
        bilinearRowSamples(top.data(), bottom.data(), rowFraction, left.data(), right.data(),
                           fraction.data(), count, got.data());
        detail::setBilinearSamplesWide(true);
        SCOPED_TRACE(::testing::Message() << count << " samples at row " << rowFraction
                                          << (wide ? ", wide" : ", plain"));
        EXPECT_EQ(got.back(), -1.0);
        got.pop_back();
        EXPECT_EQ(got, want);
      }
}

}  // namespace bilinear_samples_test
}  // namespace grivvet
