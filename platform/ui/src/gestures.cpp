/*
 * Turns raw pointer events into taps and drags by letting recognizers compete for a pointer. On
 * Down, a detector box enters its recognizers into the current arena, which then delivers that
 * pointer's later events to them through route. A recognizer claims or gives up the pointer
 * through resolve, and the arena answers with acceptGesture or rejectGesture. Until close is
 * called claims are merely remembered, and sweep forces a decision if none was reached. Listener
 * and mouse region boxes bypass the arena and hand events straight to their callbacks.
 */
#include "grivvet/ui/gestures.h"

#include <QLineF>

#include <algorithm>

namespace grivvet::ui {

namespace {
// Not owned. While it is null, detector boxes ignore Down events.
GestureArena* gCurrentArena = nullptr;
double distance(QPointF a, QPointF b) {
  return QLineF(a, b).length();
}
}  // namespace

GestureArena* GestureArena::current() {
  return gCurrentArena;
}
void GestureArena::setCurrent(GestureArena* a) {
  gCurrentArena = a;
}

// May call back into acceptGesture or rejectGesture before it returns, so a caller must bring its
// own state up to date first.
void GestureRecognizer::resolve(int pointer, bool accept) {
  if (arena) arena->resolve(pointer, this, accept);
}

// ----- arena ------------------------------------------------------------------------------------

bool GestureArena::hasTap(int pointer) const {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return false;
  return std::any_of(it->second.members.begin(), it->second.members.end(),
                     [](const auto& m) { return m->isTap(); });
}

// Enters r twice: members decides who can win, routes_ who receives events. Their lifetimes
// differ, as sweep drops the arena entry and route drops the route on Up or Cancel.
void GestureArena::add(int pointer, std::shared_ptr<GestureRecognizer> r) {
  r->arena = this;
  arenas_[pointer].members.push_back(r);
  routes_[pointer].push_back(r);
}

// From here on a claim wins at once instead of being stored as eager. A stored claim goes first;
// failing that, a lone member wins without having moved. Two or more members without a claim stay
// undecided until resolve or sweep.
void GestureArena::close(int pointer) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  Arena& a = it->second;
  a.open = false;
  if (a.winner) return;
  if (a.eager) {
    acceptWinner(pointer, a, a.eager);
  } else if (a.members.size() == 1) {
    acceptWinner(pointer, a, a.members.front());
  }
}

// Last resort for an undecided pointer: the member that entered first wins.
void GestureArena::sweep(int pointer) {
  auto it = arenas_.find(pointer);
  if (it != arenas_.end()) {
    Arena& a = it->second;
    if (!a.winner && !a.members.empty()) acceptWinner(pointer, a, a.members.front());
    arenas_.erase(pointer);
  }
}

// Losers are told before the winner, so a tap's onTapCancel comes before the onStart of the drag
// that beat it. The winner stays in members and can therefore still withdraw through resolve.
void GestureArena::acceptWinner(int pointer, Arena& a,
                                const std::shared_ptr<GestureRecognizer>& w) {
  a.winner = w;
  auto losers = a.members;
  a.members = {w};
  auto& route = routes_[pointer];
  for (auto& l : losers) {
    if (l == w) continue;
    std::erase(route, l);
    if (!l->disposed()) l->rejectGesture(pointer);
  }
  if (!w->disposed()) w->acceptGesture(pointer);
}

void GestureArena::resolve(int pointer, GestureRecognizer* r, bool accept) {
  auto it = arenas_.find(pointer);
  if (it == arenas_.end()) return;
  Arena& a = it->second;
  auto found =
      std::find_if(a.members.begin(), a.members.end(), [r](const auto& m) { return m.get() == r; });
  if (found == a.members.end()) return;
  // Keeps the recognizer alive while it is erased from both lists.
  std::shared_ptr<GestureRecognizer> keep = *found;
  if (accept) {
    if (a.winner) return;
    if (a.open) {
      // The first claim is kept; later ones made while the arena is open are dropped.
      if (!a.eager) a.eager = keep;
      return;
    }
    acceptWinner(pointer, a, keep);
    return;
  }
  a.members.erase(found);
  std::erase(routes_[pointer], keep);
  if (!keep->disposed()) keep->rejectGesture(pointer);
  if (a.eager == keep) a.eager.reset();
  // A withdrawal can decide the contest: with a tap and a drag left, the drag giving up makes the
  // tap win here.
  if (!a.open && !a.winner && a.members.size() == 1) acceptWinner(pointer, a, a.members.front());
}

