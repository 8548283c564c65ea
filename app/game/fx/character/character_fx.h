#pragma once
// Common character effects the scene starts: the K.O. text, landing dust, the burning floor bed
// under a fighter, and the glows held around a fighter's body.

#include <QColor>
#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <functional>

#include "engine/position_component.h"

namespace grivvet::game {

class BattleGame;
class FighterComponent;

void spawnKoText(BattleGame& scene, QPointF point);
void spawnLandingDust(BattleGame& scene, QPointF point, int priority, double width,
                      double footOffsetX, double footprintFraction);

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
