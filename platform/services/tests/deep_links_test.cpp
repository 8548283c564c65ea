/*
 * Exercises three things: picking a link out of the command line, passing a second launch's link
 * to the instance already running, and choosing the path of the socket that joins them. The object
 * whose start() yields Primary listens on the shared name; a later one with the same name becomes
 * Secondary and hands over its link, or a raise request if it has none. These come out of the
 * first object's onLink and onRaise, so the tests pump the event loop until the effect shows. The
 * path tests change environment variables, which belong to the whole process.
 */
#include "services/deep_links.h"
#include "services_test_support.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace grivvet {
namespace {

const LinkShape kShape{QStringLiteral("grivvet"), QStringLiteral("grivvet.example")};

TEST(DeepLinks, LaunchLinkIsTheFirstArgumentThatIsOneOfOurLinks) {
  struct Case {
    QStringList args;
    QString expected;  // empty: none
  };
  const Case cases[] = {
      {{"grivvet"}, ""},
      {{"grivvet", "grivvet://fight/ABC123"}, "grivvet://fight/ABC123"},
      {{"grivvet", "--flag", "https://www.grivvet.example/fight/X9", "grivvet://fight/Y"},
       "https://www.grivvet.example/fight/X9"},
      {{"grivvet", "https://evil.example/?challenge=1", "GRIVVET://fight/Z"}, "grivvet://fight/Z"},
      {{"grivvet", "ftp://grivvet.example/x", "file:///etc/passwd", "relative/path"}, ""},
      // The program's own path is never taken, even when it looks like a link.
      {{"grivvet://fight/self"}, ""},
  };
  for (const Case& c : cases) {
    const auto got = findLaunchLink(c.args, kShape);
    // No link becomes an empty QString, which compares equal to the empty expected text.
    EXPECT_EQ(got ? got->toString() : QString(), c.expected) << c.args.join(' ').toStdString();
  }
}

class SingleInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    test::ensureApp();
    ASSERT_TRUE(dir.isValid());
    name = dir.filePath(QStringLiteral("instance.sock"));
  }
  QTemporaryDir dir;
  QString name;
};

TEST_F(SingleInstanceTest, ASecondLaunchForwardsItsLinkOrAsksToRaiseAndStepsAside) {
  SingleInstanceLinks first(name, kShape, std::nullopt);
  QList<QUrl> links;
  int raises = 0;
  first.onLink = [&](const QUrl& url) { links.append(url); };
  first.onRaise = [&] { ++raises; };
  ASSERT_EQ(first.start(), SingleInstanceLinks::Role::Primary);

  SingleInstanceLinks withLink(name, kShape, QUrl(QStringLiteral("grivvet://fight/CODE7")));
  // The role is known as soon as start() returns, while the link still has to reach the first
  // instance, hence the pumping.
  EXPECT_EQ(withLink.start(), SingleInstanceLinks::Role::Secondary);
  ASSERT_TRUE(test::pumpUntil([&] { return links.size() == 1; }));
  EXPECT_EQ(links[0].toString(), "grivvet://fight/CODE7");

  SingleInstanceLinks plain(name, kShape, std::nullopt);
  EXPECT_EQ(plain.start(), SingleInstanceLinks::Role::Secondary);
  ASSERT_TRUE(test::pumpUntil([&] { return raises == 1; }));
  // The plain launch must arrive as a raise only, so the count stays at the one link from before.
  EXPECT_EQ(links.size(), 1);
}

TEST_F(SingleInstanceTest, ForeignLinksAndNoiseFromALocalPeerAreIgnored) {
  SingleInstanceLinks first(name, kShape, std::nullopt);
  QList<QUrl> links;
  first.onLink = [&](const QUrl& url) { links.append(url); };
  ASSERT_EQ(first.start(), SingleInstanceLinks::Role::Primary);

  QLocalSocket peer;
  peer.connectToServer(name);
  ASSERT_TRUE(peer.waitForConnected(1000));
  // Talks to the socket directly: one message per line, a link being the word "link", a space and
  // the address. The acceptable link comes last, so its arrival proves that the three lines before
  // it were read and did not end the connection.
  peer.write(
      "link file:///etc/passwd\nlink https://evil.example/fight/X\nhello\n"
      "link https://grivvet.example/fight/OK\n");
  peer.flush();
  ASSERT_TRUE(test::pumpUntil([&] { return !links.isEmpty(); }));
  // The condition is never true, so this only runs the event loop for a short while, giving a
  // wrongly accepted link time to show before the count is checked.
  test::pumpUntil([] { return false; }, 20);
  ASSERT_EQ(links.size(), 1);
  EXPECT_EQ(links[0].toString(), "https://grivvet.example/fight/OK");
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashedInstanceIsReplaced) {
  // A bound but never listening socket file: what a killed process leaves behind.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray path = QFile::encodeName(name);
  // Strictly less, so that a terminating zero remains after the copied path; it comes from addr
  // having been zeroed.
  ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
  std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(fd);
  // Closing a descriptor does not remove the file that bind() made, so the name is taken although
  // nobody answers on it.
  ASSERT_TRUE(QFile::exists(name));

  SingleInstanceLinks first(name, kShape, QUrl(QStringLiteral("grivvet://fight/A")));
  EXPECT_EQ(first.start(), SingleInstanceLinks::Role::Primary);
  EXPECT_EQ(first.launchLink(), QUrl(QStringLiteral("grivvet://fight/A")));
  // A second launch finding a primary shows that the first one really listens on the name it took
  // over.
  SingleInstanceLinks second(name, kShape, std::nullopt);
  EXPECT_EQ(second.start(), SingleInstanceLinks::Role::Secondary);
}

