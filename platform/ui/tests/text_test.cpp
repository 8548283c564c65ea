// Text layout (wrapping, max lines with ellipsis, line height, alignment), fonts and formats.

#include "grivvet/ui/basic.h"
#include "ui_test_support.h"

#include <QFontInfo>
#include <QPainter>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace grivvet::ui {
namespace {

using testing::UiHarness;

const TextStyle kPixel{.fontFamily = QString(Fonts::kPixelFamily), .fontSize = 8.0};

TEST(Text, PixelFontLoadsAndMissingFileFallsBack) {
  EXPECT_FALSE(Fonts::loadPixelFont("/nonexistent/font.ttf"));
  if (!Fonts::pixelFontLoaded()) GTEST_SKIP() << "pixel font not fetched in this build tree";
  // The pixel font is monospaced 8 px per glyph at size 8.
  Paragraph p;
  p.setText("ABCD", kPixel);
  p.layout(0, kInfinity);
  EXPECT_NEAR(p.size().width(), 32, 0.1);
}

TEST(Text, WrapsMaxLinesEllipsisAndLineHeight) {
  Paragraph p;
  TextStyle s = kPixel;
  s.height = 1.5;
  p.setText("one two three four five six seven", s);
  p.layout(0, 80);
  EXPECT_GT(p.lineCount(), 2);
  EXPECT_DOUBLE_EQ(p.size().height(), p.lineCount() * 12.0);
  p.setMaxLines(2);
  p.setOverflow(TextOverflow::Ellipsis);
  p.layout(0, 80);
  EXPECT_EQ(p.lineCount(), 2);
  EXPECT_TRUE(p.didExceedMaxLines());
  EXPECT_DOUBLE_EQ(p.size().height(), 24);
  EXPECT_LE(p.size().width(), 80);
}

// A layout that wrapped nothing gives the natural width without shaping the text again; it must
// be the width the unwrapped text measures, whatever the layout saw first.
TEST(Text, NaturalWidthIsTheUnwrappedWidthWhicheverIsAskedFirst) {
  struct Case {
    const char* text;
    TextStyle style;
    double maxWidth;
  };
  TextStyle spaced = kPixel;
  spaced.letterSpacing = 1.5;
  const TextStyle plain{.fontSize = 13.0};
  const Case cases[] = {
      {"GOLD 1500", kPixel, kInfinity},
      {"trailing spaces   ", kPixel, 1000},
      {"   leading", plain, 1000},
      {"two\nlines of text", kPixel, 1000},
      {"ends in a break\n", plain, 1000},
      {"", kPixel, 1000},
      {"spaced out", spaced, 1000},
      {"wraps into several lines here", kPixel, 60},
      {"Caf\u00e9 \u2192 \u263a mixed", plain, 1000},
  };
  for (const Case& c : cases) {
    Paragraph measured, laidOut;
    measured.setText(QString::fromUtf8(c.text), c.style);
    laidOut.setText(QString::fromUtf8(c.text), c.style);
    const double natural = measured.maxIntrinsicWidth();
    laidOut.layout(0, c.maxWidth);
    EXPECT_EQ(laidOut.maxIntrinsicWidth(), natural) << c.text;
    if (std::isfinite(c.maxWidth) && natural <= c.maxWidth) {
      EXPECT_EQ(laidOut.size().width(), natural) << c.text;
    }
  }
}

TEST(Text, FadeOverflowFadesTheEndOfASingleLine) {
  UiHarness h(Align::make(
      {.alignment = Alignment::topLeft(),
       .child = SizedBox::make(
           {.width = 100,
            .child = Text::make({.text = "WWWWWWWWWWWWWWWWWWWW",
                                 .style = {.fontSize = 20.0, .color = QColor(Qt::black)},
                                 .maxLines = 1,
                                 .overflow = TextOverflow::Fade,
                                 .softWrap = false})})}));
  const QImage& img = h.pump();
  // Strong ink at the start, nearly none at the right end.
  auto inkInColumn = [&](int x) {
    int best = 0;
    for (int y = 0; y < 30; ++y) best = std::max(best, img.pixelColor(x, y).alpha());
    return best;
  };
  int early = 0;
  for (int x = 0; x < 30; ++x) early = std::max(early, inkInColumn(x));
  EXPECT_GT(early, 200);
  EXPECT_LT(inkInColumn(99), 40);
}

TEST(Text, BlurredShadowFollowsTextPlaceColourAndScaleOfAReusedParagraph) {
  // One paragraph painted again and again keeps its blurred shadow: every change must show as a
  // fresh paragraph paints it.
  auto style = [](QColor shadow) {
    TextStyle s{.fontSize = 14.0, .color = QColor(Qt::white)};
    s.shadows = std::vector<TextShadow>{{.color = shadow, .offset = {1, 2}, .blurRadius = 3}};
    return s;
  };
  auto paint = [](const Paragraph& p, QPointF at, double scale) {
    QImage img(120, 50, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    painter.scale(scale, scale);
    p.paint(painter, at);
    return img;
  };
  struct Step {
    const char* name;
    QString text;
    QColor shadow;
    QPointF at;
    double scale;
  };
  const Step steps[] = {
      {"first", "HP 10", Qt::black, {4, 4}, 1},     {"same again", "HP 10", Qt::black, {4, 4}, 1},
      {"new text", "HP 9", Qt::black, {4, 4}, 1},   {"moved", "HP 9", Qt::black, {4.5, 6}, 1},
      {"new colour", "HP 9", Qt::red, {4.5, 6}, 1}, {"new scale", "HP 9", Qt::red, {4.5, 6}, 1.5},
  };
  Paragraph reused;
  for (const Step& step : steps) {
    reused.setText(step.text, style(step.shadow));
    reused.layout(0, kInfinity);
    Paragraph fresh;
    fresh.setText(step.text, style(step.shadow));
    fresh.layout(0, kInfinity);
    // Each painted twice, as the reused one keeps its shadow from its second paint. Qt's glyph
    // outlines shift by a hair with what it drew last, so the shadows may differ by a level or
    // two; a shadow left from before the change is off by far more.
    paint(fresh, step.at, step.scale);
    paint(reused, step.at, step.scale);
    const QImage a = paint(reused, step.at, step.scale), b = paint(fresh, step.at, step.scale);
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        for (int shift : {0, 8, 16, 24})
          worst = std::max(worst, std::abs(int((a.pixel(x, y) >> shift) & 0xFF) -
                                           int((b.pixel(x, y) >> shift) & 0xFF)));
    EXPECT_LE(worst, 2) << step.name;
  }
}

TEST(Text, ShortTextTakesItsWidthAndCentresInsideTheMinimum) {
  GlobalKey k;
  UiHarness h(Center(
      SizedBox::make({.child = Text::make({.text = "HI", .style = kPixel}), .key = Key(k)})));
  const QRectF r = h.rectOf(k);
  EXPECT_GT(r.width(), 0);
  EXPECT_LT(r.width(), 40);
  EXPECT_NEAR(r.center().x(), 200, 0.01);
}

TEST(Text, FallbackFamiliesCoverSymbolsAndEmoji) {
  Paragraph p;
  p.setText(QString::fromUtf8("\u25B6\u2713\u2022\U0001F389"), kPixel);
  p.layout(0, kInfinity);
  EXPECT_GT(p.size().width(), 16);
  EXPECT_TRUE(Fonts::fallbackFamilies().contains("DejaVu Sans"));
}

TEST(Text, DatesAreFormattedWithoutTimeZoneConversion) {
  const QDateTime utc(QDate(2025, 3, 5), QTime(15, 7), QTimeZone::utc());
  EXPECT_EQ(formatDate(utc), "Mar 5, 2025");
  EXPECT_EQ(formatTime(utc), "3:07 PM");
  EXPECT_EQ(formatTime(QDateTime(QDate(2025, 1, 1), QTime(0, 5), QTimeZone::utc())), "12:05 AM");
  EXPECT_EQ(formatOneDecimal(66.666), "66.7");
}

}  // namespace
}  // namespace grivvet::ui
