/*
 * Checks the ring's eviction order, the line format, the level filter and the stderr echo. Each
 * test builds its own log instead of using the process-wide one, so no entries carry over, and the
 * echo is off wherever it is not the subject.
 */
#include "log/diagnostic_log.h"

#include <gtest/gtest.h>

namespace grivvet {
namespace {

TEST(DiagnosticLog, RingKeepsTheNewestEntriesOldestFirst) {
  DiagnosticLog log(3);
  log.setEchoToStderr(false);
  // Five entries go into three places: 1 and 2 are pushed out, leaving 3, 4 and 5 at indexes 0 to
  // 2.
  for (int i = 1; i <= 5; ++i) log.info(QStringLiteral("Audio"), QString::number(i));
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].message, "3");
  EXPECT_EQ(entries[2].message, "5");
  EXPECT_EQ(entries[2].source, "Audio");
  EXPECT_EQ(entries[2].level, LogLevel::Info);
}

TEST(DiagnosticLog, KeepsErrorAndStackAndFormatsThem) {
  DiagnosticLog log;
  log.setEchoToStderr(false);
  log.error(QString(), QStringLiteral("boom"), QStringLiteral("StateError: bad"),
            QStringLiteral("#0 main"));
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, LogLevel::Error);
  const QString text = log.recentText();
  // The match starts at the level because the timestamp before it differs on every run.
  EXPECT_TRUE(text.contains("ERROR boom | StateError: bad\n#0 main")) << text.toStdString();
  EXPECT_FALSE(text.contains("[]"));  // an empty source prints no tag
}

TEST(DiagnosticLog, MinimumLevelDropsLowerEntriesAndClearEmpties) {
  DiagnosticLog log;
  log.setEchoToStderr(false);
  log.setMinimumLevel(LogLevel::Warning);
  log.fine(QStringLiteral("A"), QStringLiteral("hidden"));
  log.info(QStringLiteral("A"), QStringLiteral("hidden too"));
  log.warning(QStringLiteral("A"), QStringLiteral("kept"));
  // ASSERT ends the test on a wrong count, so the index below never reaches into an empty vector.
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].message, "kept");
  log.clear();
  EXPECT_TRUE(log.entries().empty());
}

TEST(DiagnosticLog, EchoGoesToStderr) {
  DiagnosticLog log;
  // Capture must begin before the write. The echo is on by default, so this test sets nothing.
  testing::internal::CaptureStderr();
  log.warning(QStringLiteral("Net"), QStringLiteral("slow answer"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("WARNING [Net] slow answer"), std::string::npos) << err;
}

}  // namespace
}  // namespace grivvet
