// The stand-in under hostile load and a failing disk, in process and on loopback: bodies refused
// by their declared length or as their chunks arrive, slow and held connections closed in time
// and capped, pipelined requests held back while their answers go unread, only loopback Host
// names served, bounded what calls may store, and a failed state write that keeps nothing.
// Each test prints its figures (RSS, connections, requests, refused writes) for load reports.

#include "standin_fixture.h"
#include "standin_game.h"
#include "standin_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <set>

namespace grivvet::standin {
namespace {

// Takes the second field of statm, the resident size in pages, and turns it into bytes: 1,000
// pages of 4,096 bytes give 4,096,000. If the file cannot be read, the count stays 0 and so does
// the result. Server and client share this process, so differences between two readings include
// the test's own sockets and data.
long long rssBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

void figure(const char* what, long long value) {
  std::printf("[ figures  ] %s: %lld\n", what, value);
}

// The server on a thread of its own, so that the test may talk to it with blocking sockets.
class ServerThread final : public QThread {
 public:
  // Returns once listen() has run: the future blocks until run() has stored the pointer and handed
  // over the port, so port() and server() can be used straight after construction. The thread is
  // started in the body, when the members run() needs are already initialised.
  explicit ServerThread(ServerOptions options) : options_(std::move(options)) {
    protocol::testing::ensureApp();
    start();
    port_ = ready_.get_future().get();
  }
  // quit() ends exec() in run(), which then destroys the server on its own thread. wait() must
  // follow, because a QThread may not be destroyed while it runs and run() still uses this
  // object's members.
  ~ServerThread() override {
    quit();
    wait();
  }
  quint16 port() const { return port_; }
  // The server is owned by run(), so the reference is good until the destructor ends the event
  // loop.
  const StandinServer& server() const { return *server_; }

 private:
  void run() override {
    // Made here and not in the constructor, so that the server's Qt objects belong to this thread
    // and get their events from the exec() below.
    auto server = std::make_unique<StandinServer>(options_);
    server_ = server.get();
    // Port 0 lets the system choose a free port. server_ is stored before the promise is set, so
    // it is not null when the constructor returns.
    ready_.set_value(server->listen(QHostAddress::LocalHost, 0));
    exec();
  }
  ServerOptions options_;
  std::promise<quint16> ready_;
  quint16 port_ = 0;
  std::atomic<StandinServer*> server_ = nullptr;
};

// One blocking loopback connection speaking raw HTTP.
class Raw {
 public:
  explicit Raw(quint16 port) {
    // The result of the wait is not looked at here; a failed connection shows up later as status 0
    // from answer().
    socket_.connectToHost(QHostAddress::LocalHost, port);
    socket_.waitForConnected(5'000);
  }
  void send(const QByteArray& bytes) {
    socket_.write(bytes);
    socket_.flush();
  }
  // The next answer's status and body; status 0 when the connection ended without one.
  std::pair<int, QByteArray> answer(int limitMs = 5'000) {
    // Looks through buffer_ first and at the socket second, so an answer that was read just before
    // the close is still returned. Bytes after the answer stay in buffer_ for the next call, which
    // is how pipelined answers are taken one by one. Running out of time gives status 0 as well.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
      if (const qsizetype end = buffer_.indexOf("\r\n\r\n"); end >= 0) {
        const QByteArray head = buffer_.left(end);
        // Without a Content-Length line the body counts as empty. After the split a line still
        // ends in a carriage return, which trimmed() removes; mid(15) skips the 15 characters of
        // "content-length:".
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n'))
          if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
        if (buffer_.size() >= end + 4 + length) {
          // In "HTTP/1.1 200 OK" the version and the space take 9 characters, and the 3 after them
          // are the status.
          const int status = head.mid(9, 3).toInt();
          const QByteArray body = buffer_.mid(end + 4, length);
          buffer_.remove(0, end + 4 + length);
          return {status, body};
        }
      }
      if (clock.elapsed() > limitMs) return {0, {}};
      // A closed socket can still hold unread bytes, so the wait ends early only when both the
      // connection and its data are gone.
      if (socket_.state() != QAbstractSocket::ConnectedState && socket_.bytesAvailable() == 0)
        return {0, {}};
      // The wait also moves the data, as the test's thread runs no event loop for this socket. Its
      // 50 ms slices let the loop look at the clock and the state again.
      socket_.waitForReadyRead(50);
      buffer_ += socket_.readAll();
    }
  }
  // Whether the server closed the connection within the time.
  bool closedWithin(int limitMs) {
    // Keeps reading while it waits, because the socket notices the close by being worked on, and
    // stores what it reads so that a later answer() can find it. The state is checked once more
    // after the loop for a close seen in the last pass.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
      if (socket_.state() != QAbstractSocket::ConnectedState) return true;
      socket_.waitForReadyRead(20);
      buffer_ += socket_.readAll();
    }
    return socket_.state() != QAbstractSocket::ConnectedState;
  }
  QTcpSocket& socket() { return socket_; }

