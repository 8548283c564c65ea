#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"
#include "fx/impacts/impact_burst.h"
#include "fx/impacts/piece_particles.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

// A grey sheet of w × h bytes, all empty.
struct Sheet {
  int w, h;
  std::vector<std::uint8_t> px;
  Sheet(int width, int height) : w(width), h(height), px(std::size_t(width) * height, 0) {}
  void set(int x, int y, std::uint8_t v) { px[std::size_t(y) * w + x] = v; }
};

template <class T>
T finish(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

}  // namespace

TEST(PieceSheet, GreyLevelsMapToTheNearestTone) {
  const struct {
    int red, tone;
  } cases[] = {{0, -1},  {255, 0}, {228, 0}, {227, 1}, {200, 1}, {173, 1},
               {172, 2}, {145, 2}, {118, 2}, {117, 3}, {90, 3},  {1, 3}};
  for (const auto& c : cases) EXPECT_EQ(pieceTone(std::uint8_t(c.red)), c.tone) << c.red;
}

TEST(PieceSheet, CellsAreCroppedAndRowsStopAtTheirFirstEmptyCell) {
  Sheet s(8 * 3 + 5, 10 * 3);  // the partial column at the right is ignored
  // Row 0: two frames, then a gap, then a stray cell that must not count.
  s.set(2, 3, 255);
  s.set(3, 3, 90);
  s.set(2, 4, 200);
  s.set(8 + 7, 5, 145);  // only in the cell's last column: one texel wide
  s.set(8 + 7, 6, 145);
  s.set(24 + 1, 1, 255);  // in the partial column
  // Row 1: first cell empty, second holds pixels: no piece.
  s.set(8 + 4, 10 + 4, 255);
  // Row 2: only red 1 pixels.
  s.set(1, 21, 1);
  s.set(4, 23, 1);
  const auto set = readAnimPieceSheet(s.px, s.w, 10, 8);
  ASSERT_TRUE(set);
  ASSERT_EQ(set->pieces.size(), 2u);
  const auto& first = set->pieces[0];
  ASSERT_EQ(first.frames.size(), 2u);
  EXPECT_EQ(first.frames[0].w, 2);
  EXPECT_EQ(first.frames[0].h, 2);
  EXPECT_EQ(first.frames[0].tones, (std::vector<std::int8_t>{0, 3, 1, -1}));
  EXPECT_EQ(first.frames[1].w, 1);
  EXPECT_EQ(first.frames[1].h, 2);
  EXPECT_EQ(first.maxW, 2);
  const auto& dim = set->pieces[1].frames.at(0);
  EXPECT_EQ(dim.w, 4);
  EXPECT_EQ(dim.h, 3);
  EXPECT_EQ(dim.at(0, 0), 3);
  EXPECT_EQ(dim.at(3, 2), 3);
  EXPECT_EQ(dim.at(1, 1), -1);
  EXPECT_DOUBLE_EQ(dim.reach(), 2);
}

TEST(PieceSheet, DegenerateSizesGiveNoSet) {
  Sheet s(16, 10);
  s.set(1, 1, 255);
  EXPECT_FALSE(readAnimPieceSheet(s.px, 0, 10, 8));
  EXPECT_FALSE(readAnimPieceSheet(s.px, 16, 0, 8));
  EXPECT_FALSE(readAnimPieceSheet(s.px, 16, 10, 0));
  EXPECT_FALSE(readAnimPieceSheet({}, 0, 10, 8));
  // Narrower than one cell: a set without pieces.
  const auto narrow = readAnimPieceSheet(std::vector<std::uint8_t>(7 * 10, 255), 7, 10, 8);
  ASSERT_TRUE(narrow);
  EXPECT_TRUE(narrow->empty());
}

TEST(PieceSheet, FrameAtClampsTheProgress) {
  AnimPiece piece;
  for (int i = 0; i < 4; ++i)
    piece.frames.push_back(PieceMask{i + 1, 1, std::vector<std::int8_t>(i + 1, 0)});
  const struct {
    double p;
    int w;
  } cases[] = {{-0.5, 1}, {0, 1}, {0.24, 1}, {0.25, 2}, {0.99, 4}, {1.0, 4}, {7, 4}};
  for (const auto& c : cases) EXPECT_EQ(piece.frameAt(c.p).w, c.w) << c.p;
  AnimPiece one;
  one.frames.push_back(PieceMask{3, 1, std::vector<std::int8_t>(3, 0)});
  EXPECT_EQ(one.frameAt(0.9).w, 3);
}

TEST(PieceSheet, LoadersFillTheirTablesOnce) {
  clearPieceSets();
  QTemporaryDir dir;
  AssetBundle bundle({dir.path()});
  ImageCache cache(bundle);
  QImage fire(16, 10, QImage::Format_RGBA8888);
  fire.fill(Qt::transparent);
  fire.setPixelColor(2, 2, QColor(200, 40, 90));  // only the red byte counts
  cache.put(QStringLiteral("fx/pieces_fire.png"), fire);
  QImage puff(10, 8, QImage::Format_RGBA8888);
  puff.fill(QColor(145, 145, 145));
  cache.put(QStringLiteral("fx/pieces_poison_puff.png"), puff);

  EXPECT_FALSE(pieceSetFor(QStringLiteral("fire")));
  finish(loadPieceSets(cache));
  finish(loadGasPuffPieceSet(cache));
  const auto set = pieceSetFor(QStringLiteral("fire"));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->pieces.at(0).frames.at(0).tones, std::vector<std::int8_t>{1});
  EXPECT_FALSE(pieceSetFor(QStringLiteral("nature")));  // no sheet: no swarm
  ASSERT_TRUE(gasPuffPieceSet());
  EXPECT_EQ(gasPuffPieceSet()->pieces.at(0).frames.at(0).w, 10);

  // A second call reads nothing: a changed sheet is not picked up.
  cache.put(QStringLiteral("fx/pieces_nature.png"), fire);
  finish(loadPieceSets(cache));
  EXPECT_FALSE(pieceSetFor(QStringLiteral("nature")));
  clearPieceSets();
}
