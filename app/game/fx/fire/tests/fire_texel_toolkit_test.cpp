#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fx/fire/fire_texel_toolkit.h"

using namespace grivvet::game;

namespace {

float latticeAt(int seed, int row, int col) {
  return fireLattice(seed)[std::size_t(row * 256 + col)];
}

TEST(FireTexelToolkit, LatticeIsTheSeedsHashAndRepeats) {
  // Row 0, column 0 of seed 0 hashes 0 to 0.
  EXPECT_EQ(latticeAt(0, 0, 0), 0.f);
  std::uint32_t h = 1u * 668265263u + 2u * 374761393u + 7u * 144665u;
  h ^= h >> 13;
  h *= 1274126177u;
  h ^= h >> 16;
  EXPECT_FLOAT_EQ(latticeAt(7, 1, 2), float(double(h & 0xFFFF) / 65535.0));
  // Seeds differ and a seed is built once: the same storage answers each time.
  EXPECT_NE(latticeAt(7, 1, 2), latticeAt(8, 1, 2));
  EXPECT_EQ(&fireLattice(31), &fireLattice(31));
}

TEST(FireTexelToolkit, ValueNoiseWrapsEvery256Units) {
  const int seed = 41;
  auto mid = [&](int row, int c0, int c1) {
    return (double(latticeAt(seed, row, c0)) + latticeAt(seed, row, c1)) / 2;
  };
  struct Case {
    double x, y, expected;
  } cases[] = {
      {255.5, 0, mid(0, 255, 0)},
      {-0.5, 0, mid(0, 255, 0)},
      {3, 5, latticeAt(seed, 5, 3)},
      {3 + 256, 5 - 512, latticeAt(seed, 5, 3)},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(fireValueNoise(seed, c.x, c.y), c.expected, 1e-6) << c.x << "," << c.y;
}

TEST(FireTexelToolkit, RowNoiseInterpolatesOddColumns) {
  FireRowNoise row(31);
  row.reset(2.0 / 15, 0.5, 3.25);
  for (int x = 0; x < 12; ++x) {
    const double even = fireValueNoise(31, (x & ~1) * 2.0 / 15 + 0.5, 3.25);
    const double next = fireValueNoise(31, ((x & ~1) + 2) * 2.0 / 15 + 0.5, 3.25);
    EXPECT_NEAR(row.at(x), x % 2 ? (even + next) / 2 : even, 1e-12) << x;
  }
}

// Rows that take their column halves from a table made once give exactly the values of rows that
// work each sample out whole, inside the table's columns and beyond them, and a plain reset
// after a table forgets it.
TEST(FireTexelToolkit, RowNoiseFromColumnTablesMatchesWholeSamples) {
  struct Case {
    double scale, offset;
    int lo, hi;
  } cases[] = {{2.0 / 15, 0, 3, 40}, {2.0 / 27, -7.25, 0, 17}, {1.0 / 6, 301.5, 10, 10}};
  for (const auto& c : cases)
    for (double y : {0.0, 3.4, -12.7}) {
      FireRowNoise whole(51), table(51);
      whole.reset(c.scale, c.offset, y);
      table.useColumns(c.scale, c.offset, c.lo, c.hi);
      table.resetRow(y);
      for (int x = c.lo - 4; x <= c.hi + 5; ++x)
        EXPECT_EQ(table.at(x), whole.at(x)) << c.scale << " " << y << " " << x;
      table.reset(c.scale, c.offset + 1, y);
      whole.reset(c.scale, c.offset + 1, y);
      for (int x = c.lo; x <= c.hi; ++x) EXPECT_EQ(table.at(x), whole.at(x)) << x;
    }
}

// A span's even samples give every texel exactly what at() gives it, on the plain and the AVX2
// path, for spans starting or ending on odd columns, a single texel, and spans the table does not
// cover (a plain reset, or columns before the table's), which fall back to whole samples.
TEST(FireTexelToolkit, RowNoiseSpansGiveTheTexelsOwnSamples) {
  struct Case {
    int tableLo, tableHi, lo, hi;
    bool table;
  } cases[] = {{0, 40, 0, 40, true},   {3, 40, 3, 39, true},   {3, 40, 17, 17, true},
               {10, 90, 11, 12, true}, {10, 90, 12, 90, true}, {10, 40, 2, 30, true},
               {0, 40, 5, 33, false}};
  for (const bool wide : {false, true})
    for (const auto& c : cases)
      for (double y : {0.0, 3.4, -12.7}) {
        setFireSplatAvx2Allowed(wide);
        FireRowNoise spans(31), texels(31);
        for (FireRowNoise* n : {&spans, &texels}) {
          if (c.table) {
            n->useColumns(2.0 / 15, 7.5, c.tableLo, c.tableHi);
            n->resetRow(y);
          } else {
            n->reset(2.0 / 15, 7.5, y);
          }
        }
        const double* e = spans.evenSamples(c.lo, c.hi);
        const int first = c.lo & ~1;
        for (int x = c.lo; x <= c.hi; ++x) {
          const int k = (x - first) / 2;
          const double v = x % 2 ? (e[k] + e[k + 1]) * 0.5 : e[k];
          EXPECT_EQ(v, texels.at(x)) << wide << " " << c.lo << ".." << c.hi << " " << y << " " << x;
        }
        setFireSplatAvx2Allowed(true);
      }
}

// The AVX2 rows add the very sums of the plain ones (no fused rounding), clipped the same way,
// whether a row runs in whole blocks past its span or ends in a masked block at the right side.
TEST(FireTexelToolkit, WideSplatRowsAddTheSameSums) {
  auto fields = [](bool wide) {
    setFireSplatAvx2Allowed(wide);
    FireTexelGrid g(1, 0, 0, 61, 47);
    const double splats[][4] = {{30, 20, 9.3, 0.7},   {2, 3, 14.6, 0.95}, {58, 44, 5.2, 0.12},
                                {31.4, 21.6, 1, 0.4}, {-3, 25, 7.7, 0.5}, {30, 20, 22.25, 0.33}};
    for (const auto& s : splats) g.splat(s[0], s[1], s[2], s[3]);
    // Centres walking up to and past the right side, on rows cut by the bottom and on whole
    // ones, over texels other splats already hold: a row's last block ends before the side, on
    // its last texel or past it.
    for (const double r : {1.6, 2.5, 3.7, 6.1})
      for (int x = 36; x <= 63; ++x) {
        g.splat(x, 45.4, r, 0.2 + 0.01 * x);
        g.splat(x + 0.3, 12, r, 0.9 - 0.01 * x);
      }
    setFireSplatAvx2Allowed(true);
    // And the same rows marked, which the resolve and the clearing read.
    std::vector<std::pair<int, int>> spans;
    for (int y = 0; y < 47; ++y) spans.emplace_back(g.rowLo(y), g.rowHi(y));
    return std::tuple(std::vector<float>(g.weights(), g.weights() + 61 * 47),
                      std::vector<float>(g.heats(), g.heats() + 61 * 47), spans);
  };
  const auto plain = fields(false), wide = fields(true);
  EXPECT_GT(*std::max_element(std::get<0>(plain).begin(), std::get<0>(plain).end()), 1.f);
  EXPECT_EQ(std::get<0>(wide), std::get<0>(plain));
  EXPECT_EQ(std::get<1>(wide), std::get<1>(plain));
  EXPECT_EQ(std::get<2>(wide), std::get<2>(plain));
  // Rows clipped at the grid's sides.
  EXPECT_EQ(std::get<2>(plain)[0].first, 0);
  EXPECT_EQ(std::get<2>(plain)[46].second, 60);
}

TEST(FireTexelToolkit, KernelsAreQuantisedToQuarterTexels) {
  EXPECT_EQ(&fireKernel(0.6), &fireKernel(0.62));
  EXPECT_EQ(fireKernel(0.6).half, 1);  // radius 0.5
  EXPECT_EQ(fireKernel(1).half, 2);
  const FireKernel& k = fireKernel(1);
  EXPECT_FLOAT_EQ(k.weights[2 * 5 + 2], 1.f);  // the centre
  EXPECT_EQ(k.span[0], -1);                    // |i| = 2 lies outside 1.6 whatever j
  EXPECT_EQ(k.span[1], 1);
  EXPECT_EQ(k.span[2], 1);
  // Radii past the indexed ones are kept all the same.
  EXPECT_EQ(&fireKernel(260), &fireKernel(260.1));
  EXPECT_EQ(fireKernel(260).half, 416);
  EXPECT_EQ(fireKernel(255.8).half, 410);  // the last indexed, radius 255.75
}

TEST(FireTexelToolkit, SplatsClipToTheGridButGrowTheWholeBox) {
  FireTexelGrid g(1, 0, 0, 10, 8);
  g.splat(5, 5, 0.59, 1);
  EXPECT_TRUE(g.dirtyEmpty());

  g.splat(0, 0, 1, 0.5);  // on the corner
  EXPECT_EQ(g.minX(), -2);
  EXPECT_EQ(g.minY(), -2);
  EXPECT_EQ(g.maxX(), 2);
  EXPECT_EQ(g.maxY(), 2);
  EXPECT_EQ(g.rowLo(0), 0);
  EXPECT_EQ(g.rowHi(0), 1);
  EXPECT_EQ(g.rowHi(1), 1);
  EXPECT_EQ(g.rowLo(2), 10);  // the kernel's empty edge row marks nothing
  EXPECT_FLOAT_EQ(g.f(0, 0), 1.f);
  EXPECT_FLOAT_EQ(g.ft(0, 0), 0.5f);

  g.clear();
  EXPECT_TRUE(g.dirtyEmpty());
  EXPECT_EQ(g.f(0, 0), 0.f);
  EXPECT_EQ(g.rowHi(0), -1);
}

TEST(FireTexelToolkit, TemperatureBands) {
  EXPECT_EQ(fireTempIndex(1.3, 9), 8);
  EXPECT_EQ(fireTempIndex(-0.2, 9), 0);
  EXPECT_EQ(fireTempIndex(0.5, 9), 4);
  EXPECT_EQ(fireTempColor(0.999), 0xFFFDF2ACu);
}

TEST(FireTexelToolkit, RunsMergeAlongARowAndFlushOnChange) {
  FireTexelGrid g(2, 10, 20, 16, 16);
  g.beginMesh();
  g.pushCell(3, 1, 0xFF000001u);
  g.pushCell(4, 1, 0xFF000001u);
  g.pushCell(2, 1, 0xFF000001u);
  EXPECT_EQ(g.vertexCount(), 0);
  g.pushCell(5, 1, 0xFF000002u);  // another colour
  ASSERT_EQ(g.vertexCount(), 6);
  const float* p = g.positions();
  EXPECT_FLOAT_EQ(p[0], 10 + 2 * 2);  // X0 of column 2
  EXPECT_FLOAT_EQ(p[1], 20 + 1 * 2);  // Y0 of row 1
  EXPECT_FLOAT_EQ(p[8], 10 + 5 * 2);  // X1 after column 4
  EXPECT_FLOAT_EQ(p[9], 20 + 2 * 2);  // Y1
  g.pushCell(6, 2, 0xFF000002u);      // another row
  EXPECT_EQ(g.vertexCount(), 12);
  g.flushRun();
  g.flushRun();  // an empty run emits nothing
  EXPECT_EQ(g.vertexCount(), 18);
}

TEST(FireTexelToolkit, MeshBuffersDoubleAndKeepWhatWasWritten) {
  FireTexelGrid g(1, 0, 0, 2000, 1);
  g.beginMesh();
  for (int i = 0; i < 682; ++i) g.pushCell(2 * i, 0, 0xFF000000u | std::uint32_t(i));
  g.flushRun();
  EXPECT_EQ(g.capacity(), 4096);
  g.pushCell(1999, 0, 0xFFABCDEFu);
  g.flushRun();
  EXPECT_EQ(g.capacity(), 8192);
  EXPECT_EQ(g.colours()[6 * 5], 0xFF000005u);
  EXPECT_FLOAT_EQ(g.positions()[2 * 6 * 5], 10.f);
  EXPECT_EQ(g.colours()[6 * 682], 0xFFABCDEFu);
}

using Mesh = std::pair<std::vector<float>, std::vector<std::uint32_t>>;

// Pushes a band grid given as text rows ('.' empty, digits bands) and answers the pushed colours
// (and, when asked, the mesh as pushed).
std::vector<std::uint32_t> outlined(const std::vector<std::string>& rows, double outline,
                                    std::vector<std::string>* filled = nullptr,
                                    Mesh* mesh = nullptr) {
  const int cols = int(rows[0].size()), n = int(rows.size());
  FireTexelGrid g(1, 0, 0, cols, n);
  g.resetBands(cols, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < cols; ++x)
      if (rows[std::size_t(y)][std::size_t(x)] != '.')
        g.setBand(x, y, rows[std::size_t(y)][std::size_t(x)] - '0');
  g.beginMesh();
  g.pushOutlined(0, 0, cols, n, outline);
  g.flushRun();
  if (mesh)
    *mesh = {std::vector<float>(g.positions(), g.positions() + 2 * g.vertexCount()),
             std::vector<std::uint32_t>(g.colours(), g.colours() + g.vertexCount())};
  std::vector<std::uint32_t> out(std::size_t(cols * n), 0);
  for (int v = 0; v < g.vertexCount(); v += 6) {
    const float* q = g.positions() + 2 * v;
    for (int x = int(q[0]); x < int(q[2]); ++x)
      out[std::size_t(int(q[1]) * cols + x)] = g.colours()[v];
  }
  if (filled) {
    filled->assign(std::size_t(n), std::string(std::size_t(cols), '.'));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < cols; ++x)
        if (g.bandAt(x, y))
          (*filled)[std::size_t(y)][std::size_t(x)] = char('0' + g.bandAt(x, y) - 1);
  }
  return out;
}

TEST(FireTexelToolkit, OutlinedPushingKeepsHotBandsInside) {
  // A 9 x 9 block of band 8: distances grow by one texel per ring inwards.
  std::vector<std::string> block(9, std::string(9, '8'));
  const auto c = outlined(block, 1);
  auto at = [&](int x, int y) { return c[std::size_t(y * 9 + x)]; };
  EXPECT_EQ(at(0, 4), kFireOutline);  // border
  EXPECT_EQ(at(8, 8), kFireOutline);
  EXPECT_EQ(at(1, 4), kFireRamp[3]);  // D = 2: ceil(1) + 2
  EXPECT_EQ(at(2, 4), kFireRamp[4]);
  EXPECT_EQ(at(4, 4), kFireRamp[6]);
  // A cooler band caps the colour.
  std::vector<std::string> cool(9, std::string(9, '2'));
  EXPECT_EQ(outlined(cool, 1)[4 * 9 + 4], kFireRamp[2]);

  // A single cell is all outline.
  EXPECT_EQ(outlined({".....", ".....", "..8..", ".....", "....."}, 1)[2 * 5 + 2], kFireOutline);

  // A pinhole with three filled sides takes its hottest neighbour's band.
  std::vector<std::string> filled;
  outlined({".....", ".262.", ".5.4.", "....."}, 1, &filled);
  EXPECT_EQ(filled[2][2], '6');
}

// The outlined push against its plain rule (pinholes filled in reading order, then the chamfer
// distances to the nearest empty cell forward and backward, cells on the box's edge at one texel)
// on seeded random blobs, thin boxes included, whose cells touch every edge.
TEST(FireTexelToolkit, OutlinedPushingFollowsThePlainRule) {
  auto reference = [](std::vector<std::string> rows, double outline) {
    const int cols = int(rows[0].size()), n = int(rows.size());
    std::vector<std::vector<int>> b(std::size_t(n), std::vector<int>(std::size_t(cols), 0));
    std::vector<int> lo(std::size_t(n), cols), hi(std::size_t(n), -1);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < cols; ++x)
        if (rows[std::size_t(y)][std::size_t(x)] != '.') {
          b[std::size_t(y)][std::size_t(x)] = rows[std::size_t(y)][std::size_t(x)] - '0' + 1;
          lo[std::size_t(y)] = std::min(lo[std::size_t(y)], x);
          hi[std::size_t(y)] = std::max(hi[std::size_t(y)], x);
        }
    auto at = [&](int x, int y) { return b[std::size_t(y)][std::size_t(x)]; };
    for (int y = 1; y < n - 1; ++y)
      for (int x = std::max(lo[std::size_t(y)], 1); x <= std::min(hi[std::size_t(y)], cols - 2);
           ++x) {
        if (at(x, y)) continue;
        int filled = 0, hottest = 0;
        for (int v : {at(x - 1, y), at(x + 1, y), at(x, y - 1), at(x, y + 1)})
          if (v) ++filled, hottest = std::max(hottest, v);
        if (filled >= 3) b[std::size_t(y)][std::size_t(x)] = hottest;
      }
    std::vector<std::vector<int>> d(std::size_t(n), std::vector<int>(std::size_t(cols), 0));
    auto edge = [&](int x, int y) { return x == 0 || y == 0 || x == cols - 1 || y == n - 1; };
    auto dist = [&](int x, int y) { return d[std::size_t(y)][std::size_t(x)]; };
    for (int y = 0; y < n; ++y)
      for (int x = lo[std::size_t(y)]; x <= hi[std::size_t(y)]; ++x)
        if (at(x, y))
          d[std::size_t(y)][std::size_t(x)] =
              x == 0 || y == 0 || x == cols - 1
                  ? 3
                  : std::min({dist(x - 1, y) + 3, dist(x, y - 1) + 3, dist(x - 1, y - 1) + 4,
                              dist(x + 1, y - 1) + 4, 255});
    std::vector<std::uint32_t> out(std::size_t(cols * n), 0);
    for (int y = n - 1; y >= 0; --y)
      for (int x = hi[std::size_t(y)]; x >= lo[std::size_t(y)]; --x) {
        if (!at(x, y)) continue;
        const int v = edge(x, y) ? 3
                                 : std::min({dist(x, y), dist(x + 1, y) + 3, dist(x, y + 1) + 3,
                                             dist(x + 1, y + 1) + 4, dist(x - 1, y + 1) + 4, 255});
        d[std::size_t(y)][std::size_t(x)] = v;
        const double D = v / 3.0;
        out[std::size_t(y * cols + x)] =
            D <= outline
                ? kFireOutline
                : kFireRamp[std::size_t(std::min(at(x, y) - 1, int(std::ceil(D - outline)) + 2))];
      }
    return out;
  };
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // Wide rows run their distances sixteen cells at a time where the processor has AVX2: discs
  // whose cores lie past the 255 cap, solid or with a rare hole whose nearness must carry from
  // one block of cells into the next.
  struct Shape {
    int cols, rows;
    int holes = 9;  // one cell in `holes` punched out (0: none)
  } shapes[] = {{1, 1},   {1, 7},   {9, 1},        {2, 2},         {17, 13},
                {40, 31}, {70, 23}, {190, 180, 0}, {190, 180, 400}};
  for (const bool wide : {false, true})
    for (const auto& shape : shapes)
      for (int trial = 0; trial < 4; ++trial) {
        // A disc of hot bands, cooler and ragged towards its rim, with holes punched in it.
        std::vector<std::string> rows(std::size_t(shape.rows),
                                      std::string(std::size_t(shape.cols), '.'));
        const double cx = (shape.cols - 1) / 2.0, cy = (shape.rows - 1) / 2.0;
        const double r = std::max(cx, cy) + 1;
        for (int y = 0; y < shape.rows; ++y)
          for (int x = 0; x < shape.cols; ++x) {
            const double q = std::hypot(x - cx, y - cy) / r;
            if (q + (next() % 100) / 400.0 > 1 ||
                (shape.holes > 0 && next() % std::uint32_t(shape.holes) == 0))
              continue;
            rows[std::size_t(y)][std::size_t(x)] = char('0' + std::clamp(int(9 * (1 - q)), 0, 8));
          }
        // The last outline lies past the 255 cap: every cell is outline.
        for (const double outline : {5.0, 2.0, 0.5, 90.0}) {
          // Wide rows push whole runs: the same quads in the same order as the plain rows.
          Mesh plain, pushed;
          setFireSplatAvx2Allowed(false);
          outlined(rows, outline, nullptr, &plain);
          setFireSplatAvx2Allowed(wide);
          EXPECT_EQ(outlined(rows, outline, nullptr, &pushed), reference(rows, outline))
              << shape.cols << "x" << shape.rows << " " << trial << " " << outline << " " << wide;
          EXPECT_TRUE(pushed == plain)
              << shape.cols << "x" << shape.rows << " " << trial << " " << outline;
          setFireSplatAvx2Allowed(true);
        }
      }
}

