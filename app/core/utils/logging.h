#pragma once
// Debug: the console logger of the app. log() writes one tagged line whose tag colour follows
// the tag's name; error() writes a red block with the device summary and hands the message to the
// error hook (the handled-error report, once start-up installs it). Both also go to the
// diagnostic log. Logging never throws.

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace grivvet::app {

// What the logs and reports say about an error object: its type's name and its text.
struct ErrorInfo {
  QString type;
  QString text;
};

// The demangled dynamic type and what() of an exception.
ErrorInfo describeError(const std::exception& error);
// The same for an exception_ptr; non-standard exceptions read as type "unknown".
ErrorInfo describeError(const std::exception_ptr& error);
// What an exception says, for a log line; "unknown error" for a non-standard one.
QString errorText(const std::exception_ptr& error);

// How a text from outside (a server's answer, an error built from one) appears in a log line:
// control and line-breaking characters as escapes, so that it can neither start a line of its own
// nor drive the terminal, and no more than kMaxLoggedChars of it.
inline constexpr qsizetype kMaxLoggedChars = 2000;
QString loggable(const QString& text);

class Debug {
 public:
  using ErrorHook =
      std::function<void(const QString& message, const std::optional<ErrorInfo>& error)>;
  using ConsoleSink = std::function<void(const QString& line)>;

  static void log(const QString& message, const QString& name = QStringLiteral("Grivvet"));
  static void error(const QString& message, const std::optional<ErrorInfo>& error = std::nullopt,
                    const QString& stack = {});

  // One of the ten tag colours (an escape sequence), chosen by a 31-hash of the name.
  static QString colorForName(const QString& name);

  static void setErrorHook(ErrorHook hook);
  // Where console lines go (standard output when none is set); tests capture them here.
  static void setConsoleSink(ConsoleSink sink);
};

}  // namespace grivvet::app
