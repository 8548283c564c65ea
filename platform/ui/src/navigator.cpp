/*
 * Keeps a stack of routes and shows them as entries of an overlay, which hides those below an
 * opaque one. push gives a route its own animation controller and entries; pop reverses that
 * controller, whose status callback removes the entries when the exit ends. Until then leaving_
 * holds the popped route, because entries and callbacks keep raw pointers into it. Heroes with the
 * same tag on two routes fly between their places as the upper route comes or goes. The layer
 * links are separate: they draw a child at another box's position.
 */
#include "grivvet/ui/navigator.h"

#include "grivvet/ui/gestures.h"
#include "grivvet/ui/ui_root.h"

#include <QPainter>

#include <map>

namespace grivvet::ui {

// ----- overlay ----------------------------------------------------------------------------------

namespace {

// Carries the entry's revision at build time. The state compares it with the revision it last
// built, which is how markNeedsBuild on one entry reaches that entry alone.
class EntryHost final : public StatefulWidget {
 public:
  EntryHost(std::shared_ptr<OverlayEntry> entry, int revision)
      : entry(std::move(entry)), revision(revision) {}
  std::shared_ptr<State> createState() const override;
  std::shared_ptr<OverlayEntry> entry;
  int revision;
};

class EntryHostState final : public StateOf<EntryHost> {
 public:
  // The builder may have read inherited values through the context, so the kept widgets are stale
  // once a dependency changes.
  void didChangeDependencies() override { built_.reset(); }
  // The overlay rebuilds every entry when one of them asks (a drag feedback moving each frame):
  // the others hand back the same widgets, so their pages are neither rebuilt nor laid out again.
  WidgetPtr build(BuildContext& context) override {
    const auto& w = widget();
    if (!built_ || builtEntry_ != w.entry.get() || builtRevision_ != w.revision) {
      built_ = w.entry->builder ? w.entry->builder(context) : SizedBox::shrink();
      builtEntry_ = w.entry.get();
      builtRevision_ = w.revision;
    }
    return built_;
  }

 private:
  WidgetPtr built_;
  const OverlayEntry* builtEntry_ = nullptr;
  int builtRevision_ = 0;
};

std::shared_ptr<State> EntryHost::createState() const {
  return std::make_shared<EntryHostState>();
}

}  // namespace

// Does nothing once the entry has left its overlay, so a second call has no effect. The overlay
// may hold the last reference, so the entry can be gone when this returns.
void OverlayEntry::remove() {
  if (overlay_) overlay_->remove(this);
}

void OverlayEntry::markNeedsBuild() {
  if (overlay_) overlay_->rebuildEntry(this);
}

std::shared_ptr<State> Overlay::createState() const {
  return std::make_shared<OverlayState>();
}

// With root set the outermost overlay is taken, otherwise the nearest one above the context.
OverlayState& Overlay::of(BuildContext& context, bool root) {
  OverlayState* s = root ? context.findRootAncestorState<OverlayState>()
                         : context.findAncestorState<OverlayState>();
  if (!s) throw std::logic_error("no Overlay above this widget");
  return *s;
}

void OverlayState::initState() {
  for (const auto& e : widget().initialEntries) insert(e);
}

void OverlayState::dispose() {
  // Entries can outlive the overlay through other owners. Clearing the back pointer turns their
  // later remove and markNeedsBuild calls into no-ops.
  for (auto& e : entries_) e->overlay_ = nullptr;
  entries_.clear();
}

// The list runs from bottom to top. Inserting X with below = B into [A, B] gives [A, X, B].
// Without below, or when it is not in the list, the entry goes on top.
void OverlayState::insert(std::shared_ptr<OverlayEntry> entry, const OverlayEntry* below) {
  entry->overlay_ = this;
  // A new serial for each insertion gives the entry a new key in build, so an entry that is
  // removed and inserted again starts with fresh state.
  entry->serial_ = nextSerial_++;
  auto at = entries_.end();
  if (below) {
    at = std::find_if(entries_.begin(), entries_.end(),
                      [below](const auto& e) { return e.get() == below; });
  }
  entries_.insert(at, std::move(entry));
  if (mounted()) setState();
}

void OverlayState::remove(OverlayEntry* entry) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [entry](const auto& e) { return e.get() == entry; });
  if (it == entries_.end()) return;
  (*it)->overlay_ = nullptr;
  // May destroy the entry, so the entry pointer must not be used after this.
  entries_.erase(it);
  if (mounted()) setState();
}

