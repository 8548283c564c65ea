// standin_server [--port N] [--seed N] [--state FILE]
// Listens on 127.0.0.1 only; port 0 (the default) takes a free one. The first line printed is
// "standin_server listening on 127.0.0.1:<port>".

#include "standin_server.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  quint16 port = 0;
  std::uint64_t seed = 1;
  std::string state;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    const bool hasValue = i + 1 < args.size();
    bool ok = true;
    if (a == "--port" && hasValue) {
      port = static_cast<quint16>(args[++i].toUInt(&ok));
    } else if (a == "--seed" && hasValue) {
      seed = args[++i].toULongLong(&ok);
    } else if (a == "--state" && hasValue) {
      state = args[++i].toStdString();
    } else {
      std::cerr << "usage: standin_server [--port N] [--seed N] [--state FILE]\n";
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
  grivvet::standin::StandinServer server(seed, state);
  const quint16 bound = server.listen(QHostAddress::LocalHost, port);
  if (bound == 0) {
    std::cerr << "could not listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  std::printf("standin_server listening on 127.0.0.1:%u\n", static_cast<unsigned>(bound));
  std::fflush(stdout);
  return app.exec();
}
