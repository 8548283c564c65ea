/*
 * Computes the shapes of the pixel effects from time, size and hashes, with no state kept between
 * calls. Local time is mostly turned into a progress from 0 to 1, which then drives growth, fading
 * and thinning. Arcs and rings take two steps: one call gives radius and fade for the moment, a
 * second spreads the segments over them. Star and light effects instead return cells snapped to a
 * grid of the given size.
 */
#include "fx/timeline/pixel_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_set>

#include "fx/timeline/floor_burst.h"

namespace grivvet::fx {

namespace {

// The test for a positive loop also protects the divisions by it that follow in the callers.
bool inFieldLoop(double t, double loop) {
  return t >= 0 && loop > 0 && t < loop;
}

double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}

}  // namespace

std::optional<PixelArc> pixelArcAt(double t, double width, double loop, double value) {
  if (!inFieldLoop(t, loop)) return std::nullopt;
  const double p = t / loop;
  // The radius grows from 0.55 to 1 times value * width in the first quarter, then creeps on
  // towards 1.12. Fading begins at 45% of the loop, while the arc is still widening.
  const double grow = p < 0.25 ? p / 0.25 : 1;
  const double late = p >= 0.25 ? (p - 0.25) / 0.75 : 0;
  const double fade = p >= 0.45 ? (p - 0.45) / 0.55 : 0;
  return PixelArc{value * width * (0.55 + 0.45 * grow + 0.12 * late), 8 - 5 * p, p, fade};
}

std::vector<PixelArcSegment> pixelArcSegments(const PixelArc& arc, int count, bool inner,
                                              int facing) {
  std::vector<PixelArcSegment> out;
  if (count <= 0) return out;
  out.reserve(std::size_t(count));
  const double r = inner ? arc.radius * 0.78 : arc.radius;
  const double sign = facing >= 0 ? 1 : -1;
  // The arc spans 120 degrees, from -60 to 60 around the facing direction; facing mirrors x alone.
  const double spread = std::min(120.0, 179.0) * std::numbers::pi / 180;
  for (int i = 0; i < count; ++i) {
    // Separate hash indexes keep the inner arc from copying the outer one's jitter and gaps; the
    // two ranges stay apart for up to 500 segments.
    const std::int64_t k = inner ? i + 700 : i + 200;
    // A lone segment sits in the middle of the arc, which also avoids dividing by zero.
    const double f = count == 1 ? 0.5 : double(i) / (count - 1);
    const double angle = spread * (f - 0.5);
    const double jitter = (floorBurstHash(k, 3) - 0.5) * 0.12 + 1;
    // A segment disappears once fade passes its own hash. As fade never falls within a loop, it
    // stays hidden until the loop ends.
    out.push_back({std::cos(angle) * r * jitter * sign, std::sin(angle) * r * jitter,
                   floorBurstHash(k, 5) >= arc.fade,
                   (inner ? 0.6 : 1.0) * (floorBurstHash(k, 7) * 0.4 + 0.8)});
  }
  return out;
}

std::optional<PixelRing> pixelRingAt(double t, double width, double loop, double value) {
  if (!inFieldLoop(t, loop)) return std::nullopt;
  const double p = t / loop;
  // Cubic ease-out: halfway through the loop the radius is already 0.88 of value * width, since (1
  // - 0.125) * 0.96 + 0.04 = 0.88.
  const double q = 1 - p;
  return PixelRing{value * width * ((1 - q * q * q) * 0.96 + 0.04), 7 - 5 * p, p,
                   p >= 0.55 ? (p - 0.55) / 0.45 : 0};
}

std::vector<PixelRingSegment> pixelRingSegments(const PixelRing& ring, int count, bool inner) {
  std::vector<PixelRingSegment> out;
  pixelRingSegments(ring, count, inner, out);
  return out;
}

void pixelRingSegments(const PixelRing& ring, int count, bool inner,
                       std::vector<PixelRingSegment>& out) {
  // Clearing keeps the vector's capacity, so a caller that passes the same vector again avoids a
  // new allocation.
  out.clear();
  if (count <= 0) return;
  out.reserve(std::size_t(count));
  const double r = inner ? ring.radius * 0.76 : ring.radius;
  for (int i = 0; i < count; ++i) {
    const std::int64_t k = inner ? i + 500 : i;
    // The half step centres each segment in its slice: four segments lie at 45, 135, 225 and 315
    // degrees.
    const double angle = (i + 0.5) * 2 * std::numbers::pi / count;
    const double jitter = (floorBurstHash(k, 3) - 0.5) * 0.12 + 1;
    out.push_back({std::cos(angle) * r * jitter, std::sin(angle) * r * jitter,
                   floorBurstHash(k, 5) >= ring.fade,
                   (inner ? 0.6 : 1.0) * (floorBurstHash(k, 7) * 0.4 + 0.8)});
  }
}

