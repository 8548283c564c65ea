#include "canvas/reach_texels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "canvas/avx2_pixels.h"

namespace grivvet {

void findReachTexelsPlain(const float* distance, const std::uint8_t* flags,
                          const ReachWindow& window, std::vector<ReachTexel>& texels,
                          std::vector<std::uint32_t>& columns) {
  const int W = window.W;
  for (int x = window.x0; x <= window.x1; ++x) {
    columns.push_back(std::uint32_t(texels.size()));
    int run = 10000, baseRow = window.y1;
    for (int y = window.y1; y >= std::max(window.y0, 0); --y) {
      const std::size_t i = std::size_t(y * W + x);
      if (flags[i]) {
        baseRow = y;
        run = 0;
      } else {
        run += 1;
      }
      const double S = distance[i];
      if (S == 0 || S > window.reach || (S >= window.halo && run > window.tallest)) continue;
      texels.push_back({y, run, baseRow, distance[i]});
    }
  }
  columns.push_back(std::uint32_t(texels.size()));
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

struct ReachLanes {
  __m256i tallest;
  __m256 reach, halo;
};

// Eight columns' step at row y from x: their runs and base rows moved on (and stored), and
// which of their texels are kept.
__attribute__((target("avx2"))) inline __m256 reachStep(const ReachLanes& lanes, int x, int y,
                                                        const float* d, const std::uint8_t* f,
                                                        std::int32_t* runs, std::int32_t* bases,
                                                        __m256i& run, __m256i& base) {
  const __m128i f8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(f + x));
  const __m256i flag = _mm256_cmpgt_epi32(_mm256_cvtepu8_epi32(f8), _mm256_setzero_si256());
  run = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(runs));
  run = _mm256_andnot_si256(flag, _mm256_add_epi32(run, _mm256_set1_epi32(1)));
  base = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bases));
  base = _mm256_blendv_epi8(base, _mm256_set1_epi32(y), flag);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(runs), run);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(bases), base);
  const __m256 S = _mm256_loadu_ps(d + x);
  const __m256 near = _mm256_andnot_ps(_mm256_cmp_ps(S, _mm256_setzero_ps(), _CMP_EQ_OQ),
                                       _mm256_cmp_ps(S, lanes.reach, _CMP_LE_OQ));
  const __m256 above = _mm256_and_ps(_mm256_cmp_ps(S, lanes.halo, _CMP_GE_OQ),
                                     _mm256_castsi256_ps(_mm256_cmpgt_epi32(run, lanes.tallest)));
  return _mm256_andnot_ps(above, near);
}

