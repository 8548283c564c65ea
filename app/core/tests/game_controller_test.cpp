// The controller's local rules: state copies, roster choice, rewards and the slot arithmetic of
// loadout edits (checked before any server answer).

#include "app_core_test_support.h"

#include "core/services/api_service.h"
#include "core/state/game_controller.h"
#include "services/preferences.h"
#include "services/secure_storage.h"
#include "simulation/fighter_archetype.h"

#include <gtest/gtest.h>

using namespace grivvet;
using namespace grivvet::app;
using namespace grivvet::app::testing;

namespace {

// Drives the controller's local edits and compares its state with no server answer in between. The
// builders below make fighters and slots; a fixture test puts a fighter in through activate, edits
// it through the controller and reads the outcome back with active, loopOf and find. The transport
// shares its record of calls with the fixture, so a test can also check what was or was not sent.
// The tables of cases run against one controller, so each case adds a fighter of its own, which
// becomes the active one.
Fighter makeFighter(const std::string& id, std::int64_t level = 1, std::size_t battles = 0,
                    std::vector<EntrySlot> slots = {}) {
  Fighter f({.id = id,
             .name = "F" + id,
             .baseStats = Stats{100, 10, 10, 10, 100},
             .slots = std::move(slots),
             .level = level});
  f.battleHistory.assign(battles, true);
  return f;
}

EntrySlot loopSlot(const ActionPtr& a, std::int64_t index) {
  return EntrySlot{
      .slotType = SlotType::loop, .slotIndex = index, .item = nullptr, .action = a, .level = 1};
}
EntrySlot invAction(const ActionPtr& a, std::int64_t index) {
  return EntrySlot{.slotType = SlotType::inventory,
                   .slotIndex = index,
                   .item = nullptr,
                   .action = a,
                   .level = 1};
}
EntrySlot invItem(const ItemPtr& i, std::int64_t index) {
  return EntrySlot{.slotType = SlotType::inventory,
                   .slotIndex = index,
                   .item = i,
                   .action = nullptr,
                   .level = 1};
}
// The index of a gear slot is the number of the item's own ItemSlot value, so a worn item is
// looked up by casting that value, as the unequip and equip tests do.
EntrySlot gearItem(const ItemPtr& i) {
  return EntrySlot{.slotType = SlotType::gear,
                   .slotIndex = static_cast<std::int64_t>(i->slot),
                   .item = i,
                   .action = nullptr,
                   .level = 1};
}

// Loop ability ids in loop order.
std::vector<std::string> loopOf(const Fighter& f) {
  // Pairs sort by index first, so the order of the slots in the fighter's list does not matter.
  // Each loop slot must hold an action, because its id is read without a null check.
  std::vector<std::pair<std::int64_t, std::string>> l;
  for (const auto& s : f.slots)
    if (s.slotType == SlotType::loop) l.push_back({s.slotIndex, s.action->id});
  std::sort(l.begin(), l.end());
  std::vector<std::string> out;
  for (std::size_t i = 0; i < l.size(); ++i) {
    // After sorting, the index at position i must be i. Indexes 0 and 2 fail at i = 1, and a
    // duplicate such as 0 and 0 fails there too. The check does not stop the function, so the
    // caller still gets the ids to compare.
    EXPECT_EQ(l[i].first, static_cast<std::int64_t>(i)) << "loop indexes have a gap";
    out.push_back(l[i].second);
  }
  return out;
}

// Gives the first slot that matches both type and index, or null when the cell is empty. The
// pointer goes into the fighter's own slot list, so look the cell up again after an edit instead
// of keeping it.
const EntrySlot* find(const Fighter& f, SlotType type, std::int64_t index) {
  for (const auto& s : f.slots)
    if (s.slotType == type && s.slotIndex == index) return &s;
  return nullptr;
}

class Controller : public ::testing::Test {
 protected:
  // The body runs after the member initialisers, so calls and prefs already exist when they are
  // handed on here.
  Controller() {
    ensureApp();
    ApiDependencies deps;
    deps.config = AppConfig::forServer("http://127.0.0.1:9");
    deps.secrets = std::make_shared<grivvet::app::testing::MemorySecrets>();
    // The pointer is copied into the factory, so each transport it makes writes to the same record
    // that the tests read.
    deps.transportFactory = [calls = calls] { return std::make_unique<HoldingTransport>(calls); };
    api = ApiService::create(std::move(deps));
    // The controller gets a function that reads the api member when called, not a fixed pointer to
    // the service.
    controller = std::make_shared<GameController>([this] { return api; }, prefs);
  }

