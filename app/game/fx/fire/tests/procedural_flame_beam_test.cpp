// The flame beam's derived values, its body grid and mesh, its mirror, ending and hiding, and
// the edge masks baked from a synthetic floor-fire sheet.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "engine/game.h"
#include "fx/fire/procedural_flame_beam.h"

namespace grivvet::game {
namespace {

constexpr double kBeamStep = 1.0 / 60;

// A beam on a bare game (budget 1): each frame is an update and a draw.
struct BeamRig {
  explicit BeamRig(double dir = 1, std::uint64_t seed = 3) {
    beam = game.addNew<ProceduralFlameBeam>(FireRecolor{}, std::nullopt, 256.0, seed);
    beam->dir = dir;
    beam->originX = 512;
    beam->originY = 300;
    beam->endX = 512 + dir * 400;
    beam->thickness = 90;
    game.tick(0);  // mounts
  }
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      beam->clipTime += kBeamStep;
      game.tick(kBeamStep);
      QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
      QPainter p(&img);
      beam->render(p);
    }
  }
  // Covered cells (texel column, row) of the mesh with their colours.
  std::map<std::pair<int, int>, std::uint32_t> cells() const { return cellsOf(*beam); }
  static std::map<std::pair<int, int>, std::uint32_t> cellsOf(const ProceduralFlameBeam& b) {
    std::map<std::pair<int, int>, std::uint32_t> out;
    const auto& m = b.mesh();
    for (int v = 0; v < m.vertexCount(); v += 6) {
      const float* q = m.positions() + 2 * v;
      for (int x = int(std::lround(q[0])); x < int(std::lround(q[2])); ++x)
        out[{x, int(std::lround(q[1]))}] = m.colours()[v];
    }
    return out;
  }
  Game game;
  ProceduralFlameBeam* beam = nullptr;
};

TEST(ProceduralFlameBeam, ThicknessDrivesGrowthAndTheRetraction) {
  ProceduralFlameBeam b({}, std::nullopt, 256);
  b.originX = 0;
  b.endX = 1000;
  b.thickness = 100;
  b.opacity = 0.5;
  b.update(0);
  EXPECT_EQ(b.endK(), 0);
  EXPECT_DOUBLE_EQ(b.tip(), 1000);
  EXPECT_DOUBLE_EQ(b.halfWidth(), 100 * 0.5 * (0.55 + 0.45 * 0.5));  // opacity narrows it
  b.thickness = 120;
  b.update(0);
  EXPECT_EQ(b.endK(), 0);
  b.thickness = 60;  // the first drop below the peak
  b.update(0);
  EXPECT_DOUBLE_EQ(b.endK(), 0.5);
  EXPECT_DOUBLE_EQ(b.halfWidth(), 60);  // frozen at the peak
  EXPECT_NEAR(b.tip(), (1 - std::pow(0.5, 0.8)) * 1000, 1e-9);
  EXPECT_TRUE(b.visible());
  b.thickness = 1;
  EXPECT_FALSE(b.visible());  // endK above 0.98
  b.thickness = 120;
  b.opacity = 0.02;
  EXPECT_FALSE(b.visible());
}

TEST(ProceduralFlameBeam, TheHeadSwellsInAndTheBodyStartsNarrow) {
  ProceduralFlameBeam b({}, std::nullopt, 256);
  b.thickness = 100;
  b.update(0);
  const double hw = b.halfWidth();
  EXPECT_EQ(b.headRadius(hw), 0);  // clipTime 0
  EXPECT_DOUBLE_EQ(b.profile(0, hw), 0.6 * hw);
  EXPECT_DOUBLE_EQ(b.profile(3 * hw, hw), hw);
  EXPECT_EQ(b.profile(-5, hw), 0);
  b.clipTime = 0.2;
  EXPECT_GT(b.headRadius(hw), 1.19 * hw);
  EXPECT_GT(b.profile(-0.2 * hw, hw), 0);  // the head bulges behind the mouth
}

TEST(ProceduralFlameBeam, FillsAndBuildsAlternateIntoOneMesh) {
  BeamRig rig;
  rig.frame(2);  // a fill and a build
  EXPECT_TRUE(rig.beam->hasBody());
  ASSERT_GT(rig.beam->vertexCount(), 0);
  // The far end, beyond the screen edge, has no rim: its axis cell is a ramp colour.
  const auto cells = rig.cells();
  const int farColumn = 512 + 400;
  auto it = cells.find({farColumn, 300});
  ASSERT_NE(it, cells.end());
  EXPECT_NE(it->second, kFireOutline);
  // The top of the body is rimmed.
  int top = 300;
  while (cells.count({700, top - 1})) --top;
  EXPECT_EQ(cells.at({700, top}), kFireOutline);
  // Later builds mesh the embers over the body.
  const int built = rig.beam->vertexCount();
  rig.frame(20);
  EXPECT_GT(rig.beam->pieceCount() + rig.beam->sparkCount(), 0u);
  EXPECT_GT(rig.beam->blobCount(), 0u);
  EXPECT_NE(rig.beam->vertexCount(), built);
}

