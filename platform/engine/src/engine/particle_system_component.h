#pragma once
// Particles: small drawn things with a life of their own, held by a ParticleSystemComponent (the
// system) that removes itself when its root particle's life is over.
//
// A particle's progress runs 0 -> 1 over its lifespan. Wrappers move a child particle:
// AcceleratedParticle (initial speed and constant acceleration), MovingParticle (from -> to along
// a curve); ComputedParticle draws by a callback of progress. ParticleGroup holds many children,
// each with its own lifespan, for the system's whole life; expired children are no longer drawn.

#include <QPointF>

#include <functional>
#include <memory>
#include <vector>

#include "core/curves.h"
#include "engine/position_component.h"

namespace grivvet {

class Particle {
 public:
  explicit Particle(double lifespan) : lifespan_(lifespan) {}
  virtual ~Particle() = default;

  double lifespan() const { return lifespan_; }
  double elapsed() const { return elapsed_; }
  double progress() const;
  bool isDone() const;

  virtual void update(double dt) { elapsed_ += dt; }
  // Draws at the origin of the painter's current coordinates.
  virtual void render(QPainter& painter) { (void)painter; }

 private:
  double lifespan_;
  double elapsed_ = 0.0;
};

class ComputedParticle : public Particle {
 public:
  using RenderFn = std::function<void(QPainter&, const Particle&)>;
  ComputedParticle(double lifespan, RenderFn renderFn)
      : Particle(lifespan), renderFn_(std::move(renderFn)) {}
  void render(QPainter& painter) override;

 private:
  RenderFn renderFn_;
};

// Position p0 + v t + a t^2 / 2 at the particle's age t (exact whatever the step size).
class AcceleratedParticle : public Particle {
 public:
  AcceleratedParticle(std::unique_ptr<Particle> child, QPointF position, QPointF speed,
                      QPointF acceleration = {}, double lifespan = -1);
  QPointF position() const;
  void update(double dt) override;
  void render(QPainter& painter) override;

 private:
  std::unique_ptr<Particle> child_;
  QPointF start_, speed_, acceleration_;
};

class MovingParticle : public Particle {
 public:
  MovingParticle(std::unique_ptr<Particle> child, QPointF from, QPointF to,
                 Curve curve = Curves::linear, double lifespan = -1);
  QPointF position() const;
  void update(double dt) override;
  void render(QPainter& painter) override;

 private:
  std::unique_ptr<Particle> child_;
  QPointF from_, to_;
  Curve curve_;
};

class ParticleGroup : public Particle {
 public:
  ParticleGroup(double lifespan, std::vector<std::unique_ptr<Particle>> children);
  // `count` children made by `make(i)`.
  static std::unique_ptr<ParticleGroup> generate(
      int count, double lifespan, const std::function<std::unique_ptr<Particle>(int)>& make);
  const std::vector<std::unique_ptr<Particle>>& children() const { return children_; }
  // Children whose own life is not over.
  int aliveCount() const;
  void update(double dt) override;
  void render(QPainter& painter) override;

 private:
  std::vector<std::unique_ptr<Particle>> children_;
};

class ParticleSystemComponent : public PositionComponent {
 public:
  explicit ParticleSystemComponent(std::unique_ptr<Particle> particle, QPointF position = {});
  Particle* particle() const { return particle_.get(); }
  void update(double dt) override;
  void render(QPainter& painter) override;

 private:
  std::unique_ptr<Particle> particle_;
};

}  // namespace grivvet
