/*
 * Tests the poison effects as they run in a fake game: the hit's splash, the charge glob, the
 * spore-cloud zone, the lob, the slow-death sigil, the zone bed and the dash trail. Most tests add
 * fighters, tick once with zero time so that they mount, spawn the effect and then step in small
 * fixed frames, checking just before and just after a moment that matters. Component::Ref turns
 * false when its component goes, which is how the end of an effect is seen. TimelineRig fills the
 * shared timeline store for the tests that need one.
 */
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "../../tests/fx_test_support.h"
#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "fx/poison/poison_fx.h"
#include "fx/poison/poison_pool.h"
#include "fx/poison/slow_death_sigil_fx.h"
#include "fx/poison/venom_glob.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"

namespace {

using namespace grivvet;
using namespace grivvet::fx;
using fxtest::FakeFighter;
using fxtest::FakeHostGame;

// A fighter that counts its spore-cloud claims and can be knocked out.
class ClaimingFighter : public FakeFighter {
 public:
  using FakeFighter::FakeFighter;
  // Returns null as if no cloud could be had, yet the zone tests expect claimed() to be true and
  // one release, so the zone has to track the call and not its result.
  PositionComponent* claimSporeCloud(const QString& id, std::optional<double> width) override {
    ++claims;
    lastId = id;
    lastWidth = width;
    return nullptr;
  }
  void releaseSporeCloud() override { ++releases; }
  bool losePoseLocked() const override { return knockedOut; }
  int claims = 0, releases = 0;
  QString lastId;
  std::optional<double> lastWidth;
  bool knockedOut = false;
};

class TextHostGame : public FakeHostGame {
 public:
  void showCharacterText(PositionComponent*, const game::BattleTextSpec&) override { ++texts; }
  void playAbilitySlotSfx(const QString& id, const QString& slot, const QString&, double) override {
    sounds.push_back(id + "." + slot);
  }
  int texts = 0;
  std::vector<QString> sounds;
};

int globsIn(const Component& scene) {
  int n = 0;
  // Components added during a frame wait in pendingChildren, so both lists are counted; without
  // the second, a glob just made by the hit would be missed.
  for (const auto* list : {&scene.children(), &scene.pendingChildren()})
    for (const auto& c : *list) n += c->is<VenomGlob>();
  return n;
}

TEST(PoisonHit, SplashesTheGlobsOfAMountedCarrierElseOneSplashGlob) {
  struct Case {
    const char* name;
    int globsOnCarrier;
    bool carrierMounted;
    int splashGlobs;  // new globs made by the hit
    bool carrierRemoved;
  };
  const Case cases[] = {
      {"two globs ride the carrier", 2, true, 0, true},
      {"a carrier no glob rides", 0, true, 1, true},
      {"a carrier no longer mounted", 1, false, 1, false},
  };
  for (const Case& c : cases) {
    FakeHostGame game;
    auto* caster = game.add(std::make_unique<FakeFighter>(QPointF(100, 250), QSizeF(80, 100)));
    auto* target = game.add(std::make_unique<FakeFighter>(QPointF(300, 250), QSizeF(80, 100)));
    auto* carrier = game.add(std::make_unique<PositionComponent>(QPointF(200, 200), QSizeF()));
    std::vector<VenomGlob*> riders;
    for (int i = 0; i < c.globsOnCarrier; ++i)
      riders.push_back(game.add(std::make_unique<VenomGlob>(
          carrier, QPointF(200, 200), QPointF(300, 205), 80, VenomGlob::Options{})));
    game.tick(0);
    Component::Ref<PositionComponent> ref(carrier);
    if (!c.carrierMounted) carrier->removeFromParent();
    const int before = globsIn(game);
    spawnPoisonHit(game, caster, target, c.carrierMounted ? carrier : nullptr);
    for (VenomGlob* g : riders)
      if (c.carrierMounted) {
        EXPECT_TRUE(g->splashed()) << c.name;
        // Turns the body's grid row back into scene units with texel and origin; the splash
        // belongs 45 above the target's y, at 205.
        EXPECT_NEAR(g->bodyCell().y() * g->texel() + g->gridOrigin().y(), 250 - 45, 1e-9) << c.name;
      }
    EXPECT_EQ(globsIn(game) - before, c.splashGlobs) << c.name;
    EXPECT_EQ(game.shake, 3) << c.name;
    // No tick has run since the hit, so the carrier must be gone as soon as the call returns.
    if (c.carrierMounted) {
      EXPECT_FALSE(ref) << c.name;
    }
  }
}

TEST(ChargeGlob, ChargesAtThePointAndItsCarrierGoesAfterNineTenths) {
  FakeHostGame game;
  PositionComponent* carrier = spawnChargeGlob(game, QPointF(50, 60), 7, 100);
  ASSERT_NE(carrier, nullptr);
  Component::Ref<PositionComponent> ref(carrier);
  game.tick(0);
  auto globs = game.childrenOfType<VenomGlob>();
  ASSERT_EQ(globs.size(), 1u);
  EXPECT_TRUE(globs[0]->charging());
  EXPECT_EQ(globs[0]->priority(), 7);
  // 50 frames are 0.833 s, before the carrier's 0.9 s; six more make 0.933 s.
  for (int i = 0; i < 50; ++i) game.tick(1.0 / 60);
  EXPECT_TRUE(ref);
  for (int i = 0; i < 6; ++i) game.tick(1.0 / 60);
  EXPECT_FALSE(ref);
  EXPECT_TRUE(game.childrenOfType<VenomGlob>().empty()) << "an unreleased charge just vanishes";
}

TEST(SporeCloudZone, TicksAreEvenlySpreadWithTheirAmounts) {
  struct Case {
    const char* name;
    std::optional<int> growth;
    std::vector<int> amounts;
  };
  // Growth 3 adds 3 per tick from 10. Without growth the amounts climb 5, 10, 15, which sum to 3 *
  // 10 = 30.
  const Case cases[] = {{"no growth", std::nullopt, {5, 10, 15}}, {"growth 3", 3, {10, 13, 16}}};
  for (const Case& c : cases) {
    TextHostGame game;
    auto* f = game.add(std::make_unique<ClaimingFighter>(QPointF(0, 0), QSizeF(90, 100)));
    game.tick(0);
    auto* zone =
        game.add(std::make_unique<SporeCloudZone>("spore_burst", c.growth, 3, 10, 3, 7.5, f));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(zone->tickAmount(k), c.amounts[std::size_t(k)]) << c.name;
    Component::Ref<SporeCloudZone> ref(zone);
    game.tick(0);
    EXPECT_EQ(f->claims, 1);
    EXPECT_EQ(f->lastId, "spore_burst");
    EXPECT_EQ(f->lastWidth, 90);
    std::vector<double> at;
    double t = 0;
    int shown = 0;
    while (ref && t < 9) {
      game.tick(0.005);
      t += 0.005;
      if (ref && ref->ticksShown() > shown) {
        shown = ref->ticksShown();
        at.push_back(t);
      }
    }
    ASSERT_EQ(at.size(), 3u) << c.name;
    // Three ticks cut 7.5 s into four equal parts of 1.875 s, so none falls at the start or the
    // end. The 0.006 allows for one 0.005 step of lateness plus rounding.
    EXPECT_NEAR(at[0], 1.875, 0.006);
    EXPECT_NEAR(at[1], 3.75, 0.006);
    EXPECT_NEAR(at[2], 5.625, 0.006);
    EXPECT_NEAR(t, 7.5, 0.006);
    EXPECT_EQ(game.texts, 3);
    EXPECT_EQ(game.sounds, (std::vector<QString>(3, "spore_burst.tick")));
    EXPECT_EQ(f->releases, 1) << "given back exactly once";
  }
}

TEST(SporeCloudZone, KnockedOutTicksCountSilentlyAndTheClaimOnlyFollowsALoad) {
  TextHostGame game;
  auto* f = game.add(std::make_unique<ClaimingFighter>(QPointF(0, 0), QSizeF(90, 100)));
  game.tick(0);
  f->knockedOut = true;
  auto* zone = game.add(std::make_unique<SporeCloudZone>("spore", std::nullopt, 3, 10, 1, 2.0, f));
  game.tick(0);
  // The single tick of a 2.0 s zone falls at 1.0 s; 110 steps reach 1.1 s, so it has been counted
  // although no text was shown.
  for (int i = 0; i < 110; ++i) game.tick(0.01);
  EXPECT_EQ(zone->ticksShown(), 1);
  EXPECT_EQ(game.texts, 0);

  // Never loaded: nothing to give back.
  Component detached;
  // This parent is not in a game, so the zone does not load or claim. The zone above is still
  // running, at 1.1 s of 2.0, so the fighter must have seen no release at all.
  auto* early =
      detached.add(std::make_unique<SporeCloudZone>("spore", std::nullopt, 3, 10, 1, 2.0, f));
  early->removeFromParent();
  EXPECT_EQ(f->releases, 0);

  // No damage: no ticks, but the zone holds its claim for its time.
  auto* quiet = game.add(std::make_unique<SporeCloudZone>("spore", std::nullopt, 3, 0, 3, 1.0, f));
  Component::Ref<SporeCloudZone> ref(quiet);
  game.tick(0);
  EXPECT_TRUE(quiet->claimed());
  for (int i = 0; i < 90; ++i) game.tick(0.01);
  EXPECT_TRUE(ref);
  EXPECT_EQ(quiet->ticksShown(), 0);
  for (int i = 0; i < 20; ++i) game.tick(0.01);
  EXPECT_FALSE(ref);
}

// --- The lob
// ---------------------------------------------------------------------------------------

struct LobRig {
  FakeHostGame game;
  FakeFighter* caster;
  FakeFighter* target;
  std::vector<QString> phases;
  PoisonPool* pool = nullptr;
  bool landed = false, zoneAlive = true;
  PoisonLob* lob;
  explicit LobRig(double targetX = 400) {
    caster = game.add(std::make_unique<FakeFighter>(QPointF(100, 250), QSizeF(100, 100)));
    target = game.add(std::make_unique<FakeFighter>(QPointF(targetX, 250), QSizeF(120, 100)));
    game.tick(0);
    PoisonLob::Callbacks cb;
    cb.onPhase = [this](const QString& p) { phases.push_back(p); };
    cb.onLand = [this] { landed = true; };
    cb.onPool = [this](PoisonPool* p) { pool = p; };
    cb.alive = [this] { return zoneAlive; };
    lob = spawnPoisonLob(game, caster, QPointF(20, -60), target, cb);
  }
};

TEST(PoisonLob, PhasesInTimeThenAPoolAtTheRememberedCentre) {
  LobRig rig;
  Component::Ref<PoisonLob> lob(rig.lob);
  EXPECT_EQ(rig.lob->facing(), 1);
  // From the caster at (100, 250) with offset (20, -60): 100 + 20 = 120 and 250 - 60 = 190, then a
  // further shift of 10 and -8.
  EXPECT_EQ(rig.lob->hoverAt(), QPointF(120 + 10, 190 - 8));
  rig.game.tick(0);
  EXPECT_EQ(rig.phases, (std::vector<QString>{"form"}));
  rig.game.tick(0.5);
  EXPECT_EQ(rig.phases.size(), 1u);
  rig.game.tick(1.0);  // one long frame: appear, then throw
  EXPECT_EQ(rig.phases, (std::vector<QString>{"form", "appear", "throw"}));
  // The flight starts from the bob of the throw moment.
  ASSERT_NE(rig.lob->carrier(), nullptr);
  // The target leaves in mid-flight, so the lob cannot ask it for a position at landing; it has to
  // have kept (400, 250).
  rig.target->removeFromParent();
  for (int i = 0; i < 40 && lob; ++i) rig.game.tick(1.0 / 60);
  EXPECT_FALSE(lob);
  EXPECT_EQ(rig.phases, (std::vector<QString>{"form", "appear", "throw", "break", "pour"}));
  EXPECT_TRUE(rig.landed);
  ASSERT_NE(rig.pool, nullptr);
  EXPECT_EQ(rig.pool->centre(), QPointF(400, 250)) << "the target had left: its centre stays";
  // This is 62.0 / 39.0, the same wide spot the paralysis ground pours.
  EXPECT_EQ(rig.pool->drops().front().spot->radiusMul, 1.5897435897435896);
}

TEST(PoisonLob, ATargetAtTheCastersXCountsAsFacingRight) {
  LobRig same(100);
  EXPECT_EQ(same.lob->facing(), 1);
  LobRig left(-200);
  EXPECT_EQ(left.lob->facing(), -1);
}

// --- Timelines
// -------------------------------------------------------------------------------------

struct TimelineRig {
  QTemporaryDir work;
  fxtest::ScopedCurrentDir cwd{work.path()};
  TimelineRig() {
    // Intro from 0 to 0.6, loop from 0.6 to 2.2, exit from 2.2 to 3; the sigil's intro and exit
    // checks depend on these bounds.
    fxtest::writeLooseTimeline("sigil.json", R"({"id": "slow_death_sigil_timeline", "duration": 3,
      "tracks": [{"clips": [{"type": "shake", "start": 0, "duration": 0.6},
                            {"type": "shake", "start": 0.6, "duration": 1.6, "loop": true},
                            {"type": "shake", "start": 2.2, "duration": 0.8}]}]})");
    fxtest::writeLooseTimeline("floor.json", R"({"id": "poison_floor_timeline", "duration": 2,
      "tracks": [{"clips": [{"type": "shake", "start": 0, "duration": 2, "loop": true}]}]})");
    fxtest::writeLooseTimeline("dash.json", R"({"id": "poison_dash_foot_timeline", "duration": 0.6,
      "tracks": [{"clips": [{"type": "shake", "start": 0, "duration": 0.6}]}]})");
    AssetBundle bundle(QStringList{});
    ImageCache cache(bundle);
    fxtest::finish(FxTimelineStore::load(cache, bundle));
  }
  // The store is reached through static calls and shared by tests, so timelines left in it would
  // be seen by the next one.
  ~TimelineRig() { FxTimelineStore::reset(); }
};

