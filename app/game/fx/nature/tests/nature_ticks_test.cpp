// Heal ticks of the mends, the tidal mend's pool, leech ticks, the nature trail, the backdrop tint
// and the delayed detonations.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <map>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "fx/nature/leech_fx.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/nature_self_fx.h"
#include "fx/nature/tidal_mend_fx.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "simulation/over_time_effects.h"

namespace grivvet::game {
namespace {

using fx::FxTimelineStore;

// Builds an action with one heal-over-time effect. It goes on the caster's own list unless
// onTarget moves it to the target list; the mend checks need both kinds, since a tick is matched
// against self effects alone.
ActionPtr healer(std::string id, std::string hotName, int duration, bool onTarget = false) {
  auto a = std::make_shared<BattleAction>();
  a->id = std::move(id);
  HealOverTimeEffect::Params p;
  p.name = std::move(hotName);
  p.duration = duration;
  auto e = std::make_shared<HealOverTimeEffect>(p);
  (onTarget ? a->targetEffects : a->selfEffects).push_back(e);
  return a;
}

// The lambda holds its own copy of the rows, so the lookup stays valid after the argument is gone.
// An unknown id gives a null action, which is how an ability absent from the catalogue looks to
// the callers.
ActionLookup fakeCatalogue(std::map<std::string, ActionPtr> rows) {
  return [rows](std::string_view id) -> ActionPtr {
    auto it = rows.find(std::string(id));
    return it == rows.end() ? nullptr : it->second;
  };
}

// A tick counts as a mend when four things hold together: a buff entry, negative damage (a heal),
// the name of the heal-over-time effect, and that effect among the ability's self effects. Apart
// from the two mend rows, each row breaks one of them.
TEST(NatureMendTicks, OnlyBuffHealsOfTheMendsOwnHealOverTime) {
  const auto catalogue = fakeCatalogue({{"fitness_guide", healer("fitness_guide", "Ascension", 3)},
                                        {"otter_mend", healer("otter_mend", "Tidal Mend", 3)}});
  // Same ids and effect names as above, with the effects on the target list, so a row using this
  // lookup differs from its passing twin in where the heal lands.
  const auto onTarget =
      fakeCatalogue({{"fitness_guide", healer("fitness_guide", "Ascension", 3, true)},
                     {"otter_mend", healer("otter_mend", "Tidal Mend", 3, true)}});
  struct Case {
    const char* what;
    QString name;
    ActionType type;
    long long damage;
    const ActionLookup* lookup;
    bool mend, tidal;
  } cases[] = {
      {"mend tick", "Ascension", ActionType::buff, -12, &catalogue, true, false},
      {"mend as a heal entry", "Ascension", ActionType::heal, -12, &catalogue, false, false},
      {"no heal", "Ascension", ActionType::buff, 0, &catalogue, false, false},
      {"damage", "Ascension", ActionType::buff, 5, &catalogue, false, false},
      {"tidal tick", "Tidal Mend", ActionType::buff, -8, &catalogue, false, true},
      {"other name", "Regrowth", ActionType::buff, -8, &catalogue, false, false},
      {"target effects do not count", "Ascension", ActionType::buff, -8, &onTarget, false, false},
      {"tidal on target", "Tidal Mend", ActionType::buff, -8, &onTarget, false, false},
  };
  const ActionLookup empty = fakeCatalogue({});
  for (const auto& c : cases) {
    const auto mend = natureMendTickAbility(c.name, c.type, c.damage, *c.lookup);
    EXPECT_EQ(mend.has_value(), c.mend) << c.what;
    // The answer is the ability's id, not the effect name that was matched: "Ascension" gives
    // "fitness_guide".
    EXPECT_EQ(mend.value_or(""), c.mend ? "fitness_guide" : "") << c.what;
    EXPECT_EQ(isTidalMendTick(c.damage, c.type == ActionType::buff, c.name, *c.lookup), c.tidal)
        << c.what;
    // Abilities missing from the catalogue answer none.
    EXPECT_FALSE(natureMendTickAbility(c.name, c.type, c.damage, empty)) << c.what;
    EXPECT_FALSE(isTidalMendTick(c.damage, c.type == ActionType::buff, c.name, empty)) << c.what;
  }
}

// These calls leave out the lookup, so the default one answers. Renaming either heal-over-time
// effect in the real catalogue breaks this test, while the table above with its fake rows would
// still pass.
TEST(NatureMendTicks, TheCatalogueMendsAreFound) {
  EXPECT_EQ(natureMendTickAbility("Ascension", ActionType::buff, -7), "fitness_guide");
  EXPECT_TRUE(isTidalMendTick(-8, true, "Tidal Mend"));
  EXPECT_FALSE(kLeechBiteDotName().isEmpty());
}

// The longest duration wins and the target list is ignored: self effects of 4 and 6 beside a
// target effect of 9 give 6. An action without effects gives 0.
TEST(TidalMendTicks, LongestExactHealOverTimeAmongSelfEffects) {
  auto a = healer("x", "A", 2);
  EXPECT_EQ(tidalMendTicks(*a), 2);
  // The cast gives a mutable view so that effects can be added. That is legal because healer
  // created the object as non-const.
  auto b = std::const_pointer_cast<BattleAction>(healer("y", "B", 4));
  HealOverTimeEffect::Params p;
  p.duration = 6;
  b->selfEffects.push_back(std::make_shared<HealOverTimeEffect>(p));
  b->targetEffects.push_back(std::make_shared<HealOverTimeEffect>(
      HealOverTimeEffect::Params{.id = "", .name = "", .description = "", .duration = 9}));
  EXPECT_EQ(tidalMendTicks(*b), 6);
  EXPECT_EQ(tidalMendTicks(BattleAction{}), 0);
}

// A pool that loops and then drains over a 0.5 s tail; a short pulse; leech puffs and ticks.
struct TideRig {
  // Declared before cwd, so that on destruction the ScopedCurrentDir ends before the temporary
  // directory is deleted.
  QTemporaryDir dir;
  std::optional<fxtest::ScopedCurrentDir> cwd;
  AssetBundle bundle{QStringList{}};
  ImageCache cache{bundle};
  fxtest::FakeHostGame game;
  // Not owned: the game holds the fighter, so this pointer must not be followed once the fighter
  // has been removed.
  fxtest::FakeFighter* fighter;
  TideRig(bool withPulse = true) {
    // The timeline store and the tides outlive a single test, so both are emptied before anything
    // is loaded or spawned.
    FxTimelineStore::reset();
    resetTides();
    // Must come before the timelines are written, since they are given by bare file name.
    cwd.emplace(dir.path());
    // The looping clip ends at 1 s and the timeline at 1.5 s, which leaves the 0.5 s exit tail
    // that the drain test counts on.
    fxtest::writeLooseTimeline("pool.json", R"({"id": "tidal_mend_pool_timeline", "duration": 1.5,
      "tracks": [{"name": "pool", "clips": [
        {"type": "sound", "start": 0, "duration": 1, "loop": true, "file": "none.mp3"},
        {"type": "sound", "start": 1, "duration": 0.5, "file": "none.mp3"}]}]})");
    if (withPulse)
      fxtest::writeLooseTimeline("pulse.json", R"({"id": "tidal_mend_pulse_timeline",
        "duration": 0.5, "tracks": []})");
    fxtest::writeLooseTimeline("leech.json", R"({"id": "leech_tick_timeline", "duration": 0.5})");
    fxtest::writeLooseTimeline("puff.json", R"({"id": "leech_floor_timeline", "duration": 0.5})");
    fxtest::finish(FxTimelineStore::load(cache, bundle));
    fighter = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(300, 400), QSizeF(200, 200)));
    game.tick(0);
  }
  // Clears the shared state while the game and its fighter still exist; the members are destroyed
  // after this body has run.
  ~TideRig() {
    resetTides();
    FxTimelineStore::reset();
  }
  // Runs the game in steps of 10 ms. Rounding keeps the step count right where the product falls
  // just short, as 0.29 * 100 does in floating point.
  void seconds(double s) {
    for (int i = 0; i < int(std::lround(s * 100)); ++i) game.tick(0.01);
  }
};

