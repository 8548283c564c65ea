#pragma once
// Sparks of the fire spark sheet drawn in place of plain squares. Each particle index keeps one
// pick (sheet cell, angle, spin, shade) for the life of its field, so a replayed or seeked clip
// shows the same sparks.

#include <QColor>
#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "fx/particles/particle_renderer.h"

class QPainter;

namespace grivvet {
class VisualRandom;
}

namespace grivvet::fx {

class ParticleField;

struct SparkPick {
  double angle = 0;
  int col = 0;
  std::array<double, 3> gains{1, 1, 1};
  int row = 0;
  double spin = 0;
};

class SparkSprites {
 public:
  explicit SparkSprites(ParticleField* field);
  ~SparkSprites();

  // Takes the sheet from the image cache; never loads it (the pre-battle art loading does).
  void onLoad();
  const SparkPick& pick(std::int64_t index);
  // The field's colours without near-white ones (all of them when none is left).
  const std::vector<std::uint32_t>& pal();
  void draw(QPainter& painter, std::int64_t index, std::uint32_t color, double x, double y,
            double size, double alpha, bool ownShade = false);

  ParticleField* field;
  bool useSprites = false;
  bool useTrail = false;
  bool fireConverge = false;
  bool cutIn = false;
  std::optional<QColor> tint;
  QImage sheet;

 private:
  std::unique_ptr<VisualRandom> random_;
  std::unordered_map<std::int64_t, SparkPick> picks_;
  std::optional<std::vector<std::uint32_t>> pal_;
};

// A renderer that may draw its particles as sheet sparks: it takes the sheet on load.
class SparkSpriteRenderer : public ParticleRenderer {
 public:
  explicit SparkSpriteRenderer(ParticleField* field) : ParticleRenderer(field), sparks(field) {}
  QCoro::Task<> onLoad() override;
  SparkSprites sparks;
};

}  // namespace grivvet::fx
