#include "components/effect_manager.h"

#include <QPainter>

#include <stdexcept>

#include "battle_game.h"
#include "components/fighter_component.h"
#include "components/unique_abilities/lightning_emitter_ability.h"
#include "components/unique_abilities/paralysis_ability.h"
#include "engine/effect.h"
#include "fx/ability/cast_rules.h"
#include "fx/glow_blink.h"
#include "fx/impacts/hit_fx.h"

namespace grivvet::game {

namespace {
AbilityPalette make(const char* name, QRgb core, QRgb glow, QRgb spark, QRgb smoke, QRgb floor) {
  return {QString::fromLatin1(name), QColor::fromRgba(core),  QColor::fromRgba(glow),
          QColor::fromRgba(spark),   QColor::fromRgba(smoke), QColor::fromRgba(floor)};
}

const std::map<QString, AbilityPalette>& palettes() {
  static const std::map<QString, AbilityPalette> table = {
      {"wildfire", make("wildfire", 0xFFFFF3C4, 0xFFFF7A1A, 0xFFFFD54F, 0xFF5A3A2A, 0xFFB8341A)},
      {"physical", make("physical", 0xFFFFFFFF, 0xFFE0E0E0, 0xFFFFF59D, 0xFF8D8D8D, 0xFF6D6D6D)},
      {"fire", make("fire", 0xFFFFF3C4, 0xFFFF8A1A, 0xFFFFD54F, 0xFF4E342E, 0xFFB8341A)},
      {"bleed", make("bleed", 0xFFFFCDD2, 0xFFE53935, 0xFFFF8A80, 0xFF4A1014, 0xFF8E1B1B)},
      {"electric", make("electric", 0xFFFFFFFF, 0xFF4FC3F7, 0xFFFFF176, 0xFF37474F, 0xFF1E6FA8)},
      {"poison", make("poison", 0xFFE6FFB3, 0xFF9CCC3A, 0xFFD4FF6B, 0xFF3B4A1E, 0xFF5A7A1E)},
      {"nature", make("nature", 0xFFE8FFD6, 0xFF66BB6A, 0xFFB9F6CA, 0xFF2E4A2E, 0xFF33691E)},
      {"wind", make("wind", 0xFFFFFFFF, 0xFFB2EBF2, 0xFFE0F7FA, 0xFF90A4AE, 0xFF607D8B)},
      {"tech", make("tech", 0xFFE0F7FF, 0xFF40C4FF, 0xFF80D8FF, 0xFF263238, 0xFF0277BD)},
      {"aether", make("aether", 0xFFE0FFF8, 0xFF50C0B0, 0xFFA7FFEB, 0xFF1F3A3A, 0xFF00796B)},
      {"shadow", make("shadow", 0xFFE1BEE7, 0xFF8E44AD, 0xFFCE93D8, 0xFF1A1024, 0xFF4A148C)},
  };
  return table;
}
}  // namespace

const AbilityPalette& abilityPalette(const QString& element) {
  const auto& t = palettes();
  auto it = t.find(element);
  return it == t.end() ? t.at(QStringLiteral("physical")) : it->second;
}

void registerElementPalettes() {
  fx::setElementPaletteLookup([](const std::string& element) -> std::optional<fx::AbilityPalette> {
    const AbilityPalette& p = abilityPalette(QString::fromStdString(element));
    return fx::AbilityPalette{p.name.toStdString(), p.core.rgba(),  p.glow.rgba(),
                              p.spark.rgba(),       p.smoke.rgba(), p.floor.rgba()};
  });
}

EffectManager::EffectManager(BattleGame& game) : game_(game) {
  registerElementPalettes();
}

const AbilityPalette* abilityPaletteOverride(const std::string&) {
  return nullptr;
}

const AbilityPalette& paletteFor(const BattleAction& ability) {
  if (const auto* p = abilityPaletteOverride(ability.id)) return *p;
  return abilityPalette(elementFor(ability));
}

QString elementFor(const BattleAction& a) {
  if (a.id == "divine_barrier") return QStringLiteral("aether");
  static const std::map<std::string, const char*> overrides = {
      {"revolver", "aether"},     {"sharkmaw", "aether"},     {"bite", "aether"},
      {"oil_bond", "aether"},     {"magnet", "aether"},       {"wind_slash", "wind"},
      {"shadow_cloak", "shadow"}, {"moonlit_aura", "shadow"}, {"phantom_veil", "shadow"},
      {"bat_screech", "shadow"}};
  if (auto it = overrides.find(a.id); it != overrides.end()) return QString::fromLatin1(it->second);
  if (a.hasTag(AbilityTag::fire)) return QStringLiteral("fire");
  if (a.hasTag(AbilityTag::leech)) return QStringLiteral("bleed");
  if (a.hasTag(AbilityTag::poison)) return QStringLiteral("poison");
  if (a.hasTag(AbilityTag::electric)) return QStringLiteral("electric");
  if (a.hasTag(AbilityTag::tech)) return QStringLiteral("tech");
  if (a.hasTag(AbilityTag::aether)) return QStringLiteral("aether");
  if (a.hasTag(AbilityTag::nature) && (a.type != ActionType::attack || a.id == "lizard_lash"))
    return QStringLiteral("nature");
  if (a.type != ActionType::buff && a.type != ActionType::heal && !a.hasTag(AbilityTag::evasion))
    return QStringLiteral("physical");
  return QStringLiteral("wind");
}

QString elementForStatusName(const QString& statusName) {
  const QString n = statusName.toLower();
  auto any = [&](std::initializer_list<const char*> pieces) {
    for (const char* p : pieces)
      if (n.contains(QLatin1String(p))) return true;
    return false;
  };
  if (any({"burn", "ignite", "flame"})) return QStringLiteral("fire");
  if (any({"poison", "toxic", "venom"})) return QStringLiteral("poison");
  if (any({"leech", "sapped", "life drain", "tusk drain"})) return QStringLiteral("bleed");
  if (any({"shock", "static"})) return QStringLiteral("electric");
  if (any({"omen", "mark"})) return QStringLiteral("aether");
  return QStringLiteral("physical");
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

// --- Abilities -----------------------------------------------------------------------------------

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

class FailingAfterContact : public StandardAbility {
 public:
  using StandardAbility::StandardAbility;
  QCoro::Task<> play() override {
    applyOnce();
    throw std::runtime_error("ability playback failed after its contact");
    co_return;
  }
};
}  // namespace

std::unique_ptr<AbilityComponent> EffectManager::createAbility(const BattleLog& log,
                                                               FighterComponent* actor,
                                                               FighterComponent* target) {
  if (failNextAbility) {
    failNextAbility = false;
    return std::make_unique<FailingAbility>(game_, log, actor, target);
  }
  if (failNextAbilityAfterContact) {
    failNextAbilityAfterContact = false;
    return std::make_unique<FailingAfterContact>(game_, log, actor, target);
  }
  if (auto unique = _getUniqueAbility(log, actor, target)) return unique;
  return std::make_unique<StandardAbility>(game_, log, actor, target);
}

std::unique_ptr<AbilityComponent> EffectManager::_getUniqueAbility(const BattleLog& log,
                                                                   FighterComponent* actor,
                                                                   FighterComponent* target) {
  const ActionPtr action = BattleAction::findByName(log.actionName);
  switch (fx::ability::uniquePlaybackFor(action.get(), log.actionType)) {
    case fx::ability::UniquePlayback::lightningEmitter:
      return std::make_unique<LightningEmitterAbility>(game_, log, actor, target);
    case fx::ability::UniquePlayback::paralysis:
      return std::make_unique<ParalysisAbility>(game_, log, actor, target);
    case fx::ability::UniquePlayback::none:
      break;
  }
  return nullptr;
}

void EffectManager::playElementalVFX(const BattleLog& log, FighterComponent* target) {
  if (!target) return;
  const ActionPtr action = BattleAction::findByName(log.actionName);
  const std::string element = action ? fx::ability::elementFor(*action) : "physical";
  const bool own = element == "fire" || element == "poison" || element == "nature" ||
                   element == "aether" || element == "shadow";
  // Runs on its own: the scene does not wait for the hit effect.
  auto running =
      fx::spawnElementalVfx(game_, target->position(),
                            QString::fromStdString(own ? element : "impact"), target->height());
  (void)running;
}

}  // namespace grivvet::game
