#include "fx/fire/fireball_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numbers>

#include "canvas/double_lanes.h"

namespace grivvet::game {

namespace {

// A blast's texels [x, hi] of a row, lanes at a time while whole ones fit, then one at a time:
// each shown texel's band + 1, widening [first, last] (band columns) by those it sets. Lanes left
// out are written 0, which they hold already.
template <class D>
void blastRowFrom(const BlastRow& b, int x, int hi, int& first, int& last) {
  using Io = LaneIo<D>;
  for (; x + Io::width - 1 <= hi; x += Io::width) {
    const D w = Io::load(b.weights + x);
    auto keep = !(w < 0.2475);
    if (!lanesAny(keep)) continue;
    const D n = Io::load(b.noise + x);
    // The blast's threshold stays under 0.7875: heavier cells pass without its cube.
    const D e = lanesAbs(2 * n - 1), u = 1 - e;
    keep = keep & !((w < 0.788) & (w < ((1 - u * u * u) * 1.4 + 0.35) * 0.45));
    if (!lanesAny(keep)) continue;
    D T = Io::load(b.heats + x) / w;
    const D depth = Io::load(b.depth + (x - b.xa));
    const auto deep = depth > 0.0;
    if (lanesAny(deep & keep)) {
      const D r = lanesSqrt(Io::load(b.square + (x - b.xa)) + b.rowSquare);
      const D cool = 0.95 - r / (1.2 * b.m) * 1.15;
      T = lanesSelect(deep, T + (lanesMin(T, cool) - T) * depth, T);
      if (b.front) {
        const D theta = fireFastAtan2Of(D(b.dy), Io::from(x) - b.blastX);
        // Truncation for floor: the angle is at least -pi less a rounding, and a slightly
        // negative index becomes 0 either way.
        const auto idx =
            lanesMin(lanesTruncate((theta + std::numbers::pi) * 360 / (2 * std::numbers::pi)), 359);
        const D J = Io::gather(b.frontRadius, lanesMax(idx, 0));
        keep = keep & !(deep & (r > ((1 - depth) * 4 + 1) * J));
        const D g = r / J - ballBandOffsetOf(b.lattice62, theta, r, b.time);
        const D O = lanesSelect(g < 0.42, (8 + 0.5) / 9,
                                lanesSelect(g < 0.72, (5 + 0.5) / 9, (2 + 0.5) / 9));
        T = lanesSelect(deep, T + (O + (T - O) * b.s - T) * depth, T);
      }
    }
    const int kept = lanesBits(keep);
    if (kept == 0) continue;
    T = T + (n - 0.5) * 0.16;
    Io::storeKeptBytes(b.bands + (x - b.xa), fireTempIndexOf(T, 9) + 1, keep);
    first = std::min(first, x - b.xa + std::countr_zero(unsigned(kept)));
    last = std::max(last, x - b.xa + 31 - std::countl_zero(unsigned(kept)));
  }
  if constexpr (Io::width > 1) blastRowFrom<double>(b, x, hi, first, last);
}

}  // namespace

void blastRowPlain(const BlastRow& b, int lo, int hi, int& first, int& last) {
  blastRowFrom<double>(b, lo, hi, first, last);
}

namespace {

// A comet stamp's texels [x, xTo] of a row, lanes at a time while whole ones fit, then one at a
// time (lanes start at an even column): each texel near enough the head or inside the ragged
// tail adds its weight and heat, widening [lo, hi] by the texels it stamps. Answers the column
// after the last.
template <class D>
int cometRowFrom(const CometRow& c, int x, int xTo, int& lo, int& hi) {
  using Io = LaneIo<D>;
  const double R = c.R, T = c.T, V = c.V;
  for (; x + Io::width - 1 <= xTo; x += Io::width) {
    const D F = (Io::from(x) - c.cx) * c.d;
    auto skip = (F > 1.2 * R) | (F < -T - R);
    const D behind = lanesMax(0.0, -F);
    skip = skip | (behind > T);
    const D g = behind / T;
    const D H = (1 - g) * R + 0.5;
    const D I = lanesMax(0.0, std::abs(V) - 1.3 * c.w * g);
    const D K = 1 + 0.125 * g;
    skip = skip | ((F * F + I * I > (K * R) * (K * R)) & ((F >= 0.0) | (I > K * H)));
    if (lanesAll(skip)) continue;
    const int at = x - c.first;
    const auto tail = g > 0.0;
    const D a = Io::halfSteps(c.e51, at) - 0.5;
    const D sign = lanesSelect(a > 0.0, 1.0, lanesSelect(a < 0.0, -1.0, 0.0));
    const D sway = (1 - lanesAbs(2 * a)) * 0.5 * sign + (Io::halfSteps(c.e52, at) - 0.5) * 0.5;
    const D Y = lanesSelect(tail, V + sway * 1.17 * R * g, V);
    D J = lanesSqrt(F * F + Y * Y) / R;
    J = lanesSelect(F < 0.0, lanesMin(J, lanesAbs(Y) / H), J);
    const D edge = lanesSelect(tail, 1 + (Io::halfSteps(c.e53, at) - 0.5) * 0.25 * g, 1.0);
    skip = skip | (J > edge);
    const auto keep = !skip;
    const int kept = lanesBits(keep);
    if (kept == 0) continue;
    const D n = lanesAbs(2 * Io::halfSteps(c.e91, at) - 1);
    const D M = J / edge + (0.5 - n) * 0.48 * (1.6 * g + 0.4) + g * 0.55 / 0.7;
    // The band + 0.5: the nested thresholds from the widest in, so the narrowest met wins.
    D band = 1.5;
    constexpr std::array<std::array<double, 2>, 6> kBands = {
        {{0.95, 2.5}, {0.84, 3.5}, {0.72, 4.5}, {0.6, 5.5}, {0.46, 7.5}, {0.3, 8.5}}};
    for (const auto& [below, value] : kBands) band = lanesSelect(M < below, value, band);
    const D q = lanesMin(1.0, 4 * (edge - J) + 0.25);
    Io::addKeptFloats(c.weights + x, 3 * q, keep);
    Io::addKeptFloats(c.heats + x, 3 * q * band / 9, keep);
    lo = std::min(lo, x + std::countr_zero(unsigned(kept)));
    hi = std::max(hi, x + 31 - std::countl_zero(unsigned(kept)));
  }
  if constexpr (Io::width > 1) x = cometRowFrom<double>(c, x, xTo, lo, hi);
  return x;
}

}  // namespace

void blastRow(const BlastRow& b, int lo, int hi, int& first, int& last) {
  withLanes(fireSplatAvx2Allowed(), [&]<class D>() { blastRowFrom<D>(b, lo, hi, first, last); });
}

void cometRow(const CometRow& c, int x, int xTo, int& lo, int& hi) {
  withLanes(fireSplatAvx2Allowed(), [&]<class D>() {
    // Lanes read the noises from an even column.
    if (LaneIo<D>::width > 1 && (x & 1) != 0)
      x = cometRowFrom<double>(c, x, std::min(x, xTo), lo, hi);
    cometRowFrom<D>(c, x, xTo, lo, hi);
  });
}

}  // namespace grivvet::game
