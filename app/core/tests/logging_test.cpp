// Console lines, error blocks and the device map.

#include "core/utils/logging.h"
#include "core/utils/device_info.h"
#include "log/diagnostic_log.h"
#include "services/device_info.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QWindow>
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <vector>

using namespace grivvet::app;

namespace {

// Checks the text that reaches the console, the error hook and the diagnostic ring, and the device
// details added to errors. Capture replaces the console with a list of lines, which the tests
// compare with the escape character below spelled out in each colour code. The logger and
// DeviceInfo keep process-wide state, so sinks, hooks and window data must be put back before the
// next test.
const QString E = QString(QChar(27));

struct Capture {
  Capture() {
    // The sink keeps a pointer to this object, so a Capture must stay where it was built and clear
    // the sink before it goes.
    Debug::setConsoleSink([this](const QString& l) { lines.push_back(l); });
  }
  ~Capture() {
    Debug::setConsoleSink(nullptr);
    // A hook set by a test refers to that test's locals, so it must not outlive the test either.
    Debug::setErrorHook(nullptr);
  }
  std::vector<QString> lines;
};

}  // namespace

TEST(Debug, TagColourFollowsTheNameHash) {
  struct Case {
    const char* name;
    const char* colour;
  };
  // These pairs pin the hash: changing it would recolour every tag. An empty name is valid input
  // and still gets a colour.
  for (const Case& c : {Case{"GameController", "[32m"}, Case{"SessionTracker", "[34m"},
                        Case{"ApiService", "[35m"}, Case{"a", "[94m"}, Case{"", "[32m"}})
    EXPECT_EQ(Debug::colorForName(c.name), E + c.colour) << c.name;
}

TEST(Debug, LogLineIsColouredTagAndMessage) {
  Capture capture;
  Debug::log("session_start logged", "SessionTracker");
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0], E + "[34m[SessionTracker]" + E + "[0m session_start logged");
}

TEST(Debug, ErrorBlockHasTheDeviceLineAndReachesTheHook) {
  Capture capture;
  std::vector<QString> hooked;
  Debug::setErrorHook([&](const QString& m, const std::optional<ErrorInfo>&) {
    hooked.push_back(m);
    // The hook throws after recording the message. The error call below must still return
    // normally, with both of its lines written.
    throw std::runtime_error("a failing hook is swallowed");
  });
  Debug::error("plain failure");
  ASSERT_EQ(capture.lines.size(), 2u);
  EXPECT_EQ(capture.lines[0], E + "[31m" + E + "[1m[ERROR] plain failure" + E + "[0m");
  EXPECT_TRUE(capture.lines[1].startsWith(E + "[31m  Device: "));
  EXPECT_EQ(hooked, std::vector<QString>{"plain failure"});

  capture.lines.clear();
  const std::runtime_error e("bad thing");
  Debug::error("with error", describeError(e));
  // Passing an error adds one line: its type goes into the first line, its message gets a line of
  // its own, and the device line makes three.
  ASSERT_EQ(capture.lines.size(), 3u);
  EXPECT_EQ(capture.lines[0],
            E + "[31m" + E + "[1m[ERROR] (std::runtime_error) with error" + E + "[0m");
  EXPECT_EQ(capture.lines[1], E + "[31mbad thing" + E + "[0m");
}

TEST(Debug, ALineReachesTheConsoleOnceAndTheDiagnosticRingSilently) {
  auto& ring = grivvet::DiagnosticLog::instance();
  // The echo is switched on so that silence on stderr means the logger kept its lines out of it,
  // not that echoing was off.
  ring.setEchoToStderr(true);
  ring.clear();
  Capture capture;
  ::testing::internal::CaptureStderr();
  Debug::log("only once", "Twice");
  Debug::error("failed once");
  const std::string echoed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(echoed.find("only once"), std::string::npos) << echoed;
  EXPECT_EQ(echoed.find("failed once"), std::string::npos) << echoed;
  ASSERT_EQ(capture.lines.size(), 3u);  // the log line, the error line and its device line
  // The bug report still reads both from the ring.
  const QString kept = ring.recentText();
  EXPECT_TRUE(kept.contains("only once"));
  EXPECT_TRUE(kept.contains("failed once"));
}

