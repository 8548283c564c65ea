// The stand-in's own rules beyond the endpoint calls: browser sign-in and Google linking, the
// geolocation page, the state file, bad input and the reserved port.

#include "protocol/authentication_response.h"
#include "protocol/client.h"
#include "protocol/key_manager.h"
#include "protocol/records.h"
#include "protocol/sign_in_user_info.h"
#include "protocol/transport.h"
#include "standin_fixture.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "support/await.h"

namespace grivvet::protocol {
namespace {

using testing::Standin;

using test_support::await;

// Gives every client its own in-memory secret store, so several clients in one test act as
// different users of the same server. The key text has the form "id:key", as deviceKey returns it.
std::unique_ptr<Client> clientWithKey(Standin& standin, const std::string& keyText) {
  auto keys =
      std::make_shared<StoredKeyManager>(std::make_shared<MemorySecretStore>(), "production");
  // The manager and the text are parameters, not captures: a coroutine copies its parameters into
  // its own frame, while captures stay in the temporary closure object.
  await([](std::shared_ptr<StoredKeyManager> k, std::string t) -> QCoro::Task<bool> {
    co_await k->put(t);
    co_return true;
  }(keys, keyText));
  // The key has been awaited into the store by now, so the client's first call already finds it.
  return std::make_unique<Client>(standin.base(), keys);
}

// Signs in without a key, since the device has none yet, and joins the answer into one text: id 7
// with key "abc" would give "7:abc". Both parts are dereferenced directly, so the sign-in has to
// succeed.
std::string deviceKey(Standin& standin, const std::string& device) {
  Client anonymous(standin.base());
  const auto auth = await(anonymous.account.authenticate(device, std::nullopt, "fp"));
  return std::to_string(*auth.keyId) + ":" + *auth.key;
}

TEST(StandinSignIn, BrowserSignInRedirectsOnlyToTheLoopbackCallback) {
  Standin standin;
  const char* refused[] = {
      "http://evil.example:4000/callback",
      "https://localhost:4000/callback",
      "http://localhost:4000/elsewhere",
      "http://127.0.0.1/callback",
      "http://127.0.0.1.evil.example:4000/callback",
      "not a url",
  };
  for (const char* uri : refused) {
    QUrlQuery q;
    q.addQueryItem("redirect_uri", uri);
    q.addQueryItem("state", "s");
    // The status is checked per address, and the address is printed on failure because the loop
    // gives no other hint of which entry got through.
    EXPECT_EQ(standin.get("googlesignin?" + q.toString(QUrl::FullyEncoded)).first, 400) << uri;
  }
  QUrlQuery q;
  q.addQueryItem("redirect_uri", "http://localhost:4000/callback");
  // The ampersand tests the escaping in both directions. Left bare in a query, "st&ate" would
  // split into the value "st" and a stray item "ate".
  q.addQueryItem("state", "st&ate");
  q.addQueryItem("email", "player@example.com");
  QByteArray location;
  // The redirect itself is the result here: its target is read from the location and not followed,
  // so nothing has to listen on port 4000.
  EXPECT_EQ(standin.get("googlesignin?" + q.toString(QUrl::FullyEncoded), &location).first, 302);
  const QUrl callback(QString::fromUtf8(location));
  EXPECT_EQ(callback.host(), "localhost");
  EXPECT_EQ(callback.port(), 4000);
  EXPECT_EQ(callback.path(), "/callback");
  const QUrlQuery back(callback);
  EXPECT_EQ(back.queryItemValue("state", QUrl::FullyDecoded), "st&ate");
  // The new key travels back in the callback's query as two items. Joined with a colon they have
  // the same form as a device key, so clientWithKey takes either.
  const std::string googleKey =
      back.queryItemValue("key_id").toStdString() + ":" + back.queryItemValue("key").toStdString();

  // Link the device account to that Google user, end to end.
  const std::string deviceKeyText = deviceKey(standin, "device-g");
  auto device = clientWithKey(standin, deviceKeyText);
  // This login yields the account whose id the link must keep; it is compared twice further down.
  const auto deviceAccount = await(device->account.login("device-g", std::nullopt, "fp"));
  ASSERT_TRUE(deviceAccount.has_value());
  auto google = clientWithKey(standin, googleKey);
  // The Google user's id is needed for linking and comes from the server, asked with the key out
  // of the callback.
  const auto user = await(google->modules.auth.status.getUserInfo());
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->email, "player@example.com");
  // A device user (no e-mail) cannot link; the Google user can.
  EXPECT_THROW(await(device->account.linkToGoogle("device-g", *user->id)), ServerCallError);
  // Linking must return the existing device account, with the same id and now the Google e-mail,
  // and not a new account. It runs after the refused try, which also shows that a refusal does not
  // block a later link.
  const auto linked = await(google->account.linkToGoogle("device-g", *user->id));
  ASSERT_TRUE(linked.has_value());
  EXPECT_EQ(linked->id.text(), deviceAccount->id.text());
  EXPECT_EQ(linked->email, "player@example.com");
  // Looks from the other side: the user id alone must now lead to the device's account.
  const auto byUser = await(google->account.getAccountByUserInfoId(*user->id));
  ASSERT_TRUE(byUser.has_value());
  EXPECT_EQ(byUser->id.text(), deviceAccount->id.text());
}

TEST(StandinPages, GeolocationAndBadInput) {
  Standin standin;
  EXPECT_EQ(standin.get("country_code/").second, "US");
  // A canned answer takes the place of the built-in "US" for this path. The body must come back
  // unchanged, lower case and newline included.
  standin.can("/country_code/", 200, "us\n");
  EXPECT_EQ(standin.get("country_code/").second, "us\n");
  EXPECT_EQ(standin.get("no/such/page").first, 404);

  Client client(standin.base());
  // These bodies go through the generic call because the typed methods could not express them:
  // authenticate takes the device as text, so it cannot send the number 5.
  for (const auto& [endpoint, body] : std::vector<std::pair<QString, Json>>{
           {"account", Json{{"deviceIdentifier", 5}}},  // wrong type
           {"account", Json{{"fingerprint", "x"}}},     // missing argument
           {"nowhere", Json::object()},                 // unknown endpoint
       }) {
    // A plain try block is used instead of EXPECT_THROW because the exception's status and message
    // are checked as well. Reaching the line after the call means the server accepted the body.
    try {
      await(client.call(endpoint, "authenticate", body));
      ADD_FAILURE() << endpoint.toStdString();
    } catch (const ServerCallError& e) {
      EXPECT_EQ(e.statusCode(), 400);
      // The prefix has 13 characters, so the message needs at least 14: the client must be told
      // some reason, whatever its wording.
      EXPECT_GT(std::string(e.what()).size(), std::string("Bad request: ").size());
    }
  }
}

TEST(StandinState, AccountsAndFightersSurviveARestart) {
  // Declared before both servers and therefore destroyed after them, so the state file's directory
  // outlasts each server that uses it.
  QTemporaryDir dir;
  const QString file = dir.filePath("state.json");
  // These two values are all that the test carries from the first server to the second.
  std::string key, fighterId;
  {
    // The inner block ends this server before the second one opens the same file. The client is
    // declared later and so goes first, while its server still exists.
    Standin standin(3, {"--state", file});
    key = deviceKey(standin, "device-s");
    auto client = clientWithKey(standin, key);
    const auto account = await(client->account.login("device-s", std::nullopt, std::nullopt));
    ASSERT_TRUE(account.has_value());
    const auto fighter =
        await(client->fighter.recruit("Keeper", Species::owl, account->id, std::nullopt));
    ASSERT_TRUE(fighter.has_value());
    fighterId = fighter->uuid;
  }
  Standin again(3, {"--state", file});
  // The old key is used again without a new authenticate call, so the login below also shows that
  // keys are kept in the state file.
  auto client = clientWithKey(again, key);
  const auto account = await(client->account.login("device-s", std::nullopt, std::nullopt));
  ASSERT_TRUE(account.has_value());
  // The size is asserted, not just expected, because front() on an empty list is undefined.
  ASSERT_EQ(account->fighters->size(), 1u);
  EXPECT_EQ(account->fighters->front().uuid, fighterId);
  EXPECT_EQ(account->fighters->front().name, "Keeper");
}

TEST(StandinControl, PlantedRecordsKeepTheirVersion) {
  Standin standin;
  auto a = clientWithKey(standin, deviceKey(standin, "device-p1"));
  auto b = clientWithKey(standin, deviceKey(standin, "device-p2"));
  const auto accountA = *await(a->account.login("device-p1", std::nullopt, std::nullopt));
  const auto accountB = *await(b->account.login("device-p2", std::nullopt, std::nullopt));
  const auto fa = *await(a->fighter.recruit("Planter", Species::ram, accountA.id, std::nullopt));
  const auto fb = *await(b->fighter.recruit("Target", Species::moth, accountB.id, std::nullopt));
  // The control route creates the battle record directly, with a seed and version chosen by the
  // test, so both can be compared exactly afterwards.
  const Json planted = standin.control(
      "plant",
      Json{{"attackerId", fa.uuid}, {"defenderId", fb.uuid}, {"seed", 99}, {"simVersion", "1.92"}});
  ASSERT_TRUE(planted.contains("battleRecordId"));
  const auto record = await(b->social.getDetailedMatchRecord(planted["battleRecordId"], fb.uuid));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->simVersion, "1.92");
  EXPECT_EQ(record->seed, 99);
  // The defender asks, yet the player snapshot holds the attacker. The snapshot is JSON inside a
  // text field and has to be parsed first.
  EXPECT_EQ(Json::parse(record->playerSnapshot)["id"], fa.uuid);
}

