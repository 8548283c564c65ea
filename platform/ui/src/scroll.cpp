/*
 * Scroll offsets live in a controller that clamps them, animates them and notifies listeners,
 * while a viewport render object clips its child and shifts it by that offset. Layout feeds the
 * viewport length and the scrollable extent back to the controller, and wheel, drag and animation
 * input all end up changing its offset. A change repaints the viewport, restarts the scrollbar
 * fade and makes the lazy list or grid pick its items again. The list and grid wrap a scroll view,
 * and the paged view wraps the list with items one viewport wide. Controllers passed in are held
 * as raw pointers, so they must outlive the widgets and render objects using them; without one,
 * the widget state uses its own.
 */
#include "grivvet/ui/scroll.h"

#include "core/frame_clock.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/ui_root.h"

#include <QPainter>

#include <cmath>

namespace grivvet::ui {

// ----- controller -------------------------------------------------------------------------------

ScrollController::~ScrollController() {
  if (animation_) animation_->dispose();
}

// Stops a running animation first, even when the offset turns out not to change, and completes
// that animation's future with false. animateTo() relies on this by jumping to the current offset.
// The target is clamped to 0..maxExtent_, and listeners are told only if the clamped value differs
// from the current one.
void ScrollController::jumpTo(double offset) {
  if (animation_) {
    animation_->dispose();
    animation_.reset();
    if (animationDone_) animationDone_->complete(false);
  }
  const double clamped = std::clamp(offset, 0.0, std::max(0.0, maxExtent_));
  if (clamped == offset_) return;
  offset_ = clamped;
  notifyListeners();
}

// The future yields true when the target is reached and false when jumpTo() or a newer animateTo()
// cuts the animation short. Without a clock, or with a duration of zero or less, the offset jumps
// at once and the future is already complete on return.
Future<bool> ScrollController::animateTo(double offset, double seconds, Curve curve) {
  auto done = std::make_unique<Completer<bool>>();
  // Taken now because done is moved into animationDone_ further down.
  Future<bool> f = done->future();
  if (!clock_ || seconds <= 0) {
    jumpTo(offset);
    done->complete(true);
    return f;
  }
  // Must come before animationDone_ is overwritten, so that the earlier caller's future is the one
  // completed with false.
  jumpTo(offset_);  // stops a running animation
  const double from = offset_;
  const double to = std::clamp(offset, 0.0, std::max(0.0, maxExtent_));
  animationDone_ = std::move(done);
  animation_ = std::make_unique<AnimationController>(*clock_, seconds);
  AnimationController* a = animation_.get();
  // Interpolates along the curve: from 100 to 300, a curve value of 0.5 gives 200. The lambda
  // holds the animation as a raw pointer because the animation owns the lambda, and an owning
  // pointer would form a cycle.
  a->addListener([this, a, from, to, curve] {
    const double v = from + (to - from) * curve.transform(a->value());
    if (v != offset_) {
      // Clamped again on every tick because setMetrics() can shrink the extent while the animation
      // runs, leaving the target beyond the new end.
      offset_ = std::clamp(v, 0.0, std::max(0.0, maxExtent_));
      notifyListeners();
    }
  });
  a->addStatusListener([this](AnimationStatus s) {
    if (s != AnimationStatus::Completed) return;
    if (animationDone_) animationDone_->complete(true);
    // Freed outside its own notification.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, a = std::shared_ptr<AnimationController>(std::move(animation_))] {},
        Qt::QueuedConnection);
    // animation_ is already empty at this point, so a listener that calls jumpTo() does not
    // complete the finished future a second time.
    notifyListeners();
  });
  a->forward(0);
  return f;
}

void ScrollController::attach(RenderViewport* v, FrameClock* clock) {
  viewport_ = v;
  clock_ = clock;
}

// Clears the pointer only if it still refers to this viewport. If another viewport has attached in
// the meantime, a late detach from the old one leaves the new link alone.
void ScrollController::detach(RenderViewport* v) {
  if (viewport_ == v) viewport_ = nullptr;
}

// Called from the viewport's layout. A negative extent, from content shorter than the viewport, is
// stored as 0, and an offset beyond the new end is pulled back to it. With offset 700, a maximum
// that drops to 500 moves the offset to 500.
void ScrollController::setMetrics(double viewportDimension, double maxExtent) {
  const bool changed = viewportDimension != viewportDimension_ || maxExtent != maxExtent_;
  viewportDimension_ = viewportDimension;
  maxExtent_ = std::max(0.0, maxExtent);
  if (offset_ > maxExtent_) offset_ = maxExtent_;
  if (changed) notifyListeners();
}

