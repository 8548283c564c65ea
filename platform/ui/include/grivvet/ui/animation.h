#pragma once
// Animation on the host's frame clock: controllers (forward, reverse, repeat, reset, status
// listeners), curved views of them, tweens and weighted tween sequences, and the widgets that
// rebuild from them (AnimatedBuilder, ListenableBuilder, implicit animations, AnimatedSwitcher).
// Curves are the shared ones of core/curves.h.

#include "core/curves.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/listenable.h"

#include <map>
#include <memory>
#include <optional>

namespace grivvet {
class FrameClock;
class FrameTicker;
}  // namespace grivvet

namespace grivvet::ui {

enum class AnimationStatus { Dismissed, Forward, Reverse, Completed };

// A double that changes over time and says where it is heading.
class Animation : public ChangeNotifier {
 public:
  virtual double value() const = 0;
  virtual AnimationStatus status() const = 0;
  bool isCompleted() const { return status() == AnimationStatus::Completed; }
  bool isDismissed() const { return status() == AnimationStatus::Dismissed; }
  int addStatusListener(std::function<void(AnimationStatus)> fn);
  void removeStatusListener(int id);

 protected:
  void notifyStatus(AnimationStatus s);

 private:
  std::map<int, std::function<void(AnimationStatus)>> statusListeners_;
  int nextStatusId_ = 1;
};

// Drives a value from lower to upper (0 and 1 by default) over a duration, one step per frame.
class AnimationController final : public Animation {
 public:
  AnimationController(FrameClock& clock, double durationSeconds, double lower = 0,
                      double upper = 1);
  // On the clock of the context's root.
  AnimationController(BuildContext& context, double durationSeconds);
  ~AnimationController() override;

  double value() const override { return value_; }
  AnimationStatus status() const override { return status_; }
  bool isAnimating() const;
  void setValue(double v);  // stops, jumps, notifies

  double duration = 0;
  std::optional<double> reverseDuration;

  void forward(std::optional<double> from = std::nullopt);
  void reverse(std::optional<double> from = std::nullopt);
  // Back and forth (reverse = true) or from the start each time; forever.
  void repeat(bool reverse = false, std::optional<double> periodSeconds = std::nullopt);
  // Runs to target over `seconds` (the controller's duration scaled by distance when absent).
  void animateTo(double target, std::optional<double> seconds = std::nullopt,
                 Curve curve = Curve());
  void stop();
  void reset() { setValue(lower_); }
  void dispose();

 private:
  void start(double from, double to, double seconds, Curve curve, AnimationStatus heading);
  void tick(double dt);
  void setStatus(AnimationStatus s);

  double lower_, upper_;
  double value_;
  AnimationStatus status_ = AnimationStatus::Dismissed;
  std::unique_ptr<FrameTicker> ticker_;
  double from_ = 0, to_ = 0, runSeconds_ = 0, elapsed_ = 0;
  Curve curve_;
  enum class Repeat { No, Restart, Bounce } repeat_ = Repeat::No;
  AnimationStatus heading_ = AnimationStatus::Forward;
};

// A parent animation through a curve (a different one while reversing, if given).
class CurvedAnimation final : public Animation {
 public:
  CurvedAnimation(Animation& parent, Curve curve, std::optional<Curve> reverseCurve = std::nullopt);
  ~CurvedAnimation() override;
  double value() const override;
  AnimationStatus status() const override { return parent_.status(); }

 private:
  Animation& parent_;
  Curve curve_;
  std::optional<Curve> reverseCurve_;
  ListenerId sub_;
  int statusSub_;
};

template <class T>
T lerpValue(const T& a, const T& b, double t) {
  return a + (b - a) * t;
}

// A straight interpolation between two values.
template <class T>
struct Tween {
  T begin{}, end{};
  T transform(double t) const { return lerpValue(begin, end, t); }
};

// Tweens one after the other, each over its weight's share of the time.
template <class T>
class TweenSequence {
 public:
  struct Item {
    Tween<T> tween;
    double weight;
    Curve curve = Curve();
  };
  explicit TweenSequence(std::vector<Item> items) : items_(std::move(items)) {
    for (const Item& i : items_) total_ += i.weight;
  }
  T transform(double t) const {
    if (items_.empty()) return T{};
    t = std::clamp(t, 0.0, 1.0);
    double start = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const double span = items_[i].weight / total_;
      if (t <= start + span || i + 1 == items_.size()) {
        const double local = span > 0 ? (t - start) / span : 1.0;
        return items_[i].tween.transform(items_[i].curve.transform(std::clamp(local, 0.0, 1.0)));
      }
      start += span;
    }
    return items_.back().tween.end;
  }

 private:
  std::vector<Item> items_;
  double total_ = 0;
};

// Rebuilds its builder's subtree whenever the listenable notifies (and only that subtree).
class ListenableBuilder final : public StatefulWidget {
 public:
  struct Args {
    Listenable* listenable = nullptr;
    WidgetBuilder builder;
    Key key;
  };
  explicit ListenableBuilder(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<ListenableBuilder>(std::move(a)); }
  std::shared_ptr<State> createState() const override;
  Args args;
};
inline WidgetPtr AnimatedBuilder(Listenable& animation, WidgetBuilder builder) {
  return ListenableBuilder::make({.listenable = &animation, .builder = std::move(builder)});
}

// Animates a double towards `target` whenever it changes; builder gets the current value.
class ImplicitAnimation final : public StatefulWidget {
 public:
  struct Args {
    double target = 0;
    double duration = 0.2;
    Curve curve = Curve();
    std::function<WidgetPtr(BuildContext&, double value)> builder;
    std::function<void()> onEnd;
    Key key;
  };
  explicit ImplicitAnimation(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<ImplicitAnimation>(std::move(a)); }
  std::shared_ptr<State> createState() const override;
  Args args;
};

WidgetPtr AnimatedScale(double scale, double duration, WidgetPtr child, Curve curve = Curve(),
                        Key key = {});
WidgetPtr AnimatedOpacity(double opacity, double duration, WidgetPtr child, Curve curve = Curve(),
                          Key key = {});
// Moves the child by a fraction of its size.
WidgetPtr AnimatedSlide(QPointF offset, double duration, WidgetPtr child, Curve curve = Curve(),
                        Key key = {});

// Cross-fades (or any transition) between children identified by their keys: a new key animates
// the new child in and the old one out at the same time.
class AnimatedSwitcher final : public StatefulWidget {
 public:
  using TransitionBuilder = std::function<WidgetPtr(WidgetPtr child, Animation& animation)>;
  struct Args {
    double duration = 0.3;
    std::optional<double> reverseDuration;
    Curve switchInCurve = Curve();
    Curve switchOutCurve = Curve();
    TransitionBuilder transitionBuilder;  // default: fade
    WidgetPtr child;
    Key key;
  };
  explicit AnimatedSwitcher(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<AnimatedSwitcher>(std::move(a)); }
  std::shared_ptr<State> createState() const override;
  Args args;
};

// Opacity and transforms driven by an animation without rebuilding the child.
WidgetPtr FadeTransition(Animation& opacity, WidgetPtr child);
WidgetPtr ScaleTransition(Animation& scale, WidgetPtr child, Alignment about = Alignment::center());
// Offset as a fraction of the child's size, interpolated from `from` to `to` by the animation.
WidgetPtr SlideTransition(Animation& animation, QPointF from, QPointF to, WidgetPtr child);

}  // namespace grivvet::ui
