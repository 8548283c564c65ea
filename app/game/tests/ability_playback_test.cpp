#include <gtest/gtest.h>

#include "components/ability_component.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "components/icon_component.h"
#include "failing_abilities.h"
#include "fx/ability/ability_palette.h"
#include "fx/character/cinema_letterbox.h"
#include "fx/character/combo_fx.h"
#include "fx/character/theme_pieces.h"
#include "fx/impacts/status_zones.h"
#include "fx/tech/lightning_fx.h"
#include "scene_test_support.h"
#include "simulation/over_time_effects.h"

namespace grivvet::game {
namespace {
using namespace testing;

BattleLog entryFor(const BattleAction& a, const std::string& who, long long damage) {
  BattleLog l;
  l.fighterId = who;
  l.actionType = a.type;
  l.damageDealt = damage;
  l.actionName = a.name;
  l.actionIndex = 0;
  l.turn = 1;
  return l;
}

struct OneEntryScene : LoggedScene {
  explicit OneEntryScene(BattleLog log) : LoggedScene({std::move(log)}) {}
  template <class T>
  T* find() {
    for (const auto& c : g().children())
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
};

TEST(AbilityPlayback, AnErrorAfterTheContactDoesNotApplyTheEntryTwice) {
  OneEntryScene s(entryFor(*BattleAction::getById("punch"), "left", 9));
  failNextAbility<FailingAfterContact>(s.g());
  s.rig->seconds(3.5);
  EXPECT_FALSE(s.g().isProcessingTurn());
  EXPECT_EQ(s.g().p2HpNotifier.value(), s.right->totalStats().health - 9);
}

TEST(AbilityPlayback, AnErrorBeforeTheContactStillAppliesTheEntry) {
  OneEntryScene s(entryFor(*BattleAction::getById("punch"), "left", 9));
  failNextAbility<FailingAbility>(s.g());
  s.rig->seconds(3.5);
  EXPECT_EQ(s.g().p2HpNotifier.value(), s.right->totalStats().health - 9);
}

TEST(AbilityPlayback, APlaybackThatLeavesMidCastEndsTheTurnAndLandsItsEntry) {
  for (const char* id : {"punch", "lightning_emitter"}) {
    SCOPED_TRACE(id);
    OneEntryScene s(entryFor(*BattleAction::getById(id), "left", 9));
    s.rig->seconds(3.1);  // the entry starts at 2.9 s: its cast holds
    auto* playback = s.find<AbilityComponent>();
    ASSERT_TRUE(playback);
    ASSERT_TRUE(s.g().isProcessingTurn());
    playback->removeFromParent();
    s.rig->frame();
    EXPECT_FALSE(s.find<AbilityComponent>());
    EXPECT_FALSE(s.g().isProcessingTurn());
    EXPECT_EQ(s.g().p2HpNotifier.value(), s.right->totalStats().health - 9);
    s.rig->seconds(2);  // nothing lands twice afterwards
    EXPECT_EQ(s.g().p2HpNotifier.value(), s.right->totalStats().health - 9);
  }
}

TEST(AbilityPlayback, LegendaryBarsOpenExceptForTheSelfFramingCasts) {
  // The entry starts at 2.9 s; look while the cast holds.
  OneEntryScene sniper(entryFor(*BattleAction::getById("sniper_shot"), "left", 5));
  sniper.rig->seconds(3.1);
  auto* zoom = sniper.find<fx::LegendaryZoom>();
  ASSERT_TRUE(zoom);
  EXPECT_TRUE(sniper.find<fx::LegendaryLetterbox>());
  EXPECT_DOUBLE_EQ(zoom->easeBackSeconds, 0.6);
  // After the playback both have closed and left.
  sniper.rig->seconds(4);
  EXPECT_FALSE(sniper.find<fx::LegendaryZoom>());
  EXPECT_FALSE(sniper.find<fx::LegendaryLetterbox>());

  // The beam frames itself: its charge brings its own bars; the playback opens none.
  OneEntryScene beam(entryFor(*BattleAction::getById("hyper_beam"), "left", 5));
  beam.rig->seconds(3.1);
  auto* playback = beam.find<AbilityComponent>();
  ASSERT_TRUE(playback);
  EXPECT_FALSE(playback->letterbox());
  EXPECT_FALSE(playback->zoom());
}

TEST(AbilityPlayback, LightningBoltStrikesOnceOnItsSixthFrame) {
  int strikes = 0, done = 0;
  fx::LightningBolt bolt(
      QRectF(0, 0, 100, 100), QPointF(10, 10), QPointF(90, 90), [&] { ++strikes; }, [&] { ++done; },
      fx::abilityPalette("electric"), 0, 1);
  for (int frame = 1; frame <= 5; ++frame) bolt.update(0.016);
  EXPECT_EQ(strikes, 0);
  bolt.update(0.016);
  EXPECT_EQ(strikes, 1);
  for (int frame = 7; frame <= 14; ++frame) bolt.update(0.016);
  EXPECT_EQ(done, 0);
  bolt.update(0.016);
  EXPECT_EQ(strikes, 1);
  EXPECT_EQ(done, 1);
}

// The bolt's strike jolts the stage's viewfinder, in the frames right after the entry lands.
TEST(AbilityPlayback, LightningStrikeJoltsTheStage) {
  OneEntryScene s(entryFor(*BattleAction::getById("lightning_emitter"), "left", 6));
  const auto full = s.right->totalStats().health;
  int framesAfterStrike = -1;
  bool jolted = false;
  for (int i = 0; i < 60 * 10 && framesAfterStrike < 20 && !jolted; ++i) {
    s.rig->frame();
    if (framesAfterStrike >= 0)
      ++framesAfterStrike;
    else if (s.g().p2HpNotifier.value() < full)
      framesAfterStrike = 0;
    if (framesAfterStrike >= 0) jolted = stageJoltOffset(s.g()) != QPointF();
  }
  ASSERT_GE(framesAfterStrike, 0) << "the bolt never struck";
  EXPECT_TRUE(jolted);
}

// Lasting embers and squares throw the ability's own kit pieces: a heal over time's embers on the
// caster, a self-damage buff's squares, and the embers of a lingering ground on the target.
TEST(AbilityPlayback, LastingAurasThrowTheAbilitysKit) {
  // A strike with damage over time that is neither fire, poison nor leech leaves ember ground.
  ActionPtr lingering;
  for (const ActionPtr& a : BattleAction::allActionsList()) {
    const bool dot = std::any_of(a->targetEffects.begin(), a->targetEffects.end(),
                                 [](const auto& e) { return e && e->template is<DoTEffect>(); });
    if (a->type == ActionType::attack && dot && fx::ability::elementFor(*a) != "fire" &&
        !a->hasTag(AbilityTag::leech) && !a->hasTag(AbilityTag::poison) &&
        themePiecesForAction(*a)) {
      lingering = a;
      break;
    }
  }
  ASSERT_TRUE(lingering);
  const struct {
    ActionPtr action;
    bool squares;
  } rows[] = {{BattleAction::getById("inner_calm"), false},
              {BattleAction::getById("boar_surge"), true},
              {lingering, false}};
  for (const auto& row : rows) {
    ASSERT_TRUE(row.action);
    SCOPED_TRACE(row.action->id);
    const ThemePieces* kit = themePiecesForAction(*row.action);
    ASSERT_NE(kit, nullptr);
    BattleLog log = entryFor(*row.action, "left", row.action->type == ActionType::attack ? 6 : 0);
    std::vector<std::string> applied;
    for (const auto& e : row.action->targetEffects)
      if (e) applied.push_back(e->name.str());
    log.appliedEffects = TextList(applied);
    OneEntryScene s(log);
    const ThemePieces* seen = nullptr;
    bool found = false;
    for (int i = 0; i < 60 * 8 && !found; ++i) {
      s.rig->frame();
      if (row.squares) {
        if (auto* z = s.find<SpiralSquares>()) found = true, seen = z->pieces();
      } else if (auto* z = s.find<BuffEmberEmitter>()) {
        found = true, seen = z->pieces();
      }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(seen, kit);
  }
}

TEST(AbilityPlayback, LightningAndParalysisEntriesLandOnce) {
  for (const char* id : {"lightning_emitter", "paralysis"}) {
    SCOPED_TRACE(id);
    const ActionPtr a = BattleAction::getById(id);
    const long long damage = a->type == ActionType::attack ? 6 : 0;
    OneEntryScene s(entryFor(*a, "left", damage));
    // The paralysis sequence lands its victim 2.32 s after the cast hold.
    s.rig->seconds(2.9 + 4.5 + 2.4);
    EXPECT_FALSE(s.g().isProcessingTurn());
    EXPECT_EQ(s.g().p2HpNotifier.value(), s.right->totalStats().health - damage);
  }
}

TEST(IconComponent, CellsOfTheFourByFourSheet) {
  EXPECT_EQ(IconComponent::cellRect({256, 256}, 5), QRectF(64, 64, 64, 64));
  EXPECT_EQ(IconComponent::cellRect({256, 256}, 3), QRectF(192, 0, 64, 64));
  EXPECT_EQ(IconComponent::cellRect({250, 100}, 15), QRectF(187.5, 75, 62.5, 25));
  IconComponent icon(BattleAction::getById("punch"), 32);
  icon.setOpacity(0.5);
  icon.setOpacity(0.5);
  EXPECT_EQ(icon.opacityChanges(), 1);
}

TEST(AbilityPlayback, LoggedNamesLoseControlCharacters) {
  EXPECT_EQ(printableForLog("Rune\n[ERROR] forged\x1b[31m\tline"), "Rune[ERROR] forged[31mline");
  EXPECT_EQ(printableForLog("Magma-Sphere"), "Magma-Sphere");
}

// Every catalogue ability's own entry plays through the router and lands once: the target's hit
// points follow the log and the playback frees the scene for the next entry.
TEST(AbilityPlayback, EveryCatalogueEntryPlaysAndLandsOnce) {
  for (const ActionPtr& a : BattleAction::allActionsList()) {
    SCOPED_TRACE(a->id);
    const long long damage = a->type == ActionType::attack ? 7 : 0;
    OneEntryScene s(entryFor(*a, "left", damage));
    // The paralysis sequence lands its victim 2.32 s after the cast hold.
    s.rig->seconds(2.9 + 4.5 + 2.4);
    EXPECT_FALSE(s.g().isProcessingTurn());
    EXPECT_EQ(s.g().p2HpNotifier.value(), s.right->totalStats().health - damage);
  }
}

}  // namespace
}  // namespace grivvet::game
