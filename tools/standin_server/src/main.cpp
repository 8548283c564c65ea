// standin_server [--port N] [--seed N] [--state FILE] [--control-routes] [--rivals]
// Listens on 127.0.0.1 only; port 0 (the default) takes a free one. The first line printed is
// "standin_server listening on 127.0.0.1:<port>". The /_control/ routes of tests answer only
// with --control-routes.

#include "standin_errors.h"
#include "standin_server.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  quint16 port = 0;
  grivvet::standin::ServerOptions options;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    const bool hasValue = i + 1 < args.size();
    bool ok = true;
    if (a == "--port" && hasValue) {
      port = static_cast<quint16>(args[++i].toUInt(&ok));
    } else if (a == "--seed" && hasValue) {
      options.seed = args[++i].toULongLong(&ok);
    } else if (a == "--state" && hasValue) {
      options.statePath = args[++i].toStdString();
    } else if (a == "--rivals") {
      options.rivals = true;
    } else if (a == "--control-routes") {
      options.controlRoutes = true;
    } else {
      std::cerr << "usage: standin_server [--port N] [--seed N] [--state FILE] [--control-routes] "
                   "[--rivals]\n";
      return 2;
    }
    if (!ok) {
      std::cerr << "invalid value for " << a.toStdString() << "\n";
      return 2;
    }
  }
  // The client rewrites 8080 to 8082 for browser sign-in, so the stand-in never takes 8080.
  if (port == 8080) {
    std::cerr << "port 8080 is reserved; choose another\n";
    return 2;
  }
  std::unique_ptr<grivvet::standin::StandinServer> server;
  try {
    server = std::make_unique<grivvet::standin::StandinServer>(std::move(options));
  } catch (const grivvet::standin::StateFileError& e) {
    std::cerr << "standin_server: " << e.what() << "\n";
    return 1;
  }
  const quint16 bound = server->listen(QHostAddress::LocalHost, port);
  if (bound == 0) {
    std::cerr << "could not listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  std::printf("standin_server listening on 127.0.0.1:%u\n", static_cast<unsigned>(bound));
  std::fflush(stdout);
  return app.exec();
}
