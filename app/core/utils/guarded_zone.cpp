/*
 * Catches errors at the program's outer edges and sends them to one reporter or, when the process
 * is dying, to stderr. Coroutine errors pass through runGuarded to handleUncaught, which logs and
 * then reports; event errors go from deliverGuarded straight to report(). Fatal signals and
 * std::terminate avoid that path and write raw bytes, since the heap or locks may be unusable by
 * then. installProcessHandlers() connects the process-wide handlers.
 */
#include "core/utils/guarded_zone.h"

#include "core/utils/logging.h"

#include <QByteArray>

#include <execinfo.h>
#include <unistd.h>
#include <csignal>
#include <cstring>

namespace grivvet::app {
namespace {

GuardedZone::Reporter& reporter() {
  static GuardedZone::Reporter r;
  return r;
}

// The task is taken by value so that it lives in this coroutine's frame for as long as the wrapper
// is suspended.
QCoro::Task<void> runGuarded(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    GuardedZone::handleUncaught(std::current_exception());
  }
}

// --- crash output: only async-signal-safe calls below this line

void writeRaw(const char* text) {
  if (!text) return;
  ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// Prints at most 64 frames. backtrace_symbols_fd writes straight to the descriptor, where
// backtrace_symbols would call malloc.
void writeStack() {
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "signal SIGSEGV (segmentation fault)";
    case SIGABRT:
      return "signal SIGABRT (abort)";
    case SIGFPE:
      return "signal SIGFPE (arithmetic error)";
    case SIGILL:
      return "signal SIGILL (illegal instruction)";
    case SIGBUS:
      return "signal SIGBUS (bus error)";
    default:
      return "fatal signal";
  }
}

// volatile sig_atomic_t is the type a signal handler may portably write. Once it is 1, a further
// fault during the crash output prints no second marker.
volatile std::sig_atomic_t crashing = 0;

void onFatalSignal(int sig) {
  if (crashing == 0) {
    crashing = 1;
    writeRaw("--- CRASH REPORTED: ");
    writeRaw(signalName(sig));
    writeRaw(" ---\n");
    writeStack();
  }
  // With the default action back in place, the raised signal ends the process as that signal
  // would, so the parent sees the true cause.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void onTerminate() {
  // Not a signal context, but the process is going down: the same plain writes.
  crashing = 1;
  writeRaw("--- CRASH REPORTED: ");
  if (auto error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      writeRaw(e.what());
    } catch (...) {
      writeRaw("unknown exception");
    }
  } else {
    writeRaw("std::terminate called");
  }
  writeRaw(" ---\n");
  writeStack();
  // Without this reset, abort() would enter onFatalSignal on its way out.
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

QtMessageHandler previousHandler = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Warnings stay log lines; only a fatal message is a crash.
  if (type == QtFatalMsg) {
    // Qt aborts once the handler returns from a fatal message, so the report has to be made here.
    // A failing report is swallowed so that the previous handler still gets the message.
    try {
      GuardedZone::report(std::make_exception_ptr(std::runtime_error(message.toStdString())), {},
                          ErrorSource::platformDispatcher);
    } catch (...) {
    }
  }
  if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

void GuardedZone::setReporter(Reporter r) {
  // An empty function restores the crash reporter, because report() tests for one on each call.
  reporter() = std::move(r);
}

void GuardedZone::report(const std::exception_ptr& error, const QString& stack,
                         ErrorSource source) {
  if (reporter()) {
    reporter()(error, stack, source);
  } else {
    CrashReporter::reportError(error, stack, source);
  }
}

void GuardedZone::handleUncaught(const std::exception_ptr& error, const QString& stack) {
  try {
    const ErrorInfo info = describeError(error);
    Debug::error(QStringLiteral("Uncaught async error: ") + info.text, info, stack);
    report(error, stack, ErrorSource::asyncZone);
  } catch (...) {
    // The zone's own handler must never throw.
  }
}

QString GuardedZone::crashMarker(const QString& error) {
  return QStringLiteral("--- CRASH REPORTED: ") + error + QStringLiteral(" ---");
}

void GuardedZone::installProcessHandlers() {
  // Call this once: a second install would return onQtMessage as its own predecessor, and it would
  // then call itself without end.
  previousHandler = qInstallMessageHandler(onQtMessage);
  std::set_terminate(onTerminate);
  // backtrace() loads its unwinder on first use; do that now, outside any signal handler.
  void* warm[1];
  ::backtrace(warm, 1);
  // A handler needs a stack of its own to run after a stack overflow. The buffer is static because
  // the kernel uses it after this function returns; sigaltstack covers the calling thread only.
  static char altStack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  ::sigaltstack(&ss, nullptr);
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  // SA_ONSTACK selects the stack above; SA_RESETHAND restores the default action on entry, so the
  // same fault inside the handler ends the process.
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) ::sigaction(sig, &action, nullptr);
}

void startUnawaited(QCoro::Task<void> task) {
  // The wrapper runs eagerly; dropping its handle lets it finish on its own.
  (void)runGuarded(std::move(task));
}

// A throw reads as false, the same answer as an event nobody handled.
bool deliverGuarded(const std::function<bool()>& deliver) {
  try {
    return deliver();
  } catch (...) {
    GuardedZone::report(std::current_exception(), {}, ErrorSource::platformDispatcher);
    return false;
  }
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QGuiApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  // Qt does not support exceptions passing through its event loop, so they are stopped here,
  // around each delivery.
  return deliverGuarded([&] { return QGuiApplication::notify(receiver, event); });
}

}  // namespace grivvet::app
