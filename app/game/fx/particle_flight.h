/*
 * Gives a particle's offset, angle and life as functions of its age, and declares the components
 * built on such paths. A flight keeps no clock of its own: its owner counts the age and passes it
 * in. ParticleFall is a closed formula, while SwarmMember also holds a position, a velocity and
 * the last age, and refers to the ParticleSwarm it trails. FlightSpark owns one depth flight and
 * its age; FireSparkSwarmComponent holds many sparks by value under one shared time.
 */
#pragma once
// Particle flights: paths of a particle as functions of its age (offset, rotation, life), in
// flight units (530 units span one gridWidth of the consumer; one texel is 530/256 units). The
// owner of a particle asks its flight every frame and queues the sprite itself.

#include <QColor>
#include <QImage>
#include <QPointF>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/position_component.h"

namespace grivvet {
class VisualRandom;
}

namespace grivvet::fx {

// Multiplying an offset by gridWidth / 530 brings it to the consumer's scale: at a gridWidth of
// 106, 265 units come to 53.
constexpr double kFlightUnitsPerGrid = 530.0;
constexpr double kFlightUnitsPerTexel = 530.0 / 256;  // 2.0703125

class ParticleFlight {
 public:
  // FlightSpark deletes its flight through a base pointer, so the destructor has to be virtual.
  virtual ~ParticleFlight() = default;
  // Not const, unlike the angle and the life, so that a flight may carry motion state from one
  // call to the next. Callers should not assume that asking twice is free of effects.
  virtual QPointF offsetAt(double t) = 0;
  virtual double angleAt(double t) const = 0;
  virtual double life() const = 0;
};

class DepthFlight : public ParticleFlight {
 public:
  virtual bool frontAt(double t) const = 0;
};

// A rising, wandering spark of the fire spark sheet.
class FireSpark : public ParticleFlight {
 public:
  explicit FireSpark(VisualRandom& random);
  QPointF offsetAt(double t) override;
  // Linear in the age: with angle0 1 and spin 2, the angle at t = 0.5 is 2. Negative ages work
  // too.
  double angleAt(double t) const override { return angle0 + spin * t; }
  double life() const override { return life_; }
  // Changes the reported life alone; the stored path arrays stay as they are.
  void setLife(double life) { life_ = life; }

  int row = 0;
  int col = 0;
  double angle0 = 0;
  double spin = 0;

 private:
  double life_ = 0;
  std::array<double, 65> path_{};
  std::array<double, 65> pathY_{};
};

// A ballistic fall; direction is a signed factor on the sideways speed.
class ParticleFall : public ParticleFlight {
 public:
  ParticleFall(VisualRandom& random, double direction);
  // Constant acceleration in closed form, so ages may be asked in any order. With vy_ -100 and g_
  // 400, y is -12.5 at t = 0.25 and back at 0 at t = 0.5.
  QPointF offsetAt(double t) override { return {vx_ * t, vy_ * t + g_ / 2 * t * t}; }
  double angleAt(double t) const override { return spin0_ + spinRate_ * t; }
  double life() const override { return life_; }
  double vx() const { return vx_; }
  double vy() const { return vy_; }

 private:
  // None of these has a default value, so the constructor must set all six before a getter reads
  // them.
  double vx_, vy_, g_, spin0_, spinRate_, life_;
};

// A fall to a floor line floorOffset units below the launch, with one hop at 28 % of the speed.
class ParticleLanding : public ParticleFlight {
 public:
  ParticleLanding(VisualRandom& random, double floorOffset, double direction, double scale = 1);
  QPointF offsetAt(double t) override;
  double angleAt(double t) const override;
  double life() const override { return life_; }
  double landingAge() const { return tLand_; }
  double hopSeconds() const { return tHop_; }
  double vy() const { return vy_; }
  double hopSpeed() const { return vy2_; }

  static constexpr double bounce = 0.28;

 private:
  double floorOffset_;
  // No defaults here either: the constructor has to fill every value, including the landing and
  // hop times that the getters return.
  double vx_, vy_, g_, spin0_, spinRate_, tLand_, vy2_, tHop_, xLand_, life_;
};

// The moving centre that swarm members trail.
class ParticleSwarm : public Component {
 public:
  ParticleSwarm(std::pair<double, double> band, QPointF centre, QPointF anchor, double size,
                double radius);
  void update(double dt) override;
  void goTo(QPointF target, std::pair<double, double> band, double radius);
  double fadeOut();
  QPointF centerAgo(double seconds) const;
  // A move counts as running exactly while a target is held, so whatever ends a move has to reset
  // moveTarget_.
  bool isMoving() const { return moveTarget_.has_value(); }

  QPointF anchor;
  double size;
  QPointF centre;
  double radius;
  std::pair<double, double> band;
  double time = 0;
  // Empty is a state of its own here, distinct from an end at time 0.
  std::optional<double> fadeEnd;
  bool orbiting = true;
  std::vector<Component::Ref<Component>> members;

