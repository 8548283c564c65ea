#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <optional>

#include "engine/sprite_blit.h"
#include "engine/sprite_component.h"
#include "fx/timeline/dissolve_sprite.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {

// Two 16 x 16 cells side by side, mostly clear: cell 0 shows a block of varied texels near its
// top left, cell 1 a single texel at its bottom right.
QImage twoCellSheet() {
  QImage sheet(32, 16, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::transparent);
  for (int y = 3; y < 9; ++y)
    for (int x = 2; x < 11; ++x) {
      const int a = 40 + 25 * ((x + y) % 9);
      sheet.setPixel(x, y, qRgba(a * (x % 3) / 2, a * (y % 2), a / 2, a));
    }
  sheet.setPixel(16 + 15, 15, qRgba(200, 120, 40, 220));
  return sheet;
}

QImage background(QSize size) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      const int a = 120 + (x * 7 + y * 13) % 136;
      out.setPixel(x, y, qRgba((x * 5) % a, (y * 3) % a, (x + y) % a, a));
    }
  return out;
}

struct Look {
  BlendMode mode;
  QSizeF size;
  QPointF at;
  bool mirrored;
  double opacity;
  std::optional<QRect> clip;  // device pixels, under a RectClipScope
};

QImage drawn(SpriteComponent& sprite, const Look& look) {
  QImage out = background(QSize(64, 48));
  sprite.setPosition(look.at);
  sprite.setScale(QPointF(look.mirrored ? -1 : 1, 1));
  sprite.paint().nearest = true;
  sprite.paint().blendMode = look.mode;
  sprite.paint().opacity = look.opacity;
  QPainter p(&out);
  if (look.clip) p.setClipRect(*look.clip);
  const RectClipScope scope(p);
  sprite.renderTree(p);
  return out;
}

}  // namespace

// A blended draw is cut to the texels that show: every pixel must still come out as the sprite
// drawn whole paints it, at any magnification, offset, mirroring, opacity and clip.
TEST(DissolveSprite, BlendedDrawsMatchTheWholeSprite) {
  const QImage sheet = twoCellSheet();
  const Look looks[] = {
      {BlendMode::Plus, {37, 29}, {20.3, 17.6}, false, 1.0, {}},
      {BlendMode::Plus, {37, 29}, {20.3, 17.6}, true, 0.24, {}},
      {BlendMode::Plus, {50.5, 41.25}, {31.5, 24.5}, false, 0.6, {}},
      {BlendMode::Plus, {50.5, 41.25}, {31.5, 24.5}, true, 1.0, QRect(9, 5, 30, 33)},
      {BlendMode::Screen, {23, 31}, {12.7, 30.1}, false, 0.8, {}},
      {BlendMode::Screen, {45, 45}, {40.2, 20.9}, true, 1.0, {}},
      {BlendMode::Multiply, {29, 22}, {-3.4, 8.8}, false, 1.0, {}},
      {BlendMode::Multiply, {64, 48}, {33.1, 23.9}, true, 0.5, QRect(0, 10, 64, 20)},
  };
  for (int cell = 0; cell < 2; ++cell)
    for (const Look& look : looks) {
      const Sprite sprite(sheet, QRectF(16 * cell, 0, 16, 16));
      DissolveSpriteComponent dissolving(sprite, look.size, Anchor::center, 0);
      SpriteComponent whole(sprite, {}, look.size, Anchor::center);
      EXPECT_EQ(drawn(dissolving, look), drawn(whole, look))
          << "cell " << cell << " mode " << int(look.mode) << " at " << look.at.x() << ","
          << look.at.y() << " mirrored " << look.mirrored << " opacity " << look.opacity;
    }
}

// The visible texels are found per cell: a sprite that moves on to another cell of its sheet
// shows that cell's texels, not the cut of the one before.
TEST(DissolveSprite, NextCellShowsItsOwnTexels) {
  const QImage sheet = twoCellSheet();
  const Look look{BlendMode::Plus, {48, 48}, {32, 24}, false, 1.0, {}};
  DissolveSpriteComponent sprite(Sprite(sheet, QRectF(0, 0, 16, 16)), look.size, Anchor::center, 0);
  const QImage before = drawn(sprite, look);
  sprite.setSprite(Sprite(sheet, QRectF(16, 0, 16, 16)));
  const QImage after = drawn(sprite, look);
  const QImage bare = background(QSize(64, 48));
  // Cell 1's only texel fills the bottom right 3 x 3 pixels of the 48 x 48 draw at (8, 0).
  EXPECT_EQ(before.pixel(54, 46), bare.pixel(54, 46));
  EXPECT_NE(after.pixel(54, 46), bare.pixel(54, 46));
  EXPECT_EQ(after.pixel(20, 10), bare.pixel(20, 10));
}
