#include "fx/character/anime_streaks.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRgba64>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/avx2_pixels.h"
#include "canvas/colour_block.h"
#include "engine/sprite_blit.h"

namespace grivvet::game {

namespace {
constexpr double kCell = 2.5;
constexpr double kJitterPeriod = 0.08;

// std::floor as a whole number, for the finite values a raster meets; inline, where the library
// call was a good part of a raster's cost.
long long floorToInt(double v) {
  const auto i = static_cast<long long>(v);
  return i - (double(i) > v ? 1 : 0);
}

// floor(v / kCell) as a whole number. The product by the reciprocal lies within a few units of the
// quotient's last place, so its floor is the quotient's unless it lies that near a whole number:
// only then is the division taken (a raster meets tens of thousands of these).
long long cellOf(double v) {
  const double t = v * (1 / kCell);
  if (std::abs(t) < 1e6) {
    const long long i = floorToInt(t);
    const double f = t - double(i);
    if (f > 1e-6 && f < 1 - 1e-6) return i;
  }
  return floorToInt(v / kCell);
}

#if defined(__SSE2__)
// cellOf() of two values at once, exactly as cellOf() takes them one by one; a pair with a
// quotient near a whole number or out of range goes through cellOf() itself.
void cellsOf(double vx, double vy, long long& x, long long& y) {
  const __m128d t = _mm_mul_pd(_mm_set_pd(vy, vx), _mm_set1_pd(1 / kCell));
  const __m128d whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(t));
  const __m128d floored = _mm_sub_pd(whole, _mm_and_pd(_mm_cmpgt_pd(whole, t), _mm_set1_pd(1.0)));
  const __m128d f = _mm_sub_pd(t, floored);
  const __m128d inRange = _mm_cmplt_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), t), _mm_set1_pd(1e6));
  const __m128d clear =
      _mm_and_pd(_mm_cmpgt_pd(f, _mm_set1_pd(1e-6)), _mm_cmplt_pd(f, _mm_set1_pd(1 - 1e-6)));
  if (_mm_movemask_pd(_mm_and_pd(inRange, clear)) == 3) {
    x = static_cast<long long>(_mm_cvtsd_f64(floored));
    y = static_cast<long long>(_mm_cvtsd_f64(_mm_unpackhi_pd(floored, floored)));
    return;
  }
  x = cellOf(vx);
  y = cellOf(vy);
}
#else
void cellsOf(double vx, double vy, long long& x, long long& y) {
  x = cellOf(vx);
  y = cellOf(vy);
}
#endif

// std::lround of a value that is not negative, inline: a raster takes one a step.
int roundedCount(double v) {
  if (!(v >= 0 && v < 1e9)) return int(std::lround(v));
  const int i = int(v);
  return i + (v - i >= 0.5 ? 1 : 0);
}

double streakUniform(std::mt19937& rng) {
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
}

QColor mixed(const QColor& a, const QColor& b, double k) {
  auto mix = [k](int x, int y) { return int(std::lround(x + (y - x) * k)); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                a.alpha());
}
}  // namespace

namespace {
bool rastersAhead = true;  // tests turn it off to hold the spread rasters to the due-time ones
bool rastersCut = true;    // and this, to hold rasters cut to the view to whole ones
bool stepsWide = true;     // and this, to hold the wide walk of a streak's steps to the plain one

std::array<double, 3> rollJitter(std::mt19937& rng) {
  const double angle = (streakUniform(rng) - 0.5) * 0.05;
  const double length = 0.85 + 0.3 * streakUniform(rng);
  const double width = 0.75 + 0.5 * streakUniform(rng);
  return {angle, length, width};
}
}  // namespace

namespace detail {
void setStreakRastersAhead(bool allowed) {
  rastersAhead = allowed;
}
void setStreakRastersCut(bool allowed) {
  rastersCut = allowed;
}
void setStreakStepsWide(bool allowed) {
  stepsWide = allowed;
}
}  // namespace detail

void AnimeStreak::reroll(std::mt19937& rng) {
  const auto [angle, length, width] = rollJitter(rng);
  angleJitter = angle;
  lengthJitter = length;
  widthJitter = width;
  stale = true;
}

