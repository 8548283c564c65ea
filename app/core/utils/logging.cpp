/*
 * Formats log lines and errors, keeps them in the diagnostic log and prints them to the console
 * sink or standard output. Text passes through loggable() before it is kept, and the diagnostic
 * log is written before the console. error() also adds the device summary and finally calls the
 * error hook. The sink and hook sit in one shared LogHooks object and can be replaced at any time.
 */
#include "core/utils/logging.h"

#include "core/utils/device_info.h"
#include "log/diagnostic_log.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace grivvet::app {

namespace {

const QString kEsc = QString(QChar(27));

struct LogHooks {
  Debug::ErrorHook errorHook;
  Debug::ConsoleSink console;
};

LogHooks& hooks() {
  static LogHooks h;
  return h;
}

void printLine(const QString& line) {
  if (hooks().console) {
    hooks().console(line);
    return;
  }
  const QByteArray bytes = line.toUtf8();
  // Written by length, not as a format string, so percent signs in a message stay plain text. The
  // flush below brings the line out at once even when stdout is a pipe.
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

QString demangle(const char* name) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter; on failure the raw
  // name is used.
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                             std::free);
  return QString::fromUtf8(status == 0 && out ? out.get() : name);
}

// Covers the C0 controls, DEL with the C1 controls, the line and paragraph separators, and the
// bidirectional marks that can reorder the text shown.
bool needsEscape(char16_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString loggable(const QString& text) {
  qsizetype keep = std::min(text.size(), kMaxLoggedChars);
  // The cut must not split a surrogate pair: if the 2000th unit is a high surrogate, only 1999 are
  // kept.
  if (keep < text.size() && keep > 0 && text.at(keep - 1).isHighSurrogate()) --keep;
  QString out;
  out.reserve(keep + 64);
  for (qsizetype i = 0; i < keep; ++i) {
    const char16_t c = text.at(i).unicode();
    if (!needsEscape(c)) {
      out += QChar(c);
    } else if (c == '\n') {
      out += QStringLiteral("\\n");
    } else if (c == '\r') {
      out += QStringLiteral("\\r");
    } else if (c == '\t') {
      out += QStringLiteral("\\t");
    } else {
      out += QStringLiteral("\\u%1").arg(static_cast<unsigned>(c), 4, 16, QChar('0'));
    }
  }
  // Counts UTF-16 units of the original text: 2500 units cut at 2000 give "... (500 more
  // characters)".
  if (keep < text.size()) out += QStringLiteral("... (%1 more characters)").arg(text.size() - keep);
  return out;
}

ErrorInfo describeError(const std::exception& error) {
  // typeid on a reference to a polymorphic type gives the thrown object's own type, not
  // std::exception.
  return {demangle(typeid(error).name()), QString::fromUtf8(error.what())};
}

ErrorInfo describeError(const std::exception_ptr& error) {
  try {
    // Rethrowing a null pointer is undefined, so null skips it and ends as "unknown".
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return describeError(e);
  } catch (...) {
  }
  return {QStringLiteral("unknown"), QStringLiteral("unknown error")};
}

QString Debug::colorForName(const QString& name) {
  static const std::array<const char*, 10> kColors = {"[32m", "[33m", "[34m", "[35m", "[36m",
                                                      "[92m", "[93m", "[94m", "[95m", "[96m"};
  std::uint64_t h = 0;  // unsigned arithmetic wraps exactly like the signed 64-bit hash
  for (const QChar c : name) h = h * 31u + c.unicode();
  std::int64_t signedHash = static_cast<std::int64_t>(h);
  // The negation of the smallest value wraps to itself; its remainder is then taken as positive.
  std::uint64_t magnitude = signedHash < 0 ? (~h + 1u) : h;
  // For "AB" the hash is 65 * 31 + 66 = 2081, and 2081 % 10 = 1 picks "[33m". The same name has
  // the same colour in every run.
  return kEsc + QString::fromLatin1(kColors[magnitude % 10u]);
}

void Debug::log(const QString& message, const QString& name) {
  try {
    const QString line = colorForName(name) + "[" + name + "]" + kEsc + "[0m " + loggable(message);
    DiagnosticLog::instance().keep(LogLevel::Info, QString(), line);
    printLine(line);
  } catch (...) {
  }
}

void Debug::error(const QString& rawMessage, const std::optional<ErrorInfo>& rawError,
                  const QString& stack) {
  // Error texts often carry what a server sent: bounded and escaped before anything keeps them.
  const QString message = loggable(rawMessage);
  std::optional<ErrorInfo> error = rawError;
  // The text is bounded once here, so the diagnostic log, the console and the hook all get the
  // same form.
  if (error) error->text = loggable(error->text);
  try {
    const QString typePart = error ? " (" + error->type + ")" : QString();
    const QString text =
        kEsc + "[31m" + kEsc + "[1m[ERROR]" + typePart + " " + message + kEsc + "[0m";
    // The stack goes to the diagnostic log only; the console lines below leave it out.
    DiagnosticLog::instance().keep(LogLevel::Error, QString(), text,
                                   error ? error->text : QString(), stack);
    printLine(text);
    if (error) printLine(kEsc + "[31m" + error->text + kEsc + "[0m");
    printLine(kEsc + "[31m  Device: " + DeviceInfo::summary() + kEsc + "[0m");
  } catch (...) {
  }
  // Outside the try above, so a failure while printing does not keep the error from the hook; what
  // the hook throws is dropped.
  if (hooks().errorHook) {
    try {
      hooks().errorHook(message, error);
    } catch (...) {
    }
  }
}

void Debug::setErrorHook(ErrorHook hook) {
  hooks().errorHook = std::move(hook);
}
void Debug::setConsoleSink(ConsoleSink sink) {
  hooks().console = std::move(sink);
}

// Needs a non-null pointer, unlike describeError, which tests for null first.
QString errorText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

}  // namespace grivvet::app
