/*
 * These tests play fighter effects in a real scene with two loaded fighters: evasion echoes, dash
 * trails, fire hits, streams, vines, auras and the registry rows that start them. A case starts an
 * effect, steps the scene frame by frame and inspects the components and timeline players it
 * produced. Lookups include pending components, so an effect can be checked in the same call that
 * started it. Effects built on timelines need the replacement timelines loaded after the scene,
 * since creating the scene reloads the shared store. Weak references follow components that are
 * expected to disappear.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "assets/asset_bundle.h"
#include "components/fighter_component.h"
#include "engine/effect.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "engine/sprite_component.h"
#include "fx/ability/prop_fx.h"
#include "fx/character/theme_mote.h"
#include "fx/character/theme_pieces.h"
#include "fx/character_fx_registry.h"
#include "fx/fire/procedural_fireball.h"
#include "fx/fx_sheet_registry.h"
#include "fx/impacts/ability_hits.h"
#include "fx/impacts/dash_trail_fx.h"
#include "fx/impacts/fighter_reactions.h"
#include "fx/impacts/fireball_detonation.h"
#include "fx/impacts/fx_delay.h"
#include "fx/impacts/status_zones.h"
#include "fx/particle_flight.h"
#include "fx/poison/poison_bubble_swarm.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "tests/scene_test_support.h"

using namespace grivvet;
using namespace grivvet::game;
using namespace grivvet::game::testing;

namespace {

// A preview scene (no battle log) whose two fighters stand loaded and mounted.
struct FighterRig {
  SceneRig rig{fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt};
  FighterRig() {
    // Loading takes a varying number of frames, so this polls. It gives up after 600 without
    // reporting, which is why the tests assert on the fighter before using it.
    for (int i = 0; i < 600 && !(a() && a()->isMounted() && b() && b()->isMounted()); ++i)
      rig.frame();
  }
  BattleGame& game() { return *rig.game; }
  // Asks the game each time and is null until the view exists, so nothing stale is kept here.
  FighterComponent* a() const { return rig.game->p1View(); }
  FighterComponent* b() const { return rig.game->p2View(); }
  // Direct children only, mounted ones first and pending ones after. Tests rely on that order:
  // what was just added is found at the back, or from the earlier count onwards.
  template <class T>
  std::vector<T*> all() const {
    std::vector<T*> out;
    for (const auto* list : {&rig.game->children(), &rig.game->pendingChildren()})
      for (const auto& c : *list)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Players of a timeline anywhere in the scene (on floor anchors or on a host), in tree order.
  std::vector<fx::TimelinePlayer*> playersOf(const std::string& id) const {
    std::vector<fx::TimelinePlayer*> out;
    std::function<void(const Component&)> walk = [&](const Component& c) {
      for (const auto* list : {&c.children(), &c.pendingChildren()})
        for (const auto& child : *list) {
          if (auto* p = dynamic_cast<fx::TimelinePlayer*>(child.get()); p && p->timeline().id == id)
            out.push_back(p);
          walk(*child);
        }
    };
    walk(*rig.game);
    return out;
  }
  int players(const std::string& id) const { return int(playersOf(id).size()); }
};

// Stand-in timelines of the trails and fire hits (one long shake clip each, so that every player
// started stays to be counted), loaded for one test. Made after the scene: a scene with fighters
// loads the store anew.
struct Timelines {
  // The directory change is declared after the directory, so it is undone before the directory is
  // deleted.
  QTemporaryDir work;
  fxtest::ScopedCurrentDir cwd{work.path()};
  Timelines() {
    for (const char* id :
         {"dash_foot_flame_timeline", "dash_fire_spark_trail_timeline", "dash_fire_trail_timeline",
          "floor_fire_video_timeline", "fire_explosion_timeline"})
      fxtest::writeLooseTimeline((std::string(id) + ".json").c_str(),
                                 (std::string(R"({"id": ")") + id + R"(", "duration": 30,
            "tracks": [{"clips": [{"type": "shake", "start": 0, "duration": 30}]}]})")
                                     .c_str());
    AssetBundle bundle(QStringList{});
    ImageCache cache(bundle);
    fxtest::finish(fx::FxTimelineStore::load(cache, bundle));
  }
  ~Timelines() { fx::FxTimelineStore::reset(); }
};

// The flag is held by reference and is written when the effect completes, so it must outlive the
// script.
fx::FxScript flagReactionDone(Completion::Awaiter a, bool& flag) {
  co_await a;
  flag = true;
}

}  // namespace

// --- Evasion echoes ----------------------------------------------------------------------------

TEST(EvasionEchoes, TwoSwayingCopiesMirroredLikeTheFighterThatLeaveWithIt) {
  FighterRig s;
  ASSERT_TRUE(s.b());
  FighterComponent* f = s.b();  // faces left
  // Held weakly because the echoes remove themselves when their 5 s are over, and the test asks
  // for exactly that.
  Component::Ref<EvasionEchoes> echoes(s.game().addNew<EvasionEchoes>(f, f->priority() - 3, 5.0));
  s.rig.frame();
  ASSERT_TRUE(echoes);
  const auto copies = echoes->echoes();
  ASSERT_EQ(copies.size(), 2u);
  for (auto* c : copies) {
    EXPECT_LT(c->scale().x(), 0);
    EXPECT_EQ(c->priority(), f->priority() - 3);
    EXPECT_DOUBLE_EQ(dynamic_cast<HasPaint*>(c)->paint().opacity, 0.35);
  }
  // One on each side, in opposite phase, following a fighter that moves.
  f->setPosition(f->position().value() + QPointF(-30, 0));
  s.rig.frame();
  // Read after the frame, so the expected offsets use the same elapsed time that placed the
  // copies.
  const double t = echoes->elapsed();
  EXPECT_NEAR(copies[0]->x() - f->x(), EvasionEchoes::echoOffsetX(0, t), 1e-9);
  EXPECT_NEAR(copies[1]->x() - f->x(), EvasionEchoes::echoOffsetX(1, t), 1e-9);
  // At time zero the copies stand at opposite ends of the sway, 42 to either side.
  EXPECT_NEAR(EvasionEchoes::echoOffsetX(0, 0), -42, 1e-9);
  EXPECT_NEAR(EvasionEchoes::echoOffsetX(1, 0), 42, 1e-9);
  // They show the body's pose.
  f->_setState(FighterState::block);
  s.rig.frame();
  for (auto* c : copies)
    EXPECT_EQ(dynamic_cast<SpriteAnimationGroupComponent<FighterState>*>(c)->current(),
              FighterState::block);
  Component::Ref<PositionComponent> first(copies[0]), second(copies[1]);
  // With the frames already run, five more seconds carry the echoes past their duration; the
  // copies must go with them.
  s.rig.seconds(5);
  EXPECT_FALSE(echoes);
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
}

TEST(EvasionEchoes, EarlyRemovalAndAFighterWithoutABodyLeaveNothing) {
  FighterRig s;
  ASSERT_TRUE(s.a());
  // Ten seconds is far more than the test plays, so the copies can only vanish through the removal
  // below.
  auto* echoes = s.game().addNew<EvasionEchoes>(s.a(), s.a()->priority() - 3, 10.0);
  s.rig.frame();
  ASSERT_EQ(echoes->echoes().size(), 2u);
  EXPECT_GT(echoes->echoes()[0]->scale().x(), 0);  // the left fighter faces right
  Component::Ref<PositionComponent> copy(echoes->echoes()[0]);
  echoes->removeFromParent();
  s.rig.frame();
  EXPECT_FALSE(copy);

  // Not a fighter with a body: no echoes, and it ends at its first frame.
  auto* plain =
      s.game().addNew<PositionComponent>(QPointF(500, 500), QSizeF(100, 100), Anchor::bottomCenter);
  Component::Ref<EvasionEchoes> bare(s.game().addNew<EvasionEchoes>(plain, 1, 10.0));
  // Two frames cover both the mounting and the removal.
  s.rig.frame();
  s.rig.frame();
  EXPECT_FALSE(bare);
}

// --- Dash trails ---------------------------------------------------------------------------------

TEST(FireTrail, TenStepsBehindTheDashAndAFighterThatGoesEndsIt) {
  FighterRig s;
  Timelines timelines;
  ASSERT_TRUE(s.a());
  FighterComponent* f = s.a();
  // A dash to the left that outlasts the trail (a step where the fighter stands counts as right).
  f->add(MoveEffect::by({-300, 0}, EffectTiming::linear(0.6)));
  const double startX = f->x();
  bool done = false;
  flagReactionDone(spawnFireTrail(s.game(), f, 0.4, QStringLiteral("fire_punch")), done);
  // The first foot flame exists before any frame has run. Its parent is the anchor that has to
  // travel with the fighter.
  ASSERT_EQ(s.players("dash_foot_flame_timeline"), 1);
  Component::Ref<Component> footAnchor(s.playersOf("dash_foot_flame_timeline")[0]->parent());
  // Each spark is kept with the x at which it was first seen. The weak reference reads null once
  // the spark is gone, so a new spark at a reused address is not mistaken for it.
  std::vector<std::pair<Component::Ref<PositionComponent>, double>> sparks;
  int drifts = 0;
  for (int i = 0; i < 30; ++i) {
    s.rig.frame();
    // Sparks drift against the dash: to the right here.
    for (const auto& [ref, x0] : sparks)
      if (auto* spark = ref.get()) {
        // The tolerance admits sparks that have not moved yet; the separate counter makes sure
        // that some really drifted.
        EXPECT_GE(spark->x(), x0 - 1e-9);
        drifts += spark->x() > x0;
      }
    // New sparks are recorded after the check, so each is compared from the following frame on.
    for (auto* spark : s.all<fx::FireSparkComponent>())
      if (std::none_of(sparks.begin(), sparks.end(),
                       [&](const auto& k) { return k.first.get() == spark; }))
        sparks.emplace_back(spark, spark->x());
  }
  EXPECT_GT(drifts, 0);
  // Ten steps: a spark trail each, feet flames at steps 2, 5 and 8, one or two fire trails each,
  // three sparks each; the trails behind a dash to the left are mirrored.
  EXPECT_TRUE(done);
  EXPECT_EQ(s.players("dash_fire_spark_trail_timeline"), 10);
  // The one from the start plus those of steps 2, 5 and 8.
  EXPECT_EQ(s.players("dash_foot_flame_timeline"), 4);
  const int trails = s.players("dash_fire_trail_timeline");
  EXPECT_GE(trails, 10);
  EXPECT_LE(trails, 20);
  EXPECT_EQ(sparks.size(), 30u);
  for (const char* id : {"dash_fire_spark_trail_timeline", "dash_fire_trail_timeline"})
    for (auto* p : s.playersOf(id)) EXPECT_TRUE(p->isMirrored()) << id;
  // The first foot flame went with the fighter for the trail's time.
  auto* anchor = dynamic_cast<PositionComponent*>(footAnchor.get());
  ASSERT_TRUE(anchor);
  EXPECT_LT(anchor->x(), startX - 150);

  // A fighter that leaves after the third step: nothing more, and the trail completes.
  FighterComponent* g = s.b();
  bool ended = false;
  flagReactionDone(spawnFireTrail(s.game(), g, 1.0), ended);
  // The players of the first trail are still running their 30 s clips, so the second trail is
  // measured as a difference.
  const int before = s.players("dash_fire_spark_trail_timeline");
  // Ten steps over 1 s come 0.1 s apart, the first after one wait, so 0.31 s is just past the
  // third.
  s.rig.seconds(0.31);
  EXPECT_EQ(s.players("dash_fire_spark_trail_timeline") - before, 3);
  g->removeFromParent();
  // This would be long enough for all ten steps had the fighter stayed.
  s.rig.seconds(1.0);
  EXPECT_TRUE(ended);
  EXPECT_EQ(s.players("dash_fire_spark_trail_timeline") - before, 3);
}

TEST(SparkleTrail, EightStepsOfSquaresOrKitPieces) {
  FighterRig s;
  ASSERT_TRUE(s.a());
  // Two unusual colours, so the trail's squares can be told from other rectangles in the scene.
  const std::vector<std::uint32_t> colors{0xFF112233u, 0xFF445566u};
  bool done = false;
  flagReactionDone(spawnSparkleTrail(s.game(), s.a(), colors, 0.4), done);
  int squares = 0;
  for (int i = 0; i < 30; ++i) {
    s.rig.frame();
    for (auto* r : s.all<RectangleComponent>()) {
      const QRgb rgb = r->paint().color.rgb() | 0xFF000000u;
      // A counted square is painted black, which is neither colour, so later frames do not count
      // it again. The comparison ignores alpha, so a fading square still matches.
      if (rgb == colors[0] || rgb == colors[1]) ++squares, r->paint().color = Qt::black;
    }
  }
  EXPECT_TRUE(done);
  // Four squares for each of the eight steps.
  EXPECT_EQ(squares, 32);

  int thrown = 0;
  ThemePieces kit;
  // The stub replaces the kit's own throwing, so calls can be counted without any art. The kit is
  // passed by pointer and has to stay alive until the trail is done.
  kit.burstFn = [&](Component&, QPointF, int count, double, const ThemeBurst& v) {
    EXPECT_EQ(count, 1);
    EXPECT_DOUBLE_EQ(v.spreadX, 0.05);
    return ++thrown;
  };
  bool kitDone = false;
  flagReactionDone(spawnSparkleTrail(s.game(), s.a(), colors, 0.4, &kit), kitDone);
  s.rig.seconds(0.5);
  EXPECT_TRUE(kitDone);
  EXPECT_EQ(thrown, 8);
}

// --- Fire paw, fireball blast and floor fire
// -------------------------------------------------------

TEST(FirepawHit, SetsOffTheFistFireballElseABlastOfTheCastersWidth) {
  FighterRig s;
  Timelines timelines;
  ASSERT_TRUE(s.a());
  FighterComponent* caster = s.a();
  FighterComponent* target = s.b();
  // The fist is a child of the caster and carries the ball, so the ball has something to follow
  // until the hit.
  auto* fist = caster->addNew<PositionComponent>(QPointF(0, 0), QSizeF(1, 1));
  auto* ball = s.game().addNew<ProceduralFireball>(fist, caster->position().value(),
                                                   target->position().value(), caster->width());
  Component::Ref<PositionComponent> fistRef(fist);
  // Mounts the fist and its ball before the hit arrives.
  s.rig.frame();
  spawnFirepawHit(s.game(), caster, target, fist);
  EXPECT_TRUE(ball->exploded());
  s.rig.frame();
  EXPECT_FALSE(fistRef);
  EXPECT_EQ(s.players("fire_explosion_timeline"), 1);

  // Without a fist: a new fireball bursting at once at the target's chest.
  const auto before = s.all<ProceduralFireball>().size();
  spawnFirepawHit(s.game(), caster, target);
  const auto balls = s.all<ProceduralFireball>();
  // The new ball is still pending, so it is the last in the list.
  ASSERT_EQ(balls.size(), before + 1);
  EXPECT_TRUE(balls.back()->exploded());
  EXPECT_DOUBLE_EQ(balls.back()->size(), caster->width());
  EXPECT_EQ(s.players("fire_explosion_timeline"), 2);
}

TEST(FireballDetonation, BurstsAtOnceAtTheChestAndLeavesNoCarrier) {
  FighterRig s;
  ASSERT_TRUE(s.b());
  FighterComponent* target = s.b();
  const auto before = s.all<ProceduralFireball>().size();
  // Without a target the call adds no fireball.
  detonateFireballAt(s.game(), nullptr, 50);
  EXPECT_EQ(s.all<ProceduralFireball>().size(), before);

  detonateFireballAt(s.game(), target, 77);
  const auto balls = s.all<ProceduralFireball>();
  ASSERT_EQ(balls.size(), before + 1);
  ProceduralFireball* ball = balls.back();
  EXPECT_TRUE(ball->exploded());
  EXPECT_DOUBLE_EQ(ball->size(), 77);
  EXPECT_EQ(ball->options().priority, 100);
  EXPECT_FALSE(ball->options().explodeOnArrival);
  Component::Ref<ProceduralFireball> ref(ball);
  s.rig.frame();
  // Asserted before the raw pointer is used again below; the ball must outlive its carrier.
  ASSERT_TRUE(ref) << "the blast plays on after its carrier left";
  EXPECT_FALSE(ball->carrier());
  const auto& grid = ball->grid();
  // The ball's place is kept in grid cells, so origin plus cell times cell size turns it back into
  // scene coordinates. It must lie 0.45 of the target's height above the target's position, 90 for
  // a height of 200.
  EXPECT_NEAR(grid.ox() + ball->ballX() * grid.texel(), target->absolutePosition().x(), 1e-6);
  EXPECT_NEAR(grid.oy() + ball->ballY() * grid.texel(),
              target->absolutePosition().y() - 0.45 * target->height(), 1e-6);
}

TEST(CasterFloorFire, PlaysAtTheFeetOnlyWhenTheTimelineIsLoaded) {
  FighterRig s;
  ASSERT_TRUE(s.a());
  // Creating the scene may have filled the store, so it is emptied to test the case without a
  // timeline first.
  fx::FxTimelineStore::reset();
  spawnCasterFloorFire(&s.game(), s.a());
  EXPECT_EQ(s.players("floor_fire_video_timeline"), 0);
  // Made in the middle of the test on purpose: the same call as before now finds its timeline.
  Timelines timelines;
  spawnCasterFloorFire(&s.game(), s.a());
  EXPECT_EQ(s.players("floor_fire_video_timeline"), 1);
}

TEST(FlameFlash, ChargesSparksAndFloorFireAndCompletesAfterHalfASecond) {
  FighterRig s;
  Timelines timelines;
  ASSERT_TRUE(s.a());
  bool done = false;
  flagReactionDone(spawnFlameFlash(s.game(), s.a()), done);
  EXPECT_EQ(s.players("floor_fire_video_timeline"), 1);
  // No frame has run yet, so these sparks are pending ones. The bound is a minimum, leaving room
  // for sparks beyond the charge's 22.
  EXPECT_GE(s.all<fx::FireSparkComponent>().size(), 22u);
  s.rig.seconds(0.45);
  EXPECT_FALSE(done);
  s.rig.seconds(0.1);
  EXPECT_TRUE(done);
}

// --- HP-bar stream -------------------------------------------------------------------------------

TEST(HpBarStream, MotesHeadForTheBarCornerOfTheirSide) {
  FighterRig s;
  ASSERT_TRUE(s.a());
  for (bool toLeft : {true, false}) {
    FighterComponent* f = toLeft ? s.b() : s.a();  // each streams across the stage
    // Clears rectangles left by the scene or the previous round, so they cannot blur the count.
    for (auto* r : s.all<RectangleComponent>()) r->removeFromParent();
    s.rig.frame();
    bool done = false;
    flagReactionDone(spawnHpBarStream(&s.game(), f, toLeft), done);
    s.rig.frame();
    std::vector<std::pair<RectangleComponent*, QPointF>> motes;
    // Priority 1001 is what marks a rectangle as one of the stream's motes.
    for (auto* r : s.all<RectangleComponent>())
      if (r->priority() == 1001) motes.emplace_back(r, r->position().value());
    ASSERT_EQ(motes.size(), 8u);
    s.rig.seconds(0.4);
    for (const auto& [m, start] : motes) {
      const QPointF d = m->position().value() - start;
      // Motes start one after another, so at 0.4 s some may still be where they began; these say
      // nothing about direction.
      if (d.isNull()) continue;  // not started yet
      // The horizontal direction must match the requested side, and y must fall because it grows
      // downwards.
      EXPECT_EQ(d.x() < 0, toLeft);
      EXPECT_LT(d.y(), 0);
    }
    // Brings the stream to about 0.85 s, where it must still be waiting; 0.1 s later it must have
    // finished.
    s.rig.seconds(0.45);
    EXPECT_FALSE(done);
    s.rig.seconds(0.1);
    EXPECT_TRUE(done);
    s.rig.seconds(0.5);
    for (auto* r : s.all<RectangleComponent>()) EXPECT_NE(r->priority(), 1001);
  }
}

// A kit that cannot supply a sprite must not hold up the caller: nothing is added, yet the awaiter
// still completes.
TEST(HpBarStream, AKitWithoutASpriteSkipsItsMotes) {
  FighterRig s;
  ASSERT_TRUE(s.a());
  ThemePieces blank;  // no sheet: no sprite
  const auto before = s.all<PositionComponent>().size();
  bool done = false;
  flagReactionDone(spawnHpBarStream(&s.game(), s.a(), true, &blank), done);
  EXPECT_EQ(s.all<PositionComponent>().size(), before);
  s.rig.seconds(1);
  EXPECT_TRUE(done);
}

// --- Vine burst and the kit embers ------------------------------------------------------------

TEST(VineBurst, FourVinesAlternatingAroundTheFighterAndNatureEmbers) {
  fx::clearFxSheets();
  // At a cell size of 64 this makes a sheet of four frames.
  QImage image(256, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::green);
  fx::registerFxSheet(QStringLiteral("vine_lash_anim"), std::make_shared<SpriteSheet>(image, 64));
  FighterRig s;
  ASSERT_TRUE(s.a());
  FighterComponent* f = s.a();
  // The scene may hold sprite animations of its own, so the vines are those found after this
  // count.
  const auto before = s.all<SpriteAnimationComponent>().size();
  spawnVineBurst(s.game(), f);
  const auto sprites = s.all<SpriteAnimationComponent>();
  ASSERT_EQ(sprites.size(), before + 4);
  std::vector<Component::Ref<PositionComponent>> vines;
  for (std::size_t i = 0; i < 4; ++i) {
    auto* v = sprites[before + i];
    // Vines 0 and 2 go in front of the fighter, 1 and 3 behind it.
    EXPECT_EQ(v->priority(), f->priority() + (i % 2 == 0 ? 1 : -1)) << i;
    EXPECT_GE(v->width(), 70);
    EXPECT_LT(v->width(), 110);
    vines.emplace_back(v);
  }
  const auto embers = s.all<BuffEmberEmitter>();
  ASSERT_EQ(embers.size(), 1u);
  Component::Ref<BuffEmberEmitter> emitter(embers[0]);
  // 1.3 s is just past the emitter's 1.2 s, while the next wait brings the total to 1.75 s, past
  // the vines' 1.7 s.
  s.rig.seconds(1.3);
  EXPECT_FALSE(emitter);  // 1.2 s
  s.rig.seconds(0.45);
  for (const auto& v : vines) EXPECT_FALSE(v);  // faded out after 1.4 + 0.3 s
  fx::clearFxSheets();

  // Without the sheet: the floor burst and the embers only.
  const auto without = s.all<SpriteAnimationComponent>().size();
  spawnVineBurst(s.game(), f);
  EXPECT_EQ(s.all<SpriteAnimationComponent>().size(), without);
  // Exactly one, because the emitter of the first burst has already gone.
  EXPECT_EQ(s.all<BuffEmberEmitter>().size(), 1u);
}

TEST(BuffEmberEmitter, AKitThrowsOnePieceEveryThirdOfASecond) {
  FighterRig s;
  ASSERT_TRUE(s.a());
  FighterComponent* f = s.a();
  int thrown = 0;
  ThemePieces kit;
  QPointF at;
  kit.burstFn = [&](Component&, QPointF p, int count, double box, const ThemeBurst& v) {
    EXPECT_EQ(count, 1);
    EXPECT_DOUBLE_EQ(box, f->width());
    // The spread is handed over as a share of the fighter's width: 40 becomes 0.25 for a width of
    // 160.
    EXPECT_DOUBLE_EQ(v.spreadX, 40 / f->width());
    EXPECT_EQ(v.hostPriority, f->priority());
    // Keeps the place of the latest throw, compared after the run with a point one fifth of the
    // fighter's width above its position.
    at = p;
    return ++thrown;
  };
  const auto squaresBefore = s.all<RectangleComponent>().size();
  s.game().addNew<BuffEmberEmitter>(f, std::vector<QColor>{Qt::red}, f->priority() + 1, 1.0, &kit);
  s.rig.seconds(1.1);
  // One second holds three intervals of a third, and the extra 0.1 s must not bring a fourth.
  EXPECT_EQ(thrown, 3);
  EXPECT_NEAR(at.y(), f->y() - 0.2 * f->width(), 1e-9);
  EXPECT_EQ(s.all<RectangleComponent>().size(), squaresBefore);  // no embers beside the kit
}

// --- Registry rows
// ---------------------------------------------------------------------------------

TEST(HitRegistryRows, EachRowStartsItsEffect) {
  FighterRig s;
  Timelines timelines;
  ASSERT_TRUE(s.a());
  fx::CharacterFxContext ctx;
  ctx.game = &s.game();
  ctx.host = s.a();
  ctx.other = s.b();
  ctx.position = s.a()->position().value();
  auto run = [&](const char* id) {
    const auto* row = fx::findCharacterFx(id);
    // A failed assertion leaves only this lambda, so the checks after the call still run and fail
    // in turn.
    ASSERT_NE(row, nullptr) << id;
    row->build(ctx);
  };
  run("evasion_echoes");
  EXPECT_EQ(s.all<EvasionEchoes>().size(), 1u);
  run("fire_trail");
  EXPECT_EQ(s.players("dash_foot_flame_timeline"), 1);
  run("fire_hit_sheet");
  EXPECT_EQ(s.players("fire_explosion_timeline"), 1);
  run("vine_burst");
  EXPECT_EQ(s.all<BuffEmberEmitter>().size(), 1u);
  // Earlier rows may have added rectangles, so only the stream's eight new ones are measured.
  const auto before = s.all<RectangleComponent>().size();
  run("hp_bar_stream");
  EXPECT_EQ(s.all<RectangleComponent>().size(), before + 8);
  run("fire_charge_flash");
  EXPECT_EQ(s.players("floor_fire_video_timeline"), 1);
  // One prop strike per motion, each on its way to the other fighter.
  for (const char* id : {"prop_swing", "prop_lockOn", "prop_thrust", "prop_slam", "prop_thrown"}) {
    const auto before = s.all<PropStrikeComponent>().size();
    run(id);
    EXPECT_EQ(s.all<PropStrikeComponent>().size(), before + 1) << id;
  }
}

// --- Kits and bubbles in the lasting effects ---------------------------------------------------

TEST(DebuffAura, PoisonBubblesKitPiecesOrMotesByPalette) {
  // Every 0.16 s: a one-bubble swarm for poison; a kit piece half the time for a kit (aether);
  // a falling mote where the palette has no kit (fire).
  const struct {
    const char* palette;
    int minBubbles, minPieces, maxPieces, minMotes;
  } cases[] = {{"poison", 9, 0, 0, 0}, {"aether", 0, 1, 10, 0}, {"fire", 0, 0, 0, 9}};
  for (const auto& c : cases) {
    FighterRig s;
    ASSERT_TRUE(s.a());
    // With the fighter at 20, the aura's pieces have priority 23 or 18, which keeps them apart
    // from the floor burst's at 0.
    s.a()->setPriority(20);
    s.game().addNew<DebuffAura>(s.a(), s.a()->priority() + 1, 1.7, QString(),
                                fx::abilityPalette(c.palette));
    std::vector<Component::Ref<Component>> bubbles, pieces, motes;
    // Adds a component only the first time it is seen. The weak references read null once their
    // component is freed, so a later one at the same address counts as new.
    auto collect = [&](auto* found, auto& seen) {
      if (std::none_of(seen.begin(), seen.end(), [&](const auto& r) { return r.get() == found; }))
        seen.emplace_back(found);
    };
    // Collected on every frame, because a short-lived piece could come and go between two looks.
    for (int i = 0; i < 100; ++i) {
      s.rig.frame();
      for (auto* b : s.all<fx::BubbleSwarmComponent>()) collect(b, bubbles);
      // The aura's pieces fly about its fighter's priority; the floor burst drops its own at 0.
      for (auto* p : s.all<ThemeMote>())
        if (p->priority() == s.a()->priority() + 3 || p->priority() == s.a()->priority() - 2)
          collect(p, pieces);
      for (auto* m : s.all<RectangleComponent>()) collect(m, motes);
    }
    EXPECT_GE(int(bubbles.size()), c.minBubbles) << c.palette;
    EXPECT_LE(int(bubbles.size()), c.minBubbles ? 10 : 0) << c.palette;
    EXPECT_GE(int(pieces.size()), c.minPieces) << c.palette;
    EXPECT_LE(int(pieces.size()), c.maxPieces) << c.palette;
    EXPECT_GE(int(motes.size()), c.minMotes) << c.palette;
    EXPECT_LE(int(motes.size()), c.minMotes ? 10 : 0) << c.palette;
  }
}

TEST(SpiralSquares, AKitShowsItsPiecesInsteadOfSquares) {
  FighterRig s;
  ASSERT_TRUE(s.a());
  // Both spirals turn around the same fighter, one without a kit and one with tech pieces, so the
  // kit is what the checks compare.
  auto* plain = s.game().addNew<SpiralSquares>(s.a(), 7);
  auto* kitted =
      s.game().addNew<SpiralSquares>(s.a(), 7, std::vector<QColor>{}, 60, 20, &techPieces());
  // A second frame lets the children created during the first be mounted as well.
  s.rig.frame();
  s.rig.frame();
  ASSERT_EQ(plain->squares().size(), 4u);
  ASSERT_EQ(kitted->squares().size(), 4u);
  for (auto* sq : plain->squares()) {
    EXPECT_TRUE(sq->childrenOfType<ThemePieceSprite>().empty());
    EXPECT_GT(fxtest::drawnPixels(fxtest::renderAlone(*sq)), 0);
  }
  for (auto* sq : kitted->squares()) {
    EXPECT_EQ(sq->childrenOfType<ThemePieceSprite>().size(), 1u);
    // The square itself must draw nothing here; what is seen comes from its piece sprite.
    EXPECT_EQ(fxtest::drawnPixels(fxtest::renderAlone(*sq)), 0);
  }
}

TEST(StunFx, OrbsShowTheKitOfTheAbilityOrPalette) {
  FighterRig s;
  ASSERT_TRUE(s.a());
  // Fire has no kit: drawn orbs; tech spins its pieces.
  for (const char* element : {"fire", "tech"}) {
    // Taken anew in each round, so components already in the scene are not counted as this round's
    // orbs.
    const auto before = s.all<PositionComponent>();
    fx::spawnStunFx(s.game(), s.a(), s.a()->priority() + 1, QString(), fx::abilityPalette(element),
                    1);
    s.rig.frame();
    int orbs = 0;
    for (auto* c : s.all<PositionComponent>())
      if (c->size() == QSizeF(8, 8) && std::find(before.begin(), before.end(), c) == before.end()) {
        ++orbs;
        const bool kit = std::string(element) == "tech";
        EXPECT_EQ(c->childrenOfType<ThemePieceSprite>().size(), kit ? 1u : 0u) << element;
        // Exactly one of the two must hold: either the orb draws itself or a kit piece stands in
        // its place.
        EXPECT_EQ(fxtest::drawnPixels(fxtest::renderAlone(*c)) > 0, !kit) << element;
      }
    EXPECT_EQ(orbs, 3) << element;
    s.rig.seconds(1.1);
  }
}

// --- Teardown
// ---------------------------------------------------------------------------------------

TEST(FighterReactions, ASceneThatGoesMidWayEndsEveryScriptWithoutResumingIt) {
  FighterRig s;
  Timelines timelines;
  ASSERT_TRUE(s.a());
  bool trail = false, sparkle = false, flash = false, stream = false;
  flagReactionDone(spawnFireTrail(s.game(), s.a(), 1.0), trail);
  flagReactionDone(spawnSparkleTrail(s.game(), s.b(), {0xFFFFFFFFu}, 1.0), sparkle);
  flagReactionDone(spawnFlameFlash(s.game(), s.a()), flash);
  flagReactionDone(spawnHpBarStream(&s.game(), s.b(), true), stream);
  s.game().addNew<EvasionEchoes>(s.a(), 1, 5.0);
  spawnVineBurst(s.game(), s.b());
  // Short of the end of every script, so each is still waiting when the scene is destroyed.
  s.rig.seconds(0.2);
  s.rig.game.reset();
  // Gives wall-clock timers left behind time to fire, so a script wrongly waiting on one would
  // resume and raise its flag.
  s.rig.timers.advance(std::chrono::seconds(3));
  // Game-time waits die with the scene: nothing resumes, nothing completes.
  EXPECT_FALSE(trail || sparkle || flash || stream);
}