TEST(ProceduralFlameBeam, ALeftRunningBeamIsTheMirrorAboutTheMouth) {
  BeamRig right(1), left(-1);
  right.frame(2);
  left.frame(2);
  // Same draws, same bands; the body is meshed leftwards from the mouth.
  for (int r = 0; r < right.beam->gridH(); r += 7)
    for (int c = 0; c < right.beam->gridW(); c += 5)
      ASSERT_EQ(right.beam->bandAt(c, r), left.beam->bandAt(c, r)) << c << "," << r;
  const auto a = right.cells(), b = left.cells();
  int mirrored = 0;
  for (const auto& [cell, colour] : a) {
    auto it = b.find({2 * 512 - cell.first, cell.second});
    mirrored += it != b.end() && it->second == colour;
  }
  EXPECT_GT(mirrored, int(a.size() * 97 / 100));
  right.frame(10);
  left.frame(10);
  EXPECT_GT(right.beam->meanPieceVx(), 0);
  EXPECT_LT(left.beam->meanPieceVx(), 0);
}

// The rim and ramp of every body cell against the plain definition: a 3-4 chamfer distance in
// thirds of a cell from the nearest empty cell, taken row by row down and then back up, where
// the grid's first column, top and bottom rows count as border and its far column does not;
// within five cells the outline, further in the band's colour or fewer ramp steps.
TEST(ProceduralFlameBeam, EveryBodyCellTakesTheColourOfItsChamferDistance) {
  struct Case {
    double dir, clipTime, thickness;
  };
  for (const Case& c : {Case{1, 0.2, 90}, Case{-1, 0.2, 90}, Case{1, 0.05, 140}}) {
    SCOPED_TRACE(::testing::Message() << c.dir << " " << c.clipTime << " " << c.thickness);
    ProceduralFlameBeam b({}, std::nullopt, 256, 5);
    b.dir = c.dir;
    b.originX = 512;
    b.originY = 300;
    b.endX = 512 + c.dir * 400;
    b.thickness = c.thickness;
    b.clipTime = c.clipTime;
    QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    b.update(0);  // the fill; no time passes, so nothing spawns over the body
    b.render(p);
    b.update(0);  // the build
    ASSERT_TRUE(b.hasBody());
    const int W = b.gridW(), H = b.gridH();
    std::vector<int> dist(std::size_t(W * H), 0);
    auto at = [W](int col, int row) { return std::size_t(row * W + col); };
    for (int row = 0; row < H; ++row)
      for (int col = 0; col < W; ++col) {
        if (!b.bandAt(col, row)) continue;
        int d = 3;
        if (col > 0 && row > 0) {
          d = std::min(dist[at(col - 1, row)], dist[at(col, row - 1)]) + 3;
          if (col < W - 1)
            d = std::min({d, dist[at(col - 1, row - 1)] + 4, dist[at(col + 1, row - 1)] + 4});
        }
        dist[at(col, row)] = std::min(d, 255);
      }
    int bodyCells = 0;
    const auto cells = BeamRig::cellsOf(b);
    for (int row = H - 1; row >= 0; --row)
      for (int col = W - 1; col >= 0; --col) {
        const int band = b.bandAt(col, row);
        if (!band) continue;
        ++bodyCells;
        int d = 3;
        if (col > 0 && row < H - 1) {
          d = std::min(dist[at(col, row)], dist[at(col, row + 1)] + 3);
          if (col < W - 1)
            d = std::min({d, dist[at(col + 1, row)] + 3, dist[at(col + 1, row + 1)] + 4,
                          dist[at(col - 1, row + 1)] + 4});
        }
        d = std::min(d, 255);
        dist[at(col, row)] = d;
        const double D = d / 3.0;
        const std::uint32_t expected =
            D <= 5 ? kFireOutline
                   : kFireRamp[std::size_t(std::min(band - 1, int(std::ceil(D - 5)) + 2))];
        const int x = 512 + int(c.dir) * (col - b.gridBack());
        const int y = 300 - b.gridAxis() + row;
        const auto it = cells.find({x, y});
        ASSERT_NE(it, cells.end()) << col << "," << row;
        ASSERT_EQ(it->second, expected) << col << "," << row << " d " << d;
      }
    EXPECT_EQ(int(cells.size()), bodyCells);  // nothing else meshed
  }
}

