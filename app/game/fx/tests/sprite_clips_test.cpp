/*
 * Follows sprite clips from their JSON to the pixels on screen. A TimelinePlayer adds a
 * DissolveSpriteComponent to the game when a clip's window opens, places it relative to its host
 * and removes it when the window closes, while TransitionOverlay works out opacity, scale, offset
 * and dissolve for entrances and exits. Sheets have to be warm in FxTimelineStore before a sprite
 * can show; otherwise the player requests them and the sprite appears on a later tick. The last
 * tests render components straight into images, without a player. The image cache, the store, the
 * log and the spare cell buffers are shared by all tests in the process.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <nlohmann/json.hpp>

#include "engine/image_cache.h"
#include "fx/timeline/dissolve_sprite.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "fx/timeline/transition_overlay.h"
#include "fx_test_support.h"
#include "log/diagnostic_log.h"
#include "timeline_stage.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {

FxClip clip(const char* text) {
  return FxClip::fromJson(Json::parse(text));
}

// A strip sheet "fx/test_strip.png" of four 16 x 16 frames, frame i filled with grey 60 i + 20.
void warmTestStrip() {
  QImage img(64, 16, QImage::Format_ARGB32);
  // The greys are 20, 80, 140 and 200.
  for (int i = 0; i < 4; ++i)
    QPainter(&img).fillRect(QRect(16 * i, 0, 16, 16),
                            QColor(60 * i + 20, 60 * i + 20, 60 * i + 20));
  ImageCache::shared().put("fx/test_strip.png", img);
  // Waits until the sheet is warm, so that sprites show on their first frame and do not go through
  // the lazy request.
  fxtest::finish(FxTimelineStore::warmSheet(ImageCache::shared(), "test_strip"));
}

struct SpriteStage : fxtest::TimelineStage {
  SpriteStage() : TimelineStage(QSizeF(1000, 600)) {}
  // A sprite made during a tick is still pending when that tick ends, so both lists are searched.
  // Sprites already on their way out are skipped; null means that none is showing.
  DissolveSpriteComponent* sprite() const {
    for (const auto* list : {&game.children(), &game.pendingChildren()})
      for (const auto& c : *list)
        if (auto* s = dynamic_cast<DissolveSpriteComponent*>(c.get()); s && !s->isRemoving())
          return s;
    return nullptr;
  }
};

}  // namespace

TEST(TransitionOverlay, PresetsAndOverlap) {
  TransitionOverlay o;
  struct Case {
    const char* clip;
    double t;
    double opacity, scale, offsetX, offsetY;
  };
  // The samples at 0.1 and 0.9 lie halfway through a transition of 0.2. An exit fills the end of
  // the clip, from 0.8 to 1, so at 0.5 it has no effect yet. In the last case the two overlap: at
  // 0.15 the entrance has done 0.15 / 0.2 = 0.75 and the exit has 0.75 left, and the two opacities
  // multiply to 0.5625.
  const Case cases[] = {
      {R"({"duration": 1, "entrance": {"preset": "fade", "seconds": 0.2}})", 0.1, 0.5, 1, 0, 0},
      {R"({"duration": 1, "entrance": {"preset": "scale_pop", "seconds": 0.2}})", 0.1, 1, 0.6, 0,
       0},
      {R"({"duration": 1, "entrance": {"preset": "slide_up", "seconds": 0.2}})", 0.1, 1, 1, 0,
       0.25},
      {R"({"duration": 1, "exit": {"preset": "slide_right", "seconds": 0.2}})", 0.9, 1, 1, -0.25,
       0},
      {R"({"duration": 1, "exit": {"preset": "fade", "seconds": 0.2}})", 0.5, 1, 1, 0, 0},
      {R"({"duration": 0.3, "entrance": {"seconds": 0.2}, "exit": {"seconds": 0.2}})", 0.15,
       0.75 * 0.75, 1, 0, 0},
  };
  // One overlay serves all cases, so a value left over from the case before would show up as a
  // failure.
  for (const auto& c : cases) {
    o.evaluate(clip(c.clip), c.t);
    EXPECT_NEAR(o.opacity, c.opacity, 1e-9) << c.clip;
    EXPECT_NEAR(o.scale, c.scale, 1e-9) << c.clip;
    EXPECT_NEAR(o.offsetX, c.offsetX, 1e-9) << c.clip;
    EXPECT_NEAR(o.offsetY, c.offsetY, 1e-9) << c.clip;
  }
  const FxClip blink = clip(
      R"({"duration": 1, "entrance": {"preset": "blink", "seconds": 0.5, "color": 4294901760}})");
  o.evaluate(blink, 0.03);
  EXPECT_TRUE(o.tinted);
  EXPECT_EQ(o.opacity, 1);
  o.evaluate(blink, 0.07);
  EXPECT_FALSE(o.tinted);
  EXPECT_NEAR(o.opacity, 0.35, 1e-12);
  // The exit runs from 0.5 to 1, so 0.75 is its middle and gives a dissolve of 0.5. At 0.2 it has
  // not begun.
  o.evaluate(clip(R"({"duration": 1, "exit": {"preset": "dissolve_down", "seconds": 0.5}})"), 0.75);
  EXPECT_EQ(o.dissolveDir, DissolveDir::down);
  EXPECT_NEAR(o.dissolve, 0.5, 1e-12);
  o.evaluate(clip(R"({"duration": 1, "exit": {"preset": "dissolve_down", "seconds": 0.5}})"), 0.2);
  EXPECT_EQ(o.dissolveDir, DissolveDir::none);  // reset per evaluation
}

// The noise depends only on the cell, so asking twice for the same cell must give the same value;
// a changing pattern would make a dissolve flicker.
TEST(DissolveNoise, FixedPattern) {
  EXPECT_EQ(DissolveSpriteComponent::noiseAt(0, 0), 0.0);
  const double v = DissolveSpriteComponent::noiseAt(3, 7);
  EXPECT_GE(v, 0);
  EXPECT_LE(v, 1);
  EXPECT_EQ(DissolveSpriteComponent::noiseAt(3, 7), v);
}

TEST(SpriteClips, WindowPlacementAndMirroring) {
  warmTestStrip();
  SpriteStage s;
  const char* text = R"({"id": "sp", "duration": 2, "tracks": [{"clips": [
        {"type": "sprite", "sheet": "test_strip", "start": 0.5, "duration": 0.5, "anchor": "center",
         "sizeRel": {"w": 0.5, "h": 0.25}, "keyframes": {"pos": [{"t": 0, "x": 0.1, "y": -0.2}]}}]}]})";
  s.play(s.left, text);
  s.play(s.right, text);
  s.game.tick(0.49);
  EXPECT_EQ(s.sprite(), nullptr);
  s.game.tick(0.01);  // t = 0.5: inside, inclusive
  std::vector<DissolveSpriteComponent*> sprites;
  for (const auto& c : s.game.pendingChildren())
    if (auto* sp = dynamic_cast<DissolveSpriteComponent*>(c.get())) sprites.push_back(sp);
  ASSERT_EQ(sprites.size(), 2u);
  // Left host: feet (300, 500), centre anchor (0, -100), offset (0.1, -0.2) host widths.
  EXPECT_EQ(sprites[0]->position().value(), QPointF(320, 360));
  // Sizes are shares of the host's 200: 0.5 gives 100 and 0.25 gives 50.
  EXPECT_EQ(sprites[0]->size(), QSizeF(100, 50));
  EXPECT_EQ(sprites[0]->scale(), QPointF(1, 1));
  // The right host faces left: x offsets and the picture are mirrored.
  EXPECT_EQ(sprites[1]->position().value(), QPointF(680, 360));
  EXPECT_EQ(sprites[1]->scale(), QPointF(-1, 1));
  // The component is destroyed once its removal is carried out, so the raw pointer must not be
  // used after that. The reference turns false instead, and the zero tick gives the removal time
  // to complete.
  Component::Ref<DissolveSpriteComponent> ref(sprites[0]);
  s.game.tick(0.5);  // t = 1.0: outside, exclusive
  s.game.tick(0);
  EXPECT_FALSE(ref);
}

TEST(SpriteClips, WorldLockedSpritesStayWhereTheyStarted) {
  warmTestStrip();
  SpriteStage s;
  TimelinePlayerOptions follow;
  follow.worldLocked = false;
  const char* text = R"({"id": "w", "duration": 2, "tracks": [{"clips": [
        {"type": "sprite", "sheet": "test_strip", "duration": 2}]}]})";
  auto* first = s.play(s.left, text);
  s.game.tick(0.01);
  auto* locked = s.sprite();
  ASSERT_NE(locked, nullptr);
  // The default options lock a sprite to the world, so moving the host by 50 must leave it at x =
  // 300. With worldLocked off, the second player's sprite goes along to 360.
  s.left->setPosition({350, 500});
  s.game.tick(0.01);
  EXPECT_EQ(locked->position().value(), QPointF(300, 500));
  first->removeFromParent();  // takes its sprite with it
  s.game.tick(0);
  EXPECT_EQ(s.sprite(), nullptr);
  s.play(s.left, text, follow);
  s.game.tick(0.01);
  s.left->setPosition({360, 500});
  s.game.tick(0.01);
  auto* following = s.sprite();
  ASSERT_NE(following, nullptr);
  EXPECT_EQ(following->position().value(), QPointF(360, 500));
}

TEST(SpriteClips, AnimationFramesAndLazySheets) {
  warmTestStrip();
  DiagnosticLog::instance().clear();
  SpriteStage s;
  s.play(s.left, R"({"id": "anim", "duration": 2, "tracks": [{"clips": [
        {"type": "spriteAnim", "sheet": "test_strip", "duration": 2, "stepTime": 0.1, "loop": true},
        {"type": "sprite", "sheet": "missing_sheet", "start": 0.25, "duration": 1}]}]})");
  s.game.tick(0.01);
  auto* sp = s.sprite();
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->sprite().source(), QRectF(0, 0, 16, 16));
  // The frame is the number of whole steps of 0.1 passed, wrapped at 4: 0.11 gives 1, and 0.41
  // gives 4, which wraps to 0. The extra 0.01 keeps the samples off the step edges, where rounding
  // would decide.
  s.game.tick(0.1);  // t = 0.11: frame 1
  EXPECT_EQ(sp->sprite().source(), QRectF(16, 0, 16, 16));
  s.game.tick(0.3);  // t = 0.41: frame 4 wraps to 0
  EXPECT_EQ(sp->sprite().source(), QRectF(0, 0, 16, 16));
  // The clip starts at 0.25, but the first tick past that lands on 0.41, which is the time in the
  // message. This further tick must not log the request again.
  s.game.tick(0.1);
  int lazy = 0;
  for (const auto& e : DiagnosticLog::instance().entries())
    if (e.message.contains("TimelinePlayer(anim): sheet missing_sheet not warm at t=0.410 (clip "
                           "start 0.25); lazy-loading"))
      ++lazy;
  EXPECT_EQ(lazy, 1);
}

// A sheet that is not warm is requested once; the sprite shows from the first frame after the
// request completed on the event loop, and a request that failed is not made again.
TEST(SpriteClips, LazySheetShowsAfterItsWarmCompletes) {
  fxtest::onEventLoop([&] {
    fxtest::ensureEventLoop();
    // The store's state is static, so it is reset at both ends to keep this test and its
    // neighbours apart.
    FxTimelineStore::reset();
    DiagnosticLog::instance().clear();
    QImage img(32, 16, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    ImageCache::shared().put("fx/late_strip.png", img);
    SpriteStage s;
    s.play(s.left, R"({"id": "late", "duration": 3, "tracks": [{"clips": [
            {"type": "sprite", "sheet": "late_strip", "duration": 3},
            {"type": "sprite", "sheet": "never_there", "duration": 3}]}]})");
    s.game.tick(0.01);
    EXPECT_EQ(s.sprite(), nullptr);
    EXPECT_EQ(FxTimelineStore::warmingSheetNames(), (QStringList{"late_strip", "never_there"}));
    ASSERT_TRUE(fxtest::turnUntil([] { return FxTimelineStore::warmingSheetNames().isEmpty(); }));
    EXPECT_EQ(s.sprite(), nullptr);  // nothing drawn between frames
    s.game.tick(0.01);
    ASSERT_NE(s.sprite(), nullptr);
    s.game.tick(0.01);
    // The condition never holds, so the loop simply turns until the limit, which gives a repeated
    // request the chance to show up in the log.
    fxtest::turnUntil([] { return false; }, 5);
    s.game.tick(0.01);
    int requests = 0;
    for (const auto& e : DiagnosticLog::instance().entries())
      if (e.message.contains("sheet never_there not warm")) ++requests;
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(FxTimelineStore::warmingSheetNames().isEmpty());
    FxTimelineStore::reset();
  });
}

TEST(SpriteClips, CutLinesAndDissolveHidePixels) {
  QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::red);
  // Anchored at its bottom centre and placed at (10, 20), the sprite covers the whole 20 x 20
  // image, so image rows and sprite rows agree. Rows 14 and 16 lie on either side of the cut at
  // 15.
  DissolveSpriteComponent sp(Sprite(img), QSizeF(20, 20), Anchor(0.5, 1.0), 0);
  sp.setPosition({10, 20});
  sp.cutBelowY = 15;  // hide the lowest 5 rows
  QImage out(20, 20, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  {
    QPainter p(&out);
    sp.renderTree(p);
  }
  EXPECT_EQ(qAlpha(out.pixel(10, 14)), 255);
  EXPECT_EQ(qAlpha(out.pixel(10, 16)), 0);

  sp.cutBelowY.reset();
  sp.dissolveDir = DissolveDir::left;
  sp.dissolve = 0.5;
  // Wiped between the two renders, or the first picture would show through where the dissolve
  // hides pixels.
  out.fill(Qt::transparent);
  {
    QPainter p(&out);
    sp.renderTree(p);
  }
  EXPECT_EQ(qAlpha(out.pixel(1, 10)), 255);  // the left edge shows first
  EXPECT_EQ(qAlpha(out.pixel(18, 10)), 0);   // the right edge is still hidden
}

// A matrix-filtered sprite filters its cell into a spare buffer of the cell's size and gives the
// buffer back when it goes; the next sprite's cell shows none of the old pixels.
TEST(SpriteClips, FilteredCellsReuseSpareBuffersWithoutTheirOldPixels) {
  QImage sheet(16, 8, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::blue);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) sheet.setPixel(x, y, qRgb(255, 0, 0));
  // The identity matrix leaves colours as they are but still sends the sprite through the filtered
  // path.
  const ColorFilter filter = ColorFilter::matrix(ColorMatrix::identity());
  // The sprite is local to the call, so its buffer is back among the spares by the time the
  // picture is returned.
  auto draw = [&](QRectF cell) {
    QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    DissolveSpriteComponent sprite(Sprite(sheet, cell), QSizeF(8, 8), Anchor::topLeft, 0);
    sprite.paint().colorFilter = filter;
    QPainter painter(&target);
    sprite.render(painter);
    return target;
  };
  DissolveSpriteComponent::reserveFilteredCells(QSize(8, 8), 1);
  // Compared relative to this count, because other tests in the process may have left spares too.
  const int spares = DissolveSpriteComponent::spareFilteredCells();
  ASSERT_GE(spares, 1);
  const QImage red = draw(QRectF(0, 0, 8, 8));  // takes a spare, gives it back red
  EXPECT_EQ(DissolveSpriteComponent::spareFilteredCells(), spares);
  EXPECT_EQ(red.pixelColor(4, 4), QColor(Qt::red));
  const QImage blue = draw(QRectF(8, 0, 8, 8));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(blue.pixelColor(x, y), QColor(Qt::blue)) << x << "," << y;
}