// The steps build on each other: the challenge leads to a battle, the battle to milestones, a
// milestone to a reward, and the reward's gold to the refused purchase. Moving one step changes
// what the later ones find.
TEST(StandinSocial, ChallengesReferralsFriendsAndChests) {
  Standin standin;
  auto a = clientWithKey(standin, deviceKey(standin, "device-r1"));
  auto b = clientWithKey(standin, deviceKey(standin, "device-r2"));
  const auto accountA = *await(a->account.login("device-r1", std::nullopt, std::nullopt));
  const auto accountB = *await(b->account.login("device-r2", std::nullopt, std::nullopt));
  const auto fa = *await(a->fighter.recruit("Referrer", Species::wolf, accountA.id, std::nullopt));
  const auto fb = *await(b->fighter.recruit("Recruit", Species::otter, accountB.id, std::nullopt));

  const auto challenge = await(a->challenge.createChallenge(fa.uuid, accountA.id));
  ASSERT_TRUE(challenge.has_value());
  EXPECT_EQ(await(b->challenge.getChallenge(fa.uuid))->code, challenge->code);
  // The second player may read the challenge of the first one's fighter but not create one for it,
  // even when giving its own account id.
  EXPECT_THROW(await(b->challenge.createChallenge(fa.uuid, accountB.id)), ServerCallError);
  // An unknown code is an ordinary answer with valid set to false, unlike the foreign fighter
  // above, which raises an error.
  EXPECT_FALSE(await(b->challenge.resolveChallenge("nope", accountB.id)).valid);
  const auto resolved = await(b->challenge.resolveChallenge(challenge->code, accountB.id));
  ASSERT_TRUE(resolved.valid);
  EXPECT_EQ(resolved.challengerName, "Referrer");
  EXPECT_TRUE(
      await(b->battle.startChallengeBattle(fb.uuid, challenge->code, std::nullopt)).has_value());

  // The recruit fought its challenge battle and bears a name of its own: two gold milestones,
  // each with the client's reward (gold ones carry a negative chest tier).
  const auto stats = await(a->challenge.getReferralStats(accountA.id));
  ASSERT_EQ(stats.recruits.size(), 1u);
  EXPECT_EQ(stats.recruits[0].recruitName, "Recruit");
  // A reference into stats, which therefore has to stay alive while the milestones are searched.
  const auto& done = stats.recruits[0].completedMilestones;
  EXPECT_NE(std::find(done.begin(), done.end(), "seed_planted"), done.end());
  EXPECT_NE(std::find(done.begin(), done.end(), "named"), done.end());
  EXPECT_EQ(std::find(done.begin(), done.end(), "registered"), done.end());
  EXPECT_EQ(std::find(done.begin(), done.end(), "level_20"), done.end());
  // Compared with the number of milestones and not with a fixed count, so each completed milestone
  // needs a reward, whether or not first_win is among them.
  ASSERT_EQ(stats.claimableRewards.size(), done.size());
  // Zero stands for "not found". The assertion after the loop stops the test before a claim is
  // made with it.
  std::int64_t rewardId = 0;
  for (const auto& reward : stats.claimableRewards) {
    if (reward.milestoneType == "seed_planted") {
      rewardId = reward.rewardId;
      EXPECT_EQ(reward.goldReward, 100);
      EXPECT_LT(reward.chestProgress, 0);
    } else if (reward.milestoneType == "named") {
      EXPECT_EQ(reward.goldReward, 150);
      EXPECT_LT(reward.chestProgress, 0);
    } else if (reward.milestoneType == "first_win") {
      EXPECT_EQ(reward.chestProgress, 0);
    }
  }
  ASSERT_NE(rewardId, 0);
  // The wrong player goes first: its claim names the right account but comes with another key and
  // must fail without using up the reward. The owner's first claim then succeeds and the second
  // returns false.
  EXPECT_THROW(await(b->challenge.claimReward(rewardId, accountA.id)), ServerCallError);
  EXPECT_TRUE(await(a->challenge.claimReward(rewardId, accountA.id)));
  EXPECT_FALSE(await(a->challenge.claimReward(rewardId, accountA.id)));
  const auto after = await(a->challenge.getReferralStats(accountA.id));
  // Claimed rewards stay in the list with a mark, so the check runs both ways: the claimed one is
  // marked and the others are not.
  for (const auto& reward : after.claimableRewards)
    EXPECT_EQ(reward.claimed, reward.rewardId == rewardId) << reward.milestoneType;

  EXPECT_TRUE(await(a->social.addFriend(fa.uuid, fb.uuid)));
  // Adding the same friend twice returns false and leaves a single entry, as the list below
  // confirms.
  EXPECT_FALSE(await(a->social.addFriend(fa.uuid, fb.uuid)));
  const auto friends = await(a->social.getFriends(fa.uuid));
  ASSERT_EQ(friends.size(), 1u);
  EXPECT_EQ(friends[0].fighterId, fb.uuid);

  // The referral reward paid 100 gold: not enough for the cheapest chest.
  EXPECT_FALSE(await(a->shop.purchaseChest(fa.uuid, 0)).has_value());
  // The refused purchase must leave the gold untouched.
  EXPECT_EQ(await(a->fighter.getFighter(fa.uuid))->gold, 100);
  // The reasons are tested in turn: a name the other fighter bears, an empty one, then a free one.
  // Once taken, that name must no longer be available.
  EXPECT_EQ(await(a->social.updateFighterNameWithReason(fa.uuid, "Recruit")), "name_taken");
  EXPECT_EQ(await(a->social.updateFighterNameWithReason(fa.uuid, "")), "empty_name");
  EXPECT_EQ(await(a->social.updateFighterNameWithReason(fa.uuid, "Alpha Wolf")), "ok");
  EXPECT_FALSE(await(a->social.isNameAvailable("Alpha Wolf")));
}

