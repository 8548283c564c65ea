#include "components/effect_manager.h"

#include <QPainter>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "battle_game.h"
#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "engine/effect.h"
#include "fx/glow_blink.h"
#include "fx/impacts/hit_fx.h"

namespace grivvet::game {

EffectManager::EffectManager(BattleGame& game) : game_(game) {
  registerElementPalettes();
}

// --- Deployed entities ---------------------------------------------------------------------------

DeployedEntityComponent::DeployedEntityComponent(ActionPtr ability, bool ownerIsLeft,
                                                 DeployedMovementType movement, int turns)
    : PositionComponent(QPointF(), QSizeF(60, 60), Anchor::bottomCenter),
      turnsLeft(turns),
      ability_(std::move(ability)),
      ownerIsLeft_(ownerIsLeft),
      movement_(movement) {}

void DeployedEntityComponent::_removeSelf() {
  if (removing_) return;
  removing_ = true;
  add(ScaleEffect::to({0.01, 0.01}, EffectTiming::linear(0.3)));
  add(std::make_unique<RemoveEffect>(0.3));
}

void DeployedEntityComponent::onRemove() {
  if (list_) std::erase(*list_, this);
  list_ = nullptr;
}

void DeployedEntityComponent::render(QPainter& painter) {
  painter.fillRect(QRectF(width() * 0.25, height() * 0.4, width() * 0.5, height() * 0.6),
                   QColor::fromRgba(0xFF5A6A7A));
}

bool playSentryTick(BattleGame& scene, DeployedEntityComponent* entity,
                    Component::Ref<FighterComponent> target, long long damage) {
  if (!entity || entity->ability()->id != "raccoon_sentry") return false;
  entity->playAttackAnimation();
  scene.playAbilitySlotSfx(QStringLiteral("raccoon_sentry"), QStringLiteral("shoot"),
                           QStringLiteral("cast_entity.mp3"), 0.4);
  const int count = int(std::clamp<long long>(damage, 2, 4));
  spawnSharesOverTime(scene, int(damage), count, 0.14, [&scene, target](int, int share) {
    if (auto* c = target.get()) {
      scene.showCharacterText(
          c, BattleTextLanguage::damage(share, std::nullopt, false, std::nullopt, 0.11));
      c->takeDamageVisual();
    }
  });
  return true;
}

// --- Abilities -----------------------------------------------------------------------------------

AbilityComponent::AbilityComponent(BattleGame& game, const BattleLog& log, FighterComponent* actor,
                                   FighterComponent* target)
    : game_(game), log_(&log), actor_(actor), target_(target) {}

QCoro::Task<> AbilityComponent::end() {
  co_return;
}

QCoro::Task<> StandardAbility::play() {
  auto* actor = actor_.get();
  if (!actor) co_return;
  const auto ability = BattleAction::findByName(log_->actionName);
  const bool strikes = log_->actionType == ActionType::attack;
  if (strikes) {
    actor->playAttackAnimation();
  } else {
    const AbilityPalette* palette = ability ? &paletteFor(*ability) : nullptr;
    actor->playCastAnimation(palette);
  }
  game_.showCastEnergyCost(actor, *log_);
  co_await game_.gameDelay(kImpactSeconds);
  if (isRemoved()) co_return;
  game_.applyTurnResultState(*log_, actor_.get(), target_.get());
  co_await game_.gameDelay(kRecoverSeconds);
}

namespace {
class FailingAbility : public StandardAbility {
 public:
  using StandardAbility::StandardAbility;
  QCoro::Task<> play() override {
    throw std::runtime_error("ability playback failed");
    co_return;
  }
  QCoro::Task<> end() override {
    ended = true;
    co_return;
  }
  bool ended = false;
};
}  // namespace

std::unique_ptr<AbilityComponent> EffectManager::createAbility(const BattleLog& log,
                                                               FighterComponent* actor,
                                                               FighterComponent* target) {
  if (failNextAbility) {
    failNextAbility = false;
    return std::make_unique<FailingAbility>(game_, log, actor, target);
  }
  return std::make_unique<StandardAbility>(game_, log, actor, target);
}

void EffectManager::playElementalVFX(const BattleLog&, FighterComponent*) {}

}  // namespace grivvet::game