std::optional<PixelDebris> pixelDebrisAt(int i, double t, int facing, double g, double hs, double w,
                                         double loop, double value) {
  if (!inFieldLoop(t, loop)) return std::nullopt;
  return pixelDebrisAt(pixelDebrisSeed(i), t, facing, g, hs, w, loop, value);
}

PixelDebrisSeed pixelDebrisSeed(int i) {
  // Hashes from 0 to 1 map to -88 to 12 degrees. With y pointing down, that runs from almost
  // straight up to slightly below the horizontal.
  const double a = (floorBurstHash(i, 3) * 100 - 88) * std::numbers::pi / 180;
  return {floorBurstHash(i, 1),  floorBurstHash(i, 5),  floorBurstHash(i, 9), floorBurstHash(i, 11),
          floorBurstHash(i, 13), floorBurstHash(i, 21), std::cos(a),          std::sin(a)};
}

std::optional<PixelDebris> pixelDebrisAt(const PixelDebrisSeed& seed, double t, int facing,
                                         double g, double hs, double w, double loop, double value) {
  if (!inFieldLoop(t, loop)) return std::nullopt;
  // Pieces leave up to 0.06 s apart, and one that has not left yet gives nothing.
  double o = t - seed.h1 * 0.06;
  if (o < 0) return std::nullopt;
  // In the last quarter second pieces vanish one by one: with 0.1 s left, those whose hash is
  // above 0.4 are gone.
  if (loop - t < 0.25 && seed.h21 > (loop - t) / 0.25) return std::nullopt;
  const double sign = facing >= 0 ? 1 : -1;
  const double s = (seed.h5 * 1.4 + 1) * w * value;
  const double vx = seed.cos * s * sign, vy = seed.sin * s;
  const double d = g * w;
  // The flight starts half the source's height above the anchor and ends on a line near it that
  // differs a little per piece, so the debris does not settle in one row.
  const double y0 = -hs / 2;
  const double yF = (seed.h13 - 0.5) * w * 0.7 * 0.3;
  double y;
  if (d <= 0) {
    // Without gravity nothing comes down: a straight flight.
    y = y0 + vy * o;
  } else {
    // Landing time is the later root of y0 + vy * t + d * t * t / 2 = yF. The max keeps the square
    // root valid when the piece never reaches that line.
    const double tl = (-vy + std::sqrt(std::max(0.0, vy * vy + 2 * d * (yF - y0)))) / d;
    if (o < tl) {
      y = y0 + vy * o + d * o * o / 2;
    } else {
      // One bounce at 45% of the landing speed, turned upwards; it is back on the line after -2 *
      // u / d seconds.
      const double u = -0.45 * (vy + d * tl);
      const double tb = -2 * u / d;
      const double q = o - tl;
      if (q < tb) {
        y = yF + u * q + d * q * q / 2;
      } else {
        y = yF;
        // Holding the flight time at the end of the bounce stops the sideways motion below as
        // well, so the piece lies still.
        o = tl + tb;
      }
    }
  }
  // Sideways speed decays exponentially, so the distance approaches vx / 2.2 instead of growing
  // without end.
  const double x = vx * (1 - std::exp(-2.2 * o)) / 2.2;
  return PixelDebris{x, y, seed.h9 * 7 + 4, seed.h11 < 0.6, clamp01(t / loop)};
}

std::optional<EdgeSpark> edgeSparkAt(int i, double t, double hv, double loop, double value,
                                     double wv) {
  if (!inFieldLoop(t, loop)) return std::nullopt;
  // Starts are spread over the first 60% of the loop; each spark then lives 0.22 to 0.42 s and
  // does not return within it.
  const double t1 = t - floorBurstHash(i, 1) * loop * 0.6;
  if (t1 < 0) return std::nullopt;
  const double m = floorBurstHash(i, 3) * 0.2 + 0.22;
  if (t1 >= m) return std::nullopt;
  const double p = t1 / m;
  // The whole part picks the edge and the fraction the place on it: 2.25 is the bottom edge, a
  // quarter along. The clamp keeps a hash of exactly 1 on the last edge.
  const double e = floorBurstHash(i, 7) * 4;
  const int side = std::clamp(int(std::floor(e)), 0, 3);
  const double f = e - side;
  double sx = 0, sy = 0;
  switch (side) {
    case 0:
      sx = f * wv;
      sy = 0;
      break;
    case 1:
      sx = wv;
      sy = f * hv;
      break;
    case 2:
      sx = f * wv;
      sy = hv;
      break;
    default:
      sx = 0;
      sy = f * hv;
      break;
  }
  // Sparks aim at a point in the middle half of the view, so they fly inwards from whichever edge
  // they start on.
  const double ax = ((floorBurstHash(i, 9) - 0.5) * 0.5 + 0.5) * wv;
  const double ay = ((floorBurstHash(i, 15) - 0.5) * 0.5 + 0.5) * hv;
  const double dir = std::atan2(ay - sy, ax - sx);
  const double dx = std::cos(dir), dy = std::sin(dir);
  const double reach = (floorBurstHash(i, 11) * 0.18 + 0.12) * std::min(wv, hv) * value;
  const double travelled = reach * (1 - (1 - p) * (1 - p));
  return EdgeSpark{sx + dx * travelled,
                   sy + dy * travelled,
                   dx,
                   dy,
                   (floorBurstHash(i, 13) * 3 + 3) * (1 - 0.5 * p),
                   p};
}

