// Species placement files, portrait crops and pixel flags.
#include "kit/utils/portrait_config.h"
#include "kit/utils/species_visual_config.h"
#include "kit/widgets/pixel_flag.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

// A failed parse is reported with its text and then replaced by a default config, so the caller's
// checks go on without reading an empty optional.
SpeciesVisualConfig parse(const char* text) {
  auto c = SpeciesVisualConfig::fromText(QByteArray(text));
  EXPECT_TRUE(c.has_value()) << text;
  return c.value_or(SpeciesVisualConfig{});
}

TEST(SpeciesVisualConfigTest, FullFileWithIntegersAndNullPose) {
  // Whole numbers are read as doubles, and an offset's third number, the 99, is ignored. A pose
  // that leaves out its scale gets 1, and one without an offset is accepted too.
  const auto c = parse(R"({"matchIntro": {"offset": [10, -4], "scale": 2},
                           "battle": {"idle": {"offset": [1.5, 2.5, 99]}, "lunge": null, "attack": {"scale": 0.8}},
                           "fxAnchors": {"front": [0.3, -0.4]}})");
  EXPECT_EQ(c.matchIntro, (SpritePositionConfig{{10, -4}, 2.0}));
  EXPECT_EQ(c.battle.forState("idle"), (SpritePositionConfig{{1.5, 2.5}, 1.0}));
  // A null pose reads as the default placement but still takes a place in the list, hence three
  // poses below. A pose the file does not name, such as "cast", gives the same default.
  EXPECT_EQ(c.battle.forState("lunge"), SpritePositionConfig{});
  EXPECT_EQ(c.battle.forState("attack").scale, 0.8);
  EXPECT_EQ(c.battle.forState("cast"), SpritePositionConfig{});
  // Asserted rather than expected, because the next check indexes the third pose.
  ASSERT_EQ(c.battle.poses.size(), 3u);
  EXPECT_EQ(c.battle.poses[2].first, "attack");  // file order kept
  EXPECT_EQ(c.fxAnchors.at("front"), QPointF(0.3, -0.4));
}

TEST(SpeciesVisualConfigTest, OnlyAnchors) {
  // "head" has too few numbers, "tail" is no array and "feet" has a text as its second number, so
  // "chest" alone is kept.
  const auto c = parse(
      R"({"fxAnchors": {"head": [0.1], "chest": [0.05, -0.5], "tail": "x", "feet": [0, "a"]}})");
  EXPECT_EQ(c.matchIntro, SpritePositionConfig{});
  EXPECT_EQ(c.fxAnchors.size(), 1u);  // bad entries are skipped one by one
  EXPECT_EQ(c.fxAnchors.at("chest"), QPointF(0.05, -0.5));
  EXPECT_TRUE(parse(R"({"fxAnchors": [1, 2]})").fxAnchors.empty());  // not an object: ignored
}

// Unlike a bad anchor, a bad value in matchIntro or battle rejects the whole file: the first text
// has a good "chest" anchor and still gives nothing. An offset may be too long but not too short.
TEST(SpeciesVisualConfigTest, MalformedFilesFailWhole) {
  for (const char* bad :
       {R"({"matchIntro": {"offset": [3]}, "fxAnchors": {"chest": [0, -0.5]}})",
        R"({"matchIntro": {"offset": [1, "2"]}})", R"({"matchIntro": {"scale": "big"}})",
        R"({"matchIntro": 4})", R"({"battle": []})", R"({"battle": {"idle": 3}})",
        R"({"matchIntro": {"offset": {"x": 1}}})", "[1, 2]", "{not json"}) {
    EXPECT_FALSE(SpeciesVisualConfig::fromText(QByteArray(bad)).has_value()) << bad;
  }
  // Null values count as absent.
  EXPECT_EQ(parse(R"({"matchIntro": null, "battle": null, "fxAnchors": null})").matchIntro,
            SpritePositionConfig{});
  // Null is also accepted one level down, where each field falls back to its own default.
  EXPECT_EQ(parse(R"({"matchIntro": {"offset": null, "scale": null}})").matchIntro,
            SpritePositionConfig{});
}

