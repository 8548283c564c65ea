// The fighter on the stage (poses, lift, shadow, status visuals) and its floating text stack.

#include <gtest/gtest.h>

#include "components/effect_manager.h"
#include "components/ellipse_shadow.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "engine/paint_effects.h"
#include "fx/character/character_fx.h"
#include "fx/glow_blink.h"
#include "scene_neighbours.h"
#include "scene_test_support.h"
#include "tools/kit_font_support.h"

using namespace grivvet;
using namespace grivvet::game;
using namespace grivvet::game::testing;

namespace {
struct Stage {
  const BitmapFont* font = useKitFont();
  SceneRig rig{fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt};
  FighterComponent* f() { return rig.game->p1View(); }
  std::optional<FighterState> pose() { return f()->currentPose(); }
};
}  // namespace

TEST(FighterView, TimedPosesReturnToIdleOnlyWhileStillShown) {
  Stage s;
  ASSERT_TRUE(s.f()->bodySprite());
  s.f()->playDamageAnimation();
  s.rig.seconds(0.2);
  s.f()->playDamageAnimation();  // a second hit 0.2 s later
  s.rig.seconds(0.12);
  EXPECT_EQ(s.pose(), FighterState::idle);  // the first timer found damage shown
  s.f()->playBlockAnimation(0.5);
  s.rig.seconds(0.2);
  s.f()->playWinAnimation();  // a later pose wins over the block's return
  s.rig.seconds(0.5);
  EXPECT_EQ(s.pose(), FighterState::win);

  s.f()->playAttackAnimation(1.0);
  s.rig.seconds(0.95);
  EXPECT_EQ(s.pose(), FighterState::attack);
  s.rig.seconds(0.1);
  EXPECT_EQ(s.pose(), FighterState::idle);
  s.f()->playAttackAnimation(0.2, false);
  s.rig.seconds(0.35);
  EXPECT_EQ(s.pose(), FighterState::attack);
  s.rig.seconds(0.1);
  EXPECT_EQ(s.pose(), FighterState::idle);
}

TEST(FighterView, LocksJumpsAndAbilityPoses) {
  Stage s;
  s.f()->poseLocked = true;
  s.f()->playAttackAnimation();
  EXPECT_EQ(s.pose(), FighterState::idle);
  s.f()->playLoseAnimation();
  EXPECT_EQ(s.pose(), FighterState::lose);
  s.f()->poseLocked = false;

  s.f()->playJumpAttackAnimation(-180, 0.6);
  s.f()->playLungeAnimation();
  EXPECT_EQ(s.pose(), FighterState::jump);
  s.rig.seconds(0.7);
  EXPECT_EQ(s.pose(), FighterState::idle);

  EXPECT_FALSE(s.f()->playAbilityPose("chameleon_snap", 0.5));  // a bear has no such pose
}

