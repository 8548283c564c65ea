// The hub against the stand-in server, offscreen: the dashboard's fight button sends one request
// for a double tap and retries an empty answer with the same key; a claimed reward leaves the
// home page alone on the stack, plays once, and the home page still takes challenge links.

#include "client_on_standin.h"

#include "battle_preloader.h"
#include "core/offscreen_host.h"
#include "core/services/api_service.h"
#include "core/services/challenge_deep_link_service.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/ui_root.h"
#include "hub_points.h"
#include "kit/widgets/reward_highlighter.h"
#include "protocol/client.h"
#include "protocol/records.h"
#include "protocol/serializer.h"
#include "services/deep_links.h"
#include "ui/screens/home/app_home.h"
#include "ui/screens/routes.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>

#ifdef GRIVVET_STANDIN_SERVER

namespace grivvet::app {
namespace {

using namespace grivvet::app::testing;

// Where the controls stand on the 1280 by 720 page.
const QPointF kFightButton(1144, 623);
const QPointF kLeaderboardButton(1198, 217);
const QPointF kFirstBoardRow(640, 230);
const QPointF kDetailFight(640, 645);
const QPointF kIntroSkip(640, 360);
const QPointF kIntroFight(640, 620);

bool hasKey(ui::Element& element, const QString& key) {
  if (element.widget() && element.widget()->key() == ui::Key(key)) return true;
  bool found = false;
  element.visitChildren([&](ui::Element& child) { found = found || hasKey(child, key); });
  return found;
}

ui::Element* keyedIn(ui::Element& element, const QString& key) {
  if (element.widget() && element.widget()->key() == ui::Key(key)) return &element;
  ui::Element* found = nullptr;
  element.visitChildren([&](ui::Element& child) {
    if (!found) found = keyedIn(child, key);
  });
  return found;
}

class HubOnStandin : public ClientOnStandin {
 public:
  using ClientOnStandin::ClientOnStandin;

  void signInWithFighter() { signInWithOwl("Hubby"); }

  void show() {
    showFirstPage([] { return AppHome::make(); });
  }

  // The dashboard's first pop-up, the patch notes of a fresh device, closed; then `next` holds.
  void closePatchNotesUntil(const std::function<bool()>& next, int settle) {
    show();
    host.pump(1.0 / 60, 60);
    ASSERT_TRUE(pumpUntil([&] { return nav()->routes().size() == 2; }));
    host.pump(1.0 / 60, 30);
    host.tap(kPatchNotesGotIt);
    ASSERT_TRUE(pumpUntil(next));
    host.pump(1.0 / 60, settle);
  }
  void openDashboard() {
    closePatchNotesUntil([&] { return nav()->routes().size() == 1; }, 60);
  }
  // The battles fought while away, the pop-up after the patch notes.
  void openOfflineBattles() {
    closePatchNotesUntil([&] { return keyedIn(nav()->context(), "offline_claim_all"); }, 30);
  }

  // A chest as the shop buys it for the active fighter (given the gold first): its options open
  // the reward choice.
  auto buyChest() {
    const auto fighter = *container.read(gameProvider).state().activeFighter;
    standin.control("fighter", {{"fighterId", fighter.id}, {"gold", 300}});
    return QCoro::waitFor(container.read(apiProvider)->purchaseChest(fighter.id, 0));
  }

