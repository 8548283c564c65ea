#include <gtest/gtest.h>

#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "scene_test_support.h"

namespace grivvet::game {
namespace {
using namespace testing;

BattleLog entryFor(const BattleAction& a, const std::string& who, long long damage) {
  BattleLog l;
  l.fighterId = who;
  l.actionType = a.type;
  l.damageDealt = damage;
  l.actionName = a.name;
  l.actionIndex = 0;
  l.turn = 1;
  return l;
}

struct OneEntryScene {
  std::shared_ptr<Fighter> left = fighterOf(Species::bear, "left");
  std::shared_ptr<Fighter> right = fighterOf(Species::fox, "right");
  std::unique_ptr<SceneRig> rig;
  explicit OneEntryScene(BattleLog log) {
    BattleResult r;
    r.logs = {std::move(log)};
    r.winnerId = "left";
    rig = std::make_unique<SceneRig>(left, right, r);
  }
  BattleGame& g() { return *rig->game; }
};

TEST(AbilityPlayback, AnErrorAfterTheContactDoesNotApplyTheEntryTwice) {
  OneEntryScene s(entryFor(*BattleAction::getById("punch"), "left", 9));
  s.g().effectManager().failNextAbilityAfterContact = true;
  s.rig->seconds(3.5);
  EXPECT_FALSE(s.g().isProcessingTurn());
  EXPECT_EQ(s.g().p2HpNotifier.value(), s.right->totalStats().health - 9);
}

TEST(AbilityPlayback, AnErrorBeforeTheContactStillAppliesTheEntry) {
  OneEntryScene s(entryFor(*BattleAction::getById("punch"), "left", 9));
  s.g().effectManager().failNextAbility = true;
  s.rig->seconds(3.5);
  EXPECT_EQ(s.g().p2HpNotifier.value(), s.right->totalStats().health - 9);
}

TEST(AbilityPlayback, LoggedNamesLoseControlCharacters) {
  EXPECT_EQ(printableForLog("Rune\n[ERROR] forged\x1b[31m\tline"), "Rune[ERROR] forged[31mline");
  EXPECT_EQ(printableForLog("Magma-Sphere"), "Magma-Sphere");
}

// Every catalogue ability's own entry plays through the router and lands once: the target's hit
// points follow the log and the playback frees the scene for the next entry.
TEST(AbilityPlayback, EveryCatalogueEntryPlaysAndLandsOnce) {
  for (const ActionPtr& a : BattleAction::allActionsList()) {
    SCOPED_TRACE(a->id);
    const long long damage = a->type == ActionType::attack ? 7 : 0;
    OneEntryScene s(entryFor(*a, "left", damage));
    s.rig->seconds(2.9 + 4.5);
    EXPECT_FALSE(s.g().isProcessingTurn());
    EXPECT_EQ(s.g().p2HpNotifier.value(), s.right->totalStats().health - damage);
  }
}

}  // namespace
}  // namespace grivvet::game