TEST(FighterView, EffectsSeeTheBodyFrameAndPose) {
  Stage s;
  fx::FxFighter* fighter = s.f();
  auto frame = fighter->currentSpriteFrame();
  ASSERT_TRUE(frame);
  const Sprite* shown = s.f()->bodySprite()->currentSprite();
  ASSERT_TRUE(shown);
  EXPECT_EQ(frame->image.cacheKey(), shown->image().cacheKey());
  EXPECT_EQ(frame->source, shown->source());
  // Placement in the fighter's own box: feet at the bottom centre, as the body is drawn.
  EXPECT_EQ(frame->position, QPointF(s.f()->width() / 2, s.f()->height()));
  EXPECT_EQ(frame->anchor, QPointF(0.5, 1.0));
  EXPECT_EQ(frame->size, s.f()->bodySprite()->size());
  EXPECT_EQ(fighter->pose(), fx::FxPose::Idle);

  // The idle sheet animates: the frame follows the body.
  s.rig.seconds(0.2);
  const auto later = fighter->currentSpriteFrame();
  ASSERT_TRUE(later);
  EXPECT_EQ(later->source, s.f()->bodySprite()->currentSprite()->source());

  // Timeline poses and the fighter's states map both ways, every pose by its state name.
  const std::pair<fx::FxPose, FighterState> poses[] = {
      {fx::FxPose::Attack, FighterState::attack}, {fx::FxPose::Hurt, FighterState::damage},
      {fx::FxPose::Cast, FighterState::cast},     {fx::FxPose::Defend, FighterState::block},
      {fx::FxPose::Win, FighterState::win},       {fx::FxPose::Defeated, FighterState::lose},
      {fx::FxPose::Jump, FighterState::jump},     {fx::FxPose::Charge, FighterState::charge},
      {fx::FxPose::Crouch, FighterState::crouch}, {fx::FxPose::Lunge, FighterState::lunge},
      {fx::FxPose::Idle, FighterState::idle}};
  for (const auto& [fxPose, state] : poses) {
    fighter->setPose(fxPose);
    EXPECT_EQ(s.pose(), state);
    EXPECT_EQ(fighter->pose(), fxPose);
    EXPECT_EQ(fx::fxPoseFromName(fighterStateName(state)), fxPose);
  }
  // A bear has no ability pose art: asking for it keeps the body visible in its pose.
  fighter->setPose(fx::FxPose::AbilityPose);
  EXPECT_EQ(s.pose(), FighterState::idle);
  EXPECT_TRUE(s.f()->bodySprite()->currentSprite());
  EXPECT_EQ(fighter->bodyPaint(), &s.f()->bodySprite()->paint());

  // The right-hand fighter's frame carries its mirror.
  fx::FxFighter* right = s.rig.game->p2View();
  ASSERT_TRUE(right->currentSpriteFrame());
  EXPECT_LT(right->currentSpriteFrame()->scale.x(), 0);
}

TEST(FighterView, EffectEngineReadsTheElementPalettes) {
  Stage s;  // the scene's effect manager registers the table
  for (const char* element : {"fire", "bleed", "shadow", "aether"}) {
    const auto palette = fx::elementPalette(element);
    ASSERT_TRUE(palette) << element;
    const AbilityPalette& own = abilityPalette(QString::fromLatin1(element));
    EXPECT_EQ(palette->name, element);
    EXPECT_EQ(palette->glow, own.glow) << element;
    EXPECT_EQ(palette->floor, own.floor) << element;
  }
  // Unknown names read as physical, as the scene's own table does.
  EXPECT_EQ(fx::elementPalette("no such element")->name, "physical");
  EXPECT_EQ(fx::damageBlinkGlow("bleed"), abilityPalette("bleed").glow);
}

TEST(FighterView, DodgeHopsAndTheShadowShrinks) {
  Stage s;
  const double base = s.f()->baseSpriteY();
  s.f()->playDodgeAnimation();
  s.rig.seconds(0.2);
  EXPECT_LT(s.f()->bodySprite()->y(), base - 200);
  EXPECT_LT(s.f()->shadow()->scale().x(), 0.35);
  s.rig.seconds(1.0);
  EXPECT_NEAR(s.f()->bodySprite()->y(), base, 1e-6);
  EXPECT_EQ(s.pose(), FighterState::idle);
}

TEST(FighterView, LiftMovesTheFloorPointAndShadow) {
  Stage s;
  const QPointF p = s.f()->position().value();
  s.f()->setLiftHeight(40);
  EXPECT_EQ(s.f()->floorPoint(), p + QPointF(0, 40));
  EXPECT_DOUBLE_EQ(s.f()->floorY(), p.y());  // only a held fighter reports its floor lifted
  s.f()->isLifted = true;
  EXPECT_DOUBLE_EQ(s.f()->floorY(), p.y() + 40);
  s.rig.frame();
  EXPECT_NEAR(s.f()->shadow()->scale().x(), 1 - 40.0 / 300, 1e-9);
}

