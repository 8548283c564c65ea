/*
 * Checks the pieces a particle field draws with: the hash and colour ramp, the field's zoom factor
 * and render gate, and the spark and bubble sprite helpers. Most tests build a small scene with
 * one field on a fighter, change the field's settings and read back what a renderer or sprite
 * helper makes of them. The sheet test uses the shared image cache, so it evicts its image before
 * and after.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "engine/image_cache.h"
#include "fx/fire_spark_sprites.h"
#include "fx/particles/bubble_sprites.h"
#include "fx/particles/particle_renderer.h"
#include "fx/particles/spark_sprites.h"
#include "fx/timeline/floor_burst.h"
#include "fx/timeline/particle_field.h"
#include "fx_test_support.h"

using namespace fxtest;

namespace {

// Draws nothing and counts its calls, which shows whether the field passed a paint on to its
// renderer.
struct CountingRenderer : ParticleRenderer {
  using ParticleRenderer::ParticleRenderer;
  int renders = 0;
  void render(QPainter&) override { ++renders; }
};

struct FieldScene {
  FakeHostGame game;
  FakeFighter* fighter;
  ParticleField* field;
  explicit FieldScene(std::vector<std::string> layers = {}, std::string timelineId = {}) {
    game.resize(QSizeF(400, 300));
    fighter = game.addNew<FakeFighter>(QPointF(200, 250), QSizeF(120, 160));
    auto f = std::make_unique<ParticleField>(fighter, "burst", true);
    // An empty list leaves the field's own default layers in place.
    if (!layers.empty()) f->layers = std::move(layers);
    f->timelineId = std::move(timelineId);
    field = game.add(std::move(f));
    field->setPriority(4);
    game.tick(0);
  }
};

// Ten rows of six cells, each with an opaque 9 x 9 block, so whichever cell a pick lands on has
// visible pixels.
QImage sparkSheet() {
  QImage img(6 * kSparkCellW, 10 * kSparkCellH, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 6; ++c)
      p.fillRect(QRect(c * kSparkCellW + 27, r * kSparkCellH + 28, 9, 9), Qt::white);
  return img;
}

}  // namespace

TEST(FloorBurstHash, MatchesTheIntegerMixAndWrapsIn32Bits) {
  struct Case {
    std::int64_t i, s;
    double expected;
  };
  // In the last case 2^33 + 7 keeps only 7 in its low 32 bits, so it must hash like the pair (7,
  // 3). The -5 covers a negative index.
  const Case cases[] = {{0, 0, 0.7305733400925004},  {1, 1, 0.38748338147898803},
                        {7, 3, 0.07276088433032539}, {123456, 21, 0.2959043559971068},
                        {-5, 9, 0.517356307348985},  {(1LL << 33) + 7, 3, 0.07276088433032539}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(floorBurstHash(c.i, c.s), c.expected) << c.i << "," << c.s;
  for (int i = 0; i < 2000; ++i) {
    const double h = floorBurstHash(i * 7919, i % 31);
    ASSERT_GE(h, 0.0);
    ASSERT_LE(h, 1.0);
  }
}

TEST(LerpPalette, RampEndsClampAndChannels) {
  // Three colours put the stops at 0, 0.5 and 1, so 0.5 hits the middle one exactly. In the
  // halfway case below, alpha FF halves to 127.5 and rounds up to 80.
  const std::vector<std::uint32_t> abc{0xFF000000u, 0xFF804020u, 0x00FFFFFFu};
  EXPECT_EQ(lerpPalette({}, 0.3), 0xFFFFFFFFu);
  EXPECT_EQ(lerpPalette({0x80112233u}, 0.9), 0x80112233u);
  EXPECT_EQ(lerpPalette(abc, 0.5), 0xFF804020u);
  EXPECT_EQ(lerpPalette(abc, 1.0), 0x00FFFFFFu);
  EXPECT_EQ(lerpPalette(abc, 1.2), 0x00FFFFFFu);
  EXPECT_EQ(lerpPalette(abc, -3), 0xFF000000u);
  // Halfway between two colours, alpha included.
  EXPECT_EQ(lerpPalette({0x00000000u, 0xFF204060u}, 0.5), 0x80102030u);
}

TEST(ParticleField, ZoomCompensationFollowsTheStageZoom) {
  FieldScene s;
  // The factor is 1 / zoom for a positive zoom; zero and negative zooms give 1, which avoids a
  // division by zero and a flipped sign.
  const std::pair<double, double> cases[] = {{1, 1}, {2, 0.5}, {0, 1}, {-1, 1}, {0.5, 2}};
  for (auto [zoom, comp] : cases) {
    s.game.zoom = zoom;
    EXPECT_DOUBLE_EQ(s.field->zoomComp(), comp) << zoom;
  }
  // A field without a source has no stage or width to ask, and must still answer with neutral
  // values.
  ParticleField detached(nullptr, "orbit", false);
  EXPECT_DOUBLE_EQ(detached.zoomComp(), 1);
  EXPECT_DOUBLE_EQ(detached.sourceWidth(), 0);
}

TEST(ParticleField, RendersOnlyWithAPositiveCountAndExposesItsSettings) {
  FieldScene s;
  auto r = std::make_unique<CountingRenderer>(s.field);
  // The plain pointer is taken before ownership moves to the field, and is used to read the
  // counter afterwards.
  auto* renderer = r.get();
  s.field->setRenderer(std::move(r));
  s.field->value = 1.5;
  s.field->loopSeconds = 2;
  s.field->localTime = 0.25;
  QImage frame(400, 300, QImage::Format_ARGB32_Premultiplied);
  // Counts of 0 and -3 must skip the renderer, so three paints give a single render.
  for (int count : {0, -3, 9}) {
    s.field->count = count;
    QPainter p(&frame);
    s.game.paint(p);
  }
  EXPECT_EQ(renderer->renders, 1);
  EXPECT_DOUBLE_EQ(renderer->radius(), 1.5);
  EXPECT_DOUBLE_EQ(renderer->loopSeconds(), 2);
  EXPECT_DOUBLE_EQ(renderer->localTime(), 0.25);
  EXPECT_EQ(renderer->colors(), std::vector<std::uint32_t>{0xFFFFFFFFu});
  EXPECT_DOUBLE_EQ(s.field->sourceWidth(), 120);
}

TEST(SparkSprites, FlagsFromLayersModeAndTimeline) {
  FieldScene plain;
  SparkSprites a(plain.field);
  EXPECT_FALSE(a.useSprites);
  EXPECT_FALSE(a.useTrail);
  EXPECT_FALSE(a.cutIn);
  EXPECT_FALSE(a.tint);

  // The fireModel layer turns on both sprites and trail, while fireSparkTrail below turns on the
  // trail alone. Both timeline ids used here count as cut-ins.
  FieldScene fire({"fireModel"}, "cutin_blaze");
  fire.field->palette.spark = 0xFFFF8800u;
  SparkSprites b(fire.field);
  EXPECT_TRUE(b.useSprites);
  EXPECT_TRUE(b.useTrail);
  EXPECT_FALSE(b.fireConverge);  // mode is "burst"
  EXPECT_TRUE(b.cutIn);
  ASSERT_TRUE(b.tint);
  fire.field->palette.name = "fire";
  EXPECT_FALSE(SparkSprites(fire.field).tint);  // fire's own sparks keep their colours

  FieldScene trail({"fireSparkTrail"}, "combo_beam_x");
  SparkSprites c(trail.field);
  EXPECT_FALSE(c.useSprites);
  EXPECT_TRUE(c.useTrail);
  EXPECT_TRUE(c.cutIn);
}

TEST(SparkSprites, PaletteDropsNearWhiteUnlessNothingRemains) {
  FieldScene s;
  s.field->colors = {0xFFFFFFFFu};
  EXPECT_EQ(SparkSprites(s.field).pal(), std::vector<std::uint32_t>{0xFFFFFFFFu});
  // White is dropped because other colours remain. 0x80F0F0EF is just dark enough to stay, and
  // keeps its alpha.
  s.field->colors = {0xFFFFFFFFu, 0xFFFF8A2Bu, 0x80F0F0EFu};
  EXPECT_EQ(SparkSprites(s.field).pal(), (std::vector<std::uint32_t>{0xFFFF8A2Bu, 0x80F0F0EFu}));
}

TEST(SparkSprites, PicksAreStablePerIndexAndNeverTakeARowsLastFrame) {
  FieldScene s;
  SparkSprites sprites(s.field);
  // Held as a copy, so the 3000 picks that follow can't alter what the final lines compare with.
  const SparkPick first = sprites.pick(42);
  for (int i = 0; i < 3000; ++i) {
    const SparkPick& p = sprites.pick(i);
    ASSERT_GE(p.row, 0);
    ASSERT_LT(p.row, 10);
    ASSERT_GE(p.col, 0);
    // The bound leaves out the last frame: a row of 6 frames would allow columns 0 to 4.
    ASSERT_LT(p.col, kFireSparkRowFrames[std::size_t(p.row)] - 1) << "row " << p.row;
    ASSERT_GE(p.spin, -3.2);
    ASSERT_LE(p.spin, 3.2);
  }
  const SparkPick& again = sprites.pick(42);
  EXPECT_EQ(again.row, first.row);
  EXPECT_EQ(again.col, first.col);
  EXPECT_DOUBLE_EQ(again.angle, first.angle);
  EXPECT_DOUBLE_EQ(again.spin, first.spin);
}

TEST(SparkSprites, DrawsOnlyOnceTheSheetIsCached) {
  // The cache is shared by the process, so a sheet left there by another test would spoil the
  // uncached half.
  ImageCache::shared().evict("fx/fire_spark_sheet.png");
  FieldScene s;
  SparkSprites sprites(s.field);
  sprites.onLoad();
  QImage frame(400, 300, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&frame);
    sprites.draw(p, 1, 0xFFFF0000u, 0, -40, 8, 1);
  }
  // The layer is looked up by 4, the priority the scene gave its field.
  EXPECT_EQ(particleLayerOf(&s.game, 4)->queuedForDraw(), 0);

  // Caching the sheet is not enough by itself; onLoad has to run again for the sprites to pick it
  // up.
  ImageCache::shared().put("fx/fire_spark_sheet.png", sparkSheet());
  sprites.onLoad();
  // Warm the sheet analysis, then queue two sparks (one fully transparent, which is dropped).
  sparkArtOf(sprites.sheet);
  {
    QPainter p(&frame);
    sprites.draw(p, 1, 0xFFFF0000u, 0, -40, 8, 1);
    sprites.draw(p, 2, 0xFFFF0000u, 10, -40, 8, 0);
    sprites.draw(p, 3, 0xFFFF0000u, 10, -40, 8, 1, true);
  }
  // Queued sparks count for drawing only after the layer swaps its queues in an update. Of the
  // three draws, the one with alpha 0 is missing, which leaves 2.
  s.game.tick(1.0 / 60);
  EXPECT_EQ(particleLayerOf(&s.game, 4)->queuedForDraw(), 2);
  ImageCache::shared().evict("fx/fire_spark_sheet.png");
}

TEST(BubbleSprites, RowsAndColumnsOfTheBubbleSet) {
  // With a third argument of 0, index 3 at time 0 shows idle column 1; here 0.6 and above replace
  // that with columns 4 and 5.
  EXPECT_EQ(bubbleColumn(3, 0.0, 0.9), 5);
  EXPECT_EQ(bubbleColumn(3, 0.0, 0.8), 5);
  EXPECT_EQ(bubbleColumn(3, 0.0, 0.6), 4);
  // Idle frames cycle at 10 per second, each index with its own phase, never negative.
  EXPECT_EQ(bubbleColumn(0, 0.0, 0), 0);
  // 0.25 s at 10 frames per second is 2.5, cut down to frame 2.
  EXPECT_EQ(bubbleColumn(0, 0.25, 0), 2);
  EXPECT_EQ(bubbleColumn(3, 0.0, 0), 1);
  EXPECT_EQ(bubbleColumn(5, 0.1, 0), 0);
  // g = 7i + round(size / 4); row = [3, 0, 1, 2][g mod 4].
  EXPECT_EQ(bubbleRow(0, 0), 3);
  EXPECT_EQ(bubbleRow(0, 4), 0);
  EXPECT_EQ(bubbleRow(1, 0), 2);
  // Here g is -7, whose remainder in C++ is -3 and no valid index. The modulo must wrap to 1,
  // which gives row 0.
  EXPECT_EQ(bubbleRow(-1, 0), 0);

  FieldScene off;
  EXPECT_FALSE(BubbleSprites(off.field).enabled);
  FieldScene on({"bubbleSprites"});
  EXPECT_TRUE(BubbleSprites(on.field).enabled);
}
