#include "services/secure_storage.h"
#include "core/wall_timers.h"
#include "log/diagnostic_log.h"
#include "services_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace grivvet {
namespace {

using namespace std::chrono_literals;

const QString kSecret = QStringLiteral("417:s3cr3t-session-key");

class SecureStorageTest : public testing::Test {
 protected:
  void SetUp() override {
    test::ensureApp();
    ASSERT_TRUE(home.isValid());
    DiagnosticLog::instance().setEchoToStderr(false);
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
  const QString path = home.filePath(QStringLiteral("nested/app/credentials.json"));
  FileSecretStore store(path);
  EXPECT_FALSE(test::await(store.read(QStringLiteral("key id:key"))).has_value());
  ASSERT_TRUE(test::await(store.write(QStringLiteral("key id:key"), kSecret)));
  ASSERT_TRUE(test::await(store.write(QStringLiteral("device_id"), QStringLiteral("dev-1"))));

  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(QFile::exists(path + ".tmp"));

  FileSecretStore reopened(path);
  EXPECT_EQ(test::await(reopened.read(QStringLiteral("key id:key"))), kSecret);
  EXPECT_TRUE(test::await(reopened.remove(QStringLiteral("key id:key"))));
  EXPECT_TRUE(test::await(reopened.remove(QStringLiteral("never stored"))));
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
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST_F(SecureStorageTest, TheMemoryStoreKeepsAValueAcrossReads) {
  MemorySecretStore store(MemorySecretStore::Probe::Answers);
  ASSERT_TRUE(test::await(store.write(QStringLiteral("device_id"), QStringLiteral("dev-1"))));
  EXPECT_EQ(test::await(store.read(QStringLiteral("device_id"))), QStringLiteral("dev-1"));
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
  auto running = test::launch(chooseSecretStore(primary, fallback, timers, 1500ms));
  timers.advance(1499ms);
  EXPECT_FALSE(running->done);
  timers.advance(1ms);
  ASSERT_TRUE(running->done);
  EXPECT_EQ(*running->value, fallback);
  EXPECT_EQ(warnings(), 1);
  const QString line = DiagnosticLog::format(DiagnosticLog::instance().entries().back());
  EXPECT_TRUE(line.contains(home.filePath(QStringLiteral("c.json")))) << line.toStdString();
}

}  // namespace
}  // namespace grivvet