TEST(FighterView, BurnAndPoisonVisualsFollowTheStatusIds) {
  Stage s;
  auto* f = s.f();
  f->updateStatusEffects({"burn_1"});
  ASSERT_TRUE(f->burnTint());
  ASSERT_TRUE(f->burnFlames());
  auto* bed = f->burnFlames();
  f->updateStatusEffects({"ignited"});
  EXPECT_EQ(f->burnFlames(), bed);
  EXPECT_EQ(f->burnFlameClaims(), 1);
  f->updateStatusEffects({});
  EXPECT_FALSE(f->burnTint());
  EXPECT_FALSE(f->burnFlames());

  // A burning zone keeps the shared bed after the status ends.
  f->updateStatusEffects({"burn"});
  auto* shared = f->claimBurnFlames(nullptr, "zone", 1.15 * f->width());
  f->updateStatusEffects({});
  EXPECT_EQ(f->burnFlames(), shared);
  f->releaseBurnFlames();
  EXPECT_FALSE(f->burnFlames());

  // A flaring bed stays through its last release.
  auto* flaring = f->claimBurnFlames();
  flaring->flare();
  f->releaseBurnFlames();
  EXPECT_EQ(f->burnFlames(), flaring);
  f->dropBurnFlames();
  EXPECT_NE(f->claimBurnFlames(), nullptr);

  f->updateStatusEffects({"Toxic"});
  EXPECT_EQ(f->sporeCloudClaims(), 1);
  f->updateStatusEffects({});
  EXPECT_FALSE(f->sporeCloud());

  f->releaseBurnFlames();
  f->flickerBurnTint();  // not burning: nothing
}

TEST(FighterView, HeldGlowsReplaceEachOther) {
  Stage s;
  s.f()->holdEdgeGlow(abilityPalette("shadow"), 0.5);
  s.rig.frame();
  ASSERT_TRUE(s.f()->heldGlow());
  EXPECT_EQ(s.f()->heldGlow()->color(), abilityPalette("shadow").glow);
  s.f()->holdEdgeGlow(abilityPalette("aether"), 0.5);
  s.rig.frame();
  ASSERT_TRUE(s.f()->heldGlow());
  EXPECT_EQ(s.f()->heldGlow()->color(), abilityPalette("aether").glow);
  int glows = 0;
  for (const auto& c : s.f()->children()) glows += dynamic_cast<BodyGlow*>(c.get()) ? 1 : 0;
  EXPECT_EQ(glows, 1);
  s.rig.seconds(0.6);
  EXPECT_FALSE(s.f()->heldGlow());
}

// --- Text stack -------------------------------------------------------------------------------

TEST(TextStack, TrimsReplacesAndAnchors) {
  Stage s;
  auto& stack = s.rig.game->textStackFor(s.f());
  for (int i = 0; i < 7; ++i) stack.push(QString::number(i), Qt::white);
  ASSERT_EQ(stack.rows().size(), 6u);
  EXPECT_EQ(stack.rows().front().component->text(), "1");  // the first went at once

  s.rig.seconds(1.1);
  EXPECT_TRUE(stack.rows().empty());
  EXPECT_FALSE(stack.heldAnchor());

  stack.show(BattleTextLanguage::word("Fire", Qt::red, 0.15, QString("castName")));
  const QPointF anchor = *stack.heldAnchor();
  s.f()->setPosition(s.f()->position().value() + QPointF(30, 0));
  stack.show(BattleTextLanguage::word("Ice", Qt::blue, 0.15, QString("castName")));
  ASSERT_EQ(stack.rows().size(), 1u);
  EXPECT_EQ(stack.rows()[0].component->text(), "ICE");
  EXPECT_DOUBLE_EQ(stack.heldAnchor()->x(), anchor.x() + 30);  // re-captured
}

TEST(TextStack, RowsSlideIntoPlaceAndFade) {
  Stage s;
  auto& stack = s.rig.game->textStackFor(s.f());
  stack.minTop.reset();
  stack.push("A", Qt::white);
  const auto& first = stack.rows()[0];
  EXPECT_DOUBLE_EQ(first.fromY, first.targetY);  // shown at rest
  EXPECT_DOUBLE_EQ(first.slideTime, 0.15);
  const double firstY = first.targetY;
  stack.push("B", Qt::white);
  const auto& a = stack.rows()[0];
  const auto& b = stack.rows()[1];
  EXPECT_DOUBLE_EQ(a.fromY, firstY);
  EXPECT_LT(a.targetY, firstY);  // the older row moves up
  EXPECT_GT(b.fromY, firstY);    // the new one starts just below it
  EXPECT_DOUBLE_EQ(b.targetY, firstY);

  s.rig.seconds(0.6);
  EXPECT_DOUBLE_EQ(stack.rows()[0].component->opacity(), 1.0);
  s.rig.seconds(0.25);
  EXPECT_LT(stack.rows()[0].component->opacity(), 1.0);
}

