#include "kit/widgets/background_theme.h"

#include "canvas/cache_registry.h"
#include "canvas/painting.h"
#include "canvas/pixel_runs.h"
#include "canvas/polygon_raster.h"
#include "grivvet/ui/render_paint.h"
#include "kit/widgets/nearest_blit.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <cstring>
#include <list>
#include <numbers>

namespace grivvet::kit {

namespace {

double wrapped(double v) {
  return v - std::floor(v);
}

void setBlend(QPainter& p, std::optional<BlendMode> blend) {
  if (!blend) return;
  if (auto mode = compositionModeOf(*blend)) p.setCompositionMode(*mode);
}

void checker(QPainter& p, QSizeF s, QColor c, QPointF shift, bool diamond) {
  const double cell = 80;
  const QTransform outer = p.worldTransform();
  if (diamond) {
    p.translate(s.width() / 2, s.height() / 2);
    p.rotate(45);
    p.translate(-s.width() / 2, -s.height() / 2);
  }
  p.translate(shift);
  const int cols = int(std::ceil(s.width() / cell)), rows = int(std::ceil(s.height() / cell));
  // The rasterizer's cost grows with the path's extent: leave out cells that miss the area.
  const QRectF seen =
      (outer * p.worldTransform().inverted()).mapRect(QRectF(QPointF(), s)).adjusted(-2, -2, 2, 2);
  QPainterPath path;
  for (int i = -10; i <= rows + 9; ++i) {
    for (int j = -10; j <= cols + 9; ++j) {
      const QRectF square(cell * j, cell * i, cell, cell);
      if ((i + j) % 2 == 0 && (!diamond || seen.intersects(square))) path.addRect(square);
    }
  }
  p.fillPath(path, c);
}

void sunburst(QPainter& p, QSizeF s, QColor c, double angle, int n) {
  const QPointF centre(s.width() / 2, s.height() / 2);
  p.translate(centre);
  p.rotate(angle * 180 / std::numbers::pi);
  p.translate(-centre);
  // Just past the corners: each ray's far chord must clear them, and anything longer is edge the
  // rasterizer walks off screen.
  const double R = std::hypot(s.width(), s.height()) / 2 / std::cos(std::numbers::pi / (2 * n)) + 2;
  QPainterPath path;
  for (int k = 0; k < n; ++k) {
    const double a0 = k * 2 * std::numbers::pi / n, a1 = (k + 0.5) * 2 * std::numbers::pi / n;
    path.moveTo(centre);
    path.lineTo(centre + QPointF(std::cos(a0), std::sin(a0)) * R);
    path.lineTo(centre + QPointF(std::cos(a1), std::sin(a1)) * R);
    path.closeSubpath();
  }
  p.fillPath(path, c);
}

// Each circle's centre and radius, in the pattern's own coordinates (after its drift
// translation), in the order they are drawn.
template <typename EachCircle>
void forEachCircle(QSizeF s, EachCircle&& each) {
  const int cols = int(std::ceil(s.width() / 88)), rows = int(std::ceil(s.height() / 88));
  for (int i = -4; i <= rows + 3; ++i) {
    for (int j = -4; j <= cols + 3; ++j) {
      if (((i + j) % 2 + 2) % 2 != 1) continue;
      const QPointF c(100 * j + 32 * std::sin(11.0 * i), 100 * i + 32 * std::cos(7.0 * j));
      const double r = 20 * (0.8 + 0.4 * std::sin(0.5 * (i + j)));
      each(c, r);
    }
  }
}

void circlesSetUp(QPainter& p, QColor secondary, double v) {
  p.translate(v * 160, v * 160);
  p.setPen(Qt::NoPen);
  p.setBrush(secondary);
}

void circles(QPainter& p, QSizeF s, QColor secondary, double v) {
  circlesSetUp(p, secondary, v);
  forEachCircle(s, [&p](QPointF c, double r) { p.drawEllipse(c, r, r); });
}

// Each star's ten corners, in the pattern's own coordinates (after its drift translation).
template <typename EachStar>
void forEachStar(QSizeF s, double offset, EachStar&& each) {
  const int cols = int(std::ceil(s.width() / 100)), rows = int(std::ceil(s.height() / 100));
  std::array<QPointF, 10> star;
  for (int i = -4; i <= rows + 3; ++i) {
    for (int j = -4; j <= cols + 3; ++j) {
      if ((i + j) % 2 != 0) continue;
      const double R = 20 * (1 + 0.4 * std::cos(i * j + 2 * std::numbers::pi * offset));
      for (int k = 0; k < 10; ++k) {
        const double a = k * std::numbers::pi / 5 - std::numbers::pi / 2;
        const double d = k % 2 == 0 ? R : 0.4 * R;
        star[std::size_t(k)] = QPointF(100 * j + std::cos(a) * d, 100 * i + std::sin(a) * d);
      }
      each(star);
    }
  }
}

void stars(QPainter& p, QSizeF s, QColor c, double v, double offset) {
  p.translate(v * 200, v * 200);
  QPainterPath path;
  forEachStar(s, offset, [&path](const std::array<QPointF, 10>& star) {
    path.addPolygon(QPolygonF(star.begin(), star.end()));
    path.closeSubpath();
  });
  p.fillPath(path, c);
}

constexpr int kBambooNodeStep = 100;

void bamboo(QPainter& p, QSizeF s, QColor c, QPointF shift) {
  p.translate(shift);
  const int cols = int(std::ceil(s.width() / 40));
  QColor node = c;
  node.setAlphaF(0.3);
  for (int i = -4; i <= cols + 3; ++i) {
    if (i % 3 != 0) continue;
    p.fillRect(QRectF(40 * i, 0, 16, s.height()), c);
    p.setPen(QPen(node, 4));
    for (double y = 0; y < s.height(); y += kBambooNodeStep)
      p.drawLine(QPointF(40 * i, y), QPointF(40 * i + 16, y));
  }
}

void scales(QPainter& p, QSizeF s, QColor c, QPointF shift) {
  p.translate(shift);
  const int rows = int(std::ceil(s.height() / 30)), cols = int(std::ceil(s.width() / 50));
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  for (int i = -4; i <= rows + 3; ++i) {
    for (int j = -4; j <= cols + 3; ++j) {
      const double x0 = 50 * j + ((i % 2 != 0) ? 25 : 0), y0 = 30 * i;
      QPainterPath path(QPointF(x0, y0));
      path.quadTo(QPointF(x0 + 25, y0 + 50), QPointF(x0 + 50, y0));
      path.closeSubpath();
      p.drawPath(path);
    }
  }
}

void swirl(QPainter& p, QSizeF s, QColor c, QPointF shift) {
  p.translate(shift);
  p.setPen(QPen(c, 2));
  p.setBrush(Qt::NoBrush);
  for (double x = -200; x < s.width() + 200; x += 200) {
    for (double y = -200; y < s.height() + 200; y += 200) {
      QPainterPath path;
      for (int k = 0; k < 63; ++k) {
        const double theta = 0.2 * k;
        const QPointF pt(x + std::cos(theta) * (10 + 5 * theta),
                         y + std::sin(theta) * (10 + 5 * theta));
        if (k == 0)
          path.moveTo(pt);
        else
          path.lineTo(pt);
      }
      p.drawPath(path);
    }
  }
}
}  // namespace

const std::vector<BackgroundTheme>& backgroundThemes() {
  static const std::vector<BackgroundTheme> themes = {
      {QColor(0xFF0D47A1), QColor::fromRgba(0x1A00E5FF), QColor::fromRgba(0x1A00B0FF)},
      {QColor(0xFFB71C1C), QColor::fromRgba(0x1AFF5252), QColor::fromRgba(0x1AFF8A80)},
      {QColor(0xFF212121), QColor::fromRgba(0x1AFFAB40), QColor::fromRgba(0x1AFFD740)},
      {QColor(0xFF311B92), QColor::fromRgba(0x1A69F0AE), QColor::fromRgba(0x1A00E676)},
      {QColor(0xFF1B5E20), QColor::fromRgba(0x1ACDDC39), QColor::fromRgba(0x1AEEFF41)},
      {QColor(0xFF1A1A2E), QColor::fromRgba(0x1AFF4081), QColor::fromRgba(0x1AEA80FC)},
  };
  return themes;
}

namespace {

// How far the pattern has drifted for a clock offset v; the same products as painting directly.
QPointF driftOf(BackgroundPattern pattern, double v) {
  switch (pattern) {
    case BackgroundPattern::checker:
    case BackgroundPattern::diamond:
      return {v * 2 * 80, v * 2 * 80};
    case BackgroundPattern::bamboo:
      return {v * 160, 0};
    case BackgroundPattern::scales:
      return {v * 100, v * 50};
    case BackgroundPattern::swirl:
      return {v * 200, v * 200};
    default:
      return {};
  }
}

// The whole-pixel period of the patterns that repeat under translation (bamboo repeats across
// only; its tile is a full-height strip, see bambooRepeatsDown). Empty for the others.
QSize periodOf(BackgroundPattern pattern, QSizeF size) {
  switch (pattern) {
    case BackgroundPattern::checker:
      return {160, 160};
    case BackgroundPattern::bamboo:
      return {120, int(std::ceil(size.height()))};
    case BackgroundPattern::scales:
      return {50, 60};
    case BackgroundPattern::swirl:
      return {200, 200};
    default:
      return {};
  }
}

// Bamboo's nodes come every kBambooNodeStep px from its top down to the area's foot: a strip of
// rows whose top lies on a whole device pixel repeats them down the area when no node left out
// below the foot would reach into it (a node reaches 2 px up). Every phase of a full-height strip
// would not stay cached for two scrolling halves at once.
bool bambooRepeatsDown(int stripHeight, int areaHeight, int phaseY) {
  const int firstLeftOut = (stripHeight + kBambooNodeStep - 1) / kBambooNodeStep * kBambooNodeStep;
  return phaseY == 0 && areaHeight <= stripHeight && firstLeftOut >= areaHeight + 2;
}

bool usesBlend(BackgroundPattern pattern) {
  return pattern != BackgroundPattern::stars && pattern != BackgroundPattern::bamboo;
}

void paintPattern(QPainter& painter, QSizeF size, BackgroundPattern pattern,
                  const BackgroundTheme& theme, double offset, QPointF shift) {
  const double v = wrapped(offset);
  switch (pattern) {
    case BackgroundPattern::checker:
    case BackgroundPattern::diamond:
      checker(painter, size, theme.primary, shift, pattern == BackgroundPattern::diamond);
      break;
    case BackgroundPattern::sunburst:
      sunburst(painter, size, theme.primary, 2 * std::numbers::pi * offset, 12);
      break;
    case BackgroundPattern::circles:
      circles(painter, size, theme.secondary, v);
      break;
    case BackgroundPattern::stars:
      stars(painter, size, theme.primary, v, offset);
      break;
    case BackgroundPattern::bamboo:
      bamboo(painter, size, theme.primary, shift);
      break;
    case BackgroundPattern::scales:
      scales(painter, size, theme.primary, shift);
      break;
    case BackgroundPattern::swirl:
      swirl(painter, size, theme.primary, shift);
      break;
  }
}

// One period of a repeating pattern at a subpixel phase, rendered once and reused. The phase is
// kept in 1/64 px, the rasterizer's own precision, so a tile paints what the full area would.
struct PatternTile {
  BackgroundPattern pattern;
  QRgb colour;
  QRgb ground;  // 0 for a clear tile, else the opaque ground it is painted on
  QSize period;
  bool repeatsDown;  // bamboo's rows of one node period, see bambooRepeatsDown
  QPoint phase;
  QImage image;
};

class PatternTileCache {
 public:
  const QImage& tile(BackgroundPattern pattern, const BackgroundTheme& theme, QRgb ground,
                     QSize period, bool repeatsDown, QPoint phase) {
    const QRgb colour = theme.primary.rgba();  // the one colour the repeating patterns use
    for (auto it = tiles_.begin(); it != tiles_.end(); ++it) {
      if (it->pattern == pattern && it->colour == colour && it->ground == ground &&
          it->period == period && it->repeatsDown == repeatsDown && it->phase == phase) {
        tiles_.splice(tiles_.begin(), tiles_, it);
        return tiles_.front().image;
      }
    }
    QImage image(period, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(ground));
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing, true);
      // A period of bamboo's rows takes the next period's first node too: it reaches back up.
      const QSizeF painted(period.width(), period.height() + (repeatsDown ? kBambooNodeStep : 0));
      paintPattern(p, painted, pattern, theme, 0, QPointF(phase) / kSteps);
    }
    bytes_ += image.sizeInBytes();
    // An opaque tile lets Qt copy it instead of blending.
    if (ground) image.reinterpretAsFormat(QImage::Format_RGB32);
    tiles_.push_front({pattern, colour, ground, period, repeatsDown, phase, std::move(image)});
    while (bytes_ > kMaxBytes && tiles_.size() > 1) {
      bytes_ -= tiles_.back().image.sizeInBytes();
      tiles_.pop_back();
    }
    return tiles_.front().image;
  }

