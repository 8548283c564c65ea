/*
 * Moves numbers over time and turns them into rebuilt widgets. A frame ticker calls the
 * controller's tick(), which computes the value and notifies value and status listeners; a curved
 * animation passes both on with a reshaped value. Widget states listen and answer with setState(),
 * so a tick ends in the rebuild of a small builder subtree. Builders refer to their animations by
 * raw pointer, so the owner of an animation must keep it alive until the widgets listening to it
 * are gone.
 */
#include "grivvet/ui/animation.h"

#include "core/frame_clock.h"
#include "grivvet/ui/ui_root.h"

#include <cmath>

namespace grivvet::ui {

int Animation::addStatusListener(std::function<void(AnimationStatus)> fn) {
  const int id = nextStatusId_++;
  statusListeners_[id] = std::move(fn);
  return id;
}

void Animation::removeStatusListener(int id) {
  statusListeners_.erase(id);
}

void Animation::notifyStatus(AnimationStatus s) {
  // Works from a snapshot of the ids because a listener may add or remove listeners while it runs.
  // One removed during the round is skipped by the second lookup; one added during it waits for
  // the next status.
  std::vector<int> ids;
  for (const auto& [id, fn] : statusListeners_) ids.push_back(id);
  for (int id : ids) {
    auto it = statusListeners_.find(id);
    if (it != statusListeners_.end()) {
      // The copy keeps the callable alive when the listener removes itself.
      auto fn = it->second;
      fn(s);
    }
  }
}

// ----- controller -------------------------------------------------------------------------------

AnimationController::AnimationController(FrameClock& clock, double durationSeconds, double lower,
                                         double upper)
    : duration(durationSeconds), lower_(lower), upper_(upper), value_(lower) {
  // The lambda holds this, so the controller must stay at its address as long as the ticker lives.
  ticker_ = std::make_unique<FrameTicker>(clock, [this](double dt) { tick(dt); });
}

AnimationController::AnimationController(BuildContext& context, double durationSeconds)
    : AnimationController(UiRoot::of(context).clock(), durationSeconds) {}

AnimationController::~AnimationController() = default;

// Without the ticker the controller is cut off from the frame clock: start() ignores new runs,
// while setValue() and stop() still work because stop() checks for the missing ticker.
void AnimationController::dispose() {
  ticker_.reset();
}

bool AnimationController::isAnimating() const {
  return ticker_ && ticker_->isActive();
}

// Only real changes are announced, so a forward run replaced by another forward run reports no
// status in between.
void AnimationController::setStatus(AnimationStatus s) {
  if (s == status_) return;
  status_ = s;
  notifyStatus(s);
}

// Ends any run and jumps. Value listeners are told even if the value is the same, and before
// status listeners. Between the bounds the status falls back to heading_, the direction of the
// last run.
void AnimationController::setValue(double v) {
  stop();
  value_ = std::clamp(v, lower_, upper_);
  notifyListeners();
  setStatus(value_ <= lower_   ? AnimationStatus::Dismissed
            : value_ >= upper_ ? AnimationStatus::Completed
                               : heading_);
}

// Value and status stay as they are, so a run stopped halfway still reports Forward or Reverse
// while isAnimating() is false.
void AnimationController::stop() {
  if (ticker_) ticker_->stop();
  repeat_ = Repeat::No;
}

// forward(), reverse(), repeat() and animateTo() all go through here. A run in progress is
// replaced without a final status of its own. The new heading is announced at once, but value
// listeners first hear of a timed run on its first tick.
void AnimationController::start(double from, double to, double seconds, Curve curve,
                                AnimationStatus heading) {
  if (!ticker_) return;  // disposed
  ticker_->stop();
  from_ = from;
  to_ = to;
  value_ = from;
  runSeconds_ = seconds;
  elapsed_ = 0;
  curve_ = curve;
  heading_ = heading;
  setStatus(heading);
  // With no time or no distance the run finishes inside this call and the ticker stays off, so
  // listeners run before the caller gets control back. A target between the bounds keeps the
  // heading as its final status.
  if (seconds <= 0 || from == to) {
    value_ = to;
    notifyListeners();
    if (repeat_ == Repeat::No)
      setStatus(to >= upper_   ? AnimationStatus::Completed
                : to <= lower_ ? AnimationStatus::Dismissed
                               : heading);
    return;
  }
  ticker_->start();
}

// Scales the time by the distance left, so the speed stays the same: with bounds 0 and 1 and a
// duration of 0.4 s, starting at 0.75 takes 0.4 * 0.25 / 1 = 0.1 s. An empty range gives 0 instead
// of a division by zero.
void AnimationController::forward(std::optional<double> from) {
  repeat_ = Repeat::No;
  const double start0 = from.value_or(value_);
  const double span = upper_ - lower_;
  start(start0, upper_, span > 0 ? duration * (upper_ - start0) / span : 0, Curve(),
        AnimationStatus::Forward);
}

// Mirrors forward() with its own optional duration: at 0.5 between bounds 0 and 1, a
// reverseDuration of 0.6 s gives a run of 0.3 s.
void AnimationController::reverse(std::optional<double> from) {
  repeat_ = Repeat::No;
  const double start0 = from.value_or(value_);
  const double span = upper_ - lower_;
  const double d = reverseDuration.value_or(duration);
  start(start0, lower_, span > 0 ? d * (start0 - lower_) / span : 0, Curve(),
        AnimationStatus::Reverse);
}

void AnimationController::repeat(bool reverse, std::optional<double> period) {
  // The period replaces duration for good, so later runs that derive their time from duration use
  // it too.
  if (period) duration = *period;
  const double start0 = value_;
  const double span = upper_ - lower_;
  start(start0, upper_, span > 0 ? duration * (upper_ - start0) / span : 0, Curve(),
        AnimationStatus::Forward);
  repeat_ = reverse ? Repeat::Bounce : Repeat::Restart;
}

void AnimationController::animateTo(double target, std::optional<double> seconds, Curve curve) {
  repeat_ = Repeat::No;
  target = std::clamp(target, lower_, upper_);
  const double span = upper_ - lower_;
  // Without explicit seconds the time follows the distance: from 0.25 to 0.75 in a range of 1 with
  // a duration of 0.4 s takes 0.2 s. reverseDuration plays no part, even on the way down. Explicit
  // seconds are used as given, however short the way.
  const double d = seconds.value_or(span > 0 ? duration * std::abs(target - value_) / span : 0);
  start(value_, target, d, curve,
        target >= value_ ? AnimationStatus::Forward : AnimationStatus::Reverse);
}

void AnimationController::tick(double dt) {
  elapsed_ += dt;
  // Repeating runs carry the overshoot into the next run so that the period stays exact.
  while (repeat_ != Repeat::No && elapsed_ >= runSeconds_ && runSeconds_ > 0) {
    // With runs of 0.5 s, an elapsed time of 0.48 s and a frame of 0.1 s give 0.58 s: one run ends
    // and the next begins at 0.08 s. A very long frame can pass through several runs here.
    elapsed_ -= runSeconds_;
    if (repeat_ == Repeat::Bounce) {
      std::swap(from_, to_);
      heading_ = heading_ == AnimationStatus::Forward ? AnimationStatus::Reverse
                                                      : AnimationStatus::Forward;
      setStatus(heading_);
    }
    // The first run may have been shorter because it began partway; the following ones, backward
    // ones included, last the full duration. If that is 0, the loop's last condition ends it,
    // where it would otherwise spin forever.
    runSeconds_ = duration;
  }
  const double t = runSeconds_ > 0 ? std::min(1.0, elapsed_ / runSeconds_) : 1.0;
  value_ = from_ + (to_ - from_) * curve_.transform(t);
  if (t >= 1.0 && repeat_ == Repeat::No) {
    // Lands exactly on the target, whatever rounding or the curve left over.
    value_ = to_;
    // Stopped before the listeners are called, so that a status listener can start the next run
    // from its callback without having it stopped again here.
    ticker_->stop();
    notifyListeners();
    setStatus(to_ >= upper_   ? AnimationStatus::Completed
              : to_ <= lower_ ? AnimationStatus::Dismissed
                              : heading_);
    return;
  }
  notifyListeners();
}

// ----- curved -----------------------------------------------------------------------------------

CurvedAnimation::CurvedAnimation(Animation& parent, Curve curve, std::optional<Curve> reverseCurve)
    : parent_(parent), curve_(curve), reverseCurve_(reverseCurve) {
  // Nothing is cached: listeners are woken by the parent's notifications and value() computes on
  // demand. The parent is held by reference and must outlive this object, whose destructor
  // unsubscribes from it.
  sub_ = parent_.addListener([this] { notifyListeners(); });
  statusSub_ = parent_.addStatusListener([this](AnimationStatus s) { notifyStatus(s); });
}

CurvedAnimation::~CurvedAnimation() {
  parent_.removeListener(sub_);
  parent_.removeStatusListener(statusSub_);
}

double CurvedAnimation::value() const {
  const double v = parent_.value();
  // The reverse curve is read from its own start as the parent falls from 1. For a curve t * t, a
  // parent value of 0.75 gives 1 - 0.25 * 0.25 = 0.9375, so the way back begins slowly.
  if (reverseCurve_ && parent_.status() == AnimationStatus::Reverse) {
    return 1.0 - reverseCurve_->transform(1.0 - v);
  }
  return curve_.transform(v);
}

// ----- listenable builder -----------------------------------------------------------------------

namespace {

// Rebuilds through setState() whenever the listenable notifies. A null listenable is allowed and
// simply causes no rebuilds.
class ListenableBuilderState final : public StateOf<ListenableBuilder> {
 public:
  void initState() override { subscribe(); }
  void didUpdateWidget(const StatefulWidget& old) override {
    if (static_cast<const ListenableBuilder&>(old).args.listenable != widget().args.listenable) {
      // widget() is already the new one here, so the old listenable comes from the old widget.
      // Unsubscribing must come first, because subscribe() overwrites the id it needs.
      unsubscribe(static_cast<const ListenableBuilder&>(old).args.listenable);
      subscribe();
    }
  }
  void dispose() override { unsubscribe(widget().args.listenable); }
  WidgetPtr build(BuildContext& context) override { return widget().args.builder(context); }

