/*
 * Plays a short pop for a newly marked slot and then leaves a tag on it. When a slot turns active,
 * its state hides the child, waits for layout to learn its size, and shows a PopSequence either in
 * an overlay tied to the slot or, under another route, in the slot itself. A timer ends the pop
 * and records it, after which build shows the child with its tag. Played ids are kept in one
 * static set, so other slots and rebuilt states see them, and they are cleared again when a slot
 * turns inactive.
 */
#include "kit/widgets/reward_highlighter.h"

#include "core/curves.h"
#include "core/wall_timers.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/render_box.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/pixel_border.h"

#include <QSet>

#include <algorithm>
#include <chrono>

namespace grivvet::kit {
namespace {

// Shared by all highlighters and used without a lock, so it must stay on one thread.
QSet<QString>& globallyPlayedIds() {
  static QSet<QString> ids;
  return ids;
}

// The child with the tag overhanging its top-right corner by 5 px each way.
ui::WidgetPtr withTag(ui::WidgetPtr child, bool isNew, double tagOpacity) {
  return ui::Stack::make(
      {.children = {
           ui::Positioned::fill(std::move(child)),
           ui::Positioned::make(
               {.top = -5,
                .right = -5,
                .child = ui::Opacity::make({.opacity = tagOpacity, .child = RewardTag(isNew)})})}});
}

class PopSequence final : public ui::StatefulWidget {
 public:
  PopSequence(ui::WidgetPtr child, bool isNew) : child(std::move(child)), isNew(isNew) {}
  std::shared_ptr<ui::State> createState() const override;
  ui::WidgetPtr child;
  bool isNew;
};

class PopSequenceState final : public ui::StateOf<PopSequence> {
 public:
  void initState() override {
    // 1.4 s is the time over which rewardPopFrame's 0..1 runs; the cleanup timer in afterLayout
    // must stay longer than this.
    c_ = std::make_unique<ui::AnimationController>(context(), 1.4);
    c_->forward();
  }
  void dispose() override { c_->dispose(); }
  ui::WidgetPtr build(ui::BuildContext&) override {
    auto* self = this;
    return ui::AnimatedBuilder(*c_, [self](ui::BuildContext&) {
      // The frame is computed from the controller on every tick, and widget() is read afresh each
      // time, so a replaced child shows up in a running pop. The tag sits outside the scale and
      // turn, so it stays upright and at its own size.
      const RewardPopFrame f = rewardPopFrame(self->c_->value(), self->widget().isNew);
      return withTag(
          ui::Transform::scale(f.scale, ui::Transform::rotate(f.angle, self->widget().child)),
          self->widget().isNew, f.tagOpacity);
    });
  }

 private:
  std::unique_ptr<ui::AnimationController> c_;
};

std::shared_ptr<ui::State> PopSequence::createState() const {
  return std::make_shared<PopSequenceState>();
}

class RewardHighlighterState final : public ui::StateOf<RewardHighlighter> {
 public:
  void initState() override {
    if (widget().active() && !hasPlayedAnimation()) startAnimation();
  }
  // Turning inactive removes the overlay and clears the played mark, which is what lets a later
  // activation pop again. While the slot stays active, the two flags keep ordinary rebuilds from
  // restarting the pop.
  void didUpdateWidget(const ui::StatefulWidget&) override {
    if (widget().active()) {
      if (!hasPlayedAnimation() && !animating_) startAnimation();
    } else if (hasPlayedAnimation() || animating_) {
      removeOverlay();
      setState([this] {
        setHasPlayedAnimation(false);
        animating_ = false;
      });
    }
  }
  // The overlay entry points at link_ inside this object, so it has to go before the state does.
  void dispose() override {
    removeOverlay();
    if (timer_) ui::UiRoot::of(context()).timers().cancel(timer_);
  }

  ui::WidgetPtr build(ui::BuildContext&) override {
    const auto& a = widget().args;
    ui::WidgetPtr shown;
    // The order of the cases matters. A new entry that isn't enabled yet shows only an empty box.
    // During an overlay pop the child stays in the tree at opacity 0, holding the slot's place
    // while its copy is seen. The resting tag comes only once the pop is recorded.
    if (!a.enabled && a.isNew)
      shown = ui::SizedBox::expand();
    else if (animating_ && inPage_)
      shown = std::make_shared<PopSequence>(a.child, a.isNew);
    else if (animating_)
      shown = ui::Opacity::make({.opacity = 0, .child = a.child});
    else if (hasPlayedAnimation() && (a.isNew || a.isUpgrade))
      shown = withTag(a.child, a.isNew, 1);
    else
      shown = a.child;
    // Every case is wrapped in the link target, so the overlay copy has a position to follow
    // whichever child is shown.
    return ui::CompositedTransformTarget(link_, shown);
  }

 private:
  // played_ covers slots without an id, which the shared set can't remember. With an id, a state
  // created later also finds the pop already done.
  bool hasPlayedAnimation() const {
    const auto& id = widget().args.id;
    return played_ || (id && globallyPlayedIds().contains(*id));
  }
  void setHasPlayedAnimation(bool v) {
    played_ = v;
    if (const auto& id = widget().args.id) {
      if (v)
        globallyPlayedIds().insert(*id);
      else
        globallyPlayedIds().remove(*id);
    }
  }