void GestureArena::route(const PointerEvent& e) {
  auto it = routes_.find(e.pointer);
  if (it == routes_.end()) return;
  const auto targets = it->second;  // recognizers may leave the route while handling
  for (const auto& r : targets) {
    if (!r->disposed()) r->handleEvent(e);
  }
  if (e.phase == PointerPhase::Up || e.phase == PointerPhase::Cancel) routes_.erase(e.pointer);
}

// ----- tap --------------------------------------------------------------------------------------

void TapRecognizer::addPointer(const PointerEvent& down) {
  pointer_ = down.pointer;
  downAt_ = down.position;
  accepted_ = up_ = false;
  // onTapDown goes out before the arena has decided, so this records that a cancel is owed if the
  // tap loses.
  sentDown_ = true;
  if (onTapDown) onTapDown({down.position, local(down.position)});
}

void TapRecognizer::handleEvent(const PointerEvent& e) {
  if (e.pointer != pointer_) return;
  // While the arena entry exists this also applies to a tap that has already won: it is rejected
  // and onTapCancel is sent.
  if (e.phase == PointerPhase::Move && distance(e.position, downAt_) > kTouchSlop) {
    resolve(pointer_, false);
  } else if (e.phase == PointerPhase::Up) {
    // Lift and win may come in either order. If the win is still to come, acceptGesture finishes
    // the tap with the details saved here.
    up_ = true;
    upDetails_ = {e.position, local(e.position)};
    if (accepted_) finish();
  } else if (e.phase == PointerPhase::Cancel) {
    resolve(pointer_, false);
  }
}

void TapRecognizer::acceptGesture(int) {
  accepted_ = true;
  if (up_) finish();
}

void TapRecognizer::rejectGesture(int) {
  if (sentDown_ && onTapCancel) onTapCancel();
  sentDown_ = false;
  pointer_ = -1;
}

void TapRecognizer::finish() {
  // Cleared before the callbacks run, so a rejection arriving from inside them sends no
  // onTapCancel.
  sentDown_ = false;
  pointer_ = -1;
  if (onTapUp) onTapUp(upDetails_);
  if (onTap) onTap();
}

// ----- drag -------------------------------------------------------------------------------------

double DragRecognizer::primary(QPointF d) const {
  // Signed for a single axis, an unsigned length for Free: (3, 4) gives 3, 4 and 5 for Horizontal,
  // Vertical and Free.
  switch (axis_) {
    case DragAxis::Horizontal:
      return d.x();
    case DragAxis::Vertical:
      return d.y();
    case DragAxis::Free:
      return QLineF(QPointF(), d).length();
  }
  return 0;
}

void DragRecognizer::addPointer(const PointerEvent& down) {
  pointer_ = down.pointer;
  downAt_ = last_ = down.position;
  lastTimeUs_ = down.timeUs;
  velocity_ = {};
  accepted_ = started_ = false;
}

void DragRecognizer::handleEvent(const PointerEvent& e) {
  if (e.pointer != pointer_) return;
  if (e.phase == PointerPhase::Move) {
    const QPointF delta = e.position - last_;
    const double dtS = double(e.timeUs - lastTimeUs_) / 1e6;
    // Speed of the latest move alone: 8 units in 16000 microseconds give 500 per second. Equal
    // times keep the previous value instead of dividing by zero.
    if (dtS > 0) velocity_ = delta / dtS;
    // Must be stored before resolve, since winning can call acceptGesture at once, and that
    // reports the movement up to last_.
    last_ = e.position;
    lastTimeUs_ = e.timeUs;
    if (!accepted_) {
      if (std::abs(primary(e.position - downAt_)) > kDragSlop) resolve(pointer_, true);
      return;
    }
    // A drag with startOnlyAfterSlop can win while still inside the slop. Calling acceptGesture
    // again once the slop is passed starts it.
    if (!started_) {
      if (startOnlyAfterSlop && std::abs(primary(e.position - downAt_)) > kDragSlop)
        acceptGesture(pointer_);
      return;
    }
    QPointF d = delta;
    if (axis_ == DragAxis::Horizontal) d.setY(0);
    if (axis_ == DragAxis::Vertical) d.setX(0);
    if (onUpdate)
      onUpdate({e.position, local(e.position), d, axis_ == DragAxis::Free ? 0 : primary(d)});
  } else if (e.phase == PointerPhase::Up || e.phase == PointerPhase::Cancel) {
    if (started_) {
      started_ = false;
      if (e.phase == PointerPhase::Cancel) {
        if (onCancel) onCancel();
      } else if (onEnd) {
        onEnd({velocity_, axis_ == DragAxis::Free ? 0 : primary(velocity_)});
      }
    } else if (!accepted_) {
      // Withdrawing on Up is what lets a waiting tap win.
      resolve(pointer_, false);
    }
    pointer_ = -1;
  }
}

