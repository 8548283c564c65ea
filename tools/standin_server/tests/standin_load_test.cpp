// Load and faults, bounded in count and time, on loopback: a few hundred concurrent mixed
// requests from several accounts, then a kill -9 in the middle of a write burst and a restart.
// The server must answer throughout, the state file must load, no battle answered under an
// idempotency key may be paid twice, no pending reward claimed twice, no accepted edit lost.
// The figures are printed (and recorded as test properties).

#include "protocol/authentication_response.h"
#include "protocol/client.h"
#include "protocol/key_manager.h"
#include "protocol/records.h"
#include "standin_fixture.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

namespace grivvet::protocol {
namespace {

using testing::Standin;

struct Answer {
  int status = 0;  // 0: no answer (connection failed or cut)
  std::string body;
};

struct LoadAccount {
  std::string device;
  QByteArray header;
  std::string accountId;
  std::string fighterId;
};

// Sends every request at once (the network layer keeps six connections busy, the rest queue)
// and waits for all answers, at most `limitMs` of wall time. `onAnswer` sees each as it comes.
std::vector<Answer> burst(Standin& standin,
                          const std::vector<std::tuple<QString, Json, QByteArray>>& requests,
                          const std::function<void(std::size_t, const Answer&)>& onAnswer = {},
                          int limitMs = 60'000) {
  // Each burst has its own manager and so its own connections. The replies are declared later and
  // are therefore destroyed before the manager and the loop they are tied to.
  QNetworkAccessManager network;
  std::vector<Answer> answers(requests.size());
  std::size_t pending = requests.size();
  QEventLoop loop;
  std::vector<std::unique_ptr<QNetworkReply>> replies;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto& [endpoint, body, header] = requests[i];
    QNetworkRequest request(QUrl(standin.base() + endpoint));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!header.isEmpty()) request.setRawHeader("Authorization", header);
    replies.emplace_back(network.post(request, QByteArray::fromStdString(body.dump())));
    QNetworkReply* reply = replies.back().get();
    // `i` and `reply` are copied because they change with each turn of the loop; the rest is
    // captured by reference and outlives the replies.
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&, i, reply] {
      // Without an HTTP answer the attribute is missing and converts to 0, the value Answer uses
      // for no answer.
      answers[i].status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      answers[i].body = reply->readAll().toStdString();
      if (onAnswer) onAnswer(i, answers[i]);
      if (--pending == 0) loop.quit();
    });
  }
  QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
  // With no requests, no reply would ever end the loop and it would run until the timer, so it is
  // not entered at all.
  if (pending > 0) loop.exec();
  // Ends what the time limit left open. abort() makes an unfinished reply emit finished(), so the
  // handler above, and with it `onAnswer`, can still run here, while everything it refers to
  // exists. Finished replies are not affected.
  for (auto& reply : replies) reply->abort();
  return answers;
}

// Three bursts of one request, in this order because each needs the one before: authenticate
// yields the key for the header, login the account id, recruit the fighter id. An answer without a
// JSON body makes the parse throw, which ends the test.
LoadAccount signUp(Standin& standin, const std::string& device) {
  LoadAccount a;
  a.device = device;
  const auto auth = burst(standin, {{"account",
                                     Json{{"deviceIdentifier", device},
                                          {"userAgent", nullptr},
                                          {"fingerprint", "fp"},
                                          {"method", "authenticate"}},
                                     {}}})[0];
  const Json key = Json::parse(auth.body);
  a.header = "Basic " + QByteArray::fromStdString(std::to_string(key["keyId"].get<int>()) + ":" +
                                                  key["key"].get<std::string>())
                            .toBase64();
  const auto login = burst(standin, {{"account",
                                      Json{{"deviceIdentifier", device},
                                           {"userAgent", nullptr},
                                           {"fingerprint", "fp"},
                                           {"method", "login"}},
                                      a.header}})[0];
  a.accountId = Json::parse(login.body)["id"];
  const auto recruit = burst(standin, {{"fighter",
                                        Json{{"name", ""},
                                             {"species", "owl"},
                                             {"accountId", a.accountId},
                                             {"countryCode", nullptr},
                                             {"method", "recruit"}},
                                        a.header}})[0];
  a.fighterId = Json::parse(recruit.body)["uuid"];
  return a;
}

Json serverFighter(Standin& standin, const LoadAccount& a) {
  const auto answer = burst(
      standin, {{"fighter", Json{{"uuid", a.fighterId}, {"method", "getFighter"}}, a.header}})[0];
  return Json::parse(answer.body);
}

