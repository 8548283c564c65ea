#include "fx/character/burn_flame_spots.h"

#include <cmath>

#include "engine/visual_random.h"

namespace grivvet::game {

const std::vector<QPointF>& burnFlameSpots() {
  static const std::vector<QPointF> spots = [] {
    std::vector<QPointF> out;
    VisualRandom rng(45063);
    for (int i = 0; i < 30; ++i) {
      const double u1 = rng.nextDouble();
      const double u2 = rng.nextDouble();
      rng.nextDouble();  // drawn for every spot, so the sequence of draws stays the same
      const double angle = i * 2.399963229728653 + (u1 - 0.5) * 0.34;
      const double r = std::sqrt((0.65 + i) / 30);
      out.emplace_back(std::cos(angle) * r * 0.36, std::sin(angle) * r * 0.15 + (u2 - 0.5) * 0.02);
    }
    return out;
  }();
  return spots;
}

}  // namespace grivvet::game
