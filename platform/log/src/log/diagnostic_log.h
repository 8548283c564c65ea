#pragma once
// The diagnostic log: a developer-facing channel beside the console. Entries carry a source name
// and a level; they go to stderr and to a small in-memory ring that the bug report and tests read.

#include <QString>

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace grivvet {

// Levels on the usual developer-log scale; an error is 1000.
enum class LogLevel : int { Fine = 500, Info = 800, Warning = 900, Error = 1000 };

struct LogEntry {
  qint64 timeMs = 0;  // milliseconds since the epoch
  LogLevel level = LogLevel::Info;
  QString source;  // may be empty
  QString message;
  QString error;  // text of an error object, empty when none
  QString stack;  // stack trace text, empty when none
};

class DiagnosticLog {
 public:
  static constexpr std::size_t kDefaultCapacity = 400;

  explicit DiagnosticLog(std::size_t capacity = kDefaultCapacity);

  // The process-wide channel.
  static DiagnosticLog& instance();

  void write(LogLevel level, const QString& source, const QString& message,
             const QString& error = {}, const QString& stack = {});
  // Kept in the ring but not echoed: for a caller that prints the line on the console itself.
  void keep(LogLevel level, const QString& source, const QString& message,
            const QString& error = {}, const QString& stack = {});
  void fine(const QString& source, const QString& message) {
    write(LogLevel::Fine, source, message);
  }
  void info(const QString& source, const QString& message) {
    write(LogLevel::Info, source, message);
  }
  void warning(const QString& source, const QString& message) {
    write(LogLevel::Warning, source, message);
  }
  void error(const QString& source, const QString& message, const QString& error = {},
             const QString& stack = {}) {
    write(LogLevel::Error, source, message, error, stack);
  }

  // Oldest first; at most capacity() entries.
  std::vector<LogEntry> entries() const;
  // The ring as text lines, oldest first (for the bug report).
  QString recentText() const;
  void clear();

  std::size_t capacity() const { return capacity_; }
  // Entries below this level are dropped (neither printed nor kept).
  void setMinimumLevel(LogLevel level);
  void setEchoToStderr(bool on);

  static QString format(const LogEntry& entry);

 private:
  void add(LogEntry entry, bool echo);

  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::deque<LogEntry> ring_;
  LogLevel minimum_ = LogLevel::Fine;
  bool echo_ = true;
};

}  // namespace grivvet
