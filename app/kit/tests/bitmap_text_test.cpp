// BitmapText: fitting instead of wrapping, and the filter it recolours glyphs with.
#include "kit/bitmapfont/bitmap_text.h"

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

using visuals::BitmapFont;

void expectNear(const ColorMatrix& a, const ColorMatrix& b) {
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-3) << i;
}

BitmapFont font() {
  return BitmapFont(QImage(1024, 850, QImage::Format_ARGB32_Premultiplied));
}

TEST(BitmapTextTest, FitToWidthShrinksInsteadOfWrapping) {
  const BitmapFont f = font();
  const QString text(18, QChar('A'));
  const double natural = f.measureText(text, 0.2).width();
  ASSERT_GT(natural, 300);
  const auto r =
      BitmapText::resolve(f, {.text = text, .scale = 0.2, .maxWidth = 300.0, .fitToWidth = true});
  EXPECT_DOUBLE_EQ(r.scale, 0.2 * 300 / natural);
  EXPECT_FALSE(r.wrapWidth.has_value());
  EXPECT_NEAR(r.size.width(), 300, 1e-9);
  EXPECT_DOUBLE_EQ(r.size.height(), 170 * r.scale);
  // A text that fits keeps its scale; without fitting, maxWidth wraps.
  EXPECT_DOUBLE_EQ(
      BitmapText::resolve(f, {.text = "AB", .scale = 0.2, .maxWidth = 300.0, .fitToWidth = true})
          .scale,
      0.2);
  const auto wrapped = BitmapText::resolve(f, {.text = text, .scale = 0.2, .maxWidth = 300.0});
  EXPECT_EQ(wrapped.wrapWidth, 300.0);
  EXPECT_GT(wrapped.size.height(), 34);
}

TEST(BitmapTintTest, WhiteTextStaysWhiteColouredTextRotatesHue) {
  QImage gold(1, 1, QImage::Format_ARGB32_Premultiplied);
  gold.setPixelColor(0, 0, QColor(255, 255, 255));
  // White text on white art stays white instead of turning red.
  EXPECT_EQ(bitmapTextFilter(Qt::white).apply(gold).pixelColor(0, 0), QColor(255, 255, 255));
  gold.setPixelColor(0, 0, QColor::fromHsv(45, 255, 255));
  EXPECT_EQ(bitmapTextFilter(QColor(128, 128, 128)).apply(gold).pixelColor(0, 0).red(), 128);
  const ColorFilter blue = bitmapTextFilter(QColor::fromHsv(240, 200, 200));
  ASSERT_EQ(blue.kind(), ColorFilter::Kind::Matrix);
  expectNear(blue.colorMatrix(), ColorMatrix::hueRotation(240 - 45));
}

}  // namespace
}  // namespace grivvet::kit
