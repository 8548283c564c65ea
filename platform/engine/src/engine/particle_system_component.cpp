/*
 * Ages a tree of particles and draws it. The component passes dt to its root particle, and groups
 * and wrappers pass it on to their children; drawing goes down the same way, with wrappers
 * shifting the painter for their child. Wrapper positions are computed from age, not accumulated.
 * When the root's life is over the component removes itself, whatever life its children have left.
 */
#include "engine/particle_system_component.h"

#include "engine/frame_time.h"

#include <QPainter>

#include <algorithm>

namespace grivvet {

namespace {

// A negative lifespan, the wrappers' default, takes the child's, or 0 without a child. Wrapper
// constructors can read child here because the base class is initialised before child_ takes it
// over.
double lifeOf(double lifespan, const std::unique_ptr<Particle>& child) {
  return lifespan >= 0 ? lifespan : (child ? child->lifespan() : 0.0);
}

// Draws `child` translated by `at`, restoring the transform.
void renderAt(QPainter& painter, Particle* child, QPointF at) {
  if (!child || child->isDone()) return;
  const QTransform saved = painter.worldTransform();
  painter.translate(at);
  child->render(painter);
  painter.setWorldTransform(saved);
}
}  // namespace

double Particle::progress() const {
  // A lifespan of zero or less counts as complete, which also avoids dividing by zero.
  if (lifespan_ <= 0) return 1.0;
  return std::clamp(elapsed_ / lifespan_, 0.0, 1.0);
}

bool Particle::isDone() const {
  return elapsed_ + kFrameTimeEpsilon >= lifespan_;
}

void ComputedParticle::render(QPainter& painter) {
  if (renderFn_) renderFn_(painter, *this);
}

AcceleratedParticle::AcceleratedParticle(std::unique_ptr<Particle> child, QPointF position,
                                         QPointF speed, QPointF acceleration, double lifespan)
    : Particle(lifeOf(lifespan, child)),
      child_(std::move(child)),
      start_(position),
      speed_(speed),
      acceleration_(acceleration) {}

QPointF AcceleratedParticle::position() const {
  const double t = elapsed();
  // With speed 10, acceleration 4 and age 2, the offset along an axis is 20 + 8 = 28.
  return start_ + speed_ * t + acceleration_ * (0.5 * t * t);
}

void AcceleratedParticle::update(double dt) {
  Particle::update(dt);
  if (child_) child_->update(dt);
}

void AcceleratedParticle::render(QPainter& painter) {
  renderAt(painter, child_.get(), position());
}

MovingParticle::MovingParticle(std::unique_ptr<Particle> child, QPointF from, QPointF to,
                               Curve curve, double lifespan)
    : Particle(lifeOf(lifespan, child)),
      child_(std::move(child)),
      from_(from),
      to_(to),
      curve_(curve) {}

QPointF MovingParticle::position() const {
  return from_ + (to_ - from_) * curve_.transform(progress());
}

void MovingParticle::update(double dt) {
  Particle::update(dt);
  if (child_) child_->update(dt);
}

void MovingParticle::render(QPainter& painter) {
  renderAt(painter, child_.get(), position());
}

ParticleGroup::ParticleGroup(double lifespan, std::vector<std::unique_ptr<Particle>> children)
    : Particle(lifespan), children_(std::move(children)) {}

std::unique_ptr<ParticleGroup> ParticleGroup::generate(
    int count, double lifespan, const std::function<std::unique_ptr<Particle>(int)>& make) {
  std::vector<std::unique_ptr<Particle>> children;
  // Clamped because a negative count cast to size_t would ask for a huge reserve; the loop then
  // makes nothing. A null from make is left out, so the group may hold fewer than count.
  children.reserve(std::size_t(std::max(0, count)));
  for (int i = 0; i < count; ++i)
    if (auto p = make(i)) children.push_back(std::move(p));
  return std::make_unique<ParticleGroup>(lifespan, std::move(children));
}

int ParticleGroup::aliveCount() const {
  return int(std::count_if(children_.begin(), children_.end(),
                           [](const auto& p) { return !p->isDone(); }));
}

void ParticleGroup::update(double dt) {
  Particle::update(dt);
  for (auto& c : children_)
    if (!c->isDone()) c->update(dt);
}

void ParticleGroup::render(QPainter& painter) {
  for (auto& c : children_)
    if (!c->isDone()) c->render(painter);
}

ParticleSystemComponent::ParticleSystemComponent(std::unique_ptr<Particle> particle,
                                                 QPointF position)
    : particle_(std::move(particle)) {
  setPosition(position);
}

void ParticleSystemComponent::update(double dt) {
  if (!particle_) return;
  particle_->update(dt);
  // Checked after the update, so the step that ends the life also asks for removal.
  if (particle_->isDone()) removeFromParent();
}

void ParticleSystemComponent::render(QPainter& painter) {
  if (particle_ && !particle_->isDone()) particle_->render(painter);
}

}  // namespace grivvet
