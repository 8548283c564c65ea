#pragma once
// The stand-in's HTTP side on QHttpServer's base: endpoint calls (POST /<endpoint>), the
// geolocation and browser sign-in pages, and, only when started with --control-routes, the
// loopback control routes tests use to can answers, slow them, drop connections, plant records
// and read the request log.

#include "standin_game.h"

#include <QAbstractHttpServer>

#include <cstddef>
#include <deque>
#include <map>

namespace grivvet::standin {

// Bodies above this are refused with 413 before they are parsed: every route needs far less.
inline constexpr qsizetype kMaxBodyBytes = 1024 * 1024;
// The request log keeps the last kLogEntries requests, each body cut to kLogBodyBytes.
inline constexpr std::size_t kLogEntries = 1000;
inline constexpr std::size_t kLogBodyBytes = 4096;

struct ServerOptions {
  std::uint64_t seed = 1;
  std::string statePath;
  bool controlRoutes = false;
  bool rivals = false;  // generated rivals on every board (Game::addRivals)
};

class StandinServer final : public QAbstractHttpServer {
 public:
  // Throws StateFileError when the state file cannot be read.
  explicit StandinServer(ServerOptions options, QObject* parent = nullptr);

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  struct Canned {
    int status = 200;
    std::string body;
    int delayMs = 0;
    bool drop = false;
    int times = -1;  // -1: until cleared
  };

  void serve(const QHttpServerRequest& request, QTcpSocket* socket);
  void answer(const QHttpServerRequest& request, QTcpSocket* socket, int status,
              const std::string& body, int delayMs = 0, const std::string& location = {});
  void control(const QHttpServerRequest& request, QTcpSocket* socket, const std::string& path);
  // The canned answer for a route, consuming one use; none when there is none.
  std::optional<Canned> takeCanned(const std::string& route);

  bool controlRoutes_;
  Game game_;
  std::map<std::string, Canned> canned_;
  std::deque<Json> log_;
};

}  // namespace grivvet::standin
