#pragma once
// Renderers drawn from the pixel fields: a ring and an arc of segments, and falling debris.

#include "fx/particles/spark_sprites.h"
#include "fx/timeline/pixel_fields.h"

#include <vector>

namespace grivvet::fx {

class RingRenderer : public SparkSpriteRenderer {
 public:
  using SparkSpriteRenderer::SparkSpriteRenderer;
  void render(QPainter& painter) override;

 private:
  std::vector<PixelRingSegment> segments_;  // reused every frame
};

class ArcRenderer : public ParticleRenderer {
 public:
  using ParticleRenderer::ParticleRenderer;
  void render(QPainter& painter) override;
};

class DebrisRenderer : public SparkSpriteRenderer {
 public:
  using SparkSpriteRenderer::SparkSpriteRenderer;
  void render(QPainter& painter) override;

 private:
  std::vector<PixelDebrisSeed> seeds_;  // per piece, while the count stays the same
};

}  // namespace grivvet::fx
