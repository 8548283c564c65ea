/*
 * These tests run the buff and debuff effects on a bare battle scene with a plain positioned
 * component standing in for the fighter. Each case starts an effect, advances the game by
 * hand-picked time steps and counts the components found among the game's direct children. New
 * components wait in a pending list until the next tick, so a tick of zero comes before a count
 * that must include them. Completion is watched by a small script that raises a flag when the
 * effect's awaiter finishes.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

#include "battle_game.h"
#include "engine/image_cache.h"
#include "engine/sprite_component.h"
#include "fx/character/theme_mote.h"
#include "fx/impacts/buff_reactions.h"
#include "fx/impacts/fx_delay.h"
#include "fx/particle_flight.h"
#include "fx/poison/poison_bubble_swarm.h"
#include "fx/timeline/fx_timeline_store.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

struct BuffStage {
  std::unique_ptr<BattleGame> game = std::make_unique<BattleGame>();
  PositionComponent* fighter = nullptr;
  BuffStage() {
    // A scene earlier in this process may have loaded the floor bursts, which throw pieces of
    // their own: every case starts from the same empty store.
    fx::FxTimelineStore::reset();
    game->resize(QSizeF(1280, 720));
    fighter =
        game->addNew<PositionComponent>(QPointF(400, 600), QSizeF(200, 250), Anchor::bottomCenter);
    fighter->setPriority(10);
    game->tick(0);
  }
  // Sees mounted direct children only; pending ones and grandchildren are not counted.
  template <class T>
  int count() const {
    int n = 0;
    for (const auto& c : game->children()) n += dynamic_cast<T*>(c.get()) != nullptr;
    return n;
  }
};

// The awaiter is taken by value and lives in the coroutine frame, but the flag is a reference and
// must outlive the script.
fx::FxScript flagWhenDone(Completion::Awaiter a, bool& flag) {
  co_await a;
  flag = true;
}

}  // namespace

// The delays spread over 55 % of the charge: 0.6 s gives 0.33 s, so 22 particles start 0.015 s
// apart and the last, index 21, at 0.315 s. With 8 particles the last starts at 7/8 of 0.33 s,
// which is 0.28875 s.
TEST(BuffReactions, ChargeParticlesStaggerOverPartOfTheCharge) {
  EXPECT_DOUBLE_EQ(chargeParticleDelay(0, 22, 0.6), 0);
  EXPECT_NEAR(chargeParticleDelay(1, 22, 0.6), 0.015, 1e-12);
  EXPECT_NEAR(chargeParticleDelay(21, 22, 0.6), 0.315, 1e-12);
  EXPECT_NEAR(chargeParticleDelay(7, 8, 0.6), 0.28875, 1e-12);
}

TEST(BuffReactions, ChargesBuildTheirElementsParticles) {
  // Fire sparks, poison bubbles only, and the element's kit pieces (8 over 55 % of the charge)
  // for the elements that have a kit.
  const struct {
    const char* element;
    int sparks, squares, pieces, bubbles;
  } cases[] = {{"fire", 22, 0, 0, 0}, {"electric", 0, 0, 8, 0}, {"poison", 0, 0, 0, 1}};
  for (const auto& c : cases) {
    BuffStage s;
    bool done = false;
    flagWhenDone(spawnChargeFx(*s.game, {400, 600}, Qt::yellow, QString::fromLatin1(c.element),
                               s.fighter, {.seconds = 0.6}),
                 done);
    s.game->tick(0);
    EXPECT_EQ(s.count<fx::FireSparkComponent>(), c.sparks) << c.element;
    EXPECT_EQ(s.count<RectangleComponent>(), c.squares) << c.element;
    EXPECT_EQ(s.count<fx::BubbleSwarmComponent>(), c.bubbles) << c.element;
    std::vector<Component::Ref<Component>> pieces;  // weak: a freed piece's address may return
    // 35 frames are 0.583 s, just short of the 0.6 s charge, so the flag must still be down after
    // the loop; two more frames reach 0.617 s.
    for (int i = 0; i < 35; ++i) {
      s.game->tick(1.0 / 60);
      for (const auto& child : s.game->children())
        if (dynamic_cast<ThemeMote*>(child.get()) &&
            std::none_of(pieces.begin(), pieces.end(),
                         [&](const auto& p) { return p.get() == child.get(); }))
          pieces.emplace_back(child.get());
      // Sixteen frames are 0.267 s, before the eighth piece is due at 0.28875 s.
      if (i == 15 && c.pieces) {
        EXPECT_LT(int(pieces.size()), c.pieces);  // still coming
      }
    }
    EXPECT_EQ(int(pieces.size()), c.pieces) << c.element;
    EXPECT_FALSE(done);
    for (int i = 0; i < 2; ++i) s.game->tick(1.0 / 60);
    EXPECT_TRUE(done);
    for (int i = 0; i < 30; ++i) s.game->tick(1.0 / 60);
    EXPECT_EQ(s.count<fx::FireSparkComponent>() + s.count<RectangleComponent>(), 0);
  }
}

TEST(BuffReactions, AirStreaksEverySixthAndStopWithTheFighter) {
  BuffStage s;
  bool done = false;
  flagWhenDone(spawnAirStreaks(*s.game, s.fighter, 0.5), done);
  int frames = 0;
  while (!done && frames < 100) {
    s.game->tick(1.0 / 120);
    ++frames;
  }
  // Two frames of slack at 120 per second absorb the rounding of the separate waits.
  EXPECT_NEAR(frames / 120.0, 0.5, 2.0 / 120);
  s.game->tick(0);  // mounts the last streak
  EXPECT_EQ(s.count<RectangleComponent>(), 6);

  BuffStage t;
  bool ended = false;
  flagWhenDone(spawnAirStreaks(*t.game, t.fighter, 0.6), ended);
  // Six streaks over 0.6 s come 0.1 s apart, the first after one wait; 25 frames are 0.208 s, past
  // the second and short of the third.
  for (int i = 0; i < 25; ++i) t.game->tick(1.0 / 120);  // two streaks
  t.fighter->removeFromParent();
  // This reaches 0.375 s, past the third step at 0.3 s but well before 0.6 s, so the script must
  // have ended early because the fighter left.
  for (int i = 0; i < 20; ++i) t.game->tick(1.0 / 120);
  EXPECT_TRUE(ended);
  EXPECT_EQ(t.count<RectangleComponent>(), 2);
}

TEST(BuffReactions, DefenceDebuffIconTumblesAndGoes) {
  QImage icons(64, 32, QImage::Format_ARGB32_Premultiplied);
  icons.fill(Qt::white);
  // The icon sheet has to be in the shared cache before the effect starts. That cache outlives the
  // test, hence the evict at the end.
  ImageCache::shared().put(QStringLiteral("ui/stats_icons.png"), icons);
  BuffStage s;
  spawnDefenseDebuffFx(*s.game, s.fighter);
  s.game->tick(0);
  ASSERT_EQ(s.count<SpriteComponent>(), 1);
  for (const auto& c : s.game->children())
    if (auto* icon = dynamic_cast<SpriteComponent*>(c.get())) {
      EXPECT_EQ(icon->sprite().source(), QRectF(48, 0, 16, 16));  // the fourth cell of row 0
      EXPECT_EQ(icon->priority(), 1000);
      // 95 above the fighter's feet at y 600.
      EXPECT_EQ(icon->position().value(), QPointF(400, 505));
    }
  for (int i = 0; i < 60; ++i) s.game->tick(1.0 / 60);
  EXPECT_EQ(s.count<SpriteComponent>(), 0);
  ImageCache::shared().evict(QStringLiteral("ui/stats_icons.png"));
}