void OverlayState::rebuildEntry(OverlayEntry* entry) {
  // Changes the key of the cached build for this entry only; the overlay rebuild that follows
  // reuses the widgets of the others.
  ++entry->revision_;
  if (mounted()) setState();
}

WidgetPtr OverlayState::build(BuildContext&) {
  // Entries under the topmost opaque one stay mounted (their state lives on) but are hidden.
  // Every entry sits in the same visibility wrapper whether shown or not: a wrapper that came and
  // went would change the widget type at that spot and throw the covered page's subtree away.
  // The wrapper holds a full-size stack of its own, so an entry that positions itself still has a
  // stack as its parent.
  int firstVisible = 0;
  // Searches from the top down. With opaque flags [yes, no, yes, no] the result is 2, so entries 0
  // and 1 are hidden. If none is opaque it stays 0 and all are shown.
  for (int i = int(entries_.size()) - 1; i >= 0; --i) {
    if (entries_[i]->opaque) {
      firstVisible = i;
      break;
    }
  }
  WidgetList kids;
  for (int i = 0; i < int(entries_.size()); ++i) {
    const auto& e = entries_[i];
    WidgetPtr host = std::make_shared<EntryHost>(e, e->revision_);
    host = std::make_shared<RawVisibility>(
        i >= firstVisible, Stack::make({.fit = StackFit::Expand, .children = {host}}));
    // Keyed by serial and not by position, so inserting or removing an entry does not hand its
    // neighbours' state to another page.
    kids.push_back(KeyedSubtree::make(Key(static_cast<long long>(e->serial_)), host));
  }
  return Stack::make({.fit = StackFit::Expand, .children = kids});
}

// ----- route scope and heroes ------------------------------------------------------------------

namespace {

// Marks a subtree as belonging to a route. install wraps it around what each entry builds, and
// routeOf looks it up.
class RouteScope final : public InheritedWidget {
 public:
  RouteScope(Route* route, WidgetPtr child) : InheritedWidget({}, std::move(child)), route(route) {}
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const RouteScope&>(old).route != route;
  }
  Route* route;
};

class HeroState;
// Registry of hero states by tag. Several may share a tag, typically one on each route. The
// pointers are not owned, so a state has to take itself out in dispose.
std::multimap<QString, HeroState*>& heroes() {
  static std::multimap<QString, HeroState*> all;
  return all;
}

class HeroState final : public StateOf<Hero> {
 public:
  void initState() override { heroes().emplace(widget().args.tag, this); }
  void didUpdateWidget(const StatefulWidget& old) override {
    if (static_cast<const Hero&>(old).args.tag != widget().args.tag) {
      unregister(static_cast<const Hero&>(old).args.tag);
      heroes().emplace(widget().args.tag, this);
    }
  }
  void dispose() override { unregister(widget().args.tag); }
  WidgetPtr build(BuildContext&) override {
    return hidden ? std::make_shared<RawVisibility>(false, widget().args.child)
                  : widget().args.child;
  }
  Route* route() { return routeOf(context()); }
  // Skips unmounted states, because a flight can end after the page with the hero has gone.
  void setHidden(bool h) {
    if (h != hidden && mounted()) setState([&] { hidden = h; });
  }
  bool hidden = false;

 private:
  // Erases by identity. Erasing by tag would also drop the heroes that other routes have
  // registered under it.
  void unregister(const QString& tag) {
    auto [from, to] = heroes().equal_range(tag);
    for (auto it = from; it != to; ++it) {
      if (it->second == this) {
        heroes().erase(it);
        return;
      }
    }
  }
};

}  // namespace

std::shared_ptr<State> Hero::createState() const {
  return std::make_shared<HeroState>();
}