std::optional<PixelEmber> pixelEmberAt(int i, double t, double w, double loop, double value) {
  if (!inFieldLoop(t, loop)) return std::nullopt;
  const double l = floorBurstHash(i, 3) * 0.7 + 0.7;
  double m = t - floorBurstHash(i, 1) * l;
  if (m < 0) return std::nullopt;
  // An ember relives its life until the loop ends: 2.3 s after its start with a life of 1 s, it is
  // in cycle 2 at 0.3.
  const int k = int(std::floor(m / l));
  m -= k * l;
  const double p = m / l;
  if (loop - t < 0.35 && floorBurstHash(i, 21) > (loop - t) / 0.35) return std::nullopt;
  // The cycle number goes into the hash, so an ember may drop out early in one life and not in the
  // next; angle and distance below change the same way.
  if (p > 0.88 && floorBurstHash(i, std::int64_t(k) + 23) > 0.5) return std::nullopt;
  const double sway = std::sin(4 * m + floorBurstHash(i, 15) * 6.28);
  // Brightness flickers in three steps; the clamp lifts the lowest point of the sine from 0 to 1.
  const int level = std::clamp(
      int(std::ceil((std::sin(30 * m + floorBurstHash(i, 17) * 6.28) * 0.5 + 0.5) * 3)), 1, 3);
  const double angle = floorBurstHash(i, std::int64_t(k) + 7) * 2 * std::numbers::pi;
  const double reachR = value * w;
  const double distance = reachR * (floorBurstHash(i, std::int64_t(k) + 9) * 0.75 + 0.25);
  // The spread is flattened to 60% vertically, and the ember rises by 0.35 of its reach over a
  // life.
  return PixelEmber{std::cos(angle) * distance + sway * reachR * 0.06,
                    std::sin(angle) * distance * 0.6 - reachR * p * 0.35,
                    (floorBurstHash(i, 11) * 3 + 2) * (1 - 0.4 * p),
                    level / 3.0,
                    p,
                    k};
}

