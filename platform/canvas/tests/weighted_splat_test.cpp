// Weighted splats: every route sums each cell as a plain walk over the kernel's cells does, for
// kernels of several sizes placed inside the fields, across each side and past the corners.
#include "canvas/weighted_splat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace grivvet {
namespace weighted_splat_test {

// A round kernel of `half` with random weights, laid out as SplatKernel reads it.
struct Kernel {
  int half = 0, side = 0, stride = 0;
  std::vector<std::int16_t> spans;
  std::vector<float> rows;  // padded
  float at(int i, int j) const { return rows[std::size_t((i + half) * stride + j + half)]; }
  SplatKernel view() const { return {half, spans.data(), rows.data(), stride}; }
};
Kernel kernelOf(int half, std::mt19937& rng) {
  Kernel k;
  k.half = half;
  k.side = 2 * half + 1;
  k.stride = k.side + 7;
  k.rows.assign(std::size_t(k.stride * k.side), 0.f);
  for (int i = -half; i <= half; ++i) {
    // The outermost rows of a kernel past 1 are empty, as a round one's corners are.
    const int s =
        half > 1 && std::abs(i) == half ? -1 : int(std::sqrt(double(half * half - i * i)));
    k.spans.push_back(std::int16_t(s));
    for (int j = -s; j <= s; ++j)
      k.rows[std::size_t((i + half) * k.stride + j + half)] = float(1 + rng() % 1000) / 997.f;
  }
  return k;
}

struct Fields {
  int w = 0, h = 0;
  std::vector<float> weights, values;
  std::vector<std::int32_t> lo, hi;
  SplatFields view() { return {w, weights.data(), values.data(), lo.data(), hi.data()}; }
};
Fields fieldsOf(int w, int h, std::mt19937& rng) {
  Fields f{w, h, {}, {}, {}, {}};
  for (int n = 0; n < w * h; ++n) {
    // Some cells hold sums already, others nothing.
    f.weights.push_back(rng() % 3 ? 0.f : float(rng() % 500) / 31.f);
    f.values.push_back(f.weights.back() * 0.7f);
  }
  for (int y = 0; y < h; ++y) {
    f.lo.push_back(rng() % 2 ? w : std::int32_t(rng() % unsigned(w)));
    f.hi.push_back(f.lo.back() == w ? -1 : std::int32_t(rng() % unsigned(w)));
  }
  return f;
}

// The plain reference: each kernel cell inside the fields, one at a time.
void splatByCell(const Kernel& k, int cx, int cy, int i0, int i1, Fields& f, float value) {
  for (int i = i0; i <= i1; ++i) {
    const int s = k.spans[std::size_t(i + k.half)];
    for (int j = -s; j <= s; ++j) {
      const int x = cx + j, y = cy + i;
      if (x < 0 || x >= f.w) continue;
      const std::size_t at = std::size_t(y * f.w + x);
      f.weights[at] += k.at(i, j);
      const float product = k.at(i, j) * value;
      f.values[at] += product;
      f.lo[std::size_t(y)] = std::min(f.lo[std::size_t(y)], x);
      f.hi[std::size_t(y)] = std::max(f.hi[std::size_t(y)], x);
    }
  }
}

TEST(WeightedSplat, SumsAsCellByCell) {
  struct Case {
    const char* where;
    int half, w, h, cx, cy;
  };
  // Fields of odd and even widths; i0..i1 are the rows inside the fields.
  const Case cases[] = {
      {"a single cell", 0, 9, 5, 4, 2},
      {"inside, a block to spare", 3, 40, 12, 10, 6},
      {"inside, wide kernel", 9, 53, 25, 20, 12},
      {"right side within a block", 5, 31, 14, 22, 7},
      {"cut by the right side", 5, 31, 14, 28, 7},
      {"cut by the left side", 5, 31, 14, 2, 7},
      {"wider than the fields", 9, 13, 21, 6, 10},
      {"over the top-left corner", 4, 17, 9, 1, 1},
      {"over the bottom-right corner", 4, 17, 9, 16, 8},
      {"centre off the right", 2, 11, 6, 12, 3},
      {"centre off the left", 3, 11, 8, -2, 4},
  };
  std::mt19937 rng(7);
  for (const Case& c : cases)
    for (bool wide : {true, false}) {
      const Kernel k = kernelOf(c.half, rng);
      Fields want = fieldsOf(c.w, c.h, rng);
      Fields got = want;
      const int i0 = std::max(-c.half, -c.cy), i1 = std::min(c.half, c.h - c.cy - 1);
      const float value = float(rng() % 100) / 7.f;
      splatByCell(k, c.cx, c.cy, i0, i1, want, value);
      detail::setWeightedSplatWide(wide);
      splatWeighted(k.view(), c.cx, c.cy, i0, i1, got.view(), value);
      detail::setWeightedSplatWide(true);
      SCOPED_TRACE(::testing::Message() << c.where << (wide ? ", wide" : ", plain"));
      EXPECT_EQ(got.weights, want.weights);
      EXPECT_EQ(got.values, want.values);
      EXPECT_EQ(got.lo, want.lo);
      EXPECT_EQ(got.hi, want.hi);
    }
}

}  // namespace weighted_splat_test
}  // namespace grivvet
