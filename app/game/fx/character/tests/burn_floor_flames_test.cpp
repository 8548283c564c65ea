/*
 * Runs burn beds on a fighter of a staged battle and checks their spark rate, flaring, blow-away
 * beat and ending. Each test makes its own BedStage, adds beds through it, moves time forward with
 * the rig, then reads the bed's counters and flags or what its callbacks recorded.
 */
#include <gtest/gtest.h>

#include "battle_game.h"
#include "components/fighter_component.h"
#include "fx/character/character_fx.h"
#include "tests/scene_test_support.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

// The rig is built from battle's fighters and result, so battle has to stay declared above it.
struct BedStage {
  game::testing::DecidedBattle battle;
  game::testing::SceneRig rig{battle.left, battle.right, battle.result};
  FighterComponent* host() const { return rig.game->p1View(); }
  BurnFloorFlames* bed(BurnBedOptions options = {}) {
    // The game takes ownership here; the pointer handed back is only borrowed and lasts no longer
    // than the bed does.
    auto* b = rig.game->add(std::make_unique<BurnFloorFlames>(host(), host()->width(), options));
    rig.frame();
    return b;
  }
};

}  // namespace

TEST(BurnFloorFlames, PoisonBedsNeverSparkFireBedsDoFasterWhileFlaring) {
  BedStage s;
  BurnBedOptions poison;
  poison.bed = &poisonFloorBed();
  auto* p = s.bed(poison);
  p->flare();
  s.rig.seconds(0.5);
  EXPECT_EQ(p->sparkBurstsSpawned(), 0);

  auto* calm = s.bed();
  // Adding the bed already ran a frame, so bursts are counted from this baseline and not from
  // zero.
  const int before = calm->sparkBurstsSpawned();
  s.rig.seconds(0.6);
  const int calmCount = calm->sparkBurstsSpawned() - before;
  EXPECT_NEAR(calmCount, 10, 1);  // one burst each 0.06 s
  calm->flare();
  const int flareStart = calm->sparkBurstsSpawned();
  s.rig.seconds(0.6);
  EXPECT_NEAR(calm->sparkBurstsSpawned() - flareStart, 30, 1);  // each 0.02 s
}

TEST(BurnFloorFlames, FlareOnlyOnALiveBedAndOnlyOnce) {
  BedStage s;
  auto* bed = s.bed();
  bed->extinguish();
  bed->flare();
  EXPECT_FALSE(bed->isFlaring());
  auto* live = s.bed();
  live->flare();
  s.rig.seconds(0.1);
  live->flare();  // does not restart the flicker
  EXPECT_TRUE(live->isFlaring());
}

TEST(BurnFloorFlames, BlowAwayAlternatesSidesOnItsBeat) {
  BedStage s;
  auto* kept = s.bed();
  std::vector<int> blows;
  kept->blowAway(0, [&](int k) { blows.push_back(k); });
  EXPECT_FALSE(kept->isExtinguished());  // nothing happens: it keeps burning
  EXPECT_TRUE(blows.empty());

  BurnBedOptions withSound;
  withSound.sfxAbilityId = QStringLiteral("pyre_burst");
  auto* bed = s.bed(withSound);
  // Spots come back scaled to the bed: on one 100 units wide, these two stand 34 apart.
  const QPointF left = bed->flameSpot(0), right = bed->flameSpot(1);
  EXPECT_LT(left.x(), right.x());
  EXPECT_NEAR(right.x() - left.x(), 0.34 * bed->bedWidth(), 1e-9);
  bed->blowAway(3, [&](int k) { blows.push_back(k); });
  // Blow 0 reports inside the call, before time moves; each later 0.1 s brings one more, so three
  // blows are done by 0.2 s.
  EXPECT_EQ(blows, std::vector<int>{0});
  s.rig.seconds(0.1);
  EXPECT_EQ(blows, (std::vector<int>{0, 1}));
  s.rig.seconds(0.1);
  EXPECT_EQ(blows, (std::vector<int>{0, 1, 2}));
}

TEST(BurnFloorFlames, ExtinguishEndsOnceWithOneCrackle) {
  BedStage s;
  std::vector<QString> cues;
  s.rig.game->onAbilitySlotSfx = [&](const QString& id, const QString& slot, const QString&,
                                     double) { cues.push_back(id + "/" + slot); };
  BurnBedOptions o;
  o.sfxAbilityId = QStringLiteral("bear_firepaw");
  auto* bed = s.bed(o);
  bed->extinguish();
  bed->extinguish();
  // The second call must add no cue, so the list holds exactly one id and slot pair.
  EXPECT_EQ(cues, std::vector<QString>{"bear_firepaw/tongues"});
  EXPECT_TRUE(bed->isExtinguished());
}