TEST(SlowDeathSigil, TheIntroPlaysOutThenTheVictimsPoisonDecides) {
  TimelineRig timelines;
  FakeHostGame game;
  auto* caster = game.add(std::make_unique<FakeFighter>(QPointF(100, 250), QSizeF(100, 100)));
  game.tick(0);
  bool poisoned = false;  // cured from the start
  SlowDeathSigilLifeSource source{[&] { return poisoned; }, [] { return 4; }};
  SlowDeathSigilWatch* watch = spawnSlowDeathSigil(game, caster, source);
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(watch->casterTurnsAtStart(), 4);
  EXPECT_DOUBLE_EQ(watch->loopStart(), 0.6);
  Component::Ref<SlowDeathSigilWatch> ref(watch);
  Component::Ref<TimelinePlayer> player(watch->player());
  // 0.5 s, still in the intro: the watch must stay although the victim is already cured.
  for (int i = 0; i < 30; ++i) game.tick(1.0 / 60);
  EXPECT_TRUE(ref) << "the intro is never cut short";
  // At most 0.83 s in all, which passes the loop start at 0.6.
  for (int i = 0; i < 20 && ref; ++i) game.tick(1.0 / 60);
  EXPECT_FALSE(ref);
  ASSERT_TRUE(player);
  // Under a second has run, so a time of 2.2 or more shows that the exit jumped over the rest of
  // the loop.
  EXPECT_GE(player->time(), 2.2) << "the exit tail plays";
  EXPECT_STREQ(slowDeathSigilLifeText(SlowDeathSigilLife::victimPoison),
               "SlowDeathSigilLife.victimPoison");
}

