// FireTexelGrid's outlined pushing: a band grid's pinholes filled, each cell's distance to the
// nearest empty cell, and the cells pushed in the ramp colour their band and distance give, the
// outline colour near the edge.
#include <algorithm>
#include <array>
#include <cmath>

#include "canvas/byte_runs.h"
#include "canvas/edge_distance.h"
#include "canvas/pinhole_fill.h"
#include "canvas/ramp_codes.h"
#include "fx/fire/fire_texel_toolkit.h"

namespace grivvet::game {

void FireTexelGrid::pushOutlined(int x0, int y0, int cols, int rows, double outline) {
  // The cell by cell route stays for tests to compare with.
  const bool wide = fireSplatAvx2Allowed();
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
  // The wide rows' codes: a filled cell's ramp band, or 9 for the outline (the ramp never falls
  // as the distance grows).
  static constexpr std::array<std::uint32_t, 10> kRunColours = {
      kFireRamp[0], kFireRamp[1], kFireRamp[2], kFireRamp[3], kFireRamp[4],
      kFireRamp[5], kFireRamp[6], kFireRamp[7], kFireRamp[8], kFireOutline};
  const RampCodes runCodes(rampAt, 9);
  if (wide) {
    if (runCodes_.size() < std::size_t(cols) + 32) runCodes_.assign(std::size_t(cols) + 32, 0);
    if (runStarts_.size() < std::size_t(cols)) runStarts_.resize(std::size_t(cols));
  }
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
    if (wide) {
      // The row's runs of one colour, from the right as pushCell would take the cells one by one.
      // Cells of one colour have one code (the ramp's colours and the outline's all differ).
      std::uint8_t* const codes = runCodes_.data() + 16;
      runCodes.codeRow(row, dist, codes, lo, hi);
      const int runs = byteRunsFromRight(codes, lo, hi, runStarts_.data());
      for (int r = 0, e = hi; r < runs; e = runStarts_[std::size_t(r++)] - 1)
        if (codes[e] != 0xFF)
          pushRun(x0 + runStarts_[std::size_t(r)], x0 + e, y0 + i, kRunColours[codes[e]]);
      continue;
    }
    // Taken from the right as the runs grow leftwards.
    for (int j = hi; j >= lo; --j)
      if (row[j]) pushCell(x0 + j, y0 + i, colourOf(row[j], dist[j]));
  }
}

}  // namespace grivvet::game
