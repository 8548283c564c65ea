// ProceduralFlameBeam's outlined pushing: the band grid's pinholes filled, each cell's distance to
// the beam's edge, and the cells pushed in runs of one colour, the outline near the edge.
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "canvas/byte_runs.h"
#include "canvas/pinhole_fill.h"
#include "fx/fire/procedural_flame_beam.h"

namespace grivvet::game {

namespace {

// Distances are in thirds of a cell. From 31 on every band keeps its own colour, so the passes
// saturate here: a chamfer of mins and additions, saturated, is exact below its cap, and a cap
// under 3 x 16 lets the scans below stop at a 16-cell reach.
constexpr int kBeamNearCap = 45;
// Cells of padding on either side of a row in the scan buffers.
constexpr int kBeamScanPad = 16;

// The chain along a row, d[k] = min(v[k], d[k -+ 1] + 3), for the whole span [lo, hi] by
// doubling shifts instead of one cell after another; the pads beyond the span stand for the
// cells there. Leaves the result in `a`; `b` is scratch with the same pads.
template <int kDir>
void beamChamferScan(std::uint8_t* a, std::uint8_t* b, int lo, int hi) {
  for (int s = 1; s <= 8; s *= 2) {
    // Byte sums: every value is at most the cap, far from wrapping.
    const auto add = std::uint8_t(3 * s);
    const int off = kDir * s;
    for (int k = lo; k <= hi; ++k) {
      const auto t = std::uint8_t(a[k - off] + add);
      b[k] = std::min(a[k], t);
    }
    std::swap(a, b);
  }
}

}  // namespace

void ProceduralFlameBeam::pushOutlined(int W, int H, int x0, int y0, int back) {
  std::uint8_t* const band = band_.data();
  std::uint8_t* const dist = distance_.data();
  const std::size_t w = std::size_t(W);
  const std::size_t padded = w + 2 * kBeamScanPad;
  if (scanA_.size() < padded) {
    scanA_.resize(padded);
    scanB_.resize(padded);
    codes_.resize(padded);
    runStarts_.resize(w);
  }
  std::uint8_t* const a = scanA_.data() + kBeamScanPad;
  std::uint8_t* const b = scanB_.data() + kBeamScanPad;
  std::uint8_t* const codes = codes_.data() + kBeamScanPad;
  constexpr int cap = kBeamNearCap;
  constexpr auto capped = std::uint8_t(kBeamNearCap);
  // Pinholes first, so a filled cell counts for the cells after it and for the distances.
  fillPinholes(band, w, W, H, bandLo_.data(), bandHi_.data());
  // An empty cell's distance is 0 (cleared with the band). Pass one, top down, takes the row
  // above and the cell before; pass two, bottom up, the row below and the cell after.
  for (int j = 0; j < H; ++j) {
    std::uint8_t* row = band + std::size_t(j) * w;
    const int lo = bandLo_[std::size_t(j)], hi = bandHi_[std::size_t(j)];
    if (hi < lo) continue;
    std::uint8_t* const own = dist + std::size_t(j) * w;
    std::fill_n(a + lo - kBeamScanPad, kBeamScanPad, std::uint8_t(0));
    std::fill_n(b + lo - kBeamScanPad, kBeamScanPad, std::uint8_t(0));
    if (j == 0) {
      for (int k = lo; k <= hi; ++k) a[k] = row[k] ? 3 : 0;
    } else {
      const std::uint8_t* up = own - w;
      const int innerLo = std::max(lo, 1), innerHi = std::min(hi, W - 2);
      for (int k = innerLo; k <= innerHi; ++k) {
        const auto straight = std::uint8_t(up[k] + 3);
        const auto diagonal = std::min(std::uint8_t(up[k - 1] + 4), std::uint8_t(up[k + 1] + 4));
        const std::uint8_t m = std::min(std::min(straight, capped), diagonal);
        a[k] = row[k] ? m : std::uint8_t(0);
      }
      if (hi == W - 1 && W > 1)
        a[W - 1] = row[W - 1] ? std::uint8_t(std::min(up[W - 1] + 3, cap)) : 0;
      if (lo == 0) a[0] = row[0] ? 3 : 0;
    }
    beamChamferScan<1>(a, b, lo, hi);
    std::copy(a + lo, a + hi + 1, own + lo);
  }

  std::array<std::uint32_t, 11> colours{};
  colours[1] = outline_;
  for (std::size_t r = 0; r < 9; ++r) colours[r + 2] = ramp_[r];
  const bool forward = dir > 0;
  mesh_.flushRun();
  for (int i = H - 1; i >= 0; --i) {
    const std::uint8_t* row = band + std::size_t(i) * w;
    const int lo = bandLo_[std::size_t(i)], hi = bandHi_[std::size_t(i)];
    if (hi < lo) continue;
    std::uint8_t* const own = dist + std::size_t(i) * w;
    // Beyond the far end, off the screen, is no border.
    const std::uint8_t beyond = hi == W - 1 ? std::uint8_t(cap) : 0;
    std::fill_n(a + hi + 1, kBeamScanPad, beyond);
    std::fill_n(b + hi + 1, kBeamScanPad, beyond);
    if (i == H - 1) {
      for (int k = lo; k <= hi; ++k) a[k] = row[k] ? 3 : 0;
    } else {
      const std::uint8_t* down = own + w;
      const int innerLo = std::max(lo, 1), innerHi = std::min(hi, W - 2);
      for (int k = innerLo; k <= innerHi; ++k) {
        const auto straight = std::min(own[k], std::uint8_t(down[k] + 3));
        const auto diagonal =
            std::min(std::uint8_t(down[k + 1] + 4), std::uint8_t(down[k - 1] + 4));
        const std::uint8_t m = std::min(straight, diagonal);
        a[k] = row[k] ? m : std::uint8_t(0);
      }
      if (hi == W - 1 && W > 1)
        a[W - 1] = row[W - 1] ? std::uint8_t(std::min(int(own[W - 1]), down[W - 1] + 3)) : 0;
      if (lo == 0) a[0] = row[0] ? 3 : 0;
    }
    beamChamferScan<-1>(a, b, lo, hi);
    std::copy(a + lo, a + hi + 1, own + lo);
    // The colour code: 0 none, 1 outline (within five cells), else 2 + the ramp colour, the
    // band's own or fewer steps in from the outline: min(band - 1, ceil(d / 3 - 5) + 2).
    for (int k = lo; k <= hi; ++k) {
      const std::uint8_t d = a[k], band = row[k];
      const auto past = std::uint8_t(d > 13 ? d - 13 : 0);
      // floor(past / 3) for past < 128, in 16-bit lanes.
      const auto step = std::uint8_t((std::uint16_t(past) * 43) >> 7);
      const std::uint8_t code =
          d <= 15 ? std::uint8_t(1) : std::min(std::uint8_t(band + 1), std::uint8_t(step + 4));
      codes[k] = band ? code : std::uint8_t(0);
    }
    // Runs of one colour, far end first as the cells were always pushed.
    const int y = y0 + i;
    const int runs = byteRunsFromRight(codes, lo, hi, runStarts_.data());
    for (int r = 0, last = hi; r < runs; last = runStarts_[std::size_t(r++)] - 1) {
      const std::uint8_t c = codes[last];
      if (c == 0) continue;
      const int first = runStarts_[std::size_t(r)];
      const int xa = forward ? x0 + (first - back) : x0 + (back - last);
      const int xb = forward ? x0 + (last - back) : x0 + (back - first);
      mesh_.pushQuad(xa, y, xb + 1, y + 1, colours[c]);
    }
  }
}

}  // namespace grivvet::game
