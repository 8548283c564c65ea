/*
 * Checks how blobs become a grid of tones from 0, the lightest, to 7, with -1 for an empty cell.
 * The blobs are splatted into a density field, which is blurred, cut at a threshold with a dither,
 * painted with tones and rid of small islands. Small tests pin single stages with hand-worked
 * numbers. Two plain reference versions, a cell by cell flood and a full painter, must agree with
 * the fast code exactly, so a change to the rasteriser's formulas has to be made in plainRaster
 * too.
 */
#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/gas/gas_cloud_field.h"
#include "fx/timeline/floor_burst.h"

using namespace grivvet::game;

namespace {

// r is the vertical radius, and an rx of 0 or less makes the blob a circle.
GasBlob blob(std::int64_t id, double x, double y, double r, GasTier tier = GasTier::lobe,
             double rx = 0) {
  GasBlob b;
  b.id = id;
  b.x = x;
  b.y = y;
  b.rx = rx > 0 ? rx : r;
  b.ry = r;
  b.tier = tier;
  return b;
}

// A lumpy cloud of overlapping blobs of every tier.
std::vector<GasBlob> cloud() {
  std::vector<GasBlob> out;
  // Turning 2.4 radians per blob scatters the centres, and the different moduli keep radius, tier
  // and shade out of step with each other. Holes are in the mix, as the tier runs through every
  // value.
  for (int i = 0; i < 24; ++i) {
    const double a = i * 2.4;
    const auto tier = GasTier(i % kGasTierCount);
    auto b = blob(100 + i, std::cos(a) * (i % 7) * 6, std::sin(a) * (i % 5) * 5, 14 + i % 4 * 3,
                  tier, 18 + i % 3 * 4);
    b.cos = std::cos(a * 0.3);
    b.sin = std::sin(a * 0.3);
    b.shade = (i % 10) / 10.0;
    out.push_back(b);
  }
  return out;
}

// The density the fill test reads: the splat blurred once.
std::vector<float> densityOf(const std::vector<GasBlob>& blobs, const GasRaster& r) {
  // Takes the raster's own size, cell and origin, so that index i means the same cell in both
  // grids.
  std::vector<float> d(std::size_t(r.cols) * r.rows, 0.f);
  for (const auto& b : blobs) splatGasBlob(d, r.cols, r.rows, r.cell, r.originX, r.originY, b);
  return blurBox3(d, r.cols, r.rows);
}

int filled(const GasRaster& r) {
  int n = 0;
  for (auto t : r.tones) n += t >= 0;
  return n;
}

}  // namespace

TEST(GasRaster, GridSizeAndEmptyInputs) {
  // Holes only take density away, so a list of nothing but holes fills no cell, yet the grid keeps
  // its full size.
  for (const auto& blobs :
       {std::vector<GasBlob>{},
        std::vector<GasBlob>{blob(1, 0, 0, 30, GasTier::hole), blob(2, 5, 5, 20, GasTier::hole)}}) {
    const auto r = rasterizeGas(blobs, 3, 99, 4, 40, 25);
    EXPECT_EQ(r.cols, 22);  // ceil(80 / 4) + 2
    EXPECT_EQ(r.rows, 15);  // ceil(50 / 4) + 2
    // The origin sits on a multiple of the cell: -40 is -10 x 4, while -25 is moved out to -7 x 4
    // = -28.
    EXPECT_DOUBLE_EQ(r.originX, -40);
    EXPECT_DOUBLE_EQ(r.originY, -28);
    ASSERT_EQ(r.tones.size(), std::size_t(22 * 15));
    EXPECT_EQ(filled(r), 0);
  }
}

