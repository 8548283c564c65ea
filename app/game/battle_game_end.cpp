/*
 * Closes a battle once its log is used up and a fighter is down. A killing blow is signalled once,
 * a short delayed check confirms the end, and the ending then stops sound, hazards and vines
 * before posing the fighters and showing the knock-out text. Two game seconds later the victory
 * overlay clears the foreground and leads on to the victory screen or, in a replay, the exit
 * callback. The chest methods put a chest in the loser's place, and the ratio methods turn world
 * positions into fractions of the view.
 */
#include "battle_game.h"

#include <algorithm>

#include "battle_chest.h"
#include "battle_scene_support.h"
#include "components/deployed_entity_component.h"
#include "components/fighter_component.h"
#include "engine/overlays.h"
#include "fx/character/character_fx.h"
#include "fx/fire/overgrowth_flame_ring.h"
#include "fx/impacts/status_zones.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/poison/poison_fx.h"
#include "scene_visuals.h"

namespace grivvet::game {

using namespace scene;

// --- End of battle ------------------------------------------------------------------

void BattleGame::_markKillingBlowImpacted() {
  // Tick, strike and reflected damage can each report a knock-out; the flag lets only the first
  // one complete the completer.
  if (killingBlowImpacted_) return;
  killingBlowImpacted_ = true;
  killingBlowCompleter_.complete();
  if (auto w = killingBlowWaiter_) w->complete();
}

void BattleGame::_maybeEndBattleAfterKillingBlow() {
  // An unplayed log entry keeps the battle open even at zero health, because a rebirth may still
  // follow the fall.
  auto holds = [this] {
    if (battleEnded_ || !isMounted() || !setup_.result || !p1_ || !p2_) return false;
    return logIndex() >= setup_.result->logs.size() &&
           (setup_.p1Fighter->currentHealth < 1 || setup_.p2Fighter->currentHealth < 1);
  };
  if (!holds()) return;
  // The test runs again when the delay is over, since the scene may have been unmounted or health
  // restored in between.
  addGameDelayed(0.025, [this, holds] {
    if (holds()) _endBattle();
  });
}

FighterComponent* BattleGame::winner() const {
  // Without a result, or with an id other than p1's, the right side counts as the winner; loser()
  // uses the same test, so the two stay opposite.
  const bool leftWon =
      setup_.result && setup_.p1Fighter && setup_.result->winnerId == setup_.p1Fighter->id;
  return leftWon ? p1_.get() : p2_.get();
}

FighterComponent* BattleGame::loser() const {
  const bool leftWon =
      setup_.result && setup_.p1Fighter && setup_.result->winnerId == setup_.p1Fighter->id;
  return leftWon ? p2_.get() : p1_.get();
}

void BattleGame::_endBattle() {
  if (battleEnded_) return;
  // Raised before the rest, so that a second pending check finds it and returns; update() also
  // stops the playback on it.
  battleEnded_ = true;
  ++endBattleCount_;
  if (auto* v = overgrowthVines_.get()) v->removeFromParent();
  overgrowthVines_ = nullptr;
  if (auto* r = overgrowthRing_.get()) r->removeFromParent();
  overgrowthRing_ = nullptr;
  // Zones that tick damage would go on counting on a fighter the log has finished with; a
  // preview without a log keeps its zones.
  if (setup_.result) {
    removeChildrenOfType<IgniteZone>();
    removeChildrenOfType<PoisonCloud>();
    removeChildrenOfType<fx::SporeCloudZone>();
  }
  if (auto* a = setup_.audio) {
    a->stopAmbient();
    a->stopDroneLoop();
  }
  auto hpText = [](const std::shared_ptr<Fighter>& f) {
    return f ? QString::number(f->currentHealth) : QStringLiteral("null");
  };
  logInfo(
      QStringLiteral(
          "BATTLE END: p1=%1 hp=%2, p2=%3 hp=%4, winnerId=%5, totalLogs=%6, lastLogIndex=%7")
          .arg(setup_.p1Fighter ? q(setup_.p1Fighter->name) : QStringLiteral("null"))
          .arg(hpText(setup_.p1Fighter))
          .arg(setup_.p2Fighter ? q(setup_.p2Fighter->name) : QStringLiteral("null"))
          .arg(hpText(setup_.p2Fighter))
          .arg(setup_.result ? q(setup_.result->winnerId) : QStringLiteral("null"))
          .arg(setup_.result ? QString::number(setup_.result->logs.size()) : QStringLiteral("null"))
          .arg(logIndex()));
  _triggerCameraShake(2);
  if (auto* a = setup_.audio) {
    a->playSfxScaled(QStringLiteral("combat_ko.mp3"), 1.0);
    a->playSfx(QStringLiteral("announcer_ko.mp3"), 0.8);
  }
  auto* left = p1_.get();
  auto* right = p2_.get();
  // With both fighters below 1 health the left one is tested first and takes the fall.
  if (left && right) {
    // A knocked-out fighter loses; when both stand (a time-out) the result names the winner.
    FighterComponent* down = setup_.p1Fighter->currentHealth < 1   ? left
                             : setup_.p2Fighter->currentHealth < 1 ? right
                                                                   : loser();
    down->playLoseAnimation();
    (down == left ? right : left)->playWinAnimation();
    if (auto* a = setup_.audio) a->playSfx(QStringLiteral("defeat_collapse.mp3"), 0.7);
  }
  spawnKoText(*this, QPointF(viewWidth_ / 2, viewHeight_ / 2));
  addGameDelayed(2.0, [this] {
    for (const auto& c : children()) {
      if (auto* t = dynamic_cast<BitmapTextComponent*>(c.get());
          t && t->text() == QLatin1String("K.O.")) {
        t->removeFromParent();
        continue;
      }
      // The text can also sit one level down, in a positioned wrapper; the wrapper then goes as a
      // whole.
      if (dynamic_cast<PositionComponent*>(c.get()))
        for (const auto& inner : c->children())
          if (auto* t = dynamic_cast<BitmapTextComponent*>(inner.get());
              t && t->text() == QLatin1String("K.O.")) {
            c->removeFromParent();
            break;
          }
    }
    showVictoryOverlay();
  });
}

void BattleGame::showVictoryOverlay() {
  const bool leftWon = winner() == p1_.get();
  if (leftWon) {
    if (auto* l = p1_.get()) l->setOpacity(0);
    if (auto* r = p2_.get()) r->playLoseAnimation();
  } else {
    if (auto* l = p1_.get()) l->playLoseAnimation();
    if (auto* r = p2_.get()) r->playWinAnimation();
  }
  overlays().clear();
  // Priorities of 20 and above are cleared from the stage, except for the chest itself.
  for (const auto& c : children())
    if (auto* pc = dynamic_cast<PositionComponent*>(c.get());
        pc && pc->priority() > 19 && pc != chest_->chest())
      pc->removeFromParent();
  if (setup_.isReplay) {
    if (setup_.onExit) setup_.onExit();
  } else {
    overlays().add(QStringLiteral("victory"));
  }
  if (onVictoryShown) onVictoryShown();
}

void BattleGame::swapEnemyWithChest() {
  // What the loser deployed leaves with it: the chest stands alone where the loser stood.
  if (FighterComponent* gone = loser()) {
    const bool loserIsP1 = gone == p1View();
    const auto entities = deployedEntities;  // leaving edits the list
    for (DeployedEntityComponent* e : entities)
      if (e->ownerIsP1() == loserIsP1) e->_removeSelf();
  }
  chest_->dropOnto(loser());
}

void BattleGame::openChest() {
  chest_->open();
}

// Takes the offset from the camera centre, scales it by the zoom, adds half the view and divides
// by its size. With zoom 1, the camera at x 400 and a view 800 wide, x 600 gives (200 + 400) / 800
// = 0.75.
QPointF BattleGame::worldToScreenRatio(QPointF point) const {
  const double zoom = camera().zoom();
  const QPointF C = camera().position();
  const QSizeF v = camera().viewportSize();
  // The negated comparison catches a NaN size as well as zero and answers with the centre.
  if (!(v.width() > 0) || !(v.height() > 0)) return {0.5, 0.5};
  return {std::clamp(((point.x() - C.x()) * zoom + v.width() / 2) / v.width(), 0.0, 1.0),
          std::clamp(((point.y() - C.y()) * zoom + v.height() / 2) / v.height(), 0.0, 1.0)};
}

QPointF BattleGame::getChestRatio() const {
  if (auto* c = chest_->chest())
    return worldToScreenRatio(QPointF(c->x(), c->y() - 0.6 * c->height()));
  // Until there is a chest, the loser's spot stands in, raised by 60 % of a nominal fighter
  // height: 146.4 units in a view 1000 high.
  FighterComponent* l = loser();
  if (!l) return {0.5, 0.7};
  return worldToScreenRatio(QPointF(l->x(), l->y() - 0.6 * 0.244 * viewHeight_));
}

double BattleGame::getWinnerXRatio() const {
  FighterComponent* w = winner();
  return w ? worldToScreenRatio(w->position().value()).x() : 0.5;
}

}  // namespace grivvet::game