// A reset clears only the spans the last grid wrote: nothing of it may survive into the next
// grid, whatever its shape (within the kept capacity, where no fresh buffer hides a fault):
// neither its bands nor the outline distances, which would cool the next grid's edges.
TEST(FireTexelToolkit, ResetBandsLeavesNothingOfTheLastGrid) {
  FireTexelGrid g(1, 0, 0, 64, 64);
  struct Shape {
    int cols, rows;
  } shapes[] = {{12, 9}, {7, 15}, {20, 4}, {12, 9}, {30, 30}, {16, 12}};
  auto push = [](FireTexelGrid& grid, const Shape& shape) {
    // A block with a pinhole, which the outlined push fills, and a notch in its top edge.
    const int x1 = std::min(shape.cols - 2, 8), y1 = std::min(shape.rows - 2, 6);
    for (int y = 1; y <= y1; ++y)
      for (int x = 1; x <= x1; ++x)
        if ((x != 2 || y != 2) && (x != 4 || y != 1)) grid.setBand(x, y, 5 + (x + y) % 4);
    grid.beginMesh();
    grid.pushOutlined(0, 0, shape.cols, shape.rows, 1);
    grid.flushRun();
    return std::vector<std::uint32_t>(grid.colours(), grid.colours() + grid.vertexCount());
  };
  for (const Shape& shape : shapes) {
    g.resetBands(shape.cols, shape.rows);
    for (int y = 0; y < shape.rows; ++y)
      for (int x = 0; x < shape.cols; ++x)
        ASSERT_EQ(g.bandAt(x, y), 0) << shape.cols << "x" << shape.rows << " " << x << "," << y;
    if (shape.cols == 30) {
      // A full grid leaves large distances everywhere.
      for (int y = 0; y < shape.rows; ++y)
        for (int x = 0; x < shape.cols; ++x) g.setBand(x, y, 8);
      g.beginMesh();
      g.pushOutlined(0, 0, shape.cols, shape.rows, 1);
      g.flushRun();
      continue;
    }
    const auto reused = push(g, shape);
    EXPECT_EQ(g.bandAt(2, 2), 9) << shape.cols << "x" << shape.rows;  // band 8, its hottest side
    FireTexelGrid fresh(1, 0, 0, 64, 64);
    fresh.resetBands(shape.cols, shape.rows);
    EXPECT_EQ(reused, push(fresh, shape)) << shape.cols << "x" << shape.rows;
  }
}

