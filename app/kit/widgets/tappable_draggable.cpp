/*
 * Turns one press into either a tap or a drag by watching the same pointer twice: the Listener
 * feeds its position to press_, while the Draggable inside it runs the drag. The verdict is read
 * once, when the drag ends, and decides whether onTap runs before onDragEnd.
 */
#include "kit/widgets/tappable_draggable.h"

#include "grivvet/ui/gestures.h"

#include <cmath>

namespace grivvet::kit {
namespace {

class TappableDraggableState final : public ui::StateOf<TappableDraggable> {
 public:
  ui::WidgetPtr build(ui::BuildContext&) override {
    const auto& a = widget().args;
    auto* self = this;
    return ui::Listener::make(
        {.onPointerDown = [self](const ui::PointerEvent& e) { self->press_.down(e.position); },
         .onPointerMove = [self](const ui::PointerEvent& e) { self->press_.move(e.position); },
         .behavior = ui::HitTestBehavior::Opaque,
         .child = ui::Draggable::make({.data = a.data,
                                       .child = a.child,
                                       .feedback = a.feedback,
                                       .childWhenDragging = a.childWhenDragging,
                                       .start = ui::DragStart::OnDown,
                                       .anchor = ui::DragAnchor::Child,
                                       .onDragStarted =
                                           [self] {
                                             if (self->widget().args.onDragStarted)
                                               self->widget().args.onDragStarted();
                                           },
                                       .onDragEnd =
                                           [self](const ui::DraggableDetails& d) {
                                             // The widget may have been rebuilt with new callbacks
                                             // meanwhile.
                                             const auto args = self->widget().args;
                                             // end() stands first in the condition so that the
                                             // press is forgotten even when no onTap is set.
                                             if (self->press_.end() && args.onTap) args.onTap();
                                             if (args.onDragEnd) args.onDragEnd(d);
                                           }})});
  }

 private:
  TapOrDrag press_;
};

}  // namespace

void TapOrDrag::down(QPointF at) {
  down_ = at;
  moved_ = false;
}

void TapOrDrag::move(QPointF to) {
  // The distance is a straight line from the down position: a move from (0, 0) to (5, 6) is about
  // 7.8 and stays a tap, (6, 6) is about 8.5 and sets moved_. Coming back closer doesn't clear it.
  if (down_ && std::hypot(to.x() - down_->x(), to.y() - down_->y()) > kSlop) moved_ = true;
}

bool TapOrDrag::end() {
  // Read before the reset, since a missing down position means no tap.
  const bool tap = !moved_ && down_.has_value();
  down_.reset();
  return tap;
}

std::shared_ptr<ui::State> TappableDraggable::createState() const {
  return std::make_shared<TappableDraggableState>();
}

}  // namespace grivvet::kit