  std::vector<std::string> keysSentTo(const std::string& route) {
    std::vector<std::string> keys;
    for (const auto& r : standin.requestLog()) {
      if (r.value("route", "") != route) continue;
      const auto body = nlohmann::ordered_json::parse(r.value("body", "{}"), nullptr, false);
      keys.push_back(body.is_object() && body.contains("idempotencyKey") &&
                             body["idempotencyKey"].is_string()
                         ? body["idempotencyKey"].get<std::string>()
                         : std::string());
    }
    return keys;
  }
};

// The dashboard never waits for its battle preload, and no frame runs it: frames drawn without a
// turn of the event loop leave it for later; it then runs and ends on its own.
TEST(HubFlow, TheDashboardsBattlePreloadRunsOutsideItsFrames) {
  HubOnStandin hub;
  hub.signInWithFighter();
  const QString id =
      QString::fromStdString(hub.container.read(gameProvider).state().activeFighter->id);
  hub.show();
  hub.host.pump(1.0 / 60, 30);
  ASSERT_TRUE(hasKey(hub.nav()->context(), "dashboard_fight_button"));
  EXPECT_FALSE(game::BattlePreloader::lastReports().count(id));
  EXPECT_TRUE(hub.pumpUntil([&] { return game::BattlePreloader::lastReports().count(id) > 0; }));
}

TEST(HubFlow, FightOnTheLeaderboardTakesTheChosenOpponentIntoABattle) {
  HubOnStandin hub({"--rivals"});
  hub.signInWithFighter();
  const auto me = hub.container.read(gameProvider).state().activeFighter->id;
  const auto rows = QCoro::waitFor(
      hub.container.read(apiProvider)->client()->leaderboard.getLeaderboard("Training", me));
  ASSERT_GE(rows.size(), 2u);
  ASSERT_NE(rows[0].fighterId, me);
  hub.openDashboard();
  if (::testing::Test::HasFatalFailure()) return;
  QImage(hub.host.image()).save(QStringLiteral(GRIVVET_SOCIAL_SHOTS) + "/dashboard.png");
  hub.host.tap(kLeaderboardButton);
  ASSERT_TRUE(hub.pumpUntil([&] {
    return hub.nav()->routes().size() == 2 && hasKey(hub.nav()->context(), "board_row_1");
  }));
  hub.host.pump(1.0 / 60, 60);
  hub.standin.control("clear");
  hub.host.tap(kFirstBoardRow);
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.nav()->routes().size() == 3; }));
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.requestsTo("fighter.getFighter") == 1; }));
  // FIGHT comes with the view's half, once the shared sheets have decoded.
  ASSERT_TRUE(hub.pumpUntil([&] { return hasKey(hub.nav()->context(), "detail_fight"); }));
  hub.host.pump(1.0 / 60, 30);
  hub.host.tap(kDetailFight);
  // The board and the view close; the intro opens at once while the server fights.
  ASSERT_TRUE(hub.pumpUntil([&] {
    return hub.requestsTo("battle.startBattle") == 1 && hub.nav()->routes().size() == 2;
  }));
  const auto log = hub.standin.requestLog();
  for (const auto& r : log)
    if (r.value("route", "") == "battle.startBattle") {
      EXPECT_THAT(r.value("body", ""), ::testing::HasSubstr(rows[0].fighterId));
    }
  hub.host.pump(1.0 / 60, 30);
  QImage(hub.host.image()).save(QStringLiteral(GRIVVET_SOCIAL_SHOTS) + "/known_opponent_intro.png");
}

// Boards switched in every order while their loads are in flight: an answer that lands before the
// next frame, while the list still scrolls to the player's row, must not let the old list's rows
// be built from the new board's shorter list. A board the client cannot read keeps the rows shown.
TEST(HubFlow, LeaderboardBoardsSwitchedInEveryOrderWhileLoadsAreInFlight) {
  HubOnStandin hub({"--rivals"});
  hub.signInWithFighter();
  hub.openDashboard();
  if (::testing::Test::HasFatalFailure()) return;
  hub.host.tap(kLeaderboardButton);
  ASSERT_TRUE(hub.pumpUntil([&] { return hasKey(hub.nav()->context(), "board_row_1"); }));
  const auto center = [&](const QString& key) {
    ui::Element* e = keyedIn(hub.nav()->context(), key);
    return e ? e->findRenderBox()->globalRect().center() : QPointF(-1, -1);
  };
  int asked = hub.requestsTo("leaderboard.getLeaderboard") + hub.requestsTo("social.getFriends");
  // Taps a board and lets its answer reach the screen before any frame is drawn.
  const auto switchTo = [&](const std::string& board) {
    hub.host.tap(center(QStringLiteral("board_") + QString::fromStdString(board)));
    ++asked;
    spinUntil([&] {
      return hub.requestsTo("leaderboard.getLeaderboard") + hub.requestsTo("social.getFriends") >=
             asked;
    });
    spinUntil([] { return false; }, 60);
  };
  std::vector<std::string> boards = {"Champion", "Friends", "Gladiator", "Training"};
  do {
    for (const auto& board : boards) {
      switchTo(board);
      hub.host.pump(1.0 / 60, 4);  // the scroll to the player's row has begun
    }
  } while (std::next_permutation(boards.begin(), boards.end()));
  hub.host.pump(1.0 / 60, 60);
  ASSERT_TRUE(hasKey(hub.nav()->context(), "board_row_1"));

  auto rows = QCoro::waitFor(hub.container.read(apiProvider)
                                 ->client()
                                 ->leaderboard.getLeaderboard("Gladiator", std::nullopt));
  ASSERT_FALSE(rows.empty());
  auto answer = protocol::Protocol::encodeValue(rows);
  answer[0]["species"] = "dragon";
  hub.standin.can("leaderboard.getLeaderboard", 200, answer.dump());
  switchTo("Gladiator");
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.console.contains("Failed to load leaderboard"); }));
  hub.host.pump(1.0 / 60, 30);
  EXPECT_TRUE(hasKey(hub.nav()->context(), "board_row_1"));
}

