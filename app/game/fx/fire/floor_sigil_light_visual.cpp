#include "fx/fire/floor_sigil_light_visual.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "canvas/cache_registry.h"
#include "canvas/pixel_runs.h"
#include "canvas/pixels.h"
#include "engine/sprite_blit.h"
#include "fx/fire/wrath_sigil_fx.h"

namespace grivvet::game {

namespace {

// The revealed light's geometry, worked out once per frame cell and device scale with the box's
// corner on a whole pixel: the cell's texel under each pixel and the oval's coverage of it. Drawn
// straight, the light is Qt's generic additive blend under an anti-aliased path clip, spread over
// Qt's worker threads: most of a crowded stage's frame. The colour and pulse are applied per
// frame with the same arithmetic as the direct draw.
struct LitKey {
  qint64 image;
  QRect cell;
  double sx, sy, width, height;
  bool operator==(const LitKey&) const = default;
};
struct LitKeyHash {
  std::size_t operator()(const LitKey& k) const {
    std::size_t h = std::hash<qint64>()(k.image);
    for (int v : {k.cell.x(), k.cell.y(), k.cell.width(), k.cell.height()})
      h = h * 1000003u ^ std::hash<int>()(v);
    for (double v : {k.sx, k.sy, k.width, k.height}) h = h * 1000003u ^ std::hash<double>()(v);
    return h;
  }
};
struct LitLight {
  QImage texels;    // the sampled cell, clear where the oval does not reach
  QImage coverage;  // the oval's (and the box's edges') coverage, in alpha
  PixelRuns runs;   // of `texels`
};

// A pulsing scale (an entity popping in) would otherwise fill it without end.
constexpr std::size_t kMaxLitBytes = std::size_t(16) << 20;

// Device pixels of the light's box before its corner: room for the oval's soft edge.
constexpr int kMargin = 1;

const LitLight& litLightOf(const LitKey& key, const QImage& image) {
  static std::unordered_map<LitKey, LitLight, LitKeyHash> cache;
  static std::size_t bytes = 0;
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "floor sigil lights",
                          .limit = kMaxLitBytes,
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return bytes; },
                          .release =
                              [] {
                                cache = {};
                                bytes = 0;
                              }});
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const double dw = std::abs(key.sx) * key.width, dh = std::abs(key.sy) * key.height;
  const QSize box(int(std::ceil(dw)) + 2 * kMargin, int(std::ceil(dh)) + 2 * kMargin);
  const QTransform place(key.sx, 0, 0, key.sy, kMargin - std::min(0.0, key.sx * key.width),
                         kMargin - std::min(0.0, key.sy * key.height));
  const QRectF rect(0, 0, key.width, key.height);
  // Drawn as the direct draw draws, additively onto clear pixels: the texels with the clip and
  // edges left out, then a white cell's coverage with them.
  Paint plus;
  plus.blendMode = BlendMode::Plus;
  LitLight lit;
  lit.texels = QImage(box, QImage::Format_ARGB32_Premultiplied);
  lit.texels.fill(Qt::transparent);
  // The cell on its own, as the direct draw's colour filter cuts it out.
  const QImage cell = image.copy(key.cell).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    QPainter q(&lit.texels);
    q.setTransform(place);
    Sprite(cell).render(q, rect, plus);
  }
  QImage white(cell.size(), QImage::Format_ARGB32_Premultiplied);
  white.fill(Qt::white);
  lit.coverage = QImage(box, QImage::Format_ARGB32_Premultiplied);
  lit.coverage.fill(Qt::transparent);
  {
    QPainter q(&lit.coverage);
    q.setTransform(place);
    clipFloorSigilReveal(q, rect, 1);
    Sprite(white).render(q, rect, plus);
  }
  for (int y = 0; y < box.height(); ++y) {
    auto* texel = reinterpret_cast<QRgb*>(lit.texels.scanLine(y));
    const auto* cover = reinterpret_cast<const QRgb*>(lit.coverage.constScanLine(y));
    for (int x = 0; x < box.width(); ++x)
      if (qAlpha(cover[x]) == 0) texel[x] = 0;
  }
  lit.runs = PixelRuns::of(reinterpret_cast<const QRgb*>(lit.texels.constBits()),
                           lit.texels.width(), lit.texels.height(), lit.texels.bytesPerLine() / 4);
  const auto size = std::size_t(lit.texels.sizeInBytes() + lit.coverage.sizeInBytes());
  if (bytes + size > kMaxLitBytes) {
    cache.clear();
    bytes = 0;
  }
  bytes += size;
  return cache.emplace(key, std::move(lit)).first->second;
}

}  // namespace

FloorSigilLightVisual::FloorSigilLightVisual(SpriteAnimation animation, QColor color, QSizeF size)
    : SpriteAnimationComponent(std::move(animation), {}, size, Anchor::center), color_(color) {
  paint() = floorSigilLightPaint(color_, 1);
}

