// The display font: glyph table, measuring and wrapping, the tint filter, the scene component.
#include "visuals/bitmap_font.h"
#include "visuals/bitmap_text_component.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace grivvet::visuals {
namespace {

void expectNear(const ColorMatrix& a, const ColorMatrix& b) {
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-3) << i;
}

BitmapFont font() {
  return BitmapFont(QImage(1024, 850, QImage::Format_ARGB32_Premultiplied));
}

TEST(BitmapFontTest, GlyphTable) {
  const BitmapFont f = font();
  const SpriteGlyph* a = f.getGlyph('A');
  ASSERT_TRUE(a);
  EXPECT_EQ(a->x, 11);
  EXPECT_EQ(a->width, 109);
  EXPECT_EQ(f.getGlyph('a'), a);
  const SpriteGlyph* minus = f.getGlyph('-');
  ASSERT_TRUE(minus);
  EXPECT_EQ(minus->y, 740);
  EXPECT_EQ(minus->yOffset, 60);
  EXPECT_EQ(f.getGlyph('1')->x, 409);
  // The full stop sits on the baseline of its row, like the '!' beside it.
  const SpriteGlyph* stop = f.getGlyph('.');
  const SpriteGlyph* bang = f.getGlyph('!');
  ASSERT_TRUE(stop && bang);
  EXPECT_EQ(stop->y + stop->height, bang->y + bang->height);
  EXPECT_EQ(stop->yOffset + stop->height, bang->yOffset + bang->height);
  EXPECT_LE(bang->x + bang->width, stop->x);
  EXPECT_LT(stop->x + stop->width, f.getGlyph('?')->x);
  for (QChar c : {QChar(','), QChar(':'), QChar(' ')}) EXPECT_EQ(f.getGlyph(c), nullptr);
}

TEST(BitmapFontTest, Measuring) {
  const BitmapFont f = font();
  struct Case {
    const char* text;
    double width, height;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"A", 126, 170},
      {"a", 126, 170},
      {"A B", 109 + 68 + 109 + 17, 170},
      {"A  B", 109 + 68 + 68 + 109 + 17, 170},
      {"A ", 109 + 68 + 68 + 17, 170},
      {" A", 68 + 109 + 17, 170},
      {"A.B", 109 + 44 + 109 + 17, 170},
      {"A,B", 109 + 109 + 17, 170},
      {"A\n\nB", 126, 510},
  };
  for (const Case& c : cases) {
    const QSizeF s = f.measureText(QString::fromUtf8(c.text), 1);
    EXPECT_DOUBLE_EQ(s.width(), c.width) << c.text;
    EXPECT_DOUBLE_EQ(s.height(), c.height) << c.text;
  }
  // Scale and letter spacing: advances of (w + ls) × s, spaces of (68 + ls) × s.
  const QSizeF s = f.measureText(QStringLiteral("A B"), 0.5, -20);
  EXPECT_DOUBLE_EQ(s.width(), (89 + 48 + 89) * 0.5 + 8.5);
  EXPECT_DOUBLE_EQ(s.height(), 85);
}

TEST(BitmapFontTest, WrappingMovesWordsThenBreaksLongWords) {
  const BitmapFont f = font();
  // A wrapping width smaller than one glyph: one glyph per line, the first never moved.
  QSizeF s = f.measureText(QStringLiteral("ABC"), 1, 0, 50);
  EXPECT_DOUBLE_EQ(s.height(), 510);
  EXPECT_DOUBLE_EQ(s.width(), 126);
  // Words move to the next line as a whole when they fit there.
  s = f.measureText(QStringLiteral("AB AB"), 1, 0, 300);
  EXPECT_DOUBLE_EQ(s.height(), 340);
  std::vector<QPointF> pens;
  f.layoutText(QStringLiteral("AB AB"), 1, 0, 300,
               [&](const SpriteGlyph&, QPointF p) { pens.push_back(p); });
  const std::vector<QPointF> expected = {{0, 0}, {109, 0}, {0, 170}, {109, 170}};
  EXPECT_EQ(pens, expected);
  // Infinite width is no wrapping.
  EXPECT_DOUBLE_EQ(
      f.measureText(QStringLiteral("AB AB"), 1, 0, std::numeric_limits<double>::infinity())
          .height(),
      170);
}

TEST(BitmapTintTest, FilterRules) {
  // White multiplies (art unchanged).
  const ColorFilter white = bitmapTintFilter(Qt::white);
  EXPECT_EQ(white.kind(), ColorFilter::Kind::Mode);
  EXPECT_EQ(white.blendMode(), BlendMode::Modulate);
  // Pure red: hues turned by −45°, only the red row kept.
  const ColorFilter red = bitmapTintFilter(Qt::red);
  ASSERT_EQ(red.kind(), ColorFilter::Kind::Matrix);
  EXPECT_EQ(red.colorMatrix(), ColorMatrix::hueRotation(-45).scaledRows(1, 0, 0));
  // A custom source hue.
  const QColor sky = QColor::fromHsv(200, 255, 255);
  expectNear(bitmapTintFilter(sky, 183).colorMatrix(),
             ColorMatrix::hueRotation(200 - 183).scaledRows(sky.redF(), sky.greenF(), sky.blueF()));
}

TEST(BitmapTextComponentTest, SizeFollowsMeasuringDrawingUsesItsOwnAdvances) {
  QImage atlas(1024, 850, QImage::Format_ARGB32_Premultiplied);
  atlas.fill(Qt::white);
  BitmapFont::setShared(std::make_shared<BitmapFont>(atlas));
  BitmapTextComponent c(QStringLiteral("AB"), 1);
  EXPECT_EQ(c.size(), QSizeF(235, 170));
  c.setScaleFactor(0.5);
  EXPECT_EQ(c.size(), QSizeF(117.5, 85));
  c.setScaleFactor(1);
  QImage out(300, 200, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  {
    QPainter p(&out);
    c.render(p);
  }
  EXPECT_GT(qAlpha(out.pixel(108, 100)), 0);
  EXPECT_EQ(qAlpha(out.pixel(109, 100)), 0);  // one atlas pixel between letters
  EXPECT_GT(qAlpha(out.pixel(110, 100)), 0);
  EXPECT_GT(qAlpha(out.pixel(218, 100)), 0);
  EXPECT_EQ(qAlpha(out.pixel(219, 100)), 0);  // drawn extent 219
  BitmapFont::setShared(nullptr);
  c.setText(QStringLiteral("ABC"));
  EXPECT_EQ(c.size(), QSizeF(0, 0));
}

}  // namespace
}  // namespace grivvet::visuals
