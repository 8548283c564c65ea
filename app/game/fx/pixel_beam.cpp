/*
 * Draws a horizontal beam with bursts at its origin and its impact point, either as plain squares
 * or, when the fireSparkSprites tag is present, as flame polygons and tinted sheet sparks. No
 * particle is stored: each position, size and flicker is computed from the time and a hash of the
 * particle's index and cycle, so the same time and settings give the same picture. Rendering lays
 * the bands first, then streaks, sparks and embers, and the bursts last, over both ends.
 */
#include "fx/pixel_beam.h"

#include <QColor>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/curves.h"
#include "fx/fire_spark_sprites.h"
#include "fx/particles/square_fill.h"

namespace grivvet::fx {

namespace {

constexpr double kTau = 2 * std::numbers::pi;

double alphaOf(std::uint32_t c) {
  return double(c >> 24) / 255.0;
}

std::uint32_t opaque(std::uint32_t c) {
  return c | 0xFF000000u;
}

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

// Halves away from zero.
double roundAway(double v) {
  return std::round(v);
}

}  // namespace

PixelBeamComponent::PixelBeamComponent(std::vector<std::uint32_t> colors,
                                       std::vector<std::string> tags)
    : colors_(std::move(colors)),
      tags_(std::move(tags)),
      sparkSprites_(std::find(tags_.begin(), tags_.end(), "fireSparkSprites") != tags_.end()) {}

// Until this has run the sheet is null, and spark() then draws nothing.
void PixelBeamComponent::onMount() {
  sheet_ = fireSparkSheet();
}

// Maps a key to 0..1 with both ends included: the low 31 bits are mixed by a shift and a wrapping
// multiplication, and the low 24 bits of the product are divided by their maximum. Key 0 gives 0.
// Changing a constant here or in a caller's key changes the whole pattern.
double PixelBeamComponent::hash01(std::int64_t k) {
  const std::uint32_t v = std::uint32_t(k) & 0x7FFFFFFFu;
  return double(((v ^ (v >> 13)) * 1274126177u) & 0x00FFFFFFu) / 16777215.0;
}

// Value noise: each whole x has its own hash, and a smoothstep blends between neighbours, so the
// curve has no jumps. At x = 2.25 the weight is 0.0625 * 2.5 = 0.156, which stays close to the
// hash of 2.
double PixelBeamComponent::noise(std::int64_t seed, double x) {
  const double fk = std::floor(x);
  const auto k = std::int64_t(fk);
  auto h = [seed](std::int64_t key) {
    return hash01(key * 374761393 + seed * 668265263 + 1540483477);
  };
  const double f = x - fk, s = f * f * (3 - 2 * f);
  return h(k) + (h(k + 1) - h(k)) * s;
}

// Built on the first call and then reused. A colour is dropped only when all three channels are at
// least 240; if that leaves nothing, the full list is used, so the result is non-empty whenever
// colors_ is, which callers of front() and back() need.
const std::vector<std::uint32_t>& PixelBeamComponent::sparkPalette() {
  if (sparkPal_.empty()) {
    for (std::uint32_t c : colors_)
      if (qRed(c) < 240 || qGreen(c) < 240 || qBlue(c) < 240) sparkPal_.push_back(c);
    if (sparkPal_.empty()) sparkPal_ = colors_;
  }
  return sparkPal_;
}

// Widening away from the origin: 0 at or behind it, 1 from 90 units on, eased in between.
double PixelBeamComponent::grow(double d) const {
  const double v = clamp01(d / 90);
  if (v <= 0) return 0;
  if (v >= 1) return 1;
  return Curves::easeOut(v);
}

void PixelBeamComponent::render(QPainter& painter) {
  // The empty check also protects the unguarded colour and palette lookups further down.
  if (thickness <= 0 || opacity <= 0 || colors_.empty()) return;
  painter.save();
  // Set before any SquareFill is opened, since each one reads the painter's hint once, in its
  // constructor.
  painter.setRenderHint(QPainter::Antialiasing, false);
  const int n = int(colors_.size());
  // Animation steps at 24 a second; helpers divide this number to change their pattern less often.
  const int frame = int(std::floor(24 * time));
  const double L = std::abs(farX() - originX);
  // For either direction the bands are laid with x increasing from x0, so only the distance from
  // the origin has to be mirrored.
  const double x0 = direction > 0 ? originX : -200;
  const double e = 1.2 * thickness;
  if (sparkSprites_)
    flameBands(painter, x0, L);
  else
    colourBands(painter, x0, L, frame);
  // At least two colours are needed for the index n - 2 and for the division by n - 1 in
  // streaks(). With exactly two, a and c are the same colour.
  if (sparkCount > 0 && n >= 2) {
    const std::uint32_t a = colors_[std::size_t(n - 2)], b = colors_[std::size_t(n - 1)];
    const std::uint32_t c = n >= 3 ? colors_[1] : colors_[0];
    if (!sparkSprites_) streaks(painter, L, a, b);
    sparks(painter, L, e, a, c);
    embers(painter, L, e, frame, c);
  }
  // The radius pulses between 0.43 and 0.67 of the thickness here, and between 0.70 and 1.20 at
  // the impact.
  spikyBurst(painter, originX, centerY, 10, frame, 7,
             thickness * (0.55 + 0.12 * std::sin(23.4 * time)));
  spikyBurst(painter, impactX, centerY, 14, frame, 3,
             thickness * (0.95 + 0.25 * std::sin(18 * time)));
  painter.restore();
}

void PixelBeamComponent::colourBands(QPainter& painter, double x0, double L, int frame) {
  const int n = int(colors_.size());
  const double pixel = pixelSize();
  // Rounds to whole pixel units but never below one, so a thin band does not vanish.
  auto snap = [pixel](double w) { return std::max(pixel, roundAway(w / pixel) * pixel); };
  SquareFill fill(painter);
  for (int i = 0; i < n; ++i) {
    const std::uint32_t colour = colors_[std::size_t(i)];
    // Later colours are narrower and lie on top: three colours get 1.2, 0.66 and 0.12 of the
    // thickness. The max() keeps a single colour from dividing by zero.
    const double h = thickness * (1.2 - 1.08 * i / std::max(n - 1, 1));
    const auto alpha = float(clamp01(alphaOf(colour) * opacity));
    // At least 2, so the clamp below never gets an upper bound under its lower one.
    const double cap = std::max(2.0, 1.4 * h);
    for (double x = x0; x < x0 + L; x += 24) {
      const auto k = std::int64_t(std::floor((x - x0) / 24));
      // Distance from the origin to the segment's nearer edge, which is its right edge when the
      // beam runs left.
      const double d = direction > 0 ? x - originX : originX - (x + 24);
      const double r =
          hash01(std::int64_t(frame + 31 * i) * 668265263 + k * 374761393 + 1540483477);
      // The hash varies the height by up to 14% either way, and the last factor narrows the beam
      // to a quarter at its origin.
      double w = (h + (r - 0.5) * 0.28 * h) * (0.25 + 0.75 * grow(d));
      w = std::clamp(w, 2.0, cap);
      const double half = snap(w) / 2;
      // Segments are 24.5 wide on a step of 24, so neighbours overlap slightly.
      fill.fill(QRectF(QPointF(x, centerY - half), QPointF(x + 24.5, centerY + half)),
                opaque(colour), alpha);
    }
  }
}

// Moves a streak at 1400 units a second and wraps it over the length plus 120, giving -60 to L +
// 60: for L = 300, -60 to 360. The wrap thus happens outside the beam. flameBands() uses the same
// positions for its bulges.
double PixelBeamComponent::streakPosition(int s, double L) const {
  const double span = 120 + L;
  double p = std::fmod(1400 * time + hash01(std::int64_t(s) * 374761393 + 211118714) * span, span);
  // fmod keeps the sign of its first operand, so a negative time needs lifting back into the span.
  if (p < 0) p += span;
  return p - 60;
}

void PixelBeamComponent::streaks(QPainter& painter, double L, std::uint32_t a, std::uint32_t b) {
  const int n = int(colors_.size());
  const double pixel = pixelSize();
  const int count = std::clamp(int(roundAway(sparkCount / 4.0)), 2, 24);
  // Four fifths of the height that colourBands() gives the second-to-last colour, before jitter,
  // rounded to pixel units.
  const double height = std::max(
      pixel, roundAway(0.8 * thickness * (1.2 - 1.08 * (n - 2) / (n - 1)) / pixel) * pixel);
  const auto alpha = float(clamp01(opacity));
  SquareFill fill(painter);
  for (int s = 0; s < count; ++s) {
    const double p = streakPosition(s, L);
    const double length = 28 + 28 * hash01(std::int64_t(s) * 374761393 - 1125411812);
    if (p > L || p < 27) continue;
    // In both directions p is the end nearer the origin, and the streak extends away from it.
    const double left = direction > 0 ? originX + p : originX - p - length;
    fill.fill(QRectF(roundAway(left / pixel) * pixel, centerY - height / 2, length, height),
              opaque(s % 2 ? a : b), alpha);
  }
}

void PixelBeamComponent::sparks(QPainter& painter, double L, double e, std::uint32_t a,
                                std::uint32_t c) {
  const double pixel = pixelSize();
  const int count = std::clamp(int(roundAway(sparkCount / 2.0)), 2, 60);
  const double alpha = clamp01(opacity);
  for (int s = 0; s < count; ++s) {
    // A hashed delay of up to one lifetime staggers the sparks; one whose delay has not passed is
    // skipped.
    const double tau = time - 0.18 * hash01(std::int64_t(s) * 374761393 + 1262273522);
    if (tau < 0) continue;
    // Each spark restarts every 0.18 seconds. With tau = 0.45 it is in cycle 2 at phase 0.5; the
    // cycle number enters the hash key, so each restart picks a new place.
    const auto cycle = std::int64_t(std::floor(tau / 0.18));
    const double phi = (tau - 0.18 * double(cycle)) / 0.18;
    const std::int64_t u = std::int64_t(s) * 374761393 + cycle * 668265263;
    const double along = 60 + (L - 60) * hash01(u - 1696163248);
    double x = direction > 0 ? originX + along : originX - along;
    const double side = hash01(u - 359632722) >= 0.5 ? 1 : -1;
    const double size = std::max(2.0, roundAway((4 - 2 * phi) * zoomComp / pixel) * pixel);
    const double travel = (8 + 26 * hash01(u + 976897804)) * phi;
    x += side * 0.4 * travel;
    // Starts at the edge of the widest band, half of e from the centre line, and moves outwards
    // with the phase.
    const double offset = side * (travel + e / 2);
    if (sparkSprites_) {
      const auto& pal = sparkPalette();
      // The seed is constant within a cycle, so a spark keeps its sheet cell while it flies.
      spark(painter, cycle + 1000 * std::int64_t(s), phi < 0.5 ? pal.back() : pal.front(), x,
            centerY + offset, 2.2 * size, alpha);
    } else {
      SquareFill(painter).fill(QRectF(roundAway(x / pixel) * pixel,
                                      roundAway((centerY + offset) / pixel) * pixel, size, size),
                               opaque(phi < 0.5 ? a : c), float(alpha));
    }
  }
}

void PixelBeamComponent::embers(QPainter& painter, double L, double e, int frame, std::uint32_t c) {
  const double pixel = pixelSize();
  const double alpha = clamp01(opacity);
  for (int s = 0; s < sparkCount; ++s) {
    // The same scheme as in sparks(), with a lifetime of 0.4 seconds.
    const double tau = time - 0.4 * hash01(std::int64_t(s) * 374761393 - 645008440);
    if (tau < 0) continue;
    const auto cycle = std::int64_t(std::floor(tau / 0.4));
    const std::int64_t u = std::int64_t(s) * 374761393 + cycle * 668265263;
    // A flicker that changes every second frame.
    if (hash01(u + std::int64_t(frame / 2) * 668265263 + 691522086) < 0.45) continue;
    const double phi = (tau - 0.4 * double(cycle)) / 0.4;
    const double along = 40 + (L - 40) * hash01(u + 2028052612);
    const double x = direction > 0 ? originX + along : originX - along;
    const double side = hash01(u - 930384158) >= 0.5 ? 1 : -1;
    const double size = std::max(2.0, roundAway(3 * zoomComp / pixel) * pixel);
    const double offset = side * (e / 2 + 6 + 30 * phi);
    if (sparkSprites_) {
      const auto& pal = sparkPalette();
      // The 500000 offset separates these seeds from the ones sparks() starts at 0.
      spark(painter, 1000 * std::int64_t(s) + cycle + 500000, pal.size() >= 2 ? pal[1] : pal[0], x,
            centerY + offset, 2.2 * size, alpha);
    } else {
      SquareFill(painter).fill(QRectF(roundAway(x / pixel) * pixel,
                                      roundAway((centerY + offset) / pixel) * pixel, size, size),
                               opaque(c), float(alpha));
    }
  }
}

// Spikes are evenly spaced, each shifted by at most 0.175 radians; the shift changes every third
// frame.
double PixelBeamComponent::spikeAngle(int j, int count, int frame, int seed) const {
  return kTau * j / count + (hash01(std::int64_t(seed + frame / 3) * 668265263 +
                                    std::int64_t(j) * 374761393 + 1540483477) -
                             0.5) *
                                0.35;
}

// A factor from 0.55 to 1.15 that changes every second frame, so lengths flicker faster than
// angles.
double PixelBeamComponent::spikeLength(int j, int frame, int seed) const {
  return 0.55 + 0.6 * hash01(std::int64_t(j) * 374761393 + std::int64_t(frame / 2) * 668265263 +
                             std::int64_t(seed) * 97513827 - 607000171);
}

void PixelBeamComponent::spikyBurst(QPainter& painter, double cx, double cy, int count, int frame,
                                    int seed, double R) {
  if (sparkSprites_) return spikySparks(painter, cx, cy, count, frame, seed, R);
  const int n = int(colors_.size());
  SquareFill fill(painter);
  for (int i = 0; i < n; ++i) {
    const std::uint32_t colour = colors_[std::size_t(i)];
    const double f = double(i) / std::max(n - 1, 1);
    const auto alpha = float(clamp01(alphaOf(colour) * opacity * (0.55 + 0.45 * f)));
    // Square size at the root: 12, 8 and 4 for three colours, while the spike length falls from
    // 1.7 R to 0.7 R, so later colours form a smaller core on top.
    const double u = std::clamp(((1 - f) * 2 + 1) * 4, 4.0, 16.0);
    const double l = (1.7 - f) * R;
    for (int j = 0; j < count; ++j) {
      const double a = spikeAngle(j, count, frame, seed);
      const double t = spikeLength(j, frame, seed) * l;
      // One square every 4 units along the spike. For t = 20 that makes five, and with u = 12 the
      // last measures (1 - 0.64) * 12 = 4.32. A zero t runs no step, so the division by t is never
      // reached.
      for (int k = 0; k < int(std::ceil(t / 4)); ++k) {
        const double B = std::clamp((1 - 0.8 * 4 * k / t) * u, 4.0, u);
        const double px = std::floor((cx + 4 * k * std::cos(a)) / 4) * 4;
        const double py = std::floor((cy + 4 * k * std::sin(a)) / 4) * 4;
        fill.fill(QRectF(px, py, B, B), opaque(colour), alpha);
      }
    }
    // The centre square's side is a multiple of 8: with R = 40 it is 40 for the first colour and
    // 24 for the last.
    const double m = std::ceil((0.5 - 0.25 * f) * R / 4);
    const double side = 8 * m;
    fill.fill(
        QRectF(std::floor(cx / 4) * 4 - side / 2, std::floor(cy / 4) * 4 - side / 2, side, side),
        opaque(colour), alpha);
  }
}

void PixelBeamComponent::spikySparks(QPainter& painter, double cx, double cy, int count, int frame,
                                     int seed, double R) {
  const auto& pal = sparkPalette();
  const int n = int(pal.size());
  for (int i = 0; i < n; ++i) {
    const std::uint32_t colour = pal[std::size_t(i)];
    const double f = double(i) / std::max(n - 1, 1);
    const double alpha = clamp01(alphaOf(colour) * opacity * (0.55 + 0.45 * f));
    const double h = (1.7 - f) * R;
    const double l = ((1 - f) * 2 + 1) * 4;
    const double step = 1.2 * l;
    // Seeds are laid out in blocks: 100000 per burst seed, 1000 per colour, 40 per spike, then the
    // ring from 900 and the centre at 999. Larger counts would make these ranges run into each
    // other.
    const std::int64_t o = std::int64_t(seed) * 100000 + 1000 * i;
    for (int j = 0; j < count; ++j) {
      const double a = spikeAngle(j, count, frame, seed);
      const double v = spikeLength(j, frame, seed) * h;
      int k = 0;
      // Root sparks are 1.6 l wide on a step of 1.2 l, so they overlap there; they shrink towards
      // a fifth of that size at the tip.
      for (double q = 0; q < v; q += step, ++k)
        spark(painter, o + 40 * j + k, colour, cx + q * std::cos(a), cy + q * std::sin(a),
              (1 - 0.8 * q / v) * l * 1.6, alpha);
    }
    const double r = (0.5 - 0.25 * f) * R;
    // Ring sparks sit about 0.6 r apart but at least 4 units, and there are never fewer than five:
    // r = 20 gives 10, r = 5 gives 8.
    const int m = std::max(5, int(roundAway(kTau * r / std::max(0.6 * r, 4.0))));
    for (int j = 0; j < m; ++j) {
      // Neighbouring colours turn in opposite directions, at 3 radians a second.
      const double angle = kTau * j / m + (i % 2 == 0 ? 3 : -3) * time;
      spark(painter, o + j + 900, colour, cx + 0.6 * r * std::cos(angle),
            cy + 0.6 * r * std::sin(angle), 0.9 * r, alpha);
    }
    spark(painter, o + 999, colour, cx, cy, 1.2 * r, alpha);
  }
}

// The seed alone fixes the sheet cell, the starting angle and the spin of up to 3.2 radians a
// second either way; time only turns the spark.
void PixelBeamComponent::spark(QPainter& painter, std::int64_t seed, std::uint32_t tint, double x,
                               double y, double size, double alpha) {
  if (sheet_.isNull()) return;
  const std::int64_t g = std::int64_t(std::uint32_t(seed * 374761393));
  // The hash can be exactly 1, which would give row 10; the remainder brings it back to 0.
  const int row = int(std::floor(10 * hash01(g - 2071887030))) % 10;
  const int frames = kFireSparkRowFrames[std::size_t(row)];
  const int frame = int(std::floor(hash01(g - 735356504) * std::max(frames - 1, 1)));
  const double angle = kTau * hash01(g + 601174022) + (hash01(g + 1937704548) - 0.5) * 6.4 * time;
  ParticleOptions options;
  options.alpha = alpha;
  options.tint = QColor::fromRgba(tint);
  drawParticle(painter, sheet_, frame, this, row, angle, x, y, hostWidth, size, options);
}

void PixelBeamComponent::flameBands(QPainter& painter, double x0, double L) {
  const int n = int(colors_.size());
  // The flame's grid: 2 units up to a host width of 256, then growing with it, so 512 gives 4.
  const double cell = 2 * std::max(hostWidth / 256, 1.0);
  const int pulses = sparkCount >= 1 ? std::clamp(int(roundAway(sparkCount / 4.0)), 2, 24) : 0;
  std::vector<double> pulseAt;
  for (int j = 0; j < pulses; ++j) pulseAt.push_back(streakPosition(j, L));
  const double yc = roundAway(centerY / cell) * cell;
  // Outline factor from 0.75 to 1.35. Each term peaks where its noise crosses 0.5, and cubing
  // narrows the peaks into tongues; the second adds finer ones at 2.3 times the frequency.
  auto lick = [](std::int64_t seed, double phase) {
    const double a = 1 - std::abs(2 * noise(seed, phase) - 1);
    const double b = 1 - std::abs(2 * noise(seed + 7, 2.3 * phase) - 1);
    return 0.75 + 0.6 * (0.65 * a * a * a + 0.35 * b * b * b);
  };
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < n; ++i) {
    const std::uint32_t colour = colors_[std::size_t(i)];
    const double o = double(i) / std::max(n - 1, 1);
    QColor paint = QColor::fromRgba(opaque(colour));
    paint.setAlphaF(float(clamp01(alphaOf(colour) * opacity)));
    const double g = thickness * (1.2 - 1.08 * o);
    const double m = std::max(6.0, 0.22 * thickness);
    QPolygonF upper, lower;
    for (double x = std::floor(x0 / cell) * cell; x < x0 + L; x += cell) {
      const double d = direction > 0 ? x - originX : originX - (x + cell);
      const double growth = 0.25 + 0.75 * grow(d);
      // Subtracting time carries the tongues away from the origin at 7 m units a second.
      const double phase = d / m - 7 * time;
      double boost = 1;
      // Only colours in the later half of the list bulge around a pulse: by 1.7 at its centre,
      // 1.35 at 20 units and not at all from 40. Overlapping pulses take the larger value instead
      // of adding up.
      if (o > 0.5)
        for (double p : pulseAt) {
          const double term = 1 - std::abs(d - p) / 40;
          if (term > 0) boost = std::max(boost, 1 + 0.7 * term);
        }
      const double half = growth * g * boost / 2;
      // Different seeds for the two edges keep the flame from being mirrored about its centre
      // line.
      const double top = roundAway(half * lick(11 * i + 1, phase) / cell);
      const double bottom = roundAway(half * lick(11 * i + 5, phase) / cell);
      // Two points per column at one height make the outline stepped.
      upper << QPointF(x, yc - top * cell) << QPointF(x + cell, yc - top * cell);
      lower << QPointF(x, yc + bottom * cell) << QPointF(x + cell, yc + bottom * cell);
    }
    if (upper.isEmpty()) continue;
    QPolygonF polygon = upper;
    // The lower edge is appended backwards so that the outline runs round the shape without
    // crossing itself.
    for (auto it = lower.crbegin(); it != lower.crend(); ++it) polygon << *it;
    painter.setBrush(paint);
    painter.drawPolygon(polygon);
  }
}

}  // namespace grivvet::fx