  static constexpr int kSteps = 64;

 private:
  // A few full sweeps of phases for two patterns at once (an intro's halves). The sweeps are
  // the intro's, so they go when the battle after it ends.
  static constexpr qsizetype kMaxBytes = 24 << 20;
  std::list<PatternTile> tiles_;
  qsizetype bytes_ = 0;
  CacheRegistry::Handle entry_ =
      CacheRegistry::add({.name = "pattern tiles",
                          .limit = std::size_t(kMaxBytes),
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [this] { return std::size_t(bytes_); },
                          .release =
                              [this] {
                                tiles_.clear();
                                bytes_ = 0;
                              }});
};

PatternTileCache& tileCache() {
  static PatternTileCache cache;
  return cache;
}

// The tile that covers the device area of a repeating pattern, and the device pixel its corner
// lands on; null where the painter's transform is more than a translation.
struct PlacedTile {
  const QImage* tile = nullptr;
  QPoint corner;
  QRect area;
};
PlacedTile placedTile(const QPainter& painter, QSizeF size, BackgroundPattern pattern,
                      const BackgroundTheme& theme, double offset, std::optional<QColor> ground) {
  QSize period = periodOf(pattern, size);
  if (!backgroundPatternTiles || period.isEmpty()) return {};
  const QTransform device = fullTransform(painter);
  if (device.type() > QTransform::TxTranslate) return {};
  // The device's own subpixel offset moves the pattern as its drift does.
  const QPointF at = QPointF(device.dx(), device.dy()) + driftOf(pattern, wrapped(offset));
  const double steps = PatternTileCache::kSteps;
  const double sx = std::round(at.x() * steps), sy = std::round(at.y() * steps);
  const QPoint whole(int(std::floor(sx / steps)), int(std::floor(sy / steps)));
  const QPoint phase(int(sx - whole.x() * steps), int(sy - whole.y() * steps));
  const QRect area = device.mapRect(QRectF(QPointF(), size)).toAlignedRect();
  const bool repeatsDown = pattern == BackgroundPattern::bamboo &&
                           bambooRepeatsDown(period.height(), area.height(), phase.y());
  if (repeatsDown) period.setHeight(kBambooNodeStep);
  return {
      &tileCache().tile(pattern, theme, ground ? ground->rgba() : 0, period, repeatsDown, phase),
      whole, area};
}

