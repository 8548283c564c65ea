// The scene playing battles: a complete battle from the rules library with a driven clock, the
// turn paths, the outcome arithmetic, the end of battle and the chest, and the mended faults.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "ability_sfx.h"
#include "assets/asset_bundle.h"
#include "canvas/pixels.h"
#include "canvas/whole_image_tint.h"
#include "components/background_particles.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "core/frame_client.h"
#include "core/utils/logging.h"
#include "engine/overlays.h"
#include "engine/visual_random.h"
#include "failing_abilities.h"
#include "fx/character/anime_focus_lines.h"
#include "fx/character/cinema_letterbox.h"
#include "fx/impacts/status_zones.h"
#include "fx/nature/nature_self_fx.h"
#include "fx/poison/poison_fx.h"
#include "scene_test_support.h"

#include <nlohmann/json.hpp>

using namespace grivvet;
using namespace grivvet::game;
using namespace grivvet::game::testing;

namespace {

// Texts of the rows alive on a fighter's stack, oldest first.
QStringList rowsOf(BattleGame& g, FighterComponent* f) {
  // Reads the live children of the stack, so rows that have already expired are missing. Callers
  // therefore check soon after the moment a row should appear.
  QStringList out;
  for (const auto& r : g.textStackFor(f).rows()) out << r.component->text();
  return out;
}

// Puts the entry on turn 1 and leaves the remaining fields at their BattleLog defaults; tests
// override what they need. The fixed turn matters wherever turns are counted, because several
// entries by one fighter then fall within a single turn.
BattleLog entry(const std::string& who, ActionType type, long long damage,
                const std::string& name) {
  BattleLog l;
  l.fighterId = who;
  l.actionType = type;
  l.damageDealt = damage;
  l.actionName = name;
  l.turn = 1;
  return l;
}

// A scene whose log is given by hand.
struct ScriptedScene {
  // The ids "left" and "right" are the strings that entry() and the winner argument refer to. Both
  // fighters are declared before the rig because the constructor hands them to it, and they are
  // then destroyed after it.
  std::shared_ptr<Fighter> left = fighterOf(Species::bear, "left");
  std::shared_ptr<Fighter> right = fighterOf(Species::fox, "right");
  std::unique_ptr<SceneRig> rig;
  explicit ScriptedScene(std::vector<BattleLog> logs, std::string winner = "left") {
    BattleResult r;
    r.logs = std::move(logs);
    r.winnerId = std::move(winner);
    rig = std::make_unique<SceneRig>(left, right, r);
  }
  BattleGame& g() { return *rig->game; }
  FighterComponent* p1() { return g().p1View(); }
  FighterComponent* p2() { return g().p2View(); }
  const BattleLog& log(std::size_t i) { return g().result()->logs[i]; }
};

}  // namespace

// Runs a battle computed by the rules library frame by frame and checks the scene against the log
// it was given. A listener gathers evidence while the battle plays, and the checks on order,
// energies and health follow once the victory callback has fired.
TEST(BattleScene, PlaysADecidedBattleToItsEnd) {
  DecidedBattle battle(11);
  ASSERT_FALSE(battle.result.logs.empty());
  BattleOutcome outcome;
  outcome.goldReward = 3;
  outcome.xpReward = 4;
  SceneRig rig(battle.left, battle.right, battle.result, 11, true, outcome);
  BattleGame& g = *rig.game;
  ASSERT_TRUE(g.p1View() && g.p2View());
  EXPECT_EQ(g.p1HpNotifier.value(), battle.left->totalStats().health);
  EXPECT_EQ(g.turnsLeftNotifier.value(), battle.result.maxTurns);

  // Every entry is taken once, in order; the HUD follows each one.
  std::vector<const BattleLog*> seen;
  // Holds the left and right energies as they stand when an entry is announced, before its own
  // outcome is applied. Element i + 1 is therefore the state that entry i left behind.
  std::vector<std::pair<long long, long long>> energiesAtNextStart;
  g.currentLogNotifier.addListener([&] {
    const auto& v = g.currentLogNotifier.value();
    if (!v) return;
    energiesAtNextStart.emplace_back(g.p1EnergyNotifier.value(), g.p2EnergyNotifier.value());
    // The index has already moved past the announced entry when the notifier fires, hence the - 1.
    // Addresses are kept instead of copies so that two entries with equal contents still count as
    // different ones.
    seen.push_back(&g.result()->logs[g.logIndex() - 1]);
    EXPECT_EQ(*v, *seen.back());
    // The turn counter has to be updated before the log notifier fires, otherwise a listener would
    // see the value of the previous entry here.
    EXPECT_EQ(g.turnsLeftNotifier.value(), battle.result.maxTurns - v->turn);
  });
  int victories = 0;
  g.onVictoryShown = [&] { ++victories; };
  // 60 * 600 = 36000 frames is only a ceiling: a scene that gets stuck fails the next assertion
  // instead of looping forever.
  for (int i = 0; i < 60 * 600 && victories == 0; ++i) rig.frame();
  ASSERT_EQ(victories, 1);
  ASSERT_EQ(seen.size(), battle.result.logs.size());
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], &g.result()->logs[i]);
  // After a played attack the energies are the entry's: the next entry starts with them.
  for (std::size_t i = 0; i + 1 < seen.size(); ++i) {
    const BattleLog& l = *seen[i];
    // Lost turns are left out, since a stun for example leaves the energies as they were.
    // LostTurnPaths covers them.
    if (!l.success || l.isCooldownSkip || l.actionName == "Stunned") continue;
    const bool leftActs = l.fighterId == battle.left->id;
    // The entry names its energies by role and the notifiers by side. When the right fighter acts,
    // the left one is the defender, so the left notifier must match defenderRemainingEnergy.
    EXPECT_EQ(energiesAtNextStart[i + 1].first,
              leftActs ? l.attackerRemainingEnergy : l.defenderRemainingEnergy)
        << "entry " << i;
  }
  const bool leftWon = battle.result.winnerId == battle.left->id;
  // A battle that timed out has a winner without a knock-out, so the loser's health need not be 0.
  if (!battle.result.isTimeout) {
    EXPECT_EQ(leftWon ? g.p2HpNotifier.value() : g.p1HpNotifier.value(), 0);
    EXPECT_GT(leftWon ? g.p1HpNotifier.value() : g.p2HpNotifier.value(), 0);
  }
  EXPECT_EQ(g.endBattleCount(), 1);
  EXPECT_TRUE(g.overlays().isActive("victory"));
  EXPECT_EQ(rig.audio.played().count("combat_ko.mp3"), 1);

  // The chest replaces the loser, opens and throws every coin and gem.
  FighterComponent* loser = leftWon ? g.p2View() : g.p1View();
  ASSERT_TRUE(loser);
  // The order counts: the swap drops the chest in, it needs time to land, and only then is it
  // opened. The loser's view stays valid until the landing, which is why it is fetched and checked
  // before the swap.
  g.swapEnemyWithChest();
  ASSERT_TRUE(g.chest());
  rig.seconds(1.0);
  EXPECT_FALSE(leftWon ? g.p2View() : g.p1View());  // removed when the chest landed
  EXPECT_NEAR(g.chest()->scale().y(), 1.0, 0.01);
  g.openChest();
  rig.seconds(1.0);
  // Treasures are recognised purely by their draw priorities, 9 and 11. The outcome above promises
  // 3 gold and 4 xp, which gives 3 + 4 = 7 pieces.
  int treasures = 0;
  for (const auto& c : g.children())
    if (c->priority() == 9 || c->priority() == 11) ++treasures;
  EXPECT_EQ(treasures, 7);
  const QPointF ratio = g.getChestRatio();
  EXPECT_GT(ratio.y(), 0.3);
  EXPECT_LT(ratio.y(), 1.0);
}