// The second cast returns the running pool and adds its ticks, 3 + 2 = 5. It also sets the idle
// clock back to 0, although a second has passed since the first cast.
TEST(TidalMend, TwoCastsKeepOnePoolAndAddTheirTicks) {
  TideRig rig;
  auto* pool = spawnTidalMend(rig.game, rig.fighter, 3);
  ASSERT_TRUE(pool);
  EXPECT_EQ(tidalMendPoolOf(rig.fighter), pool);
  rig.seconds(1);
  EXPECT_EQ(spawnTidalMend(rig.game, rig.fighter, 2), pool);
  auto tide = tideOf(rig.fighter);
  ASSERT_TRUE(tide);
  EXPECT_EQ(tide->ticks, 5);
  EXPECT_EQ(tide->idle, 0);
  EXPECT_EQ(tide->castAt, QPointF(300, 400));
}

TEST(TidalMend, PulsesCountDownAndTheLastDrainsAfterOnePointFiveSeconds) {
  TideRig rig;
  auto* pool = spawnTidalMend(rig.game, rig.fighter, 2);
  // The Ref turns empty when the player leaves the game, so the end of the pool can be checked
  // without touching a dead pointer.
  Component::Ref<fx::TimelinePlayer> poolRef(pool);
  rig.seconds(0.5);
  EXPECT_TRUE(tidalMendTick(rig.game, rig.fighter));
  EXPECT_EQ(tideOf(rig.fighter)->ticks, 1);
  EXPECT_FALSE(tideOf(rig.fighter)->drain);
  EXPECT_NEAR(tideOf(rig.fighter)->idle, 0, 1e-9);
  // The second of two ticks takes the count to 0 and arms the drain countdown at 1.5 s.
  tidalMendTick(rig.game, rig.fighter);
  ASSERT_TRUE(tideOf(rig.fighter)->drain);
  EXPECT_EQ(*tideOf(rig.fighter)->drain, 1.5);
  // At 1.45 s the tide is still kept and the pool is in its hold. The next 0.1 s passes 1.5 s: the
  // tide is forgotten at once, while the player lives on to play its tail.
  rig.seconds(1.45);
  ASSERT_TRUE(tideOf(rig.fighter));
  EXPECT_LT(pool->time(), 100);
  rig.seconds(0.1);
  EXPECT_FALSE(tideOf(rig.fighter));
  // The drain jumps to the exit tail of the 600 s hold.
  ASSERT_TRUE(poolRef);
  // The hold of 600 s less the 0.5 s tail gives 599.5; the small margin allows for rounding.
  EXPECT_GE(pool->time(), 599.5 - 1e-6);
  rig.seconds(1);
  EXPECT_FALSE(poolRef);
}

