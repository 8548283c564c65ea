#pragma once
// How each species' reference image is cropped into a square portrait.

#include <QPointF>
#include <QRectF>
#include <QString>

namespace grivvet::kit {

struct PortraitConfig {
  QPointF offset{0, 0};  // fractions of the drawn image's side
  double scale = 1.0;    // the drawn image's side over the portrait's inner square
  bool operator==(const PortraitConfig&) const = default;
};

// The species' crop by species name; offset (0, 0) and scale 1 for any other name.
PortraitConfig portraitConfigFor(const QString& speciesName);
// Where the reference image is drawn for an inner square of side s (its top-left at the
// origin): the image point at (0.5 + dx, 0.5 + dy) of its side lands in the middle.
QRectF portraitImageRect(const PortraitConfig& config, double side);

}  // namespace grivvet::kit
