// A stored battle rebuilt on the client equals the battle the server fought; analytics events
// reach the server with the device id hashed.

#include "standin_session.h"

#include "core/services/ftue_tracker.h"
#include "core/services/replay_service.h"
#include "core/services/report_identifiers.h"
#include "core/services/session_tracker.h"
#include "protocol/client.h"
#include "protocol/match_history_entry.h"

using namespace grivvet;
using namespace grivvet::app;
using namespace grivvet::app::testing;

namespace {

// The service is declared last, so it is destroyed first, while the server and the device it works
// over still exist. The constructor blocks until account setup has finished, so a test can call
// the service straight away.
struct Signed {
  Standin standin;
  Device device;
  std::shared_ptr<ApiService> api;
  Signed() {
    api = device.startService(standin);
    QCoro::waitFor(api->initAccount());
  }
};

}  // namespace

TEST(Replay, ARebuiltBattleEqualsTheOneTheServerFoughtEntryForEntry) {
  Signed s;
  const auto fighter = QCoro::waitFor(s.api->recruitCharacter("Quill", Species::hawk));
  ASSERT_TRUE(fighter.has_value());
  const auto start = QCoro::waitFor(s.api->startBattle(*fighter));
  ASSERT_TRUE(start.has_value());
  ASSERT_TRUE(start->outcome->result.has_value());

  auto client = s.api->client();
  auto history = QCoro::waitFor(client->social.getMatchHistory(fighter->id));
  // This must stop the test on an empty list, because front() below needs an element. The fighter
  // is newly recruited and has fought once, so the front entry is that battle.
  ASSERT_FALSE(history.empty());
  const auto replay = QCoro::waitFor(
      ReplayService::fetchAndReconstruct(s.api, history.front().battleRecordId, fighter->id));
  ASSERT_TRUE(replay.has_value());
  const auto& fought = *start->outcome->result;
  // Equal sizes are asserted first because the loop indexes both logs by the server's count; a
  // shorter replay would be read past its end.
  ASSERT_EQ(replay->result.logs.size(), fought.logs.size());
  for (std::size_t i = 0; i < fought.logs.size(); ++i)
    EXPECT_EQ(replay->result.logs[i], fought.logs[i]) << "entry " << i;
  EXPECT_EQ(replay->result.winnerId, fought.winnerId);
  EXPECT_EQ(replay->outcome.isVictory, start->outcome->isVictory);
  EXPECT_EQ(replay->seed, start->outcome->seed);
}

// The stand-in fights with the fighter it holds (abilities upgraded by rewards are copies at the
// slot level); the client rebuilds both fighters from the stored JSON snapshots.
TEST(Replay, UpgradedAbilitiesAndItemsReplayEntryForEntry) {
  Signed s;
  const auto fighter = QCoro::waitFor(s.api->recruitCharacter("Quill", Species::hawk));
  ASSERT_TRUE(fighter.has_value());
  // The reward is taken by value because its id, title and description are overwritten here, so a
  // caller fills in only the type and the action or item.
  auto grant = [&](RewardOption reward) {
    reward.id = "grant";
    reward.title = reward.description = "grant";
    EXPECT_EQ(
        s.standin.control("reward", Json{{"fighterId", fighter->id}, {"reward", reward.toJson()}}),
        Json(true));
  };
  // The post-decrement gives each action its own level: the first gets 5, the second 4, the third
  // 3. A mix-up between actions therefore shows in the replay. The check for levels above 1
  // further down holds for up to four actions, as a fifth would be granted level 1.
  std::int64_t level = 5;
  for (const ActionPtr& a : fighter->actions())
    grant(RewardOption{.type = RewardType::action, .action = a->copyWithLevel(level--)});
  grant(RewardOption{.type = RewardType::item, .item = Item::ironSword()->copyWith(3)});

  for (int battle = 0; battle < 3; ++battle) {
    SCOPED_TRACE("battle " + std::to_string(battle));
    const auto start = QCoro::waitFor(s.api->startBattle(*fighter));
    ASSERT_TRUE(start.has_value());
    ASSERT_TRUE(start->outcome->result.has_value());
    auto history = QCoro::waitFor(s.api->client()->social.getMatchHistory(fighter->id));
    ASSERT_FALSE(history.empty());
    // Each round adds a record for the same fighter, so the highest record id is taken as the
    // battle just fought, whatever order the history arrives in. Replaying an older record would
    // compare two different fights.
    std::int64_t newest = 0;
    for (const auto& h : history) newest = std::max(newest, h.battleRecordId);
    const auto replay =
        QCoro::waitFor(ReplayService::fetchAndReconstruct(s.api, newest, fighter->id));
    ASSERT_TRUE(replay.has_value());
    // Confirms that the granted levels came through the stored snapshot, not just that two logs
    // agree.
    for (const ActionPtr& a : replay->player.actions()) EXPECT_GT(a->level, 1) << a->id;
    const auto& fought = *start->outcome->result;
    ASSERT_EQ(replay->result.logs.size(), fought.logs.size());
    // The assertion ends the whole test at the first differing entry, since one divergence usually
    // changes all that follows and would flood the output.
    for (std::size_t i = 0; i < fought.logs.size(); ++i)
      ASSERT_EQ(replay->result.logs[i], fought.logs[i]) << "entry " << i;
    EXPECT_EQ(replay->result.winnerId, fought.winnerId);
  }
}

