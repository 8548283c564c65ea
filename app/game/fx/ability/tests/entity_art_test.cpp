#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "engine/image_cache.h"
#include "fx/ability/entity_art.h"

namespace grivvet::fx::ability {
namespace {

// Art painted in n x n blocks of alternating colours over a w x h image (transparent margin of
// one block), so every aligned block is uniform and non-empty.
QImage paintedInBlocks(int w, int h, int n) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  for (int y = n; y + n <= h - n; y += n)
    for (int x = n; x + n <= std::min(w, h) - n; x += n) {
      const QRgb c = ((x / n + y / n) % 2) ? qRgba(200, 40, 40, 255) : qRgba(40, 200, 90, 255);
      for (int dy = 0; dy < n; ++dy)
        for (int dx = 0; dx < n; ++dx) img.setPixel(x + dx, y + dy, c);
    }
  return img;
}

// Breaks `count` aligned n-blocks of the art by changing one pixel inside each.
void spoilBlocks(QImage& img, int n, int count) {
  int spoiled = 0;
  for (int y = n; y + n <= img.height() - n && spoiled < count; y += n)
    for (int x = n; x + n <= img.height() - n && spoiled < count; x += n, ++spoiled)
      img.setPixel(x + n - 1, y + n - 1, qRgba(1, 2, 3, 255));
}

TEST(EntityArt, StripFramesAreSquaresAsTallAsTheImage) {
  EXPECT_EQ(stripFrameCount({512, 128}), 4);
  EXPECT_EQ(stripFrameCount({600, 128}), 4);
  EXPECT_EQ(stripFrameCount({100, 128}), 1);
  QImage strip(512, 128, QImage::Format_ARGB32);
  strip.fill(Qt::red);
  const SpriteAnimation anim = entityStripAnimation(strip);
  ASSERT_EQ(anim.frames().size(), 4u);
  EXPECT_TRUE(anim.loops());
  EXPECT_EQ(anim.frames()[2].sprite.source(), QRectF(256, 0, 128, 128));
  EXPECT_DOUBLE_EQ(anim.frames()[2].stepTime, 0.2);
}

TEST(EntityArt, MeasuresTheArtPixelOfPaintedBlocks) {
  struct Case {
    const char* name;
    int block;
    int spoiled;  // aligned blocks with one stray pixel
    int expected;
  };
  // A 120 x 120 frame painted in 3-blocks holds 38 x 38 = 1444 blocks: 14 stray blocks are
  // within 1 in 100, 40 are not, and 3-blocks are then read as single pixels.
  for (const Case& c :
       {Case{"4-blocks win over the 2-block test", 4, 0, 4}, Case{"clean 3-blocks", 3, 0, 3},
        Case{"3-blocks, 14 stray", 3, 14, 3}, Case{"3-blocks, 40 stray", 3, 40, 1},
        Case{"2-blocks", 2, 0, 2}, Case{"single pixels", 1, 0, 1}}) {
    SCOPED_TRACE(c.name);
    QImage img = paintedInBlocks(120, 120, c.block);
    spoilBlocks(img, c.block, c.spoiled);
    EXPECT_EQ(measureArtNow(img).artPixel, c.expected);
  }
}

TEST(EntityArt, MeasuresTheOpaqueHeightOfTheFirstFrameOnly) {
  QImage strip(256, 128, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  p.fillRect(QRect(40, 32, 40, 64), Qt::blue);    // first frame: rows 32..95
  p.fillRect(QRect(140, 0, 40, 128), Qt::green);  // second frame: ignored
  p.end();
  EXPECT_DOUBLE_EQ(measureArtNow(strip).artHeightFraction, 0.5);

  QImage empty(256, 128, QImage::Format_ARGB32);
  empty.fill(Qt::transparent);
  const ArtMeasure none = measureArtNow(empty);
  EXPECT_DOUBLE_EQ(none.artHeightFraction, 1.0);
  EXPECT_EQ(none.artPixel, 1);
  EXPECT_EQ(measureArtNow(QImage()).artPixel, 1);
}

TEST(EntityArt, SnapsToTheNearestWholeDevicePixelSize) {
  struct Case {
    int artPixel;
    double frame, desired, dpr, expected;
  };
  for (const Case& c :
       {Case{2, 128, 150, 1, 128}, Case{2, 128, 170, 1, 192}, Case{2, 128, 40, 1, 64},
        Case{2, 128, 900, 1, 256}, Case{1, 256, 60, 2, 64}, Case{1, 256, 40, 2, 128.0 / 3},
        Case{1, 256, 20, 2, 32}, Case{1, 256, 300, 2, 256},
        // Unusable inputs keep the wanted size.
        Case{0, 128, 77, 1, 77}, Case{2, 0, 77, 1, 77}, Case{2, 128, -5, 1, -5}}) {
    SCOPED_TRACE(testing::Message() << c.artPixel << " " << c.frame << " " << c.desired);
    EXPECT_NEAR(snapToIntegerScale(c.artPixel, c.frame, c.desired, c.dpr), c.expected, 1e-9);
  }
}

TEST(EntityArt, WantedSizeFollowsTheOwnerAndTheOpaqueHeight) {
  // Never measured: fraction 1.
  EXPECT_NEAR(entityWantedSide("raccoon_sentry_unmeasured", 200), 200 * 0.440234375, 1e-9);
  EXPECT_NEAR(entityWantedSide("type_a_drone", 200), 200 * 0.3215625, 1e-9);
  EXPECT_DOUBLE_EQ(entityWantedSide("proximity_mine", 230), 230);
}

TEST(EntityArt, LoadsOncePerIdAndMeasuresTheStrip) {
  // The loader reads the engine's image cache first.
  QImage strip = paintedInBlocks(128, 64, 4);
  const QImage wide = strip.copy(0, 0, 256, 64);  // two frames, the second transparent
  ImageCache::shared().put(QStringLiteral("entities/test_entity_art_a.png"), wide);
  auto first = loadEntityAnimation("test_entity_art_a");
  ASSERT_TRUE(first.isCompleted());
  ASSERT_TRUE(first.value());
  EXPECT_EQ(first.value()->frames().size(), 4u);
  EXPECT_EQ(artPixelOf("test_entity_art_a"), 4);
  EXPECT_LT(artHeightFractionOf("test_entity_art_a"), 1.0);
  // The same future object: a second request shares the animation.
  EXPECT_EQ(loadEntityAnimation("test_entity_art_a").value().get(), first.value().get());

  // A missing strip yields null, and stays null even once the image exists.
  auto missing = loadEntityAnimation("test_entity_art_missing");
  ASSERT_TRUE(missing.isCompleted());
  EXPECT_FALSE(missing.value());
  ImageCache::shared().put(QStringLiteral("entities/test_entity_art_missing.png"), wide);
  EXPECT_FALSE(loadEntityAnimation("test_entity_art_missing").value());
  EXPECT_EQ(artPixelOf("test_entity_art_missing"), 1);
}

}  // namespace
}  // namespace grivvet::fx::ability