void AnimeStreak::rollAhead(std::mt19937& rng) {
  ahead = rollJitter(rng);
  aheadGrowth = -1;
}

void AnimeStreak::takeAhead() {
  angleJitter = ahead[0];
  lengthJitter = ahead[1];
  widthJitter = ahead[2];
  if (aheadGrowth >= 0) {
    std::swap(cells, aheadCells);
    std::swap(runs, aheadRuns);
    std::swap(hasCells, aheadHasCells);
    std::swap(within, aheadWithin);
    cachedGrowth = aheadGrowth;
    stale = false;
  } else {
    stale = true;
  }
  aheadGrowth = -1;
}

std::array<QColor, 3> AnimeStreak::bandShades() const {
  return {mixed(color, QColor(0, 0, 0, color.alpha()), 0.25), color,
          mixed(color, QColor(255, 255, 255, color.alpha()), 0.55)};
}

namespace {
// Joins cells that touch along a row into one rectangle per run. The cells sit on the kCell
// grid, one per place, so they are put in row order by counting (a streak spans few rows) and
// each row, a handful of cells mostly in order already, is sorted on its own.
void joinRows(const std::vector<QRectF>& cells, std::vector<QRectF>& runs) {
  runs.clear();
  if (cells.empty()) return;
  double top = cells.front().y(), bottom = top;
  for (const QRectF& c : cells) {
    top = std::min(top, c.y());
    bottom = std::max(bottom, c.y());
  }
  // Whole multiples of kCell apart: the product by the reciprocal is that whole number.
  auto rowOf = [top](const QRectF& c) { return std::size_t((c.y() - top) * (1 / kCell) + 0.5); };
  thread_local std::vector<std::size_t> start, next;
  start.assign(rowOf(QRectF(0, bottom, 0, 0)) + 2, 0);
  for (const QRectF& c : cells) ++start[rowOf(c) + 1];
  for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
  next.assign(start.begin(), start.end() - 1);
  runs.resize(cells.size());
  for (const QRectF& c : cells) runs[next[rowOf(c)]++] = c;
  auto byX = [](const QRectF& a, const QRectF& b) { return a.x() < b.x(); };
  for (std::size_t r = 0; r + 1 < start.size(); ++r) {
    const auto first = runs.begin() + std::ptrdiff_t(start[r]);
    const auto last = runs.begin() + std::ptrdiff_t(start[r + 1]);
    if (!std::is_sorted(first, last, byX)) std::sort(first, last, byX);
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (out > 0 && runs[out - 1].y() == runs[i].y() && runs[out - 1].right() == runs[i].x())
      runs[out - 1].setRight(runs[i].right());
    else
      runs[out++] = runs[i];
  }
  runs.resize(out);
}
}  // namespace