TEST(SlowDeathSigil, APlayerRemovedFromOutsideEndsTheWatchWithoutAnExit) {
  TimelineRig timelines;
  FakeHostGame game;
  auto* caster = game.add(std::make_unique<FakeFighter>(QPointF(100, 250), QSizeF(100, 100)));
  game.tick(0);
  // The poison stays true and the player is taken away by hand, so its removal is the sole reason
  // to end. An unset casterTurns counts as 0 turns.
  SlowDeathSigilWatch* watch = spawnSlowDeathSigil(game, caster, {[] { return true; }, {}});
  Component::Ref<SlowDeathSigilWatch> ref(watch);
  // Gives the watch frames in which it sees the player mounted; before that, an unmounted player
  // counts as still waiting.
  for (int i = 0; i < 5; ++i) game.tick(1.0 / 60);
  watch->player()->removeFromParent();
  game.tick(1.0 / 60);
  EXPECT_FALSE(ref);
}

TEST(PoisonZoneBed, SpotsTheLivePoolAndEndsWithinATenthOfTheZone) {
  TimelineRig timelines;
  FakeHostGame game;
  auto* f = game.add(std::make_unique<FakeFighter>(QPointF(300, 250), QSizeF(100, 100)));
  game.tick(0);
  PoisonPoolField* field =
      PoisonPoolField::join(game, QPointF(300, 250), {}, 52, 800, {[] { return true; }});
  bool alive = true;
  TimelinePlayer* bed = spawnPoisonZoneBed(
      game, [&] { return alive; }, QPointF(300, 250), f, field->pool(), 100);
  ASSERT_NE(bed, nullptr);
  // One spot is 36 drops, as the dash trail test counts, so 72 is two spots' worth in the same
  // pool.
  EXPECT_EQ(field->pool()->drops().size(), 72u);
  for (int i = 0; i < 12; ++i) game.tick(1.0 / 60);
  Component::Ref<TimelinePlayer> ref(bed);
  EXPECT_LT(ref->time(), 1);
  alive = false;
  // 7 frames are 0.117 s, just over the tenth of a second within which the bed has to notice. Its
  // exit lies past the zone's 100 s, hence the time check.
  for (int i = 0; i < 7; ++i) game.tick(1.0 / 60);
  EXPECT_TRUE(!ref || ref->time() > 100) << "ended with its exit";

  // A removed pool takes no spots, but the bed still starts.
  PoisonPool* pool = field->pool();
  pool->removeFromParent();
  EXPECT_NE(spawnPoisonZoneBed(
                game, [] { return true; }, QPointF(300, 250), f, nullptr, 100),
            nullptr);
}

