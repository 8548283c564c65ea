/*
 * Accepts HTTP connections up to a cap and answers their requests from control routes, canned
 * answers, two built-in pages or the game. Each accepted socket goes to an HttpConnection, which
 * calls back with a request; handle wraps serve so that an exception becomes a 500. serve checks
 * the Host name first, then branches to control, and otherwise logs the request, looks for a
 * canned answer and only then does the real work. control fills the canned answers and reads the
 * log that serve uses, so a test sets up a route before calling it. Replies mostly pass through
 * answer, which can also delay them.
 */
#include "standin_server.h"

#include "request_decoder.h"
#include "utils/json_text.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <exception>
#include <limits>

namespace grivvet::standin {

namespace {

// A member of a control body: absent gives the fallback, a value of another JSON kind is refused.
template <class T>
T member(const Json& body, const char* name, T fallback) {
  // A member that is present but null is not absent: it fits none of the kinds below and is
  // refused.
  const auto it = body.find(name);
  if (it == body.end()) return fallback;
  // bool is tested first because it is an integral type too and would otherwise be read as a
  // number.
  const bool fits = [&] {
    if constexpr (std::is_same_v<T, bool>)
      return it->is_boolean();
    else if constexpr (std::is_integral_v<T>)
      return it->is_number_integer();
    else
      return it->is_string();
  }();
  if (!fits) throw std::invalid_argument(std::string("\"") + name + "\" has the wrong type");
  // The parser keeps a non-negative number as unsigned, so that case is compared as unsigned. For
  // an int, 3000000000 is above 2147483647 and is refused, while -1 takes the signed branch and
  // passes.
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    // Read whole, so that a value beyond the type is refused rather than wrapped.
    const bool inRange =
        it->is_number_unsigned()
            ? it->template get<std::uint64_t>() <=
                  static_cast<std::uint64_t>(std::numeric_limits<T>::max())
            : it->template get<std::int64_t>() >= std::numeric_limits<T>::min() &&
                  it->template get<std::int64_t>() <= std::numeric_limits<T>::max();
    if (!inRange) throw std::invalid_argument(std::string("\"") + name + "\" out of range");
  }
  return it->get<T>();
}

// Browsers name the host they meant in Host; only loopback names may reach the stand-in, so that
// a page whose own name was pointed at 127.0.0.1 cannot call it.
bool isLoopbackHost(const QByteArray& host) {
  QByteArray name = host.toLower();
  // An IPv6 name stands in brackets because it holds colons itself: "[::1]:8080" has its closing
  // bracket at 4, which leaves "::1" as the name and ":8080" as the rest. Anything but a port
  // after the bracket is refused.
  if (name.startsWith('[')) {
    const qsizetype close = name.indexOf(']');
    if (close < 0) return false;
    const QByteArray rest = name.mid(close + 1);
    if (!rest.isEmpty() && !rest.startsWith(':')) return false;
    name = name.mid(1, close - 1);
  } else if (const qsizetype colon = name.indexOf(':'); colon >= 0) {
    // Cuts at the first colon, so "localhost:8080" gives "localhost". A "::1" without brackets
    // becomes empty and matches no name below, as does an empty Host.
    name = name.left(colon);
  }
  return name == "127.0.0.1" || name == "localhost" || name == "::1";
}

// Logged text is cut to a bound and may end inside a character: written with replacements.
std::string dumpLenient(const Json& j) {
  // The default error handler would throw on text that is not valid UTF-8, and one such entry
  // would make the whole log unreadable.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

StandinServer::StandinServer(ServerOptions options, QObject* parent)
    : QObject(parent),
      controlRoutes_(options.controlRoutes),
      limits_(options.limits),
      game_(options.seed, std::move(options.statePath), std::move(options.writeState)) {
  if (options.rivals) game_.addRivals();
  connect(&listener_, &QTcpServer::pendingConnectionAvailable, this, &StandinServer::accept);
}

quint16 StandinServer::listen(const QHostAddress& address, quint16 port) {
  // Past the connection cap nothing waits in a queue of ours: the kernel's backlog holds the rest.
  listener_.setMaxPendingConnections(limits_.maxConnections);
  // For port 0 the system picks a free port, and serverPort() tells which one it was.
  return listener_.listen(address, port) ? listener_.serverPort() : 0;
}

void StandinServer::accept() {
  while (QTcpSocket* socket = listener_.nextPendingConnection()) {
    // Entries whose connection object is gone must go first, because the search below calls busy()
    // on every entry.
    std::erase_if(connections_, [](const QPointer<HttpConnection>& c) { return c.isNull(); });
    if (open_ >= limits_.maxConnections) {
      // At the cap the oldest connection that is not being answered (idle or half sent) makes
      // room: a crowd of held sockets can neither take every descriptor nor lock others out.
      const auto oldest = std::find_if(connections_.begin(), connections_.end(),
                                       [](const auto& c) { return !c->busy(); });
      // Every connection is being answered, so the newcomer is the one turned away.
      if (oldest == connections_.end()) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      // Its place is given back by hand below, so the later destruction must not count again. With
      // a cap of 2, open_ goes from 2 to 1 and back to 2 for the newcomer; a second decrement
      // would show 1 with two connections open.
      disconnect(oldest->data(), &QObject::destroyed, this, nullptr);
      (*oldest)->closeNow();  // its socket is closed now; the object goes later
      --open_;
      connections_.erase(oldest);
    }
    ++open_;
    auto* connection = new HttpConnection(
        socket, limits_,
        [this](HttpConnection& c, const HttpRequest& request) {
          // Counted before the routes run, so refused, failed and control requests count as well.
          ++served_;
          handle(c, request);
        },
        this);
    // Otherwise a place is freed when the connection object is destroyed, not at the moment its
    // socket closes.
    connect(connection, &QObject::destroyed, this, [this] { --open_; });
    // Added at the end, which keeps the list in order of arrival; the search for the oldest relies
    // on that.
    connections_.emplace_back(connection);
  }
}

void StandinServer::answer(HttpConnection& connection, int status, const std::string& body,
                           int delayMs, const std::string& location) {
  HttpReply reply;
  reply.status = status;
  reply.body = QByteArray::fromStdString(body);
  if (status == 200) reply.contentType = "application/json; charset=utf-8";
  reply.location = QByteArray::fromStdString(location);
  if (delayMs <= 0) {
    connection.reply(reply);
    return;
  }
  // A slow answer ends its connection, as a server that gave up would.
  reply.contentType = "application/json; charset=utf-8";
  reply.after = HttpReply::After::close;
  // The connection is the timer's context, so if it is destroyed during the wait the callback does
  // not run. The reply is captured by value because this function has returned by then.
  QTimer::singleShot(delayMs, &connection, [c = QPointer<HttpConnection>(&connection), reply] {
    if (c) c->reply(reply);
  });
}

std::optional<StandinServer::Canned> StandinServer::takeCanned(const std::string& route) {
  const auto it = canned_.find(route);
  if (it == canned_.end()) return std::nullopt;
  Canned c = it->second;
  // The copy above is taken first because erase destroys the entry. With times 2, the first use
  // leaves 1 and the second removes the entry; a value of zero or less is not counted down and
  // stays until it is replaced or cleared.
  if (it->second.times > 0 && --it->second.times == 0) canned_.erase(it);
  return c;
}

void StandinServer::control(HttpConnection& connection, const HttpRequest& request,
                            const std::string& path) {
  // A body that does not parse is no object, so it fails the is_object tests below and ends as an
  // unknown control request. The log and clear routes ignore the body.
  const Json body = parseJsonOrDiscarded(request.body.toStdString());
  try {
    if (path == "/_control/log") {
      Json log = Json::array();
      for (const Json& entry : log_) log.push_back(entry);
      answer(connection, 200, dumpLenient(log));
    } else if (path == "/_control/clear") {
      // Clears only what the server itself keeps for tests; fighters, battles and accounts stay as
      // they are.
      canned_.clear();
      log_.clear();
      answer(connection, 200, "true");
    } else if (path == "/_control/canned" && body.is_object() && body.contains("route")) {
      Canned c;
      c.status = member(body, "status", 200);
      // bodyBase64 wins over body when both are given, and can carry bytes that JSON text cannot.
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
      // Stored only after all checks, so a refused request leaves an earlier answer for the route
      // in place. The route must be spelled as serve builds it: "account.authenticate" for a call,
      // the path such as "/googlesignin" for a page.
      canned_[member<std::string>(body, "route", "")] = c;
      answer(connection, 200, "true");
    } else if (path == "/_control/plant" && body.is_object()) {
      const auto id = game_.plantBattle(
          member<std::string>(body, "attackerId", ""), member<std::string>(body, "defenderId", ""),
          member<std::int64_t>(body, "seed", 1), member<std::string>(body, "simVersion", "1.91"));
      answer(connection, 200, Json{{"battleRecordId", id}}.dump());
    } else if (path == "/_control/rankSnapshot" && body.is_object()) {
      game_.takeRankSnapshot(member<std::string>(body, "fighterId", ""));
      answer(connection, 200, "true");
    } else if (path == "/_control/reward" && body.is_object()) {
      game_.grantReward(member<std::string>(body, "fighterId", ""),
                        body.contains("reward") ? body.at("reward") : Json::object());
      answer(connection, 200, "true");
    } else if (path == "/_control/fighter" && body.is_object()) {
      Game::FighterEdit edit;
      // Keeps "not given" apart from 0: an absent key leaves the fighter's value alone, while a 0
      // is passed on to setFighter.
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
      answer(connection, 200, "true");
    } else {
      answer(connection, 400, "Unknown control request");
    }
  } catch (const std::exception& e) {
    answer(connection, 400, std::string("Bad control request: ") + e.what());
  }
}

void StandinServer::handle(HttpConnection& connection, const HttpRequest& request) {
  try {
    serve(connection, request);
  } catch (const std::exception& e) {
    // Whatever a request holds, it costs that request only, never the server.
    answer(connection, 500, std::string("Internal error: ") + e.what());
  }
}

void StandinServer::serve(HttpConnection& connection, const HttpRequest& request) {
  if (!isLoopbackHost(request.value("host"))) {
    connection.reply(HttpReply::closing(421, "Unknown host"));
    return;
  }
  const std::string path = request.url.path().toStdString();
  const std::optional<std::string> authorization =
      request.value("authorization").isEmpty()
          ? std::nullopt
          : std::optional<std::string>(request.value("authorization").toStdString());

  // Returns before the logging below, so reading the log does not add to it. With control routes
  // off, the path is treated like any other.
  if (controlRoutes_ && path.rfind("/_control/", 0) == 0) return control(connection, request, path);

  const QByteArray& raw = request.body;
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

  const DecodedCall call = decodeCall(request.method == "POST", path,
                                      std::string_view(raw.constData(), std::size_t(raw.size())));
  // One key serves both the log and the canned answers: endpoint and method when a call was
  // decoded, otherwise the bare path.
  const std::string route = call.method.empty() ? path : call.endpoint + "." + call.method;
  entry["route"] = route;
  // Logged before the canned answer is looked up, so dropped and canned requests show in the log
  // too.
  remember(std::move(entry));

  // A canned answer replaces the real work: the game is not called and its state does not change.
  if (const auto canned = takeCanned(route)) {
    if (canned->drop) {
      connection.reply(HttpReply::cut());
      return;
    }
    answer(connection, canned->status, canned->body, canned->delayMs);
    return;
  }

  if (path == "/country_code/") {
    answer(connection, 200, "US");
  } else if (path == "/googlesignin") {
    // An absent email signs in the default player, while one that is present but empty is passed
    // on and refused by googleSignIn.
    const QUrlQuery query(request.url);
    const auto redirect =
        game_.googleSignIn(query.queryItemValue("redirect_uri", QUrl::FullyDecoded).toStdString(),
                           query.queryItemValue("state", QUrl::FullyDecoded).toStdString(),
                           query.hasQueryItem("email")
                               ? query.queryItemValue("email", QUrl::FullyDecoded).toStdString()
                               : std::string("player@example.com"));
    answer(connection, redirect.status, redirect.status == 302 ? "" : redirect.message, 0,
           redirect.location);
  } else if (!call.endpoint.empty()) {
    // The path named an endpoint but the body yielded no method, so there is nothing to look up in
    // the game.
    if (call.method.empty()) {
      answer(connection, 400, "The body must be a JSON object with a \"method\" text");
    } else {
      const RpcAnswer a = game_.call(call.endpoint, call.method, call.arguments, authorization);
      answer(connection, a.status, a.body);
    }
  } else {
    answer(connection, 404, "Not found");
  }
}

}  // namespace grivvet::standin