// Returns null for a context that is not inside a route.
Route* routeOf(BuildContext& context) {
  const auto* scope = context.findInherited<RouteScope>();
  return scope ? scope->route : nullptr;
}

// Serves both directions. The flight follows the upper route's controller: on a push its value
// rises and the hero moves from the lower place to the upper one, on a pop it falls and the same
// path runs backwards. A tag needs a laid-out hero on both routes to fly.
void NavigatorState::startFlights(Route* lower, Route* upper) {
  OverlayState* o = overlay();
  if (!o || !lower || !upper || !upper->controller_) return;
  RenderBox* overlayBox = o->context().renderBox();
  if (!overlayBox) return;
  for (auto& [tag, top] : heroes()) {
    if (top->route() != upper) continue;
    HeroState* bottom = nullptr;
    auto [from, to] = heroes().equal_range(tag);
    for (auto it = from; it != to; ++it) {
      if (it->second->route() == lower) bottom = it->second;
    }
    RenderBox* a = bottom ? bottom->context().renderBox() : nullptr;
    RenderBox* b = top->context().renderBox();
    if (!a || !b) continue;
    // The flying copy is placed inside the overlay, so both rectangles are converted from global
    // to overlay coordinates.
    const QTransform toOverlay = overlayBox->localToGlobalTransform().inverted();
    const QRectF lowRect = toOverlay.mapRect(a->globalRect());
    const QRectF highRect = toOverlay.mapRect(b->globalRect());
    // The status callback holds these until the flight ends, so the state objects exist even if
    // their pages are removed sooner.
    auto lowState = std::static_pointer_cast<HeroState>(bottom->keepAlive());
    auto highState = std::static_pointer_cast<HeroState>(top->keepAlive());
    // Both originals are hidden after they have been measured, leaving the flying copy as the one
    // that shows.
    lowState->setHidden(true);
    highState->setHidden(true);
    AnimationController* anim = upper->controller_.get();
    const WidgetPtr child = highState->widget().args.child;
    auto entry = std::make_shared<OverlayEntry>([anim, lowRect, highRect, child](BuildContext&) {
      return AnimatedBuilder(*anim, [anim, lowRect, highRect, child](BuildContext&) {
        const double t = Curves::easeInOut.transform(std::clamp(anim->value(), 0.0, 1.0));
        // Position and size are interpolated alike. Halfway from a 40 x 40 box at (0, 0) to an 80
        // x 80 box at (100, 200), the copy is 60 x 60 at (50, 100).
        const QRectF r(lowRect.topLeft() + (highRect.topLeft() - lowRect.topLeft()) * t,
                       lowRect.size() + (highRect.size() - lowRect.size()) * t);
        return Stack::make({.children = {Positioned::make({.left = r.left(),
                                                           .top = r.top(),
                                                           .width = r.width(),
                                                           .height = r.height(),
                                                           .child = IgnorePointer::make(child)})}});
      });
    });
    o->insert(entry);
    // The callback needs its own id to unsubscribe, but the id is known only after subscribing.
    // The shared int carries it in afterwards.
    auto statusId = std::make_shared<int>(0);
    *statusId =
        anim->addStatusListener([entry, lowState, highState, anim, statusId](AnimationStatus s) {
          // Completed ends a flight after a push, Dismissed one after a pop. Other changes, such
          // as a turn in mid-flight, leave it running.
          if (s != AnimationStatus::Completed && s != AnimationStatus::Dismissed) return;
          entry->remove();
          lowState->setHidden(false);
          highState->setHidden(false);
          anim->removeStatusListener(*statusId);  // safe while it notifies
        });
  }
}

// ----- routes -----------------------------------------------------------------------------------

Route::~Route() = default;

// False for a route that has been removed, since finishRemoval clears navigator_.
bool Route::isCurrent() const {
  return navigator_ && !navigator_->routes().empty() && navigator_->routes().back().get() == this;
}

bool Route::isFirst() const {
  return navigator_ && !navigator_->routes().empty() && navigator_->routes().front().get() == this;
}

