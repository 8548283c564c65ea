/*
 * Chooses a sheet cell and a brightness for a bubble from its index, size, life and the field's
 * clock, then passes them to the shared particle drawing. Nothing is random or remembered between
 * calls, so equal inputs pick the same cell. The caller must therefore keep a bubble's index
 * stable, or its look jumps.
 */
#include "fx/particles/bubble_sprites.h"

#include <QImage>

#include <array>
#include <cmath>

#include "engine/image_cache.h"
#include "fx/fire_spark_sprites.h"
#include "fx/timeline/particle_field.h"

namespace grivvet::fx {

namespace {

// The % operator keeps the sign of the dividend, so -1 % 4 is -1 and would index before an array;
// this gives 3.
int floorMod(std::int64_t a, int m) {
  const auto r = int(a % m);
  return r < 0 ? r + m : r;
}

}  // namespace

int bubbleRow(std::int64_t index, double size) {
  static constexpr std::array<int, 4> kRows{3, 0, 1, 2};
  // Index 2 with size 10 gives 14 + 3 = 17, remainder 1, hence row 0.
  const std::int64_t g = index * 7 + std::llround(size / 4);
  return kRows[std::size_t(floorMod(g, 4))];
}

int bubbleColumn(std::int64_t index, double localTime, double life) {
  if (life >= 0.8) return 5;
  if (life >= 0.55) return 4;
  // Life comes first above; otherwise time 0.25 and index 5 give 2 - 5 = -3, hence column 1.
  return floorMod(std::int64_t(std::floor(localTime * 10)) - index, 4);
}

QImage poisonBubbleSet() {
  return ImageCache::shared().get(QStringLiteral("fx/poison_bubble_set.png"));
}

BubbleSprites::BubbleSprites(ParticleField* f) : field(f), enabled(f->hasLayer("bubbleSprites")) {}

void BubbleSprites::draw(QPainter& painter, std::int64_t index, double x, double y, double size,
                         double alpha, double depthY, double life) {
  if (!field->findGame()) return;
  const QImage sheet = poisonBubbleSet();
  if (sheet.isNull()) return;
  static constexpr std::array<double, 5> kGains{1.0, 0.92, 1.08, 0.96, 1.04};
  // Steps three entries per index, so neighbours differ: indices 0, 1 and 2 get 1.0, 0.96 and
  // 0.92.
  const double gain = kGains[std::size_t(floorMod(index * 13, 5))];
  ParticleOptions options;
  options.alpha = alpha;
  options.depthY = depthY;
  options.gains = std::array<double, 3>{gain, gain, gain};
  options.minTexels = 4;
  drawParticle(painter, sheet, bubbleColumn(index, field->localTime, life), field,
               bubbleRow(index, size), 0, x, y, field->sourceWidth(), size * 2, options);
}

}  // namespace grivvet::fx
