// The battle HUD's pure parts: who is shown as acting and whose status ids go where, the bars'
// fill, the turn counter, the status badges and the banner's ability icon.

#include "ui/screens/battle_hud/battle_hud.h"

#include "fx/ability/ability_palette.h"
#include "simulation/status_effect.h"

#include <gmock/gmock.h>

namespace grivvet::app {
namespace {

BattleLog entryBy(std::string actor, std::vector<std::string> attacker,
                  std::vector<std::string> defender) {
  BattleLog e;
  e.fighterId = std::move(actor);
  e.attackerStatusEffectIds = std::move(attacker);
  e.defenderStatusEffectIds = std::move(defender);
  return e;
}

TEST(BattleHud, SidesFollowTheActorAndKeepTheirStateWithoutAnEntry) {
  const HudSides start;
  EXPECT_EQ(hudPortraitOpacity(start.lastActor, "me"), 1.0);
  EXPECT_EQ(hudPortraitOpacity(start.lastActor, "foe"), 1.0);
  EXPECT_TRUE(start.playerStatus.empty());

  // The enemy acts: the player's ids are the defender's, the player's portrait dims.
  const auto afterFoe = hudSidesAfter(start, entryBy("foe", {"burn"}, {"shield", "shield"}), "me");
  EXPECT_EQ(afterFoe.playerStatus, (std::vector<std::string>{"shield", "shield"}));
  EXPECT_EQ(afterFoe.enemyStatus, (std::vector<std::string>{"burn"}));
  EXPECT_EQ(hudPortraitOpacity(afterFoe.lastActor, "me"), 0.25);
  EXPECT_EQ(hudPortraitOpacity(afterFoe.lastActor, "foe"), 1.0);

  const auto afterMe = hudSidesAfter(afterFoe, entryBy("me", {"haste"}, {}), "me");
  EXPECT_EQ(afterMe.playerStatus, (std::vector<std::string>{"haste"}));
  EXPECT_TRUE(afterMe.enemyStatus.empty());

  // A cleared notifier leaves the last state on screen.
  EXPECT_EQ(hudSidesAfter(afterMe, std::nullopt, "me"), afterMe);
}

TEST(BattleHud, BarsAndCounter) {
  struct Bar {
    long long value, max;
    double fill;
  };
  for (const Bar& b : {Bar{50, 100, 0.5}, Bar{150, 100, 1.0}, Bar{0, 100, 0.0}, Bar{-5, 100, 0.0},
                       Bar{7, 0, 0.0}, Bar{7, -3, 0.0}})
    EXPECT_DOUBLE_EQ(hudBarValue(b.value, b.max), b.fill) << b.value << "/" << b.max;

  struct Turn {
    long long left;
    TurnCounterLook look;
  };
  for (const Turn& t : {Turn{120, {"VS", false}}, Turn{99, {"VS", false}}, Turn{98, {"98", false}},
                        Turn{11, {"11", false}}, Turn{10, {"10", true}}, Turn{0, {"0", true}}})
    EXPECT_EQ(turnCounterLook(t.left), t.look) << t.left;
}

// The first catalogue status whose name holds a bleed word, and one debuff that does not.
const StatusEffect* firstDebuff(bool bleedWord) {
  for (const auto& a : BattleAction::allActionsList())
    for (const auto* list : {&a->targetEffects, &a->selfEffects})
      for (const auto& e : *list) {
        if (!e || !e->isDebuff()) continue;
        QString n = QString::fromStdString(e->name).toLower();
        const bool bleed = n.contains("leech") || n.contains("sapped") ||
                           n.contains("life drain") || n.contains("tusk drain");
        const bool other = n.contains("burn") || n.contains("ignite") || n.contains("flame") ||
                           n.contains("poison") || n.contains("toxic") || n.contains("venom") ||
                           n.contains("shock") || n.contains("static") || n.contains("omen") ||
                           n.contains("mark");
        if (bleedWord ? bleed && !other : !bleed) return e.get();
      }
  return nullptr;
}

TEST(BattleHud, StatusBadgesByCatalogueEntry) {
  const auto unknown = statusBadgeFor("item_passive_nobody_carries");
  EXPECT_FALSE(unknown.known);
  EXPECT_EQ(unknown.sheet, "ui_icons");
  EXPECT_EQ(unknown.cell, 2);
  EXPECT_EQ(unknown.iconTint, QColor(0xFF88CCFF));

  const StatusEffect* debuff = firstDebuff(false);
  ASSERT_NE(debuff, nullptr);
  const auto d = statusBadgeFor(debuff->id);
  EXPECT_TRUE(d.known);
  EXPECT_TRUE(d.debuff);
  EXPECT_EQ(d.sheet.toStdString(), std::string(debuff->badgeIconSheet()));
  EXPECT_EQ(d.cell, debuff->badgeIconIndex());
  EXPECT_EQ(d.iconTint, QColor(0xFFFF6666));
  EXPECT_EQ(d.detailTint, QColor(0xFFFF6666));

  // A bleed-worded debuff: the icon in the bleed glow, the detail still in the debuff red.
  if (const StatusEffect* bleed = firstDebuff(true)) {
    const auto b = statusBadgeFor(bleed->id);
    EXPECT_EQ(b.iconTint, QColor::fromRgba(fx::abilityPalette("bleed")->glow));
    EXPECT_EQ(b.detailTint, QColor(0xFFFF6666));
  }
}

TEST(BattleHud, LogIconMatchesNamesLooselyAndFallsBackByType) {
  const auto& fireball = BattleAction::fireball();
  const std::string shouted =
      "  " + QString::fromStdString(fireball->name).toUpper().toStdString() + "!!";
  EXPECT_EQ(logIconAbility(ActionType::heal, shouted), fireball);
  EXPECT_EQ(normalisedAbilityName("Tusk-Drain 2!"), "tuskdrain2");

  const auto fallback = logIconAbility(ActionType::deploy, "no such move");
  EXPECT_EQ(fallback->id, "fallback");
  EXPECT_EQ(fallback->type, ActionType::deploy);
  EXPECT_EQ(fallback->rarity, ItemRarity::common);

  struct Case {
    ActionType type;
    kit::AbilityFrameType frame;
    QRgb tint;
  };
  for (const Case& c : {Case{ActionType::attack, kit::AbilityFrameType::attack, 0xFFF44336},
                        Case{ActionType::zone, kit::AbilityFrameType::attack, 0xFFFF9800},
                        Case{ActionType::buff, kit::AbilityFrameType::support, 0xFF2196F3},
                        Case{ActionType::deploy, kit::AbilityFrameType::tactical, 0xFF2196F3},
                        Case{ActionType::heal, kit::AbilityFrameType::heal, 0xFF4CAF50}}) {
    EXPECT_EQ(frameTypeFor(c.type), c.frame);
    EXPECT_EQ(actionTypeTint(c.type), QColor::fromRgba(c.tint));
  }
}

}  // namespace
}  // namespace grivvet::app