// Tiles where a tile pixel lands on one device pixel (a translation); elsewhere the pattern is
// painted. Over a ground, the tile is opaque and copied.
bool paintTiled(QPainter& painter, QSizeF size, BackgroundPattern pattern,
                const BackgroundTheme& theme, double offset, std::optional<BlendMode> blend,
                std::optional<QColor> ground) {
  const PlacedTile placed = placedTile(painter, size, pattern, theme, offset, ground);
  if (!placed.tile) return false;
  QBrush brush(*placed.tile);
  brush.setTransform(QTransform::fromTranslate(placed.corner.x(), placed.corner.y()));
  DevicePixelScope pixels(painter);
  if (usesBlend(pattern)) setBlend(painter, blend);
  painter.fillRect(placed.area, brush);
  return true;
}

// The patterns drawn by our own raster: the same polygons as the painters' paths, filled in one
// pass over the visible device pixels.
bool rasterized(BackgroundPattern pattern) {
  return pattern == BackgroundPattern::diamond || pattern == BackgroundPattern::sunburst ||
         pattern == BackgroundPattern::stars;
}

// Adds the pattern's polygons, mapped to device pixels, that may reach `seen` (device pixels).
void addPolygons(PolygonRaster& raster, QPainter& painter, QSizeF s, BackgroundPattern pattern,
                 double offset, QRect seen) {
  const double v = wrapped(offset);
  painter.save();
  std::vector<QPointF> poly;
  auto add = [&](std::initializer_list<QPointF> points, const QTransform& t) {
    poly.clear();
    for (const QPointF& p : points) poly.push_back(t.map(p));
    raster.addPolygon(poly.data(), int(poly.size()));
  };
  if (pattern == BackgroundPattern::diamond) {
    const double cell = 80;
    painter.translate(s.width() / 2, s.height() / 2);
    painter.rotate(45);
    painter.translate(-s.width() / 2, -s.height() / 2);
    const QPointF shift = driftOf(pattern, v);
    painter.translate(shift);
    const QTransform t = fullTransform(painter);
    const QRectF in = t.inverted().mapRect(QRectF(seen)).adjusted(-2, -2, 2, 2);
    const int cols = int(std::ceil(s.width() / cell)), rows = int(std::ceil(s.height() / cell));
    const int i0 = std::max(-10, int(std::floor(in.top() / cell)) - 1);
    const int i1 = std::min(rows + 9, int(std::ceil(in.bottom() / cell)));
    const int j0 = std::max(-10, int(std::floor(in.left() / cell)) - 1);
    const int j1 = std::min(cols + 9, int(std::ceil(in.right() / cell)));
    for (int i = i0; i <= i1; ++i)
      for (int j = j0; j <= j1; ++j) {
        if ((i + j) % 2 != 0) continue;
        const double x = cell * j, y = cell * i;
        add({{x, y}, {x + cell, y}, {x + cell, y + cell}, {x, y + cell}}, t);
      }
  } else if (pattern == BackgroundPattern::sunburst) {
    const int n = 12;
    const QPointF centre(s.width() / 2, s.height() / 2);
    painter.translate(centre);
    painter.rotate(2 * std::numbers::pi * offset * 180 / std::numbers::pi);
    painter.translate(-centre);
    const QTransform t = fullTransform(painter);
    const double R =
        std::hypot(s.width(), s.height()) / 2 / std::cos(std::numbers::pi / (2 * n)) + 2;
    for (int k = 0; k < n; ++k) {
      const double a0 = k * 2 * std::numbers::pi / n, a1 = (k + 0.5) * 2 * std::numbers::pi / n;
      add({centre, centre + QPointF(std::cos(a0), std::sin(a0)) * R,
           centre + QPointF(std::cos(a1), std::sin(a1)) * R},
          t);
    }
  } else if (pattern == BackgroundPattern::stars) {
    painter.translate(v * 200, v * 200);
    const QTransform t = fullTransform(painter);
    forEachStar(s, offset, [&raster, &t](std::array<QPointF, 10> star) {
      for (QPointF& corner : star) corner = t.map(corner);
      raster.addPolygon(star.data(), int(star.size()));
    });
  }
  painter.restore();
}