namespace {
using Bands = std::array<std::vector<QRectF>, 3>;

#if defined(__x86_64__) && defined(__GNUC__)
// A streak's steps as rasteriseStreak() walks them, and the bits its bands mark.
struct StreakWalk {
  double ax, ay, bx, by, h0, innerRadius, length;
  int steps;
  long long minX, maxX, minY, maxY, rowWords;
  const QRectF* within;
  std::uint64_t* const* bits;
};

// Marks the cells of the walk's steps four at a time, as the scalar walk marks them (the same
// double operations in the same order, lane by lane); answers how many steps it took, a multiple
// of four (the rest are the caller's). The box's cells must be numbered within 32 bits.
__attribute__((target("avx2"))) int markStepsAvx2(const StreakWalk& w) {
  const __m256d stepsD = _mm256_set1_pd(double(w.steps));
  const __m256d one = _mm256_set1_pd(1.0), h0 = _mm256_set1_pd(w.h0);
  const __m256d bx = _mm256_set1_pd(w.bx), by = _mm256_set1_pd(w.by);
  const __m256d perCell = _mm256_set1_pd(1 / kCell), absMask = _mm256_set1_pd(-0.0);
  const __m256d lo = _mm256_set1_pd(1e-6), hi = _mm256_set1_pd(1 - 1e-6), far = _mm256_set1_pd(1e6);
  const __m128i minX = _mm_set1_epi32(int(w.minX)), maxX = _mm_set1_epi32(int(w.maxX));
  const __m128i minY = _mm_set1_epi32(int(w.minY)), maxY = _mm_set1_epi32(int(w.maxY));
  const __m128i rowBits = _mm_set1_epi32(int(w.rowWords * 64));
  const __m128i ones = _mm_set1_epi32(1);
  // The cell of every lane of `p`: the floor of its product by the reciprocal, and which lanes
  // lie clear of a whole number (the others are cellOf()'s).
  auto cellsOfLanes = [&](__m256d p, __m128i & cell) __attribute__((target("avx2"))) {
    const __m256d t = _mm256_mul_pd(p, perCell);
    const __m256d whole = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(t));
    const __m256d floored =
        _mm256_sub_pd(whole, _mm256_and_pd(_mm256_cmp_pd(whole, t, _CMP_GT_OQ), one));
    const __m256d f = _mm256_sub_pd(t, floored);
    cell = _mm256_cvttpd_epi32(floored);
    return _mm256_movemask_pd(_mm256_and_pd(
        _mm256_cmp_pd(_mm256_andnot_pd(absMask, t), far, _CMP_LT_OQ),
        _mm256_and_pd(_mm256_cmp_pd(f, lo, _CMP_GT_OQ), _mm256_cmp_pd(f, hi, _CMP_LT_OQ))));
  };
  int i = 0;
  for (; i + 4 <= w.steps + 1; i += 4) {
    const __m256d r = _mm256_div_pd(
        _mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(i), _mm_setr_epi32(0, 1, 2, 3))), stepsD);
    const __m256d half = _mm256_mul_pd(h0, _mm256_sub_pd(one, r));
    const __m256d count =
        _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), half), _mm256_set1_pd(kCell));
    // roundedCount() of every lane (the count is never negative); a lane out of its range is
    // left to the scalar walk with the rest.
    if (_mm256_movemask_pd(_mm256_cmp_pd(count, _mm256_set1_pd(1e9), _CMP_LT_OQ)) != 0xF) break;
    const __m128i truncated = _mm256_cvttpd_epi32(count);
    const __m128i n = _mm_sub_epi32(
        truncated, _mm256_cvtpd_epi32(_mm256_and_pd(
                       _mm256_cmp_pd(_mm256_sub_pd(count, _mm256_cvtepi32_pd(truncated)),
                                     _mm256_set1_pd(0.5), _CMP_GE_OQ),
                       _mm256_set1_pd(-1.0))));
    const __m256d out =
        _mm256_add_pd(_mm256_set1_pd(w.innerRadius), _mm256_mul_pd(_mm256_set1_pd(w.length), r));
    const __m256d cx = _mm256_mul_pd(_mm256_set1_pd(w.ax), out);
    const __m256d cy = _mm256_mul_pd(_mm256_set1_pd(w.ay), out);
    int live = 0xF;
    if (const QRectF* in = w.within) {
      const __m256d cell = _mm256_set1_pd(kCell);
      const __m256d outside =
          _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(_mm256_add_pd(_mm256_add_pd(cx, half), cell),
                                                  _mm256_set1_pd(in->left()), _CMP_LT_OQ),
                                    _mm256_cmp_pd(_mm256_sub_pd(_mm256_sub_pd(cx, half), cell),
                                                  _mm256_set1_pd(in->right()), _CMP_GT_OQ)),
                       _mm256_or_pd(_mm256_cmp_pd(_mm256_add_pd(_mm256_add_pd(cy, half), cell),
                                                  _mm256_set1_pd(in->top()), _CMP_LT_OQ),
                                    _mm256_cmp_pd(_mm256_sub_pd(_mm256_sub_pd(cy, half), cell),
                                                  _mm256_set1_pd(in->bottom()), _CMP_GT_OQ)));
      live = ~_mm256_movemask_pd(outside) & 0xF;
      if (live == 0) continue;
    }
    alignas(16) int bands[4], samples[4];
    const __m128i band = _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_and_pd(_mm256_cmp_pd(r, _mm256_set1_pd(0.45), _CMP_GE_OQ), one),
                      _mm256_and_pd(_mm256_cmp_pd(r, _mm256_set1_pd(0.8), _CMP_GE_OQ), one)));
    _mm_store_si128(reinterpret_cast<__m128i*>(bands), band);
    const __m128i sampleCount = _mm_max_epi32(n, ones);
    _mm_store_si128(reinterpret_cast<__m128i*>(samples), sampleCount);
    int most = 0;
    for (int k = 0; k < 4; ++k)
      if ((live >> k) & 1) most = std::max(most, samples[k]);
    // n - 1 where the step spreads its samples, else 1 (its one sample sits on the centre line).
    const __m128i spread = _mm_cmpgt_epi32(n, ones);
    const __m256d gaps = _mm256_cvtepi32_pd(_mm_blendv_epi8(ones, _mm_sub_epi32(n, ones), spread));
    const __m256d spreadD = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(spread));
    for (int j = 0; j < most; ++j) {
      const __m256d share = _mm256_div_pd(_mm256_set1_pd(double(j)), gaps);
      const __m256d o = _mm256_and_pd(
          spreadD,
          _mm256_mul_pd(
              _mm256_mul_pd(_mm256_sub_pd(share, _mm256_set1_pd(0.5)), _mm256_set1_pd(2.0)), half));
      const __m256d px = _mm256_add_pd(cx, _mm256_mul_pd(bx, o));
      const __m256d py = _mm256_add_pd(cy, _mm256_mul_pd(by, o));
      __m128i x, y;
      const int clear = cellsOfLanes(px, x) & cellsOfLanes(py, y);
      const int taken =
          live & _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(sampleCount, _mm_set1_epi32(j))));
      const __m128i inBox = _mm_andnot_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(x, minX), _mm_cmpgt_epi32(x, maxX)),
                       _mm_or_si128(_mm_cmplt_epi32(y, minY), _mm_cmpgt_epi32(y, maxY))),
          _mm_set1_epi32(-1));
      alignas(16) int at[4];
      _mm_store_si128(
          reinterpret_cast<__m128i*>(at),
          _mm_add_epi32(_mm_mullo_epi32(_mm_sub_epi32(y, minY), rowBits), _mm_sub_epi32(x, minX)));
      for (int lanes = taken & clear & _mm_movemask_ps(_mm_castsi128_ps(inBox)); lanes != 0;
           lanes &= lanes - 1) {
        const int k = std::countr_zero(unsigned(lanes));
        w.bits[bands[k]][unsigned(at[k]) >> 6] |= std::uint64_t(1) << (at[k] & 63);
      }
      // Lanes near a cell's edge: cellOf() as the scalar walk takes them.
      for (int lanes = taken & ~clear; lanes != 0; lanes &= lanes - 1) {
        const int k = std::countr_zero(unsigned(lanes));
        alignas(32) double xs[4], ys[4];
        _mm256_store_pd(xs, px);
        _mm256_store_pd(ys, py);
        const long long cx1 = cellOf(xs[k]), cy1 = cellOf(ys[k]);
        if (cx1 < w.minX || cx1 > w.maxX || cy1 < w.minY || cy1 > w.maxY) continue;
        const auto bit = std::size_t((cy1 - w.minY) * w.rowWords * 64 + (cx1 - w.minX));
        w.bits[bands[k]][bit >> 6] |= std::uint64_t(1) << (bit & 63);
      }
    }
  }
  return i;
}
#endif

