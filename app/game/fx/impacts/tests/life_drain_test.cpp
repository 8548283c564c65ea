/*
 * Tests the life drain, in which orbs fly from the drained fighter to the drainer and report their
 * share of the amount on arrival. The amount is first split into shares, one orb is spawned for
 * each, and a completion is signalled when the drain is over or its time runs out. The stage uses
 * fake fighters at fixed places and the game is ticked by hand. Orb art comes from the shared
 * image cache, so tests that depend on it set up the cache themselves.
 */
#include <gtest/gtest.h>

#include "battle_game.h"
#include "engine/image_cache.h"
#include "fx/impacts/fx_delay.h"
#include "fx/impacts/hit_reactions.h"
#include "fx/impacts/life_drain.h"
#include "fx/tests/fx_test_support.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

struct DrainStage {
  std::unique_ptr<BattleGame> game = std::make_unique<BattleGame>();
  fxtest::FakeFighter* left = nullptr;
  fxtest::FakeFighter* right = nullptr;
  DrainStage() {
    game->resize(QSizeF(1280, 720));
    left = game->addNew<fxtest::FakeFighter>(QPointF(400, 600), QSizeF(200, 250));
    right = game->addNew<fxtest::FakeFighter>(QPointF(880, 600), QSizeF(200, 250), true);
    // The priorities differ, so a depth taken from the wrong fighter would show up in the orb
    // checks.
    left->setPriority(10);
    right->setPriority(20);
    game->tick(0);
  }
  std::vector<LifeOrb*> orbs() const {
    std::vector<LifeOrb*> out;
    for (const auto& c : game->children())
      if (auto* o = dynamic_cast<LifeOrb*>(c.get())) out.push_back(o);
    return out;
  }
};

fx::FxScript flagDrainDone(Completion::Awaiter a, bool& flag) {
  co_await a;
  flag = true;
}

}  // namespace

TEST(LifeDrain, SharesAddUpOverFourToEightOrbs) {
  const struct {
    int amount;
    std::vector<int> shares;
  } cases[] = {{2, {1, 1, 0, 0}},
               {12, {2, 2, 2, 2, 1, 1, 1, 1}},
               {0, {0, 0, 0, 0}},
               {5, {1, 1, 1, 1, 1}},
               {20, {3, 3, 3, 3, 2, 2, 2, 2}}};
  // The orb count is the amount held between 4 and 8, and the remainder goes to the first orbs.
  // For 12 that is 8 orbs with 1 each and 4 left over, so four carry 2; for 2 it is 4 orbs, two of
  // them carrying nothing.
  for (const auto& c : cases) EXPECT_EQ(lifeDrainShares(c.amount), c.shares) << c.amount;
}

TEST(LifeDrain, OrbsArriveOnTheDrainerAndCallBackWithPositiveShares) {
  // With 2 some orbs fly without calling back, and with 0 none calls back, yet the drain must
  // still complete.
  for (int amount : {2, 12, 0}) {
    DrainStage s;
    std::vector<int> got;
    std::vector<QPointF> points;
    bool done = false;
    flagDrainDone(spawnLifeDrain(
                      *s.game, s.left,
                      [&](int share, QPointF p) {
                        got.push_back(share);
                        points.push_back(p);
                      },
                      s.right, amount),
                  done);
    s.game->tick(0);
    EXPECT_EQ(s.orbs().size(), lifeDrainShares(amount).size());
    for (int i = 0; i < 150 && !done; ++i) s.game->tick(1.0 / 60);
    EXPECT_TRUE(done) << amount;
    std::vector<int> positive;
    for (int share : lifeDrainShares(amount))
      if (share > 0) positive.push_back(share);
    // Orbs need not land in the order of their shares, so both lists are sorted before they are
    // compared.
    std::sort(got.begin(), got.end());
    std::sort(positive.begin(), positive.end());
    EXPECT_EQ(got, positive) << amount;
    for (const auto& p : points) {
      EXPECT_NEAR(p.x(), 880, 28.01);  // on the drainer's body
      // y must be above 35 % of the drainer's height: 600 - 87.5 is 512.5.
      EXPECT_LT(p.y(), 600 - 0.35 * 250 + 0.01);
    }
    EXPECT_TRUE(s.orbs().empty());
  }
}