// Colours per coverage: the pattern colour over nothing, or over the opaque ground.
std::array<QRgb, 256> coverageColours(QColor colour, std::optional<QColor> base) {
  const QRgb c = qPremultiply(colour.rgba());
  // Qt's solid fill under a coverage k: each channel scaled by k as its BYTE_MUL rounds, then
  // source-over.
  auto mul = [](uint v, uint k) {
    const uint m = v * k;
    return (m + (m >> 8) + 0x80) >> 8;
  };
  std::array<QRgb, 256> out{};
  for (uint k = 0; k < 256; ++k) {
    const QRgb scaled = k == 255 ? c
                                 : qRgba(int(mul(qRed(c), k)), int(mul(qGreen(c), k)),
                                         int(mul(qBlue(c), k)), int(mul(qAlpha(c), k)));
    out[k] = base ? blendOver(scaled, qPremultiply(base->rgba())) : scaled;
  }
  return out;
}

// For each row of `area`, the columns (from the area's left) that `clip` reaches, widened by a
// pixel: within a row the outline's leftmost and rightmost points bound what it encloses.
std::vector<std::pair<int, int>> clipSpans(const QPolygonF& clip, QRect area) {
  std::vector<std::pair<int, int>> spans(std::size_t(area.height()), {0, 0});
  std::vector<std::pair<double, double>> extent(std::size_t(area.height()), {1e9, -1e9});
  const int n = int(clip.size());
  for (int i = 0; i < n; ++i) {
    QPointF a = clip[i] - QPointF(area.topLeft()), b = clip[(i + 1) % n] - QPointF(area.topLeft());
    if (a.y() > b.y()) std::swap(a, b);
    const int r0 = std::max(0, int(std::floor(a.y())));
    const int r1 = std::min(area.height() - 1, int(std::floor(b.y())));
    for (int r = r0; r <= r1; ++r) {
      // The part of the edge within the row's band.
      const double ya = std::max<double>(r, a.y()), yb = std::min<double>(r + 1, b.y());
      const double dy = b.y() - a.y();
      const double xa = dy > 0 ? a.x() + (ya - a.y()) / dy * (b.x() - a.x()) : a.x();
      const double xb = dy > 0 ? a.x() + (yb - a.y()) / dy * (b.x() - a.x()) : b.x();
      auto& e = extent[std::size_t(r)];
      e.first = std::min({e.first, xa, xb});
      e.second = std::max({e.second, xa, xb});
    }
  }
  for (std::size_t r = 0; r < spans.size(); ++r)
    if (extent[r].first <= extent[r].second)
      spans[r] = {int(std::floor(extent[r].first)) - 1, int(std::ceil(extent[r].second)) + 1};
  return spans;
}

