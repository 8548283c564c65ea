#pragma once
// The floor burst: an eruption on the floor around a point (flash, flattened shockwave, smoke,
// glow blobs and sparks thrown over the floor plane, lingering embers), as pure functions of a
// particle index and the clip's local time. Also the integer hash behind every deterministic
// particle field, so a field shows the same picture on every run and after a seek.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace grivvet::fx {

// A value in [0, 1] for two integers; 32-bit arithmetic on their low bits, products wrap.
double floorBurstHash(std::int64_t index, std::int64_t seed);

enum class FloorBurstLayer { smoke = 0, glow = 1, sparks = 2, shockwave = 3, flash = 4 };
// The layer of a layer tag, or none for a tag that names no layer.
std::optional<FloorBurstLayer> floorBurstLayerFromName(const std::string& name);

struct FloorBurstParticle {
  double x, y, size, alpha;
  bool front;
  double depth;  // -1 back .. +1 front across the floor ellipse
  double life;   // 0..1, ramp position
};

struct FloorBurstShock {
  double radiusX, radiusY, alpha, progress;
};

struct FloorBurstShockSegment {
  bool front;
  double x, y;
};

// (time within the wave, wave number); a wave lasts min(L, 1.1) s.
std::pair<double, int> floorBurstWave(double t, double loop);
double floorBurstFlashAt(double t, double loop);
std::optional<FloorBurstShock> floorBurstShockAt(double t, double width, double loop, double value);
std::vector<FloorBurstShockSegment> floorBurstShockSegments(const FloorBurstShock& shock,
                                                            int count);
int floorBurstLayerCount(FloorBurstLayer layer, int count);
double floorBurstScale(double depth);
double floorBurstRadial(double t, double life, double distance, double drag);
std::optional<FloorBurstParticle> floorBurstParticleAt(int index, int count, FloorBurstLayer layer,
                                                       double t, double drag, double gravity,
                                                       double width, double loop, double value);
// What a particle's motion takes from its index alone (its hashes and direction), worked out once
// by renderers that draw the same particles every frame.
struct FloorBurstSeed {
  double h1, h3, h5, h9, h11, h13;
  double angle, sin, cos;
};
FloorBurstSeed floorBurstSeed(int index, int count, FloorBurstLayer layer);
// The same as above for a particle of a smoke, glow or sparks layer with n > 0.
std::optional<FloorBurstParticle> floorBurstParticleAt(const FloorBurstSeed& seed,
                                                       FloorBurstLayer layer, double t, double drag,
                                                       double gravity, double width, double loop,
                                                       double value);
bool floorBurstIsEmber(int index);
// The direction of particle i of n of a layer over the floor plane (its half: sin > 0 is front).
double floorBurstAngle(int index, int count, FloorBurstLayer layer);
double floorBurstEmberAngle(int index, int count);
std::optional<FloorBurstParticle> floorBurstEmberAt(int index, int count, bool sustain, int wave,
                                                    double t, double width, double loop,
                                                    double value);

}  // namespace grivvet::fx
