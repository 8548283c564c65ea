#pragma once
// TappableDraggable: a drag source that starts its drag at once on pointer-down and also answers a
// plain click: a press released without the pointer moving more than 8 logical pixels is a tap.
// Every click therefore runs, in order: on drag started, the drop on the target under the
// pointer, on tap, on drag end.

#include "grivvet/ui/drag_drop.h"

#include <any>
#include <optional>

namespace grivvet::kit {

// The tap-or-drag decision of one press: moved once the pointer is more than 8 px from its
// down position (8 exactly still counts as not moved), until the next press.
class TapOrDrag {
 public:
  static constexpr double kSlop = 8;
  void down(QPointF at);
  void move(QPointF to);
  // At the drag's end: whether it was a tap; forgets the down position.
  bool end();

 private:
  std::optional<QPointF> down_;
  bool moved_ = false;
};

class TappableDraggable final : public ui::StatefulWidget {
 public:
  struct Args {
    std::any data;
    std::function<void()> onTap;
    std::function<void()> onDragStarted;
    std::function<void(const ui::DraggableDetails&)> onDragEnd;
    ui::WidgetPtr child;
    ui::WidgetPtr feedback;
    ui::WidgetPtr childWhenDragging;
    ui::Key key;
  };
  explicit TappableDraggable(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<TappableDraggable>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

}  // namespace grivvet::kit