QImage& rasterScratch() {
  static QImage image;
  return image;
}

// Paints a rasterized pattern through a scratch image of the visible device pixels; false
// where the painter's state would make that differ from its own fill.
bool paintRastered(QPainter& painter, QSizeF size, BackgroundPattern pattern,
                   const BackgroundTheme& theme, double offset, std::optional<QColor> base) {
  if (!backgroundPatternTiles || !rasterized(pattern) || !painter.device() ||
      painter.opacity() < 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
      painter.paintEngine()->type() != QPaintEngine::Raster)
    return false;
  const QTransform device = fullTransform(painter);
  QRect seen = device.mapRect(QRectF(QPointF(), size)).toAlignedRect() &
               QRect(0, 0, painter.device()->width(), painter.device()->height());
  QPolygonF clip;
  {
    DevicePixelScope pixels(painter);
    if (painter.hasClipping()) {
      clip = painter.clipPath().toFillPolygon();
      seen &= clip.boundingRect().toAlignedRect();
    }
  }
  if (seen.isEmpty()) return true;
  // Only the columns the clip reaches in each row are written (an intro half is a slanted
  // quarter of its rectangle); the rest of the scratch is clipped away when drawn.
  std::vector<std::pair<int, int>> spans;
  if (!clip.isEmpty()) spans = clipSpans(clip, seen);
  PolygonRaster raster(seen);
  addPolygons(raster, painter, size, pattern, offset, seen);
  QImage& scratch = rasterScratch();
  if (scratch.width() < seen.width() || scratch.height() < seen.height())
    scratch = QImage(std::max(scratch.width(), seen.width()),
                     std::max(scratch.height(), seen.height()), QImage::Format_RGB32);
  // Opaque pixels let Qt copy instead of blend.
  scratch.reinterpretAsFormat(base ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  raster.fill(scratch, coverageColours(theme.primary, base), clip.isEmpty() ? nullptr : &spans);
  DevicePixelScope pixels(painter);
  painter.drawImage(seen.topLeft(), scratch, QRect(QPoint(), seen.size()));
  return true;
}

// What is worked out from a shape on the device, kept for a shape, transform and device met
// again among the last few, so a shape that moves every frame costs nothing more.
template <typename Value>
class KeptPerShape {
 public:
  using Make = std::optional<Value> (*)(const QPainterPath& shape, const QTransform& device,
                                        QSize deviceSize, QRect clip);
  explicit KeptPerShape(Make make) : make_(make) {}

  const Value* get(const QPainterPath& shape, const QTransform& device, QSize deviceSize,
                   QRect clip) {
    Key key{elementsOf(shape), device, deviceSize, clip};
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
      if (it->first == key) {
        kept_.splice(kept_.begin(), kept_, it);
        return kept_.front().second ? &*kept_.front().second : nullptr;
      }
    const auto seen = std::find(seenOnce_.begin(), seenOnce_.end(), key);
    if (seen == seenOnce_.end()) {
      seenOnce_.push_front(std::move(key));
      if (seenOnce_.size() > kKept) seenOnce_.pop_back();
      return nullptr;
    }
    seenOnce_.erase(seen);
    kept_.emplace_front(std::move(key), make_(shape, device, deviceSize, clip));
    while (kept_.size() > kKept) kept_.pop_back();
    return kept_.front().second ? &*kept_.front().second : nullptr;
  }

 private:
  struct Key {
    std::vector<std::pair<int, QPointF>> elements;
    QTransform device;
    QSize deviceSize;
    QRect clip;
    bool operator==(const Key& o) const {
      return device == o.device && deviceSize == o.deviceSize && clip == o.clip &&
             elements.size() == o.elements.size() &&
             std::equal(elements.begin(), elements.end(), o.elements.begin(),
                        [](const auto& a, const auto& b) {
                          return a.first == b.first && a.second.x() == b.second.x() &&
                                 a.second.y() == b.second.y();
                        });
    }
  };

  static std::vector<std::pair<int, QPointF>> elementsOf(const QPainterPath& shape) {
    std::vector<std::pair<int, QPointF>> out;
    out.reserve(std::size_t(shape.elementCount()));
    for (int i = 0; i < shape.elementCount(); ++i) {
      const auto e = shape.elementAt(i);
      out.emplace_back(int(e.type), QPointF(e.x, e.y));
    }
    return out;
  }

  // The halves of a page, and the page before it.
  static constexpr std::size_t kKept = 4;
  Make make_;
  std::list<std::pair<Key, std::optional<Value>>> kept_;
  std::list<Key> seenOnce_;
};

// How much of each device pixel an antialiased clip to the shape lets through (0 to 255), as
// the painter weighs what is drawn under such a clip, and per row where it lets anything and
// everything through. The painter's own clip rectangle is taken in first, as it is under the
// shape.
struct SoftCover {
  QImage weights;  // Alpha8, the device's size
  struct Row {
    int first = 0, end = 0;            // the columns with any weight lie in [first, end)
    int wholeFirst = 0, wholeEnd = 0;  // a run of columns let through whole
  };
  std::vector<Row> rows;
};

std::optional<SoftCover> softCoverOf(const QPainterPath& shape, const QTransform& device,
                                     QSize deviceSize, QRect clip) {
  QImage white(deviceSize, QImage::Format_ARGB32_Premultiplied);
  white.fill(Qt::transparent);
  {
    QPainter p(&white);
    p.setClipRect(clip);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setTransform(device);
    p.setClipPath(shape, Qt::IntersectClip);
    p.resetTransform();
    p.fillRect(clip, Qt::white);
  }
  SoftCover out{white.convertToFormat(QImage::Format_Alpha8), {}};
  const int w = deviceSize.width();
  out.rows.resize(std::size_t(deviceSize.height()));
  for (int y = 0; y < deviceSize.height(); ++y) {
    const uchar* row = out.weights.constScanLine(y);
    SoftCover::Row& r = out.rows[std::size_t(y)];
    int a = 0;
    while (a < w && row[a] == 0) ++a;
    int b = w;
    while (b > a && row[b - 1] == 0) --b;
    r.first = a;
    r.end = b;
    for (int x = a; x < b;) {
      if (row[x] != 255) {
        ++x;
        continue;
      }
      int e = x;
      while (e < b && row[e] == 255) ++e;
      if (e - x > r.wholeEnd - r.wholeFirst) r = {a, b, x, e};
      x = e;
    }
  }
  return out;
}

KeptPerShape<SoftCover>& softCoverCache() {
  static KeptPerShape<SoftCover> cache(softCoverOf);
  return cache;
}

// An opaque ground in a tiled or rasterized pattern written straight into `rows` of the
// painter's raster device, with the pixels the painter's own route leaves inside that clip.
bool paintOnGroundInto(QPainter& painter, QSizeF size, BackgroundPattern pattern,
                       const BackgroundTheme& theme, double offset, const QPainterPath& shape,
                       const ui::ShapeRowRuns& rows, QImage& device) {
  const std::vector<std::pair<int, int>>& columns = *rows.columns;
  auto* bits = const_cast<uchar*>(device.constBits());  // the painter's own buffer
  const qsizetype stride = device.bytesPerLine();
  auto rowOf = [&](int y) { return reinterpret_cast<QRgb*>(bits + stride * y); };
  if (rasterized(pattern)) {
    // The area paintRastered would raster under this clip (the raster cuts its pieces at the
    // area's sides, so the sums depend on it): the pattern's box on the device, cut to the
    // outline's bounds. Only the shape's pixels are written.
    if (painter.hasClipping()) return false;  // the outline would be the clips' intersection
    const QTransform t = fullTransform(painter);
    QRect seen =
        t.mapRect(QRectF(QPointF(), size)).toAlignedRect() & QRect(QPoint(), device.size());
    seen &= t.map(shape).toFillPolygon().boundingRect().toAlignedRect();
    if (seen.isEmpty()) return true;
    std::vector<std::pair<int, int>> spans(std::size_t(seen.height()), {0, 0});
    for (int y = seen.top(); y <= seen.bottom(); ++y) {
      const std::size_t r = std::size_t(y - rows.top);
      if (y < rows.top || r >= columns.size()) continue;
      spans[std::size_t(y - seen.top())] = {columns[r].first - seen.left(),
                                            columns[r].second - seen.left()};
    }
    PolygonRaster raster(seen);
    addPolygons(raster, painter, size, pattern, offset, seen);
    QImage view(bits + stride * seen.top() + qsizetype(seen.left()) * 4, seen.width(),
                seen.height(), stride, device.format());
    raster.fill(view, coverageColours(theme.primary, theme.base), &spans);
    return true;
  }
  const PlacedTile placed = placedTile(painter, size, pattern, theme, offset, theme.base);
  if (!placed.tile) return false;
  const QImage& tile = *placed.tile;
  const int pw = tile.width(), ph = tile.height();
  const QRect area = placed.area & QRect(QPoint(), device.size());
  for (int y = std::max(area.top(), rows.top); y <= area.bottom(); ++y) {
    const std::size_t r = std::size_t(y - rows.top);
    if (r >= columns.size()) break;
    const int a = std::max(columns[r].first, area.left());
    const int b = std::min(columns[r].second, area.right() + 1);
    if (a >= b) continue;
    const auto* src =
        reinterpret_cast<const QRgb*>(tile.constScanLine(((y - placed.corner.y()) % ph + ph) % ph));
    QRgb* out = rowOf(y);
    int x = a, tx = ((a - placed.corner.x()) % pw + pw) % pw;
    while (x < b) {
      const int n = std::min(b - x, pw - tx);
      std::memcpy(out + x, src + tx, std::size_t(n) * sizeof(QRgb));
      x += n;
      tx = 0;
    }
  }
  return true;
}

enum class Cover { none, part, whole };

// How the kept soft clip covers `box` (device pixels inside it); a box it covers whole or not at
// all may be called a part, which costs only time.
Cover coverIn(const SoftCover& soft, QRect box) {
  bool any = false, all = true;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    const SoftCover::Row& r = soft.rows[std::size_t(y)];
    any |= r.first <= box.right() && box.left() < r.end;
    all &= r.wholeFirst <= box.left() && box.right() < r.wholeEnd;
    if (any && !all) return Cover::part;
  }
  return all ? Cover::whole : any ? Cover::part : Cover::none;
}

