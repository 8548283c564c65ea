#include "fx/fire/aura_plan_texels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

#include "canvas/mask_on_grid.h"
#include "fx/edge_glow.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include "canvas/avx2_pixels.h"
#include "fx/fire/aura_lanes.h"
#endif

namespace grivvet::game {

void findAuraFlameTexelsPlain(const float* distance, const std::uint8_t* flags,
                              const AuraFlameWindow& window, std::vector<AuraFlameTexel>& texels,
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
      if (S == 0 || S > window.reach || (S >= 5 && run > window.tallest)) continue;
      texels.push_back({y, run, baseRow, distance[i]});
    }
  }
  columns.push_back(std::uint32_t(texels.size()));
}

namespace {

constexpr int kNeighbours[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                   {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// A body cell with a neighbour outside the body (or the mask): it takes the outer ring, and
// each such neighbour inside the grid is an outline texel.
void edgeCell(const fx::GlowMask& mask, const AuraRingGrid& g, int index, int col, int row,
              std::uint8_t* rings, std::vector<std::uint32_t>& outline) {
  const int n = g.n;
  for (const auto& d : kNeighbours) {
    const int nc = col + d[0], nr = row + d[1];
    if (nc >= 0 && nr >= 0 && nc < n && nr < n && mask.solid[std::size_t(nr * n + nc)]) continue;
    rings[index] = 1;
    const int tx = nc + g.b, ty = nr + g.c;
    // Inside the grid by column and row: a flat index alone would wrap a row for small n.
    if (tx < 0 || ty < 0 || tx >= g.W || ty >= g.H) continue;
    outline.push_back(std::uint32_t(ty * g.W + tx));
  }
}

// Every outline texel takes the same colour when it takes one: once is enough.
void sortOutline(std::vector<std::uint32_t>& outline, std::size_t from) {
  const auto first = outline.begin() + std::ptrdiff_t(from);
  std::sort(first, outline.end());
  outline.erase(std::unique(first, outline.end()), outline.end());
}

}  // namespace

void findAuraRingTexelsPlain(const fx::GlowMask& mask, const AuraRingGrid& g,
                             std::vector<std::uint32_t>& outline,
                             std::vector<AuraRingTexel>& ringTexels) {
  const int n = g.n;
  const std::size_t outlineFrom = outline.size();
  std::vector<std::uint8_t> rings(std::size_t(n) * std::size_t(n), 0);
  // Most cells lie deep inside the body: all eight neighbours occupied, no ring and no outline.
  const std::uint8_t* const solid = mask.solid.data();
  auto surrounded = [n](const std::uint8_t* cell) {
    return cell[1] && cell[n + 1] && cell[n] && cell[n - 1] && cell[-1] && cell[-n - 1] &&
           cell[-n] && cell[-n + 1];
  };
  int row = 0, rowStart = 0;
  for (const std::uint32_t index : mask.solidCells) {
    maskRowOf(int(index), n, row, rowStart);
    const int col = int(index) - rowStart;
    if (col > 0 && row > 0 && col < n - 1 && row < n - 1 && surrounded(solid + index)) continue;
    edgeCell(mask, g, int(index), col, row, rings.data(), outline);
  }
  sortOutline(outline, outlineFrom);
  // A cell without a ring has all eight neighbours inside the mask and occupied. The inner ring
  // reads only the outer one, so it is found in the same pass.
  row = 0;
  rowStart = 0;
  for (const std::uint32_t index : mask.solidCells) {
    std::uint8_t k = rings[index];
    if (k == 0) {
      const std::uint8_t* r = rings.data() + index;
      if (!(r[1] == 1 || r[n + 1] == 1 || r[n] == 1 || r[n - 1] == 1 || r[-1] == 1 ||
            r[-n - 1] == 1 || r[-n] == 1 || r[-n + 1] == 1))
        continue;
      k = 2;
      rings[index] = 2;
    }
    maskRowOf(int(index), n, row, rowStart);
    const int tx = int(index) - rowStart + g.b, ty = row + g.c;
    ringTexels.push_back({std::uint32_t(ty * g.W + tx), tx, ty, k});
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

struct AuraFlameLanes {
  __m256i tallest;
  __m256 reach;
};

// Eight columns' step at row y from x: their runs and base rows moved on (and stored), and
// which of their texels are kept.
__attribute__((target("avx2"))) inline __m256 auraFlameStep(const AuraFlameLanes& lanes, int x,
                                                            int y, const float* d,
                                                            const std::uint8_t* f,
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
  const __m256 above = _mm256_and_ps(_mm256_cmp_ps(S, _mm256_set1_ps(5.f), _CMP_GE_OQ),
                                     _mm256_castsi256_ps(_mm256_cmpgt_epi32(run, lanes.tallest)));
  return _mm256_andnot_ps(above, near);
}

// The window a row at a time from the bottom up, eight columns a step (the columns past the last
// eight one at a time), each column carrying its run and base row. Walked twice: once to count
// each column's texels, then to write each where its column's texels go, so that the texels
// come out column by column, bottom up, as a walk down each column finds them. Its comparisons
// decide as the plain walk's doubles do: a float distance is at most the reach exactly when it is
// at most the largest float not above it, and a whole run is over the tallest tongue exactly when
// it is over its floor.
__attribute__((target("avx2"))) void findAuraFlameTexelsAvx2(const float* distance,
                                                             const std::uint8_t* flags,
                                                             const AuraFlameWindow& window,
                                                             std::vector<AuraFlameTexel>& texels,
                                                             std::vector<std::uint32_t>& columns) {
  const int W = window.W, x0 = window.x0, y1 = window.y1, yLow = std::max(window.y0, 0);
  const int cols = window.x1 - x0 + 1;
  if (cols <= 0) {
    columns.push_back(std::uint32_t(texels.size()));
    return;
  }
  float reach = float(window.reach);
  if (double(reach) > window.reach) reach = std::nextafter(reach, -INFINITY);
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
    return !(S == 0 || !(S <= reach) || (S >= 5 && runs[std::size_t(c)] > tallest));
  };
  const AuraFlameLanes lanes{_mm256_set1_epi32(tallest), _mm256_set1_ps(reach)};
  // Counts.
  for (int y = y1; y >= yLow; --y) {
    const float* const d = distance + std::size_t(y) * std::size_t(W);
    const std::uint8_t* const f = flags + std::size_t(y) * std::size_t(W);
    for (int c = 0; c < tail; c += 8) {
      __m256i run, base;
      const __m256i kept = _mm256_castps_si256(
          auraFlameStep(lanes, x0 + c, y, d, f, runs.data() + c, bases.data() + c, run, base));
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
          auraFlameStep(lanes, x0 + c, y, d, f, runs.data() + c, bases.data() + c, run, base));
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

__attribute__((target("avx2"))) inline __m256i loadBytes(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Per byte: all ones where any of the eight neighbours of the 32 cells from p, on rows n
// bytes long, equals v.
__attribute__((target("avx2"))) inline __m256i anyNeighbourIs(const std::uint8_t* p, int n,
                                                              __m256i v) {
  __m256i any = _mm256_cmpeq_epi8(loadBytes(p - 1), v);
  any = _mm256_or_si256(any, _mm256_cmpeq_epi8(loadBytes(p + 1), v));
  for (const std::uint8_t* q : {p - n, p + n}) {
    any = _mm256_or_si256(any, _mm256_cmpeq_epi8(loadBytes(q - 1), v));
    any = _mm256_or_si256(any, _mm256_cmpeq_epi8(loadBytes(q), v));
    any = _mm256_or_si256(any, _mm256_cmpeq_epi8(loadBytes(q + 1), v));
  }
  return any;
}

// The body's edge cells found 32 mask cells a step: a body cell with a cell outside the body
// among its eight neighbours (the mask's own edge rows and columns one at a time). Then the
// inner ring the same way, a body cell without a ring next to one of the outer ring; and the
// ring cells in row-major order, as the body's cells come.
__attribute__((target("avx2"))) void findAuraRingTexelsAvx2(
    const fx::GlowMask& mask, const AuraRingGrid& g, std::vector<std::uint32_t>& outline,
    std::vector<AuraRingTexel>& ringTexels) {
  const int n = g.n;
  const std::size_t outlineFrom = outline.size();
  const std::size_t cells = std::size_t(n) * std::size_t(n);
  std::vector<std::uint8_t> rings(cells, 0);
  const std::uint8_t* const solid = mask.solid.data();
  const __m256i zero = _mm256_setzero_si256();
  const int inner = n - 2;  // the cells of a row with neighbours on both sides: 1..n-2
  const int steps = n >= 3 ? inner / 32 : 0;
  for (int row = 0; row < n; ++row) {
    const std::size_t rowStart = std::size_t(row) * std::size_t(n);
    const bool edgeRow = row == 0 || row == n - 1;
    auto one = [&](int col) {
      const std::size_t index = rowStart + std::size_t(col);
      if (!solid[index]) return;
      const std::uint8_t* cell = solid + index;
      if (!edgeRow && col > 0 && col < n - 1 && cell[1] && cell[n + 1] && cell[n] && cell[n - 1] &&
          cell[-1] && cell[-n - 1] && cell[-n] && cell[-n + 1])
        return;
      edgeCell(mask, g, int(index), col, row, rings.data(), outline);
    };
    if (edgeRow || steps == 0) {
      for (int col = 0; col < n; ++col) one(col);
      continue;
    }
    one(0);
    for (int s = 0; s < steps; ++s) {
      const int col = 1 + 32 * s;
      const std::uint8_t* const p = solid + rowStart + std::size_t(col);
      const __m256i body =
          _mm256_xor_si256(_mm256_cmpeq_epi8(loadBytes(p), zero), _mm256_set1_epi8(char(0xFF)));
      auto edges =
          std::uint32_t(_mm256_movemask_epi8(_mm256_and_si256(body, anyNeighbourIs(p, n, zero))));
      for (; edges != 0; edges &= edges - 1)
        edgeCell(mask, g, int(rowStart) + col + __builtin_ctz(edges), col + __builtin_ctz(edges),
                 row, rings.data(), outline);
    }
    for (int col = 1 + 32 * steps; col < n; ++col) one(col);
  }
  sortOutline(outline, outlineFrom);

  // A body cell without a ring has all eight neighbours inside the mask and in the body.
  const __m256i outer = _mm256_set1_epi8(1), innerRing = _mm256_set1_epi8(2);
  for (int row = 1; row < n - 1; ++row) {
    const std::size_t rowStart = std::size_t(row) * std::size_t(n);
    auto one = [&](int col) {
      const std::size_t index = rowStart + std::size_t(col);
      if (!solid[index] || rings[index] != 0) return;
      const std::uint8_t* r = rings.data() + index;
      if (r[1] == 1 || r[n + 1] == 1 || r[n] == 1 || r[n - 1] == 1 || r[-1] == 1 ||
          r[-n - 1] == 1 || r[-n] == 1 || r[-n + 1] == 1)
        rings[index] = 2;
    };
    for (int s = 0; s < steps; ++s) {
      const std::size_t at = rowStart + 1 + 32 * std::size_t(s);
      const __m256i body = _mm256_xor_si256(_mm256_cmpeq_epi8(loadBytes(solid + at), zero),
                                            _mm256_set1_epi8(char(0xFF)));
      const __m256i was = loadBytes(rings.data() + at);
      const __m256i take = _mm256_and_si256(_mm256_and_si256(body, _mm256_cmpeq_epi8(was, zero)),
                                            anyNeighbourIs(rings.data() + at, n, outer));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(rings.data() + at),
                          _mm256_blendv_epi8(was, innerRing, take));
    }
    for (int col = 1 + 32 * steps; col < n - 1; ++col) one(col);
  }
  // Only body cells take a ring.
  std::size_t index = 0;
  auto push = [&](std::size_t i) {
    const int row = int(i / std::size_t(n)), col = int(i % std::size_t(n));
    const int tx = col + g.b, ty = row + g.c;
    ringTexels.push_back({std::uint32_t(ty * g.W + tx), tx, ty, rings[i]});
  };
  for (; index + 32 <= cells; index += 32) {
    auto set = ~std::uint32_t(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(loadBytes(rings.data() + index), zero)));
    for (; set != 0; set &= set - 1) push(index + std::size_t(__builtin_ctz(set)));
  }
  for (; index < cells; ++index)
    if (rings[index] != 0) push(index);
}

}  // namespace
#endif

void auraShadeColumnPlain(const AuraFlameTexel* texels, std::size_t count, const double* even,
                          double N, const std::uint32_t heat[4], std::uint32_t* column, int W) {
  for (std::size_t k = 0; k < count; ++k) {
    const AuraFlameTexel& t = texels[k];
    // Rows are not negative: halved by a shift, an odd row between its halves.
    const double* const pair = even + (std::uint32_t(t.y) >> 1);
    const double V = (t.y & 1) == 0 ? pair[0] : (pair[0] + pair[1]) / 2;
    const double S = t.distance;
    const double h = 1 - S / 5;
    const double height = std::max(1.0, (46 * V * V + 8) * N);
    const double l = 1 - t.run / height;
    const double hot = std::max(h, l) * (0.9 * V + 0.55);
    if (hot < 0.18) continue;
    column[std::size_t(t.y) * std::size_t(W)] = hot < 0.35   ? heat[0]
                                                : hot < 0.6  ? heat[1]
                                                : hot < 0.95 ? heat[2]
                                                             : heat[3];
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four texels a step with the same double operations (no fused multiply-add; max taking the
// same side on a tie), the texels' fields turned into lanes in registers.
__attribute__((target("avx2"))) void auraShadeColumnAvx2(const AuraFlameTexel* texels,
                                                         std::size_t count, const double* even,
                                                         double N, const std::uint32_t heat[4],
                                                         std::uint32_t* column, int W) {
  const __m256d one = _mm256_set1_pd(1.0), five = _mm256_set1_pd(5.0);
  const __m256d rise = _mm256_set1_pd(46.0), eight = _mm256_set1_pd(8.0), cells = _mm256_set1_pd(N);
  const __m256d gain = _mm256_set1_pd(0.9), lift = _mm256_set1_pd(0.55);
  const __m256d cool = _mm256_set1_pd(0.18);
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const AuraTexelLanes t = auraTexelLanes(texels + k, even);
    const __m256d V = t.noise;
    const __m256d h = _mm256_sub_pd(one, _mm256_div_pd(t.distance, five));
    // max(a, b) here is b unless a is greater, as std::max(b, a).
    const __m256d height = _mm256_max_pd(
        _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(rise, V), V), eight), cells), one);
    const __m256d l = _mm256_sub_pd(one, _mm256_div_pd(_mm256_cvtepi32_pd(t.run), height));
    const __m256d heatOf =
        _mm256_mul_pd(_mm256_max_pd(l, h), _mm256_add_pd(_mm256_mul_pd(gain, V), lift));
    const int drawn = _mm256_movemask_pd(_mm256_cmp_pd(heatOf, cool, _CMP_GE_OQ));
    if (drawn != 0) auraWriteHeat4(column, t.rows, W, heatOf, drawn, heat);
  }
  auraShadeColumnPlain(texels + k, count - k, even, N, heat, column, W);
}
#endif

void auraShadeColumn(const AuraFlameTexel* texels, std::size_t count, const double* even, double N,
                     const std::uint32_t heat[4], std::uint32_t* column, int W) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) {
    auraShadeColumnAvx2(texels, count, even, N, heat, column, W);
    return;
  }
#endif
  auraShadeColumnPlain(texels, count, even, N, heat, column, W);
}

void findAuraFlameTexels(const float* distance, const std::uint8_t* flags,
                         const AuraFlameWindow& window, std::vector<AuraFlameTexel>& texels,
                         std::vector<std::uint32_t>& columns) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) {
    findAuraFlameTexelsAvx2(distance, flags, window, texels, columns);
    return;
  }
#endif
  findAuraFlameTexelsPlain(distance, flags, window, texels, columns);
}

void findAuraRingTexels(const fx::GlowMask& mask, const AuraRingGrid& grid,
                        std::vector<std::uint32_t>& outline, std::vector<AuraRingTexel>& rings) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) {
    findAuraRingTexelsAvx2(mask, grid, outline, rings);
    return;
  }
#endif
  findAuraRingTexelsPlain(mask, grid, outline, rings);
}

}  // namespace grivvet::game