TEST(SpeciesVisualConfigTest, LookupsBeforeAndAfterLoadingWithoutFiles) {
  // The loaded configs are shared by the whole process, so the test resets them before and after
  // to stay independent of test order.
  SpeciesVisualConfigs::resetForTesting();
  // Lookups made before loading give the default placement, so callers need not wait for load().
  EXPECT_EQ(getMatchIntroConfig(Species::bear), SpritePositionConfig{});
  EXPECT_EQ(getBattleAnimConfig(Species::owl, "idle"), SpritePositionConfig{});
  SpeciesVisualConfigs::load();
  // Loading counts as done even when no files were found.
  EXPECT_TRUE(SpeciesVisualConfigs::loaded());
  SpeciesVisualConfigs::load();  // a second call reads nothing and changes nothing
  EXPECT_TRUE(SpeciesVisualConfigs::loaded());
  SpeciesVisualConfigs::resetForTesting();
}

TEST(PortraitConfigTest, TableAndCrop) {
  EXPECT_EQ(portraitConfigFor("bat"), (PortraitConfig{{-0.008, 0.219}, 2.56}));
  EXPECT_EQ(portraitConfigFor("wolf").scale, 1.28);
  EXPECT_EQ(portraitConfigFor("dragon"), PortraitConfig{});
  EXPECT_EQ(portraitConfigFor("Bear"), PortraitConfig{});  // names are the lower-case species names
  // The identity crop fills the square.
  EXPECT_EQ(portraitImageRect(PortraitConfig{}, 100), QRectF(0, 0, 100, 100));
  // The image point (0.5 + dx, 0.5 + dy) of its side lands in the middle.
  const PortraitConfig badger = portraitConfigFor("badger");
  // With scale 1.55 the image is 130.2 wide, so its left edge is 42 − 0.66 × 130.2 = −43.9 and its
  // top 42 − 0.345 × 130.2 = −2.9. The crop overhangs the square, and the caller has to clip it.
  const QRectF r = portraitImageRect(badger, 84);
  EXPECT_NEAR(r.width(), 1.55 * 84, 1e-9);
  EXPECT_NEAR(r.left() + (0.5 + 0.16) * r.width(), 42, 1e-9);
  EXPECT_NEAR(r.top() + (0.5 - 0.155) * r.height(), 42, 1e-9);
}

// The height is 0.7 of the width, so the default image is 40 by 28. It starts transparent, so a
// pixel the painter misses has alpha 0.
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
  // Codes match whole: a leading space is not trimmed, and "DEU" is not cut down to "DE".
  for (const char* code : {"", " DE", "XX", "DEU"}) EXPECT_EQ(flag(code), grey) << code;
  // Without this check, a painter that drew grey for all codes would pass the comparisons above.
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
    // Reading a premultiplied pixel divides by its alpha, which can shift a channel slightly when
    // the frame is not opaque, hence the tolerance of 2.
    EXPECT_NEAR(edge.red(), 0x1B, 2) << code;
    EXPECT_NEAR(edge.green(), 0x11, 2) << code;
    EXPECT_GT(edge.alpha(), 0) << code;
  }
  // On a 28 px high flag three equal stripes are about 9.3 px each, so rows 3 and 24 lie well
  // inside the top and bottom ones.
  EXPECT_EQ(flag("DE").pixelColor(20, 3), QColor(Qt::black));
  EXPECT_EQ(flag("DE").pixelColor(20, 24), QColor(0xFFFFCC00));
}

TEST(PixelFlagTest, NorwayCrossSitsInsideTheWhiteOne) {
  // At 100 by 70 the horizontal bands fall on whole pixels: white from 21 to 28 and from 42 to 49,
  // with blue between. The white edge of the upright is just 3 px wide, from 27 to 30, and would
  // be too thin to sample at the default size.
  const QImage no = flag("NO", 100);                     // 100 × 70
  EXPECT_EQ(no.pixelColor(80, 22), QColor(Qt::white));   // 0.3h … 0.4h: white
  EXPECT_EQ(no.pixelColor(80, 35), QColor(0xFF002868));  // middle: blue
  EXPECT_EQ(no.pixelColor(80, 46), QColor(Qt::white));   // 0.6h … 0.7h: white
  EXPECT_EQ(no.pixelColor(28, 10), QColor(Qt::white));   // 0.27w … 0.30w
  EXPECT_EQ(no.pixelColor(33, 10), QColor(0xFF002868));  // 0.30w … 0.36w
  // Column 80 is clear of the upright and row 10 is clear of the crossbar, so this pixel shows the
  // red field.
  EXPECT_EQ(no.pixelColor(80, 10), QColor(0xFFEF2B2D));
}

}  // namespace
}  // namespace grivvet::kit
