// The roster, a battle with its rewards, and the loadout edits that can go wrong, each ending with
// the local fighter equal to the server's.

#include "standin_session.h"

#include "protocol/fighter_update_response.h"
#include "protocol/serializer.h"

using namespace grivvet;
using namespace grivvet::app;
using namespace grivvet::app::testing;

namespace {

class GameFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    api = device.startService(standin);
    // Recruiting and loading need a signed-in account, so this has to finish before a test body
    // starts.
    QCoro::waitFor(api->initAccount());
    ASSERT_TRUE(api->currentAccount().has_value());
    controller = std::make_shared<GameController>([this] { return api; }, device.preferences);
  }

  // Throws because the ASSERT macros work only in functions that return void.
  Fighter recruit(const std::string& name, Species species) {
    auto f = QCoro::waitFor(api->recruitCharacter(name, species));
    if (!f) throw std::runtime_error("recruit failed");
    return *f;
  }

  void loadWithOneFighter() {
    recruit("Ash", Species::fox);
    QCoro::waitFor(controller->loadMyFighter());
    ASSERT_TRUE(controller->state().activeFighter.has_value());
  }

  // Needs a loaded fighter. The reference points into the controller's state, so a test that wants
  // the values from before an edit must take a copy.
  const Fighter& active() const { return *controller->state().activeFighter; }

  // The server's copy of the active fighter equals the local one, and the roster entry too.
  void expectConvergedWithServer() {
    const std::string id = active().id;
    const auto server = QCoro::waitFor(api->login(id));
    ASSERT_TRUE(server.has_value());
    // Comparing the dumps covers every field that is written, without a list of fields to keep up
    // to date.
    EXPECT_EQ(active().toJson().dump(), server->toJson().dump());
    for (const auto& f : controller->state().roster)
      if (f.id == id) {
        EXPECT_EQ(f.toJson().dump(), server->toJson().dump());
      }
  }

  // Builds a well-formed answer that reports failure. With an empty text the error field stays
  // unset, which is the empty case below.
  std::string refusal(const std::string& error, bool withFighter = false) {
    protocol::FighterUpdateResponse r;
    r.success = false;
    if (!error.empty()) r.error = error;
    (void)withFighter;
    return protocol::Protocol::encode(r);
  }

  // Returns null for an empty loop slot, which tests also use to show that an ability has left it.
  ActionPtr loopAbility(std::int64_t index) const {
    for (const auto& s : active().slots)
      if (s.slotType == SlotType::loop && s.slotIndex == index) return s.action;
    return nullptr;
  }

  // Members are destroyed in reverse order, so the fixture lets go of the controller and the
  // service before the device and the server they work with.
  Standin standin;
  Device device;
  std::shared_ptr<ApiService> api;
  std::shared_ptr<GameController> controller;
};

}  // namespace

TEST_F(GameFlow, LoadsTheRosterAndHonoursDeletedAndLastSelectedFighters) {
  const Fighter a = recruit("Ash", Species::fox);
  const Fighter b = recruit("Birch", Species::owl);
  const Fighter c = recruit("Cinder", Species::salamander);
  // Both preferences are written before loading, because loadMyFighter applies them: Cinder is
  // dropped from the three recruits, and Birch becomes active although it was not recruited first.
  device.preferences->setStringList("deleted_fighter_ids", {QString::fromStdString(c.id)});
  device.preferences->setString("last_selected_fighter_id", QString::fromStdString(b.id));
  QCoro::waitFor(controller->loadMyFighter());
  const auto& s = controller->state();
  ASSERT_EQ(s.roster.size(), 2u);
  EXPECT_FALSE(s.isFirstRun);
  EXPECT_EQ(s.activeFighter->id, b.id);
  for (const auto& f : s.roster) EXPECT_NE(f.id, c.id);
  (void)a;
}

