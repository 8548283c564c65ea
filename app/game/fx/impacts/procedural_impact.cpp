/*
 * Turns an element name into the data for a procedural hit impact: a kind, a constant shape and a
 * list of tones. The kind is the hub, since it indexes the shape table and selects the tone
 * recipe, so the enum, the name table and the shape table must keep the same order. Shapes live in
 * one static table and are handed out by pointer or reference, while changed variants are copies.
 * The position clamp reads only a shape, and the jagged path builder depends on nothing else here.
 */
#include "fx/impacts/procedural_impact.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/visual_random.h"
#include "fx/ability/ability_palette.h"
#include "fx/gas/gas_cloud_field.h"

namespace grivvet::game {

namespace {

// Values are read by position, in the order of the assignments below, so a list must hold exactly
// 28 numbers. The pointer advances without checking the length, and a new field needs its value at
// the same place in each list.
ImpactShape makeShape(ImpactKind kind, std::initializer_list<double> v) {
  const auto* p = v.begin();
  ImpactShape s;
  s.kind = kind;
  s.radiusX = *p++;
  s.radiusY = *p++;
  s.seconds = *p++;
  s.growFrom = *p++;
  s.growTime = *p++;
  s.erodeFrom = *p++;
  s.toneLevels = int(*p++);
  s.blobCount = int(*p++);
  s.radialPower = *p++;
  s.blobRadiusMin = *p++;
  s.blobRadiusMax = *p++;
  s.blobScale = *p++;
  s.thresholdFrom = *p++;
  s.thresholdTo = *p++;
  s.densityTop = *p++;
  s.edgeBand = *p++;
  s.toneDither = *p++;
  s.scrapSize = int(*p++);
  s.birthSpread = *p++;
  s.driftOut = *p++;
  s.rise = *p++;
  s.fadePower = *p++;
  // Flags and counts travel as doubles too: nonzero means true here, and the counts are truncated
  // to int.
  s.gasTiers = *p++ != 0;
  s.emberCount = int(*p++);
  s.debrisCount = int(*p++);
  s.sparkCount = int(*p++);
  s.sparkSpread = *p++;
  s.clampMargin = *p++;
  return s;
}

const ImpactShape* shapes() {
  // Built once, on the first call, and alive until the program ends, so pointers into it stay
  // valid. The entries must follow the order of ImpactKind, because impactShapeOf uses the enum
  // value as the index.
  static const std::array<ImpactShape, 6> kShapes = [] {
    ImpactShape dust =
        makeShape(ImpactKind::dust,
                  {130, 58,   0.42, 0.5, 0.07, 0.45, 8,  130, 1.8, 0.28, 0.56, 1.9, 0.34, 1.9,
                   1.5, 0.28, 0.5,  1,   0.14, 28,   18, 1.5, 1,   0,    8,    0,   0.6,  120});
    ImpactShape puff =
        makeShape(ImpactKind::puff,
                  {100, 78,   0.45, 0.46, 0.075, 0.45, 8,  120, 1.8, 0.28, 0.56, 1.9, 0.34, 1.9,
                   1.5, 0.28, 0.5,  1,    0.14,  20,   52, 1.5, 1,   0,    0,    0,   0.6,  0});
    ImpactShape bloom = makeShape(
        ImpactKind::bloom, {82,  66,   0.4, 0.74, 0.1, 0.38, 5, 20,  1.75, 0.24, 0.5, 1.0, 0.2, 4.2,
                            2.2, 0.15, 0.8, 1,    0.1, 0,    0, 1.8, 0,    0,    0,   0,   0.6, 0});
    ImpactShape arcs =
        makeShape(ImpactKind::arcs,
                  {88,  38,   0.38, 0.66, 0.06, 0.45, 4, 12,  1.25, 0.24, 0.44, 1.0, 0.28, 2.0,
                   1.5, 0.28, 0.55, 2,    0.1,  0,    0, 1.8, 0,    0,    0,    0,   0.6,  0});
    ImpactShape sparks =
        makeShape(ImpactKind::sparks,
                  {32,  26,   0.44, 0.55, 0.05, 0.22, 3, 8,   1.5, 0.34, 0.62, 1.0, 0.3,  2.0,
                   1.4, 0.26, 0.4,  2,    0.08, 0,    0, 1.8, 0,   0,    0,    30,  0.52, 130});
    ImpactShape flame =
        makeShape(ImpactKind::flame,
                  {90,  80,   0.4,  0.62, 0.055, 0.52, 4, 22,   1.8, 0.15, 0.27, 1.0, 0.3, 2.8,
                   2.8, 0.07, 0.35, 1,    0.42,  0,    0, 1.15, 0,   8,    0,    0,   0.6, 95});
    // makeShape leaves the tongue and heat fields at their defaults, so flame sets them by name.
    flame.tongueCount = 5;
    flame.tongueWidthMin = 0.13;
    flame.tongueWidthMax = 0.2;
    flame.tongueSegments = 11;
    flame.tongueHeight = 0.6;
    flame.tongueTaper = 0.5;
    flame.tongueLean = 0.22;
    flame.baseSpread = 0.88;
    flame.tongueWave = 0.07;
    flame.tongueWaveCycles = 0.6;
    flame.baseLine = 0.62;
    flame.baseAspect = 0.8;
    flame.tongueRise = 0.14;
    flame.tongueNarrow = 0.35;
    flame.tongueStretch = 0.3;
    flame.tongueSway = 0.02;
    flame.heatFloor = 0.04;
    flame.heatFromTongue = 0.3;
    flame.heatFromDensity = 0.5;
    flame.heatNoise = 0.26;
    return std::array<ImpactShape, 6>{dust, puff, bloom, arcs, sparks, flame};
  }();
  return kShapes.data();
}

double hueOf(std::uint32_t argb) {
  // Qt reports a hue of -1 for a grey, which would become -360 degrees; the lower limit makes it
  // 0, so tones derived from a grey base start at red.
  return std::max(0.0, double(QColor::fromRgba(argb).hslHueF()) * 360.0);
}

std::uint32_t hsl(double hueDegrees, double s, double l) {
  // fmod keeps the sign of its input, so 360 is added before the second fmod: -15 becomes 345, and
  // 375 becomes 15. Callers can therefore add or subtract degrees freely.
  const double h = std::fmod(std::fmod(hueDegrees, 360.0) + 360.0, 360.0);
  return QColor::fromHslF(float(h / 360.0), float(std::clamp(s, 0.0, 1.0)),
                          float(std::clamp(l, 0.0, 1.0)))
      .rgba();
}

}  // namespace

QString impactKindText(ImpactKind kind) {
  // Indexed by the enum value, so the order must match ImpactKind.
  static const char* const kNames[] = {"dust", "puff", "bloom", "arcs", "sparks", "flame"};
  return QStringLiteral("ImpactKind.") + QString::fromLatin1(kNames[int(kind)]);
}

std::optional<ImpactKind> impactKindFor(const QString& element) {
  static const std::pair<const char*, ImpactKind> kKinds[] = {
      {"physical", ImpactKind::dust}, {"poison", ImpactKind::puff}, {"bleed", ImpactKind::bloom},
      {"electric", ImpactKind::arcs}, {"tech", ImpactKind::sparks}, {"fire", ImpactKind::flame}};
  // The comparison is exact and case-sensitive; an unlisted element has no kind, and the functions
  // built on this one pass that on as null, none or an empty tone list.
  for (const auto& [name, kind] : kKinds)
    if (element == QLatin1String(name)) return kind;
  return std::nullopt;
}

ImpactShape ImpactShape::copyWith(double rx, double ry, std::optional<double> secs,
                                  std::optional<int> debris) const {
  // Both radii are replaced, and the other two only when given. A new duration also moves the
  // start of erosion, which is a fraction of seconds, but leaves growTime, which is absolute.
  ImpactShape out = *this;
  out.radiusX = rx;
  out.radiusY = ry;
  if (secs) out.seconds = *secs;
  if (debris) out.debrisCount = *debris;
  return out;
}

double ImpactShape::erodeAt(double t) const {
  // For dust, 0.45 of 0.42 s puts the start at 0.189 s; the remaining 0.231 s run from 0 to 1, so
  // t = 0.3045 gives 0.5.
  const double start = erodeFrom * seconds;
  if (t <= start) return 0;
  // The lower limit on the divisor covers erodeFrom = 1, where no time is left after the start.
  return std::clamp((t - start) / std::max(seconds - start, 0.000001), 0.0, 1.0);
}

const ImpactShape& impactShapeOf(ImpactKind kind) {
  return shapes()[int(kind)];
}

const ImpactShape* impactShapeFor(const QString& element) {
  const auto kind = impactKindFor(element);
  return kind ? &impactShapeOf(*kind) : nullptr;
}

std::optional<ImpactShape> entityShotImpactShape(const QString& element) {
  const ImpactShape* shape = impactShapeFor(element);
  if (!shape) return std::nullopt;
  // Dust shrinks from 130 by 58 to 93.6 by 41.76; duration, particle counts and clampMargin stay
  // as they are.
  return shape->copyWith(shape->radiusX * 0.72, shape->radiusY * 0.72);
}

QPointF clampImpactPosition(QSizeF viewSize, QPointF position, const ImpactShape& shape) {
  auto axis = [](double v, double extent, double margin) {
    // Tested first because std::clamp needs its low limit not to exceed its high one. Dust has a
    // horizontal margin of 130 + 120 = 250, so a view 800 wide keeps x within 250 to 550, and one
    // 500 wide or less gives the middle.
    if (2 * margin >= extent) return extent / 2;
    return std::clamp(v, margin, extent - margin);
  };
  return {axis(position.x(), viewSize.width(), shape.radiusX + shape.clampMargin),
          axis(position.y(), viewSize.height(), shape.radiusY + shape.clampMargin)};
}

std::vector<std::uint32_t> impactTones(std::uint32_t base, int count, double lightEnd,
                                       double lightStart, double satEnd, double satStart,
                                       double hueDrift) {
  std::vector<std::uint32_t> out;
  const double hue = hueOf(base);
  for (int i = 0; i < count; ++i) {
    // The first tone has the start values and the full hue drift, the last the end values and no
    // drift. A single tone takes the start values, which also avoids dividing by zero. Lightness
    // from 0.4 to 0.3 over three tones gives 0.4, 0.35, 0.3.
    const double t = count == 1 ? 0.0 : double(i) / (count - 1);
    out.push_back(hsl(hue + hueDrift * (1 - t), satStart + (satEnd - satStart) * t,
                      lightStart + (lightEnd - lightStart) * t));
  }
  return out;
}

std::vector<std::uint32_t> rawImpactTonesForKind(std::optional<ImpactKind> kind,
                                                 const fx::AbilityPalette& p) {
  if (!kind) return {};
  auto gas = [&] {
    const auto tones = gasTones(p.glow);
    return std::vector<std::uint32_t>(tones.begin(), tones.end());
  };
  const double smoke = hueOf(p.smoke), glow = hueOf(p.glow), spark = hueOf(p.spark);
  // The order within each list matters: body tones come first, and those from toneLevels on are
  // for thrown particles. Arcs have four body tones and one extra, sparks three and four, flame
  // four and two.
  switch (*kind) {
    case ImpactKind::dust: {
      auto out = gas();
      for (auto c : impactTones(p.smoke, 3, 0.3, 0.4, 0.2, 0.14)) out.push_back(c);
      return out;
    }
    case ImpactKind::puff:
      return gas();
    case ImpactKind::bloom:
      return impactTones(p.glow, 5, 0.2, 0.4, 0.46, 0.34, -15);
    case ImpactKind::arcs: {
      auto out = impactTones(p.smoke, 4, 0.55, 0.7, 0.38, 0.3, -26);
      out.push_back(hsl(smoke - 30, 0.42, 0.84));
      return out;
    }
    case ImpactKind::sparks: {
      auto out = impactTones(p.smoke, 3, 0.42, 0.56, 0.16, 0.08);
      out.push_back(hsl(spark, 0.16, 0.88));
      out.push_back(hsl(spark, 0.28, 0.72));
      out.push_back(hsl(spark, 0.3, 0.52));
      out.push_back(hsl(smoke, 0.26, 0.3));
      return out;
    }
    case ImpactKind::flame:
      return {hsl((smoke + glow) / 2, 0.78, 0.34),
              hsl(glow, 0.84, 0.47),
              hsl(glow + 7, 0.86, 0.6),
              hsl(spark, 0.84, 0.74),
              hsl(spark, 0.84, 0.66),
              hsl(glow, 0.86, 0.52)};
  }
  return {};
}

std::vector<std::uint32_t> impactTonesForKind(std::optional<ImpactKind> kind,
                                              const fx::AbilityPalette& palette) {
  auto tones = rawImpactTonesForKind(kind, palette);
  // Tones are replaced in place, so their count and order, and with them the split at toneLevels,
  // survive.
  for (auto& t : tones) t = fx::outOfBlood(t, palette.core);
  return tones;
}

std::vector<std::uint32_t> impactTonesFor(const QString& element) {
  return impactTonesForKind(impactKindFor(element), *fx::abilityPalette(element.toStdString()));
}

std::vector<QPointF> crookedPath(QPointF from, QPointF to, int levels, std::int64_t seed,
                                 double decay, double grid, double roughness,
                                 std::optional<QRectF> bounds) {
  const QPointF d = to - from;
  const double length = std::hypot(d.x(), d.y());
  // A path without length has no normal to push along, so the two ends are returned as they are,
  // and the point count is then 2 whatever levels says.
  if (length < 0.000001 || levels < 1) return {from, to};
  // The normal belongs to the whole path, not to each segment. Points are thus pushed sideways
  // only and, before snapping, stay evenly spaced along the straight line.
  const QPointF normal(-d.y() / length, d.x() / length);
  double amplitude = length * roughness;
  VisualRandom random(static_cast<std::uint64_t>(seed));
  std::vector<QPointF> points = {from, to};
  for (int level = 0; level < levels; ++level) {
    std::vector<QPointF> next = {points.front()};
    for (std::size_t i = 1; i < points.size(); ++i) {
      const QPointF mid = (points[i - 1] + points[i]) / 2;
      // The draw is scaled to between -1 and 1. With length 100, roughness 0.2 and decay 0.5 the
      // first midpoint moves by up to 20, those of the next round by up to 10. Three rounds take 2
      // points to 3, 5 and 9.
      next.push_back(mid + normal * ((2 * random.nextDouble() - 1) * amplitude));
      next.push_back(points[i]);
    }
    points = std::move(next);
    amplitude *= decay;
  }
  // The ends are left out so that the path meets them exactly, even off the grid or outside the
  // bounds. Clamping follows snapping, so a point held at a bound may lie off the grid.
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    QPointF& p = points[i];
    if (grid > 0) p = QPointF(std::round(p.x() / grid) * grid, std::round(p.y() / grid) * grid);
    if (bounds)
      p = QPointF(std::clamp(p.x(), bounds->left(), std::max(bounds->left(), bounds->right())),
                  std::clamp(p.y(), bounds->top(), std::max(bounds->top(), bounds->bottom())));
  }
  points.front() = from;
  points.back() = to;
  return points;
}

}  // namespace grivvet::game
