/*
 * Holds separate pieces of interface: a scaler that makes a window look design-sized to its child,
 * a dialog that bounces in, a textured progress bar, and a stepped glow that can lie on a bar's
 * fill. The geometry sits in plain functions (scaledMetrics, progressFillRect, ringRects, levelAt)
 * that take numbers and return numbers, and the build and paint methods only apply the results.
 * The glow's state turns a repeating clock into a level, and its painter turns the level into
 * translucent layers.
 */
#include "kit/widgets/scaler_dialog_bar.h"

#include "grivvet/ui/animation.h"
#include "kit/widgets/slice_box.h"

#include <QPainter>

#include <cmath>

namespace grivvet::kit {

// The smaller ratio wins, so the whole design area fits; the other axis gets room to spare.
double FixedResolutionScaler::scaleFor(QSizeF size) {
  return std::min(size.width() / kDesignWidth, size.height() / kDesignHeight);
}

// Size and padding are divided by the scale and the pixel ratio is multiplied by it, so their
// product, the physical pixels, is unchanged. At a scale of 2, a 1600 × 900 window reports 800 ×
// 450 at twice the ratio. An empty result means no scaling.
std::optional<ui::WindowMetricsData> FixedResolutionScaler::scaledMetrics(
    const ui::WindowMetricsData& w) {
  // A zero size would give a zero scale and then a division by it below.
  if (w.size.width() <= 0 || w.size.height() <= 0) return std::nullopt;
  const double s = scaleFor(w.size);
  if (std::abs(s - 1) < 0.001) return std::nullopt;
  ui::WindowMetricsData out = w;
  out.size = QSizeF(w.size.width() / s, w.size.height() / s);
  out.devicePixelRatio = w.devicePixelRatio * s;
  out.padding = {w.padding.left / s, w.padding.top / s, w.padding.right / s, w.padding.bottom / s};
  return out;
}

ui::WidgetPtr FixedResolutionScaler::build(ui::BuildContext& context) const {
  const ui::WindowMetricsData window = ui::WindowMetrics::of(context);
  // One shape at every size: a window resized across the design size must keep its pages'
  // state, so a pass-through changes only the scale, never the tree.
  const auto scaled = scaledMetrics(window);
  // Metrics and scale depend on the same optional, so the child is never told one size and drawn
  // at another.
  return ui::WindowMetrics::make(scaled.value_or(window),
                                 ui::ScaledBox::make(scaled ? scaleFor(window.size) : 1, child));
}

ui::Future<std::any> showBounceDialog(ui::WidgetBuilder builder, ui::BuildContext& context,
                                      QColor barrierColor) {
  ui::DialogOptions options;
  options.barrierColor = barrierColor;
  options.barrierDismissible = true;
  options.barrierLabel = QStringLiteral("Dismiss");
  options.duration = 0.3;
  options.removeContentOnClose = true;
  options.transitionBuilder = [](ui::BuildContext&, ui::Animation& animation, ui::WidgetPtr child) {
    ui::Animation* anim = &animation;
    return ui::AnimatedBuilder(animation, [anim, child](ui::BuildContext&) -> ui::WidgetPtr {
      // easeOutBack runs past 1 before settling, which makes the bounce. Only the transform is
      // rebuilt on each tick; the child is reused. The animation is held by pointer, so it must
      // outlive this builder.
      return ui::Transform::scale(Curves::easeOutBack.transform(anim->value()), child);
    });
  };
  return ui::showDialog(context, std::move(builder), options);
}

// At 104 × 20 with a factor of 0.25 the insets are 5 and 7, leaving an area of 90 × 10. A value of
// 0.5 fills 45 and 1.5 is held to 90. A value of 0.01 still gets 4 units, so a small amount stays
// visible, starting at x = 7 from the left or 93 from the right.
QRectF progressFillRect(QSizeF size, double value, double insetFactor, bool fillFromLeft) {
  const double vInset = insetFactor * size.height();
  const double hInset = vInset + 2;
  const QRectF area(hInset, vInset, size.width() - 2 * hInset, size.height() - 2 * vInset);
  // Written as !(value > 0) so that NaN ends here too, along with zero and negative values.
  if (area.width() <= 0 || !(value > 0)) return {};
  // Capped at 1 because an area narrower than 4 would give a lower bound above the upper one,
  // which std::clamp doesn't allow.
  const double least = std::clamp(4.0 / area.width(), 0.0, 1.0);
  const double fraction = std::clamp(value, least, 1.0);
  const double w = fraction * area.width();
  const double left = fillFromLeft ? area.left() : area.right() - w;
  return QRectF(left, area.top(), w, std::max(0.0, area.height()));
}

ui::WidgetPtr TexturedProgressBar::build(ui::BuildContext&) const {
  // The layout callback captures this copy rather than the widget, so it doesn't depend on the
  // widget's lifetime.
  const Args a = args;
  return ui::SizedBox::make(
      {.width = ui::kInfinity,
       .height = a.height,
       .child = ui::LayoutBuilder::make(
           [a](ui::BuildContext&, const ui::BoxConstraints& c) -> ui::WidgetPtr {
             // The fill is computed in units, so the width must come from the constraints; the box
             // itself only asks for as much as it can get.
             const QSizeF size(c.maxWidth, a.height);
             const QRectF fill = progressFillRect(size, a.value, a.insetFactor, a.fillFromLeft);
             ui::WidgetList layers;
             layers.push_back(ui::Positioned::fill(
                 NineSliceBox::make({.imagePath = QStringLiteral("assets/images/ui/bar_9x9.png"),
                                     .sliceInsets = {30, 40, 30, 40},
                                     .destInsets = ui::EdgeInsets{15, 20, 15, 20},
                                     .child = ui::SizedBox::expand()})));
             // An empty rectangle, from a value of zero or insets that use up the bar, leaves just
             // the background.
             if (!fill.isEmpty()) {
               ui::WidgetPtr fillBox =
                   ui::DecoratedBox::make({.decoration = {.gradient = a.fillGradient}});
               // The glow is stretched over the gradient and clipped, so it can't spill past the
               // filled part.
               ui::WidgetPtr inner =
                   a.glow ? ui::Clip::rect(ui::Stack::make(
                                {.fit = ui::StackFit::Expand, .children = {fillBox, a.glow}}))
                          : fillBox;
               layers.push_back(ui::Positioned::make({.left = fill.left(),
                                                      .top = fill.top(),
                                                      .width = fill.width(),
                                                      .height = fill.height(),
                                                      .child = inner}));
             }
             return ui::Stack::make({.fit = ui::StackFit::Expand, .children = std::move(layers)});
           })});
}

// Each quarter of the cycle has one level, rising and falling through 0, 1, 2, 1. t = 0.6 gives
// step 2 and level 2; t = 1 wraps to step 0. In C++ the remainder of a negative number is
// negative, so t = -0.1 gives -1, which becomes step 3.
int AetherFillGlow::levelAt(double t) {
  static constexpr int kLevels[4] = {0, 1, 2, 1};
  int i = static_cast<int>(std::floor(4 * t)) % 4;
  if (i < 0) i += 4;
  return kLevels[i];
}

// A filled block inset by k × p with its corners cut by p. For 20 × 10 with k = 1 and p = 1 the
// parts are (2, 1, 16, 8), (1, 2, 1, 6) and (18, 2, 1, 6). They touch without overlapping, since
// translucent paint would show darker or brighter where it doubled. Too low for cut corners, the
// block stays whole; smaller still, nothing is drawn.
std::vector<QRectF> AetherFillGlow::ringRects(QSizeF size, int k, double p) {
  const QRectF slab = QRectF(QPointF(), size).adjusted(k * p, k * p, -k * p, -k * p);
  if (slab.width() < 3 * p || slab.height() < p) return {};
  if (slab.height() < 3 * p) return {slab};
  return {QRectF(slab.left() + p, slab.top(), slab.width() - 2 * p, slab.height()),
          QRectF(slab.left(), slab.top() + p, p, slab.height() - 2 * p),
          QRectF(slab.right() - p, slab.top() + p, p, slab.height() - 2 * p)};
}

namespace {

class FillGlowPainter final : public ui::CustomPainter {
 public:
  explicit FillGlowPainter(int level) : level_(level) {}
  void paint(QPainter& painter, QSizeF size) override {
    // The first index is the level, so it must stay within 0 to 2, as levelAt's results do.
    static constexpr double kAlpha[3][2] = {{0.3, 0.4}, {0.42, 0.55}, {0.55, 0.72}};
    const QColor colors[2] = {QColor(0xFF70D0C0), QColor(0xFFB8F8E0)};
    // The second layer is smaller and goes over the first, so the glow is strongest in the middle.
    for (int k = 1; k <= 2; ++k) {
      QColor c = colors[k - 1];
      c.setAlphaF(kAlpha[level_][k - 1]);
      for (const QRectF& r : AetherFillGlow::ringRects(size, k)) painter.fillRect(r, c);
    }
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const FillGlowPainter*>(&old);
    return !o || o->level_ != level_;
  }

 private:
  int level_;
};

class AetherFillGlowState final : public ui::StateOf<AetherFillGlow> {
 public:
  void initState() override {
    clock_ = std::make_unique<ui::AnimationController>(context(), 2.4);
    clock_->addListener([this] {
      const int level = AetherFillGlow::levelAt(clock_->value());
      // The clock reports every tick, but a rebuild follows only when the level changes, about
      // every 0.6 s of the 2.4 s cycle.
      if (level != level_) setState([this, level] { level_ = level; });
    });
    clock_->repeat();
  }
  void dispose() override {
    if (clock_) clock_->dispose();
    clock_.reset();
  }
  ui::WidgetPtr build(ui::BuildContext&) override {
    // The boundary keeps these repaints from redrawing the bar around the glow.
    return ui::RepaintBoundary::make(ui::CustomPaint::make(
        {.painter = std::make_shared<FillGlowPainter>(level_), .child = ui::SizedBox::expand()}));
  }

 private:
  std::unique_ptr<ui::AnimationController> clock_;
  int level_ = 0;
};

}  // namespace

std::shared_ptr<ui::State> AetherFillGlow::createState() const {
  return std::make_shared<AetherFillGlowState>();
}

}  // namespace grivvet::kit
