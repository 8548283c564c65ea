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
  EXPECT_EQ(&shadowKitFor("shadow_cloak"), &shadowKitFor("moonshade"));
  EXPECT_EQ(&shadowKitFor(""), &shadowKitFor("moonshade"));
  EXPECT_EQ(shadowKitFor("bat_screech").chargeSigil, 0.5);
}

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
  EXPECT_DOUBLE_EQ(ShadowBackdropTint::strengthAt(0.075, 0.6), 0.5);
  EXPECT_DOUBLE_EQ(ShadowBackdropTint::strengthAt(0.5, 0.6), 1);
  EXPECT_NEAR(ShadowBackdropTint::strengthAt(0.975, 0.6), 0.5, 1e-12);
  for (double hold : {0.6, 1.4}) {
    fxtest::FakeHostGame game;
    game.camera().setViewportSize(QSizeF(100, 50));
    auto* tint = spawnShadowBackdropTint(game, hold);
    game.tick(0);
    EXPECT_EQ(tint->position().value(), QPointF(-200, -100));
    EXPECT_EQ(tint->size(), QSizeF(500, 250));
    EXPECT_EQ(tint->priority(), -3);
    Component::Ref<ShadowBackdropTint> ref(tint);
    double peak = 0;
    int frames = 0;
    while (ref.get() && frames < 1000) {
      game.tick(0.01);
      if (ref.get()) peak = std::max(peak, ref->alpha());
      ++frames;
    }
    EXPECT_NEAR(frames * 0.01, 0.6 + hold, 0.011) << hold;
    EXPECT_NEAR(peak, 0.42, 1e-9);
  }
}

TEST(ShadowMotes, NeedTheSheetAndShareOneFieldPerScene) {
  clearFxSheets();
  fxtest::FakeHostGame game;
  EXPECT_EQ(spawnShadowMotes(game, {QPointF(0, 0), 5, 1, 256, 1}), 0);
  EXPECT_EQ(game.children().size() + game.pendingChildren().size(), 0u) << "no field made";
  QImage img(652, 49, QImage::Format_ARGB32);
  img.fill(Qt::darkMagenta);
  registerFxSheet("shadow_smoke_wisps", std::make_shared<SpriteSheet>(img, 49));
  EXPECT_EQ(spawnShadowMotes(game, {QPointF(0, 0), 0, 1, 256, 1}), 0);
  EXPECT_EQ(spawnShadowMotes(game, {QPointF(0, 0), 6, 1, 128, 1}), 6);
  EXPECT_EQ(spawnShadowMotes(game, {QPointF(0, 0), 6, -1, 512, 1}), 6);
  auto* field = shadowMoteField(game, 3);
  ASSERT_TRUE(field);
  EXPECT_DOUBLE_EQ(field->scale(), 0.5) << "the first emitter's width";
  clearFxSheets();
}

}  // namespace
}  // namespace grivvet::fx
