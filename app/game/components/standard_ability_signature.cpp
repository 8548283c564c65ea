// The six hand-made strikes: earth shatter, thorn seed, vine lash, tongue snap, prism lance and
// the talonslate rock. Each stages its own windup with its family's effects and lands through the
// shared contact at a fixed moment.
#include "components/standard_ability.h"

#include <algorithm>

#include "battle_game.h"
#include "components/fighter_component.h"
#include "components/standard_ability_local.h"
#include "fx/ability/ability_props.h"
#include "fx/aether/aether_wave_b_fx.h"
#include "fx/character/theme_pieces.h"
#include "fx/earth/earth_shatter_fx.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/thorn_seed_fx.h"
#include "fx/nature/tongue_snap_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::game {

namespace ab = fx::ability;

namespace {
using ability_local::frontOf;
using ability_local::raised;
}  // namespace

// Lifts both fighters' priorities at once, schedules the dodge if the log has one, and returns the
// closure that puts the old priorities back. Both fighters must exist, and the caller must see
// that the closure runs. Running it twice is harmless, as it sets the same saved values.
std::function<void()> StandardAbility::_beginSignature(double dodgeAt, bool dodgeSound) {
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  const int casterPriority = caster->priority();
  const int targetPriority = target->priority();
  caster->setPriority(10);
  target->setPriority(5);
  Component::Ref<FighterComponent> casterRef = caster;
  Component::Ref<FighterComponent> targetRef = target;
  BattleGame* scene = &game_;
  if (log_->isDodge) {
    // The delay is held between 0 and 5 s. The sound does not depend on the target still being
    // there; only the animation does.
    game_.addGameDelayed(std::clamp(dodgeAt, 0.0, 5.0), [scene, targetRef, dodgeSound] {
      if (auto* t = targetRef.get(); t && t->isMounted()) t->playDodgeAnimation();
      if (!dodgeSound) return;
      if (auto* audio = scene->battleAudio())
        audio->playSfx(QStringLiteral("combat_dodge.mp3"), 0.6);
    });
  }
  return [casterRef, targetRef, casterPriority, targetPriority] {
    if (auto* c = casterRef.get()) c->setPriority(casterPriority);
    if (auto* t = targetRef.get()) t->setPriority(targetPriority);
  };
}

void StandardAbility::_signatureContact(QPointF hitPoint, QPointF splashPoint,
                                        std::function<void()> onSettle) {
  FighterComponent* caster = caster_.get();
  // A caster gone before its contact still lands the entry, without hit art.
  if (!caster || !caster->isMounted()) {
    applyOnce(false, true);
    return;
  }
  const BattleAction* action = action_.get();
  // Without an action an empty list is built, so the dereference passed to _strikeContact is
  // valid.
  const ab::StepList steps = action ? ab::effectiveSequenceSteps(*action)
                                    : std::make_shared<std::vector<ab::AbilityStep>>();
  _strikeContact(action, hitPoint, *steps, splashPoint, std::move(onSettle));
}

QCoro::Task<> StandardAbility::_handleEarthShatter(const BattleAction* action) {
  // Past this test both fighters are used without null checks, here and in _beginSignature. The
  // other handlers open the same way.
  if (!_bothFightersOrApply(action)) co_return;
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  const int dir = caster == game_.p1() ? 1 : -1;
  // _beginSignature runs now, as the argument is evaluated first, so priorities rise at once and
  // only the returned restore waits 1.1 s. A dodge starts at 0.5 s, ahead of the contact at 0.7 s.
  game_.addGameDelayed(1.1, _beginSignature(0.5, true));
  caster->playAttackAnimation(0, false);
  game_.shakeCamera(1.5);
  fx::spawnEarthShatterStrike(game_, caster, target, dir);
  // How long the crack stays open is derived from the action's stun time, not from the length of
  // this strike.
  fx::spawnEarthShatterCrack(game_, caster, target,
                             fx::earthShatterCrackOpenUntil(fx::natureStunSeconds(*action)));
  BattleGame* scene = &game_;
  Component::Ref<FighterComponent> casterRef = caster;
  Component::Ref<FighterComponent> targetRef = target;
  game_.addGameDelayed(0.25, [scene, targetRef] {
    if (auto* t = targetRef.get(); t && t->isMounted()) fx::spawnEarthShatterCinema(*scene, t);
  });
  // The ground heave is left out on a dodge; the strike, crack and cinema play either way.
  if (!log_->isDodge) {
    game_.addGameDelayed(0.4, [scene, casterRef, targetRef, dir] {
      auto* c = casterRef.get();
      auto* t = targetRef.get();
      if (c && t && c->isMounted() && t->isMounted()) fx::spawnEarthShatterHeave(*scene, c, t, dir);
    });
  }
  // Fixed from where the target stands now, so a dodge or knock during the windup does not move
  // the contact. At height 200 the point is 110 above the feet.
  const QPointF centre = raised(target, 0.55);
  std::shared_ptr<StandardAbility> self = _detached();
  // The scene's timer holds a detached copy, so the contact lands on time even if this playback is
  // dropped before 0.7 s.
  game_.addGameDelayed(0.7, [self, centre] { self->_signatureContact(centre, centre); });
  co_await wait(1.1);
}

