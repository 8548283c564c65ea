// The social hub against the stand-in with two accounts, offscreen: the history after a battle,
// the battle report with its rebuilt combat log, SHARE onto the clipboard, ADD FRIEND, REMATCH
// (one request for a double tap) and WATCH (the replay page over the hub).

#include "client_on_standin.h"

#include "core/offscreen_host.h"
#include "core/services/api_service.h"
#include "core/state/app_flags.h"
#include "core/state/providers.h"
#include "core/utils/client_converters.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/snack_bar.h"
#include "grivvet/ui/ui_root.h"
#include "hub_points.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "protocol/authentication_response.h"
#include "protocol/client.h"
#include "protocol/key_manager.h"
#include "protocol/records.h"
#include "services/clipboard.h"
#include "ui/screens/routes.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QElapsedTimer>

#ifdef GRIVVET_STANDIN_SERVER

namespace grivvet::app {
namespace {

using namespace grivvet::app::testing;

// Searches depth first and returns the first match, or null when no element has the key. The
// visitor cannot stop early, so the check on found skips the remaining siblings.
ui::Element* findKeyed(ui::Element& element, const ui::Key& key) {
  if (element.widget() && element.widget()->key() == key) return &element;
  ui::Element* found = nullptr;
  element.visitChildren([&](ui::Element& child) {
    if (!found) found = findKeyed(child, key);
  });
  return found;
}

// Compares the whole text, so "Reward" does not match "Reward claim failed." An element without a
// widget is harmless, since dynamic_cast of a null pointer gives null.
bool showsText(ui::Element& element, const QString& text) {
  if (const auto* t = dynamic_cast<const ui::Text*>(element.widget().get());
      t && t->args.text == text)
    return true;
  bool found = false;
  element.visitChildren([&](ui::Element& child) { found = found || showsText(child, text); });
  return found;
}

// Saves a picture into the folder named at build time, creating it if needed. No test reads the
// pictures back, and a repeated name replaces the earlier one.
void shot(const QImage& image, const QString& name) {
  const QString dir = QStringLiteral(GRIVVET_SOCIAL_SHOTS);
  QDir().mkpath(dir);
  image.save(dir + "/" + name + ".png");
}

class SocialOnStandin : public ClientOnStandin {
 public:
  // The base class has set up the container by now and the clipboard member is already built, so
  // the app's environment can be pointed at the same fake that the tests read.
  explicit SocialOnStandin(const QStringList& standinArgs = {}) : ClientOnStandin(standinArgs) {
    auto env = container.read(appEnvironmentProvider);
    env->clipboard = clipboard;
  }

  // The player's fighter, and another account's fighter that it fought once.
  void signInAndFight() {
    // Both sign-ins must come before the plant, because they fill in me and rival.
    signIn();
    signInRival();
    standin.control("plant", {{"attackerId", me}, {"defenderId", rival}, {"seed", 11}});
  }

  // Another account with one fighter; a challenge code makes it the player's recruit first.
  void signInRival(const std::optional<std::string>& challengeCode = std::nullopt) {
    // A client without keys asks for the account's key. The key is then stored as id and key
    // joined by a colon, e.g. "7:abc", and a second client uses it for the calls that follow.
    protocol::Client anonymous(standin.base());
    const auto auth =
        QCoro::waitFor(anonymous.account.authenticate("rival-device", std::nullopt, "fp"));
    auto keys = std::make_shared<protocol::StoredKeyManager>(
        std::make_shared<protocol::MemorySecretStore>(), "production");
    QCoro::waitFor(keys->put(std::to_string(*auth.keyId) + ":" + *auth.key));
    rivalClient = std::make_unique<protocol::Client>(standin.base(), keys);
    const auto account =
        *QCoro::waitFor(rivalClient->account.login("rival-device", std::nullopt, std::nullopt));
    if (challengeCode) {
      const auto resolution =
          QCoro::waitFor(rivalClient->challenge.resolveChallenge(*challengeCode, account.id));
      // A failed assertion leaves just this function, with rival still empty, so a caller that
      // passes a code has to check HasFatalFailure.
      ASSERT_TRUE(resolution.valid);
    }
    rival = QCoro::waitFor(
                rivalClient->fighter.recruit("Rival", protocol::Species::wolf, account.id, "DE"))
                ->uuid;
  }

