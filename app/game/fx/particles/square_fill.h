#pragma once
// Solid rectangles for the particle renderers, written straight into the painter's image when the
// painter allows it: a raster image (premultiplied ARGB), scale and translation only, full
// opacity, source-over, and no clip or the game's plain rectangle clip. Anything else goes through
// QPainter::fillRect. Both ways give the same pixels: edges are rounded (or, antialiased, covered
// in 16.16 fixed point), colours premultiplied and blended exactly as the raster engine does it,
// so a renderer may mix these fills with its own painter calls.
//
// Open one after setting the painter's state for a run of squares (it reads the state once); it
// must not outlive the painter's state it was opened in.

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QRgba64>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cstdint>

namespace grivvet::fx {

class SquareFill {
 public:
  explicit SquareFill(QPainter& painter);

  // As painter.fillRect(r, QColor::fromRgba(argb)).
  void fill(const QRectF& r, std::uint32_t argb) {
    if (!bits_) return painter_.fillRect(r, QColor::fromRgba(argb));
    if ((argb >> 24) == 0) return;
    if (!smooth_)
      blend(deviceRect(r), premultiplied(argb));
    else if (!blendSmooth(r, premultiplied(argb)))
      painter_.fillRect(r, QColor::fromRgba(argb));
  }
  // As painter.fillRect(r, c) with c = QColor::fromRgba(argb) and c.setAlphaF(alpha).
  void fill(const QRectF& r, std::uint32_t argb, float alpha) {
    if (!bits_ || smooth_) {
      QColor c = QColor::fromRgba(argb);
      c.setAlphaF(alpha);
      if (!bits_) return painter_.fillRect(r, c);
      return fillSmooth(r, c);
    }
    // QColor::setAlphaF: out of range (NaN too) is clamped, then rounded to 16 bits.
    if (!(alpha >= 0 && alpha <= 1)) alpha = std::max(0.f, std::min(alpha, 1.f));
    const auto a16 = quint16(qRound(alpha * 65535));
    if (a16 == 0) return;
    blend(deviceRect(r), premultiplied(argb, a16));
  }
  // As painter.fillRect(r, QColor::fromRgba(argb)) drawn after painter.setOpacity(opacity):
  // the raster engine scales the colour's 16-bit alpha by the opacity in truncated 1/256 steps.
  void fillUnderOpacity(const QRectF& r, std::uint32_t argb, double opacity) {
    if (!bits_ || smooth_) {
      const double kept = painter_.opacity();
      painter_.setOpacity(kept * opacity);
      painter_.fillRect(r, QColor::fromRgba(argb));
      painter_.setOpacity(kept);
      return;
    }
    const int steps = int(std::clamp(opacity, 0.0, 1.0) * 256);
    const int a16 = int((QRgba64::fromArgb32(argb).alpha() * unsigned(steps)) >> 8);
    if (a16 == 0) return;
    blend(deviceRect(r), premultiplied(argb, a16));
  }
  // As painter.fillRect(r, c).
  void fill(const QRectF& r, const QColor& c) {
    if (!bits_) return painter_.fillRect(r, c);
    if (smooth_) return fillSmooth(r, c);
    const std::uint32_t p = premultipliedOf(c);
    if (c.rgba64().alpha() != 0) blend(deviceRect(r), p);
  }

  // As painter.fillRect(r, c) under CompositionMode_Overlay, aliased (the painter itself stays in
  // source-over).
  void fillOverlay(const QRectF& r, const QColor& c);

  // The cell-run batch: a triangle list in which every six vertices make one axis-aligned
  // rectangle, (x0, y0), (x1, y0), (x0, y1), (x1, y0), (x1, y1), (x0, y1), two floats a vertex in
  // the painter's coordinates, filled in its first vertex's colour. One call for a whole texel
  // mesh; edges are rounded (no antialiasing) whatever the painter's hint, so runs that share an
  // edge neither overlap nor leave a seam.
  static void fillCellRuns(QPainter& painter, const float* positions, const std::uint32_t* colours,
                           int vertexCount);

  // True while squares go straight into the image (tests).
  bool direct() const { return bits_ != nullptr; }

  // The premultiplied 8-bit colour the raster engine blends for a colour (tests).
  static std::uint32_t premultipliedOf(const QColor& c) {
    return qPremultiply(c.rgba64()).toArgb32();
  }

 private:
  QRect deviceRect(const QRectF& r) const {
    QRectF m;
    switch (type_) {
      case QTransform::TxNone:
        m = r;
        break;
      case QTransform::TxTranslate:
        m = r.translated(tx_.dx(), tx_.dy());
        break;
      default:
        m = tx_.mapRect(r);
        break;
    }
    int x1 = qRound(m.x()), y1 = qRound(m.y());
    int x2 = qRound(m.right()), y2 = qRound(m.bottom());
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    return QRect(
        QPoint(std::max(x1, bounds_.left()), std::max(y1, bounds_.top())),
        QPoint(std::min(x2, bounds_.right() + 1) - 1, std::min(y2, bounds_.bottom() + 1) - 1));
  }

  std::uint32_t premultiplied(std::uint32_t argb) {
    if ((argb >> 24) == 0xFFu) return argb;
    return premultiplied(argb, -1);
  }
  // a16 < 0: the colour's own alpha. A few recent colours are kept: renderers cycle through
  // a handful of alphas of one colour.
  std::uint32_t premultiplied(std::uint32_t argb, int a16) {
    for (const Recent& r : recent_)
      if (r.argb == argb && r.a16 == a16) return r.premultiplied;
    QRgba64 c = QRgba64::fromArgb32(argb);
    if (a16 >= 0) c.setAlpha(quint16(a16));
    const std::uint32_t out = qPremultiply(c).toArgb32();
    recent_[std::size_t(nextRecent_)] = {argb, a16, out};
    nextRecent_ = (nextRecent_ + 1) % int(recent_.size());
    return out;
  }

  void blend(const QRect& d, std::uint32_t color);
  void overlay(const QRect& d, std::uint32_t color);
  void fillSmooth(const QRectF& r, const QColor& c) {
    if (c.rgba64().alpha() != 0 && !blendSmooth(r, premultipliedOf(c))) painter_.fillRect(r, c);
  }
  // The antialiased fill of a rectangle wholly inside the bounds; false (nothing drawn) for
  // the rest, which the painter then draws.
  bool blendSmooth(const QRectF& r, std::uint32_t color);
  void blendSpan(int x, int len, int y, std::uint32_t color, int coverage);

  QPainter& painter_;
  uchar* bits_ = nullptr;
  qsizetype stride_ = 0;
  QRect bounds_;
  QTransform tx_;
  QTransform::TransformationType type_ = QTransform::TxNone;
  bool smooth_ = false;
  struct Recent {
    std::uint32_t argb = 0;
    int a16 = -2;  // matches no request
    std::uint32_t premultiplied = 0;
  };
  std::array<Recent, 4> recent_{};
  int nextRecent_ = 0;
};

}  // namespace grivvet::fx
