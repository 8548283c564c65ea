/*
 * Covers where credentials are kept: the file store, the probe that decides between a system store
 * and the file, the move of existing values into the system store, and a store that opens on first
 * use. A primary that answers its probe is kept; failure or silence up to the time limit leads to
 * the file and one warning. Calls are coroutines: the tests await them, or launch them where a
 * clock or gate must be moved meanwhile. The log is shared by the whole process, so the fixture
 * clears it before each test and searches it for the secret afterwards.
 */
#include "services/secure_storage.h"
#include "core/wall_timers.h"
#include "log/diagnostic_log.h"
#include "services/one_shot.h"
#include "services_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace grivvet {
namespace {

using namespace std::chrono_literals;

// Contains the marker s3cr3t that TearDown() looks for, so a test that handles a credential should
// store this value for the log check to mean anything.
const QString kSecret = QStringLiteral("417:s3cr3t-session-key");

class SecureStorageTest : public testing::Test {
 protected:
  void SetUp() override {
    test::ensureApp();
    ASSERT_TRUE(home.isValid());
    DiagnosticLog::instance().setEchoToStderr(false);
    // Entries left by an earlier test would otherwise be counted by warnings().
    DiagnosticLog::instance().clear();
  }
  void TearDown() override {
    // Whatever happened, no credential ever reaches the log.
    for (const LogEntry& e : DiagnosticLog::instance().entries()) {
      EXPECT_FALSE(DiagnosticLog::format(e).contains(QStringLiteral("s3cr3t")))
          << DiagnosticLog::format(e).toStdString();
    }
  }
  int warnings() const {
    int n = 0;
    for (const LogEntry& e : DiagnosticLog::instance().entries())
      n += e.level == LogLevel::Warning && e.source == "SecureStorage";
    return n;
  }
  QTemporaryDir home;
};

TEST_F(SecureStorageTest, FileStoreKeepsValuesInAFileOnlyTheUserCanRead) {
  // Neither folder exists yet: reading must give no value, and the first write has to create them.
  const QString path = home.filePath(QStringLiteral("nested/app/credentials.json"));
  FileSecretStore store(path);
  EXPECT_FALSE(test::await(store.read(QStringLiteral("key id:key"))).has_value());
  ASSERT_TRUE(test::await(store.write(QStringLiteral("key id:key"), kSecret)));
  ASSERT_TRUE(test::await(store.write(QStringLiteral("device_id"), QStringLiteral("dev-1"))));

  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  // The mask keeps the permission bits only; 0600 lets the owner read and write and shuts out
  // everyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A temporary file left beside the real one would be a second copy of the credentials.
  EXPECT_FALSE(QFile::exists(path + ".tmp"));

  FileSecretStore reopened(path);
  EXPECT_EQ(test::await(reopened.read(QStringLiteral("key id:key"))), kSecret);
  EXPECT_TRUE(test::await(reopened.remove(QStringLiteral("key id:key"))));
  // Removing an unknown key succeeds, since the key is absent afterwards either way.
  EXPECT_TRUE(test::await(reopened.remove(QStringLiteral("never stored"))));
  // The older object sees a removal made through the other one, so a read must reflect the file
  // and not values remembered from its own writes.
  EXPECT_FALSE(test::await(store.read(QStringLiteral("key id:key"))).has_value());
  EXPECT_EQ(test::await(store.read(QStringLiteral("device_id"))), QStringLiteral("dev-1"));
}

TEST_F(SecureStorageTest, ADamagedFileReadsAsEmptyAndTheNextWriteReplacesIt) {
  const QString path = home.filePath(QStringLiteral("credentials.json"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{ not json");
  file.close();
  FileSecretStore store(path);
  EXPECT_FALSE(test::await(store.read(QStringLiteral("device_id"))).has_value());
  EXPECT_TRUE(test::await(store.write(QStringLiteral("device_id"), kSecret)));
  EXPECT_EQ(test::await(store.read(QStringLiteral("device_id"))), kSecret);
}

TEST_F(SecureStorageTest, AWriteThatCannotReachTheDiskFailsWithoutLoggingTheValue) {
  const QString blocker = home.filePath(QStringLiteral("blocker"));
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));  // a file where a folder should be
  file.close();
  // A path below a regular file cannot be created whatever the user's rights, so the write fails
  // even for root.
  FileSecretStore store(blocker + QStringLiteral("/credentials.json"));
  EXPECT_FALSE(test::await(store.write(QStringLiteral("key id:key"), kSecret)));
  EXPECT_EQ(warnings(), 1);
}

TEST_F(SecureStorageTest, AnAnsweringStoreIsKept) {
  FakeWallTimers timers;
  auto primary = std::make_shared<MemorySecretStore>(MemorySecretStore::Probe::Answers);
  auto fallback = std::make_shared<FileSecretStore>(home.filePath(QStringLiteral("c.json")));
  auto chosen = test::await(chooseSecretStore(primary, fallback, timers, 1500ms));
  EXPECT_EQ(chosen, primary);
  EXPECT_EQ(warnings(), 0);
  // The probe answered, so its time limit must not remain pending.
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(SecureStorageTest, TheMemoryStoreKeepsAValueAcrossReads) {
  MemorySecretStore store(MemorySecretStore::Probe::Answers);
  ASSERT_TRUE(test::await(store.write(QStringLiteral("device_id"), QStringLiteral("dev-1"))));
  EXPECT_EQ(test::await(store.read(QStringLiteral("device_id"))), QStringLiteral("dev-1"));
  // Read twice on purpose: reading must not use the value up.
  EXPECT_EQ(test::await(store.read(QStringLiteral("device_id"))), QStringLiteral("dev-1"));
}

TEST_F(SecureStorageTest, AFailingStoreFallsBackToTheFileWithOneWarning) {
  FakeWallTimers timers;
  auto primary = std::make_shared<MemorySecretStore>(MemorySecretStore::Probe::Fails);
  auto fallback = std::make_shared<FileSecretStore>(home.filePath(QStringLiteral("c.json")));
  auto chosen = test::await(chooseSecretStore(primary, fallback, timers, 1500ms));
  EXPECT_EQ(chosen, fallback);
  EXPECT_EQ(warnings(), 1);
}

TEST_F(SecureStorageTest, AStoreThatNeverAnswersFallsBackWhenTheProbeTimeRunsOut) {
  FakeWallTimers timers;
  auto primary = std::make_shared<MemorySecretStore>(MemorySecretStore::Probe::NeverAnswers);
  auto fallback = std::make_shared<FileSecretStore>(home.filePath(QStringLiteral("c.json")));
  // Launched and not awaited, because the probe stays silent and only the clock moved below can
  // end the choice.
  auto running = test::launch(chooseSecretStore(primary, fallback, timers, 1500ms));
  timers.advance(1499ms);
  EXPECT_FALSE(running->done);
  timers.advance(1ms);
  // The choice is made inside advance(), at 1499 + 1 = 1500 ms, with no pumping in between.
  ASSERT_TRUE(running->done);
  EXPECT_EQ(*running->value, fallback);
  EXPECT_EQ(warnings(), 1);
  // The warning has to name the file, so that a reader of the log can tell where the credentials
  // are kept.
  const QString line = DiagnosticLog::format(DiagnosticLog::instance().entries().back());
  EXPECT_TRUE(line.contains(home.filePath(QStringLiteral("c.json")))) << line.toStdString();
}

// An install from before the OS store was used: key and device id in the 0600 file.
class ExistingInstallTest : public SecureStorageTest {
 protected:
  void SetUp() override {
    // The base must run first: it checks the temporary folder and clears the log before the file
    // is filled.
    SecureStorageTest::SetUp();
    path = home.filePath(QStringLiteral("credentials.json"));
    FileSecretStore file(path);
    ASSERT_TRUE(test::await(file.write(QStringLiteral("production:key"), kSecret)));
    ASSERT_TRUE(test::await(file.write(QStringLiteral("device_id"), QStringLiteral("dev-1"))));
  }
  QString path;
};

TEST_F(ExistingInstallTest, AnAnsweringSystemStoreTakesTheFilesCredentialsOnce) {
  FakeWallTimers timers;
  auto system = std::make_shared<MemorySecretStore>(MemorySecretStore::Probe::Answers);
  system->values[QStringLiteral("device_id")] = QStringLiteral("stale");  // the file was in use
  auto chosen = test::await(openSecretStore(timers, system, path));
  EXPECT_EQ(chosen, system);
  EXPECT_EQ(system->values[QStringLiteral("production:key")], kSecret);
  // The file's value replaces the one already in the system store, as the file was the store in
  // use until now.
  EXPECT_EQ(system->values[QStringLiteral("device_id")], QStringLiteral("dev-1"));
  // The file goes once its values have moved. If it stayed, the next start would put dev-1 back
  // over the dev-2 set below.
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(warnings(), 0);

  // The next start finds nothing to move and leaves the system store as it is.
  system->values[QStringLiteral("device_id")] = QStringLiteral("dev-2");
  EXPECT_EQ(test::await(openSecretStore(timers, system, path)), system);
  EXPECT_EQ(system->values[QStringLiteral("device_id")], QStringLiteral("dev-2"));
  EXPECT_FALSE(QFile::exists(path));
}

// A store that answers its probe but refuses every write.
class ReadOnlyStore final : public SecretStore {
 public:
  QString kind() const override { return QStringLiteral("read-only"); }
  QCoro::Task<bool> probe() override { co_return true; }
  QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
  // The refusal is told only by this result, so the code that moves credentials has to look at it
  // before it gives up the file.
  QCoro::Task<bool> write(QString, QString) override { co_return false; }
  QCoro::Task<bool> remove(QString) override { co_return true; }
};

TEST_F(ExistingInstallTest, CredentialsTheSystemStoreRefusesStayInTheFile) {
  FakeWallTimers timers;
  auto system = std::make_shared<ReadOnlyStore>();
  // The store is chosen all the same, because the choice rests on the probe and not on the writes.
  // Both values are then still found in the file.
  EXPECT_EQ(test::await(openSecretStore(timers, system, path)), system);
  FileSecretStore file(path);
  EXPECT_EQ(test::await(file.read(QStringLiteral("production:key"))), kSecret);
  EXPECT_EQ(test::await(file.read(QStringLiteral("device_id"))), QStringLiteral("dev-1"));
}

// The headless case: no keychain service on the session bus (here: no session bus at all). The
// real OS store is asked, does not answer, and the file stays the store with its credentials.
TEST_F(ExistingInstallTest, WithoutAKeychainServiceTheFileStaysTheStoreWithOneWarning) {
  // Points the session bus at a socket that does not exist, so the outcome does not depend on the
  // desktop session in which the test runs.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/grivvet-test-bus");
  QtWallTimers timers;  // the real probe answers (with an error) or runs out of its 1.5 s
  auto chosen = test::await(openSecretStore(
      timers, std::make_shared<KeychainSecretStore>(QStringLiteral("grivvet-test")), path));
  EXPECT_EQ(chosen->kind(), QStringLiteral("file"));
  EXPECT_EQ(warnings(), 1);
  EXPECT_EQ(test::await(chosen->read(QStringLiteral("production:key"))), kSecret);
  EXPECT_EQ(test::await(chosen->read(QStringLiteral("device_id"))), QStringLiteral("dev-1"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  // Falling back must leave the file as private as it was.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SecureStorageTest, TheOpeningStoreOpensOnceForEveryoneAndThenUsesTheChoice) {
  int opened = 0;
  auto chosen = std::make_shared<MemorySecretStore>();
  chosen->values[QStringLiteral("device_id")] = QStringLiteral("dev-1");
  // Keeps the opening suspended, so that the two calls below arrive while it is still under way.
  auto gate = OneShot<bool>::make();
  // The captures belong to the lambda object and not to the coroutine's frame, so that object has
  // to live until the opening is complete.
  OpeningSecretStore store([&]() -> QCoro::Task<std::shared_ptr<SecretStore>> {
    ++opened;
    co_await wait(gate);
    co_return std::shared_ptr<SecretStore>(chosen);
  });
  EXPECT_EQ(store.kind(), QStringLiteral("opening"));
  auto first = test::launch(store.read(QStringLiteral("device_id")));
  auto second = test::launch(store.write(QStringLiteral("k"), QStringLiteral("v")));
  EXPECT_FALSE(first->done);
  EXPECT_FALSE(second->done);
  // Setting the gate resumes the opener and both waiting calls before it returns, which is why
  // done is checked without pumping.
  gate->set(true);
  ASSERT_TRUE(first->done && second->done);
  EXPECT_EQ(*first->value, QStringLiteral("dev-1"));
  EXPECT_TRUE(*second->value);
  EXPECT_EQ(chosen->values[QStringLiteral("k")], QStringLiteral("v"));
  EXPECT_TRUE(test::await(store.remove(QStringLiteral("k"))));
  // Two calls during the opening and one after it shared a single opening.
  EXPECT_EQ(opened, 1);
  // Until the choice is made kind() says "opening"; from then on it reports the kind of the chosen
  // store.
  EXPECT_EQ(store.kind(), QStringLiteral("memory"));
}

}  // namespace
}  // namespace grivvet
