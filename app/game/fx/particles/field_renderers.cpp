/*
 * Draws four pixel effects whose cells and sparks are computed from the loop time by the field
 * functions, so the renderers store no motion. Edge sparks and embers draw in the front half of a
 * field, the fire star and the floor light in the back half. The first two can swap their squares
 * for sprites. Positions come back ready to draw apart from a shift by the field's place or half
 * the source height, and empty results are skipped.
 */
#include "fx/particles/field_renderers.h"
#include "fx/particles/pixel_squares.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "engine/game.h"
#include "fx/timeline/particle_field.h"
#include "fx/timeline/pixel_fields.h"

namespace grivvet::fx {

namespace {

using pixels::clampSize;
using pixels::snap;
using pixels::square;

int alpha8(double v) {
  // The bounds are long because std::lround returns long and std::clamp needs one type; 260.4
  // becomes 255.
  return int(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

void EdgeSparksRenderer::render(QPainter& painter) {
  ParticleField* f = field();
  Game* game = f->findGame();
  if (!game || !f->frontHalf) return;
  const QSizeF view = game->camera().viewportSize();
  const auto& ramp = whiteHeadedColors();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Drawn in the game's coordinates: sparks always start on the viewport's edges.
  painter.translate(-f->x(), -f->y());
  SquareFill fill(painter);
  for (int i = 0; i < f->count; ++i) {
    const auto s =
        edgeSparkAt(i, localTime(), view.height(), loopSeconds(), radius(), view.width());
    if (!s) continue;
    if (sparks.useSprites) {
      sparks.draw(painter, i, lerpPalette(sparks.pal(), s->progress), s->x, s->y, s->size, 1);
      continue;
    }
    for (int j = 0; j < 3; ++j) {
      // Head and two tail squares shrink by a quarter each: a size of 4 gives sides 4, 3 and 2,
      // set 0, 6.4 and 12.8 behind the head.
      const double side = std::clamp((1 - 0.25 * j) * s->size, 1.0, 8.0);
      // The tail runs ahead in the ramp, so it looks further burnt: progress 0.5 gives 0.5, 0.8
      // and 1.0.
      const double at = j == 0 ? s->progress : std::min(s->progress + 0.3 * j, 1.0);
      const double d = j * s->size * 1.6;
      square(fill, s->x - s->dirX * d, s->y - s->dirY * d, side, lerpPalette(ramp, at));
    }
  }
  painter.restore();
}

void EmbersRenderer::render(QPainter& painter) {
  ParticleField* f = field();
  if (!f->frontHalf) return;
  const auto& cols = colors();
  const std::uint32_t dark = cols.empty() ? 0xFF000000u : cols.back();
  const auto& ramp = whiteHeadedColors();
  const double z = zoomComp(), lift = f->sourceHeight() / 2;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  SquareFill fill(painter);
  for (int i = 0; i < f->count; ++i) {
    const auto e = pixelEmberAt(i, localTime(), f->sourceWidth(), loopSeconds(), radius());
    if (!e) continue;
    const std::uint32_t c = lerpPalette(ramp, e->progress);
    // std::clamp passes NaN through, as its comparisons are false, so NaN is turned into 0 first
    // and the ember takes the dark colour.
    const double b = std::clamp(std::isnan(e->brightness) ? 0.0 : e->brightness, 0.0, 1.0);
    const std::uint32_t mixed = lerpColor(dark, c, b);
    // Takes the dimmed colour but the ramp's own alpha, so brightness darkens a square without
    // changing how opaque it is.
    const std::uint32_t lit = (mixed & 0x00FFFFFFu) | (c & 0xFF000000u);
    const double side = clampSize(e->size * z, 1, 8 * z);
    const double x = snap(e->x), y = snap(e->y - lift);
    // The cycle is part of the key, so a reborn ember counts as a new sprite; 1000 per ember keeps
    // them apart while cycles stay below that.
    const std::int64_t key = std::int64_t(i) * 1000 + e->cycle;
    if (!sparks.useSprites) {
      square(fill, x, y, side, lit);
    } else if (!sparks.useTrail) {
      sparks.draw(painter, key, mixed, x, y, side, 1);
    } else if (e->progress < 0.5) {
      // A fixed tint wins over the ramp colour. In trail mode the ember shrinks to nothing at half
      // its progress: a side of 6 is 3 at progress 0.25.
      const std::uint32_t tint = sparks.tint ? sparks.tint->rgba() : c;
      sparks.draw(painter, key, tint, x, y, side * (1 - e->progress / 0.5), 1, !sparks.tint);
    }
  }
  painter.restore();
}

std::array<std::uint32_t, 4> FireStarRenderer::tonesOf(const std::vector<std::uint32_t>& cols) {
  // Missing colours fall back to the nearest darker tone. Two colours A, B give B, B, B and a mix
  // of A with white; four colours A to D give D, C, B and that mix.
  const std::size_t n = cols.size();
  const std::uint32_t t0 = n == 0 ? 0xFF5A1206u : cols.back();
  const std::uint32_t t1 = n >= 3 ? cols[2] : t0;
  const std::uint32_t t2 = n >= 2 ? cols[1] : t1;
  const std::uint32_t t3 = lerpPalette({n == 0 ? 0xFFFFFFFFu : cols[0], 0xFFFFFFFFu}, 0.5);
  return {t0, t1, t2, t3};
}

void FireStarRenderer::render(QPainter& painter) {
  ParticleField* f = field();
  if (f->frontHalf) return;
  const double z = zoomComp(), c = 3 * z, lift = f->sourceHeight() / 2;
  const auto tones = tonesOf(colors());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  SquareFill fill(painter);
  for (const auto& cell :
       fireStarCells(f->count, localTime(), c, lift, f->sourceWidth(), radius(), loopSeconds()))
    fill.fill(QRectF(cell.x, cell.y - lift, c, c), tones[std::size_t(std::clamp(cell.tone, 0, 3))]);
  painter.restore();
}

void FloorLightRenderer::render(QPainter& painter) {
  ParticleField* f = field();
  if (f->frontHalf) return;
  const double s = 3 * zoomComp();
  const auto [cells, intensity] =
      floorLightAt(localTime(), s, f->sourceWidth(), radius(), loopSeconds());
  if (cells.empty()) return;
  const auto& cols = colors();
  const std::uint32_t light = cols.empty() ? 0xFFFF8A2Bu : cols[0];
  const std::uint32_t core = cols.size() >= 2 ? cols[1] : 0xFF5A1A0Du;
  // The colours' own alpha sets the ceiling: an opaque light reaches 0.8, an opaque core 0.55.
  const double lightA = (light >> 24) / 255.0 * 0.8, coreA = (core >> 24) / 255.0 * 0.55;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  {
    // Many small cells: written straight into the image rather than a painter call each.
    SquareFill fill(painter);
    QColor lc = QColor::fromRgba(light);
    bool anyCore = false;
    for (const auto& cell : cells) {
      // Levels count in twelfths: level 6 of an opaque light at intensity 1 gives 0.5 * 0.8 * 255
      // = 102.
      lc.setAlpha(alpha8(cell.level / 12.0 * lightA * intensity * 255));
      fill.fillOverlay(QRectF(cell.x, cell.y, s, s), lc);
      anyCore |= cell.core > 0;
    }
    // A second pass, so that the cores lie over the light of all cells, including neighbours; it
    // is skipped when no cell has a core.
    if (anyCore) {
      QColor cc = QColor::fromRgba(core);
      for (const auto& cell : cells) {
        if (cell.core <= 0) continue;
        cc.setAlpha(alpha8(cell.core / 12.0 * coreA * intensity * 255));
        fill.fill(QRectF(cell.x, cell.y, s, s), cc);
      }
    }
  }
  painter.restore();
}

}  // namespace grivvet::fx
