/*
 * Checks pixel effects that are computed as plain functions of time: an effect gets a moment, the
 * loop length and its sizes, and gives back an optional value or a list of cells. Positions, lives
 * and jitter come from floorBurstHash with an index and a salt, so the tests call the same hash to
 * work out the exact numbers they expect. Arcs and rings take two steps, first the shape at a
 * moment and then its segments; the other effects answer directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "fx/timeline/floor_burst.h"
#include "fx/timeline/pixel_fields.h"

using namespace grivvet::fx;

// The loop is 1 long here and half open: t = 1.0 already counts as outside, just like -0.01 and
// 1.5.
TEST(PixelFields, NothingOutsideTheLoop) {
  for (double t : {-0.01, 1.0, 1.5}) {
    EXPECT_FALSE(pixelArcAt(t, 100, 1, 1)) << t;
    EXPECT_FALSE(pixelRingAt(t, 100, 1, 1)) << t;
    EXPECT_FALSE(pixelDebrisAt(0, t, 1, 3, 160, 100, 1, 1)) << t;
    EXPECT_FALSE(edgeSparkAt(0, t, 720, 1, 1, 1280)) << t;
    EXPECT_FALSE(pixelEmberAt(0, t, 100, 1, 1)) << t;
    EXPECT_TRUE(fireStarCells(8, t, 4, 1000, 100, 1, 1).empty()) << t;
    EXPECT_TRUE(floorLightAt(t, 4, 100, 1, 1).first.empty()) << t;
  }
  // A loop of length 0 holds no moment, not even t = 0, so the call gives nothing instead of a
  // progress of 0 / 0.
  EXPECT_FALSE(pixelArcAt(0, 100, 0, 1));
}

TEST(PixelFields, ArcGrowsFromItsStartSizeAndASingleSegmentFacesForward) {
  const auto arc = pixelArcAt(0, 100, 2, 1.5);
  ASSERT_TRUE(arc);
  // The start share of 0.55 at scale 1.5 and width 100 gives a radius of 82.5.
  EXPECT_DOUBLE_EQ(arc->radius, 0.55 * 1.5 * 100);
  EXPECT_DOUBLE_EQ(arc->thickness, 8);
  EXPECT_DOUBLE_EQ(arc->fade, 0);
  // At p = 0.5: grow 1, late 1/3, fade 0.05/0.55.
  const auto mid = pixelArcAt(1, 100, 2, 1);
  EXPECT_NEAR(mid->radius, 100 * (1 + 0.12 / 3), 1e-9);
  // The fade covers the last 0.55 of the progress, from 0.45 to 1, so at 0.5 it has done 0.05 of
  // that, about 0.09.
  EXPECT_NEAR(mid->fade, 0.05 / 0.55, 1e-12);

  for (int facing : {1, -1}) {
    const auto one = pixelArcSegments(*arc, 1, false, facing);
    ASSERT_EQ(one.size(), 1u);
    // A hash of 0 gives a factor of 0.94 and a hash of 1 gives 1.06, which is the 1.06 in the
    // inner row's bound below.
    const double jitter = (floorBurstHash(200, 3) - 0.5) * 0.12 + 1;
    EXPECT_NEAR(one[0].x, facing * arc->radius * jitter, 1e-9);
    EXPECT_NEAR(one[0].y, 0, 1e-9);
    EXPECT_TRUE(one[0].visible);
  }
  // The inner row is smaller and uses its own hashes; a 120-degree span stays in front.
  const auto inner = pixelArcSegments(*arc, 9, true, 1);
  ASSERT_EQ(inner.size(), 9u);
  for (const auto& s : inner) {
    EXPECT_GT(s.x, 0);
    EXPECT_LE(std::hypot(s.x, s.y), arc->radius * 0.78 * 1.06 + 1e-9);
    EXPECT_LE(s.size, 0.6 * 1.2 + 1e-12);
  }
  EXPECT_TRUE(pixelArcSegments(*arc, 0, false, 1).empty());
}

TEST(PixelFields, RingOpensFromASmallCircleAndCrumblesLate) {
  const auto start = pixelRingAt(0, 100, 1, 2);
  ASSERT_TRUE(start);
  EXPECT_NEAR(start->radius, 0.04 * 2 * 100, 1e-12);
  EXPECT_DOUBLE_EQ(start->thickness, 7);

  const auto before = pixelRingAt(0.549, 100, 1, 1);
  for (const auto& s : pixelRingSegments(*before, 64, false)) EXPECT_TRUE(s.visible);
  const auto late = pixelRingAt(0.999, 100, 1, 1);
  int visible = 0;
  for (const auto& s : pixelRingSegments(*late, 64, true)) visible += s.visible;
  EXPECT_LE(visible, 2);
  // Not flattened: both axes reach the full radius.
  const auto segs = pixelRingSegments(*pixelRingAt(0.5, 100, 1, 1), 4, false);
  // With four segments the first one sits on a diagonal, so a squashed y would make the two
  // magnitudes differ. The last term is zero, which leaves a plain tolerance of 1e-9.
  EXPECT_NEAR(std::abs(segs[0].x), std::abs(segs[0].y), 1e-9 + std::abs(segs[0].x) * 0);
}

TEST(PixelFields, DebrisLandsBouncesOnceAndRests) {
  const double L = 6, W = 100, Hs = 160, g = 3;
  for (int i = 0; i < 200; ++i) {
    // Collect y over time: starting at the body centre, always ending at rest on its floor line.
    std::optional<PixelDebris> last;
    double restX = 0;
    bool resting = false;
    for (double t = 0.0; t < 5.7; t += 0.01) {
      auto d = pixelDebrisAt(i, t, 1, g, Hs, W, L, 1);
      if (!d) continue;
      ASSERT_TRUE(std::isfinite(d->x) && std::isfinite(d->y));
      ASSERT_GE(d->size, 4);
      ASSERT_LE(d->size, 11);
      // Two samples 0.01 apart that agree in both axes count as rest. Testing y alone would not
      // do, since a piece can be nearly still in y at the top of its bounce while x goes on. From
      // then on x must not change at all.
      if (last && std::abs(d->y - last->y) < 1e-12 && std::abs(d->x - last->x) < 1e-12) {
        if (!resting) restX = d->x;
        resting = true;
      }
      if (resting) {
        ASSERT_DOUBLE_EQ(d->x, restX) << i;
      }
      last = d;
    }
    ASSERT_TRUE(resting) << "piece " << i << " never came to rest";
    // The floor lines are spread in depth: with W = 100 the factor is 21, so hashes from 0 to 1
    // put them between -10.5 and 10.5.
    const double yF = (floorBurstHash(i, 13) - 0.5) * W * 0.7 * 0.3;
    EXPECT_NEAR(last->y, yF, 1e-9);
  }
  // Mirrored pieces fly the other way.
  const auto r = pixelDebrisAt(5, 0.5, 1, g, Hs, W, L, 1);
  const auto l = pixelDebrisAt(5, 0.5, -1, g, Hs, W, L, 1);
  EXPECT_NEAR(r->x, -l->x, 1e-9);
  EXPECT_NEAR(r->y, l->y, 1e-9);
  // All pieces are gone by the end of the loop.
  int alive = 0;
  for (int i = 0; i < 200; ++i) alive += pixelDebrisAt(i, L - 1e-6, 1, g, Hs, W, L, 1).has_value();
  EXPECT_LE(alive, 1);
}

TEST(PixelFields, EdgeSparksEnterFromAnEdgeAndFlyInward) {
  const double Wv = 1280, Hv = 720;
  int seenSides[4] = {};
  for (int i = 0; i < 400; ++i) {
    // Find the spark's first moment.
    const double start = floorBurstHash(i, 1) * 2 * 0.6;
    const auto s = edgeSparkAt(i, start, Hv, 2, 1, Wv);
    ASSERT_TRUE(s) << i;
    EXPECT_DOUBLE_EQ(s->progress, 0);
    // Clamped because a hash of exactly 1 would give side 4, one past the end of seenSides.
    const int side = std::clamp(int(std::floor(floorBurstHash(i, 7) * 4)), 0, 3);
    ++seenSides[side];
    if (side == 2) {
      EXPECT_DOUBLE_EQ(s->y, Hv);
    }
    // Inward: towards the middle half of the viewport.
    const double cx = Wv / 2 - s->x, cy = Hv / 2 - s->y;
    EXPECT_GT(s->dirX * cx + s->dirY * cy, 0) << i;
    EXPECT_NEAR(std::hypot(s->dirX, s->dirY), 1, 1e-12);
    // Lives 0.22 to 0.42 s.
    EXPECT_FALSE(edgeSparkAt(i, start + 0.421, Hv, 2, 1, Wv));
    EXPECT_FALSE(edgeSparkAt(i, start - 1e-6, Hv, 2, 1, Wv));
  }
  for (int side : seenSides) EXPECT_GT(side, 0);
}

TEST(PixelFields, EmbersKeepTheirPhaseButChangeBetweenCycles) {
  const double W = 100, L = 20;
  const int i = 3;
  const double l = floorBurstHash(i, 3) * 0.7 + 0.7;
  // An ember lives l, between 0.7 and 1.4, and cycle k begins at offset + k * l. The samples at
  // 0.1 l and 1.1 l are thus both at progress 0.1, one cycle apart.
  const double offset = floorBurstHash(i, 1) * l;
  EXPECT_FALSE(pixelEmberAt(i, offset - 1e-6, W, L, 1));
  const auto c0 = pixelEmberAt(i, offset + 0.1 * l, W, L, 1);
  const auto c1 = pixelEmberAt(i, offset + 1.1 * l, W, L, 1);
  ASSERT_TRUE(c0 && c1);
  EXPECT_EQ(c0->cycle, 0);
  EXPECT_EQ(c1->cycle, 1);
  EXPECT_NEAR(c0->progress, c1->progress, 1e-9);  // same phase within its cycle
  EXPECT_NE(c0->x, c1->x);                        // fresh position per cycle
  for (double t = 0; t < L; t += 0.05)
    if (auto e = pixelEmberAt(7, t, W, L, 1)) {
      EXPECT_TRUE(e->brightness == 1.0 / 3 || e->brightness == 2.0 / 3 || e->brightness == 1.0);
      EXPECT_LE(e->progress, 1);
    }
}

TEST(PixelFields, FireStarCellsAreUniqueAboveTheFloorAndDefaultTo18Rays) {
  const double c = 4, W = 200;
  // Star phase: tones up to 3; all cells on the grid and above the floor line.
  const auto star = fireStarCells(0, 0.08, c, 10, W, 1, 1);
  ASSERT_FALSE(star.empty());
  std::set<std::pair<long, long>> keys;
  bool hottest = false;
  for (const auto& cell : star) {
    EXPECT_LE(cell.y, 10);
    EXPECT_DOUBLE_EQ(std::fmod(cell.x, c), 0 * cell.x);
    // Truncating to long loses nothing of an x on the grid of 4, so a failed insert means the same
    // cell was given twice.
    EXPECT_TRUE(keys.insert({long(cell.x), long(cell.y)}).second);
    hottest |= cell.tone == 3;
  }
  EXPECT_TRUE(hottest);
  // Rays only (after the star): n = 0 gives 18 rays, the same as n = 18.
  const auto zero = fireStarCells(0, 0.4, c, 1e9, W, 1, 1);
  // The floor line at 1e9 cuts no cell away, which leaves the ray count as the one thing that
  // differs between these calls.
  const auto eighteen = fireStarCells(18, 0.4, c, 1e9, W, 1, 1);
  ASSERT_FALSE(zero.empty());
  EXPECT_EQ(zero, eighteen);
  EXPECT_NE(zero, fireStarCells(12, 0.4, c, 1e9, W, 1, 1));
}

TEST(PixelFields, FloorLightFadesInAndHasADarkCore) {
  const auto [none, zero] = floorLightAt(0, 4, 100, 1, 3);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(zero, 0);
  // The middle of a loop of 3, well after the fade-in.
  const auto [cells, intensity] = floorLightAt(1.5, 4, 100, 1, 3);
  EXPECT_GT(intensity, 0.8);
  ASSERT_FALSE(cells.empty());
  bool centre = false;
  for (const auto& cell : cells) {
    EXPECT_GE(cell.level, 1);
    EXPECT_LE(cell.level, 12);
    EXPECT_GE(cell.core, 0);
    EXPECT_LE(cell.core, 12);
    EXPECT_LE(std::abs(cell.x), 100);
    // The light is a flat ellipse: x may reach 100, but y has to stay under 16.5.
    EXPECT_LT(std::abs(cell.y), 0.3 * 100 * 0.55);
    if (cell.x == 0 && cell.y == 0) {
      centre = true;
      EXPECT_EQ(cell.level, 12);
      EXPECT_EQ(cell.core, 12);
    }
  }
  EXPECT_TRUE(centre);
}
