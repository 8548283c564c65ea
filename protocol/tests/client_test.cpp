// Endpoint calls against the stand-in server: what goes on the wire, sign-in, battles, claims,
// loadout edits, idempotent retries, access refusals, error kinds and time limits.

#include "protocol/client.h"
#include "protocol/authentication_response.h"
#include "protocol/key_manager.h"
#include "protocol/qt_transport.h"
#include "protocol/records.h"
#include "protocol/session_manager.h"
#include "protocol/sign_in_exception.h"
#include "protocol/sign_in_user_info.h"
#include "standin_fixture.h"

#include "simulation/battle_simulator.h"
#include "simulation/fighter.h"

#include <QEventLoop>

#include <gtest/gtest.h>

namespace grivvet::protocol {
namespace {

using testing::Standin;

// Waits for a call in a nested event loop and passes its exception on (QCoro::waitFor of this
// version would wait forever on a task that throws).
template <class T>
T run(QCoro::Task<T>&& task) {
  // The loop must exist before the coroutine starts, because the body may finish, and call quit(),
  // before exec() is reached.
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
  // This wrapper task never throws: it parks the value or the exception in locals that outlive it,
  // and run() picks them up once the loop has ended.
  auto body = [&]() -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        result = true;
      } else {
        result = co_await std::move(task);
      }
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
    loop.quit();
  };
  auto waiter = body();
  // Entering the loop after the body has already finished would hang, since the earlier quit() has
  // no effect on a loop that is not running.
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  // Without an error the result has been set, so the dereference holds.
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// The key manager is shared with the client, so a key that a test puts into it goes out with the
// client's next call.
struct Session {
  std::shared_ptr<StoredKeyManager> keys;
  std::unique_ptr<Client> client;
  Account account;
};

// Leaves a device fully signed in: authenticate yields the key, the key is stored, and login then
// fetches the account with it. The order matters, because login needs the key.
Session signIn(Standin& standin, const std::string& device) {
  Session s;
  s.keys = std::make_shared<StoredKeyManager>(std::make_shared<MemorySecretStore>(), "production");
  s.client = std::make_unique<Client>(standin.base(), s.keys);
  const auto auth = run(s.client->account.authenticate(device, std::nullopt, "fp"));
  EXPECT_TRUE(auth.success);
  // The stored form is the id, a colon and the key, the same text that
  // SessionManager::registerSignedInUser writes.
  run(s.keys->put(std::to_string(*auth.keyId) + ":" + *auth.key));
  auto account = run(s.client->account.login(device, std::nullopt, "fp"));
  EXPECT_TRUE(account.has_value());
  s.account = *account;
  return s;
}

// Creates a fighter owned by the session's own account; the server refuses to recruit for another
// one.
Fighter recruit(Session& s, const std::string& name, Species species = Species::fox) {
  auto f = run(s.client->fighter.recruit(name, species, s.account.id, std::string("DE")));
  EXPECT_TRUE(f.has_value());
  return *f;
}

// The shared fighter JSON of a server record without combos, as the client would send it.
Json sharedJson(const Fighter& r) {
  // The record must carry its slot rows and base stats, as both are dereferenced unchecked. Each
  // slot names its content under "actionId" or "itemId", depending on its kind.
  Json slots = Json::array();
  for (const auto& e : *r.slotRows)
    slots.push_back(Json{{"slotType", e.slotType},
                         {"slotIndex", e.slotIndex},
                         {"level", e.level},
                         {e.isAction ? "actionId" : "itemId", e.itemId}});
  return Json{{"id", r.uuid},
              {"name", r.name},
              {"species", std::string(speciesName(r.species))},
              {"baseStats", Json::parse(*r.baseStats)},
              {"slots", slots},
              {"level", r.level},
              {"xp", r.xp},
              {"gold", r.gold},
              {"score", r.score.value_or(0)},
              {"league", r.league.value_or("Rookie")},
              {"countryCode", nullptr},
              {"battleHistory", Json::array()}};
}

// Runs the call and returns its ServerCallError for inspection. When nothing is thrown the test is
// marked failed, and status 0 comes back so that the caller's comparison still has a value.
// Exceptions of other types pass through to the test.
template <class F>
ServerCallError callError(F&& f) {
  try {
    f();
  } catch (const ServerCallError& e) {
    return e;
  }
  ADD_FAILURE() << "no ServerCallError";
  return ServerCallError("", 0);
}

// Compares request bodies as exact text, so the member order and the explicit nulls are part of
// what is checked, along with "method" coming last.
TEST(ClientWire, BodiesHeadersAndAddress) {
  Standin standin;
  Client anonymous(standin.base().chopped(1));  // no final "/": the client adds one
  EXPECT_EQ(anonymous.host(), standin.base());
  EXPECT_EQ(run(anonymous.account.getServerVersion()), "standin-1.0");

  Session s = signIn(standin, "device-wire");
  recruit(s, "Wire");
  run(s.client->support.reportBug("t", "d", "{}", ByteData{{1, 2, 3}}));
  run(s.client->support.reportBug("t", "d", "{}", std::nullopt));

  // The log lists the calls in order: 0 is the version call, 1 authenticate, 2 login, 3 recruit, 4
  // and 5 the two bug reports. An extra call above would shift these indexes.
  const Json log = standin.log();
  ASSERT_GE(log.size(), 6u);
  EXPECT_EQ(log[0]["route"], "account.getServerVersion");
  EXPECT_EQ(log[0]["body"], R"({"method":"getServerVersion"})");
  EXPECT_TRUE(log[0]["keyId"].is_null());
  EXPECT_EQ(
      log[2]["body"],
      R"({"deviceIdentifier":"device-wire","userAgent":null,"fingerprint":"fp","method":"login"})");
  const std::string recruitBody = log[3]["body"];
  EXPECT_EQ(recruitBody, R"({"name":"Wire","species":"fox","accountId":")" + s.account.id.text() +
                             R"(","countryCode":"DE","method":"recruit"})");
  EXPECT_NE(log[4]["body"].get<std::string>().find(R"x("screenshot":"decode('AQID', 'base64')")x"),
            std::string::npos);
  EXPECT_NE(log[5]["body"].get<std::string>().find(R"("screenshot":null,"method":"reportBug")"),
            std::string::npos);
  // The key goes with every call once stored, whatever the endpoint; the log names only its id.
  const std::string key = *run(s.keys->get());
  // The text before the colon is the key's id; the part after it is the secret, which must not
  // turn up anywhere in the log.
  const std::int64_t keyId = std::stoll(key.substr(0, key.find(':')));
  EXPECT_TRUE(log[1]["keyId"].is_null());  // authenticate: before the key was stored
  for (std::size_t i = 2; i < log.size(); ++i) EXPECT_EQ(log[i]["keyId"], keyId) << i;
  EXPECT_EQ(standin.log().dump().find(key.substr(key.find(':') + 1)), std::string::npos);
}