  // The slot's size is known only after layout, so the rest waits for the end of the frame.
  // animating_ is set at once, to block a second start and hide the child meanwhile. The callback
  // holds a weak reference, since the slot may be gone by then.
  void startAnimation() {
    if (animating_ || hasPlayedAnimation()) return;
    animating_ = true;
    std::weak_ptr<ui::State> weak = keepAlive();
    ui::UiRoot::of(context()).addPostFrameCallback([weak] {
      auto s = weak.lock();
      if (!s || !s->mounted()) return;
      static_cast<RewardHighlighterState&>(*s).afterLayout();
    });
  }

  void afterLayout() {
    ui::RenderBox* box = context().findRenderBox();
    if (box && box->attached() && box->size().width() > 0 && box->size().height() > 0) {
      // Under a dialog that opened meanwhile the pop plays in the page itself: an overlay entry
      // would be drawn above the dialog.
      const ui::Route* route = ui::routeOf(context());
      inPage_ = route && !route->isCurrent();
      // Only the in-page pop needs a rebuild here: build already hides the child for the overlay
      // case, but must switch to PopSequence when inPage_ is set.
      if (inPage_)
        setState([] {});
      else
        showOverlay(box->size());
      std::weak_ptr<ui::State> weak = keepAlive();
      // 50 ms longer than the 1.4 s pop, so its last frame is reached before the copy is taken
      // away.
      timer_ = ui::UiRoot::of(context()).timers().start(std::chrono::milliseconds(1450), [weak] {
        auto s = weak.lock();
        if (!s || !s->mounted()) return;
        auto& self = static_cast<RewardHighlighterState&>(*s);
        // The timer has fired, so its id is cleared first and dispose won't try to cancel it.
        self.timer_ = 0;
        self.removeOverlay();
        self.setState([&self] {
          self.animating_ = false;
          self.inPage_ = false;
          self.setHasPlayedAnimation(true);
        });
      });
    } else {
      // Not laid out yet: no pop now; the next new configuration tries again.
      setState([this] { animating_ = false; });
    }
  }

  void showOverlay(QSizeF size) {
    removeOverlay();
    const auto& a = widget().args;
    // The builder captures the child, flag and size by value, so the copy stays as it was when the
    // pop began. Only the link is a pointer, into this state. The fixed box, aligned top left,
    // keeps the copy at the slot's size instead of the overlay's, and IgnorePointer lets input
    // through to what lies below.
    ui::LayerLink* link = &link_;
    ui::WidgetPtr copy = a.child;
    const bool isNew = a.isNew;
    overlay_ = std::make_shared<ui::OverlayEntry>([link, copy, isNew, size](ui::BuildContext&) {
      return ui::IgnorePointer::make(ui::CompositedTransformFollower(
          *link, QPointF(),
          ui::Align::make({.alignment = ui::Alignment::topLeft(),
                           .child = ui::SizedBox::make(
                               {.width = size.width(),
                                .height = size.height(),
                                .child = std::make_shared<PopSequence>(copy, isNew)})})));
    });
    ui::Overlay::of(context()).insert(overlay_);
  }

  // Does nothing when there is no entry. The mounted check skips one that the overlay has already
  // dropped.
  void removeOverlay() {
    if (overlay_ && overlay_->mounted()) overlay_->remove();
    overlay_.reset();
  }

  ui::LayerLink link_;
  std::shared_ptr<ui::OverlayEntry> overlay_;
  bool played_ = false, animating_ = false, inPage_ = false;
  // Zero means that no timer is running.
  WallTimers::TimerId timer_ = 0;
};

}  // namespace

// Three phases: grow until 0.3, hold until 0.7, then settle. A new entry grows from nothing, an
// upgrade from its normal size. The tag fades in over the last fifth of the growth: t = 0.27 gives
// u = 0.9 and opacity 0.5. The pop ends at scale 1, angle 0 and full tag opacity, matching the
// resting slot, so the switch doesn't jump.
RewardPopFrame rewardPopFrame(double t, bool isNew) {
  t = std::clamp(t, 0.0, 1.0);
  if (t < 0.3) {
    const double u = t / 0.3;
    const double from = isNew ? 0.0 : 1.0;
    return {from + (1.25 - from) * Curves::easeOutBack(u), 0.15 * Curves::easeOut(u),
            u < 0.8 ? 0.0 : (u - 0.8) * 5};
  }
  if (t < 0.7) return {1.25, 0.15, 1};
  const double w = (t - 0.7) / 0.3;
  return {1.25 - 0.25 * Curves::easeIn(w), 0.15 * (1 - Curves::easeIn(w)), 1};
}

ui::WidgetPtr RewardTag(bool isNew) {
  return PixelDecoratedBox::make(
      {.decoration = {.color = QColor(isNew ? 0xFFFF5252 : 0xFF2979FF),
                      .border = {1, 4, QColor(0xFF19120F), 2}},
       .child = ui::Padding::make(
           {.padding = ui::EdgeInsets::symmetric(4, 2),
            .child = ui::Text::make(isNew ? QStringLiteral("NEW") : QStringLiteral("+1"),
                                    {.fontFamily = QString::fromLatin1(ui::Fonts::kPixelFamily),
                                     .fontSize = 10,
                                     .fontWeight = 700,
                                     .color = QColor(Qt::white),
                                     .shadows = std::vector<ui::TextShadow>{
                                         {.color = QColor(Qt::black), .offset = {1, 1}}}})})});
}

bool RewardHighlighter::hasPlayed(const QString& id) {
  return globallyPlayedIds().contains(id);
}
// Clears the shared set only; a state that is still alive keeps its own played_ flag.
void RewardHighlighter::resetForTests() {
  globallyPlayedIds().clear();
}

std::shared_ptr<ui::State> RewardHighlighter::createState() const {
  return std::make_shared<RewardHighlighterState>();
}

}  // namespace grivvet::kit
