#pragma once
// Life drain: orbs that leave the victim, arc up, circle the drainer's body and dive into it,
// each carrying a share of the drained amount and trailing motes that turn from the victim's
// colour to the drainer's.

#include <QColor>
#include <QImage>
#include <QPointF>

#include <functional>
#include <optional>
#include <vector>

#include "engine/completion.h"
#include "engine/position_component.h"

namespace grivvet::fx {
class FireSpark;
}

namespace grivvet::game {

enum class LifeOrbArt { life, aether };
QString lifeOrbArtText(LifeOrbArt art);

// The shares of a drain: clamp(amount, 4, 8) orbs, the first ones carrying one more.
std::vector<int> lifeDrainShares(int amount);

class LifeOrb : public PositionComponent, public TransientFx {
 public:
  static constexpr int kPriority = 998;
  LifeOrb(LifeOrbArt art, QPointF goalOffset, std::function<void(QPointF)> onArrive,
          PositionComponent* target, QPointF start, double delay, double hold);

  void onMount() override;
  void update(double dt) override;
  void render(QPainter& painter) override;

  // Progress through the arc and the circling, 0..1.
  double turn() const;
  // The share of the drainer's art: 0 until 40 % of the turn, 1 from 60 %.
  double blend() const;
  // The pulse frame shown now (8 frames at 12 per second from the orb's phase).
  int frame() const;
  // The drainer's priority − 1 while the orb is inside a fighter's body column above its chin,
  // else 998.
  void applyYRule();
  void setFramePhase(double phase) { frameOffset_ = phase; }
  double elapsed() const { return age_; }
  void setElapsed(double age) { age_ = age; }
  const std::optional<QImage>& fromPulse() const { return fromPulse_; }

 private:
  QPointF goal() const;
  void emitMote();
  void drawFrame(QPainter& painter, const std::optional<QImage>& sheet, double alpha);

  LifeOrbArt art_;
  QPointF goalOffset_;
  std::function<void(QPointF)> onArrive_;
  Component::Ref<PositionComponent> target_;
  QPointF start_;
  double delay_, hold_;
  double ang0_, spin_, radius_, frameOffset_;
  double age_ = 0, trailTimer_ = 0;
  bool arrived_ = false;
  std::optional<QPointF> diveStart_;
  std::optional<QImage> fromPulse_, toPulse_, fromMote_, toMote_;
};

struct LifeDrainOptions {
  LifeOrbArt orb = LifeOrbArt::life;
  std::optional<QColor> toColor;  // arrival sparks; the nature glow when unset
};

// The drain from `from` to `to`: onArrive(share, point) for every arriving orb with a share
// above 0. Completes when every orb has arrived or after 2.5 s of game time.
Completion::Awaiter spawnLifeDrain(Component& scene, PositionComponent* from,
                                   std::function<void(int share, QPointF point)> onArrive,
                                   PositionComponent* to, int amount,
                                   const LifeDrainOptions& options = {});

}  // namespace grivvet::game
