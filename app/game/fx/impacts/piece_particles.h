#pragma once
// Piece sheets cut into tone masks: each sheet row is one animated piece, each cell a frame, each
// texel one of four grey levels (0 lightest .. 3 darkest) that effects recolour with their palette.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace grivvet::game {

struct PieceMask {
  int w = 1, h = 1;
  std::vector<std::int8_t> tones;  // row by row; -1 empty, 0..3 grey level
  double reach() const { return std::max(w, h) / 2.0; }
  std::int8_t at(int x, int y) const { return tones[std::size_t(y) * w + x]; }
};

struct AnimPiece {
  std::vector<PieceMask> frames;  // never empty, left to right
  int maxW = 0, maxH = 0;
  // The frame for a progress 0..1 (clamped).
  const PieceMask& frameAt(double progress) const;
};

struct PieceSet {
  std::vector<AnimPiece> pieces;  // one per sheet row holding a cell, top to bottom
  bool empty() const { return pieces.empty(); }
};

// The elements with a piece swarm shape, in the order of the shape table.
const std::vector<QString>& pieceSwarmElements();

// The grey level index of a red byte: nearest of 255, 200, 145, 90; -1 for 0.
int pieceTone(std::uint8_t red);
// The cropped mask of one cell of a one-byte-per-pixel image, or none when the cell is empty.
std::optional<PieceMask> readPieceCell(const std::vector<std::uint8_t>& grey, int width, int x0,
                                       int y0, int cellW, int cellH);
// The pieces of a sheet: a row's frames run from the left up to its first empty cell. A zero
// width or cell size gives no set.
std::optional<PieceSet> readAnimPieceSheet(const std::vector<std::uint8_t>& grey, int width,
                                           int cellH, int cellW);

// The piece kinds of procedural impacts ("ImpactPieceId.clodA", ...). Their mask table is empty:
// no impact stamps pieces or draws shards.
enum class ImpactPieceId {
  clodA,
  rockA,
  rockB,
  wispA,
  wispB,
  arcA,
  arcB,
  flakeA,
  boltA,
  boltB,
  shardA,
  shardB
};
QString impactPieceIdText(ImpactPieceId id);

}  // namespace grivvet::game
