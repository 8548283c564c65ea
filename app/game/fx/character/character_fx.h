#pragma once
// Common character effects the scene starts: the K.O. text, landing dust, the impact size of a
// hit, the burning floor bed under a fighter, and the glows held around a fighter's body.

#include <QColor>
#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <memory>

#include "engine/particle_system_component.h"
#include "engine/position_component.h"
#include "fx/timeline/fx_timeline.h"
#include "scene_visuals.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

// "K.O." popping from a tenth of its size to half (elastic), gone after 2 s.
BitmapTextComponent* spawnKoText(BattleGame& scene, QPointF point);
// A flattened ring of dust around the feet: a back half behind the fighter, a front half before.
void spawnLandingDust(BattleGame& scene, QPointF feet, int priority, double width,
                      double footOffsetX = 0, double footprintFraction = 0.17);
// The two halves as particle groups (one system each), for the scene and for tests.
std::unique_ptr<ParticleGroup> landingDustHalf(QPointF centre, double footprint, double width,
                                               double baseAngle);
// Impact size by damage: 1 below 1 damage, else 1 + damage / 200 held to [1, 1.6].
double impactScaleForDamage(double damage);
// The timeline without its particle clips (tracks keep their names and order).
fx::FxTimeline withoutParticleClips(const fx::FxTimeline& timeline);

// A burning (or poison) floor bed under a fighter.
class BurnFloorFlames : public PositionComponent {
 public:
  BurnFloorFlames(FighterComponent* fighter, double width, QString element,
                  QString sfxAbilityId = {});
  QString element() const { return element_; }
  bool isFlaring() const { return flaring_; }
  void flare() { flaring_ = true; }
  // Ends the bed once: it removes itself.
  void extinguish();
  bool isExtinguished() const { return extinguished_; }
  void onMount() override;
  void render(QPainter& painter) override;

 private:
  Component::Ref<FighterComponent> fighter_;
  QString element_;
  QString sfxAbilityId_;
  bool flaring_ = false;
  bool extinguished_ = false;
};

// A glow held around a fighter's body (pose glows, held glows): lasts `seconds`, or until
// isActive first answers false.
class BodyGlow : public Component {
 public:
  BodyGlow(QColor color, double seconds, std::function<bool()> isActive = {});
  QColor color() const { return color_; }
  double seconds() const { return seconds_; }
  double age() const { return age_; }
  void update(double dt) override;

 private:
  QColor color_;
  double seconds_;
  double age_ = 0;
  std::function<bool()> isActive_;
};

}  // namespace grivvet::game

// --- Focus lines (least form for the nature family until the character effects land) ----------
namespace grivvet::game {
// Radial speed lines converging on a fighter's mid-body for `seconds`.
class AnimeFocusLines : public Component {
 public:
  AnimeFocusLines(PositionComponent* host, double seconds) : host_(host), seconds_(seconds) {}
  void update(double dt) override {
    age_ += dt;
    if (age_ >= seconds_) removeFromParent();
  }
  double seconds() const { return seconds_; }

 private:
  Component::Ref<PositionComponent> host_;
  double seconds_;
  double age_ = 0;
};
}  // namespace grivvet::game

// --- Burn bed blow-away (least form for the fire family until the character effects land) -----
#include "engine/game.h"
#include "engine/timer_component.h"

namespace grivvet::game {
// Ends the bed's fire at once and pays its stacks out: stack 0 now, stack i after i x 0.09 s of
// game time (timers on the scene), then the bed leaves the scene.
inline void blowAwayBurnFlames(BurnFloorFlames& bed, int stacks, std::function<void(int)> payout) {
  Component* scene = bed.findGame();
  if (payout && stacks > 0) payout(0);
  for (int i = 1; i < stacks && scene && payout; ++i)
    scene->addNew<TimerComponent>(i * 0.09, [payout, i] { payout(i); });
  bed.removeFromParent();
}
}  // namespace grivvet::game
