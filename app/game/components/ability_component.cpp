/*
 * Plays one log entry's ability on the game's clock. play() resolves the logged name to an
 * ability, opens the legendary bars where they apply, shows the cast texts, waits out the hold and
 * passes control to onCastHoldDone(), where a subclass strikes. It never closes the bars itself;
 * that is left to end(). Awaits made through wait() or waitFor() are kept in waits_, so that
 * onRemove() can finish them early, and code resuming from one must check gone(). Steps that may
 * run after the playback is destroyed are queued on the game and hold Refs, not this.
 */
#include "components/ability_component.h"

#include <functional>

#include "battle_game.h"
#include "components/battle_text_language.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "core/utils/qt_text.h"
#include "engine/timer_component.h"
#include "fx/ability/ability_sequence.h"
#include "fx/ability/cast_rules.h"
#include "fx/character/cinema_letterbox.h"
#include "fx/impacts/ability_hits.h"
#include "fx/tech/sniper_camera.h"
#include "simulation/protective_effects.h"

namespace grivvet::game {

namespace ab = fx::ability;

namespace {

using app::q;

// Runs a step once a completion is done (checked every frame), then leaves.
class WhenDone : public Component {
 public:
  WhenDone(Completion done, std::function<void()> then)
      : done_(std::move(done)), then_(std::move(then)) {}
  void update(double) override {
    if (!done_.isDone()) return;
    // Emptied before the call, so the step cannot run twice should another update come before the
    // removal takes effect.
    if (then_) std::exchange(then_, nullptr)();
    removeFromParent();
  }

