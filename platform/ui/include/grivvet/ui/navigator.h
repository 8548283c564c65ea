#pragma once
// Overlays and the page stack. An Overlay stacks entries (pages, dialogs, tooltips, drag
// feedback); a Navigator keeps routes on its overlay: push returns a Future completed when that
// route is popped in any way. Escape pops the top route of the newest navigator unless the route
// vetoes. Dialogs with barriers and results, alerts and snack bars build on these.

#include "grivvet/ui/animation.h"
#include "grivvet/ui/future.h"

#include <any>
#include <list>

namespace grivvet::ui {

class OverlayState;
class NavigatorState;

// One layer of an overlay; rebuild it with markNeedsBuild(), take it out with remove().
class OverlayEntry : public std::enable_shared_from_this<OverlayEntry> {
 public:
  explicit OverlayEntry(WidgetBuilder builder, bool opaque = false)
      : builder(std::move(builder)), opaque(opaque) {}
  WidgetBuilder builder;
  bool opaque;
  void remove();
  void markNeedsBuild();
  bool mounted() const { return overlay_ != nullptr; }

 private:
  friend class OverlayState;
  OverlayState* overlay_ = nullptr;
  int serial_ = 0;
  int revision_ = 0;
};

class Overlay final : public StatefulWidget {
 public:
  explicit Overlay(std::vector<std::shared_ptr<OverlayEntry>> initial = {}, Key key = {})
      : StatefulWidget(std::move(key)), initialEntries(std::move(initial)) {}
  static WidgetPtr make(std::vector<std::shared_ptr<OverlayEntry>> initial = {}) {
    return std::make_shared<Overlay>(std::move(initial));
  }
  // The nearest overlay (or the root one).
  static OverlayState& of(BuildContext& context, bool root = false);
  std::shared_ptr<State> createState() const override;
  std::vector<std::shared_ptr<OverlayEntry>> initialEntries;
};

class OverlayState final : public StateOf<Overlay> {
 public:
  void initState() override;
  void dispose() override;
  WidgetPtr build(BuildContext& context) override;
  // Above everything, or just above `below` when given.
  void insert(std::shared_ptr<OverlayEntry> entry, const OverlayEntry* below = nullptr);
  void remove(OverlayEntry* entry);
  void rebuildEntry(OverlayEntry* entry);
  const std::vector<std::shared_ptr<OverlayEntry>>& entries() const { return entries_; }

 private:
  std::vector<std::shared_ptr<OverlayEntry>> entries_;
  int nextSerial_ = 1;
};

// A screen or popup on a navigator, with its own transition animation.
class Route : public std::enable_shared_from_this<Route> {
 public:
  virtual ~Route();
  Future<std::any> popped() const { return completer_.future(); }
  bool isActive() const { return navigator_ != nullptr && !popping_; }
  bool isCurrent() const;
  bool isFirst() const;
  NavigatorState* navigator() const { return navigator_; }
  Animation* animation() const { return controller_.get(); }
  // Escape and maybePop ask this; false keeps the route (dialogs that must be answered).
  std::function<bool()> onWillPop;
  virtual bool opaque() const { return true; }
  std::string name;

 protected:
  friend class NavigatorState;
  virtual std::vector<std::shared_ptr<OverlayEntry>> createEntries() = 0;
  virtual double transitionDuration() const { return 0.3; }
  virtual double reverseTransitionDuration() const { return transitionDuration(); }
  // Pop-time work (default: play the reverse transition, then the entries go).
  virtual void didPop();
  std::unique_ptr<AnimationController> controller_;
  std::vector<std::shared_ptr<OverlayEntry>> entries_;
  NavigatorState* navigator_ = nullptr;
  Completer<std::any> completer_;
  bool popping_ = false;
};

enum class PageTransition { None, Fade, SlideFromLeft, SlideFromRight, SlideFromBottom };

// A full page: opaque (hides the pages below) or not (the page below shows through).
class PageRoute : public Route {
 public:
  struct Args {
    WidgetBuilder builder;
    bool opaque = true;
    PageTransition transition = PageTransition::Fade;
    double duration = 0.3;
    std::optional<double> reverseDuration;
    Curve curve = Curve();
    bool fadeWhileSliding = true;
    std::string name;
  };
  explicit PageRoute(Args a) : args_(std::move(a)) { name = args_.name; }
  static std::shared_ptr<PageRoute> make(Args a) {
    return std::make_shared<PageRoute>(std::move(a));
  }
  bool opaque() const override { return args_.opaque; }