TEST(GasRaster, SameInputsGiveIdenticalGridsAndStepsMoveOnlyTheDitherBand) {
  const auto blobs = cloud();
  const auto a = rasterizeGas(blobs, 4, 1234, 3, 50, 40, 0.3);
  const auto b = rasterizeGas(blobs, 4, 1234, 3, 50, 40, 0.3);
  EXPECT_EQ(a.tones, b.tones);
  ASSERT_GT(filled(a), 50);

  const auto density = densityOf(blobs, a);
  int moved = 0, movedOutsideBand = 0;
  // Only the step changes, so the density is the same throughout and a difference in fill starts
  // from the dither.
  for (int step = 5; step < 12; ++step) {
    const auto c = rasterizeGas(blobs, step, 1234, 3, 50, 40, 0.3);
    for (std::size_t i = 0; i < a.tones.size(); ++i) {
      const float v = density[i];
      if (v <= 0.36f) {
        EXPECT_EQ(c.tones[i], -1) << i;
      }
      if ((a.tones[i] >= 0) == (c.tones[i] >= 0)) continue;
      // Dithered cells move; a solid cell only when the dither cut its island below the scrap
      // size.
      if (v < 0.52f) {
        ++moved;
      } else {
        ++movedOutsideBand;
      }
    }
  }
  EXPECT_LT(movedOutsideBand, moved);
  EXPECT_GT(moved, 0);
}

TEST(GasRaster, ListOrderDoesNotMatterWithinATier) {
  // Painting sorts by tier, then by y: the blob further down paints last.
  const std::vector<GasBlob> down = {blob(1, 0, -6, 16), blob(2, 4, 8, 16)};
  // The two blobs overlap, so a changed paint order would show. Their y values differ; with equal
  // y the list order would decide.
  const std::vector<GasBlob> up = {down[1], down[0]};
  EXPECT_EQ(rasterizeGas(down, 0, 5, 2, 30, 30).tones, rasterizeGas(up, 0, 5, 2, 30, 30).tones);
}

TEST(GasRaster, CellsReachedOnlyByTheBlurTakeTheDarkestTone) {
  // Stacked copies push the blurred density above the threshold just outside the ellipse.
  std::vector<GasBlob> blobs(6, blob(7, 0, 0, 10));
  const auto r = rasterizeGas(blobs, 0, 1, 4, 24, 24);
  int outside = 0;
  for (int row = 0; row < r.rows; ++row)
    for (int col = 0; col < r.cols; ++col) {
      const double x = r.originX + (col + 0.5) * r.cell, y = r.originY + (row + 0.5) * r.cell;
      // Inside radius 10 the blobs paint tones of their own. Beyond it no blob paints, so a filled
      // cell there shows the fallback, 7.
      if (x * x + y * y < 100 || r.at(col, row) < 0) continue;
      ++outside;
      EXPECT_EQ(r.at(col, row), 7);
    }
  EXPECT_GT(outside, 0);
}

TEST(GasRaster, ScrapsBelowTheMinimumAreDropped) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> cells;
    int minSize;
    bool kept;
  };
  auto line = [](int n, int row, int col0 = 0) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < n; ++i) out.push_back({col0 + i, row});
    return out;
  };
  // Neither run of 6 reaches the minimum of 12 alone, so the case passes only when diagonal
  // neighbours join.
  auto corner = line(6, 0);
  for (auto c : line(6, 1, 6)) corner.push_back(c);  // (5,0) touches (6,1) at a corner only
  const Case cases[] = {
      {"11 cells go", line(11, 2), 12, false},
      {"12 cells stay", line(12, 2), 12, true},
      {"corner-joined islands count as one", corner, 12, true},
      {"lone cell, min 2", {{3, 3}}, 2, false},
      {"lone cell, min 1", {{3, 3}}, 1, true},
  };
  for (const auto& c : cases) {
    const int cols = 16, rows = 6;
    std::vector<std::int8_t> tones(cols * rows, -1);
    for (auto [x, y] : c.cells) tones[y * cols + x] = 3;
    dropFieldScraps(tones, cols, rows, c.minSize);
    for (auto [x, y] : c.cells) EXPECT_EQ(tones[y * cols + x], c.kept ? 3 : -1) << c.name;
  }
}

