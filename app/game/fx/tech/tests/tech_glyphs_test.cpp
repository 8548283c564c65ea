// Tech glyphs, focus lines and the missile and drone spawns' directions and schedules.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "fx/fx_sheet_registry.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/tech/tech_missile_bit_fx.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {
namespace {

// The image is 936 by 37, the same extent the tile test finds for the packed row. Its colour
// doesn't matter, as the tests read counts, scales and velocities, not pixels.
void registerGlyphs() {
  QImage img(936, 37, QImage::Format_ARGB32);
  img.fill(Qt::yellow);
  registerFxSheet("tech_glyphs", std::make_shared<SpriteSheet>(img, 37));
}

// The last tile starts at 917 and ends at 936, so it is 19 wide and no gap follows it.
TEST(TechGlyphs, TilesPackLeftToRightWithAGap) {
  const auto& tiles = techGlyphTiles();
  ASSERT_EQ(tiles.size(), 54u);
  EXPECT_EQ(tiles[1].x, 4);
  EXPECT_EQ(tiles.back().x, 917);
  EXPECT_EQ(tiles.back().x + tiles.back().width, 936);
  int tallest = 0;
  for (const auto& t : tiles) tallest = std::max(tallest, t.height);
  EXPECT_EQ(tallest, 37);
  // The scale isn't proportional to the argument: 64 is a quarter of 256 but gets half its scale,
  // and 0 gets the same 3 as 256.
  EXPECT_DOUBLE_EQ(techFocusLineScale(0), 3);
  EXPECT_DOUBLE_EQ(techFocusLineScale(64), 1.5);
  EXPECT_DOUBLE_EQ(techFocusLineScale(256), 3);
}

TEST(TechGlyphs, OneFieldPerSceneAtTheFirstScaleRebuiltOnceRemoved) {
  clearFxSheets();
  fxtest::FakeHostGame game;
  EXPECT_EQ(spawnTechGlyphs(game, {}, 4, 1, 256), 0) << "no sheet";
  registerGlyphs();
  EXPECT_EQ(spawnTechGlyphs(game, {}, 0, 1, 256), 0);
  EXPECT_EQ(spawnTechGlyphs(game, {}, -2, 1, 256), 0);
  EXPECT_EQ(game.pendingChildren().size(), 0u) << "no field for nothing";
  // The request that creates the field sets its scale: 512 / 256 = 2. The later request at 128
  // finds that field and reuses it.
  EXPECT_EQ(spawnTechGlyphs(game, {}, 4, 1, 512), 4);
  auto* field = techGlyphField(game, 1);
  ASSERT_TRUE(field);
  EXPECT_DOUBLE_EQ(field->scale(), 2);
  EXPECT_EQ(spawnTechGlyphs(game, {}, 4, -1, 128), 4);
  EXPECT_EQ(techGlyphField(game, 1), field);
  // This tick mounts the pending field and the next one carries out its removal; only then does
  // the lookup build a new field at the scale it is given.
  game.tick(0);
  field->removeFromParent();
  game.tick(0);
  auto* fresh = techGlyphField(game, 0.5);
  ASSERT_TRUE(fresh);
  EXPECT_DOUBLE_EQ(fresh->scale(), 0.5);
  clearFxSheets();
}

using fxtest::DelayHost;

class TechScene : public ::testing::Test {
 protected:
  TechScene() : cwd_(dir_.path()) {
    FxTimelineStore::reset();
    for (const char* id : {"tech_missile_timeline", "tech_burst_timeline"})
      fxtest::writeLooseTimeline((std::string(id) + ".json").c_str(),
                                 (std::string(R"({"id": ")") + id +
                                  R"(", "duration": 1, "tracks": [{"name": "a", "clips": [
            {"type": "sprite", "start": 0, "duration": 1, "sizeRel": {"w": 0.5, "h": 0.5}}]}]})")
                                     .c_str());
    fxtest::finish(FxTimelineStore::load(cache_, bundle_));
    registerGlyphs();
    game.tick(0);
  }
  ~TechScene() override {
    FxTimelineStore::reset();
    clearFxSheets();
  }
  // Declaration order matters: cwd_ is built from dir_'s path and cache_ from bundle_, so each
  // must come after the member it uses.
  QTemporaryDir dir_;
  fxtest::ScopedCurrentDir cwd_;
  AssetBundle bundle_{QStringList{}};
  ImageCache cache_{bundle_};
  DelayHost game;
};

TEST_F(TechScene, AMissileFlyingLeftMirrorsAndTrailsToTheRight) {
  auto* anchor = spawnTechMissileFlight(game, QPointF(600, 300), QPointF(100, 300), 200);
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->priority(), 100);
  auto* player = anchor->firstChildOfType<TimelinePlayer>();
  // No tick has run since the spawn, so the player may still be waiting in the pending list.
  if (!player)
    for (const auto& c : anchor->pendingChildren())
      if (auto* p = dynamic_cast<TimelinePlayer*>(c.get())) player = p;
  ASSERT_TRUE(player);
  EXPECT_EQ(player->options().mirrorOverride, std::optional<bool>(true));
  // Steps of 0.035 from 0 to 0.315 give 0.315 / 0.035 + 1 = 10 callbacks.
  EXPECT_EQ(game.delayed.size(), 10u) << "0, 0.035, ... 0.315";
  game.tick(0);
  // Runs the whole schedule at once, without advancing time, so the 20 glyphs counted below come
  // from all 10 callbacks together.
  for (auto& [t, cb] : game.delayed) cb();
  auto* field = techGlyphField(game, 1);
  ASSERT_TRUE(field);
  int live = 0;
  for (const auto& g : field->leaves())
    if (g.alive) {
      ++live;
      EXPECT_GE(g.vx, -1e-9) << "trail glyphs drift right";
    }
  EXPECT_EQ(live, 20);
}

// The target stands at x = 400. A hit from 400 isn't mirrored, while one from 401, just to its
// right, is.
TEST_F(TechScene, AHitFromTheTargetsOwnXCountsAsFromTheLeft) {
  auto* target =
      game.add(std::make_unique<fxtest::FakeFighter>(QPointF(400, 300), QSizeF(200, 200), true));
  game.tick(0);
  spawnTechMissileHit(game, target, 400);
  spawnTechMissileHit(game, target, 401);
  // Filled in spawn order, which the comparison below depends on. Both lists are searched, so the
  // check holds whether or not the players are mounted yet.
  std::vector<std::optional<bool>> mirrors;
  for (const auto& c : target->pendingChildren())
    if (auto* p = dynamic_cast<TimelinePlayer*>(c.get()))
      mirrors.push_back(p->options().mirrorOverride);
  for (const auto& c : target->children())
    if (auto* p = dynamic_cast<TimelinePlayer*>(c.get()))
      mirrors.push_back(p->options().mirrorOverride);
  EXPECT_EQ(mirrors, (std::vector<std::optional<bool>>{false, true}));
  EXPECT_DOUBLE_EQ(game.shake, 2);
}

}  // namespace
}  // namespace grivvet::fx
