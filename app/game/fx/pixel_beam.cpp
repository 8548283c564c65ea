#include "fx/pixel_beam.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace grivvet::fx {

namespace {
// Small integer hash for per-segment jitter (wraps in 32 bits).
std::uint32_t mix(std::uint32_t a, std::uint32_t b) {
  std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u);
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  return h;
}
double unit(std::uint32_t h) {
  return (h & 0xFFFFu) / 65535.0;
}
}  // namespace

PixelBeamComponent::PixelBeamComponent(std::vector<std::uint32_t> colors,
                                       std::vector<std::string> tags)
    : colors_(std::move(colors)), tags_(std::move(tags)) {}

double PixelBeamComponent::pixelSize() const {
  return 4 * (zoomComp > 0 ? zoomComp : 1);
}

void PixelBeamComponent::render(QPainter& painter) {
  if (thickness <= 0 || opacity <= 0 || colors_.empty()) return;
  const double px = pixelSize();
  auto snap = [px](double v) { return std::round(v / px) * px; };
  const std::uint32_t frame = std::uint32_t(std::max(0.0, std::floor(time * 24)));
  const double x0 = originX, x1 = farX();
  const double length = std::abs(x1 - x0);
  const double segment = 24;
  const int segments = int(std::ceil(length / segment));
  const std::size_t n = colors_.size();
  painter.save();
  painter.setPen(Qt::NoPen);
  for (std::size_t i = 0; i < n; ++i) {
    const double share = n > 1 ? 1.2 + (0.12 - 1.2) * double(i) / double(n - 1) : 1.2;
    QColor c = QColor::fromRgba(colors_[i]);
    c.setAlphaF(std::clamp(c.alphaF() * opacity, 0.0, 1.0));
    painter.setBrush(c);
    for (int s = 0; s < segments; ++s) {
      const double d = s * segment;
      const double taper = std::clamp((d + segment / 2) / 90.0, 0.0, 1.0);
      const double jitter =
          1 + 0.18 * (unit(mix(std::uint32_t(s) * 31u + std::uint32_t(i), frame)) - 0.5);
      const double h = std::max(px, snap(thickness * share * taper * jitter));
      const double a = x0 + direction * d;
      const double b = x0 + direction * std::min(length, d + segment);
      const double left = snap(std::min(a, b));
      const double w = std::max(px, snap(std::abs(b - a)));
      painter.drawRect(QRectF(left, snap(centerY - h / 2), w, h));
    }
  }
  // Sparks and bursts at both ends.
  const QColor spark = QColor::fromRgba(colors_.back());
  for (int end = 0; end < 2; ++end) {
    const double cx = end == 0 ? originX : impactX;
    const int count = std::max(sparkCount, 0) + 4;
    for (int k = 0; k < count; ++k) {
      const std::uint32_t h = mix(std::uint32_t(k) + 977u * std::uint32_t(end), frame);
      const double r = thickness * (0.3 + 0.9 * unit(h));
      const double ang = unit(h >> 16) * 6.283185307179586;
      QColor c = spark;
      c.setAlphaF(std::clamp(opacity * (0.5 + 0.5 * unit(h >> 8)), 0.0, 1.0));
      painter.setBrush(c);
      const double size = px * (1 + (h % 2));
      painter.drawRect(QRectF(snap(cx + std::cos(ang) * r), snap(centerY + std::sin(ang) * r * 0.6),
                              size, size));
    }
    QColor burst = spark;
    burst.setAlphaF(std::clamp(opacity * 0.8, 0.0, 1.0));
    painter.setBrush(burst);
    const double side = snap(thickness * 0.9);
    painter.drawRect(QRectF(snap(cx - side / 2), snap(centerY - side / 2), side, side));
  }
  painter.restore();
}

}  // namespace grivvet::fx
