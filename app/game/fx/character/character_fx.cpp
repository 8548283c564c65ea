#include "fx/character/character_fx.h"

#include <QPainter>

#include <cmath>

#include "battle_game.h"
#include "components/fighter_component.h"
#include "core/curves.h"
#include "engine/effect.h"
#include "fx/ability/ability_palette.h"
#include "scene_visuals.h"

namespace grivvet::game {

void spawnKoText(BattleGame& scene, QPointF point) {
  auto* t =
      scene.addNew<BitmapTextComponent>(QStringLiteral("K.O."), 1.0, Anchor::center, point, 20);
  t->setScale(0.2);
  t->add(ScaleEffect::to({1.0, 1.0}, EffectTiming::curved(0.5, Curve(+[](double x) {
                                                            return std::pow(2.0, -10 * x) *
                                                                       std::sin((x - 0.1) * 2 *
                                                                                3.14159265358979 /
                                                                                0.4) +
                                                                   1;
                                                          }))));
  t->add(std::make_unique<RemoveEffect>(2.0));
}

void spawnLandingDust(BattleGame&, QPointF, int, double, double, double) {}

// --- Floor beds and glows ----------------------------------------------------------------------

BurnFloorFlames::BurnFloorFlames(FighterComponent* fighter, double width, QString element,
                                 QString sfxAbilityId)
    : PositionComponent(QPointF(), QSizeF(width * 0.67, width * 0.12), Anchor::center),
      fighter_(fighter),
      element_(std::move(element)),
      sfxAbilityId_(std::move(sfxAbilityId)) {
  setPriority(-3);
}

void BurnFloorFlames::onMount() {
  if (auto* f = fighter_.get()) setPosition(QPointF(f->x(), f->floorY()));
}

void BurnFloorFlames::extinguish() {
  if (extinguished_) return;
  extinguished_ = true;
  add(std::make_unique<RemoveEffect>(0.4));
}

void BurnFloorFlames::render(QPainter& painter) {
  QColor c = QColor::fromRgba(fx::abilityPalette(element_.toStdString())->glow);
  c.setAlphaF(extinguished_ ? 0.15f : 0.35f);
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(c);
  painter.drawEllipse(QRectF(0, 0, width(), height()));
  painter.restore();
}

BodyGlow::BodyGlow(QColor color, double seconds, std::function<bool()> isActive)
    : color_(color), seconds_(seconds), isActive_(std::move(isActive)) {}

void BodyGlow::update(double dt) {
  age_ += dt;
  if (age_ >= seconds_ || (isActive_ && !isActive_())) removeFromParent();
}

}  // namespace grivvet::game
