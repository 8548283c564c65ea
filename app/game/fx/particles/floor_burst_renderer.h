#pragma once
// The "floorBurst" particle mode: flash and shockwave in the back field, smoke, glow, sparks and
// embers split between the back and front fields by their depth on the floor.

#include <array>
#include <cstdint>
#include <vector>

#include "fx/particles/bubble_sprites.h"
#include "fx/particles/spark_sprites.h"
#include "fx/timeline/floor_burst.h"

namespace grivvet::fx {

class FloorBurstRenderer : public SparkSpriteRenderer {
 public:
  explicit FloorBurstRenderer(ParticleField* field);
  void update(double dt) override;
  void render(QPainter& painter) override;

  bool enabled(int layer) const { return enabled_[std::size_t(layer)]; }
  bool sustain() const { return sustain_; }
  BubbleSprites bubbles;

  struct Ramps {
    std::vector<std::uint32_t> flash, glow, sparks, smoke;
  };
  // The colour ramps of the field's colours (flash, shockwave and embers share `flash`).
  static Ramps rampsOf(const std::vector<std::uint32_t>& colors);

 private:
  // Per-index constants of the smoke, glow and sparks layers and of the embers, kept while the
  // layer counts stay the same.
  void prepareSeeds(int count);

  std::array<bool, 5> enabled_{};
  bool sustain_ = true;
  int seededCount_ = -1;
  std::array<std::vector<FloorBurstSeed>, 3> seeds_;
  std::vector<signed char> emberSide_;  // 0: no ember; 1: front; -1: back
  Ramps ramps_;
  std::vector<std::uint32_t> rampsFrom_;
  bool rampsReady_ = false;
};

}  // namespace grivvet::fx