// The countdown has used 1 s of its 1.5 s when the new cast cancels it. Waiting 2 s more would
// have drained the pool otherwise. The count had reached 0, so it is now 0 + 3.
TEST(TidalMend, ATopUpDuringTheDrainCountdownKeepsThePool) {
  TideRig rig;
  spawnTidalMend(rig.game, rig.fighter, 1);
  tidalMendTick(rig.game, rig.fighter);
  rig.seconds(1);
  spawnTidalMend(rig.game, rig.fighter, 3);
  EXPECT_FALSE(tideOf(rig.fighter)->drain);
  rig.seconds(2);
  ASSERT_TRUE(tideOf(rig.fighter));
  EXPECT_EQ(tideOf(rig.fighter)->ticks, 3);
}

// A cast of 0 ticks with no tick following leaves the idle clock as the one thing that can end the
// pool: it is there at 12.4 s and gone at 12.6 s.
TEST(TidalMend, AQuietPoolDrainsAfterTwelveAndAHalfSeconds) {
  TideRig rig;
  spawnTidalMend(rig.game, rig.fighter, 0);
  rig.seconds(12.4);
  EXPECT_TRUE(tideOf(rig.fighter));
  rig.seconds(0.2);
  EXPECT_FALSE(tideOf(rig.fighter));
}