// Reports the start at the touch-down point, then all movement since as one update. Going from x =
// 100 to x = 125 before winning gives onStart at 100 and a first horizontal delta of 25. A drag
// that wins before moving gets no update.
void DragRecognizer::acceptGesture(int) {
  accepted_ = true;
  if (startOnlyAfterSlop && std::abs(primary(last_ - downAt_)) <= kDragSlop) return;
  started_ = true;
  if (onStart) onStart({downAt_, local(downAt_)});
  // Movement beyond the slop that won the arena is reported at once.
  const QPointF d = last_ - downAt_;
  if (d != QPointF() && onUpdate) {
    QPointF dd = d;
    if (axis_ == DragAxis::Horizontal) dd.setY(0);
    if (axis_ == DragAxis::Vertical) dd.setX(0);
    onUpdate({last_, local(last_), dd, axis_ == DragAxis::Free ? 0 : primary(dd)});
  }
}

void DragRecognizer::rejectGesture(int) {
  accepted_ = started_ = false;
  pointer_ = -1;
}

// ----- render boxes -----------------------------------------------------------------------------

bool RenderPointerBox::hitTest(HitTestResult& result, QPointF p) {
  if (p.x() < 0 || p.y() < 0 || p.x() >= size().width() || p.y() >= size().height()) return false;
  // Children are tested first and so precede this box in the result. A Translucent box adds itself
  // but returns false if no child was hit, so the caller can go on to what lies behind.
  bool hitTarget = hitTestChildren(result, p) || (behavior == HitTestBehavior::Opaque);
  if (hitTarget || behavior == HitTestBehavior::Translucent) result.add(this);
  return hitTarget;
}

namespace {

class RenderGestureDetector final : public RenderPointerBox {
 public:
  // The arena shares ownership of the recognizers, and their callbacks capture this box. Disposing
  // them makes the arena skip them once the box is gone.
  ~RenderGestureDetector() override {
    for (auto* r : all()) {
      if (r) r->dispose();
    }
  }
  GestureDetector::Args args;
  std::shared_ptr<TapRecognizer> tap;
  std::shared_ptr<DragRecognizer> horizontal, vertical, pan;

  std::vector<GestureRecognizer*> all() const {
    return {tap.get(), horizontal.get(), vertical.get(), pan.get()};
  }

  void configure(const GestureDetector::Args& a) {
    args = a;
    behavior = a.behavior;
    const bool wantsTap = a.onTap || a.onTapDown || a.onTapUp || a.onTapCancel;
    if (wantsTap && !tap) tap = std::make_shared<TapRecognizer>();
    if (!wantsTap && tap) {
      tap->dispose();
      tap.reset();
    }
    // The callbacks look up args when they fire, so handlers replaced in mid-gesture take effect
    // without a new recognizer.
    if (tap) {
      tap->onTap = [this] {
        if (args.onTap) args.onTap();
      };
      tap->onTapDown = [this](const TapDetails& d) {
        if (args.onTapDown) args.onTapDown(d);
      };
      tap->onTapUp = [this](const TapDetails& d) {
        if (args.onTapUp) args.onTapUp(d);
      };
      tap->onTapCancel = [this] {
        if (args.onTapCancel) args.onTapCancel();
      };
    }
    setupDrag(horizontal, DragAxis::Horizontal,
              a.onHorizontalDragStart || a.onHorizontalDragUpdate || a.onHorizontalDragEnd,
              &GestureDetector::Args::onHorizontalDragStart,
              &GestureDetector::Args::onHorizontalDragUpdate,
              &GestureDetector::Args::onHorizontalDragEnd);
    setupDrag(vertical, DragAxis::Vertical,
              a.onVerticalDragStart || a.onVerticalDragUpdate || a.onVerticalDragEnd,
              &GestureDetector::Args::onVerticalDragStart,
              &GestureDetector::Args::onVerticalDragUpdate,
              &GestureDetector::Args::onVerticalDragEnd);
    setupDrag(pan, DragAxis::Free, a.onPanStart || a.onPanUpdate || a.onPanEnd,
              &GestureDetector::Args::onPanStart, &GestureDetector::Args::onPanUpdate,
              &GestureDetector::Args::onPanEnd);
  }

