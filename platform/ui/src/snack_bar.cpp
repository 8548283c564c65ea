/*
 * Shows queued message bars one at a time on top of a child widget. showSnackBar appends to
 * queue_, showFront slides the front bar in and starts a timer if it has no action, and build
 * draws that front bar over the child. An animated close has two steps: leaving_ holds the reason
 * while the animation runs backwards, then the status listener hands that reason to finish, which
 * completes the bar's future, drops the bar and shows the next one.
 */
#include "grivvet/ui/snack_bar.h"

#include "core/wall_timers.h"
#include "grivvet/ui/gestures.h"
#include "grivvet/ui/ui_root.h"

#include <chrono>

namespace grivvet::ui {

std::shared_ptr<State> ScaffoldMessenger::createState() const {
  return std::make_shared<ScaffoldMessengerState>();
}

ScaffoldMessengerState& ScaffoldMessengerState::of(BuildContext& context) {
  auto* s = context.findAncestorState<ScaffoldMessengerState>();
  if (!s) throw std::logic_error("no ScaffoldMessenger above this widget");
  return *s;
}

void ScaffoldMessengerState::initState() {
  controller_ = std::make_unique<AnimationController>(context(), 0.25);
  controller_->addListener([this] { setState(); });
  controller_->addStatusListener([this](AnimationStatus s) {
    if (s == AnimationStatus::Dismissed && leaving_) {
      const auto reason = *leaving_;
      // Cleared before finish runs, because finish may show the next bar, and a leftover reason
      // would make that bar count as already leaving.
      leaving_.reset();
      finish(reason, false);
    }
  });
}

void ScaffoldMessengerState::dispose() {
  if (timer_) UiRoot::of(context()).timers().cancel(timer_);
  controller_->dispose();
}

SnackBarController ScaffoldMessengerState::showSnackBar(SnackBar bar) {
  const int id = nextId_++;
  auto done = std::make_shared<Completer<SnackBarClosedReason>>();
  // Worked out before the push, while the front can only be an earlier bar. A bar that is already
  // leaving keeps the reason it has.
  const bool replacesPersistent = !queue_.empty() && queue_.front().bar.onAction && !leaving_;
  queue_.push_back({std::move(bar), done, id});
  if (queue_.size() == 1) {
    showFront();
  } else if (replacesPersistent) {
    // An action bar has no timeout: a newer bar takes its place.
    leaving_ = SnackBarClosedReason::Replaced;
    controller_->reverse();
  }
  SnackBarController c;
  c.closed = done->future();
  // The handle finds its bar by id, since the bar may have moved up the queue or gone by the time
  // of the call. A bar on display slides out with Hide, a waiting one is dropped at once with
  // Remove, and an id no longer queued changes nothing.
  c.close = [self = keepAlive(), this, id] {
    if (!mounted()) return;
    if (!queue_.empty() && queue_.front().id == id) {
      hideCurrentSnackBar();
    } else {
      std::erase_if(queue_, [&](const Item& i) {
        if (i.id != id) return false;
        i.done->complete(SnackBarClosedReason::Remove);
        return true;
      });
    }
  };
  return c;
}

void ScaffoldMessengerState::showFront() {
  if (queue_.empty()) return;
  controller_->forward(0);
  const Item& item = queue_.front();
  if (!item.bar.onAction) {
    // Copied by value because item points into the queue and the timer can fire later. A duration
    // of 2.5 seconds gives a 2500 ms timer.
    const int id = item.id;
    timer_ = UiRoot::of(context()).timers().start(
        std::chrono::milliseconds(qRound64(item.bar.durationSeconds * 1000)),
        [self = keepAlive(), this, id] {
          // The timer has already fired, so its handle is cleared and finish has nothing left to
          // cancel.
          timer_ = 0;
          if (!mounted() || queue_.empty() || queue_.front().id != id || leaving_) return;
          leaving_ = SnackBarClosedReason::Timeout;
          controller_->reverse();
        });
  }
  setState();
}

// Ends the front bar at once. Callers reset leaving_ first, so a bar promoted here starts without
// a reason to leave.
void ScaffoldMessengerState::finish(SnackBarClosedReason reason, bool) {
  if (timer_) {
    UiRoot::of(context()).timers().cancel(timer_);
    timer_ = 0;
  }
  if (queue_.empty()) return;
  queue_.front().done->complete(reason);
  queue_.pop_front();
  controller_->setValue(0);
  if (!queue_.empty()) showFront();
  setState();
}

void ScaffoldMessengerState::hideCurrentSnackBar() {
  if (queue_.empty() || leaving_) return;
  leaving_ = SnackBarClosedReason::Hide;
  controller_->reverse();
}

void ScaffoldMessengerState::removeCurrentSnackBar() {
  if (queue_.empty()) return;
  // With no reason set, the status listener ignores a Dismissed report caused by finish moving the
  // controller to 0, so one call removes one bar.
  leaving_.reset();
  finish(SnackBarClosedReason::Remove, false);
}

void ScaffoldMessengerState::clearSnackBars() {
  if (queue_.empty()) return;
  // Bars are taken from the back so the visible one stays in front. With three queued, the third
  // and second complete with Remove, then the first slides out with Hide.
  while (queue_.size() > 1) {
    queue_.back().done->complete(SnackBarClosedReason::Remove);
    queue_.pop_back();
  }
  hideCurrentSnackBar();
}

WidgetPtr ScaffoldMessengerState::build(BuildContext&) {
  WidgetList layers{widget().child};
  if (!queue_.empty()) {
    const SnackBar& bar = queue_.front().bar;
    const double t = Curves::easeOut.transform(controller_->value());
    TextStyle style = TextStyle{.fontSize = 14.0, .color = QColor(Qt::white)}.merge(bar.textStyle);
    WidgetList row{
        Expanded(bar.content ? bar.content : Text::make({.text = bar.text, .style = style}))};
    if (bar.onAction) {
      row.push_back(GestureDetector::make(
          {.onTap =
               [self = keepAlive(), this, fn = bar.onAction] {
                 fn();
                 // The action may itself have started a close or unmounted the state; the first
                 // reason then stands.
                 if (!mounted() || leaving_) return;
                 leaving_ = SnackBarClosedReason::Action;
                 controller_->reverse();
               },
           .behavior = HitTestBehavior::Opaque,
           .child = Padding::make(
               {.padding = EdgeInsets::symmetric(8, 4),
                .child = Text::make({.text = bar.actionLabel,
                                     .style = style.merge({.fontWeight = 700,
                                                           .color = bar.actionColor.value_or(
                                                               QColor(0x9C, 0xC9, 0xFF))})})})}));
    }
    WidgetPtr body = DecoratedBox::make(
        {.decoration = {.color = bar.backgroundColor.value_or(QColor(0x32, 0x32, 0x32)),
                        .borderRadius = bar.floating ? BorderRadius::circular(4) : BorderRadius{}},
         .child = Padding::make(
             {.padding = EdgeInsets::symmetric(16, 14), .child = Row({.children = row})})});
    // At t = 0 the bar is transparent and shifted down by half its height; at t = 0.5 it is half
    // opaque and a quarter of its height low.
    body = Opacity::make(
        {.opacity = t, .child = Transform::fractionalTranslate({0, (1 - t) * 0.5}, body)});
    layers.push_back(Positioned::make({.left = bar.floating ? 16.0 : 0.0,
                                       .right = bar.floating ? 16.0 : 0.0,
                                       .bottom = bar.floating ? 16.0 : 0.0,
                                       .child = body}));
  }
  return Stack::make({.fit = StackFit::Expand, .children = layers});
}

}  // namespace grivvet::ui
