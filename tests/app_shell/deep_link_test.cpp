// Challenge links: which links carry a code, one subscription however often start-up runs, the
// warm-start hand-over, and links forwarded by a second launch to the running instance.

#include "core/services/challenge_deep_link_service.h"
#include "core/utils/logging.h"
#include "services/deep_links.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace grivvet::app {
namespace {

// Qt keeps referring to argc and argv for as long as the application lives, so all three are
// static. The application is created on the first call at most and is not deleted here; later
// calls return the same one.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "grivvet_app_shell_tests";
  static char* argv[] = {name, nullptr};
  // Null when another test in the binary has already made the application, which is why the return
  // goes through instance() and not through this pointer.
  static QCoreApplication* a =
      QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)a;
  return *QCoreApplication::instance();
}

const ChallengeLinkConfig kConfig{QStringLiteral("grivvet.example"), QStringLiteral("grivvet")};

// Binds the service to no source, which is enough for the parsing tests; tests that deliver links
// bind again with their own source.
struct DeepLinks : ::testing::Test {
  ChallengeDeepLinkService service;
  std::vector<QString> lines;
  DeepLinks() {
    app();
    service.bind(nullptr, kConfig);
    Debug::setConsoleSink([this](const QString& l) { lines.push_back(l); });
  }
  // The sink captures this fixture, so it has to go before `lines` does.
  ~DeepLinks() override { Debug::setConsoleSink(nullptr); }
};

TEST_F(DeepLinks, ParsesExactlyTheLinkShapesThatCarryACode) {
  struct Case {
    const char* link;
    std::optional<QString> code;
  };
  // An empty "challenge" yields no code from the query, but the path is still tried:
  // "/?challenge=&c=lose" has no fight path and gives none, while "/fight/XY12?challenge=" gives
  // XY12. In the app's own scheme "fight" is the host of the URI, so the code is the first path
  // segment.
  const Case cases[] = {
      {"https://grivvet.example/?c=abc", QStringLiteral("abc")},
      {"https://grivvet.example/?challenge=win&c=lose", QStringLiteral("win")},
      {"https://grivvet.example/?challenge=&c=lose", std::nullopt},  // empty "challenge" hides "c"
      {"https://play.grivvet.example/x?challenge=Q%20R", QStringLiteral("Q R")},  // decoded
      {"https://other.example/?challenge=abc", std::nullopt},
      {"https://other.example/fight/abc", std::nullopt},
      {"https://grivvet.example/fight/XY12", QStringLiteral("XY12")},
      {"https://grivvet.example/fight", std::nullopt},
      {"https://grivvet.example/replay/XY12", std::nullopt},
      {"https://grivvet.example/fight/XY12?challenge=", QStringLiteral("XY12")},
      {"grivvet://fight/CODE9", QStringLiteral("CODE9")},
      {"grivvet://replay/CODE9", std::nullopt},
      {"grivvet://fight", std::nullopt},
      {"otherapp://fight/CODE9", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(service.parseDeepLink(QString::fromUtf8(c.link)), c.code) << c.link;
}

TEST_F(DeepLinks, TextThatIsNoUriIsLoggedAndYieldsNone) {
  EXPECT_EQ(service.parseDeepLink(QStringLiteral("not a link at all")), std::nullopt);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
    return l.contains("Failed to parse deep link: not a link at all");
  }));
}

TEST_F(DeepLinks, SubscribesOnceHowOftenStartUpRuns) {
  FakeDeepLinkSource source;
  source.launch = QUrl(QStringLiteral("https://grivvet.example/fight/LAUNCH"));
  service.bind(&source, kConfig);
  int handed = 0;
  service.onChallengeCode = [&](const QString&) { ++handed; };

  // The second and third runs must neither subscribe again nor hand over LAUNCH again, so the
  // count stays at 1.
  for (int attempt = 0; attempt < 3; ++attempt) QCoro::waitFor(service.initialize());
  EXPECT_EQ(service.pendingCode, QStringLiteral("LAUNCH"));
  EXPECT_EQ(handed, 1);

  // A later link replaces the launch code; a retry must not bring the launch code back.
  source.deliver(QUrl(QStringLiteral("grivvet://fight/LATER")));
  // One launch code plus one delivery makes 2; a subscription for each of the three runs would
  // have counted this delivery more than once.
  EXPECT_EQ(handed, 2);
  QCoro::waitFor(service.initialize());
  EXPECT_EQ(service.pendingCode, QStringLiteral("LATER"));

  source.deliver(QUrl(QStringLiteral("https://grivvet.example/about")));  // no code: ignored
  EXPECT_EQ(handed, 2);
  // Consuming returns the held code and empties the slot, so a code is taken once.
  EXPECT_EQ(service.consumePendingChallenge(), QStringLiteral("LATER"));
  EXPECT_EQ(service.pendingCode, std::nullopt);
  // Runs while `source` still exists: the service is a fixture member and outlives this local.
  service.resetForTests();
}

// No handler is set, so the codes wait in the single pending slot, where TWO overwrites ONE; there
// is no queue.
TEST_F(DeepLinks, TwoLinksBeforeStartUpLeaveOnlyTheSecond) {
  FakeDeepLinkSource source;
  service.bind(&source, kConfig);
  QCoro::waitFor(service.initialize());
  source.deliver(QUrl(QStringLiteral("grivvet://fight/ONE")));
  source.deliver(QUrl(QStringLiteral("grivvet://fight/TWO")));
  EXPECT_EQ(service.consumePendingChallenge(), QStringLiteral("TWO"));
  service.resetForTests();
}

TEST_F(DeepLinks, ASecondLaunchForwardsItsLinkToTheRunningInstance) {
  app();
  QTemporaryDir dir;
  // A socket in a fresh temporary directory keeps the test apart from a running app or a parallel
  // test run.
  const QString socket = dir.filePath(QStringLiteral("links.sock"));
  const LinkShape shape{kConfig.appScheme, kConfig.siteDomain};

  // The first to start on this socket becomes the primary; it has no launch link itself, so the
  // only code that can arrive is the forwarded one.
  SingleInstanceLinks running(socket, shape, std::nullopt);
  ASSERT_EQ(running.start(), SingleInstanceLinks::Role::Primary);
  service.bind(&running, kConfig);
  QCoro::waitFor(service.initialize());
  std::optional<QString> handed;
  service.onChallengeCode = [&](const QString& code) { handed = code; };

  const QStringList args{QStringLiteral("grivvet"),
                         QStringLiteral("https://grivvet.example/fight/FWD42")};
  SingleInstanceLinks second(socket, shape, findLaunchLink(args, shape));
  EXPECT_EQ(second.start(), SingleInstanceLinks::Role::Secondary);

  QElapsedTimer clock;
  clock.start();
  // Both instances live on this one thread, so the link only arrives while events are processed.
  // The loop stops at the first code, or after five seconds, when the checks below fail instead of
  // hanging.
  while (!handed && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(handed, QStringLiteral("FWD42"));
  // Calling the handler does not consume the code; it stays pending until someone takes it.
  EXPECT_EQ(service.pendingCode, QStringLiteral("FWD42"));
  service.resetForTests();
}

}  // namespace
}  // namespace grivvet::app
