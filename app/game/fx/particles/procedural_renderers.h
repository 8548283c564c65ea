#pragma once
// Renderers that compute their particles inline: an outward burst of streaks, particles sucked
// into the body, and a pulsing charged orb.

#include "fx/particles/spark_sprites.h"

#include <vector>

namespace grivvet::fx {

class BurstRenderer : public SparkSpriteRenderer {
 public:
  using SparkSpriteRenderer::SparkSpriteRenderer;
  void render(QPainter& painter) override;

 private:
  // What a streak takes from its index alone, kept while the count stays the same.
  struct Streak {
    bool isLong;
    double cos, sin;
    double size;   // times the base size
    double reach;  // times the host width and the ease
  };
  std::vector<Streak> streaks_;
};

class ConvergeRenderer : public SparkSpriteRenderer {
 public:
  using SparkSpriteRenderer::SparkSpriteRenderer;
  void render(QPainter& painter) override;

 private:
  // What a particle's current pass takes from its index and pass number, kept until the pass
  // changes (a particle flies one pass in many frames).
  struct Pass {
    double start = 0;  // H(i, 1)
    int k = -1;
    double angle = 0, cos = 0, sin = 0, reach = 0;
  };
  std::vector<Pass> passes_;
};

class OrbRenderer : public SparkSpriteRenderer {
 public:
  using SparkSpriteRenderer::SparkSpriteRenderer;
  void render(QPainter& painter) override;
  // The orb's radius at a local time.
  double orbRadius(double t) const;

 private:
  void renderSparks(QPainter& painter, double R);
};

}  // namespace grivvet::fx
