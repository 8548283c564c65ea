/*
 * Runs once the cast hold is over: pops an icon over the caster, works out the stun length, then
 * awaits the paralysis sequence, giving it a sound callback and a landing callback. Landing
 * applies the entry, starts the stun phase and shows the turns callout. A shared flag lets the
 * sequence and the closing call both ask for the landing while it takes effect once.
 */
#include "components/unique_abilities/paralysis_ability.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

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
  // The icon is added to the game, not to the caster, so the point 40 above the caster's top edge
  // is converted to absolute coordinates.
  icon->setPosition(caster->toAbsolute({caster->width() / 2, -40}));
  icon->setPriority(caster->priority() + 1);
  icon->add(
      SequenceEffect::of(ScaleEffect::to({1.2, 1.2}, EffectTiming::curved(0.2, Curves::easeOut)),
                         ScaleEffect::to({1.0, 1.0}, EffectTiming::curved(0.2, Curves::bounceOut)),
                         MoveEffect::by({0, -30}, EffectTiming::linear(0.5).delay(0.2)),
                         std::make_unique<IconFade>(0.3), std::make_unique<RemoveEffect>()));
  game_.add(std::move(icon));

  std::int64_t turns = 1;
  // The longest stun among the target effects counts, with 1 as the minimum: durations of 1 and 3
  // give 3, which reaches the sequence as 7.5.
  for (const auto& e : action->targetEffects)
    if (e && e->is<StunEffect>()) turns = std::max(turns, e->duration());

  const fx::PaletteRef palette = fx::ability::paletteFor(*action);
  Component::Ref<ParalysisAbility> self = this;
  Component::Ref<BattleGame> scene = &game_;
  // Shared because std::function copies its captures; a bool captured by value would give each
  // copy a flag of its own.
  auto landed = std::make_shared<bool>(false);
  // Both callbacks are named before the await: GCC 12 destroys a lambda temporary of a co_await
  // expression twice, which freed the captured references' tokens under the playback.
  std::function<void()> land = [self, scene, action, palette, landed] {
    auto* s = self.get();
    auto* g = scene.get();
    if (!s || !g || std::exchange(*landed, true)) return;
    s->applyOnce();
    s->playStunPhase(*action);
    FighterComponent* t = s->target();
    const std::vector<BattleLog> none;
    const auto& logs = g->result() ? g->result()->logs : none;
    const int shown = fx::paralysisTurnsShown(
        logs, s->log(), t && t->fighter ? t->fighter->id : std::string(), *action);
    fx::spawnParalysisTurnsCallout(*g, s->caster(), t, palette, shown);
  };
  std::function<void(const QString&)> cue = [scene, id](const QString& slot) {
    if (auto* g = scene.get())
      g->playAbilitySlotSfx(id, slot, QStringLiteral("cast_buff.mp3"), 0.4);
  };
  co_await fx::playParalysis(game_, caster, target_.get(), cue, palette, double(turns) * 2.5, land);
  // Covers a sequence that finished without landing; after a landing the flag makes this do
  // nothing.
  land();
}

}  // namespace grivvet::game
