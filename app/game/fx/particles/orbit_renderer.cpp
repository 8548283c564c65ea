/*
 * Draws `count` squares evenly spaced on a flattened circle, computed afresh each frame from local
 * time. A field draws just the squares whose sine matches its `frontHalf`, so a front and a back
 * field never draw the same square.
 */
#include "fx/particles/orbit_renderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/particles/square_fill.h"
#include "fx/timeline/particle_field.h"

namespace grivvet::fx {

void OrbitRenderer::render(QPainter& painter) {
  const ParticleField* f = field();
  const int n = f->count;
  const auto& cols = colors();
  if (n <= 0 || cols.empty()) return;
  const double L = loopSeconds() > 0 ? loopSeconds() : 1;
  const double t = localTime();
  const double p = std::clamp(t / L, 0.0, 1.0);
  // Half a sine wave fades the squares: 0 at the start, 1 at mid-loop, about 0 at the end, where
  // the clamp on p then holds it.
  const double envelope = std::clamp(std::sin(p * std::numbers::pi), 0.0, 1.0);
  const double W = f->sourceWidth(), Hs = f->sourceHeight();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  SquareFill fill(painter);
  for (int i = 0; i < n; ++i) {
    const double b = 2 * std::numbers::pi * i / n;
    const double angle = 4.2 * t * (f->clockwise ? 1 : -1) + b;
    const double s = std::sin(angle);
    if ((s >= 0) != f->frontHalf) continue;
    QColor color = QColor::fromRgba(cols[std::size_t(i) % cols.size()]);
    color.setAlphaF(float(envelope));
    // The side runs from 3.5 up to 5: with n = 4, square 1 has b = 1.571 and a side of 3.571.
    const double side = std::fmod(b, 1.5) + 3.5;
    const double cx = std::cos(angle) * W * 0.48, cy = -(s * 0.35 + 0.5) * Hs;
    fill.fill(QRectF(cx - side / 2, cy - side / 2, side, side), color);
  }
  painter.restore();
}

}  // namespace grivvet::fx
