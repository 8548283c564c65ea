#pragma once
// The flight of one spark that winds up around a fighter on a flattened ellipse (the ascension
// sparks, the overgrowth ring's embers).

#include "fx/particle_flight.h"

namespace grivvet::game {

// Lengths in flight units (530 per host width); angles in radians.
class ParticleSpiral : public fx::DepthFlight {
 public:
  ParticleSpiral(double radius, double phase, double spin, double rise, double squash, double lift,
                 double turnRate, double life)
      : radius(radius),
        phase(phase),
        spin(spin),
        rise(rise),
        squash(squash),
        lift(lift),
        turnRate(turnRate),
        life_(life) {}
  // Circles by `spin` and climbs by `rise` with an ease-out over the life.
  QPointF offsetAt(double t) override;
  double angleAt(double t) const override { return phase + turnRate * t; }
  // In front on the lower half of the ellipse; exactly on the axis counts as behind.
  bool frontAt(double t) const override;
  double life() const override { return life_; }

  double radius, phase, spin, rise, squash, lift, turnRate;

 private:
  double life_;
};

}  // namespace grivvet::game