// A circle alone, in white, at its place on the device: its pixels' alpha is the coverage the
// painter gives it. Cleared again after each use.
QImage& circleScratch(QSize size) {
  static QImage image;
  if (image.size() != size) {
    image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
  }
  return image;
}

// Circles on an opaque ground cut to a shape, with the pixels the painter's route leaves: the
// ground through the shape's hard clip, then the circles through its soft one (the pattern
// turns antialiasing on, and the clip is cut again with it). That clip is kept, not cut each
// frame: a circle it covers whole is drawn as it is, one it misses is left out, and one on its
// edge is drawn alone and blended weighed by the kept coverage, as the painter's clip weighs it.
bool paintCirclesInside(QPainter& painter, QSizeF size, const BackgroundTheme& theme, double offset,
                        const QPainterPath& shape, ui::KeptClipRows& kept, QImage& device,
                        QRect clip) {
  if (painter.viewTransformEnabled() || device.devicePixelRatio() != 1) return false;
  const SoftCover* soft =
      softCoverCache().get(shape, painter.deviceTransform(), device.size(), clip);
  if (!soft) return false;
  auto* bits = const_cast<uchar*>(device.constBits());  // the painter's own buffer
  const qsizetype stride = device.bytesPerLine();
  // The ground fills the box's pixels inside the hard clip: the kept rows where the box lies on
  // whole pixels.
  const QRectF box = painter.deviceTransform().mapRect(QRectF(QPointF(), size));
  const QRect area = box.toRect();
  const std::optional<ui::ShapeRowRuns> rows =
      QRectF(area) == box ? kept.rows(painter, shape) : std::nullopt;
  if (rows) {
    const QRgb base = theme.base.rgba();
    const std::vector<std::pair<int, int>>& columns = *rows->columns;
    for (int y = std::max(area.top(), rows->top); y <= area.bottom(); ++y) {
      const std::size_t r = std::size_t(y - rows->top);
      if (r >= columns.size()) break;
      const int a = std::max(columns[r].first, area.left());
      const int b = std::min(columns[r].second, area.right() + 1);
      auto* out = reinterpret_cast<QRgb*>(bits + stride * y);
      if (a < b) std::fill(out + a, out + b, base);
    }
  } else {
    PainterSave hard(painter);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillRect(QRectF(QPointF(), size), theme.base);
  }
  PainterSave pattern(painter);
  painter.setRenderHint(QPainter::Antialiasing, true);
  circlesSetUp(painter, theme.secondary, wrapped(offset));
  const QTransform t = painter.worldTransform();
  const QRgb colour = qPremultiply(theme.secondary.rgba());
  forEachCircle(size, [&](QPointF c, double r) {
    const QRect box = t.mapRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r))
                          .toAlignedRect()
                          .adjusted(-1, -1, 1, 1) &
                      clip;
    if (box.isEmpty()) return;
    switch (coverIn(*soft, box)) {
      case Cover::none:
        return;
      case Cover::whole:
        painter.drawEllipse(c, r, r);
        return;
      case Cover::part:
        break;
    }
    QImage& alone = circleScratch(device.size());
    {
      QPainter p(&alone);
      p.setClipRect(box);  // nothing is left beyond what is read and cleared
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setTransform(t);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawEllipse(c, r, r);
    }
    for (int y = box.top(); y <= box.bottom(); ++y) {
      auto* in = reinterpret_cast<QRgb*>(alone.scanLine(y));
      const uchar* cover = soft->weights.constScanLine(y);
      auto* out = reinterpret_cast<QRgb*>(bits + stride * y);
      for (int x = box.left(); x <= box.right(); ++x) {
        const uint k = qAlpha(in[x]) * uint(cover[x]);
        in[x] = 0;
        // The clip's weight times the circle's, rounded as the painter rounds it.
        if (k) out[x] = blendOver(colour, out[x], (k + (k >> 8) + 0x80) >> 8);
      }
    }
  });
  return true;
}

