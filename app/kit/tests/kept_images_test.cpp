/*
 * Checks an image cache limited by bytes and keyed here by int: keeping a key again replaces its
 * image and its share of the byte count, and going past the limit drops the least recently used
 * images, where reading a key with use() counts as a use.
 */
#include "kit/widgets/kept_images.h"

#include <gtest/gtest.h>

#include <functional>

namespace grivvet::kit {
namespace {

using Kept = KeptImages<int, std::hash<int>>;

QImage imageOf(int side) {
  QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
  img.fill(0xff336699u);
  return img;
}

TEST(KeptImages, KeepingAKeyAgainCountsOnlyItsNewImage) {
  Kept kept(1 << 20);
  kept.keep(1, imageOf(64));
  kept.keep(1, imageOf(32));
  EXPECT_EQ(kept.count(), 1);
  EXPECT_EQ(kept.bytes(), std::size_t(imageOf(32).sizeInBytes()));
  EXPECT_EQ(kept.use(1).width(), 32);
}

TEST(KeptImages, TheLeastRecentlyUsedGoFirstPastTheLimit) {
  const std::size_t one = std::size_t(imageOf(16).sizeInBytes());
  Kept kept(3 * one);
  kept.keep(1, imageOf(16));
  kept.keep(2, imageOf(16));
  kept.keep(3, imageOf(16));
  // Key 2 is now the least recently used, so the fourth image drops it.
  kept.use(1);
  kept.keep(4, imageOf(16));
  EXPECT_TRUE(kept.use(2).isNull());
  EXPECT_FALSE(kept.use(1).isNull());
  EXPECT_EQ(kept.bytes(), 3 * one);
  // Kept again under the limit, a key never pushes the others out.
  for (int i = 0; i < 10; ++i) kept.keep(4, imageOf(16));
  EXPECT_EQ(kept.count(), 3);
}

}  // namespace
}  // namespace grivvet::kit
