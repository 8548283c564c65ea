/*
 * Awaits the plain cast, then spawns a bolt whose strike callback applies the entry and shows the
 * hit, and suspends on a completion until the bolt is over. The bolt's end, the safety timer and
 * the catch block each complete it, and the final apply covers the case where no strike came. The
 * callbacks hold refs because they can run after the ability is gone.
 */
#include "components/unique_abilities/lightning_emitter_ability.h"

#include "battle_game.h"
#include "components/fighter_component.h"
#include "fx/character/combo_fx.h"
#include "fx/impacts/ability_hits.h"
#include "fx/tech/lightning_fx.h"
#include "log/diagnostic_log.h"

namespace grivvet::game {

QCoro::Task<> LightningEmitterAbility::play() {
  co_await AbilityComponent::play();
  if (gone()) co_return;
  const ActionPtr action = BattleAction::findByName(log_->actionName);
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  if (!action || !caster || !target) {
    applyOnce();
    co_return;
  }

  // The bolt's wait ends at its end, at a set-up failure, or after the safety time; whichever
  // ends it without a strike applies the entry there.
  Completion boltDone;
  const QString id = QString::fromStdString(action->id);
  const QPointF end{target->x(), target->y() - target->height() * 0.7};
  Component::Ref<LightningEmitterAbility> self = this;
  Component::Ref<BattleGame> scene = &game_;
  // Armed before the set-up and not cancelled when the bolt ends sooner, so the completion can be
  // completed twice.
  game_.addGameDelayed(kSafetySeconds, [boltDone, self]() mutable {
    if (self) boltDone.complete();
  });
  try {
    caster->playCastAnimation();
    const QPointF start{caster->x(), caster->y() - caster->height() * 0.6};
    game_.playAbilitySlotSfx(id, QStringLiteral("zap"), QStringLiteral("cast_projectile.mp3"), 0.5);
    auto strike = [self, scene, action, id, end] {
      auto* s = self.get();
      auto* g = scene.get();
      // A strike that comes after the fallback has applied the entry stops here, with no sound or
      // impact.
      if (!s || !g || s->applied()) return;
      g->playAbilitySlotSfx(id, QStringLiteral("boom"), QStringLiteral("hit_heavy.mp3"), 0.85);
      s->applyOnce(false, true);
      FighterComponent* t = s->target();
      FighterComponent* c = s->caster();
      // A dodge still gets the boom and has its entry applied, but no impact, shake or stun.
      if (s->log().isDodge || !t || !c) return;
      fx::spawnElementalImpact(*g, *action, end, t, t->priority() - 1, t->priority() + 2,
                               QPointF(t->position()) - QPointF(c->position()));
      shakeStage(*g);
      s->playStunPhase(*action);
    };
    fx::spawnLightningBolt(
        game_, target->priority() + 4000, start, strike,
        [boltDone, self]() mutable {
          if (self) boltDone.complete();
        },
        fx::ability::paletteFor(*action), target->priority() + 3, end);
    if (log_->isDodge) {
      Component::Ref<FighterComponent> t = target;
      // The target can leave the scene during the delay, hence the ref and the mounted check.
      game_.addGameDelayed(0.08, [t] {
        if (auto* f = t.get(); f && f->isMounted()) f->playDodgeAnimation();
      });
    }
  } catch (const std::exception& e) {
    DiagnosticLog::instance().error(
        QStringLiteral("Skirmora"),
        QStringLiteral("LightningEmitter FX failed: %1").arg(QString::fromUtf8(e.what())),
        QString::fromUtf8(e.what()));
    // Without this a failed set-up would hold the playback until the safety time.
    boltDone.complete();
  }
  co_await waitFor(boltDone);
  // Ended without a strike (safety time, set-up failure, or the playback left): land it here.
  applyOnce();
  if (gone()) co_return;
  co_await wait(0.35);
}

}  // namespace grivvet::game
