#include <gtest/gtest.h>

#include <QPainter>

#include <optional>

#include "engine/game.h"
#include "engine/sprite_component.h"
#include "engine/visual_random.h"

using namespace grivvet;

namespace grivvet::detail {
void setDeferredBlitsAllowed(bool allowed);
}

namespace {

// A 4x2 sheet of 12x10 cells: transparent corners, opaque bodies, a translucent band and a
// translucent speck, so that runs of every kind reach the held-back path.
QImage crowdSheet() {
  QImage sheet(48, 20, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::transparent);
  for (int cell = 0; cell < 8; ++cell) {
    const int ox = (cell % 4) * 12, oy = (cell / 4) * 10;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        const double dx = (x - 5.5) / 6.0, dy = (y - 4.5) / 5.0;
        if (dx * dx + dy * dy > 1.0) continue;
        const int alpha = y == 3 ? 140 : (x == 4 && y == 6) ? 60 : 255;
        sheet.setPixelColor(ox + x, oy + y,
                            QColor::fromHsv((cell * 45 + x * 7) % 360, 200, 100 + 15 * y, alpha));
      }
  }
  return sheet;
}

// A sprite subclass: drawn through the general path, between held-back siblings.
class FramedSprite : public SpriteComponent {
 public:
  using SpriteComponent::SpriteComponent;
};

class CrowdGame : public Game {
 public:
  CrowdGame() {
    const SpriteSheet sheet(crowdSheet(), QSize(12, 10));
    VisualRandom random(2024);
    const QPointF scales[] = {{1, 1},   {2, 2},       {-2, 2},     {3, 3},     {2, -2},  {-1, 1},
                              {1.5, 2}, {2.25, 1.75}, {-2.6, 2.2}, {0.7, 0.8}, {2, 2.5}, {-3, 2}};
    for (int i = 0; i < 240; ++i) {
      Component* c = nullptr;
      const Sprite sprite = sheet.sprite(random.nextInt(sheet.count()));
      const QPointF at(random.nextRange(-10, 106), random.nextRange(-10, 74));
      if (i % 37 == 5) {
        c = add(std::make_unique<RectangleComponent>(at, QSizeF(9, 5), QColor(20, 220, 90, 160)));
      } else if (i % 41 == 7) {
        c = add(std::make_unique<FramedSprite>(sprite, at, QSizeF(), Anchor::center));
      } else {
        auto s = std::make_unique<SpriteComponent>(sprite, at, QSizeF(), Anchor::center);
        s->setScale(scales[std::size_t(i) % std::size(scales)]);
        if (i % 29 == 3) s->paint().opacity = 0.5;  // general path, in between
        c = add(std::move(s));
      }
      c->setPriority(random.nextInt(5));
    }
  }
};

QImage drawCrowd(bool hold, std::optional<QRectF> clip) {
  detail::setDeferredBlitsAllowed(hold);
  CrowdGame game;
  game.tick(0);
  game.tick(0);
  QImage target(96, 64, QImage::Format_ARGB32_Premultiplied);
  target.fill(qRgba(30, 40, 60, 255));
  {
    QPainter p(&target);
    if (clip) p.setClipRect(*clip);
    game.paint(p);
  }
  detail::setDeferredBlitsAllowed(true);
  return target;
}

}  // namespace

// A crowd of overlapping sprites whose fast-path draws are held back and made back to front
// (pixels under later opaque texels skipped) must come out exactly as drawing each at once, in
// order: whole and fractional scales, mirrored both ways, opaque, translucent and transparent
// texels, general-path draws and other components in between, cut by the target and by a clip.
TEST(SpriteDrawing, HeldBackCrowdMatchesDrawingInOrder) {
  for (const std::optional<QRectF> clip :
       {std::optional<QRectF>(), std::optional<QRectF>(QRectF(7.4, 5.6, 70.3, 41.2))}) {
    const QImage held = drawCrowd(true, clip), direct = drawCrowd(false, clip);
    int diff = 0;
    for (int y = 0; y < held.height(); ++y)
      for (int x = 0; x < held.width(); ++x) diff += held.pixel(x, y) != direct.pixel(x, y);
    EXPECT_EQ(diff, 0) << (clip ? "clipped" : "unclipped");
    if (!clip) {
      // The scene really is a crowd: most of the target is drawn over.
      int drawn = 0;
      for (int y = 0; y < held.height(); ++y)
        for (int x = 0; x < held.width(); ++x) drawn += held.pixel(x, y) != qRgba(30, 40, 60, 255);
      EXPECT_GT(drawn, held.width() * held.height() * 3 / 4);
    }
  }
}
