/*
 * Carries data from a draggable widget to a target under the pointer. A press goes through a
 * gesture recognizer; once that wins, startDrag creates an avatar, captures the pointer and puts
 * the feedback into the root overlay. Each move hit-tests the pointer position and calls the hooks
 * of the targets found there, and pointer up or cancel ends the drag through finish. Avatars are
 * held by shared pointers, while targets are reached through weak ones, so a target may vanish
 * during a drag.
 */
#include "grivvet/ui/drag_drop.h"

#include "core/wall_timers.h"

#include "grivvet/ui/navigator.h"
#include "grivvet/ui/ui_root.h"

#include <QLineF>

#include <map>

namespace grivvet::ui {

namespace {

class DragAvatar;

// What a target offers the avatar; owned by the target's state, reached through weak pointers.
struct TargetHooks {
  // Says whether the target takes the drag. A target that refuses still gets move and leave; drop
  // goes to the accepting one.
  std::function<bool(DragAvatar&)> enter;
  std::function<void(DragAvatar&, QPointF)> move;
  std::function<void(DragAvatar&)> leave;
  std::function<void(DragAvatar&)> drop;
};

// Marks a target in the hit-test path, where DragAvatar::update finds it by dynamic_cast.
class RenderDragTargetBox final : public RenderPointerBox {
 public:
  RenderDragTargetBox() { behavior = HitTestBehavior::Translucent; }
  std::weak_ptr<TargetHooks> hooks;
};

// Keyed by pointer id; an entry lasts from startDrag until that pointer goes up or is cancelled.
std::map<int, std::shared_ptr<DragAvatar>>& activeDrags() {
  static std::map<int, std::shared_ptr<DragAvatar>> drags;
  return drags;
}

class DragAvatar : public std::enable_shared_from_this<DragAvatar> {
 public:
  std::any data;
  Draggable::Args source;                   // callbacks as they were when the drag started
  std::function<void(bool)> onSourceEnded;  // the source state's own bookkeeping (if still there)
  QPointF grab;                             // feedback top-left = pointer - grab
  UiRoot* root = nullptr;
  std::shared_ptr<OverlayEntry> entry;
  QPointF position;
  QPointF velocity;
  std::int64_t lastUs = 0;

  // Needs root to be set and the avatar to be held by a shared_ptr, because of shared_from_this.
  // The overlay builder reads position afresh at each build, so update only has to mark the entry.
  void start(OverlayState& overlay, QPointF at) {
    position = at;
    auto self = shared_from_this();
    entry = std::make_shared<OverlayEntry>([self](BuildContext&) {
      const QPointF tl = self->position - self->grab;
      // The feedback can lie under the pointer, so IgnorePointer keeps it out of the hit test that
      // looks for targets.
      return Positioned::make(
          {.left = tl.x(),
           .top = tl.y(),
           .child = IgnorePointer::make(self->source.feedback ? self->source.feedback
                                                              : SizedBox::shrink())});
    });
    overlay.insert(entry);
    update(at);
  }

  void update(QPointF at) {
    position = at;
    if (entry) entry->markNeedsBuild();
    const HitTestResult hits = root->hitTest(at);
    std::vector<std::shared_ptr<TargetHooks>> targets;
    for (const auto& e : hits.path()) {
      if (auto* t = dynamic_cast<RenderDragTargetBox*>(e.target)) {
        if (auto h = t->hooks.lock()) targets.push_back(h);
      }
    }
    // entered_ holds the targets from the front of the hit path up to the first that accepted. If
    // A refuses and B accepts, a later path A, B, C still matches, and only moves are sent.
    bool same = targets.size() >= entered_.size() && !entered_.empty();
    for (std::size_t i = 0; same && i < entered_.size(); ++i)
      same = entered_[i].lock() == targets[i];
    if (same) {
      for (auto& w : entered_) {
        if (auto h = w.lock()) h->move(*this, at);
      }
      return;
    }
    // Targets entered before are left, even those hit again, and then the new path is entered from
    // the front.
    leaveAll();
    std::shared_ptr<TargetHooks> active;
    for (auto& t : targets) {
      entered_.push_back(t);
      if (t->enter(*this)) {
        active = t;
        break;
      }
    }
    for (auto& w : entered_) {
      if (auto h = w.lock()) h->move(*this, at);
    }
    active_ = active;
  }

  void finish(bool dropped) {
    bool accepted = false;
    if (dropped) {
      if (auto a = active_.lock()) {
        a->drop(*this);
        accepted = true;
        // The accepting target has had its drop, so it must not get a leave as well.
        std::erase_if(entered_, [&](const auto& w) { return w.lock() == a; });
      }
    }
    leaveAll();
    if (entry) entry->remove();
    // The source's callbacks run after the targets and the overlay are settled: its bookkeeping
    // first, then completed or cancelled, then onDragEnd in both cases.
    const DraggableDetails details{accepted, velocity, position - grab};
    if (onSourceEnded) onSourceEnded(accepted);
    if (accepted && source.onDragCompleted) source.onDragCompleted();
    if (!accepted && source.onDraggableCanceled) source.onDraggableCanceled(details);
    if (source.onDragEnd) source.onDragEnd(details);
  }