TEST(BattleScene, FirstEntryWaitsOneTurnIntervalAndSpeedUpFollowsTheTurn) {
  // Brackets the interval from both sides: nothing is taken after 2.75 s, and the entry is taken
  // by 2.85 s. Later tests rely on this when they step about 2.8 or 2.9 s per entry.
  ScriptedScene s({entry("left", ActionType::attack, 5, "Scratch")});
  EXPECT_EQ(s.g().logIndex(), 0u);
  s.rig->seconds(2.75);
  EXPECT_EQ(s.g().logIndex(), 0u);
  s.rig->seconds(0.1);
  EXPECT_EQ(s.g().logIndex(), 1u);
  EXPECT_DOUBLE_EQ(s.g().speedMultiplier(), 1.0);
}

TEST(BattleScene, IntroWordsHandOverAfterTwoAndAHalfSeconds) {
  auto left = fighterOf(Species::bear, "left");
  auto right = fighterOf(Species::fox, "right");
  BattleResult r;
  r.logs = {entry("left", ActionType::attack, 5, "Scratch")};
  // The false argument lets the introduction run; the tests that pass true have their turn clock
  // running from the start. The switch is bracketed between 2.45 s and 2.55 s.
  SceneRig rig(left, right, r, 7, false);
  rig.seconds(2.45);
  EXPECT_FALSE(rig.game->battleStarted());
  rig.seconds(0.1);
  EXPECT_TRUE(rig.game->battleStarted());
  // The announcer line has several possible files, so the check filters by prefix and asks for
  // exactly one.
  EXPECT_TRUE(rig.audio.played().filter("announcer_first_").size() == 1);
}

// Steps through three kinds of turn in which the attack does not happen. The clock stands at 2.9,
// 5.7 and 8.5 s at the three checks, so one further entry has been taken each time.
TEST(BattleScene, LostTurnPaths) {
  // A stun is told apart by the action name alone; no flag is set on the entry.
  auto stunned = entry("left", ActionType::attack, 0, "Stunned");
  auto cooldown = entry("left", ActionType::attack, 0, "Scratch");
  cooldown.isCooldownSkip = true;
  auto failed = entry("left", ActionType::attack, 0, "Scratch");
  failed.success = false;
  // The missing amount feeds the "NEED 7" row, while the two remaining energies must reach the
  // notifiers. Even a cast that fails for lack of energy brings the displayed values in line with
  // the log.
  failed.missingEnergy = 7;
  failed.attackerRemainingEnergy = 3;
  failed.defenderRemainingEnergy = 9;
  ScriptedScene s({stunned, cooldown, failed});
  auto* p1 = s.p1();
  const long long energyBefore = s.g().p1EnergyNotifier.value();
  s.rig->seconds(2.9);
  EXPECT_EQ(rowsOf(s.g(), p1), (QStringList{"STUNNED", "LOST TURN"}));
  EXPECT_EQ(s.g().p1EnergyNotifier.value(), energyBefore);  // no regain: nothing changes
  s.rig->seconds(2.8);
  EXPECT_TRUE(rowsOf(s.g(), p1).contains("COOLDOWN"));
  EXPECT_TRUE(rowsOf(s.g(), p1).contains("SCRATCH"));
  // Remembering the count lets mid() isolate the sounds of the third entry. Comparing the whole
  // remainder with one file also proves that no cast or hit sound is played for a failed cast.
  const int soundsBefore = int(s.rig->audio.played().size());
  s.rig->seconds(2.8);
  const QStringList rows = rowsOf(s.g(), p1);
  EXPECT_TRUE(rows.contains("NO AETHER"));
  EXPECT_TRUE(rows.contains("NEED 7"));
  EXPECT_EQ(s.rig->audio.played().mid(soundsBefore), QStringList{"exhausted.mp3"});
  EXPECT_EQ(s.g().p1EnergyNotifier.value(), 3);
  EXPECT_EQ(s.g().p2EnergyNotifier.value(), 9);
}

TEST(BattleScene, CastSoundChoice) {
  ScriptedScene s({});
  // Looks up a real catalogue attack of the given visual, because the scene finds the visual by
  // name. Names with an entity marker are skipped, since for those the entity sound would win over
  // the visual. An empty result means there is no such attack.
  auto firstWith = [](ActionVisual v) -> std::string {
    for (const auto& a : BattleAction::allActionsList())
      if (a->type == ActionType::attack && a->visual == v) {
        const QString lower = QString::fromStdString(a->name).toLower();
        bool entity = false;
        // Plain substring matching is stricter here than in the scene: it also drops names
        // containing "bite", which the scene does not treat as entities. That costs a candidate at
        // most and never gives a wrong one.
        for (const char* m : {"wasp", "drone", "urn", "trap", "sentry", "sigil", "bit"})
          entity = entity || lower.contains(m);
        if (!entity) return a->name;
      }
    return {};
  };
  // Two choices are tested together. The name decides the volume for any type: 0.25 with an entity
  // marker, otherwise 0.5. It replaces the file only for attacks, so "Sentry Mend" keeps
  // cast_heal.mp3 at 0.25. A buff entry that carries damage, such as "Burn" with 3, has no cast
  // sound, while "Focus" with 0 has one.
  const struct {
    ActionType type;
    long long damage;
    std::string name;
    std::optional<QString> file;
    double volume;
  } table[] = {
      {ActionType::attack, 5, "Aether-Wasps", "cast_entity.mp3", 0.25},
      {ActionType::attack, 5, "Orbit Bit", "cast_entity.mp3", 0.25},
      {ActionType::attack, 5, firstWith(ActionVisual::melee), "cast_melee.mp3", 0.5},
      {ActionType::attack, 5, firstWith(ActionVisual::projectile), "cast_projectile.mp3", 0.5},
      {ActionType::attack, 5, firstWith(ActionVisual::area), "cast_area.mp3", 0.5},
      {ActionType::attack, 5, "No Such Move", std::nullopt, 0.5},
      {ActionType::buff, 3, "Burn", std::nullopt, 0.25},  // "urn" marks an entity
      {ActionType::buff, 0, "Focus", "cast_buff.mp3", 0.5},
      {ActionType::deploy, 0, "Turret", "cast_deploy.mp3", 0.5},
      {ActionType::zone, 0, "Field", "cast_zone.mp3", 0.5},
      {ActionType::heal, -5, "Mend", "cast_heal.mp3", 0.5},
      {ActionType::heal, -5, "Sentry Mend", "cast_heal.mp3", 0.25},
  };
  for (const auto& row : table) {
    if (row.name.empty()) continue;  // the catalogue has no plain attack of that visual
    const auto sound = s.g().castSoundFor(entry("left", row.type, row.damage, row.name), s.p1());
    EXPECT_EQ(sound.file, row.file) << row.name;
    EXPECT_DOUBLE_EQ(sound.volume, row.volume) << row.name;
  }
  // "bite" never counts as an entity through "bit".
  const auto bite = s.g().castSoundFor(entry("left", ActionType::attack, 5, "Big Bite"), s.p1());
  // "Big Bite" may or may not be in the catalogue, so only the entity file is ruled out and no
  // particular sound is expected.
  EXPECT_NE(bite.file, QString("cast_entity.mp3"));
}

