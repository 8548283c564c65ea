// The contact strike as the scene shows it: what the hit leaves on the stage and when.

#include <gtest/gtest.h>

#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "components/icon_component.h"
#include "components/standard_ability.h"
#include "engine/paint_effects.h"
#include "fx/ability/ability_palette.h"
#include "fx/impacts/impact_burst.h"
#include "fx/impacts/status_zones.h"
#include "fx/particle_flight.h"
#include "fx/poison/poison_fx.h"
#include "fx/timeline/timeline_player.h"
#include "simulation/combined_battle_action.h"
#include "simulation/over_time_effects.h"
#include "strike_scene.h"

namespace grivvet::game {
namespace {
using namespace testing;
namespace ab = fx::ability;

// One frame at 60 frames a second, the unit for timing tolerances: a cue checked to two frames may
// be about 0.033 s early or late.
constexpr double kContactFrame = 1.0 / 60;

// Screen y grows downwards, so subtracting lifts the point: fraction 0 is the fighter's own y and
// 0.70 is seventy percent of its height above that.
QPointF raised(const FighterComponent* f, double fraction) {
  return {f->x(), f->y() - f->height() * fraction};
}

// The strike reaches its contact at once (time 0), with the ability's own steps.
QCoro::Task<> contactNow(StandardAbility& a) {
  FighterComponent* t = a.target();
  const ab::StepList steps = ab::effectiveSequenceSteps(*a.action());
  a._strikeContact(a.action().get(), raised(t, 0.70), *steps, raised(t, 0.58));
  co_return;
}

// Lets a plain lambda do its work first and still hand back the task the scene expects, without
// being a coroutine itself.
QCoro::Task<> contactNothingMore() {
  co_return;
}

// The same contact without any step: the plain hit.
QCoro::Task<> plainContactNow(StandardAbility& a) {
  FighterComponent* t = a.target();
  // The empty braces stand for the step list, so whatever shows here comes from the contact itself
  // and not from a step of the ability.
  a._strikeContact(a.action().get(), raised(t, 0.70), {}, raised(t, 0.58));
  co_return;
}

// Counts direct children only, subclasses of T included. Children still waiting in
// pendingChildren() are not seen, so the tests let at least one frame pass before counting.
template <class T>
int contactCountOf(const Component& parent) {
  int n = 0;
  for (const auto& c : parent.children()) n += dynamic_cast<const T*>(c.get()) != nullptr;
  return n;
}

// The rows keep the stack's order, and the tests compare the whole list, so a swapped, extra or
// missing row fails as much as a wrong number.
QStringList rowsOf(BattleGame& g, FighterComponent* f) {
  QStringList out;
  for (const auto& r : g.textStackFor(f).rows()) out << r.component->text();
  return out;
}

TEST(ContactStrike, LingeringGroundAndAuraFollowTheHit) {
  enum Ground { none, ignite, spores, embers };
  struct Case {
    const char* id;
    bool dotLanded;  // the entry lists the ability's damage over time as applied
    Ground ground;
    bool aura;
  };
  for (const Case& c : {
           Case{"fire_punch", true, ignite, false},
           Case{"venom_spit", true, spores, false},
           Case{"siphon_rune", true, embers, true},
           Case{"tail_whip", false, none, true},
           // A damage over time that did not land leaves no ground (unless it always lands).
           Case{"cinder_volley", false, none, false},
           Case{"cinder_volley", true, ignite, false},
           // The leech strikes that puff their own ground add nothing here.
           Case{"scratch", true, none, false},
       }) {
    SCOPED_TRACE(std::string(c.id) + (c.dotLanded ? " landed" : ""));
    // After the id come the damage, whether the target dodges and whether the left fighter casts,
    // then a setup that fills in the log and the contact to play.
    StrikeScene s(
        c.id, 12, false, true,
        [&](StrikeScene& s) {
          // The names come from the ability's own damage-over-time effects. With dotLanded false
          // the list stays empty, which is how cinder_volley is played both with and without its
          // ground.
          std::vector<std::string> landed;
          for (const auto& e : BattleAction::getById(c.id)->targetEffects)
            if (c.dotLanded && e->is<DoTEffect>()) landed.push_back(e->name.str());
          s.log.appliedEffects = landed;
          s.recordCues();
        },
        contactNow);
    // Read before the frame runs, so a priority the target takes on later cannot move the expected
    // value. The aura belongs exactly one step in front of the target.
    const int auraPriority = s.target()->priority() + 1;
    s.frame();
    // The aura is independent of the ground: tail_whip has it with no ground, siphon_rune has
    // both, and fire_punch has ground alone.
    EXPECT_EQ(contactCountOf<DebuffAura>(s.g()), c.aura ? 1 : 0);
    if (c.aura) {
      EXPECT_EQ(s.g().childrenOfType<DebuffAura>().front()->priority(), auraPriority);
      EXPECT_EQ(s.cueTimes("debuff").size(), 1u);
    }
    s.until([&] { return s.t >= 0.12; });
    EXPECT_EQ(contactCountOf<IgniteZone>(s.g()) + contactCountOf<fx::SporeCloudZone>(s.g()) +
                  contactCountOf<BuffEmberEmitter>(s.g()),
              0)
        << "the ground comes 0.15 s after the contact";
    // The checks at 0.12 s and 0.2 s bracket the 0.15 s start, leaving 0.03 s before it and 0.05 s
    // after it for frame steps.
    s.until([&] { return s.t >= 0.2; });
    // Each kind is counted on its own, so a ground of the wrong kind fails twice: once as missing
    // and once as unexpected.
    EXPECT_EQ(contactCountOf<IgniteZone>(s.g()), c.ground == ignite ? 1 : 0);
    EXPECT_EQ(contactCountOf<fx::SporeCloudZone>(s.g()), c.ground == spores ? 1 : 0);
    EXPECT_EQ(contactCountOf<BuffEmberEmitter>(s.g()), c.ground == embers ? 1 : 0);
  }
}

TEST(ContactStrike, DefenceDebuffFlashesTheTargetInThePaletteAfterTheHit) {
  StrikeScene s("corrosive_bite", 12, false, true, {}, contactNow);
  // fromRgba keeps the alpha of the palette value, so the comparison below matches only an effect
  // with the same colour and the same alpha.
  const QColor glow = QColor::fromRgba(ab::paletteFor(*s.ability->action())->glow);
  const auto flashes = [&] {
    int n = 0;
    for (auto* e : s.target()->bodySprite()->childrenOfType<ColorEffect>()) n += e->color() == glow;
    return n;
  };
  // flashes() dereferences the body sprite, so a missing sprite has to end the test before the
  // first call.
  ASSERT_TRUE(s.target()->bodySprite());
  s.until([&] { return s.t >= 0.55; });
  EXPECT_EQ(flashes(), 0);
  s.until([&] { return s.t >= 0.65; });
  EXPECT_EQ(flashes(), 1);
}

TEST(ContactStrike, FireballBlastBlowsEachBurnOffAndRowsTheBaseDamage) {
  struct Case {
    const char* id;
    long long damage;
    int burns;
    int swarms;        // besides the fire sparks of the hit itself
    QStringList rows;  // on the target's stack once every burn has blown off
  };
  // The swarms are a fixed two plus one per burn, and the base is the damage less 15 per burn: 45
  // with three burns gives 2 + 3 swarms and 45 - 3 * 15 = 0, hence no base row.
  for (const Case& c : {
           // 15 a burn: 40 with two burns is 10 of base damage, then a row per burn.
           Case{"pyre_burst", 40, 2, 2 + 2, {"-10", "-15", "-15"}},
           // No base left: no base row, the sparks still fly.
           Case{"pyre_burst", 30, 2, 2 + 2, {"-15", "-15"}},
           Case{"pyre_burst", 45, 3, 2 + 3, {"-15", "-15", "-15"}},
           // Without a bonus per burn the blast is the explosion alone; the scene rows the hit.
           Case{"fireball", 40, 2, 0, {"-40"}},
       }) {
    SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.damage));
    StrikeScene s(
        c.id, c.damage, false, true,
        [&](StrikeScene& s) {
          // Stacks are repeated ids: two burns are the list "burn", "burn", so the number of
          // entries carries the count.
          s.log.defenderStatusEffectIds = std::vector<std::string>(std::size_t(c.burns), "burn");
          s.recordCues();
        },
        contactNow);
    s.frame();
    // The extra one is the hit's own swarm, which is why fireball still expects 1 with no swarms
    // from burns.
    EXPECT_EQ(contactCountOf<fx::FireSparkSwarmComponent>(s.g()), c.swarms + 1);
    s.until([&] { return s.t >= 0.3; });
    EXPECT_EQ(rowsOf(s.g(), s.target()), c.rows);
    // One cue per burn blown off. Fireball expects none although its log lists two burns, since it
    // has no bonus per burn.
    EXPECT_EQ(int(s.cueTimes("blow").size()), c.swarms > 0 ? c.burns : 0);
  }
}