// The cells of a streak at angle `a` and `length`, `h0` half wide at its root, and their row runs;
// without `keepCells`, the cells may be left out (they are when the runs come from the grid of
// bits). Answers whether the cells were kept. With `within`, only the cells that meet it are made
// (a step wholly outside it is skipped): a cell's band is that of the first step to reach it,
// which no step outside changes.
bool rasteriseStreak(double a, double length, double h0, double innerRadius, Bands& cells,
                     Bands& runs, bool keepCells, const std::optional<QRectF>& within) {
  for (auto& band : cells) band.clear();
  for (auto& band : runs) band.clear();
  if (length <= 1) return true;
  const int steps = std::max(1, int(std::ceil(length / 1.875)));
  const QPointF along(std::cos(a), std::sin(a));
  const QPointF across(-std::sin(a), std::cos(a));
  // Every step's cells in order, the first of each cell kept: a grid of bits over a box that
  // holds the whole streak tells taken cells apart (a burst rasterises its streaks at 12.5 Hz; a
  // hash set per raster cost more than the drawing).
  const double ax = along.x(), ay = along.y(), bx = across.x(), by = across.y();
  // Every point lies within h0 of the centre line; a cell more each side covers any rounding.
  const double x0 = ax * innerRadius, x1 = ax * (innerRadius + length);
  const double y0 = ay * innerRadius, y1 = ay * (innerRadius + length);
  long long minX = cellOf(std::min(x0, x1) - h0) - 1, maxX = cellOf(std::max(x0, x1) + h0) + 1;
  long long minY = cellOf(std::min(y0, y1) - h0) - 1, maxY = cellOf(std::max(y0, y1) + h0) + 1;
  if (within) {
    minX = std::max(minX, cellOf(within->left()));
    maxX = std::min(maxX, cellOf(within->right()));
    minY = std::max(minY, cellOf(within->top()));
    maxY = std::min(maxY, cellOf(within->bottom()));
    if (minX > maxX || minY > maxY) return keepCells;
  }
  const long long boxW = maxX - minX + 1, boxH = maxY - minY + 1;
  // One bit a place and band, each row of the box starting a word: a long streak's box of word
  // stamps missed the cache on most lookups, its bits stay in the first level. The bands' bits
  // are read back as row runs, which clears them for the next raster.
  const long long rowWords = (boxW + 63) / 64;
  const bool inBits = boxH * rowWords * 64 <= (1 << 22);
  // The runs come from the cells when the bits cannot hold the box.
  keepCells = keepCells || !inBits;
  thread_local std::array<std::vector<std::uint64_t>, 3> bandBits;
  std::unordered_set<long long> takenSet;
  if (inBits)
    for (auto& b : bandBits)
      if (b.size() < std::size_t(boxH * rowWords)) b.resize(std::size_t(boxH * rowWords), 0);
  std::uint64_t* const bits[3] = {bandBits[0].data(), bandBits[1].data(), bandBits[2].data()};
  auto bitOf = [&](long long x, long long y) {
    return std::size_t((y - minY) * rowWords * 64 + (x - minX));
  };
  auto firstSeen = [&](long long x, long long y, int band) {
    if (!inBits) return takenSet.insert(x * 100003 + y).second;
    const std::size_t at = bitOf(x, y);
    const std::size_t word = at >> 6;
    const std::uint64_t bit = std::uint64_t(1) << (at & 63);
    if ((bits[0][word] | bits[1][word] | bits[2][word]) & bit) return false;
    bits[band][word] |= bit;
    return true;
  };
  // Every sample in step order, with its cell and the band of its step.
  auto forEachSample = [&](int from, auto&& take) {
    // The shares j / (n - 1) across a step, worked out again only when n changes (it tapers).
    constexpr int kShares = 64;
    std::array<double, kShares> shares;
    int sharesFor = -1;
    for (int i = from; i <= steps; ++i) {
      const double r = double(i) / steps;
      const double half = h0 * (1 - r);
      const int n = roundedCount(2 * half / kCell);
      const double out = innerRadius + length * r;
      const double centreX = ax * out, centreY = ay * out;
      // Every sample of the step lies within `half` of its centre.
      if (within &&
          (centreX + half + kCell < within->left() || centreX - half - kCell > within->right() ||
           centreY + half + kCell < within->top() || centreY - half - kCell > within->bottom()))
        continue;
      const int bandIndex = r < 0.45 ? 0 : r < 0.8 ? 1 : 2;
      if (n > 1 && n <= kShares && n != sharesFor) {
        for (int j = 0; j < n; ++j) shares[std::size_t(j)] = double(j) / (n - 1);
        sharesFor = n;
      }
      for (int j = 0; j < std::max(1, n); ++j) {
        const double share = n > kShares ? double(j) / (n - 1) : shares[std::size_t(j)];
        const double o = n > 1 ? (share - 0.5) * 2 * half : 0;
        long long x, y;
        cellsOf(centreX + bx * o, centreY + by * o, x, y);
        if (x < minX || x > maxX || y < minY || y > maxY) continue;
        take(x, y, bandIndex);
      }
    }
  };
  if (keepCells) {
    forEachSample(0, [&](long long x, long long y, int band) {
      if (firstSeen(x, y, band))
        cells[std::size_t(band)].push_back(QRectF(x * kCell, y * kCell, kCell, kCell));
    });
  } else {
    // A cell's band is that of the first step to reach it, and the bands follow the steps: the
    // lowest band that reaches it. Without cells to list in order, each band marks every cell it
    // reaches, and the lower bands' marks are taken out of it as the rows are read.
    int done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    const long long limit = 1LL << 30;
    if (cpuHasAvx2() && stepsWide && std::abs(minX) < limit && std::abs(maxX) < limit &&
        std::abs(minY) < limit && std::abs(maxY) < limit)
      done = markStepsAvx2({ax, ay, bx, by, h0, innerRadius, length, steps, minX, maxX, minY, maxY,
                            rowWords, within ? &*within : nullptr, bits});
#endif
    forEachSample(done, [&](long long x, long long y, int band) {
      const std::size_t at = bitOf(x, y);
      bits[band][at >> 6] |= std::uint64_t(1) << (at & 63);
    });
  }
  if (!inBits) {
    for (std::size_t band = 0; band < cells.size(); ++band) joinRows(cells[band], runs[band]);
    return true;
  }
  // Row by row, each band's set bits from the left, runs of neighbours joined as joinRows()
  // joins the cells.
  for (long long row = 0; row < boxH; ++row) {
    std::uint64_t* words[3] = {bits[0] + row * rowWords, bits[1] + row * rowWords,
                               bits[2] + row * rowWords};
    const double y = double(minY + row) * kCell;
    for (int band = 0; band < 3; ++band) {
      std::vector<QRectF>& out = runs[std::size_t(band)];
      long long start = -1, end = -1;
      auto flush = [&] {
        if (start < 0) return;
        QRectF run(double(minX + start) * kCell, y, kCell, kCell);
        if (end > start) run.setRight(QRectF(double(minX + end) * kCell, y, kCell, kCell).right());
        out.push_back(run);
      };
      for (long long w = 0; w < rowWords; ++w) {
        std::uint64_t word = words[band][w];
        if (word == 0) continue;
        if (band > 0) word &= ~words[0][w];
        if (band > 1) word &= ~words[1][w];
        for (; word != 0; word &= word - 1) {
          const long long x = w * 64 + std::countr_zero(word);
          if (x == end + 1 && start >= 0) {
            end = x;
            continue;
          }
          flush();
          start = end = x;
        }
      }
      flush();
    }
    for (std::uint64_t* band : words)
      for (long long w = 0; w < rowWords; ++w) band[w] = 0;
  }
  return keepCells;
}
}  // namespace