void Route::didPop() {
  // Pages below must show again while this route moves out, so it stops being opaque before the
  // reversal begins. When the controller reaches Dismissed, the listener set in install finishes
  // the removal.
  for (auto& e : entries_) e->opaque = false;
  if (controller_) {
    controller_->reverseDuration = reverseTransitionDuration();
    controller_->reverse();
  }
}

std::vector<std::shared_ptr<OverlayEntry>> PageRoute::createEntries() {
  // Needs controller_, so install creates the controller before it calls this.
  curved_ = std::make_unique<CurvedAnimation>(*controller_, args_.curve);
  // Starts out not opaque, so the page below stays visible during the entrance. install sets the
  // flag once the transition has completed.
  auto entry = std::make_shared<OverlayEntry>(nullptr, false);
  // The builder keeps raw pointers into the route, so the route must live as long as its entry is
  // shown.
  Animation* anim = curved_.get();
  const Args* a = &args_;
  entry->builder = [anim, a](BuildContext& context) -> WidgetPtr {
    WidgetPtr page = a->builder(context);
    switch (a->transition) {
      case PageTransition::None:
        return page;
      case PageTransition::Fade:
        return FadeTransition(*anim, page);
      case PageTransition::SlideFromLeft:
      case PageTransition::SlideFromRight:
      case PageTransition::SlideFromBottom: {
        const QPointF from = a->transition == PageTransition::SlideFromLeft    ? QPointF(-1, 0)
                             : a->transition == PageTransition::SlideFromRight ? QPointF(1, 0)
                                                                               : QPointF(0, 1);
        WidgetPtr slid = SlideTransition(*anim, from, {0, 0}, page);
        return a->fadeWhileSliding ? FadeTransition(*anim, slid) : slid;
      }
    }
    return page;
  };
  return {entry};
}

std::vector<std::shared_ptr<OverlayEntry>> DialogRoute::createEntries() {
  Animation* anim = controller_.get();
  DialogRoute* self = this;
  // The barrier comes first in the returned list and so lies beneath the content.
  auto barrier = std::make_shared<OverlayEntry>([anim, self](BuildContext&) -> WidgetPtr {
    const Args& a = self->args_;
    WidgetPtr tint = AnimatedBuilder(*anim, [anim, color = a.barrierColor](BuildContext&) {
      QColor c = color;
      // Fades with the transition: a barrier alpha of 0.4 at value 0.5 is painted with 0.2.
      c.setAlphaF(color.alphaF() * std::clamp(anim->value(), 0.0, 1.0));
      return ColoredBox(c);
    });
    // Opaque hit testing keeps taps from the page below even when the barrier cannot dismiss the
    // dialog.
    return GestureDetector::make({.onTap =
                                      [self] {
                                        // pop takes the top route, whichever it is. Without
                                        // isCurrent, a tap during the exit or beneath another
                                        // route would close the wrong one. It also ensures that
                                        // navigator() is not null.
                                        if (self->args_.barrierDismissible && self->isCurrent())
                                          self->navigator()->pop();
                                      },
                                  .behavior = HitTestBehavior::Opaque,
                                  .child = tint});
  });
  auto content = std::make_shared<OverlayEntry>([anim, self](BuildContext& context) -> WidgetPtr {
    if (self->contentGone_) return SizedBox::shrink();
    WidgetPtr child = self->args_.builder(context);
    if (self->args_.transitionBuilder) return self->args_.transitionBuilder(context, *anim, child);
    return FadeTransition(*anim, child);
  });
  return {barrier, content};
}

void DialogRoute::didPop() {
  // Index 1 is the content entry from createEntries. It is emptied at once while the barrier still
  // fades out.
  if (args_.removeContentOnClose && entries_.size() > 1) {
    contentGone_ = true;
    entries_[1]->markNeedsBuild();
  }
  Route::didPop();
}

// ----- navigator --------------------------------------------------------------------------------

std::shared_ptr<State> Navigator::createState() const {
  return std::make_shared<NavigatorState>();
}