// The tide entry has to go with its pool. If it stayed, the next cast would add to the old count
// and show 3 + 1 = 4 instead of 1.
TEST(TidalMend, ARemovedPoolIsForgottenAndTheNextCastLaysAFreshOne) {
  TideRig rig;
  auto* pool = spawnTidalMend(rig.game, rig.fighter, 3);
  rig.game.tick(0);
  pool->removeFromParent();
  rig.game.tick(0);
  EXPECT_FALSE(tidalMendPoolOf(rig.fighter));
  auto* fresh = spawnTidalMend(rig.game, rig.fighter, 1);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(tideOf(rig.fighter)->ticks, 1);
}

TEST(TidalMend, ARemovedFighterDropsItsTide) {
  TideRig rig;
  spawnTidalMend(rig.game, rig.fighter, 3);
  rig.game.tick(0);
  // Kept as the key to ask with after the fighter has left; the test itself does not dereference
  // it again.
  const PositionComponent* gone = rig.fighter;
  rig.fighter->removeFromParent();
  rig.game.tick(0);
  EXPECT_FALSE(tideOf(gone));
}

// The pulse and the count do not depend on each other. Without a pool the pulse still plays and no
// tide is made; without a pulse timeline the call returns null, yet the count drops from 2 to 1.
TEST(TidalMend, ATickWithoutAPoolOrPulseChangesNothingElse) {
  {
    TideRig rig;
    auto* pulse = tidalMendTick(rig.game, rig.fighter);
    ASSERT_TRUE(pulse);
    EXPECT_FALSE(tideOf(rig.fighter));
  }
  {
    TideRig rig(false);
    spawnTidalMend(rig.game, rig.fighter, 2);
    EXPECT_FALSE(tidalMendTick(rig.game, rig.fighter));
    EXPECT_EQ(tideOf(rig.fighter)->ticks, 1);
  }
}

TEST(LeechTick, PuffOnTheFloorAndTickOnTheFighter) {
  TideRig rig;
  auto* tick = spawnLeechTick(rig.game, rig.fighter);
  ASSERT_TRUE(tick);
  EXPECT_EQ(tick->host(), rig.fighter);
  auto* puff = spawnLeechFloorPuff(rig.game, rig.fighter);
  ASSERT_TRUE(puff);
  EXPECT_EQ(tick->timeline().id, "leech_tick_timeline");
  EXPECT_EQ(puff->timeline().id, "leech_floor_timeline");
}

TEST(NatureTrail, EmitsEveryFiftyMillisecondsUntilItsSeconds) {
  fxtest::FakeHostGame game;
  auto* f = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(300, 400), QSizeF(256, 256)));
  game.tick(0);
  // The 0.05 s gap runs from the last emission, not on a fixed grid: after 0.0625 the next is due
  // at 0.1125 and falls on the step at 0.125. A fixed grid would give six emissions here, not
  // five.
  auto* trail = spawnNatureTrail(game, f, VineKit{}, 0.25);
  Component::Ref<NatureTrail> ref(trail);
  game.tick(0);
  // Steps of 1/64 s: emissions at 0, 0.0625, 0.125, 0.1875 and 0.25, then it leaves.
  for (int i = 0; i < 16; ++i) game.tick(1.0 / 64);
  ASSERT_TRUE(ref);
  EXPECT_EQ(trail->emissions(), 5);
  game.tick(1.0 / 64);
  EXPECT_FALSE(ref);

  // Once its fighter is gone the trail stays for its time but emits nothing: the eight steps cover
  // 0.125 s, in which a live fighter would have brought two more emissions.
  auto* orphan = spawnNatureTrail(game, f, VineKit{}, 0.25);
  Component::Ref<NatureTrail> orphanRef(orphan);
  game.tick(0);
  EXPECT_EQ(orphan->emissions(), 1);
  f->removeFromParent();
  for (int i = 0; i < 8; ++i) game.tick(1.0 / 64);
  ASSERT_TRUE(orphanRef);
  EXPECT_EQ(orphan->emissions(), 1);
}

