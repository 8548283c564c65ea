#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRgba64>

#include <random>

#include "canvas/colour_block.h"
#include "canvas_test_util.h"

using namespace grivvet;

// Blocks of every width up to past two eight-pixel turns and of one to five rows (odd and even
// counts of row pairs), in colours clear, faint, half, nearly and fully opaque, over pixels of
// every alpha: the same image as the painter's fillRect gives, the pixels around each block
// untouched.
TEST(ColourBlock, FillsAsThePaintersFillRect) {
  std::mt19937 rng(21);
  for (int alpha : {0, 1, 77, 128, 254, 255})
    for (int width = 1; width <= 19; ++width)
      for (int height = 1; height <= 5; ++height) {
        SCOPED_TRACE(testing::Message()
                     << "alpha " << alpha << " block " << width << "x" << height);
        const QImage start = test::noise(QSize(24, 8), rng);
        const QColor colour(int(rng() % 256), int(rng() % 256), int(rng() % 256), alpha);
        const QRect block(2, 1, width, height);
        QImage want = start;
        {
          QPainter painter(&want);
          painter.fillRect(block, colour);
        }
        QImage got = start;
        fillColourBlock(got.bits(), got.bytesPerLine(), block.left(), block.top(), width, height,
                        qPremultiply(colour.rgba64()).toArgb32());
        EXPECT_EQ(got, want);
      }
}