QCoro::Task<> StandardAbility::_handleThornSeed(const BattleAction* action) {
  if (!_bothFightersOrApply(action)) co_return;
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  const double dir = caster == game_.p1() ? 1 : -1;
  game_.addGameDelayed(1.42, _beginSignature(0.82, false));
  const QPointF launch = caster->position() + frontOf(caster);
  // Takes the target's x but the launch point's y, so the seed flies level whatever the two
  // fighters' heights.
  const QPointF aim(target->x(), launch.y());
  // Saved before anything moves the caster; the settle callback hands it to _hopToNewHome.
  const QPointF start = caster->position();
  const ThornSeedCast cast = spawnThornSeedCast(game_, caster, launch, aim, dir);
  Component::Ref<ThornSeed> seed = cast.seed;
  Component::Ref<ThornSeedSprout> sprout = cast.sprout;
  // The release callback uses reference handles because seed or sprout may have been removed
  // before it runs; each is tested on its own.
  _punchLaunch(
      action, QStringLiteral("cast_projectile.mp3"),
      [seed, sprout] {
        if (auto* s = seed.get()) s->launch();
        if (auto* s = sprout.get()) s->withdraw();
      },
      cast.seed, QStringLiteral("launch"), dir, 0.62, 0.62);
  const QPointF upper = raised(target, 0.7);
  const QPointF splash = raised(target, 0.58);
  const bool dodge = log_->isDodge;
  std::shared_ptr<StandardAbility> self = _detached();
  BattleGame* scene = &game_;
  Component::Ref<FighterComponent> targetRef = target;
  game_.addGameDelayed(1.02, [self, scene, targetRef, aim, dir, dodge, upper, splash, start] {
    FighterComponent* c = self->caster();
    // The burst needs a landed hit and a mounted caster, but the contact below runs in every case
    // so the entry is never lost.
    if (c && c->isMounted() && !dodge)
      if (auto* t = targetRef.get()) spawnThornSeedBurst(*scene, t, aim, dir);
    std::function<void()> settle;
    // On a dodge settle stays empty, so the caster does not hop to a new home.
    if (!dodge) settle = [self, start] { self->_hopToNewHome(start); };
    self->_signatureContact(upper, splash, settle);
  });
  co_await wait(1.42);
}

QCoro::Task<> StandardAbility::_handleVineLashStrike(const BattleAction* action) {
  if (!_bothFightersOrApply(action)) co_return;
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  const double dir = caster == game_.p1() ? 1 : -1;
  // The contact comes at 0.23 s and the restore at 0.63 s, leaving 0.4 s for the hit to read.
  // Earth shatter and thorn seed keep the same gap.
  game_.addGameDelayed(0.63, _beginSignature(0.03, true));
  caster->playCastAnimation();
  releaseVineLashCasterVines(game_, caster, dir);
  spawnVineLashVolley(game_, caster, target);
  const QPointF centre = raised(target, 0.55);
  std::shared_ptr<StandardAbility> self = _detached();
  game_.addGameDelayed(0.23, [self, centre] {
    // The lash swing is played at the contact; the cast pose covers the windup before it.
    if (auto* c = self->caster(); c && c->isMounted()) c->playAttackAnimation();
    self->_signatureContact(centre, centre);
  });
  co_await wait(0.63);
}

QCoro::Task<> StandardAbility::_handleTongueSnap(const BattleAction* action) {
  if (!_bothFightersOrApply(action)) co_return;
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  const QString id = QString::fromStdString(action->id);
  game_.addGameDelayed(0.58, _beginSignature(0.02, true));
  // When no pose is available for this ability, the ordinary attack animation takes its place.
  if (!caster->playAbilityPose(id, 0.48)) caster->playAttackAnimation();
  game_.playAbilitySlotSfx(id, QStringLiteral("launch"), QStringLiteral("cast_projectile.mp3"),
                           0.5);
  const QPointF hit = tongueSnapTarget(caster, target);
  std::shared_ptr<StandardAbility> self = _detached();
  // The contact comes from the tongue effect's own callback, not from a timer here, while the
  // restore and the wait stay fixed at 0.58 s.
  spawnTongueSnap(game_, caster, target, [self, hit] { self->_signatureContact(hit, hit); });
  co_await wait(0.58);
}

