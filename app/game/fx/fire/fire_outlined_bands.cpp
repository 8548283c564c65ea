// FireTexelGrid's outlined pushing: a band grid's pinholes filled, each cell's distance to the
// nearest empty cell, and the cells pushed in the ramp colour their band and distance give, the
// outline colour near the edge.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "canvas/avx2_pixels.h"
#include "canvas/byte_runs.h"
#include "canvas/edge_distance.h"
#include "canvas/pinhole_fill.h"
#include "fx/fire/fire_texel_toolkit.h"

namespace grivvet::game {

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// What the wide rows compare their cells by: the ramp band 0..8 a cell takes, 9 for the outline
// and 0xFF for an empty cell. The ramp never falls as the distance grows, so a distance's ramp
// capped at 8 is how many of the least distances reaching 1..8 it reaches.
struct RunCodes {
  // The least distance whose ramp reaches 1..8; 256 where none does.
  std::array<int, 8> reach = {256, 256, 256, 256, 256, 256, 256, 256};
  int levels = 0;    // how many of them lie under 256
  int inside = 256;  // the least distance past the outline; 256 for none
};

// The codes of a row's cells lo..hi into codes[lo..hi], sixteen at a time while whole blocks fit.
__attribute__((target("avx2"))) int runCodesAvx2(const std::uint8_t* row, const std::uint8_t* dist,
                                                 std::uint8_t* codes, int lo, int hi,
                                                 const RunCodes& rc) {
  auto at = [](const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  // d >= t for unsigned bytes.
  auto reaches = [](__m128i d, __m128i t) { return _mm_cmpeq_epi8(_mm_max_epu8(d, t), d); };
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  const __m128i outline = _mm_set1_epi8(9), inside = _mm_set1_epi8(char(rc.inside & 0xFF));
  __m128i reach[8];
  for (int v = 0; v < rc.levels; ++v) reach[v] = _mm_set1_epi8(char(rc.reach[std::size_t(v)]));
  int k = lo;
  for (; k + 15 <= hi; k += 16) {
    const __m128i b = at(row + k), d = at(dist + k);
    __m128i level = zero;
    for (int v = 0; v < rc.levels; ++v) level = _mm_sub_epi8(level, reaches(d, reach[v]));
    // An empty cell's band less one is 0xFF, which the empty mask sets again below.
    __m128i code = _mm_min_epu8(_mm_sub_epi8(b, one), level);
    code = rc.inside < 256 ? _mm_blendv_epi8(outline, code, reaches(d, inside)) : outline;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + k),
                     _mm_or_si128(code, _mm_cmpeq_epi8(b, zero)));
  }
  return k;
}

#endif

}  // namespace

void FireTexelGrid::pushOutlined(int x0, int y0, int cols, int rows, double outline) {
#if defined(__x86_64__) && defined(__GNUC__)
  const bool wide = fireSplatAvx2Allowed() && cpuHasAvx2();
#else
  const bool wide = false;
#endif
  const std::size_t stride = std::size_t(bandCols_);
  std::uint8_t* const bands = bands_.data();
  std::uint8_t* const dists = dist_.data();
  auto bandRow = [&](int j) { return bands + std::size_t(j) * stride; };
  auto distRow = [&](int j) { return dists + std::size_t(j) * stride; };

  (wide ? fillPinholes : fillPinholesPlain)(bands, stride, cols, rows, bandLo_.data(),
                                            bandHi_.data());

  // Distances in thirds of a texel to the nearest empty cell: top down now, bottom up a row at a
  // time as the rows are pushed.
  (wide ? edgeDistancesDown : edgeDistancesDownPlain)(bands, dists, stride, cols, rows,
                                                      bandLo_.data(), bandHi_.data());
  auto* const distancesUp = wide ? edgeDistancesUpRow : edgeDistancesUpRowPlain;

  // The colour of a distance: the outline within `outline` texels, else the ramp's band
  // ceil(D - outline) + 2 capped by the cell's own (-1 marks the outline).
  std::array<int, 256> rampAt;
  for (int d = 0; d < 256; ++d) {
    const double D = d / 3.0;
    rampAt[std::size_t(d)] = D <= outline ? -1 : int(std::ceil(D - outline)) + 2;
  }
  auto colourOf = [&](int b, int d) {
    const int ramp = rampAt[std::size_t(d)];
    return ramp < 0 ? kFireOutline : kFireRamp[std::size_t(std::min(b - 1, ramp))];
  };
#if defined(__x86_64__) && defined(__GNUC__)
  // The wide rows' codes: a filled cell's ramp band, or 9 for the outline.
  auto codeOf = [&](int b, int d) {
    const int ramp = rampAt[std::size_t(d)];
    return std::uint8_t(ramp < 0 ? 9 : std::min(b - 1, ramp));
  };
  static constexpr std::array<std::uint32_t, 10> kRunColours = {
      kFireRamp[0], kFireRamp[1], kFireRamp[2], kFireRamp[3], kFireRamp[4],
      kFireRamp[5], kFireRamp[6], kFireRamp[7], kFireRamp[8], kFireOutline};
  RunCodes runCodes;
  if (wide) {
    for (int d = 255; d >= 0; --d) {
      const int ramp = rampAt[std::size_t(d)];
      if (ramp >= 0) runCodes.inside = d;
      for (int v = 1; v <= 8; ++v)
        if (ramp >= v) runCodes.reach[std::size_t(v - 1)] = d;
    }
    for (int v = 1; v <= 8; ++v)
      if (rampAt[255] >= v) runCodes.levels = v;
    if (runCodes_.size() < std::size_t(cols) + 32) runCodes_.assign(std::size_t(cols) + 32, 0);
    if (runStarts_.size() < std::size_t(cols)) runStarts_.resize(std::size_t(cols));
  }
#endif
  // Cells s..e of row y in one colour, pushed as pushCell would take them from e down to s.
  auto pushRun = [&](int s, int e, int y, std::uint32_t colour) {
    pushCell(e, y, colour);
    if (s == e) return;
    if (runRow_ == y && runColour_ == colour && runStart_ == e) {
      runStart_ = s;
      return;
    }
    for (int x = e - 1; x >= s; --x) pushCell(x, y, colour);
  };
  for (int i = rows - 1; i >= 0; --i) {
    const std::uint8_t* const row = bandRow(i);
    const std::uint8_t* const dist = distRow(i);
    const int lo = bandLo_[std::size_t(i)], hi = bandHi_[std::size_t(i)];
    distancesUp(bands, dists, stride, cols, rows, i, lo, hi);
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide) {
      // The row's runs of one colour, from the right as pushCell would take the cells one by one.
      // Cells of one colour have one code (the ramp's colours and the outline's all differ).
      std::uint8_t* const codes = runCodes_.data() + 16;
      for (int k = runCodesAvx2(row, dist, codes, lo, hi, runCodes); k <= hi; ++k)
        codes[k] = row[k] ? codeOf(row[k], dist[k]) : std::uint8_t(0xFF);
      const int runs = byteRunsFromRight(codes, lo, hi, runStarts_.data());
      for (int r = 0, e = hi; r < runs; e = runStarts_[std::size_t(r++)] - 1)
        if (codes[e] != 0xFF)
          pushRun(x0 + runStarts_[std::size_t(r)], x0 + e, y0 + i, kRunColours[codes[e]]);
      continue;
    }
#endif
    // Taken from the right as the runs grow leftwards.
    for (int j = hi; j >= lo; --j)
      if (row[j]) pushCell(x0 + j, y0 + i, colourOf(row[j], dist[j]));
  }
}

}  // namespace grivvet::game