 protected:
  std::vector<std::shared_ptr<OverlayEntry>> createEntries() override;
  double transitionDuration() const override { return args_.duration; }
  double reverseTransitionDuration() const override {
    return args_.reverseDuration.value_or(args_.duration);
  }
  Args args_;
  std::unique_ptr<CurvedAnimation> curved_;
};

// A modal popup: a barrier (colour, tap-to-dismiss) under content, both fading in.
class DialogRoute : public Route {
 public:
  using TransitionBuilder = std::function<WidgetPtr(BuildContext&, Animation&, WidgetPtr child)>;
  struct Args {
    WidgetBuilder builder;
    QColor barrierColor = QColor(0, 0, 0, 0x8A);
    bool barrierDismissible = true;
    QString barrierLabel;
    double duration = 0.15;
    std::optional<double> reverseDuration;
    TransitionBuilder transitionBuilder;  // default: fade
    // Take the content away at once on close while the barrier fades.
    bool removeContentOnClose = false;
  };
  explicit DialogRoute(Args a) : args_(std::move(a)) {}
  bool opaque() const override { return false; }
  const Args& args() const { return args_; }

 protected:
  std::vector<std::shared_ptr<OverlayEntry>> createEntries() override;
  double transitionDuration() const override { return args_.duration; }
  double reverseTransitionDuration() const override {
    return args_.reverseDuration.value_or(args_.duration);
  }
  void didPop() override;
  Args args_;
  bool contentGone_ = false;
};

class Navigator final : public StatefulWidget {
 public:
  struct Args {
    std::shared_ptr<Route> initialRoute;
    Key key;
  };
  explicit Navigator(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<Navigator>(std::move(a)); }
  static NavigatorState& of(BuildContext& context, bool rootNavigator = false);
  static NavigatorState* maybeOf(BuildContext& context, bool rootNavigator = false);
  std::shared_ptr<State> createState() const override;
  Args args;
};

class NavigatorState final : public StateOf<Navigator> {
 public:
  void initState() override;
  void dispose() override;
  WidgetPtr build(BuildContext& context) override;

  Future<std::any> push(std::shared_ptr<Route> route);
  // Replaces the top route; the old one completes with `result`.
  Future<std::any> pushReplacement(std::shared_ptr<Route> route, std::any result = {});
  // Pushes, then removes every route below it for which keep() is false (all when keep is null).
  Future<std::any> pushAndRemoveUntil(std::shared_ptr<Route> route,
                                      std::function<bool(const Route&)> keep = {});
  void pop(std::any result = {});
  // Pops while the top route does not satisfy keep (popUntil(first) with isFirst()).
  void popUntil(const std::function<bool(const Route&)>& keep);
  // Pops unless the top route is the only one or vetoes; true when it popped.
  bool maybePop(std::any result = {});
  bool canPop() const;
  void removeRoute(Route& route, std::any result = {});
  const std::vector<std::shared_ptr<Route>>& routes() const { return routes_; }
  OverlayState* overlay() const;

 private:
  friend class Route;
  void install(const std::shared_ptr<Route>& route, bool animate);
  // Starts hero flights between a lower and an upper route on the upper one's animation.
  void startFlights(Route* lower, Route* upper);
  void finishRemoval(Route* route);
  std::vector<std::shared_ptr<Route>> routes_;
  std::vector<std::shared_ptr<Route>> leaving_;
  GlobalKey overlayKey_;
  int keyHandler_ = 0;
};

// The route a widget is built in (null outside routes): for "is my page still the current one".
Route* routeOf(BuildContext& context);

// Flies between routes: when a route is pushed or popped with a transition, each Hero whose tag
// also shows in the route below flies from one place to the other (its child, over both routes,
// on the route's transition with an ease-in-out path) while both originals are hidden.
class Hero final : public StatefulWidget {
 public:
  struct Args {
    QString tag;
    WidgetPtr child;
    Key key;
  };
  explicit Hero(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<Hero>(std::move(a)); }
  std::shared_ptr<State> createState() const override;
  Args args;
};

// Shows a dialog on the root navigator; the future gets the value it is popped with.
struct DialogOptions {
  QColor barrierColor = QColor(0, 0, 0, 0x8A);
  bool barrierDismissible = true;
  QString barrierLabel;
  double duration = 0.15;
  DialogRoute::TransitionBuilder transitionBuilder;
  bool removeContentOnClose = false;
  bool useRootNavigator = true;
};
Future<std::any> showDialog(BuildContext& context, WidgetBuilder builder,
                            DialogOptions options = {});

// A plain alert: title, message and action buttons, centred in a padded panel.
struct AlertAction {
  QString label;
  std::function<void()> onPressed;
};
WidgetPtr AlertDialog(QString title, QString message, std::vector<AlertAction> actions);

// A rectangle of the target's box that followers draw relative to (overlays that stick to a
// widget).
class LayerLink {
 public:
  std::weak_ptr<RenderBox*> target;
  QTransform targetTransform() const;
  bool linked() const;
};
WidgetPtr CompositedTransformTarget(LayerLink& link, WidgetPtr child);
// Paints and hit-tests its child at the link target's position plus `offset`; hidden when the
// target is gone (or off-screen, when hideOffscreen).
WidgetPtr CompositedTransformFollower(LayerLink& link, QPointF offset, WidgetPtr child,
                                      bool hideOffscreen = true);

}  // namespace grivvet::ui