// Walks one client from a key the server does not know to a working session, then checks that the
// session survives a failing server.
TEST(ClientSignIn, StaleKeysSignInAgainInsteadOfFailingForever) {
  Standin standin;
  Session s = signIn(standin, "device-a");
  EXPECT_TRUE(run(s.client->modules.auth.status.getUserInfo()).has_value());

  // One store serves the key manager and both session managers, so what the first session saves is
  // there for the second.
  auto store = std::make_shared<MemorySecretStore>();
  auto keys = std::make_shared<StoredKeyManager>(store, "production");
  run(keys->put("999:not-a-key"));
  Client stale(standin.base(), keys);
  // The status call answers null for an unknown key; every other call refuses it.
  EXPECT_FALSE(run(stale.modules.auth.status.getUserInfo()).has_value());
  EXPECT_EQ(callError([&] { run(stale.fighter.getFighter("x")); }).statusCode(), 401);

  SessionManager session(stale, store, "production");
  // The server answers null for the unknown key, which the session manager takes as signed out,
  // without an exception.
  run(session.initialize());
  EXPECT_FALSE(session.isSignedIn());
  const auto auth = run(stale.account.authenticate("device-b", std::nullopt, "fp"));
  // Replaces the bad key through the client's own key manager, so the same client can log in
  // afterwards without being rebuilt.
  run(session.registerSignedInUser(*auth.userInfo, *auth.keyId, *auth.key));
  EXPECT_TRUE(session.isSignedIn());
  EXPECT_EQ(*run(keys->get()), std::to_string(*auth.keyId) + ":" + *auth.key);
  EXPECT_TRUE(run(stale.account.login("device-b", std::nullopt, "fp")).has_value());

  // A failing status call keeps the stored user: the server may just be unreachable.
  standin.can("grivvet_signin.status.getUserInfo", 500, "");
  // A second manager starts with no user in memory, so being signed in after initialize() can only
  // come from the stored record.
  SessionManager again(stale, store, "production");
  run(again.initialize());
  ASSERT_TRUE(again.isSignedIn());
  EXPECT_EQ(again.signedInUser()->id, auth.userInfo->id);
}