TEST(DeviceInfo, MapHasLogicalScreenAndOneDecimalRatio) {
  grivvet::DeviceInfo info;
  info.os = "linux";
  info.osVersion = "12";
  info.runtimeVersion = "6.4.2";
  info.windowWidth = 1280;  // a 2560 x 1440 window at ratio 2
  info.windowHeight = 720;
  info.devicePixelRatio = 2;
  info.locale = "en-US";
  grivvet::app::DeviceInfo::set(info);
  const auto map = grivvet::app::DeviceInfo::toMap();
  // Compares the whole text, so the order of the keys and the string form of the numbers count
  // too: a ratio of 2 is written as "2.0".
  EXPECT_EQ(
      map.dump(),
      R"({"os":"linux","os_version":"12","qt_version":"6.4.2","build_mode":"release","screen":"1280x720","dpr":"2.0","locale":"en-US"})");
  EXPECT_EQ(grivvet::app::DeviceInfo::summary(), "linux 12 | 1280x720 @2.0x | desktop");

  // Defaults stand for a start without a window: the size is 0x0, the ratio falls back to 1.0 and
  // the locale is null, not an empty string.
  grivvet::app::DeviceInfo::set(grivvet::DeviceInfo{});  // no window
  EXPECT_EQ(grivvet::app::DeviceInfo::toMap()["screen"], "0x0");
  EXPECT_EQ(grivvet::app::DeviceInfo::toMap()["dpr"], "1.0");
  EXPECT_TRUE(grivvet::app::DeviceInfo::toMap()["locale"].is_null());
}

TEST(DeviceInfo, ScreenSizeAndRatioAreReadFromTheLiveWindow) {
  if (!QCoreApplication::instance()) {
    // Qt keeps using argc and argv for as long as the application object lives, so they are static
    // and not locals of this test.
    static int argc = 1;
    static char name[] = "grivvet_app_core_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);  // lives until the process ends
  }
  // An earlier test may have created an application without GUI support. Only one can exist, and a
  // QWindow cannot be made with that one.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    GTEST_SKIP() << "needs a GUI application";
  grivvet::app::DeviceInfo::resetForTests();
  {
    QWindow window;
    window.resize(1280, 720);
    grivvet::app::DeviceInfo::initialize(&window);
    EXPECT_TRUE(grivvet::app::DeviceInfo::summary().contains("| 1280x720 @"))
        << grivvet::app::DeviceInfo::summary().toStdString();
    // There is no second initialize call, so the new size can only come from reading the window
    // again.
    window.resize(1600, 900);  // shown, then resized by the player
    EXPECT_TRUE(grivvet::app::DeviceInfo::summary().contains("| 1600x900 @"))
        << grivvet::app::DeviceInfo::summary().toStdString();
    EXPECT_EQ(grivvet::app::DeviceInfo::toMap()["screen"], "1600x900");
    // The ratio depends on the screen the test runs on, so it is compared with the window's own
    // value.
    EXPECT_EQ(grivvet::app::DeviceInfo::toMap()["dpr"],
              QString::number(window.devicePixelRatio(), 'f', 1).toStdString());
  }
  // A closed window leaves what was collected at start-up.
  EXPECT_EQ(grivvet::app::DeviceInfo::toMap()["screen"], "1280x720");
  // Drops the collected values, so that later tests do not see this window's size.
  grivvet::app::DeviceInfo::resetForTests();
}

TEST(Debug, TextFromOutsideIsEscapedAndBoundedSoItCannotForgeLines) {
  Capture capture;
  // A server's 400 body as it reaches an error: a forged line and terminal escapes, then bulk.
  const QString forged = "nope\n" + E + "[35m[ApiService]" + E + "[0m Account reset successful.\r" +
                         QChar(0x2028) + QString(5'000'000, 'x');
  const std::runtime_error e(forged.toStdString());
  Debug::error("API Error (resetAccount): " + forged, describeError(e));
  Debug::log(forged, "ApiService");
  // The error gives its first line, its message and the device line; the log call adds the fourth.
  ASSERT_EQ(capture.lines.size(), 4u);
  for (const QString& line : capture.lines) {
    // The spare 200 characters leave room for the tag, colours, escapes and the note about the
    // cut.
    EXPECT_LT(line.size(), kMaxLoggedChars + 200);
    EXPECT_FALSE(line.contains('\n') || line.contains('\r') || line.contains(QChar(0x2028)));
    EXPECT_FALSE(line.contains(E + "[0m Account reset")) << "a forged line reached the terminal";
  }
  // The limit counts characters of the raw text, before escaping makes them longer. The part ahead
  // of the bulk has 54 characters, so the limit minus 54 x's are kept, and the note counts
  // everything past the limit.
  EXPECT_EQ(capture.lines[1], E +
                                  "[31mnope\\n\\u001b[35m[ApiService]\\u001b[0m Account reset "
                                  "successful.\\r\\u2028" +
                                  QString(kMaxLoggedChars - forged.indexOf('x'), 'x') + "... (" +
                                  QString::number(forged.size() - kMaxLoggedChars) +
                                  " more characters)" + E + "[0m");
  // Plain text is left as it is.
  EXPECT_EQ(loggable("Zero-Touch Login Successful."), "Zero-Touch Login Successful.");
}