// Feeds entries straight into applyTurnResultState on a scene with an empty log, so no turn clock
// interferes and the delays below are measured from the call itself.
TEST(BattleScene, OutcomeArithmetic) {
  ScriptedScene s({});
  auto& g = s.g();
  auto* p1 = s.p1();
  auto* p2 = s.p2();
  const long long max2 = s.right->totalStats().health;
  std::vector<BattleLog> logs;
  struct Row {
    long long damage;
    QString sound;
    double volume;
    double shake;
    double timeScale;
  };
  // The rows sit on the edges of the rules. At exactly 50 the hit-stop already applies but the
  // sound is still the light one; the heavy sound starts at 51. The stronger shake is already
  // there at 40, without any slow motion.
  const Row rows[] = {{5, "hit_light.mp3", 0.5, 0.5, 1.0},
                      {40, "hit_light.mp3", 0.5, 1.5, 1.0},
                      {50, "hit_light.mp3", 0.5, 1.5, 0.3},
                      {51, "hit_heavy.mp3", 0.6, 1.5, 0.3}};
  for (const auto& row : rows) {
    // Health lives both in the fighter and in the notifier, so both are refilled. Without this the
    // damage would add up over the rows, and a knock-out would set the time scale to 0.1 instead
    // of the expected value.
    s.right->currentHealth = max2;
    g.p2HpNotifier.setValue(max2);
    s.rig->seconds(1.0);  // shake and hit-stop settle
    auto log =
        std::make_unique<BattleLog>(entry("left", ActionType::attack, row.damage, "Scratch"));
    g.applyTurnResultState(*log, p1, p2);
    EXPECT_EQ(s.rig->audio.calls.back().name.isEmpty(), false);
    auto call = s.rig->audio.lastOf(row.sound);
    ASSERT_TRUE(call) << row.damage;
    EXPECT_DOUBLE_EQ(call->volume, row.volume);
    EXPECT_DOUBLE_EQ(g.shakeAmount(), row.shake) << row.damage;
    EXPECT_DOUBLE_EQ(g.timeScale(), row.timeScale) << row.damage;
    EXPECT_EQ(g.p2HpNotifier.value(), max2 - row.damage);
    // Half a second is ample for the restore: 0.045 s of game time at a scale of 0.3 passes in
    // 0.15 s of real time.
    s.rig->seconds(0.5);
    EXPECT_DOUBLE_EQ(g.timeScale(), 1.0);
    logs.push_back(*log);
  }
  // A heal is capped at the maximum and its row shows after 0.2 s.
  const long long max1 = s.left->totalStats().health;
  // Healing is logged as negative damage. From 10 below the maximum, a heal of 30 restores only
  // 10, yet the row still reads "+30", the amount in the entry.
  s.left->currentHealth = max1 - 10;
  BattleLog heal = entry("left", ActionType::heal, -30, "Mend");
  g.applyTurnResultState(heal, p1, p2);
  EXPECT_EQ(g.p1HpNotifier.value(), max1);
  EXPECT_FALSE(rowsOf(g, p1).contains("+30"));
  s.rig->seconds(0.25);
  EXPECT_TRUE(rowsOf(g, p1).contains("+30"));

  // "Heal" with nothing to heal changes nothing but still syncs.
  s.left->currentHealth = max1 - 4;
  BattleLog none = entry("left", ActionType::buff, 0, "Heal");
  g.applyTurnResultState(none, p1, p2);
  EXPECT_EQ(g.p1HpNotifier.value(), max1 - 4);

  // The cast cost shows once per entry.
  g.p1EnergyNotifier.setValue(50);
  BattleLog cast = entry("left", ActionType::buff, 0, "Focus");
  cast.attackerRemainingEnergy = 30;
  cast.energyGain = 0;
  g.showCastEnergyCost(p1, cast);
  g.showCastEnergyCost(p1, cast);
  EXPECT_EQ(rowsOf(g, p1).count("-20"), 1);

  // Energy regain 0.4 s later with its sound.
  BattleLog regain = entry("left", ActionType::buff, 0, "Focus");
  regain.energyGain = 5;
  g.applyTurnResultState(regain, p1, p2);
  // Checked at 0.3 s and again at 0.5 s, on either side of the 0.4 s delay.
  s.rig->seconds(0.3);
  EXPECT_FALSE(rowsOf(g, p1).contains("+5"));
  s.rig->seconds(0.2);
  EXPECT_TRUE(rowsOf(g, p1).contains("+5"));
  EXPECT_TRUE(s.rig->audio.lastOf("energy_gain.mp3"));
}

TEST(BattleScene, DodgesReflectsAndShields) {
  ScriptedScene s({});
  auto& g = s.g();
  const long long max1 = s.left->totalStats().health;
  BattleLog dodged = entry("left", ActionType::attack, 0, "Scratch");
  dodged.isDodge = true;
  // The entry deals 0 damage, so the reflected 12 and the absorbed 25 can only come from this
  // text. Its wording is part of the contract between the rules library and the scene.
  dodged.message = "Dodged! reflected 12 [shield absorbed 25]";
  g.applyTurnResultState(dodged, s.p1(), s.p2());
  EXPECT_TRUE(rowsOf(g, s.p2()).contains("MISS"));
  s.rig->seconds(0.2);
  EXPECT_TRUE(rowsOf(g, s.p2()).contains("25"));  // absorbed, also on a dodge
  s.rig->seconds(0.2);
  EXPECT_TRUE(rowsOf(g, s.p2()).contains("REFLECT"));
  // The REFLECT row comes before its effect: at 0.4 s the attacker still has full health, and by
  // 0.9 s the 12 points are gone.
  EXPECT_EQ(g.p1HpNotifier.value(), max1);
  s.rig->seconds(0.5);
  EXPECT_EQ(g.p1HpNotifier.value(), max1 - 12);
}

