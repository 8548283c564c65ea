/*
 * Turns a mote's age, size and direction into the cells, sizes and trail squares to draw. The
 * functions keep no state, so the same input gives the same picture.
 */
#include "fx/impacts/barrier_mote_look.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace grivvet::game {

// The size's index is spread over four steps: 12 has index 2, 2 / 5 * 3 rounds to 1, and kRows[1]
// is row 0. No size, or one not in the list, ends at row 3 like the smallest bubble.
int barrierBubbleRow(std::optional<double> bubbleSize) {
  int j = -1;
  if (bubbleSize)
    for (std::size_t i = 0; i < kBarrierBubbleSizes.size(); ++i)
      if (kBarrierBubbleSizes[i] == *bubbleSize) j = int(i);
  static constexpr int kRows[4] = {3, 0, 1, 2};
  return kRows[std::lround(std::clamp(j / 5.0, 0.0, 1.0) * 3)];
}

int barrierBubbleFrame(double age, double life, double startAngle) {
  const double left = life - age;
  if (left < 0.07) return 5;
  if (left < 0.14) return 4;
  const auto wobble = std::int64_t(std::floor(age * 8 + startAngle));
  // The double modulo keeps the frame in 0 to 3 even for a negative start angle.
  return int(((wobble % 4) + 4) % 4);
}

int barrierSparkColumns(int row) {
  static constexpr int kFrames[10] = {6, 6, 5, 5, 5, 5, 5, 5, 4, 4};
  return std::max(kFrames[std::clamp(row, 0, 9)] - 1, 1);
}

double barrierBubbleSize(double bubbleSize, double width, double appear) {
  return bubbleSize * width / 256 * appear;
}

double barrierKitSize(int cellWidth, double width) {
  return cellWidth * (width > 0 ? width / 256 : 1);
}

double barrierSparkSize(double width, double flightAlpha) {
  return 63 * width / 530 * 0.5 * flightAlpha;
}

// The squares sit behind the motion at growing distance. For side 4 moving right, the first spans
// x from -5 to -1, a unit clear of the mote, and the second is 3 wide from -10. Squaring alpha
// makes the trail fade faster than the mote.
std::array<BarrierTrailSquare, 2> barrierTrail(double side, QPointF direction, double alpha) {
  static constexpr double kFades[2] = {0.55, 0.28};
  std::array<BarrierTrailSquare, 2> out;
  for (int i = 0; i < 2; ++i) {
    const double s = std::max(1.0, side - i);
    const double d = (side + 1) * (i + 1);
    const QPointF corner(side / 2 + std::round(-direction.x() * d - s / 2),
                         side / 2 + std::round(-direction.y() * d - s / 2));
    out[std::size_t(i)] = {QRectF(corner, QSizeF(s, s)), kFades[i] * alpha * alpha};
  }
  return out;
}

}  // namespace grivvet::game
