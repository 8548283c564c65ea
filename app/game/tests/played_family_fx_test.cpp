// Family effects as a battle plays them: each case plays entries through the scene (or starts the
// playback's own step on it) and looks for the family's pieces on the stage.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "components/standard_ability.h"
#include "fx/floor_pin.h"
#include "fx/nature/nature_self_fx.h"
#include "fx/nature/thorn_seed_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/piece_particle.h"
#include "fx/timeline/timeline_player.h"
#include "strike_scene.h"

namespace grivvet::game {
namespace {
using namespace testing;

// Entries of the left fighter against the right, played by the scene from the start.
struct PlayedScene : LoggedScene {
  using LoggedScene::LoggedScene;
  // Plays on for the seconds; the ids of the timelines that played meanwhile and what hosted them.
  std::set<std::pair<std::string, const Component*>> timelinesPlayed(double seconds) {
    std::set<std::pair<std::string, const Component*>> seen;
    for (int i = 0; i < int(seconds * 60); ++i) {
      rig->frame();
      for (auto* p : allOf<fx::TimelinePlayer>(g())) seen.insert({p->timeline().id, p->parent()});
    }
    return seen;
  }
};

// A cast from the fighter's first slot.
BattleLog entryOf(const std::string& name, ActionType type, std::int64_t turn) {
  BattleLog l;
  l.fighterId = "left";
  l.actionName = name;
  l.actionType = type;
  l.turn = turn;
  l.actionIndex = 0;
  return l;
}

bool played(const std::set<std::pair<std::string, const Component*>>& seen, const std::string& id,
            const Component* host = nullptr) {
  for (const auto& [timeline, parent] : seen)
    if (timeline == id && (!host || parent == host)) return true;
  return false;
}

TEST(PlayedFamilyFx, ADroneFormsThenItsMissileFliesAndBurstsOnTheTarget) {
  const ActionPtr drone = BattleAction::getById("type_a_drone");
  ASSERT_TRUE(drone);
  // The drone's own shot is logged under its effect's name on the owner's next turn.
  BattleLog shot = entryOf(drone->selfEffects.front()->name.str(), ActionType::attack, 2);
  shot.actionIndex.reset();
  shot.damageDealt = 15;
  PlayedScene s({entryOf(drone->name, drone->type, 1), shot});
  const auto seen = s.timelinesPlayed(12);
  EXPECT_TRUE(played(seen, "tech_cast_timeline", s.g().p1View()));
  EXPECT_TRUE(played(seen, "tech_drone_form_timeline"));
  // The missile rides its own anchor, not a fighter; the burst plays on the target.
  EXPECT_TRUE(played(seen, "tech_missile_timeline"));
  EXPECT_FALSE(played(seen, "tech_missile_timeline", s.g().p1View()));
  EXPECT_TRUE(played(seen, "tech_burst_timeline", s.g().p2View()));
  EXPECT_EQ(s.g().p2HpNotifier.value(), s.right->totalStats().health - 15);
}

TEST(PlayedFamilyFx, AVineTrapSpringsOnTheTargetOverABedPinnedToItsFloor) {
  const ActionPtr trap = BattleAction::getById("vine_trap");
  ASSERT_TRUE(trap);
  PlayedScene s({entryOf(trap->name, trap->type, 1)});
  BattleGame& g = s.g();
  for (int i = 0; i < 60 * 8 && g.deployedEntities.empty(); ++i) s.rig->frame();
  ASSERT_FALSE(g.deployedEntities.empty());
  s.rig->frame();
  // The trap lasts its effect's two turns: the bed 5 s, the wrap on the target half a second less.
  const auto wraps = allOf<VineLashWrap>(g);
  ASSERT_EQ(wraps.size(), 1u);
  EXPECT_EQ(wraps[0]->fighter(), g.p2View());
  EXPECT_TRUE(wraps[0]->rides());
  EXPECT_DOUBLE_EQ(wraps[0]->holdEnd(), 4.5);
  EXPECT_EQ(wraps[0]->coilHeights(), std::optional(std::vector<double>{0.3, 0.48}));
  EXPECT_FALSE(allOf<VineLashChargeBurst>(g).empty()) << "no explosion";
  const auto beds = allOf<VineFootBed>(g);
  ASSERT_EQ(beds.size(), 1u);
  VineLashFramePiece* front = beds[0]->front();
  VineLashFramePiece* back = beds[0]->back();
  ASSERT_TRUE(front && back);
  // The floor slides under a camera pan: both pieces of the bed go with it.
  PositionComponent* floor = fx::floorLayerOf(&g);
  ASSERT_TRUE(floor);
  const QPointF frontAt = front->position(), backAt = back->position();
  floor->setPosition(QPointF(floor->position()) + QPointF(40, 0));
  fx::syncFloorPins(&g);
  EXPECT_DOUBLE_EQ(front->x() - frontAt.x(), 40);
  EXPECT_DOUBLE_EQ(back->x() - backAt.x(), 40);
  // The bed grows for 0.4 s, holds its 5 s and withdraws for 0.4 s.
  Component::Ref<VineFootBed> bed = beds[0];
  int frames = 0;
  while (bed.get() && frames < 60 * 10) {
    s.rig->frame();
    ++frames;
  }
  EXPECT_NEAR(frames / 60.0, 5.8, 2.0 / 60);
}

}  // namespace
}  // namespace grivvet::game

