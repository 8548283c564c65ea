/*
 * Draws a burst on the floor in layers: flash, shock ring, smoke, glow, then sparks with their
 * embers, later ones over earlier ones. A field shows one half, so flash and shock belong to the
 * back half, and particles are sorted by the side they are on. Colour ramps and particle seeds are
 * cached and rebuilt when the field's colours or count change; the motion itself is computed from
 * the loop time. Bubbles, sprites or plain squares can stand for a particle.
 */
#include "fx/particles/floor_burst_renderer.h"
#include "fx/particles/pixel_squares.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <span>

#include "fx/timeline/floor_burst.h"
#include "fx/timeline/particle_field.h"

namespace grivvet::fx {

namespace {

using pixels::snap;

// Scales red, green and blue to 55 % and keeps the alpha: a channel of 200 becomes 110.
std::uint32_t darkened(std::uint32_t c) {
  auto ch = [&](int shift) {
    const auto v = std::lround(((c >> shift) & 0xFFu) * 0.55);
    return std::uint32_t(std::clamp(v, 0L, 255L)) << shift;
  };
  return (c & 0xFF000000u) | ch(16) | ch(8) | ch(0);
}

}  // namespace

FloorBurstRenderer::FloorBurstRenderer(ParticleField* field)
    : SparkSpriteRenderer(field), bubbles(field) {
  // Tags that name no layer are passed over. The tags are read here once, so later changes to the
  // field's layers do not switch a layer on or off.
  for (const std::string& tag : field->layers)
    if (auto layer = floorBurstLayerFromName(tag)) enabled_[std::size_t(*layer)] = true;
  sustain_ = !field->hasLayer("noZoneSustain");
}

// A missing colour repeats the one before it, and with none all three are white, so the ramps are
// never empty.
FloorBurstRenderer::Ramps FloorBurstRenderer::rampsOf(const std::vector<std::uint32_t>& colors) {
  const std::uint32_t c1 = colors.empty() ? 0xFFFFFFFFu : colors[0];
  const std::uint32_t c2 = colors.size() < 2 ? c1 : colors[1];
  const std::uint32_t c3 = colors.size() < 3 ? c2 : colors[2];
  return {{0xFFFFFFFFu, c1, c2}, {c1, c2, c3}, {0xFFFFFFFFu, c1, c2}, {c3, darkened(c3)}};
}

void FloorBurstRenderer::update(double) {
  ParticleField* f = field();
  PositionComponent* source = f->source();
  if (!source) return;
  // Keeps the halves around the fighter as its priority changes: with a source at 10 the front
  // half goes to 12 and the back half to 9.
  const int want = source->priority() + (f->frontHalf ? 2 : -1);
  if (f->priority() != want) f->setPriority(want);
}

// Must run before the particle loops, which index these lists by the same layer counts. An
// unchanged count returns at once.
void FloorBurstRenderer::prepareSeeds(int n) {
  if (n == seededCount_) return;
  seededCount_ = n;
  for (FloorBurstLayer layer :
       {FloorBurstLayer::smoke, FloorBurstLayer::glow, FloorBurstLayer::sparks}) {
    const int lc = floorBurstLayerCount(layer, n);
    auto& seeds = seeds_[std::size_t(layer)];
    seeds.clear();
    seeds.reserve(std::size_t(std::max(lc, 0)));
    for (int j = 0; j < lc; ++j) seeds.push_back(floorBurstSeed(j, lc, layer));
  }
  const int lc = floorBurstLayerCount(FloorBurstLayer::sparks, n);
  // 0 marks a spark without an ember; otherwise the sign tells the half it belongs to, 1 for the
  // front.
  emberSide_.assign(std::size_t(std::max(lc, 0)), 0);
  for (int j = 0; j < lc; ++j)
    if (floorBurstIsEmber(j))
      emberSide_[std::size_t(j)] = std::sin(floorBurstEmberAngle(j, lc)) > 0 ? 1 : -1;
}

void FloorBurstRenderer::render(QPainter& painter) {
  ParticleField* f = field();
  const double t = f->localTime, L = f->loopSeconds, V = f->value, W = f->sourceWidth();
  const double z = zoomComp();
  const int n = f->count;
  // The flag forces the first build even when the field has no colours and so equals an empty
  // rampsFrom_.
  if (!rampsReady_ || rampsFrom_ != f->colors) {
    ramps_ = rampsOf(f->colors);
    rampsFrom_ = f->colors;
    rampsReady_ = true;
  }
  const Ramps& ramps = ramps_;
  prepareSeeds(n);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  SquareFill fill(painter);
  auto square = [&](double x, double y, double size, std::uint32_t color) {
    fill.fill(QRectF(x, y, size, size), color);
  };

  if (!f->frontHalf && enabled(4)) {
    const double g = floorBurstFlashAt(t, L);
    if (g > 0) {
      const double rx = 0.28 * W * (0.4 * g + 0.6), ry = 0.3 * rx;
      const std::uint32_t color = withAlpha(lerpPalette(ramps.flash, 1 - g), 0.9 * g);
      const double step = 2 * z;
      // Fills the ellipse row by row. The test on ry skips an ellipse without height, which would
      // divide by zero below.
      for (double y = -ry; ry > 0 && y <= ry; y += step) {
        // Half the ellipse's width at this row; the max stops rounding at the rim from giving the
        // root a negative number.
        const double w = std::sqrt(std::max((1 - y * y / (ry * ry)) * rx * rx, 0.0));
        // The left edge lands on an even coordinate: w = 9 gives a start of -10 and a width of 18.
        fill.fill(QRectF(std::floor(-w / 2) * 2, snap(y), 2 * std::floor(w), step), color);
      }
    }
  }

  if (!f->frontHalf && enabled(3)) {
    if (auto shock = floorBurstShockAt(t, W, L, V)) {
      const int segCount = int(std::lround(0.6 * n + 24));
      const std::uint32_t color = lerpPalette(ramps.flash, shock->progress);
      int index = 0;
      for (const auto& seg : floorBurstShockSegments(*shock, segCount)) {
        // Shrinks from 6 to 3 as the ring spreads, times zoom and a depth scale. The lower bound
        // on radiusY avoids a division by zero.
        const double size = ((1 - shock->progress) * 3 + 3) * z *
                            floorBurstScale(seg.y / std::max(shock->radiusY, 0.000001));
        const double x = snap(seg.x), y = snap(seg.y);
        if (bubbles.enabled)
          bubbles.draw(painter, index + 90000, x, y, size, 1, y);
        else if (sparks.useSprites)
          sparks.draw(painter, index + 90000, color, x, y, size, shock->alpha);
        else
          square(x, y, size, withAlpha(color, shock->alpha));
        ++index;
      }
    }
  }

  // Bubbles take precedence over sprites, and sprites over squares. Bubbles also get a depth and
  // the life, but no ramp colour.
  auto drawParticle = [&](const FloorBurstParticle& p, std::int64_t index, double size,
                          const std::vector<std::uint32_t>& ramp) {
    const double x = snap(p.x), y = snap(p.y);
    if (bubbles.enabled)
      bubbles.draw(painter, index, x, y, size, p.alpha, snap(p.depth * V * W * 0.3), p.life);
    else if (sparks.useSprites)
      sparks.draw(painter, index, lerpPalette(ramp, p.life), x, y, size, p.alpha);
    else
      square(x, y, size, withAlpha(lerpPalette(ramp, p.life), p.alpha));
  };

  const FloorBurstLayer particleLayers[] = {FloorBurstLayer::smoke, FloorBurstLayer::glow,
                                            FloorBurstLayer::sparks};
  for (FloorBurstLayer layer : particleLayers) {
    const int li = int(layer);
    if (!enabled(li)) continue;
    const auto& ramp = layer == FloorBurstLayer::smoke  ? ramps.smoke
                       : layer == FloorBurstLayer::glow ? ramps.glow
                                                        : ramps.sparks;
    // Held at 1 or more, because std::clamp is undefined when its upper bound is below the lower
    // one: at z = 0.05 the product would be 0.9.
    const double hi = std::max(1.0, (layer == FloorBurstLayer::smoke ? 10 : 18) * z);
    const int lc = floorBurstLayerCount(layer, n);
    const auto& seeds = seeds_[std::size_t(li)];
    for (int j = 0; j < lc; ++j) {
      const FloorBurstSeed& seed = seeds[std::size_t(j)];
      // Particles of the other half are skipped before their motion is worked out.
      if ((seed.sin > 0) != f->frontHalf) continue;
      auto p = floorBurstParticleAt(seed, layer, t, f->drag, f->gravity, W, L, V);
      if (!p || p->front != f->frontHalf) continue;
      // Steps of 7 leave room for the layer number, so no two layers share an index: layer 1 with
      // j = 2 gives 15.
      drawParticle(*p, li + 7 * std::int64_t(j), std::clamp(p->size * z, 1.0, hi), ramp);
    }
    // Embers hang on the sparks layer, so switching that off removes them too.
    if (layer != FloorBurstLayer::sparks) continue;
    const int wave = floorBurstWave(t, L).second;
    std::array<int, 3> waveList{};
    int waveCount = 0;
    // Duplicates are left out so that no ember is drawn twice: wave 5 gives 5, 4, 0, wave 1 gives
    // 1, 0 and wave 0 gives 0, -1.
    for (int w : {wave, wave - 1, 0})
      if (std::find(waveList.begin(), waveList.begin() + waveCount, w) ==
          waveList.begin() + waveCount)
        waveList[std::size_t(waveCount++)] = w;
    const auto waves = std::span<const int>(waveList.data(), std::size_t(waveCount));
    const double emberHi = std::max(1.0, 8 * z);
    for (int j = 0; j < lc; ++j) {
      const int side = emberSide_[std::size_t(j)];
      // The stored side rejects embers of the other half before their motion is computed; the
      // result's own side is still checked.
      if (side == 0 || (side > 0) != f->frontHalf) continue;
      for (int w : waves) {
        auto e = floorBurstEmberAt(j, lc, sustain_, w, t, W, L, V);
        if (!e || e->front != f->frontHalf) continue;
        drawParticle(*e, std::int64_t(j) * 31 + w, std::clamp(e->size * z, 1.0, emberHi),
                     ramps.flash);
      }
    }
  }
  painter.restore();
}

}  // namespace grivvet::fx
