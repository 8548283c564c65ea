// What a battle leaves behind when it goes: the tinted copies of its text colours and the
// filtered cells of its flashed frames are its own, so they do not pile up battle after battle.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "canvas/color_filter.h"
#include "engine/filtered_cells.h"
#include "engine/sprite.h"
#include "scene_test_support.h"
#include "tools/display_font_support.h"

using namespace grivvet;
using namespace grivvet::game;
using namespace grivvet::game::testing;

TEST(BattleTeardown, TheTintedCopiesOfABattleGoWithIt) {
  ASSERT_TRUE(useDisplayFont());
  {
    SceneRig rig(fighterOf(Species::owl, "left"), fighterOf(Species::wolf, "right"), std::nullopt);
    // The battle's text tints are warmed at load.
    EXPECT_GT(FilteredImageCache::shared().bytes(), 0u);
    // A frame flashed white, as a hit shows it.
    QImage sheet(64, 32, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(20, 80, 40));
    QImage out(32, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    Paint flash;
    flash.colorFilter = ColorFilter::mode(QColor(255, 255, 255), BlendMode::SrcIn);
    Sprite(sheet, QRectF(32, 0, 32, 32)).render(p, QRectF(0, 0, 32, 32), flash);
    EXPECT_GT(filteredCellBytes(), 0u);
  }
  EXPECT_EQ(FilteredImageCache::shared().bytes(), 0u);
  EXPECT_EQ(filteredCellBytes(), 0u);
}

namespace {

BattleLog entryOf(const char* id, const std::string& who, long long damage, long long turn) {
  const ActionPtr a = BattleAction::getById(id);
  BattleLog l;
  l.fighterId = who;
  l.actionType = a->type;
  l.actionName = a->name;
  l.damageDealt = damage;
  l.actionIndex = 0;
  l.turn = turn;
  return l;
}

}  // namespace

TEST(BattleTeardown, ASceneLeftDuringAPropStrikeGoesQuietly) {
  BattleResult r;
  r.logs = {entryOf("sniper_shot", "left", 5, 1), entryOf("punch", "right", 3, 2)};
  r.winnerId = "left";
  SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), r);
  rig.seconds(3.6);
  rig.game.reset();
}
