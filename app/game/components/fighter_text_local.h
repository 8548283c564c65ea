#pragma once
// What the battle text's files share: the fallback glyph widths, the line height and the outline
// stamp. Internal to the battle text.

#include <QChar>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QSize>

#include <optional>
#include <span>

#include "scene_visuals.h"

namespace grivvet::game {

inline std::optional<double> fallbackWidth(QChar c) {
  if (c == QLatin1Char('-')) return 0.55;
  if (c == QLatin1Char('+')) return 0.72;
  if (c == QLatin1Char('%')) return 0.85;
  return std::nullopt;
}

inline double lineHeightOf(const BitmapFont* font) {
  return font ? font->lineHeight() : 150.0;
}

// The copies of `silhouette` (its first `used` pixels) filled with `colour` in source-in, at `at`
// plus each shift, as painter.drawImage draws them one after the other with no transform,
// straight into the frame's pixels; answers true. False, with nothing drawn, unless the painter
// is an active raster painter on an ARGB32_Premultiplied image at device pixel ratio 1, without a
// transform or a clip, at opacity 1, in source-over, `colour` is opaque, every silhouette pixel
// is zero or opaque (so that the fill makes it clear or `colour`), and there are at most eight
// shifts.
bool stampSilhouette(QPainter& painter, const QImage& silhouette, QSize used, QPoint at,
                     std::span<const QPoint> shifts, QRgb colour);

}  // namespace grivvet::game