 private:
  void leaveAll() {
    for (auto& w : entered_) {
      if (auto h = w.lock()) h->leave(*this);
    }
    entered_.clear();
    active_.reset();
  }
  std::vector<std::weak_ptr<TargetHooks>> entered_;
  std::weak_ptr<TargetHooks> active_;
};

// Wins the arena at once: the drag starts on pointer-down.
class ImmediateRecognizer final : public GestureRecognizer {
 public:
  std::function<void(QPointF global)> onAccept;
  // The position is stored before resolve, so acceptGesture has it however soon the win is
  // reported.
  void addPointer(const PointerEvent& down) override {
    pointer_ = down.pointer;
    at_ = down.position;
    resolve(pointer_, true);
  }
  void handleEvent(const PointerEvent& e) override {
    if (e.pointer == pointer_) at_ = e.position;
  }
  void acceptGesture(int) override {
    if (onAccept) onAccept(at_);
  }

 private:
  int pointer_ = -1;
  QPointF at_;
};

class RenderDragSource final : public RenderPointerBox {
 public:
  ~RenderDragSource() override {
    if (immediate) immediate->dispose();
    if (moving) moving->dispose();
  }
  std::function<void(const PointerEvent&)> onDown;
  std::shared_ptr<ImmediateRecognizer> immediate;
  std::shared_ptr<DragRecognizer> moving;
  void handleEvent(const PointerEvent& e) override {
    if (e.phase == PointerPhase::Down && onDown) onDown(e);
  }
};

class DragSourceWidget final : public SingleChildRenderObjectWidget {
 public:
  DragSourceWidget(std::function<void(const PointerEvent&)> onDown, WidgetPtr child)
      : SingleChildRenderObjectWidget({}, std::move(child)), onDown(std::move(onDown)) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderDragSource>();
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override {
    static_cast<RenderDragSource&>(b).onDown = onDown;
  }
  std::function<void(const PointerEvent&)> onDown;
};

class DraggableState final : public StateOf<Draggable> {
 public:
  WidgetPtr build(BuildContext&) override {
    const auto& a = widget().args;
    // dragging_ is a count, since more than one pointer can drag the same child; the replacement
    // shows until the last drag ends.
    WidgetPtr shown = dragging_ > 0 && a.childWhenDragging ? a.childWhenDragging : a.child;
    return std::make_shared<DragSourceWidget>([this](const PointerEvent& e) { pointerDown(e); },
                                              shown);
  }

 private:
  void pointerDown(const PointerEvent& e) {
    GestureArena* arena = GestureArena::current();
    auto* box = dynamic_cast<RenderDragSource*>(context().renderBox());
    if (!arena || !box) return;
    const int pointer = e.pointer;
    const QPointF local = e.localPosition;
    const QPointF downGlobal = e.position;
    if (widget().args.start == DragStart::OnDown) {
      if (!box->immediate) box->immediate = std::make_shared<ImmediateRecognizer>();
      // The recognizer is reused between presses, so its callback is replaced to carry this
      // press's pointer and grab point. The state may be unmounted by the time it runs, hence the
      // mounted() test.
      box->immediate->onAccept = [self = keepAlive(), this, pointer, local](QPointF at) {
        if (mounted()) startDrag(pointer, local, at);
      };
      box->immediate->globalToLocal = e.transform;
      arena->add(pointer, box->immediate);
      box->immediate->addPointer(e);
    } else {
      if (!box->moving) {
        box->moving = std::make_shared<DragRecognizer>(DragAxis::Free);
        box->moving->startOnlyAfterSlop = true;
      }
      // The drag starts from the down position, not from where the slop was passed. That position
      // belongs to the local grab point, so with the child anchor the feedback first appears where
      // the child was pressed.
      box->moving->onStart = [self = keepAlive(), this, pointer, local,
                              downGlobal](const DragStartDetails&) {
        if (mounted()) startDrag(pointer, local, downGlobal);
      };
      box->moving->globalToLocal = e.transform;
      arena->add(pointer, box->moving);
      box->moving->addPointer(e);
    }
  }

