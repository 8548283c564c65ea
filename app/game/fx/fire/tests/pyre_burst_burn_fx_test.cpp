// Pyre burst payouts and flares on a battle scene, on the clock of its frames.
#include <gtest/gtest.h>

#include <vector>

#include "components/fighter_component.h"
#include "fx/character/character_fx.h"
#include "fx/fire/pyre_burst_burn_fx.h"
#include "tests/scene_test_support.h"
#include "tools/display_font_support.h"

namespace grivvet::game {
namespace {

using namespace grivvet::game::testing;

// A battle scene with a bear on the left and a fox on the right, where the fox is the one the
// bursts act on. Members initialise in declaration order, so the font is in use before the rig
// builds its scene. Each test first runs the scene for half a second, then counts callbacks as it
// steps the frames.
struct PyreStage {
  const BitmapFont* font = useDisplayFont();
  SceneRig rig{fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt};
  FighterComponent* target() { return rig.game->p2View(); }
};

TEST(PyreBurstBurns, StacksPayOutOneEvery90Milliseconds) {
  struct Case {
    int stacks;
    long long damage;
    // With five stacks the payouts fall at 0, 90, 180, 270 and 360 ms, so each 0.1 s step finds
    // one more. Zero damage still pays out once per stack.
    std::vector<int> byStep;  // payouts seen after 0, 0.1, 0.2, 0.3 and 0.4 s
  } cases[] = {{1, 5, {1, 1, 1, 1, 1}}, {5, 4, {1, 2, 3, 4, 5}}, {3, 0, {1, 2, 3, 3, 3}}};
  for (const auto& c : cases) {
    PyreStage s;
    s.rig.seconds(0.5);
    ASSERT_TRUE(s.target());
    std::vector<int> blown;
    pyreBurstBlowBurns(*s.rig.game, s.target(), c.damage, c.stacks,
                       [&](int i) { blown.push_back(i); });
    // Read before any frame runs: the first payout comes inside the call itself.
    std::vector<int> seen{int(blown.size())};
    for (int step = 0; step < 4; ++step) {
      s.rig.seconds(0.1);
      seen.push_back(int(blown.size()));
    }
    EXPECT_EQ(seen, c.byStep) << c.stacks;
    // The callback gets the payout's index, counting up from 0 in order.
    for (int i = 0; i < int(blown.size()); ++i) EXPECT_EQ(blown[std::size_t(i)], i);
  }
}

TEST(PyreBurstBurns, ABurningBedIsBlownAwayAndDrivesThePayout) {
  PyreStage s;
  s.rig.seconds(0.5);
  Component::Ref<BurnFloorFlames> bed(s.target()->claimBurnFlames());
  s.rig.frame();
  ASSERT_TRUE(bed.get());
  std::vector<int> blown;
  pyreBurstBlowBurns(*s.rig.game, s.target(), 4, 3, [&](int i) { blown.push_back(i); });
  // The bed leaves the fighter and the scene at once (a dropped bed left burning would stay).
  EXPECT_FALSE(s.target()->burnFlames());
  s.rig.frame();
  EXPECT_FALSE(bed.get());
  EXPECT_EQ(blown, (std::vector<int>{0}));
  // Past 180 ms, when the third and last stack is due.
  s.rig.seconds(0.2);
  EXPECT_EQ(blown, (std::vector<int>{0, 1, 2}));
}

TEST(PyreBurstBurns, NothingForNoStacks) {
  PyreStage s;
  s.rig.seconds(0.5);
  int calls = 0;
  pyreBurstBlowBurns(*s.rig.game, s.target(), 3, 0, [&](int) { ++calls; });
  s.rig.seconds(0.2);
  EXPECT_EQ(calls, 0);
}

TEST(PyreBurstBurns, FlaresAQuarterSecondBeforeTheHit) {
  struct Case {
    // The wait is the delay less 0.25 s, so 0.4 flares at 0.15 s, while 0.2 and 0 leave nothing to
    // wait for and flare inside the call.
    double delay;
    bool atOnce;
  } cases[] = {{0.4, false}, {0.2, true}, {0, true}};
  for (const auto& c : cases) {
    PyreStage s;
    s.rig.seconds(0.5);
    int flares = 0;
    pyreBurstFlareBurns(*s.rig.game, s.target(), c.delay, [&] { ++flares; });
    EXPECT_EQ(flares, c.atOnce ? 1 : 0) << c.delay;
    // Still short of 0.15 s, so the 0.4 case must not have flared yet.
    s.rig.seconds(0.12);
    EXPECT_EQ(flares, c.atOnce ? 1 : 0) << c.delay;
    s.rig.seconds(0.06);  // past 0.15 s
    EXPECT_EQ(flares, 1) << c.delay;
  }
}

}  // namespace
}  // namespace grivvet::game
