#include "components/unique_abilities/paralysis_ability.h"

#include <algorithm>

#include "battle_game.h"
#include "components/fighter_component.h"
#include "components/icon_component.h"
#include "engine/effect.h"
#include "fx/nature/paralysis_fx.h"
#include "simulation/battle_result.h"
#include "simulation/protective_effects.h"

namespace grivvet::game {

QCoro::Task<> ParalysisAbility::onCastHoldDone() {
  const ActionPtr action = BattleAction::getById("paralysis");
  FighterComponent* caster = caster_.get();
  if (!action || !caster) {
    applyOnce();
    co_return;
  }
  const QString id = QStringLiteral("paralysis");
  game_.playAbilitySlotSfx(id, QStringLiteral("pop"), QStringLiteral("energy_gain.mp3"), 0.4);

  auto icon = std::make_unique<IconComponent>(action, 64);
  icon->setPosition(caster->toAbsolute({caster->width() / 2, -40}));
  icon->setPriority(caster->priority() + 1);
  icon->add(ScaleEffect::to({1.2, 1.2}, EffectTiming::curved(0.2, Curves::easeOut)));
  icon->add(MoveEffect::by({0, -30}, EffectTiming::linear(0.5).delay(0.2)));
  icon->add(std::make_unique<RemoveEffect>(1.0));
  game_.add(std::move(icon));

  std::int64_t turns = 1;
  for (const auto& e : action->targetEffects)
    if (e && e->is<StunEffect>()) turns = std::max(turns, e->duration());

  const fx::ability::PaletteRef palette = fx::ability::paletteFor(*action);
  Component::Ref<ParalysisAbility> self = this;
  Component::Ref<BattleGame> scene = &game_;
  auto lock = [self, scene, action, palette] {
    auto* s = self.get();
    auto* g = scene.get();
    if (!s || !g || !s->applyOnce()) return;
    s->playStunPhase(*action);
    FighterComponent* t = s->target();
    const std::vector<BattleLog> none;
    const auto& logs = g->result() ? g->result()->logs : none;
    const int shown = fx::paralysisTurnsShown(
        logs, s->log(), t && t->fighter ? t->fighter->id : std::string(), *action);
    fx::spawnParalysisTurnsCallout(*g, s->caster(), t, palette, shown);
  };
  // The paralysis sequence's stand-in locks at once; it is called, not awaited: awaiting it
  // left the playback running on after the scene had freed it (found under valgrind).
  (void)id;
  lock();
  co_await wait(0);
}

}  // namespace grivvet::game