TEST(BattleScene, KnockOutInTheLastEntryEndsTheBattleOnce) {
  // 100000 is far beyond the fighter's health, so this single hit is certain to be a knock-out.
  // The later tests use the same number for that purpose.
  auto finisher = entry("left", ActionType::attack, 100000, "Scratch");
  ScriptedScene s({finisher});
  int victories = 0;
  s.g().onVictoryShown = [&] { ++victories; };
  s.rig->seconds(2.9);
  ASSERT_EQ(s.g().logIndex(), 1u);
  // Scratch holds its charge pose 0.95 s; its contact lands 0.45 s later.
  s.rig->seconds(0.95 + 0.45 + 0.75);
  EXPECT_TRUE(s.g().killingBlowImpacted());
  EXPECT_TRUE(s.g().battleEnded());
  EXPECT_EQ(s.p2()->currentPose(), FighterState::lose);
  EXPECT_EQ(s.p1()->currentPose(), FighterState::win);
  // Running on takes the scene past the end of its log, which is a second way for a battle to end.
  // The count, the callback and the sound must all stay at one.
  s.rig->seconds(6);
  EXPECT_EQ(s.g().endBattleCount(), 1);
  EXPECT_EQ(victories, 1);
  EXPECT_EQ(s.rig->audio.played().count("combat_ko.mp3"), 1);
}

TEST(BattleScene, AKnockOutEndsTheZonesThatTickOnTheFighters) {
  ScriptedScene s({entry("left", ActionType::attack, 100000, "Scratch")});
  s.rig->seconds(2.9);
  // The zones are added after the entry has been taken but before its blow lands, so they are
  // alive at the moment of the knock-out.
  ASSERT_EQ(s.g().logIndex(), 1u);
  // A poison cloud on the loser and a spore cloud on the winner, both due to tick after the K.O.
  s.g().add(std::make_unique<PoisonCloud>(s.p2()->priority() + 1, s.p2()));
  s.g().add(std::make_unique<fx::SporeCloudZone>(QStringLiteral("spore_cloud"), std::nullopt,
                                                 s.p1()->priority() + 1, 5, 3, 10.0, s.p1()));
  s.rig->seconds(0.95 + 0.45 + 0.75);
  ASSERT_TRUE(s.g().battleEnded());
  // Removal takes effect while a frame is processed, so one more frame is needed before the
  // children are searched.
  s.rig->frame();
  EXPECT_TRUE(s.g().childrenOfType<PoisonCloud>().empty());
  EXPECT_TRUE(s.g().childrenOfType<fx::SporeCloudZone>().empty());
  // Absence from the tree is not enough: a tick that was already scheduled could still write its
  // "-5" row, so the scene runs on and the rows are checked as well.
  s.rig->seconds(1.5);
  EXPECT_FALSE(rowsOf(s.g(), s.p2()).contains(QStringLiteral("-5")));
  EXPECT_FALSE(rowsOf(s.g(), s.p1()).contains(QStringLiteral("-5")));
}

TEST(BattleScene, KnockOutSlowMotionIsNotCutShortByTheHeavyHitRestore) {
  ScriptedScene s({});
  auto& g = s.g();
  // The blow is both a heavy hit and a knock-out, so two slow motions compete. The restore
  // belonging to the heavy hit must leave the scale alone while the knock-out holds it.
  BattleLog ko = entry("left", ActionType::attack, 100000, "Scratch");
  g.applyTurnResultState(ko, s.p1(), s.p2());
  EXPECT_DOUBLE_EQ(g.timeScale(), 0.1);
  // 0.045 s of game time at 0.1 is 0.45 s of real time: the heavy-hit restore has run by 0.5 s.
  s.rig->seconds(0.5);
  EXPECT_DOUBLE_EQ(g.timeScale(), 0.1);
  s.rig->seconds(0.5);
  EXPECT_DOUBLE_EQ(g.timeScale(), 1.0);
}

TEST(BattleScene, TimeOutShowsTheWinnerInTheWinPoseAtOnce) {
  // The left fighter lands the only hit, but the result names "right" as winner. The poses must
  // follow the result, not whoever struck last.
  ScriptedScene s({entry("left", ActionType::attack, 5, "Scratch")}, "right");
  s.rig->seconds(2.9 + 1.2);
  ASSERT_FALSE(s.g().killingBlowImpacted());
  s.rig->seconds(2.8);  // the next call waits 1.5 s of wall-clock time, then ends the battle
  s.rig->seconds(1.6);
  ASSERT_TRUE(s.g().battleEnded());
  EXPECT_EQ(s.p2()->currentPose(), FighterState::win);
  EXPECT_EQ(s.p1()->currentPose(), FighterState::lose);
}

// Effect previews (the hit gallery, the hit bench) play on a stage without a log: only the
// end-of-log wait's wall clock may end it, so a preview that holds that clock never shows a K.O.
TEST(BattleScene, AStageWithoutALogEndsOnlyWhenTheEndOfLogWaitRunsOut) {
  SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt);
  BattleGame& g = *rig.game;
  // Calling tick directly moves game time alone, 600 / 60 = 10 s of it, while the wall clock stays
  // still. It moves only through timers.advance below, and one further tick then lets the scene
  // act on the elapsed wait.
  for (int i = 0; i < 600; ++i) g.tick(1.0 / 60);
  EXPECT_FALSE(g.battleEnded());
  EXPECT_EQ(g.endBattleCount(), 0);
  EXPECT_EQ(rig.audio.played().count("combat_ko.mp3"), 0);
  rig.timers.advance(std::chrono::milliseconds(1500));
  g.tick(1.0 / 60);
  EXPECT_TRUE(g.battleEnded());
  EXPECT_EQ(g.endBattleCount(), 1);
}

TEST(BattleScene, ReplayExitsInsteadOfTheVictoryOverlay) {
  auto left = fighterOf(Species::bear, "left");
  auto right = fighterOf(Species::fox, "right");
  BattleResult r;
  r.winnerId = "left";
  r.logs = {entry("left", ActionType::attack, 100000, "Scratch")};
  int exits = 0;
  // The second true marks the scene as a replay and the lambda is its exit callback. In this mode
  // the end of battle leads to a single exit, and no background music is started at any time.
  SceneRig rig(left, right, r, 7, true, {}, true, [&] { ++exits; });
  rig.seconds(8);
  EXPECT_TRUE(rig.game->battleEnded());
  EXPECT_FALSE(rig.game->overlays().isActive("victory"));
  EXPECT_EQ(exits, 1);
  for (const auto& c : rig.audio.calls) EXPECT_NE(c.kind, "bgm");
}

TEST(BattleScene, DefendedAttackShowsTheBlockOnce) {
  auto defended = entry("left", ActionType::attack, 12, "Scratch");
  defended.isDefend = true;
  ScriptedScene s({defended});
  s.rig->seconds(3.0);
  EXPECT_EQ(rowsOf(s.g(), s.p2()).count("BLOCKED"), 1);
  // The entry carries 12 damage, but a defended attack takes nothing off the health.
  EXPECT_EQ(s.g().p2HpNotifier.value(), s.right->totalStats().health);
}

