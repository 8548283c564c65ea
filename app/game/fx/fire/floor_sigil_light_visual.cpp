#include "fx/fire/floor_sigil_light_visual.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "canvas/color_filter.h"
#include "engine/sprite_blit.h"
#include "fx/fire/wrath_sigil_fx.h"

namespace grivvet::game {

namespace {

bool mappedDrawAllowed = true;

// The filter's per-channel product, as the cell filter rounds it.
inline int mul255(int a, int b) {
  return (a * b + 127) / 255;
}

// x * a + y * b per channel with a + b = 255, rounded as the raster engine rounds it.
inline std::uint32_t interpolate255(std::uint32_t x, std::uint32_t a, std::uint32_t y,
                                    std::uint32_t b) {
  std::uint32_t t = (x & 0xff00ffu) * a + (y & 0xff00ffu) * b;
  t = (t + ((t >> 8) & 0xff00ffu) + 0x800080u) >> 8;
  t &= 0xff00ffu;
  x = ((x >> 8) & 0xff00ffu) * a + ((y >> 8) & 0xff00ffu) * b;
  x = x + ((x >> 8) & 0xff00ffu) + 0x800080u;
  x &= 0xff00ff00u;
  return x | t;
}

inline std::uint32_t addSaturate(std::uint32_t d, std::uint32_t s) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t c = ((d >> shift) & 0xffu) + ((s >> shift) & 0xffu);
    out |= std::min(c, 0xffu) << shift;
  }
  return out;
}

}  // namespace

// Where the light's draw lands for one placement, up to a whole-pixel offset (the stage's shakes
// and pans move it by whole device pixels, which keeps the map valid): each pixel the clip leaves
// any of, from the map's origin, the texel it reads (as an offset from the frame's top-left texel)
// and the clip's coverage there.
struct FloorSigilLightVisual::LightMap {
  QTransform device;  // with its translation reduced to the fraction of a pixel
  QPoint whole;       // the whole pixels taken out of that translation
  QSizeF size;
  QSize cell;
  qsizetype texelStride = 0;
  bool made = false;
  std::vector<QPoint> at;           // from the device point `whole` names
  std::vector<std::int32_t> texel;  // offset from the frame's top-left texel
  std::vector<std::uint8_t> cover;  // 1..255

  bool samePlace(const LightMap& o) const {
    return device == o.device && size == o.size && cell == o.cell && texelStride == o.texelStride;
  }
};

FloorSigilLightVisual::FloorSigilLightVisual(SpriteAnimation animation, QColor color, QSizeF size)
    : SpriteAnimationComponent(std::move(animation), {}, size, Anchor::center), color_(color) {
  paint() = floorSigilLightPaint(color_, 1);
}

FloorSigilLightVisual::~FloorSigilLightVisual() = default;

void FloorSigilLightVisual::setMappedDrawAllowed(bool allowed) {
  mappedDrawAllowed = allowed;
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
  if (reveal >= 1 && renderMapped(painter, pulse)) return;
  painter.save();
  clipFloorSigilReveal(painter, QRectF(QPointF(0, 0), size()), reveal);
  SpriteAnimationComponent::render(painter);
  painter.restore();
}