 private:
  void subscribe() {
    if (Listenable* l = widget().args.listenable) id_ = l->addListener([this] { setState(); });
  }
  void unsubscribe(Listenable* l) {
    if (l) l->removeListener(id_);
  }
  ListenerId id_ = 0;
};

// Runs a controller afresh for each new target and maps its value, through the curve, onto the way
// from from_ to to_.
class ImplicitAnimationState final : public StateOf<ImplicitAnimation> {
 public:
  void initState() override {
    controller_ = std::make_unique<AnimationController>(context(), widget().args.duration);
    from_ = to_ = widget().args.target;
    // Done before the listeners are added, so that mounting neither calls setState() nor reports
    // onEnd.
    controller_->setValue(1);
    controller_->addListener([this] { setState(); });
    controller_->addStatusListener([this](AnimationStatus s) {
      if (s == AnimationStatus::Completed && widget().args.onEnd) widget().args.onEnd();
    });
  }
  void didUpdateWidget(const StatefulWidget&) override {
    const double target = widget().args.target;
    controller_->duration = widget().args.duration;
    if (target != to_) {
      // Must be read before to_ changes: it makes the new run start at what is shown now. With a
      // linear curve, going from 0 to 100 and retargeted to 20 at halfway, the next run goes from
      // 50 to 20. A rebuild with the same target leaves a run alone.
      from_ = current();
      to_ = target;
      controller_->forward(0);
    }
  }
  void dispose() override { controller_->dispose(); }
  WidgetPtr build(BuildContext& context) override {
    return widget().args.builder(context, current());
  }

