#pragma once
// The application lifecycle the screens react to, mapped from Qt's application and window states:
//   application active (window focused)           -> Resumed
//   window visible but not focused (focus lost)   -> Inactive
//   window minimised or hidden                    -> Hidden
//   application suspended (Qt::ApplicationSuspended) -> Paused
// Suspension wins over window states; minimised or hidden wins over focus.

#include "grivvet/ui/listenable.h"

#include <Qt>

class QWindow;

namespace grivvet::ui {

enum class AppLifecycleState { Resumed, Inactive, Hidden, Paused };

struct WindowStateFacts {
  Qt::ApplicationState application = Qt::ApplicationActive;
  bool windowVisible = true;
  bool windowMinimized = false;
  bool windowActive = true;
};

AppLifecycleState lifecycleFor(const WindowStateFacts& facts);
const char* toString(AppLifecycleState s);

// Follows the application and one window; notifies when the mapped state changes.
class AppLifecycle : public ChangeNotifier {
 public:
  explicit AppLifecycle(QWindow* window = nullptr);
  ~AppLifecycle() override;
  AppLifecycleState state() const { return state_; }
  // Recomputes from the given facts (the Qt signals call this; tests may too).
  void update(const WindowStateFacts& facts);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
  AppLifecycleState state_ = AppLifecycleState::Resumed;
};

}  // namespace grivvet::ui