// The plain rule: flood each 8-connected island cell by cell and empty it when it is small.
void dropScrapsPlain(std::vector<std::int8_t>& tones, int cols, int rows, int minSize) {
  std::vector<char> seen(tones.size(), 0);
  for (int start = 0; start < cols * rows; ++start) {
    if (tones[start] == -1 || seen[start]) continue;
    std::vector<int> island, stack = {start};
    seen[start] = 1;
    // An island is gathered whole before it is emptied, as its size is not known sooner. Cells are
    // marked when pushed, so none is stacked twice.
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      island.push_back(i);
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
          // Column and row are checked apart: index arithmetic alone would make the first cell of
          // the next row a neighbour of this row's last.
          const int c = i % cols + dc, r = i / cols + dr;
          if (c < 0 || r < 0 || c >= cols || r >= rows || tones[r * cols + c] == -1 ||
              seen[r * cols + c])
            continue;
          seen[r * cols + c] = 1;
          stack.push_back(r * cols + c);
        }
    }
    if (int(island.size()) < minSize)
      for (int i : island) tones[i] = -1;
  }
}

TEST(GasRaster, ScrapsMatchTheCellByCellFloodOnRandomFields) {
  // Sparse to dense fills make islands of every size, U shapes that join low down, diagonal
  // chains and runs touching the grid's edges.
  for (int density : {15, 35, 55, 75})
    for (int seed = 1; seed <= 25; ++seed) {
      // Widths run from 7 to 29 and heights from 3 to 19; with four densities that makes 100
      // fields.
      const int cols = 7 + seed % 23, rows = 3 + seed % 17;
      // A density of 15 fills about 15 % of the cells. Filled cells carry i % 8, so a kept island
      // must keep its tones as well as its shape.
      std::vector<std::int8_t> tones(std::size_t(cols * rows));
      for (int i = 0; i < cols * rows; ++i)
        tones[std::size_t(i)] =
            grivvet::fx::floorBurstHash(i, seed * 1000 + density) * 100 < density
                ? std::int8_t(i % 8)
                : std::int8_t(-1);
      auto expected = tones;
      dropScrapsPlain(expected, cols, rows, 12);
      dropFieldScraps(tones, cols, rows, 12);
      EXPECT_EQ(tones, expected) << "density " << density << " seed " << seed;
    }
}

TEST(GasRaster, BlurAndFieldLookups) {
  // The weights are 1, 2, 1 over 4, across and then down: the centre keeps 2/4 x 2/4 = 0.25, a
  // side cell gets 2/4 x 1/4 = 0.125 and a corner 1/16.
  const std::vector<float> grid = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  const auto out = blurBox3(grid, 3, 3);
  EXPECT_FLOAT_EQ(out[4], 0.25f);
  EXPECT_FLOAT_EQ(out[1], 0.125f);
  EXPECT_FLOAT_EQ(out[0], 0.0625f);
  EXPECT_FLOAT_EQ(grid[4], 1.f);  // input untouched
  // Zero outside: a full grid loses weight at its border.
  const auto edge = blurBox3(std::vector<float>(9, 1.f), 3, 3);
  EXPECT_FLOAT_EQ(edge[4], 1.f);
  // A corner has one neighbour missing each way, which leaves 3/4 x 3/4 = 0.5625.
  EXPECT_FLOAT_EQ(edge[0], 0.5625f);
  EXPECT_FLOAT_EQ(fieldValueAt(out, 3, 3, 1, 1), 0.25f);
  for (auto [c, r] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 3}})
    EXPECT_EQ(fieldValueAt(out, 3, 3, c, r), 0.f);
}