// Follows one fighter through a repeated request, a run of wins and losses, the replay of a stored
// record and the leaderboard.
TEST(ClientBattle, CreditsOnceClaimsOnlyWonBattlesAndRecordsReplay) {
  Standin standin(11);
  Session s = signIn(standin, "device-battle");
  const Fighter me = recruit(s, "Brawler");

  const auto first =
      run(s.client->battle.startBattle(me.uuid, std::nullopt, std::string("first-run")));
  ASSERT_TRUE(first.has_value());
  const auto afterFirst = *run(s.client->fighter.getFighter(me.uuid));
  // Sends the same third argument as the first call, as a client would after losing the answer.
  // The server must return the same battle and credit nothing again: gold, experience and history
  // length stay as they were.
  const auto retry =
      run(s.client->battle.startBattle(me.uuid, std::nullopt, std::string("first-run")));
  ASSERT_TRUE(retry.has_value());
  EXPECT_EQ(retry->outcomeJson, first->outcomeJson);
  EXPECT_EQ(retry->enemyJson, first->enemyJson);
  const auto afterRetry = *run(s.client->fighter.getFighter(me.uuid));
  EXPECT_EQ(afterRetry.gold, afterFirst.gold);
  EXPECT_EQ(afterRetry.xp, afterFirst.xp);
  EXPECT_EQ(afterRetry.battleHistory->size(), 1u);
  const Json outcome = Json::parse(first->outcomeJson);
  // The reward equals the whole balance because the fighter entered its first battle with no gold,
  // as its snapshot confirms further down.
  EXPECT_EQ(afterFirst.gold, outcome["goldReward"].get<std::int64_t>());

  bool sawWin = false, sawLoss = false;
  std::string outcomeText = first->outcomeJson;
  // Each round looks at the battle fought last and then fights another, so the claim always
  // concerns the newest battle. The loop ends once both a win and a loss were seen, and 40 rounds
  // bound it.
  for (int i = 0; i < 40 && !(sawWin && sawLoss); ++i) {
    const Json o = Json::parse(outcomeText);
    if (o["isVictory"].get<bool>()) {
      sawWin = true;
      EXPECT_TRUE(run(s.client->battle.claim(me.uuid, 0)));
      EXPECT_FALSE(run(s.client->battle.claim(me.uuid, 0)));  // one claim per battle
    } else {
      sawLoss = true;
      EXPECT_FALSE(run(s.client->battle.claim(me.uuid, 0)));  // a lost battle has nothing to claim
    }
    outcomeText =
        run(s.client->battle.startBattle(me.uuid, std::nullopt, std::nullopt))->outcomeJson;
  }
  EXPECT_TRUE(sawWin && sawLoss);

  // The stored record replays entry for entry.
  const auto history = run(s.client->social.getMatchHistory(me.uuid));
  ASSERT_FALSE(history.empty());
  // The last history entry is the oldest battle, which is why the replay below is compared with
  // the first outcome.
  const auto record =
      run(s.client->social.getDetailedMatchRecord(history.back().battleRecordId, me.uuid));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->simVersion, "1.91");
  const Json player = Json::parse(record->playerSnapshot);
  EXPECT_EQ(player["gold"], 0);  // as it entered the first battle
  // Two snapshots and the seed are all the local simulator gets, so an equal result shows that the
  // record alone is enough to replay the battle.
  const auto replay =
      BattleSimulator(grivvet::Fighter::fromJson(player),
                      grivvet::Fighter::fromJson(Json::parse(record->opponentSnapshot)),
                      record->seed)
          .simulate();
  // Comparing the dumped texts also catches differences in member order or number format.
  EXPECT_EQ(replay.toJson().dump(), outcome["result"].dump());

  // The fighter stands on the board of its league, one of those the client shows.
  const auto mine = *run(s.client->fighter.getFighter(me.uuid));
  ASSERT_TRUE(mine.league.has_value());
  EXPECT_TRUE(*mine.league == "Training" || *mine.league == "Gladiator" ||
              *mine.league == "Champion");
  const auto board = run(s.client->leaderboard.getLeaderboard(*mine.league, me.uuid));
  // Only one player fighter was recruited on this server, so the board has a single row and its
  // rank is 1.
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0].fighterId, me.uuid);
  EXPECT_EQ(board[0].rank, 1);
  EXPECT_EQ(run(s.client->leaderboard.getMyRankChange(me.uuid))->currentRank, 1);
}

