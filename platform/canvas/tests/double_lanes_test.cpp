// The lanes against plain doubles bit for bit where picking or rounding could tell them apart:
// signed zeros and NaNs in minima, maxima and clamps, floors and truncations of negative values,
// masks from unordered comparisons; and the lane I/O's column counts, index wraps and gathers.
#include "canvas/double_lanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace grivvet {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each helper's answers over pairs (a[i], b[i]), written as bits; indices truncated from a.
struct Answers {
  std::vector<double> min, max, clamp, abs, floor, sqrt, select, quotient;
  std::vector<std::int32_t> truncated, picked;
  std::vector<int> all, any;

  explicit Answers(std::size_t n)
      : min(n),
        max(n),
        clamp(n),
        abs(n),
        floor(n),
        sqrt(n),
        select(n),
        quotient(n),
        truncated(n),
        picked(n) {}
};

Answers answersOf(bool wide, const std::vector<double>& a, const std::vector<double>& b) {
  static const std::uint32_t kWords[8] = {0xFF000001u, 2, 3, 0x80000004u, 5, 6, 7, 8};
  Answers out(a.size());
  withLanes(wide, [&]<class D>() {
    using Io = LaneIo<D>;
    for (std::size_t i = 0; i + Io::width <= a.size(); i += Io::width) {
      const D x = Io::load(&a[i]), y = Io::load(&b[i]);
      Io::store(&out.min[i], lanesMin(x, y));
      Io::store(&out.max[i], lanesMax(x, y));
      Io::store(&out.clamp[i], lanesClamp(x, 0.0, 0.75));
      Io::store(&out.abs[i], lanesAbs(x));
      Io::store(&out.floor[i], lanesFloor(x));
      Io::store(&out.sqrt[i], lanesSqrt(x));
      Io::store(&out.quotient[i], (x - 0.5) * y / 3.0 + -x);
      Io::store(&out.select[i], lanesSelect((x < y) | !(x >= 0.0), x, y + 1.0));
      Io::storeIndex(&out.truncated[i],
                     lanesTruncate(lanesClamp(lanesSelect(x == x, x, 0.0), -1e9, 1e9)));
      Io::storeIndex(&out.picked[i],
                     Io::pickOfEight(kWords, lanesCount(x < y, x >= 0.0, y != y, x == y)));
      out.all.push_back(lanesAll(x != y));
      out.any.push_back(lanesAny(x == y));
    }
  });
  return out;
}

template <class T>
void expectSameBits(const std::vector<T>& plain, const std::vector<T>& lanes, const char* what) {
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if constexpr (sizeof(T) == 8)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(plain[i]), std::bit_cast<std::uint64_t>(lanes[i]))
          << what << " at " << i << ": " << plain[i] << " plain, " << lanes[i] << " lanes";
    else
      EXPECT_EQ(plain[i], lanes[i]) << what << " at " << i;
  }
}

TEST(DoubleLanes, EveryHelperGivesThePlainBitsLaneByLane) {
  if (!cpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  // Pairs chosen where an operand order shows: equal values of either zero's sign, a NaN on
  // either side, values on and just off whole numbers below zero.
  const std::vector<std::pair<double, double>> pairs = {
      {0.0, -0.0},  {-0.0, 0.0},   {kNaN, 1.0},  {1.0, kNaN},  {-0.5, 0.25},   {-1.0, -1.0},
      {-2.5, 3.0},  {2.5, -3.0},   {1e-300, 0},  {-1e-300, 0}, {7.999, 7.999}, {0.75, 0.5},
      {-0.0, -0.0}, {-kNaN, kNaN}, {3.0, 1e308}, {-7.5, -7.25}};
  // Each pair in a different lane position, in each of two orders.
  for (std::size_t step : {std::size_t(5), std::size_t(3)}) {
    std::vector<double> a, b;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      a.push_back(pairs[(i * step) % pairs.size()].first);
      b.push_back(pairs[(i * step) % pairs.size()].second);
    }
    const Answers plain = answersOf(false, a, b), lanes = answersOf(true, a, b);
    expectSameBits(plain.min, lanes.min, "min");
    expectSameBits(plain.max, lanes.max, "max");
    expectSameBits(plain.clamp, lanes.clamp, "clamp");
    expectSameBits(plain.abs, lanes.abs, "abs");
    expectSameBits(plain.floor, lanes.floor, "floor");
    expectSameBits(plain.sqrt, lanes.sqrt, "sqrt");
    expectSameBits(plain.quotient, lanes.quotient, "arithmetic");
    expectSameBits(plain.select, lanes.select, "select");
    expectSameBits(plain.truncated, lanes.truncated, "truncation");
    expectSameBits(plain.picked, lanes.picked, "count and pick");
    // A lane block's all / any is every / some lane's answer.
    for (std::size_t k = 0; k < lanes.all.size(); ++k) {
      bool all = true, any = false;
      for (std::size_t i = 4 * k; i < 4 * k + 4; ++i) {
        all = all && plain.all[i];
        any = any || plain.any[i];
      }
      EXPECT_EQ(lanes.all[k] != 0, all) << "block " << k;
      EXPECT_EQ(lanes.any[k] != 0, any) << "block " << k;
    }
  }
}

