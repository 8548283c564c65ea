#include "canvas/tapered_strip_cells.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/avx2_pixels.h"

namespace grivvet {

namespace {

bool stripStepsWide = true;  // tests turn it off to hold the wide walk to the plain one

// std::floor as a whole number, for the finite values a raster meets; inline, where the library
// call was a good part of a raster's cost.
long long floorToInt(double v) {
  const auto i = static_cast<long long>(v);
  return i - (double(i) > v ? 1 : 0);
}

// floor(v / cell) as a whole number. The product by the reciprocal lies within a few units of the
// quotient's last place, so its floor is the quotient's unless it lies that near a whole number:
// only then is the division taken (a raster meets tens of thousands of these).
long long cellOf(double v, double cell) {
  const double t = v * (1 / cell);
  if (std::abs(t) < 1e6) {
    const long long i = floorToInt(t);
    const double f = t - double(i);
    if (f > 1e-6 && f < 1 - 1e-6) return i;
  }
  return floorToInt(v / cell);
}

#if defined(__SSE2__)
// cellOf() of two values at once, exactly as cellOf() takes them one by one; a pair with a
// quotient near a whole number or out of range goes through cellOf() itself.
void cellsOf(double vx, double vy, double cell, long long& x, long long& y) {
  const __m128d t = _mm_mul_pd(_mm_set_pd(vy, vx), _mm_set1_pd(1 / cell));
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
  x = cellOf(vx, cell);
  y = cellOf(vy, cell);
}
#else
void cellsOf(double vx, double vy, double cell, long long& x, long long& y) {
  x = cellOf(vx, cell);
  y = cellOf(vy, cell);
}
#endif

// std::lround of a value that is not negative, inline: a raster takes one a step.
int roundedCount(double v) {
  if (!(v >= 0 && v < 1e9)) return int(std::lround(v));
  const int i = int(v);
  return i + (v - i >= 0.5 ? 1 : 0);
}

// Joins cells that touch along a row into one rectangle per run. The cells sit on the grid, one per
// place, so they are put in row order by counting (a strip spans few rows) and each row, a handful
// of cells mostly in order already, is sorted on its own.
void joinRows(const std::vector<QRectF>& cells, double cell, std::vector<QRectF>& runs) {
  runs.clear();
  if (cells.empty()) return;
  double top = cells.front().y(), bottom = top;
  for (const QRectF& c : cells) {
    top = std::min(top, c.y());
    bottom = std::max(bottom, c.y());
  }
  // Whole multiples of a cell apart: the product by the reciprocal is that whole number.
  auto rowOf = [top, cell](const QRectF& c) {
    return std::size_t((c.y() - top) * (1 / cell) + 0.5);
  };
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
#if defined(__x86_64__) && defined(__GNUC__)
// A strip's steps as rasteriseTaperedStrip() walks them, and the bits its bands mark.
struct StripWalk {
  double ax, ay, bx, by, h0, innerRadius, length, cell;
  std::array<double, 2> bandStarts;
  int steps;
  long long minX, maxX, minY, maxY, rowWords;
  const QRectF* within;
  std::uint64_t* const* bits;
};

// Marks the cells of the walk's steps four at a time, as the scalar walk marks them (the same
// double operations in the same order, lane by lane); answers how many steps it took, a multiple
// of four (the rest are the caller's). The box's cells must be numbered within 32 bits.
__attribute__((target("avx2"))) int markStepsAvx2(const StripWalk& w) {
  const __m256d stepsD = _mm256_set1_pd(double(w.steps));
  const __m256d one = _mm256_set1_pd(1.0), h0 = _mm256_set1_pd(w.h0);
  const __m256d bx = _mm256_set1_pd(w.bx), by = _mm256_set1_pd(w.by);
  const __m256d perCell = _mm256_set1_pd(1 / w.cell), absMask = _mm256_set1_pd(-0.0);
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
        _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), half), _mm256_set1_pd(w.cell));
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
      const __m256d cell = _mm256_set1_pd(w.cell);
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
    const __m128i band = _mm256_cvttpd_epi32(_mm256_add_pd(
        _mm256_and_pd(_mm256_cmp_pd(r, _mm256_set1_pd(w.bandStarts[0]), _CMP_GE_OQ), one),
        _mm256_and_pd(_mm256_cmp_pd(r, _mm256_set1_pd(w.bandStarts[1]), _CMP_GE_OQ), one)));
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
        const long long cx1 = cellOf(xs[k], w.cell), cy1 = cellOf(ys[k], w.cell);
        if (cx1 < w.minX || cx1 > w.maxX || cy1 < w.minY || cy1 > w.maxY) continue;
        const auto bit = std::size_t((cy1 - w.minY) * w.rowWords * 64 + (cx1 - w.minX));
        w.bits[bands[k]][bit >> 6] |= std::uint64_t(1) << (bit & 63);
      }
    }
  }
  return i;
}
#endif

}  // namespace