// Sends whole fighters back to the server and checks which of their fields it takes over. Slot
// moves are accepted, raised numbers are ignored, and impossible slots or an unpaid name are
// refused with an error code.
TEST(ClientLoadout, OnlyTheArrangementAndAPaidRenameAreTaken) {
  Standin standin;
  Session s = signIn(standin, "device-loadout");
  Fighter me = recruit(s, "Mover");
  run(s.client->battle.startBattle(me.uuid, std::nullopt, std::nullopt));
  // Fetched again because the battle changed the fighter on the server; the comparisons below need
  // its present level, experience and slots.
  me = *run(s.client->fighter.getFighter(me.uuid));
  ASSERT_GE(me.slotRows->size(), 2u);

  // Move the second loop ability to the inventory, and try to raise level and experience.
  Json sent = sharedJson(me);
  // Only the slot of type 2 with index 1 matches, and it becomes type 0, index 0, which is the
  // place looked for in the answer.
  for (auto& slot : sent["slots"])
    if (slot["slotType"] == 2 && slot["slotIndex"] == 1)
      slot["slotType"] = 0, slot["slotIndex"] = 0;
  // These three edits do not make the update fail. It succeeds for the move, and the answer still
  // shows the server's own level, experience and stats.
  sent["level"] = 60;
  sent["xp"] = 99999;
  sent["baseStats"]["attack"] = 999;
  auto moved = run(s.client->fighter.characterUpdate(me.uuid, sent.dump()));
  ASSERT_TRUE(moved.fighter.has_value()) << moved.error.value_or("");
  EXPECT_TRUE(moved.success);
  EXPECT_EQ(moved.fighter->level, me.level);
  EXPECT_EQ(moved.fighter->xp, me.xp);
  EXPECT_EQ(moved.fighter->baseStats, me.baseStats);
  bool inInventory = false;
  for (const auto& e : *moved.fighter->slotRows)
    inInventory |= e.slotType == 0 && e.slotIndex == 0 && e.isAction;
  EXPECT_TRUE(inInventory);

  // Each case edits a fresh copy of the same accepted fighter, so one refusal cannot influence the
  // next; the name shows up in the trace when a check fails.
  struct Case {
    const char* what;
    std::function<void(Json&)> edit;
    const char* error;
  };
  const Case refusals[] = {
      {"an item out of nowhere",
       [](Json& j) {
         j["slots"].push_back(Json{{"slotType", 0},
                                   {"slotIndex", 5},
                                   {"level", 1},
                                   {"actionId", j["slots"][0]["actionId"]}});
       },
       "slots_changed"},
      {"a level raised in a slot", [](Json& j) { j["slots"][0]["level"] = 5; }, "slots_changed"},
      {"two abilities in one slot",
       [](Json& j) {
         // Gives the second entry the place of the first while keeping its own content, so only
         // the collision can be the reason for the refusal.
         j["slots"][1]["slotType"] = j["slots"][0]["slotType"];
         j["slots"][1]["slotIndex"] = j["slots"][0]["slotIndex"];
       },
       "slot_taken"},
      {"a free rename", [](Json& j) { j["name"] = "Freebie"; }, "rename_not_paid"},
  };
  const Fighter current = *moved.fighter;
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    Json j = sharedJson(current);
    c.edit(j);
    const auto answer = run(s.client->fighter.characterUpdate(me.uuid, j.dump()));
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.error, c.error);
    ASSERT_TRUE(answer.fighter.has_value());  // the server's copy comes back for the rollback
    // Compares with a fresh read, so a refused update must both return the stored fighter and
    // leave it unchanged.
    EXPECT_EQ(answer.fighter->toJson().dump(),
              run(s.client->fighter.getFighter(me.uuid))->toJson().dump());
  }
  // Text that cannot be parsed gets an ordinary answer with success false and no fighter, not an
  // exception.
  const auto bad = run(s.client->fighter.characterUpdate(me.uuid, "{not json"));
  EXPECT_FALSE(bad.success);
  EXPECT_FALSE(bad.fighter.has_value());

  // A rename named in an update costs the server's price of 50, whatever gold is sent; the
  // update that follows it (same name, the reduced gold) charges nothing more.
  Fighter rich = current;
  // Battles are the source of gold here; at most 20 are fought, and the assertion after the loop
  // stops the test if they did not bring 50.
  for (int i = 0; i < 20 && rich.gold < 50; ++i) {
    run(s.client->battle.startBattle(me.uuid, std::nullopt, std::nullopt));
    rich = *run(s.client->fighter.getFighter(me.uuid));
  }
  ASSERT_GE(rich.gold, 50);
  Json rename = sharedJson(rich);
  rename["name"] = "Renamed";
  // Claims to have paid only 1, yet the balance must fall by 50: the server works out the charge
  // from its own figures.
  rename["gold"] = rich.gold - 1;
  const auto renamed = run(s.client->fighter.characterUpdate(me.uuid, rename.dump()));
  ASSERT_TRUE(renamed.success) << renamed.error.value_or("");
  EXPECT_EQ(renamed.fighter->name, "Renamed");
  EXPECT_EQ(renamed.fighter->gold, rich.gold - 50);
  rename["gold"] = rich.gold - 50;
  // The name now equals the stored one, so this is no longer a rename and the balance stays at the
  // reduced value.
  const auto again = run(s.client->fighter.characterUpdate(me.uuid, rename.dump()));
  ASSERT_TRUE(again.success) << again.error.value_or("");
  EXPECT_EQ(again.fighter->gold, rich.gold - 50);
}

