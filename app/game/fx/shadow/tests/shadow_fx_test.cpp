// The shadow kits, mote budgets, tears, the mote field and the backdrop tint.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "engine/sprite.h"
#include "fx/fx_sheet_registry.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/shadow/shadow_fx.h"
#include "fx/tests/fx_test_support.h"

namespace grivvet::fx {
namespace {

// Each row's mote counts come from shadowChargeMotes() and shadowHitMotes(), the other values
// straight from the kit, so a changed kit must be updated here as well.
TEST(ShadowKits, TableRowsAndTheirBudgets) {
  struct Row {
    const char* id;
    int chargeMotes, hitMotes;
    double slash, shake;
    bool vanish, decoy;
  };
  const Row rows[] = {
      {"moonshade", 13, 16, 1.3, 2.0, true, false},  {"bat_dive", 5, 6, 0.8, 0, false, false},
      {"kunai", 4, 5, 0.6, 0, false, false},         {"phantom_strike", 6, 7, 0.85, 0, true, true},
      {"void_waker", 23, 28, 1.5, 3.0, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    const ShadowKit& k = shadowKitFor(r.id);
    EXPECT_EQ(shadowChargeMotes(k), r.chargeMotes);
    EXPECT_EQ(shadowHitMotes(k), r.hitMotes);
    EXPECT_DOUBLE_EQ(k.slash, r.slash);
    EXPECT_DOUBLE_EQ(k.shake, r.shake);
    EXPECT_EQ(k.dashVanish, r.vanish);
    EXPECT_EQ(k.dashDecoy, r.decoy);
  }
  // Comparing addresses shows that both ids give the moonshade row itself, not a separate row with
  // equal values. An empty id is therefore valid input.
  EXPECT_EQ(&shadowKitFor("shadow_cloak"), &shadowKitFor("moonshade"));
  EXPECT_EQ(&shadowKitFor(""), &shadowKitFor("moonshade"));
  // 0.5 has an exact binary form, so plain equality is enough here.
  EXPECT_EQ(shadowKitFor("bat_screech").chargeSigil, 0.5);
}

// The second tear lies against the facing: at facing 1 its offset is (-0.25, -0.15), at -1 it is
// (0.25, -0.15). Its size is 0.7 of the first, 0.63 against 0.9, and it starts 0.08 s in. The
// first tear carries no offset.
TEST(ShadowKits, TearsFollowTheKitAndTheAttackersFacing) {
  EXPECT_TRUE(shadowTears(shadowKitFor("bat_dive"), 1).empty()) << "tear 0: no tears at all";
  for (double facing : {1.0, -1.0}) {
    const auto tears = shadowTears(shadowKitFor("void_waker"), facing);
    ASSERT_EQ(tears.size(), 2u);
    EXPECT_DOUBLE_EQ(tears[0].size, 0.9);
    EXPECT_FALSE(tears[0].offsetRel);
    EXPECT_DOUBLE_EQ(tears[1].delay, 0.08);
    EXPECT_NEAR(tears[1].size, 0.63, 1e-12);
    EXPECT_EQ(tears[1].offsetRel, QPointF(-facing * 0.25, -0.15));
  }
}

TEST(ShadowBackdropTint, RampsHoldsAndFades) {
  // The three values fit a 0.15 s rise, the hold and a 0.45 s fall. With a hold of 0.6, half
  // strength comes at 0.075 on the way up and at 0.15 + 0.6 + 0.225 = 0.975 on the way down.
  EXPECT_DOUBLE_EQ(ShadowBackdropTint::strengthAt(0.075, 0.6), 0.5);
  EXPECT_DOUBLE_EQ(ShadowBackdropTint::strengthAt(0.5, 0.6), 1);
  EXPECT_NEAR(ShadowBackdropTint::strengthAt(0.975, 0.6), 0.5, 1e-12);
  for (double hold : {0.6, 1.4}) {
    fxtest::FakeHostGame game;
    game.camera().setViewportSize(QSizeF(100, 50));
    auto* tint = spawnShadowBackdropTint(game, hold);
    game.tick(0);
    // For a 100 x 50 viewport the tint covers five viewports each way, starting two to the left
    // and two above, so the viewport sits in its middle cell.
    EXPECT_EQ(tint->position().value(), QPointF(-200, -100));
    EXPECT_EQ(tint->size(), QSizeF(500, 250));
    EXPECT_EQ(tint->priority(), -3);
    // The tint removes itself when its time is up, so the loop asks the ref and not the raw
    // pointer. The limit of 1000 frames ends the loop if the tint never leaves.
    Component::Ref<ShadowBackdropTint> ref(tint);
    double peak = 0;
    int frames = 0;
    while (ref.get() && frames < 1000) {
      game.tick(0.01);
      // The tick just made may have removed the tint, so the ref is asked again before alpha() is
      // read.
      if (ref.get()) peak = std::max(peak, ref->alpha());
      ++frames;
    }
    // A hold of 0.6 should take 1.2 s, or 120 frames. The slack is just over one frame, because
    // adding up 0.01 can land slightly off the end time.
    EXPECT_NEAR(frames * 0.01, 0.6 + hold, 0.011) << hold;
    EXPECT_NEAR(peak, 0.42, 1e-9);
  }
}

TEST(ShadowMotes, NeedTheSheetAndShareOneFieldPerScene) {
  clearFxSheets();
  fxtest::FakeHostGame game;
  EXPECT_EQ(spawnShadowMotes(game, {QPointF(0, 0), 5, 1, 256, 1}), 0);
  // Pending children are counted too, since a field that was just added would not yet be among the
  // mounted ones.
  EXPECT_EQ(game.children().size() + game.pendingChildren().size(), 0u) << "no field made";
  QImage img(652, 49, QImage::Format_ARGB32);
  img.fill(Qt::darkMagenta);
  registerFxSheet("shadow_smoke_wisps", std::make_shared<SpriteSheet>(img, 49));
  EXPECT_EQ(spawnShadowMotes(game, {QPointF(0, 0), 0, 1, 256, 1}), 0);
  // The scale checked below is 128 / 256 = 0.5. The call with no motes and width 256 must not have
  // made the field, or the scale would be 1, and the later 512 must not change it.
  EXPECT_EQ(spawnShadowMotes(game, {QPointF(0, 0), 6, 1, 128, 1}), 6);
  EXPECT_EQ(spawnShadowMotes(game, {QPointF(0, 0), 6, -1, 512, 1}), 6);
  auto* field = shadowMoteField(game, 3);
  ASSERT_TRUE(field);
  EXPECT_DOUBLE_EQ(field->scale(), 0.5) << "the first emitter's width";
  // The sheet registry outlives the test, so a sheet left in it would reach tests that expect
  // none.
  clearFxSheets();
}

}  // namespace
}  // namespace grivvet::fx

namespace grivvet::fx {
namespace {

// Pair k stands at k times width times spread on each side, left first: with 100 and 0.5 the first
// pair is at -50 and 50, the second at -100 and 100.
TEST(ShadowSelf, DecoyOffsetsAlternateAndWidenEveryPair) {
  EXPECT_EQ(shadowDecoyOffsets(2, 100, 0.8), (std::vector<double>{-80, 80}));
  EXPECT_EQ(shadowDecoyOffsets(4, 100, 0.5), (std::vector<double>{-50, 50, -100, 100}));
  EXPECT_EQ(shadowDecoyOffsets(1, 100, 0), std::vector<double>{0});
}

using fxtest::DelayHost;

// Stores each opacity it is given in body.opacity, where the test reads what the fade has set.
class FadingFighter : public fxtest::FakeFighter {
 public:
  using FakeFighter::FakeFighter;
  void setOpacity(double o) override { body.opacity = o; }
};

TEST(ShadowSelf, BodyFadeReachesItsTargetAndRestoresWhenCutShort) {
  DelayHost game;
  auto* f = game.add(std::make_unique<FadingFighter>(QPointF(100, 300), QSizeF(200, 200)));
  game.tick(0);
  // The arguments after the fighter are the seconds and then the target opacity. A fade that runs
  // to its end leaves the target in place, here 0.3.
  auto* fade = game.add(std::make_unique<ShadowBodyFade>(f, 0, 0.3));
  Component::Ref<ShadowBodyFade> ref(fade);
  game.tick(0.01);
  EXPECT_FALSE(ref.get()) << "duration 0: at its target on the first update";
  EXPECT_DOUBLE_EQ(f->body.opacity, 0.3);
  // Starts from the opacity read when it mounts.
  game.add(std::make_unique<ShadowBodyFade>(f, 1, 0));
  // This tick mounts the fade without using up any of its time, so the next 0.5 s is half of its
  // run: 0.3 towards 0 gives 0.15.
  game.tick(0);
  game.tick(0.5);
  EXPECT_NEAR(f->body.opacity, 0.15, 1e-9);
  game.firstChildOfType<ShadowBodyFade>()->removeFromParent();
  game.tick(0);
  // The body goes back to full opacity, not to the 0.3 that this fade started from.
  EXPECT_DOUBLE_EQ(f->body.opacity, 1) << "cut short, it gives the body back";
}

TEST(ShadowSelf, UnlistedIdsShowNothingAndTheTableGivesShakes) {
  DelayHost game;
  auto* a = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(100, 300), QSizeF(200, 200)));
  auto* b =
      game.add(std::make_unique<fxtest::FakeFighter>(QPointF(500, 300), QSizeF(200, 200), true));
  game.tick(0);
  // The two fighters are mounted by now, so from here any rise in the pending count comes from the
  // spawn under test.
  const std::size_t before = game.pendingChildren().size();
  EXPECT_EQ(spawnShadowSelf(game, "fireball", a, b, {}), 0);
  EXPECT_EQ(game.pendingChildren().size(), before);
  EXPECT_TRUE(game.delayed.empty());
  QStringList cues;
  auto cue = [&](const QString& slot) { cues << slot; };
  EXPECT_EQ(spawnShadowSelf(game, "void_power", a, b, cue), 1.5);
  EXPECT_EQ(spawnShadowSelf(game, "shadow_cloak", a, b, cue), 2);
  EXPECT_EQ(spawnShadowSelf(game, "phantom_veil", a, b, cue), 3);
  // A listed id can return 0 as well, so the return value alone does not tell it from an unlisted
  // one. The "vanish" cue does.
  EXPECT_EQ(spawnShadowSelf(game, "chameleon_fade", a, b, cue), 0);
  EXPECT_EQ(cues, (QStringList{"rise", "rise", "rise", "vanish"}));
  // The chameleon's restoring fade comes after 1.1 s, but not for a caster that left.
  ASSERT_FALSE(game.delayed.empty());
  EXPECT_DOUBLE_EQ(game.delayed.back().first, 1.1);
  // The callback is run by hand after the caster has gone, and it must then add no fade.
  a->removeFromParent();
  game.tick(0);
  const auto count = [&] {
    int n = 0;
    for (const auto* list : {&game.children(), &game.pendingChildren()})
      for (const auto& c : *list) n += c->is<ShadowBodyFade>();
    return n;
  };
  // Fades from the spawns above may still be in the scene, so the test compares counts before and
  // after and does not expect zero.
  const int fades = count();
  game.delayed.back().second();
  EXPECT_EQ(count(), fades);
}

// The counts fit a step of 0.05 added up from 0 while it stays below the duration. Six steps reach
// 0.3 and stop there, but eight give 0.39999999999999997, still below 0.4, so a ninth burst is
// scheduled. Multiplying or dividing instead could change these counts.
TEST(ShadowDash, MoteBurstsByRepeatedAdditionAndEndStepsOnlyWhenNeeded) {
  struct Case {
    const char* kit;
    double seconds;
    std::size_t delays;
  };
  // kunai: no vanish and no dust, so no end step; moonshade adds the reappear at the end.
  for (const Case c : {Case{"kunai", 0.3, 6}, Case{"kunai", 0.4, 9}, Case{"kunai", 0.5, 11},
                       Case{"moonshade", 0.5, 12}}) {
    DelayHost game;
    auto* f = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(100, 300), QSizeF(200, 200)));
    game.tick(0);
    spawnShadowDash(game, f, shadowKitFor(c.kit), c.seconds);
    EXPECT_EQ(game.delayed.size(), c.delays) << c.kit << " " << c.seconds;
  }
}

