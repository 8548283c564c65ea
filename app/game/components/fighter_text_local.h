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
// straight into the frame's pixels (canvas's stampShiftedSilhouette, whose conditions it keeps:
// every silhouette pixel zero or opaque makes the fill clear or `colour`); answers true. False,
// with nothing drawn, where those conditions fail or tests turned the stamp off.
bool stampSilhouette(QPainter& painter, const QImage& silhouette, QSize used, QPoint at,
                     std::span<const QPoint> shifts, QRgb colour);

}  // namespace grivvet::game
