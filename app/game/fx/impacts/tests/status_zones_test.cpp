#include <gtest/gtest.h>

#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "engine/paint_effects.h"
#include "fx/gas/gas_cloud.h"
#include "fx/impacts/status_zones.h"
#include "fx/timeline/timeline_player.h"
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
  ASSERT_TRUE(z.f()->bodySprite());
  const auto colours = z.f()->bodySprite()->paint().colorFilter.has_value();
  Component::Ref<PoisonCloud> cloud(z.rig.game->addNew<PoisonCloud>(5, z.f()));
  z.rig.frame();
  ASSERT_TRUE(cloud);
  Component::Ref<ColorEffect> tint(cloud->tint());
  ASSERT_TRUE(tint);
  z.rig.seconds(0.15);
  ASSERT_TRUE(tint);
  EXPECT_NEAR(tint->currentOpacity(), 0.35 * 0.55, 0.03);  // still growing towards 0.35 at 0.3 s
  z.rig.seconds(2.5);
  ASSERT_TRUE(tint);
  EXPECT_NEAR(tint->currentOpacity(), 0.35, 1e-9);  // then holds
  z.rig.seconds(3.25);
  ASSERT_TRUE(cloud);
  EXPECT_EQ(cloud->ticks(), 1);
  z.rig.seconds(0.2);
  EXPECT_FALSE(cloud);
  EXPECT_FALSE(tint);
  EXPECT_EQ(z.f()->bodySprite()->paint().colorFilter.has_value(), colours)
      << "the body's colours are back";
}

// What the cloud starts: a poison floor and timeline hosted on the fighter and a gas cloud whose
// front copy is clipped to the fighter, so the fighter stands inside the gas.
TEST(StatusZones, PoisonCloudStandsTheFighterInGas) {
  ZoneRig z(false);
  ASSERT_TRUE(z.f());
  auto* f = z.f();
  Component::Ref<PoisonCloud> cloud(z.rig.game->addNew<PoisonCloud>(f->priority() + 1, f));
  z.rig.frame();
  ASSERT_TRUE(cloud);
  std::vector<GasCloudComponent*> gas;
  const fx::TimelinePlayer* timeline = nullptr;
  std::vector<Component::Ref<Component>> spawned;
  for (auto* c : cloud->spawned()) {
    spawned.emplace_back(c);
    if (auto* g = dynamic_cast<GasCloudComponent*>(c)) gas.push_back(g);
    if (auto* p = dynamic_cast<fx::TimelinePlayer*>(c);
        p && p->timeline().id == "poison_cloud_timeline")
      timeline = p;
  }
  ASSERT_EQ(gas.size(), 2u);
  EXPECT_FALSE(gas[0]->clip());
  EXPECT_EQ(gas[0]->priority(), f->priority() - 1);
  ASSERT_TRUE(gas[1]->clip());
  EXPECT_EQ(gas[1]->clip()->fighter.get(), f);
  EXPECT_EQ(gas[1]->clip()->flipped, f->isVlipped());
  EXPECT_EQ(gas[1]->clip()->bandStart, 0.58);
  EXPECT_EQ(gas[1]->clip()->bandHeight, 0.14);
  EXPECT_EQ(gas[1]->source(), gas[0]);
  EXPECT_EQ(gas[1]->priority(), f->priority() + 2);
  EXPECT_NEAR(gas[0]->field().halfWidth, 1.12 * f->width(), 1e-9);
  EXPECT_NEAR(gas[0]->x(), f->x(), 1e-9);
  EXPECT_NEAR(gas[0]->y(), f->floorY() - 0.72 * f->height(), 1e-9);
  ASSERT_TRUE(timeline);
  ASSERT_TRUE(timeline->options().palette);
  EXPECT_EQ(timeline->options().palette->name, "poison");
  EXPECT_GE(spawned.size(), 4u);  // and the floor burst
  z.rig.seconds(6.1);
  EXPECT_FALSE(cloud);
  for (auto& c : spawned) EXPECT_FALSE(c);  // taken away at its own end
}

// An early removal takes back what sits on the fighter (tint, flames, squares, aura floor) at
// once; the poison cloud's floor, timeline and gas play on to their own 6 s.
TEST(StatusZones, EarlyRemovalTakesBackWhatSitsOnTheFighter) {
  ZoneRig z(false);
  ASSERT_TRUE(z.f());
  auto* ignite = z.rig.game->addNew<IgniteZone>(QStringLiteral("x"), 5, 4, z.f(), 10.0);
  auto* cloud = z.rig.game->addNew<PoisonCloud>(5, z.f());
  auto* squares = z.rig.game->addNew<SpiralSquares>(z.f(), 7);
  auto* aura = z.rig.game->addNew<DebuffAura>(z.f(), 7, 5.0);
  z.rig.seconds(2);
  Component::Ref<ColorEffect> tint(cloud->tint());
  std::vector<Component::Ref<PositionComponent>> orbits;
  for (auto* s : squares->squares()) orbits.emplace_back(s);
  ASSERT_EQ(orbits.size(), 4u);
  std::vector<Component::Ref<Component>> played;
  for (auto* c : cloud->spawned()) played.emplace_back(c);
  ASSERT_GE(played.size(), 3u);
  EXPECT_TRUE(ignite->claimed());
  ignite->removeFromParent();
  cloud->removeFromParent();
  squares->removeFromParent();
  aura->removeFromParent();
  z.rig.frame();
  EXPECT_FALSE(tint);
  for (auto& o : orbits) EXPECT_FALSE(o);
  z.rig.seconds(3.8);
  for (auto& c : played) EXPECT_TRUE(c);
  z.rig.seconds(0.4);
  for (auto& c : played) EXPECT_FALSE(c);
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