QCoro::Task<> StandardAbility::_handlePrismLance(const BattleAction* action) {
  if (!_bothFightersOrApply(action)) co_return;
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  // Held instead of put on a timer, because the end is known only when the beam completes. Every
  // path below must run or schedule it once.
  std::function<void()> restore = _beginSignature(0.02, true);
  caster->playCastAnimation(paletteOf(action).get());
  const QPointF centre = raised(target, 0.55);
  std::shared_ptr<StandardAbility> self = _detached();
  Completion beam = fx::firePrismLance(game_, caster, target,
                                       [self, centre] { self->_signatureContact(centre, centre); });
  // The scene itself may be gone after the wait, so it is tested through this handle before game_
  // is used again.
  Component::Ref<BattleGame> sceneRef = &game_;
  co_await waitFor(beam);
  // A beam cut short (this playback left) still restores the priorities at once.
  if (gone() || !sceneRef) {
    restore();
    co_return;
  }
  game_.addGameDelayed(0.4, restore);
  co_await wait(0.4);
}

QCoro::Task<> StandardAbility::_handleTalonslate(const BattleAction* action,
                                                 const ab::AbilityProp& prop) {
  if (!_bothFightersOrApply(action)) co_return;
  FighterComponent* caster = caster_.get();
  FighterComponent* target = target_.get();
  const double dir = caster == game_.p1() ? 1 : -1;
  // A rock conjured earlier is reused if it is still mounted and not yet thrown; otherwise a new
  // one is made. The member is then cleared so that no later strike picks up the same rock.
  TalonslateRock* rock = talonslateRock.get();
  if (!rock || !rock->isMounted() || rock->launched())
    rock = spawnTalonslateConjure(game_, caster, dir);
  talonslateRock = nullptr;
  caster->playCastAnimation();
  // A rock needs 0.55 s of age before its throw, and b is what remains. Age 0.2 gives b = 0.35 and
  // contact at c = 0.75; age 0.55 or more gives 0 and 0.4; no rock gives 0.55 and 0.95. The dodge
  // starts 0.2 s before contact.
  const double b = std::max(0.0, 0.55 - (rock ? rock->age() : 0.0));
  const double c = 0.4 + b;
  std::function<void()> restore = _beginSignature(c - 0.2, true);
  Component::Ref<TalonslateRock> rockRef = rock;
  Component::Ref<FighterComponent> targetRef = target;
  // The throw is skipped when the rock or target is gone or the rock is already flying, so it is
  // launched at most once.
  _punchLaunch(
      action, QString::fromStdString(ab::propCueFallback("drop")),
      [rockRef, targetRef] {
        auto* r = rockRef.get();
        auto* t = targetRef.get();
        if (r && t && !r->launched()) r->launch(talonslateRockTarget(*r, t), t);
      },
      rock, QStringLiteral("drop"), dir, b, b);
  const QPointF centre = raised(target, 0.55);
  std::shared_ptr<StandardAbility> self = _detached();
  BattleGame* scene = &game_;
  // The theme burst is optional: it needs a mounted caster, an action and pieces for it. The
  // contact runs regardless.
  game_.addGameDelayed(c, [self, scene, centre, dir] {
    FighterComponent* caster = self->caster();
    if (caster && caster->isMounted() && self->action_)
      if (const ThemePieces* pieces = themePiecesForAction(*self->action_))
        pieces->burst(*scene, centre, 7, caster->width(), {.dir = dir});
    self->_signatureContact(centre, centre);
  });
  co_await wait(c + prop.followSeconds);
  // The caster is looked up again after the wait. If it can walk home, the priorities are restored
  // on arrival, so it keeps its raised place on the way; otherwise they are restored at once.
  FighterComponent* home = caster_.get();
  if (!gone() && home && home->isMounted()) {
    Completion walked;
    game_.animateToHome(
        home, 0.4,
        [restore, walked]() mutable {
          restore();
          walked.complete();
        },
        Curves::easeInOut);
    co_await waitFor(walked);
  } else {
    restore();
  }
}

}  // namespace grivvet::game
