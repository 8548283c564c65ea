/*
 * Tests for the effects that play when an ability lands: splashes, laser bolts, stun orbs and
 * element impacts. A stage builds a real game with two plain components standing in for the
 * fighters, a test spawns one effect, and time moves only when the test ticks the game. Results
 * are read by counting the game's children by type. A zero-length tick follows each counted spawn,
 * so the new components are in the child list before it is read. The sheet registry is shared by
 * all tests and decides between sprite and procedural looks, so each test registers just the
 * sheets it needs.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "battle_game.h"
#include "engine/sprite.h"
#include "engine/sprite_component.h"
#include "fx/ability/ability_palette.h"
#include "fx/character/theme_mote.h"
#include "fx/fx_sheet_registry.h"
#include "fx/impacts/ability_hits.h"
#include "fx/impacts/fx_delay.h"
#include "fx/impacts/hit_reactions.h"
#include "fx/impacts/impact_burst.h"
#include "fx/timeline/fx_timeline_store.h"
#include "simulation/battle_action.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

struct Stage {
  std::unique_ptr<BattleGame> game = std::make_unique<BattleGame>();
  PositionComponent* left = nullptr;
  PositionComponent* right = nullptr;
  Stage() {
    fx::clearFxSheets();
    fx::FxTimelineStore::reset();  // no hit sprite: the procedural impacts
    game->resize(QSizeF(1280, 720));
    left =
        game->addNew<PositionComponent>(QPointF(400, 600), QSizeF(200, 250), Anchor::bottomCenter);
    right =
        game->addNew<PositionComponent>(QPointF(880, 600), QSizeF(200, 250), Anchor::bottomCenter);
    game->tick(0);
  }
  // The body runs before the members are destroyed, so the registry is emptied while the game
  // still exists, and no sheet is left for the next test to pick up.
  ~Stage() { fx::clearFxSheets(); }
  template <class T>
  std::vector<T*> all() const {
    std::vector<T*> out;
    for (const auto& c : game->children())
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Time is rounded to whole ticks, so the span really run can differ a little from the one asked
  // for: 0.29 s at 1/120 is 34.8, which becomes 35 ticks or about 0.292 s.
  void frames(double seconds, double dt = 1.0 / 120) {
    for (int i = 0; i < int(std::lround(seconds / dt)); ++i) game->tick(dt);
  }
};

void sheet(const QString& name, int w, int h, int side) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  fx::registerFxSheet(name, std::make_shared<SpriteSheet>(image, side));
}

BattleAction actionWith(std::string id, ActionType type, std::vector<AbilityTag> tags) {
  BattleAction a;
  a.id = std::move(id);
  a.type = type;
  a.tags = std::move(tags);
  return a;
}

// The flag is taken by reference, so a test can poll it between ticks; it has to outlive the wait.
fx::FxScript flagHitDone(Completion::Awaiter a, bool& flag) {
  co_await a;
  flag = true;
}

}  // namespace

TEST(HitReactions, SplashSizeFitsTheRoom) {
  EXPECT_EQ(fitSplashSize(200, 1000), 200);
  // From a room of 120 first 8 is taken and the rest divided by 1.09, giving about 102.75. With a
  // room of 5 the same sum is negative, and the size must come out as 0.
  EXPECT_NEAR(fitSplashSize(200, 120), (120 - 8) / 1.09, 1e-9);
  EXPECT_EQ(fitSplashSize(200, 5), 0);
}

TEST(HitReactions, SpriteSplashIsMirroredFramedAndTinted) {
  Stage s;
  sheet(QStringLiteral("white_splash_anime"), 400, 100, 100);
  bool done = false;
  flagHitDone(spawnWhiteSplash(*s.game, {300, 300}, 5, -1,
                               {.colors = {Qt::white, QColor(150, 200, 255)}, .frameIndex = 7}),
              done);
  s.game->tick(0);
  auto sprites = s.all<SpriteComponent>();
  ASSERT_EQ(sprites.size(), 1u);
  auto* splash = sprites[0];
  EXPECT_LT(splash->scale().x(), 0);                             // facing left
  // The sheet holds four frames of 100, so index 7 lies past the end and still lands on the last
  // one. That frame starts at x = 300; 6 px come off each side, leaving 88.
  EXPECT_EQ(splash->sprite().source(), QRectF(306, 6, 88, 88));  // frame 3, inset 6 %
  EXPECT_NEAR(splash->width(), fitSplashSize(200, 300), 1e-9);
  ASSERT_TRUE(splash->paint().colorFilter);
  EXPECT_EQ(splash->paint().colorFilter->color(), QColor(150, 200, 255));
  // The two runs make 35 and then 4 ticks, so completion must fall between about 0.292 and 0.325
  // s.
  s.frames(0.29);
  EXPECT_FALSE(done);
  s.frames(0.03);
  EXPECT_TRUE(done);
  EXPECT_TRUE(s.all<SpriteComponent>().empty());  // faded and removed

  // The first sprite is gone by now, so the count of one belongs to this splash alone. An index
  // below zero takes the first frame, and without colours no filter is set.
  flagHitDone(spawnWhiteSplash(*s.game, {300, 300}, 5, 1, {.frameIndex = -1}), done);
  s.game->tick(0);
  auto plain = s.all<SpriteComponent>();
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_FALSE(plain[0]->paint().colorFilter);
  EXPECT_EQ(plain[0]->sprite().source().x(), 6);  // frame 0
}

TEST(HitReactions, ProceduralSplashThrowsStreaksAndDropletsThatClearUp) {
  Stage s;
  bool done = false;
  flagHitDone(spawnWhiteSplash(*s.game, {640, 300}, 5, 1, {.scale = 0.5}), done);
  s.game->tick(0);
  EXPECT_EQ(s.all<RectangleComponent>().size(), 6u);
  s.frames(0.41);
  EXPECT_TRUE(done);
  // Completion may come before the last pieces have faded, hence the extra time before the stage
  // is checked for leftovers.
  s.frames(0.2);
  EXPECT_TRUE(s.all<RectangleComponent>().empty());
  EXPECT_EQ(s.game->children().size(), 2u);  // the two fighters
}

TEST(HitReactions, LaserBoltsFlyAtTheirSpeedWithinLimits) {
  // 50 px in 0.08 s and 1000 px in 0.4 s would be 625 and 2500 px/s, so one speed cannot explain
  // both: the flight time is limited.
  const struct { double distance, seconds; } cases[] = {{50, 0.08}, {1000, 0.4}};
  for (const auto& c : cases) {
    Stage s;
    s.right->setPosition(QPointF(400 + c.distance, 600));
    std::vector<double> arrivals;
    double clock = 0;
    spawnLaserBolts(
        *s.game, QPointF(400, 530), [&](int, QPointF) { arrivals.push_back(clock); }, s.right, 1);
    const double dt = 1.0 / 240;
    // The clock advances after the tick, so an arrival is stamped up to one step early; the
    // tolerance of three steps covers that. The loop gives up after one second.
    for (int i = 0; i < 240 && arrivals.empty(); ++i) {
      s.game->tick(dt);
      clock += dt;
    }
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_NEAR(arrivals[0], c.seconds, 3 * dt) << c.distance;
  }
}

TEST(HitReactions, StunOrbsCircleAtTheirPriorityAndEndOnTime) {
  Stage s;
  s.left->setPriority(10);
  bool done = false;
  flagHitDone(fx::spawnStunFx(*s.game, s.left, 11, QString(), nullptr, 2), done);
  s.game->tick(0);
  std::vector<PositionComponent*> orbs;
  // The orbs are recognised by their 8 × 8 size. The raw pointers are good only while the effect
  // runs, so they are last read before the final stretch of time.
  for (const auto& c : s.game->children())
    if (c.get() != s.left && c.get() != s.right)
      if (auto* p = dynamic_cast<PositionComponent*>(c.get()); p && p->size() == QSizeF(8, 8))
        orbs.push_back(p);
  ASSERT_EQ(orbs.size(), 3u);
  s.left->setPriority(50);  // without an ability the orbs keep their own priority
  for (int i = 0; i < 40; ++i) {
    s.game->tick(1.0 / 60);
    for (auto* o : orbs) EXPECT_TRUE(o->priority() == 11 || o->priority() == 3);
  }
  // The feet are at 600 and y grows downwards: 62 % of the 250 height up is 445, and 30 px of
  // slack puts the limit at 475.
  for (auto* o : orbs) EXPECT_LT(o->position().value().y(), 600 - 0.62 * 250 + 30);
  // 40 ticks of 1/60 plus 1.4 s make about 2.07 s, just past the 2 s passed to the spawn.
  s.frames(1.4);
  EXPECT_TRUE(done);
}

TEST(HitReactions, ElementImpactsByElement) {
  const auto electric = actionWith("zap", ActionType::attack, {AbilityTag::electric});
  const auto nature = actionWith("vine_lash", ActionType::buff, {AbilityTag::nature});
  const auto aether = actionWith("x", ActionType::attack, {AbilityTag::aether});
  {
    Stage s;
    fx::spawnElementalImpact(*s.game, electric, {640, 300}, s.right, 4, 7, {1, 0});
    s.game->tick(0);
    EXPECT_EQ(s.all<ImpactBurstComponent>().size(), 1u);
    EXPECT_TRUE(s.all<RectangleComponent>().empty());
  }
  // The element's kit bursts from the point: 8 pieces, 5 beside the element's strip.
  for (bool strip : {false, true}) {
    Stage s;
    if (strip) sheet(QStringLiteral("impact_aether"), 12 * 64, 64, 64);
    fx::spawnElementalImpact(*s.game, aether, {640, 300}, s.right, 4, 7, {-1, 0});
    s.game->tick(0);
    EXPECT_EQ(s.all<ThemeMote>().size(), strip ? 5u : 8u);
    EXPECT_EQ(s.all<SpriteAnimationComponent>().size(), strip ? 1u : 0u);
    EXPECT_TRUE(s.all<RectangleComponent>().empty());
  }
  {
    Stage s;  // a nature kit throws its own pieces, no squares
    sheet(QStringLiteral("impact_nature"), 14 * 64, 64, 64);
    fx::spawnElementalImpact(*s.game, nature, {640, 300}, s.right, 4, 7, {1, 0});
    s.game->tick(0);
    EXPECT_TRUE(s.all<RectangleComponent>().empty());
    ASSERT_EQ(s.all<SpriteAnimationComponent>().size(), 1u);
    // Fourteen frames at twelve a second take about 1.17 s, and the strip must be gone shortly
    // after that.
    s.frames(14.0 / 12 + 0.05);
    EXPECT_TRUE(s.all<SpriteAnimationComponent>().empty());
  }
}

TEST(HitReactions, StripsAndPuffsNeedTheirSheets) {
  Stage s;
  sheet(QStringLiteral("impact_fire"), 8 * 64, 64, 64);
  // A registered sheet alone is not enough for a strip: this call returns null although the fire
  // sheet is there.
  EXPECT_EQ(fx::spawnElementImpactStrip(*s.game, QStringLiteral("impact_fire"), {1, 1}, 1),
            nullptr);
  EXPECT_FALSE(spawnNaturePuff(*s.game, s.left, 3));
  sheet(QStringLiteral("nature_puff"), 8 * 32, 32, 32);
  EXPECT_TRUE(spawnNaturePuff(*s.game, s.left, 3));
  EXPECT_EQ(elementImpactStripNameFor(actionWith("x", ActionType::attack, {AbilityTag::aether})),
            QStringLiteral("impact_aether"));
  EXPECT_EQ(elementImpactStripNameFor(actionWith("x", ActionType::attack, {})), QString());
  EXPECT_EQ(fullValue(QColor::fromHsvF(0.3f, 0.5f, 0.2f, 0.5f)).valueF(), 1.0f);
}