TEST_F(GameFlow, ABattleWithItsRewardClaimedEndsAsTheServerKeepsTheFighter) {
  loadWithOneFighter();
  const Fighter before = active();
  std::optional<BattleStart> start;
  // Battles go on until one is won (a won battle offers rewards).
  for (int i = 0; i < 12 && !(start && start->outcome->isVictory); ++i)
    start = QCoro::waitFor(api->startBattle(active()));
  ASSERT_TRUE(start.has_value());
  ASSERT_TRUE(start->outcome->isVictory) << "no battle won in 12";
  ASSERT_FALSE(start->outcome->itemRewards.empty());
  controller->setOpponent(*start->enemy);
  controller->setPendingOutcome(*start->outcome);
  EXPECT_TRUE(controller->state().pendingOutcome.has_value());

  // Clears the pending outcome and updates the fighter before any server answer, so the checks
  // that follow need no waiting.
  controller->applyBattleResults(
      *start->outcome, {.rewardIndex = 0, .selectedReward = start->outcome->itemRewards[0]});
  EXPECT_FALSE(controller->state().pendingOutcome.has_value());
  // Locally at once: experience (level-ups at level x 100) and gold.
  EXPECT_GE(active().gold, before.gold + start->outcome->goldReward);
  // Then the claim, a new sign-in run and the reloaded roster from the server.
  ASSERT_TRUE(spinUntil([&] {
    const auto r = standin.routes();
    return std::find(r.begin(), r.end(), "battle.claim") != r.end() &&
           r.back() == "fighter.getFightersByAccountId";
  }));
  // A request seen by the server does not mean its answer has been applied here, hence the second
  // wait.
  ASSERT_TRUE(spinUntil([&] { return !controller->state().roster.empty(); }));
  expectConvergedWithServer();
}

TEST_F(GameFlow, ARefusedEditIsReplacedByTheServersFighter) {
  loadWithOneFighter();
  const ActionPtr first = loopAbility(0);
  ASSERT_TRUE(first);
  // The transport succeeds with status 200 while the body says no, so the refusal has to be read
  // from the answer itself.
  standin.can("fighter.characterUpdate", 200, refusal("invalid_loop_slot"));
  QCoro::waitFor(controller->removeActionFromLoop(active(), first, 3));
  EXPECT_EQ(controller->state().lastErrorMessage, std::optional<std::string>("invalid_loop_slot"));
  expectConvergedWithServer();
  // The optimistic removal was undone: the same ability is back in loop slot 0.
  EXPECT_TRUE(loopAbility(0) && loopAbility(0)->id == first->id);
}

TEST_F(GameFlow, FailedAndEmptyAnswersEndWithTheServersFighter) {
  loadWithOneFighter();
  struct Case {
    const char* name;
    int status;
    std::string body;
  };
  // One case fails at the HTTP level with a body that is no valid answer; the other is a refusal
  // with neither an error text nor a fighter to fall back on.
  for (const Case& c : {Case{"failure", 500, "boom"}, Case{"empty", 200, refusal("")}}) {
    SCOPED_TRACE(c.name);
    standin.can("fighter.characterUpdate", c.status, c.body);
    // Looking up loop slot 0 again in the second round relies on the first round having restored
    // it.
    QCoro::waitFor(controller->removeActionFromLoop(active(), loopAbility(0), std::nullopt));
    expectConvergedWithServer();
  }
}

TEST_F(GameFlow, EditsQueuedBehindAFailedOneAreDroppedNotSent) {
  loadWithOneFighter();
  const ActionPtr a = loopAbility(0);
  const ActionPtr b = loopAbility(1);
  standin.can("fighter.characterUpdate", 500, "boom");
  // Both edits start before either is waited for, so the second is queued while the first is still
  // open.
  auto e1 = controller->removeActionFromLoop(active(), a, 0);
  auto e2 = controller->removeActionFromLoop(active(), b, 1);  // built on e1's local result
  QCoro::waitFor(std::move(e1));
  QCoro::waitFor(std::move(e2));
  const auto routes = standin.routes();
  // One request means the second edit was dropped. Sent on its own, it would have carried the
  // removal that the server had just failed to make.
  EXPECT_EQ(std::count(routes.begin(), routes.end(), "fighter.characterUpdate"), 1);
  expectConvergedWithServer();
}

