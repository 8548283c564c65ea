/*
 * Stamps each report with the current time and sends it through one private step that filters by
 * level, optionally echoes to stderr and stores the entry in a bounded ring. One mutex guards the
 * ring, the minimum level and the echo flag. Readers get a copy of the ring, so text is built from
 * it after the lock is released.
 */
#include "log/diagnostic_log.h"

#include <QDateTime>

#include <cstdio>

namespace grivvet {
namespace {

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Fine:
      return "FINE";
    case LogLevel::Info:
      return "INFO";
    case LogLevel::Warning:
      return "WARNING";
    case LogLevel::Error:
      return "ERROR";
  }
  // Reached only by a value outside the four enumerators, such as a cast integer.
  return "?";
}

}  // namespace

// With a capacity of 0, add would drop each entry as soon as it was stored, so 0 becomes 1.
DiagnosticLog::DiagnosticLog(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

DiagnosticLog& DiagnosticLog::instance() {
  static DiagnosticLog log;
  return log;
}

void DiagnosticLog::write(LogLevel level, const QString& source, const QString& message,
                          const QString& error, const QString& stack) {
  add({QDateTime::currentMSecsSinceEpoch(), level, source, message, error, stack}, true);
}

void DiagnosticLog::keep(LogLevel level, const QString& source, const QString& message,
                         const QString& error, const QString& stack) {
  add({QDateTime::currentMSecsSinceEpoch(), level, source, message, error, stack}, false);
}

void DiagnosticLog::add(LogEntry entry, bool echo) {
  std::lock_guard lock(mutex_);
  // An entry at the minimum itself passes: with Warning (900) set, Info (800) is dropped and
  // Warning is kept.
  if (static_cast<int>(entry.level) < static_cast<int>(minimum_)) return;
  if (echo && echo_) {
    // Formatting has to come before the entry is moved into the ring below. It takes no lock
    // itself, so calling it while holding the mutex cannot deadlock.
    const QByteArray line = format(entry).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
  }
  ring_.push_back(std::move(entry));
  while (ring_.size() > capacity_) ring_.pop_front();
}

std::vector<LogEntry> DiagnosticLog::entries() const {
  std::lock_guard lock(mutex_);
  return {ring_.begin(), ring_.end()};
}

QString DiagnosticLog::recentText() const {
  QString text;
  // entries() locks the mutex, which is not recursive, so this method must not hold it here.
  for (const LogEntry& entry : entries()) {
    text += format(entry);
    text += QLatin1Char('\n');
  }
  return text;
}

void DiagnosticLog::clear() {
  std::lock_guard lock(mutex_);
  ring_.clear();
}

void DiagnosticLog::setMinimumLevel(LogLevel level) {
  std::lock_guard lock(mutex_);
  minimum_ = level;
}

void DiagnosticLog::setEchoToStderr(bool on) {
  std::lock_guard lock(mutex_);
  echo_ = on;
}

QString DiagnosticLog::format(const LogEntry& entry) {
  // The time is in UTC and carries no date. An error "boom" from "Net" with error text "bad" at
  // time 0 gives "00:00:00.000 ERROR [Net] boom | bad"; a stack would follow on the next line.
  QString line = QDateTime::fromMSecsSinceEpoch(entry.timeMs, Qt::UTC)
                     .toString(QStringLiteral("HH:mm:ss.zzz"));
  line += QLatin1Char(' ') + QLatin1String(levelName(entry.level));
  if (!entry.source.isEmpty()) line += QStringLiteral(" [") + entry.source + QLatin1Char(']');
  line += QLatin1Char(' ') + entry.message;
  if (!entry.error.isEmpty()) line += QStringLiteral(" | ") + entry.error;
  if (!entry.stack.isEmpty()) line += QLatin1Char('\n') + entry.stack;
  return line;
}

}  // namespace grivvet