TEST(ContactStrike, FistCarriersAreHandedOverOnce) {
  StrikeScene fire("bear_firepaw", 8, false, true, {}, [](StandardAbility& a) -> QCoro::Task<> {
    // The carrier has to exist before the contact that takes it over. The check inside the lambda
    // shows it did start, so finding none afterwards means it was handed over.
    a._startFistFireball(a.action()->id);
    EXPECT_TRUE(a.fistFireball());
    return contactNow(a);
  });
  EXPECT_FALSE(fire.ability->fistFireball()) << "the fire paw took it";
  StrikeScene poison("scorpion_sting", 8, false, true, {}, [](StandardAbility& a) -> QCoro::Task<> {
    a._startFistGlob(a.action()->id);
    EXPECT_TRUE(a.fistGlob());
    return contactNow(a);
  });
  EXPECT_FALSE(poison.ability->fistGlob());
}

TEST(ContactStrike, AetherClawDrainsEnergyOnlyWhenTheEntryGainedSome) {
  for (const long long gain : {0LL, 6LL}) {
    SCOPED_TRACE(gain);
    StrikeScene s(
        "owl_talon", 8, false, true,
        [&](StrikeScene& s) {
          s.log.energyGain = gain;
          s.recordCues();
        },
        contactNow);
    s.until([&] { return s.t >= 0.5; });
    const auto drains = s.cueTimes("drain");
    // An assertion rather than an expectation, because front() on an empty list below would be
    // undefined.
    ASSERT_EQ(drains.size(), gain > 0 ? 1u : 0u);
    if (gain > 0) {
      EXPECT_NEAR(drains.front(), 0.25, 2 * kContactFrame);
    }
  }
}