TEST(BattleScene, FailedAbilityIsEndedAndRemoved) {
  auto attack = entry("left", ActionType::attack, 9, "Scratch");
  ScriptedScene s({attack});
  // Must be armed before the entry is taken, because it applies to the next ability the scene
  // creates.
  failNextAbility<FailingAbility>(s.g());
  s.rig->seconds(3.0);
  for (const auto& c : s.g().children()) EXPECT_FALSE(dynamic_cast<AbilityComponent*>(c.get()));
  // The outcome still shows.
  EXPECT_EQ(s.g().p2HpNotifier.value(), s.right->totalStats().health - 9);
  // The flag has to be cleared even when the ability fails; a turn that stayed in processing would
  // hold up the log.
  EXPECT_FALSE(s.g().isProcessingTurn());
}

// Status is remembered from the last entry that carried ids. The second and third entries have
// none and must not clear the poison on the right fighter. "rage" on the left one shows that not
// every effect counts as poison.
TEST(BattleScene, StatusAndActedTurnTracking) {
  auto first = entry("left", ActionType::attack, 3, "Scratch");
  first.attackerStatusEffectIds = {"rage"};
  first.defenderStatusEffectIds = {"poison_1"};
  auto tick = entry("right", ActionType::buff, 2, "Poison");      // carries no status ids
  auto second = entry("left", ActionType::attack, 3, "Scratch");  // same turn: counted once
  ScriptedScene s({first, tick, second});
  EXPECT_FALSE(s.g().isPoisonedByLog(s.p2()));
  EXPECT_EQ(s.g().turnsActedBy(s.p1()), 0);
  s.rig->seconds(2.9 * 3 + 1);
  EXPECT_TRUE(s.g().isPoisonedByLog(s.p2()));
  EXPECT_FALSE(s.g().isPoisonedByLog(s.p1()));
  // The left fighter appears in the first and third entries, both on turn 1, so it has acted in
  // one turn, not two.
  EXPECT_EQ(s.g().turnsActedBy(s.p1()), 1);
  EXPECT_EQ(s.g().turnsActedBy(s.p2()), 1);
}

TEST(BattleScene, PauseHoldsTheTurnClock) {
  ScriptedScene s({entry("left", ActionType::attack, 5, "Scratch")});
  s.rig->seconds(1.0);
  const double clock = s.g().turnClock();
  s.g().pauseGame();
  // Ten seconds would be enough for several entries if the clock were still running.
  s.rig->seconds(10);
  EXPECT_DOUBLE_EQ(s.g().turnClock(), clock);
  s.g().resumeGame();
  // The clock must continue, not restart: 1.0 + 2.0 = 3.0 s is past the interval, whereas 2.0 s
  // counted from zero would not be.
  s.rig->seconds(2.0);
  EXPECT_EQ(s.g().logIndex(), 1u);
}

TEST(BattleScene, PressureMovesHomesAndPan) {
  ScriptedScene s({});
  auto& g = s.g();
  const QPointF before = g.getHomePosition(s.p2());
  // The argument tells whether the left side is the one pushed. One step adds 0.08, and a full
  // pressure of 1 moves the home by 0.15 of the 1280 px view, so the right fighter's home shifts
  // by 0.08 * 0.15 * 1280 = 15.36 px and the pan target by the same amount.
  g._addPressure(false);
  EXPECT_DOUBLE_EQ(g.pressure(false), 0.08);
  EXPECT_NEAR(g.getHomePosition(s.p2()).x() - before.x(), 0.08 * 0.15 * 1280, 1e-9);
  EXPECT_NEAR(g.panTargetX(), 0.08 * 0.15 * 1280, 1e-9);
  // Already home: the callback runs at once.
  bool done = false;
  // One pixel off still counts as home. The callback then runs inside the call, so a caller must
  // be ready for it before animateToHome returns.
  s.p1()->setPosition(g.getHomePosition(s.p1()) + QPointF(1, 0));
  g.animateToHome(s.p1(), 0.3, [&] { done = true; });
  EXPECT_TRUE(done);
}

TEST(BattleScene, WorldIsChosenBySeedAndLoaded) {
  auto left = fighterOf(Species::bear, "left");
  auto right = fighterOf(Species::fox, "right");
  SceneRig a(left, right, std::nullopt, 42);
  // The fighters' ids differ from the first rig on purpose: the world may depend on the seed
  // alone. Without a result the turn counter starts at 99.
  SceneRig b(fighterOf(Species::bear, "l"), fighterOf(Species::fox, "r"), std::nullopt, 42);
  EXPECT_EQ(a.game->world(), b.game->world());
  EXPECT_TRUE(BattleGame::defaultWorlds().contains(a.game->world()));
  EXPECT_EQ(a.game->turnsLeftNotifier.value(), 99);
  EXPECT_EQ(a.audio.calls.front().kind, "bgm");
}

TEST(BattleScene, BackdropParticlesAreLoadedOnce) {
  // Every world ships particles; whichever the seed picks, its emitters are not doubled.
  for (std::int64_t seed : {1, 2, 3, 4, 5}) {
    SceneRig rig(fighterOf(Species::bear, "l"), fighterOf(Species::fox, "r"), std::nullopt, seed);
    auto* bp = rig.game->backgroundParticles();
    if (!bp) continue;  // the world's host layer did not load
    const QString key =
        QStringLiteral("assets/images/backgrounds/%1/particles.json").arg(rig.game->world());
    auto text = AssetBundle::shared().loadText(key);
    ASSERT_TRUE(text);
    const auto json = nlohmann::ordered_json::parse(text->toStdString());
    // The expected number is read from the same file that the scene loads, so it holds for
    // whichever world is picked; a second load would show up as twice that number.
    EXPECT_EQ(bp->emitters().size(), json["emitters"].size()) << rig.game->world().toStdString();
  }
}

