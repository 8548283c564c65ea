/*
 * Runs a widget tree inside a host: frames and input come in, and builds, layout, painting and
 * handler calls go out. Nothing is built until attach() supplies a host; from then on setApp() is
 * also how a new size or pixel ratio reaches the tree. Frames, pointer events and wheel events
 * first flush builds and layout, so that hit tests see current geometry. A press records the boxes
 * under it, and later moves and the release go to those boxes, to the gesture arena and to a
 * capture if one is set.
 */
#include "grivvet/ui/ui_root.h"

#include "core/frame_clock.h"
#include "core/wall_timers.h"

#include <QPainter>

#include <algorithm>

namespace grivvet::ui {

namespace {

// Sits above the app so that UiRoot::of() can find the root from a context below. Dependents need
// no notice because setApp() passes the same root on each rebuild.
class UiScope final : public InheritedWidget {
 public:
  UiScope(UiRoot* root, WidgetPtr child) : InheritedWidget({}, std::move(child)), root(root) {}
  bool updateShouldNotify(const InheritedWidget&) const override { return false; }
  UiRoot* root;
};

// Top of the render tree: forces its child to the window size and places it at the origin.
class RenderView final : public RenderBox {
 public:
  QSizeF viewSize;

 protected:
  void performLayout() override {
    if (RenderBox* c = child()) {
      c->layout(BoxConstraints::tight(viewSize));
      c->setOffset({});
    }
    setSizeUnconstrained(viewSize);
  }
};

class View final : public SingleChildRenderObjectWidget {
 public:
  View(QSizeF size, WidgetPtr child)
      : SingleChildRenderObjectWidget({}, std::move(child)), size(size) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderView>();
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override {
    auto& v = static_cast<RenderView&>(b);
    // setApp() makes a new View on each call, so comparing sizes avoids a full layout when just
    // the app changed.
    if (v.viewSize != size) {
      v.viewSize = size;
      v.markNeedsLayout();
    }
  }
  QSizeF size;
};

Qt::CursorShape toQt(MouseCursor c) {
  switch (c) {
    case MouseCursor::Basic:
      return Qt::ArrowCursor;
    case MouseCursor::Click:
      return Qt::PointingHandCursor;
    case MouseCursor::Text:
      return Qt::IBeamCursor;
    case MouseCursor::Forbidden:
      return Qt::ForbiddenCursor;
    case MouseCursor::Grab:
      return Qt::OpenHandCursor;
    case MouseCursor::Grabbing:
      return Qt::ClosedHandCursor;
    case MouseCursor::ResizeLeftRight:
      return Qt::SizeHorCursor;
  }
  return Qt::ArrowCursor;
}

// A box hit at press time with the transform it had then. The handle is weak because a rebuild may
// destroy the box before the release.
struct PathEntry {
  std::weak_ptr<RenderBox*> box;
  QTransform transform;
};

std::vector<PathEntry> keep(const HitTestResult& r) {
  std::vector<PathEntry> out;
  out.reserve(r.path().size());
  for (const auto& e : r.path()) out.push_back({e.target->handle(), e.globalToLocal});
  return out;
}

}  // namespace

WindowMetricsData WindowMetrics::of(BuildContext& context) {
  const auto* m = context.dependOnInherited<WindowMetrics>();
  return m ? m->data : WindowMetricsData{};
}

struct UiRoot::Impl {
  BuildOwner owner;
  WidgetPtr app;
  std::unique_ptr<Element> rootElement;
  GestureArena arena;
  std::map<int, std::vector<PathEntry>> paths;
  std::map<int, PointerCapture> captures;
  // Boxes last found under the mouse that track hover; updateHover() compares the next hit test
  // with this list.
  std::vector<std::weak_ptr<RenderBox*>> hovered;
  std::map<int, KeyHandler> keyHandlers;
  int nextKeyHandler = 1;
  std::vector<std::function<void()>> pendingPostFrame;
  // Id of the press in progress, or -1 when no button is held.
  int pressedPointer = -1;
  bool mouseInside = false;
};

UiRoot::UiRoot(WidgetPtr app) : d(std::make_unique<Impl>()) {
  d->owner.onBuildScheduled = [this] { requestFrame(); };
  setApp(std::move(app));
}

// Unmounting here, before d is destroyed, lets code that runs during teardown still call
// removeKeyHandler() or setFocus().
UiRoot::~UiRoot() {
  if (d->rootElement) d->rootElement->unmount();
}

// Needs a context inside a tree built by setApp(), since the scope is used without a null check.
UiRoot& UiRoot::of(BuildContext& context) {
  const auto* scope = context.findInherited<UiScope>();
  return *scope->root;
}

// Takes the app by value, so attach() and resize() can pass d->app itself to rebuild with new
// metrics.
void UiRoot::setApp(WidgetPtr app) {
  d->app = std::move(app);
  // States start animations on the host's clock: nothing is built before there is one.
  if (!host_) return;
  WidgetPtr tree = std::make_shared<View>(
      size_, std::make_shared<UiScope>(
                 this, WindowMetrics::make(metrics(), d->app ? d->app : SizedBox::shrink())));
  // The first call inflates the tree; later calls update it in place. Detaching resets
  // rootElement, so the next attach inflates again and reinstalls the frame hook.
  if (!d->rootElement) {
    d->rootElement = inflateWidget(tree, nullptr, &d->owner);
    renderView()->onNeedsFrame = [this] { requestFrame(); };
  } else {
    d->rootElement->update(tree);
  }
  requestFrame();
}

RenderBox* UiRoot::renderView() const {
  return d->rootElement ? d->rootElement->renderBox() : nullptr;
}

bool UiRoot::frameOutOfDate() const {
  const RenderBox* view = renderView();
  return !view || view->needsPaint() || view->needsLayout();
}

WindowMetricsData UiRoot::metrics() const {
  return {size_, dpr_, {}};
}

void UiRoot::attach(grivvet::FrameHost* host) {
  if (host_ == host) return;
  // Unmounts while host_ still points to the old host, so that teardown code reaches that host's
  // clock and not the detached one.
  if (!host && d->rootElement) {
    d->rootElement->unmount();
    d->rootElement.reset();
  }
  host_ = host;
  if (host_) {
    // Read before setApp(), which builds the View and the metrics from these two values.
    size_ = QSizeF(host_->logicalSize());
    dpr_ = host_->devicePixelRatio();
    setApp(d->app);
  }
}

void UiRoot::resize(QSize logicalSize, double devicePixelRatio) {
  if (QSizeF(logicalSize) == size_ && devicePixelRatio == dpr_ && d->rootElement) return;
  size_ = QSizeF(logicalSize);
  dpr_ = devicePixelRatio;
  setApp(d->app);
}

grivvet::FrameClock& UiRoot::clock() {
  if (host_) return host_->clock();
  // One clock shared by roots without a host, so callers get a valid reference either way.
  static grivvet::FrameClock detached;
  return detached;
}

void UiRoot::requestFrame() {
  if (host_) host_->requestFrame();
}

grivvet::WallTimers& UiRoot::timers() {
  return timers_ ? *timers_ : grivvet::WallTimers::system();
}

void UiRoot::addPostFrameCallback(std::function<void()> fn) {
  if (host_) {
    host_->clock().schedulePostFrame(std::move(fn));
  } else {
    d->pendingPostFrame.push_back(std::move(fn));
  }
}

// Builds come first because layout works on the render tree they produce. There are at most two
// rounds: builds still dirty after the second wait for the next flush.
void UiRoot::flushBuildAndLayout() {
  d->owner.buildScope();
  if (RenderBox* v = renderView()) v->layout(BoxConstraints::tight(size_));
  // Layout builders may have scheduled builds.
  if (d->owner.hasDirty()) {
    d->owner.buildScope();
    if (RenderBox* v = renderView()) v->layout(BoxConstraints::tight(size_));
  }
}

void UiRoot::update(double) {
  flushBuildAndLayout();
}

void UiRoot::render(QPainter& painter, QSizeF, double) {
  flushBuildAndLayout();
  if (RenderBox* v = renderView()) {
    PaintContext ctx(painter);
    ctx.paintChild(*v, {});
  }
  if (!host_) {
    // Moved out first, so a callback that adds another fills a fresh list, which runs on the next
    // render instead of changing the list being looped over.
    auto callbacks = std::move(d->pendingPostFrame);
    d->pendingPostFrame.clear();
    for (auto& f : callbacks) f();
  }
  // Layout may have moved boxes under a resting mouse.
  if (d->mouseInside && d->pressedPointer < 0) {
    PointerEvent e;
    e.phase = PointerPhase::Hover;
    e.position = lastPosition_;
    updateHover(e);
  }
}

HitTestResult UiRoot::hitTest(QPointF globalPosition) const {
  HitTestResult r;
  if (RenderBox* v = renderView()) v->hitTest(r, globalPosition);
  return r;
}

// Calls the boxes in path order, rewriting the event's local position for each. For a box offset
// by (200, 0), a global (240, 40) becomes (40, 40).
void UiRoot::dispatch(PointerEvent& e, const HitTestResult& path) {
  for (const auto& entry : path.path()) {
    e.transform = entry.globalToLocal;
    e.localPosition = entry.globalToLocal.map(e.position);
    entry.target->handleEvent(e);
  }
}

void UiRoot::capturePointer(int pointer, PointerCapture capture) {
  d->captures[pointer] = std::move(capture);
}

void UiRoot::pointerEvent(const grivvet::PointerEvent& in) {
  flushBuildAndLayout();
  GestureArena::setCurrent(&d->arena);
  PointerEvent e;
  e.position = in.position;
  // Must be taken before lastPosition_ is overwritten: a move from (20, 270) to (40, 270) gives
  // (20, 0).
  e.delta = in.position - lastPosition_;
  e.timeUs = timers().nowMicros();
  lastPosition_ = in.position;
  using K = grivvet::PointerEvent::Kind;
  auto routeToPath = [&](int pointer) {
    auto it = d->paths.find(pointer);
    if (it == d->paths.end()) return;
    // Copied because a handler may re-enter pointerEvent() and erase this map entry during the
    // loop.
    const auto entries = it->second;
    for (const auto& pe : entries) {
      if (auto h = pe.box.lock(); h && *h) {
        e.transform = pe.transform;
        e.localPosition = pe.transform.map(e.position);
        (*h)->handleEvent(e);
      }
    }
  };
  auto toCapture = [&](int pointer) {
    auto it = d->captures.find(pointer);
    if (it == d->captures.end()) return;
    // Copied so that the callback can replace its own capture through capturePointer() without
    // destroying the function that is running.
    auto fn = it->second;
    fn(e);
  };
  switch (in.kind) {
    case K::Down: {
      if (d->pressedPointer >= 0) break;  // a second button while pressed: ignored
      d->mouseInside = true;
      e.phase = PointerPhase::Down;
      e.pointer = ++pointerCounter_;
      d->pressedPointer = e.pointer;
      const HitTestResult path = hitTest(e.position);
      d->paths[e.pointer] = keep(path);
      dispatch(e, path);
      // Closed after dispatch, so handlers called with the down can still enter the arena for this
      // pointer.
      d->arena.close(e.pointer);
      break;
    }
    case K::Move: {
      d->mouseInside = true;
      if (d->pressedPointer >= 0) {
        e.phase = PointerPhase::Move;
        e.pointer = d->pressedPointer;
        // While pressed, the move follows the path recorded at the down, not the boxes now under
        // the mouse, so a drag keeps its source when the pointer leaves it.
        d->arena.route(e);
        routeToPath(e.pointer);
        toCapture(e.pointer);
        updateHover(e);
      } else {
        e.phase = PointerPhase::Hover;
        const HitTestResult path = hitTest(e.position);
        dispatch(e, path);
        updateHover(e, &path);
      }
      break;
    }
    case K::Up:
    case K::Cancel: {
      if (d->pressedPointer < 0) break;
      e.phase = in.kind == K::Up ? PointerPhase::Up : PointerPhase::Cancel;
      e.pointer = d->pressedPointer;
      // Cleared before the handlers run; the id lives on in e.pointer for the calls below.
      d->pressedPointer = -1;
      d->arena.route(e);
      routeToPath(e.pointer);
      // The sweep waits until the arena and the path have seen the up, so a gesture can still be
      // decided by the release itself.
      d->arena.sweep(e.pointer);
      toCapture(e.pointer);
      d->captures.erase(e.pointer);
      d->paths.erase(e.pointer);
      updateHover(e);
      break;
    }
    case K::Enter:
      d->mouseInside = true;
      break;
    case K::Leave: {
      // A press in progress stays as it is, so a drag can go on outside the window.
      d->mouseInside = false;
      for (auto& w : d->hovered) {
        if (auto h = w.lock(); h && *h) (*h)->hoverChanged(false, e);
      }
      d->hovered.clear();
      break;
    }
  }
  GestureArena::setCurrent(nullptr);
}

// Sends hover changes for the difference between two hit tests. With A and B before and B and C
// now, A gets false, C gets true and B hears nothing. Callers that have already hit-tested this
// position pass the result to save a second test.
void UiRoot::updateHover(const PointerEvent& e, const HitTestResult* known) {
  HitTestResult local;
  if (!known) {
    local = hitTest(e.position);
    known = &local;
  }
  std::vector<std::weak_ptr<RenderBox*>> now;
  std::optional<MouseCursor> cursor;
  for (const auto& entry : known->path()) {
    // The first box on the path that names a cursor decides it; Basic is used when none does.
    if (!cursor) cursor = entry.target->cursor();
    if (entry.target->tracksHover()) now.push_back(entry.target->handle());
  }
  auto contains = [](const std::vector<std::weak_ptr<RenderBox*>>& v, RenderBox* b) {
    return std::any_of(v.begin(), v.end(), [b](const auto& w) {
      auto h = w.lock();
      return h && *h == b;
    });
  };
  const auto before = d->hovered;
  // Stored before the callbacks, so a nested call compares against the new set and does not report
  // the same change twice.
  d->hovered = now;
  for (const auto& w : before) {
    auto h = w.lock();
    if (h && *h && !contains(now, *h)) (*h)->hoverChanged(false, e);
  }
  for (const auto& w : now) {
    auto h = w.lock();
    if (h && *h && !contains(before, *h)) (*h)->hoverChanged(true, e);
  }
  if (host_) host_->setCursor(toQt(cursor.value_or(MouseCursor::Basic)));
}

void UiRoot::wheelEvent(const grivvet::WheelEvent& in) {
  flushBuildAndLayout();
  // Pixel deltas win when present. Otherwise one wheel notch of 120 angle units becomes 40 pixels,
  // so a notch down ends as +40 after the sign flip.
  QPointF delta = in.pixelDelta.isNull() ? in.angleDelta / 120.0 * 40.0 : in.pixelDelta;
  // Wheel down (negative angle) moves content up: a positive scroll offset change.
  delta = -delta;
  const HitTestResult path = hitTest(in.position);
  // A box that returns false lets the next one on the path try the scroll.
  for (const auto& entry : path.path()) {
    if (entry.target->handleScroll(delta)) break;
  }
}

int UiRoot::addKeyHandler(KeyHandler handler) {
  const int id = d->nextKeyHandler++;
  d->keyHandlers[id] = std::move(handler);
  return id;
}

void UiRoot::removeKeyHandler(int id) {
  d->keyHandlers.erase(id);
}

void UiRoot::setFocus(FocusNode* node) {
  if (focused_ == node) return;
  FocusNode* old = focused_;
  // Updated before the callbacks, so they see the new focus; the old node is told before the new
  // one.
  focused_ = node;
  if (node) node->root_ = this;
  if (old && old->onFocusChange) old->onFocusChange(false);
  if (node && node->onFocusChange) node->onFocusChange(true);
}

// The focused node gets the key first, then the handlers from newest to oldest, as ids grow with
// registration. The first to return Handled ends the search.
void UiRoot::keyEvent(const grivvet::KeyEvent& event) {
  if (focused_ && focused_->onKey && focused_->onKey(event) == KeyResult::Handled) return;
  std::vector<int> ids;
  for (const auto& [id, h] : d->keyHandlers) ids.push_back(id);
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    // Looked up again because an earlier handler may have removed this one; handlers added
    // meanwhile are not in ids and miss this event.
    auto found = d->keyHandlers.find(*it);
    if (found == d->keyHandlers.end()) continue;
    // The copy keeps the function alive if the handler removes itself while running.
    auto handler = found->second;
    if (handler(event) == KeyResult::Handled) return;
  }
}

void UiRoot::focusChanged(bool focused) {
  windowFocused_ = focused;
}

FocusNode::~FocusNode() {
  // Clears the root's pointer before it dangles. The node's members still exist in the destructor
  // body, so onFocusChange(false) can run.
  if (root_ && root_->focusedNode() == this) root_->setFocus(nullptr);
}

}  // namespace grivvet::ui