TEST(HubFlow, BattlesFoughtWhileAwayWaitInADashboardPopUpAndClaimAllClearsThem) {
  HubOnStandin hub({"--rivals"});
  hub.signInWithFighter();
  const auto me = hub.container.read(gameProvider).state().activeFighter->id;
  const auto rows = QCoro::waitFor(
      hub.container.read(apiProvider)->client()->leaderboard.getLeaderboard("Training", me));
  ASSERT_NE(rows[0].fighterId, me);
  for (int seed : {1, 2})
    hub.standin.control("plant",
                        {{"attackerId", rows[0].fighterId}, {"defenderId", me}, {"seed", seed}});
  hub.openOfflineBattles();
  if (::testing::Test::HasFatalFailure()) return;
  QImage(hub.host.image()).save(QStringLiteral(GRIVVET_SOCIAL_SHOTS) + "/dashboard_offline.png");
  hub.standin.control("clear");
  hub.host.tap(
      keyedIn(hub.nav()->context(), "offline_claim_all")->findRenderBox()->globalRect().center());
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.requestsTo("battle.claimOfflineBattles") == 1; }));
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.requestsTo("battle.getOfflineBattles") >= 1; }));
  hub.host.pump(1.0 / 60, 30);
  EXPECT_EQ(hub.nav()->routes().size(), 1u);
  EXPECT_TRUE(
      QCoro::waitFor(hub.container.read(apiProvider)->getOfflineBattles(me))->results.empty());
}

// An item picked from a battle won while away shows in the inventory at once: its reveal runs on
// the dashboard the claim returns to, without the page being rebuilt.
TEST(HubFlow, AnItemClaimedFromTheOfflineBattlesShowsInTheInventory) {
  HubOnStandin hub({"--rivals"});
  hub.signInWithFighter();
  const auto me = hub.container.read(gameProvider).state().activeFighter->id;
  const auto rows = QCoro::waitFor(
      hub.container.read(apiProvider)->client()->leaderboard.getLeaderboard("Training", me));
  // A seasoned fighter, so that it can win; battles until the first one it won: its reward choice
  // is the only one to make.
  hub.standin.control("fighter", {{"fighterId", me}, {"level", 45}});
  QCoro::waitFor(hub.container.read(gameProvider).loadMyFighter());
  auto won = [&] {
    const auto summary = QCoro::waitFor(hub.container.read(apiProvider)->getOfflineBattles(me));
    return summary && std::any_of(summary->results.begin(), summary->results.end(),
                                  [](const auto& r) { return r.isVictory; });
  };
  for (auto rival = rows.rbegin(); rival != rows.rend() && !won(); ++rival)
    for (int seed = 1; seed <= 6 && rival->fighterId != me && !won(); ++seed)
      hub.standin.control("plant",
                          {{"attackerId", rival->fighterId}, {"defenderId", me}, {"seed", seed}});
  ASSERT_TRUE(won());
  hub.openOfflineBattles();
  if (::testing::Test::HasFatalFailure()) return;
  hub.host.tap(
      keyedIn(hub.nav()->context(), "offline_claim_all")->findRenderBox()->globalRect().center());
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.nav()->routes().size() == 2; }));
  hub.host.pump(1.0 / 60, 60);
  hub.host.tap(kFirstCardSelect + QPointF(640, 0));  // the third card: the item
  hub.host.pump(1.0 / 60, 60);
  const auto before = hub.container.read(gameProvider).state().activeFighter->inventory().slots;
  hub.host.tap(kClaim);
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.nav()->routes().size() == 1; }));
  ASSERT_TRUE(hub.pumpUntil([&] {
    return hub.container.read(gameProvider).state().activeFighter->inventory().slots.size() >
           before.size();
  }));
  // The scales at which the inventory draws its newly marked entries.
  const auto markedScales = [&] {
    std::vector<double> scales;
    std::function<void(ui::Element&, bool)> walk = [&](ui::Element& e, bool inReward) {
      const auto* h = dynamic_cast<const kit::RewardHighlighter*>(e.widget().get());
      if (h && h->args.isNew) inReward = true;
      const auto* t = dynamic_cast<const ui::Transform*>(e.widget().get());
      if (inReward && t) {
        scales.push_back(t->transform.m11());
        return;
      }
      e.visitChildren([&](ui::Element& c) { walk(c, inReward); });
    };
    walk(hub.nav()->context(), false);
    return scales;
  };
  ASSERT_TRUE(hub.pumpUntil([&] { return !markedScales().empty(); }));
  hub.host.pump(1.0 / 60, 150);
  QImage(hub.host.image())
      .save(QStringLiteral(GRIVVET_SOCIAL_SHOTS) + "/dashboard_after_offline_claim.png");
  const auto scales = markedScales();
  ASSERT_EQ(scales.size(), 1u);
  EXPECT_NEAR(scales[0], 1.0, 0.05);
}

