/*
 * Computes particle positions from local time and hashes of the particle index, adding the pass or
 * frame number where the motion should vary, so a frame needs no earlier one. The three renderers
 * draw only for the front half and send their particles either to the spark sprites or to
 * grid-snapped squares. Burst and converge keep hashed values between frames purely to save work;
 * these caches are refilled when the count changes.
 */
#include "fx/particles/procedural_renderers.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "fx/fire_spark_sprites.h"
#include "fx/particles/square_fill.h"
#include "fx/timeline/floor_burst.h"
#include "fx/timeline/particle_field.h"

namespace grivvet::fx {

namespace {

// Rounds down on both sides of zero: on a grid of 2, -1 goes to -2 and 1 goes to 0, so cells stay
// equally wide across the centre.
double snapTo(double v, double grid) {
  return std::floor(v / grid) * grid;
}

void square(SquareFill& fill, double x, double y, double side, std::uint32_t color, double alpha,
            double grid = 2) {
  fill.fill(QRectF(snapTo(x, grid), snapTo(y, grid), side, side), color,
            float(std::clamp(alpha, 0.0, 1.0)));
}

// A loop length of zero or less becomes 1, which keeps the divisions by it defined.
double loopOf(const ParticleRenderer& r) {
  return r.loopSeconds() > 0 ? r.loopSeconds() : 1;
}

// A mote falling into the orb, on its k-th pass of 0.45 s: the pass's progress g, its heading and
// its distance from the centre (host width W, orb radius R); none before its first pass.
struct OrbMote {
  int k;
  double g, angle, distance;
};

std::optional<OrbMote> orbMoteAt(int i, double t, double W, double R) {
  // The hashed delay staggers the motes. With a hash of 0.5 a mote starts at 0.225 s; at t = 0.9,
  // t1 is 0.675, so k = 1 and g = 0.5.
  const double t1 = t - floorBurstHash(i, 1) * 0.45;
  if (t1 < 0) return std::nullopt;
  const int k = int(std::floor(t1 / 0.45));
  const double g = std::clamp((t1 - k * 0.45) / 0.45, 0.0, 1.0);
  // Adding k to the hash input gives each pass a new heading and starting distance. The factor 1 -
  // g³ keeps the mote far out at first and speeds it up later, until it ends at 0.6 R, inside the
  // largest disc.
  return OrbMote{
      k, g, floorBurstHash(i, std::int64_t(k) + 7) * 2 * std::numbers::pi,
      (floorBurstHash(i, std::int64_t(k) + 3) * 0.55 + 0.75) * W * (1 - g * g * g) + 0.6 * R};
}

}  // namespace

void BurstRenderer::render(QPainter& painter) {
  ParticleField* f = field();
  if (!f->frontHalf) return;
  const double t = localTime(), L = loopOf(*this), z = zoomComp();
  const double W = f->sourceWidth(), Hs = f->sourceHeight();
  // The cubic ease throws the streaks out fast and then slows them. At p = 0.5 the ease is 0.875,
  // the sag below 6.5 and the base size 3.25.
  const double p = std::clamp(t / L, 0.0, 1.0), g = 1 - p, ease = 1 - g * g * g;
  const double sag = 26 * p * p, base = 5 - 3.5 * p;
  const int n = f->count;
  const std::uint32_t color = lerpPalette(colors(), p);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  SquareFill fill(painter);
  // The angles depend on n as well as i, so a new count rebuilds every streak. Taking a negative
  // count as 0 lets it match the empty cache.
  if (int(streaks_.size()) != std::max(n, 0)) {
    streaks_.clear();
    for (int i = 0; i < n; ++i) {
      const bool isLong = floorBurstHash(i, 21) > 0.6;
      const double angle = 2 * std::numbers::pi * i / n + (floorBurstHash(i, 11) - 0.5) * 0.35;
      streaks_.push_back({isLong, std::cos(angle), std::sin(angle),
                          floorBurstHash(i, 9) * 0.6 + 0.7,
                          (isLong ? 1.3 : 0.7) + floorBurstHash(i, 5) * 0.8});
    }
  }
  for (int i = 0; i < n; ++i) {
    const Streak& streak = streaks_[std::size_t(i)];
    const bool isLong = streak.isLong;
    const double e = streak.size * base;
    const double F = streak.reach * W * ease;
    const double ca = streak.cos, sa = streak.sin;
    // Flattens the circle to 0.8 of its height and centres it half the host height above the
    // origin, sinking by the sag.
    auto at = [&](double r) { return QPointF(ca * r, sa * r * 0.8 - Hs / 2 + sag); };
    if (sparks.useSprites) {
      const QPointF q = at(F);
      sparks.draw(painter, i, lerpPalette(sparks.pal(), p), q.x(), q.y(), e * z,
                  std::clamp(g, 0.0, 1.0));
      continue;
    }
    // The tail reaches back towards the centre. Its spacing grows with the same ease as the
    // distance F, so it unfolds as the streak flies out. Square j = 2 has 0.7 of the head's size
    // before the clamp and half its opacity.
    for (int j = 0; j < (isLong ? 4 : 2); ++j) {
      const QPointF q = at(F - 7 * j * ease);
      square(fill, q.x(), q.y(), std::clamp((1 - 0.15 * j) * e, 1.5, 8.0) * z, color,
             (1 - j / 4.0) * g);
    }
  }
  painter.restore();
}

void ConvergeRenderer::render(QPainter& painter) {
  ParticleField* f = field();
  if (!f->frontHalf) return;
  const double t = localTime(), L = loopOf(*this), z = zoomComp();
  const double W = f->sourceWidth(), Hs = f->sourceHeight();
  // Nothing is drawn once the loop is over. This return and the next come before `save`, so the
  // painter's state stack stays balanced.
  if (t > L) return;
  // A pass lasts 0.55 s or the whole loop if that is shorter, so a 0.3 s loop has 0.3 s passes.
  const double d = std::min(L, 0.55);
  if (sparks.fireConverge && sparks.sheet.isNull()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  SquareFill fill(painter);
  if (int(passes_.size()) != std::max(f->count, 0)) {
    // Resetting k to -1 forces the first pass to be filled in below, because particles with a
    // negative t1 are skipped and real pass numbers start at 0.
    passes_.assign(std::size_t(std::max(f->count, 0)), Pass{});
    for (int i = 0; i < f->count; ++i) passes_[std::size_t(i)].start = floorBurstHash(i, 1);
  }
  for (int i = 0; i < f->count; ++i) {
    Pass& pass = passes_[std::size_t(i)];
    const double t1 = t - pass.start * d;
    if (t1 < 0) continue;
    const int k = int(std::floor(t1 / d));
    const double u = std::clamp((t1 - k * d) / d, 0.0, 1.0);
    // Hashes and trigonometry run only when the pass number changes. The test is for inequality,
    // so moving the time backwards refreshes the values too.
    if (pass.k != k) {
      pass.k = k;
      pass.angle = floorBurstHash(i, std::int64_t(k) + 7) * 2 * std::numbers::pi;
      pass.cos = std::cos(pass.angle);
      pass.sin = std::sin(pass.angle);
      pass.reach = floorBurstHash(i, std::int64_t(k) + 3) * 0.5 + 0.9;
    }
    const double a = pass.angle;
    const double D = pass.reach * W;
    const double ca = pass.cos, sa = pass.sin;
    auto at = [&](double r) { return QPointF(ca * r, sa * r * 0.75 - Hs / 2); };
    // Gives each pass its own sprite pick: particle 2 on pass 3 uses key 2003. Keys of
    // neighbouring particles stay apart while pass numbers are below 1000.
    const std::int64_t key = k + std::int64_t(i) * 1000;
    // `fireConverge` is only set together with `useSprites`, so it has to be tested first or this
    // branch would never run.
    if (sparks.fireConverge) {
      const QPointF q = at(D * (1 - u * u * u));
      const SparkPick& pick = sparks.pick(key);
      ParticleOptions o;
      o.alpha = std::min(5 * u, 1.0);
      o.minTexels = 4;
      o.tint = sparks.tint;
      // The random shade gains apply only when the sheet keeps its own colours; a tint takes their
      // place.
      if (!sparks.tint) o.gains = pick.gains;
      // The size ramps in over the first quarter of the pass while a second factor shrinks it to
      // 40% by the end. With a hash of 0.5, u = 0.5 and W = 256 it is 8 * 1 * 0.7 * 1.5 = 8.4.
      const double size = (floorBurstHash(i, std::int64_t(k) + 29) * 4 + 6) * std::min(4 * u, 1.0) *
                          (1 - 0.6 * u) * (W > 0 ? W / 256 : 1) * 1.5;
      drawParticle(painter, sparks.sheet, pick.col, f, pick.row, a + std::numbers::pi, q.x(), q.y(),
                   W, size, o);
      continue;
    }
    // Starts slowly and is still moving on arrival: u = 0.5 gives 0.25, so three quarters of the
    // distance is left for the second half of the pass.
    const double s = u * u * u * (3 - 2 * u);
    const double alpha = std::clamp(0.75 * u + 0.25, 0.0, 1.0);
    if (sparks.useSprites) {
      const QPointF q = at(D * (1 - s));
      sparks.draw(painter, key, lerpPalette(sparks.pal(), u), q.x(), q.y(), (3 * u + 2) * z, alpha);
      continue;
    }
    const std::uint32_t color = lerpPalette(colors(), u);
    for (int j = 0; j < 4; ++j) {
      // The particle moves inward, so its tail lies at larger radii. The spacing stretches from 3
      // units at s = 0 to 18 at s = 1.
      const QPointF q = at(D * (1 - s) + 6 * j * (2.5 * s + 0.5));
      square(fill, q.x(), q.y(), std::clamp((1 - 0.18 * j) * (3 * u + 2), 1.5, 6.0) * z, color,
             (1 - j / 4.0) * alpha);
    }
  }
  painter.restore();
}

// Grows from 0.06 to 0.22 of the host width, fast at first, with two sines adding a pulse of at
// most 15%. At p = 0.5 the radius is 0.18 W before the pulse.
double OrbRenderer::orbRadius(double t) const {
  const double p = std::clamp(t / loopOf(*this), 0.0, 1.0);
  return ((1 - (1 - p) * (1 - p)) * 0.16 + 0.06) * field()->sourceWidth() *
         (1 + 0.1 * std::sin(22 * t) + 0.05 * std::sin(37 * t));
}

// Paints back to front, and later layers cover earlier ones: infalling motes, circling squares,
// the discs, then white rays. The sprite path hands the same layers to `renderSparks` inside this
// method's save and restore.
void OrbRenderer::render(QPainter& painter) {
  ParticleField* f = field();
  if (!f->frontHalf) return;
  const double t = localTime(), W = f->sourceWidth();
  const double R = orbRadius(t);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (sparks.useSprites) {
    renderSparks(painter, R);
    painter.restore();
    return;
  }
  const auto& cols = colors();
  SquareFill fill(painter);
  for (int i = 0; i < f->count; ++i) {
    const auto mote = orbMoteAt(i, t, W, R);
    if (!mote) continue;
    const double g = mote->g, a = mote->angle, D = mote->distance;
    const std::uint32_t c = lerpPalette(cols, g);
    for (int j = 0; j < 5; ++j) {
      // The tail spacing widens from 6.6 to 19.8 units as g goes from 0 to 1, so motes look longer
      // as they speed up.
      const double r = D + 6.6 * j * (2 * g * g * g + 1);
      square(fill, std::cos(a) * r, std::sin(a) * r * 0.8,
             std::clamp((1.6 - 0.25 * j) * 3, 3.0, 6.0), c, (1 - j / 5.0) * (0.65 * g + 0.35), 3);
    }
  }
  // Even and odd squares circle in opposite directions, at radii that swing between 1.1 R and 1.6
  // R.
  for (int i = 0; i < 14; ++i) {
    const double a =
        2 * std::numbers::pi * i / 14 + (i % 2 == 0 ? 5.5 * t : -5.5 * t) + floorBurstHash(i, 11);
    const double r = (0.25 * std::sin(9 * t + i) + 1.35) * R;
    square(fill, std::cos(a) * r, std::sin(a) * r * 0.7, (floorBurstHash(i, 13) + 1) * 3,
           lerpPalette(cols, floorBurstHash(i, 17) * 0.5 + 0.15), 0.9, 3);
  }
  const std::vector<std::uint32_t> discs =
      cols.empty() ? std::vector<std::uint32_t>{0xFFFFFFFFu} : cols;
  const int kd = int(discs.size());
  for (int i = 0; i < kd; ++i) {
    // The first colour fills the largest disc, 1.25 R, and the last the smallest, 0.4 R, drawn on
    // top. With one colour the divisor stays 1, so d is 0 and the disc has the full 1.25 R.
    const double d = double(i) / std::max(kd - 1, 1);
    const double e = (1.25 - 0.85 * d) * R;
    const float discAlpha = float(0.85 + 0.15 * d);
    const int rows = int(std::ceil(e / 3));
    for (int j = -rows; j <= rows; ++j) {
      const double y = 3.0 * j;
      // Half the disc's width at height y, rounded down to the 3-unit grid: for e = 10 and y = 6
      // the root is 8, so half is 6 and the row is 12 wide.
      const double half = std::floor(std::sqrt(std::max(e * e - y * y, 0.0)) / 3) * 3;
      if (half > 0) fill.fill(QRectF(-half, y, 2 * half, 3), discs[std::size_t(i)], discAlpha);
    }
  }
  // Hashing the frame number gives the rays new angles and lengths 24 times a second, so they
  // flicker instead of gliding.
  const int frame = int(std::floor(24 * t));
  for (int i = 0; i < 10; ++i) {
    const double a = 2 * std::numbers::pi * i / 10 + (floorBurstHash(i, frame) - 0.5) * 0.5;
    const double c = (floorBurstHash(i, std::int64_t(frame) + 31) * 0.9 + 0.5) * R;
    // A ray fades from full opacity at R to nothing at R + c. If R is 0, c is 0 too and the loop
    // ends before it can divide by it.
    for (double r = R; r < R + c; r += 3)
      square(fill, std::cos(a) * r, std::sin(a) * r, 3, 0xFFFFFFFFu, 1 - (r - R) / c, 3);
  }
  painter.restore();
}

// Expects the caller to have saved the painter and to restore it. The large offsets in the sprite
// indices give the layers separate number ranges, since an index fixes a sprite's look.
void OrbRenderer::renderSparks(QPainter& painter, double R) {
  ParticleField* f = field();
  const double t = localTime(), W = f->sourceWidth();
  const auto& pal = sparks.pal();
  for (int i = 0; i < f->count; ++i) {
    const auto mote = orbMoteAt(i, t, W, R);
    if (!mote) continue;
    const double g = mote->g, a = mote->angle, D = mote->distance;
    sparks.draw(painter, mote->k + std::int64_t(i) * 1000, lerpPalette(pal, g), std::cos(a) * D,
                std::sin(a) * D * 0.8, 4.8, std::clamp(0.65 * g + 0.35, 0.0, 1.0));
  }
  for (int i = 0; i < 14; ++i) {
    const double a =
        2 * std::numbers::pi * i / 14 + (i % 2 == 0 ? 5.5 * t : -5.5 * t) + floorBurstHash(i, 11);
    const double r = (0.25 * std::sin(9 * t + i) + 1.35) * R;
    sparks.draw(painter, i + 900000, lerpPalette(pal, floorBurstHash(i, 17) * 0.5 + 0.15),
                std::cos(a) * r, std::sin(a) * r * 0.7, (floorBurstHash(i, 13) + 1) * 3, 0.9);
  }
  std::vector<std::uint32_t> sorted = pal;
  auto lum = [](std::uint32_t c) {
    return 0.3 * ((c >> 16) & 0xFF) + 0.59 * ((c >> 8) & 0xFF) + 0.11 * (c & 0xFF);
  };
  // Sorting by brightness puts the darkest colour on the widest disc and the brightest on the
  // smallest, which is drawn last. Colours of equal brightness keep their palette order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return lum(x) < lum(y); });
  const int k = int(sorted.size());
  for (int i = 0; i < k; ++i) {
    const double b = (1.25 - 0.85 * i / std::max(k - 1, 1)) * R;
    const double s = std::clamp(0.3 * b, 3.0, 9.0);
    int q = 0;
    // Fills the disc with rings from the rim inward. For b = 20, s is 6 and r takes 17, 11, 5 and
    // -1; the last is raised to h = 0 and puts one sprite at the centre.
    for (double r = b - s / 2; r > -s / 2; r -= s, ++q) {
      const double h = std::max(r, 0.0);
      // Spaces sprites about s apart along the ring: h = 17 and s = 6 give 18. The minimum of 1
      // keeps the centre sprite.
      const int count = std::max(int(std::lround(2 * std::numbers::pi * h / s)), 1);
      // Inner rings turn more slowly, in proportion to h / b, and neighbouring colours turn in
      // opposite directions.
      const double turn = (b > 0 ? h / b : 0) * t * (i % 2 == 0 ? 2.4 : -2.4);
      for (int j = 0; j < count; ++j) {
        const double a = 2 * std::numbers::pi * j / count + turn;
        // `draw` multiplies sizes by 2.2 outside cut-ins, so the division leaves 1.4 s against a
        // ring spacing of s.
        sparks.draw(painter, std::int64_t(q) * 60 + i * 1000 + j + 910000, sorted[std::size_t(i)],
                    std::cos(a) * h, std::sin(a) * h, s * 1.4 / 2.2, 1);
      }
    }
  }
  const int frame = int(std::floor(24 * t));
  const std::uint32_t first = pal.empty() ? 0xFFFFFFFFu : pal.front();
  for (int i = 0; i < 10; ++i) {
    const double a = 2 * std::numbers::pi * i / 10 + (floorBurstHash(i, frame) - 0.5) * 0.5;
    const double c = (floorBurstHash(i, std::int64_t(frame) + 31) * 0.9 + 0.5) * R;
    int step = 0;
    for (double r = R; r < R + c; r += 6, ++step)
      sparks.draw(painter, i * 50 + step + 930000, first, std::cos(a) * r, std::sin(a) * r, 2.5,
                  std::clamp(1 - (r - R) / c, 0.0, 1.0));
  }
}

}  // namespace grivvet::fx