TEST(GasRaster, BlurMatchesTheCellFormulaBitForBitOnEveryShape) {
  // Edges, corners and interiors take different loops; each must give the per-cell formula's
  // float exactly (a cloud's tones sit on thresholds of this field).
  for (auto [cols, rows] : {std::pair{1, 1}, {1, 6}, {6, 1}, {2, 2}, {3, 7}, {17, 9}}) {
    // Uneven values of both signs make a different order of adding likely to round differently,
    // and so to show.
    std::vector<float> grid(std::size_t(cols) * rows);
    for (std::size_t i = 0; i < grid.size(); ++i)
      grid[i] = float(std::sin(double(i) * 12.9898) * 43758.5453 - 12.0) / 7.f;
    auto at = [&](const std::vector<float>& g, int c, int r) {
      return c < 0 || r < 0 || c >= cols || r >= rows ? 0.f : g[std::size_t(r) * cols + c];
    };
    // Across first, then down over the stored floats. Rounding happens in each pass, so the order
    // of the passes is part of the expected result.
    std::vector<float> across(grid.size()), want(grid.size());
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        across[std::size_t(r) * cols + c] =
            (at(grid, c - 1, r) + 2 * at(grid, c, r) + at(grid, c + 1, r)) / 4;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        want[std::size_t(r) * cols + c] =
            (at(across, c, r - 1) + 2 * at(across, c, r) + at(across, c, r + 1)) / 4;
    const auto got = blurBox3(grid, cols, rows);
    for (std::size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(got[i], want[i]) << cols << "x" << rows << " cell " << i;
  }
}

TEST(GasRaster, TonesKeepTheGlowHueAndStepDownInLightness) {
  const std::uint32_t glow = QColor::fromHslF(0.33f, 0.9f, 0.5f).rgba();
  const auto tones = gasTones(glow);
  // At step 7 the lightness is 0.76 - 7 x 0.065 = 0.305 and the saturation 0.288 x (1 - 0.245) =
  // 0.217.
  const double light[8] = {0.76, 0.695, 0.63, 0.565, 0.5, 0.435, 0.37, 0.305};
  for (int i = 0; i < 8; ++i) {
    const QColor c = QColor::fromRgba(tones[i]);
    EXPECT_EQ(c.alpha(), 255);
    EXPECT_NEAR(c.hslHueF(), 0.33, 0.01) << i;
    EXPECT_NEAR(c.lightnessF(), light[i], 0.01) << i;
    EXPECT_NEAR(c.hslSaturationF(), 0.288 * (1 - 0.035 * i), 0.01) << i;  // 0.9 x 0.32
  }
  // lightScale pulls toward the darkest tone; saturation has a floor of 0.14.
  const auto dim = gasTones(QColor::fromHslF(0.6f, 0.1f, 0.5f).rgba(), 0, 1);
  EXPECT_NEAR(QColor::fromRgba(dim[0]).lightnessF(), 0.305, 0.01);
  EXPECT_NEAR(QColor::fromRgba(dim[0]).hslSaturationF(), 0.14, 0.01);
}

namespace {

// The splat and the painting written plainly (every blob in order, every cell of the grid); the
// rasteriser skips and batches work, never changes a cell.
GasRaster plainRaster(const std::vector<GasBlob>& blobs, int step, std::int64_t seed, double cell,
                      double halfWidth, double halfHeight, double flowPhase) {
  // An empty list yields the size and origin with every cell at -1. The geometry thus comes from
  // the rasteriser itself and is checked by GridSizeAndEmptyInputs, not here.
  GasRaster out = rasterizeGas({}, step, seed, cell, halfWidth, halfHeight, flowPhase);
  const int cols = out.cols, rows = out.rows;
  const std::size_t n = out.tones.size();
  auto u = [](std::int64_t key, std::int64_t salt) {
    return grivvet::fx::floorBurstHash(key, salt);
  };
  std::vector<float> splat(n, 0.f);
  for (const auto& b : blobs)
    for (int r = 0; r < rows && b.rx > 0 && b.ry > 0; ++r)
      for (int c = 0; c < cols; ++c) {
        // The cell centre is turned into the blob's own axes; q is 1 in the middle and 0 on the
        // rim. Half way out along an axis q is 0.75, so the cell gains 0.5625, or loses as much to
        // a hole.
        const double dx = out.originX + (c + 0.5) * cell - b.x;
        const double dy = out.originY + (r + 0.5) * cell - b.y;
        const double along = dx * b.cos + dy * b.sin;
        const double across = -dx * b.sin + dy * b.cos;
        const double q = 1 - along * along / (b.rx * b.rx) - across * across / (b.ry * b.ry);
        if (q > 0)
          splat[std::size_t(r) * cols + c] += float(b.tier == GasTier::hole ? -q * q : q * q);
      }
  // Comparing the splat by itself tells a fault there from one in the painting. Both sums add
  // floats in list order, which exact equality depends on.
  std::vector<float> fast(n, 0.f);
  for (const auto& b : blobs) splatGasBlob(fast, cols, rows, cell, out.originX, out.originY, b);
  EXPECT_EQ(fast, splat);
  const std::vector<float> density = blurBox3(splat, cols, rows);
  // Six more blurs leave the broad shape that the shading reads; the fill test further down stays
  // on the density blurred once.
  std::vector<float> smooth = density;
  for (int pass = 0; pass < 6; ++pass) smooth = blurBox3(smooth, cols, rows);
  auto s = [&](int c, int r) { return double(fieldValueAt(smooth, cols, rows, c, r)); };
  double slopeSum = 0;
  int slopeCount = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      if (density[std::size_t(r) * cols + c] <= 0.36f) continue;
      const double gx = s(c + 1, r) - s(c - 1, r), gy = s(c, r + 1) - s(c, r - 1);
      slopeSum += std::sqrt(gx * gx + gy * gy);
      ++slopeCount;
    }
  // A slope of 1.2 times the mean over the filled cells counts as full lift. The two max calls
  // keep a field with no filled cells, or a flat one, from dividing by 0.
  const double norm = 1.2 * std::max(slopeSum / std::max(slopeCount, 1), 0.000001);
  std::vector<int> order;
  for (int i = 0; i < int(blobs.size()); ++i)
    if (blobs[i].tier != GasTier::hole) order.push_back(i);
  // Stable, so blobs equal in tier and y keep their list order, and the later one paints over the
  // earlier.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (blobs[a].tier != blobs[b].tier) return int(blobs[a].tier) < int(blobs[b].tier);
    return blobs[a].y < blobs[b].y;
  });
  std::vector<int> body(n, -1), fringe(n, -1);
  std::vector<double> depth(n, 1e9);
  for (int index : order) {
    const GasBlob& b = blobs[index];
    // A centre may lie outside the grid, so its cell is clamped before the slope is read there.
    const int bc = std::clamp(int(std::floor((b.x - out.originX) / cell)), 0, cols - 1);
    const int br = std::clamp(int(std::floor((b.y - out.originY) / cell)), 0, rows - 1);
    const double gx = s(bc + 1, br) - s(bc - 1, br), gy = s(bc, br + 1) - s(bc, br - 1);
    const double mag = std::sqrt(gx * gx + gy * gy);
    // Density that grows downwards puts the blob on the cloud's upper side: gy is positive and the
    // lift brightens it. A nearly flat spot has no usable direction and gets 0.
    const double lift = mag > 0.000000001 ? (gy / mag) * std::clamp(mag / norm, 0.0, 1.0) : 0.0;
    const double wave = std::sin(2 * std::numbers::pi *
                                 ((std::sin(2.2 * b.x / halfWidth) * 0.2 * halfHeight + b.y) /
                                      std::max(0.85 * halfHeight, 0.000001) +
                                  flowPhase));
    const double light = 0.5 + 0.36 * lift - 0.26 * b.y / halfHeight +
                         0.26 * (0.68 * wave + 0.64 * (b.shade - 0.5)) + 0.05 * (u(b.id, 23) - 0.5);
    // Light 0.5 gives tone 4. The result may leave 0 to 7 and is clamped only after the rim shift:
    // an 8 becomes 7 at the top rim, where clamping first would make it 6.
    const int tone = int(std::floor((1 - light) * 8));
    const double p3 = 6.283 * u(b.id, 31), p5 = 6.283 * u(b.id, 37);
    if (!(b.rx > 0) || !(b.ry > 0)) continue;
    const double reach = std::max(b.rx, b.ry);
    const int c0 = std::max(0, int(std::floor((b.x - reach - out.originX) / cell)));
    const int c1 = std::min(cols - 1, int(std::ceil((b.x + reach - out.originX) / cell)));
    const int r0 = std::max(0, int(std::floor((b.y - reach - out.originY) / cell)));
    const int r1 = std::min(rows - 1, int(std::ceil((b.y + reach - out.originY) / cell)));
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        const double dx = out.originX + (c + 0.5) * cell - b.x;
        const double dy = out.originY + (r + 0.5) * cell - b.y;
        const double along = dx * b.cos + dy * b.sin;
        const double across = -dx * b.sin + dy * b.cos;
        const double uu = along * along / (b.rx * b.rx) + across * across / (b.ry * b.ry);
        if (uu >= 1) continue;
        const double rel = dy / std::max(reach, 0.000001);
        const int cellTone = std::clamp(tone + (rel < -0.62 ? -1 : rel > 0.72 ? 1 : 0), 0, 7);
        const double theta = std::atan2(dy, dx);
        // The wavy edge stays between 0.648 and 1.352. Where it dips below 1, the cells between it
        // and the ellipse go to the fringe instead of the body.
        const double edge = 1 + 0.22 * std::sin(3 * theta + p3) + 0.132 * std::sin(5 * theta + p5);
        const std::size_t i = std::size_t(r) * cols + c;
        // In the body a later blob overwrites an earlier one. The fringe ignores paint order and
        // goes to the blob with the smallest uu, the first one on a tie.
        if (uu <= edge * edge) {
          body[i] = cellTone;
        } else if (uu < depth[i]) {
          depth[i] = uu;
          fringe[i] = cellTone;
        }
      }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double v = density[i];
    if (v <= 0.36) continue;
    const int c = int(i % std::size_t(cols)), r = int(i / std::size_t(cols));
    // Unsigned sums wrap with a defined result, where signed overflow has none. Seed 4321 and cell
    // (1, 1) give 4321 + 7919 + 104729 = 116969.
    const std::int64_t key = std::int64_t(
        std::uint32_t(std::uint32_t(seed) + std::uint32_t(c) * 7919u + std::uint32_t(r) * 104729u));
    // A density of 0.44 passes with a chance of 0.08 / 0.16 = 0.5. The step is the salt, so each
    // step draws the cell anew.
    if (v < 0.52 && !(u(key, step) < (v - 0.36) / 0.16)) continue;
    out.tones[i] = std::int8_t(body[i] >= 0 ? body[i] : fringe[i] >= 0 ? fringe[i] : 7);
  }
  // This comes last, because islands are known only once the dither has settled every cell.
  dropFieldScraps(out.tones, cols, rows, 12);
  return out;
}

}  // namespace

