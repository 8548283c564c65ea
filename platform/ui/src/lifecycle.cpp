/*
 * Reduces the Qt application state and the state of one window to a single lifecycle state. Qt
 * signals trigger a refresh that gathers the facts, lifecycleFor maps them, and update notifies
 * listeners when the result has changed.
 */
#include "grivvet/ui/lifecycle.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

namespace grivvet::ui {

// The order sets the priority: suspension outranks the window, and a hidden or minimized window
// outranks focus. An active application whose visible window lacks focus is Inactive.
AppLifecycleState lifecycleFor(const WindowStateFacts& f) {
  if (f.application == Qt::ApplicationSuspended) return AppLifecycleState::Paused;
  if (!f.windowVisible || f.windowMinimized || f.application == Qt::ApplicationHidden)
    return AppLifecycleState::Hidden;
  if (f.application == Qt::ApplicationActive && f.windowActive) return AppLifecycleState::Resumed;
  return AppLifecycleState::Inactive;
}

const char* toString(AppLifecycleState s) {
  switch (s) {
    case AppLifecycleState::Resumed:
      return "resumed";
    case AppLifecycleState::Inactive:
      return "inactive";
    case AppLifecycleState::Hidden:
      return "hidden";
    case AppLifecycleState::Paused:
      return "paused";
  }
  return "resumed";
}

struct AppLifecycle::Impl {
  QPointer<QWindow> window;
  std::vector<QMetaObject::Connection> connections;
};

AppLifecycle::AppLifecycle(QWindow* window) : d(std::make_unique<Impl>()) {
  d->window = window;
  auto refresh = [this] {
    WindowStateFacts f;
    f.application = QGuiApplication::applicationState();
    // The QPointer turns null when the window is destroyed; the facts then keep their defaults.
    if (d->window) {
      f.windowVisible = d->window->isVisible();
      f.windowMinimized = d->window->windowStates() & Qt::WindowMinimized;
      f.windowActive = d->window->isActive();
    }
    update(f);
  };
  // The cast gives null when there is no application object or it is not a GUI one.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    d->connections.push_back(
        QObject::connect(app, &QGuiApplication::applicationStateChanged, refresh));
  }
  if (window) {
    d->connections.push_back(QObject::connect(window, &QWindow::visibleChanged, refresh));
    d->connections.push_back(QObject::connect(window, &QWindow::windowStateChanged, refresh));
    d->connections.push_back(QObject::connect(window, &QWindow::activeChanged, refresh));
  }
}

AppLifecycle::~AppLifecycle() {
  // The connections were made without a receiver object, so Qt would not drop them by itself and
  // the lambda would run on a destroyed object.
  for (auto& c : d->connections) QObject::disconnect(c);
}

void AppLifecycle::update(const WindowStateFacts& facts) {
  const AppLifecycleState next = lifecycleFor(facts);
  if (next == state_) return;
  // Stored first, so listeners already see the new state.
  state_ = next;
  notifyListeners();
}

}  // namespace grivvet::ui