 private:
  double current() const {
    return from_ + (to_ - from_) * widget().args.curve.transform(controller_->value());
  }
  std::unique_ptr<AnimationController> controller_;
  double from_ = 0, to_ = 0;
};

// Keeps one Entry for each child still on show, the newest last. Replaced children play their
// animation backwards, and reaching Dismissed gets them removed after the frame.
class AnimatedSwitcherState final : public StateOf<AnimatedSwitcher> {
 public:
  struct Entry {
    WidgetPtr child;
    std::unique_ptr<AnimationController> controller;
    // Declared after the controller so that it is destroyed first: its destructor unsubscribes
    // from the controller.
    std::unique_ptr<CurvedAnimation> curved;
    int serial = 0;
  };

  void initState() override {
    if (widget().args.child) add(widget().args.child, /*animate=*/false);
  }
  void didUpdateWidget(const StatefulWidget&) override {
    const WidgetPtr& next = widget().args.child;
    Entry* current = entries_.empty() ? nullptr : entries_.back().get();
    const bool same =
        current && current->child && next && Widget::canUpdate(*current->child, *next);
    if (same) {
      // A compatible widget takes over the entry in place, without a transition.
      current->child = next;
      return;
    }
    if (current && current->child) {
      // Set on leaving, so the durations of the latest widget apply and not those from when the
      // child was added.
      current->controller->reverseDuration =
          widget().args.reverseDuration.value_or(widget().args.duration);
      current->controller->reverse();
    }
    if (next) add(next, true);
  }
  void dispose() override {
    for (auto& e : entries_) e->controller->dispose();
  }
  WidgetPtr build(BuildContext& context) override {
    if (!graveyard_.empty()) {
      // By the end of this frame the rebuilt tree no longer uses these entries. Freeing them
      // earlier would break ListenableBuilderState::dispose(), which still calls removeListener()
      // on the animation. The captured keepAlive() holds this state until the callback has run.
      UiRoot::of(context).addPostFrameCallback([self = keepAlive(), this] { graveyard_.clear(); });
    }
    WidgetList kids;
    for (auto& e : entries_) {
      WidgetPtr transitioned = widget().args.transitionBuilder
                                   ? widget().args.transitionBuilder(e->child, *e->curved)
                                   : FadeTransition(*e->curved, e->child);
      // The serial as key ties each subtree to its entry, so removing one child does not shift the
      // state of its siblings.
      kids.push_back(KeyedSubtree::make(Key(static_cast<long long>(e->serial)), transitioned));
    }
    return Stack::make({.alignment = Alignment::center(), .children = kids});
  }