// Three separate accounts on one server: the owner, another player who later attacks, and a
// stranger to that battle. A call on something that belongs to another account must end in status
// 403.
TEST(ClientAccess, OwnersWriteAndClaimParticipantsReadRecords) {
  Standin standin;
  Session a = signIn(standin, "device-owner");
  Session b = signIn(standin, "device-other");
  Session c = signIn(standin, "device-stranger");
  const Fighter fa = recruit(a, "Alpha");
  const Fighter fb = recruit(b, "Beta");
  const Fighter fc = recruit(c, "Gamma");

  // Reads of fighters are open to any signed-in account.
  EXPECT_EQ(run(b.client->fighter.getFighter(fa.uuid))->name, "Alpha");
  EXPECT_EQ(run(b.client->fighter.getFightersByAccountId(a.account.id)).size(), 1u);

  // Takes any callable, so each line below states just the call that must be refused.
  const auto forbidden = [](auto&& call) { EXPECT_EQ(callError(call).statusCode(), 403); };
  forbidden([&] { run(b.client->fighter.characterUpdate(fa.uuid, sharedJson(fa).dump())); });
  forbidden([&] { run(b.client->battle.claim(fa.uuid, 0)); });
  forbidden([&] { run(b.client->battle.startBattle(fa.uuid, std::nullopt, std::nullopt)); });
  forbidden([&] { run(b.client->fighter.deleteFighter(fa.uuid)); });
  forbidden(
      [&] { run(b.client->fighter.recruit("Sneaky", Species::bat, a.account.id, std::nullopt)); });
  forbidden([&] { run(b.client->account.markCombineTutorialSeen(a.account.id)); });
  forbidden([&] { run(b.client->account.resetAccount("device-owner")); });
  // Adding 1000 gives a user id that belongs to none of the three sessions.
  forbidden([&] { run(b.client->account.getAccountByUserInfoId(*a.account.userInfoId + 1000)); });

  // B attacks A: both may read the record, a third player may not.
  run(b.client->battle.startBattle(fb.uuid, fa.uuid, std::nullopt));
  const auto history = run(b.client->social.getMatchHistory(fb.uuid));
  ASSERT_EQ(history.size(), 1u);
  const auto id = history[0].battleRecordId;
  EXPECT_TRUE(run(a.client->social.getDetailedMatchRecord(id, fa.uuid)).has_value());
  // The stranger is refused both with a fighter of their own that took no part and with a
  // participant's fighter that is not theirs.
  forbidden([&] { run(c.client->social.getDetailedMatchRecord(id, fc.uuid)); });
  forbidden([&] { run(c.client->social.getDetailedMatchRecord(id, fa.uuid)); });
  // A's fighter was attacked while away.
  const auto offline = run(a.client->battle.getOfflineBattles(fa.uuid));
  ASSERT_TRUE(offline.has_value());
  EXPECT_EQ(offline->results.size(), 1u);
}

