#include <gtest/gtest.h>

#include "engine/game.h"
#include "engine/visual_random.h"
#include "fx/particle_flight.h"

using namespace grivvet;
using namespace grivvet::fx;

TEST(SwarmFlights, RepeatedAsksDoNotMoveAndTheTrailKeepsItsEnds) {
  Game game;
  auto* swarm = game.addNew<ParticleSwarm>(std::pair{10.0, 30.0}, QPointF(100, 100),
                                           QPointF(100, 100), 100, 20);
  game.tick(0);
  VisualRandom ra(7), rb(7);
  SwarmMember a(swarm, ra), b(swarm, rb);
  for (int i = 0; i <= 10; ++i) {
    a.offsetAt(i / 60.0);
    b.offsetAt(i / 60.0);
  }
  const double t = 10 / 60.0;
  // Asked again at the same age: no step.
  EXPECT_EQ(a.offsetAt(t), a.offsetAt(t));
  EXPECT_EQ(a.offsetAt(t), b.offsetAt(t));

  // The trail: the newest centre at lag 0, the oldest for a lag longer than the trail.
  swarm->centre = QPointF(130, 100);
  game.tick(0.1);
  EXPECT_EQ(swarm->centerAgo(0), QPointF(130, 100));
  EXPECT_EQ(swarm->centerAgo(1000), QPointF(100, 100));
}