// The alpha climbs to 0.35 in 0.25 s, holds until 0.85 s and falls to 0 at 1.25 s. At 1.24 s that
// leaves 0.01 / 0.4 * 0.35 = 0.00875.
TEST(NatureBackdropTint, FadesInHoldsAndFadesOut) {
  struct Case {
    double age, alpha;
  } cases[] = {{0, 0}, {0.125, 0.175}, {0.25, 0.35}, {0.85, 0.35}, {1.05, 0.175}, {1.24, 0.00875}};
  for (const auto& c : cases) {
    NatureBackdropTint tint(QRectF(0, 0, 10, 10));
    if (c.age > 0) tint.update(c.age);
    EXPECT_NEAR(tint.alpha(), c.alpha, 1e-9) << c.age;
  }
  fxtest::FakeHostGame game;
  auto* tint = spawnNatureBackdropTint(game);
  Component::Ref<NatureBackdropTint> ref(tint);
  game.tick(0);
  EXPECT_EQ(tint->priority(), -3);
  // 124 steps reach 1.24 s, just short of the end at 1.25 s; the next 0.02 s passes it and the
  // tint removes itself.
  for (int i = 0; i < 124; ++i) game.tick(0.01);
  EXPECT_TRUE(ref);
  game.tick(0.02);
  EXPECT_FALSE(ref);
}

TEST(NatureBackdropTint, DrawsWhatThePaintersFillDraws) {
  // Colour and alpha vary from pixel to pixel, with alpha from 128 to 255, so a blending
  // difference against the painter's own fill shows up in the exact comparison below.
  QImage base(67, 41, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < base.height(); ++y)
    for (int x = 0; x < base.width(); ++x)
      base.setPixel(x, y, qPremultiply(qRgba(x * 3, y * 5, 200, 128 + (x + y) % 128)));
  // Fading in, held and fading out; drawn under a zoomed camera.
  for (double age : {0.1, 0.5, 1.0}) {
    NatureBackdropTint tint(QRectF(-134, -82, 335, 205));
    tint.update(age);
    QColor colour(0x0E, 0x2A, 0x12);
    colour.setAlphaF(float(tint.alpha()));
    QImage got = base, want = base;
    {
      QPainter p(&got);
      p.scale(1.3, 1.3);
      // render draws in the component's own coordinates, so the painter is moved to its position
      // first; the reference fill below uses the outer coordinates directly.
      p.translate(tint.position().value());
      tint.render(p);
    }
    {
      QPainter p(&want);
      p.scale(1.3, 1.3);
      p.fillRect(QRectF(-134, -82, 335, 205), colour);
    }
    EXPECT_EQ(got, want) << age;
  }
}

// With no ability bound to detonate later, both lists are empty and no target effect in the whole
// catalogue may match. Null effects are skipped. Adding such an ability means changing these
// expectations.
TEST(NatureDelayedDetonation, NoEntryDetonatesWhileNoAbilityBindsLater) {
  EXPECT_TRUE(natureDelayedBindIds().empty());
  EXPECT_TRUE(kNatureDelayedDetonationNames().empty());
  for (const auto& a : BattleAction::allActionsList())
    for (const auto& e : a->targetEffects)
      EXPECT_FALSE(e && isNatureDelayedDetonation(QString::fromStdString(e->name.str())));
}

}  // namespace
}  // namespace grivvet::game
