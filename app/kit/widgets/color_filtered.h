#pragma once
// Paints its child into a layer and draws the layer through a colour filter (recoloured
// shadows: the source-in blend of a colour gives the child's shape in that colour).

#include "canvas/color_filter.h"
#include "grivvet/ui/basic.h"

namespace grivvet::kit {

class RenderColorFiltered : public ui::RenderBox {
 public:
  ColorFilter filter;
  void paint(ui::PaintContext& context, QPointF offset) override;
};

class ColorFiltered final : public ui::BoxWidget<ColorFiltered, RenderColorFiltered> {
 public:
  struct Args {
    ColorFilter filter;
    ui::WidgetPtr child;
    ui::Key key;
  };
  explicit ColorFiltered(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)), filter(a.filter) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<ColorFiltered>(std::move(a)); }
  void apply(RenderColorFiltered& r) const;
  ColorFilter filter;
};

// Paints its child into a layer and keeps it only where a gradient is opaque (destination-in):
// fading reflections.
class RenderGradientMask : public ui::RenderBox {
 public:
  ui::Gradient gradient;
  void paint(ui::PaintContext& context, QPointF offset) override;
};

class GradientMask final : public ui::BoxWidget<GradientMask, RenderGradientMask> {
 public:
  GradientMask(ui::Gradient gradient, ui::WidgetPtr child)
      : BoxWidget({}, std::move(child)), gradient(std::move(gradient)) {}
  static ui::WidgetPtr make(ui::Gradient gradient, ui::WidgetPtr child) {
    return std::make_shared<GradientMask>(std::move(gradient), std::move(child));
  }
  void apply(RenderGradientMask& r) const;
  ui::Gradient gradient;
};

}  // namespace grivvet::kit
