#pragma once
// Drag and drop with payloads. A Draggable starts a drag on pointer-down (DragStart::OnDown) or
// once the pointer moves (OnMove); its feedback follows the pointer in the root overlay, ignoring
// input. While moving, the targets under the pointer are asked in hit order (innermost first):
// the first that accepts is the active one, so a refusing inner target passes the drop on. The
// drag belongs to the root, not to its source: rebuilding or removing the source does not end it.

#include "grivvet/ui/gestures.h"

#include <any>

namespace grivvet::ui {

struct DraggableDetails {
  bool wasAccepted = false;
  QPointF velocity;
  QPointF offset;  // global top-left of the feedback at the end
};

enum class DragStart { OnDown, OnMove };
enum class DragAnchor { Child, Pointer };

class Draggable final : public StatefulWidget {
 public:
  struct Args {
    std::any data;
    WidgetPtr child;
    WidgetPtr feedback;
    WidgetPtr childWhenDragging;
    DragStart start = DragStart::OnMove;
    // Child: the grab point keeps its offset inside the feedback. Pointer: the feedback's top-left
    // sits at the pointer plus feedbackOffset.
    DragAnchor anchor = DragAnchor::Child;
    QPointF feedbackOffset;
    std::function<void()> onDragStarted;
    std::function<void(const DraggableDetails&)> onDragEnd;
    std::function<void()> onDragCompleted;
    std::function<void(const DraggableDetails&)> onDraggableCanceled;
    Key key;
  };
  explicit Draggable(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<Draggable>(std::move(a)); }
  std::shared_ptr<State> createState() const override;
  Args args;
};

class DragTarget final : public StatefulWidget {
 public:
  using Builder = std::function<WidgetPtr(BuildContext&, const std::vector<std::any>& candidates,
                                          const std::vector<std::any>& rejected)>;
  struct Args {
    std::function<bool(const std::any& data)> onWillAccept;  // absent: accepts everything
    std::function<void(const std::any& data)> onAccept;
    std::function<void(const std::any& data, QPointF globalPosition)> onMove;
    std::function<void(const std::any& data)> onLeave;
    Builder builder;
    Key key;
  };
  explicit DragTarget(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<DragTarget>(std::move(a)); }
  std::shared_ptr<State> createState() const override;
  Args args;
};

// Typed helpers: a predicate that accepts only payloads of type T (and what `pred` allows).
template <class T>
std::function<bool(const std::any&)> acceptsType(std::function<bool(const T&)> pred = {}) {
  return [pred](const std::any& a) {
    const T* v = std::any_cast<T>(&a);
    return v && (!pred || pred(*v));
  };
}

// The drags running now (one per pointer).
int activeDragCount();

}  // namespace grivvet::ui
