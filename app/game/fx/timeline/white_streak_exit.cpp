/*
 * Paints a plane in rows whose host-side edge retreats as progress grows, each by its own jittered
 * amount. StreakBackdrop::render() hands its rectangle and the values set by its driver to the
 * painting function.
 */
#include "fx/timeline/white_streak_exit.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace grivvet::fx {

// Depends on the row index alone, so a row keeps its jitter from frame to frame and does not
// flicker.
double streakRowJitter(std::int64_t row) {
  std::uint32_t h = std::uint32_t(row) * 374761393u + 144665u;
  h ^= h >> 13;
  h *= 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFFu) / 65535.0;
}

void paintWhiteStreakExit(QPainter& painter, const QRectF& rect, const QColor& color,
                          bool hostOnLeft, const QRectF& screenRect, double centerY,
                          double progress) {
  if (progress <= 0) {
    painter.fillRect(rect, color);
    return;
  }
  if (progress >= 1) return;
  const double w = screenRect.width(), h = screenRect.height();
  if (w <= 0 || h <= 0) return;
  // A height of 1080 gives rows of 10 pixels; small views stop at 3.
  const double c = std::max(3.0, std::round(h / 108));
  for (double y = std::floor(screenRect.top() / c) * c; y < screenRect.bottom(); y += c) {
    const auto g = std::int64_t(std::floor(y / c));
    const double d = std::abs(y + c / 2 - centerY);
    const double j = streakRowJitter(g);
    // At progress 0.5, a centre row with jitter 0 has lost 0.375 + 0.125, half the width.
    const double o =
        ((0.4 * j + 0.75) * progress + 0.5 * progress * progress - (d / h) * 0.8 * (1 - progress)) *
        w;
    if (o >= w) continue;
    double left = rect.left(), right = rect.right();
    if (o > 0) {
      if (hostOnLeft)
        right = screenRect.right() - o;
      else
        left = screenRect.left() + o;
    }
    if (right > left) painter.fillRect(QRectF(left, y, right - left, c), color);
  }
}

void StreakBackdrop::render(QPainter& painter) {
  painter.save();
  // Undoes the component's offset, as the rows are laid out in the parent's coordinates.
  painter.translate(-position().value());
  paintWhiteStreakExit(painter, QRectF(position().value(), size()), paint().color, hostOnLeft,
                       screenRect, centerY, progress);
  painter.restore();
}

}  // namespace grivvet::fx