TEST(DoubleLanes, ColumnsCountUpAcrossTheLanesAndIndicesWrap) {
  if (!cpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  const float table[6] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f};
  const std::int32_t at[4] = {5, 0, 258, 3};
  std::vector<double> columns(4), read(4);
  std::vector<std::int32_t> wrapped(4);
  withLanes(true, [&]<class D>() {
    using Io = LaneIo<D>;
    Io::store(columns.data(), Io::from(-2));
    const auto i = Io::loadIndex(at);
    Io::storeIndex(wrapped.data(), (i + 1) & 255);
    Io::store(read.data(), Io::gather(table, i & 255));
  });
  EXPECT_EQ(columns, (std::vector<double>{-2, -1, 0, 1}));
  EXPECT_EQ(wrapped, (std::vector<std::int32_t>{6, 1, 3, 4}));
  EXPECT_EQ(read, (std::vector<double>{5.5, 0.5, 2.5, 3.5}));
}

TEST(DoubleLanes, RowWritesKeepTheUnkeptLanesAndHalfStepsMeanTheirNeighbours) {
  if (!cpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  // From an even position and from each lane's own: the same values; kept lanes add or write,
  // the others keep their floats or take 0; indices clamped into [0, 9] and scaled.
  const double even[5] = {0.125, 0.5, -0.75, 1e-310, 3.0};
  const double values[4] = {0.1, -2.5, 12.75, 7.0};
  for (int keptBits : {0x0, 0x5, 0xA, 0xF}) {
    std::vector<double> steps[2];
    std::vector<float> added[2];
    std::vector<std::uint8_t> bytes[2];
    for (const bool wide : {false, true}) {
      steps[wide].assign(4, 0);
      added[wide] = {1.f, 2.f, 3.f, 4.f};
      bytes[wide].assign(4, 99);
      withLanes(wide, [&]<class D>() {
        using Io = LaneIo<D>;
        for (int i = 0; i < 4; i += Io::width) {
          const D v = Io::load(values + i), lane = Io::from(i);
          const auto keep =
              lanesSelect(lane == 0.0, double((keptBits >> 0) & 1),
                          lanesSelect(lane == 1.0, double((keptBits >> 1) & 1),
                                      lanesSelect(lane == 2.0, double((keptBits >> 2) & 1),
                                                  double((keptBits >> 3) & 1)))) > 0.0;
          Io::store(&steps[wide][std::size_t(i)], Io::halfSteps(even, 2 + i));
          Io::addKeptFloats(&added[wide][std::size_t(i)], v, keep);
          const auto index = lanesMax(lanesMin(lanesTruncate(v), 9), 0) * 3;
          Io::storeKeptBytes(&bytes[wide][std::size_t(i)], index, keep);
        }
      });
    }
    EXPECT_EQ(steps[1], steps[0]) << keptBits;
    EXPECT_EQ(added[1], added[0]) << keptBits;
    EXPECT_EQ(steps[0],
              (std::vector<double>{0.5, (0.5 - 0.75) * 0.5, -0.75, (-0.75 + 1e-310) * 0.5}));
    for (int lane = 0; lane < 4; ++lane) {
      const bool kept = (keptBits >> lane) & 1;
      // The plain route is called only for kept texels; lanes write 0 where not kept.
      if (kept)
        EXPECT_EQ(bytes[1][std::size_t(lane)], bytes[0][std::size_t(lane)]) << lane;
      else
        EXPECT_EQ(bytes[1][std::size_t(lane)], 0) << lane;
    }
    EXPECT_EQ(bytes[0][0], 0);
    EXPECT_EQ(bytes[0][2], (keptBits & 4) ? 27 : 0);
    EXPECT_EQ(bytes[0][3], (keptBits & 8) ? 21 : 0);
  }
}

}  // namespace
}  // namespace grivvet
