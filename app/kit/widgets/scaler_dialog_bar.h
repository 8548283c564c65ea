#pragma once
// The fixed-resolution scaler (pages lay out at window ÷ s, s = min(w ÷ 1280, h ÷ 720), never
// letterboxed), the bounce-in dialog, and the framed progress bar with its pulsing glow.

#include "grivvet/ui/navigator.h"
#include "grivvet/ui/ui_root.h"

#include <optional>
#include <vector>

namespace grivvet::kit {

class FixedResolutionScaler final : public ui::StatelessWidget {
 public:
  static constexpr double kDesignWidth = 1280, kDesignHeight = 720;
  explicit FixedResolutionScaler(ui::WidgetPtr child, ui::Key key = {})
      : StatelessWidget(std::move(key)), child(std::move(child)) {}
  static ui::WidgetPtr make(ui::WidgetPtr child) {
    return std::make_shared<FixedResolutionScaler>(std::move(child));
  }
  static double scaleFor(QSizeF size);
  // The metrics the child sees; nothing when the window passes through unchanged.
  static std::optional<ui::WindowMetricsData> scaledMetrics(const ui::WindowMetricsData& window);
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  ui::WidgetPtr child;
};

// A modal dialog on the root navigator that pops in with ease-out-back over 300 ms; the barrier
// ("Dismiss") closes it with no value; on close the content goes at once while the barrier fades.
ui::Future<std::any> showBounceDialog(ui::WidgetBuilder builder, ui::BuildContext& context,
                                      QColor barrierColor = QColor(0, 0, 0, 0x80));

// The fill rectangle of a progress bar of `size` (empty when nothing shows).
QRectF progressFillRect(QSizeF size, double value, double insetFactor, bool fillFromLeft);

class TexturedProgressBar final : public ui::StatelessWidget {
 public:
  struct Args {
    double height = 26;
    double value = 0;
    ui::Gradient fillGradient;
    bool fillFromLeft = true;
    double insetFactor = 0.25;
    ui::WidgetPtr glow;
    ui::Key key;
  };
  explicit TexturedProgressBar(Args a) : StatelessWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<TexturedProgressBar>(std::move(a)); }
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  Args args;
};

// The super bar's glow: levels 0, 1, 2, 1 held 600 ms each, two nested pixel slabs.
class AetherFillGlow final : public ui::StatefulWidget {
 public:
  static constexpr double kPixelSize = 1.5;
  explicit AetherFillGlow(ui::Key key = {}) : StatefulWidget(std::move(key)) {}
  static ui::WidgetPtr make() { return std::make_shared<AetherFillGlow>(); }
  std::shared_ptr<ui::State> createState() const override;
  // The level at clock value t (0 … 1 over 2.4 s).
  static int levelAt(double t);
  // The rectangles that fill ring k (1 or 2) of a box of `size`; empty when it is too small.
  static std::vector<QRectF> ringRects(QSizeF size, int k, double p = kPixelSize);
};

}  // namespace grivvet::kit
