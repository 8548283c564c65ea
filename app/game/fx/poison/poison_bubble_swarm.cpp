/*
 * Draws short-lived bubble bursts whose whole motion is fixed when a swarm is built: the
 * constructor rolls each bubble's numbers from a seed, and every frame bubbleSpriteAt turns those
 * numbers and the elapsed time into a sprite, with no per-frame state but the clock. Spawning
 * splits the requested count into one or two swarms with seeds of their own, and a swarm removes
 * itself when its last bubble has ended.
 */
#include "fx/poison/poison_bubble_swarm.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/image_cache.h"
#include "engine/seed_source.h"
#include "fx/fire_spark_sprites.h"

namespace grivvet::fx {

using namespace poison_bubble_swarm;

QImage poisonBubbleSet(const Component& scene) {
  static QImage slot;
  // Without a game no load is tried and the null slot is returned; once filled, the slot serves
  // every later call for the life of the process.
  if (slot.isNull() && scene.findGame())
    slot = ImageCache::shared().loadNow(QStringLiteral("fx/poison_bubble_set.png"));
  return slot;
}

QImage poisonBubbleSheet(const Component& scene) {
  if (!scene.findGame()) return {};
  static const QString key = QStringLiteral("fx/poison_bubbles_sheet.png");
  ImageCache& cache = ImageCache::shared();
  return cache.contains(key) ? cache.get(key) : QImage();
}

const BubbleSwarmShape& poisonSplashBubbles() {
  static const BubbleSwarmShape s =
      BubbleSwarmShape{26, 0.5, 1.5, 0.1, 0.22, 0.8, 1.5, 0.03, 1.2, 0.03, 8, 20, 0.25, 0.05, 0.06};
  return s;
}

namespace poison_bubble_swarm {

std::optional<BubbleSprite> bubbleSpriteAt(const Bubble& b, const BubbleSwarmShape& shape,
                                           double elapsed) {
  // Each bubble runs on its own clock, which starts after its delay; before that, and from the end
  // of its life on, it has no sprite.
  const double age = elapsed - b.delay;
  if (age < 0 || age >= b.life) return std::nullopt;
  const double s0 = shape.sizeMin;
  const double range = std::max(shape.sizeMax - s0, 0.001);
  // Integral of a speed that decays as exp(-5t), so the burst travels at most a fifth of its
  // speed: 1.5 widths per second carries a bubble 0.3 widths.
  const double ease = (1 - std::exp(-5 * age)) / 5;
  const double wave = std::sin(b.wobbleFreq * 2 * std::numbers::pi * age + b.phase);
  const double left = b.life - age;
  BubbleSprite s;
  if (left < 0.07)
    s.frame = 5;
  else if (left < 0.14)
    s.frame = 4;
  else
    s.frame = int(std::floor(8 * age + b.phase)) % 4;
  // The sheet's rows are not in size order. With sizes 8 to 20, a bubble of 8 takes row 3, one of
  // 14 gives lround(1.5) = 2 and so row 1, and one of 20 takes row 2.
  static constexpr int kRows[] = {3, 0, 1, 2};
  const double m = std::clamp((b.size - s0) / range, 0.0, 1.0);
  s.row = kRows[std::lround(3 * m)];
  s.x = b.x0 + b.burstX * ease + b.wobble * wave + b.drift * age;
  s.y = b.y0 + b.burstY * ease - b.rise * age;
  s.size = b.size * (1 + shape.growth * age / b.life);
  return s;
}

}  // namespace poison_bubble_swarm

BubbleSwarmComponent::BubbleSwarmComponent(QPointF point, const BubbleSwarmShape& shape,
                                           double width, int priority, std::uint32_t seed)
    : PositionComponent(point, QSizeF(0, 0), Anchor::center), shape_(shape), width_(width) {
  setPriority(priority);
  std::mt19937 rng(seed);
  auto u = [&] { return std::uniform_real_distribution<double>(0, 1)(rng); };
  for (int i = 0; i < shape.count; ++i) {
    // The draws happen in this order for every bubble, the discarded one included; adding,
    // dropping or moving one changes the look of a given seed.
    const double r1 = u(), r2 = u(), r3 = u();
    (void)std::uniform_int_distribution<int>(0, 1)(rng);  // drawn, never read
    const double r4 = u(), r5 = u(), r6 = u(), r7 = u(), r8 = u(), r9 = u(), r10 = u(), r11 = u(),
                 r12 = u();
    Bubble b;
    const double a = (2 * r1 - 1) * std::numbers::pi - std::numbers::pi / 2;
    const double speed = shape.burstMin + r2 * (shape.burstMax - shape.burstMin);
    b.burstX = std::cos(a) * speed;
    b.burstY = std::sin(a) * speed;
    b.size = shape.sizeMin + r3 * (shape.sizeMax - shape.sizeMin);
    b.delay = r4 * shape.delaySpread;
    b.life = shape.lifeMin + r5 * (shape.lifeMax - shape.lifeMin);
    b.x0 = (2 * r6 - 1) * shape.spread;
    // The start area is flattened to 0.3 of its width.
    b.y0 = (2 * r7 - 1) * shape.spread * 0.3;
    b.rise = shape.riseMin + r8 * (shape.riseMax - shape.riseMin);
    b.wobble = (0.6 + 0.8 * r9) * shape.wobble;
    b.wobbleFreq = (0.7 + 0.6 * r10) * shape.wobbleFreq;
    b.phase = r11 * 2 * std::numbers::pi;
    b.drift = (2 * r12 - 1) * shape.drift;
    bubbles_.push_back(b);
  }
}

double BubbleSwarmComponent::endTime() const {
  // Stays 0 for a swarm without bubbles, which its first update then removes.
  double end = 0;
  for (const Bubble& b : bubbles_) end = std::max(end, b.delay + b.life);
  return end;
}

void BubbleSwarmComponent::update(double dt) {
  elapsed_ += dt;
  if (elapsed_ >= endTime()) removeFromParent();
}

void BubbleSwarmComponent::render(QPainter& painter) {
  if (!findGame()) return;
  const QImage set = poisonBubbleSet(*this);
  if (set.isNull()) return;
  ParticleOptions options;
  options.minTexels = 4;
  options.gains = std::array<double, 3>{1, 1, 1};
  for (const Bubble& b : bubbles_) {
    const auto s = bubbleSpriteAt(b, shape_, elapsed_);
    if (!s) continue;
    drawParticle(painter, set, s->frame, this, s->row, 0, s->x * width_, s->y * width_, width_,
                 s->size * width_ / 256, options);
  }
}

std::vector<BubbleSwarmComponent*> spawnPoisonBubbleSwarm(Component& parent, QPointF point,
                                                          int priority,
                                                          const BubbleSwarmShape& shape,
                                                          double width,
                                                          std::optional<int> backPriority) {
  static std::mt19937 fresh{freshVisualSeed()};
  std::mt19937 master(fresh() & ((1u << 30) - 1));
  std::vector<BubbleSwarmComponent*> out;
  auto addSwarm = [&](int n, int p) {
    if (n <= 0) return;
    BubbleSwarmShape part = shape;
    part.count = n;
    out.push_back(parent.add(std::make_unique<BubbleSwarmComponent>(
        point, part, width, p, std::uint32_t(master() & ((1u << 30) - 1)))));
  };
  if (backPriority) {
    // For 26 bubbles, 10.4 rounds to 10 behind and leaves 16 in front; a single bubble rounds to
    // none behind, so one swarm is returned.
    const int back = int(std::lround(shape.count * 0.4));
    addSwarm(back, *backPriority);
    addSwarm(shape.count - back, priority);
  } else {
    addSwarm(shape.count, priority);
  }
  return out;
}

}  // namespace grivvet::fx