// ----- viewport ---------------------------------------------------------------------------------

RenderViewport::~RenderViewport() {
  if (drag_) drag_->dispose();
  if (controller_) {
    controller_->removeListener(sub_);
    controller_->detach(this);
  }
}

// Unsubscribes from the old controller before subscribing to the new one, since sub_ holds a
// single listener id. Passing the current controller again returns early, so ViewportWidget can
// call this on each update without forcing a layout.
void RenderViewport::setController(ScrollController* c, FrameClock* clock) {
  if (c == controller_) return;
  if (controller_) {
    controller_->removeListener(sub_);
    controller_->detach(this);
  }
  controller_ = c;
  if (controller_) {
    controller_->attach(this, clock);
    sub_ = controller_->addListener([this] { markNeedsPaint(); });
  }
  markNeedsLayout();
}

// Takes the largest allowed size when both axes are bounded, then lays out the child with no limit
// along the scroll axis to learn its full length. A 300 high viewport with a 1000 high child
// reports a scroll extent of 700.
void RenderViewport::performLayout() {
  const BoxConstraints& c = constraints();
  const bool vertical = axis == Axis::Vertical;
  setSize(c.biggest().isValid() && std::isfinite(c.maxWidth) && std::isfinite(c.maxHeight)
              ? c.biggest()
              : c.smallest());
  double content = 0;
  if (RenderBox* ch = child()) {
    ch->layout(vertical ? BoxConstraints{c.minWidth, c.maxWidth, 0, kInfinity}
                        : BoxConstraints{0, kInfinity, c.minHeight, c.maxHeight});
    content = vertical ? ch->size().height() : ch->size().width();
    if (!std::isfinite(c.maxWidth) || !std::isfinite(c.maxHeight)) {
      // Shrink-wrapped along an unbounded axis.
      setSize(c.constrain(ch->size()));
    } else if (shrinkWrap) {
      setSize(c.constrain(vertical ? QSizeF(size().width(), content)
                                   : QSizeF(content, size().height())));
    }
  }
  // Read after the shrink-wrap steps, because they may have changed the size and the extent
  // depends on the final one.
  const double viewport = vertical ? size().height() : size().width();
  if (controller_) controller_->setMetrics(viewport, content - viewport);
}

// Converts the scroll position into the child's paint offset, hence the minus sign: a vertical
// offset of 120 gives (0, -120). Painting, hit testing and the paint transform all use this, so
// they agree on where the child is.
QPointF RenderViewport::scrollOffset() const {
  const double o = controller_ ? controller_->offset() : 0;
  return axis == Axis::Vertical ? QPointF(0, -o) : QPointF(-o, 0);
}

void RenderViewport::paint(PaintContext& context, QPointF offset) {
  RenderBox* ch = child();
  if (!ch) return;
  QPainter& p = context.painter();
  p.save();
  // Intersecting keeps any clip set by an enclosing viewport in force, so nested scroll views do
  // not paint outside their parents.
  p.setClipRect(QRectF(offset, size()), Qt::IntersectClip);
  context.paintChild(*ch, offset + scrollOffset());
  p.restore();
}

void RenderViewport::applyPaintTransform(const RenderBox&, QTransform& t) const {
  const QPointF o = scrollOffset();
  t = t * QTransform::fromTranslate(o.x(), o.y());
}

bool RenderViewport::hitTestChildren(HitTestResult& result, QPointF position) {
  RenderBox* ch = child();
  if (!ch) return false;
  return result.addWithPaintOffset(scrollOffset(), position,
                                   [ch](HitTestResult& r, QPointF p) { return ch->hitTest(r, p); });
}

// Returns true only if the offset moved. With a maximum of 700, a delta of 40 at offset 690 moves
// to 700 and returns true; the same delta again returns false. A delta purely along the other axis
// also returns false.
bool RenderViewport::handleScroll(QPointF delta) {
  if (!controller_ || controller_->maxScrollExtent() <= 0) return false;
  const double d = axis == Axis::Vertical ? delta.y() : delta.x();
  if (d == 0) return false;
  const double before = controller_->offset();
  controller_->jumpTo(before + d);
  // At an end the wheel goes on to an outer scroll view.
  return controller_->offset() != before;
}