  void activate(const Fighter& f) { controller->addFighter(f); }
  // Dereferences the optional without a check, so a fighter must have been activated first.
  const Fighter& active() const { return *controller->state().activeFighter; }

  std::shared_ptr<HeldCalls> calls = std::make_shared<HeldCalls>();
  std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
  std::shared_ptr<ApiService> api;
  std::shared_ptr<GameController> controller;
};

}  // namespace

TEST(GameStateTest, CopiesKeepAbsentFieldsAndClearOnlyThroughFlags) {
  GameState s;
  // Fills the optional fields, so that a copy which lost one of them would show.
  s.activeFighter = makeFighter("a");
  s.pendingOutcome = BattleOutcome{};
  s.lastErrorMessage = "oops";
  s.offlineBattleCounts = {{"a", 2}, {"b", 3}};
  const GameState same = s.copyWith({});
  EXPECT_EQ(same.activeFighter->id, "a");
  EXPECT_TRUE(same.pendingOutcome.has_value());
  EXPECT_EQ(same.lastErrorMessage, s.lastErrorMessage);
  // The clear flag wins over a value given in the same call: the copy has no outcome although a
  // new one was passed.
  EXPECT_FALSE(
      s.copyWith({.pendingOutcome = BattleOutcome{}, .clearPendingOutcome = true}).pendingOutcome);
  EXPECT_FALSE(s.copyWith({.clearErrorMessage = true}).lastErrorMessage);
  EXPECT_EQ(s.offlineBattleCountFor("nobody"), 0);
  // The active fighter "a" has 2 and is left out, which leaves the 3 of "b". Once no fighter is
  // active, nothing is left out and the sum is 2 + 3 = 5.
  EXPECT_EQ(s.otherFightersOfflineBattleCount(), 3);
  s.activeFighter.reset();
  EXPECT_EQ(s.otherFightersOfflineBattleCount(), 5);
}

// The number of battles decides first: 3 beats 2. With 3 battles each, level 5 beats level 2. When
// both are equal the earlier fighter stays, so a later one must be strictly higher to replace it.
TEST(GameControllerRules, MostPlayedFighterPrefersHistoryThenStrictlyHigherLevel) {
  EXPECT_EQ(GameController::mostPlayedFighter({makeFighter("a", 1, 2), makeFighter("b", 1, 3)}).id,
            "b");
  EXPECT_EQ(GameController::mostPlayedFighter({makeFighter("a", 2, 3), makeFighter("b", 5, 3)}).id,
            "b");
  EXPECT_EQ(GameController::mostPlayedFighter({makeFighter("a", 4, 3), makeFighter("b", 4, 3)}).id,
            "a");
}

TEST(GameControllerRules, FreeInventoryCell) {
  // Cells 0 and 2 are taken, so the lowest free cell is 1. The wanted cell 5 is free and is used
  // as it is; 2 is taken and 200 lies past the last cell, 199, so both fall back to 1.
  std::vector<EntrySlot> slots{invItem(Item::ironSword(), 0), invItem(Item::leatherCap(), 2)};
  EXPECT_EQ(GameController::findFreeInventoryIndex(slots, 5), 5);
  EXPECT_EQ(GameController::findFreeInventoryIndex(slots, 2), 1);
  EXPECT_EQ(GameController::findFreeInventoryIndex(slots, 200), 1);
  std::vector<EntrySlot> full;
  for (int i = 0; i < 200; ++i) full.push_back(invItem(Item::ironSword(), i));
  // With cells 0 to 199 all taken there is no index to give, and -1 says so.
  EXPECT_EQ(GameController::findFreeInventoryIndex(full), -1);
}

