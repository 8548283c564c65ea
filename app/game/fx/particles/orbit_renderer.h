#pragma once
// "orbit": squares circling the body horizontally, each drawn in the half where it lies.

#include "fx/particles/particle_renderer.h"

namespace grivvet::fx {

class OrbitRenderer : public ParticleRenderer {
 public:
  using ParticleRenderer::ParticleRenderer;
  void render(QPainter& painter) override;
};

}  // namespace grivvet::fx
