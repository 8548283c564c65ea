#pragma once
// Renderers drawn from the pixel fields: edge sparks entering from the viewport's edges, rising
// embers, the fire star and the floor light.

#include <array>

#include "fx/particles/spark_sprites.h"

namespace grivvet::fx {

class EdgeSparksRenderer : public SparkSpriteRenderer {
 public:
  using SparkSpriteRenderer::SparkSpriteRenderer;
  void render(QPainter& painter) override;
};

class EmbersRenderer : public SparkSpriteRenderer {
 public:
  using SparkSpriteRenderer::SparkSpriteRenderer;
  void render(QPainter& painter) override;
};

class FireStarRenderer : public ParticleRenderer {
 public:
  using ParticleRenderer::ParticleRenderer;
  void render(QPainter& painter) override;
  // Tones 0 (edge) to 3 (hottest) from the field's colours.
  static std::array<std::uint32_t, 4> tonesOf(const std::vector<std::uint32_t>& colors);
};

class FloorLightRenderer : public ParticleRenderer {
 public:
  using ParticleRenderer::ParticleRenderer;
  void render(QPainter& painter) override;
};

}  // namespace grivvet::fx
