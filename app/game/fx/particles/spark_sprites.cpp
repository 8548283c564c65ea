/*
 * Chooses from the field's layers, mode and timeline whether and how particles appear as fire
 * spark sprites, and draws them. The sheet is fetched in `onLoad`, and `draw` does nothing while
 * it is null. Each index gets a random look on first use and keeps it, so callers must pass the
 * same index for a particle in every frame.
 */
#include "fx/particles/spark_sprites.h"

#include <algorithm>
#include <numbers>

#include "engine/visual_random.h"
#include "fx/fire_spark_sprites.h"
#include "fx/timeline/particle_field.h"

namespace grivvet::fx {

SparkSprites::SparkSprites(ParticleField* f) : field(f), random_(std::make_unique<VisualRandom>()) {
  const bool fireModel = field->hasLayer("fireModel");
  useSprites = fireModel || field->hasLayer("fireSparkSprites");
  useTrail = fireModel || field->hasLayer("fireSparkTrail");
  fireConverge = fireModel && field->mode == "converge";
  // `rfind` with position 0 matches only at the start of the string, so these are prefix tests.
  cutIn =
      field->timelineId.rfind("cutin_", 0) == 0 || field->timelineId.rfind("combo_beam", 0) == 0;
  // Fire model sparks take the palette's spark colour, except in fire's own palette, where they
  // keep the sheet's colours.
  if (fireModel && field->palette.name != "fire") tint = QColor::fromRgba(field->palette.spark);
}

SparkSprites::~SparkSprites() = default;

void SparkSprites::onLoad() {
  sheet = fireSparkSheet();
}

QCoro::Task<> SparkSpriteRenderer::onLoad() {
  sparks.onLoad();
  co_return;
}

const SparkPick& SparkSprites::pick(std::int64_t index) {
  auto it = picks_.find(index);
  if (it != picks_.end()) return it->second;
  SparkPick p;
  p.row = random_->nextInt(10);
  // A row of 8 frames gives columns 0 to 6. A row of one frame still gives column 0, as the bound
  // never drops below 1.
  const int frames = kFireSparkRowFrames[std::size_t(p.row)];
  // The last frame of a row is never picked.
  p.col = random_->nextInt(std::max(frames - 1, 1));
  p.angle = random_->nextDouble() * 2 * std::numbers::pi;
  // The spin lies between -3.2 and 3.2 radians per second of local time.
  p.spin = (random_->nextDouble() - 0.5) * 6.4;
  p.gains = fireSparkShadeGains(*random_);
  return picks_.emplace(index, p).first->second;
}

// Leaves out near-white colours, those with all three channels at 240 or more, unless that would
// leave none. The result is computed on the first call and kept.
const std::vector<std::uint32_t>& SparkSprites::pal() {
  if (!pal_) {
    std::vector<std::uint32_t> kept;
    for (std::uint32_t c : field->colors) {
      const std::uint32_t r = (c >> 16) & 0xFFu, g = (c >> 8) & 0xFFu, b = c & 0xFFu;
      if (r < 240 || g < 240 || b < 240) kept.push_back(c);
    }
    pal_ = kept.empty() ? field->colors : kept;
  }
  return *pal_;
}

void SparkSprites::draw(QPainter& painter, std::int64_t index, std::uint32_t color, double x,
                        double y, double size, double alpha, bool ownShade) {
  if (sheet.isNull()) return;
  const SparkPick& p = pick(index);
  ParticleOptions options;
  options.alpha = alpha;
  options.minTexels = cutIn ? 8 : 16;
  if (ownShade)
    options.gains = p.gains;
  else
    options.tint = QColor::fromRgba(color);
  // The angle follows from local time, not from accumulated steps. A size of 5 becomes 11, or 7 in
  // a cut-in.
  drawParticle(painter, sheet, p.col, field, p.row, p.angle + p.spin * field->localTime, x, y,
               field->sourceWidth(), size * (cutIn ? 1.4 : 2.2), options);
}

}  // namespace grivvet::fx
