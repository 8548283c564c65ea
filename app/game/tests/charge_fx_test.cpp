// The charge before an attack as the scene shows it: cues, the charge orb, the pose.

#include <gtest/gtest.h>

#include "components/fighter_component.h"
#include "components/standard_ability.h"
#include "fx/fire/procedural_fireball.h"
#include "fx/particle_flight.h"
#include "fx/timeline/timeline_player.h"
#include "strike_scene.h"

namespace grivvet::game {
namespace {
using namespace testing;
namespace ab = fx::ability;

// Counts direct children only, with `dynamic_cast` so that subclasses of T count too. Components
// still in `pendingChildren()` are missed, which is why the tests run a frame before they call it.
template <class T>
int countOf(const Component& parent) {
  int n = 0;
  for (const auto& c : parent.children()) n += dynamic_cast<const T*>(c.get()) != nullptr;
  return n;
}

// Walks the whole tree below `root`, looking at pending children as well as mounted ones, so a
// player nested at any depth is found. `root` itself is not tested.
int playersOf(const Component& root, const std::string& id) {
  int n = 0;
  for (const auto* list : {&root.children(), &root.pendingChildren()})
    for (const auto& c : *list) {
      if (auto* p = dynamic_cast<const fx::TimelinePlayer*>(c.get()); p && p->timeline().id == id)
        ++n;
      n += playersOf(*c, id);
    }
  return n;
}

// A coroutine that ends at once. The ability callbacks return it so that no further step of theirs
// follows the charge call under test.
QCoro::Task<> nothingMore() {
  co_return;
}

TEST(ChargeFx, CuesOrbAndPoseByTheChargeStep) {
  struct Case {
    const char* id;
    const char* fx;
    QStringList cues;  // the slots asked, in order
    int orbs;          // fireballs growing in front of the caster
    int floorFires = 0;
    bool flameFlash = false;  // the fire charge's vortex of sparks
    bool heldGlow = false;
  };
  // Fields left off the end of a row take their defaults: the `fire_orb` row expects one orb and,
  // by omission, no floor fire, no sparks and no held glow.
  for (const Case& c : {
           Case{"pyre_burst", "fire_ring", {"charge", "flash", "form"}, 1, 1, true, true},
           // The ring on an ability that throws no fireball is the flash alone.
           Case{"punch", "fire_ring", {"charge", "flash"}, 0, 1, true, false},
           Case{"fireball", "fire_floor", {"charge", "form"}, 1, 1},
           Case{"punch", "fire_floor", {"charge"}, 0, 1},
           Case{"fireball", "fire_orb", {"charge", "form"}, 1},
           Case{"fireball", "fire_pose", {"charge"}, 0},
           // Only the glob throwers form a glob in the fist.
           Case{"venom_spit", "poison_floor", {"charge", "form"}, 0},
           Case{"scorpion_sting", "poison_floor", {"charge"}, 0},
           Case{"scratch", "leech_floor", {"charge", "floor"}, 0},
           Case{"bat_dive", "shadow_charge", {"charge", "rise"}, 0},
           Case{"brick", "talonslate_rise", {"charge", "ready"}, 0},
       }) {
    SCOPED_TRACE(std::string(c.id) + " " + c.fx);
    // The callback captures this string by value, so it owns the name it puts in the step.
    const std::string fx = c.fx;
    StrikeScene s(
        c.id, 6, false, true, [](StrikeScene& s) { s.recordCues(); },
        [fx](StandardAbility& a) {
          a._fireChargeFx(*a.action(), {"charge", "Charge", ab::AbilityStepKind::castPose, {}, fx});
          return nothingMore();
        });
    // The cues are read before any frame has run, so a row passes only if its charge asks for them
    // while the scene is being built.
    QStringList slots;
    for (const auto& cue : s.cues) slots << cue.slot;
    EXPECT_EQ(slots, c.cues);
    s.frame();
    EXPECT_EQ(countOf<ProceduralFireball>(s.g()), c.orbs);
    EXPECT_EQ(playersOf(s.g(), "floor_fire_video_timeline"), c.floorFires);
    // Only the presence of sparks is compared, since their number is not part of the expectation.
    EXPECT_EQ(countOf<fx::FireSparkComponent>(s.g()) > 0, c.flameFlash);
    if (std::string(c.fx) == "talonslate_rise") {
      EXPECT_TRUE(s.ability->talonslateRock.get());
    }
    // 1.9 s falls just inside the 2 s hold. Rows without a glow must have no aura at this moment
    // either.
    s.until([&] { return s.t >= 1.9; });
    EXPECT_EQ(s.caster()->heldAura() != nullptr, c.heldGlow) << "the edge glow is held for 2 s";
  }
}

TEST(ChargeFx, WindupAndBlinkCrouchInsteadOfTheCastPose) {
  for (const char* fx : {"earth_windup", "blink"}) {
    SCOPED_TRACE(fx);
    const std::string name = fx;
    StrikeScene s("earth_shatter", 6, false, true, {}, [name](StandardAbility& a) {
      a._fireChargeFx(*a.action(), {"charge", "Charge", ab::AbilityStepKind::castPose, {}, name});
      return nothingMore();
    });
    s.frame();
    const auto pose = s.caster()->currentPose();
    EXPECT_NE(pose, FighterState::cast);
    EXPECT_NE(pose, FighterState::charge);
    // 0.45 s leaves a tenth of a second after the crouch's end for the pose to return to idle.
    s.until([&] { return s.t >= 0.45; });
    EXPECT_EQ(s.caster()->currentPose(), FighterState::idle) << "the crouch lasts 0.35 s";
  }
}

TEST(ChargeFx, TheChargeOrbGrowsForFireballsOnlyAndLeavesAfterItsHold) {
  StrikeScene other(
      "punch", 6, false, true, [](StrikeScene& s) { s.recordCues(); },
      [](StandardAbility& a) {
        a._spawnChargeOrb(*a.action());
        return nothingMore();
      });
  other.frame();
  EXPECT_EQ(countOf<ProceduralFireball>(other.g()), 0);
  EXPECT_TRUE(other.cues.empty());

  StrikeScene s("salamander_bite", 6, false, true, {}, [](StandardAbility& a) {
    a._spawnChargeOrb(*a.action());
    return nothingMore();
  });
  s.frame();
  ASSERT_EQ(countOf<ProceduralFireball>(s.g()), 1);
  auto* orb = s.g().childrenOfType<ProceduralFireball>().front();
  EXPECT_TRUE(orb->options().charge);
  EXPECT_EQ(orb->options().priority, s.caster()->priority() + 4);
  // Taken while the carrier is alive, the Ref can be asked later whether it still exists. The raw
  // `orb` pointer gives no such answer and is not used past this point.
  Component::Ref<PositionComponent> carrier = orb->carrier();
  ASSERT_TRUE(carrier.get());
  // The checks at 0.85 s and 0.95 s bracket the 0.9 s hold, so leaving too early fails the first
  // and staying too long fails the second.
  s.until([&] { return s.t >= 0.85; });
  EXPECT_TRUE(carrier.get());
  s.until([&] { return s.t >= 0.95; });
  EXPECT_FALSE(carrier.get()) << "the carrier leaves after 0.9 s";
}

}  // namespace
}  // namespace grivvet::game
