/*
 * Computes the shapes of a floor burst at a given local time, without stored state. Hashes of the
 * particle index stand in for random numbers, so the same arguments give the same picture in any
 * order of calls. Flash, shockwave and particles belong to the start of the loop, and embers take
 * over where sparks end. Positions are relative to the burst's centre with y growing downward, and
 * the floor circle is flattened to 0.3 of its width.
 */
#include "fx/timeline/floor_burst.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace grivvet::fx {

namespace {

// The end is outside: t equal to loop gives false, as does a loop of zero.
bool inLoop(double t, double loop) {
  return t >= 0 && loop > 0 && t < loop;
}

// Factors on the common motion, with glow at 1 for all but alpha.
struct LayerShape {
  double life, size, lift, drag, speed, alpha;
};

LayerShape shapeOf(FloorBurstLayer layer) {
  switch (layer) {
    case FloorBurstLayer::smoke:
      return {1.4, 1.1, 0.3, 0.6, 0.7, 1};
    case FloorBurstLayer::glow:
      return {1, 1, 1, 1, 1, 0.92};
    default:
      return {0.55, 0.55, 1.6, 1.4, 1.15, 1};
  }
}

}  // namespace

// Negative inputs wrap through the unsigned casts. The last step keeps 24 bits, so the division
// can give both 0 and 1. Callers use a different seed for each property, so size, delay and
// direction of one particle don't move together.
double floorBurstHash(std::int64_t index, std::int64_t seed) {
  const auto i = static_cast<std::uint32_t>(static_cast<std::uint64_t>(index));
  const auto s = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seed));
  std::uint32_t c = (i * 374761393u + s * 668265263u + 1540483477u) & 0x7FFFFFFFu;
  c = ((c ^ (c >> 13)) * 1274126177u) & 0xFFFFFFu;
  return c / 16777215.0;
}

std::optional<FloorBurstLayer> floorBurstLayerFromName(const std::string& name) {
  // In the order of the enum values, because the index found is cast to the layer.
  static const char* const kNames[5] = {"smoke", "glow", "sparks", "shockwave", "flash"};
  for (int i = 0; i < 5; ++i)
    if (name == kNames[i]) return FloorBurstLayer(i);
  return std::nullopt;
}

// With a loop of 3 and t 2.5, waves last 1.1, so this is wave 2 at about 0.3. Outside the loop the
// result is the same as at its start.
std::pair<double, int> floorBurstWave(double t, double loop) {
  const double p = std::min(loop, 1.1);
  if (!inLoop(t, loop) || p <= 0) return {0.0, 0};
  const int wave = int(std::floor(t / p));
  return {t - wave * p, wave};
}

double floorBurstFlashAt(double t, double loop) {
  if (!inLoop(t, loop) || t >= 0.12) return 0;
  const double a = t / 0.12;
  // Rises over the first quarter and falls over the rest: full at 0.03 s, half at 0.075 s.
  return std::clamp(a < 0.25 ? a / 0.25 : 1 - (a - 0.25) / 0.75, 0.0, 1.0);
}

std::optional<FloorBurstShock> floorBurstShockAt(double t, double width, double loop,
                                                 double value) {
  if (!inLoop(t, loop) || t >= 0.25) return std::nullopt;
  const double p = t / 0.25, f = 1 - p;
  // Opens from 12% of the full radius to all of it, fast at first. At 0.125 s, f is 0.5 and the
  // radius is 0.875 * 0.88 + 0.12 = 0.89 of the full one.
  const double rx = value * width * ((1 - f * f * f) * 0.88 + 0.12);
  return FloorBurstShock{rx, 0.3 * rx, f * (1 - 0.3 * p), p};
}

std::vector<FloorBurstShockSegment> floorBurstShockSegments(const FloorBurstShock& shock,
                                                            int count) {
  std::vector<FloorBurstShockSegment> out;
  for (int i = 0; i < count; ++i) {
    // Takes the middle of each slice: four segments sit at 45, 135, 225 and 315 degrees, two in
    // front and two behind.
    const double a = (i + 0.5) * 2 * std::numbers::pi / count;
    const double s = std::sin(a);
    out.push_back({s > 0, std::cos(a) * shock.radiusX, s * shock.radiusY});
  }
  return out;
}

