// What a battle leaves behind when it goes: the tinted copies of its text colours and the
// filtered cells of its flashed frames are its own, so they do not pile up battle after battle.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include "canvas/cache_registry.h"
#include "canvas/color_filter.h"
#include "engine/filtered_cells.h"
#include "engine/sprite.h"
#include "fx/character/cutin_sequence.h"
#include "fx/nature/vine_lash_fx.h"
#include "scene_test_support.h"
#include "tools/display_font_support.h"

using namespace grivvet;
using namespace grivvet::game;
using namespace grivvet::game::testing;

TEST(BattleTeardown, TheTintedCopiesOfABattleGoWithIt) {
  ASSERT_TRUE(useDisplayFont());
  {
    SceneRig rig(fighterOf(Species::owl, "left"), fighterOf(Species::wolf, "right"), std::nullopt);
    // A frame flashed white, as a hit shows it, and a tinted copy of its sheet.
    QImage sheet(64, 32, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(20, 80, 40));
    QImage out(32, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    Paint flash;
    flash.colorFilter = ColorFilter::mode(QColor(255, 255, 255), BlendMode::SrcIn);
    FilteredImageCache::shared().get(sheet, *flash.colorFilter);
    EXPECT_GT(FilteredImageCache::shared().bytes(), 0u);
    Sprite(sheet, QRectF(32, 0, 32, 32)).render(p, QRectF(0, 0, 32, 32), flash);
    EXPECT_GT(filteredCellBytes(), 0u);
  }
  EXPECT_EQ(FilteredImageCache::shared().bytes(), 0u);
  EXPECT_EQ(filteredCellBytes(), 0u);
}

namespace {

BattleLog entryOf(const BattleAction& a, const std::string& who, long long damage, long long turn) {
  BattleLog l;
  l.fighterId = who;
  l.actionType = a.type;
  l.actionName = a.name;
  l.damageDealt = damage;
  l.actionIndex = 0;
  l.turn = turn;
  return l;
}

// Sounds the scene starts; stopping one is what a scene that goes may do.
int soundsStarted(const RecordingBattleAudio& audio, std::size_t from) {
  int n = 0;
  for (std::size_t i = from; i < audio.calls.size(); ++i) {
    const QString& kind = audio.calls[i].kind;
    n += kind != "stopAmbient" && kind != "stopDrone";
  }
  return n;
}

// A bear against a fox whose first entry is the bear's cast (id null: its combination, which its
// cut-in plays) and whose second is the fox punching back.
std::unique_ptr<SceneRig> battleOpeningWith(const char* id) {
  auto left = fighterOf(Species::bear, "left");
  BattleLog first;
  if (id) {
    first = entryOf(*BattleAction::getById(id), "left", 5, 1);
  } else {
    const auto combination = fx::cutInRigCombination(Species::bear);
    EntrySlot slot;
    slot.slotType = SlotType::loop;
    slot.action = combination;
    left->slots.push_back(slot);
    first = entryOf(*combination, "left", 5, 1);
    first.comboId = combination->id;
  }
  BattleResult r;
  r.logs = {first, entryOf(*BattleAction::getById("punch"), "right", 3, 2)};
  r.winnerId = "left";
  return std::make_unique<SceneRig>(left, fighterOf(Species::fox, "right"), r);
}

// Destroys the scene as a page that closes does; then the wall clock and the event loop go on.
// The sounds the scene started meanwhile.
int leave(SceneRig& rig) {
  const std::size_t from = rig.audio.calls.size();
  rig.game.reset();
  rig.timers.advance(std::chrono::seconds(5));
  QCoreApplication::processEvents();
  return soundsStarted(rig.audio, from);
}

}  // namespace

// The last battle to go, left while the sniper's strike is in flight: the strike's end must not
// resume the playback and its turn inside the teardown (a use after free under a memory checker).
TEST(BattleTeardown, TheLastBattleLeftDuringASniperShotGoesQuietly) {
  auto rig = battleOpeningWith("sniper_shot");
  rig->seconds(3.6);
  ASSERT_TRUE(rig->game->isProcessingTurn());
  EXPECT_EQ(leave(*rig), 0);
}

// A player who leaves mid-fight destroys the scene at any point of a cast: whatever waits on the
// cast (its strike's later steps, the turn, the next turn) must stay where it is.
TEST(BattleTeardown, LeavingAtAnyPointOfACastRunsNothingMore) {
  struct Cast {
    const char* kind;
    const char* id;
  };
  const Cast casts[] = {
      {"prop strike", "sniper_shot"},      {"melee dash", "punch"}, {"projectile", "fireball"},
      {"deployed entity", "type_a_drone"}, {"zone", "molotov"},     {"legendary cut-in", nullptr}};
  // Seconds after the turn began: as the playback is made, in its cast hold, just after the
  // strike set off, around the melee and projectile contacts, past the sniper's, in the return.
  const double leaveAfter[] = {0, 0.35, 0.7, 1.1, 1.6, 2.6};
  // A battle left standing keeps the shared art loaded, as a rematch does, so that each scene
  // loads in a fraction of the time.
  SceneRig standing(fighterOf(Species::bear, "a"), fighterOf(Species::fox, "b"), std::nullopt);
  for (const Cast& cast : casts) {
    for (const double after : leaveAfter) {
      SCOPED_TRACE(
          QStringLiteral("%1, left %2 s into its turn").arg(cast.kind).arg(after).toStdString());
      auto rig = battleOpeningWith(cast.id);
      // Coarse frames up to the turn: only the cast needs exact times.
      for (int i = 0; i < 100 && !rig->game->isProcessingTurn(); ++i) rig->frame(0.05);
      ASSERT_TRUE(rig->game->isProcessingTurn());
      rig->seconds(after);
      EXPECT_EQ(leave(*rig), 0);
    }
  }
}

// The art an ability's family keeps for its effects is the battle's too: gone with it, and
// loaded again by the next battle that shows the ability.
TEST(BattleTeardown, TheArtOfItsAbilitiesGoesWithItAndComesBackForTheNext) {
  ensureApplication();  // the teardown's last step runs on the event loop
  BattleResult result = onePunchBattle();
  result.logs.front().actionName = BattleAction::getById("lizard_lash")->name;
  for (int battle = 0; battle < 2; ++battle) {
    {
      SceneRig rig(fighterOf(Species::lizard, "left"), fighterOf(Species::fox, "right"), result);
      EXPECT_NE(vineLashArt(), nullptr) << "battle " << battle;
    }
    QCoreApplication::processEvents();  // the battle's queued teardown
    EXPECT_EQ(vineLashArt(), nullptr) << "battle " << battle;
  }
}

// Whatever a battle's frames filled in a battle-scoped cache or reserve is given back once its
// scene has gone.
TEST(BattleTeardown, EveryBattleScopedCacheIsEmptyOnceItGoes) {
  ensureApplication();
  {
    auto rig = battleOpeningWith("fireball");
    for (int i = 0; i < 100 && !rig->game->isProcessingTurn(); ++i) rig->frame(0.05);
    QImage view(640, 360, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 120; ++i) {
      rig->frame(1.0 / 60);
      QPainter p(&view);
      rig->game->paint(p);
    }
    leave(*rig);
  }
  for (const CacheRegistry::Row& row : CacheRegistry::rows()) {
    if (row.scope == CacheRegistry::Scope::battle) {
      EXPECT_EQ(row.bytes, 0u) << row.name;
    }
  }
}