 private:
  Completion done_;
  std::function<void()> then_;
};

}  // namespace

// Control characters are dropped, not replaced: a line break between "a" and "b" leaves "ab".
QString printableForLog(std::string_view text) {
  QString out = QString::fromUtf8(text.data(), qsizetype(text.size()));
  out.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
  return out;
}

AbilityComponent::AbilityComponent(BattleGame& game, const BattleLog& log, FighterComponent* caster,
                                   FighterComponent* target)
    : game_(game), log_(&log), caster_(caster), target_(target) {}

// Pending waits are not resumed here: a playback destroyed with its scene must not run on.
AbilityComponent::~AbilityComponent() = default;

fx::LegendaryLetterbox* AbilityComponent::letterbox() const {
  return letterbox_.get();
}
fx::LegendaryZoom* AbilityComponent::zoom() const {
  return zoom_.get();
}

Completion::Awaiter AbilityComponent::wait(double seconds) {
  Completion done;
  if (gone()) {
    done.complete();
    return done.wait();
  }
  // A playback destroyed meanwhile is never resumed.
  Component::Ref<AbilityComponent> self = this;
  game_.addGameDelayed(std::max(0.0, seconds), [done, self]() mutable {
    if (self) done.complete();
  });
  return waitFor(done);
}

Completion::Awaiter AbilityComponent::waitFor(Completion done) {
  if (gone()) done.complete();
  // Finished waits are dropped here, so the list does not grow over a long playback.
  std::erase_if(waits_, [](const Completion& c) { return c.isDone(); });
  waits_.push_back(done);
  return done.wait();
}

// The list is swapped out before the loop because a resumed coroutine may call waitFor(), which
// changes waits_.
void AbilityComponent::onRemove() {
  // A playback that leaves the scene finishes its play() now, while it still exists: the scene's
  // turn awaits it (else the battle would stop), and a strike that can no longer reach its
  // contact lands its entry. The whole subtree already counts as removed, so what resumes sees
  // gone(), later waits end at once, and a second removal is a no-op.
  for (Completion& c : std::exchange(waits_, {})) c.complete();
}

fx::PaletteRef AbilityComponent::paletteOf(const BattleAction* action) {
  return action ? ab::paletteFor(*action) : fx::effectPalette("physical");
}

// The flag is set before the entry is applied, so a call made from within the applying returns
// false instead of applying it again.
bool AbilityComponent::applyOnce(bool skipDamageText, bool skipImpactVfx) {
  if (*applied_) return false;
  *applied_ = true;
  game_.applyTurnResultState(*log_, caster_.get(), target_.get(), true, skipDamageText,
                             skipImpactVfx);
  return true;
}

// Matches by name, so when two abilities share one, the one in the caster's slots wins over the
// catalogue's.
std::optional<std::string> AbilityComponent::_actionIdForLog() const {
  if (auto* c = caster_.get(); c && c->fighter) {
    for (const auto& slot : c->fighter->slots)
      if (slot.action && slot.action->name == log_->actionName) return slot.action->id;
  }
  for (const ActionPtr& a : BattleAction::allActionsList())
    if (a->name == log_->actionName) return a->id;
  return std::nullopt;
}

QCoro::Task<> AbilityComponent::play() {
  const std::optional<std::string> id = _actionIdForLog();
  const ActionPtr action = id ? BattleAction::getById(*id) : nullptr;
  FighterComponent* caster = caster_.get();

  if (action && caster && ab::opensLegendaryBars(*action)) {
    letterbox_ = fx::LegendaryLetterbox::play(game_);
    zoom_ = fx::LegendaryZoom::play(game_, caster);
    // Uses the zoom created just above, so it must stay after it. Without a target the camera aims
    // at the caster's own position.
    if (action->id == "sniper_shot") {
      FighterComponent* target = target_.get();
      const QPointF casterPoint = caster->position();
      const QPointF targetPoint = target ? target->position() : casterPoint;
      fx::sniperCameraAim(game_, *zoom_.get(), caster->size(), casterPoint, targetPoint,
                          caster == game_.p1() ? 1 : -1);
    }
  }

  // An immediate cast skips the name, the energy cost and the hold, but its legendary bars are
  // already open by now.
  if (ab::castIsImmediate(action.get(), log_->actionName)) {
    co_await onCastHoldDone();
    co_return;
  }

  if (caster) {
    const fx::PaletteRef palette = paletteOf(action.get());
    switch (ab::castNameFor(action.get())) {
      case ab::CastName::word:
        game_.showCharacterText(
            caster,
            BattleTextLanguage::word(q(log_->actionName),
                                     action ? QColor::fromRgba(palette->glow) : textcolors::white,
                                     0.15, QStringLiteral("castName")));
        break;
      case ab::CastName::legendaryRows: {
        const auto rows = BattleTextLanguage::legendaryCast(q(log_->actionName), *palette);
        if (!rows.empty()) game_.showCharacterText(caster, rows[0]);
        if (rows.size() > 1) {
          Component::Ref<FighterComponent> ref = caster;
          BattleGame* game = &game_;
          // The second row comes 0.4 s after the first, when the playback or the caster may be
          // gone: hence the game pointer, the Ref and the mounted check.
          game_.addGameDelayed(0.4, [ref, game, row = rows[1]] {
            if (auto* c = ref.get(); c && c->isMounted()) game->showCharacterText(c, row);
          });
        }
        break;
      }
      case ab::CastName::none:
        break;
    }
    if (id && log_->success) game_.showCastEnergyCost(caster, *log_, 0.11);
  }

  co_await wait(ab::castHoldSeconds(id.value_or(""), standardHolds()));
  // Removed during the hold: the strike will not run, so the entry is applied here or its result
  // would be lost.
  if (gone()) {
    applyOnce();
    co_return;
  }
  co_await onCastHoldDone();
}

QCoro::Task<> AbilityComponent::onCastHoldDone() {
  co_return;
}

QCoro::Task<> AbilityComponent::end() {
  _closeLegendaryBars();
  co_return;
}

// The members are cleared before anything closes, so a second call returns at the first check.
void AbilityComponent::_closeLegendaryBars() {
  if (!letterbox_) return;
  Component::Ref<fx::LegendaryLetterbox> letterbox = letterbox_;
  Component::Ref<fx::LegendaryZoom> zoom = zoom_;
  std::optional<Completion> hold = std::exchange(barsHold, std::nullopt);
  letterbox_ = {};
  zoom_ = {};
  BattleGame* game = &game_;
  auto close = [letterbox, zoom, game] {
    double easeBack = 0;
    if (auto* z = zoom.get()) {
      easeBack = z->easeBackSeconds;
      z->close();
    }
    // The zoom starts easing back first and the bars follow after a delay derived from its easing
    // time; with the zoom already gone that time is 0.
    const double delay = ab::letterboxCloseDelay(easeBack);
    if (delay > 0) {
      game->addGameDelayed(delay, [letterbox] {
        if (auto* l = letterbox.get()) l->close();
      });
    } else if (auto* l = letterbox.get()) {
      l->close();
    }
  };
  // The waiter is added to the game, not to this component, so the bars still close if the
  // playback leaves first.
  if (hold && !hold->isDone())
    game_.add(std::make_unique<WhenDone>(*hold, std::move(close)));
  else
    close();
}

void AbilityComponent::playStunPhase(const BattleAction& action, const QString& stunSlot) {
  // The last stun effect with a positive duration decides; without one, a single turn counts. Two
  // turns give 2 * 2.5 = 5.0 for the effect below, the default 2.5.
  std::int64_t turns = 1;
  for (const auto& e : action.targetEffects)
    if (e && e->is<StunEffect>() && e->duration() > 0) turns = e->duration();
  Component::Ref<FighterComponent> target = target_;
  BattleGame* game = &game_;
  const fx::PaletteRef palette = ab::paletteFor(action);
  const QString id = q(action.id);
  // Id and palette are captured by value, since the action reference need not last the 0.2 s.
  game_.addGameDelayed(0.2, [target, game, palette, id, stunSlot, turns] {
    // The sound plays even if the target has left; only the word and the effect need it mounted.
    game->playAbilitySlotSfx(id, stunSlot, QStringLiteral("ability_break.mp3"), 0.5);
    auto* t = target.get();
    if (!t || !t->isMounted()) return;
    game->showCharacterText(
        t, BattleTextLanguage::word(QStringLiteral("STUN"), QColor::fromRgba(palette->glow)));
    fx::spawnStunFx(*game, t, t->priority() + 1, id, palette, double(turns) * 2.5);
  });
}

}  // namespace grivvet::game
