/*
 * Checks sprites that show a second picture through a mask, and matrix-filtered sprites that draw
 * from a kept buffer, by rendering to images and reading pixels. The first group warms small
 * sheets in the shared cache, plays a timeline on a fake host and finds the sprite the player
 * created. The second redraws one sprite through a series of changes and compares it with a fresh
 * plain sprite.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <nlohmann/json.hpp>

#include "engine/image_cache.h"
#include "fx/timeline/dissolve_sprite.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "fx_test_support.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {

// "inner_anim": two transparent 4 x 4 frames; "inner_mask": frame 0 opaque on its left half,
// frame 1 opaque all over; "inner_pic": an 8 x 8 picture, green.
void warmInnerSheets() {
  QImage anim(8, 4, QImage::Format_ARGB32);
  anim.fill(Qt::transparent);
  QImage mask(8, 4, QImage::Format_ARGB32);
  mask.fill(Qt::transparent);
  // The painter is a temporary that ends with the statement, so painting is finished before the
  // mask is handed to the cache.
  QPainter(&mask).fillRect(QRect(0, 0, 2, 4), Qt::black);
  QPainter(&mask).fillRect(QRect(4, 0, 4, 4), Qt::black);
  QImage pic(8, 8, QImage::Format_ARGB32);
  pic.fill(QColor(0, 255, 0));
  ImageCache::shared().put("fx/inner_anim.png", anim);
  ImageCache::shared().put("fx/inner_mask.png", mask);
  ImageCache::shared().put("fx/inner_pic.png", pic);
  for (const char* name : {"inner_anim", "inner_mask", "inner_pic"})
    fxtest::finish(FxTimelineStore::warmSheet(ImageCache::shared(), name));
}

// In screen space the 0.1 size is relative to the 400 x 400 game, giving a 40 x 40 sprite. The
// frames themselves are transparent, so visible pixels must come from the inner picture.
const char* kInner = R"({"id": "inner", "duration": 3, "tracks": [{"clips": [
    {"type": "spriteAnim", "sheet": "inner_anim", "start": 0, "duration": 2, "frameW": 4, "frameH": 4,
     "stepTime": 0.5, "space": "screen", "sizeRel": {"w": 0.1, "h": 0.1},
     "inner": {"sheet": "inner_pic", "mask": "inner_mask", "cx": 3, "cy": 2, "driftX": 2, "driftY": -1}}]}]})";

// A 100 x 100 fighter in a 400 x 400 host game with the inner sheets warm, playing `timeline`
// from its start.
struct InnerScene {
  fxtest::FakeHostGame game;
  fxtest::FakeFighter* host;
  explicit InnerScene(const std::string& timeline) {
    warmInnerSheets();
    game.resize(QSizeF(400, 400));
    host = game.addNew<fxtest::FakeFighter>(QPointF(200, 300), QSizeF(100, 100));
    game.tick(0);
    auto t = std::make_shared<const FxTimeline>(FxTimeline::fromJson(Json::parse(timeline)));
    host->add(std::make_unique<TimelinePlayer>(host, t));
    // Zero-length ticks let the game process added components while the timeline stays at its
    // start; the times in the tests count from here.
    game.tick(0);
  }
};

DissolveSpriteComponent* spriteIn(Game& game) {
  // A new sprite may still be waiting to join, so pending children are searched too. One that is
  // being removed is skipped, so that a replaced sprite is not mistaken for the current one.
  for (const auto* list : {&game.children(), &game.pendingChildren()})
    for (const auto& c : *list)
      if (auto* s = dynamic_cast<DissolveSpriteComponent*>(c.get()); s && !s->isRemoving())
        return s;
  return nullptr;
}

QImage draw(DissolveSpriteComponent* sp) {
  QImage img(sp->size().toSize(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter painter(&img);
  sp->render(painter);
  return img;
}

}  // namespace

TEST(InnerWorld, PictureShowsThroughTheMaskFrameAndDrifts) {
  InnerScene scene(kInner);
  fxtest::FakeHostGame& game = scene.game;
  game.tick(0.25);
  game.tick(0);
  DissolveSpriteComponent* sp = spriteIn(game);
  ASSERT_NE(sp, nullptr);
  ASSERT_TRUE(sp->innerMask.has_value());
  EXPECT_EQ(sp->innerMask->source(), QRectF(0, 0, 4, 4));
  EXPECT_EQ(sp->innerFrameW, 4);
  // floor(3 - 4) + floor(2 x 0.25) = -1; floor(2 - 4) + floor(-0.25) = -3.
  EXPECT_EQ(sp->innerOffsetX, -1);
  EXPECT_EQ(sp->innerOffsetY, -3);
  // Frame 0 of the mask covers texels 0 and 1, so x = 5 (texel 0) shows the picture and x = 35
  // (texel 3) does not.
  QImage img = draw(sp);                          // 40 x 40: 10 px per frame texel
  EXPECT_EQ(img.pixelColor(5, 20).green(), 255);  // left half: masked in
  EXPECT_EQ(qAlpha(img.pixel(35, 20)), 0);        // right half: masked out
  sp->paint().opacity = 0.5;
  img = draw(sp);
  EXPECT_NEAR(qAlpha(img.pixel(5, 20)), 128, 2);

  game.tick(0.5);  // t = 0.75: the second frame, fully opaque mask
  // Looked up again because a tick may replace the sprite, which would leave the old pointer
  // dangling.
  sp = spriteIn(game);
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->innerMask->source(), QRectF(4, 0, 4, 4));
  EXPECT_EQ(sp->innerOffsetX, 0);  // floor(-1) + floor(1.5)
  sp->paint().opacity = 1;
  img = draw(sp);
  EXPECT_EQ(img.pixelColor(35, 20).green(), 255);
}

TEST(InnerWorld, SheetsNotWarmMeanNoInnerWorld) {
  std::string text = kInner;
  // The new name is never warmed. The outer sprite must still appear, only without its inner
  // picture.
  text.replace(text.find("inner_pic"), 9, "never_pic");
  InnerScene scene(text);
  fxtest::FakeHostGame& game = scene.game;
  game.tick(0.1);
  game.tick(0);
  DissolveSpriteComponent* sp = spriteIn(game);
  ASSERT_NE(sp, nullptr);
  EXPECT_FALSE(sp->innerMask.has_value());
  EXPECT_TRUE(sp->innerImage.isNull());
}

namespace {
// The opaque backdrop makes blending errors visible, and the shifted painter shows whether the
// drawing respects an existing transform.
QImage drawnBy(PositionComponent& c) {
  QImage out(40, 30, QImage::Format_ARGB32_Premultiplied);
  out.fill(0xFF203040u);
  QPainter p(&out);
  p.translate(3, 2);
  c.render(p);
  return out;
}
}  // namespace

// A matrix-filtered sprite draws from a buffer it keeps: it must match the plain sprite's drawing
// and follow a change of cell, of filter or of the sheet's pixels.
TEST(DissolveSprite, MatrixFilteredCellMatchesThePlainSpriteAndFollowsChanges) {
  QImage sheet(16, 8, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      sheet.setPixel(x, y,
                     qPremultiply(qRgba(x * 15, y * 30, 200 - x * 9, (x + y) % 3 ? 255 : 90)));
  ColorMatrix m = ColorMatrix::identity();
  m.m[0] = -0.18f;
  m.m[4] = 120;
  ColorMatrix n = ColorMatrix::identity();
  n.m[6] = 1.5f;
  struct Step {
    int cellX;
    ColorMatrix matrix;
    double opacity;
    bool repaintSheet;
  };
  // The steps change the cell, then the filter and opacity, then the pixels alone. The last
  // returns to the first cell and filter after the repaint, so a buffer recognised by those two
  // alone would show old pixels.
  const Step steps[] = {{0, m, 1.0, false},
                        {8, m, 1.0, false},
                        {8, n, 0.6, false},
                        {8, n, 0.6, true},
                        {0, m, 1.0, false}};
  // Created once and reused, unlike the plain sprite, so that a stale buffer can carry over from
  // one step to the next.
  fx::DissolveSpriteComponent dissolve(Sprite(sheet, QRectF(0, 0, 8, 8)), QSizeF(24, 24),
                                       Anchor::topLeft, 0);
  for (const Step& s : steps) {
    // QImage shares its data until written to, so the fill leaves earlier copies with the old
    // pixels; the cell must be built after it.
    if (s.repaintSheet) sheet.fill(qRgba(10, 90, 30, 255));
    const Sprite cell(sheet, QRectF(s.cellX, 0, 8, 8));
    SpriteComponent plain(cell, QPointF(), QSizeF(24, 24), Anchor::topLeft);
    for (Paint* paint : {&plain.paint(), &dissolve.paint()}) {
      paint->nearest = true;
      paint->opacity = s.opacity;
      paint->colorFilter = ColorFilter::matrix(s.matrix);
    }
    // The sprite is set after the paint, so both changes are in place before the single drawing
    // that is compared.
    dissolve.setSprite(cell);
    EXPECT_EQ(drawnBy(dissolve), drawnBy(plain)) << "cell at " << s.cellX;
  }
}
