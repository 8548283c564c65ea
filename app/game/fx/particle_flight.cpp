/*
 * Computes how small particles fly and draws them, either one component per particle or as a
 * batch. A flight draws its random traits once, then answers for offset, angle and life at a given
 * age, in flight units that the drawing component scales to its grid width. Most of the motion
 * follows directly from the age, but swarm members integrate a spring towards a shared moving
 * centre, so their offsets must be asked for in order of rising age. The constructors consume the
 * random generator in a fixed sequence, and reordering those draws changes what a given seed
 * produces.
 */
#include "fx/particle_flight.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/vector_state.h"
#include "engine/visual_random.h"
#include "fx/fire_spark_sprites.h"

namespace grivvet::fx {

namespace {
constexpr double kGravity = 621.09375;  // 300 texels per second squared

// Eases from 0 to 1 with zero slope at both ends; 0.25 gives 0.15625. It does not clamp, so
// callers keep u within 0 to 1.
double smoothstep(double u) {
  return u * u * (3 - 2 * u);
}

// The last frame of a row is never chosen when there are several: 8 frames give columns 0 to 6.
// The lower bound of 1 keeps the range valid for a row with a single frame.
int randomSparkCol(VisualRandom& r, int row) {
  return r.nextInt(std::max(kFireSparkRowFrames[row] - 1, 1));
}
}  // namespace

FireSpark::FireSpark(VisualRandom& r) {
  row = r.nextInt(10);
  const double lifeDraw = r.nextDouble();
  // The exponent favours short lives within 0.9 to 2.2 seconds: a draw of 0.5 gives about 1.36.
  // Tall sparks later get half as much again.
  life_ = 0.9 + 1.3 * std::pow(lifeDraw, 1.5);
  col = randomSparkCol(r, row);
  angle0 = 2 * std::numbers::pi * r.nextDouble();
  // The sign is drawn in its own statement because C++ does not fix the order in which the
  // operands of a product are evaluated; two draws in one expression could swap between compilers.
  const bool spinSign = r.nextBool();
  spin = (spinSign ? 1 : -1) * (0.8 + 2.4 * r.nextDouble());
  const bool tall = r.nextDouble() < 0.14;
  if (tall) life_ *= 1.5;
  const double h0 = r.nextDouble(), f1 = r.nextDouble(), p1 = r.nextDouble(), f2 = r.nextDouble(),
               p2 = r.nextDouble(), f3 = r.nextDouble(), p3 = r.nextDouble();
  const double s = r.nextBool() ? 6.5 : -6.5;
  // With y pointing down, -pi/2 is straight up. Tall sparks start within 0.3 radians of it, others
  // within 0.95.
  double theta = (h0 - 0.5) * (tall ? 0.6 : 1.9) - std::numbers::pi / 2;
  const double w = life_ / 64;
  // The three wobbles are sines of linear functions of the step: advance them by rotation
  // instead of calling sin 192 times per spark.
  struct Wobble {
    double s, c, ds, dc;
    Wobble(double freq, double phase, double w)
        : s(std::sin(phase)), c(std::cos(phase)), ds(std::sin(freq * w)), dc(std::cos(freq * w)) {}
    double next() {
      // The new sine is kept aside because the cosine on the next line still needs the old one;
      // storing it early would spoil the rotation.
      const double s2 = s * dc + c * ds;
      c = c * dc - s * ds;
      s = s2;
      return s;
    }
  };
  Wobble w1((0.7 + 1.8 * f1) * 2 * std::numbers::pi, 2 * std::numbers::pi * p1, w);
  Wobble w2((1.9 + 2.6 * f2) * 2 * std::numbers::pi, 2 * std::numbers::pi * p2, w);
  Wobble w3((1.1 + 2 * f3) * 2 * std::numbers::pi, 2 * std::numbers::pi * p3, w);
  const double pull = tall ? 2.2 : 0.55;
  const double speedScale = (tall ? 1.5 : 1) * 149;
  double x = 0, y = 0;
  for (int i = 1; i <= 64; ++i) {
    const double a1 = w1.next(), a2 = w2.next(), a3 = w3.next();
    // Wobble steers the heading while the second term draws it back to straight up, four times as
    // strongly for tall sparks (2.2 against 0.55), which therefore climb in a narrower column.
    theta += ((0.65 * a1 + 0.35 * a2) * s + (-std::numbers::pi / 2 - theta) * pull) * w;
    const double speed = speedScale * (0.5 * a3 + 1);
    x += std::cos(theta) * speed * w;
    y += std::sin(theta) * speed * w;
    // The loop fills indices 1 to 64. Index 0 keeps its initial value, which offsetAt reads as the
    // start of the path.
    path_[i] = x;
    pathY_[i] = y;
  }
}

QPointF FireSpark::offsetAt(double t) {
  const double u = std::clamp(life_ > 0 ? t / life_ : 1.0, 0.0, 1.0) * 64;
  // Capping the index at 63 keeps i + 1 inside the path; at the end of life f becomes 1 and the
  // last point is returned. Ages outside the life are held at the nearest end.
  const int i = std::clamp(int(std::floor(u)), 0, 63);
  const double f = u - i;
  return {path_[i] + (path_[i + 1] - path_[i]) * f, pathY_[i] + (pathY_[i + 1] - pathY_[i]) * f};
}

ParticleFall::ParticleFall(VisualRandom& r, double direction) {
  vx_ = direction * (12 + 30 * r.nextDouble()) * kFlightUnitsPerTexel;
  // Negative is upward: the launch rises at 45 to 80 texels per second before gravity turns it
  // around.
  vy_ = -(45 + 35 * r.nextDouble()) * kFlightUnitsPerTexel;
  g_ = kGravity;
  spin0_ = 2 * std::numbers::pi * r.nextDouble();
  const bool sign = r.nextBool();
  spinRate_ = (sign ? 1 : -1) * (2 + 5 * r.nextDouble());
  life_ = 0.55 + 0.35 * r.nextDouble();
}

ParticleLanding::ParticleLanding(VisualRandom& r, double floorOffset, double direction,
                                 double scale)
    : floorOffset_(floorOffset) {
  vx_ = direction * (12 + 30 * r.nextDouble()) * kFlightUnitsPerTexel * scale;
  vy_ = -(45 + 35 * r.nextDouble()) * kFlightUnitsPerTexel * scale;
  g_ = kGravity;
  spin0_ = 2 * std::numbers::pi * r.nextDouble();
  const bool sign = r.nextBool();
  spinRate_ = (sign ? 1 : -1) * (2 + 5 * r.nextDouble());
  // The later root of vy * t + g / 2 * t * t = floorOffset, with the floor measured downward from
  // the start. For vy = -124.21875 and a floor at 0 it gives 0.4 seconds. The floor must not lie
  // above the top of the arc, or there is no real root.
  tLand_ = (-vy_ + std::sqrt(vy_ * vy_ + 2 * g_ * floorOffset)) / g_;
  // The speed at impact is reversed and reduced by bounce, and the single hop lasts until it is
  // back at floor level. After that the particle lies still for 0.35 to 0.7 seconds.
  vy2_ = -(vy_ + g_ * tLand_) * bounce;
  tHop_ = 2 * (-vy2_) / g_;
  xLand_ = vx_ * tLand_;
  life_ = tLand_ + tHop_ + 0.35 + 0.35 * r.nextDouble();
}

QPointF ParticleLanding::offsetAt(double t) {
  if (t <= tLand_) return {vx_ * t, vy_ * t + g_ / 2 * t * t};
  // Capping the hop time freezes the particle where the hop ends. Sideways speed is halved after
  // the impact, and the min with 0 keeps rounding from pushing it below the floor.
  const double h = std::min(t - tLand_, tHop_);
  return {xLand_ + vx_ * 0.5 * h, floorOffset_ + std::min(vy2_ * h + g_ / 2 * h * h, 0.0)};
}

double ParticleLanding::angleAt(double t) const {
  return spin0_ + spinRate_ * std::min(t, tLand_ + tHop_);
}

ParticleSwarm::ParticleSwarm(std::pair<double, double> b, QPointF c, QPointF a, double s, double r)
    : anchor(a), size(s), centre(c), radius(r), band(b) {
  setInvisible();
  // One starting entry means centerAgo has a point to return even before the first update.
  trail_.emplace_back(0.0, c);
}

void ParticleSwarm::update(double dt) {
  time += dt;
  if (moveTarget_) {
    moveTime_ += dt;
    const double u = std::clamp(moveTime_ / 0.9, 0.0, 1.0);
    const double s = smoothstep(u);
    centre = moveStart_ + (*moveTarget_ - moveStart_) * s;
    // Adds an upward arc that is 0 at both ends and highest halfway, at 0.3 * size. It does not
    // pile up, because the centre is recomputed from the start point on each update.
    centre.ry() -= size * 0.3 * 4 * u * (1 - u);
    radius = radiusStart_ + (radiusTarget_ - radiusStart_) * s;
    band = {bandStart_.first + (bandTarget_.first - bandStart_.first) * s,
            bandStart_.second + (bandTarget_.second - bandStart_.second) * s};
    if (u >= 1) moveTarget_.reset();
  }
  // Old entries go only while the second one is also more than 2 seconds old, so one point from
  // before that window remains to interpolate from. Members lag by less than 0.45 seconds.
  trail_.emplace_back(time, centre);
  while (trail_.size() > 2 && trail_[1].first < time - 2) trail_.erase(trail_.begin());
  // The swarm outlasts its fade until the members are gone, since they read its clock and centre.
  if (fadeEnd && time >= *fadeEnd &&
      std::none_of(members.begin(), members.end(), [](const auto& m) { return bool(m); }))
    removeFromParent();
}

void ParticleSwarm::goTo(QPointF target, std::pair<double, double> newBand, double newRadius) {
  // Starts from the current values, so a new target given in the middle of a move continues
  // without a jump in position, radius or band.
  moveStart_ = centre;
  moveTarget_ = target;
  radiusStart_ = radius;
  radiusTarget_ = newRadius;
  bandStart_ = band;
  bandTarget_ = newBand;
  moveTime_ = 0;
  orbiting = false;
}

double ParticleSwarm::fadeOut() {
  // Repeated calls keep the first end time. The 0.6 seconds match the divisor in
  // SwarmMember::alphaAt, so opacity starts falling from full.
  if (!fadeEnd) fadeEnd = time + 0.6;
  return *fadeEnd;
}

QPointF ParticleSwarm::centerAgo(double lag) const {
  const double q = time - lag;
  for (std::size_t i = trail_.size(); i-- > 1;) {
    const auto& older = trail_[i - 1];
    const auto& newer = trail_[i];
    // Searches from the newest pair backwards. Entries at 1.0 and 1.1 with q = 1.05 give the
    // midpoint; a time older than the trail gives its first point. Two entries at the same time
    // would divide by zero, hence the span check.
    if (older.first <= q) {
      const double span = newer.first - older.first;
      const double f = span == 0 ? 1 : std::clamp((q - older.first) / span, 0.0, 1.0);
      return older.second + (newer.second - older.second) * f;
    }
  }
  return trail_.front().second;
}

SwarmMember::SwarmMember(ParticleSwarm* swarm, VisualRandom& r) : swarm_(swarm) {
  lag_ = 0.45 * r.nextDouble();
  stiffness_ = 5 + 9 * r.nextDouble();
  damping_ = 2.2 + 2.5 * r.nextDouble();
  speedFactor_ = 1.6 + 1.4 * r.nextDouble();
  delay_ = 0.7 * r.nextDouble();
  heightSpread_ = r.nextDouble();
  const bool spinSign = r.nextBool();
  spin_ = (spinSign ? 1 : -1) * (2 + 4 * r.nextDouble());
  phase_ = 2 * std::numbers::pi * r.nextDouble();
  const bool orbitSign = r.nextBool();
  orbitRate_ = (orbitSign ? 1 : -1) * (1.4 + 1.8 * r.nextDouble());
  for (auto& f : freq_) f = 0.6 + 2.6 * r.nextDouble();
  for (auto& p : wobblePhase_) p = 2 * std::numbers::pi * r.nextDouble();
  for (auto& w : weight_) w = 0.35 + 0.65 * r.nextDouble();
}

QPointF SwarmMember::target(double t) {
  ParticleSwarm* s = swarm_.get();
  if (!s) return position_.value_or(QPointF());
  const QPointF c = s->centerAgo(lag_);
  const double R = s->radius;
  const auto [low, high] = s->band;
  auto wob = [&](int i) { return weight_[i] * std::sin(freq_[i] * t + wobblePhase_[i]); };
  const double wx = (wob(0) + wob(1)) / (weight_[0] + weight_[1]);
  const double wy = (wob(2) + wob(3)) / (weight_[2] + weight_[3]);
  // The band is measured upward from the centre. With a band of 10 to 50 and heightSpread_ 0, the
  // member stays between 22 and 38 above it; a spread of 1 lets it use the whole band.
  double y = c.y() - (low + (high - low) * (0.5 + 0.5 * wy * (0.4 + 0.6 * heightSpread_)));
  double x;
  if (s->orbiting) {
    const double a = phase_ + orbitRate_ * t;
    x = c.x() + (0.7 * std::cos(a) + 0.3 * wx) * R;
    y += 0.2 * R * std::sin(a);
    // The lower half of the ellipse counts as in front, which makes the orbit look tilted towards
    // the viewer.
    front_ = std::sin(a) > 0;
  } else {
    x = c.x() + R * wx;
    front_ = wy > 0;
  }
  return {x, y};
}

QPointF SwarmMember::offsetAt(double t) {
  const QPointF T = target(t);
  if (!position_) position_ = T;
  // The step is capped at 0.05 seconds so a long frame cannot make the stiff spring overshoot
  // wildly, and an age that runs backwards gives no step.
  const double dt = std::clamp(t - lastAge_, 0.0, 0.05);
  lastAge_ = t;
  ParticleSwarm* s = swarm_.get();
  const double size = s ? s->size : 1;
  if (dt > 0) {
    // A damped spring: the pull grows with the distance to the target and the drag with the
    // velocity. The velocity is updated before the position, which is steadier than the reverse
    // order.
    const QPointF acc = (T - *position_) * (stiffness_ * stiffness_) - velocity_ * (2 * damping_);
    velocity_ += acc * dt;
    const double speed = std::hypot(velocity_.x(), velocity_.y());
    const double limit = speedFactor_ * size * 3;
    if (speed > limit) velocity_ *= limit / speed;
    *position_ += velocity_ * dt;
  }
  const QPointF anchor = s ? s->anchor : QPointF();
  // Turns the absolute position into flight units around the anchor. FlightSpark reverses this, so
  // its gridWidth_ must equal the swarm's size for the spark to land on the simulated point.
  return (*position_ - anchor) * kFlightUnitsPerGrid / size;
}

double SwarmMember::life() const {
  ParticleSwarm* s = swarm_.get();
  // The life is infinite until a fade begins, so FlightSpark asks for it again on each update.
  return s && s->fadeEnd ? *s->fadeEnd + 0.001 : std::numeric_limits<double>::infinity();
}

double SwarmMember::alphaAt(double t) const {
  const double in = std::clamp((t - delay_) / 0.25, 0.0, 1.0);
  ParticleSwarm* s = swarm_.get();
  if (!s || !s->fadeEnd) return in;
  return std::min(in, std::clamp((*s->fadeEnd - s->time) / 0.6, 0.0, 1.0));
}

FlightSpark::FlightSpark(int frame, QColor color, std::function<int(bool)> priorityFor,
                         std::unique_ptr<DepthFlight> flight,
                         std::optional<std::array<double, 3>> gains, double gridWidth,
                         QPointF anchor, QImage image, double texels)
    : PositionComponent(anchor, QSizeF()),
      col_(frame),
      color_(color),
      priorityFor_(std::move(priorityFor)),
      flight_(std::move(flight)),
      gains_(gains),
      gridWidth_(gridWidth),
      anchor_(anchor),
      image_(std::move(image)),
      texels_(texels) {}

void FlightSpark::update(double dt) {
  age_ += dt;
  if (age_ >= flight_->life()) {
    removeFromParent();
    return;
  }
  // The offset comes before the depth query because a SwarmMember refreshes its front flag while
  // computing its target.
  setPosition(anchor_ + flight_->offsetAt(age_) * (gridWidth_ / kFlightUnitsPerGrid));
  if (priorityFor_) {
    const int p = priorityFor_(flight_->frontAt(age_));
    if (p != priority()) setPriority(p);
  }
}

void FlightSpark::render(QPainter& painter) {
  if (image_.isNull()) return;
  double alpha;
  // Swarm members supply their own opacity, as a share of an infinite life would never fade. Other
  // flights stay opaque for 60% of their life, then fade: at 80% alpha is 0.5.
  if (auto* member = dynamic_cast<SwarmMember*>(flight_.get())) {
    alpha = member->alphaAt(age_);
  } else {
    const double a = age_ / flight_->life();
    alpha = a < 0.6 ? 1 : std::clamp(1 - (a - 0.6) / 0.4, 0.0, 1.0);
  }
  ParticleOptions o;
  o.alpha = alpha;
  o.gains = gains_;
  if (!gains_) o.tint = color_;
  drawParticle(painter, image_, col_, this, 0, flight_->angleAt(age_), 0, 0, gridWidth_,
               texels_ * gridWidth_ / 256, o);
}

FireSparkComponent::FireSparkComponent(QColor color, QPointF position, int priority,
                                       VisualRandom& r, double size, double gridWidth,
                                       std::optional<std::array<double, 3>> gains)
    : PositionComponent(position, QSizeF(size, size), Anchor::center),
      color_(color),
      gridWidth_(gridWidth),
      gains_(gains) {
  setPriority(priority);
  row_ = r.nextInt(10);
  col_ = randomSparkCol(r, row_);
  angle_ = 2 * std::numbers::pi * r.nextDouble();
  const bool sign = r.nextBool();
  spin_ = (sign ? 1 : -1) * (0.8 + 2.4 * r.nextDouble());
}

void FireSparkComponent::render(QPainter& painter) {
  const QImage sheet = fireSparkSheet();
  if (sheet.isNull()) return;
  ParticleOptions o;
  o.alpha = opacity;
  o.gains = gains_;
  if (!gains_) o.tint = color_;
  drawParticle(painter, sheet, col_, this, row_, angle_, width() / 2, height() / 2, gridWidth_,
               std::max(width(), height()), o);
}

FireSparkSwarmComponent::FireSparkSwarmComponent(QPointF position, int priority, VisualRandom& r,
                                                 FireSparkSwarmShape shape,
                                                 std::vector<std::uint32_t> tones, double size)
    : PositionComponent(position, QSizeF()), shape_(shape), size_(size) {
  setPriority(priority);
  if (tones.empty()) tones = {0xFFEE7622u, 0xFFF5BC4Fu, 0xFFFCEDA1u};
  sparks_.reserve(std::size_t(std::max(0, shape.count)));
  for (int i = 0; i < shape.count; ++i) {
    FireSpark flight(r);
    // The path is stored against the share of life, so a longer life slows the same path down.
    // This has to come before endTime_ is taken from the flight's life.
    flight.setLife(flight.life() * shape.lifeScale);
    const double beta = (2 * r.nextDouble() - 1) * shape.spread - std::numbers::pi / 2;
    const double E = shape.speedMin + r.nextDouble() * (shape.speedMax - shape.speedMin);
    const double delay = r.nextDouble() * shape.delayMax;
    const double sx = (2 * r.nextDouble() - 1) * shape.jitter;
    const double sy = (2 * r.nextDouble() - 1) * shape.jitter * 0.5;
    const std::uint32_t tone = tones[std::size_t(r.nextInt(int(tones.size())))];
    const double sizeFactor = 0.45 + r.nextDouble();
    endTime_ = std::max(endTime_, delay + flight.life());
    sparks_.push_back(
        {flight, delay, sx, sy, std::cos(beta) * E, std::sin(beta) * E, sizeFactor, tone});
  }
  // The buffers are sized for all sparks once; render overwrites the front part and passes the
  // number in use.
  const std::size_t n = sparks_.size();
  x_.resize(n);
  y_.resize(n);
  angle_.resize(n);
  sz_.resize(n);
  row_.resize(n);
  col_.resize(n);
  tint_.resize(n);
}

void FireSparkSwarmComponent::update(double dt) {
  time_ += dt;
  if (time_ >= endTime_) removeFromParent();
}

void FireSparkSwarmComponent::render(QPainter& painter) {
  const QImage sheet = fireSparkSheet();
  lastDrawn_ = 0;
  if (sheet.isNull()) return;
  clearWideVectorState();  // the cache lookup hashes its key with wide vectors
  int k = 0;
  for (auto& s : sparks_) {
    const double tau = time_ - s.delay;
    const double life = s.flight.life();
    if (tau < 0 || tau >= life) continue;
    const double kk = double(std::exp(float(-shape_.drag * tau)));
    // Closed form of a speed that decays with drag, so no state is carried between frames. The
    // distance approaches v / drag, and drag must not be 0. For drag 2 and tau 0.5, m is about
    // 0.316.
    const double m = (1 - kk) / shape_.drag;
    const double ramp = shape_.pathWeight * smoothstep(std::clamp(tau / shape_.pathRamp, 0.0, 1.0));
    const QPointF p = s.flight.offsetAt(tau);
    const double x = (s.startX + s.vx * m) * size_ + p.x() * (size_ / kFlightUnitsPerGrid) * ramp;
    const double y = (s.startY + s.vy * m - shape_.lift * tau) * size_ +
                     p.y() * (size_ / kFlightUnitsPerGrid) * ramp;
    const double a = tau / life;
    const double grow = smoothstep(std::clamp(a / 0.18, 0.0, 1.0));
    const double fade = a >= 0.6 ? std::clamp(1 - (a - 0.6) / 0.4, 0.0, 1.0) : 1.0;
    // This scales the size and not the opacity: a spark grows during the first 18% of its life and
    // shrinks away over the last 40%.
    const double v = grow * fade;
    if (v <= 0) continue;
    x_[k] = float(x);
    y_[k] = float(y);
    angle_[k] = float(s.flight.angleAt(tau));
    sz_[k] = float(63 * (size_ / kFlightUnitsPerGrid) * 0.2 * v * s.sizeFactor);
    row_[k] = std::uint8_t(s.flight.row);
    col_[k] = std::uint8_t(s.flight.col);
    tint_[k] = s.tone;
    // Advances only for sparks that are drawn, so the arrays stay packed without gaps.
    ++k;
  }
  lastDrawn_ = k;
  drawParticles(painter, sheet, angle_.data(), col_.data(), k, this, size_, row_.data(), sz_.data(),
                tint_.data(), x_.data(), y_.data());
}

FireSparkSwarmComponent* spawnFireSparkSwarm(Component* parent, QPointF position, int priority,
                                             double size, std::optional<std::uint64_t> seed,
                                             FireSparkSwarmShape shape,
                                             std::vector<std::uint32_t> tones) {
  if (!parent) return nullptr;
  // A given seed reproduces the same swarm for the same shape and tones; without one, a random
  // seed below 2^30 is drawn.
  VisualRandom random(seed ? *seed : VisualRandom().nextU64() % (1ull << 30));
  return parent->add(std::make_unique<FireSparkSwarmComponent>(position, priority, random, shape,
                                                               std::move(tones), size));
}

}  // namespace grivvet::fx