bool FloorSigilLightVisual::renderMapped(QPainter& painter, double pulse) {
  if (!mappedDrawAllowed) return false;
  const Sprite* sprite = ticker().currentSprite();
  if (!sprite || sprite->isNull()) return false;
  const QImage& image = sprite->image();
  const QRectF source = sprite->source();
  const QRect cell = source.toRect();
  if (image.format() != QImage::Format_ARGB32_Premultiplied || QRectF(cell) != source ||
      cell.isEmpty() || !image.rect().contains(cell))
    return false;
  if (!painter.isActive() || !painter.paintEngine() ||
      painter.paintEngine()->type() != QPaintEngine::Raster || !painter.device() ||
      painter.device()->devType() != QInternal::Image)
    return false;
  auto* dest = static_cast<QImage*>(painter.device());
  if (dest->format() != QImage::Format_ARGB32_Premultiplied || painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  std::optional<QRect> clip;
  if (painter.hasClipping()) {
    clip = RectClipScope::deviceClip(painter);
    if (!clip) return false;
  }
  LightMap place;
  const QTransform device = painter.deviceTransform();
  place.whole = QPoint(int(std::floor(device.dx())), int(std::floor(device.dy())));
  place.device =
      QTransform(device.m11(), device.m12(), device.m13(), device.m21(), device.m22(), device.m23(),
                 device.dx() - place.whole.x(), device.dy() - place.whole.y(), device.m33());
  place.size = size();
  place.cell = cell.size();
  place.texelStride = image.bytesPerLine() / 4;
  if (!map_ || !map_->samePlace(place)) {
    // A new placement is mapped once it holds for a second frame: a moving light never is.
    map_ = std::make_unique<LightMap>(std::move(place));
    return false;
  }
  if (!map_->made) {
    ++mapsMade_;
    map_->made = true;
    LightMap& m = *map_;
    const int w = m.cell.width(), h = m.cell.height();
    // The draw it replaces, made unclipped on a clear image around it: once with white texels
    // (each pixel's coverage), then with texels whose channels spell three bits of their own index
    // each (a covered pixel keeps a bit's channel above 0).
    const QRect bounds =
        m.device.mapRect(QRectF(QPointF(0, 0), m.size)).toAlignedRect().adjusted(-2, -2, 2, 2);
    QImage scratch(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    if (scratch.isNull()) return false;
    const QTransform shifted = m.device * QTransform::fromTranslate(-bounds.left(), -bounds.top());
    auto pass = [&](const QImage& texels) {
      scratch.fill(Qt::transparent);
      QPainter p(&scratch);
      p.setWorldTransform(shifted);
      clipFloorSigilReveal(p, QRectF(QPointF(0, 0), m.size), 1);
      p.setRenderHint(QPainter::SmoothPixmapTransform, false);
      p.setCompositionMode(QPainter::CompositionMode_Plus);
      p.drawImage(QRectF(QPointF(0, 0), m.size), texels, QRectF(QPointF(0, 0), QSizeF(m.cell)));
    };
    QImage texels(m.cell, QImage::Format_ARGB32_Premultiplied);
    texels.fill(0xFFFFFFFFu);
    pass(texels);
    std::vector<QPoint> inScratch;
    bool edge = false;  // a covered pixel on the scratch's edge: the draw may reach past it
    for (int y = 0; y < scratch.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
      for (int x = 0; x < scratch.width(); ++x)
        if (const int c = qAlpha(line[x]); c > 0) {
          edge |= x == 0 || y == 0 || x == scratch.width() - 1 || y == scratch.height() - 1;
          inScratch.emplace_back(x, y);
          m.at.push_back(QPoint(x, y) + bounds.topLeft());
          m.cover.push_back(std::uint8_t(c));
        }
    }
    std::vector<std::uint32_t> index(m.at.size(), 0);
    const int count = w * h;
    for (int bit = 0; !edge && (1 << bit) < count; bit += 3) {
      for (int ty = 0; ty < h; ++ty) {
        auto* line = reinterpret_cast<QRgb*>(texels.scanLine(ty));
        for (int tx = 0; tx < w; ++tx) {
          const int i = (ty * w + tx) >> bit;
          line[tx] = qRgba(i & 1 ? 255 : 0, i & 2 ? 255 : 0, i & 4 ? 255 : 0, 255);
        }
      }
      pass(texels);
      for (std::size_t k = 0; k < inScratch.size(); ++k) {
        const QRgb v = scratch.pixel(inScratch[k]);
        index[k] |= std::uint32_t((qRed(v) ? 1 : 0) | (qGreen(v) ? 2 : 0) | (qBlue(v) ? 4 : 0))
                    << bit;
      }
    }
    m.texel.resize(m.at.size());
    for (std::size_t k = 0; k < m.at.size(); ++k) {
      if (index[k] >= std::uint32_t(count)) edge = true;
      m.texel[k] = std::int32_t((index[k] / w) * m.texelStride + index[k] % w);
    }
    if (edge) {
      map_.reset();
      return false;
    }
  }
  const LightMap& m = *map_;
  const QRgb c = qPremultiply(floorSigilLightPaint(color_, pulse).colorFilter->color().rgba());
  const int cr = qRed(c), cg = qGreen(c), cb = qBlue(c), ca = qAlpha(c);
  const auto* origin = reinterpret_cast<const QRgb*>(image.constScanLine(cell.top())) + cell.left();
  // The device and clip cut the draw as they would cut the painter's.
  const QRect visible = clip ? *clip & dest->rect() : dest->rect();
  const QPoint shift = place.whole;
  // The painter's own buffer (begin() made the image's data its own).
  auto* bits = const_cast<uchar*>(dest->constBits());
  const qsizetype stride = dest->bytesPerLine();
  for (std::size_t k = 0; k < m.at.size(); ++k) {
    const QPoint p = m.at[k] + shift;
    if (!visible.contains(p)) continue;
    const QRgb t = origin[m.texel[k]];
    if (t == 0) continue;  // a clear texel adds nothing
    const QRgb s = qRgba(mul255(cr, qRed(t)), mul255(cg, qGreen(t)), mul255(cb, qBlue(t)),
                         mul255(ca, qAlpha(t)));
    QRgb& d = reinterpret_cast<QRgb*>(bits + p.y() * stride)[p.x()];
    const std::uint32_t sum = addSaturate(d, s);
    const std::uint32_t cover = m.cover[k];
    d = cover == 255 ? sum : interpolate255(sum, cover, d, 255 - cover);
  }
  return true;
}

}  // namespace grivvet::game
