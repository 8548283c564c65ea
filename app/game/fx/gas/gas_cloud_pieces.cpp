/*
 * Picks small animated pieces for a cloud and stamps them into its finished raster as tone
 * changes. gasCloudPieces ties each piece to a puff by id, and stampGasPieces looks that id up
 * among the current blobs, so a piece moves with its puff and takes its animation phase from the
 * puff's age. Stamping must follow rasterizeGas, since it reads the tones already there and
 * recolours only filled cells.
 */
#include "fx/gas/gas_cloud_pieces.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace grivvet::game {

namespace {

// Unsigned wraparound is part of the hash. The divisor is the largest 24-bit value, so the result
// can be exactly 1.
double pieceDraw(std::uint32_t h, std::uint32_t salt) {
  std::uint32_t x = (h + salt) & 0x7FFFFFFFu;
  x = ((x ^ (x >> 13)) * 1274126177u) & 0xFFFFFFu;
  return x / 16777215.0;
}

// The clamp handles a draw of exactly 1: with n = 4 it would give 4, one past the end. n must be
// at least 1.
int pick(double u, int n) {
  return std::clamp(int(std::floor(u * n)), 0, n - 1);
}

// Halves away from zero, as the stamping rounds.
long nearest(double v) {
  return std::lround(v);
}

}  // namespace

// Lists each index once, so all pieces are equally likely; repeating an index would favour it.
std::vector<int> gasPieceWeightTable(int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(i);
  return out;
}

std::vector<GasPiece> gasCloudPieces(const GasCloudField& field, int n) {
  if (n <= 0) return {};
  std::vector<int> carriers;
  for (int i = 0; i < field.puffCount; ++i) {
    // The same tier rule as the GasCloudSim constructor, so that i names a puff of the intended
    // tier.
    const double at = (i + 0.5) / field.puffCount;
    double sum = 0;
    GasTier tier = GasTier::curl;
    for (int t = 0; t < kGasTierCount; ++t) {
      sum += gasTierShape(GasTier(t)).share;
      if (at < sum) {
        tier = GasTier(t);
        break;
      }
    }
    if (tier == GasTier::fold || tier == GasTier::lobe) carriers.push_back(i);
  }
  if (carriers.empty()) return {};
  const std::vector<int> weights = gasPieceWeightTable(n);
  const int c = int(carriers.size());
  const int count = std::min(c, 16);
  static constexpr double kSizes[] = {0.8, 1.0, 1.0, 1.3};
  static constexpr int kCycles[] = {2, 2, 3};
  std::vector<GasPiece> out;
  for (int j = 0; j < count; ++j) {
    // Spreads the pieces evenly over the carriers: 51 carriers and 16 pieces give 0, 3, 6, 9, 12,
    // 15, 19 and so on, with no puff used twice.
    const int puff = carriers[std::size_t(j * c / count)];
    const std::uint32_t h =
        (std::uint32_t(j) * 40503u + std::uint32_t(field.seed) * 2654435761u) * 374761393u;
    GasPiece p;
    // Must match the id GasCloudSim gives the puff, which is seed plus index.
    p.blobId = field.seed + puff;
    p.pieceIndex = weights[std::size_t(pick(pieceDraw(h, 0xD350AB22u), n))];
    p.offsetX = (2 * pieceDraw(h, 0x22FA8180u) - 1) * 0.45;
    p.offsetY = (2 * pieceDraw(h, 0x72A457DEu) - 1) * 0.45;
    p.size = kSizes[pick(pieceDraw(h, 0xEFF30ACEu), 4)];
    p.toneShift = pieceDraw(h, 0xDEF08DE8u) >= 0.35 ? 1.2 : -1.2;
    p.angle = (2 * pieceDraw(h, 0x11F8049Au) - 1) * 0.22;
    p.spin = (2 * pieceDraw(h, 0x61A1DAF8u) - 1) * 0.3;
    p.cycles = kCycles[pick(pieceDraw(h, 0x509F5E12u), 3)];
    out.push_back(p);
  }
  return out;
}

void stampGasPieces(GasRaster& raster, const PieceSet& set, const std::vector<GasPiece>& pieces,
                    const std::vector<GasBlob>& blobs) {
  if (pieces.empty() || set.empty()) return;
  std::map<std::int64_t, const GasBlob*> byId;
  for (const GasBlob& b : blobs) byId[b.id] = &b;
  const double cell = raster.cell;
  for (const GasPiece& piece : pieces) {
    auto it = byId.find(piece.blobId);
    // A puff that is too faint has no blob, so its piece pauses until the puff returns.
    if (it == byId.end() || piece.pieceIndex < 0 || piece.pieceIndex >= int(set.pieces.size()))
      continue;
    const GasBlob& b = *it->second;
    const AnimPiece& anim = set.pieces[std::size_t(piece.pieceIndex)];
    const double a = std::clamp(b.shade, 0.0, 1.0);
    // With 2 cycles and a shade of 0.75 the phase is 1.5 less 1, or 0.5.
    const double phase = std::fmod(piece.cycles * a, 1.0);
    const PieceMask& frame = anim.frameAt(phase);
    const double cx = b.x + piece.offsetX * b.rx, cy = b.y + piece.offsetY * b.ry;
    const int col = int(std::floor((cx - raster.originX) / cell));
    const int row = int(std::floor((cy - raster.originY) / cell));
    if (col < 0 || row < 0 || col >= raster.cols || row >= raster.rows) continue;
    // One base tone, read under the piece's centre, serves the whole stamp; a centre on an empty
    // cell skips the piece.
    const int base = raster.at(col, row);
    if (base < 0) continue;
    const double widest = std::max(anim.maxW, 1);
    // Whole steps from 1 to 4: size 1 on 60 columns with a widest frame of 5 gives 2.04, so 2.
    const double scale =
        std::clamp<double>(nearest(piece.size * 0.17 * raster.cols / widest), 1, 4);
    renderPieceMask(
        frame,
        [&](double px, double py, int m) {
          if (m < 0) return;
          const long c = nearest((px - raster.originX) / cell);
          const long r = nearest((py - raster.originY) / cell);
          if (c < 0 || r < 0 || c >= raster.cols || r >= raster.rows) return;
          std::int8_t& t = raster.tones[std::size_t(r) * raster.cols + std::size_t(c)];
          // Empty cells stay empty, so a stamp cannot change the cloud's outline.
          if (t < 0) return;
          // Mask values 0 to 3 shift the tone by -3, -1, 1 and 3. With base 3 and toneShift 1.2, a
          // 0 gives tone 1 and a 3 gives tone 7.
          t = std::int8_t(std::clamp<long>(nearest(base + piece.toneShift + (m - 1.5) * 2), 0, 7));
        },
        cx, cy, piece.angle + piece.spin * a, cell, scale);
  }
}

}  // namespace grivvet::game
