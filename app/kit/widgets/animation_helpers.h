#pragma once
// Small animated wrappers: entrance pop and slide (with delays for staggering), a bounce when a
// watched value changes, a counting number, the blinking loading text and the bobbing logo. Each
// makes its clock when first shown and disposes of it when it leaves.

#include "core/curves.h"
#include "grivvet/ui/animation.h"

#include <QColor>

#include <chrono>

namespace grivvet::kit {

class PopIn final : public ui::StatefulWidget {
 public:
  struct Args {
    ui::WidgetPtr child;
    double duration = 0.5;
    double delay = 0;  // seconds
    Curve curve = Curves::elasticOut;
    double beginScale = 0;
    bool playSound = false;
    ui::Key key;
  };
  explicit PopIn(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<PopIn>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  // The pitch of the pop sound for a delay: 0.9 + whole milliseconds × 0.001.
  static double soundPitch(double delaySeconds);
  Args args;
};

class SlideIn final : public ui::StatefulWidget {
 public:
  struct Args {
    ui::WidgetPtr child;
    double duration = 0.5;
    double delay = 0;
    Curve curve = Curves::easeOut;
    QPointF beginOffset{0, 1.5};  // in child widths and heights
    bool playSound = false;       // slide-ins are silent
    ui::Key key;
  };
  explicit SlideIn(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<SlideIn>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

class BounceOnUpdate final : public ui::StatefulWidget {
 public:
  struct Args {
    ui::WidgetPtr child;
    int value = 0;
    double peakScale = 1.15;
    ui::Key key;
  };
  explicit BounceOnUpdate(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<BounceOnUpdate>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  // One frame of the per-frame easing; exactly 1 once within 0.001 of it.
  static double step(double scale);
  Args args;
};

class RollingStatValue final : public ui::StatefulWidget {
 public:
  struct Args {
    int value = 0;
    double textScale = 0.23;
    std::optional<QColor> color;
    double duration = 1.0;
    ui::Key key;
  };
  explicit RollingStatValue(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<RollingStatValue>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

// "LOADING..." in the pixel font, fading 0.2 ↔ 1.0 over 800 ms each way.
class PixelLoadingIndicator final : public ui::StatefulWidget {
 public:
  struct Args {
    QColor color = QColor(0xFFFFD700);
    double fontSize = 12;
    ui::Key key;
  };
  explicit PixelLoadingIndicator(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) {
    return std::make_shared<PixelLoadingIndicator>(std::move(a));
  }
  static ui::WidgetPtr make();
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

// The game logo, at most 640 wide, rocking and bobbing on a 4 s cycle.
class AnimatedTitle final : public ui::StatefulWidget {
 public:
  explicit AnimatedTitle(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  static ui::WidgetPtr make() { return std::make_shared<AnimatedTitle>(); }
  std::shared_ptr<ui::State> createState() const override;
  // Rotation (radians) and downward shift at clock value t.
  static std::pair<double, double> poseAt(double t);
  // The pose as drawn: the shift rounded to whole pixels, the turn to steps that move the logo's
  // ends by one pixel.
  static std::pair<double, double> pixelPoseAt(double t);
};

}  // namespace grivvet::kit