// Enters a drag recognizer into the gesture arena on pointer down. The recognizer is created on
// the first press and reused afterwards, with its callbacks checking controller_ at call time
// because the controller can be replaced or removed between presses.
void RenderViewport::handleEvent(const PointerEvent& e) {
  if (e.phase != PointerPhase::Down || !dragScrolls || !controller_) return;
  GestureArena* arena = GestureArena::current();
  if (!arena) return;
  if (!drag_) {
    drag_ = std::make_shared<DragRecognizer>(axis == Axis::Vertical ? DragAxis::Vertical
                                                                    : DragAxis::Horizontal);
    drag_->onStart = [this](const DragStartDetails&) {
      if (controller_) controller_->setDragging(true);
    };
    drag_->onUpdate = [this](const DragUpdateDetails& d) {
      // Subtracted so that the content follows the finger: dragging down by 20 lowers the offset
      // by 20 and reveals earlier content. Going through jumpTo() also stops a running animation
      // and keeps the offset in range.
      if (controller_) controller_->jumpTo(controller_->offset() - d.primaryDelta);
    };
    drag_->onEnd = [this](const DragEndDetails&) {
      if (controller_) {
        controller_->setDragging(false);
        // Ending a drag does not itself change the offset, so listeners are notified explicitly,
        // after the flag is cleared, to let them see the new state.
        controller_->notifyListeners();
      }
    };
  }
  drag_->globalToLocal = e.transform;
  arena->add(e.pointer, drag_);
  drag_->addPointer(e);
}

// Falls back to a default ScrollbarStyle when there is no ScrollConfiguration above the context.
ScrollbarStyle ScrollConfiguration::of(BuildContext& context) {
  const auto* c = context.dependOnInherited<ScrollConfiguration>();
  return c ? c->style : ScrollbarStyle{};
}

// ----- scroll view ------------------------------------------------------------------------------

namespace {

// Carries the scroll settings from the widget tree to RenderViewport. The render object is created
// bare and all its settings are copied in updateRenderObject(), so a new setting has to be added
// there too.
class ViewportWidget final : public SingleChildRenderObjectWidget {
 public:
  ViewportWidget(Axis axis, ScrollController* c, bool drag, bool shrinkWrap, WidgetPtr child)
      : SingleChildRenderObjectWidget({}, std::move(child)),
        axis(axis),
        controller(c),
        drag(drag),
        shrinkWrap(shrinkWrap) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderViewport>();
  }
  void updateRenderObject(BuildContext& context, RenderBox& b) const override {
    auto& v = static_cast<RenderViewport&>(b);
    // Axis and shrinkWrap affect the size, so they request layout when they change; dragScrolls is
    // only read on pointer down and needs none.
    if (v.axis != axis) {
      v.axis = axis;
      v.markNeedsLayout();
    }
    v.dragScrolls = drag;
    if (v.shrinkWrap != shrinkWrap) {
      v.shrinkWrap = shrinkWrap;
      v.markNeedsLayout();
    }
    v.setController(controller, &UiRoot::of(context).clock());
  }
  Axis axis;
  ScrollController* controller;
  bool drag;
  bool shrinkWrap;
};

// Paints the thumb from the controller's metrics; fades it out after scrolling stops.
class ScrollbarPainter final : public CustomPainter {
 public:
  ScrollbarPainter(ScrollController* c, Axis axis, ScrollbarStyle style, double opacity)
      : c_(c), axis_(axis), style_(style), opacity_(opacity) {}
  void paint(QPainter& p, QSizeF size) override {
    if (!style_.visible || opacity_ <= 0 || c_->maxScrollExtent() <= 0) return;
    const bool vertical = axis_ == Axis::Vertical;
    const double track = (vertical ? size.height() : size.width()) - 2 * style_.mainAxisMargin;
    const double content = c_->maxScrollExtent() + c_->viewportDimension();
    // Very long content would shrink the thumb to almost nothing, so it is never shorter than
    // twice its thickness.
    const double thumb = std::max(style_.thickness * 2, track * c_->viewportDimension() / content);
    // The thumb travels over the track minus its own length, so it ends exactly at the track's end
    // when the offset is at its maximum.
    const double pos =
        style_.mainAxisMargin + (track - thumb) * c_->offset() / c_->maxScrollExtent();
    QColor col = style_.color;
    col.setAlphaF(col.alphaF() * opacity_);
    const QRectF r = vertical
                         ? QRectF(size.width() - style_.thickness, pos, style_.thickness, thumb)
                         : QRectF(pos, size.height() - style_.thickness, thumb, style_.thickness);
    p.fillRect(r, col);
  }
  // The thumb is display only; pointer hits are not claimed here.
  bool hitTest(QPointF) const override { return false; }