 private:
  void add(const WidgetPtr& child, bool animate) {
    auto e = std::make_unique<Entry>();
    e->child = child;
    e->serial = nextSerial_++;
    e->controller = std::make_unique<AnimationController>(context(), widget().args.duration);
    e->curved = std::make_unique<CurvedAnimation>(*e->controller, widget().args.switchInCurve,
                                                  widget().args.switchOutCurve);
    // The post-frame callback only compares this pointer with the entries and never follows it, so
    // an entry that is already gone is harmless.
    Entry* raw = e.get();
    e->controller->addStatusListener([this, raw](AnimationStatus s) {
      if (s != AnimationStatus::Dismissed) return;
      // Removed after the frame: the controller is mid-notification here.
      UiRoot::of(context()).addPostFrameCallback([self = keepAlive(), this, raw] {
        // The widget may have been unmounted between the notification and the end of the frame.
        if (!mounted()) return;
        setState([&] {
          for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->get() != raw) continue;
            // Its animations outlive the widgets listening to them: freed after the rebuild.
            graveyard_.push_back(std::move(*it));
            entries_.erase(it);
            break;
          }
        });
      });
    });
    if (animate) {
      e->controller->forward(0);
    } else {
      e->controller->setValue(1);
    }
    entries_.push_back(std::move(e));
  }
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<std::unique_ptr<Entry>> graveyard_;
  int nextSerial_ = 0;
};

