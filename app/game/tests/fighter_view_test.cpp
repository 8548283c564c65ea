// The fighter on the stage (poses, lift, shadow, status visuals) and its floating text stack.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include "assets/asset_bundle.h"
#include "components/effect_manager.h"
#include "components/ellipse_shadow.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "engine/paint_effects.h"
#include "fx/ability_palette.h"
#include "fx/character/character_fx.h"
#include "fx/edge_glow.h"
#include "fx/glow_blink.h"
#include "fx/impacts/hit_fx.h"
#include "scene_test_support.h"
#include "scene_visuals.h"
#include "tools/display_font_support.h"

using namespace grivvet;
using namespace grivvet::game;
using namespace grivvet::game::testing;

namespace {
struct Stage {
  const BitmapFont* font = useDisplayFont();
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

TEST(FighterView, OnlyBleedHitsBlinkWithAGlowAndItIsTheBleedRows) {
  // The bleed row's glow is pink: a red blink would read as blood.
  ASSERT_TRUE(damageBlinkGlow("bleed"));
  EXPECT_EQ(damageBlinkGlow("bleed")->rgba(), fx::abilityPalette("bleed")->glow);
  EXPECT_FALSE(fx::readsAsBlood(damageBlinkGlow("bleed")->rgba()));
  for (const char* element : {"fire", "poison", "physical", "shadow"})
    EXPECT_FALSE(damageBlinkGlow(element)) << element;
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
  s.f()->holdEdgeGlow(*fx::abilityPalette("shadow"), 0.5);
  s.rig.frame();
  ASSERT_TRUE(s.f()->heldGlow());
  EXPECT_EQ(s.f()->heldGlow()->palette().glow, fx::abilityPalette("shadow")->glow);
  s.f()->holdEdgeGlow(*fx::abilityPalette("aether"), 0.5);
  s.rig.frame();
  ASSERT_TRUE(s.f()->heldGlow());
  EXPECT_EQ(s.f()->heldGlow()->palette().glow, fx::abilityPalette("aether")->glow);
  EXPECT_DOUBLE_EQ(s.f()->heldGlow()->duration(), 0.5);
  int glows = 0;
  for (const auto& c : s.f()->children())
    glows += dynamic_cast<fx::FighterEdgeGlow*>(c.get()) ? 1 : 0;
  EXPECT_EQ(glows, 1);
  s.rig.seconds(0.6);
  EXPECT_FALSE(s.f()->heldGlow());
}

TEST(FighterView, PoseGlowsAreFireAurasForFireAndPoisonAndEdgeGlowsOtherwise) {
  struct Row {
    const char* palette;
    bool aura;
  };
  for (const Row& r :
       {Row{"fire", true}, Row{"poison", true}, Row{"shadow", false}, Row{"nature", false}}) {
    SCOPED_TRACE(r.palette);
    Stage s;
    s.f()->playCastAnimation(fx::abilityPalette(r.palette).get());
    s.rig.frame();
    EXPECT_EQ(s.f()->poseAura() != nullptr, r.aura);
    EXPECT_EQ(s.f()->poseGlow() != nullptr, !r.aura);
    if (auto* glow = s.f()->poseGlow()) {
      EXPECT_EQ(glow->palette().name, r.palette);
      EXPECT_DOUBLE_EQ(glow->duration(), 0.6);
      EXPECT_EQ(glow->priority(), -2);
    }
  }
  // The halo flickers round the body once the frame's mask is there, and ends with the pose.
  Stage s;
  s.f()->playCastAnimation(fx::abilityPalette("shadow").get());
  s.rig.seconds(0.2);
  auto* glow = s.f()->poseGlow();
  ASSERT_TRUE(glow);
  QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  {
    QPainter p(&canvas);
    p.setTransform(s.f()->absoluteTransform());
    glow->render(p);
  }
  int lit = 0;
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) lit += qAlpha(canvas.pixel(x, y)) > 0;
  EXPECT_GT(lit, 100);
  s.f()->playBlockAnimation(0.5);
  s.rig.frame();
  s.rig.frame();
  EXPECT_FALSE(s.f()->poseGlow());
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
  FighterTextRowComponent row("ONE TWO", Qt::white, std::nullopt, useDisplayFont(), std::nullopt,
                              170, 1.5, 100, {}, true, std::nullopt);
  row.age = 0.9;
  EXPECT_DOUBLE_EQ(row.burnFactor(), 0.0);
  row.age = 1.25;
  EXPECT_DOUBLE_EQ(row.burnFactor(), 0.5);
  EXPECT_DOUBLE_EQ(glyphHash(0), 0.0);
  EXPECT_NEAR(glyphHash(1), 31153.0 / 65535, 1e-12);
}

// A plain row draws each glyph from a small tinted copy of its box: at a row's scales and
// fractional places it must give the pixels of the whole atlas tinted at once. (Not at a scale of
// exactly 1 with smooth sampling and a fractional place, where Qt draws a glyph of the whole atlas
// a few pixels from where it draws the same glyph alone; the battle draws no row so.)
TEST(TextStack, PlainRowsDrawTheirGlyphsAsFromTheWholeTintedAtlas) {
  const BitmapFont* font = useDisplayFont();
  ASSERT_TRUE(font);
  const QString text = QStringLiteral("MW0-7");
  struct Case {
    double scale;
    QPointF at;
    bool smooth;
  };
  for (const Case& c :
       {Case{0.13, {3.3, 2.7}, false}, Case{0.37, {1.5, 0.25}, false}, Case{0.21, {4.6, 1.1}, true},
        Case{1.0, {0.5, 0.5}, false}, Case{1.0, {1, 2}, true}, Case{2.0, {0.5, 0.25}, true}}) {
    for (const QColor& colour : {QColor(Qt::white), textcolors::damage, QColor(0xFF7A3FC8)}) {
      FighterTextRowComponent row(text, colour, std::nullopt, font, std::nullopt, 170, 1.5, 100, {},
                                  false, std::nullopt);
      const QImage atlas = rowTintFilter(colour).apply(font->image());
      auto paint = [&](const std::function<void(QPainter&)>& draw) {
        QImage out(400, 60, QImage::Format_ARGB32_Premultiplied);
        out.fill(0);
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform, c.smooth);
        p.translate(c.at);
        p.scale(c.scale, c.scale);
        draw(p);
        return out;
      };
      const QImage drawn = paint([&](QPainter& p) { row.render(p); });
      const QImage whole = paint([&](QPainter& p) {
        double pen = 0;
        for (const QChar ch : text) {
          const SpriteGlyph* g = font->getGlyph(ch);
          p.drawImage(QRectF(pen, g->yOffset, g->width, g->height), atlas,
                      QRectF(g->x, g->y, g->width, g->height));
          pen += g->width + 1;
        }
      });
      EXPECT_EQ(drawn, whole) << c.scale << " " << c.smooth << " " << colour.name().toStdString();
    }
  }
}