 private:
  QTcpSocket socket_;
  QByteArray buffer_;
};

// `extra` holds whole header lines, each with its own CRLF, because the blank line that ends the
// headers follows it directly. The length is counted from `body`, so complete requests can be
// joined end to end on one connection.
QByteArray post(const QByteArray& path, const QByteArray& body, const QByteArray& extra = {}) {
  return "POST " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\n" + extra + "\r\n" + body;
}

const QByteArray kVersionCall = R"({"method":"getServerVersion"})";

TEST(StandinLimits, BodiesAreRefusedByDeclaredLengthOrAsChunksArriveOnEveryRoute) {
  ServerOptions options;
  options.controlRoutes = true;
  ServerThread thread(options);
  const long long before = rssBytes();
  struct Case {
    const char* what;
    QByteArray path;
    qint64 declared;  // > 0: Content-Length, the body not sent; 0: chunked; < 0: sent whole
    qsizetype size;
  };
  // 4LL << 30 is 4,294,967,296, one more than 32 bits can hold: a length cut to 32 bits would read
  // as 0 and pass the limit.
  const Case cases[] = {
      {"4 GiB declared", "/account", 4LL << 30, 0},
      {"50 MB declared to a control route", "/_control/canned", 50'000'000, 0},
      {"2 MiB sent whole to a control route", "/_control/canned", -1, 2 << 20},
      {"2 MiB in chunks", "/account", 0, 2 << 20},
  };
  for (const Case& c : cases) {
    Raw raw(thread.port());
    if (c.declared > 0) {
      // Only the headers go out, so the 413 has to come from the declared number alone.
      raw.send("POST " + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
               QByteArray::number(c.declared) + "\r\n\r\n");
    } else if (c.declared < 0) {
      raw.send(post(c.path, QByteArray(c.size, 'x')));
    } else {
      raw.send("POST " + c.path +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n");
      // 2 MiB goes out as 32 chunks of 0x10000 bytes (64 KiB), and "10000" is that size in hex as
      // the chunk header wants it. The closing zero chunk is not sent, so a server waiting for the
      // end of the body would not answer 413. The loop stops early once the client sees the
      // connection closed.
      for (qsizetype sent = 0;
           sent < c.size && raw.socket().state() == QAbstractSocket::ConnectedState;
           sent += 0x10000) {
        raw.send("10000\r\n" + QByteArray(0x10000, 'x') + "\r\n");
        raw.socket().waitForBytesWritten(100);
      }
    }
    EXPECT_EQ(raw.answer().first, 413) << c.what;
    EXPECT_TRUE(raw.closedWithin(2'000)) << c.what;
  }
  // Within the limit the same routes answer.
  Raw fine(thread.port());
  fine.send(post("/account", kVersionCall));
  EXPECT_EQ(fine.answer().first, 200);
  figure("RSS growth after the oversized bodies (bytes)", rssBytes() - before);
}

TEST(StandinLimits, SlowHalfSentAndIdleConnectionsAreClosedInTime) {
  ServerOptions options;
  // The limits are at least ten times shorter than the 3 s the checks wait, which leaves room for
  // a slow machine.
  options.limits.idle = std::chrono::milliseconds(300);
  options.limits.headers = std::chrono::milliseconds(200);
  options.limits.body = std::chrono::milliseconds(200);
  ServerThread thread(options);
  struct Case {
    const char* what;
    QByteArray sent;
    int status;  // the answer before the close; 0 for none
  };
  // The first case stops inside the headers and the second sends 9 of its 100 declared bytes, so
  // they meet the header and the body limit. The third is a complete request: it gets its answer
  // and is then closed for sending nothing more.
  const Case cases[] = {
      {"half the headers", "POST /account HTTP/1.1\r\nHost: 127.0.0.1\r\n", 408},
      {"a tenth of the body",
       "POST /account HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{\"method\"", 408},
      {"an idle kept-alive connection", post("/account", kVersionCall), 200},
  };
  for (const Case& c : cases) {
    Raw raw(thread.port());
    raw.send(c.sent);
    EXPECT_EQ(raw.answer(3'000).first, c.status) << c.what;
    EXPECT_TRUE(raw.closedWithin(3'000)) << c.what;
  }
}

TEST(StandinLimits, ACrowdOfHeldConnectionsNeitherPassesTheCapNorLocksOthersOut) {
  ServerOptions options;
  options.limits.maxConnections = 32;
  options.limits.headers = std::chrono::seconds(60);  // nothing is reaped by time here
  ServerThread thread(options);
  const long long before = rssBytes();
  // The clients stay in this vector until the test ends, so a close seen below comes from the
  // server. They are held by pointer because a QTcpSocket can be neither copied nor moved.
  std::vector<std::unique_ptr<Raw>> crowd;
  int most = 0;
  for (int i = 0; i < 300; ++i) {
    crowd.push_back(std::make_unique<Raw>(thread.port()));
    crowd.back()->send("POST /account HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // Sampled after every new connection, since a cap passed for a moment would not show at the
    // end.
    most = std::max(most, thread.server().openConnections());
  }
  QThread::msleep(100);  // lets the server take the last of them; no time limit is waited for
  most = std::max(most, thread.server().openConnections());
  EXPECT_LE(most, 32);
  int closed = 0;
  // Even with a limit of 1 ms, closedWithin() normally makes one pass of up to 20 ms, in which a
  // close that has already arrived is noticed.
  for (auto& held : crowd)
    if (held->closedWithin(1)) ++closed;
  // If at most 32 of the 300 are still open, at least 268 must have been closed.
  EXPECT_GE(closed, 300 - 32);
  // A client that comes now is served at once.
  Raw late(thread.port());
  late.send(post("/account", kVersionCall));
  EXPECT_EQ(late.answer(2'000).first, 200);
  figure("connections opened", 300);
  figure("most connections held at once", most);
  figure("held connections closed to make room", closed);
  figure("RSS growth (bytes)", rssBytes() - before);
}

TEST(StandinLimits, PipelinedRequestsWhoseAnswersGoUnreadAreHeldBack) {
  ServerOptions options;
  options.controlRoutes = true;
  // 64 KiB is room for about four of the 16 KiB answers set up below.
  options.limits.maxQueuedAnswerBytes = 64 * 1024;
  ServerThread thread(options);
  {
    Raw control(thread.port());
    // Gives the version call an answer body of 16,384 bytes, so that a tiny request costs a large
    // answer. The 200 is awaited before the burst, as the last check counts on every answer having
    // this size.
    control.send(post("/_control/canned", R"({"route":"account.getServerVersion","body":")" +
                                              QByteArray(16 * 1024, 'v') + "\"}"));
    ASSERT_EQ(control.answer().first, 200);
  }
  const long long before = rssBytes();
  const long long servedBefore = thread.server().requestsServed();
  constexpr int kRequests = 5'000;  // 80 MB of answers
  QByteArray burst;
  for (int i = 0; i < kRequests; ++i) burst += post("/account", kVersionCall);
  Raw pipeline(thread.port());
  pipeline.socket().setReadBufferSize(1);  // reads nothing yet: the answers stay in the kernel
  pipeline.send(burst);
  QElapsedTimer clock;
  clock.start();
  long long served = 0;
  // Goes on offering the rest of the burst for a whole second, so the count shows how much the
  // server takes on and not how far a single write got.
  while (clock.elapsed() < 1'000) {
    pipeline.socket().waitForBytesWritten(20);
    served = thread.server().requestsServed() - servedBefore;
  }
  // The server may go on until the kernel's socket buffers and its own queue are full. The bound
  // is therefore a loose 2,500 requests and not the four that fit the queue.
  EXPECT_LT(served, kRequests / 2) << "answers nobody reads were still made";
  const long long held = rssBytes() - before;
  figure("pipelined requests sent", kRequests);
  figure("requests served while no answer was read", served);
  figure("RSS growth while held (bytes)", held);
  // Once the client reads, every answer comes, in order.
  pipeline.socket().setReadBufferSize(0);
  int answered = 0;
  while (answered < kRequests) {
    // Part of the burst may still be unsent, because the server was holding back. A wait of 0
    // sends what the socket takes now without blocking, so requests and answers move in turn.
    pipeline.socket().waitForBytesWritten(0);
    const auto [status, body] = pipeline.answer(10'000);
    // Stops at the first missing or wrong answer, so a failure costs one wait of 10 s and not one
    // for each request left.
    if (status != 200 || body.size() != 16 * 1024) break;
    ++answered;
  }
  EXPECT_EQ(answered, kRequests);
}

TEST(StandinLimits, OnlyLoopbackHostNamesAreServed) {
  ServerThread thread(ServerOptions{});
  struct Case {
    QByteArray host;  // empty: no Host header
    int status;
  };
  const QByteArray port = QByteArray::number(thread.port());
  // The name counts in either case and with or without a port. Longer names that merely begin with
  // a loopback name must get 421, so the whole name has to match and not its start.
  const Case cases[] = {{"127.0.0.1:" + port, 200},
                        {"localhost:" + port, 200},
                        {"LOCALHOST", 200},
                        {"[::1]:" + port, 200},
                        {"attacker.example", 421},
                        {"attacker.example:" + port, 421},
                        {"127.0.0.1.nip.io", 421},
                        {"localhost.attacker.example", 421},
                        {"", 421}};
  for (const Case& c : cases) {
    Raw raw(thread.port());
    // The body and its length are valid in every case, so the Host header alone decides the
    // status.
    raw.send("POST /account HTTP/1.1\r\n" +
             (c.host.isEmpty() ? QByteArray() : "Host: " + c.host + "\r\n") + "Content-Length: " +
             QByteArray::number(kVersionCall.size()) + "\r\n\r\n" + kVersionCall);
    EXPECT_EQ(raw.answer().first, c.status) << c.host.toStdString();
  }
}

TEST(StandinLimits, ControlValuesOutsideTheirRangeAreRefusedNotWrapped) {
  ServerOptions options;
  options.controlRoutes = true;
  ServerThread thread(options);
  // Cut to fewer bits, these values would look ordinary: 4294967496 is 2^32 + 200 and would become
  // status 200, 18446744073709551615 is 2^64 - 1 and would become -1, and 4294967297 is 2^32 + 1
  // and would become a delay of 1.
  for (const char* body : {R"({"route":"x","status":4294967496})",
                           R"({"route":"x","status":200,"times":18446744073709551615})",
                           R"({"route":"x","delayMs":4294967297})"}) {
    Raw raw(thread.port());
    raw.send(post("/_control/canned", body));
    EXPECT_EQ(raw.answer().first, 400) << body;
  }
}

// --- the game itself, driven directly

struct Signed {
  std::string header;  // "Basic ..."
  std::string accountId;
  // Stays empty when signIn() is told not to recruit.
  std::string fighterId;
};

// An empty text is not valid JSON and would make the parse fail, so an empty answer is read as
// null.
Json body(const RpcAnswer& a) {
  return Json::parse(a.body.empty() ? "null" : a.body);
}

// The three calls build on each other: authenticate needs no header and yields the key, login
// sends that key and yields the account id, and recruit needs both.
Signed signIn(Game& game, const std::string& device, bool recruit = true) {
  const RpcAnswer auth = game.call("account", "authenticate",
                                   {{"deviceIdentifier", device}, {"fingerprint", "fp"}}, {});
  EXPECT_EQ(auth.status, 200) << auth.body;
  const Json a = body(auth);
  Signed s;
  // Basic credentials are "keyId:key" in Base64, so key id 7 with key abc is encoded from "7:abc".
  s.header = "Basic " + QByteArray::fromStdString(std::to_string(a["keyId"].get<long long>()) +
                                                  ":" + a["key"].get<std::string>())
                            .toBase64()
                            .toStdString();
  const Json account = body(game.call(
      "account", "login",
      {{"deviceIdentifier", device}, {"userAgent", nullptr}, {"fingerprint", nullptr}}, s.header));
  s.accountId = account["id"].get<std::string>();
  if (recruit) {
    const Json f = body(game.call("fighter", "recruit",
                                  {{"name", "Tester"},
                                   {"species", "owl"},
                                   {"accountId", s.accountId},
                                   {"countryCode", nullptr}},
                                  s.header));
    s.fighterId = f["uuid"].get<std::string>();
  }
  return s;
}

// QSaveFile writes to a temporary file and puts it in place on commit(). If opening, writing or
// committing fails, the result is false and the earlier file at `path` stays as it was.
bool writeWhole(const std::string& path, const std::string& text) {
  QSaveFile file(QString::fromStdString(path));
  return file.open(QIODevice::WriteOnly) &&
         file.write(text.data(), static_cast<qint64>(text.size())) ==
             static_cast<qint64>(text.size()) &&
         file.commit();
}

std::string readAll(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

TEST(StandinDiskFull, AFailedWriteKeepsNothingAndReadsStillAnswer) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("state.json").toStdString();
  bool full = false;
  int refused = 0;
  // Stands in for the disk: while `full` is set, a write is counted and reported as failed without
  // touching the file. The flag is captured by reference, so the test can switch it between calls.
  Game game(7, path, [&](const std::string& p, const std::string& text) {
    if (full) {
      ++refused;
      return false;
    }
    return writeWhole(p, text);
  });
  const Signed me = signIn(game, "device-disk");
  game.setFighter(me.fighterId, {.gold = 5'000, .xp = {}, .level = {}, .slots = {}});
  const auto fighter = [&] {
    return body(game.call("fighter", "getFighter", {{"uuid", me.fighterId}}, me.header));
  };
  // Taken after sign-in and the gold are saved and before the disk fills, so these two values show
  // both the answers and the file as they must remain.
  const Json start = fighter();
  const std::string savedBefore = readAll(path);

  full = true;
  const Json battle{{"fighterId", me.fighterId}, {"opponentId", nullptr}, {"idempotencyKey", "k1"}};
  const Json chest{{"fighterUuid", me.fighterId}, {"tier", 0}};
  // Three calls that must store something: a battle, a purchase and a sign-in from a new device.
  EXPECT_EQ(game.call("battle", "startBattle", battle, me.header).status, 500);
  EXPECT_EQ(game.call("shop", "purchaseChest", chest, me.header).status, 500);
  EXPECT_EQ(game.call("account", "authenticate", {{"deviceIdentifier", "device-new"}}, {}).status,
            500);
  // Reads still answer, and show nothing of the refused calls.
  const RpcAnswer read = game.call("fighter", "getFighter", {{"uuid", me.fighterId}}, me.header);
  EXPECT_EQ(read.status, 200);
  // Compares the game's memory with the earlier answer, and the next line compares the file. A
  // change applied before the failed write and not taken back would show here.
  EXPECT_EQ(body(read), start);
  EXPECT_EQ(readAll(path), savedBefore);
  figure("writes refused", refused);

  // Space returns: the client's retry is fought, charged and credited once.
  full = false;
  const RpcAnswer first = game.call("battle", "startBattle", battle, me.header);
  ASSERT_EQ(first.status, 200);
  // The same idempotency key again must return the stored answer and not fight a second battle;
  // the gold check below would show a second reward.
  EXPECT_EQ(game.call("battle", "startBattle", battle, me.header).body, first.body);
  ASSERT_EQ(game.call("shop", "purchaseChest", chest, me.header).status, 200);
  const Json outcome = Json::parse(body(first)["outcomeJson"].get<std::string>());
  // The chest of tier 0 costs 300. With a reward of 40 the fighter must hold 5,000 + 40 - 300 =
  // 4,740; had the refused purchase been charged too, it would be 4,440.
  EXPECT_EQ(fighter()["gold"], 5'000 + outcome["goldReward"].get<long long>() - 300);
  EXPECT_NE(readAll(path), savedBefore);
}

TEST(StandinRules, AnswersThatTellNothingAndValuesThatFit) {
  Game game(7, "");
  const Signed me = signIn(game, "device-me");
  signIn(game, "device-other", false);
  const auto login = [&](const char* device) {
    return game.call(
        "account", "login",
        {{"deviceIdentifier", device}, {"userAgent", nullptr}, {"fingerprint", nullptr}},
        me.header);
  };
  const RpcAnswer unknown = login("device-nobody");
  const RpcAnswer others = login("device-other");
  // Signed in as one device, the caller asks for another. A device that exists and one that does
  // not must give the same status and body, so the answer does not tell which devices are
  // registered.
  EXPECT_EQ(others.status, unknown.status);
  EXPECT_EQ(others.body, unknown.body);

  struct Code {
    const char* code;
    bool kept;
  };
  // A code is kept when it is two ASCII letters of either case. "\xc3\xa9" is two bytes long but a
  // single accented letter in UTF-8, so a check of the length alone would let it through.
  for (const Code& c : {Code{"US", true}, Code{"de", true}, Code{"U1", false},
                        Code{"\xc3\xa9", false}, Code{"USA", false}, Code{"  ", false}}) {
    const RpcAnswer a =
        game.call("fighter", "updateCountryCode",
                  {{"fighterUuid", me.fighterId}, {"countryCode", c.code}}, me.header);
    EXPECT_EQ(a.body, c.kept ? "true" : "false") << c.code;
  }

  // Text that a call would keep is refused above its bound.
  const std::string big(100 * 1024, 'f');
  EXPECT_EQ(game.call("account", "authenticate", {{"deviceIdentifier", std::string(2048, 'd')}}, {})
                .status,
            400);
  EXPECT_EQ(game.call("account", "authenticate",
                      {{"deviceIdentifier", "device-fp"}, {"fingerprint", big}}, {})
                .status,
            400);
  EXPECT_EQ(game.call("battle", "startBattle",
                      {{"fighterId", me.fighterId},
                       {"opponentId", nullptr},
                       {"idempotencyKey", std::string(1024, 'k')}},
                      me.header)
                .status,
            400);

  // Progress set by the control route stays where experience sums cannot overflow.
  for (const std::int64_t level : {std::int64_t(1) << 62, std::int64_t(0), std::int64_t(-3)})
    EXPECT_THROW(game.setFighter(me.fighterId, {.gold = {}, .xp = {}, .level = level, .slots = {}}),
                 std::invalid_argument);
  EXPECT_THROW(game.setFighter(me.fighterId,
                               {.gold = std::int64_t(1) << 62, .xp = {}, .level = {}, .slots = {}}),
               std::invalid_argument);
}

TEST(StandinRules, ChallengeCodesDifferAfterARestartWithTheSameSeed) {
  std::set<std::string> codes;
  for (int run = 0; run < 2; ++run) {
    // Both games get the same seed and the same calls, so codes drawn from the seed alone would be
    // equal and the set would hold one entry.
    Game game(7, "");
    const Signed me = signIn(game, "device-challenge");
    const Json info =
        body(game.call("challenge", "createChallenge",
                       {{"fighterUuid", me.fighterId}, {"accountId", me.accountId}}, me.header));
    codes.insert(info["code"].get<std::string>());
  }
  EXPECT_EQ(codes.size(), 2u);
}

TEST(StandinLimits, WhatKeylessAndSignedCallsStoreStaysBounded) {
  Game game(7, "");
  const Signed me = signIn(game, "device-reports", false);
  // Read before the 1 MiB text is made, so that text counts towards the growth too.
  const long long before = rssBytes();
  const std::string mebibyte(1024 * 1024, 'r');
  // Kept in full, the reports would take 300 MiB, far above the 64 MiB allowed at the end. Each
  // must still be answered with 200, so the bound may not be kept by turning reports away.
  for (int i = 0; i < 300; ++i) {
    const RpcAnswer a = game.call(
        "support", "reportBug",
        {{"title", "t"}, {"description", mebibyte}, {"contextJson", "{}"}, {"screenshot", nullptr}},
        me.header);
    ASSERT_EQ(a.status, 200) << a.body;
  }
  for (int i = 0; i < 2'000; ++i)
    game.call("account", "authenticate",
              {{"deviceIdentifier", "device-reports"}, {"fingerprint", std::string(4096, 'p')}},
              {});
  const long long growth = rssBytes() - before;
  figure("RSS growth after 300 reports of 1 MiB and 2,000 sign-ins (bytes)", growth);
  EXPECT_LT(growth, 64LL * 1024 * 1024);
}

}  // namespace
}  // namespace grivvet::standin