int floorBurstLayerCount(FloorBurstLayer layer, int count) {
  switch (layer) {
    case FloorBurstLayer::sparks:
      // Halves round away from zero: a count of 9 gives 14 sparks and 5 smoke puffs.
      return int(std::lround(1.5 * count));
    case FloorBurstLayer::glow:
      return count;
    case FloorBurstLayer::smoke:
      return int(std::lround(0.5 * count));
    default:
      return 0;
  }
}

double floorBurstScale(double depth) {
  // Nearer particles look larger: 0.45 at the back, 1.55 at the front.
  return std::clamp(depth, -1.0, 1.0) * 0.55 + 1;
}

// Distance covered under drag, scaled so the particle reaches the full distance just as its life
// ends. Without drag that quotient would be zero over zero, so the motion is linear instead.
double floorBurstRadial(double t, double life, double distance, double drag) {
  if (life <= 0) return distance;
  const double e = std::clamp(t / life, 0.0, 1.0);
  if (drag <= 0) return distance * e;
  return distance * (1 - std::exp(-drag * life * e)) / (1 - std::exp(-drag * life));
}

std::optional<FloorBurstParticle> floorBurstParticleAt(int i, int n, FloorBurstLayer layer,
                                                       double t, double drag, double gravity,
                                                       double w, double loop, double value) {
  if (!inLoop(t, loop) || n <= 0 || layer == FloorBurstLayer::shockwave ||
      layer == FloorBurstLayer::flash)
    return std::nullopt;
  return floorBurstParticleAt(floorBurstSeed(i, n, layer), layer, t, drag, gravity, w, loop, value);
}

FloorBurstSeed floorBurstSeed(int i, int n, FloorBurstLayer layer) {
  // A block of 1000 keys for each layer keeps their hashes apart while indices stay below 1000.
  const std::int64_t k = i + 1000 * std::int64_t(layer);
  const double angle = floorBurstAngle(i, n, layer);
  return {floorBurstHash(k, 1),
          floorBurstHash(k, 3),
          floorBurstHash(k, 5),
          floorBurstHash(k, 9),
          floorBurstHash(k, 11),
          floorBurstHash(k, 13),
          angle,
          std::sin(angle),
          std::cos(angle)};
}

std::optional<FloorBurstParticle> floorBurstParticleAt(const FloorBurstSeed& seed,
                                                       FloorBurstLayer layer, double t, double drag,
                                                       double gravity, double w, double loop,
                                                       double value) {
  if (!inLoop(t, loop)) return std::nullopt;
  const LayerShape shape = shapeOf(layer);
  const double P = std::min(loop, 1.1);
  // Particles are thrown in the first wave alone; the rest of a longer loop has none.
  if (floorBurstWave(t, loop).second != 0) return std::nullopt;
  // A staggered start, at most 12% of the wave: up to 0.132 s when it lasts 1.1 s.
  const double A = seed.h1 * 0.12 * P;
  const double a = t - A;
  if (a < 0) return std::nullopt;
  // The cap ends a particle with its wave, so smoke's factor of 1.4 is cut to the time left.
  const double life = std::min(P - A, shape.life * (P - A));
  if (life <= 0 || a >= life) return std::nullopt;
  const double h = a / life;
  const bool smoke = layer == FloorBurstLayer::smoke;
  // Smoke puffs end one by one, between 60% and 100% of their life.
  if (smoke && h >= seed.h13 * 0.4 + 0.6) return std::nullopt;
  const double s = shape.speed * value * (seed.h3 * 0.45 + 0.55);
  const double G = (seed.h5 * 0.6 + 0.2) * w * shape.lift;
  const double r = floorBurstRadial(a, life, s * w, drag * shape.drag);
  // Thrown up and pulled back by gravity; the max holds a landed particle on the floor.
  const double height = std::max(G * a - gravity * w * 0.5 * a * a, 0.0);
  const double vw = value * w;
  const double sn = seed.sin;
  const double depth = vw > 0 ? std::clamp(r * sn / vw, -1.0, 1.0) : 0;
  // Smoke grows from 0.8 to 1.3 at 60% of its life, then shrinks toward nothing, which replaces
  // the fade other layers get below. Those shrink to 0.65.
  const double grow =
      smoke ? (h < 0.6 ? 0.8 + 0.5 * h / 0.6 : 1.3 * (1 - (h - 0.6) / 0.4)) : 1 - 0.35 * h;
  double size = (seed.h9 * 3.5 + 2.5) * shape.size * grow * floorBurstScale(depth);
  if (smoke) size = std::min(size, 10.0);
  double alpha = 1;
  if (!smoke) alpha = h < 0.08 ? h / 0.08 : h < 0.6 ? 1 : std::clamp(1 - (h - 0.6) / 0.4, 0.0, 1.0);
  alpha *= shape.alpha;
  const double y = 0.3 * r * sn - height - (smoke ? 6 * a * (seed.h11 + 0.5) : 0);
  return FloorBurstParticle{seed.cos * r, y, size, alpha, sn > 0, depth, h};
}