// Makes the server give prepared answers and checks which exception, status and message the client
// derives from each. The later steps move from error statuses to bad bodies with status 200,
// dropped connections and wrong input.
TEST(ClientErrors, EveryKindOfFailedAnswer) {
  Standin standin;
  Session s = signIn(standin, "device-errors");
  Client& client = *s.client;
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  // A body is quoted only for 400 and for statuses without a text of their own. Status 204 counts
  // as a failure too, and a 401 body with an unknown class name falls back to the plain
  // "Unauthorized".
  const Case cases[] = {
      {400, "", "Bad request"},
      {400, "no such fighter", "Bad request: no such fighter"},
      {401, "", "Unauthorized"},
      {403, "", "Forbidden"},
      {404, "", "Not found"},
      {500, "boom", "Internal server error"},
      {204, "", "Unknown error, data: "},
      {418, "teapot", "Unknown error, data: teapot"},
      {401, R"({"className":"Nope","data":{}})", "Unauthorized"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Each prepared answer is used once, so the next case does not meet a leftover.
    standin.can("fighter.getFighter", c.status, c.body, Json{{"times", 1}});
    const auto e = callError([&] { run(client.fighter.getFighter("x")); });
    EXPECT_EQ(e.statusCode(), c.status);
    EXPECT_EQ(std::string(e.what()), c.message);
  }

  // Here the class name is the known one, so the client raises AuthException with the decoded
  // record; reason 4 is the index of "blocked".
  standin.can(
      "fighter.getFighter", 401,
      R"({"className":"grivvet_signin.SignInException","data":{"reason":4,"message":"blocked"}})",
      Json{{"times", 1}});
  try {
    run(client.fighter.getFighter("x"));
    ADD_FAILURE() << "no AuthException";
  } catch (const AuthException& e) {
    EXPECT_EQ(e.record().reason, 4);
  }

  // The same null body is a valid "nothing" where the result is optional, but a type error where a
  // plain boolean is expected.
  standin.can("fighter.getFighter", 200, "null", Json{{"times", 1}});
  EXPECT_FALSE(run(client.fighter.getFighter("x")).has_value());
  standin.can("battle.claim", 200, "null", Json{{"times", 1}});
  EXPECT_THROW(run(client.battle.claim("x", 0)), TypeError);
  // Empty and truncated bodies are both invalid JSON, so they share one error kind although the
  // status is 200.
  standin.can("battle.claim", 200, "", Json{{"times", 1}});
  EXPECT_THROW(run(client.battle.claim("x", 0)), FormatError);
  standin.can("battle.claim", 200, "{\"truncated\":", Json{{"times", 1}});
  EXPECT_THROW(run(client.battle.claim("x", 0)), FormatError);
  // The bytes are handed over as base64 because they are not valid UTF-8 and could not travel as
  // JSON text.
  standin.can("fighter.getFighter", 200, "", Json{{"times", 1}, {"bodyBase64", "IoD/Ig=="}});
  EXPECT_THROW(run(client.fighter.getFighter("x")), InvalidUtf8Error);
  standin.can(
      "fighter.characterUpdate", 200,
      R"({"__className__":"FighterUpdateResponse","fighter":{"__className__":"Fighter","uuid":"u","name":"n","species":"owl","level":1,"xp":0,"gold":0,"wins":0,"losses":0},"success":false,"error":"stale"})",
      Json{{"times", 1}});
  // A refusal inside a 200 answer is no exception: the caller receives the fighter and the error
  // text together.
  const auto both = run(client.fighter.characterUpdate("u", "{}"));
  EXPECT_TRUE(both.fighter.has_value());
  EXPECT_EQ(both.error, "stale");
  // This call has no result, so even a body that is not JSON must not make it fail.
  standin.can("analytics.logEvent", 200, "whatever is here is not read", Json{{"times", 1}});
  EXPECT_NO_THROW(run(client.analytics.logEvent(AnalyticsEvent{
      std::nullopt, "session_start", std::nullopt, std::nullopt, "{}", DateTime{}})));

  // Qt sends a request again when a kept-alive connection closes before any answer; every
  // attempt is dropped here.
  standin.can("fighter.getFighter", 200, "", Json{{"times", 5}, {"drop", true}});
  EXPECT_EQ(callError([&] { run(client.fighter.getFighter("x")); }).statusCode(), -1);

  // Bad input to the stand-in is a 400 with a message, never a crash.
  standin.control("clear");
  const auto wrongType = callError([&] {
    // The untyped call is needed here, because the typed endpoint could not send a number as the
    // uuid or name an unknown method.
    run(client.call("fighter", "getFighter", Json{{"uuid", 5}}));
  });
  EXPECT_EQ(wrongType.statusCode(), 400);
  EXPECT_EQ(
      callError([&] { run(client.call("fighter", "noSuchMethod", Json::object())); }).statusCode(),
      400);
}

// The two given values are the connection limit and the header limit; the body limits keep their
// defaults.
TEST(ClientLimits, AnAnswerLaterThanTheHeaderLimitTimesOut) {
  Standin standin;
  const auto limits = TransportLimits{std::chrono::seconds(5), std::chrono::milliseconds(300)};
  Client client(standin.base(), {}, std::chrono::seconds(5), std::make_unique<QtTransport>(limits));
  // A delay of 3 seconds is far past the 300 ms for headers but below the 5-second limits, so the
  // timeout must come from the header limit.
  standin.can("account.getServerVersion", 200, "\"late\"", Json{{"delayMs", 3000}, {"times", 1}});
  EXPECT_THROW(run(client.account.getServerVersion()), TimeoutError);
  // Within the limit the same call succeeds.
  standin.can("account.getServerVersion", 200, "\"soon\"", Json{{"delayMs", 50}, {"times", 1}});
  EXPECT_EQ(run(client.account.getServerVersion()), "soon");
}

TEST(ClientLimits, NoServerIsAConnectionError) {
  testing::ensureApp();
  quint16 port = 0;
  {
    // Starting a server and letting it go at the end of the block yields a port where nobody
    // listens any more.
    Standin gone;
    port = gone.port();
  }
  Client client(QStringLiteral("http://127.0.0.1:%1").arg(port));
  // No connection means no HTTP status, so the error carries -1, the same as for a connection
  // dropped before any answer.
  EXPECT_EQ(callError([&] { run(client.account.getServerVersion()); }).statusCode(), -1);
}

}  // namespace
}  // namespace grivvet::protocol