TEST(ShadowBolt, NeedsItsSheetAndFollowsItsProjectile) {
  clearFxSheets();
  DelayHost game;
  auto* p = game.add(
      std::make_unique<PositionComponent>(QPointF(50, 60), QSizeF(4, 4), Anchor(0.5, 0.5)));
  game.tick(0);
  EXPECT_FALSE(spawnShadowBolt(game, p, false, 256));
  QImage img(800, 200, QImage::Format_ARGB32);
  img.fill(Qt::magenta);
  registerFxSheet("shadow_bolt_sheet", std::make_shared<SpriteSheet>(img, 100));
  auto* bolt = spawnShadowBolt(game, p, true, 128);
  ASSERT_TRUE(bolt);
  // A 100-pixel frame at width 128 is drawn at 128 / 256 of its size, which is 50. The true
  // argument mirrors it through a negative x scale.
  EXPECT_EQ(bolt->size(), QSizeF(50, 50));
  EXPECT_EQ(bolt->scale(), QPointF(-1, 1));
  EXPECT_EQ(bolt->priority(), 100);
  Component::Ref<PositionComponent> ref(bolt);
  p->setPosition(QPointF(90, 70));
  game.tick(0.02);
  EXPECT_EQ(bolt->position().value(), QPointF(90, 70));
  p->removeFromParent();
  // Two ticks give the projectile time to leave and the bolt time to notice it. The ref is then
  // the only valid way to ask about the bolt.
  game.tick(0.02);
  game.tick(0.02);
  EXPECT_FALSE(ref.get());
  clearFxSheets();
}

}  // namespace
}  // namespace grivvet::fx
