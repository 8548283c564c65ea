/*
 * Tests the spike effects: how a volley's damage is split, how spike fields grow and erode, and
 * how they play on a stage. A SpikeField turns a time into blobs and then into a grid of tones,
 * which SpikeBurstComponent caches and paints, first in flash tones and then in its own.
 * spawnSpikeVolley launches four spikes one after another, reports each landing with its share
 * through a callback and offers an awaiter for the end of the whole volley. The stage tests tick
 * the game by hand in small fixed steps and compare times within a few of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "battle_game.h"
#include "engine/position_component.h"
#include "fx/ability/ability_palette.h"
#include "fx/impacts/fx_delay.h"
#include "fx/impacts/impact_burst.h"
#include "fx/impacts/spike_burst.h"
#include "fx/impacts/spike_field.h"
#include "fx/timeline/fx_timeline_store.h"
#include "log/diagnostic_log.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

struct SpikeStage {
  std::unique_ptr<BattleGame> game = std::make_unique<BattleGame>();
  PositionComponent* left = nullptr;
  PositionComponent* right = nullptr;
  SpikeStage() {
    game->resize(QSizeF(1280, 720));
    left =
        game->addNew<PositionComponent>(QPointF(400, 600), QSizeF(200, 250), Anchor::bottomCenter);
    right =
        game->addNew<PositionComponent>(QPointF(880, 600), QSizeF(200, 250), Anchor::bottomCenter);
    game->tick(0);
  }
  // Looks only at the game's direct children, so a component still waiting to be added does not
  // count.
  template <class T>
  int count() const {
    int n = 0;
    for (const auto& c : game->children()) n += dynamic_cast<T*>(c.get()) != nullptr;
    return n;
  }
};

}  // namespace

// The remainder goes out one point at a time from the front: 15 = 4 x 3 + 3 gives 4, 4, 4, 3. Zero
// and negative amounts still give four entries, all 0.
TEST(Spikes, VolleySharesAddUpWithTheLargerFirst) {
  const struct {
    int amount;
    std::vector<int> shares;
  } cases[] = {{15, {4, 4, 4, 3}},
               {2, {1, 1, 0, 0}},
               {0, {0, 0, 0, 0}},
               {8, {2, 2, 2, 2}},
               {-3, {0, 0, 0, 0}}};
  for (const auto& c : cases) EXPECT_EQ(volleyShares(c.amount), c.shares) << c.amount;
}

TEST(Spikes, FieldsGrowFromTheirRootsAndErode) {
  const SpikeField volley = volleySpikeField(5, std::numbers::pi / 2);  // pointing down
  ASSERT_EQ(volley.spikes.size(), 1u);
  EXPECT_NEAR(volley.spikes[0].y, -38, 1e-9);  // the tip leads by 38 along the flight
  // The bound adds the root's offset of 38, the full length of 76 and a further 19, so it covers
  // the spike in any direction.
  EXPECT_NEAR(volley.radiusY(), 38 + 76 + 19, 1e-9);
  EXPECT_EQ(volley.erodeAt(0.25), 0);  // never within its life
  const auto grown = volley.blobsAt(0.1);
  ASSERT_EQ(grown.size(), 12u);
  // Twelve blobs split the 76 px length evenly and sit at the middle of their parts, so the last
  // is at 11.5 / 12 of it: about 72.8 from the root, or y = 34.8.
  EXPECT_NEAR(grown.back().y, -38 + 76 * (11.5 / 12), 1e-9);
  EXPECT_GT(grown.front().ry, grown.back().ry);  // tapering to the tip

  const SpikeField cast = castSpikeField(11, 250, 200);
  EXPECT_EQ(cast.spikes.size(), 21u);
  EXPECT_TRUE(cast.blobsAt(0).empty());  // nothing has grown at 0
  EXPECT_EQ(cast.erodeAt(0.22), 0);
  EXPECT_GT(cast.erodeAt(0.3), 0);
  EXPECT_EQ(cast.erodeAt(0.4), 1);
  // The last seven of the 21 spikes form the ground row; the test relies on that order in the
  // list.
  for (int i = 14; i < 21; ++i) {
    EXPECT_EQ(cast.spikes[std::size_t(i)].y, 0.45 * 250);       // the ground row at the feet
    EXPECT_LT(std::sin(cast.spikes[std::size_t(i)].angle), 0);  // pointing up
  }
  SpikeField tiny;
  // A spike with almost no size still gets radii of 1, so a field never has a zero extent.
  tiny.spikes = {SpikeSpec{0, 0, 0, 0.1, 0.1, 0}};
  EXPECT_EQ(tiny.radiusX(), 1);
  EXPECT_EQ(tiny.radiusY(), 1);

  const auto& wind = *fx::abilityPalette("wind");
  const auto tones = spikeTones(wind);
  ASSERT_EQ(tones.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_GT(QColor::fromRgba(tones[i]).lightnessF(), QColor::fromRgba(tones[i - 1]).lightnessF());
}

TEST(Spikes, BurstFlashesThenUsesItsTonesAndKeepsTheFirstGridOfAStep) {
  SpikeStage s;
  const auto& wind = *fx::abilityPalette("wind");
  auto* burst = s.game->addNew<SpikeBurstComponent>(QPointF(640, 360), castSpikeField(3, 250, 200),
                                                    spikeTones(wind), 0.08, spikeFlashTones(wind));
  EXPECT_EQ(burst->priority(), 999);
  EXPECT_EQ(burst->currentTones(), spikeFlashTones(wind));
  // 0.07 s is still inside the flash of 0.08 s; the further 0.02 s below ends it.
  burst->update(0.07);
  // Kept as a copy, because the later calls may change the component's cached grid. Both 0.07 and
  // 0.12 s lie in step 1, from 0.067 to 0.133 s.
  const GasRaster first = burst->rasterAt(0.07, 1);  // step 1, first drawn at 0.07
  EXPECT_EQ(burst->rasterAt(0.12, 1).tones, first.tones);
  EXPECT_EQ(first.tones, burst->field().rasterAt(0.07, 4).tones);
  burst->update(0.02);
  EXPECT_EQ(burst->currentTones(), spikeTones(wind));
  EXPECT_EQ(burst->rasterAt(0.135, 0.5).cell, 2);  // a new zoom rebuilds the same step
}

TEST(Spikes, VolleyLandsFourSharesApartAndCompletes) {
  SpikeStage s;
  std::vector<std::pair<int, double>> hits;
  double clock = 0;
  bool done = false;
  auto awaiter = spawnSpikeVolley(
      *s.game, s.left,
      [&](int share, QPointF) {
        hits.push_back({share, clock});
      },
      s.right, 2);
  // The lambda captures nothing and takes its values as parameters: those are kept in the
  // coroutine's frame, while captures would vanish with the temporary lambda at its first
  // suspension.
  [](Completion::Awaiter a, bool& flag) -> fx::FxScript {
    co_await a;
    flag = true;
  }(awaiter, done);
  EXPECT_EQ(s.count<SpikeBurstComponent>(), 0);  // added with the next update
  const double dt = 1.0 / 120;
  // The cap of 240 ticks, 2 s of game time, ends the loop even if the volley never completes.
  for (int i = 0; i < 240 && !done; ++i) {
    s.game->tick(dt);
    clock += dt;
  }
  // An amount of 2 splits into 1, 1, 0, 0, and the spikes with nothing to deal still report their
  // landing.
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].first, 1);
  EXPECT_EQ(hits[1].first, 1);
  EXPECT_EQ(hits[2].first, 0);
  EXPECT_EQ(hits[3].first, 0);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_NEAR(hits[i].second - hits[i - 1].second, 0.1, 2 * dt);
  EXPECT_NEAR(hits[0].second, 0.26, 2 * dt);
  EXPECT_TRUE(done);
  EXPECT_NEAR(clock, 4 * 0.1 + 0.46, 3 * dt);  // each launch waits 0.1 s, then 0.46 s
}

TEST(Spikes, VolleyEndsWithItsScene) {
  // Declared outside the block so that it outlives the stage and would count a callback made while
  // the stage is torn down.
  int calls = 0;
  {
    SpikeStage s;
    spawnSpikeVolley(
        *s.game, s.left, [&](int, QPointF) { ++calls; }, s.right, 15);
    // 40 ticks are 0.33 s: past the first landing at 0.26 s but before the second at 0.36 s.
    for (int i = 0; i < 40; ++i) s.game->tick(1.0 / 120);  // the first spike lands
  }
  EXPECT_EQ(calls, 1);
}

TEST(Spikes, BodyTimelinesNeedTheirTimeline) {
  fx::FxTimelineStore::reset();
  SpikeStage s;
  // The log is shared by the whole process, so it is emptied first and a match can only come from
  // the call below.
  DiagnosticLog::instance().clear();
  EXPECT_EQ(spawnSpikedReflexesBurst(*s.game, s.left), nullptr);
  bool logged = false;
  for (const auto& e : DiagnosticLog::instance().entries())
    logged |=
        e.message == QLatin1String("spawnSpikedReflexes: no timeline spiked_reflexes_timeline");
  EXPECT_TRUE(logged);
}
