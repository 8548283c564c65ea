/*
 * Spawns twenty sparks a little above the fighter's feet, adds them to the game root and starts a
 * timeline on the fighter. Each spark carries a VortexEmber child that places it, sets its opacity
 * and in the end removes it, so the spawn keeps no hold on them. Sizes scale with the fighter's
 * width, and the fighter's position is read once, so embers in flight don't follow it.
 */
#include "fx/fire/fire_vortex.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/curves.h"
#include "engine/game.h"
#include "engine/visual_random.h"
#include "fx/ability_palette.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/particle_flight.h"

namespace grivvet::fx {

namespace {

// Drives one ember (its parent spark): fade in after its delay, burst outwards, come to the
// front, fall towards the feet and fade out.
class VortexEmber : public Component {
 public:
  VortexEmber(QPointF start, QPointF burst, double fallX, double feetY, double reach, double delay,
              double flight)
      : start_(start),
        burst_(burst),
        fallX_(fallX),
        feetY_(feetY),
        reach_(reach),
        d_(delay),
        f_(flight) {}

  void update(double dt) override {
    auto* spark = dynamic_cast<FireSparkComponent*>(parent());
    if (!spark) return;
    t_ += dt;
    const double d = d_, f = f_;
    // With a delay of 0 and f = 0.5 the burst ends at 0.5 s, fading starts at 0.6 s and the spark
    // goes at 0.95 s, taking this child with it.
    if (t_ >= d + 1.9 * f) {
      spark->removeFromParent();
      return;
    }
    if (t_ < d)
      spark->opacity = 0;
    else if (t_ < d + 1.2 * f)
      spark->opacity = std::min(1.0, (t_ - d) / 0.02);
    else
      spark->opacity = std::max(0.0, 1 - (t_ - d - 1.2 * f) / (0.7 * f));
    const double p = std::clamp((t_ - d) / f, 0.0, 1.0);
    QPointF at = start_ + burst_ * (1 - (1 - p) * (1 - p));
    if (t_ >= d + f) {
      if (!landed_) {
        landed_ = true;
        spark->setPriority(21);
        // Set once on landing. A burst that ends below the feet clamps to 0 and falls no further.
        // The spark is removed 0.9 f into a fall timed for 1.1 f, so the full offset is never
        // reached.
        fallY_ = 0.65 * std::clamp(feetY_ - (start_.y() + burst_.y()), 0.0, reach_);
      }
      const double q = Curves::easeIn(std::clamp((t_ - d - f) / (1.1 * f), 0.0, 1.0));
      at += QPointF(fallX_, fallY_) * q;
    }
    spark->setPosition(at);
  }

 private:
  QPointF start_, burst_;
  double fallX_, feetY_, reach_, d_, f_;
  double t_ = 0, fallY_ = 0;
  bool landed_ = false;
};

}  // namespace

bool spawnFireVortex(FxHost& scene, PositionComponent* fighter, std::optional<std::uint64_t> seed) {
  (void)scene;
  if (!fighter) return false;
  Component* root = fighter->findGame();
  if (!root) return false;
  const double W = fighter->width();
  const QPointF feet = fighter->absolutePosition();
  const AbilityPalette& palette = *abilityPalette("fire");
  const std::uint32_t colours[3] = {palette.core, palette.spark, palette.glow};
  const QPointF centre(feet.x(), feet.y() - 0.575 * W);
  const double R = 1.1459 * W;
  // One above this base is still one below the fighter, which puts upward embers behind it.
  const int base = fighter->priority() - 2;
  VisualRandom random = seed ? VisualRandom(*seed) : VisualRandom();
  for (int i = 0; i < 20; ++i) {
    const double a = random.nextDouble() * 2 * std::numbers::pi;
    const double r = (0.3 + 0.42 * random.nextDouble()) * R;
    const int n = random.nextInt(3);
    const double d = random.nextDouble() * (1 / 0.51) * 0.55;
    const double f = 0.3 + 0.4 * random.nextDouble();
    const QPointF burst(std::cos(a) * r, std::sin(a) * r * 0.8);
    // Thrown downwards it is in front from the start; upwards it starts behind the fighter.
    const int priority = burst.y() > 0 ? 21 : base + 1;
    auto spark = std::make_unique<FireSparkComponent>(QColor::fromRgba(colours[i % 3]), centre,
                                                      priority, random, 2 * n + 2, W);
    spark->opacity = 0;
    // The driver must be attached before the move below empties the pointer.
    spark->addNew<VortexEmber>(centre, burst, 0.25 * std::cos(a) * r, feet.y(), R, d, f);
    root->add(std::move(spark));
  }
  SpawnFxOptions o;
  o.host = fighter;
  o.width = W;
  return spawnFxTimeline(fighter, "fire_vortex_timeline", o) != nullptr;
}

}  // namespace grivvet::fx
