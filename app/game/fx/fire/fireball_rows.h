#pragma once
// A fireball's grid rows, each formula written once over canvas's double lanes: four texels a
// step where the processor has AVX2 (and fire splats may take it: setFireSplatAvx2Allowed), the
// same bits as a texel at a time: a blast's bands and a comet stamp's texels.

#include <cmath>
#include <cstdint>

#include "fx/fire/fire_texel_toolkit.h"

namespace grivvet::game {

// A blast band's noisy offset at an angle and radius, over plain doubles or lanes.
template <class D>
inline D ballBandOffsetOf(const float* lattice62, const D& theta, const D& r, double time) {
  const D v =
      1 - lanesAbs(2 * fireLatticeNoiseOf(lattice62, 5 * theta - 5 * time, r / 9 - 7 * time) - 1);
  return v * v * v * 0.22;
}
inline double ballBandOffset(const float* lattice62, double theta, double r, double time) {
  return ballBandOffsetOf(lattice62, theta, r, time);
}

// One row of a blast resolve: what its texels read besides their own weight, heat and noise.
struct BlastRow {
  const float* weights;  // the row's, by grid column
  const float* heats;
  const double* noise;  // by grid column
  // By column less xa: the depth into the cooling side and the squared offset from the centre.
  const double* depth;
  const double* square;
  int xa;
  double rowSquare, m;
  // While the front runs: its easing s, the row's offset from the centre and the ball's time.
  bool front;
  double s, dy, blastX, time;
  const double* frontRadius;  // 360 angles
  const float* lattice62;
  std::uint8_t* bands;  // by column less xa
};
// Bands the row's texels lo..hi (band + 1, cells showing nothing left 0), widening [first, last]
// (band columns) by those it sets.
void blastRow(const BlastRow& b, int lo, int hi, int& first, int& last);
// The same a texel at a time.
void blastRowPlain(const BlastRow& b, int lo, int hi, int& first, int& last);

// One row of a comet stamp: what its texels read besides their column.
struct CometRow {
  double cx, d, R, T, V, w;
  // The row's noises at the even columns from `first` on (FireRowNoise::evenSamples).
  const double *e51, *e52, *e53, *e91;
  int first;
  float* weights;  // the row's, by grid column
  float* heats;
};
// A comet stamp's texels x..xTo of the row, widening [lo, hi] by the texels it stamps.
void cometRow(const CometRow& c, int x, int xTo, int& lo, int& hi);

}  // namespace grivvet::game
