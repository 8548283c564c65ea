#pragma once
// The stepped pixel frame: a box shape whose corners are staircases following a quarter circle,
// and the decorated box that draws hard shadows, the fill and the outline in that shape.

#include "grivvet/ui/basic.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>

#include <cstddef>
#include <optional>
#include <vector>

class QPainter;

namespace grivvet::kit {

struct PixelBorder {
  double step = 2;
  double cornerRadius = 8;
  QColor color = QColor(0xFF1B110C);
  double strokeWidth = 3;  // 0 or less: no outline

  // Equal insets of strokeWidth (the space a box that pads by its decoration keeps inside).
  ui::EdgeInsets dimensions() const;
  QPainterPath getOuterPath(const QRectF& rect) const;
  // The outer path of the rect shrunk by strokeWidth on every side.
  QPainterPath getInnerPath(const QRectF& rect) const;
  // Strokes the outer path of the full rect, centred on the path, mitre joins.
  void paint(QPainter& painter, const QRectF& rect) const;
  PixelBorder scale(double t) const;
  // Colour and width from the side when given; step and radius kept.
  PixelBorder copyWith(std::optional<ui::BorderSide> side = std::nullopt) const;

  // The corner staircase P0 … Pn for radius r and step s (already clamped).
  static std::vector<QPointF> cornerProfile(double r, double s);

  bool operator==(const PixelBorder&) const = default;
};

// Shadows (blur 0, moved by their offset), then the fill, both in the stepped shape; the outline
// after the child.
struct PixelDecoration {
  std::optional<QColor> color;
  PixelBorder border;
  std::vector<ui::BoxShadow> shadows;
  bool operator==(const PixelDecoration&) const = default;
  void paintBackground(QPainter& painter, const QRectF& rect) const;
  void paintForeground(QPainter& painter, const QRectF& rect) const;
  // The same into a premultiplied image seen through `toImage` (scale and translation), with the
  // pixels an anti-aliased painter gives; stepped shapes are filled directly, not through one.
  void paintBackgroundInto(QImage& image, const QTransform& toImage, const QRectF& rect) const;
  void paintForegroundInto(QImage& image, const QTransform& toImage, const QRectF& rect) const;
};

// The stepped outlines are costly to fill and stroke: the background and the outline each keep
// their device pixels and are drawn back one to one until the decoration, the size or the
// subpixel position changes. Boxes that would draw the same pixels (a grid of equal cells) share
// one image, made by the first of them; images of boxes that went are kept for the next boxes of
// that look (a screen built again) while all kept images stay within kKeptLayerBytes.
class RenderPixelDecoratedBox : public ui::RenderBox {
 public:
  static constexpr std::size_t kKeptLayerBytes = std::size_t(16) << 20;
  struct Layer {
    QImage image;  // shared with the other boxes of the same look
    QTransform placement;
    QSizeF size;
    PixelDecoration decoration;
  };
  // Shared layer images alive now (held by a box), the bytes of all kept, held or not, and how
  // many were ever made; for tests.
  static int sharedLayerCount();
  static std::size_t keptLayerBytes();
  static int layersMade();
  PixelDecoration decoration;
  void paint(ui::PaintContext& context, QPointF offset) override;
  bool hitTestSelf(QPointF) const override { return decoration.color.has_value(); }

 private:
  Layer back_, front_;
};

class PixelDecoratedBox final : public ui::BoxWidget<PixelDecoratedBox, RenderPixelDecoratedBox> {
 public:
  struct Args {
    PixelDecoration decoration;
    ui::WidgetPtr child;
    ui::Key key;
  };
  explicit PixelDecoratedBox(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)), decoration(std::move(a.decoration)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<PixelDecoratedBox>(std::move(a)); }
  void apply(RenderPixelDecoratedBox& r) const;
  PixelDecoration decoration;
};

// A pixel frame with size, padding and alignment. `padByBorder` adds the border's dimensions to
// the padding (buttons and badges do; panels' content boxes do not).
class PixelFrame final : public ui::StatelessWidget {
 public:
  struct Args {
    PixelDecoration decoration;
    ui::EdgeInsets padding;
    bool padByBorder = false;
    double width = -1, height = -1;
    std::optional<ui::BoxConstraints> constraints;
    std::optional<ui::Alignment> alignment;
    ui::WidgetPtr child;
    ui::Key key;
  };
  explicit PixelFrame(Args a) : StatelessWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<PixelFrame>(std::move(a)); }
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  Args args;
};

}  // namespace grivvet::kit