// The direct route of a clipped ground, where the painter and pattern allow it.
bool paintOnGroundInside(QPainter& painter, QSizeF size, BackgroundPattern pattern,
                         const BackgroundTheme& theme, double offset, const QPainterPath& shape,
                         ui::KeptClipRows& kept) {
  if (!backgroundPatternTiles || theme.base.alpha() != 255 ||
      (periodOf(pattern, size).isEmpty() && !rasterized(pattern) &&
       pattern != BackgroundPattern::circles) ||
      !painter.device() || painter.device()->devType() != QInternal::Image ||
      !painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster ||
      painter.opacity() < 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  auto* device = static_cast<QImage*>(painter.device());
  if (device->format() != QImage::Format_ARGB32_Premultiplied &&
      device->format() != QImage::Format_RGB32)
    return false;
  const std::optional<QRect> clip = deviceClipRect(painter);
  if (!clip) return false;
  if (pattern == BackgroundPattern::circles)
    return paintCirclesInside(painter, size, theme, offset, shape, kept, *device, *clip);
  const std::optional<ui::ShapeRowRuns> rows = kept.rows(painter, shape);
  return rows && paintOnGroundInto(painter, size, pattern, theme, offset, shape, *rows, *device);
}

}  // namespace

void paintBackgroundPattern(QPainter& painter, QSizeF size, BackgroundPattern pattern,
                            const BackgroundTheme& theme, double offset,
                            std::optional<BlendMode> blend) {
  if (size.width() <= 0 || size.height() <= 0) return;
  painter.save();
  const bool plain = !blend || !usesBlend(pattern) || *blend == BlendMode::SrcOver;
  if (!(plain && paintRastered(painter, size, pattern, theme, offset, std::nullopt)) &&
      !paintTiled(painter, size, pattern, theme, offset, blend, std::nullopt)) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (usesBlend(pattern)) setBlend(painter, blend);
    paintPattern(painter, size, pattern, theme, offset, driftOf(pattern, wrapped(offset)));
  }
  painter.restore();
}