 private:
  ScrollController* c_;
  Axis axis_;
  ScrollbarStyle style_;
  double opacity_;
};

// Builds the viewport with its scrollbar overlay and listens to the controller to restart the
// fade. The fade animation rebuilds this state on its ticks, and build() turns its progress into
// an opacity.
class ScrollViewState final : public StateOf<ScrollView> {
 public:
  void initState() override {
    fade_ = std::make_unique<AnimationController>(context(), 1.0);
    fade_->addListener([this] { setState(); });
    attach();
  }
  void didUpdateWidget(const StatefulWidget& old) override {
    if (static_cast<const ScrollView&>(old).args.controller != widget().args.controller) {
      // The subscription sits on the old controller, so that one is passed explicitly;
      // controller() already reads the new widget. The old controller must still be alive during
      // this call.
      detach(static_cast<const ScrollView&>(old).args.controller);
      attach();
    }
  }
  void dispose() override {
    detach(widget().args.controller);
    fade_->dispose();
  }
  ScrollController* controller() const {
    return widget().args.controller ? widget().args.controller : &own_;
  }

  WidgetPtr build(BuildContext& context) override {
    const auto& a = widget().args;
    // The argument of value_or is evaluated even when the widget has its own style, so the lookup
    // of the inherited configuration happens on every build.
    const ScrollbarStyle style = a.scrollbar.value_or(ScrollConfiguration::of(context));
    WidgetPtr content = a.child;
    if (a.padding.horizontal() > 0 || a.padding.vertical() > 0)
      content = Padding::make({.padding = a.padding, .child = content});
    WidgetPtr viewport = std::make_shared<ViewportWidget>(a.axis, controller(), a.dragScrolls,
                                                          a.shrinkWrap, content);
    if (!style.visible) return viewport;
    // Thumb opacity: full while scrolling and fadeDelay after, then fading out.
    const ScrollbarStyle& s = style;
    const double total = s.fadeDelay + s.fadeDuration;
    const double t = fade_->value() * total;
    double opacity = 0;
    if (fade_->isAnimating() || controller()->isScrollingNow()) {
      // With a delay of 0.6 and a fade of 0.4, an animation value of 0.8 means t is 0.8 and the
      // opacity is 1 - 0.2 / 0.4 = 0.5. A fade of 0 keeps t within the delay, so the division is
      // not reached.
      opacity = t <= s.fadeDelay ? 1.0 : std::max(0.0, 1.0 - (t - s.fadeDelay) / s.fadeDuration);
    }
    return CustomPaint::make(
        {.foregroundPainter = std::make_shared<ScrollbarPainter>(controller(), a.axis, s, opacity),
         .child = viewport});
  }

 private:
  void attach() {
    // Recorded before subscribing, so attaching to a controller that is already scrolled does not
    // show the thumb.
    lastOffset_ = controller()->offset();
    sub_ = controller()->addListener([this] {
      // Only scrolling shows the thumb, not a change of extents.
      if (controller()->offset() == lastOffset_) return;
      lastOffset_ = controller()->offset();
      const auto* conf = context().findInherited<ScrollConfiguration>();
      const ScrollbarStyle s =
          widget().args.scrollbar.value_or(conf ? conf->style : ScrollbarStyle{});
      if (!s.visible) return;
      // The style can change between scrolls, so the duration is set again here. Starting from 0
      // each time the offset changes keeps the thumb at full opacity while scrolling goes on.
      fade_->duration = s.fadeDelay + s.fadeDuration;
      fade_->forward(0);
    });
  }
  // A null argument stands for the state's own controller, matching the choice made in
  // controller().
  void detach(ScrollController* c) { (c ? c : &own_)->removeListener(sub_); }
  // Mutable because the const controller() hands out a non-const pointer to it.
  mutable ScrollController own_;
  double lastOffset_ = 0;
  std::unique_ptr<AnimationController> fade_;
  ListenerId sub_ = 0;
};

// Shared by the lazy list and grid: a scroll view whose content is a full-length stack holding
// only the items that intersect the viewport.
WidgetPtr lazyContent(ScrollController* controller, Axis axis, double totalExtent,
                      double viewportExtent,
                      std::function<WidgetList(double from, double to)> visible) {
  return ListenableBuilder::make(
      {.listenable = controller, .builder = [=](BuildContext&) {
         const double from = controller->offset();
         const double to = from + viewportExtent;
         WidgetPtr stack = Stack::make({.children = visible(from, to)});
         return axis == Axis::Vertical ? SizedBox::make({.height = totalExtent, .child = stack})
                                       : SizedBox::make({.width = totalExtent, .child = stack});
       }});
}