TEST(PoisonDashTrail, PuffsWhenMovingBubblesOnTheBeatsAndAClosingSpot) {
  struct Case {
    const char* name;
    double stepX;  // moved before every sample
    bool bubbles;
    int swarms;
    bool puffs;
  };
  const Case cases[] = {
      {"standing still", 0, false, 0, false},
      {"dashing with bubbles", 30, true, 10, true},
  };
  for (const Case& c : cases) {
    TimelineRig timelines;
    TextHostGame game;
    auto* f = game.add(std::make_unique<FakeFighter>(QPointF(100, 250), QSizeF(100, 100)));
    game.tick(0);
    // last() may still return a field from an earlier case or test, so the new one is checked
    // against it.
    PoisonPoolField* before = PoisonPoolField::last();
    spawnPoisonTrail(game, f, c.bubbles, QStringLiteral("venom_dash"), 0.48);
    int swarms = 0;
    for (int i = 0; i < 80; ++i) {  // 24 samples of 0.02 s, then the last puffs' delays
      // Half a step per 0.01 s tick gives the full 30 per 0.02 s sample; 48 ticks cover the 24
      // samples of 0.48 s.
      if (c.stepX > 0 && i < 48) f->setPosition(QPointF(f->x() + c.stepX / 2, f->y()));
      game.tick(0.01);
      // Read straight after the tick, while new swarms are still pending, so a swarm is counted in
      // the frame that made it.
      for (const auto& child : game.pendingChildren()) swarms += child->is<BubbleSwarmComponent>();
    }
    EXPECT_EQ(swarms, c.swarms) << c.name;
    EXPECT_EQ(game.sounds.size(), 3u) << c.name;
    PoisonPoolField* field = PoisonPoolField::last();
    ASSERT_NE(field, nullptr) << c.name;
    EXPECT_NE(field, before) << c.name;
    // Without puffs the only spot is the closing one, at 0.75 of the pool scale.
    if (!c.puffs) {
      // Drops and blobs are summed, so the count holds however one spot's 36 are split between
      // them.
      EXPECT_EQ(field->pool()->drops().size() + field->pool()->blobs().size(), 36u) << c.name;
      EXPECT_NEAR(field->pool()->width(), 0.52 * 0.75 * 100 * 1.5 / 1.24, 1e-9) << c.name;
    } else {
      // Every sample puffs (the joins start new pools as the dash leaves a pool's span).
      std::size_t liquid = 0;
      for (auto* pool : game.childrenOfType<PoisonPool>())
        liquid += pool->drops().size() + pool->blobs().size();
      // 24 samples and the closing spot make 25 spots, and 25 * 36 = 900, summed over the pools
      // because the dash runs through more than one.
      EXPECT_EQ(liquid, 25u * 36) << c.name;
    }
  }
}

}  // namespace
