#pragma once
// The stand-in's HTTP side on QHttpServer's base: endpoint calls (POST /<endpoint>), the
// geolocation and browser sign-in pages, and the loopback control routes tests use to can
// answers, slow them, drop connections, plant records and read the request log.

#include "standin_game.h"

#include <QAbstractHttpServer>

#include <map>

namespace grivvet::standin {

class StandinServer final : public QAbstractHttpServer {
 public:
  StandinServer(std::uint64_t seed, std::string statePath, QObject* parent = nullptr);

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

  void answer(const QHttpServerRequest& request, QTcpSocket* socket, int status,
              const std::string& body, int delayMs = 0, const std::string& location = {});
  bool control(const QHttpServerRequest& request, QTcpSocket* socket, const std::string& path);
  // The canned answer for a route, consuming one use; none when there is none.
  std::optional<Canned> takeCanned(const std::string& route);

  Game game_;
  std::map<std::string, Canned> canned_;
  Json log_ = Json::array();
};

}  // namespace grivvet::standin
