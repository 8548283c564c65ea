#include "canvas/edge_rings.h"

#include <algorithm>
#include <span>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "canvas/avx2_pixels.h"

namespace grivvet {
namespace {

constexpr int kRingNeighbours[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                       {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// A set cell with a neighbour outside the set cells (or the mask): it takes the outer ring, and
// each such neighbour inside the grid is an outline texel.
void markEdgeCell(const SquareMask& mask, const MaskPlacement& g, int index, int col, int row,
                  std::uint8_t* rings, std::vector<std::uint32_t>& outline) {
  const int n = g.n;
  for (const auto& d : kRingNeighbours) {
    const int nc = col + d[0], nr = row + d[1];
    if (nc >= 0 && nr >= 0 && nc < n && nr < n && mask.cells[std::size_t(nr * n + nc)]) continue;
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

std::span<const std::uint32_t> setCellsOf(const SquareMask& mask) {
  return {mask.set, mask.setCount};
}

}  // namespace

void findEdgeRingsPlain(const SquareMask& mask, const MaskPlacement& g,
                        std::vector<std::uint32_t>& outline,
                        std::vector<EdgeRingTexel>& ringTexels) {
  const int n = g.n;
  const std::size_t outlineFrom = outline.size();
  std::vector<std::uint8_t> rings(std::size_t(n) * std::size_t(n), 0);
  // Most set cells lie deep inside: all eight neighbours set, no ring and no outline.
  const std::uint8_t* const solid = mask.cells;
  auto surrounded = [n](const std::uint8_t* cell) {
    return cell[1] && cell[n + 1] && cell[n] && cell[n - 1] && cell[-1] && cell[-n - 1] &&
           cell[-n] && cell[-n + 1];
  };
  int row = 0, rowStart = 0;
  for (const std::uint32_t index : setCellsOf(mask)) {
    maskRowOf(int(index), n, row, rowStart);
    const int col = int(index) - rowStart;
    if (col > 0 && row > 0 && col < n - 1 && row < n - 1 && surrounded(solid + index)) continue;
    markEdgeCell(mask, g, int(index), col, row, rings.data(), outline);
  }
  sortOutline(outline, outlineFrom);
  // A cell without a ring has all eight neighbours inside the mask and occupied. The inner ring
  // reads only the outer one, so it is found in the same pass.
  row = 0;
  rowStart = 0;
  for (const std::uint32_t index : setCellsOf(mask)) {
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

__attribute__((target("avx2"))) inline __m256i loadRingBytes(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Per byte: all ones where any of the eight neighbours of the 32 cells from p, on rows n
// bytes long, equals v.
__attribute__((target("avx2"))) inline __m256i anyRingNeighbourIs(const std::uint8_t* p, int n,
                                                                  __m256i v) {
  __m256i any = _mm256_cmpeq_epi8(loadRingBytes(p - 1), v);
  any = _mm256_or_si256(any, _mm256_cmpeq_epi8(loadRingBytes(p + 1), v));
  for (const std::uint8_t* q : {p - n, p + n}) {
    any = _mm256_or_si256(any, _mm256_cmpeq_epi8(loadRingBytes(q - 1), v));
    any = _mm256_or_si256(any, _mm256_cmpeq_epi8(loadRingBytes(q), v));
    any = _mm256_or_si256(any, _mm256_cmpeq_epi8(loadRingBytes(q + 1), v));
  }
  return any;
}

// The edge cells found 32 mask cells a step: a set cell with a cell outside the set cells
// among its eight neighbours (the mask's own edge rows and columns one at a time). Then the
// inner ring the same way, a set cell without a ring next to one of the outer ring; and the
// ring cells in row-major order, as the set cells come.
__attribute__((target("avx2"))) void findEdgeRingsAvx2(const SquareMask& mask,
                                                       const MaskPlacement& g,
                                                       std::vector<std::uint32_t>& outline,
                                                       std::vector<EdgeRingTexel>& ringTexels) {
  const int n = g.n;
  const std::size_t outlineFrom = outline.size();
  const std::size_t cells = std::size_t(n) * std::size_t(n);
  std::vector<std::uint8_t> rings(cells, 0);
  const std::uint8_t* const solid = mask.cells;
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
      markEdgeCell(mask, g, int(index), col, row, rings.data(), outline);
    };
    if (edgeRow || steps == 0) {
      for (int col = 0; col < n; ++col) one(col);
      continue;
    }
    one(0);
    for (int s = 0; s < steps; ++s) {
      const int col = 1 + 32 * s;
      const std::uint8_t* const p = solid + rowStart + std::size_t(col);
      const __m256i set =
          _mm256_xor_si256(_mm256_cmpeq_epi8(loadRingBytes(p), zero), _mm256_set1_epi8(char(0xFF)));
      auto edges = std::uint32_t(
          _mm256_movemask_epi8(_mm256_and_si256(set, anyRingNeighbourIs(p, n, zero))));
      for (; edges != 0; edges &= edges - 1)
        markEdgeCell(mask, g, int(rowStart) + col + __builtin_ctz(edges),
                     col + __builtin_ctz(edges), row, rings.data(), outline);
    }
    for (int col = 1 + 32 * steps; col < n; ++col) one(col);
  }
  sortOutline(outline, outlineFrom);

  // A set cell without a ring has all eight neighbours inside the mask and in the set cells.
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
      const __m256i set = _mm256_xor_si256(_mm256_cmpeq_epi8(loadRingBytes(solid + at), zero),
                                           _mm256_set1_epi8(char(0xFF)));
      const __m256i was = loadRingBytes(rings.data() + at);
      const __m256i take = _mm256_and_si256(_mm256_and_si256(set, _mm256_cmpeq_epi8(was, zero)),
                                            anyRingNeighbourIs(rings.data() + at, n, outer));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(rings.data() + at),
                          _mm256_blendv_epi8(was, innerRing, take));
    }
    for (int col = 1 + 32 * steps; col < n - 1; ++col) one(col);
  }
  // Only set cells take a ring.
  std::size_t index = 0;
  auto push = [&](std::size_t i) {
    const int row = int(i / std::size_t(n)), col = int(i % std::size_t(n));
    const int tx = col + g.b, ty = row + g.c;
    ringTexels.push_back({std::uint32_t(ty * g.W + tx), tx, ty, rings[i]});
  };
  for (; index + 32 <= cells; index += 32) {
    auto set = ~std::uint32_t(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(loadRingBytes(rings.data() + index), zero)));
    for (; set != 0; set &= set - 1) push(index + std::size_t(__builtin_ctz(set)));
  }
  for (; index < cells; ++index)
    if (rings[index] != 0) push(index);
}

}  // namespace
#endif

void findEdgeRings(const SquareMask& mask, const MaskPlacement& grid,
                   std::vector<std::uint32_t>& outline, std::vector<EdgeRingTexel>& rings) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) {
    findEdgeRingsAvx2(mask, grid, outline, rings);
    return;
  }
#endif
  findEdgeRingsPlain(mask, grid, outline, rings);
}

}  // namespace grivvet