TEST(ProceduralFlameBeam, HiddenBeamsSpawnNothingAndGrowNoBody) {
  BeamRig rig;
  rig.beam->opacity = 0.01;
  rig.frame(6);
  EXPECT_FALSE(rig.beam->hasBody());
  EXPECT_EQ(rig.beam->pieceCount() + rig.beam->sparkCount() + rig.beam->blobCount() +
                rig.beam->flakeCount(),
            0u);
  EXPECT_TRUE(rig.beam->stamps().empty());
}

QImage sheet(int width, int height) {
  QImage img(width, height, QImage::Format_RGBA8888_Premultiplied);
  img.fill(QColor(0xEE, 0x76, 0x22));
  return img;
}

TEST(FlameBeamEdgeMasks, BakeSizesAndShortSheets) {
  ProceduralFlameBeam::clearEdgeMasksForTests();
  EXPECT_FALSE(ProceduralFlameBeam::bakeEdgeMasksFrom(sheet(1024, 128)));  // the old strip
  EXPECT_FALSE(ProceduralFlameBeam::edgeMasks());
  QImage clear(4240, 1280, QImage::Format_RGBA8888_Premultiplied);
  clear.fill(Qt::transparent);
  EXPECT_FALSE(ProceduralFlameBeam::bakeEdgeMasksFrom(clear));

  ASSERT_TRUE(ProceduralFlameBeam::bakeEdgeMasksFrom(sheet(4240, 1280)));
  const auto* sets = ProceduralFlameBeam::edgeMasks();
  ASSERT_TRUE(sets);
  ASSERT_EQ(sets->size(), 2u);
  EXPECT_EQ((*sets)[0].w, 134);
  EXPECT_EQ((*sets)[0].h, 81);
  EXPECT_EQ((*sets)[1].w, 103);
  EXPECT_EQ((*sets)[1].h, 62);
  EXPECT_EQ((*sets)[0].masks.size(), 20u);
  // Every cell takes the nearest ramp colour: the outline orange is band 2's neighbour.
  EXPECT_EQ((*sets)[0].masks[0][0], 3);
  EXPECT_EQ((*sets)[0].spans[0][0][0], 0);
  EXPECT_EQ((*sets)[0].spans[0][0][1], 80);
  ProceduralFlameBeam::clearEdgeMasksForTests();
}

TEST(FlameBeamEdgeMasks, HalfCoveredCellsFillAndStampsRideTheEdges) {
  // Frame 8 holds the corners of the box; a mask cell is filled when at least half of the pixels
  // it covers are opaque.
  QImage img(4240, 1280, QImage::Format_RGBA8888_Premultiplied);
  img.fill(Qt::transparent);
  const int fy = 320;  // frame 8: row 1, column 0
  img.setPixelColor(0, fy, QColor(0xFD, 0xF2, 0xAC));
  img.setPixelColor(399, fy + 199, QColor(0xFD, 0xF2, 0xAC));
  // Cell (1, 0) at scale 0.52 covers columns 3..7 and rows 0..3: 10 of its 20 pixels opaque.
  for (int x = 3; x < 8; ++x)
    for (int y = 0; y < 2; ++y) img.setPixelColor(x, fy + y, QColor(0xFD, 0xF2, 0xAC));
  ProceduralFlameBeam::clearEdgeMasksForTests();
  ASSERT_TRUE(ProceduralFlameBeam::bakeEdgeMasksFrom(img));
  const auto& set = (*ProceduralFlameBeam::edgeMasks())[0];
  EXPECT_EQ(set.masks[0][1], 9);  // half opaque: filled, in the palest band
  img.setPixelColor(4, fy + 1, Qt::transparent);
  ProceduralFlameBeam::clearEdgeMasksForTests();
  ASSERT_TRUE(ProceduralFlameBeam::bakeEdgeMasksFrom(img));
  EXPECT_EQ((*ProceduralFlameBeam::edgeMasks())[0].masks[0][1], 0);

  BeamRig rig;
  rig.frame();
  ASSERT_FALSE(rig.beam->stamps().empty());
  std::set<int> sides;
  for (const auto& st : rig.beam->stamps()) sides.insert(st.side);
  EXPECT_EQ(sides, (std::set<int>{-1, 1}));
  const double s0 = rig.beam->stamps().front().s;
  rig.frame();
  EXPECT_NEAR(rig.beam->stamps().front().s, s0 + 200 * kBeamStep, 1e-9);
  ProceduralFlameBeam::clearEdgeMasksForTests();
}

}  // namespace
}  // namespace grivvet::game