TEST(StandinSocial, RecordsHistoryAndOfflineResultsAsTheAskerSawThem) {
  Standin standin;
  auto a = clientWithKey(standin, deviceKey(standin, "device-h1"));
  auto b = clientWithKey(standin, deviceKey(standin, "device-h2"));
  const auto accountA = *await(a->account.login("device-h1", std::nullopt, std::nullopt));
  const auto accountB = *await(b->account.login("device-h2", std::nullopt, std::nullopt));
  // The two fighters get different countries so that the history can show whose country it
  // reports.
  const auto fa = *await(a->fighter.recruit("Striker", Species::ram, accountA.id, "DE"));
  const auto fb = *await(b->fighter.recruit("Keeper", Species::moth, accountB.id, "FR"));
  const std::int64_t id =
      standin.control("plant", Json{{"attackerId", fa.uuid}, {"defenderId", fb.uuid}, {"seed", 5}})
          .at("battleRecordId");

  // Both players read the same record, but opponent and result are turned to suit the fighter
  // named in the call.
  const auto forA = *await(a->social.getDetailedMatchRecord(id, fa.uuid));
  const auto forB = *await(b->social.getDetailedMatchRecord(id, fb.uuid));
  EXPECT_EQ(forA.opponentId, fb.uuid);
  EXPECT_EQ(forA.opponentName, "Keeper");
  EXPECT_EQ(forB.opponentId, fa.uuid);
  EXPECT_EQ(forB.opponentName, "Striker");
  EXPECT_NE(forA.result, forB.result);  // one side won
  // The snapshots do not turn with the asker: the attacker is the player side in both answers.
  for (const auto* r : {&forA, &forB}) {
    EXPECT_EQ(Json::parse(r->playerSnapshot)["id"], fa.uuid);  // fight order for the replay
    EXPECT_EQ(Json::parse(r->opponentSnapshot)["id"], fb.uuid);
  }

  // The defender's history must name the attacker's country, DE, and agree with the result in the
  // detailed record.
  const auto history = await(b->social.getMatchHistory(fb.uuid));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].opponentCountryCode, "DE");
  EXPECT_EQ(history[0].result, forB.result);

  // The planted battle waits for the defender as an offline result.
  const auto offline = *await(b->battle.getOfflineBattles(fb.uuid));
  ASSERT_EQ(offline.results.size(), 1u);
  EXPECT_EQ(offline.results[0].battleRecordId, id);
  // Either side may win, so the flag is compared with the record's result for the same fighter and
  // not with a fixed value.
  EXPECT_EQ(offline.results[0].isVictory, forB.result == "win");
}