bool rasteriseTaperedStrip(const TaperedStrip& strip, const StripGrid& grid, StripBands& cells,
                           StripBands& runs, bool keepCells, const std::optional<QRectF>& within) {
  const double a = strip.angle, length = strip.length, h0 = strip.rootHalfWidth;
  const double innerRadius = strip.innerRadius, cell = grid.cell;
  for (auto& band : cells) band.clear();
  for (auto& band : runs) band.clear();
  if (length <= 1) return true;
  const int steps = std::max(1, int(std::ceil(length / grid.step)));
  const QPointF along(std::cos(a), std::sin(a));
  const QPointF across(-std::sin(a), std::cos(a));
  // Every step's cells in order, the first of each cell kept: a grid of bits over a box that
  // holds the whole strip tells taken cells apart (a burst rasterises its streaks at 12.5 Hz; a
  // hash set per raster cost more than the drawing).
  const double ax = along.x(), ay = along.y(), bx = across.x(), by = across.y();
  // Every point lies within h0 of the centre line; a cell more each side covers any rounding.
  const double x0 = ax * innerRadius, x1 = ax * (innerRadius + length);
  const double y0 = ay * innerRadius, y1 = ay * (innerRadius + length);
  long long minX = cellOf(std::min(x0, x1) - h0, cell) - 1,
            maxX = cellOf(std::max(x0, x1) + h0, cell) + 1;
  long long minY = cellOf(std::min(y0, y1) - h0, cell) - 1,
            maxY = cellOf(std::max(y0, y1) + h0, cell) + 1;
  if (within) {
    minX = std::max(minX, cellOf(within->left(), cell));
    maxX = std::min(maxX, cellOf(within->right(), cell));
    minY = std::max(minY, cellOf(within->top(), cell));
    maxY = std::min(maxY, cellOf(within->bottom(), cell));
    if (minX > maxX || minY > maxY) return keepCells;
  }
  const long long boxW = maxX - minX + 1, boxH = maxY - minY + 1;
  // One bit a place and band, each row of the box starting a word: a long strip's box of word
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
      const int n = roundedCount(2 * half / cell);
      const double out = innerRadius + length * r;
      const double centreX = ax * out, centreY = ay * out;
      // Every sample of the step lies within `half` of its centre.
      if (within &&
          (centreX + half + cell < within->left() || centreX - half - cell > within->right() ||
           centreY + half + cell < within->top() || centreY - half - cell > within->bottom()))
        continue;
      const int bandIndex = r < grid.bandStarts[0] ? 0 : r < grid.bandStarts[1] ? 1 : 2;
      if (n > 1 && n <= kShares && n != sharesFor) {
        for (int j = 0; j < n; ++j) shares[std::size_t(j)] = double(j) / (n - 1);
        sharesFor = n;
      }
      for (int j = 0; j < std::max(1, n); ++j) {
        const double share = n > kShares ? double(j) / (n - 1) : shares[std::size_t(j)];
        const double o = n > 1 ? (share - 0.5) * 2 * half : 0;
        long long x, y;
        cellsOf(centreX + bx * o, centreY + by * o, cell, x, y);
        if (x < minX || x > maxX || y < minY || y > maxY) continue;
        take(x, y, bandIndex);
      }
    }
  };
  if (keepCells) {
    forEachSample(0, [&](long long x, long long y, int band) {
      if (firstSeen(x, y, band))
        cells[std::size_t(band)].push_back(QRectF(x * cell, y * cell, cell, cell));
    });
  } else {
    // A cell's band is that of the first step to reach it, and the bands follow the steps: the
    // lowest band that reaches it. Without cells to list in order, each band marks every cell it
    // reaches, and the lower bands' marks are taken out of it as the rows are read.
    int done = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    const long long limit = 1LL << 30;
    if (cpuHasAvx2() && stripStepsWide && std::abs(minX) < limit && std::abs(maxX) < limit &&
        std::abs(minY) < limit && std::abs(maxY) < limit)
      done = markStepsAvx2({ax, ay, bx, by, h0, innerRadius, length, cell, grid.bandStarts, steps,
                            minX, maxX, minY, maxY, rowWords, within ? &*within : nullptr, bits});
#endif
    forEachSample(done, [&](long long x, long long y, int band) {
      const std::size_t at = bitOf(x, y);
      bits[band][at >> 6] |= std::uint64_t(1) << (at & 63);
    });
  }
  if (!inBits) {
    for (std::size_t band = 0; band < cells.size(); ++band) joinRows(cells[band], cell, runs[band]);
    return true;
  }
  // Row by row, each band's set bits from the left, runs of neighbours joined as joinRows()
  // joins the cells.
  for (long long row = 0; row < boxH; ++row) {
    std::uint64_t* words[3] = {bits[0] + row * rowWords, bits[1] + row * rowWords,
                               bits[2] + row * rowWords};
    const double y = double(minY + row) * cell;
    for (int band = 0; band < 3; ++band) {
      std::vector<QRectF>& out = runs[std::size_t(band)];
      long long start = -1, end = -1;
      auto flush = [&] {
        if (start < 0) return;
        QRectF run(double(minX + start) * cell, y, cell, cell);
        if (end > start) run.setRight(QRectF(double(minX + end) * cell, y, cell, cell).right());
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

namespace detail {
void setStripStepsWide(bool allowed) {
  stripStepsWide = allowed;
}
}  // namespace detail

}  // namespace grivvet
