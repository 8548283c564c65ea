// The guarded zone: what an un-awaited task throws, what escapes an event handler, Qt's fatal
// messages, and the crash marker of std::terminate and fatal signals.

#include "core/utils/guarded_zone.h"
#include "core/utils/logging.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gmock/gmock.h>

#include <coroutine>
#include <csignal>
#include <stdexcept>

namespace grivvet::app {
namespace {

struct Report {
  std::string what;
  ErrorSource source;
};

// The type behind an exception_ptr can only be reached by rethrowing it. The pointer must not be
// null; anything not derived from std::exception becomes "?".
std::string whatOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "?";
  }
}

// Reporter and console sink are process-wide and capture this fixture, so the destructor clears
// both before the vectors go.
struct Guarded : ::testing::Test {
  std::vector<Report> reports;
  std::vector<QString> lines;
  Guarded() {
    GuardedZone::setReporter([this](const std::exception_ptr& e, const QString&, ErrorSource s) {
      reports.push_back({whatOf(e), s});
    });
    Debug::setConsoleSink([this](const QString& l) { lines.push_back(l); });
  }
  ~Guarded() override {
    GuardedZone::setReporter(nullptr);
    Debug::setConsoleSink(nullptr);
  }
};

// Copies share the waiter: GCC copies awaiters into the coroutine frame.
struct Gate {
  // Never ready, so a coroutine that awaits the gate suspends each time and goes on only when the
  // test resumes the stored handle.
  bool await_ready() const { return false; }
  void await_suspend(std::coroutine_handle<> h) { *waiter = h; }
  void await_resume() const {}
  std::shared_ptr<std::coroutine_handle<>> waiter = std::make_shared<std::coroutine_handle<>>();
};

// Takes the gate by reference, so the gate must outlive the suspended coroutine.
QCoro::Task<void> throwsAfter(Gate& gate) {
  co_await gate;
  throw std::runtime_error("late failure");
}

TEST_F(Guarded, AnUnawaitedTaskThatThrowsIsLoggedAndReportedFromTheZone) {
  Gate gate;
  // The task runs up to the gate and stops there, before its throw, so nothing is reported yet.
  startUnawaited(throwsAfter(gate));
  EXPECT_TRUE(reports.empty());
  // Resuming runs the rest of the coroutine inside this call, so the report is there as soon as it
  // returns.
  gate.waiter->resume();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].what, "late failure");
  EXPECT_EQ(reports[0].source, ErrorSource::asyncZone);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
    return l.contains("Uncaught async error: late failure");
  }));
}

TEST_F(Guarded, AnUnawaitedTaskThatSucceedsReportsNothing) {
  // The lambda captures nothing, so it does not matter that the closure is a temporary.
  startUnawaited([]() -> QCoro::Task<void> { co_return; }());
  EXPECT_TRUE(reports.empty());
}

class Exploding : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::logic_error("handler failed");
    return QObject::event(e);
  }
};

TEST_F(Guarded, AnExceptionInAnEventHandlerIsReportedAndTheEventIsNotHandled) {
  static int argc = 1;
  static char name[] = "guarded";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  Exploding target;
  QEvent event(QEvent::User);
  // sendEvent delivers directly on this stack, so the throw travels through it into
  // deliverGuarded, which turns it into a report and the result false.
  const bool handled = deliverGuarded([&] { return QCoreApplication::sendEvent(&target, &event); });
  EXPECT_FALSE(handled);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].what, "handler failed");
  EXPECT_EQ(reports[0].source, ErrorSource::platformDispatcher);
}

TEST_F(Guarded, QtWarningsStayLogLinesWhileFatalMessagesAreReported) {
  GuardedZone::installProcessHandlers();
  qWarning("only a warning");
  EXPECT_TRUE(reports.empty());
  // A fatal message ends the process: check it in a child.
  EXPECT_DEATH(
      {
        GuardedZone::setReporter([](const std::exception_ptr& e, const QString&, ErrorSource s) {
          // The child's memory is lost to the parent, so the fixture's `reports` would not show
          // this; the reporter writes to stderr, which EXPECT_DEATH matches.
          if (s == ErrorSource::platformDispatcher)
            std::fprintf(stderr, "reported fatal: %s\n", whatOf(e).c_str());
        });
        qFatal("fatal trouble");
      },
      "reported fatal: fatal trouble");
}

[[noreturn]] void throwNow() {
  throw std::runtime_error("nobody caught me");
}
// Without noexcept the exception would reach googletest's own handling around the death statement
// and std::terminate would not run.
void escapeUncaught() noexcept {
  // Escaping a noexcept function goes straight to std::terminate.
  throwNow();
}

// The threadsafe style starts the test binary anew for each death check, so each statement
// installs the handlers itself.
TEST(GuardedDeath, TerminateAndFatalSignalsPrintTheCrashMarker) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(
      {
        GuardedZone::installProcessHandlers();
        // An exception that nobody catches ends in std::terminate.
        escapeUncaught();
      },
      "--- CRASH REPORTED: nobody caught me ---");
  EXPECT_DEATH(
      {
        GuardedZone::installProcessHandlers();
        std::raise(SIGSEGV);
      },
      "--- CRASH REPORTED: signal SIGSEGV");
  // Only formats the text, so it can be checked in the parent process.
  EXPECT_EQ(GuardedZone::crashMarker(QStringLiteral("x")),
            QStringLiteral("--- CRASH REPORTED: x ---"));
}

}  // namespace
}  // namespace grivvet::app