// The rules' fighter JSON of a server record, as the client sends it with characterUpdate.
Json sharedJson(const Json& r) {
  // The record names both kinds of slot content itemId and tells them apart by isAction, while the
  // client's form uses a different key for each: a slot with isAction true and itemId "x" becomes
  // {"actionId": "x"}.
  Json slots = Json::array();
  for (const auto& e : r["slots"])
    slots.push_back(Json{{"slotType", e["slotType"]},
                         {"slotIndex", e["slotIndex"]},
                         {"level", e["level"]},
                         {e["isAction"].get<bool>() ? "actionId" : "itemId", e["itemId"]}});
  // baseStats arrives as JSON text inside the record and has to be parsed into an object. A record
  // without score or league gets 0 and "Rookie".
  return Json{{"id", r["uuid"]},
              {"name", r["name"]},
              {"species", r["species"]},
              {"baseStats", Json::parse(r["baseStats"].get<std::string>())},
              {"slots", slots},
              {"level", r["level"]},
              {"xp", r["xp"]},
              {"gold", r["gold"]},
              {"score", r.value("score", 0)},
              {"league", r.value("league", "Rookie")},
              {"countryCode", nullptr},
              {"battleHistory", Json::array()}};
}

struct Tally {
  int requests = 0, ok = 0, clientErrors = 0, serverErrors = 0, noAnswer = 0;
  void add(const std::vector<Answer>& answers) {
    for (const auto& a : answers) {
      ++requests;
      // The order of the tests matters: 503 must meet the check for 500 before the one for 400, or
      // it would count as a client error. No answer is sorted out first, since 0 would otherwise
      // end up among the good ones.
      if (a.status == 0)
        ++noAnswer;
      else if (a.status >= 500)
        ++serverErrors;
      else if (a.status >= 400)
        ++clientErrors;
      else
        ++ok;
    }
  }
  std::string text() const {
    return std::to_string(requests) + " requests: " + std::to_string(ok) + " answered 200, " +
           std::to_string(clientErrors) + " 4xx, " + std::to_string(serverErrors) + " 5xx, " +
           std::to_string(noAnswer) + " without an answer";
  }
};