TEST(StandinBoards, LevelBoardsAndRankSnapshots) {
  Standin standin;
  auto a = clientWithKey(standin, deviceKey(standin, "device-b1"));
  const auto account = *await(a->account.login("device-b1", std::nullopt, std::nullopt));
  const auto low = *await(a->fighter.recruit("Lowly", Species::ram, account.id, std::nullopt));
  const auto high = *await(a->fighter.recruit("Highly", Species::moth, account.id, std::nullopt));
  const auto glad = *await(a->fighter.recruit("Gladdy", Species::wolf, account.id, std::nullopt));
  // Levels 10 and 20 end up on the Training board and 50 on the Gladiator board. The lowest is
  // recruited first, so an order by recruiting would show up as wrong.
  standin.control("fighter", Json{{"fighterId", low.uuid}, {"level", 10}});
  standin.control("fighter", Json{{"fighterId", high.uuid}, {"level", 20}});
  standin.control("fighter", Json{{"fighterId", glad.uuid}, {"level", 50}});

  const auto training = await(a->leaderboard.getLeaderboard("Training", std::nullopt));
  ASSERT_EQ(training.size(), 2u);
  EXPECT_EQ(training[0].fighterId, high.uuid);  // ranked by level
  // No snapshot has been taken yet, so there is no earlier rank to report.
  EXPECT_FALSE(training[0].previousRank.has_value());
  const auto gladiator = await(a->leaderboard.getLeaderboard("Gladiator", std::nullopt));
  ASSERT_EQ(gladiator.size(), 1u);
  EXPECT_EQ(gladiator[0].fighterId, glad.uuid);

  // The snapshot has to come before the level change. It keeps rank 2, level 10 behind level 20;
  // then level 30 lifts the fighter to rank 1, which gives direction 1.
  standin.control("rankSnapshot", Json{{"fighterId", low.uuid}});
  standin.control("fighter", Json{{"fighterId", low.uuid}, {"level", 30}});
  const auto risen = await(a->leaderboard.getLeaderboard("Training", std::nullopt));
  ASSERT_EQ(risen[0].fighterId, low.uuid);
  EXPECT_EQ(risen[0].previousRank, 2);
  EXPECT_EQ(risen[0].rankDirection, 1);
  // The single-fighter call must tell the same move, from 2 to 1, as the board does.
  const auto change = *await(a->leaderboard.getMyRankChange(low.uuid));
  EXPECT_EQ(change.currentRank, 1);
  EXPECT_EQ(change.previousRank, 2);
}

