#pragma once
// What a landed hit's procedural impact is: the kind of an element, its constant shape, the tone
// list from the element palette, the placement clamp, and the jagged path arcs and lightning share.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace grivvet::fx {
struct AbilityPalette;
namespace ability {
using fx::AbilityPalette;
}
}  // namespace grivvet::fx

namespace grivvet::game {

enum class ImpactKind { dust, puff, bloom, arcs, sparks, flame };
// "ImpactKind.dust" and so on.
QString impactKindText(ImpactKind kind);
// physical dust, poison puff, bleed bloom, electric arcs, tech sparks, fire flame; else none.
std::optional<ImpactKind> impactKindFor(const QString& element);

// One impact kind's look. Lengths in scene pixels, times in seconds.
struct ImpactShape {
  ImpactKind kind = ImpactKind::dust;
  double radiusX = 0, radiusY = 0;  // half extents of the body grid
  double seconds = 0;
  double growFrom = 1, growTime = 0;  // growth 1 − (1 − growFrom)·e^(−t / growTime)
  double erodeFrom = 1;               // fraction of seconds after which the body erodes
  int toneLevels = 1;  // body tones; tones from this index on colour the thrown particles
  int blobCount = 0;
  double radialPower = 1;
  double blobRadiusMin = 0, blobRadiusMax = 0;  // fractions of radiusX
  double blobScale = 1;
  double thresholdFrom = 0.5, thresholdTo = 0.5;
  double densityTop = 1;
  double edgeBand = 0;
  double toneDither = 0;
  int scrapSize = 1;  // smallest island of filled cells that stays
  double birthSpread = 0;
  double driftOut = 0, rise = 0;
  double fadePower = 1;
  bool gasTiers = false;
  // Tongues and heat, read only by flame.
  int tongueCount = 0;
  double tongueWidthMin = 0.085, tongueWidthMax = 0.155;
  int tongueSegments = 10;
  double tongueHeight = 0.92, tongueTaper = 0.8, tongueLean = 0.35, baseSpread = 0.45,
         tongueWave = 0.1, tongueWaveCycles = 1.1, baseLine = 0.45, baseAspect = 0.4,
         tongueRise = 1.35, tongueNarrow = 0.45, tongueStretch = 0.85, tongueSway = 0.1,
         heatFloor = 0, heatFromTongue = 0.66, heatFromDensity = 0, heatNoise = 0.18;
  int emberCount = 0, debrisCount = 0, sparkCount = 0;
  double sparkSpread = 0.6;
  double clampMargin = 0;

  ImpactShape copyWith(double radiusX, double radiusY, std::optional<double> seconds = {},
                       std::optional<int> debrisCount = {}) const;
  // Erosion 0..1 at impact time t.
  double erodeAt(double t) const;
  bool operator==(const ImpactShape&) const = default;
};

// The shape of the element's kind, or none.
const ImpactShape* impactShapeFor(const QString& element);
const ImpactShape& impactShapeOf(ImpactKind kind);
// The element's shape with both radii × 0.72 (shots of deployed entities).
std::optional<ImpactShape> entityShotImpactShape(const QString& element);

// The position moved so that the body and its thrown particles stay inside the view; centred on
// an axis the view is too small for.
QPointF clampImpactPosition(QSizeF viewSize, QPointF position, const ImpactShape& shape);

// count tones of the base colour's hue (drifting by hueDrift toward the start), saturation and
// lightness running from start to end.
std::vector<std::uint32_t> impactTones(std::uint32_t base, int count, double lightEnd,
                                       double lightStart, double satEnd, double satStart,
                                       double hueDrift = 0);
std::vector<std::uint32_t> rawImpactTonesForKind(std::optional<ImpactKind> kind,
                                                 const fx::AbilityPalette& palette);
// The raw tones, each moved out of the blood band toward the palette's core where it must.
std::vector<std::uint32_t> impactTonesForKind(std::optional<ImpactKind> kind,
                                              const fx::AbilityPalette& palette);
std::vector<std::uint32_t> impactTonesFor(const QString& element);

// A jagged path from a to b by `levels` rounds of seeded midpoint displacement; interior points
// snap to the grid and, with bounds, are clamped into them. 2^levels + 1 points.
std::vector<QPointF> crookedPath(QPointF from, QPointF to, int levels, std::int64_t seed,
                                 double decay, double grid, double roughness,
                                 std::optional<QRectF> bounds = {});

}  // namespace grivvet::game
