// The lit bounds of atlas cells against a plain scan of their texels.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include "canvas/lit_bounds.h"

namespace grivvet {
namespace {

TEST(LitBounds, BoundTheCellsTexelsThatAreNotClear) {
  QImage atlas(32, 16, QImage::Format_ARGB32_Premultiplied);
  atlas.fill(Qt::transparent);
  atlas.setPixel(3, 2, 0x01000000u);  // barely lit still counts
  atlas.setPixel(6, 5, 0xff102030u);
  atlas.setPixel(20, 9, 0x80404040u);
  struct Case {
    QRect cell, lit;
  } const cases[] = {
      {QRect(0, 0, 16, 16), QRect(QPoint(3, 2), QPoint(6, 5))},
      {QRect(4, 0, 12, 16), QRect(6, 5, 1, 1)},    // cut at the cell's edge
      {QRect(16, 0, 16, 16), QRect(20, 9, 1, 1)},  // a cell right of the first
      {QRect(8, 0, 8, 16), QRect()},               // all clear
  };
  for (const Case& c : cases) EXPECT_EQ(litBounds(atlas, c.cell), c.lit) << c.cell.x();
  // Kept per image: a texel lit later gives the new image (a new cache key) its own bounds.
  atlas.setPixel(10, 12, 0xffffffffu);
  EXPECT_EQ(litBounds(atlas, QRect(8, 0, 8, 16)), QRect(10, 12, 1, 1));
}

}  // namespace
}  // namespace grivvet