namespace {
// Runs a test body inside a fresh working directory (the loose asset folder).
struct LooseFolder {
  // Saved before the constructor changes the directory. The destructor body restores it before the
  // members are destroyed, so the temporary folder is no longer the current one when it is
  // deleted. The working directory belongs to the whole process, so tests using this cannot share
  // a process in parallel.
  QString previous = QDir::currentPath();
  QTemporaryDir dir;
  LooseFolder() { QDir::setCurrent(dir.path()); }
  ~LooseFolder() { QDir::setCurrent(previous); }
  void write(const QString& path, const QByteArray& text) {
    QDir(dir.path()).mkpath(QFileInfo(path).path());
    QFile f(dir.filePath(path));
    // An ASSERT in a helper leaves only the helper. The failure is recorded, but the calling test
    // carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
};
}  // namespace

TEST(BattleScene, LooseWorldListAndConfiguration) {
  {
    LooseFolder loose;
    loose.write("assets/images/backgrounds/config.json", R"({"worlds": ["tundra"]})");
    // The offset has the wrong type on purpose. It must not spoil the rest of the file: the
    // weather is still read, and in capitals too.
    loose.write("assets/images/backgrounds/tundra/config.json",
                R"({"weather": "SNOW", "floor_y": 0.8, "offset_y": "a text"})");
    SceneRig rig(fighterOf(Species::bear, "l"), fighterOf(Species::fox, "r"), std::nullopt, 3);
    EXPECT_EQ(rig.game->world(), "tundra");
    ASSERT_TRUE(rig.game->weatherEffect());
    EXPECT_EQ(rig.game->weatherEffect()->type(), WeatherType::snow);
    EXPECT_EQ(rig.game->weatherEffect()->particles().size(), 40u);
  }
  {
    // Names that would leave the backgrounds folder make the whole list unusable.
    LooseFolder loose;
    loose.write("assets/images/backgrounds/config.json", R"({"worlds": ["../../etc", "tundra"]})");
    SceneRig rig(fighterOf(Species::bear, "l"), fighterOf(Species::fox, "r"), std::nullopt, 3);
    EXPECT_TRUE(BattleGame::defaultWorlds().contains(rig.game->world()));
  }
  {
    LooseFolder loose;
    // An empty list leaves the seed nothing to choose from, so the built-in worlds are used.
    loose.write("assets/images/backgrounds/config.json", R"({"worlds": []})");
    SceneRig rig(fighterOf(Species::bear, "l"), fighterOf(Species::fox, "r"), std::nullopt, 3);
    EXPECT_TRUE(BattleGame::defaultWorlds().contains(rig.game->world()));
  }
}

TEST(BattleScene, SceneErrorsReachTheHandledErrorReport) {
  std::vector<QString> reported;
  app::Debug::setErrorHook(
      [&](const QString& m, const std::optional<app::ErrorInfo>&) { reported.push_back(m); });
  {
    LooseFolder loose;
    // A number among the world names makes the list an error, which must be reported and not
    // swallowed by the fallback.
    loose.write("assets/images/backgrounds/config.json", R"({"worlds": ["tundra", 5]})");
    SceneRig rig(fighterOf(Species::bear, "l"), fighterOf(Species::fox, "r"), std::nullopt, 3);
  }
  {
    LooseFolder loose;
    loose.write("assets/images/backgrounds/config.json", R"({"worlds": ["tundra"]})");
    loose.write("assets/images/backgrounds/tundra/config.json", R"({"shader": "no_such"})");
    SceneRig rig(fighterOf(Species::bear, "l"), fighterOf(Species::fox, "r"), std::nullopt, 3);
  }
  // The hook is global and captures the local vector by reference, so it has to be taken out
  // before the test returns.
  app::Debug::setErrorHook(nullptr);
  const auto has = [&](const QString& start) {
    return std::any_of(reported.begin(), reported.end(),
                       [&](const QString& m) { return m.startsWith(start); });
  };
  EXPECT_TRUE(has(QStringLiteral("Error loading world config: ")));
  EXPECT_TRUE(has(QStringLiteral("Failed to load shader no_such: not found")));
}

TEST(BattleScene, CueTableServesTheSceneWithFallbacks) {
  ScriptedScene s({});
  // The cue table is shared by all scenes. It is filled here for one slot of one ability and
  // cleared at the end, so later tests do not see it.
  AbilitySfx::loadFromText(
      R"({"fireball": {"cast": {"file": "cast_projectile.mp3", "gain": 0.5}}})");
  auto& g = s.g();
  // The table wins over the arguments: the file and the gain of 0.5 come from the row, and the
  // passed file and 0.6 are ignored. The next call has no row, so there the passed values are
  // used.
  g.playAbilitySlotSfx("fireball", "cast", "cast_melee.mp3", 0.6);
  auto call = s.rig->audio.calls.back();
  EXPECT_EQ(call.kind, "sfxScaled");
  EXPECT_EQ(call.name, "cast_projectile.mp3");
  EXPECT_DOUBLE_EQ(call.volume, 0.5);
  g.playAbilitySlotSfx("phoenix_rite", "burst", "hit_light.mp3", 0.6);
  call = s.rig->audio.calls.back();
  EXPECT_EQ(call.kind, "sfx");
  EXPECT_EQ(call.name, "hit_light.mp3");
  EXPECT_DOUBLE_EQ(call.volume, 0.6);
  const auto count = s.rig->audio.calls.size();
  g.playAbilitySlotSfx("phoenix_rite", "burst");
  EXPECT_EQ(s.rig->audio.calls.size(), count);  // logged, nothing played
  auto loop = g.startAbilitySlotLoop("phoenix_rite", "aura");
  // A slot without a cue still yields a handle, so callers can stop it without checking, and
  // stopping twice is allowed.
  ASSERT_TRUE(loop);
  loop->stop();
  loop->stop();
  {
    LooseFolder loose;
    // With the file present in the working folder the same cue is played from disk, which the
    // recorder lists as kind "file" with a path instead of an asset name.
    loose.write("assets/audio/sfx/cast_projectile.mp3", "x");
    g.playAbilitySlotSfx("fireball", "cast");
    EXPECT_EQ(s.rig->audio.calls.back().kind, "file");
    EXPECT_TRUE(s.rig->audio.calls.back().name.endsWith("assets/audio/sfx/cast_projectile.mp3"));
    g.startAbilitySlotLoop("fireball", "cast");
    EXPECT_TRUE(QFileInfo(s.rig->audio.calls.back().name).isAbsolute());
  }
  AbilitySfx::clear();
}

TEST(BattleScene, FloorSortLayersAroundTheFighters) {
  ScriptedScene s({});
  auto& g = s.g();
  s.rig->frame();
  ASSERT_TRUE(g.backFloorSortLayer() && g.frontFloorSortLayer());
  const double line = s.p1()->floorY();
  // The fighters' floor line itself belongs to the back layer; only points beyond it go in front.
  EXPECT_EQ(g.floorSortLayerFor(line + 1), g.frontFloorSortLayer());
  EXPECT_EQ(g.floorSortLayerFor(line), g.backFloorSortLayer());
  EXPECT_EQ(g.backFloorSortLayer()->priority(), -1);
  EXPECT_EQ(g.frontFloorSortLayer()->priority(), 1);
  // The layers enclose both fighters: one below the lower priority and one above the higher. With
  // priorities 0 and 3 that gives 0 - 1 = -1 and 3 + 1 = 4.
  s.p2()->setPriority(3);
  g._addPressure(true);  // the pan moves: the next frame re-places the layers
  s.rig->seconds(0.2);
  EXPECT_EQ(g.frontFloorSortLayer()->priority(), 4);
  EXPECT_EQ(g.backFloorSortLayer()->priority(), -1);
}

TEST(BattleScene, DeployedEntitiesCountDownAndLeaveTheList) {
  // Stunned entries are used because they bring no ability of their own into the scene; a lost
  // turn still counts down the entities of the fighter who lost it.
  auto a1 = entry("left", ActionType::attack, 0, "Stunned");
  a1.turn = 2;
  auto a2 = entry("left", ActionType::attack, 0, "Stunned");
  a2.turn = 2;  // the same turn counts down once
  auto b = entry("right", ActionType::attack, 0, "Stunned");
  b.turn = 3;
  auto a3 = entry("left", ActionType::attack, 0, "Stunned");
  a3.turn = 4;
  ScriptedScene s({a1, a2, b, a3});
  auto& g = s.g();
  auto urn = BattleAction::allActionsList().front();
  auto flying =
      std::make_unique<DeployedEntityComponent>(urn, true, DeployedMovementType::flying, 2);
  // The game takes ownership, so this pointer is good only while the entity is deployed. It is
  // last read with one turn left, before the left fighter's turn 4 removes it.
  auto* f = flying.get();
  g.addDeployedEntity(std::move(flying));
  g.addDeployedEntity(
      std::make_unique<DeployedEntityComponent>(urn, false, DeployedMovementType::melee, 1));
  EXPECT_EQ(f->priority(), 8);
  ASSERT_EQ(g.deployedEntities.size(), 2u);
  s.rig->seconds(2.9 * 2 + 0.1);  // two left entries of turn 2
  EXPECT_EQ(f->turnsLeft, 1);
  s.rig->seconds(2.8);  // the right fighter's turn removes its own entity only
  EXPECT_EQ(g.deployedEntities.size(), 1u);
  s.rig->seconds(2.8);
  EXPECT_TRUE(g.deployedEntities.empty());
  EXPECT_TRUE(s.rig->audio.lastOf(QString()).has_value());  // the drone loop stop was asked
  // An entity removed by other means leaves the list too.
  auto* e = static_cast<DeployedEntityComponent*>(nullptr);
  g.addDeployedEntity(
      std::make_unique<DeployedEntityComponent>(urn, true, DeployedMovementType::melee, 5));
  e = g.deployedEntities.back();
  // A frame before the removal lets the new entity join the tree, and a second one carries the
  // removal out.
  s.rig->frame();
  e->removeFromParent();
  s.rig->frame();
  EXPECT_TRUE(g.deployedEntities.empty());
}

TEST(BattleScene, FighterTextOnlyInsideTheBattle) {
  ScriptedScene s({});
  EXPECT_TRUE(showFighterText(&s.g(), s.p1(), BattleTextLanguage::heal(3)));
  // A plain Game is not a battle: the call reports failure and leaves no row on the fighter, as
  // the single "+3" at the end shows.
  Game other;
  EXPECT_FALSE(showFighterText(&other, s.p1(), BattleTextLanguage::heal(3)));
  EXPECT_EQ(rowsOf(s.g(), s.p1()), QStringList{"+3"});
}

TEST(BattleScene, TreasureLeavesTheChestOnItsWallClockSchedule) {
  auto left = fighterOf(Species::bear, "left");
  auto right = fighterOf(Species::fox, "right");
  BattleResult r;
  r.winnerId = "left";
  r.logs = {entry("left", ActionType::attack, 100000, "Scratch")};
  BattleOutcome outcome;
  outcome.goldReward = 3;
  outcome.xpReward = 4;
  SceneRig rig(left, right, r, 7, true, outcome);
  auto& g = *rig.game;
  rig.seconds(7);
  ASSERT_TRUE(g.overlays().isActive("victory"));
  EXPECT_LT(g.getChestRatio().x(), 1.0);
  g.swapEnemyWithChest();
  ASSERT_TRUE(g.chest());
  EXPECT_GT(g.chest()->scale().x(), 0);  // the loser stood on the right half: not mirrored
  rig.seconds(1.0);
  auto treasures = [&] {
    int n = 0;
    for (const auto& c : g.children()) n += (c->priority() == 9 || c->priority() == 11) ? 1 : 0;
    // No frame runs between the checks, so treasures thrown by the timers may still be waiting to
    // join the tree and are counted there as well.
    for (const auto& c : g.pendingChildren())
      n += (c->priority() == 9 || c->priority() == 11) ? 1 : 0;
    return n;
  };
  g.openChest();
  // Moves the timers without a frame. The checks fall at 0, 60, 180 and 260 ms. Coins leave every
  // 25 ms from 0 and gems every 25 ms from 175, so the four gems go at 175, 200, 225 and 250 ms.
  auto wall = [&](int ms) { rig.timers.advance(std::chrono::milliseconds(ms)); };
  wall(0);
  EXPECT_EQ(treasures(), 1);  // the first coin at once
  wall(60);
  EXPECT_EQ(treasures(), 3);  // coins at 0, 25 and 50 ms
  wall(120);
  EXPECT_EQ(treasures(), 4);  // the first gem at 175 ms
  wall(80);
  EXPECT_EQ(treasures(), 7);  // the last at 250 ms
}

// A long battle pushes the losing side all the way back and the pan follows; the world must
// still fill the view at the edge it pans toward, as it does at the battle's start.
TEST(BattleScene, AFullyPushedBackFighterLeavesNoEmptyStripAtTheWorldsEdge) {
  const int index = int(BattleGame::defaultWorlds().indexOf(QStringLiteral("city")));
  std::int64_t seed = 1;
  // Repeats the scene's own draw to find a seed that yields the wanted world; the assertion on
  // world() below confirms that both agree. The name must be in defaultWorlds, as no draw can
  // equal the -1 of a missing one.
  while (VisualRandom(std::uint64_t(seed)).nextInt(int(BattleGame::defaultWorlds().size())) !=
         index)
    ++seed;
  for (const bool leftPushed : {true, false}) {
    SCOPED_TRACE(leftPushed ? "left pushed back" : "right pushed back");
    SceneRig rig(fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt,
                 seed);
    auto& g = *rig.game;
    ASSERT_EQ(g.world(), QStringLiteral("city"));
    // Thirteen steps of 0.08 come to 1.04, the first count to reach full pressure. At a pressure
    // of 1 the pan target is 0.15 * 1280 = 192 px, so the bound of 150 below shows that the pan
    // really got there.
    for (int i = 0; i < 13; ++i) g._addPressure(leftPushed);
    rig.seconds(3);
    ASSERT_GT(std::abs(g.panX()), 150.0);
    // A colour the world is not expected to contain: a pixel that still has it after rendering was
    // never painted.
    const QColor sentinel(255, 0, 255);
    QImage shot(1280, 720, QImage::Format_ARGB32_Premultiplied);
    shot.fill(sentinel);
    {
      QPainter p(&shot);
      g.renderTree(p);
    }
    // The view pans toward the side that is pushed back, so that is where the backdrop would run
    // out first.
    const int edge = leftPushed ? 0 : shot.width() - 1;
    int empty = 0;
    for (int y = 0; y < shot.height(); ++y) empty += shot.pixelColor(edge, y) == sentinel;
    EXPECT_EQ(empty, 0) << "pixels of the edge column show nothing of the world";
  }
}

// A scene that says its frame covers the view, or a part of it, is drawn without the host's clear
// there: through a played battle (pans, shakes, zooms, pushes) such a frame drawn over a leftover
// colour in the part it claims must be the frame drawn over a cleared one.
TEST(BattleScene, AFrameClaimedCoveredHidesWhatLayUnderIt) {
  for (const QString& world : {QStringLiteral("volcano"), QStringLiteral("city")}) {
    SCOPED_TRACE(world.toStdString());
    const int index = int(BattleGame::defaultWorlds().indexOf(world));
    std::int64_t seed = 1;
    while (VisualRandom(std::uint64_t(seed)).nextInt(int(BattleGame::defaultWorlds().size())) !=
           index)
      ++seed;
    DecidedBattle battle(11);
    SceneRig rig(battle.left, battle.right, battle.result, seed);
    BattleGame& g = *rig.game;
    ASSERT_EQ(g.world(), world);
    int checked = 0, claimed = 0, partly = 0;
    for (int i = 0; i < 60 * 12; ++i) {
      if (i == 60 * 6)
        for (int k = 0; k < 13; ++k) g._addPressure(true);  // the far layer's edge into view
      rig.frame();
      // Every ninth of 720 frames is compared, 80 in all, since painting three full images per
      // frame is costly.
      if (i % 9 != 0) continue;
      ++checked;
      const QRect covered = g.frameClient().coveredArea(QSize(1280, 720));
      if (covered.isEmpty()) continue;
      ++claimed;
      if (covered != QRect(0, 0, 1280, 720)) {
        ++partly;
        EXPECT_FALSE(g.frameClient().coversFrame());
      }
      // The first paint after an update may still settle a cache (a shadow's first draw): the
      // two compared are the next ones.
      QImage settle(1280, 720, QImage::Format_ARGB32_Premultiplied);
      QImage cleared(1280, 720, QImage::Format_ARGB32_Premultiplied);
      QImage leftover(1280, 720, QImage::Format_ARGB32_Premultiplied);
      settle.fill(Qt::transparent);
      cleared.fill(Qt::transparent);
      leftover.fill(Qt::transparent);
      {
        // The leftover colour fills only the claimed area. Outside it the host does clear, so both
        // images start out transparent there.
        QPainter p(&leftover);
        p.fillRect(covered, QColor(255, 0, 255));
      }
      // The three paints share one scene state, as no frame runs between them. The settling image
      // comes first and is not compared.
      for (QImage* out : {&settle, &cleared, &leftover}) {
        QPainter p(out);
        g.paint(p);
      }
      if (cleared == leftover) continue;
      // Where the two differ, and what the leftover shows there, for a failure seen once in
      // many runs (the scene's visual randoms are unseeded).
      QRect differ;
      // Counts pixels that kept the pure leftover colour, meaning nothing was drawn on them. A
      // difference without any of these points to translucent paint that let the colour through.
      int magenta = 0;
      for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x)
          if (cleared.pixel(x, y) != leftover.pixel(x, y)) {
            // Uniting single pixels grows the rectangle to the bounds of all differences.
            differ |= QRect(x, y, 1, 1);
            magenta += leftover.pixel(x, y) == qRgb(255, 0, 255);
          }
      FAIL() << "frame " << i << " zoom " << g.stageZoom() << " covered " << covered.x() << ","
             << covered.y() << " " << covered.width() << "x" << covered.height() << " differ at "
             << differ.x() << "," << differ.y() << " " << differ.width() << "x" << differ.height()
             << " (" << magenta << " leftover pixels still magenta)";
    }
    // Guards against passing without testing anything: a scene that claimed no area would skip
    // every comparison. Of the 80 checks at least 80 / 3 = 26 must carry a claim, and some of them
    // only a partial one.
    EXPECT_GE(claimed, checked / 3);
    EXPECT_GT(partly, 0) << "no frame with the far layer's edge in view";
  }
}