std::vector<FireStarCell> fireStarCells(int n, double t, double c, double floorLine, double w,
                                        double value, double loop) {
  std::vector<FireStarCell> out;
  if (!inFieldLoop(t, loop) || c <= 0) return out;
  std::unordered_set<std::int64_t> seen;
  auto emit = [&](double px, double py, int tone) {
    if (py > floorLine) return;
    const auto col = std::int64_t(std::floor(px / c));
    const auto row = std::int64_t(std::floor(py / c));
    // The first tone to reach a cell wins, so the star keeps its cells where rays cross it. The
    // combined key is unique as long as rows differ by less than 100003.
    if (!seen.insert(col * 100003 + row).second) return;
    out.push_back({double(col) * c, double(row) * c, tone});
  };
  const double p = t / loop;
  const double R = value * w;
  // The star swells and shrinks as a half sine over the first 16% of the loop, largest at 8%; rays
  // set in at 6%, so the two overlap.
  if (p < 0.16) {
    const double h = clamp01(std::sin(p / 0.16 * std::numbers::pi));
    const double l = 0.28 * R * h;
    if (l >= c) {
      const int e = int(std::ceil(l / c));
      for (int row = -e - 2; row <= e + 2; ++row)
        for (int col = -e - 2; col <= e + 2; ++col) {
          const double x = col * c, y = row * c;
          const double u = std::hypot(x, y);
          // The outline has 14 points, its radius running between l and 1.22 * l.
          if (u > ((std::cos(14 * std::atan2(y, x)) * 0.5 + 0.5) * 0.22 + 1) * l) continue;
          emit(x, y, u < 0.78 * l ? 3 : u < 0.95 * l ? 2 : 1);
        }
    }
  }
  if (p < 0.06) return out;
  const double q = clamp01((p - 0.06) / 0.94);
  const int rays = n < 1 ? 18 : n;
  // The outer end shoots out early and slows down, while the inner end starts slowly and catches
  // up, so a ray first lengthens and then shortens.
  const double m = std::pow(1 - q, 2.2);
  const double o = std::pow(q, 1.6);
  const double envelope = clamp01(q < 0.2 ? q / 0.2 : q >= 0.55 ? 1 - (q - 0.55) / 0.45 : 1);
  const double v = R * 0.075 * envelope;
  // Rays thinner than half a cell to a side are left out, which hides them at the very start and
  // end of their time.
  if (v < c / 2) return out;
  for (int i = 0; i < rays; ++i) {
    const double a0 = 0.62 * R * o;
    // The lower bound keeps a ray at least one cell long, even where the inner end would overtake
    // the outer.
    const double a1 =
        std::max(a0 + c, ((1 - m) * 0.65 + 0.35) * R * (floorBurstHash(i, 5) * 0.3 + 0.78));
    const int steps = int(std::ceil((a1 - a0) / c));
    // The random turn is at most a quarter of the gap between rays, so neighbours keep their
    // order.
    const double dirAngle =
        i * 2 * std::numbers::pi / rays + (std::numbers::pi / rays) * (floorBurstHash(i, 3) - 0.5);
    const double dx = std::cos(dirAngle), dy = std::sin(dirAngle);
    const double nx = -dy, ny = dx;
    const double phase = floorBurstHash(i, 9);
    const double dash = floorBurstHash(i, 11) * 3;
    for (int j = 0; j <= steps; ++j) {
      const double f = steps > 0 ? double(j) / steps : 0;
      // In the second half the rays break into dashes with growing gaps: at q = 0.75 the gap takes
      // 40% of each dash period.
      if (q > 0.5) {
        const double z = 5 * f + dash;
        if (z - std::floor(z) < (q - 0.5) * 1.6) continue;
      }
      const double wiggle =
          std::sin(3 * std::numbers::pi * f + 2 * std::numbers::pi * phase - 9 * q) * v * 1.3 * f;
      const double dist = a0 + (a1 - a0) * f;
      const double cx = dx * dist + nx * wiggle, cy = dy * dist + ny * wiggle;
      // The ray narrows to a quarter of its half-width at the tip, and wc is that half-width in
      // cells. The outermost cells get tone 0 and the middle ones 2.
      const int wc = int(std::ceil((1 - 0.75 * f) * v / c));
      const int hot = std::max(int(std::floor(0.35 * wc)), 0);
      for (int k = -wc; k <= wc; ++k) {
        const int tone = std::abs(k) == wc ? 0 : std::abs(k) <= hot ? 2 : 1;
        emit(cx + nx * k * c, cy + ny * k * c, tone);
      }
    }
  }
  return out;
}

std::pair<std::vector<FloorLightCell>, double> floorLightAt(double t, double c, double w,
                                                            double value, double loop) {
  std::vector<FloorLightCell> cells;
  if (!inFieldLoop(t, loop) || c <= 0) return {cells, 0.0};
  const double fadeIn = clamp01(t / 0.75), fadeOut = clamp01((loop - t) / 1.083);
  // The flicker stays between 0.86 and 1, so it dims the light slightly and never puts it out.
  const double flicker = std::sin(5.1 * t) * 0.07 * std::sin(2.3 * t + 1.1) + 0.93;
  const double intensity = clamp01(fadeIn * fadeOut * flicker);
  if (intensity <= 0) return {cells, 0.0};
  const double a = value * w;
  const double b = 0.3 * a * 0.55;
  if (a <= 0 || b <= 0) return {cells, intensity};
  const int qn = int(std::ceil(a / c)), rn = int(std::ceil(b / c));
  for (int q = -qn; q <= qn; ++q)
    for (int r = -rn; r <= rn; ++r) {
      const double x = q * c, y = r * c;
      const double ny = y / b;
      // Up to 62% of the half-width only the vertical distance counts; beyond that wx rises to 1
      // at the edge. This gives a long flat pool with rounded ends.
      const double wx = std::abs(x) > 0.62 * a ? (std::abs(x) - 0.62 * a) / (a - 0.62 * a) : 0;
      const double d = std::sqrt(wx * wx + ny * ny);
      if (d >= 1) continue;
      const int level = std::clamp(int(std::ceil(std::pow(clamp01(1 - d), 1.5) * 12)), 1, 12);
      // The core is a narrower band, within 42% of the half-height, and may be 0 where the
      // surrounding light is still at least 1.
      const int core = std::clamp(
          int(std::lround(std::pow(clamp01(1 - std::abs(ny) / 0.42), 1.2) * clamp01(1 - wx) * 12)),
          0, 12);
      cells.push_back({x, y, level, core});
    }
  return {cells, intensity};
}

}  // namespace grivvet::fx