NavigatorState* Navigator::maybeOf(BuildContext& context, bool rootNavigator) {
  // If the context belongs to a navigator itself, that navigator counts as the nearest one. A
  // search among ancestors alone would pass over it.
  NavigatorState* own = nullptr;
  if (auto* self = dynamic_cast<StatefulElement*>(&context))
    own = dynamic_cast<NavigatorState*>(self->state());
  if (!rootNavigator) return own ? own : context.findAncestorState<NavigatorState>();
  // A navigator's own context with none above it is the root navigator itself: dialogs opened
  // from a kept navigator's context land there.
  auto* root = context.findRootAncestorState<NavigatorState>();
  return root ? root : own;
}

NavigatorState& Navigator::of(BuildContext& context, bool rootNavigator) {
  NavigatorState* s = maybeOf(context, rootNavigator);
  if (!s) throw std::logic_error("no Navigator above this widget");
  return *s;
}

void NavigatorState::initState() {
  // There is no overlay yet, so the entries of the first route reach it through the initial list
  // in build.
  if (widget().args.initialRoute) install(widget().args.initialRoute, false);
  keyHandler_ = UiRoot::of(context()).addKeyHandler([this](const grivvet::KeyEvent& e) {
    // With a single route there is nothing to go back to, so Escape is left for other handlers.
    if (e.kind != grivvet::KeyEvent::Kind::Press || e.key != Qt::Key_Escape || routes_.size() < 2) {
      return KeyResult::Ignored;
    }
    auto* dialog = dynamic_cast<DialogRoute*>(routes_.back().get());
    // A dialog that may not be dismissed swallows the key, so that nothing else reacts to it.
    if (dialog && !dialog->args().barrierDismissible) return KeyResult::Handled;
    // The key counts as handled even if onWillPop refuses.
    maybePop();
    return KeyResult::Handled;
  });
}

void NavigatorState::dispose() {
  UiRoot::of(context()).removeKeyHandler(keyHandler_);
  // Leaving routes too: one still held elsewhere would end its exit transition by calling back
  // into this navigator after it is gone.
  for (auto* list : {&routes_, &leaving_}) {
    for (auto& r : *list) {
      if (r->controller_) r->controller_->dispose();
      r->navigator_ = nullptr;
    }
  }
}

// The overlay reads initialEntries in initState only; later changes go through insert and remove.
// The key lets overlay() find its state.
WidgetPtr NavigatorState::build(BuildContext&) {
  std::vector<std::shared_ptr<OverlayEntry>> initial;
  for (auto& r : routes_) {
    for (auto& e : r->entries_) {
      if (!e->mounted()) initial.push_back(e);
    }
  }
  return std::make_shared<Overlay>(initial, Key(overlayKey_));
}

// Null until the overlay has been built, which callers have to check.
OverlayState* NavigatorState::overlay() const {
  return overlayKey_.state<OverlayState>();
}

// Order matters: the controller must exist before createEntries uses it, and the builders must be
// wrapped before the overlay receives the entries.
void NavigatorState::install(const std::shared_ptr<Route>& route, bool animate) {
  route->navigator_ = this;
  route->popping_ = false;
  route->controller_ =
      std::make_unique<AnimationController>(context(), route->transitionDuration());
  Route* raw = route.get();
  route->controller_->addStatusListener([this, raw](AnimationStatus s) {
    // The popping_ check keeps a route that is already leaving from turning opaque again and
    // hiding the page it uncovers.
    if (s == AnimationStatus::Completed && !raw->popping_) {
      // Fully shown: an opaque route now hides what lies below it.
      for (auto& e : raw->entries_) e->opaque = raw->opaque();
      if (OverlayState* o = overlay()) o->setState();
    }
    if (s == AnimationStatus::Dismissed && raw->popping_) finishRemoval(raw);
  });
  route->entries_ = route->createEntries();
  for (auto& e : route->entries_) {
    // The original builder is copied into the wrapper, as e->builder itself is about to be
    // replaced.
    auto inner = e->builder;
    e->builder = [inner, raw](BuildContext& c) -> WidgetPtr {
      return std::make_shared<RouteScope>(raw, inner(c));
    };
  }
  // Read before push_back, after which the new route would be the last one.
  Route* below = routes_.empty() ? nullptr : routes_.back().get();
  routes_.push_back(route);
  if (OverlayState* o = overlay()) {
    for (auto& e : route->entries_) o->insert(e);
  }
  if (animate && route->transitionDuration() > 0) {
    route->controller_->forward();
    // Heroes fly once the new route has been laid out.
    if (below) {
      // The route may be popped before the callback runs. The weak pointer does not prolong its
      // life, and isActive is asked before a flight starts, while self keeps this state alive for
      // the call.
      UiRoot::of(context()).addPostFrameCallback(
          [self = keepAlive(), this, below, weak = std::weak_ptr<Route>(route)] {
            auto r = weak.lock();
            if (mounted() && r && r->isActive() && below->navigator_ == this)
              startFlights(below, r.get());
          });
    }
  } else {
    route->controller_->setValue(1);
  }
}

