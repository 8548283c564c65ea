#include <gtest/gtest.h>

#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "engine/paint_effects.h"
#include "fx/impacts/status_zones.h"
#include "tests/scene_test_support.h"

using namespace grivvet;
using namespace grivvet::game;
using namespace grivvet::game::testing;

namespace {

// A scene with mounted fighters: a decided battle (its log plays) or a preview without one.
struct ZoneRig {
  DecidedBattle battle;
  SceneRig rig;
  int tickSounds = 0;
  explicit ZoneRig(bool playsLog)
      : rig(battle.left, battle.right,
            playsLog ? std::optional<BattleResult>(battle.result) : std::nullopt) {
    rig.game->onAbilitySlotSfx = [this](const QString&, const QString& slot, const QString&,
                                        double) { tickSounds += slot == QLatin1String("tick"); };
    for (int i = 0; i < 600 && !(f() && f()->isMounted()); ++i) rig.frame();
  }
  FighterComponent* f() const { return rig.game->p1View(); }
  int rows() { return int(rig.game->textStackFor(f()).rows().size()); }
};

}  // namespace

TEST(StatusZones, IgniteTicksEveryThreeSecondsAndShowsRowsOnlyInPreviews) {
  for (bool playsLog : {false, true}) {
    ZoneRig z(playsLog);
    ASSERT_TRUE(z.f());
    EXPECT_EQ(playsBattleLog(z.f()), playsLog);
    Component::Ref<IgniteZone> zone(
        z.rig.game->addNew<IgniteZone>(QStringLiteral("bear_firepaw"), 5, 4, z.f(), 7.0));
    z.rig.frame();
    ASSERT_TRUE(zone);
    EXPECT_TRUE(zone->claimed());
    // Step to the frame of the first tick (a battle's hit-stop may stretch the game time).
    int rowsBefore = 0, soundsBefore = 0, frames = 0;
    while (zone && zone->ticks() == 0 && frames < 1200) {
      rowsBefore = z.rows();
      soundsBefore = z.tickSounds;
      z.rig.frame();
      ++frames;
    }
    ASSERT_TRUE(zone);
    ASSERT_EQ(zone->ticks(), 1);
    EXPECT_EQ(z.tickSounds, soundsBefore + 1);  // sound (and flash) in both
    EXPECT_EQ(z.rows(), rowsBefore + (playsLog ? 0 : 1)) << playsLog;
    if (playsLog) continue;
    EXPECT_NEAR(frames / 60.0, 3, 2.0 / 60);  // the first tick 3 s after the zone was added
    z.rig.seconds(3);
    // A Ref reads null once its zone has ended: check before reading through it.
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->ticks(), 2);
    z.rig.seconds(1.1);
    EXPECT_FALSE(zone);  // ended at 7 s
  }
}

TEST(StatusZones, ZonesThatNeverTick) {
  ZoneRig z(false);
  ASSERT_TRUE(z.f());
  auto* idle = z.rig.game->addNew<IgniteZone>(QStringLiteral("beam"), 5, 0, z.f(), 10.0);
  auto* shortZone = z.rig.game->addNew<IgniteZone>(QStringLiteral("x"), 5, 4, z.f(), 2.5);
  Component::Ref<IgniteZone> a(idle), b(shortZone);
  z.rig.seconds(2.6);
  EXPECT_FALSE(b);
  z.rig.seconds(4);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ticks(), 0);
}

TEST(StatusZones, PoisonCloudTicksOnceAndDropsItsTint) {
  ZoneRig z(false);
  ASSERT_TRUE(z.f());
  Component::Ref<PoisonCloud> cloud(z.rig.game->addNew<PoisonCloud>(5, z.f()));
  z.rig.frame();
  ASSERT_TRUE(cloud);
  Component::Ref<ColorEffect> tint(cloud->tint());
  EXPECT_TRUE(tint);
  z.rig.seconds(5.9);
  ASSERT_TRUE(cloud);
  EXPECT_EQ(cloud->ticks(), 1);
  z.rig.seconds(0.2);
  EXPECT_FALSE(cloud);
  EXPECT_FALSE(tint);  // the body's colour is back
}

TEST(StatusZones, EarlyRemovalLeavesNothingBehind) {
  ZoneRig z(false);
  ASSERT_TRUE(z.f());
  auto* ignite = z.rig.game->addNew<IgniteZone>(QStringLiteral("x"), 5, 4, z.f(), 10.0);
  auto* cloud = z.rig.game->addNew<PoisonCloud>(5, z.f());
  auto* squares = z.rig.game->addNew<SpiralSquares>(z.f(), 7);
  auto* aura = z.rig.game->addNew<DebuffAura>(z.f(), 7, 5.0);
  z.rig.seconds(0.5);
  Component::Ref<ColorEffect> tint(cloud->tint());
  std::vector<Component::Ref<PositionComponent>> orbits;
  for (auto* s : squares->squares()) orbits.emplace_back(s);
  ASSERT_EQ(orbits.size(), 4u);
  EXPECT_TRUE(ignite->claimed());
  ignite->removeFromParent();
  cloud->removeFromParent();
  squares->removeFromParent();
  aura->removeFromParent();
  z.rig.frame();
  EXPECT_FALSE(tint);
  for (auto& o : orbits) EXPECT_FALSE(o);
}

TEST(StatusZones, SpiralSquaresColoursAndDepth) {
  ZoneRig z(false);
  ASSERT_TRUE(z.f());
  auto* plain = z.rig.game->addNew<SpiralSquares>(z.f(), 7);
  auto* pair =
      z.rig.game->addNew<SpiralSquares>(z.f(), 7, std::vector<QColor>{Qt::red, Qt::blue}, 46);
  EXPECT_EQ(plain->colors().size(), fx::abilityPalette("tech")->tactical().size());
  z.rig.frame();
  const auto squares = pair->squares();
  ASSERT_EQ(squares.size(), 4u);
  for (int i = 0; i < 60; ++i) {
    z.rig.frame();
    for (auto* s : squares) EXPECT_TRUE(s->priority() == 7 || s->priority() == -1);
  }
}
