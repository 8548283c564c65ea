// The stand-in as a safe local server: hostile input costs the request only, never the server
// or its state file; keys are unpredictable and never leave it; names follow the client's rule.

#include "protocol/authentication_response.h"
#include "protocol/client.h"
#include "protocol/key_manager.h"
#include "protocol/records.h"
#include "standin_fixture.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/await.h"

#include <sys/stat.h>

namespace grivvet::protocol {
namespace {

using testing::Standin;

using test_support::await;

struct Player {
  std::string keyText;  // "<key id>:<key>"
  std::unique_ptr<Client> client;
  Account account;
  // Builds the Basic header for raw posts, so a test can send a malformed body under a real
  // session without going through the client.
  QByteArray header() const { return "Basic " + QByteArray::fromStdString(keyText).toBase64(); }
};

// Signs in the way a new device does: an anonymous call obtains the key, a second client is built
// around it, and that client logs in with the same device id. The account returned by the login is
// the one that fighters are then recruited into.
Player signIn(Standin& standin, const std::string& device) {
  Client anonymous(standin.base());
  const auto auth = await(anonymous.account.authenticate(device, std::nullopt, "fp"));
  Player p;
  p.keyText = std::to_string(*auth.keyId) + ":" + *auth.key;
  auto keys =
      std::make_shared<StoredKeyManager>(std::make_shared<MemorySecretStore>(), "production");
  // The values come in as parameters because a coroutine copies those into its own frame, whereas
  // captures live only as long as the lambda object.
  await([](std::shared_ptr<StoredKeyManager> k, std::string t) -> QCoro::Task<bool> {
    co_await k->put(t);
    co_return true;
  }(keys, p.keyText));
  p.client = std::make_unique<Client>(standin.base(), keys);
  p.account = *await(p.client->account.login(device, std::nullopt, "fp"));
  return p;
}

// Asks for the version without a key, which shows that the server still runs and serves calls
// after what a test has sent it.
bool answers(Standin& standin) {
  return standin.post("account", R"({"method":"getServerVersion"})").first == 200;
}

// Gives valid JSON of a chosen depth: two levels make [[0]] or {"a":{"a":0}}. An array level costs
// two bytes and an object level six.
std::string nested(std::size_t levels, bool objects) {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += objects ? "{\"a\":" : "[";
  text += "0";
  for (std::size_t i = 0; i < levels; ++i) text += objects ? "}" : "]";
  return text;
}

TEST(StandinHostileInput, DeepNestingAndBadControlBodiesCostTheRequestOnly) {
  Standin standin;
  Player p = signIn(standin, "device-deep");
  const Fighter f = *await(p.client->fighter.recruit("Deep", Species::owl, p.account.id, {}));
  // Both shapes stay below one mebibyte, at 400,001 bytes for the arrays and 900,001 for the
  // objects, so the refusal must come from the depth and not from the size.
  for (const bool objects : {false, true}) {
    // As deep as the audit's answer, within the body limit.
    const std::string deep = nested(objects ? 150'000 : 200'000, objects);
    for (const QByteArray& header : {QByteArray(), p.header()}) {
      // As the last member and followed by another one.
      EXPECT_EQ(standin
                    .post("account", QByteArray::fromStdString(R"({"method":"authenticate","x":)" +
                                                               deep + "}"))
                    .first,
                400);
      // The answer must be 400 under an empty header as well as under a session's, so the bad body
      // is reported ahead of a missing key.
      EXPECT_EQ(standin
                    .post("fighter",
                          QByteArray::fromStdString(R"({"method":"getFighter","x":)" + deep +
                                                    R"(,"uuid":"u"})"),
                          header)
                    .first,
                400);
    }
    // Deep text inside an argument is read by the rules' own parse: a refusal, not a crash.
    // (Arrays only: escaped, the objects would pass the body limit.)
    if (!objects) {
      const auto update =
          await(p.client->fighter.characterUpdate(f.uuid, R"({"id":"x","slots":)" + deep + "}"));
      // The refusal arrives inside an ordinary answer, as a flag and an error code, so the call
      // itself must not throw.
      EXPECT_FALSE(update.success);
      EXPECT_EQ(update.error, "invalid_fighter_json");
    }
    EXPECT_EQ(standin.post("_control/canned", QByteArray::fromStdString(deep)).first, 400);
  }
  // The bodies are well-formed JSON, with a field of the wrong type or out of range, so it is the
  // checks on the fields that are exercised and not the parser.
  for (const char* body : {
           R"({"route":5,"status":200})",
           R"({"route":["a"]})",
           R"({"route":"x","status":"200"})",
           R"({"route":"x","status":99999})",
           R"({"route":"x","body":{"a":1}})",
           R"({"route":"x","bodyBase64":7})",
           R"({"route":"x","delayMs":-5})",
           R"({"route":"x","drop":"yes"})",
           R"({"route":"x","times":1.5})",
       })
    EXPECT_EQ(standin.post("_control/canned", body).first, 400) << body;
  EXPECT_EQ(standin.post("_control/plant", R"({"attackerId":1,"defenderId":[]})").first, 400);
  // The bytes 0xFF and 0xFE occur nowhere in UTF-8, so this body cannot be read as JSON text.
  EXPECT_EQ(standin.post("_control/nothing", "\xff\xfe").first, 400);
  EXPECT_TRUE(answers(standin));
}

TEST(StandinHostileInput, BodiesAboveOneMebibyteAreRefusedBeforeParsing) {
  Standin standin;
  Player p = signIn(standin, "device-big");
  // The padding alone fills 1,048,576 bytes, so the text around it takes the body just over the
  // limit. The same method with a small body answers 200, which leaves size as the cause of the
  // refusal.
  const QByteArray huge =
      R"({"method":"getServerVersion","pad":")" + QByteArray(1024 * 1024, 'x') + "\"}";
  EXPECT_EQ(standin.post("account", huge).first, 413);
  EXPECT_EQ(standin.post("account", huge, p.header()).first, 413);
  // An 8 MB name never reaches the naming rule.
  const QByteArray name =
      R"({"method":"updateFighterNameWithReason","fighterUuid":"u","newName":")" +
      QByteArray(8 * 1024 * 1024, 'n') + "\"}";
  EXPECT_EQ(standin.post("social", name, p.header()).first, 413);
  EXPECT_TRUE(answers(standin));
}