// The returned future completes with the result given when this route is popped or removed.
Future<std::any> NavigatorState::push(std::shared_ptr<Route> route) {
  install(route, true);
  return route->popped();
}

// Takes a route out from anywhere in the stack, without an exit transition. Its future completes
// here with the given result.
void NavigatorState::removeRoute(Route& route, std::any result) {
  auto it = std::find_if(routes_.begin(), routes_.end(),
                         [&](const auto& r) { return r.get() == &route; });
  if (it == routes_.end()) return;
  // Keeps the route, and with it the reference passed in, valid after the erase. Adding it to
  // leaving_ extends that until the callback set by finishRemoval.
  std::shared_ptr<Route> keep = *it;
  routes_.erase(it);
  keep->popping_ = true;
  keep->completer_.complete(std::move(result));
  keep->controller_->stop();
  leaving_.push_back(keep);
  finishRemoval(keep.get());
}

// The new route goes in before the old one is taken out, so the stack is not empty in between.
// result goes to whoever awaits the old route; the returned future belongs to the new one.
Future<std::any> NavigatorState::pushReplacement(std::shared_ptr<Route> route, std::any result) {
  std::shared_ptr<Route> old = routes_.empty() ? nullptr : routes_.back();
  auto f = push(std::move(route));
  if (old) removeRoute(*old, std::move(result));
  return f;
}

Future<std::any> NavigatorState::pushAndRemoveUntil(std::shared_ptr<Route> route,
                                                    std::function<bool(const Route&)> keep) {
  // Copied before the push, so the new route is not itself a candidate for removal. Going down
  // from the top of [A, B, C] with keep accepting B leaves [A, B, new]. An empty keep removes them
  // all.
  auto below = routes_;
  auto f = push(route);
  for (auto it = below.rbegin(); it != below.rend(); ++it) {
    if (keep && keep(**it)) break;
    removeRoute(**it);
  }
  return f;
}

// Pops without asking onWillPop and will also take the last route; maybePop adds those checks.
void NavigatorState::pop(std::any result) {
  if (routes_.empty()) return;
  std::shared_ptr<Route> top = routes_.back();
  routes_.pop_back();
  top->popping_ = true;
  top->completer_.complete(std::move(result));
  // Measured before didPop, while the route is still in place, and in time for the flight's
  // listener to see the reversal end. A route whose entrance has not begun has nothing to fly
  // back.
  if (!routes_.empty() && top->controller_->value() > 0)
    startFlights(routes_.back().get(), top.get());
  top->didPop();
  // A controller already at its start may report no change when reversed, so the removal is done
  // here. navigator_ is null if the listener has done it already.
  if (top->controller_->isDismissed() && top->navigator_) finishRemoval(top.get());
  // Kept alive until its exit transition ends.
  leaving_.push_back(top);
}

void NavigatorState::finishRemoval(Route* route) {
  // Takes the entries off the overlay at once; just the destruction of the route waits. The
  // callback uses the route pointer for comparison only.
  for (auto& e : route->entries_) e->remove();
  route->navigator_ = nullptr;
  // Destroyed after the frame: this may run inside the route's own controller callback.
  UiRoot::of(context()).addPostFrameCallback([self = keepAlive(), this, route] {
    std::erase_if(leaving_, [route](const auto& r) { return r.get() == route; });
  });
}