TEST(LifeDrain, CompletesAfterItsTimeoutWhenOrbsAreLost) {
  DrainStage s;
  bool done = false;
  flagDrainDone(spawnLifeDrain(
                    *s.game, s.left, [](int, QPointF) {}, s.right, 6),
                done);
  s.game->tick(0);
  // The list is a copy, so removing orbs does not disturb the loop. The tick before it is needed,
  // as orbs still waiting to be added would not be in the list.
  for (auto* o : s.orbs()) o->removeFromParent();
  // 149 ticks are about 2.48 s and three more make 2.53 s, which puts the timeout at about 2.5 s.
  for (int i = 0; i < 149; ++i) s.game->tick(1.0 / 60);
  EXPECT_FALSE(done);
  for (int i = 0; i < 3; ++i) s.game->tick(1.0 / 60);
  EXPECT_TRUE(done);
}

TEST(LifeDrain, OrbFramesBlendAndDepth) {
  DrainStage s;
  auto* orb = s.game->addNew<LifeOrb>(
      LifeOrbArt::life, QPointF(0, 0.5), [](QPointF) {}, s.right, QPointF(400, 500), 0.0, 0.45);
  s.game->tick(0);
  // Phase 7.5 shows frame 7, and 1/24 s later the animation has wrapped round to frame 0.
  orb->setFramePhase(7.5);
  orb->setElapsed(0);
  EXPECT_EQ(orb->frame(), 7);
  orb->setElapsed(1.0 / 24);
  EXPECT_EQ(orb->frame(), 0);
  orb->setElapsed(0.5);  // turn 0.5 of 1.0
  EXPECT_DOUBLE_EQ(orb->blend(), 0.5);
  orb->setElapsed(0.6);
  EXPECT_DOUBLE_EQ(orb->blend(), 1);

  // At head height inside the right fighter's column it goes behind that fighter.
  orb->setPosition(QPointF(880, 600 - 240));
  orb->applyYRule();
  // One below the right fighter's 20, so the orb is drawn just behind that fighter.
  EXPECT_EQ(orb->priority(), 19);
  orb->setPosition(QPointF(880, 590));  // in front of the legs
  orb->applyYRule();
  EXPECT_EQ(orb->priority(), LifeOrb::kPriority);
  // The same height, but 240 px from either fighter's centre and so outside both columns: the
  // orb's own priority applies.
  orb->setPosition(QPointF(640, 360));
  orb->applyYRule();
  EXPECT_EQ(orb->priority(), LifeOrb::kPriority);
}

TEST(LifeDrain, OrbsWithoutArtStillFly) {
  // Another test may have loaded this art into the shared cache, so it is evicted before the orbs
  // are made.
  for (const char* key : {"fx/life_orb_leech_pulse.png", "fx/life_orb_nature_pulse.png",
                          "fx/life_mote_leech.png", "fx/life_mote_nature.png"})
    ImageCache::shared().evict(QString::fromLatin1(key));
  DrainStage s;
  int calls = 0;
  spawnLifeDrain(
      *s.game, s.left, [&](int, QPointF) { ++calls; }, s.right, 8);
  s.game->tick(0);
  ASSERT_FALSE(s.orbs().empty());
  EXPECT_FALSE(s.orbs()[0]->fromPulse());
  for (int i = 0; i < 150; ++i) s.game->tick(1.0 / 60);
  EXPECT_EQ(calls, 8);
}

TEST(LifeDrain, TrailMotesFollowTheOrbsAndLeaveWithThem) {
  // The motes are loaded explicitly because the test above evicts these same images.
  for (const char* key : {"fx/life_mote_leech.png", "fx/life_mote_nature.png"})
    ASSERT_FALSE(ImageCache::shared().loadNow(QString::fromLatin1(key)).isNull()) << key;
  DrainStage s;
  bool done = false;
  flagDrainDone(spawnLifeDrain(
                    *s.game, s.left, [](int, QPointF) {}, s.right, 8),
                done);
  auto transient = [&] {
    int n = 0;
    // Children still waiting to be added count too, otherwise a holder made in the latest tick
    // would be missed. Orbs are left out, as they are transient effects themselves.
    for (const auto* list : {&s.game->children(), &s.game->pendingChildren()})
      for (const auto& c : *list) n += c->is<TransientFx>() && !c->is<LifeOrb>();
    return n;
  };
  // Motes drop once an orb sets off, into one holder per priority.
  for (int i = 0; i < 20; ++i) s.game->tick(1.0 / 60);
  EXPECT_GE(transient(), 1);
  EXPECT_LE(transient(), 2);
  for (int i = 0; i < 150 && !done; ++i) s.game->tick(1.0 / 60);
  ASSERT_TRUE(done);
  // The last motes fade 0.55 s after the last orb, the arrival sparks sooner.
  for (int i = 0; i < 40; ++i) s.game->tick(1.0 / 60);
  EXPECT_EQ(transient(), 0);
}