  void signIn() {
    signInWithOwl("Hubby");
    me = container.read(gameProvider).state().activeFighter->id;
  }

  void showPage(std::function<ui::WidgetPtr()> content) {
    showFirstPage(std::move(content));
    host.pump(1.0 / 60, 5);
  }

  void showHub() {
    showPage([] { return socialHubScreen(); });
  }

  // Gives null while there is no navigator yet, so it can be polled from the first frame.
  ui::Element* keyed(const QString& key) {
    return nav() ? findKeyed(nav()->context(), ui::Key(key)) : nullptr;
  }
  // Climbs from the navigator to the root of the tree, so that text shown outside the navigator is
  // found too. It needs a navigator to exist.
  ui::Element& top() {
    ui::Element* e = &nav()->context();
    while (e->parent()) e = e->parent();
    return *e;
  }
  bool waitFor(const QString& key) {
    return pumpUntil([&] { return keyed(key) != nullptr; });
  }
  // Taps the centre of the element's current box: a box at (100, 200) of 80 by 40 is tapped at
  // (140, 220). Callers pump some frames first so that the box has stopped moving.
  void tapKey(const QString& key) {
    ui::Element* e = keyed(key);
    ASSERT_NE(e, nullptr) << key.toStdString();
    host.tap(e->findRenderBox()->globalRect().center());
  }
  // Needs a battle in the history, so call signInAndFight first. Its assertions end this helper
  // but not the test, which is why callers check HasFatalFailure afterwards.
  void openReport() {
    showHub();
    ASSERT_TRUE(waitFor("hub_history_0"));
    host.pump(1.0 / 60, 20);
    shot(host.image(), "hub_battles");
    tapKey("hub_history_0");
    ASSERT_TRUE(waitFor("report_share"));
    host.pump(1.0 / 60, 30);
  }

  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  // Fighter ids, empty until signIn and signInRival have run.
  std::string me, rival;
  std::unique_ptr<protocol::Client> rivalClient;
};

// The three buttons are tried on one open report. Rematch comes last because it closes the report.
TEST(SocialFlow, TheReportSharesAddsAFriendAndRematchesOnce) {
  SocialOnStandin s;
  s.signInAndFight();
  s.openReport();
  if (::testing::Test::HasFatalFailure()) return;
  shot(s.host.image(), "report");

  s.tapKey("report_share");
  s.host.pump(1.0 / 60, 5);
  ASSERT_EQ(s.clipboard->written.size(), 1);
  EXPECT_THAT(s.clipboard->text().toStdString(), ::testing::HasSubstr("/replay/"));

  s.tapKey("report_friend");
  // The request count shows that the call was sent; the frames after it give the answer time to
  // arrive before the friend list is read from the server.
  ASSERT_TRUE(s.pumpUntil([&] { return s.requestsTo("social.addFriend") == 1; }));
  s.host.pump(1.0 / 60, 20);
  const auto friends = QCoro::waitFor(s.container.read(apiProvider)->getFriends(s.me));
  ASSERT_EQ(friends.size(), 1u);
  EXPECT_EQ(friends[0].fighterId, s.rival);

  // Starts the request counts afresh for the rematch.
  s.standin.control("clear");
  // No frame is pumped between the two taps, so the second one still finds the button in the tree.
  s.tapKey("report_rematch");
  s.tapKey("report_rematch");
  ASSERT_TRUE(s.pumpUntil([&] { return s.keyed("report_share") == nullptr; }));
  s.host.pump(1.0 / 60, 30);
  // Checked after 30 more frames, so that a second request would have had time to show up.
  EXPECT_EQ(s.requestsTo("battle.startBattle"), 1);
  EXPECT_EQ(s.nav()->routes().size(), 2u);  // the hub and the match intro
}

TEST(SocialFlow, WatchPlaysTheReplayOverTheHub) {
  SocialOnStandin s;
  s.signInAndFight();
  s.openReport();
  if (::testing::Test::HasFatalFailure()) return;
  s.tapKey("report_watch");
  ASSERT_TRUE(s.pumpUntil([&] { return s.nav()->routes().size() == 2; }));
  // 120 frames of 1/30 s play four seconds of the replay.
  s.host.pump(1.0 / 30, 120);
  shot(s.host.image(), "replay");
  // The number of routes does not tell which page is on top; the missing share button shows that
  // the report is gone.
  EXPECT_EQ(s.keyed("report_share"), nullptr);
  EXPECT_EQ(s.requestsTo("battle.startBattle"), 0);
}

TEST(SocialFlow, ARiseOnTheBoardCarriesThePlayersRowUp) {
  SocialOnStandin s({"--rivals"});
  s.signIn();
  // The snapshot must be taken before the level goes up. It records rank 4, and level 12 then
  // lifts the fighter to rank 2, which gives the board a rise to show. In the other order there
  // would be none.
  s.standin.control("rankSnapshot", {{"fighterId", s.me}});
  s.standin.control("fighter", {{"fighterId", s.me}, {"level", 12}});
  // The level was changed on the server directly, so the app's own copy of the fighter has to be
  // loaded again.
  QCoro::waitFor(s.container.read(gameProvider).loadMyFighter());
  const auto rows = QCoro::waitFor(s.container.read(apiProvider)
                                       ->client()
                                       ->leaderboard.getLeaderboard("Training", std::nullopt));
  ASSERT_EQ(rows.size(), 4u);
  ASSERT_EQ(rows[1].fighterId, s.me);
  EXPECT_EQ(rows[1].previousRank, 4);
  s.showPage([] { return leaderboardScreen(); });
  // Row keys count from 1, so rows[1] is board_row_2.
  ASSERT_TRUE(s.waitFor("board_row_2"));
  // The pause before the rise runs on the wall clock.
  QElapsedTimer clock;
  clock.start();
  // Waits in real time while still pumping frames, for one picture after 700 ms and another after
  // 1800 ms, both measured from the start of the clock.
  ASSERT_TRUE(s.pumpUntil([&] { return clock.elapsed() > 700; }));
  shot(s.host.image(), "leaderboard_rise");
  ASSERT_TRUE(s.pumpUntil([&] { return clock.elapsed() > 1800; }));
  shot(s.host.image(), "leaderboard");
  EXPECT_NE(s.keyed("board_row_1"), nullptr);
  EXPECT_NE(s.keyed("board_row_4"), nullptr);
}

TEST(SocialFlow, AChallengeBringsARecruitWhoseMilestoneRewardIsClaimed) {
  SocialOnStandin s;
  s.signIn();
  s.showHub();
  s.tapKey("hub_tab_2");
  ASSERT_TRUE(s.waitFor("hub_go_to_challenge"));
  s.host.pump(1.0 / 60, 10);
  shot(s.host.image(), "hub_recruits_empty");
  s.tapKey("hub_go_to_challenge");
  ASSERT_TRUE(s.waitFor("hub_create_challenge"));
  s.host.pump(1.0 / 60, 10);
  s.tapKey("hub_create_challenge");
  ASSERT_TRUE(s.pumpUntil([&] { return !s.clipboard->written.empty(); }));
  const QString link = s.clipboard->text();
  // Asserted because the last part of the link is used as the challenge code below:
  // ".../fight/AB12" gives "AB12".
  ASSERT_TRUE(link.contains("/fight/")) << link.toStdString();
  s.host.pump(1.0 / 60, 10);
  shot(s.host.image(), "hub_challenge");

  // The second account follows the link and fights once: the first milestone.
  s.signInRival(link.section('/', -1).toStdString());
  if (::testing::Test::HasFatalFailure()) return;
  s.standin.control("plant", {{"attackerId", s.rival}, {"defenderId", s.me}, {"seed", 3}});

  // The tab was last seen empty, before the second account existed, so it is opened again to show
  // the new recruit.
  s.tapKey("hub_tab_2");
  ASSERT_TRUE(s.waitFor("recruit_row_0"));
  s.host.pump(1.0 / 60, 20);
  shot(s.host.image(), "hub_recruits");
  ASSERT_TRUE(s.waitFor("recruit_0_marker_0"));
  s.tapKey("recruit_0_marker_0");
  ASSERT_TRUE(s.waitFor("milestone_claim"));
  s.host.pump(1.0 / 60, 20);
  shot(s.host.image(), "milestone_dialog");

  // A refused claim says so and changes nothing; the milestone can be claimed again.
  s.standin.can("challenge.claimReward", 200, "false");
  // The canned answer is a 200 with the body false: the call itself succeeds and the claim is
  // refused.
  s.tapKey("milestone_claim");
  ASSERT_TRUE(s.pumpUntil([&] { return showsText(s.top(), "Reward claim failed. Try again."); }));
  EXPECT_EQ(s.keyed("claim_overlay"), nullptr);
  s.tapKey("recruit_0_marker_0");
  ASSERT_TRUE(s.waitFor("milestone_claim"));
  s.host.pump(1.0 / 60, 20);

  // Read after the refused claim, so that the rise of 100 checked below belongs to the accepted
  // one, e.g. from 250 to 350.
  const auto goldBefore = s.container.read(gameProvider).state().activeFighter->gold;
  // The refused claim was a request as well; without this the count below would be 2.
  s.standin.control("clear");
  s.tapKey("milestone_claim");
  ASSERT_TRUE(s.waitFor("claim_overlay"));
  s.host.pump(1.0 / 60, 50);
  shot(s.host.image(), "claim_overlay");
  EXPECT_EQ(s.requestsTo("challenge.claimReward"), 1);
  // The overlay closes by itself; the tab reloads and the granted gold reaches the state.
  ASSERT_TRUE(s.pumpUntil([&] {
    // Both conditions are awaited together, since the overlay's closing and the gold's arrival may
    // come in either order.
    return s.keyed("claim_overlay") == nullptr &&
           s.container.read(gameProvider).state().activeFighter->gold == goldBefore + 100;
  }));
  EXPECT_GE(s.requestsTo("challenge.getReferralStats"), 1);
  const auto stats = *QCoro::waitFor(s.container.read(apiProvider)->getReferralStats());
  // Comparing the flag with the type catches a missing claim as well as a claim too many.
  for (const auto& r : stats.claimableRewards)
    EXPECT_EQ(r.claimed, r.milestoneType == "seed_planted") << r.milestoneType;
}

TEST(SocialFlow, FightOnABoardRowReturnsTheFullOpponent) {
  SocialOnStandin s({"--rivals"});
  s.signIn();
  const auto rows = QCoro::waitFor(
      s.container.read(apiProvider)->client()->leaderboard.getLeaderboard("Training", s.me));
  // Finds the first row that is not the player's. If there is none, other ends at rows.size() and
  // the assertion stops the test before rows[other] is read.
  std::size_t other = 0;
  while (other < rows.size() && rows[other].fighterId == s.me) ++other;
  ASSERT_LT(other, rows.size());
  ui::BuildContext* page = nullptr;
  s.showPage([&page] {
    return ui::Builder::make([&page](ui::BuildContext& c) {
      page = &c;
      return ui::ColoredBox(Qt::black);
    });
  });
  ASSERT_NE(page, nullptr);
  // The board is opened as a dialog so that its result can be caught: closed completes with the
  // value the dialog is popped with.
  auto closed = kit::showBounceDialog([](ui::BuildContext&) { return leaderboardScreen(); }, *page);
  const QString row = QStringLiteral("board_row_%1").arg(other + 1);
  ASSERT_TRUE(s.waitFor(row));
  s.host.pump(1.0 / 60, 90);
  s.standin.control("clear");
  // A quick second tap opens no second view.
  s.tapKey(row);
  s.tapKey(row);
  ASSERT_TRUE(s.waitFor("detail_fight"));
  // Waits for the first request; the exact count is checked 30 frames later, when a second one
  // would have shown.
  ASSERT_TRUE(s.pumpUntil([&] { return s.requestsTo("fighter.getFighter") >= 1; }));
  s.host.pump(1.0 / 60, 30);
  shot(s.host.image(), "leaderboard_detail");
  EXPECT_EQ(s.nav()->routes().size(), 3u);
  EXPECT_EQ(s.requestsTo("fighter.getFighter"), 1);
  s.tapKey("detail_fight");
  ASSERT_TRUE(s.pumpUntil([&] { return closed.isCompleted(); }));
  // The pointer form of any_cast gives null instead of throwing when the dialog closed without a
  // Fighter.
  const auto* opponent = std::any_cast<Fighter>(&closed.value());
  ASSERT_NE(opponent, nullptr);
  EXPECT_EQ(opponent->id, rows[other].fighterId);
  const auto full = QCoro::waitFor(
      s.container.read(apiProvider)->client()->fighter.getFighter(rows[other].fighterId));
  ASSERT_TRUE(full);
  EXPECT_EQ(opponent->slots.size(), ClientConverters::toShared(*full).slots.size());
  // Without this, two empty slot lists would pass the comparison above.
  EXPECT_FALSE(opponent->slots.empty());
  s.host.pump(1.0 / 60, 30);
  EXPECT_EQ(s.nav()->routes().size(), 1u);
}

// Where the reward choice's controls stand on the 1280 by 720 page.

TEST(SocialFlow, AttacksWaitInTheHubAndClaimAllClaimsThemOnTheStandin) {
  SocialOnStandin s;
  s.signInAndFight();
  // A stronger defender wins some of the attacks, which then offer a reward choice.
  s.standin.control("fighter", {{"fighterId", s.me}, {"level", 6}});
  // In these fights the player defends. The battle from signInAndFight had the player attacking,
  // so four results are pending and not five.
  for (int seed : {1, 2, 3, 4})
    s.standin.control("plant", {{"attackerId", s.rival}, {"defenderId", s.me}, {"seed", seed}});
  const auto pending = *QCoro::waitFor(s.container.read(apiProvider)->getOfflineBattles(s.me));
  ASSERT_EQ(pending.results.size(), 4u);
  int claimable = 0;
  for (const auto& r : pending.results) claimable += r.isVictory ? 1 : 0;
  // With no won battle the loop below would not run and the reward choice would go untested.
  ASSERT_GT(claimable, 0);
  // The attacks were planted on the server, so the app's counts have to be fetched before the hub
  // is shown.
  QCoro::waitFor(s.container.read(gameProvider).fetchOfflineBattleCounts());
  s.showHub();
  ASSERT_TRUE(s.waitFor("hub_unclaimed"));
  s.host.pump(1.0 / 60, 10);
  s.tapKey("hub_unclaimed");
  ASSERT_TRUE(s.waitFor("offline_claim_all"));
  s.host.pump(1.0 / 60, 20);
  shot(s.host.image(), "offline_dialog");
  s.standin.control("clear");
  s.tapKey("offline_claim_all");
  // One reward choice per won battle, in turn; then one claim of the rest.
  for (int i = 0; i < claimable; ++i) {
    ASSERT_TRUE(s.pumpUntil([&] { return s.nav()->routes().size() == 2; })) << i;
    // The next taps go to fixed points rather than to keyed elements, so the choice gets a second
    // to come to rest.
    s.host.pump(1.0 / 60, 60);
    s.host.tap(kFirstCardSelect);
    s.host.pump(1.0 / 60, 60);
    s.host.tap(kClaim);
    // Ties each claim to its turn: the count is 1 after the first choice and 2 after the second.
    // One route or two are both accepted, as the next choice may already be open.
    ASSERT_TRUE(s.pumpUntil([&] {
      return s.requestsTo("battle.claimSingleOfflineBattle") == i + 1 &&
             s.nav()->routes().size() <= 2;
    })) << i;
    s.host.pump(1.0 / 60, 5);
  }
  // With two wins out of four, this follows two single claims and covers the other two battles.
  ASSERT_TRUE(s.pumpUntil([&] { return s.requestsTo("battle.claimOfflineBattles") == 1; }));
  EXPECT_EQ(s.requestsTo("battle.claimSingleOfflineBattle"), claimable);
  EXPECT_EQ(s.nav()->routes().size(), 1u);
  s.host.pump(1.0 / 60, 30);
  EXPECT_TRUE(
      QCoro::waitFor(s.container.read(apiProvider)->getOfflineBattles(s.me))->results.empty());
}

}  // namespace
}  // namespace grivvet::app

#endif