// A grid that goes hands its band and mesh buffers to the next (a blast's outgrow the heap's
// mapping threshold, and fresh ones fault in): the next takes them, grows within them, and shows
// only itself, neither the bands, the distances nor the mesh size the last one left.
TEST(FireTexelToolkit, AGridTakesTheBuffersOfOneThatWentAndShowsOnlyItself) {
  FireTexelGrid::dropKeptBuffers();
  auto block = [](FireTexelGrid& g) {
    // A notched block with a pinhole, pushed outlined.
    g.resetBands(12, 9);
    for (int y = 1; y <= 6; ++y)
      for (int x = 1; x <= 8; ++x)
        if ((x != 2 || y != 2) && (x != 4 || y != 1)) g.setBand(x, y, 5 + (x + y) % 4);
    g.beginMesh();
    g.pushOutlined(0, 0, 12, 9, 1);
    g.flushRun();
    return Mesh(std::vector<float>(g.positions(), g.positions() + 2 * g.vertexCount()),
                std::vector<std::uint32_t>(g.colours(), g.colours() + g.vertexCount()));
  };
  std::optional<Mesh> alone;
  {
    FireTexelGrid fresh(1, 0, 0, 64, 64);
    alone = block(fresh);
  }
  ASSERT_EQ(FireTexelGrid::keptBufferSets(), 1u);
  const float* handed = nullptr;
  {
    // A full box leaves bands and large distances everywhere, and a larger mesh.
    FireTexelGrid last(1, 0, 0, 64, 64);
    EXPECT_EQ(FireTexelGrid::keptBufferSets(), 0u);
    last.resetBands(40, 40);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) last.setBand(x, y, 1 + (x * 7 + y) % 8);
    last.beginMesh();
    last.pushOutlined(0, 0, 40, 40, 1);
    last.flushRun();
    ASSERT_GT(last.capacity(), 4096);
    handed = last.positions();
  }
  FireTexelGrid next(1, 0, 0, 64, 64);
  EXPECT_EQ(next.capacity(), 0);
  const long outgrown = FireTexelGrid::buffersOutgrown();
  EXPECT_EQ(block(next), *alone);
  EXPECT_EQ(next.capacity(), 4096);
  EXPECT_EQ(next.positions(), handed);
  EXPECT_EQ(FireTexelGrid::buffersOutgrown(), outgrown);
}