TEST(HubFlow, ADoubleTapOnFightSendsOneRequestAndOpensOneIntro) {
  HubOnStandin hub;
  hub.signInWithFighter();
  hub.openDashboard();
  if (::testing::Test::HasFatalFailure()) return;
  hub.standin.control("clear");
  hub.host.tap(kFightButton);
  hub.host.tap(kFightButton);
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.nav()->routes().size() == 2; }));
  hub.host.pump(1.0 / 60, 30);
  EXPECT_EQ(hub.requestsTo("battle.startBattle"), 1);
  EXPECT_EQ(hub.nav()->routes().size(), 2u);
  EXPECT_TRUE(hub.container.read(gameProvider).state().pendingOutcome);
}

TEST(HubFlow, AnEmptyAnswerOffersRetryWhichSendsTheSameKey) {
  HubOnStandin hub;
  hub.signInWithFighter();
  hub.openDashboard();
  if (::testing::Test::HasFatalFailure()) return;
  hub.standin.control("clear");
  hub.standin.can("battle.startBattle", 200, "null", 1);
  hub.host.tap(kFightButton);
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.console.contains("offering retry"); }));
  hub.host.pump(1.0 / 60, 10);
  auto* messenger = hub.nav()->context().findAncestorState<ui::ScaffoldMessengerState>();
  ASSERT_NE(messenger, nullptr);
  ASSERT_NE(messenger->current(), nullptr);
  EXPECT_EQ(messenger->current()->text, "Battle failed to start. Tap Retry.");
  EXPECT_EQ(messenger->current()->actionLabel, "Retry");
  messenger->current()->onAction();
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.nav()->routes().size() == 2; }));
  const auto keys = hub.keysSentTo("battle.startBattle");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[0], keys[1]);
}

TEST(HubFlow, AClaimLeavesTheHomePageAloneAndPlaysItsRecordOnce) {
  HubOnStandin hub;
  hub.signInWithFighter();
  hub.openDashboard();
  if (::testing::Test::HasFatalFailure()) return;
  const auto chest = hub.buyChest();
  ASSERT_TRUE(chest);
  ASSERT_FALSE(chest->itemRewards.empty());
  hub.nav()->push(rewardSelectionRoute({.outcome = *chest, .outcomeAlreadyApplied = true}));
  hub.host.pump(1.0 / 60, 60);
  hub.host.tap(kFirstCardSelect);
  hub.host.pump(1.0 / 60, 60);
  ASSERT_EQ(hub.nav()->routes().size(), 3u);
  hub.standin.control("clear");
  hub.host.tap(kClaim);
  hub.host.tap(kClaim);  // a second tap claims nothing more
  hub.host.pump(1.0 / 60, 5);
  ASSERT_EQ(hub.nav()->routes().size(), 1u);
  EXPECT_TRUE(hub.nav()->routes().front()->isFirst());
  // The record was stored for the new home page's dashboard, which took it out after its
  // first frame: a later dashboard starts without it.
  hub.host.pump(1.0 / 60, 10);
  EXPECT_FALSE(hub.container.read(gameProvider).state().pendingRewardData);
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.requestsTo("battle.claim") == 1; }));
  // The claim reloads the fighter afterwards; that answer must not outlive this test's app.
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.requestsTo("fighter.getFightersByAccountId") >= 1; }));
  hub.host.pump(1.0 / 60, 30);
  EXPECT_EQ(hub.requestsTo("battle.claim"), 1);
  // The home page still takes challenge links.
  EXPECT_TRUE(ChallengeDeepLinkService::instance().onChallengeCode);
}

