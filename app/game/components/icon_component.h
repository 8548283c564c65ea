#pragma once
// One cell of an ability's 4 x 4 icon sheet as a scene component, fading as a whole. The sheets
// come from the start-up loader's cache of UI sheets; without them the icon stays empty.

#include <QImage>
#include <QRectF>

#include <optional>

#include "engine/effect.h"
#include "engine/position_component.h"
#include "engine/sprite.h"
#include "simulation/battle_action.h"

namespace grivvet::game {

class IconComponent : public PositionComponent {
 public:
  IconComponent(ActionPtr action, double size);
  QCoro::Task<> onLoad() override;

  const ActionPtr& action() const { return action_; }
  double opacity() const { return opacity_; }
  // Passed on to the sprite and to nested icons; setting the same value does nothing.
  void setOpacity(double value);
  int opacityChanges() const { return opacityChanges_; }

  // The sprite of an ability's icon, or none while the sheets are not loaded or missing.
  static std::optional<Sprite> _getSpriteForAction(const BattleAction& action);
  // Cell `index` of a 4 x 4 sheet.
  static QRectF cellRect(QSizeF imageSize, int index);
  static Sprite _spriteFromImage(const QImage& image, int index);

 private:
  ActionPtr action_;
  double opacity_ = 1;
  int opacityChanges_ = 0;
};

// The icon's closing fade (icons draw their own opacity; they have no paint to fade).
class IconFade : public Effect {
 public:
  explicit IconFade(double seconds) : Effect(EffectTiming::linear(seconds)) {}
  explicit IconFade(EffectTiming timing) : Effect(timing) {}
  bool bindTarget(Component* target) override {
    icon_ = dynamic_cast<IconComponent*>(target);
    return icon_ != nullptr;
  }

 protected:
  void apply(double progress, double) override { icon_->setOpacity(1 - progress); }

 private:
  IconComponent* icon_ = nullptr;
};

}  // namespace grivvet::game