void paintBackgroundOnGround(QPainter& painter, QSizeF size, BackgroundPattern pattern,
                             const BackgroundTheme& theme, double offset) {
  if (size.width() <= 0 || size.height() <= 0) return;
  painter.save();
  const bool opaque = theme.base.alpha() == 255;
  if (!(opaque && paintRastered(painter, size, pattern, theme, offset, theme.base)) &&
      !(opaque && paintTiled(painter, size, pattern, theme, offset, std::nullopt, theme.base))) {
    painter.fillRect(QRectF(QPointF(), size), theme.base);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paintPattern(painter, size, pattern, theme, offset, driftOf(pattern, wrapped(offset)));
  }
  painter.restore();
}

void SunburstPainter::paint(QPainter& painter, QSizeF size) {
  if (size.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  setBlend(painter, blend_);
  sunburst(painter, size, color_, angle_, rays_);
  painter.restore();
}

bool SunburstPainter::shouldRepaint(const CustomPainter& old) const {
  const auto* o = dynamic_cast<const SunburstPainter*>(&old);
  return !o || o->angle_ != angle_ || o->color_ != color_;
}

namespace {

class PatternPainter final : public ui::CustomPainter {
 public:
  PatternPainter(AnimatedBackground::Args args, ui::Animation* clock, ui::KeptClipRows* shapeRows)
      : args_(std::move(args)), clock_(clock), shapeRows_(shapeRows) {
    repaintSignal = clock;
  }
  void paint(QPainter& painter, QSizeF size) override {
    const double offset = clock_->value() * args_.direction;
    std::optional<PainterSave> clipped;
    size_ = size;
    if (args_.clipper) {
      const QPainterPath shape = args_.clipper(size);
      if (onGround() && paintOnGroundInside(painter, size, args_.pattern, args_.theme, offset,
                                            shape, *shapeRows_))
        return;
      clipped.emplace(painter);  // as Clip::path cuts its child
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.setClipPath(shape, Qt::IntersectClip);
    }
    if (onGround())
      paintBackgroundOnGround(painter, size, args_.pattern, args_.theme, offset);
    else
      paintBackgroundPattern(painter, size, args_.pattern, args_.theme, offset, args_.blendMode);
  }
  bool hitTest(QPointF position) const override {
    return !args_.clipper || args_.clipper(size_).contains(position);
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const PatternPainter*>(&old);
    return !o || o->args_.pattern != args_.pattern ||
           o->args_.theme.primary != args_.theme.primary || o->args_.direction != args_.direction ||
           o->args_.blendMode != args_.blendMode || o->onGround() != onGround() ||
           (onGround() && o->args_.theme.base != args_.theme.base);
  }
  // Ground and pattern painted together, straight onto the parent.
  bool onGround() const { return args_.paintBase && !args_.blendMode; }

 private:
  AnimatedBackground::Args args_;
  ui::Animation* clock_;
  ui::KeptClipRows* shapeRows_;
  QSizeF size_;  // the box's, for hit tests against the clip's shape
};

class AnimatedBackgroundState final : public ui::StateOf<AnimatedBackground> {
 public:
  void initState() override {
    clock_ = std::make_unique<ui::AnimationController>(context(), 30.0);
    clock_->repeat();
  }
  void dispose() override {
    if (clock_) clock_->dispose();
  }
  ui::WidgetPtr build(ui::BuildContext&) override {
    const auto& a = widget().args;
    auto painter = std::make_shared<PatternPainter>(a, clock_.get(), &shapeRows_);
    const bool onGround = painter->onGround();
    ui::WidgetPtr pattern =
        ui::CustomPaint::make({.painter = std::move(painter), .child = ui::SizedBox::expand()});
    // An opaque ground repaints whole on every tick: a layer of its own would cache nothing and
    // cost two more passes over the area. Over the content behind (a blend, no ground), the
    // layer decides what the pattern is blended with, so it stays.
    if (onGround) return pattern;
    if (a.paintBase) pattern = ui::ColoredBox(a.theme.base, pattern);
    return ui::RepaintBoundary::make(pattern);
  }

 private:
  std::unique_ptr<ui::AnimationController> clock_;
  // Kept across rebuilds, as the clip's render object keeps its own.
  ui::KeptClipRows shapeRows_;
};

}  // namespace

std::shared_ptr<ui::State> AnimatedBackground::createState() const {
  return std::make_shared<AnimatedBackgroundState>();
}

}  // namespace grivvet::kit
