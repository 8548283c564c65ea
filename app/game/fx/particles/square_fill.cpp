#include "fx/particles/square_fill.h"

#include <QImage>
#include <QPaintEngine>

#include "canvas/colour_block.h"
#include "canvas/pixels.h"
#include "engine/sprite_blit.h"

namespace grivvet::fx {

SquareFill::SquareFill(QPainter& painter) : painter_(painter) {
  QPaintDevice* device = painter.device();
  QPaintEngine* engine = painter.paintEngine();
  if (!device || !engine || device->devType() != QInternal::Image ||
      engine->type() != QPaintEngine::Raster || painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return;
  smooth_ = painter.testRenderHint(QPainter::Antialiasing);
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied || image->isNull()) return;
  tx_ = painter.deviceTransform();
  type_ = tx_.type();
  if (type_ > QTransform::TxScale) return;
  bounds_ = image->rect();
  if (painter.hasClipping()) {
    const auto clip = RectClipScope::deviceClip(painter);
    if (!clip) return;
    bounds_ &= *clip;
  }
  if (!engine->systemClip().isEmpty()) return;
  // The painter writes into this very buffer (no detach while it is active).
  bits_ = const_cast<uchar*>(image->constBits());
  stride_ = image->bytesPerLine();
}

void SquareFill::fillCellRuns(QPainter& painter, const float* positions,
                              const std::uint32_t* colours, int vertexCount) {
  if (vertexCount < 6 || !positions || !colours) return;
  const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
  if (smooth) painter.setRenderHint(QPainter::Antialiasing, false);
  {
    SquareFill fill(painter);
    if (fill.bits_ && !fill.smooth_ && fill.type_ <= QTransform::TxTranslate) {
      // The usual case, a mesh drawn unscaled: the steps of fill() for a rectangle from two
      // corners, normalised, translated and rounded, without building the rectangles.
      const bool moved = fill.type_ == QTransform::TxTranslate;
      const double dx = fill.tx_.dx(), dy = fill.tx_.dy();
      for (int v = 0; v + 6 <= vertexCount; v += 6) {
        const std::uint32_t argb = colours[v];
        if ((argb >> 24) == 0) continue;
        const float* q = positions + 2 * v;
        double x = q[0], y = q[1], w = q[8] - x, h = q[9] - y;
        if (w < 0) {
          x += w;
          w = -w;
        }
        if (h < 0) {
          y += h;
          h = -h;
        }
        if (moved) {
          x += dx;
          y += dy;
        }
        int x1 = qRound(x), y1 = qRound(y), x2 = qRound(x + w), y2 = qRound(y + h);
        if (x2 < x1) std::swap(x1, x2);
        if (y2 < y1) std::swap(y1, y2);
        const QRect& b = fill.bounds_;
        fill.blend(QRect(QPoint(std::max(x1, b.left()), std::max(y1, b.top())),
                         QPoint(std::min(x2, b.right() + 1) - 1, std::min(y2, b.bottom() + 1) - 1)),
                   fill.premultiplied(argb));
      }
    } else {
      for (int v = 0; v + 6 <= vertexCount; v += 6) {
        const float* q = positions + 2 * v;
        // Vertex 0 is one corner and vertex 4 the opposite one.
        fill.fill(QRectF(QPointF(q[0], q[1]), QPointF(q[8], q[9])).normalized(), colours[v]);
      }
    }
  }
  if (smooth) painter.setRenderHint(QPainter::Antialiasing, true);
}

void SquareFill::blend(const QRect& d, std::uint32_t color) {
  if (d.isEmpty()) return;
  fillColourBlock(bits_, stride_, d.left(), d.top(), d.width(), d.height(), color);
}

namespace {

// The raster engine's rounded division by 255 and its overlay of one channel.
inline int div255(int x) {
  return (x + (x >> 8) + 0x80) >> 8;
}

inline int overlayChannel(int dst, int src, int da, int sa) {
  const int rest = src * (255 - da) + dst * (255 - sa);
  if (2 * dst < da) return div255(2 * src * dst + rest);
  return div255(sa * da - 2 * (da - dst) * (sa - src) + rest);
}

}  // namespace

void SquareFill::fillOverlay(const QRectF& r, const QColor& c) {
  if (!bits_ || smooth_) {
    const QPainter::CompositionMode kept = painter_.compositionMode();
    painter_.setCompositionMode(QPainter::CompositionMode_Overlay);
    painter_.fillRect(r, c);
    painter_.setCompositionMode(kept);
    return;
  }
  overlay(deviceRect(r), premultipliedOf(c));
}

void SquareFill::overlay(const QRect& d, std::uint32_t color) {
  if (d.isEmpty()) return;
  const int sa = int(color >> 24), sr = int((color >> 16) & 0xFF), sg = int((color >> 8) & 0xFF),
            sb = int(color & 0xFF);
  for (int y = d.top(); y <= d.bottom(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(bits_ + y * stride_);
    for (int x = d.left(); x <= d.right(); ++x) {
      const std::uint32_t p = row[x];
      const int da = int(p >> 24);
      const int r = overlayChannel(int((p >> 16) & 0xFF), sr, da, sa);
      const int g = overlayChannel(int((p >> 8) & 0xFF), sg, da, sa);
      const int b = overlayChannel(int(p & 0xFF), sb, da, sa);
      const int a = 255 - div255((255 - sa) * (255 - da));
      row[x] = (std::uint32_t(a & 0xFF) << 24) | (std::uint32_t(r & 0xFF) << 16) |
               (std::uint32_t(g & 0xFF) << 8) | std::uint32_t(b & 0xFF);
    }
  }
}

void SquareFill::blendSpan(int x, int len, int y, std::uint32_t color, int coverage) {
  if (coverage <= 0 || len <= 0) return;
  if (coverage != 255) color = byteMul(color, std::uint32_t(coverage));
  fillColourBlock(bits_, stride_, x, y, len, 1, color);
}

namespace {

// 16.16 fixed point, truncated, as the raster engine's scan converter holds coordinates.
inline qint64 fixed(double v) {
  return qint64(v * 65536.);
}

// The two positions differ by less than 1/64 pixel.
inline bool sameTo64th(double a, double b) {
  return int((b - a) * 64.) == 0;
}

}  // namespace

bool SquareFill::blendSmooth(const QRectF& r, std::uint32_t color) {
  // The raster engine fills an antialiased rectangle as a thick horizontal line from the middle
  // of its left edge to the middle of its right edge, turned into a vertical one; the same
  // floating-point steps give the same edges here.
  const QRectF nr = r.normalized();
  if (nr.isEmpty()) return true;
  const QPointF a = tx_.map((nr.topLeft() + nr.bottomLeft()) * 0.5);
  const QPointF b = tx_.map((nr.topRight() + nr.bottomRight()) * 0.5);
  double width = nr.height() / nr.width();
  if (a == b || !(width > 0.0) || bounds_.isEmpty()) return true;
  // Lines reaching outside the clip are cut first: leave those to the painter.
  const QPointF offs = QPointF(std::abs(b.y() - a.y()), std::abs(b.x() - a.x())) * width * 0.5;
  const QRectF grown(QPointF(bounds_.topLeft()) - offs,
                     QPointF(bounds_.bottomRight() + QPoint(1, 1)) + offs);
  if (!grown.contains(a) || !grown.contains(b) || !sameTo64th(a.y(), b.y())) return false;

  const double mx = (a.x() + b.x()) * 0.5;
  const double halfLength = std::abs(b.x() - a.x()) * 0.5;
  const double dy = width * halfLength;
  double top = a.y() - dy, bottom = a.y() + dy;
  width = 1 / width;
  if (top > bottom) std::swap(top, bottom);
  const double half = 0.5 * width * (bottom - top);
  const double lo = bounds_.left(), hi = bounds_.right() + 1;
  const double left = std::clamp(mx - half, lo, hi);
  const double right = std::clamp(mx + half, lo, hi);
  top = std::clamp(top, double(bounds_.top()), double(bounds_.bottom() + 1));
  bottom = std::clamp(bottom, double(bounds_.top()), double(bounds_.bottom() + 1));
  if (sameTo64th(left, right) || sameTo64th(top, bottom)) return true;

  const int iLeft = int(left), iRight = int(right);
  if (iLeft == iRight) return false;  // thinner than a pixel column: rare, left to the painter
  const qint64 one = 65536;
  const qint64 leftWidth = qint64(iLeft + 1) * one - fixed(left);
  const qint64 rightWidth = fixed(right) - qint64(iRight) * one;
  // Column runs: the left edge column, the full columns, the right edge column.
  struct Run {
    int x, len;
    qint64 coverage;  // 255 times the covered width, 16.16
  } runs[3];
  int n = 0;
  if (leftWidth == one) {
    runs[n++] = {iLeft, iRight - iLeft, 255 * one};
  } else {
    runs[n++] = {iLeft, 1, leftWidth * 255};
    if (iRight - iLeft > 1) runs[n++] = {iLeft + 1, iRight - iLeft - 1, 255 * one};
  }
  if (rightWidth != 0) runs[n++] = {iRight, 1, rightWidth * 255};

  const qint64 yTop = fixed(top), yBottom = fixed(bottom);
  const qint64 firstRow = qint64(int(top)) * one, lastRow = qint64(int(bottom)) * one;
  for (qint64 yFP = firstRow; yFP <= lastRow; yFP += one) {
    const int y = int(yFP >> 16);
    if (y > bounds_.bottom()) break;
    const qint64 rowHeight = std::min(yFP + one, yBottom) - std::max(yFP, yTop);
    for (int i = 0; i < n; ++i)
      blendSpan(runs[i].x, runs[i].len, y, color,
                int(((rowHeight * runs[i].coverage) >> 16) >> 16));
  }
  return true;
}

}  // namespace grivvet::fx