// The warm-up's sets hold a blast of the sizes given without growing, and no more wait than a
// volley keeps alive at once.
TEST(FireTexelToolkit, WarmedBuffersHoldTheirSizesWithoutGrowing) {
  FireTexelGrid::dropKeptBuffers();
  FireTexelGrid::warmBuffers(300 * 200, 8192);
  EXPECT_EQ(FireTexelGrid::keptBufferSets(), 3u);
  const long outgrown = FireTexelGrid::buffersOutgrown();
  {
    std::vector<std::unique_ptr<FireTexelGrid>> grids;
    for (int i = 0; i < 4; ++i) {
      grids.push_back(std::make_unique<FireTexelGrid>(1, 0, 0, 300, 200));
      FireTexelGrid& g = *grids.back();
      g.resetBands(300, 200);
      g.beginMesh();
      // 8192 vertices: runs of one cell in alternating colours.
      for (int k = 0; k < 8192 / 6; ++k) g.pushCell(k % 300, k / 300, 0xFF000000u | (k & 1));
      g.flushRun();
    }
    // The fourth found none waiting: its bands and both steps of its mesh are fresh.
    EXPECT_EQ(FireTexelGrid::buffersOutgrown() - outgrown, 3);
  }
  EXPECT_EQ(FireTexelGrid::keptBufferSets(), 3u);
}