TEST(DeepLinks, SocketNamesArePerAppAndStable) {
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  EXPECT_EQ(SingleInstanceLinks::socketNameFor(QStringLiteral("grivvet-league")),
            runtime.filePath(QStringLiteral("grivvet-league.sock")));
  qunsetenv("XDG_RUNTIME_DIR");
  const QString a = SingleInstanceLinks::socketNameFor(QStringLiteral("grivvet-league"));
  // Two launches only find each other if both work out the same path, so the answer must not vary
  // between calls.
  EXPECT_EQ(a, SingleInstanceLinks::socketNameFor(QStringLiteral("grivvet-league")));
  EXPECT_NE(a, SingleInstanceLinks::socketNameFor(QStringLiteral("other-app")));
  EXPECT_TRUE(a.endsWith(QStringLiteral("/grivvet-league.sock"))) << a.toStdString();
}

TEST(DeepLinks, WithoutARuntimeFolderTheSocketLivesInAFolderOfTheUsersOwn) {
  QTemporaryDir tmp;
  // A null array means that the variable was not set; the end of the test uses this to choose
  // between unsetting and restoring.
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", tmp.path().toUtf8());
  qunsetenv("XDG_RUNTIME_DIR");
  const QString uid = QString::number(::geteuid());
  // A folder of ours left open to all (a loose umask) is closed again.
  const QString folder = tmp.filePath("grivvet-league-" + uid);
  ASSERT_TRUE(QDir().mkdir(folder));
  // The mode is set separately because the umask would cut down what mkdir asks for.
  ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
  EXPECT_EQ(SingleInstanceLinks::socketNameFor(QStringLiteral("grivvet-league")),
            folder + "/grivvet-league.sock");
  struct stat info {};
  // lstat describes the entry itself and does not follow a link, so the mode and owner checked are
  // those of the folder.
  ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, ::geteuid());
  // A name someone else holds (here a link to another folder, a file) is not used at all: the
  // launch runs its own game and listens nowhere rather than talk to that holder.
  ASSERT_TRUE(QDir().mkdir(tmp.filePath("elsewhere")));
  ASSERT_TRUE(QFile::link(tmp.filePath("elsewhere"), tmp.filePath("linked-app-" + uid)));
  QFile file(tmp.filePath("file-app-" + uid));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The link leads to a folder of the same user, so owning the target is not enough: the entry
  // itself has to be a folder.
  for (const char* app : {"linked-app", "file-app"})
    EXPECT_TRUE(SingleInstanceLinks::socketNameFor(QString::fromLatin1(app)).isEmpty()) << app;
  SingleInstanceLinks homeless(QString(), kShape, std::nullopt);
  EXPECT_EQ(homeless.start(), SingleInstanceLinks::Role::Primary);
  if (oldTmp.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", oldTmp);
}

TEST(DeepLinks, FakeSourceDeliversToTheListener) {
  FakeDeepLinkSource fake;
  fake.launch = QUrl(QStringLiteral("grivvet://fight/L"));
  QUrl got;
  fake.onLink = [&](const QUrl& u) { got = u; };
  // deliver() goes to the listener only; the launch link set beforehand still reads L after M has
  // been delivered.
  fake.deliver(QUrl(QStringLiteral("grivvet://fight/M")));
  EXPECT_EQ(got.toString(), "grivvet://fight/M");
  EXPECT_EQ(fake.launchLink()->toString(), "grivvet://fight/L");
}

}  // namespace
}  // namespace grivvet
