/*
 * Drives the battle from the log. advance() gathers game time and, when a turn is due, startTurn()
 * launches _processNextTurn() as an unawaited coroutine that takes one entry, updates the
 * notifiers and either shows a short outcome or plays an ability to its end. isProcessingTurn_
 * spans the whole coroutine and keeps turns from overlapping. The scene can be destroyed during
 * any wait, so the coroutine holds a Component::Ref to it and has to test that after each co_await
 * before touching the scene, the log entry or this object.
 */
#include "turn_playback.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "battle_game.h"
#include "battle_scene_support.h"
#include "components/battle_text_language.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"
#include "core/utils/qt_text.h"
#include "core/wall_timers.h"
#include "fx/aether/aether_wave_b_fx.h"
#include "log/diagnostic_log.h"

namespace grivvet::game {

namespace {
using app::q;
using scene::logInfo;
}  // namespace

void TurnPlayback::advance(double dt) {
  turnClock_ += dt;
  // The clock also runs while a turn plays, so after a long ability the next turn starts on the
  // first advance once the flag clears. Subtracting the interval instead of zeroing keeps the
  // excess: at 2.8 s per turn, a clock of 2.9 goes on from 0.1.
  if (turnClock_ >= BattleGame::kTurnInterval && !isProcessingTurn_) {
    turnClock_ -= BattleGame::kTurnInterval;
    startTurn();
  }
}

void TurnPlayback::startTurn() {
  app::startUnawaited(_processNextTurn());
}

void TurnPlayback::countEntitiesDown(bool actorSide, long long turn) {
  BattleGame& g = scene_;
  // Several entries may share a turn number; only the first of them counts entities down. Since
  // lastEntityTurn_ starts at 0, an entry of turn 0 counts nothing.
  if (turn <= lastEntityTurn_) return;
  lastEntityTurn_ = int(turn);
  for (auto* e : g.deployedEntities)
    if (e->ownerIsLeft() == actorSide) {
      --e->turnsLeft;
      if (e->turnsLeft < 1) e->_removeSelf();
    }
  // Expired flyers have to be counted before the erase below drops them from the list.
  int expiredFlying = 0;
  for (auto* e : g.deployedEntities)
    if (e->turnsLeft < 1 && e->movementType() == DeployedMovementType::flying) ++expiredFlying;
  std::erase_if(g.deployedEntities, [](auto* e) { return e->turnsLeft < 1; });
  g.flyingEntityCount_ = std::clamp(g.flyingEntityCount_ - expiredFlying, 0, 99);
  // Tested on each counted turn, whether or not a flyer expired in it.
  if (g.flyingEntityCount_ == 0 && g.setup_.audio) g.setup_.audio->stopDroneLoop();
}

QCoro::Task<> TurnPlayback::_processNextTurn() {
  BattleGame& g = scene_;
  if (isProcessingTurn_ || g.battleEnded_) co_return;
  // A flushed stage takes this slot without using up a log entry. Raising the clock to at least
  // 1.4 brings the next try after 1.4 s or less of the 2.8 s interval.
  if (g.flushOvergrowthStage()) {
    turnClock_ = std::max(turnClock_, 1.4);
    co_return;
  }
  isProcessingTurn_ = true;
  Component::Ref<BattleGame> self(&g);
  // Its destructor ends the turn on each way out below, an early co_return or an exception alike;
  // otherwise isProcessingTurn_ would stay true and no further turn would start.
  struct Finish {
    TurnPlayback* p;
    Component::Ref<BattleGame> scene;
    ~Finish() {
      // A turn that ends inside the scene's teardown finds this playback freed with the scene.
      if (!scene) return;
      p->scene_.endOvergrowthRing();
      p->isProcessingTurn_ = false;
    }
  };
  // Made in place: a temporary Finish would end the turn (its destructor) before it began.
  auto finish = std::make_unique<Finish>(this, self);

  if (!g.setup_.result || logIndex_ >= g.setup_.result->logs.size()) {
    if (!g.killingBlowImpacted_) {
      auto either = std::make_shared<Completion>();
      auto done = g.killingBlowCompleter_.wait();
      // The timer shares ownership of the completion and checks the scene, so a late firing
      // touches nothing freed. It is cancelled below when the blow ends the wait first.
      const auto id = g.wallTimers().start(std::chrono::milliseconds(1500), [self, either] {
        if (self) either->complete();
      });
      // The killing blow may land during the wait and end it at once.
      g.killingBlowWaiter_ = either;
      co_await either->wait();
      if (!self) co_return;
      g.wallTimers().cancel(id);
      g.killingBlowWaiter_.reset();
    }
    // Checked again because the battle may have ended by another path during the wait.
    if (g.isMounted() && !g.battleEnded_) g._endBattle();
    co_return;
  }
  FighterComponent* left = g.p1_.get();
  FighterComponent* right = g.p2_.get();
  // Returning before logIndex_ moves leaves the entry to be tried again next turn.
  if (!left || !right) co_return;
  const BattleLog& log = g.setup_.result->logs[logIndex_];
  // Moved on before anything plays, so an entry whose ability throws is not repeated. The log
  // reference points into the scene's result and is valid only while the scene lives.
  ++logIndex_;
  g.turnsLeftNotifier.setValue(g.setup_.result->maxTurns - log.turn);
  logInfo(QStringLiteral("Turn %1: %2 | isDodge=%3, isDefend=%4")
              .arg(log.turn)
              .arg(q(log.message))
              .arg(log.isDodge ? "true" : "false")
              .arg(log.isDefend ? "true" : "false"));

  countEntitiesDown(left->fighter && log.fighterId == left->fighter->id, log.turn);
  g.currentLogNotifier.setValue(log);
  FighterComponent* actor = g.actorOf(log);
  FighterComponent* target = g.otherOf(actor);
  g.noteLogStatuses(log, actor, target);
  g.noteOvergrowth(log, actor, target);
  // The number passed is the energy of the side that is not acting.
  fx::onAetherWaveBLog(g, log, target,
                       int(actor == left ? g.p2EnergyNotifier.value() : g.p1EnergyNotifier.value()),
                       actor);

  auto* a = g.setup_.audio;
  if (fx::isAetherWaveBFieldTick(log)) {
    g.applyTurnResultState(log, actor, target);
    co_return;
  }
  if (log.comboFxId && log.comboStep && *log.comboStep == 0) {
    bool replaced = false;
    co_await g.playComboIntro(log, actor, &replaced);
    if (!self) co_return;
    // A full extra interval makes the next entry due as soon as this turn finishes.
    if (replaced) turnClock_ += BattleGame::kTurnInterval;
    co_return;
  }
  if (log.isCooldownSkip) {
    g.showCharacterText(actor, BattleTextLanguage::word(q(log.actionName)));
    g.showCharacterText(
        actor, BattleTextLanguage::word(QStringLiteral("cooldown"), textcolors::grey, 0.1));
    g.showLostTurnRegen(log, actor);
    co_return;
  }
  if (log.actionName == "Stunned") {
    g.showCharacterText(actor,
                        BattleTextLanguage::word(QStringLiteral("stunned"), textcolors::grey));
    g.showCharacterText(
        actor, BattleTextLanguage::word(QStringLiteral("lost turn"), textcolors::grey, 0.1));
    g.showLostTurnRegen(log, actor);
    co_return;
  }
  if (!log.success) {
    if (a) a->playSfx(QStringLiteral("exhausted.mp3"), 0.6);
    g.showNoEnergyText(actor, q(log.actionName), log.missingEnergy);
    logInfo(QStringLiteral("Action Failed: %1").arg(q(log.message)));
    g.showLostTurnRegen(log, actor);
    g.setEnergiesFrom(log);
    co_return;
  }
  if (log.isDefend) {
    // The outcome below shows the block of an attack; this path adds only what it lacks,
    // so a defended attack shows its block once.
    actor->playAttackAnimation();
    // resolveTurnResult reports a block only for attack and zone entries, so for other types the
    // block is shown here.
    if (log.actionType != ActionType::attack && log.actionType != ActionType::zone) {
      target->playBlockAnimation();
      g.showBlockEffect(target, log.damageDealt, g.elementOfAction(q(log.actionName)));
      g._triggerCameraShake(0.3);
    }
    if (a) a->playSfxScaled(QStringLiteral("combat_block.mp3"), 1.0);
    g.applyTurnResultState(log, actor, target);
    co_return;
  }

  Component::Ref<AbilityComponent> ability;
  // Set once the playback has applied the entry; the error path must not apply it again.
  std::shared_ptr<bool> applied;
  // Kept for after the handler, because C++ forbids co_await inside a catch block.
  std::optional<app::ErrorInfo> failure;
  try {
    auto made = g.effectManager().createAbility(log, actor, target);
    // Taken before the ability is moved into the scene; being shared, the flag can still be read
    // once the ability is gone.
    applied = made->appliedFlag();
    ability = g.add(std::move(made));
    logInfo(QStringLiteral("Executing %1 for %2")
                .arg(ability->kindName(), printableForLog(log.actionName)));
    const BattleGame::CastSound sound = g.castSoundFor(log, actor);
    if (sound.file) {
      if (const BattleAction* resolved = g._resolveActionByName(actor, q(log.actionName)))
        g.playAbilitySlotSfx(q(resolved->id), QStringLiteral("cast"), *sound.file, sound.volume);
      else if (a)
        a->playSfx(*sound.file, sound.volume);
    }
    co_await ability->play();
    if (!self) co_return;
    // The ability may have left the scene while playing, so the reference is looked up anew after
    // each wait.
    if (auto* ab = ability.get()) co_await ab->end();
    if (!self) co_return;
    if (auto* ab = ability.get(); ab && ab->parent()) ab->removeFromParent();
  } catch (const std::exception& e) {
    failure = app::describeError(e);
  }
  if (!failure || !self) co_return;
  app::Debug::error(QStringLiteral("Error executing ability for %1: %2")
                        .arg(printableForLog(log.actionName), failure->text),
                    failure);
  // A failed ability still closes its letterbox and zoom and leaves the scene.
  if (auto* ab = ability.get()) {
    bool closed = true;
    // An exception from this second end() is swallowed so that the removal and the outcome below
    // still happen.
    try {
      co_await ab->end();
    } catch (const std::exception&) {
      closed = false;
    }
    (void)closed;
    if (!self) co_return;
    if (auto* still = ability.get()) still->removeFromParent();
  }
  // applied is null when creating the ability threw; the entry's outcome then still has to reach
  // the fighters.
  if (!applied || !*applied) g.applyTurnResultState(log, actor, target);
}

}  // namespace grivvet::game
