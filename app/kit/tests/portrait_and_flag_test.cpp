// Portrait crops and pixel flags.
#include "kit/utils/portrait_config.h"
#include "kit/widgets/pixel_flag.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

TEST(PortraitConfigTest, TableAndCrop) {
  EXPECT_EQ(portraitConfigFor("bat"), (PortraitConfig{{-0.008, 0.219}, 2.56}));
  EXPECT_EQ(portraitConfigFor("wolf").scale, 1.28);
  EXPECT_EQ(portraitConfigFor("dragon"), PortraitConfig{});
  EXPECT_EQ(portraitConfigFor("Bear"), PortraitConfig{});  // names are the lower-case species names
  // The identity crop fills the square.
  EXPECT_EQ(portraitImageRect(PortraitConfig{}, 100), QRectF(0, 0, 100, 100));
  // The image point (0.5 + dx, 0.5 + dy) of its side lands in the middle.
  const PortraitConfig badger = portraitConfigFor("badger");
  const QRectF r = portraitImageRect(badger, 84);
  EXPECT_NEAR(r.width(), 1.55 * 84, 1e-9);
  EXPECT_NEAR(r.left() + (0.5 + 0.16) * r.width(), 42, 1e-9);
  EXPECT_NEAR(r.top() + (0.5 - 0.155) * r.height(), 42, 1e-9);
}

QImage flag(const QString& code, double width = 40) {
  const QSizeF size(width, 0.7 * width);
  QImage img(size.toSize(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  paintPixelFlag(p, size, code);
  return img;
}

TEST(PixelFlagTest, LookupCaseAndUnknownCodes) {
  EXPECT_EQ(flag("de"), flag("DE"));
  EXPECT_TRUE(hasPixelFlag("jp"));
  const QImage grey = flag("??");
  for (const char* code : {"", " DE", "XX", "DEU"}) EXPECT_EQ(flag(code), grey) << code;
  EXPECT_NE(flag("DE"), grey);
  // The grey flag's second stripe is light, its first dark.
  EXPECT_EQ(grey.pixelColor(20, 3), QColor(0xFF888888));
  EXPECT_EQ(grey.pixelColor(20, 8), QColor(0xFFCCCCCC));
}

TEST(PixelFlagTest, FrameAndSizes) {
  for (const char* code : {"JP", "??", "NO"}) {
    const QImage img = flag(code);
    // The outermost pixel belongs to the frame on every flag.
    const QColor edge = img.pixelColor(20, 0);
    EXPECT_NEAR(edge.red(), 0x1B, 2) << code;
    EXPECT_NEAR(edge.green(), 0x11, 2) << code;
    EXPECT_GT(edge.alpha(), 0) << code;
  }
  EXPECT_EQ(flag("DE").pixelColor(20, 3), QColor(Qt::black));
  EXPECT_EQ(flag("DE").pixelColor(20, 24), QColor(0xFFFFCC00));
}

TEST(PixelFlagTest, NorwayCrossSitsInsideTheWhiteOne) {
  const QImage no = flag("NO", 100);                     // 100 × 70
  EXPECT_EQ(no.pixelColor(80, 22), QColor(Qt::white));   // 0.3h … 0.4h: white
  EXPECT_EQ(no.pixelColor(80, 35), QColor(0xFF002868));  // middle: blue
  EXPECT_EQ(no.pixelColor(80, 46), QColor(Qt::white));   // 0.6h … 0.7h: white
  EXPECT_EQ(no.pixelColor(28, 10), QColor(Qt::white));   // 0.27w … 0.30w
  EXPECT_EQ(no.pixelColor(33, 10), QColor(0xFF002868));  // 0.30w … 0.36w
  EXPECT_EQ(no.pixelColor(80, 10), QColor(0xFFEF2B2D));
}

}  // namespace
}  // namespace grivvet::kit
