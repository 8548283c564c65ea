/*
 * Asks the pixel field functions for the ring, arc or debris state at the local time and paints
 * it, drawing nothing where they return no value. Ring and debris can use spark sprites coloured
 * from their own palette; squares otherwise use the white-headed ramp. All three draw only for the
 * front half.
 */
#include "fx/particles/segment_renderers.h"
#include "fx/particles/pixel_squares.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "fx/timeline/particle_field.h"
#include "fx/timeline/pixel_fields.h"

namespace grivvet::fx {

namespace {

using pixels::clampSize;
using pixels::snap;
using pixels::square;

}  // namespace

void RingRenderer::render(QPainter& painter) {
  ParticleField* f = field();
  const auto ring = pixelRingAt(localTime(), f->sourceWidth(), loopSeconds(), radius());
  if (!ring || !f->frontHalf) return;
  const double lift = f->sourceHeight() / 2, z = zoomComp();
  const auto& ramp = whiteHeadedColors();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  SquareFill fill(painter);
  for (bool inner : {false, true}) {
    // The inner ring is coloured a quarter of the ramp ahead of the outer one, capped at the end:
    // progress 0.9 gives 1.
    const double at = inner ? std::min(ring->progress + 0.25, 1.0) : ring->progress;
    // Both passes refill the same buffer, so the outer segments must be drawn before the inner
    // ones are computed.
    pixelRingSegments(*ring, f->count, inner, segments_);
    const auto& segs = segments_;
    for (std::size_t j = 0; j < segs.size(); ++j) {
      const auto& s = segs[j];
      if (!s.visible) continue;
      // Outer sprites use indices from 1 and inner ones from 5001, so their looks stay independent
      // for up to 5000 segments.
      if (sparks.useSprites)
        sparks.draw(painter, std::int64_t(j) + (inner ? 5001 : 1), lerpPalette(sparks.pal(), at),
                    s.x, s.y - lift, s.size * ring->thickness * z, 1);
      else
        square(fill, s.x, s.y - lift, clampSize(s.size * ring->thickness * z, 1, 12 * z),
               lerpPalette(ramp, at));
    }
  }
  painter.restore();
}

// Works like the ring but paints squares alone and passes the field's facing on to the segments.
void ArcRenderer::render(QPainter& painter) {
  ParticleField* f = field();
  const auto arc = pixelArcAt(localTime(), f->sourceWidth(), loopSeconds(), radius());
  if (!arc || !f->frontHalf) return;
  const double lift = f->sourceHeight() / 2, z = zoomComp();
  const auto& ramp = whiteHeadedColors();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  SquareFill fill(painter);
  for (bool inner : {false, true}) {
    const double at = inner ? std::min(arc->progress + 0.25, 1.0) : arc->progress;
    for (const auto& s : pixelArcSegments(*arc, f->count, inner, f->facing))
      if (s.visible)
        square(fill, s.x, s.y - lift, clampSize(s.size * arc->thickness * z, 1, 12 * z),
               lerpPalette(ramp, at));
  }
  painter.restore();
}

void DebrisRenderer::render(QPainter& painter) {
  ParticleField* f = field();
  if (!f->frontHalf) return;
  const auto& cols = colors();
  // Taken from the field's own colours because the white-headed ramp is never empty and would turn
  // dark pieces white when there are none.
  const std::uint32_t dark = cols.empty() ? 0xFF202020u : cols.back();
  const auto& ramp = whiteHeadedColors();
  const double z = zoomComp();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  SquareFill fill(painter);
  // Seeds depend on the index alone, so they are rebuilt only when the count changes.
  if (int(seeds_.size()) != std::max(f->count, 0)) {
    seeds_.clear();
    for (int i = 0; i < f->count; ++i) seeds_.push_back(pixelDebrisSeed(i));
  }
  for (int i = 0; i < f->count; ++i) {
    const auto d = pixelDebrisAt(seeds_[std::size_t(i)], localTime(), f->facing, f->gravity,
                                 f->sourceHeight(), f->sourceWidth(), loopSeconds(), radius());
    if (!d) continue;
    // The lower bound ignores the zoom: at z = 0.1 the upper bound of 1.4 is raised to 2, and the
    // side is 2.
    const double side = clampSize(d->size * z, 2, 14 * z);
    // `square` snaps positions itself, so the sprite call has to snap them here to land on the
    // same grid.
    if (sparks.useSprites)
      sparks.draw(painter, i, d->dark ? dark : lerpPalette(sparks.pal(), d->progress), snap(d->x),
                  snap(d->y), side, 1);
    else
      square(fill, d->x, d->y, side, d->dark ? dark : lerpPalette(ramp, d->progress));
  }
  painter.restore();
}

}  // namespace grivvet::fx
