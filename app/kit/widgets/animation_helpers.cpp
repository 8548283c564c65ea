/*
 * Drives the entrance, bounce, counting, loading and logo animations from state objects that
 * rebuild on a clock, a frame ticker or a wall timer. The pop and the slide share startAfter(),
 * which holds back their clock; the bounce eases once per frame and stops its ticker at rest; the
 * number rolls on from whatever it shows. The logo works out in advance when its rounded pose
 * changes and sleeps in between. What a state started is stopped or released in its dispose().
 */
#include "kit/widgets/animation_helpers.h"

#include "core/frame_clock.h"
#include "core/wall_timers.h"
#include "grivvet/ui/ui_root.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/icons.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace grivvet::kit {

// Longer delays sound higher, so a staggered row climbs in pitch: 0 s gives 0.9 and 0.15 s gives
// 1.05. The 1e-6 keeps a product just short of a whole millisecond from being floored to the one
// below.
double PopIn::soundPitch(double delaySeconds) {
  return 0.9 + std::floor(delaySeconds * 1000 + 1e-6) * 0.001;
}

namespace {

// Runs `start` after `delay` (at once for zero) while the state is still shown.
void startAfter(ui::State& state, double delay, std::function<void()> start,
                WallTimers::TimerId& timer) {
  // Runs inside the caller's initState(), so everything `start` uses must exist before this call.
  // The timer id stays 0, which leaves dispose() nothing to cancel.
  if (delay <= 0) {
    start();
    return;
  }
  // The callbacks passed in capture a raw `this`. The weak pointer detects a state that is already
  // gone, and the lock keeps a living one alive while `start` runs. This needs a state owned by a
  // shared_ptr, as createState() makes it.
  std::weak_ptr<ui::State> weak = state.weak_from_this();
  timer = ui::UiRoot::of(state.context())
              .timers()
              .start(std::chrono::milliseconds(static_cast<long long>(std::llround(delay * 1000))),
                     [weak, start] {
                       auto s = weak.lock();
                       if (s && s->mounted()) start();
                     });
}

class PopInState final : public ui::StateOf<PopIn> {
 public:
  void initState() override {
    // Read once: a later widget update can swap the child, but not the timing, curve or start
    // scale of an entrance.
    const auto& a = widget().args;
    clock_ = std::make_unique<ui::AnimationController>(context(), a.duration);
    curved_ = std::make_unique<ui::CurvedAnimation>(*clock_, a.curve);
    begin_ = a.beginScale;
    // Copied because the callback may run after the widget was replaced; the pitch then still
    // matches the delay that was waited.
    const bool sound = a.playSound;
    const double delay = a.delay;
    startAfter(
        *this, delay,
        [this, sound, delay] {
          clock_->forward();
          if (sound) {
            KitSound::play(QStringLiteral("ui_pop_in.mp3"),
                           {.pitch = PopIn::soundPitch(delay), .volumeMultiplier = 0.6});
          }
        },
        timer_);
  }
  void dispose() override {
    // Reaching the timers takes the context, hence the check for mounted().
    if (timer_ && mounted()) ui::UiRoot::of(context()).timers().cancel(timer_);
    // The curve was built on the clock, so it goes first.
    curved_.reset();
    if (clock_) clock_->dispose();
  }
  ui::WidgetPtr build(ui::BuildContext&) override {
    ui::Animation* anim = curved_.get();
    const double begin = begin_;
    ui::WidgetPtr child = widget().args.child;
    return ui::AnimatedBuilder(*curved_, [anim, begin, child](ui::BuildContext&) {
      // Maps curve value 0 to the begin scale and 1 to full size: from 0.5, a value of 0.5 gives
      // 0.75. An elastic curve passes 1 on the way, so the child briefly grows beyond its size
      // before it settles.
      return ui::Transform::scale(begin + (1.0 - begin) * anim->value(), child);
    });
  }

 private:
  std::unique_ptr<ui::AnimationController> clock_;
  std::unique_ptr<ui::CurvedAnimation> curved_;
  double begin_ = 0;
  WallTimers::TimerId timer_ = 0;
};

class SlideInState final : public ui::StateOf<SlideIn> {
 public:
  void initState() override {
    const auto& a = widget().args;
    clock_ = std::make_unique<ui::AnimationController>(context(), a.duration);
    curved_ = std::make_unique<ui::CurvedAnimation>(*clock_, a.curve);
    begin_ = a.beginOffset;
    startAfter(
        *this, a.delay, [this] { clock_->forward(); }, timer_);
  }
  void dispose() override {
    if (timer_ && mounted()) ui::UiRoot::of(context()).timers().cancel(timer_);
    curved_.reset();
    if (clock_) clock_->dispose();
  }
  ui::WidgetPtr build(ui::BuildContext&) override {
    // The slide ends at offset zero, the child's own place. The default start of (0, 1.5) lies one
    // and a half child heights below it.
    return ui::SlideTransition(*curved_, begin_, QPointF(0, 0), widget().args.child);
  }