TEST(FireTexelToolkit, FastAtan2AndEase) {
  struct Case {
    double y, x, expected;
  } cases[] = {{0, 0, 0}, {1, -1, 2.3562}, {-1, 0, -1.5708}, {0.3, 2, std::atan2(0.3, 2)}};
  for (const auto& c : cases) EXPECT_NEAR(fireFastAtan2(c.y, c.x), c.expected, 2e-4);
  EXPECT_DOUBLE_EQ(fireEaseOutBack(0), 0);
  EXPECT_DOUBLE_EQ(fireEaseOutBack(1), 1);
  EXPECT_NEAR(fireEaseOutBack(0.5), 1.05, 1e-12);
  EXPECT_GT(fireEaseOutBack(0.61), 1.06);
}

TEST(FireTexelToolkit, GateAllowsTheBudgetBetweenDraws) {
  FireHeavyGate gate;
  int rebuilt = 0;
  for (int i = 0; i < 3; ++i) rebuilt += gate.tryRun(2);
  EXPECT_EQ(rebuilt, 2);
  gate.drawn();
  EXPECT_TRUE(gate.tryRun(1));
  EXPECT_FALSE(gate.tryRun(1));
}

TEST(FireTexelToolkit, MeshDrawsOneBatchThroughTheRecolour) {
  FireTexelGrid g(2, 0, 0, 8, 8);
  g.beginMesh();
  g.pushCell(0, 0, 0xFFFF0000u);
  g.pushCell(1, 0, 0xFFFF0000u);
  g.pushCell(1, 1, 0xFF00FF00u);
  g.flushRun();
  QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  int calls = 0;
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    g.drawMesh(p, [&](QRgb c) {
      ++calls;
      return (c & 0xFF000000u) | 0x0000FFu;
    });
  }
  EXPECT_EQ(calls, 2);  // once per change of colour, not per vertex
  EXPECT_EQ(img.pixel(3, 1), 0xFF0000FFu);
  EXPECT_EQ(img.pixel(3, 3), 0xFF0000FFu);
  EXPECT_EQ(img.pixel(1, 3), 0u);
  EXPECT_EQ(img.pixel(4, 0), 0u);
}

}  // namespace

// The warm-up's fields serve as many grids of the size given as it was asked for, standing at
// once, and no more than three grids' worth wait.
TEST(FireTexelToolkit, WarmedFieldsServeTheGridsStandingAtOnce) {
  for (const int grids : {1, 3, 4}) {
    SCOPED_TRACE(grids);
    FireTexelGrid::dropKeptFields();
    FireTexelGrid::warmFields(400 * 300, grids);
    const long fresh = FireTexelGrid::fieldsMadeFresh();
    std::vector<std::unique_ptr<FireTexelGrid>> standing;
    for (int i = 0; i < 4; ++i)
      standing.push_back(std::make_unique<FireTexelGrid>(1, 0, 0, 400, 300));
    EXPECT_EQ(FireTexelGrid::fieldsMadeFresh() - fresh, 2 * (4 - std::min(grids, 3)));
  }
  FireTexelGrid::dropKeptFields();
}
