// Species placement files: tolerant anchors, a strict rest, defaults before and after loading.
#include "visuals/species_visual_config.h"

#include "assets/asset_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace grivvet::visuals {
namespace {

// Uses EXPECT_TRUE because gtest's ASSERT macros need a void function. A text that fails to parse
// is recorded as a failure and the test carries on with a default config.
SpeciesVisualConfig parse(const char* text) {
  auto c = SpeciesVisualConfig::fromText(QByteArray(text));
  EXPECT_TRUE(c.has_value()) << text;
  return c.value_or(SpeciesVisualConfig{});
}

TEST(SpeciesVisualConfigTest, FullFileWithIntegersAndNullPose) {
  const auto c = parse(R"({"matchIntro": {"offset": [10, -4], "scale": 2},
                           "battle": {"idle": {"offset": [1.5, 2.5, 99]}, "lunge": null, "attack": {"scale": 0.8}},
                           "fxAnchors": {"front": [0.3, -0.4]}})");
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(c.matchIntro, (SpritePositionConfig{{10, -4}, 2.0}));
  EXPECT_EQ(c.battle.forState("idle"), (SpritePositionConfig{{1.5, 2.5}, 1.0}));
  EXPECT_EQ(c.battle.forState("lunge"), SpritePositionConfig{});
  EXPECT_EQ(c.battle.forState("attack").scale, 0.8);
  EXPECT_EQ(c.battle.forState("cast"), SpritePositionConfig{});
  // The null "lunge" still takes an entry, holding the default placement, which is why there are
  // three poses and "attack" is at index 2.
  ASSERT_EQ(c.battle.poses.size(), 3u);
  EXPECT_EQ(c.battle.poses[2].first, "attack");  // file order kept
  EXPECT_EQ(c.fxAnchors.at("front"), QPointF(0.3, -0.4));
}

TEST(SpeciesVisualConfigTest, OnlyAnchors) {
  // "head" has one number, "tail" is not an array and "feet" has a string as its second element,
  // so only "chest" survives.
  const auto c = parse(
      R"({"fxAnchors": {"head": [0.1], "chest": [0.05, -0.5], "tail": "x", "feet": [0, "a"]}})");
  EXPECT_EQ(c.matchIntro, SpritePositionConfig{});
  EXPECT_EQ(c.fxAnchors.size(), 1u);  // bad entries are skipped one by one
  EXPECT_EQ(c.fxAnchors.at("chest"), QPointF(0.05, -0.5));
  EXPECT_TRUE(parse(R"({"fxAnchors": [1, 2]})").fxAnchors.empty());  // not an object: ignored
}

TEST(SpeciesVisualConfigTest, MalformedFilesFailWhole) {
  for (const char* bad :
       {R"({"matchIntro": {"offset": [3]}, "fxAnchors": {"chest": [0, -0.5]}})",
        R"({"matchIntro": {"offset": [1, "2"]}})", R"({"matchIntro": {"scale": "big"}})",
        R"({"matchIntro": 4})", R"({"battle": []})", R"({"battle": {"idle": 3}})",
        R"({"matchIntro": {"offset": {"x": 1}}})", "[1, 2]", "{not json"}) {
    // Calls fromText directly, since parse() would report the expected failure as an error.
    EXPECT_FALSE(SpeciesVisualConfig::fromText(QByteArray(bad)).has_value()) << bad;
  }
  // Null values count as absent.
  EXPECT_EQ(parse(R"({"matchIntro": null, "battle": null, "fxAnchors": null})").matchIntro,
            SpritePositionConfig{});
  EXPECT_EQ(parse(R"({"matchIntro": {"offset": null, "scale": null}})").matchIntro,
            SpritePositionConfig{});
}

TEST(SpeciesVisualConfigTest, LookupsBeforeAndAfterLoadingWithoutFiles) {
  // The cache outlives each test, so start from an empty one whatever ran earlier in the process.
  SpeciesVisualConfigs::resetForTesting();
  EXPECT_EQ(getMatchIntroConfig(Species::bear), SpritePositionConfig{});
  EXPECT_EQ(getBattleAnimConfig(Species::owl, "idle"), SpritePositionConfig{});
  SpeciesVisualConfigs::load();
  EXPECT_TRUE(SpeciesVisualConfigs::loaded());
  SpeciesVisualConfigs::load();  // a second call reads nothing and changes nothing
  EXPECT_TRUE(SpeciesVisualConfigs::loaded());
  SpeciesVisualConfigs::resetForTesting();
}

// Runs the whole path from disk to lookup with one valid file (bear), one with a bad offset (fox),
// one that is not JSON (owl) and none for wolf.
TEST(SpeciesVisualConfigTest, LoadingFallsBackPerSpecies) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A failed ASSERT_TRUE in here leaves only the lambda, not the test. The QFile closes when the
  // lambda returns, so the text is written out before load reads it.
  auto write = [&](const char* species, const QByteArray& text) {
    const QString key = QStringLiteral("assets/images/characters/%1/config.json").arg(species);
    QDir(dir.path()).mkpath(QFileInfo(key).path());
    QFile f(dir.filePath(key));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write("bear",
        R"({"battle": {"attack": {"offset": [4, 2, 0]}}, "fxAnchors": {"head": [0.1, -0.9, 5]}})");
  write("fox", R"({"battle": {"attack": {"offset": [3]}}, "fxAnchors": {"head": [0.2, -0.8]}})");
  write("owl", "{not json");
  AssetBundle& bundle = AssetBundle::shared();
  // The bundle is shared by the whole process, so its roots are kept for restoring at the end. The
  // checks in between are EXPECTs, which do not return early and skip that step.
  const QStringList roots = bundle.roots();
  bundle.setRoots({dir.path()});
  // Needed before load, which returns at once while the loaded flag is set and would leave the
  // temporary files unread.
  SpeciesVisualConfigs::resetForTesting();
  SpeciesVisualConfigs::load();

  // The third number of the offset is ignored, so [4, 2, 0] reads as (4, 2), and the missing scale
  // stays 1.0.
  EXPECT_EQ(getBattleAnimConfig(Species::bear, "attack"), (SpritePositionConfig{{4, 2}, 1.0}));
  EXPECT_EQ(speciesFxAnchor(Species::bear, "head"), QPointF(0.1, -0.9));
  EXPECT_EQ(speciesFxAnchor(Species::bear, "chest"), std::nullopt);
  // A malformed placement discards the whole file, its good anchors included.
  EXPECT_EQ(getBattleAnimConfig(Species::fox, "attack"), SpritePositionConfig{});
  EXPECT_EQ(speciesFxAnchor(Species::fox, "head"), std::nullopt);
  EXPECT_TRUE(SpeciesVisualConfigs::get(Species::owl).fxAnchors.empty());
  EXPECT_TRUE(SpeciesVisualConfigs::get(Species::wolf).battle.poses.empty());  // no file

  bundle.setRoots(roots);
  // Drops the values read from the temporary directory so that later tests do not see them.
  SpeciesVisualConfigs::resetForTesting();
}

}  // namespace
}  // namespace grivvet::visuals
