#pragma once
// What the backdrop layer tests share: art with every kind of texel, a layer's placement and the
// frame it is drawn in, and a pair of layers (a backdrop layer and the plain sprite it must match)
// compared pixel by pixel.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <optional>

#include "canvas/layer_buffers.h"
#include "components/backdrop_layer.h"
#include "engine/sprite_blit.h"

namespace backdrop_layer_test {

using namespace grivvet;
using namespace grivvet::game;

// Pixel art with opaque, transparent and translucent texels and a transparent border.
inline QImage artImage(QSize size = QSize(97, 53)) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  for (int y = 3; y < size.height() - 3; ++y)
    for (int x = 2; x < size.width() - 3; ++x) {
      const int v = (x * 7 + y * 13) % 23;
      if (v < 3) continue;  // holes
      const int a = v < 5 ? 128 : 255;
      img.setPixelColor(x, y, QColor((x * 11) % 256, (y * 29) % 256, (x * y) % 256, a));
    }
  return img;
}

struct Placement {
  QPointF position;
  QSizeF size;
  double zoom = 1;
  QPointF stage;  // stage translation drawn under the zoom
  double angle = 0;
  bool mirrored = false;
};

// The view every frame is drawn into; a test that changes it puts it back.
inline QSize canvasSize(160, 90);

inline QImage canvas() {
  QImage out(canvasSize, QImage::Format_ARGB32_Premultiplied);
  out.fill(QColor(40, 30, 20));
  return out;
}

inline void place(SpriteComponent& layer, const Placement& at) {
  layer.setPosition(at.position);
  layer.setSize(at.size);
  layer.setAngle(at.angle);
  layer.setScale(QPointF(at.mirrored ? -1 : 1, 1));
}

// One frame over `out` (a clear canvas by default): the stage transform, then the layer's own.
inline QImage frame(SpriteComponent& layer, const Placement& at, const QRect* clip = nullptr,
                    QImage out = canvas()) {
  QPainter p(&out);
  std::optional<RectClipScope> scope;
  if (clip) {
    p.setClipRect(*clip);
    scope.emplace(p);
  }
  p.translate(at.stage);
  p.scale(at.zoom, at.zoom);
  layer.renderTree(p);
  return out;
}

inline int differing(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

struct Layers {
  explicit Layers(QSize art = QSize(97, 53))
      : cached(Sprite(artImage(art), QRectF(2, 3, art.width() - 5, art.height() - 6)), QPointF(),
               QSizeF(), Anchor::bottomCenter),
        direct(Sprite(artImage(art), QRectF(2, 3, art.width() - 5, art.height() - 6)), QPointF(),
               QSizeF(), Anchor::bottomCenter) {}
  BackdropLayer cached;
  SpriteComponent direct;
  // Draws both at `at` and answers how many pixels differ.
  int compare(const Placement& at, const QRect* clip = nullptr) {
    place(cached, at);
    place(direct, at);
    return differing(frame(cached, at, clip), frame(direct, at, clip));
  }
};

// Opaque pixel art scaled up by three, as a sky layer is: most rows repeat the row above.
inline QImage opaqueArt(QSize texels, int seed) {
  QImage img(texels * 3, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const int u = x / 3, v = y / 3;
      img.setPixelColor(x, y, QColor((u * 37 + seed) % 256, (v * 53 + seed) % 256, (u * v) % 256));
    }
  return img;
}

}  // namespace backdrop_layer_test