// Item positions follow from the index and a fixed extent, so the visible range is computed
// without laying out other items. Padding is worked into the positions and the total length
// instead of being passed to ScrollView.
class LazyListState final : public StateOf<LazyList> {
 public:
  WidgetPtr build(BuildContext&) override {
    const auto& a = widget().args;
    ScrollController* c = a.controller ? a.controller : &own_;
    const bool vertical = a.axis == Axis::Vertical;
    const double lead = vertical ? a.padding.top : a.padding.left;
    const double total =
        a.itemCount * a.itemExtent + (vertical ? a.padding.vertical() : a.padding.horizontal());
    auto builder = a.itemBuilder;
    auto keyFor = a.itemKey;
    const int count = a.itemCount;
    const double extent = a.itemExtent;
    const EdgeInsets pad = a.padding;
    // Captures by value, which copies the widget's arguments even though a is a reference, so the
    // nested callbacks can run after build() has returned.
    return LayoutBuilder::make([=](BuildContext&, const BoxConstraints& cons) {
      const double viewportExtent = vertical ? cons.maxHeight : cons.maxWidth;
      WidgetPtr content =
          lazyContent(c, a.axis, total, viewportExtent, [=](double from, double to) {
            WidgetList kids;
            if (extent <= 0) return kids;
            // With a lead of 10, an extent of 50 and a range of 100 to 400, first is floor(90 /
            // 50) = 1 and last is floor(390 / 50) = 7. An offset inside the leading padding gives
            // a negative index, which is raised to 0.
            const int first = std::max(0, int(std::floor((from - lead) / extent)));
            // The small subtraction leaves out an item that starts exactly at the viewport's end:
            // with no lead, an extent of 50 and an end at 300, last is 5 and not 6. An empty list
            // gives -1, so the loop does not run.
            const int last = std::min(count - 1, int(std::floor((to - lead - 1e-9) / extent)));
            for (int i = first; i <= last; ++i) {
              WidgetPtr item =
                  Builder::make([builder, i](BuildContext& ctx) { return builder(ctx, i); });
              // Without itemKey the index serves as the key, so after an insertion the same key
              // names a different item.
              const Key k = keyFor ? keyFor(i) : Key(i);
              const double at = lead + i * extent;
              kids.push_back(vertical ? Positioned::make({.left = pad.left,
                                                          .top = at,
                                                          .right = pad.right,
                                                          .height = extent,
                                                          .child = KeyedSubtree::make(k, item),
                                                          .key = k})
                                      : Positioned::make({.left = at,
                                                          .top = pad.top,
                                                          .bottom = pad.bottom,
                                                          .width = extent,
                                                          .child = KeyedSubtree::make(k, item),
                                                          .key = k}));
            }
            return kids;
          });
      return ScrollView::make(
          {.axis = a.axis, .controller = c, .scrollbar = a.scrollbar, .child = content});
    });
  }

 private:
  ScrollController own_;
};

