#pragma once
// A row of banded cells coded by how deep each lies (its distance to the nearest empty cell,
// 0..255) through a ramp: each distance gives a level, or -1 for the edge, and the levels never
// fall as the distance grows. A cell's code is 0xFF where it is empty (band 0), the edge code
// where its distance's level is -1, else its band less one capped by the level: the colour index
// an outlined, depth-shaded fill gives each cell, for a mesher that draws runs of one code.
// Sixteen cells a step where the processor has AVX2.

#include <array>
#include <cstdint>

namespace grivvet {

class RampCodes {
 public:
  // Bands run 1..9 (codes 0..8); the edge code lies above 8.
  RampCodes(const std::array<int, 256>& levelAt, std::uint8_t edgeCode);

  // The codes of cells lo..hi of a row (bands and distances by cell) into codes[lo..hi].
  void codeRow(const std::uint8_t* bands, const std::uint8_t* dists, std::uint8_t* codes, int lo,
               int hi) const;

  std::uint8_t codeOf(int band, int dist) const {
    if (band == 0) return 0xFF;
    const int level = levelAt_[std::size_t(dist)];
    return level < 0 ? edgeCode_ : std::uint8_t(band - 1 < level ? band - 1 : level);
  }

 private:
  std::array<int, 256> levelAt_;
  std::uint8_t edgeCode_;
  // The wide rows compare distances with thresholds: a level capped at 8 is how many of the least
  // distances reaching levels 1..8 a distance reaches (256 where none does).
  std::array<int, 8> reach_ = {256, 256, 256, 256, 256, 256, 256, 256};
  int reached_ = 0;   // how many of them lie under 256
  int inside_ = 256;  // the least distance past the edge; 256 for none
};

namespace detail {
// For tests: whether rows may take their sixteen-cell route where the processor has it.
void setRampCodesWide(bool allowed);
}  // namespace detail

}  // namespace grivvet
