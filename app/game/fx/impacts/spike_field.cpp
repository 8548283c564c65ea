/*
 * Turns a set of spikes into a pixel raster for a given time. castSpikeField and volleySpikeField
 * fill a SpikeField; rasterAt then takes the grid size from the radii, the blobs from blobsAt and
 * the threshold from erodeAt. Time is passed in and not stored, so frames may be asked for in any
 * order. The only state that changes on reading is the cached pair of radii, so spikes must be
 * complete before a radius or raster is first read.
 */
#include "fx/impacts/spike_field.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/ability/ability_palette.h"

namespace grivvet::game {

namespace {

// Only the hue of source survives. Qt reports hue -1 for a grey, which is raised to 0, and the
// result is opaque whatever source's alpha.
std::uint32_t hslOf(std::uint32_t source, double s, double l) {
  const double hue = std::max(0.0, double(QColor::fromRgba(source).hslHueF()));
  return QColor::fromHslF(float(hue), float(s), float(l)).rgba();
}

std::int64_t low32(std::int64_t v) {
  return std::int64_t(std::uint32_t(std::uint64_t(v)));
}

}  // namespace

// Adds the full length on both axes and ignores the angle, so the bound holds wherever a spike
// points. The volley spike at angle 0 gives 38 + 76 + 19 = 133 along x.
double SpikeField::envelope(bool alongX) const {
  double out = 1;
  for (const auto& s : spikes)
    out = std::max(out, std::abs(alongX ? s.x : s.y) + s.length + s.width);
  return out;
}

double SpikeField::radiusX() const {
  if (!radiusX_) radiusX_ = envelope(true);
  return *radiusX_;
}

double SpikeField::radiusY() const {
  if (!radiusY_) radiusY_ = envelope(false);
  return *radiusY_;
}

double SpikeField::erodeAt(double t) const {
  // With the defaults erosion starts at 0.55 * 0.4 = 0.22 s and is half done at 0.31 s. With
  // erodeFrom at 1 the span is zero, and the floor on the divisor prevents a division by zero.
  const double start = erodeFrom * seconds;
  if (t <= start) return 0;
  return std::clamp((t - start) / std::max(seconds - start, 0.000001), 0.0, 1.0);
}

std::vector<GasBlob> SpikeField::blobsAt(double t) const {
  std::vector<GasBlob> out;
  for (std::size_t i = 0; i < spikes.size(); ++i) {
    const SpikeSpec& s = spikes[i];
    const double d = std::clamp((t - s.delay) / std::max(growSeconds, 0.000001), 0.0, 1.0);
    if (d == 0) continue;
    // Growth slows towards the end: halfway through growSeconds a spike already has 1 - 0.5³ =
    // 87.5% of its length.
    const double length = s.length * (1 - std::pow(1 - d, 3));
    if (length <= 0.001) continue;
    const double c = std::cos(s.angle), sn = std::sin(s.angle);
    for (int j = 0; j < blobsPerSpike; ++j) {
      const double m = (j + 0.5) / blobsPerSpike;
      const double r = (1 - std::pow(m, 0.8) * (1 - tipWidth)) * s.width;
      if (r <= 0.05) continue;
      GasBlob b;
      // The id comes from the indices, not from the place in out, so a blob keeps it when others
      // are skipped.
      b.id = low32(std::int64_t(std::uint32_t(std::uint64_t(seed)) * 7919u +
                                131u * std::uint32_t(i) + std::uint32_t(j)));
      b.x = s.x + m * length * c;
      b.y = s.y + m * length * sn;
      // Centres lie length / blobsPerSpike apart, so a half extent of 0.95 of that keeps
      // neighbours overlapping where the taper makes r small.
      b.rx = std::max(0.95 * length / blobsPerSpike, r);
      b.ry = r;
      b.cos = c;
      b.sin = sn;
      b.tier = GasTier::lobe;
      b.shade = 0.5;
      out.push_back(b);
    }
  }
  return out;
}

GasRaster SpikeField::rasterAt(double t, double cell) const {
  // Bounded like the impact bodies, whatever the stage zoom asks.
  cell = std::max(cell, 2 * std::max(radiusX(), radiusY()) / ImpactBurst::kMaxImpactCells);
  const double e = erodeAt(t);
  DensityRasterParams p;
  p.step = int(std::floor(15 * t));
  p.minIsland = scrapSize;
  p.seed = seed;
  p.levels = toneLevels;
  p.cell = cell;
  p.band = edgeBand;
  p.top = densityTop;
  p.sizeX = radiusX();
  p.sizeY = radiusY();
  p.threshold = thresholdFrom + (thresholdTo - thresholdFrom) * e;
  p.jitter = toneDither;
  p.blur = 0;
  return rasterizeDensity(blobsAt(t), p);
}

std::vector<SpikeSpec> castSpikes(std::int64_t seed, double ringRadius, double rowHalfWidth,
                                  double rowY) {
  std::vector<SpikeSpec> out;
  const std::uint32_t s = std::uint32_t(std::uint64_t(seed)) * 7919u;
  for (int i = 0; i < 14; ++i) {
    const std::int64_t k = std::int64_t(std::uint32_t(s + std::uint32_t(i)));
    SpikeSpec spike;
    spike.angle = 2 * std::numbers::pi * i / 14 + (impactDraw(k, 3) - 0.5) * 0.3;
    spike.x = ringRadius * std::cos(spike.angle);
    spike.y = 0.72 * ringRadius * std::sin(spike.angle);
    spike.length = 46 + 34 * impactDraw(k, 5);
    spike.width = (0.78 + 0.44 * impactDraw(k, 7)) * 18;
    spike.delay = 0.05 * impactDraw(k, 11);
    out.push_back(spike);
  }
  for (int i = 0; i < 7; ++i) {
    const double c = 2.0 * i / 6 - 1;
    // The offset of 500 keeps these keys apart from the ring's 0 to 13, since both loops use draws
    // 5, 7 and 11.
    const std::int64_t k = std::int64_t(std::uint32_t(s + std::uint32_t(i) + 500u));
    SpikeSpec spike;
    spike.x = c * rowHalfWidth;
    spike.y = rowY;
    // c runs from -1 to 1, so the end spikes lean outwards by 0.3 rad and the middle one is
    // upright apart from its jitter.
    spike.angle = -std::numbers::pi / 2 + 0.3 * c + (impactDraw(k, 13) - 0.5) * 0.16;
    spike.length = 34 + 24 * impactDraw(k, 5);
    spike.width = (0.78 + 0.44 * impactDraw(k, 7)) * 14;
    spike.delay = 0.05 * impactDraw(k, 11);
    out.push_back(spike);
  }
  return out;
}

SpikeField castSpikeField(std::int64_t seed, double height, double width) {
  SpikeField f;
  f.spikes = castSpikes(seed, 0.2 * width, 0.58 * width, 0.45 * height);
  f.seed = seed;
  return f;
}

SpikeField volleySpikeField(std::int64_t seed, double angle) {
  SpikeField f;
  f.spikes = {SpikeSpec{-std::cos(angle) * 38, -std::sin(angle) * 38, angle, 76, 19, 0}};
  f.seed = seed;
  f.seconds = 0.26;
  f.growSeconds = 0.05;
  f.erodeFrom = 1;
  f.tipWidth = 0.25;
  f.thresholdTo = 2.8;
  return f;
}

std::vector<std::uint32_t> spikeTones(const fx::AbilityPalette& palette) {
  return {hslOf(palette.smoke, 0.14, 0.34), hslOf(palette.smoke, 0.11, 0.48),
          hslOf(palette.smoke, 0.09, 0.66), hslOf(palette.core, 0.07, 0.88)};
}

std::vector<std::uint32_t> spikeFlashTones(const fx::AbilityPalette& palette) {
  // Four equal entries match the default toneLevels; the mask makes them opaque.
  return std::vector<std::uint32_t>(4, palette.core | 0xFF000000u);
}

}  // namespace grivvet::game
