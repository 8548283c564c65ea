#pragma once
// A backdrop plane drawn as rows that break away toward the host's side as progress goes from 0
// (whole plane) to 1 (gone); rows near the host's centre line go first.

#include <QColor>
#include <QRectF>

#include <cstdint>

#include "engine/sprite_component.h"

class QPainter;

namespace grivvet::fx {

void paintWhiteStreakExit(QPainter& painter, const QRectF& rect, const QColor& color,
                          bool hostOnLeft, const QRectF& screenRect, double centerY,
                          double progress);

// Jitter of a row index in 0..1 (32-bit wrapping hash).
double streakRowJitter(std::int64_t row);

// A backdrop rectangle drawn in streak form; the screen-space kind is drawn over the stage.
class StreakBackdrop : public RectangleComponent, public TransientFx {
 public:
  using RectangleComponent::RectangleComponent;
  double progress = 0;
  bool hostOnLeft = true;
  double centerY = 0;
  QRectF screenRect;
  void render(QPainter& painter) override;
};

class ScreenStreakBackdrop : public StreakBackdrop, public ScreenSpaceFx {
 public:
  using StreakBackdrop::StreakBackdrop;
};

}  // namespace grivvet::fx