void AnimeStreak::rasterise(double growth, double innerRadius, double outerRadius,
                            double baseHalfWidth, bool withCells, std::optional<QRectF> cut) {
  cachedGrowth = growth;
  stale = false;
  within = cut;
  hasCells = rasteriseStreak(
      angle + angleJitter, (outerRadius - innerRadius) * lengthFactor * lengthJitter * growth,
      baseHalfWidth * widthFactor * widthJitter, innerRadius, cells, runs, withCells, within);
}

void AnimeStreak::rasteriseAhead(double growth, double innerRadius, double outerRadius,
                                 double baseHalfWidth, bool withCells, std::optional<QRectF> cut) {
  aheadGrowth = growth;
  aheadWithin = cut;
  aheadHasCells = rasteriseStreak(angle + ahead[0],
                                  (outerRadius - innerRadius) * lengthFactor * ahead[1] * growth,
                                  baseHalfWidth * widthFactor * ahead[2], innerRadius, aheadCells,
                                  aheadRuns, withCells, aheadWithin);
}

AnimeStreakBurst::AnimeStreakBurst(QPointF position, std::vector<QColor> colors, int count,
                                   int priority, double life, double innerRadius,
                                   double outerRadius)
    : PositionComponent(position, QSizeF(), Anchor::center),
      colors_(std::move(colors)),
      count_(count),
      life_(life),
      inner_(innerRadius),
      outer_(outerRadius) {
  setPriority(priority);
  if (colors_.empty()) colors_.push_back(Qt::white);
}

