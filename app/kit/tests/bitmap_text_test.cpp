// BitmapText: fitting instead of wrapping, and the filter it recolours glyphs with.
#include "kit/bitmapfont/bitmap_text.h"

#include "canvas/cache_registry.h"
#include "grivvet/ui/basic.h"
#include "ui_test_support.h"

#include <QPainter>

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

// The glyphs of a text drawn from the whole atlas tinted at once, as texts once were.
class WholeAtlasText final : public ui::CustomPainter {
 public:
  WholeAtlasText(QString text, QImage tinted, double scale)
      : text_(std::move(text)), tinted_(std::move(tinted)), scale_(scale) {}
  void paint(QPainter& painter, QSizeF) override {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double s = scale_;
    BitmapFont::shared()->layoutText(
        text_, s, 0, std::nullopt, [&](const visuals::SpriteGlyph& g, QPointF pen) {
          painter.drawImage(QRectF(pen.x(), pen.y() + g.yOffset * s, g.width * s, g.height * s),
                            tinted_, QRectF(g.x, g.y, g.width, g.height));
        });
    painter.restore();
  }

 private:
  QString text_;
  QImage tinted_;
  double scale_;
};

// Coloured texts draw from the atlas tinted glyph by glyph as texts need them; what shows is
// pixel for pixel what the whole atlas tinted at once gives, whichever text of a colour came
// first.
TEST(BitmapTintTest, TextsInAColourMatchTheWholeAtlasTinted) {
  QImage atlas(1024, 850, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < atlas.height(); ++y)
    for (int x = 0; x < atlas.width(); ++x)
      atlas.setPixel(x, y,
                     qPremultiply(qRgba((x * 7) % 256, (y * 5) % 256, (x + y) % 256,
                                        (x * y) % 3 == 0 ? 0 : 90 + (x % 160))));
  const auto previous = BitmapFont::shared();
  BitmapFont::setShared(std::make_shared<BitmapFont>(atlas));
  const auto font = BitmapFont::shared();
  const QColor gold(0xFFFFD700), grey(0xFFB0B0B0), blue(0xFF3060F0);
  struct Case {
    QString text;
    QColor color;
    double scale;
  };
  // The second round's colours were tinted whole (a victory's warm-up) and then given back with
  // the battle: texts tint their glyphs again, the same.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) warmBitmapTextColours({gold, blue});
    for (const Case& c :
         {Case{"AB", gold, 0.2}, Case{"BA7!", gold, 0.31}, Case{"LEVEL UP!", grey, 0.4},
          Case{"Q?", blue, 0.17}, Case{"AB", blue, 0.5}}) {
      ui::testing::UiHarness shown(
          ui::Center(BitmapText::make({.text = c.text, .scale = c.scale, .color = c.color})),
          QSize(400, 120));
      ui::testing::UiHarness whole(
          ui::Center(ui::CustomPaint::make(
              {.painter = std::make_shared<WholeAtlasText>(
                   c.text, bitmapTextFilter(c.color).apply(font->image()), c.scale),
               .size = font->measureText(c.text, c.scale)})),
          QSize(400, 120));
      const QImage drawn = shown.pump().copy();
      QImage blank(drawn.size(), drawn.format());
      blank.fill(drawn.pixel(0, 0));
      ASSERT_NE(drawn, blank) << c.text.toStdString();
      EXPECT_EQ(drawn, whole.pump()) << c.text.toStdString();
    }
    EXPECT_GT(CacheRegistry::bytesOf("bitmap text tints"), 0u);
    CacheRegistry::release(CacheRegistry::Scope::battle);
    EXPECT_EQ(CacheRegistry::bytesOf("bitmap text tints"), 0u);
  }
  BitmapFont::setShared(previous);
}

// The outline beside a face: whole at small sizes; at title sizes it still grows with the text, but
// its share of the glyph's height falls.
TEST(BitmapOutlineTest, KeptWholeWhenSmallAndGrowingSlowerThanTheTextWhenLarge) {
  const double run = 22, height = 150;
  EXPECT_DOUBLE_EQ(bitmapOutlineKept(run, 0.1, height), run);
  EXPECT_DOUBLE_EQ(bitmapOutlineKept(run, 0.15, height), run);
  EXPECT_LT(bitmapOutlineKept(run, 1.0, height) * 1.0, 0.5 * run);
  EXPECT_DOUBLE_EQ(bitmapOutlineKept(0, 1.0, height), 0);
  EXPECT_DOUBLE_EQ(bitmapOutlineKept(run, 0, height), run);
  double lastWidth = 0, lastShare = 1;
  for (double scale = 0.05; scale <= 2.0; scale += 0.05) {
    const double width = bitmapOutlineKept(run, scale, height) * scale;
    const double share = width / (height * scale);
    EXPECT_GE(width, lastWidth - 1e-9) << scale;
    EXPECT_LE(share, lastShare + 1e-9) << scale;
    lastWidth = width;
    lastShare = share;
  }
}

// A glyph of a face between dark sides (22 atlas pixels each) in a dark atlas: at title scale only
// the inner part of each side is drawn, at a small scale all of it; the face stays in place.
TEST(BitmapOutlineTest, LargeTextsLeaveOutTheOuterPartOfTheSides) {
  QImage atlas(1024, 850, QImage::Format_ARGB32_Premultiplied);
  atlas.fill(QColor(40, 30, 10));
  const auto previous = BitmapFont::shared();
  BitmapFont::setShared(std::make_shared<BitmapFont>(atlas));
  const visuals::SpriteGlyph* a = BitmapFont::shared()->getGlyph(QChar('A'));
  ASSERT_NE(a, nullptr);
  QImage faced = atlas;
  {
    QPainter p(&faced);
    p.fillRect(QRectF(a->x + 22, a->y, a->width - 44, a->height), QColor(250, 220, 120));
  }
  BitmapFont::setShared(std::make_shared<BitmapFont>(faced));
  // Columns of the drawn text that hold anything (dark or face), and those of the face.
  auto columns = [](const QImage& img) {
    int any = 0, face = 0;
    for (int x = 0; x < img.width(); ++x) {
      bool dark = false, bright = false;
      for (int y = 0; y < img.height(); ++y) {
        const QColor c = img.pixelColor(x, y);
        if (c.alpha() == 0 || c == QColor(Qt::black)) continue;
        (c.value() > 100 ? bright : dark) = true;
      }
      any += dark || bright;
      face += bright;
    }
    return std::pair(any, face);
  };
  for (const double scale : {1.0, 0.12}) {
    ui::testing::UiHarness h(
        ui::ColoredBox(QColor(Qt::black),
                       ui::Align::make({.alignment = ui::Alignment::topLeft(),
                                        .child = BitmapText::make({.text = "A", .scale = scale})})),
        QSize(200, 200));
    const auto [any, face] = columns(h.pump());
    const double side = bitmapOutlineKept(22, scale, a->height) * scale;
    EXPECT_NEAR(face, (a->width - 44) * scale, 1.5) << scale;
    EXPECT_NEAR(any - face, 2 * side, 2.5) << scale;
  }
  EXPECT_LT(bitmapOutlineKept(22, 1.0, a->height), 11);
  BitmapFont::setShared(previous);
}

}  // namespace
}  // namespace grivvet::kit