TEST(StandinBoards, RivalsFillTheBoardsAndAttackAfterABattle) {
  Standin standin(7, {"--rivals"});
  auto a = clientWithKey(standin, deviceKey(standin, "device-v1"));
  const auto account = *await(a->account.login("device-v1", std::nullopt, std::nullopt));
  const auto me = *await(a->fighter.recruit("Newbie", Species::ram, account.id, std::nullopt));
  // The player has one fighter, so two entries on every board can only come from the rivals.
  for (const char* league : {"Training", "Gladiator", "Champion"})
    EXPECT_GE(await(a->leaderboard.getLeaderboard(league, std::nullopt)).size(), 2u) << league;
  ASSERT_TRUE(await(a->battle.startBattle(me.uuid, std::nullopt, "k1")).has_value());
  EXPECT_EQ(await(a->battle.getOfflineBattles(me.uuid))->results.size(), 1u);
  // A repeated key answers from the store: no second battle, no second attack.
  ASSERT_TRUE(await(a->battle.startBattle(me.uuid, std::nullopt, "k1")).has_value());
  EXPECT_EQ(await(a->battle.getOfflineBattles(me.uuid))->results.size(), 1u);
  // A newcomer meets fighters near its own level, never the rivals of the higher boards.
  for (int i = 0; i < 12; ++i) {
    // The level is read again before each battle because the battles may raise it. At level 1 the
    // enemy may be level 2 at most.
    const std::int64_t level = (*await(a->fighter.getFighter(me.uuid))).level;
    // Each round has a key of its own, n0 to n11, so none is answered from the store.
    const auto answer =
        await(a->battle.startBattle(me.uuid, std::nullopt, "n" + std::to_string(i)));
    ASSERT_TRUE(answer.has_value());
    const auto enemy = nlohmann::ordered_json::parse(answer->enemyJson);
    EXPECT_LE(enemy.value("level", std::int64_t(0)), level + 1) << i;
  }
}

TEST(StandinStart, RefusesThePortTheClientRewrites) {
  testing::ensureApp();
  QProcess p;
  // The program is started directly and not through the fixture, because here it is expected to
  // give up.
  p.start(QStringLiteral(GRIVVET_STANDIN_SERVER), {"--port", "8080"});
  // A server that accepted the port would keep running, and the wait of ten seconds would end in a
  // failure.
  ASSERT_TRUE(p.waitForFinished(10'000));
  EXPECT_NE(p.exitCode(), 0);
}

}  // namespace
}  // namespace grivvet::protocol