namespace {
// A screen-space tint over the whole view, drawn after the letterbox bars.
class TintOverBars : public PositionComponent, public ScreenSpaceFx {
 public:
  // Priority 950 is above the bars' 915, so this is drawn after them.
  explicit TintOverBars(QColor colour) : colour_(colour) { setPriority(950); }
  void render(QPainter& painter) override {
    // The rectangle runs from -10 to 1290 and from -10 to 730, past the 1280 by 720 view on all
    // sides, so no edge pixel is only partly covered.
    ASSERT_TRUE(tintWholeImage(painter, QRectF(-10, -10, 1300, 740), colour_));
  }

 private:
  QColor colour_;
};
}  // namespace

// Whole-view paint under the letterbox (a tint, focus lines) leaves the bars' rows to them: the
// frame is the one where it painted every row and the bars went over it. A tint drawn after the
// bars paints theirs.
TEST(BattleScene, TintsUnderTheLetterboxEndTheFrameAsIfTheyPaintedEveryRow) {
  DecidedBattle battle(11);
  SceneRig rig(battle.left, battle.right, battle.result, 3);
  BattleGame& g = *rig.game;
  rig.seconds(1);
  auto* letterbox = fx::LegendaryLetterbox::play(g);
  spawnNatureBackdropTint(g);
  g.addNew<AnimeFocusLines>(g.p1(), 5.0);
  for (const double opening : {0.1, 0.6}) {
    SCOPED_TRACE(opening);
    // The values are times since the effects were added. The first pass has already used 0.1 s, so
    // the second advances by 0.6 - 0.1 = 0.5 s. This checks the bars at two stages of their
    // opening.
    rig.seconds(opening - (opening > 0.5 ? 0.1 : 0));
    ASSERT_FALSE(letterbox->isRemoving());
    std::vector<RectangleComponent*> bars;
    // The bars have no name to search for; type, screen-space marker and priority 915 together
    // pick them out, and the count of two confirms it.
    for (const auto& c : g.children())
      if (auto* r = dynamic_cast<RectangleComponent*>(c.get());
          r && c->is<ScreenSpaceFx>() && c->priority() == 915)
        bars.push_back(r);
    ASSERT_EQ(bars.size(), 2u);
    auto paint = [&](QImage& out) {
      out = QImage(1280, 720, QImage::Format_ARGB32_Premultiplied);
      out.fill(Qt::transparent);
      QPainter p(&out);
      g.paint(p);
    };
    QImage settle, shown, everyRow;
    paint(settle);
    paint(shown);
    // The same frame without the bars, which then go over it.
    for (auto* bar : bars) bar->paint().opacity = 0;
    paint(everyRow);
    for (auto* bar : bars) bar->paint().opacity = 1;
    {
      QPainter p(&everyRow);
      for (auto* bar : bars) bar->renderTree(p);
    }
    EXPECT_EQ(shown, everyRow);
    // The top left corner lies inside the upper bar, so it must be opaque black with no trace of
    // the tint below.
    EXPECT_EQ(shown.pixel(0, 0), qRgba(0, 0, 0, 255));

    // A tint after the bars.
    const QColor late = QColor::fromRgbF(0.9f, 0.31f, 0.77f, 0.5f);
    auto* over = g.addNew<TintOverBars>(late);
    // A frame of zero length adds the new tint to the tree while the bars and effects stay at the
    // same moment.
    rig.frame(0);
    paint(settle);
    paint(shown);
    std::uint32_t black = 0xff000000u;
    // The expected corner colour is worked out with the project's own blend on opaque black, so
    // rounding matches. Both the upper and the lower bar must show it.
    blendColourSpan(&black, 1, qPremultiply(late.rgba64()).toArgb32());
    EXPECT_EQ(shown.pixel(0, 0), black);
    EXPECT_EQ(shown.pixel(1279, 719), black);
    // Taken out again, with another zero-length frame, so that the second pass compares its frames
    // without this tint.
    over->removeFromParent();
    rig.frame(0);
  }
}