 private:
  std::unique_ptr<ui::AnimationController> clock_;
  std::unique_ptr<ui::CurvedAnimation> curved_;
  QPointF begin_;
  WallTimers::TimerId timer_ = 0;
};

// Has no duration: each frame closes part of the gap to 1, so the length of a bounce depends on
// the frame rate.
class BounceState final : public ui::StateOf<BounceOnUpdate> {
 public:
  void initState() override {
    ticker_ = std::make_unique<FrameTicker>(ui::UiRoot::of(context()).clock(), [this](double) {
      const double next = BounceOnUpdate::step(scale_);
      // The exact comparison works because step() returns exactly 1.0 at the end; without that the
      // ticker would keep running.
      if (next == 1.0) ticker_->stop();
      if (next != scale_) setState([this, next] { scale_ = next; });
    });
  }
  void didUpdateWidget(const ui::StatefulWidget& old) override {
    if (static_cast<const BounceOnUpdate&>(old).args.value != widget().args.value) {
      // A change in the middle of a bounce jumps back to the peak instead of adding to it, and the
      // running ticker carries on.
      scale_ = widget().args.peakScale;
      if (!ticker_->isActive()) ticker_->start();
    }
  }
  void dispose() override { ticker_.reset(); }
  ui::WidgetPtr build(ui::BuildContext&) override {
    return ui::Transform::scale(scale_, widget().args.child);
  }
  double scale_ = 1.0;

 private:
  std::unique_ptr<FrameTicker> ticker_;
};

class RollingState final : public ui::StateOf<RollingStatValue> {
 public:
  void initState() override {
    clock_ = std::make_unique<ui::AnimationController>(context(), widget().args.duration);
    // Equal ends make the first value appear at once, without counting up from 0.
    from_ = to_ = widget().args.value;
  }
  void didUpdateWidget(const ui::StatefulWidget& old) override {
    if (static_cast<const RollingStatValue&>(old).args.value == widget().args.value) return;
    // The order matters: shown() depends on from_, to_ and the clock, so it is read before any of
    // them changes. A roll from 10 to 20 that shows 16 when 30 arrives goes on from 16 to 30.
    from_ = shown();
    to_ = widget().args.value;
    clock_->reset();
    clock_->forward();
  }
  void dispose() override {
    if (clock_) clock_->dispose();
  }
  // The number on screen now, eased and rounded: from 10 to 20 at an eased share of 0.64 it is
  // 16.4, shown as 16.
  int shown() const {
    return static_cast<int>(
        std::lround(from_ + (to_ - from_) * Curves::easeOut.transform(clock_->value())));
  }
  ui::WidgetPtr build(ui::BuildContext&) override {
    return ui::AnimatedBuilder(*clock_, [this](ui::BuildContext&) {
      const auto& a = widget().args;
      // The spacing follows the text size: -2 at the default scale of 0.23, -4 at 0.46.
      return BitmapText::make({.text = QString::number(shown()),
                               .scale = a.textScale,
                               .color = a.color,
                               .letterSpacing = -2 * a.textScale / 0.23});
    });
  }

 private:
  std::unique_ptr<ui::AnimationController> clock_;
  int from_ = 0, to_ = 0;
};

class LoadingState final : public ui::StateOf<PixelLoadingIndicator> {
 public:
  void initState() override {
    clock_ = std::make_unique<ui::AnimationController>(context(), 0.8);
    clock_->repeat(true);
  }
  void dispose() override {
    if (clock_) clock_->dispose();
  }
  ui::WidgetPtr build(ui::BuildContext&) override {
    return ui::AnimatedBuilder(*clock_, [this](ui::BuildContext&) {
      const auto& a = widget().args;
      // The floor of 0.2 keeps the text faintly visible at its dimmest; a clock value of 0.5 gives
      // 0.6.
      return ui::Opacity::make(
          {.opacity = 0.2 + 0.8 * clock_->value(),
           .child =
               ui::Text::make({.text = QStringLiteral("LOADING..."),
                               .style = {.fontFamily = QString::fromLatin1(ui::Fonts::kPixelFamily),
                                         .fontSize = a.fontSize,
                                         .color = a.color},
                               .textAlign = ui::TextAlign::Center})});
    });
  }