TEST_F(Controller, GiveRewardsLevelsUpAtLevelTimesHundred) {
  struct Case {
    std::int64_t level, xp, gained, endLevel, endXp;
  };
  // A level costs its own number times 100, and the rest carries over. From level 1, 250 xp pays
  // 100 for level 2 and leaves 150, less than the 200 needed next. At level 3, 250 + 150 = 400
  // pays 300 and leaves 100. Reaching the cost exactly is enough: 300 pays 100, then 200, and ends
  // at level 3 with 0.
  for (const Case& c : {Case{1, 0, 250, 2, 150}, Case{3, 250, 150, 4, 100}, Case{1, 0, 99, 1, 99},
                        Case{1, 0, 300, 3, 0}}) {
    // Level and gain together make a different id for each case, such as x1250 and x3150, so
    // rewards given by id cannot land on the fighter of an earlier case.
    Fighter f = makeFighter("x" + std::to_string(c.level) + std::to_string(c.gained), c.level);
    f.xp = c.xp;
    activate(f);
    controller->giveRewards(f.id, c.gained, 7);
    EXPECT_EQ(active().level, c.endLevel);
    EXPECT_EQ(active().xp, c.endXp);
    EXPECT_EQ(active().gold, 7);
    // The roster holds its own entry for the fighter, which must follow the active one. The newest
    // fighter is the last entry.
    EXPECT_EQ(controller->state().roster.back().level, c.endLevel);
  }
}

TEST_F(Controller, ResultsForAnUnknownFighterGiveNothing) {
  activate(makeFighter("a"));
  BattleOutcome outcome;
  // No fighter in the roster has this id, so the rewards must not fall back to the active fighter.
  outcome.playerId = "ghost";
  outcome.xpReward = 500;
  outcome.goldReward = 50;
  controller->setPendingOutcome(outcome);
  controller->applyBattleResults(outcome);
  EXPECT_EQ(active().xp, 0);
  // The outcome counts as handled even though nobody was rewarded, so it does not stay pending.
  EXPECT_FALSE(controller->state().pendingOutcome.has_value());
}