TEST(StandinControl, RoutesAnswerOnlyWhenSwitchedOnAndTheLogHoldsNoKeys) {
  {
    // The last argument leaves the control routes off; they must then answer 404 while ordinary
    // routes go on working.
    Standin plain(7, {}, false);
    EXPECT_EQ(plain.post("_control/log", "{}").first, 404);
    EXPECT_EQ(plain.post("_control/canned", R"({"route":"account.login","status":500})").first,
              404);
    EXPECT_TRUE(answers(plain));
  }
  Standin standin;
  Player p = signIn(standin, "device-log");
  await(p.client->account.getServerVersion());
  // Must be the last call before the log is read: the checks below expect this entry at the back
  // and the version call just before it.
  standin.post("account", "{\"method\":\"x\",\"pad\":\"" + QByteArray(10'000, 'p') + "\"}");
  const Json log = standin.log();
  const std::string key = p.keyText.substr(p.keyText.find(':') + 1);
  // The key is plain hex, which JSON never escapes, so a search of the dumped text would find it
  // wherever it stood.
  EXPECT_EQ(log.dump().find(key), std::string::npos);
  // The header carries the key in Base64, which the search above would not match, so the header's
  // name is looked for as well.
  EXPECT_EQ(log.dump().find("authorization"), std::string::npos);
  // The body sent is over 10,000 bytes; the log keeps the first kKeptTextBytes of it.
  EXPECT_EQ(log.back()["body"].get<std::string>().size(), 4096u);
  // stoll stops at the colon, so the key id alone is compared.
  EXPECT_EQ(log[log.size() - 2]["keyId"], std::stoll(p.keyText));
  // A key id read from the log is no session.
  EXPECT_EQ(
      standin
          .post("account", R"({"method":"login","deviceIdentifier":"device-log"})",
                "Basic " + QByteArray::fromStdString(p.keyText.substr(0, p.keyText.find(':')) + ":")
                               .toBase64())
          .first,
      401);

  // Empties the log so that the count below starts from nothing. Of the 1005 posts, n0 to n4 must
  // drop out, leaving the 1000 from n5 to n1004.
  standin.control("clear");
  for (int i = 0; i < 1005; ++i) standin.post("n" + QString::number(i), R"({"method":"none"})");
  const Json full = standin.log();
  ASSERT_EQ(full.size(), 1000u);
  EXPECT_EQ(full.front()["route"], "n5.none");
  EXPECT_EQ(full.back()["route"], "n1004.none");
}

// Starts two fresh servers on the same seed, one after the other. Both number their first key 1,
// so the texts can differ only in the key itself; keys drawn from the seeded generator would come
// out equal.
TEST(StandinKeys, ComeFromTheSecureSourceNotTheSeed) {
  std::string first, second;
  {
    Standin a(1);
    first = signIn(a, "device-k").keyText;
  }
  {
    Standin b(1);
    second = signIn(b, "device-k").keyText;
  }
  EXPECT_EQ(first.substr(0, 2), "1:");
  EXPECT_EQ(second.substr(0, 2), "1:");
  EXPECT_NE(first, second);
  // Two characters for "1:" and 32 for the key, which is four random words of eight hex digits.
  EXPECT_EQ(first.size(), 2u + 32u);
}

TEST(StandinKeys, DeviceIdsInTheGoogleNamespaceAreRefused) {
  Standin standin;
  QByteArray location;
  // A Google sign-in is completed first, so the device ids below are tried while such a user has
  // been through the server. The bare prefix must be refused too.
  standin.get(
      "googlesignin?redirect_uri=http%3A%2F%2Flocalhost%3A4000%2Fcallback&state=s&email=a%40b.c",
      &location);
  ASSERT_FALSE(location.isEmpty());
  Client anonymous(standin.base());
  for (const char* device : {"google:a@b.c", "google:"}) {
    try {
      await(anonymous.account.authenticate(device, std::nullopt, "fp"));
      // Reached when the server accepts the device id. Without it, a call that does not throw
      // would pass unnoticed.
      ADD_FAILURE() << device;
    } catch (const ServerCallError& e) {
      EXPECT_EQ(e.statusCode(), 400);
    }
  }
}

struct StateFile {
  // Must stay ahead of path, whose initializer uses it, since members are initialized in the order
  // of declaration. The directory and its contents are removed with the object.
  QTemporaryDir dir;
  QString path = dir.filePath("state.json");
  // The struct keyword is needed because the function stat hides the type of the same name.
  struct stat info() const {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
  }
};

TEST(StandinState, IsPrivateWrittenOnlyOnChangeAndKeepsNoTemporaryFile) {
  // Declared before the server, so the server is destroyed first and the directory outlives it.
  StateFile file;
  Standin standin(3, {"--state", file.path});
  EXPECT_TRUE(answers(standin));
  EXPECT_FALSE(QFile::exists(file.path));  // nothing changed yet
  Player p = signIn(standin, "device-s");
  const Fighter f = *await(p.client->fighter.recruit("Keeper", Species::owl, p.account.id, {}));
  ASSERT_TRUE(QFile::exists(file.path));
  // The mask drops the file type bits, leaving the permissions: read and write for the owner and
  // nothing for others.
  EXPECT_EQ(file.info().st_mode & 0777, 0600u);
  const auto before = file.info();
  await(p.client->fighter.getFighter(f.uuid));
  await(p.client->account.getServerVersion());
  await(p.client->social.isNameAvailable("Other"));
  const auto after = file.info();
  // A save renames a new file over the old one, so even a rewrite with the same text would show as
  // another inode.
  EXPECT_EQ(after.st_ino, before.st_ino);  // every write replaces the file
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_FALSE(QFile::exists(file.path + ".tmp"));
}

TEST(StandinState, ABadFileStopsTheStartNamesItselfAndIsLeftAlone) {
  testing::ensureApp();
  // Covers an empty file, cut-off JSON, binary bytes, valid JSON of the wrong shape and valid JSON
  // nested very deep. The binary case passes its length, because otherwise the array would end at
  // the first zero byte.
  for (const QByteArray& content :
       {QByteArray(""), QByteArray(R"({"counters":[1,1,)"), QByteArray("\x89garbage\x00\x01", 11),
        QByteArray("[]"), QByteArray(R"({"counters":[1,2,3],"users":"x"})"),
        QByteArray::fromStdString(nested(300'000, false))}) {
    StateFile file;
    {
      QFile out(file.path);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(content);
    }
    // Runs the real program, since its exit code and error output are what is being checked. A
    // server that accepted the file would keep running and fail the wait below.
    QProcess p;
    p.start(QStringLiteral(GRIVVET_STANDIN_SERVER), {"--port", "0", "--state", file.path});
    ASSERT_TRUE(p.waitForFinished(10'000));
    // Tells an orderly refusal from a crash, such as a stack exhausted by the deep nesting; the
    // exit code means something only after a normal exit.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    const QString error = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(error.contains(file.path)) << error.toStdString();
    EXPECT_TRUE(error.contains("move it away")) << error.toStdString();
    QFile in(file.path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The bytes must be unchanged, so that the owner can still move the file away and recover it.
    EXPECT_EQ(in.readAll(), content);
  }
}

TEST(StandinNames, FollowTheClientsRuleAndPaidRenamesChargeOnce) {
  Standin standin;
  Player p = signIn(standin, "device-n");
  const Fighter f =
      *await(p.client->fighter.recruit("Lunar Wolf", Species::wolf, p.account.id, {}));
  auto rename = [&](const std::string& name) {
    return await(p.client->social.updateFighterNameWithReason(f.uuid, name));
  };
  // Blank names have a code of their own, even when spaces were sent, because the name is judged
  // after trimming. The explicit length of 8 keeps the text after the zero byte, which would
  // otherwise cut the name to "Nul".
  const std::pair<std::string, const char*> refused[] = {
      {"", "empty_name"},
      {"   ", "empty_name"},
      {"ab", "invalid_name"},
      {"Thirteen Char", "invalid_name"},
      {std::string("Nul\0Name", 8), "invalid_name"},
      {"\u202Eevil", "invalid_name"},
      {"Tab\tName", "invalid_name"},
      {"Zero\u200BWidth", "invalid_name"},
      {"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", "invalid_name"},
  };
  for (const auto& [name, code] : refused) EXPECT_EQ(rename(name), code) << name;
  // Nine characters are within the length bounds, so the control characters are what gets the name
  // refused. Recruiting reports this by throwing, where a rename returns a code.
  EXPECT_THROW(
      await(p.client->fighter.recruit(std::string(9, '\x01'), Species::owl, p.account.id, {})),
      ServerCallError);

  // The first naming of a fighter bearing its species' name is free; it is trimmed.
  ASSERT_EQ(await(p.client->fighter.getFighter(f.uuid))->gold, 0);
  EXPECT_EQ(rename("  Moonfang  "), "ok");
  Fighter now = *await(p.client->fighter.getFighter(f.uuid));
  EXPECT_EQ(now.name, "Moonfang");
  EXPECT_EQ(now.gold, 0);
  // Now a rename costs 50 gold: without it, the server's error and nothing changes.
  EXPECT_EQ(rename("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"), "server_error");
  // The name refused above is six emoji, or 12 UTF-16 units, and so is valid; the missing gold is
  // what stopped it.
  EXPECT_EQ(await(p.client->fighter.getFighter(f.uuid))->name, "Moonfang");
  // Earns the price through battles, whose rewards vary. The limit of 30 keeps the loop finite,
  // and the assertion after it stops the test if the gold was not reached.
  for (int i = 0; i < 30 && now.gold < 50; ++i) {
    await(p.client->battle.startBattle(f.uuid, std::nullopt, std::nullopt));
    now = *await(p.client->fighter.getFighter(f.uuid));
  }
  ASSERT_GE(now.gold, 50);
  EXPECT_EQ(rename("Starhowl"), "ok");
  const Fighter renamed = *await(p.client->fighter.getFighter(f.uuid));
  EXPECT_EQ(renamed.name, "Starhowl");
  EXPECT_EQ(renamed.gold, now.gold - 50);

  // The client's update after a paid rename carries the name and the reduced gold: no second
  // charge.
  Json sent = Json::parse(renamed.baseStats.value_or("{}"));
  // Rebuilds the fighter's slots in the shape the client sends, where an action and an item go
  // under different keys.
  Json slots = Json::array();
  for (const auto& e : *renamed.slotRows)
    slots.push_back(Json{{"slotType", e.slotType},
                         {"slotIndex", e.slotIndex},
                         {"level", e.level},
                         {e.isAction ? "actionId" : "itemId", e.itemId}});
  const Json shared{{"id", renamed.uuid},
                    {"name", renamed.name},
                    {"species", "wolf"},
                    {"baseStats", sent},
                    {"slots", slots},
                    {"level", renamed.level},
                    {"xp", renamed.xp},
                    {"gold", renamed.gold - 50},
                    {"score", renamed.score.value_or(0)},
                    {"league", renamed.league.value_or("Rookie")},
                    {"countryCode", nullptr},
                    {"battleHistory", Json::array()}};
  const auto update = await(p.client->fighter.characterUpdate(f.uuid, shared.dump()));
  ASSERT_TRUE(update.success) << update.error.value_or("");
  // The server's own balance must stand. With 110 gold before the rename, 60 is left, the update
  // claims 10, and the answer must still say 60.
  EXPECT_EQ(update.fighter->gold, renamed.gold);
}

}  // namespace
}  // namespace grivvet::protocol
