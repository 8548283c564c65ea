// The battle HUD's pure parts: who is shown as acting and whose status ids go where, the bars'
// fill, the turn counter, the status badges and the banner's ability icon.

#include "ui/screens/battle_hud/battle_hud.h"

#include "core/services/app_asset_loader.h"
#include "core/state/providers.h"
#include "fx/ability/ability_palette.h"
#include "grivvet/state/providers.h"
#include "grivvet/ui/animation.h"
#include "grivvet/ui/basic.h"
#include "kit/widgets/icons.h"
#include "simulation/status_effect.h"
#include "ui_test_support.h"

#include <gmock/gmock.h>

namespace grivvet::app {
namespace {

// Sets just the fields these tests need: who acted and the status ids of both sides. The rest of
// the entry keeps its defaults.
BattleLog entryBy(std::string actor, std::vector<std::string> attacker,
                  std::vector<std::string> defender) {
  BattleLog e;
  e.fighterId = std::move(actor);
  e.attackerStatusEffectIds = std::move(attacker);
  e.defenderStatusEffectIds = std::move(defender);
  return e;
}

TEST(BattleHud, SidesFollowTheActorAndKeepTheirStateWithoutAnEntry) {
  // Nobody has acted in a default state, so neither portrait is dimmed.
  const HudSides start;
  EXPECT_EQ(hudPortraitOpacity(start.lastActor, "me"), 1.0);
  EXPECT_EQ(hudPortraitOpacity(start.lastActor, "foe"), 1.0);
  EXPECT_TRUE(start.playerStatus.empty());

  // The enemy acts: the player's ids are the defender's, the player's portrait dims.
  const auto afterFoe = hudSidesAfter(start, entryBy("foe", {"burn"}, {"shield", "shield"}), "me");
  // The repeated id survives: the list is carried over as it is, not reduced to a set.
  EXPECT_EQ(afterFoe.playerStatus, (std::vector<std::string>{"shield", "shield"}));
  EXPECT_EQ(afterFoe.enemyStatus, (std::vector<std::string>{"burn"}));
  EXPECT_EQ(hudPortraitOpacity(afterFoe.lastActor, "me"), 0.25);
  EXPECT_EQ(hudPortraitOpacity(afterFoe.lastActor, "foe"), 1.0);

  // The previous result is fed back in. With the player acting, the attacker's ids go to the
  // player, and the empty defender list replaces the enemy's "burn" instead of leaving it in
  // place.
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
  // The fill is clamped to the range 0 to 1: 150 of 100 gives 1.0 and -5 of 100 gives 0.0. A
  // maximum of zero or less gives an empty bar, not a division.
  for (const Bar& b : {Bar{50, 100, 0.5}, Bar{150, 100, 1.0}, Bar{0, 100, 0.0}, Bar{-5, 100, 0.0},
                       Bar{7, 0, 0.0}, Bar{7, -3, 0.0}})
    EXPECT_DOUBLE_EQ(hudBarValue(b.value, b.max), b.fill) << b.value << "/" << b.max;

  struct Turn {
    long long left;
    TurnCounterLook look;
  };
  // The cases sit on both sides of each threshold. From 99 up the counter reads "VS", 98 is the
  // first number shown, and the flag turns true between 11 and 10.
  for (const Turn& t : {Turn{120, {"VS", false}}, Turn{99, {"VS", false}}, Turn{98, {"98", false}},
                        Turn{11, {"11", false}}, Turn{10, {"10", true}}, Turn{0, {"0", true}}})
    EXPECT_EQ(turnCounterLook(t.left), t.look) << t.left;
}

// The first catalogue status whose name holds a bleed word, and one debuff that does not.
const StatusEffect* firstDebuff(bool bleedWord) {
  // Walks the target effects and then the self effects of each action in catalogue order, so the
  // result depends on the catalogue. Callers must expect null when nothing fits.
  for (const auto& a : BattleAction::allActionsList())
    for (const auto* list : {&a->targetEffects, &a->selfEffects})
      for (const auto& e : *list) {
        if (!e || !e->isDebuff()) continue;
        // The words are matched in lower case, so the catalogue's capitals do not matter.
        QString n = QString::fromStdString(e->name.str()).toLower();
        const bool bleed = n.contains("leech") || n.contains("sapped") ||
                           n.contains("life drain") || n.contains("tusk drain");
        // Words of the other families. They are used to keep a name with mixed wording out of the
        // bleed result.
        const bool other = n.contains("burn") || n.contains("ignite") || n.contains("flame") ||
                           n.contains("poison") || n.contains("toxic") || n.contains("venom") ||
                           n.contains("shock") || n.contains("static") || n.contains("omen") ||
                           n.contains("mark");
        // Asking for a bleed needs a bleed word and none of the others; asking for the opposite
        // only rules out bleed words. A name with both "leech" and "venom" is therefore returned
        // by neither call.
        if (bleedWord ? bleed && !other : !bleed) return e.get();
      }
  return nullptr;
}

TEST(BattleHud, StatusBadgesByCatalogueEntry) {
  // An id outside the catalogue still yields a drawable badge, with a fixed sheet, cell and tint,
  // and is marked as not known.
  const auto unknown = statusBadgeFor("item_passive_nobody_carries");
  EXPECT_FALSE(unknown.known);
  EXPECT_EQ(unknown.sheet, "ui_icons");
  EXPECT_EQ(unknown.cell, 2);
  EXPECT_EQ(unknown.iconTint, QColor(0xFF88CCFF));

  const StatusEffect* debuff = firstDebuff(false);
  ASSERT_NE(debuff, nullptr);
  // The sheet and cell are compared with the catalogue entry's own values, so the test holds
  // whichever debuff comes first. Its name has no bleed word, and both tints are the debuff red.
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
    // The palette stores a QRgb value, and fromRgba keeps its alpha, which the plain QColor
    // constructor would drop.
    EXPECT_EQ(b.iconTint, QColor::fromRgba(fx::abilityPalette("bleed")->glow));
    EXPECT_EQ(b.detailTint, QColor(0xFFFF6666));
  }
}

// The HUD of a decided battle tints, as it is made, the badges of the statuses the battle's
// entries name on either side, and only those; a second warm finds them made.
TEST(BattleHud, BattleBadgeTintsFollowTheEntries) {
  // Plain white sheets stand in for the loaded ones, so this test needs no assets.
  QHash<QString, QImage> sheets;
  for (const char* name : {"ui_icons", "stats_icons"}) {
    QImage sheet(64, 64, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    sheets.insert(QString::fromLatin1(name), sheet);
  }
  const StatusEffect* debuff = firstDebuff(false);
  const StatusEffect* bleed = firstDebuff(true);
  ASSERT_NE(debuff, nullptr);
  ASSERT_NE(bleed, nullptr);
  const auto named = statusBadgeFor(debuff->id), unknown = statusBadgeFor("no_such_status"),
             absent = statusBadgeFor(bleed->id);
  // Tinted icons are looked up by sheet, tint and blend mode. With equal tints, the check that the
  // absent badge was not made could fail because of the named one.
  ASSERT_NE(absent.iconTint, named.iconTint);
  // Asks whether the tinted icon already exists, with the sheet and tint that the badge itself
  // would use.
  auto warm = [&](const StatusBadge& b) {
    return kit::spriteIconTintWarm(sheets.value(b.sheet), b.iconTint, BlendMode::Modulate);
  };
  // The debuff on the defender's side of one entry, an unknown id on the attacker's of another.
  const std::vector<BattleLog> entries = {entryBy("foe", {}, {debuff->id, debuff->id}),
                                          entryBy("me", {"no_such_status"}, {})};
  // The result counts the tints newly made. The entries hold three ids, but the debuff appears
  // twice, so two are made.
  EXPECT_EQ(warmBattleBadgeTints(entries, sheets), 2);
  EXPECT_TRUE(warm(named));
  EXPECT_TRUE(warm(unknown));
  EXPECT_FALSE(warm(absent));
  // The same entries add nothing the second time, as both tints exist by now.
  EXPECT_EQ(warmBattleBadgeTints(entries, sheets), 0);
  EXPECT_EQ(warmBattleBadgeTints({}, sheets), 0);
  // Without the sheets there is nothing to tint.
  EXPECT_EQ(warmBattleBadgeTints({entryBy("me", {bleed->id}, {})}, {}), 0);
  // The entry above did name the bleed status, but with no sheet its tint was not made.
  EXPECT_FALSE(warm(absent));
}

TEST(BattleHud, LogIconMatchesNamesLooselyAndFallsBackByType) {
  const auto& fireball = BattleAction::fireball();
  // The name is wrapped in spaces and exclamation marks and put in capitals. It must still find
  // the ability, and the heal type passed with it must not override the match by name.
  const std::string shouted =
      "  " + QString::fromStdString(fireball->name).toUpper().toStdString() + "!!";
  EXPECT_EQ(logIconAbility(ActionType::heal, shouted), fireball);
  // Normalising lowers the case and drops the hyphen, the space and the punctuation, but keeps
  // digits.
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
  // Frame and tint are separate mappings. Attack and zone share a frame but differ in tint, while
  // buff and deploy share a tint but differ in frame.
  for (const Case& c : {Case{ActionType::attack, kit::AbilityFrameType::attack, 0xFFF44336},
                        Case{ActionType::zone, kit::AbilityFrameType::attack, 0xFFFF9800},
                        Case{ActionType::buff, kit::AbilityFrameType::support, 0xFF2196F3},
                        Case{ActionType::deploy, kit::AbilityFrameType::tactical, 0xFF2196F3},
                        Case{ActionType::heal, kit::AbilityFrameType::heal, 0xFF4CAF50}}) {
    EXPECT_EQ(frameTypeFor(c.type), c.frame);
    EXPECT_EQ(actionTypeTint(c.type), QColor::fromRgba(c.tint));
  }
}

// Counts the pixels that differ within the area, which must lie inside both images. QRect's bottom
// and right are the last row and column inside it, hence the inclusive comparisons.
int changedPixels(const QImage& a, const QImage& b, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// The scene's page hands the HUD fresh arguments every frame; the HUD keeps its built tree and
// cached pictures then, so each change of a notifier must still reach the screen.
TEST(BattleHudWidget, ChangesShowWhileThePageRebuildsItEveryFrame) {
  // The HUD receives these notifiers by address. They are declared before the harness and so
  // outlive it.
  ui::ValueNotifier<long long> hp(100), foeHp(100), energy(0), foeEnergy(0), turns(99);
  ui::ValueNotifier<std::optional<BattleLog>> log;
  ui::ValueNotifier<int> frame(0);
  auto me = std::make_shared<Fighter>(Fighter::Init{.id = "me", .name = "Me"});
  auto foe = std::make_shared<Fighter>(Fighter::Init{.id = "foe", .name = "Foe"});
  state::ProviderContainer container;
  container.read(battleSettingsProvider).setShowBattleLog(true);
  // The builder listens to the frame notifier and calls battleHud anew at each change, which gives
  // the HUD new arguments holding the same pointers.
  auto hud = ui::ListenableBuilder::make({.listenable = &frame, .builder = [&](ui::BuildContext&) {
                                            return battleHud({.playerHp = &hp,
                                                              .enemyHp = &foeHp,
                                                              .playerEnergy = &energy,
                                                              .enemyEnergy = &foeEnergy,
                                                              .playerMaxHp = 100,
                                                              .enemyMaxHp = 100,
                                                              .playerMaxEnergy = 100,
                                                              .enemyMaxEnergy = 100,
                                                              .playerName = QStringLiteral("Me"),
                                                              .enemyName = QStringLiteral("Foe"),
                                                              .player = me,
                                                              .enemy = foe,
                                                              .log = &log,
                                                              .turnsLeft = &turns});
                                          }});
  ui::testing::UiHarness h(state::ProviderScope::make(container, hud), QSize(1280, 720));
  // Raises the frame number, which makes the page rebuild, then pumps and returns the picture.
  // Every comparison below thus includes a rebuild of the page.
  auto next = [&] {
    frame.setValue(frame.value() + 1);
    return h.pump();
  };
  // Half a second passes before the reference picture is taken.
  h.pumpFor(0.5);
  const QImage start = next();
  // Two rebuilt frames with no change must be identical. Without this the later counts could come
  // from the rebuild itself and prove nothing about the notifiers.
  EXPECT_EQ(changedPixels(start, next(), QRect(0, 0, 1280, 720)), 0);

  // Each area covers the part of the HUD that one change should reach: the left half of the top,
  // the strip around the middle, and the bottom.
  const QRect topBar(0, 0, 640, 60), counter(560, 0, 160, 100), banner(0, 560, 1280, 160);
  hp.setValue(40);
  QImage shown = next();
  EXPECT_GT(changedPixels(start, shown, topBar), 50);
  // Going from 99 to 9 turns the counter from "VS" into a number, and into the range where its
  // flag is set.
  turns.setValue(9);
  EXPECT_GT(changedPixels(shown, next(), counter), 50);
  // The super bar keeps its own picture, apart from the hit-point bar above it.
  shown = next();
  // A new reference was taken just before this, so the earlier hit-point and counter changes do
  // not count here.
  energy.setValue(60);
  EXPECT_GT(changedPixels(shown, next(), QRect(0, 45, 640, 35)), 50);

  BattleLog entry;
  entry.fighterId = "me";
  entry.turn = 3;
  entry.message = "Me used a punch!";
  log.setValue(entry);
  h.pumpFor(0.5);
  shown = next();
  EXPECT_GT(changedPixels(start, shown, banner), 200);
  // The fighter and turn stay the same and only the message differs, so a check on those two alone
  // would miss the change.
  entry.message = "Me used another punch!";
  log.setValue(entry);
  h.pumpFor(0.8);
  EXPECT_GT(changedPixels(shown, next(), banner), 200);
}

// Before any entry shows, the HUD of a decided battle has the badges of its statuses tinted.
TEST(BattleHudWidget, BadgesOfTheBattlesStatusesAreTintedBeforeTheFirstShows) {
  // Blocks until the assets are loaded, because this test works on the real sprite sheets.
  QCoro::waitFor(AppAssetLoader::loadAssets());
  const auto sheets = AppAssetLoader::spriteSheets();
  ASSERT_TRUE(sheets);
  const StatusEffect* debuff = firstDebuff(false);
  ASSERT_NE(debuff, nullptr);
  const auto badge = statusBadgeFor(debuff->id);
  const QImage sheet = sheets->value(badge.sheet);
  ASSERT_FALSE(sheet.isNull());
  // The tint must not exist yet, or the last expectation would pass without the HUD having done
  // anything.
  EXPECT_FALSE(kit::spriteIconTintWarm(sheet, badge.iconTint, BlendMode::Modulate));

  // The log stays empty for the whole test, so the tint can only come from the list of entries,
  // not from a badge being shown.
  ui::ValueNotifier<std::optional<BattleLog>> log;
  auto me = std::make_shared<Fighter>(Fighter::Init{.id = "me", .name = "Me"});
  auto foe = std::make_shared<Fighter>(Fighter::Init{.id = "foe", .name = "Foe"});
  // The HUD takes the list by pointer, so it is declared before the harness and outlives it.
  const std::vector<BattleLog> entries = {entryBy("foe", {}, {debuff->id})};
  state::ProviderContainer container;
  ui::testing::UiHarness h(
      state::ProviderScope::make(
          container, battleHud({.player = me, .enemy = foe, .log = &log, .entries = &entries})),
      QSize(1280, 720));
  // A single pump has to be enough, since the tints are to be made along with the HUD.
  h.pump();
  EXPECT_TRUE(kit::spriteIconTintWarm(sheet, badge.iconTint, BlendMode::Modulate));
}

}  // namespace
}  // namespace grivvet::app
