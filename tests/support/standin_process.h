#pragma once
// The stand-in server as a child process for one test: started on a free loopback port, stopped
// with the object. Its control routes (canned answers, the request log) take and give JSON; they
// are switched on (--control-routes) unless the test says otherwise. Needs a QCoreApplication.
// Standin adds what the app-level tests ask of it.

#include <qcoro/qcoronetworkreply.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <sys/prctl.h>

#include <csignal>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace grivvet::test_support {

// Run in the server's process before it starts: a test that crashes takes its server with it, or
// the server would hold the test runner's output open and the whole run would wait on it.
inline void dieWithParent() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

class StandinProcess {
 public:
  explicit StandinProcess(unsigned seed = 7, const QStringList& extra = {},
                          bool controlRoutes = true) {
    process_.setProgram(QStringLiteral(GRIVVET_STANDIN_SERVER));
    process_.setArguments(QStringList{"--port", "0", "--seed", QString::number(seed)} +
                          (controlRoutes ? QStringList{"--control-routes"} : QStringList{}) +
                          extra);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#if defined(__linux__)
    // A test that crashes takes its server with it: a server left running would hold the test
    // runner's output open, and the whole run would wait on it.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    process_.start();
    if (!process_.waitForStarted(10'000)) throw std::runtime_error("stand-in did not start");
    while (!process_.canReadLine())
      if (!process_.waitForReadyRead(10'000)) throw std::runtime_error("stand-in printed no port");
    // "standin_server listening on 127.0.0.1:<port>"
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    port_ = line.section(':', -1).toUShort();
    if (port_ == 0) throw std::runtime_error("no port in: " + line.toStdString());
  }
  ~StandinProcess() {
    process_.kill();
    process_.waitForFinished(5'000);
  }
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  // Ends the server at once (SIGKILL on Unix), as a crash or a power cut would.
  void killNow() {
    process_.kill();
    process_.waitForFinished(5'000);
  }

  quint16 port() const {
    return port_;
  }
  // "http://127.0.0.1:<port>", without a trailing slash.
  QString origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
  }

  // POST /_control/<what> with a JSON body; the answer's JSON (discarded if it is not JSON).
  nlohmann::ordered_json control(
      const QString& what, const nlohmann::ordered_json& body = nlohmann::ordered_json::object()) {
    QNetworkRequest request(QUrl(origin() + "/_control/" + what));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> reply(
        manager_.post(request, QByteArray::fromStdString(body.dump())));
    QCoro::waitFor(qCoro(reply.get()).waitForFinished());
    return nlohmann::ordered_json::parse(reply->readAll().toStdString(), nullptr, false);
  }
  // The request log: one object per request with "path", "route", "body" (its first 4 KiB) and
  // "keyId" (the key id of the request's key, null without one; never the key itself).
  nlohmann::ordered_json requestLog() {
    return control("log");
  }

 protected:
  QNetworkAccessManager& network() {
    return manager_;
  }

 private:
  QProcess process_;
  quint16 port_ = 0;
  QNetworkAccessManager manager_;
};

// The stand-in as the app tests use it: its origin as the app's server base, canned answers and
// the routes asked so far.
class Standin : public StandinProcess {
 public:
  using StandinProcess::StandinProcess;

  QString base() const { return origin(); }

  // A canned answer for one route ("fighter.characterUpdate"), `times` uses (-1: until cleared).
  void can(const std::string& route, int status, const std::string& body, int times = 1,
           int delayMs = 0) {
    control("canned", nlohmann::ordered_json{{"route", route},
                                             {"status", status},
                                             {"body", body},
                                             {"times", times},
                                             {"delayMs", delayMs}});
  }
  // Routes of the requests so far, in order.
  std::vector<std::string> routes() {
    std::vector<std::string> out;
    for (const auto& e : requestLog()) out.push_back(e.value("route", ""));
    return out;
  }
};

}  // namespace grivvet::test_support