// A challenge link that comes while the reward pages stand alone (no home page listens, as after
// the first battle) is held; the home page the claim brings takes it and looks it up, once.
TEST(HubFlow, ALinkHeldDuringTheRewardPagesIsLookedUpByTheNextHomePage) {
  HubOnStandin hub;
  FakeDeepLinkSource links;
  auto& service = ChallengeDeepLinkService::instance();
  struct Unbind {
    ~Unbind() { ChallengeDeepLinkService::instance().resetForTests(); }
  } unbind;
  service.bind(&links, {QStringLiteral("127.0.0.1"), QStringLiteral("grivvet")});
  QCoro::waitFor(service.initialize());
  ApiDependencies rivalDeps;
  rivalDeps.config = AppConfig::forServer(hub.standin.base());
  rivalDeps.secrets = std::make_shared<MemorySecrets>();
  auto rival = ApiService::create(std::move(rivalDeps));
  QCoro::waitFor(rival->initAccount());
  const auto rivalFighter = QCoro::waitFor(rival->recruitCharacter("Rival", Species::wolf));
  ASSERT_TRUE(rivalFighter);
  const auto challenge = QCoro::waitFor(rival->createChallenge(rivalFighter->id));
  ASSERT_TRUE(challenge);
  const QString code = QString::fromStdString(challenge->code);

  hub.signInWithFighter();
  hub.openDashboard();
  if (::testing::Test::HasFatalFailure()) return;
  const auto chest = hub.buyChest();
  ASSERT_TRUE(chest);
  hub.nav()->pushAndRemoveUntil(
      rewardSelectionRoute({.outcome = *chest, .outcomeAlreadyApplied = true}),
      [](const ui::Route&) { return false; });
  hub.host.pump(1.0 / 60, 60);
  ASSERT_FALSE(service.onChallengeCode) << "the home page went with the pages below";
  links.deliver(QUrl(QStringLiteral("grivvet://fight/") + code));
  hub.host.pump(1.0 / 60, 5);
  EXPECT_EQ(service.pendingCode, code);
  hub.standin.control("clear");
  hub.host.tap(kFirstCardSelect);
  hub.host.pump(1.0 / 60, 60);
  hub.host.tap(kClaim);
  ASSERT_TRUE(hub.pumpUntil(
      [&] { return hub.container.read(pendingChallengeProvider).value().has_value(); }));
  EXPECT_TRUE(hub.console.contains("Warm-start challenge received: " + code));
  EXPECT_EQ(hub.container.read(pendingChallengeProvider).value()->challengerName,
            QStringLiteral("Rival"));
  EXPECT_FALSE(hub.container.read(appStartedProvider).value()) << "back to Accept Challenge";
  EXPECT_FALSE(service.pendingCode);
  hub.host.pump(1.0 / 60, 30);
  EXPECT_EQ(hub.requestsTo("challenge.resolveChallenge"), 1);
}

