#pragma once
// The guarded zone around the whole program: no error is lost. Tasks started without awaiting
// go through startUnawaited, which logs what they throw and hands it to the crash reporter
// (QCoro would drop it); exceptions escaping an event handler are caught by GuardedApplication;
// Qt's fatal messages are reported; std::terminate and fatal signals print a crash marker and
// the stack to stderr before the process ends.

#include "core/services/error_reporter.h"

#include <qcoro/qcorotask.h>
#include <QGuiApplication>
#include <QString>

#include <exception>
#include <functional>

namespace grivvet::app {

class GuardedZone {
 public:
  using Reporter =
      std::function<void(const std::exception_ptr&, const QString& stack, ErrorSource)>;
  // Where reports go: the crash reporter unless replaced (tests).
  static void setReporter(Reporter reporter);
  static void report(const std::exception_ptr& error, const QString& stack, ErrorSource source);
  // The zone's error handler: "Uncaught async error: <error>", then a report from the zone.
  static void handleUncaught(const std::exception_ptr& error, const QString& stack = {});

  // Qt message handler (fatal messages also reported), std::terminate and fatal signal handlers.
  static void installProcessHandlers();
  // The text the terminate and signal handlers print: "--- CRASH REPORTED: <error> ---".
  static QString crashMarker(const QString& error);
};

// Runs a task without awaiting it; whatever it throws reaches GuardedZone::handleUncaught.
void startUnawaited(QCoro::Task<void> task);

// The application object: an exception that escapes an event handler is reported as a platform
// dispatcher error and the event counts as not handled.
class GuardedApplication : public QGuiApplication {
 public:
  GuardedApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// The same catching for event delivery, callable without an application object of this type.
bool deliverGuarded(const std::function<bool()>& deliver);

}  // namespace grivvet::app
