#pragma once
// Snack bars: short messages at the bottom of a page, shown one at a time by the nearest
// ScaffoldMessenger. A bar goes after its duration (wall clock); a bar with an action stays until
// the action is pressed or a newer bar replaces it. Bars without an action queue behind the
// current one.

#include "grivvet/ui/animation.h"
#include "grivvet/ui/future.h"

#include <deque>

namespace grivvet::ui {

enum class SnackBarClosedReason { Timeout, Action, Hide, Remove, Replaced };

struct SnackBar {
  QString text;
  WidgetPtr content;  // instead of text
  double durationSeconds = 4.0;
  bool floating = false;
  std::optional<QColor> backgroundColor;
  TextStyle textStyle;
  QString actionLabel;
  std::function<void()> onAction;
  std::optional<QColor> actionColor;
};

class SnackBarController {
 public:
  Future<SnackBarClosedReason> closed;
  std::function<void()> close;
};

class ScaffoldMessenger final : public StatefulWidget {
 public:
  explicit ScaffoldMessenger(WidgetPtr child, Key key = {})
      : StatefulWidget(std::move(key)), child(std::move(child)) {}
  static WidgetPtr make(WidgetPtr child) {
    return std::make_shared<ScaffoldMessenger>(std::move(child));
  }
  std::shared_ptr<State> createState() const override;
  WidgetPtr child;
};

class ScaffoldMessengerState final : public StateOf<ScaffoldMessenger> {
 public:
  static ScaffoldMessengerState& of(BuildContext& context);
  SnackBarController showSnackBar(SnackBar bar);
  // Slides the current bar out (reason Hide); the next queued one follows.
  void hideCurrentSnackBar();
  // Drops the current bar at once (reason Remove).
  void removeCurrentSnackBar();
  // Removes the current bar and everything queued.
  void clearSnackBars();
  const SnackBar* current() const { return queue_.empty() ? nullptr : &queue_.front().bar; }
  std::size_t queued() const { return queue_.size(); }

  void initState() override;
  void dispose() override;
  WidgetPtr build(BuildContext& context) override;

 private:
  struct Item {
    SnackBar bar;
    std::shared_ptr<Completer<SnackBarClosedReason>> done;
    int id;
  };
  void showFront();
  void finish(SnackBarClosedReason reason, bool animate);
  std::deque<Item> queue_;
  std::unique_ptr<AnimationController> controller_;
  std::uint64_t timer_ = 0;
  int nextId_ = 1;
  std::optional<SnackBarClosedReason> leaving_;
};

}  // namespace grivvet::ui