TEST_F(GameFlow, AnAnswerArrivingAfterANewerEditDoesNotUndoIt) {
  loadWithOneFighter();
  const ActionPtr a = loopAbility(0);
  // This answer will show the ability in inventory slot 5, while the local fighter already has it
  // in slot 9. Applying the answer as it stands would move it back.
  auto e1 = controller->removeActionFromLoop(active(), a, 5);
  auto e2 = controller->reorderInventory(active(), 5, 9);  // made before e1's answer arrives
  // The ability moved twice, but was neither lost nor duplicated.
  EXPECT_EQ(controller->state().activeFighter->slots.size(), 2u);
  QCoro::waitFor(std::move(e1));
  QCoro::waitFor(std::move(e2));
  bool atNine = false;
  for (const auto& s : active().slots)
    atNine |= s.slotType == SlotType::inventory && s.slotIndex == 9;
  EXPECT_TRUE(atNine);
  expectConvergedWithServer();
}

TEST_F(GameFlow, EditsDuringACombineAreRefusedLocally) {
  loadWithOneFighter();
  const Fighter f = active();
  // Not waited for yet, so the server edit counts as in progress when the removal below is tried.
  auto combine = controller->combineAbilities(f, 0, SlotType::loop, 0);
  ConsoleCapture console;
  QCoro::waitFor(controller->removeActionFromLoop(active(), loopAbility(1), std::nullopt));
  EXPECT_TRUE(console.contains("_optimisticUpdate: skipped (server edit in progress)"));
  const auto message = QCoro::waitFor(std::move(combine));
  // A returned value is the reason for failure; an empty one would mean success.
  EXPECT_TRUE(message.has_value());  // nothing in the inventory to combine with
  expectConvergedWithServer();
  // Once the combine is over, edits go through again.
  QCoro::waitFor(controller->removeActionFromLoop(active(), loopAbility(1), std::nullopt));
  expectConvergedWithServer();
  // The same call that was skipped earlier has now emptied the slot.
  EXPECT_EQ(loopAbility(1), nullptr);
}

TEST_F(GameFlow, APaidRenameBetweenEditsKeepsEveryAcceptedChange) {
  loadWithOneFighter();
  // Gold to pay the server's price of a rename with.
  for (int i = 0; i < 20 && active().gold < 50; ++i) {
    // The battle goes through the service and not the controller, so the gold it earns shows up
    // locally only after the refresh.
    QCoro::waitFor(api->startBattle(active()));
    QCoro::waitFor(controller->refreshActiveFighter());
  }
  ASSERT_GE(active().gold, 50);
  const ActionPtr a = loopAbility(0);
  // Three changes overlap here: the first edit is accepted, the rename waits for the server, and
  // the second edit comes too early.
  auto e1 = controller->removeActionFromLoop(active(), a, 4);
  auto rename = controller->updateFighterName(active().id, "Renamed", 50);
  auto e2 = controller->reorderInventory(active(), 4, 7);  // refused while the rename is pending
  QCoro::waitFor(std::move(e1));
  // No value means the rename went through.
  EXPECT_FALSE(QCoro::waitFor(std::move(rename)).has_value());
  QCoro::waitFor(std::move(e2));
  // Repeats the refused move now that nothing is pending. It starts from slot 4, so it also
  // depends on the first edit having survived the rename.
  QCoro::waitFor(controller->reorderInventory(active(), 4, 7));
  EXPECT_EQ(active().name, "Renamed");
  bool atSeven = false;
  for (const auto& s : active().slots)
    atSeven |= s.slotType == SlotType::inventory && s.slotIndex == 7;
  EXPECT_TRUE(atSeven);
  expectConvergedWithServer();
}

TEST_F(GameFlow, DeletingTheActiveFighterHidesItOnThisDevice) {
  const Fighter a = recruit("Ash", Species::fox);
  const Fighter b = recruit("Birch", Species::owl);
  QCoro::waitFor(controller->loadMyFighter());
  // A copy is needed, as deleting makes another fighter the active one.
  const Fighter victim = active();
  QCoro::waitFor(controller->deleteFighter(victim));
  ASSERT_EQ(controller->state().roster.size(), 1u);
  EXPECT_NE(active().id, victim.id);
  EXPECT_TRUE(device.preferences->getStringList("deleted_fighter_ids")
                  ->contains(QString::fromStdString(victim.id)));
  // The roster is fetched anew, and the id stored in the preferences has to keep the deleted
  // fighter out of it.
  QCoro::waitFor(controller->loadMyFighter());
  EXPECT_EQ(controller->state().roster.size(), 1u);
  (void)a;
  (void)b;
}