 private:
  std::unique_ptr<ui::AnimationController> clock_;
};

// The moments of the title's cycle (as shares of it) where its pixel pose changes, in order.
const std::vector<double>& titlePoseSteps() {
  // Sampled on first use and then shared by all titles. The list is ascending, as the binary
  // search in scheduleNextPose() needs, and each entry is the first sample that already has the
  // new pose. The wrap needs no entry, since the cycle ends in the pose it starts with.
  static const std::vector<double> steps = [] {
    constexpr int kSamples = 4800;  // a millisecond apart over the 4 s cycle
    std::vector<double> out;
    auto pose = AnimatedTitle::pixelPoseAt(0);
    for (int i = 1; i < kSamples; ++i) {
      const double t = double(i) / kSamples;
      const auto next = AnimatedTitle::pixelPoseAt(t);
      if (next != pose) out.push_back(t);
      pose = next;
    }
    return out;
  }();
  return steps;
}

class TitleState final : public ui::StateOf<AnimatedTitle> {
 public:
  void initState() override {
    // Kept so that dispose() can cancel without going through the context.
    timers_ = &ui::UiRoot::of(context()).timers();
    // Must be set before scheduleNextPose(), whose phase() measures from it.
    startMicros_ = timers_->nowMicros();
    scheduleNextPose();
  }
  void dispose() override {
    if (timer_) timers_->cancel(timer_);
  }
  ui::WidgetPtr build(ui::BuildContext&) override {
    // Built once, so a new pose only wraps the same logo widget in new transforms.
    if (!logo_) {
      logo_ = ui::ConstrainedBox::make(
          {.constraints = {0, 640, 0, ui::kInfinity},
           .child = PixelImage::make({.assetPath = QStringLiteral("assets/images/logo.png"),
                                      .fit = ui::BoxFit::Contain})});
    }
    return ui::RepaintBoundary::make(
        ui::Transform::translate({0, pose_.second}, ui::Transform::rotate(pose_.first, logo_)));
  }

 private:
  static constexpr double kCycleSeconds = 4.0;

  // The share of the current cycle, from 0 up to but not including 1: 5 s after the start it is
  // 0.25.
  double phase() const {
    const double seconds = double(timers_->nowMicros() - startMicros_) / 1e6;
    return std::fmod(seconds, kCycleSeconds) / kCycleSeconds;
  }
  // The logo moves by whole pixels, a few times a second: it wakes for each change of its pixel
  // pose instead of asking the window for every frame in between.
  void scheduleNextPose() {
    const double now = phase();
    const auto& steps = titlePoseSteps();
    const auto next = std::upper_bound(steps.begin(), steps.end(), now);
    // Past the last step the next one is the first of the following cycle. That step lies at about
    // 0.0133, so from phase 0.99 the wait is 0.0233 of 4 s, 93.3 ms, rounded up to 94. Rounding up
    // avoids waking before the pose has changed, and the minimum of 1 ms rules out a zero delay.
    const double at = next != steps.end() ? *next : 1.0 + steps.front();
    const auto delay = std::chrono::milliseconds(
        std::max<long long>(1, std::llround(std::ceil((at - now) * kCycleSeconds * 1000))));
    timer_ = timers_->start(delay, [this] {
      // This timer has fired, so dispose() must not cancel it.
      timer_ = 0;
      if (!mounted()) return;
      // Taken from the elapsed time, not from the step that was awaited, so a late wake-up lands
      // on the current pose instead of falling behind.
      const auto pose = AnimatedTitle::pixelPoseAt(phase());
      if (pose != pose_) setState([this, pose] { pose_ = pose; });
      scheduleNextPose();
    });
  }

  WallTimers* timers_ = nullptr;
  WallTimers::TimerId timer_ = 0;
  std::int64_t startMicros_ = 0;
  std::pair<double, double> pose_ = AnimatedTitle::pixelPoseAt(0);
  ui::WidgetPtr logo_;
};

}  // namespace

// Closes 15 % of the gap to 1. From 1.15 the next scales are 1.1275 and 1.1084, and the 31st step
// snaps to 1; without the snap the easing would only creep closer.
double BounceOnUpdate::step(double scale) {
  const double next = scale + (1.0 - scale) * 0.15;
  return std::abs(next - 1.0) < 0.001 ? 1.0 : next;
}

std::pair<double, double> AnimatedTitle::poseAt(double t) {
  const double s = std::sin(2 * std::numbers::pi * t);
  return {0.008 * s, 6 * s};
}

std::pair<double, double> AnimatedTitle::pixelPoseAt(double t) {
  // The logo is at most 640 wide: a turn of 1/320 moves its ends by one pixel.
  const auto [angle, down] = poseAt(t);
  // At t = 0.25 the turn of 0.008 is 2.56 steps, drawn as 3/320 = 0.009375.
  return {std::round(angle * 320) / 320, std::round(down)};
}

// The state must be made as a shared_ptr, because startAfter() takes a weak pointer from it.
std::shared_ptr<ui::State> PopIn::createState() const {
  return std::make_shared<PopInState>();
}
std::shared_ptr<ui::State> SlideIn::createState() const {
  return std::make_shared<SlideInState>();
}
std::shared_ptr<ui::State> BounceOnUpdate::createState() const {
  return std::make_shared<BounceState>();
}
std::shared_ptr<ui::State> RollingStatValue::createState() const {
  return std::make_shared<RollingState>();
}
// Goes through the other overload, so the default colour and size are set only in Args.
ui::WidgetPtr PixelLoadingIndicator::make() {
  return make(Args{});
}
std::shared_ptr<ui::State> PixelLoadingIndicator::createState() const {
  return std::make_shared<LoadingState>();
}
std::shared_ptr<ui::State> AnimatedTitle::createState() const {
  return std::make_shared<TitleState>();
}

}  // namespace grivvet::kit
