#include "fx/impacts/piece_particles.h"

#include <algorithm>
#include <cmath>

namespace grivvet::game {

const PieceMask& AnimPiece::frameAt(double progress) const {
  const int n = int(frames.size());
  if (n == 1) return frames.front();
  const double scaled = std::floor(progress * n);
  const int index = std::isfinite(scaled) ? int(std::clamp(scaled, 0.0, double(n - 1))) : 0;
  return frames[std::size_t(index)];
}

const std::vector<QString>& pieceSwarmElements() {
  static const std::vector<QString> kElements = {
      QStringLiteral("fire"),     QStringLiteral("nature"), QStringLiteral("poison"),
      QStringLiteral("electric"), QStringLiteral("tech"),   QStringLiteral("physical"),
      QStringLiteral("aether")};
  return kElements;
}

int pieceTone(std::uint8_t red) {
  if (red == 0) return -1;
  static constexpr int kLevels[4] = {255, 200, 145, 90};
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (std::abs(int(red) - kLevels[i]) < std::abs(int(red) - kLevels[best])) best = i;
  return best;
}

std::optional<PieceMask> readPieceCell(const std::vector<std::uint8_t>& grey, int width, int x0,
                                       int y0, int cellW, int cellH) {
  if (width <= 0 || cellW <= 0 || cellH <= 0) return std::nullopt;
  const int height = int(grey.size() / std::size_t(width));
  int minX = cellW, minY = cellH, maxX = -1, maxY = -1;
  auto px = [&](int x, int y) -> std::uint8_t {
    const int gx = x0 + x, gy = y0 + y;
    if (gx < 0 || gy < 0 || gx >= width || gy >= height) return 0;
    return grey[std::size_t(gy) * width + gx];
  };
  for (int y = 0; y < cellH; ++y)
    for (int x = 0; x < cellW; ++x)
      if (px(x, y) != 0) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  if (maxX < 0) return std::nullopt;
  PieceMask mask;
  mask.w = maxX - minX + 1;
  mask.h = maxY - minY + 1;
  mask.tones.reserve(std::size_t(mask.w) * mask.h);
  for (int y = minY; y <= maxY; ++y)
    for (int x = minX; x <= maxX; ++x) mask.tones.push_back(std::int8_t(pieceTone(px(x, y))));
  return mask;
}

std::optional<PieceSet> readAnimPieceSheet(const std::vector<std::uint8_t>& grey, int width,
                                           int cellH, int cellW) {
  if (width <= 0 || cellH <= 0 || cellW <= 0) return std::nullopt;
  const int columns = width / cellW;
  const int rows = int(grey.size() / std::size_t(width)) / cellH;
  PieceSet set;
  for (int r = 0; r < rows; ++r) {
    AnimPiece piece;
    for (int c = 0; c < columns; ++c) {
      auto cell = readPieceCell(grey, width, c * cellW, r * cellH, cellW, cellH);
      if (!cell) break;
      piece.maxW = std::max(piece.maxW, cell->w);
      piece.maxH = std::max(piece.maxH, cell->h);
      piece.frames.push_back(std::move(*cell));
    }
    if (!piece.frames.empty()) set.pieces.push_back(std::move(piece));
  }
  return set;
}

QString impactPieceIdText(ImpactPieceId id) {
  static const char* const kNames[] = {"clodA", "rockA",  "rockB", "wispA", "wispB",  "arcA",
                                       "arcB",  "flakeA", "boltA", "boltB", "shardA", "shardB"};
  return QStringLiteral("ImpactPieceId.") + QString::fromLatin1(kNames[int(id)]);
}

}  // namespace grivvet::game