TEST(ContactStrike, ADodgeLandsTheMissAloneAndStillSettles) {
  // Declared before the scene because the callback holds a reference to it: locals are destroyed
  // in reverse order, so the flag outlives the scene.
  bool settled = false;
  StrikeScene s(
      "siphon_rune", 12, /*dodge=*/true, true, [](StrikeScene& s) { s.recordCues(); },
      [&](StandardAbility& a) {
        FighterComponent* t = a.target();
        const ab::StepList steps = ab::effectiveSequenceSteps(*a.action());
        a._strikeContact(a.action().get(), raised(t, 0.7), *steps, raised(t, 0.58),
                         [&] { settled = true; });
        return contactNothingMore();
      });
  EXPECT_TRUE(settled);
  EXPECT_TRUE(*s.ability->appliedFlag());
  // siphon_rune shows both an aura and embers when it hits, so their absence here is due to the
  // dodge. 1.5 s is far past the 0.15 s at which the ground would appear.
  s.until([&] { return s.t >= 1.5; });
  EXPECT_TRUE(s.cues.empty());
  EXPECT_EQ(contactCountOf<DebuffAura>(s.g()) + contactCountOf<BuffEmberEmitter>(s.g()), 0);
}

TEST(ContactStrike, APlainHitBurstsInTheElementAndSoundsTheHit) {
  StrikeScene s(
      "punch", 8, false, true, [](StrikeScene& s) { s.recordCues(); }, plainContactNow);
  s.frame();
  EXPECT_EQ(contactCountOf<ImpactBurstComponent>(s.g()), 1);
  EXPECT_EQ(contactCountOf<IconComponent>(s.g()), 0)
      << "the icon stands in only without any impact";
  EXPECT_EQ(s.cueTimes("hit").size(), 1u);
}

// The element's impacts anywhere on the stage: procedural bursts and the impact timelines.
int elementImpactsOn(const Component& parent) {
  // Walks the whole tree below the parent, including children not yet added, so a nested or just
  // queued impact counts too. The parent itself is not tested.
  int n = 0;
  for (const auto* list : {&parent.children(), &parent.pendingChildren()})
    for (const auto& c : *list) {
      n += dynamic_cast<const ImpactBurstComponent*>(c.get()) != nullptr;
      // Only these two timelines count as impacts. Players of other timelines add nothing
      // themselves, but their children are still searched.
      if (const auto* t = dynamic_cast<const fx::TimelinePlayer*>(c.get()))
        n += t->timeline().id == "hit_sprite_timeline" ||
             t->timeline().id == "fire_explosion_timeline";
      n += elementImpactsOn(*c);
    }
  return n;
}