// Works like the list but by rows, with cell sizes derived from the available width. For a width
// of 340, horizontal padding of 20, spacing of 10 and 3 columns, a cell is (340 - 20 - 20) / 3 =
// 100 wide; an aspect ratio of 2 makes it 50 high.
class LazyGridState final : public StateOf<LazyGrid> {
 public:
  WidgetPtr build(BuildContext&) override {
    const auto a = widget().args;
    ScrollController* c = a.controller ? a.controller : &own_;
    return LayoutBuilder::make([a, c](BuildContext&, const BoxConstraints& cons) {
      const int n = std::max(1, a.crossAxisCount);
      const double width = cons.maxWidth;
      const double cellW =
          std::max(0.0, (width - a.padding.horizontal() - a.crossAxisSpacing * (n - 1)) / n);
      // A ratio of zero or less gives square cells and avoids dividing by zero.
      const double cellH = a.childAspectRatio > 0 ? cellW / a.childAspectRatio : cellW;
      // Rounds up so that a partly filled last row counts: 10 items in 3 columns make 4 rows.
      const int rows = (a.itemCount + n - 1) / n;
      // Distance from one row's top to the next. The total length has one gap fewer than rows, and
      // the max() there keeps an empty grid from subtracting a gap.
      const double stride = cellH + a.mainAxisSpacing;
      const double total =
          a.padding.vertical() + rows * cellH + std::max(0, rows - 1) * a.mainAxisSpacing;
      WidgetPtr content =
          lazyContent(c, Axis::Vertical, total, cons.maxHeight, [=](double from, double to) {
            WidgetList kids;
            if (stride <= 0) return kids;
            const int firstRow = std::max(0, int(std::floor((from - a.padding.top) / stride)));
            const int lastRow =
                std::min(rows - 1, int(std::floor((to - a.padding.top - 1e-9) / stride)));
            for (int r = firstRow; r <= lastRow; ++r) {
              for (int col = 0; col < n; ++col) {
                const int i = r * n + col;
                // The last row may be incomplete; with 10 items in 3 columns it holds only index
                // 9.
                if (i >= a.itemCount) break;
                auto builder = a.itemBuilder;
                const Key k = a.itemKey ? a.itemKey(i) : Key(i);
                kids.push_back(Positioned::make(
                    {.left = a.padding.left + col * (cellW + a.crossAxisSpacing),
                     .top = a.padding.top + r * stride,
                     .width = cellW,
                     .height = cellH,
                     .child = KeyedSubtree::make(k, Builder::make([builder, i](BuildContext& ctx) {
                                                   return builder(ctx, i);
                                                 })),
                     .key = k}));
              }
            }
            return kids;
          });
      return ScrollView::make({.controller = c, .scrollbar = a.scrollbar, .child = content});
    });
  }

 private:
  ScrollController own_;
};

// Shows a horizontal list whose items are as wide as the viewport, reports page changes from
// controller notifications and snaps to a page when the pointer is released.
class PageViewState final : public StateOf<PageView> {
 public:
  void initState() override {
    sub_ = controller()->addListener([this] {
      const int p = controller()->page();
      // Notifications arrive for every offset change, so the callback runs only when the rounded
      // page differs from the last one. That happens as soon as the offset passes halfway, not
      // when the snap finishes.
      if (p != page_) {
        page_ = p;
        if (widget().args.onPageChanged) widget().args.onPageChanged(p);
      }
    });
  }
  void dispose() override { controller()->removeListener(sub_); }
  PageController* controller() const {
    return widget().args.controller ? widget().args.controller : &own_;
  }
  WidgetPtr build(BuildContext&) override {
    const auto a = widget().args;
    PageController* c = controller();
    return LayoutBuilder::make([a, c](BuildContext&, const BoxConstraints& cons) {
      const double w = cons.maxWidth;
      // Snap to the nearest page when a drag ends.
      return Listener::make(
          {.onPointerUp =
               [c, w](const PointerEvent&) {
                 // With pages 400 wide, releasing at offset 610 gives 1.525, which rounds to page
                 // 2 and animates to 800. The width check avoids a division by zero.
                 if (w > 0) c->animateToPage(int(std::lround(c->offset() / w)), 0.3);
               },
           .child = LazyList::make({.axis = Axis::Horizontal,
                                    .itemCount = a.itemCount,
                                    .itemExtent = w,
                                    .itemBuilder = a.itemBuilder,
                                    .controller = c,
                                    .scrollbar = ScrollbarStyle{.visible = false}})});
    });
  }

 private:
  mutable PageController own_;
  ListenerId sub_ = 0;
  int page_ = 0;
};

}  // namespace

std::shared_ptr<State> ScrollView::createState() const {
  return std::make_shared<ScrollViewState>();
}
std::shared_ptr<State> LazyList::createState() const {
  return std::make_shared<LazyListState>();
}
std::shared_ptr<State> LazyGrid::createState() const {
  return std::make_shared<LazyGridState>();
}
std::shared_ptr<State> PageView::createState() const {
  return std::make_shared<PageViewState>();
}

// Rounds to the nearest page, with the exact midpoint counting as the later one. A viewport
// without width yields page 0.
int PageController::page() const {
  const double w = viewportDimension();
  return w > 0 ? int(std::lround(offset() / w)) : 0;
}

// The page is turned into an offset with the current viewport length, and animateTo() clamps it,
// so a page past the end stops at the last reachable offset. While the viewport length is 0, every
// page maps to offset 0.
Future<bool> PageController::animateToPage(int page, double seconds, Curve curve) {
  return animateTo(page * viewportDimension(), seconds, curve);
}

void PageController::jumpToPage(int page) {
  jumpTo(page * viewportDimension());
}

}  // namespace grivvet::ui