TEST(TextStack, LaneFittingTopMarginAndHeadroom) {
  Stage s;
  auto& stack = s.rig.game->textStackFor(s.f());
  stack.lane = std::make_pair(0.0, 512.0);
  stack.minTop.reset();
  const auto& wide =
      stack.push(QString(40, QLatin1Char('W')), Qt::white, {}, {}, false, 0, 1.0, 0.3);
  EXPECT_NEAR(wide.width * wide.fittedScale * 1.3, 504, 1e-6);
  EXPECT_DOUBLE_EQ(stack.x() + stack.rows()[0].offsetX, 256);  // centred in the lane

  // A narrow lane leaves the scale as asked, centred.
  stack.lane = std::make_pair(0.0, 8.0);
  const auto& narrow = stack.push("HI", Qt::white);
  EXPECT_DOUBLE_EQ(narrow.fittedScale, narrow.scale);

  // A column that would reach above y 150 is pushed down.
  stack.lane.reset();
  stack.minTop = 150;
  for (int i = 0; i < 6; ++i) stack.push("TALL", Qt::white, {}, {}, false, 0, 1.0, 0.3);
  const auto& top = stack.rows().front();
  EXPECT_GE(stack.y() + top.targetY - top.height * top.fittedScale * 1.3 / 2, 150 - 1e-6);

  // Headroom raises the newest row and everything above it.
  stack.minTop.reset();
  s.rig.seconds(1.1);
  stack.push("X", Qt::white);
  const double plain = stack.rows()[0].targetY;
  stack.push("Y", Qt::white, {}, {}, false, 12);
  EXPECT_DOUBLE_EQ(stack.rows()[1].targetY, plain - 12);
}

TEST(TextStack, RowRendererTimings) {
  EXPECT_DOUBLE_EQ(FighterTextRowComponent::slamScale(0), 2.4);
  EXPECT_DOUBLE_EQ(FighterTextRowComponent::slamScale(0.2), 1.0);
  FighterTextRowComponent row("ONE TWO", Qt::white, std::nullopt, useKitFont(), std::nullopt, 170,
                              1.5, 100, {}, true, std::nullopt);
  row.age = 0.9;
  EXPECT_DOUBLE_EQ(row.burnFactor(), 0.0);
  row.age = 1.25;
  EXPECT_DOUBLE_EQ(row.burnFactor(), 0.5);
  EXPECT_DOUBLE_EQ(glyphHash(0), 0.0);
  EXPECT_NEAR(glyphHash(1), 31153.0 / 65535, 1e-12);
}

TEST(SceneFont, TheKitFontSeenThroughTheSceneAdapter) {
  const BitmapFont* font = useKitFont();
  const auto kitFont = kit::BitmapFont::shared();
  ASSERT_TRUE(font);
  ASSERT_TRUE(kitFont);
  EXPECT_EQ(font->atlas().cacheKey(), kitFont->image().cacheKey());
  EXPECT_DOUBLE_EQ(font->lineHeight(), 170);
  for (const QChar c : QString::fromLatin1(kit::BitmapFont::kCharacters)) {
    const SpriteGlyph* g = font->getGlyph(c);
    const kit::SpriteGlyph* k = kitFont->getGlyph(c);
    ASSERT_TRUE(g && k) << c.toLatin1();
    EXPECT_EQ(QRectF(g->srcX, g->srcY, g->width, g->height),
              QRectF(k->x, k->y, k->width, k->height));
    EXPECT_DOUBLE_EQ(g->yOffset, k->yOffset);
  }
  EXPECT_EQ(font->getGlyph('k'), font->getGlyph('K'));
  EXPECT_EQ(font->getGlyph('.'), nullptr);

  // Scene texts measure with it: glyph widths plus one atlas pixel each, half a line per blank.
  BitmapTextComponent text("K O", 0.5, Anchor::center, {}, 0);
  const double expected =
      (font->getGlyph('K')->width + 1 + 85 + font->getGlyph('O')->width + 1) * 0.5;
  EXPECT_DOUBLE_EQ(text.width(), expected);
  EXPECT_DOUBLE_EQ(text.height(), 85);

  // A font handed over again leaves the earlier one usable; nothing replaces it with none.
  BitmapFont::setApp(nullptr);
  EXPECT_EQ(BitmapFont::app(), font);
}