namespace grivvet::game {
namespace {
using namespace testing;

QCoro::Task<> nothingMore() {
  co_return;
}

TEST(PlayedFamilyFx, ANatureDashTrailTakesTheKitOfItsAbility) {
  fx::ability::AbilityStep dash;
  dash.kind = fx::ability::AbilityStepKind::forwardDash;
  dash.fx = "nature_trail";
  struct Case {
    const char* id;
    std::size_t leafPool;
  };
  // A legendary ability's kit throws from a bigger leaf pool; an id outside the catalogue takes
  // the default kit.
  for (const Case& c : {Case{"heartwood_rite", 512}, Case{"no_such_ability", 320}}) {
    SCOPED_TRACE(c.id);
    StrikeScene s("punch", 6, false, true, {}, [&](StandardAbility& a) {
      a._spawnDashTrail(dash, c.id, 0.35);
      return nothingMore();
    });
    const auto trails = allOf<NatureTrail>(s.g());
    ASSERT_EQ(trails.size(), 1u);
    s.frame();
    EXPECT_GT(trails[0]->emissions(), 0);
    const auto fields = allOf<VineLeafField>(s.g());
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->leaves().size(), c.leafPool);
    Component::Ref<NatureTrail> trail = trails[0];
    s.until([&] { return !trail.get(); }, 1);
    EXPECT_NEAR(s.t, 0.35, 2.0 / 60);
  }
}

TEST(PlayedFamilyFx, ThrownPiecesKickUpDirtAtTheirLaunch) {
  // A scene loads the seed's art only for fighters that hold the seed.
  auto holder = fighterOf(Species::bear, "holder");
  EntrySlot slot;
  slot.slotType = SlotType::loop;
  slot.action = BattleAction::getById("thorn_seed");
  holder->slots.push_back(slot);
  Component root;
  // Reads its files at once: the task has ended when it returns.
  (void)loadThornSeedArt(root, holder.get(), nullptr);
  ASSERT_TRUE(thornSeedArt());
  // The launch comes 0.62 s into the thorn seed and 0.55 s into a talonslate without a held rock.
  for (const auto& [id, launch] : {std::pair{"thorn_seed", 0.62}, std::pair{"brick", 0.55}}) {
    SCOPED_TRACE(id);
    StrikeScene s(id, 6);
    // Clods of the launch are the ones born in its frame; earlier bursts age and land meanwhile.
    const auto born = [&] {
      int n = 0;
      for (auto* p : allOf<fx::PieceParticle>(s.g())) n += p->age() < 0.5 / 60;
      return n;
    };
    int atLaunch = 0;
    while (s.t < launch + 2.5 / 60) {
      s.frame();
      if (s.t > launch - 1.5 / 60) atLaunch += born();
    }
    EXPECT_EQ(atLaunch, 5);
  }
}

}  // namespace
}  // namespace grivvet::game
