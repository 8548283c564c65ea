#pragma once
// The stand-in's HTTP side on its own bounded connections (http_connection.h): endpoint calls
// (POST /<endpoint>), the geolocation and browser sign-in pages, and, only when started with
// --control-routes, the loopback control routes tests use to can answers, slow them, drop
// connections, plant records and read the request log.

#include "http_connection.h"
#include "standin_game.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>

#include <atomic>
#include <cstddef>
#include <deque>
#include <map>

namespace grivvet::standin {

// The request log keeps the last kLogEntries requests, each body cut to kLogBodyBytes.
inline constexpr std::size_t kLogEntries = 1000;
inline constexpr std::size_t kLogBodyBytes = 4096;

struct ServerOptions {
  std::uint64_t seed = 1;
  std::string statePath;
  bool controlRoutes = false;
  bool rivals = false;  // generated rivals on every board (Game::addRivals)
  HttpLimits limits;
  // Where the state file is written; the default writes it atomically (tests fail it).
  StateWriter writeState;
};

class StandinServer final : public QObject {
 public:
  // Throws StateFileError when the state file cannot be read.
  explicit StandinServer(ServerOptions options, QObject* parent = nullptr);

  // The port listened on, 0 when the address cannot be taken.
  quint16 listen(const QHostAddress& address, quint16 port);
  // Figures for tests and load runs; readable from any thread.
  int openConnections() const { return open_; }         // accepted and not yet closed
  long long requestsServed() const { return served_; }  // whole requests handed to the routes

 private:
  struct Canned {
    int status = 200;
    std::string body;
    int delayMs = 0;
    bool drop = false;
    int times = -1;  // -1: until cleared
  };

  void accept();
  void handle(HttpConnection& connection, const HttpRequest& request);
  void serve(HttpConnection& connection, const HttpRequest& request);
  void answer(HttpConnection& connection, int status, const std::string& body, int delayMs = 0,
              const std::string& location = {});
  void control(HttpConnection& connection, const HttpRequest& request, const std::string& path);
  // The canned answer for a route, consuming one use; none when there is none.
  std::optional<Canned> takeCanned(const std::string& route);

  bool controlRoutes_;
  HttpLimits limits_;
  QTcpServer listener_;
  std::deque<QPointer<HttpConnection>> connections_;  // in the order they came
  std::atomic<int> open_ = 0;
  std::atomic<long long> served_ = 0;
  Game game_;
  std::map<std::string, Canned> canned_;
  std::deque<Json> log_;
};

}  // namespace grivvet::standin
