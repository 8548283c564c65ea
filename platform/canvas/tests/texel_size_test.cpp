// Scaled-up pixel art back at one pixel a texel: the factor found is the one the art was scaled
// by, only when every aligned block is one colour, and the small image scaled up again without
// smoothing gives back every pixel.

#include "canvas/texel_size.h"

#include <gtest/gtest.h>

#include <QImage>

#include <random>

namespace grivvet {
namespace {

QImage art(QSize size, int colours = 5) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  std::mt19937 rng(11);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      image.setPixel(x, y, rng() % colours == 0 ? 0u : qPremultiply(0xFF102030 + rng() % colours));
  return image;
}

QImage scaledUp(const QImage& image, int kx, int ky) {
  return image.scaled(image.width() * kx, image.height() * ky, Qt::IgnoreAspectRatio,
                      Qt::FastTransformation);
}

TEST(TexelSizeTest, FindsTheWholeFactorOfAlignedOneColourBlocks) {
  const QImage texels = art(QSize(12, 10));
  QImage speck = scaledUp(texels, 8, 8);
  speck.setPixel(17, 3, 0xFFFFFFFF);  // one pixel inside an 8 x 8 block
  QImage shifted(QSize(12 * 4 + 1, 10 * 4), QImage::Format_ARGB32_Premultiplied);
  shifted.fill(Qt::transparent);
  const QImage byFour = scaledUp(texels, 4, 4);
  for (int y = 0; y < 40; ++y)  // blocks a pixel off the left edge
    for (int x = 0; x < 48; ++x) shifted.setPixel(x + 1, y, byFour.pixel(x, y));
  const struct {
    const char* name;
    QImage image;
    int factor;
  } cases[] = {
      {"scaled by 8", scaledUp(texels, 8, 8), 8},
      {"scaled by 4 across, 2 down", scaledUp(texels, 4, 2), 2},
      {"scaled by 3", scaledUp(texels, 3, 3), 3},
      {"one pixel off in a block", speck, 1},
      {"blocks not aligned to the corner", shifted, 1},
      {"not scaled", texels, 1},
      {"one colour", QImage(QSize(64, 48), QImage::Format_ARGB32_Premultiplied), 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image = c.image;
    if (std::string_view(c.name) == "one colour") image.fill(0xFF335577);
    EXPECT_EQ(texelFactor(image), c.factor);
    const QImage small = atTexelSize(image);
    EXPECT_EQ(small.size(), image.size() / c.factor);
    EXPECT_EQ(scaledUp(small, c.factor, c.factor), image);
  }
  EXPECT_EQ(texelFactor(QImage()), 1);
}

}  // namespace
}  // namespace grivvet