  void startDrag(int pointer, QPointF localGrab, QPointF at) {
    UiRoot& root = UiRoot::of(context());
    auto avatar = std::make_shared<DragAvatar>();
    avatar->data = widget().args.data;
    avatar->source = widget().args;
    avatar->root = &root;
    // Feedback is placed at pointer minus grab, so the offset is negated: pointer (100, 50) with
    // offset (10, 5) puts its corner at (110, 55).
    avatar->grab =
        widget().args.anchor == DragAnchor::Child ? localGrab : -widget().args.feedbackOffset;
    avatar->lastUs = root.timers().nowMicros();
    // The source can leave the tree during the drag; the avatar then finishes without its
    // bookkeeping.
    avatar->onSourceEnded = [self = keepAlive(), this](bool) {
      if (!mounted()) return;
      setState([&] { --dragging_; });
    };
    activeDrags()[pointer] = avatar;
    setState([&] { ++dragging_; });
    if (widget().args.onDragStarted) widget().args.onDragStarted();
    root.capturePointer(pointer, [avatar, pointer, &root](const PointerEvent& e) {
      if (e.phase == PointerPhase::Move) {
        const std::int64_t now = root.timers().nowMicros();
        const double dt = double(now - avatar->lastUs) / 1e6;
        // Must precede update, which overwrites position. A move of 8 units in 16000 microseconds
        // gives 8 / 0.016 = 500 units per second; two events at the same time keep the old
        // velocity.
        if (dt > 0) avatar->velocity = (e.position - avatar->position) / dt;
        avatar->lastUs = now;
        avatar->update(e.position);
      } else if (e.phase == PointerPhase::Up || e.phase == PointerPhase::Cancel) {
        avatar->finish(e.phase == PointerPhase::Up);
        activeDrags().erase(pointer);
      }
    });
    avatar->start(Overlay::of(context(), /*root=*/true), at);
  }

  int dragging_ = 0;
};

class DragTargetState final : public StateOf<DragTarget> {
 public:
  void initState() override {
    hooks_ = std::make_shared<TargetHooks>();
    hooks_->enter = [this](DragAvatar& a) {
      const auto& w = widget().args;
      const bool ok = !w.onWillAccept || w.onWillAccept(a.data);
      // Refused drags are recorded too, since the builder receives both lists.
      setState([&] { (ok ? candidates_ : rejected_).push_back(&a); });
      return ok;
    };
    hooks_->move = [this](DragAvatar& a, QPointF at) {
      if (widget().args.onMove &&
          std::find(candidates_.begin(), candidates_.end(), &a) != candidates_.end()) {
        widget().args.onMove(a.data, at);
      }
    };
    hooks_->leave = [this](DragAvatar& a) {
      if (!mounted()) return;
      // Looked up before the erase, as onLeave is called only for drags this target had accepted.
      const bool wasCandidate =
          std::find(candidates_.begin(), candidates_.end(), &a) != candidates_.end();
      setState([&] {
        std::erase(candidates_, &a);
        std::erase(rejected_, &a);
      });
      if (wasCandidate && widget().args.onLeave) widget().args.onLeave(a.data);
    };
    hooks_->drop = [this](DragAvatar& a) {
      if (!mounted()) return;
      // finish sends no leave after a drop, so the candidate is taken out here; a later build
      // would otherwise read a finished avatar through the raw pointer.
      setState([&] { std::erase(candidates_, &a); });
      if (widget().args.onAccept) widget().args.onAccept(a.data);
    };
  }
  // The hooks capture this, so the state gives up its strong reference and the weak pointers in
  // boxes and avatars expire.
  void dispose() override { hooks_.reset(); }
  WidgetPtr build(BuildContext& context) override {
    std::vector<std::any> cand, rej;
    for (auto* a : candidates_) cand.push_back(a->data);
    for (auto* a : rejected_) rej.push_back(a->data);
    WidgetPtr child =
        widget().args.builder ? widget().args.builder(context, cand, rej) : SizedBox::shrink();
    return std::make_shared<TargetWidget>(hooks_, child);
  }

 private:
  class TargetWidget final : public SingleChildRenderObjectWidget {
   public:
    TargetWidget(std::weak_ptr<TargetHooks> h, WidgetPtr child)
        : SingleChildRenderObjectWidget({}, std::move(child)), hooks(std::move(h)) {}
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
      return std::make_unique<RenderDragTargetBox>();
    }
    void updateRenderObject(BuildContext&, RenderBox& b) const override {
      static_cast<RenderDragTargetBox&>(b).hooks = hooks;
    }
    std::weak_ptr<TargetHooks> hooks;
  };
  std::shared_ptr<TargetHooks> hooks_;
  std::vector<DragAvatar*> candidates_, rejected_;
};

}  // namespace

std::shared_ptr<State> Draggable::createState() const {
  return std::make_shared<DraggableState>();
}
std::shared_ptr<State> DragTarget::createState() const {
  return std::make_shared<DragTargetState>();
}

int activeDragCount() {
  return int(activeDrags().size());
}

}  // namespace grivvet::ui