double AnimeStreakBurst::baseHalfWidth() const {
  return std::max(1.25, 0.006 * outer_);
}

double AnimeStreakBurst::fade() const {
  if (age_ <= life_ - 0.3) return 1;
  return std::clamp(1 - (age_ - (life_ - 0.3)) / 0.3, 0.0, 1.0);
}

double AnimeStreakBurst::growthAt(double sinceDelay) {
  const double p = std::clamp(sinceDelay / 0.2, 0.0, 1.0);
  return std::ceil((1 - (1 - p) * (1 - p)) * 5) / 5;
}

void AnimeStreakBurst::onMount() {
  streaks_.clear();
  for (int i = 0; i < count_; ++i) {
    AnimeStreak s;
    s.angle = i * 2 * M_PI / count_;
    s.color = colors_[std::size_t(i) % colors_.size()];
    s.delay = 0.2 * streakUniform(rng_);
    s.lengthFactor = 0.75 + 0.35 * streakUniform(rng_);
    s.widthFactor = 0.7 + 0.6 * streakUniform(rng_);
    s.reroll(rng_);
    streaks_.push_back(std::move(s));
  }
  for (auto& s : streaks_) s.rollAhead(rng_);
}

void AnimeStreakBurst::update(double dt) {
  age_ += dt;
  if (age_ >= life_) {
    removeFromParent();
    return;
  }
  lastDt_ = dt;
  jitterClock_ += dt;
  if (jitterClock_ >= kJitterPeriod) {
    jitterClock_ = std::fmod(jitterClock_, kJitterPeriod);
    // Each streak's jitter was drawn a reroll early; drawing the next one in the same order
    // keeps the generator's sequence.
    for (auto& s : streaks_) {
      s.takeAhead();
      s.rollAhead(rng_);
    }
  }
}