// Each pop starts its own exit transition, so several routes can be leaving together. If keep
// accepts none, the stack ends up empty. Unlike in pushAndRemoveUntil, keep must not be an empty
// function.
void NavigatorState::popUntil(const std::function<bool(const Route&)>& keep) {
  while (!routes_.empty() && !keep(*routes_.back())) pop();
}

bool NavigatorState::canPop() const {
  return routes_.size() > 1;
}

bool NavigatorState::maybePop(std::any result) {
  // The last route stays. A false return means nothing was popped and result was dropped.
  if (!canPop()) return false;
  const auto& top = routes_.back();
  if (top->onWillPop && !top->onWillPop()) return false;
  pop(std::move(result));
  return true;
}

// ----- dialogs ----------------------------------------------------------------------------------

Future<std::any> showDialog(BuildContext& context, WidgetBuilder builder, DialogOptions o) {
  // The context passed in serves to find the navigator. The builder later receives the context of
  // the overlay entry instead.
  auto route = std::make_shared<DialogRoute>(DialogRoute::Args{
      .builder = std::move(builder),
      .barrierColor = o.barrierColor,
      .barrierDismissible = o.barrierDismissible,
      .barrierLabel = o.barrierLabel,
      .duration = o.duration,
      .transitionBuilder = o.transitionBuilder,
      .removeContentOnClose = o.removeContentOnClose,
  });
  return Navigator::of(context, o.useRootNavigator).push(route);
}

WidgetPtr AlertDialog(QString title, QString message, std::vector<AlertAction> actions) {
  WidgetList buttons;
  for (const AlertAction& a : actions) {
    // A button runs its onPressed and nothing more, so that handler has to close the dialog
    // itself. Opaque hit testing makes the padding around the label tappable too.
    buttons.push_back(GestureDetector::make(
        {.onTap = a.onPressed,
         .behavior = HitTestBehavior::Opaque,
         .child = Padding::make(
             {.padding = EdgeInsets::symmetric(12, 8),
              .child = Text::make({.text = a.label,
                                   .style = {.fontSize = 14.0,
                                             .fontWeight = 600,
                                             .color = QColor(0x1E, 0x5A, 0xC8)}})})}));
  }
  return Center(ConstrainedBox::make(
      {.constraints = {280, 420, 0, kInfinity},
       .child = DecoratedBox::make(
           {.decoration = {.color = QColor(Qt::white),
                           .borderRadius = BorderRadius::circular(8),
                           .boxShadow = {BoxShadow{QColor(0, 0, 0, 90), {0, 6}, 16, 0}}},
            .child = Padding::make(
                {.padding = EdgeInsets::only(24, 20, 24, 8),
                 .child = Column(
                     {.crossAxisAlignment = CrossAxisAlignment::Start,
                      .mainAxisSize = MainAxisSize::Min,
                      .spacing = 12,
                      .children = {Text::make({.text = title,
                                               .style = {.fontSize = 18.0, .fontWeight = 700}}),
                                   Text::make({.text = message,
                                               .style = {.fontSize = 14.0,
                                                         .color = QColor(0x44, 0x44, 0x44)}}),
                                   Row({.mainAxisAlignment = MainAxisAlignment::End,
                                        .children = buttons})}})})})}));
}

// ----- layer links ------------------------------------------------------------------------------

QTransform LayerLink::targetTransform() const {
  // Two steps can fail: the handle may have expired, or the box it points to may be gone. Both
  // give the identity transform.
  auto h = target.lock();
  return h && *h ? (*h)->localToGlobalTransform() : QTransform();
}

bool LayerLink::linked() const {
  auto h = target.lock();
  return h && *h && (*h)->attached();
}

namespace {

class RenderLinkTarget final : public RenderBox {
 public:
  LayerLink* link = nullptr;
  void paint(PaintContext& context, QPointF offset) override {
    // Renewed at each paint, so when several targets share a link, the one painted last is
    // followed.
    if (link) link->target = handle();
    paintChildren(context, offset);
  }
};

// Lays out its child in the ordinary way but paints and hit-tests it at the target's place, so
// following a moving target needs no new layout.
class RenderFollower final : public RenderBox {
 public:
  LayerLink* link = nullptr;
  QPointF followOffset;
  bool hideOffscreen = true;