double FloorSigilLightVisual::revealProgress() const {
  return std::clamp(time_ / 0.5, 0.0, 1.0);
}

void FloorSigilLightVisual::update(double dt) {
  SpriteAnimationComponent::update(dt);
  time_ += dt;
}

void FloorSigilLightVisual::render(QPainter& painter) {
  const double reveal = revealProgress();
  if (reveal <= 0) return;
  const double pulse = 1 - (1 - std::cos(2 * std::numbers::pi * time_ / 1.6)) * 0.25 / 2;
  paint() = floorSigilLightPaint(color_, pulse);
  if (reveal >= 1 && drawRevealed(painter, pulse)) return;
  painter.save();
  clipFloorSigilReveal(painter, QRectF(QPointF(0, 0), size()), reveal);
  SpriteAnimationComponent::render(painter);
  painter.restore();
}

bool FloorSigilLightVisual::drawRevealed(QPainter& painter, double pulse) const {
  const Sprite* sprite = ticker().currentSprite();
  if (!sprite || sprite->isNull() || size().isEmpty()) return false;
  const QRect cell = sprite->source().toRect();
  if (QRectF(cell) != sprite->source()) return false;
  QPaintDevice* device = painter.device();
  if (!device || device->devType() != QInternal::Image ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
    return false;
  auto& dest = *static_cast<QImage*>(device);
  // An opaque surface's alpha stays 255 under the same arithmetic.
  if (dest.format() != QImage::Format_ARGB32_Premultiplied && dest.format() != QImage::Format_RGB32)
    return false;
  QRect bounds = dest.rect();
  if (painter.hasClipping()) {
    const auto clip = RectClipScope::deviceClip(painter);
    if (!clip) return false;
    bounds &= *clip;
  }
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxScale) return false;
  const LitKey key{sprite->image().cacheKey(), cell, t.m11(), t.m22(), width(), height()};
  const LitLight& lit = litLightOf(key, sprite->image());
  // The box's corner taken to the nearest whole pixel: a floor entity rests on fractions that
  // change with every shake, and a sub-pixel shift of a soft light does not show.
  const int left = int(std::lround(t.dx() + std::min(0.0, t.m11() * width()))) - kMargin;
  const int top = int(std::lround(t.dy() + std::min(0.0, t.m22() * height()))) - kMargin;
  // The colour filter's own arithmetic, one table per channel.
  QColor tint = color_;
  tint.setAlphaF(float(std::clamp(pulse, 0.0, 1.0)));
  const QRgb c = qPremultiply(tint.rgba());
  std::array<std::array<uchar, 256>, 4> times;
  for (int v = 0; v < 256; ++v) {
    times[0][std::size_t(v)] = uchar((qBlue(c) * v + 127) / 255);
    times[1][std::size_t(v)] = uchar((qGreen(c) * v + 127) / 255);
    times[2][std::size_t(v)] = uchar((qRed(c) * v + 127) / 255);
    times[3][std::size_t(v)] = uchar((qAlpha(c) * v + 127) / 255);
  }
  auto* bits = dest.bits();
  const qsizetype stride = dest.bytesPerLine();
  const int y0 = std::max(bounds.top(), top);
  const int y1 = std::min(bounds.bottom() + 1, top + lit.texels.height());
  const int xMin = bounds.left() - left, xMax = bounds.right() + 1 - left;
  for (int y = y0; y < y1; ++y) {
    const int row = y - top;
    const auto* in = reinterpret_cast<const QRgb*>(lit.texels.constScanLine(row));
    const auto* cover = reinterpret_cast<const QRgb*>(lit.coverage.constScanLine(row));
    auto* out = reinterpret_cast<QRgb*>(bits + stride * y) + left;
    const int r0 = lit.runs.rowStart[std::size_t(row)];
    const int r1 = lit.runs.rowStart[std::size_t(row) + 1];
    for (int r = r0; r < r1; ++r) {
      const PixelRun& run = lit.runs.runs[std::size_t(r)];
      const int b = std::max(run.begin, xMin), e = std::min(run.end, xMax);
      for (int x = b; x < e; ++x) {
        const QRgb p = in[x];
        const QRgb tinted = times[0][qBlue(p)] | uint(times[1][qGreen(p)]) << 8 |
                            uint(times[2][qRed(p)]) << 16 | uint(times[3][qAlpha(p)]) << 24;
        const QRgb sum = addSaturated(tinted, out[x]);
        const uint a = qAlpha(cover[x]);
        out[x] = a == 255 ? sum : interpolate255(sum, a, out[x], 255 - a);
      }
    }
  }
  return true;
}

}  // namespace grivvet::game
