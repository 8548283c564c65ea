#pragma once
// Starts the stand-in server on a free loopback port for one test, and talks to its control
// routes. Needs a QCoreApplication (see ensureApp).

#include "protocol/serializer.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <qcoro/qcoronetworkreply.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace grivvet::protocol::testing {

inline QCoreApplication& ensureApp() {
  static int argc = 1;
  static char name[] = "grivvet_protocol_tests";
  static char* argv[] = {name, nullptr};
  static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  return *QCoreApplication::instance();
}

class Standin {
 public:
  explicit Standin(unsigned seed = 7, const QStringList& extra = {}) {
    ensureApp();
    process_.setProgram(QStringLiteral(GRIVVET_STANDIN_SERVER));
    process_.setArguments(QStringList{"--port", "0", "--seed", QString::number(seed)} + extra);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted(10'000)) throw std::runtime_error("stand-in did not start");
    while (!process_.canReadLine())
      if (!process_.waitForReadyRead(10'000)) throw std::runtime_error("stand-in printed no port");
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    port_ = line.section(':', -1).toUShort();
    if (port_ == 0) throw std::runtime_error("no port in: " + line.toStdString());
  }
  ~Standin() {
    process_.kill();
    process_.waitForFinished(5'000);
  }

  QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }
  quint16 port() const { return port_; }

  // POST /_control/<what> with a JSON body; the answer's JSON.
  Json control(const QString& what, const Json& body = Json::object()) {
    QNetworkRequest request(QUrl(base() + "_control/" + what));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> reply(manager_.post(request, QByteArray::fromStdString(body.dump())));
    QCoro::waitFor(qCoro(reply.get()).waitForFinished());
    return Json::parse(reply->readAll().toStdString(), nullptr, false);
  }
  void can(const std::string& route, int status, const std::string& body, Json extra = Json::object()) {
    extra["route"] = route;
    extra["status"] = status;
    extra["body"] = body;
    control("canned", extra);
  }
  // A GET of a path on the stand-in: status and body.
  std::pair<int, QByteArray> get(const QString& pathAndQuery, QByteArray* location = nullptr) {
    QNetworkRequest request(QUrl(base() + pathAndQuery));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager_.get(request));
    QCoro::waitFor(qCoro(reply.get()).waitForFinished());
    if (location) *location = reply->rawHeader("Location");
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
  }
  // The request log: one object per request with "route", "body" and "authorization".
  Json log() { return control("log"); }

 private:
  QProcess process_;
  quint16 port_ = 0;
  QNetworkAccessManager manager_;
};

}  // namespace grivvet::protocol::testing