void AnimeStreakBurst::prepareAhead() {
  // Nothing for a reroll the burst does not live to see.
  if (!rastersAhead || age_ + (kJitterPeriod - jitterClock_) >= life_) return;
  int pending = 0;
  for (const auto& s : streaks_)
    if (s.aheadGrowth < 0 && growthAt(age_ - s.delay) == 1) ++pending;
  if (pending == 0) return;
  // Shared out over the frames drawn before the reroll (all in this one while no step is known);
  // a grown streak stays grown, so its next raster is the one due then.
  int frames = 1;
  if (lastDt_ > 0)
    frames = int(std::clamp(std::ceil((kJitterPeriod - jitterClock_) / lastDt_), 1.0, 8.0));
  int budget = (pending + frames - 1) / frames;
  const double half = baseHalfWidth();
  for (auto& s : streaks_) {
    if (budget == 0) break;
    if (s.aheadGrowth >= 0 || growthAt(age_ - s.delay) != 1) continue;
    s.rasteriseAhead(1, inner_, outer_, half, cellsWanted_, within_);
    --budget;
  }
}

namespace {
// Row runs filled straight into the pixels of a raster painter's image, as its fillRect fills
// them (the mapped rectangle's edges rounded the same way, the same source-over arithmetic),
// without the painter's per-call cost: a burst is thousands of small runs a frame.
class DirectRunFill {
 public:
  // False when the painter is not one this applies to: then it fills through the painter.
  bool open(QPainter& painter) {
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image ||
        painter.paintEngine()->type() != QPaintEngine::Raster ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.opacity() != 1.0 || painter.testRenderHint(QPainter::Antialiasing))
      return false;
    image_ = static_cast<QImage*>(device);
    if (image_->format() != QImage::Format_ARGB32_Premultiplied ||
        image_->devicePixelRatio() != 1.0)
      return false;
    const QTransform t = painter.combinedTransform();
    // A mirrored scale is left to the painter's own mapping.
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return false;
    scale_ = t.type() == QTransform::TxScale;
    m11_ = t.m11();
    m22_ = t.m22();
    dx_ = t.dx();
    dy_ = t.dy();
    bounds_ = image_->rect();
    if (painter.hasClipping()) {
      const auto clip = RectClipScope::deviceClip(painter);
      if (!clip) return false;
      bounds_ &= *clip;
    }
    // constBits: the painter writes into this very buffer; bits() could detach it.
    bits_ = const_cast<uchar*>(image_->constBits());
    stride_ = image_->bytesPerLine();
    return true;
  }