double floorBurstAngle(int i, int n, FloorBurstLayer layer) {
  const std::int64_t k = i + 1000 * std::int64_t(layer);
  // Even slots with a shift of at most 45% of a slot, so neighbours can't change places. n must
  // not be zero.
  return (i + 0.5) * 2 * std::numbers::pi / n +
         (floorBurstHash(k, 7) - 0.5) * (2 * std::numbers::pi / n) * 0.9;
}

double floorBurstEmberAngle(int i, int n) {
  return (i + 0.5) * 2 * std::numbers::pi / n +
         (floorBurstHash(i + 2000, 7) - 0.5) * (2 * std::numbers::pi / n) * 0.9;
}

bool floorBurstIsEmber(int index) {
  return floorBurstHash(index, 97) < 0.1;
}

// An ember uses the hash keys of spark i, whose block starts at 2000. Given the same index, count,
// width and value, it gets that spark's delay, direction and reach, and so appears where the spark
// ends.
std::optional<FloorBurstParticle> floorBurstEmberAt(int i, int n, bool sustain, int wave, double t,
                                                    double w, double loop, double value) {
  if (!inLoop(t, loop) || wave != 0 || n <= 0) return std::nullopt;
  const double P = std::min(loop, 1.1);
  const double A = floorBurstHash(i + 2000, 1) * 0.12 * P;
  // The same 0.55 share of the wave that a spark lives.
  const double o = (P - A) * 0.55;
  if (o <= 0) return std::nullopt;
  const double a = t - A - o;
  if (a < 0) return std::nullopt;
  double life = floorBurstHash(i, 41) * 0.5 + 1.0;
  // A sustained ember lasts until 0.05 s before the loop ends, if that is longer than its own 1 to
  // 1.5 s.
  if (sustain) life = std::max(life, loop - (A + o) - 0.05);
  if (a >= life) return std::nullopt;
  const double angle = floorBurstEmberAngle(i, n);
  const double C = 1.15 * value * (floorBurstHash(i + 2000, 3) * 0.45 + 0.55) * w;
  const double vw = value * w;
  const double sn = std::sin(angle);
  const double depth = vw > 0 ? std::clamp(C * sn / vw, -1.0, 1.0) : 0;
  // The flicker is rounded to whole steps from 0 to 3, so brightness jumps instead of gliding.
  const double level =
      std::round((std::sin(28 * a + floorBurstHash(i, 43) * 6.28) * 0.45 + 0.55) * 3);
  const double bob = std::sin(3.1 * a + floorBurstHash(i, 47) * 6.28);
  const double q = a * (floorBurstHash(i, 53) * 0.6 + 0.6) + floorBurstHash(i, 59) * 6.28;
  const double x = std::cos(angle) * C + 6 * std::cos(q);
  const double y = 0.3 * C * sn - (2 * bob + 2) + 0.6 * 3 * std::sin(q);
  const double u = a / life;
  // Brightness also falls with the square of age: step 2 at half life gives 2/3 * 0.75 = 0.5.
  return FloorBurstParticle{x,
                            y,
                            (floorBurstHash(i, 9) * 1.5 + 2) * floorBurstScale(depth),
                            std::clamp(level / 3 * (1 - u * u), 0.0, 1.0),
                            sn > 0,
                            depth,
                            0.15 + 0.35 * u};
}

}  // namespace grivvet::fx
