#pragma once
// Scrolling: a controller (offset, extents, jump, animate, listeners), a clipped scroll view that
// scrolls with the wheel and by dragging, lazy lists and grids that build only the visible
// children, a horizontal pager, and the pixel scrollbar (shown while scrolling, fading out).

#include "grivvet/ui/animation.h"
#include "grivvet/ui/future.h"

namespace grivvet::ui {

class RenderViewport;

class ScrollController : public ChangeNotifier {
 public:
  explicit ScrollController(double initialOffset = 0) : offset_(initialOffset) {}
  ~ScrollController() override;
  double offset() const { return offset_; }
  bool hasClients() const { return viewport_ != nullptr; }
  double minScrollExtent() const { return 0; }
  double maxScrollExtent() const { return maxExtent_; }
  double viewportDimension() const { return viewportDimension_; }
  // Jumps (clamped to the extents) and notifies.
  void jumpTo(double offset);
  // Scrolls over `seconds` with `curve` on the frame clock; the future completes at the end.
  Future<bool> animateTo(double offset, double seconds, Curve curve = Curves::easeInOut);
  bool isScrollingNow() const { return animation_ != nullptr || dragging_; }

  // Used by the viewport.
  void attach(RenderViewport* v, FrameClock* clock);
  void detach(RenderViewport* v);
  void setMetrics(double viewportDimension, double maxExtent);
  void setDragging(bool d) { dragging_ = d; }

 private:
  double offset_;
  double maxExtent_ = 0;
  double viewportDimension_ = 0;
  RenderViewport* viewport_ = nullptr;
  FrameClock* clock_ = nullptr;
  std::unique_ptr<AnimationController> animation_;
  std::unique_ptr<Completer<bool>> animationDone_;
  bool dragging_ = false;
};

// Look of the scrollbar thumb.
struct ScrollbarStyle {
  bool visible = true;
  double thickness = 8;
  QColor color = QColor(0x8B, 0x73, 0x55);
  double mainAxisMargin = 2;
  double fadeDelay = 0.8;     // seconds after the last scroll
  double fadeDuration = 0.3;  // seconds to fade out
};

// The scrollbar look for every scroll view below it that does not set its own (app-wide).
class ScrollConfiguration final : public InheritedWidget {
 public:
  ScrollConfiguration(ScrollbarStyle style, WidgetPtr child)
      : InheritedWidget({}, std::move(child)), style(style) {}
  static WidgetPtr make(ScrollbarStyle style, WidgetPtr child) {
    return std::make_shared<ScrollConfiguration>(style, std::move(child));
  }
  static ScrollbarStyle of(BuildContext& context);
  bool updateShouldNotify(const InheritedWidget&) const override { return true; }
  ScrollbarStyle style;
};

class ScrollView final : public StatefulWidget {
 public:
  struct Args {
    Axis axis = Axis::Vertical;
    ScrollController* controller = nullptr;
    EdgeInsets padding;
    bool dragScrolls = true;
    // As long as its content along the axis (up to the space given) instead of all the space.
    bool shrinkWrap = false;
    std::optional<ScrollbarStyle> scrollbar;  // default: the ScrollConfiguration's
    WidgetPtr child;
    Key key;
  };
  explicit ScrollView(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<ScrollView>(std::move(a)); }
  std::shared_ptr<State> createState() const override;
  Args args;
};

// A list that builds only the items in view: every item is `itemExtent` long.
class LazyList final : public StatefulWidget {
 public:
  struct Args {
    Axis axis = Axis::Vertical;
    int itemCount = 0;
    double itemExtent = 50;
    std::function<WidgetPtr(BuildContext&, int index)> itemBuilder;
    std::function<Key(int index)> itemKey;  // default: the index
    ScrollController* controller = nullptr;
    EdgeInsets padding;
    std::optional<ScrollbarStyle> scrollbar;  // default: the ScrollConfiguration's
    Key key;
  };
  explicit LazyList(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<LazyList>(std::move(a)); }
  std::shared_ptr<State> createState() const override;
  Args args;
};

// A vertically scrolling grid with a fixed column count that builds only the rows in view.
class LazyGrid final : public StatefulWidget {
 public:
  struct Args {
    int crossAxisCount = 4;
    double mainAxisSpacing = 0, crossAxisSpacing = 0, childAspectRatio = 1;
    EdgeInsets padding;
    int itemCount = 0;
    std::function<WidgetPtr(BuildContext&, int index)> itemBuilder;
    std::function<Key(int index)> itemKey;
    ScrollController* controller = nullptr;
    std::optional<ScrollbarStyle> scrollbar;  // default: the ScrollConfiguration's
    Key key;
  };
  explicit LazyGrid(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<LazyGrid>(std::move(a)); }
  std::shared_ptr<State> createState() const override;
  Args args;
};

// Pages side by side, one viewport wide; a drag or animateToPage moves between them.
class PageController : public ScrollController {
 public:
  int page() const;
  Future<bool> animateToPage(int page, double seconds = 0.3, Curve curve = Curves::easeInOut);
  void jumpToPage(int page);
};

class PageView final : public StatefulWidget {
 public:
  struct Args {
    PageController* controller = nullptr;
    int itemCount = 0;
    std::function<WidgetPtr(BuildContext&, int index)> itemBuilder;
    std::function<void(int)> onPageChanged;
    Key key;
  };
  explicit PageView(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<PageView>(std::move(a)); }
  std::shared_ptr<State> createState() const override;
  Args args;
};

// The render box of scroll views: lays its child out unbounded along the axis, clips, offsets.
class RenderViewport final : public RenderBox {
 public:
  ~RenderViewport() override;
  Axis axis = Axis::Vertical;
  void setController(ScrollController* c, FrameClock* clock);
  ScrollController* controller() const { return controller_; }
  bool dragScrolls = true;
  bool shrinkWrap = false;
  void paint(PaintContext& context, QPointF offset) override;
  void applyPaintTransform(const RenderBox& child, QTransform& t) const override;
  bool hitTestChildren(HitTestResult& result, QPointF position) override;
  // The whole viewport takes the wheel and drags, also over the gaps its content leaves (a list
  // of texts would otherwise scroll only where a button or a slider happens to be).
  bool hitTestSelf(QPointF) const override { return true; }
  bool handleScroll(QPointF delta) override;
  void handleEvent(const PointerEvent& e) override;

 protected:
  void performLayout() override;

 private:
  QPointF scrollOffset() const;
  ScrollController* controller_ = nullptr;
  ListenerId sub_ = 0;
  std::shared_ptr<class DragRecognizer> drag_;
};

}  // namespace grivvet::ui