  template <class S, class U, class E>
  void setupDrag(std::shared_ptr<DragRecognizer>& r, DragAxis axis, bool wanted, S start, U update,
                 E end) {
    if (wanted && !r) r = std::make_shared<DragRecognizer>(axis);
    if (!wanted && r) {
      r->dispose();
      r.reset();
    }
    if (!r) return;
    r->onStart = [this, start](const DragStartDetails& d) {
      if (args.*start) (args.*start)(d);
    };
    r->onUpdate = [this, update](const DragUpdateDetails& d) {
      if (args.*update) (args.*update)(d);
    };
    r->onEnd = [this, end](const DragEndDetails& d) {
      if (args.*end) (args.*end)(d);
    };
  }

  void handleEvent(const PointerEvent& e) override {
    if (e.phase != PointerPhase::Down) return;
    GestureArena* arena = GestureArena::current();
    if (!arena) return;
    auto enter = [&](const std::shared_ptr<GestureRecognizer>& r) {
      if (!r) return;
      // Set before addPointer, which already asks for a local position when it reports a tap down.
      r->globalToLocal = e.transform;
      arena->add(e.pointer, r);
      r->addPointer(e);
    };
    // The first detector to receive the Down enters its tap, and others on the same pointer leave
    // theirs out. Otherwise several would send onTapDown, which does not wait for the arena. Drags
    // are entered regardless and compete.
    if (tap && !arena->hasTap(e.pointer)) enter(tap);
    enter(horizontal);
    enter(vertical);
    enter(pan);
  }
};

class RenderListener final : public RenderPointerBox {
 public:
  Listener::Args args;
  void handleEvent(const PointerEvent& e) override {
    switch (e.phase) {
      case PointerPhase::Down:
        if (args.onPointerDown) args.onPointerDown(e);
        break;
      case PointerPhase::Move:
        if (args.onPointerMove) args.onPointerMove(e);
        break;
      case PointerPhase::Up:
        if (args.onPointerUp) args.onPointerUp(e);
        break;
      case PointerPhase::Cancel:
        if (args.onPointerCancel) args.onPointerCancel(e);
        break;
      default:
        break;
    }
  }
};

class RenderMouseRegion final : public RenderPointerBox {
 public:
  MouseRegion::Args args;
  bool tracksHover() const override { return true; }
  void hoverChanged(bool inside, const PointerEvent& e) override {
    if (inside && args.onEnter) args.onEnter(e);
    if (!inside && args.onExit) args.onExit(e);
  }
  void handleEvent(const PointerEvent& e) override {
    if (e.phase == PointerPhase::Hover && args.onHover) args.onHover(e);
  }
  std::optional<MouseCursor> cursor() const override { return args.cursor; }
};

}  // namespace

std::unique_ptr<RenderBox> GestureDetector::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderGestureDetector>();
}
void GestureDetector::updateRenderObject(BuildContext&, RenderBox& b) const {
  static_cast<RenderGestureDetector&>(b).configure(args);
}

std::unique_ptr<RenderBox> Listener::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderListener>();
}
void Listener::updateRenderObject(BuildContext&, RenderBox& b) const {
  auto& r = static_cast<RenderListener&>(b);
  r.args = args;
  r.behavior = args.behavior;
}

std::unique_ptr<RenderBox> MouseRegion::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderMouseRegion>();
}
void MouseRegion::updateRenderObject(BuildContext&, RenderBox& b) const {
  auto& r = static_cast<RenderMouseRegion&>(b);
  r.args = args;
  // Opaque stops the hit test at this region, while Translucent lets regions behind it be hit too.
  r.behavior = args.opaque ? HitTestBehavior::Opaque : HitTestBehavior::Translucent;
}

}  // namespace grivvet::ui