TEST(Replay, ARecordOfANewerSimulationIsRefusedAndAMissingOneIsNull) {
  Signed s;
  const auto a = QCoro::waitFor(s.api->recruitCharacter("Ash", Species::fox));
  const auto b = QCoro::waitFor(s.api->recruitCharacter("Birch", Species::owl));
  ASSERT_TRUE(a && b);
  // The planted record names two real fighters, so only its version, 1.92 against the supported
  // 1.91, stands in the way of a replay.
  const Json planted = s.standin.control(
      "plant",
      Json{{"attackerId", a->id}, {"defenderId", b->id}, {"seed", 99}, {"simVersion", "1.92"}});
  ConsoleCapture console;
  // Refusal and absence both come back as an empty optional. The console text is what tells the
  // two cases apart, so each call is followed by a check of its own message.
  EXPECT_FALSE(
      QCoro::waitFor(ReplayService::fetchAndReconstruct(s.api, planted["battleRecordId"], a->id)));
  EXPECT_TRUE(
      console.contains(QString::fromUtf8("ReplayService: record simVersion=1.92 is newer than "
                                         "supported 1.91 \u2014 refusing to replay")));
  EXPECT_FALSE(QCoro::waitFor(ReplayService::fetchAndReconstruct(s.api, 987654, a->id)));
  EXPECT_TRUE(console.contains("ReplayService: No record found for battleRecordId=987654"));
}

TEST(Analytics, SessionStartReachesTheServerOnceWithTheDeviceIdHashed) {
  Signed s;
  // The tracker is reached through static calls, so it is reset before the first log to keep
  // earlier tests in the same process from affecting the count.
  SessionTracker::resetForTests();
  const QString raw = s.device.secrets->values.at("device_id");
  const auto account = QString::fromStdString(s.api->currentAccount()->id.text());
  for (int i = 0; i < 2; ++i)
    QCoro::waitFor(
        SessionTracker::logSessionStart(s.api->client(), s.device.secrets, account, std::nullopt));
  // Polls the server's own route list until the event has landed. The condition is at least one,
  // so a duplicate does not stall the wait; the exact count is checked on the collected events.
  ASSERT_TRUE(spinUntil([&] {
    const auto r = s.standin.routes();
    return std::count(r.begin(), r.end(), "analytics.logEvent") >= 1;
  }));
  std::vector<Json> events;
  for (const auto& e : s.standin.requestLog())
    if (e.value("route", "") == "analytics.logEvent") events.push_back(e);
  ASSERT_EQ(events.size(), 1u);
  // The body is kept as raw text rather than parsed, because both the search for the device id and
  // the key order concern what was actually sent.
  const std::string body = events[0]["body"];
  EXPECT_EQ(body.find(raw.toStdString()), std::string::npos);
  EXPECT_NE(body.find(ReportIdentifiers::hashDeviceId(raw).toStdString()), std::string::npos);
  // The payload keeps its key order on the wire.
  const auto platform = body.find("platform"), version = body.find("version"),
             device = body.find("deviceId"), accountAt = body.find("accountId");
  EXPECT_LT(platform, version);
  EXPECT_LT(version, device);
  EXPECT_LT(device, accountAt);
}
