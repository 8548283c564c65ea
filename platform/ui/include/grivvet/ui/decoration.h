#pragma once
// How a box is painted: fill, gradient, border with radius, shadows, circle shape.

#include "grivvet/ui/geometry.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>

#include <optional>
#include <vector>

class QPainter;

namespace grivvet::ui {

struct BorderRadius {
  double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
  static constexpr BorderRadius circular(double r) { return {r, r, r, r}; }
  bool isZero() const {
    return topLeft == 0 && topRight == 0 && bottomRight == 0 && bottomLeft == 0;
  }
  bool operator==(const BorderRadius&) const = default;
};

// The outline of a rect with these corner radii.
QPainterPath roundedRectPath(const QRectF& rect, const BorderRadius& radius);

struct BorderSide {
  QColor color = Qt::black;
  double width = 1;
  bool operator==(const BorderSide&) const = default;
};

struct BoxShadow {
  QColor color = QColor(0, 0, 0, 0x40);
  QPointF offset;
  double blurRadius = 0;  // Gaussian sigma = blur / 2, as usual for box shadows
  double spreadRadius = 0;
  bool operator==(const BoxShadow&) const = default;
};

enum class GradientKind { Linear, Radial };

// Colours at stops; equal neighbouring stops make hard edges.
struct Gradient {
  GradientKind kind = GradientKind::Linear;
  std::vector<QColor> colors;
  std::vector<double> stops;  // empty: evenly spread
  Alignment begin = Alignment::centerLeft(), end = Alignment::centerRight();  // linear
  Alignment center;                                                           // radial
  double radius = 0.5;  // radial, a fraction of the shorter side
  bool operator==(const Gradient&) const = default;
  QBrush brush(const QRectF& rect) const;
};

enum class BoxShape { Rectangle, Circle };

struct BoxDecoration {
  std::optional<QColor> color;
  std::optional<Gradient> gradient;
  std::optional<BorderSide> border;
  BorderRadius borderRadius;
  std::vector<BoxShadow> boxShadow;
  BoxShape shape = BoxShape::Rectangle;
  bool operator==(const BoxDecoration&) const = default;

  QPainterPath outline(const QRectF& rect) const;
  // Paints shadows, fill and gradient (the border is painted after the child, see paintBorder).
  void paintBackground(QPainter& painter, const QRectF& rect) const;
  void paintBorder(QPainter& painter, const QRectF& rect) const;
};

// Paints a blurred shadow shape (the shape's path, blurred with sigma) in colour.
void paintBlurredPath(QPainter& painter, const QPainterPath& path, const QColor& color,
                      double sigma);

// paintBlurredPath in two halves, so that a caller whose shape and device scale stay the same
// can keep the blurred pixels: the image depends only on the path, colour, sigma and scale.
struct BlurredPathImage {
  QImage image;  // null: the shape is filled without blur
  QPointF topLeft;
  double scale = 1;
};
BlurredPathImage blurPathImage(const QPainterPath& path, const QColor& color, double sigma,
                               double scale);
void drawBlurredPathImage(QPainter& painter, const QPainterPath& path, const QColor& color,
                          const BlurredPathImage& blurred);
// The scale paintBlurredPath rasterises at for this painter.
double blurDeviceScale(const QPainter& painter);

}  // namespace grivvet::ui