// Rebuilds only a tiny wrapper from the animation: the child widget is reused as is.
WidgetPtr animatedWrapper(Animation& a, WidgetPtr child,
                          std::function<WidgetPtr(double, WidgetPtr)> wrap) {
  // Captured as a raw pointer: the animation must outlive the widget returned here.
  Animation* ap = &a;
  return AnimatedBuilder(a, [ap, child, wrap](BuildContext&) { return wrap(ap->value(), child); });
}

}  // namespace

std::shared_ptr<State> ListenableBuilder::createState() const {
  return std::make_shared<ListenableBuilderState>();
}
std::shared_ptr<State> ImplicitAnimation::createState() const {
  return std::make_shared<ImplicitAnimationState>();
}
std::shared_ptr<State> AnimatedSwitcher::createState() const {
  return std::make_shared<AnimatedSwitcherState>();
}

WidgetPtr AnimatedScale(double scale, double duration, WidgetPtr child, Curve curve, Key key) {
  return ImplicitAnimation::make(
      {.target = scale,
       .duration = duration,
       .curve = curve,
       .builder = [child](BuildContext&, double v) { return Transform::scale(v, child); },
       .key = std::move(key)});
}

WidgetPtr AnimatedOpacity(double opacity, double duration, WidgetPtr child, Curve curve, Key key) {
  return ImplicitAnimation::make(
      {.target = opacity,
       .duration = duration,
       .curve = curve,
       .builder = [child](BuildContext&,
                          double v) { return Opacity::make({.opacity = v, .child = child}); },
       .key = std::move(key)});
}

WidgetPtr AnimatedSlide(QPointF offset, double duration, WidgetPtr child, Curve curve, Key key) {
  // Two implicit animations, one per axis, nested.
  return ImplicitAnimation::make({.target = offset.x(),
                                  .duration = duration,
                                  .curve = curve,
                                  .builder =
                                      [=](BuildContext&, double x) {
                                        // Ticks of the outer animation rebuild this one with an
                                        // unchanged target, which does not restart it, so both
                                        // axes keep their own run.
                                        return ImplicitAnimation::make(
                                            {.target = offset.y(),
                                             .duration = duration,
                                             .curve = curve,
                                             .builder = [=](BuildContext&, double y) {
                                               return Transform::fractionalTranslate({x, y}, child);
                                             }});
                                      },
                                  .key = std::move(key)});
}

WidgetPtr FadeTransition(Animation& opacity, WidgetPtr child) {
  return animatedWrapper(opacity, std::move(child), [](double v, WidgetPtr c) {
    // Curves may overshoot, so the value is brought back to the range of an opacity.
    return Opacity::make({.opacity = std::clamp(v, 0.0, 1.0), .child = c});
  });
}

WidgetPtr ScaleTransition(Animation& scale, WidgetPtr child, Alignment about) {
  return animatedWrapper(scale, std::move(child),
                         [about](double v, WidgetPtr c) { return Transform::scale(v, c, about); });
}

WidgetPtr SlideTransition(Animation& animation, QPointF from, QPointF to, WidgetPtr child) {
  return animatedWrapper(animation, std::move(child), [from, to](double v, WidgetPtr c) {
    // The value is not clamped, so an overshooting curve moves past the end point. From (0, 1) to
    // (0, 0), a value of 0.25 gives (0, 0.75).
    return Transform::fractionalTranslate(from + (to - from) * v, c);
  });
}

}  // namespace grivvet::ui
