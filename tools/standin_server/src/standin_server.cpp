#include "standin_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace grivvet::standin {

namespace {

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

StandinServer::StandinServer(std::uint64_t seed, std::string statePath, QObject* parent)
    : QAbstractHttpServer(parent), game_(seed, std::move(statePath)) {}

void StandinServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  answer(request, socket, 404, "Not found");
}

void StandinServer::answer(const QHttpServerRequest& request, QTcpSocket* socket, int status,
                           const std::string& body, int delayMs, const std::string& location) {
  if (delayMs <= 0) {
    auto responder = makeResponder(request, socket);
    const QByteArray type =
        status == 200 ? "application/json; charset=utf-8" : "text/plain; charset=utf-8";
    const auto code = static_cast<QHttpServerResponder::StatusCode>(status);
    if (location.empty())
      responder.write(QByteArray::fromStdString(body), {{"Content-Type", type}}, code);
    else
      responder.write(QByteArray::fromStdString(body),
                      {{"Content-Type", type}, {"Location", QByteArray::fromStdString(location)}},
                      code);
    return;
  }
  // A slow answer: written by hand later, on the socket's own lifetime.
  QByteArray raw = "HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) +
                   "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                   QByteArray::number(static_cast<qsizetype>(body.size())) +
                   "\r\nConnection: close\r\n\r\n" + QByteArray::fromStdString(body);
  QTimer::singleShot(delayMs, socket, [socket, raw] {
    socket->write(raw);
    socket->disconnectFromHost();
  });
}

std::optional<StandinServer::Canned> StandinServer::takeCanned(const std::string& route) {
  const auto it = canned_.find(route);
  if (it == canned_.end()) return std::nullopt;
  Canned c = it->second;
  if (it->second.times > 0 && --it->second.times == 0) canned_.erase(it);
  return c;
}

bool StandinServer::control(const QHttpServerRequest& request, QTcpSocket* socket,
                            const std::string& path) {
  const Json body = Json::parse(request.body().toStdString(), nullptr, false);
  if (path == "/_control/log") {
    answer(request, socket, 200, log_.dump());
  } else if (path == "/_control/clear") {
    canned_.clear();
    log_ = Json::array();
    answer(request, socket, 200, "true");
  } else if (path == "/_control/canned" && body.is_object() && body.contains("route")) {
    Canned c;
    c.status = body.value("status", 200);
    c.body = body.contains("bodyBase64")
                 ? QByteArray::fromBase64(QByteArray::fromStdString(body.value("bodyBase64", "")))
                       .toStdString()
                 : body.value("body", "");
    c.delayMs = body.value("delayMs", 0);
    c.drop = body.value("drop", false);
    c.times = body.value("times", -1);
    canned_[body.value("route", "")] = c;
    answer(request, socket, 200, "true");
  } else if (path == "/_control/plant" && body.is_object()) {
    try {
      const auto id = game_.plantBattle(body.value("attackerId", ""), body.value("defenderId", ""),
                                        body.value("seed", 1), body.value("simVersion", "1.91"));
      answer(request, socket, 200, Json{{"battleRecordId", id}}.dump());
    } catch (const std::exception& e) {
      answer(request, socket, 400, e.what());
    }
  } else if (path == "/_control/reward" && body.is_object()) {
    try {
      game_.grantReward(body.value("fighterId", ""), body.value("reward", Json::object()));
      answer(request, socket, 200, "true");
    } catch (const std::exception& e) {
      answer(request, socket, 400, e.what());
    }
  } else {
    answer(request, socket, 400, "Unknown control request");
  }
  return true;
}

bool StandinServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  const std::string path = request.url().path().toStdString();
  const std::optional<std::string> authorization =
      request.value("authorization").isEmpty()
          ? std::nullopt
          : std::optional<std::string>(request.value("authorization").toStdString());

  if (path.rfind("/_control/", 0) == 0) return control(request, socket, path);

  Json entry{{"path", path},
             {"body", request.body().toStdString()},
             {"authorization", authorization.value_or("")}};
  std::string route = path;
  Json arguments;
  std::string endpoint, method;
  if (request.method() == QHttpServerRequest::Method::Post && path.size() > 1 &&
      path.find('/', 1) == std::string::npos) {
    endpoint = path.substr(1);
    arguments = Json::parse(request.body().toStdString(), nullptr, false);
    if (arguments.is_object() && arguments.contains("method") && arguments["method"].is_string()) {
      method = arguments["method"].get<std::string>();
      arguments.erase("method");
      route = endpoint + "." + method;
    }
  }
  entry["route"] = route;
  log_.push_back(entry);

  if (const auto canned = takeCanned(route)) {
    if (canned->drop) {
      QTimer::singleShot(0, socket, [socket] { socket->abort(); });
      return true;
    }
    answer(request, socket, canned->status, canned->body, canned->delayMs);
    return true;
  }

  if (path == "/country_code/") {
    answer(request, socket, 200, "US");
  } else if (path == "/googlesignin") {
    const QUrlQuery query(request.url());
    const auto redirect =
        game_.googleSignIn(query.queryItemValue("redirect_uri", QUrl::FullyDecoded).toStdString(),
                           query.queryItemValue("state", QUrl::FullyDecoded).toStdString(),
                           query.hasQueryItem("email")
                               ? query.queryItemValue("email", QUrl::FullyDecoded).toStdString()
                               : std::string("player@example.com"));
    answer(request, socket, redirect.status, redirect.status == 302 ? "" : redirect.message, 0,
           redirect.location);
  } else if (!endpoint.empty()) {
    if (method.empty()) {
      answer(request, socket, 400, "The body must be a JSON object with a \"method\" text");
    } else {
      const RpcAnswer a = game_.call(endpoint, method, arguments, authorization);
      answer(request, socket, a.status, a.body);
    }
  } else {
    answer(request, socket, 404, "Not found");
  }
  return true;
}

}  // namespace grivvet::standin
