// Doubled mixes: every route gives each cell the weighted mix of its samples (a sample's own cell)
// or of their means with the next (the cell after), for runs ending inside, at and past a block.
#include "canvas/doubled_mix.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace grivvet {
namespace doubled_mix_test {

TEST(DoubledMix, MixesEachCellAsItsSamplesSay) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> sample(-1.0, 2.0);
  struct Weights {
    double a, b;
  };
  for (Weights w : {Weights{0.65, 0.35}, Weights{1.0, 0.0}, Weights{-0.5, 3.25}})
    for (int pairs : {0, 1, 3, 4, 5, 7, 8, 13})
      for (bool wide : {true, false}) {
        std::vector<double> a, b;
        for (int k = 0; k <= pairs; ++k) {
          a.push_back(sample(rng));
          b.push_back(sample(rng));
        }
        std::vector<double> want;
        for (int k = 0; k < pairs; ++k) {
          const auto i = std::size_t(k);
          want.push_back(w.a * a[i] + w.b * b[i]);
          const double meanA = (a[i] + a[i + 1]) * 0.5, meanB = (b[i] + b[i + 1]) * 0.5;
          want.push_back(w.a * meanA + w.b * meanB);
        }
        // The cell past the row keeps what it held: no route writes beyond.
        want.push_back(-7.0);
        std::vector<double> got(want.size(), -7.0);
        detail::setDoubledMixWide(wide);
        mixDoubled(a.data(), b.data(), w.a, w.b, pairs, got.data());
        detail::setDoubledMixWide(true);
        EXPECT_EQ(got, want) << pairs << " pairs, weights " << w.a << " and " << w.b
                             << (wide ? ", wide" : ", plain");
      }
}

}  // namespace doubled_mix_test
}  // namespace grivvet
