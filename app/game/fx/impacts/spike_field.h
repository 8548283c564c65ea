#pragma once
// Spike fields: pixel spines that grow from their roots and crumble away, each drawn as a row of
// soft blobs through the density rasteriser. Pure functions of the field and the time.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "fx/impacts/impact_field.h"

namespace grivvet::fx {
struct AbilityPalette;
namespace ability {
using fx::AbilityPalette;
}
}  // namespace grivvet::fx

namespace grivvet::game {

struct SpikeSpec {
  double x = 0, y = 0;  // root, relative to the field centre
  double angle = 0;     // root to tip; 0 points right, -π/2 up
  double length = 0;
  double width = 0;  // half width at the root
  double delay = 0;
};

struct SpikeField {
  std::vector<SpikeSpec> spikes;
  std::int64_t seed = 0;
  double seconds = 0.4;
  double growSeconds = 0.06;
  double erodeFrom = 0.55;
  int blobsPerSpike = 12;
  double tipWidth = 0.35;
  int toneLevels = 4;
  double thresholdFrom = 0.22, thresholdTo = 9;
  double densityTop = 2.4;
  double edgeBand = 0.08;
  double toneDither = 0.3;
  int scrapSize = 1;

  // Half extents of the grid: at least 1, else the farthest root coordinate plus length and width.
  double radiusX() const;
  double radiusY() const;
  double erodeAt(double t) const;
  std::vector<GasBlob> blobsAt(double t) const;
  GasRaster rasterAt(double t, double cell) const;

 private:
  double envelope(bool alongX) const;
  mutable std::optional<double> radiusX_, radiusY_;
};

// The 21 spikes of a cast burst: a ring of 14 and a row of 7 along the ground.
std::vector<SpikeSpec> castSpikes(std::int64_t seed, double ringRadius, double rowHalfWidth,
                                  double rowY);
SpikeField castSpikeField(std::int64_t seed, double height, double width);
// One flying spike of 76 pointing along angle, centred on the component.
SpikeField volleySpikeField(std::int64_t seed, double angle);

// Four tones from dark to light: smoke-hued greys and a pale core.
std::vector<std::uint32_t> spikeTones(const fx::AbilityPalette& palette);
std::vector<std::uint32_t> spikeFlashTones(const fx::AbilityPalette& palette);

}  // namespace grivvet::game