  // The painter's image (under its clip) in the coordinates of the fills, grown by two cells and
  // two pixels each side: a run cut to it fills the very pixels of the whole run.
  QRectF drawnRect() const {
    const QRectF r((bounds_.left() - dx_) / m11_, (bounds_.top() - dy_) / m22_,
                   bounds_.width() / m11_, bounds_.height() / m22_);
    const double mx = 2 * kCell + 2 / m11_, my = 2 * kCell + 2 / m22_;
    return r.adjusted(-mx, -my, mx, my);
  }

  // The colour premultiplied as the painter's fill takes it, worked out once per band.
  static QRgb premultiplied(const QColor& color) { return qPremultiply(color.rgba64()).toArgb32(); }

  void fill(const QRectF& rect, QRgb c) {
    const uint alpha = qAlpha(c);
    if (alpha == 0) return;
    const QRectF mapped = map(rect);
    const int left = std::max(qRound(mapped.x()), bounds_.left());
    const int top = std::max(qRound(mapped.y()), bounds_.top());
    const int right = std::min(qRound(mapped.right()) - 1, bounds_.right());
    const int bottom = std::min(qRound(mapped.bottom()) - 1, bounds_.bottom());
    if (left > right || top > bottom) return;
    fillColourBlock(bits_, stride_, left, top, right - left + 1, bottom - top + 1, c);
  }

 private:
  // QTransform::mapRect's arithmetic for a level, unmirrored transform, without its call (a
  // burst maps thousands of runs a frame).
  QRectF map(const QRectF& r) const {
    if (!scale_) return QRectF(r.x() + dx_, r.y() + dy_, r.width(), r.height());
    return QRectF(m11_ * r.x() + dx_, m22_ * r.y() + dy_, m11_ * r.width(), m22_ * r.height());
  }

  QImage* image_ = nullptr;
  uchar* bits_ = nullptr;
  qsizetype stride_ = 0;
  bool scale_ = false;
  double m11_ = 1, m22_ = 1, dx_ = 0, dy_ = 0;
  QRect bounds_;
};
}  // namespace

void AnimeStreakBurst::render(QPainter& painter) {
  const double f = fade();
  if (f <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // A turned painter rasterises a run's long edges apart from its cells' short ones.
  const bool joined = painter.transform().type() <= QTransform::TxScale;
  DirectRunFill direct;
  const bool straight = joined && direct.open(painter);
  // From the first turned painter on, rasters keep their cells too.
  cellsWanted_ = cellsWanted_ || !joined;
  // Straight fills of runs only: the rasters leave out what lies well outside the image (a burst
  // reaches far beyond the view), cut to a quarter more each side so that a moving camera keeps
  // them.
  std::optional<QRectF> drawn;
  within_.reset();
  if (straight && !cellsWanted_ && rastersCut) {
    drawn = direct.drawnRect();
    within_ = drawn->adjusted(-drawn->width() / 4, -drawn->height() / 4, drawn->width() / 4,
                              drawn->height() / 4);
  }
  for (auto& s : streaks_) {
    const double since = age_ - s.delay;
    if (since <= 0) continue;
    const double g = growthAt(since);
    const bool covers = !s.within || (drawn && s.within->contains(*drawn));
    if (s.stale || s.cachedGrowth != g || (!joined && !s.hasCells) || !covers)
      s.rasterise(g, inner_, outer_, baseHalfWidth(), cellsWanted_, within_);
    const auto shades = s.bandShades();
    for (int band = 0; band < 3; ++band) {
      QColor c = shades[std::size_t(band)];
      c.setAlphaF(c.alphaF() * 0.85 * f);
      const auto& rects = joined ? s.runs[std::size_t(band)] : s.cells[std::size_t(band)];
      if (straight) {
        const QRgb premultiplied = DirectRunFill::premultiplied(c);
        for (const QRectF& r : rects) direct.fill(r, premultiplied);
      } else {
        for (const QRectF& r : rects) painter.fillRect(r, c);
      }
    }
  }
  painter.restore();
  prepareAhead();
}

}  // namespace grivvet::game
