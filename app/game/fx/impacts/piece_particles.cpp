/*
 * Computes how a swarm of small pieces flies after a hit, and reads the pieces' pixels. pieceSwarm
 * turns an element's shape, a seed and a piece set into PieceParts, fixing for each its start,
 * speed, delay and life so that its path keeps inside the shape's box. posAt and phaseAt then
 * answer for a given time by formula, with no stepping and no stored state, and the hashed seed
 * makes equal input give an equal swarm. The sheet readers cut grey pixels into trimmed masks of
 * tone indexes, and pieceTonesFor derives four colours from an element's palette.
 */
#include "fx/impacts/piece_particles.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/ability/ability_palette.h"
#include "fx/timeline/floor_burst.h"

namespace grivvet::game {

namespace {

// Each quantity of a particle uses its own salt, so a new one with an unused salt leaves the
// others as they were. The formulas below take the result as lying in 0..1.
double h(std::int64_t n, std::int64_t salt) {
  return fx::floorBurstHash(n, salt);
}

std::vector<std::pair<QString, PieceSwarmShape>> makeSwarmShapes() {
  // The numbers are read by position: every row must give exactly 16 in v and 3 in box, in the
  // order of the assignments below. One inserted in the middle shifts all that follow.
  auto row = [](std::initializer_list<double> v, std::vector<double> weights,
                std::initializer_list<double> box, std::vector<double> scales, double maxPixels,
                double curve) {
    const double* p = v.begin();
    PieceSwarmShape s;
    s.count = int(*p++);
    s.seconds = *p++;
    s.spreadX = *p++;
    s.startJitterY = *p++;
    s.startY = *p++;
    s.launchSpread = *p++;
    s.speedMin = *p++;
    s.speedMax = *p++;
    s.drag = *p++;
    s.gravity = *p++;
    s.lift = *p++;
    s.lifeMin = *p++;
    s.lifeMax = *p++;
    s.spin = *p++;
    s.delaySpread = *p++;
    s.boxRadius = *p++;
    s.pieceWeights = std::move(weights);
    const double* b = box.begin();
    s.boxX = b[0];
    s.boxUp = b[1];
    s.boxDown = b[2];
    // Repeated entries act as weights: with 1, 1, 1, 2, 2, 3 half of the picks are 1, as long as
    // all sizes fit.
    s.scaleChoices = std::move(scales);
    s.maxPiecePixels = maxPixels;
    s.delayCurve = curve;
    return s;
  };
  return {
      {QStringLiteral("fire"),
       row({44, 0.32, 66, 9, 18, 0.85, 90, 240, 1.6, 250, 760, 0.13, 0.26, 0.25, 0.85, 150},
           {0.15, 0.13, 0.13, 0.13, 0.11, 0.12, 0.1, 0.13}, {84, 62, 28}, {1, 1, 1, 2, 2, 3}, 48,
           1.3)},
      {QStringLiteral("nature"),
       row({30, 0.52, 84, 20, 12, 1.1, 80, 200, 2.2, 200, 300, 0.22, 0.4, 2.4, 0.6, 200},
           {0.18, 0.14, 0.1, 0.12, 0.1, 0.14, 0.12, 0.1}, {88, 72, 34}, {1, 1, 1, 2, 2, 3}, 48,
           1.35)},
      {QStringLiteral("poison"),
       row({28, 0.44, 78, 16, 10, 0.9, 70, 180, 2.6, 420, 220, 0.2, 0.36, 0.8, 0.55, 190},
           {0.16, 0.16, 0.14, 0.1, 0.12, 0.12, 0.12, 0.08}, {92, 72, 26}, {1, 1, 1, 2, 2, 3}, 48,
           1.35)},
      {QStringLiteral("electric"),
       row({32, 0.34, 72, 14, 4, 1.35, 180, 420, 4.5, 60, 60, 0.1, 0.2, 0.6, 0.4, 210},
           {0.16, 0.16, 0.16, 0.12, 0.14, 0.08, 0.12, 0.06}, {84, 36, 20}, {1, 1, 1, 2, 2}, 40,
           1.35)},
      {QStringLiteral("tech"),
       row({30, 0.44, 60, 14, 4, 1.2, 130, 320, 2, 480, 120, 0.18, 0.34, 3.2, 0.45, 210},
           {0.14, 0.16, 0.14, 0.12, 0.1, 0.12, 0.1, 0.12}, {120, 70, 44}, {1, 1, 1, 2, 2}, 40,
           1.35)},
      // Chips thrown wide and falling hard.
      {QStringLiteral("physical"),
       row({34, 0.4, 104, 10, 12, 1.3, 90, 230, 3.2, 520, 80, 0.18, 0.32, 2.8, 0.5, 210},
           {0.16, 0.14, 0.14, 0.12, 0.12, 0.12, 0.1, 0.1}, {120, 64, 40}, {1, 1, 1, 2, 2}, 40,
           1.35)},
      // Motes that drift up and hang.
      {QStringLiteral("aether"),
       row({30, 0.46, 70, 14, 6, 1.0, 100, 260, 2.4, 120, 260, 0.2, 0.36, 1.2, 0.5, 200},
           {0.14, 0.14, 0.12, 0.12, 0.12, 0.12, 0.12, 0.12}, {86, 70, 28}, {1, 1, 1, 2, 2, 3}, 48,
           1.35)},
  };
}

const std::vector<std::pair<QString, PieceSwarmShape>>& swarmShapes() {
  // Built once and never changed, so the pointers that pieceSwarmShapeFor gives out stay valid.
  static const auto shapes = makeSwarmShapes();
  return shapes;
}

// Blends each channel in a straight line, a at t = 0 and b at t = 1. The result is opaque whatever
// alpha the inputs had.
QColor mixed(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

// Needs at least one frame, which readAnimPieceSheet ensures for the pieces it keeps. With 4
// frames, progress 0.5 shows frame 2 and progress 1 is held at frame 3.
const PieceMask& AnimPiece::frameAt(double progress) const {
  const int n = int(frames.size());
  if (n == 1) return frames.front();
  const double scaled = std::floor(progress * n);
  // A NaN or infinite progress gives frame 0; it must be sorted out before the cast, which is
  // undefined for such values.
  const int index = std::isfinite(scaled) ? int(std::clamp(scaled, 0.0, double(n - 1))) : 0;
  return frames[std::size_t(index)];
}

const std::vector<QString>& pieceSwarmElements() {
  static const std::vector<QString> kElements = [] {
    std::vector<QString> out;
    for (const auto& [name, shape] : swarmShapes()) out.push_back(name);
    return out;
  }();
  return kElements;
}

// Returns null for an element without a row, so callers must test the result.
const PieceSwarmShape* pieceSwarmShapeFor(const QString& element) {
  for (const auto& [name, shape] : swarmShapes())
    if (name == element) return &shape;
  return nullptr;
}

std::optional<QPointF> PiecePart::posAt(double t) const {
  const double tau = t - delay;
  if (tau < 0 || tau >= life) return std::nullopt;
  // Distance under a drag that slows the launch speed exponentially: with vx 200 and drag 2 the
  // piece nears 100 but does not pass it. Almost no drag uses plain time, as the division would
  // break down. Gravity and lift are not slowed. containPieceScale repeats this formula, so the
  // two must change together.
  const double d = drag > 0.000001 ? (1 - std::exp(-drag * tau)) / drag : tau;
  return QPointF(x + vx * d, y + vy * d + 0.5 * (gravity - lift) * tau * tau);
}

std::optional<double> PiecePart::phaseAt(double t) const {
  const double tau = t - delay;
  // Life is half open: the end itself already counts as gone, so the phase stays below 1. With
  // delay 0.1 and life 0.2, t = 0.15 gives 0.25.
  if (tau < 0 || tau >= life) return std::nullopt;
  return tau / life;
}

// Builds a list in which each piece appears in proportion to its weight, so that an even pick from
// it is a weighted one. Weights 1 and 3 for two pieces give 16 and 48 entries. Without usable
// weights each piece is listed once.
std::vector<int> pieceWeightTable(const std::vector<double>& weights, int pieceCount) {
  std::vector<int> identity;
  for (int i = 0; i < pieceCount; ++i) identity.push_back(i);
  if (weights.empty() || pieceCount <= 0) return identity;
  const int n = int(weights.size());
  std::vector<double> w;
  double sum = 0;
  for (int i = 0; i < pieceCount; ++i) {
    // Stretches the weights over the pieces when the counts differ: 8 weights for 4 pieces use
    // entries 0, 2, 4 and 6.
    const int at = std::clamp(int(std::floor(double(n) * i / pieceCount)), 0, n - 1);
    w.push_back(std::max(0.0, weights[std::size_t(at)]));
    sum += w.back();
  }
  if (!(sum > 0)) return identity;
  std::vector<int> table;
  // A share below 1/128 rounds to no entries, so that piece is not picked. If this happens to all
  // of them, piece 0 stands in below and the table is not empty.
  for (int i = 0; i < pieceCount; ++i)
    for (long k = std::lround(w[std::size_t(i)] * 64 / sum); k > 0; --k) table.push_back(i);
  if (table.empty()) table.push_back(0);
  return table;
}

double pickPieceScale(const PieceSwarmShape& shape, std::int64_t hashBase, double largestSide) {
  const double r = h(hashBase, 37);
  if (shape.scaleChoices.empty()) return 1 + 0.9 * r;
  // Limits the scale so that the piece's largest side times 4 keeps within maxPiecePixels: 48 with
  // a side of 6 gives 2, which drops the choice 3. The small tolerance keeps a choice that lies
  // exactly on the limit.
  const double limit = largestSide * 4 > 0 ? shape.maxPiecePixels / (largestSide * 4) : 1;
  std::vector<double> candidates;
  for (double c : shape.scaleChoices)
    if (c <= limit + 1e-9) candidates.push_back(c);
  // When even the smallest choice is too large, scale 1 is used regardless of the limit.
  if (candidates.empty()) return 1;
  const int n = int(candidates.size());
  return candidates[std::size_t(std::clamp(int(std::floor(r * n)), 0, n - 1))];
}

// Finds the largest factor in 0..1 that keeps the path in the box at 64 sampled times.
// Displacement is linear in speed and acceleration, so scaling both by f scales every displacement
// by f. From x = 10 with rx = 40, a move of 60 allows 30 / 60 = 0.5. The start must lie inside the
// box, otherwise a move further outward gives 0.
double containPieceScale(double x, double y, double vx, double vy, double drag, double accel,
                         double life, double rx, double ru, double rd) {
  double f = 1;
  for (int k = 1; k <= 64; ++k) {
    const double tau = k * life / 64;
    const double K = drag > 0.000001 ? (1 - std::exp(-drag * tau)) / drag : tau;
    const double dx = vx * K, dy = vy * K + accel * tau * tau / 2;
    if (std::abs(dx) >= 1e-9)
      f = std::min(f, std::clamp(dx > 0 ? (rx - x) / dx : (-rx - x) / dx, 0.0, 1.0));
    if (std::abs(dy) >= 1e-9)
      f = std::min(f, std::clamp(dy > 0 ? (rd - y) / dy : (-ru - y) / dy, 0.0, 1.0));
  }
  return std::clamp(f, 0.0, 1.0);
}

std::vector<PiecePart> pieceSwarm(int pieceCount, std::int64_t seed, const PieceSet& set,
                                  const PieceSwarmShape& shape) {
  std::vector<PiecePart> parts;
  if (pieceCount <= 0 || shape.count <= 0) return parts;
  const auto table = pieceWeightTable(shape.pieceWeights, pieceCount);
  const double bx = shape.boxX > 0 ? shape.boxX : shape.boxRadius;
  const double bu = shape.boxUp > 0 ? shape.boxUp : shape.boxRadius;
  const double bd = shape.boxDown > 0 ? shape.boxDown : shape.boxRadius;
  const int count = shape.count;
  for (int i = 0; i < count; ++i) {
    // Unsigned 32-bit arithmetic wraps by definition, where signed overflow would be undefined.
    // Only the low 32 bits of the seed count.
    const std::int64_t n = std::int64_t(
        std::uint32_t(std::uint32_t(std::uint64_t(seed)) * 1000003u + std::uint32_t(i) * 97u));
    // Spreads the pieces evenly over -1..1 with some jitter: of 4 pieces the first sits at -0.75,
    // give or take 0.1875. A single piece goes to the middle.
    const double slot =
        count == 1
            ? 0.0
            : std::clamp((i + 0.5) / count * 2 - 1 + (h(n, 3) - 0.5) * 1.5 / count, -1.0, 1.0);
    // Steps of the golden ratio, without the whole part, run 0, 0.618, 0.236, 0.854, so neighbours
    // in the row do not start one after another.
    double order = i * 0.6180339887498949;
    order -= std::floor(order);
    order = std::clamp(order + (h(n, 19) - 0.5) * 0.9 / std::max(count - 1, 1), 0.0, 1.0);
    // A curve above 1 moves starts earlier: 0.5 becomes about 0.39 at 1.35.
    order = shape.delayCurve == 0 ? 1.0 : std::pow(order, shape.delayCurve);
    const double life = shape.lifeMin + h(n, 17) * (shape.lifeMax - shape.lifeMin);
    // Only the time left over after the piece's life can be spent on delay, so with a delaySpread
    // up to 1 a late piece still ends within shape.seconds. Delays under 1/30 s become an
    // immediate start.
    const double free = std::max(shape.seconds - life, 0.0);
    double delay = free * shape.delaySpread * order;
    if (delay < 1.0 / 30) delay = 0;
    const double speed = shape.speedMin + h(n, 13) * (shape.speedMax - shape.speedMin);
    // y grows downward, so minus half pi points straight up. The slot part leans pieces outward,
    // those on the right to the right.
    const double launch =
        ((2 * h(n, 11) - 1) * 0.55 + slot * 0.45) * shape.launchSpread - std::numbers::pi / 2;
    const double rawY = (2 * h(n, 7) - 1) * shape.startJitterY + shape.startY;
    const int tableSize = int(table.size());
    const int piece =
        table[std::size_t(std::clamp(int(std::floor(h(n, 23) * tableSize)), 0, tableSize - 1))];
    // A piece index outside the set is still simulated, with a size of 0.
    const AnimPiece* anim =
        piece >= 0 && piece < int(set.pieces.size()) ? &set.pieces[std::size_t(piece)] : nullptr;
    double largest = 0;
    if (anim)
      for (const auto& f : anim->frames) largest = std::max({largest, double(f.w), double(f.h)});
    const double scale = pickPieceScale(shape, n, largest);
    const double spinRate = (2 * h(n, 29) - 1) * shape.spin;
    const double angle = (2 * h(n, 31) - 1) * 0.22;
    const double W = (anim ? anim->maxW : 0) * scale, H = (anim ? anim->maxH : 0) * scale;
    double halfW = 0, halfH = 0;
    // Takes the widest and tallest extent of the turning piece at nine angles over its life, since
    // a long piece needs its room sideways or upright depending on the moment.
    for (int j = 0; j <= 8; ++j) {
      const double a = angle + j / 8.0 * spinRate * life;
      halfW = std::max(halfW, (W * std::abs(std::cos(a)) + H * std::abs(std::sin(a))) / 2);
      halfH = std::max(halfH, (W * std::abs(std::sin(a)) + H * std::abs(std::cos(a))) / 2);
    }
    const double margin = 2 * scale + 4;
    // Shrinks the box by the piece's extent, so that keeping the centre inside keeps the piece
    // inside. A piece too big for the box gets 0 here, sits in the middle of that axis, and any
    // movement along it brings the factor below to 0.
    const double rx = std::max(bx - (4 * halfW + margin), 0.0);
    const double ru = std::max(bu - (4 * halfH + margin), 0.0);
    const double rd = std::max(bd - (4 * halfH + margin), 0.0);
    PiecePart p;
    p.piece = piece;
    p.x = std::clamp(slot * shape.spreadX, -rx, rx);
    p.y = std::clamp(rawY, -ru, rd);
    const double vx = speed * std::cos(launch), vy = speed * std::sin(launch);
    // The start is clamped first, as containPieceScale requires. One factor for speed, gravity and
    // lift shrinks the path without changing its form.
    const double f = containPieceScale(p.x, p.y, vx, vy, shape.drag, shape.gravity - shape.lift,
                                       life, rx, ru, rd);
    p.vx = vx * f;
    p.vy = vy * f;
    p.drag = shape.drag;
    p.gravity = shape.gravity * f;
    p.lift = shape.lift * f;
    p.life = life;
    p.delay = delay;
    p.spinRate = spinRate;
    p.angle = angle;
    p.scale = scale;
    // Either 0 or 1: pieces in the later half of the curved order get the shift.
    p.toneShift = int(std::lround(order));
    p.phaseFrom = h(n, 41) * 0.55;
    p.phaseRate = 1 + h(n, 43) * 1.2;
    parts.push_back(p);
  }
  return parts;
}

QPointF clampSwarmPosition(QSizeF viewSize, QPointF position, const PieceSwarmShape& shape) {
  auto axis = [&](double v, double extent) {
    const double margin = shape.boxRadius;
    // With no room for the margin on both sides the swarm is centred; this also keeps the bounds
    // of the clamp in order. A radius of 150 puts 100 at 150 in an extent of 400, and everything
    // at 150 in an extent of 300.
    if (2 * margin >= extent) return extent / 2;
    return std::clamp(v, margin, extent - margin);
  };
  return {axis(position.x(), viewSize.width()), axis(position.y(), viewSize.height())};
}

std::vector<std::uint32_t> pieceTonesFor(const QString& element) {
  const auto& palette = *fx::abilityPalette(element.toStdString());
  const QColor smoke = QColor::fromRgba(palette.smoke);
  const QColor glow = QColor::fromRgba(palette.glow);
  const QColor candidates[4] = {QColor::fromRgba(palette.core), QColor::fromRgba(palette.spark),
                                glow, mixed(glow, smoke, 0.55)};
  std::vector<std::uint32_t> out;
  double cap = 0.95;
  for (QColor c : candidates) {
    // Each tone must be at least 0.13 darker than the one before, down to a floor of 0.18: after a
    // tone of 0.6 the limit is 0.47. The first may reach 0.82.
    cap = std::max(cap - 0.13, 0.18);
    if (c.lightnessF() > cap) {
      double lo = 0, hi = 1;
      // Ten halvings search for the smallest share of smoke that is dark enough. hi is the end
      // that passed, so it is the one used; if smoke itself is too light, hi stays 1 and the
      // colour becomes smoke.
      for (int k = 0; k < 10; ++k) {
        const double mid = (lo + hi) / 2;
        if (mixed(c, smoke, mid).lightnessF() <= cap)
          hi = mid;
        else
          lo = mid;
      }
      c = mixed(c, smoke, hi);
    }
    // Qt reports a hue of -1 for greys, which is brought to 0 before the colour is rebuilt.
    const double hue = std::max(0.0, double(c.hslHueF()));
    const QColor tone =
        QColor::fromHslF(float(hue), float(std::clamp(double(c.hslSaturationF()), 0.0, 0.86)),
                         float(std::clamp(double(c.lightnessF()), 0.18, 0.82)));
    out.push_back(tone.rgba());
    // The next limit follows the tone as built, after its clamping, not the colour that was asked
    // for.
    cap = tone.lightnessF();
  }
  return out;
}

// Only 0 is empty, as -1; other values take the nearest level. 180 is 20 from 200 and 35 from 145,
// so it gives 1, while a faint 1 still gives 3.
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
  // The bounds start inside out, so the first inked pixel sets all four, and a maxX still at -1
  // means an empty cell.
  int minX = cellW, minY = cellH, maxX = -1, maxY = -1;
  auto px = [&](int x, int y) -> std::uint8_t {
    // Pixels beyond the sheet count as empty, so a cell may hang over its edge.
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
  // Trims to the inked area: columns 3 to 6 give a width of 4. Holes inside it stay in the row by
  // row list as -1.
  mask.w = maxX - minX + 1;
  mask.h = maxY - minY + 1;
  mask.tones.reserve(std::size_t(mask.w) * mask.h);
  for (int y = minY; y <= maxY; ++y)
    for (int x = minX; x <= maxX; ++x) mask.tones.push_back(std::int8_t(pieceTone(px(x, y))));
  return mask;
}

// Each row is one piece and its columns are the frames. The cell height comes before the width
// here, the reverse of readPieceCell. Remainders too small for a full cell are ignored.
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
      // The first empty cell ends the row, so frames after a gap are not read.
      if (!cell) break;
      piece.maxW = std::max(piece.maxW, cell->w);
      piece.maxH = std::max(piece.maxH, cell->h);
      piece.frames.push_back(std::move(*cell));
    }
    // Empty rows are left out and later pieces move up: with row 1 empty, row 2 becomes piece 1.
    if (!piece.frames.empty()) set.pieces.push_back(std::move(piece));
  }
  return set;
}

QString impactPieceIdText(ImpactPieceId id) {
  // Indexed by the enum's value, so the names must keep the order of ImpactPieceId, counted from
  // 0.
  static const char* const kNames[] = {"clodA", "rockA",  "rockB", "wispA", "wispB",  "arcA",
                                       "arcB",  "flakeA", "boltA", "boltB", "shardA", "shardB"};
  return QStringLiteral("ImpactPieceId.") + QString::fromLatin1(kNames[int(id)]);
}

}  // namespace grivvet::game