 private:
  std::vector<std::pair<double, QPointF>> trail_;
  QPointF moveStart_;
  std::optional<QPointF> moveTarget_;
  double radiusStart_ = 0, radiusTarget_ = 0;
  // Both pairs start as {0, 0}, since std::pair zero-initialises its numbers.
  std::pair<double, double> bandStart_, bandTarget_;
  double moveTime_ = 0;
};

class SwarmMember : public DepthFlight {
 public:
  SwarmMember(ParticleSwarm* swarm, VisualRandom& random);
  QPointF offsetAt(double t) override;
  double angleAt(double t) const override { return phase_ + spin_ * t; }
  // Answers from the stored flag and ignores the age passed in, so it cannot be used to look up
  // the side at another time.
  bool frontAt(double) const override { return front_; }
  double life() const override;
  double alphaAt(double t) const;

 private:
  QPointF target(double t);
  Component::Ref<ParticleSwarm> swarm_;
  // These have no defaults; the constructor must set them before the angle or the motion is asked
  // for.
  double lag_, stiffness_, damping_, speedFactor_, delay_, heightSpread_, spin_, phase_, orbitRate_;
  std::array<double, 4> freq_{}, wobblePhase_{}, weight_{};
  // Starts empty, which tells a member without a position from one that sits at the origin.
  std::optional<QPointF> position_;
  QPointF velocity_;
  double lastAge_ = 0;
  bool front_ = true;
};

// One spark sprite following a depth flight.
class FlightSpark : public PositionComponent {
 public:
  // Takes over the flight: the caller gives up its unique_ptr and the component destroys the
  // flight with itself.
  FlightSpark(int frame, QColor color, std::function<int(bool)> priorityFor,
              std::unique_ptr<DepthFlight> flight, std::optional<std::array<double, 3>> gains,
              double gridWidth, QPointF anchor, QImage image, double texels);
  void update(double dt) override;
  void render(QPainter& painter) override;

 private:
  int col_;
  QColor color_;
  std::function<int(bool)> priorityFor_;
  std::unique_ptr<DepthFlight> flight_;
  std::optional<std::array<double, 3>> gains_;
  double gridWidth_;
  QPointF anchor_;
  QImage image_;
  double texels_;
  double age_ = 0;
};

// One still, spinning spark; callers move, fade and remove it.
class FireSparkComponent : public PositionComponent {
 public:
  FireSparkComponent(QColor color, QPointF position, int priority, VisualRandom& random,
                     double size, double gridWidth,
                     std::optional<std::array<double, 3>> gains = std::nullopt);
  // Adds to the angle step by step, so two updates of 0.1 at spin 3 turn it by 0.6. Opacity is
  // left to the callers.
  void update(double dt) override { angle_ += spin_ * dt; }
  void render(QPainter& painter) override;
  double opacity = 1;

 private:
  int row_, col_;
  QColor color_;
  double gridWidth_;
  std::optional<std::array<double, 3>> gains_;
  double angle_, spin_;
};

// Every field has a default, so a caller can start from a plain shape and change just the values
// it cares about.
struct FireSparkSwarmShape {
  double pathRamp = 0.35;
  int count = 40;
  double speedMin = 0.6, speedMax = 1.6;
  double drag = 5.0;
  double spread = 3.14159265358979323846;
  double lift = 0.0;
  double lifeScale = 0.55;
  double pathWeight = 1.0;
  double delayMax = 0.12;
  double jitter = 0.08;
};

// A burst of fire sparks drawn with one bulk call per frame.
class FireSparkSwarmComponent : public PositionComponent {
 public:
  FireSparkSwarmComponent(QPointF position, int priority, VisualRandom& random,
                          FireSparkSwarmShape shape, std::vector<std::uint32_t> tones, double size);
  void update(double dt) override;
  void render(QPainter& painter) override;
  double endTime() const { return endTime_; }
  // Sparks appended by the last render (tests).
  int lastDrawn() const { return lastDrawn_; }

 private:
  struct Spark {
    // Held by value, so a spark's path lives and moves with its entry in sparks_.
    FireSpark flight;
    double delay, startX, startY, vx, vy, sizeFactor;
    std::uint32_t tone;
  };
  FireSparkSwarmShape shape_;
  double size_;
  std::vector<Spark> sparks_;
  double time_ = 0, endTime_ = 0;
  // One array per sprite attribute for the bulk call; entry i of each must describe the same
  // spark. As members they can keep their storage between frames.
  std::vector<float> x_, y_, angle_, sz_;
  std::vector<std::uint8_t> row_, col_;
  std::vector<std::uint32_t> tint_;
  int lastDrawn_ = 0;
};

// An omitted seed arrives as an empty optional, which is not the same as seed 0.
FireSparkSwarmComponent* spawnFireSparkSwarm(Component* parent, QPointF position, int priority,
                                             double size, std::optional<std::uint64_t> seed = {},
                                             FireSparkSwarmShape shape = {},
                                             std::vector<std::uint32_t> tones = {});

}  // namespace grivvet::fx
