#include "standin_server.h"

#include "request_decoder.h"
#include "utils/json_text.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <exception>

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
    case 413:
      return "Payload Too Large";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// A member of a control body: absent gives the fallback, a value of another JSON kind is refused.
template <class T>
T member(const Json& body, const char* name, T fallback) {
  const auto it = body.find(name);
  if (it == body.end()) return fallback;
  const bool fits = [&] {
    if constexpr (std::is_same_v<T, bool>)
      return it->is_boolean();
    else if constexpr (std::is_integral_v<T>)
      return it->is_number_integer();
    else
      return it->is_string();
  }();
  if (!fits) throw std::invalid_argument(std::string("\"") + name + "\" has the wrong type");
  return it->get<T>();
}

// Logged text is cut to a bound and may end inside a character: written with replacements.
std::string dumpLenient(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

StandinServer::StandinServer(ServerOptions options, QObject* parent)
    : QAbstractHttpServer(parent),
      controlRoutes_(options.controlRoutes),
      game_(options.seed, std::move(options.statePath)) {
  if (options.rivals) game_.addRivals();
}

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

void StandinServer::control(const QHttpServerRequest& request, QTcpSocket* socket,
                            const std::string& path) {
  const Json body = parseJsonOrDiscarded(request.body().toStdString());
  try {
    if (path == "/_control/log") {
      Json log = Json::array();
      for (const Json& entry : log_) log.push_back(entry);
      answer(request, socket, 200, dumpLenient(log));
    } else if (path == "/_control/clear") {
      canned_.clear();
      log_.clear();
      answer(request, socket, 200, "true");
    } else if (path == "/_control/canned" && body.is_object() && body.contains("route")) {
      Canned c;
      c.status = member(body, "status", 200);
      c.body = body.contains("bodyBase64")
                   ? QByteArray::fromBase64(
                         QByteArray::fromStdString(member<std::string>(body, "bodyBase64", "")))
                         .toStdString()
                   : member<std::string>(body, "body", "");
      c.delayMs = member(body, "delayMs", 0);
      c.drop = member(body, "drop", false);
      c.times = member(body, "times", -1);
      if (c.status < 100 || c.status > 599) throw std::invalid_argument("\"status\" is no status");
      if (c.delayMs < 0 || c.delayMs > 60'000)
        throw std::invalid_argument("\"delayMs\" out of range");
      canned_[member<std::string>(body, "route", "")] = c;
      answer(request, socket, 200, "true");
    } else if (path == "/_control/plant" && body.is_object()) {
      const auto id = game_.plantBattle(
          member<std::string>(body, "attackerId", ""), member<std::string>(body, "defenderId", ""),
          member<std::int64_t>(body, "seed", 1), member<std::string>(body, "simVersion", "1.91"));
      answer(request, socket, 200, Json{{"battleRecordId", id}}.dump());
    } else if (path == "/_control/rankSnapshot" && body.is_object()) {
      game_.takeRankSnapshot(member<std::string>(body, "fighterId", ""));
      answer(request, socket, 200, "true");
    } else if (path == "/_control/reward" && body.is_object()) {
      game_.grantReward(member<std::string>(body, "fighterId", ""),
                        body.contains("reward") ? body.at("reward") : Json::object());
      answer(request, socket, 200, "true");
    } else if (path == "/_control/fighter" && body.is_object()) {
      Game::FighterEdit edit;
      auto optional = [&body](const char* key) -> std::optional<std::int64_t> {
        if (!body.contains(key)) return std::nullopt;
        return member<std::int64_t>(body, key, 0);
      };
      edit.gold = optional("gold");
      edit.xp = optional("xp");
      edit.level = optional("level");
      if (body.contains("slots")) {
        if (!body.at("slots").is_array()) throw std::invalid_argument("\"slots\" is no list");
        for (const Json& slot : body.at("slots")) edit.slots.push_back(slot);
      }
      game_.setFighter(member<std::string>(body, "fighterId", ""), edit);
      answer(request, socket, 200, "true");
    } else {
      answer(request, socket, 400, "Unknown control request");
    }
  } catch (const std::exception& e) {
    answer(request, socket, 400, std::string("Bad control request: ") + e.what());
  }
}

bool StandinServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  try {
    serve(request, socket);
  } catch (const std::exception& e) {
    // Whatever a request holds, it costs that request only, never the server.
    answer(request, socket, 500, std::string("Internal error: ") + e.what());
  }
  return true;
}

void StandinServer::serve(const QHttpServerRequest& request, QTcpSocket* socket) {
  const std::string path = request.url().path().toStdString();
  const std::optional<std::string> authorization =
      request.value("authorization").isEmpty()
          ? std::nullopt
          : std::optional<std::string>(request.value("authorization").toStdString());

  if (controlRoutes_ && path.rfind("/_control/", 0) == 0) return control(request, socket, path);

  const QByteArray& raw = request.body();
  // The log never holds a key: only the key id that the request named, if any.
  const auto key = authorization ? decodeBasicKey(*authorization) : std::nullopt;
  Json entry{{"path", path},
             {"body", raw.left(static_cast<qsizetype>(kLogBodyBytes)).toStdString()},
             {"keyId", key ? Json(key->keyId) : Json()}};
  const auto remember = [this](Json e) {
    if (!controlRoutes_) return;
    log_.push_back(std::move(e));
    while (log_.size() > kLogEntries) log_.pop_front();
  };

  if (raw.size() > kMaxBodyBytes) {
    entry["route"] = path;
    remember(std::move(entry));
    answer(request, socket, 413, "Request body too large");
    return;
  }

  const DecodedCall call = decodeCall(request.method() == QHttpServerRequest::Method::Post, path,
                                      std::string_view(raw.constData(), std::size_t(raw.size())));
  const std::string route = call.method.empty() ? path : call.endpoint + "." + call.method;
  entry["route"] = route;
  remember(std::move(entry));

  if (const auto canned = takeCanned(route)) {
    if (canned->drop) {
      QTimer::singleShot(0, socket, [socket] { socket->abort(); });
      return;
    }
    answer(request, socket, canned->status, canned->body, canned->delayMs);
    return;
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
  } else if (!call.endpoint.empty()) {
    if (call.method.empty()) {
      answer(request, socket, 400, "The body must be a JSON object with a \"method\" text");
    } else {
      const RpcAnswer a = game_.call(call.endpoint, call.method, call.arguments, authorization);
      answer(request, socket, a.status, a.body);
    }
  } else {
    answer(request, socket, 404, "Not found");
  }
}

}  // namespace grivvet::standin