TEST(SceneFont, SceneTextsTakeTheMeasuredSizeOfTheSharedFont) {
  const BitmapFont* font = useDisplayFont();
  ASSERT_TRUE(font);
  EXPECT_EQ(font, BitmapFont::shared().get());  // the one font the kit's texts use too
  EXPECT_DOUBLE_EQ(font->lineHeight(), 170);
  EXPECT_EQ(font->getGlyph('k'), font->getGlyph('K'));
  ASSERT_TRUE(font->getGlyph('.'));  // "K.O." shows as written

  // Spaces of 0.4 L, no gap between letters and a right margin of 0.1 L, whatever the drawing's
  // own advances (half-line spaces, one atlas pixel between letters).
  const double K = font->getGlyph('K')->width, O = font->getGlyph('O')->width;
  const double dot = font->getGlyph('.')->width;
  struct Case {
    const char* text;
    double scale;
    QSizeF size;
  };
  for (const Case& c :
       {Case{"K O", 0.5, QSizeF((K + 68 + O + 17) * 0.5, 85)},
        Case{"K.O.", 1, QSizeF(K + dot + O + dot + 17, 170)}, Case{"", 1, QSizeF(0, 0)}}) {
    BitmapTextComponent text(QString::fromLatin1(c.text), c.scale, Anchor::center, {}, 0);
    EXPECT_EQ(text.size(), c.size) << c.text;
    EXPECT_EQ(text.size(), font->measureText(QString::fromLatin1(c.text), c.scale)) << c.text;
  }

  // The knock-out word is centred on its measured box.
  Stage s;
  spawnKoText(*s.rig.game, QPointF(640, 360));
  s.rig.seconds(0.6);  // its pop-in scale has settled
  const BitmapTextComponent* ko = nullptr;
  for (const auto& child : s.rig.game->children())
    if (auto* t = dynamic_cast<const BitmapTextComponent*>(child.get()); t && t->text() == "K.O.")
      ko = t;
  ASSERT_TRUE(ko);
  // Set at a tenth of the font's size and popped to five times that: half the font's size.
  EXPECT_EQ(ko->size(), QSizeF(K + dot + O + dot + 17, 170) * 0.1);
  EXPECT_EQ(ko->scale(), QPointF(5, 5));
  EXPECT_EQ(ko->absolutePositionOfAnchor(Anchor::topLeft),
            QPointF(640 - (K + dot + O + dot + 17) * 0.5 / 2, 360 - 42.5));
}

// A species file is read by the rules the widget kit reads it by: an anchor needs two numbers or
// more, and any other fault makes the whole file count as missing.
TEST(FighterView, SpeciesFilesFollowTheSharedRules) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto write = [&](const QString& key, const QByteArray& text) {
    QDir(dir.path()).mkpath(QFileInfo(key).path());
    QFile f(dir.filePath(key));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write("assets/images/characters/bear/config.json",
        R"({"battle": {"attack": {"offset": [3]}}, "fxAnchors": {"chest": [0.1, -0.5]}})");
  write("assets/images/characters/fox/config.json",
        R"({"battle": {"attack": {"offset": [12, -6, 0], "scale": 2}},
            "fxAnchors": {"head": [0.2, -0.9, 1], "chest": [0.1]}})");
  AssetBundle& bundle = AssetBundle::shared();
  const QStringList roots = bundle.roots();
  bundle.setRoots(QStringList{dir.path()} + roots);
  visuals::SpeciesVisualConfigs::resetForTesting();
  {
    Stage s;
    FighterComponent* bear = s.f();
    FighterComponent* fox = s.rig.game->p2View();
    EXPECT_EQ(bear->fxAnchorFraction("chest"), std::nullopt);
    EXPECT_EQ(fox->fxAnchorFraction("head"), QPointF(0.2, -0.9));
    EXPECT_EQ(fox->fxAnchorFraction("chest"), std::nullopt);

    fox->playAttackAnimation(0, false);
    ASSERT_EQ(fox->currentPose(), FighterState::attack);
    const FighterComponent::BodySprite* body = fox->bodySprite();
    EXPECT_EQ(std::abs(body->scale().x()), 2.0);
    EXPECT_EQ(body->scale().y(), 2.0);
    EXPECT_EQ(std::abs(body->x() - fox->width() / 2), 12.0);
    EXPECT_EQ(body->y(), fox->baseSpriteY() - 6);
  }
  bundle.setRoots(roots);
  visuals::SpeciesVisualConfigs::resetForTesting();
}