TEST(ContactStrike, TheContactDrawsTheElementImpactAndTheSceneAddsNone) {
  struct Case {
    const char* id;
    int impacts;
  };
  // A punch bursts once in its element; a wind strike's element has no procedural impact.
  for (const Case& c : {Case{"punch", 1}, Case{"kick", 1}, Case{"wind_slash", 0}}) {
    SCOPED_TRACE(c.id);
    StrikeScene s(c.id, 8, false, true, {}, contactNow);
    s.frame();
    s.frame();
    // The total is exact: if the scene drew an impact besides the contact's own, punch would give
    // 2 instead of 1.
    EXPECT_EQ(elementImpactsOn(s.g()), c.impacts);
  }
}

TEST(ContactStrike, TheHitIconPopsMirroredForTheRightFighterAndLeaves) {
  for (const bool leftCasts : {true, false}) {
    SCOPED_TRACE(leftCasts);
    StrikeScene s("punch", 8, false, leftCasts, {}, [](StandardAbility& a) {
      // Called directly because a punch draws an impact, and the icon stands in only when there is
      // none.
      a._showHitIcon(*a.action());
      return contactNothingMore();
    });
    s.frame();
    ASSERT_EQ(contactCountOf<IconComponent>(s.g()), 1);
    IconComponent* icon = s.g().childrenOfType<IconComponent>().front();
    const double facing = leftCasts ? 1 : -1;
    // The plain pointer is valid only while the icon is on the stage. The reference can still be
    // asked after its removal and then yields null.
    Component::Ref<IconComponent> ref = icon;
    // Mirrored through both scale steps: x is y times the facing.
    s.until([&] { return s.t >= 0.1; });
    EXPECT_DOUBLE_EQ(icon->scale().x(), facing * icon->scale().y());
    EXPECT_GT(icon->scale().y(), 0.5);
    // By now the icon has grown past four times its size while fading below half opacity, and the
    // mirroring must still hold.
    s.until([&] { return s.t >= 0.45; });
    EXPECT_DOUBLE_EQ(icon->scale().x(), facing * icon->scale().y());
    EXPECT_GT(icon->scale().y(), 4.0);
    EXPECT_LT(icon->opacity(), 0.5);
    s.until([&] { return s.t >= 0.55; });
    EXPECT_FALSE(ref.get()) << "gone once faded";
  }
}

TEST(ImpactSplash, ACombinedAbilityAddsTheSparkOfEachLaterPart) {
  const ActionPtr first = BattleAction::getById("fireball");
  const ActionPtr second = BattleAction::getById("venom_spit");
  const ActionPtr third = BattleAction::getById("gatling");
  const auto combo = CombinedBattleAction::make({first, second, third});
  // The first part gives no accent; the later ones give their spark colours in the order of the
  // combo.
  const std::vector<std::uint32_t> accents = {ab::paletteFor(*second)->spark,
                                              ab::paletteFor(*third)->spark};
  const std::uint32_t white = 0xFFFFFFFFu;
  struct Case {
    std::string name;  // as the entry names it
    bool found;
  };
  // The combo's own name (its fused strike carries it too) or its first part's name finds it.
  for (const Case& c :
       {Case{combo->name, true}, Case{first->name, true}, Case{second->name, false}}) {
    SCOPED_TRACE(c.name);
    StrikeScene s(
        "punch", 6, false, true,
        [&](StrikeScene& s) {
          // The ability played is a plain punch. The combo is reachable only through the caster's
          // slots and the name in the log, so these two decide whether accents are found.
          EntrySlot slot;
          slot.slotType = SlotType::loop;
          slot.action = combo;
          s.left->slots.push_back(slot);
          s.log.actionName = c.name;
        },
        [](StandardAbility&) { return contactNothingMore(); });
    EXPECT_EQ(s.ability->_combinedAccentColors(), c.found ? accents : std::vector<std::uint32_t>{});
    std::vector<std::uint32_t> big = {white};
    // With accents the single white becomes three, followed by each accent once in order: two
    // later parts make five colours.
    if (c.found) big = {white, white, white, accents[0], accents[1]};
    EXPECT_EQ(s.ability->_splashColorsWithAccents(), big);
  }
}

}  // namespace
}  // namespace grivvet::game
