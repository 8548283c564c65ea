/*
 * Turns a box decoration into painter calls: shadows, then colour, then gradient in
 * paintBackground, and a stroke that stays inside the box in paintBorder. Both take their general
 * shape from outline, which gives a centred circle or a rounded rectangle, and use simpler
 * primitives when the corners are square or equal. Each save is paired with a restore on every way
 * out, so the caller's painter state is kept.
 */
#include "grivvet/ui/decoration.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace grivvet::ui {

QPainterPath roundedRectPath(const QRectF& r, const BorderRadius& br) {
  QPainterPath path;
  if (br.isZero()) {
    path.addRect(r);
    return path;
  }
  // No radius may exceed half the shorter side, or neighbouring arcs would overlap: in a 100 x 40
  // box a radius of 30 becomes 20.
  const double maxR = std::min(r.width(), r.height()) / 2;
  const double tl = std::min(br.topLeft, maxR), tr = std::min(br.topRight, maxR);
  const double brr = std::min(br.bottomRight, maxR), bl = std::min(br.bottomLeft, maxR);
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  // Qt measures angles counter-clockwise from three o'clock, so a sweep of -90 runs clockwise like
  // the lines. A zero radius skips the arc and leaves a sharp corner.
  if (tr > 0) path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(r.right(), r.bottom() - brr);
  if (brr > 0)
    path.arcTo(QRectF(r.right() - 2 * brr, r.bottom() - 2 * brr, 2 * brr, 2 * brr), 0, -90);
  path.lineTo(r.left() + bl, r.bottom());
  if (bl > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(r.left(), r.top() + tl);
  if (tl > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

QBrush Gradient::brush(const QRectF& rect) const {
  QGradientStops qs;
  const std::size_t n = colors.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Stops count only when there is one per colour; otherwise the colours are spread evenly,
    // three of them at 0, 0.5 and 1.
    double at = stops.size() == n ? stops[i] : (n > 1 ? double(i) / double(n - 1) : 0);
    // QGradient drops a stop at an identical position; nudge it so that hard stops stay hard.
    if (!qs.isEmpty() && at <= qs.back().first) at = std::min(1.0, qs.back().first + 1e-6);
    qs.append({at, colors[i]});
  }
  if (kind == GradientKind::Linear) {
    QLinearGradient g(begin.withinRect(rect), end.withinRect(rect));
    g.setStops(qs);
    return QBrush(g);
  }
  // The radius is a fraction of the shorter side: 0.5 in a 200 x 100 rect gives 50.
  QRadialGradient g(center.withinRect(rect), radius * std::min(rect.width(), rect.height()));
  g.setStops(qs);
  return QBrush(g);
}

QPainterPath BoxDecoration::outline(const QRectF& rect) const {
  if (shape == BoxShape::Circle) {
    QPainterPath p;
    const double d = std::min(rect.width(), rect.height());
    p.addEllipse(QRectF(rect.center() - QPointF(d / 2, d / 2), QSizeF(d, d)));
    return p;
  }
  return roundedRectPath(rect, borderRadius);
}

void BoxDecoration::paintBackground(QPainter& p, const QRectF& rect) const {
  const bool rounded = shape == BoxShape::Circle || !borderRadius.isZero();
  for (const BoxShadow& s : boxShadow) {
    const QRectF sr = rect.translated(s.offset).adjusted(-s.spreadRadius, -s.spreadRadius,
                                                         s.spreadRadius, s.spreadRadius);
    BoxDecoration shaped = *this;
    BorderRadius r = borderRadius;
    if (!r.isZero()) {
      // Growing the radii by the spread keeps the shadow's corners concentric with the box: radius
      // 8 with spread 4 becomes 12.
      r = {r.topLeft + s.spreadRadius, r.topRight + s.spreadRadius, r.bottomRight + s.spreadRadius,
           r.bottomLeft + s.spreadRadius};
    }
    shaped.borderRadius = r;
    paintBlurredPath(p, shaped.outline(sr), s.color, s.blurRadius / 2);
  }
  // Shadows are already painted here, so a box without any fill still casts them.
  if (!color && !gradient) return;
  p.save();
  if (rounded) p.setRenderHint(QPainter::Antialiasing, true);
  const bool uniform = shape == BoxShape::Rectangle &&
                       borderRadius.topLeft == borderRadius.topRight &&
                       borderRadius.topLeft == borderRadius.bottomLeft &&
                       borderRadius.topLeft == borderRadius.bottomRight;
  if (color) {
    if (!rounded) {
      p.fillRect(rect, *color);
    } else if (uniform) {
      // The rounded-rect primitive is much cheaper than filling a general path.
      p.setPen(Qt::NoPen);
      p.setBrush(*color);
      p.drawRoundedRect(rect, borderRadius.topLeft, borderRadius.topLeft);
    } else {
      p.fillPath(outline(rect), *color);
    }
  }
  // Painted over the colour, which shows through where the gradient is translucent.
  if (gradient) p.fillPath(outline(rect), gradient->brush(rect));
  p.restore();
}

void BoxDecoration::paintBorder(QPainter& p, const QRectF& rect) const {
  if (!border || border->width <= 0) return;
  p.save();
  const bool rounded = shape == BoxShape::Circle || !borderRadius.isZero();
  if (rounded) p.setRenderHint(QPainter::Antialiasing, true);
  // The stroke lies inside the box: a pen of the border's width along the outline inset by half.
  const double w = border->width;
  if (!rounded) {
    const QColor& c = border->color;
    p.fillRect(QRectF(rect.left(), rect.top(), rect.width(), w), c);
    p.fillRect(QRectF(rect.left(), rect.bottom() - w, rect.width(), w), c);
    // The side strips leave out the corners, which the top and bottom strips have covered, so a
    // translucent colour is not laid twice. With height 50 and width 2 they are 46 tall.
    p.fillRect(QRectF(rect.left(), rect.top() + w, w, rect.height() - 2 * w), c);
    p.fillRect(QRectF(rect.right() - w, rect.top() + w, w, rect.height() - 2 * w), c);
    p.restore();
    return;
  }
  if (shape == BoxShape::Rectangle && borderRadius.topLeft == borderRadius.topRight &&
      borderRadius.topLeft == borderRadius.bottomLeft &&
      borderRadius.topLeft == borderRadius.bottomRight) {
    QPen pen(border->color, w);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The pen reaches w / 2 to either side of the path: radius 10 and width 4 stroke at radius 8,
    // so the outer edge keeps 10 and the inner one has 6.
    const double r = std::max(0.0, borderRadius.topLeft - w / 2);
    p.drawRoundedRect(rect.adjusted(w / 2, w / 2, -w / 2, -w / 2), r, r);
    p.restore();
    return;
  }
  // A copy gives outline the reduced radii; a circle ignores them and shrinks with the inset rect.
  BoxDecoration inset = *this;
  inset.borderRadius = {std::max(0.0, borderRadius.topLeft - w / 2),
                        std::max(0.0, borderRadius.topRight - w / 2),
                        std::max(0.0, borderRadius.bottomRight - w / 2),
                        std::max(0.0, borderRadius.bottomLeft - w / 2)};
  QPen pen(border->color, w);
  pen.setJoinStyle(Qt::MiterJoin);
  p.strokePath(inset.outline(rect.adjusted(w / 2, w / 2, -w / 2, -w / 2)), pen);
  p.restore();
}

}  // namespace grivvet::ui
