// Text layout (wrapping, max lines with ellipsis, line height, alignment), fonts and formats.

#include "grivvet/ui/basic.h"
#include "ui_test_support.h"

#include <QFontInfo>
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
