#include <gtest/gtest.h>

#include "components/thruster_component.h"
#include "engine/effect.h"
#include "engine/game.h"
#include "engine/sprite_component.h"

namespace grivvet::game {
namespace {

// A visual of 100 x 100 centred at (400, 300) with one thruster whose puffs are recorded.
struct Rig {
  struct Puff {
    QPointF at;
    double hostWidth;
  };
  Game game;
  RectangleComponent* visual;
  ThrusterComponent* thruster;
  std::vector<Puff> puffs;

  explicit Rig(QPointF offset = {0, 15}, double scale = 1, bool mirrored = false) {
    game.resize(QSizeF(1280, 720));
    visual = game.add(std::make_unique<RectangleComponent>(QPointF(400, 300), QSizeF(100, 100),
                                                           Qt::white, Anchor::center));
    if (mirrored) visual->setScale({-1, 1});
    auto t = std::make_unique<ThrusterComponent>(offset, scale);
    t->makePiece = [this](QPointF at, double hostWidth, int priority, VisualRandom&, double) {
      puffs.push_back({at, hostWidth});
      auto piece = std::make_unique<RectangleComponent>(at, QSizeF(4, 4), Qt::cyan);
      piece->setPriority(priority);
      return piece;
    };
    thruster = visual->add(std::move(t));
    game.tick(0);
    game.tick(0);
  }
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) game.tick(dt);
  }
};

TEST(Thruster, PuffsOnEveryThirdTickAndTicksAtMostOncePerFrame) {
  Rig r;
  // At 1/60 s a tick comes every second frame; a puff every third tick: 12 frames, 2 puffs.
  r.frames(12);
  EXPECT_EQ(r.puffs.size(), 2u);
  // A long frame still runs a single tick.
  Rig slow;
  slow.frames(3, 0.5);
  EXPECT_EQ(slow.puffs.size(), 1u);
}

TEST(Thruster, HiddenOrShrunkVisualsDoNotEmit) {
  Rig r;
  r.visual->paint().opacity = 0.05;  // a drone still forming
  r.frames(30);
  EXPECT_TRUE(r.puffs.empty());
  EXPECT_EQ(r.thruster->tickCounter(), 0);
  r.visual->paint().opacity = 1;  // formed: the thruster starts
  r.frames(12);
  EXPECT_EQ(r.puffs.size(), 2u);

  Rig shrinking;
  shrinking.visual->setScale({0.09, 0.09});
  shrinking.frames(30);
  EXPECT_TRUE(shrinking.puffs.empty());
  shrinking.visual->setScale({0, 1});
  shrinking.frames(30);
  EXPECT_TRUE(shrinking.puffs.empty());
}

TEST(Thruster, EmitsUnderTheVisualFollowingItsMirroring) {
  Rig centre({0, 15});
  centre.frames(6);
  ASSERT_EQ(centre.puffs.size(), 1u);
  EXPECT_NEAR(centre.puffs[0].at.x(), 400, 1e-9);
  EXPECT_NEAR(centre.puffs[0].at.y(), 315, 1e-9);

  Rig left({-13, 10}, 0.6);
  Rig leftMirrored({-13, 10}, 0.6, true);
  left.frames(6);
  leftMirrored.frames(6);
  ASSERT_EQ(left.puffs.size(), 1u);
  ASSERT_EQ(leftMirrored.puffs.size(), 1u);
  EXPECT_NEAR(left.puffs[0].at.x(), 387, 1e-9);
  EXPECT_NEAR(leftMirrored.puffs[0].at.x(), 413, 1e-9);
  // The small thrusters draw their pieces at their own scale.
  EXPECT_DOUBLE_EQ(left.puffs[0].hostWidth, 256 * 0.6);
  EXPECT_DOUBLE_EQ(centre.puffs[0].hostWidth, 256);
}

TEST(Thruster, PuffsStayInTheSceneFallAndLeave) {
  Rig r({0, 15}, 0.6);
  r.frames(6);
  ASSERT_EQ(r.puffs.size(), 1u);
  r.game.tick(0);
  PositionComponent* puff = nullptr;
  for (const auto& c : r.game.children())
    if (c->priority() == 2000) puff = dynamic_cast<PositionComponent*>(c.get());
  ASSERT_TRUE(puff);
  const double startY = puff->y();
  r.frames(6);
  EXPECT_GT(puff->y(), startY);
  // A 0.6 puff lives at most (0.25 + 0.25) x 0.6 = 0.3 s.
  Component::Ref<Component> ref(puff);
  r.thruster->makePiece = nullptr;
  r.frames(20);
  EXPECT_FALSE(ref.get());
}

}  // namespace
}  // namespace grivvet::game