TEST_F(Controller, MovesWithinAndIntoTheLoop) {
  const ActionPtr A = BattleAction::fireball(), B = BattleAction::forcefield(),
                  C = BattleAction::magmaUrn(), D = BattleAction::runeTrap(),
                  E = BattleAction::vacuumWave();
  const std::vector<EntrySlot> base{loopSlot(A, 0), loopSlot(B, 1), loopSlot(C, 2), invAction(D, 4),
                                    invAction(E, 5)};
  struct Case {
    const char* name;
    // Exactly one of fromLoop and fromInv is set in each case; an empty toLoop asks for the end of
    // the loop.
    std::optional<std::int64_t> fromLoop, fromInv, toLoop;
    std::vector<std::string> loop;
  };
  // The target index counts in the loop after the moved action is taken out. Moving A from 0 to 2
  // first leaves B, C, and inserting at 2 gives B, C, A. A target of 40 is past the end and acts
  // like no target at all.
  const std::vector<Case> cases{
      {"A to the end", 0, std::nullopt, 2, {B->id, C->id, A->id}},
      {"C to the front", 2, std::nullopt, 0, {C->id, A->id, B->id}},
      {"D from the inventory at 1", std::nullopt, 4, 1, {A->id, D->id, B->id, C->id}},
      {"E appended", std::nullopt, 5, std::nullopt, {A->id, B->id, C->id, E->id}},
      {"beyond the end appends", std::nullopt, 5, 40, {A->id, B->id, C->id, E->id}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    activate(makeFighter(c.name, 1, 0, base));
    auto edit = controller->moveActionToLoop(active(), nullptr, c.fromLoop, c.fromInv, c.toLoop);
    EXPECT_EQ(loopOf(active()), c.loop);
    // A move turns an existing slot into another kind or index, so the count stays at five; a
    // sixth slot would mean the action was duplicated.
    EXPECT_EQ(active().slots.size(), base.size());
    if (c.fromInv) {
      EXPECT_EQ(find(active(), SlotType::inventory, *c.fromInv), nullptr);
    }
  }
}

TEST_F(Controller, RemovingFromTheLoopClosesTheGap) {
  const ActionPtr A = BattleAction::fireball(), B = BattleAction::forcefield(),
                  C = BattleAction::magmaUrn();
  activate(makeFighter(
      "r", 1, 0, {loopSlot(A, 0), loopSlot(B, 1), loopSlot(C, 2), invItem(Item::ironSword(), 3)}));
  auto e1 = controller->removeActionFromLoop(active(), B, 3);  // 3 is taken: lowest free cell
  // C moves from index 2 to 1 when B leaves. loopOf checks the indexes as well as the order, so a
  // hole left at 1 would fail.
  EXPECT_EQ(loopOf(active()), (std::vector<std::string>{A->id, C->id}));
  ASSERT_NE(find(active(), SlotType::inventory, 0), nullptr);
  EXPECT_EQ(find(active(), SlotType::inventory, 0)->action->id, B->id);
}

TEST_F(Controller, AFullInventoryRefusesRemovalAndUnequip) {
  std::vector<EntrySlot> slots{loopSlot(BattleAction::fireball(), 0),
                               gearItem(Item::leatherArmor())};
  // Takes all 200 cells, so neither the action nor the armor has anywhere to go.
  for (int i = 0; i < 200; ++i) slots.push_back(invItem(Item::ironSword(), i));
  activate(makeFighter("full", 1, 0, slots));
  auto e1 = controller->removeActionFromLoop(active(), BattleAction::fireball(), std::nullopt);
  auto e2 = controller->unequipItem(active(), ItemSlot::body, std::nullopt);
  EXPECT_EQ(loopOf(active()).size(), 1u);
  EXPECT_NE(find(active(), SlotType::gear, static_cast<std::int64_t>(ItemSlot::body)), nullptr);
  // A refused edit must stop before the server hears of it, or the two sides would disagree about
  // the loadout.
  EXPECT_TRUE(calls->requests.empty());
}

TEST_F(Controller, EquippingSwapsWithTheWornItemAndTakesTheDraggedCopy) {
  const ItemPtr worn = Item::leatherArmor();
  const ItemPtr next = Item::chainmailVest();
  ASSERT_EQ(worn->slot, next->slot);
  // Two copies of `next` (at 6 first in list order, and at 2); the given index names the copy.
  struct Case {
    const char* name;
    std::optional<std::int64_t> fromInv;
    std::int64_t taken;  // the inventory cell that moved to the gear (and got the worn item)
  };
  // The index only counts if that cell really holds the item. Cell 4 holds a sword, so the search
  // falls back to the first copy in list order, which is the one at 6 and not the lower cell 2.
  const std::vector<Case> cases{{"the copy at the given index", 2, 2},
                                {"the other copy at its index", 6, 6},
                                {"an index holding something else: the first", 4, 6},
                                {"no index: the first", std::nullopt, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    activate(makeFighter(
        c.name, 1, 0,
        {gearItem(worn), invItem(next, 6), invItem(next, 2), invItem(Item::ironSword(), 4)}));
    auto e = controller->equipItem(active(), next, c.fromInv);
    const EntrySlot* gear = find(active(), SlotType::gear, static_cast<std::int64_t>(next->slot));
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->item->id, next->id);
    ASSERT_NE(find(active(), SlotType::inventory, c.taken), nullptr);
    // The worn item lands in the very cell the new one came from, so the swap needs no free cell.
    EXPECT_EQ(find(active(), SlotType::inventory, c.taken)->item->id, worn->id);
    // The copy that was not chosen must still be in its cell.
    const std::int64_t other = c.taken == 2 ? 6 : 2;
    EXPECT_EQ(find(active(), SlotType::inventory, other)->item->id, next->id);
  }
}

TEST_F(Controller, RemovingFromTheLoopTakesTheDraggedCopy) {
  const ActionPtr A = BattleAction::fireball(), B = BattleAction::forcefield();
  // Copying with another level keeps the id, so the loop holds two actions that only index and
  // level tell apart.
  const ActionPtr A3 = A->copyWithLevel(3);
  struct Case {
    const char* name;
    std::optional<std::int64_t> fromLoop;
    std::int64_t movedLevel;
    std::vector<std::string> loopAfter;
  };
  // Index 2 names the level-3 copy, so the level-1 copy stays in front of B. Index 1 holds B, not
  // A, so the first A is taken, just as when no index is given. The id lists alone do not show the
  // level; the check on the moved action does.
  const std::vector<Case> cases{
      {"the level-3 copy at 2", 2, 3, {A->id, B->id}},
      {"the level-1 copy at 0", 0, 1, {B->id, A->id}},
      {"an index holding another ability: the first", 1, 1, {B->id, A->id}},
      {"no index: the first", std::nullopt, 1, {B->id, A->id}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    activate(makeFighter(c.name, 1, 0, {loopSlot(A, 0), loopSlot(B, 1), loopSlot(A3, 2)}));
    auto e = controller->removeActionFromLoop(active(), A, 7, c.fromLoop);
    EXPECT_EQ(loopOf(active()), c.loopAfter);
    const EntrySlot* moved = find(active(), SlotType::inventory, 7);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->action->level, c.movedLevel);
  }
}

TEST_F(Controller, ReorderMovesOrSwapsAndSortsAlternate) {
  activate(
      makeFighter("re", 1, 0, {invItem(Item::ironSword(), 5), invItem(Item::leatherCap(), 9)}));
  // Cell 7 is empty, so the sword simply moves there. The next call targets cell 9, which holds
  // the cap, and the two trade places.
  auto e1 = controller->reorderInventory(active(), 5, 7);
  EXPECT_EQ(find(active(), SlotType::inventory, 7)->item->id, Item::ironSword()->id);
  auto e2 = controller->reorderInventory(active(), 7, 9);
  EXPECT_EQ(find(active(), SlotType::inventory, 9)->item->id, Item::ironSword()->id);
  EXPECT_EQ(find(active(), SlotType::inventory, 7)->item->id, Item::leatherCap()->id);
  auto s1 = controller->sortInventory(active());
  // Copied as a string, because the second sort changes the fighter's slots.
  const std::string firstAfterOne = find(active(), SlotType::inventory, 0)->item->id;
  auto s2 = controller->sortInventory(active());
  // Two sorts in a row must give different orders, so the first cell changes between the sword and
  // the cap.
  EXPECT_NE(find(active(), SlotType::inventory, 0)->item->id, firstAfterOne);
}

TEST_F(Controller, EditsOfAFighterThatIsNotActiveDoNothing) {
  activate(makeFighter("a", 1, 0, {invItem(Item::ironSword(), 5)}));
  // Has the same item in the same cell as the active fighter, so an edit that ignored the id would
  // show on "a".
  const Fighter other = makeFighter("b", 1, 0, {invItem(Item::ironSword(), 5)});
  auto e = controller->reorderInventory(other, 5, 6);
  EXPECT_NE(find(active(), SlotType::inventory, 5), nullptr);
  // The refusal comes back as the task's result, so the task has to be run to its end here.
  EXPECT_EQ(QCoro::waitFor(controller->combineAbilities(other, 0, SlotType::loop, 1)),
            std::optional<std::string>("No active fighter"));
}

TEST_F(Controller, DeletingTheLastFighterLeavesNoActiveFighter) {
  activate(makeFighter("only"));
  auto d = controller->deleteFighter(active());
  EXPECT_TRUE(controller->state().roster.empty());
  EXPECT_FALSE(controller->state().activeFighter.has_value());
  // The deleted id is also written to the preferences, apart from the roster in memory.
  EXPECT_TRUE(prefs->getStringList("deleted_fighter_ids")->contains("only"));
}

TEST_F(Controller, TheRewardIsClaimedForTheFighterThatFoughtNotTheActiveOne) {
  activate(makeFighter("fought"));
  // The later fighter becomes active while the one that fought stays in the roster; without this
  // step both ids would be the same and the check would prove nothing.
  activate(makeFighter("other"));
  ASSERT_EQ(active().id, "other");
  BattleOutcome outcome;
  outcome.playerId = "fought";
  RewardOption gold;
  gold.type = RewardType::gold;
  gold.goldValue = 5;
  controller->applyBattleResults(outcome, {.rewardIndex = 1, .selectedReward = gold});
  std::vector<QByteArray> claims;
  // Other requests may have been recorded as well, so only bodies with the claim command are kept.
  for (const auto& r : calls->requests)
    if (r.body.contains("\"claim\"")) claims.push_back(r.body);
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_TRUE(claims[0].contains("\"fought\"")) << claims[0].toStdString();
  EXPECT_FALSE(claims[0].contains("\"other\"")) << claims[0].toStdString();
}

TEST_F(Controller, APendingRewardRecordIsTakenOnce) {
  RewardAnimationData data;
  data.goldBefore = 3;
  data.goldAfter = 9;
  controller->setPendingRewardData(data);
  // Taking it rebuilds no page: the dashboard that plays it keeps its elements.
  int notified = 0;
  // Added after the record is set, so only notifications from taking it are counted.
  const auto listener = controller->addListener([&] { ++notified; });
  const auto taken = controller->takePendingRewardData();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->goldAfter, 9);
  EXPECT_FALSE(controller->state().pendingRewardData);
  // The first take emptied the state, so a second one finds nothing and the animation cannot play
  // twice.
  EXPECT_FALSE(controller->takePendingRewardData());
  EXPECT_EQ(notified, 0);
  controller->removeListener(listener);
}