TEST(GasRaster, MatchesThePlainPaintingOfEveryBlobOnLiveClouds) {
  // Real puff sets through a cloud's life, plus the hand-made cloud with holes and stacked ties.
  GasCloudField field;
  field.seed = 77;
  field.halfWidth = 145;
  field.halfHeight = 113;
  GasCloudSim sim = field.start();
  std::vector<std::vector<GasBlob>> sets = {cloud(), std::vector<GasBlob>(5, blob(3, 2, 1, 12))};
  // Takes nine states, from step 1 to step 57 at 3.8 s. Time only moves forwards, so one sim
  // serves them all.
  for (int step = 1; step <= 60; step += 7) {
    sim.advanceTo(step / 15.0, 1.0 / 15);
    sets.push_back(sim.blobs());
  }
  int step = 0;
  for (const auto& blobs : sets) {
    ++step;
    for (double cell : {3.0, 4.0}) {
      // cloud() has 24 blobs and the stack 5, so both get the small box; sets of more than 30 use
      // the half sizes of the live field.
      const double hw = blobs.size() > 30 ? 145 : 50, hh = blobs.size() > 30 ? 113 : 40;
      const auto fast = rasterizeGas(blobs, step, 4321, cell, hw, hh, 0.1 * step);
      EXPECT_EQ(fast.tones, plainRaster(blobs, step, 4321, cell, hw, hh, 0.1 * step).tones)
          << "set " << step << " cell " << cell;
    }
  }
}
