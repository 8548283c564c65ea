#pragma once
// Starts the stand-in server on a free loopback port for one test, and talks to its control
// routes. Needs a QCoreApplication (see ensureApp).

#include "protocol/serializer.h"
#include "support/standin_process.h"

#include <qcoro/qcoronetworkreply.h>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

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

class Standin : public grivvet::test_support::StandinProcess {
 public:
  explicit Standin(unsigned seed = 7, const QStringList& extra = {})
      : StandinProcess((ensureApp(), seed), extra) {}

  QString base() const { return origin() + "/"; }

  void can(const std::string& route, int status, const std::string& body,
           Json extra = Json::object()) {
    extra["route"] = route;
    extra["status"] = status;
    extra["body"] = body;
    control("canned", extra);
  }
  // A GET of a path on the stand-in: status and body.
  std::pair<int, QByteArray> get(const QString& pathAndQuery, QByteArray* location = nullptr) {
    QNetworkRequest request(QUrl(base() + pathAndQuery));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network().get(request));
    QCoro::waitFor(qCoro(reply.get()).waitForFinished());
    if (location) *location = reply->rawHeader("Location");
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
  }
  Json log() { return requestLog(); }
};

}  // namespace grivvet::protocol::testing
