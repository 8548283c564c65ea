#pragma once
// Piece sheets cut into tone masks: each sheet row is one animated piece, each cell a frame, each
// texel one of four grey levels (0 lightest .. 3 darkest) that effects recolour with their palette.

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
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

// The flight of an element's piece swarm; distances in scene pixels, y down.
struct PieceSwarmShape {
  int count = 0;
  double seconds = 0;
  double spreadX = 0, startJitterY = 0, startY = 0;
  double launchSpread = 0;
  double speedMin = 0, speedMax = 0;
  double drag = 0, gravity = 0, lift = 0;
  double lifeMin = 0, lifeMax = 0;
  double spin = 0;
  double delaySpread = 0;
  double boxRadius = 0;
  std::vector<double> pieceWeights;
  double boxX = 0, boxUp = 0, boxDown = 0;  // 0 or less: boxRadius
  std::vector<double> scaleChoices;
  double maxPiecePixels = 0;
  double delayCurve = 1;
};
// The element's swarm shape, or null (the elements of pieceSwarmElements() have one).
const PieceSwarmShape* pieceSwarmShapeFor(const QString& element);

// One piece's flight, fixed at spawn.
struct PiecePart {
  int piece = 0;
  double x = 0, y = 0, vx = 0, vy = 0;
  double drag = 0, gravity = 0, lift = 0;
  double life = 0, delay = 0;
  double spinRate = 0, angle = 0;
  double scale = 1;
  int toneShift = 0;
  double phaseFrom = 0, phaseRate = 1;

  std::optional<QPointF> posAt(double t) const;
  std::optional<double> phaseAt(double t) const;
  bool operator==(const PiecePart&) const = default;
};

// The deterministic parts of one swarm.
std::vector<PiecePart> pieceSwarm(int pieceCount, std::int64_t seed, const PieceSet& set,
                                  const PieceSwarmShape& shape);
// Each piece index repeated by its weight (weights stretched over the pieces), 64 in all.
std::vector<int> pieceWeightTable(const std::vector<double>& weights, int pieceCount);
double pickPieceScale(const PieceSwarmShape& shape, std::int64_t hashBase, double largestSide);
// The largest factor 0..1 that keeps the scaled flight inside the room box.
double containPieceScale(double x, double y, double vx, double vy, double drag, double accel,
                         double life, double rx, double ru, double rd);
QPointF clampSwarmPosition(QSizeF viewSize, QPointF position, const PieceSwarmShape& shape);
// Four tones (ARGB), each at least 0.13 darker than the one before, 0 the lightest.
std::vector<std::uint32_t> pieceTonesFor(const QString& element);

using PieceCellFn = std::function<void(double x, double y, int tone)>;
// One mask turned around (x, y): texel centres turn, the blocks stay upright on the px grid.
// `drawCell(x, y, tone)` is called once per px square; a template, as a swarm draws thousands a
// frame.
template <typename DrawCell>
void renderPieceMask(const PieceMask& mask, const DrawCell& drawCell, double x, double y,
                     double angle, double px, double scale) {
  const int block = std::clamp(int(std::lround(scale)), 1, 6);
  const double g = block * px;
  const double c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < mask.h; ++i)
    for (int j = 0; j < mask.w; ++j) {
      const int tone = mask.at(j, i);
      if (tone < 0) continue;
      const double a = j + 0.5 - mask.w / 2.0, b = i + 0.5 - mask.h / 2.0;
      const double X = std::floor(((a * c - b * s) * g + x - g / 2) / px);
      const double Y = std::floor(((a * s + b * c) * g + y - g / 2) / px);
      for (int k = 0; k < block; ++k)
        for (int l = 0; l < block; ++l) drawCell((X + l) * px, (Y + k) * px, tone);
    }
}
// Every living part at swarm time t.
template <typename DrawCell>
void renderPieceSwarm(const std::vector<PiecePart>& parts, const PieceSet& set,
                      const DrawCell& drawCell, double t, double px) {
  for (const PiecePart& part : parts) {
    if (part.piece < 0 || part.piece >= int(set.pieces.size())) continue;
    const auto pos = part.posAt(t);
    const auto phase = part.phaseAt(t);
    if (!pos || !phase) continue;
    const AnimPiece& piece = set.pieces[std::size_t(part.piece)];
    if (piece.frames.empty()) continue;
    const PieceMask& frame =
        piece.frameAt(std::clamp(part.phaseFrom + *phase * part.phaseRate, 0.0, 1.0));
    const double angle = part.angle + part.spinRate * (t - part.delay);
    const int shift = std::clamp(part.toneShift, -4, 4);
    renderPieceMask(
        frame,
        [&](double cx, double cy, int tone) { drawCell(cx, cy, std::clamp(tone + shift, 0, 3)); },
        pos->x(), pos->y(), angle, px, part.scale);
  }
}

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
