/*
 * Checks the maths behind the gas and flame impacts without a game or any drawing. Blobs are laid
 * out from a seed, evolved to a moment of their life, and rasterised into a grid of tones, over
 * which strokes may then be painted. Equal arguments must give equal results at each stage, so
 * tests rebuild their input freely and compare whole grids. Tones below zero mean empty cells, and
 * y grows downwards, so rising means a smaller y.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "fx/impacts/impact_field.h"

using namespace grivvet::game;

namespace {

DensityRasterParams densityParams() {
  DensityRasterParams p;
  p.step = 2;
  p.minIsland = 3;
  p.seed = 4321;
  p.levels = 4;
  p.cell = 4;
  p.band = 0.2;
  p.top = 1.2;
  p.sizeX = 40;
  p.sizeY = 30;
  p.threshold = 0.35;
  p.jitter = 0.3;
  return p;
}

FlameBlobParams flameParams() {
  FlameBlobParams p;
  p.count = 7;
  p.seed = 99;
  p.tongueCount = 4;
  p.tongueBlobs = 6;
  p.foldAspect = 0.6;
  p.maxRadius = 0.32;
  p.minRadius = 0.18;
  p.foldSpread = 0.9;
  p.flameBase = 0.55;
  p.tongueLean = 0.4;
  p.sizeX = 40;
  p.sizeY = 50;
  p.tongueTaper = 0.7;
  p.tongueMaxRadius = 0.2;
  p.tongueMinRadius = 0.12;
  p.tongueHeight = 0.9;
  p.tongueWave = 0.06;
  p.tongueWaveCycles = 1.2;
  return p;
}

FlameRasterParams flameRaster() {
  FlameRasterParams p;
  p.step = 1;
  p.minIsland = 4;
  p.seed = 77;
  p.levels = 6;
  p.base = 27;
  p.cell = 4;
  p.band = 0.15;
  p.heatWeight = 0.5;
  p.densityWeight = 0.2;
  p.toneFloor = 0.1;
  p.noise = 0.2;
  p.top = 1.4;
  p.sizeX = 40;
  p.sizeY = 50;
  p.threshold = 0.3;
  p.jitter = 0.4;
  p.topEdge = -50;
  return p;
}

// The last argument is the moment of life, here 0.2. Nothing is random between calls, so a test
// may call this again and get the same blobs.
std::vector<GasBlob> puffBlobs() {
  return evolveBlobs(impactBlobs(30, 17, true, 1.0, 1, 40, 30, 0, 0), 1.1, 1.4, 20, 0.6, 10, 0.3,
                     0.2);
}

// Tone 0 is a filled cell, so the test is for zero or more; only negative tones are empty.
int filledCount(const GasRaster& r) {
  int n = 0;
  for (auto t : r.tones) n += t >= 0;
  return n;
}

}  // namespace

TEST(ImpactField, RastersAreIdenticalForTheSameArgumentsAndFullSizeWhenEmpty) {
  const auto blobs = puffBlobs();
  ASSERT_FALSE(blobs.empty());
  const auto a = rasterizeDensity(blobs, densityParams());
  EXPECT_EQ(a.tones, rasterizeDensity(blobs, densityParams()).tones);
  EXPECT_GT(filledCount(a), 20);

  const auto flame = evolveFlameBlobs(flameBlobs(flameParams()), {}, 0.3);
  EXPECT_EQ(rasterizeFlame(flame, flameRaster()).tones, rasterizeFlame(flame, flameRaster()).tones);

  const auto empty = rasterizeDensity({}, densityParams());
  EXPECT_EQ(empty.cols, 22);  // ceil(80 / 4) + 2
  // The sizes are half extents: 2 · 30 / 4 gives 15 rows, plus 2. An empty blob list still yields
  // the full grid, so callers can index it without a special case.
  EXPECT_EQ(empty.rows, 17);
  EXPECT_DOUBLE_EQ(empty.originX, -40);
  EXPECT_EQ(filledCount(empty), 0);
  const auto emptyFlame = rasterizeFlame({}, flameRaster());
  EXPECT_EQ(emptyFlame.cols, 24);  // ceil(80 / 4) + 4
  // The flame grid starts one cell of 4 further left than its half width of 40.
  EXPECT_DOUBLE_EQ(emptyFlame.originX, -44);
  EXPECT_EQ(filledCount(emptyFlame), 0);
}

TEST(ImpactField, ZeroBandGivesAHardEdgeAtTheThreshold) {
  auto p = densityParams();
  // With no soft band, no island removal and no jitter, the threshold alone decides which cells
  // are filled, so the result can be worked out again by hand below.
  p.band = 0;
  p.minIsland = 1;
  p.jitter = 0;
  const auto blobs = puffBlobs();
  const auto r = rasterizeDensity(blobs, p);
  // The density is rebuilt in the rasteriser's order: splat each blob into floats, then blur once.
  // Values are widened to double before the comparison, because a float threshold could tip a cell
  // that sits right at the edge.
  std::vector<float> d(r.tones.size(), 0.f);
  for (const auto& b : blobs) splatGasBlob(d, r.cols, r.rows, r.cell, r.originX, r.originY, b);
  d = blurBox3(d, r.cols, r.rows);
  for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(r.tones[i] >= 0, double(d[i]) > 0.35) << i;
  // Denser cells take higher tones.
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (r.tones[i] < 0) continue;
    // A density of 0.8 gives 0.45 / 0.85 · 4, about 2.1, so tone 2. From 1.2 upwards the product
    // reaches 4 and is held at 3, the highest of the four levels.
    EXPECT_EQ(r.tones[i], std::clamp(int((double(d[i]) - 0.35) / (1.2 - 0.35) * 4), 0, 3));
  }
}

TEST(ImpactField, StrokesOnlyRepaintFilledCells) {
  GasRaster r;
  r.cols = 10;
  r.rows = 10;
  r.cell = 2;
  r.tones.assign(100, -1);
  for (int c = 0; c < 10; ++c) r.tones[5 * 10 + c] = 1;     // one filled row
  // Cells are 2 wide, so y = 11 falls in row 5 and y = 1 in row 0, while x runs from column 0 to
  // column 9.
  const std::vector<QPointF> across = {{1, 11}, {19, 11}};  // along row 5
  const std::vector<QPointF> over = {{1, 1}, {19, 1}};      // along empty row 0

  auto none = r;
  strokePath(none, over, 4, 3, 0);
  EXPECT_EQ(none.tones, r.tones);
  auto dropped = r;
  // The last argument is the share of cells left out: at 1 nothing is painted even on filled
  // cells, at 0 the whole row is.
  strokePath(dropped, across, 4, 3, 1);
  EXPECT_EQ(dropped.tones, r.tones);
  auto painted = r;
  strokePath(painted, across, 4, 3, 0);
  for (int c = 0; c < 10; ++c) EXPECT_EQ(painted.at(c, 5), 4);
  // Points outside the grid walk on without touching anything.
  auto outside = r;
  strokePath(outside, {{-30, 11}, {50, 11}}, 6, 3, 0);
  for (int c = 0; c < 10; ++c) EXPECT_EQ(outside.at(c, 5), 6);
  // A steep diagonal visits one cell per row.
  auto diag = r;
  // The grid is filled first, since a stroke leaves empty cells alone and the count per row would
  // show nothing.
  for (auto& t : diag.tones) t = 0;
  strokePath(diag, {{1, 1}, {5, 19}}, 2, 3, 0);
  int painted2 = 0;
  for (int row = 0; row < 10; ++row) {
    int inRow = 0;
    for (int c = 0; c < 10; ++c) inRow += diag.at(c, row) == 2;
    EXPECT_EQ(inRow, 1) << row;
    painted2 += inRow;
  }
  EXPECT_EQ(painted2, 10);
}

TEST(ImpactField, TieredBlobsFollowTheShares) {
  const auto blobs = impactBlobs(100, 5, true, 1, 1, 50, 25, 0, 0);
  std::map<GasTier, int> counts;
  for (const auto& b : blobs) ++counts[b.tier];
  // The five shares add up to 100, so no blob is lost to rounding or left without a tier.
  EXPECT_EQ(counts[GasTier::core], 8);
  EXPECT_EQ(counts[GasTier::fold], 22);
  EXPECT_EQ(counts[GasTier::lobe], 36);
  EXPECT_EQ(counts[GasTier::curl], 26);
  EXPECT_EQ(counts[GasTier::hole], 8);
  for (const auto& b : blobs) {
    EXPECT_NEAR(b.cos * b.cos + b.sin * b.sin, 1, 1e-9);
    EXPECT_LE(std::abs(b.x), 50);
  }
  const auto plain = impactBlobs(40, 5, false, 2, 1.5, 50, 25, 0.3, 0.1);
  for (const auto& b : plain) {
    EXPECT_EQ(b.tier, GasTier::lobe);
    // The factor 2 undoes the aspect of 0.5 that the 50 by 25 size gives. The recovered P must
    // then lie between 10 and 30.
    const double p = std::sqrt(b.rx * b.ry * 2);  // rx·ry = P²·aspect
    EXPECT_GE(p, 0.1 * 50 * 2 - 1e-9);
    EXPECT_LE(p, 0.3 * 50 * 2 + 1e-9);
  }
  EXPECT_TRUE(impactBlobs(0, 5, true, 1, 1, 50, 25, 0, 0).empty());
  EXPECT_TRUE(impactBlobs(-3, 5, true, 1, 1, 50, 25, 0, 0).empty());
}

TEST(ImpactField, FlameTongues) {
  auto p = flameParams();
  p.tongueCount = 1;
  p.tongueBlobs = 1;  // taken as two
  // Without lean the root sits exactly on x = 0, and the mild taper keeps the tip large enough to
  // survive, so both blobs can be checked.
  p.tongueLean = 0;
  p.tongueTaper = 0.2;
  const auto blobs = flameBlobs(p);
  std::vector<GasBlob> curls, holes;
  for (const auto& b : blobs) {
    if (b.tier == GasTier::curl) curls.push_back(b);
    if (b.tier == GasTier::hole) holes.push_back(b);
  }
  EXPECT_EQ(holes.size(), 4u);
  ASSERT_EQ(curls.size(), 2u);
  EXPECT_DOUBLE_EQ(curls[0].x, 0);  // the root on the centre line
  EXPECT_DOUBLE_EQ(curls[0].shade, 0);
  EXPECT_DOUBLE_EQ(curls[1].shade, 1);
  EXPECT_LT(curls[1].y, curls[0].y);  // rises
  EXPECT_DOUBLE_EQ(curls[0].ry, 1.5 * curls[0].rx);
  // A taper that shrinks the tip below 0.2 leaves the tip out.
  p.tongueTaper = 2;
  p.tongueBlobs = 5;
  int tips = 0;
  for (const auto& b : flameBlobs(p)) tips += b.tier == GasTier::curl;
  EXPECT_LT(tips, 5);
}

TEST(ImpactField, EvolutionOverLife) {
  const auto blobs = impactBlobs(20, 8, true, 1, 1, 40, 30, 0, 0);
  // At the very start and the very end of life nothing is left to draw, so both ends return an
  // empty list.
  EXPECT_TRUE(evolveBlobs(blobs, 1, 1, 0, 1.0, 0, 0.5, 0.0).empty());
  EXPECT_TRUE(evolveBlobs(blobs, 1, 1, 0, 1.0, 0, 0.5, 1.0).empty());
  const auto mid = evolveBlobs(blobs, 1.2, 1, 30, 1.0, 0, 0.5, 0.5);
  ASSERT_FALSE(mid.empty());
  for (const auto& b : mid) {
    EXPECT_DOUBLE_EQ(b.shade, 0.5);
    // Evolved blobs are matched by id and not by position in the list, since blobs may drop out on
    // the way. The id therefore has to be carried over unchanged.
    const auto& src =
        *std::find_if(blobs.begin(), blobs.end(), [&](const GasBlob& s) { return s.id == b.id; });
    EXPECT_EQ(b.tier, src.tier);
    // A source y of 10 becomes 12 from the spread and then -3, after rising 30 · 0.5.
    EXPECT_NEAR(b.y, src.y * 1.2 - 15, 1e-9);  // rises riseSpeed·t
  }
  // The envelope climbs to 1 at 0.18 of life and then falls to the end. At 0.09 it is half way up,
  // 0.5 to the power 0.45 or about 0.73; at 0.59 it is 0.41 / 0.82 through the fall, which leaves
  // 0.5 for an exponent of 1.
  EXPECT_NEAR(impactEnvelope(0.18, 2), 1, 1e-12);
  EXPECT_NEAR(impactEnvelope(0.09, 2), std::pow(0.5, 0.45), 1e-12);
  EXPECT_NEAR(impactEnvelope(0.59, 1), 0.5, 1e-12);

  const auto flame = flameBlobs(flameParams());
  FlameEvolveParams e;
  e.seconds = 1;
  e.sizeX = 40;
  e.sizeY = 50;
  e.flameRise = 0.5;
  e.birthSpread = 0.5;
  e.flameSway = 0.3;
  // Only the tongue blobs are held to the frame, at the sides and the top; the lower edge is not
  // checked.
  for (const auto& b : evolveFlameBlobs(flame, e, 0.6)) {
    if (b.tier != GasTier::curl) continue;
    EXPECT_GE(b.x - b.rx, -40 - 1e-9);  // clamped inside the frame
    EXPECT_LE(b.x + b.rx, 40 + 1e-9);
    EXPECT_GE(b.y - b.ry, -50 - 1e-9);
  }
  // Folds live only 0.7 of the time.
  for (const auto& b : evolveFlameBlobs(flame, e, 0.71)) EXPECT_EQ(b.tier, GasTier::curl);
}

TEST(ImpactField, ValueNoiseHitsItsKnotsAndStaysInRange) {
  for (std::int64_t x = -40; x <= 40; ++x) {
    const double v = valueNoise(x, 9, 5);
    EXPECT_GE(v, -1);
    EXPECT_LE(v, 1);
  }
  // At a knot the value is that knot's draw; negative x floors toward minus infinity.
  EXPECT_DOUBLE_EQ(valueNoise(18, 9, 5), 2 * impactDraw(2, 5) - 1);
  EXPECT_DOUBLE_EQ(valueNoise(-9, 9, 5), 2 * impactDraw(-1, 5) - 1);
  // -5 / 9 must floor to knot -1. Rounding towards zero would pick knots 0 and 1 and make the
  // noise jump at the origin.
  const double mid = valueNoise(-5, 9, 5);  // between knots -1 and 0
  const double a = 2 * impactDraw(-1, 5) - 1, b = 2 * impactDraw(0, 5) - 1;
  EXPECT_GE(mid, std::min(a, b) - 1e-12);
  EXPECT_LE(mid, std::max(a, b) + 1e-12);
}
