#pragma once
// Paints its child into a layer and draws the layer through a colour filter (recoloured
// shadows: the source-in blend of a colour gives the child's shape in that colour).

#include "canvas/color_filter.h"
#include "grivvet/ui/basic.h"

#include <QString>

#include <cstddef>

namespace grivvet::kit {

class RenderColorFiltered : public ui::RenderBox {
 public:
  // What the kept filtered layers may hold, all together; the least recently drawn go beyond it.
  static constexpr std::size_t kKeptLimitBytes = std::size_t(4) << 20;
  ColorFilter filter;
  QString contentKey;
  void paint(ui::PaintContext& context, QPointF offset) override;
  // For tests.
  static std::size_t keptBytes();
  static int layersMade();
};

class ColorFiltered final : public ui::BoxWidget<ColorFiltered, RenderColorFiltered> {
 public:
  struct Args {
    ColorFilter filter;
    ui::WidgetPtr child;
    // Names what the child paints, when a key can: children of one key paint the same pixels
    // at one size, so the filtered layer is made once and kept for every box of that key and
    // size (a grid of icons, a screen built again). Empty: the layer is made on every paint.
    QString contentKey;
    ui::Key key;
  };
  explicit ColorFiltered(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)),
        filter(a.filter),
        contentKey(std::move(a.contentKey)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<ColorFiltered>(std::move(a)); }
  void apply(RenderColorFiltered& r) const;
  ColorFilter filter;
  QString contentKey;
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