  // Requires a link; paint and hitTest ensure that by asking visible() first.
  QTransform childTransform() const {
    // Child local -> this box's local: via the target's global transform.
    const QTransform targetToGlobal = link->targetTransform();
    const QTransform globalToThis = localToGlobalTransform().inverted();
    // Qt applies the leftmost matrix first: the offset, then target to global, then global to this
    // box. With the target at (100, 50), this box at (10, 10) and offset (0, 20), the child's
    // origin lands at (90, 60).
    return QTransform::fromTranslate(followOffset.x(), followOffset.y()) * targetToGlobal *
           globalToThis;
  }
  bool visible() const {
    if (!link || !link->linked()) return false;
    if (!hideOffscreen) return true;
    // Finds the root above the target and compares their rectangles. A target without width or
    // height counts as off screen.
    auto h = link->target.lock();
    RenderBox* root = *h;
    while (root->parent()) root = root->parent();
    return (*h)->globalRect().intersects(QRectF(QPointF(), root->size()));
  }
  void paint(PaintContext& context, QPointF offset) override {
    if (!child() || !visible()) return;
    QPainter& p = context.painter();
    p.save();
    p.translate(offset);
    // Combined with the current transform, not set in its place, so the offset and all outer
    // transforms still apply.
    p.setTransform(childTransform(), true);
    context.paintChild(*child(), {});
    p.restore();
  }
  // Has to agree with paint, or positions computed for the child's subtree would differ from where
  // it is drawn.
  void applyPaintTransform(const RenderBox&, QTransform& t) const override {
    t = t * childTransform();
  }
  // The box's own bounds are not checked, because the child is usually drawn outside them.
  bool hitTest(HitTestResult& result, QPointF position) override {
    if (!child() || !visible()) return false;
    RenderBox* c = child();
    return result.addWithPaintTransform(
        childTransform(), position, [c](HitTestResult& r, QPointF p) { return c->hitTest(r, p); });
  }

 protected:
  void performLayout() override {
    if (RenderBox* c = child()) c->layout(constraints().loosen());
    // Takes as little room as allowed, since the child appears elsewhere.
    setSize(constraints().smallest());
  }
};

class LinkTargetWidget final : public BoxWidget<LinkTargetWidget, RenderLinkTarget> {
 public:
  LinkTargetWidget(LayerLink& link, WidgetPtr child)
      : BoxWidget({}, std::move(child)), link(&link) {}
  void apply(RenderLinkTarget& r) const {
    r.link = link;
    // Linked already when the widget is applied, so a follower that paints before the target finds
    // it.
    link->target = r.handle();
  }
  LayerLink* link;
};

class FollowerWidget final : public BoxWidget<FollowerWidget, RenderFollower> {
 public:
  FollowerWidget(LayerLink& link, QPointF offset, bool hide, WidgetPtr child)
      : BoxWidget({}, std::move(child)), link(&link), offset(offset), hide(hide) {}
  void apply(RenderFollower& r) const {
    r.link = link;
    r.followOffset = offset;
    r.hideOffscreen = hide;
    // Link and offset affect painting, not layout, so a repaint is enough.
    r.markNeedsPaint();
  }
  LayerLink* link;
  QPointF offset;
  bool hide;
};

}  // namespace

// The widgets keep the link's address, so the caller must keep the link alive as long as they are
// in use.
WidgetPtr CompositedTransformTarget(LayerLink& link, WidgetPtr child) {
  return std::make_shared<LinkTargetWidget>(link, std::move(child));
}

WidgetPtr CompositedTransformFollower(LayerLink& link, QPointF offset, WidgetPtr child,
                                      bool hideOffscreen) {
  return std::make_shared<FollowerWidget>(link, offset, hideOffscreen, std::move(child));
}

}  // namespace grivvet::ui