TEST(StandinLoadAndFaults, ConcurrentMixedLoadThenAKillMidBurstLosesAndDoublesNothing) {
  QTemporaryDir dir;
  const QString stateFile = dir.filePath("state.json");
  auto standin = std::make_unique<Standin>(11, QStringList{"--state", stateFile});

  std::vector<LoadAccount> accounts;
  for (int i = 0; i < 4; ++i) accounts.push_back(signUp(*standin, "load-" + std::to_string(i)));

  // --- 1. Mixed load: per account 20 battles, each key sent twice, 10 loadout edits, 10 chest
  // purchases, 10 claims and 10 reads.
  std::vector<std::tuple<QString, Json, QByteArray>> mixed;
  std::vector<std::pair<std::size_t, std::size_t>> twins;  // the two sends of one battle key
  for (const LoadAccount& a : accounts) {
    // Read once before the load starts, so the ten edits of an account all send the same fighter,
    // whatever battles and purchases change meanwhile.
    const Json edit = sharedJson(serverFighter(*standin, a));
    // Each turn adds four requests: a battle, two others that depend on whether k is even, and the
    // battle again. 4 accounts x 20 turns x 4 requests make the 320 checked below.
    for (int k = 0; k < 20; ++k) {
      const Json battle{{"fighterId", a.fighterId},
                        {"opponentId", nullptr},
                        {"idempotencyKey", "mixed-" + std::to_string(k)},
                        {"method", "startBattle"}};
      mixed.emplace_back("battle", battle, a.header);
      if (k % 2 == 0) {
        mixed.emplace_back("fighter",
                           Json{{"fighterId", a.fighterId},
                                {"fighterJson", edit.dump()},
                                {"method", "characterUpdate"}},
                           a.header);
        mixed.emplace_back(
            "shop", Json{{"fighterUuid", a.fighterId}, {"tier", 1}, {"method", "purchaseChest"}},
            a.header);
      } else {
        mixed.emplace_back(
            "battle", Json{{"fighterId", a.fighterId}, {"rewardIndex", 0}, {"method", "claim"}},
            a.header);
        mixed.emplace_back("fighter", Json{{"uuid", a.fighterId}, {"method", "getFighter"}},
                           a.header);
      }
      // Noted before the second send is added: the first lies three places back and the second
      // will take the next index. For the first turn the size is 3 here, which gives the pair (0,
      // 3).
      twins.emplace_back(mixed.size() - 3, mixed.size());
      mixed.emplace_back("battle", battle, a.header);
    }
  }
  const auto mixedAnswers = burst(*standin, mixed);
  Tally mixedTally;
  mixedTally.add(mixedAnswers);
  EXPECT_EQ(mixedTally.requests, 320);
  // Looks at the HTTP status alone.
  EXPECT_EQ(mixedTally.ok, mixedTally.requests) << mixedTally.text();
  // The two sends of a key may be under way at the same time, and both must still carry the same
  // battle.
  for (const auto& [first, second] : twins)
    EXPECT_EQ(mixedAnswers[first].body, mixedAnswers[second].body) << first;

  // --- 2. A write burst, killed in the middle: 60 recruits (edits) and 40 battles of one account.
  const LoadAccount& a = accounts[0];
  std::vector<std::tuple<QString, Json, QByteArray>> writes;
  // Of every five requests three are recruits and two are battles, which makes 60 and 40. They are
  // mixed so that the kill can fall among both kinds.
  for (int i = 0; i < 100; ++i) {
    if (i % 5 < 3)
      writes.emplace_back("fighter",
                          Json{{"name", "Burst" + std::to_string(i)},
                               {"species", "fox"},
                               {"accountId", a.accountId},
                               {"countryCode", nullptr},
                               {"method", "recruit"}},
                          a.header);
    else
      writes.emplace_back("battle",
                          Json{{"fighterId", a.fighterId},
                               {"opponentId", nullptr},
                               {"idempotencyKey", "burst-" + std::to_string(i)},
                               {"method", "startBattle"}},
                          a.header);
  }
  int answered = 0;
  Standin* server = standin.get();
  const auto writeAnswers = burst(*standin, writes, [&](std::size_t, const Answer& answer) {
    // Compares with == so that the kill happens once, at the 40th answer with status 200, though
    // more such answers may still arrive after it.
    if (answer.status == 200 && ++answered == 40) server->killNow();
  });
  Tally burstTally;
  burstTally.add(writeAnswers);
  // Answers already on their way when the server dies are still counted, so the number can be
  // above 40.
  EXPECT_GE(burstTally.ok, 40);
  EXPECT_GT(burstTally.noAnswer, 0) << "the kill came after the burst";
  EXPECT_EQ(burstTally.serverErrors, 0);

  // --- 3. Restart on the same file: it loads, the server answers, nothing is lost or doubled.
  standin.reset();
  EXPECT_FALSE(QFile::exists(stateFile + ".tmp"));
  Standin again(11, {"--state", stateFile});
  std::set<std::string> haveFighters;
  {
    const auto list = burst(
        again, {{"fighter", Json{{"accountId", a.accountId}, {"method", "getFightersByAccountId"}},
                 a.header}})[0];
    ASSERT_EQ(list.status, 200) << list.body;
    for (const auto& f : Json::parse(list.body)) haveFighters.insert(f["uuid"].get<std::string>());
  }
  int acceptedEdits = 0, lostEdits = 0;
  std::vector<std::tuple<QString, Json, QByteArray>> replays;
  std::vector<std::string> acceptedBattles;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    // Only answered writes are held against the server. One cut off by the kill may or may not
    // have been saved, and either is allowed.
    if (writeAnswers[i].status != 200) continue;
    if (std::get<0>(writes[i]) == "fighter") {
      ++acceptedEdits;
      lostEdits += !haveFighters.count(Json::parse(writeAnswers[i].body)["uuid"]);
    } else {
      // Sent again unchanged, with the same idempotency key, so the restarted server must answer
      // from what it saved.
      replays.push_back(writes[i]);
      acceptedBattles.push_back(writeAnswers[i].body);
    }
  }
  EXPECT_EQ(lostEdits, 0);
  // Read after the restart and not before the kill, because battles that were saved but never
  // answered may have changed the fighter too. From here on only the replays could.
  const Json before = serverFighter(again, a);
  const auto replayed = burst(again, replays);
  int doubled = 0;
  // Counts a replay as doubled if it fails or if its body differs in any way from the first
  // answer, as a battle fought anew could.
  for (std::size_t i = 0; i < replays.size(); ++i)
    doubled += replayed[i].status != 200 || replayed[i].body != acceptedBattles[i];
  const Json after = serverFighter(again, a);
  EXPECT_EQ(doubled, 0);
  // Equal bodies alone would not prove that nothing was paid, so the fighter's gold, experience
  // and level are compared as well.
  EXPECT_EQ(after["gold"], before["gold"]);
  EXPECT_EQ(after["xp"], before["xp"]);
  EXPECT_EQ(after["level"], before["level"]);

  // A pending reward (of the last battle or chest) is claimed once, across the restart too.
  int claimedTwice = 0;
  // Both claims for the same reward go out together. At most one may answer true; none is fine
  // too, as an account may have nothing pending.
  for (const LoadAccount& each : accounts) {
    const Json claim{{"fighterId", each.fighterId}, {"rewardIndex", 0}, {"method", "claim"}};
    const auto twice =
        burst(again, {{"battle", claim, each.header}, {"battle", claim, each.header}});
    claimedTwice += twice[0].body == "true" && twice[1].body == "true";
  }
  EXPECT_EQ(claimedTwice, 0);

  const std::string figures =
      "mixed load: " + mixedTally.text() + "; write burst: " + burstTally.text() +
      " (killed after 40 answers); after the restart: " + std::to_string(acceptedEdits) +
      " accepted recruits, " + std::to_string(lostEdits) + " lost; " +
      std::to_string(replays.size()) + " answered battles replayed, " + std::to_string(doubled) +
      " paid again; rewards claimed twice: " + std::to_string(claimedTwice);
  std::printf("load and faults: %s\n", figures.c_str());
  ::testing::Test::RecordProperty("figures", figures);
}

}  // namespace
}  // namespace grivvet::protocol