// The leaderboard road: the intro shows at once while the server fights; an empty answer closes
// the intro at FIGHT and offers Retry on the dashboard.
TEST(HubFlow, AnOpponentFromTheLeaderboardIsFoughtAndAnEmptyAnswerClosesTheIntro) {
  HubOnStandin hub;
  hub.signInWithFighter();
  hub.openDashboard();
  if (::testing::Test::HasFatalFailure()) return;
  const Fighter me = *hub.container.read(gameProvider).state().activeFighter;
  Fighter rival = me.copyWith({.name = std::string("Rival")});
  rival.id = "rival-id";
  hub.standin.control("clear");
  hub.standin.can("battle.startBattle", 200, "null", 1);
  hub.host.tap(kLeaderboardButton);
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.nav()->routes().size() == 2; }));
  hub.host.pump(1.0 / 60, 30);
  hub.nav()->pop(std::any(rival));  // as FIGHT in a row's detail view closes the board
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.requestsTo("battle.startBattle") == 1; }));
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.nav()->routes().size() == 2; }));
  const auto log = hub.standin.requestLog();
  const auto body = nlohmann::ordered_json::parse(log.back().value("body", "{}"));
  EXPECT_EQ(body.value("opponentId", ""), "rival-id");
  hub.host.pump(1.0 / 60, 30);
  hub.host.tap(kIntroSkip);
  hub.host.pump(1.0 / 60, 30);
  hub.host.tap(kIntroFight);
  hub.host.tap(kIntroFight);  // FIGHT is single-flight
  ASSERT_TRUE(hub.pumpUntil([&] { return hub.nav()->routes().size() == 1; }));
  hub.host.pump(1.0 / 60, 10);
  auto* messenger = hub.nav()->context().findAncestorState<ui::ScaffoldMessengerState>();
  ASSERT_NE(messenger, nullptr);
  ASSERT_NE(messenger->current(), nullptr);
  EXPECT_EQ(messenger->current()->text, "Battle failed to start. Tap Retry.");
  EXPECT_EQ(hub.requestsTo("battle.startBattle"), 1);
}

// A newcomer's first reward: once it is claimed, the home page's dashboard shows the four gear
// slots and every inventory entry of the reloaded fighter, the claimed one among them.
TEST(HubFlow, AClaimedRewardShowsInTheDashboardInventoryBesideTheGearSlots) {
  HubOnStandin hub;
  hub.signInWithFighter();
  hub.openDashboard();
  if (::testing::Test::HasFatalFailure()) return;
  const auto fighter = *hub.container.read(gameProvider).state().activeFighter;
  const auto chest = hub.buyChest();
  ASSERT_TRUE(chest);
  hub.nav()->push(rewardSelectionRoute({.outcome = *chest, .outcomeAlreadyApplied = true}));
  hub.host.pump(1.0 / 60, 60);
  // The chest's item card (the cards stand 320 apart).
  const auto option = std::find_if(chest->itemRewards.begin(), chest->itemRewards.end(),
                                   [](const auto& o) { return o.item != nullptr; });
  ASSERT_NE(option, chest->itemRewards.end());
  const auto card = double(option - chest->itemRewards.begin());
  hub.host.tap(kFirstCardSelect + QPointF(320 * card, 0));
  hub.host.pump(1.0 / 60, 60);
  hub.standin.control("clear");
  hub.host.tap(kClaim);
  ASSERT_TRUE(hub.pumpUntil([&] {
    const auto& active = hub.container.read(gameProvider).state().activeFighter;
    return active && active->inventory().slots.size() > fighter.inventory().slots.size();
  }));
  // The reward reveal plays on the dashboard; then the sections stand as they will stay.
  hub.host.pump(1.0 / 60, 240);
  QImage(hub.host.image())
      .save(QStringLiteral(GRIVVET_SOCIAL_SHOTS) + "/dashboard_after_claim.png");
  ui::Element& page = hub.nav()->context();
  for (int slot = 0; slot < 4; ++slot)
    EXPECT_TRUE(hasKey(page, QStringLiteral("gear_%1").arg(slot))) << slot;
  const auto entries =
      hub.container.read(gameProvider).state().activeFighter->inventory().entries();
  int shown = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) continue;
    const auto& e = *entries[i];
    const std::string id = e.item ? e.item->id : e.action ? e.action->id : std::string();
    EXPECT_TRUE(hasKey(page, QStringLiteral("slot_%1_%2").arg(i).arg(QString::fromStdString(id))))
        << id;
    ++shown;
  }
  EXPECT_GT(shown, 0);
  // The sequence's highlight reached the inventory, which rebuilt alone: the claimed entry
  // shows its mark.
  const QString claimed = QString::fromStdString(option->item->id);
  int marked = 0;
  std::function<void(ui::Element&)> walk = [&](ui::Element& e) {
    const auto* h = dynamic_cast<const kit::RewardHighlighter*>(e.widget().get());
    if (h && h->args.id == claimed && h->active()) ++marked;
    e.visitChildren(walk);
  };
  walk(page);
  EXPECT_GT(marked, 0) << claimed.toStdString();
}

}  // namespace
}  // namespace grivvet::app

#endif