// The window a row at a time from the bottom up, eight columns a step (the columns past the last
// eight one at a time), each column carrying its run and base row. Walked twice: once to count
// each column's texels, then to write each where its column's texels go, so that the texels
// come out column by column, bottom up, as a walk down each column finds them. Its comparisons
// decide as the plain walk's doubles do: a float distance is at most the reach exactly when it is
// at most the largest float not above it, at least the halo when at least the least float not
// below it, and a whole run is over the tallest exactly when it is over its floor.
__attribute__((target("avx2"))) void findReachTexelsAvx2(const float* distance,
                                                         const std::uint8_t* flags,
                                                         const ReachWindow& window,
                                                         std::vector<ReachTexel>& texels,
                                                         std::vector<std::uint32_t>& columns) {
  const int W = window.W, x0 = window.x0, y1 = window.y1, yLow = std::max(window.y0, 0);
  const int cols = window.x1 - x0 + 1;
  if (cols <= 0) {
    columns.push_back(std::uint32_t(texels.size()));
    return;
  }
  float reach = float(window.reach);
  if (double(reach) > window.reach) reach = std::nextafter(reach, -INFINITY);
  float halo = float(window.halo);
  if (double(halo) < window.halo) halo = std::nextafter(halo, INFINITY);
  const double tallestFloor = std::floor(window.tallest);
  const int tallest = tallestFloor >= double(INT_MAX)   ? INT_MAX
                      : tallestFloor <= double(INT_MIN) ? INT_MIN
                                                        : int(tallestFloor);
  const int blocks = cols / 8, tail = blocks * 8;

  std::vector<std::int32_t> runs(std::size_t(cols), 10000), bases(std::size_t(cols), y1);
  std::vector<std::uint32_t> places(std::size_t(cols), 0);
  auto keepOne = [&](int c, int y, const float* d, const std::uint8_t* f) {
    const int x = x0 + c;
    if (f[x]) {
      bases[std::size_t(c)] = y;
      runs[std::size_t(c)] = 0;
    } else {
      runs[std::size_t(c)] += 1;
    }
    const float S = d[x];
    return !(S == 0 || !(S <= reach) || (S >= halo && runs[std::size_t(c)] > tallest));
  };
  const ReachLanes lanes{_mm256_set1_epi32(tallest), _mm256_set1_ps(reach), _mm256_set1_ps(halo)};
  // Counts.
  for (int y = y1; y >= yLow; --y) {
    const float* const d = distance + std::size_t(y) * std::size_t(W);
    const std::uint8_t* const f = flags + std::size_t(y) * std::size_t(W);
    for (int c = 0; c < tail; c += 8) {
      __m256i run, base;
      const __m256i kept = _mm256_castps_si256(
          reachStep(lanes, x0 + c, y, d, f, runs.data() + c, bases.data() + c, run, base));
      auto* const counts = reinterpret_cast<__m256i*>(places.data() + c);
      _mm256_storeu_si256(counts, _mm256_sub_epi32(_mm256_loadu_si256(counts), kept));
    }
    for (int c = tail; c < cols; ++c) places[std::size_t(c)] += keepOne(c, y, d, f) ? 1 : 0;
  }
  // Each column's first place.
  std::uint32_t next = std::uint32_t(texels.size());
  for (std::uint32_t& place : places) {
    columns.push_back(next);
    const std::uint32_t count = place;
    place = next;
    next += count;
  }
  columns.push_back(next);
  texels.resize(next);

  // Writes.
  std::fill(runs.begin(), runs.end(), 10000);
  std::fill(bases.begin(), bases.end(), y1);
  alignas(32) std::int32_t runAt[8], baseAt[8];
  for (int y = y1; y >= yLow; --y) {
    const float* const d = distance + std::size_t(y) * std::size_t(W);
    const std::uint8_t* const f = flags + std::size_t(y) * std::size_t(W);
    for (int c = 0; c < tail; c += 8) {
      __m256i run, base;
      int keep = _mm256_movemask_ps(
          reachStep(lanes, x0 + c, y, d, f, runs.data() + c, bases.data() + c, run, base));
      if (keep == 0) continue;
      _mm256_store_si256(reinterpret_cast<__m256i*>(runAt), run);
      _mm256_store_si256(reinterpret_cast<__m256i*>(baseAt), base);
      for (; keep != 0; keep &= keep - 1) {
        const int l = __builtin_ctz(unsigned(keep));
        const int x = x0 + c + l;
        texels[places[std::size_t(c + l)]++] = {y, runAt[l], baseAt[l], d[x]};
      }
    }
    for (int c = tail; c < cols; ++c) {
      if (!keepOne(c, y, d, f)) continue;
      const int x = x0 + c;
      texels[places[std::size_t(c)]++] = {y, runs[std::size_t(c)], bases[std::size_t(c)], d[x]};
    }
  }
}

}  // namespace
#endif

void findReachTexels(const float* distance, const std::uint8_t* flags, const ReachWindow& window,
                     std::vector<ReachTexel>& texels, std::vector<std::uint32_t>& columns) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) {
    findReachTexelsAvx2(distance, flags, window, texels, columns);
    return;
  }
#endif
  findReachTexelsPlain(distance, flags, window, texels, columns);
}

}  // namespace grivvet
