#pragma once
// Gesture recognition. On pointer-down every hit box may enter recognizers into the pointer's
// arena; one wins (the first to accept, or the only one left, or the first at pointer-up) and
// the others are rejected. Only the innermost tap recognizer enters the arena.
// Raw pointer listeners take no part and see every event.

#include "grivvet/ui/basic.h"

#include <map>

namespace grivvet::ui {

inline constexpr double kTouchSlop = 18;  // a tap is cancelled beyond this distance
inline constexpr double kDragSlop = 4;    // a drag starts beyond this distance

class GestureArena;

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  virtual ~GestureRecognizer() = default;
  // A pointer went down on the owner's box; the recognizer is in the arena afterwards.
  virtual void addPointer(const PointerEvent& down) = 0;
  // Later events of that pointer, while in the arena or after winning it.
  virtual void handleEvent(const PointerEvent& event) = 0;
  virtual void acceptGesture(int pointer) { (void)pointer; }
  virtual void rejectGesture(int pointer) { (void)pointer; }
  virtual bool isTap() const { return false; }
  // The owner's box went away: no more callbacks.
  void dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }
  // The transform from global to the owner's local coordinates at pointer-down.
  QTransform globalToLocal;
  GestureArena* arena = nullptr;

 protected:
  void resolve(int pointer, bool accept);
  QPointF local(QPointF global) const { return globalToLocal.map(global); }

 private:
  bool disposed_ = false;
};

class GestureArena {
 public:
  // The arena of the root dispatching the current event.
  static GestureArena* current();
  static void setCurrent(GestureArena* a);
  void add(int pointer, std::shared_ptr<GestureRecognizer> r);
  void close(int pointer);
  void sweep(int pointer);
  void resolve(int pointer, GestureRecognizer* r, bool accept);
  // Events for the members (and winner) of a pointer's arena.
  void route(const PointerEvent& e);
  bool hasTap(int pointer) const;

 private:
  struct Arena {
    std::vector<std::shared_ptr<GestureRecognizer>> members;
    std::shared_ptr<GestureRecognizer> winner, eager;
    bool open = true;
  };
  void acceptWinner(int pointer, Arena& a, const std::shared_ptr<GestureRecognizer>& w);
  std::map<int, Arena> arenas_;
  std::map<int, std::vector<std::shared_ptr<GestureRecognizer>>> routes_;
};

struct TapDetails {
  QPointF globalPosition, localPosition;
};

class TapRecognizer : public GestureRecognizer {
 public:
  std::function<void(const TapDetails&)> onTapDown, onTapUp;
  std::function<void()> onTap, onTapCancel;
  void addPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& event) override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;
  bool isTap() const override { return true; }

 private:
  void finish();
  int pointer_ = -1;
  QPointF downAt_;
  bool accepted_ = false, up_ = false, sentDown_ = false;
  TapDetails upDetails_;
};

struct DragStartDetails {
  QPointF globalPosition, localPosition;
};
struct DragUpdateDetails {
  QPointF globalPosition, localPosition, delta;
  double primaryDelta = 0;
};
struct DragEndDetails {
  QPointF velocity;  // logical pixels per second
  double primaryVelocity = 0;
};

enum class DragAxis { Horizontal, Vertical, Free };

class DragRecognizer : public GestureRecognizer {
 public:
  explicit DragRecognizer(DragAxis axis) : axis_(axis) {}
  std::function<void(const DragStartDetails&)> onStart;
  std::function<void(const DragUpdateDetails&)> onUpdate;
  std::function<void(const DragEndDetails&)> onEnd;
  std::function<void()> onCancel;
  // Even when it wins the arena at once, start only after the pointer moved beyond the slop.
  bool startOnlyAfterSlop = false;
  void addPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& event) override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 private:
  double primary(QPointF d) const;
  DragAxis axis_;
  int pointer_ = -1;
  QPointF downAt_, last_;
  std::int64_t lastTimeUs_ = 0;
  QPointF velocity_;
  bool accepted_ = false, started_ = false;
};

// Tap and drag callbacks on a subtree; `behavior` decides where it is hit.
class GestureDetector final : public SingleChildRenderObjectWidget {
 public:
  struct Args {
    std::function<void()> onTap;
    std::function<void(const TapDetails&)> onTapDown, onTapUp;
    std::function<void()> onTapCancel;
    std::function<void(const DragStartDetails&)> onHorizontalDragStart;
    std::function<void(const DragUpdateDetails&)> onHorizontalDragUpdate;
    std::function<void(const DragEndDetails&)> onHorizontalDragEnd;
    std::function<void(const DragStartDetails&)> onVerticalDragStart;
    std::function<void(const DragUpdateDetails&)> onVerticalDragUpdate;
    std::function<void(const DragEndDetails&)> onVerticalDragEnd;
    std::function<void(const DragStartDetails&)> onPanStart;
    std::function<void(const DragUpdateDetails&)> onPanUpdate;
    std::function<void(const DragEndDetails&)> onPanEnd;
    HitTestBehavior behavior = HitTestBehavior::DeferToChild;
    WidgetPtr child;
    Key key;
  };
  explicit GestureDetector(Args a)
      : SingleChildRenderObjectWidget(a.key, a.child), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<GestureDetector>(std::move(a)); }
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderBox& b) const override;
  Args args;
};

// Raw pointer events in local coordinates; no gesture arbitration.
class Listener final : public SingleChildRenderObjectWidget {
 public:
  struct Args {
    std::function<void(const PointerEvent&)> onPointerDown, onPointerMove, onPointerUp,
        onPointerCancel;
    HitTestBehavior behavior = HitTestBehavior::DeferToChild;
    WidgetPtr child;
    Key key;
  };
  explicit Listener(Args a) : SingleChildRenderObjectWidget(a.key, a.child), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<Listener>(std::move(a)); }
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderBox& b) const override;
  Args args;
};

// Hover enter/exit and the cursor shape over a subtree.
class MouseRegion final : public SingleChildRenderObjectWidget {
 public:
  struct Args {
    std::function<void(const PointerEvent&)> onEnter, onExit, onHover;
    std::optional<MouseCursor> cursor;
    bool opaque = true;
    WidgetPtr child;
    Key key;
  };
  explicit MouseRegion(Args a)
      : SingleChildRenderObjectWidget(a.key, a.child), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<MouseRegion>(std::move(a)); }
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderBox& b) const override;
  Args args;
};

// A box hit according to a behaviour (base of gesture detectors and listeners).
class RenderPointerBox : public RenderBox {
 public:
  HitTestBehavior behavior = HitTestBehavior::DeferToChild;
  bool hitTest(HitTestResult& result, QPointF position) override;
  bool hitTestSelf(QPointF) const override { return behavior == HitTestBehavior::Opaque; }
};

}  // namespace grivvet::ui
