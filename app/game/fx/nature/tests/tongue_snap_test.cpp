// The tongue snap: its art measures on small fixture images, the piece choice and timing, the
// whole-pixel joints, mirroring and the hit call.
#include <gtest/gtest.h>

#include <QPainter>

#include "engine/image_cache.h"
#include "fx/nature/tongue_snap_fx.h"
#include "fx/tests/fx_test_support.h"

namespace grivvet::game {
namespace {

using fxtest::FakeFighter;

// Pieces of 4 x 6 px: strip s draws its tongue over rows 2..3 (centre 3.0), except piece 5 of
// every strip, which steps down a row at its right edge (drift +1). Piece 0 starts at column 1.
// Tip cells of 4 x 6 with the root over rows 1..2 (centre 2.0).
QImage bodyFixture() {
  QImage img(18 * 4, 6 * 6, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  for (int s = 0; s < 6; ++s)
    for (int k = 0; k < 18; ++k)
      for (int x = 0; x < 4; ++x) {
        if (k == 0 && x == 0) continue;
        const int down = (k == 5 && x == 3) ? 1 : 0;
        for (int y = 2; y <= 3; ++y) img.setPixel(k * 4 + x, s * 6 + y + down, 0xFFFF4080u);
      }
  return img;
}

QImage tipFixture() {
  QImage img(8 * 4, 6, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  for (int j = 0; j < 8; ++j)
    for (int x = 0; x < 4; ++x)
      for (int y = 1; y <= 2; ++y) img.setPixel(j * 4 + x, y, 0xFFFF4080u);
  return img;
}

TEST(TongueSnapArt, MeasuresInsetEdgesAndTipRoots) {
  auto art = TongueSnapArt::measure(bodyFixture(), tipFixture());
  ASSERT_TRUE(art);
  EXPECT_EQ(art->rootInset, 1);
  EXPECT_EQ(art->pieceSize(), QSizeF(4, 6));
  EXPECT_EQ(art->edges[0][0], std::make_pair(3.0, 3.0));
  EXPECT_EQ(art->edges[3][5], std::make_pair(3.0, 4.0));
  EXPECT_EQ(art->tipRoots[4], 2.0);
  EXPECT_EQ(art->pieces[2][7].source(), QRectF(28, 12, 4, 6));

  // A measured column without a visible pixel leaves the art unmade.
  QImage gap = bodyFixture();
  for (int y = 4 * 6; y < 5 * 6; ++y) gap.setPixel(9 * 4 + 3, y, 0);
  EXPECT_FALSE(TongueSnapArt::measure(gap, tipFixture()));
  QImage tipGap = tipFixture();
  for (int y = 0; y < 6; ++y) tipGap.setPixel(2 * 4, y, 0);
  EXPECT_FALSE(TongueSnapArt::measure(bodyFixture(), tipGap));
  EXPECT_FALSE(TongueSnapArt::measure(QImage(), tipFixture()));
}

TEST(TongueSnapArt, TheGeneratedArtMeasures) {
  auto& cache = ImageCache::shared();
  EXPECT_TRUE(TongueSnapArt::measure(cache.loadNow("fx/tongue_snap_body.png"),
                                     cache.loadNow("fx/tongue_snap_tip_sheet.png")));
}

TEST(TongueSnap, PiecesForStretchesTheStrip) {
  struct Case {
    int count;
    std::vector<int> pieces;
  } cases[] = {
      {0, {}},
      {1, {17}},
      {2, {0, 17}},
      {3, {0, 1, 17}},
      {4, {0, 1, 9, 17}},
      {18, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
      {20, {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
  };
  for (const auto& c : cases) EXPECT_EQ(TongueSnap::piecesFor(c.count), c.pieces) << c.count;
}

struct TongueRig {
  fxtest::FakeHostGame game;
  FakeFighter* caster;
  FakeFighter* target;
  std::shared_ptr<const TongueSnapArt> art;
  TongueRig(double targetX = 700) {
    setTongueSnapArt(TongueSnapArt::measure(bodyFixture(), tipFixture()));
    art = tongueSnapArt();
    caster = game.add(std::make_unique<FakeFighter>(QPointF(300, 500), QSizeF(256, 256)));
    target = game.add(std::make_unique<FakeFighter>(QPointF(targetX, 500), QSizeF(256, 256)));
    game.tick(0);
  }
  ~TongueRig() { setTongueSnapArt(std::nullopt); }
};

TEST(TongueSnap, TimingOfPiecesAndTip) {
  TongueRig rig;
  // Scale 1: from x 300 + 72 = 372 (inset 1 -> root 371) to 700 - 30.72 = 669.28.
  TongueSnap t(rig.caster, rig.target, rig.art, QPointF(372, 300), QPointF(669.28, 372), 1, {});
  EXPECT_EQ(t.rootX(), 371);
  const int full = t.fullPieces();
  EXPECT_EQ(full, int(std::lround((669.28 - 371 - 4 * 0.92) / 4)));
  struct Case {
    double t;
    int pieces, tip;
  } cases[] = {{0, 0, 0},    {0.12, full, 0}, {0.16, full, 3}, {0.2, full, 5}, {0.26, full, 5},
               {0.3, -1, 3}, {0.34, -1, 0},   {0.38, 0, 0},    {0.5, 0, 0}};
  for (const auto& c : cases) {
    if (c.pieces >= 0) {
      EXPECT_EQ(t.piecesAt(c.t), c.pieces) << c.t;
    }
    EXPECT_EQ(TongueSnap::tipFrameAt(c.t), c.tip) << c.t;
  }
  EXPECT_GT(t.piecesAt(0.06), 0);
  EXPECT_LT(t.piecesAt(0.06), full);
  EXPECT_LT(t.piecesAt(0.3), full);
}

TEST(TongueSnap, JointsStepByWholePixelsToTheAimsHeight) {
  TongueRig rig;
  // Pieces 0, 5 and 17: drift 1 (piece 5). The aim sits 1 + 3.4 art pixels below the mouth.
  TongueSnap t(rig.caster, rig.target, rig.art, QPointF(100, 200), QPointF(400, 204.4), 1, {});
  const std::vector<int> pieces{0, 5, 17};
  const auto [tops, tip] = t.topsFor(pieces, 0);
  ASSERT_EQ(tops.size(), 3u);
  // rest 3.4: joints at N(1.133) - N(0) = 1 and N(2.267) - N(1.133) = 1, the tip N(3.4) - N(2.267)
  // = 1: three whole pixels in all.
  EXPECT_DOUBLE_EQ(tops[0], 200 - 3);
  EXPECT_DOUBLE_EQ(tops[1], 200 + 1 - 3);
  EXPECT_DOUBLE_EQ(tops[2], 200 + 1 + 1 + 1 - 3);
  EXPECT_DOUBLE_EQ(tip, 200 + 1 + 1 + 1 + 1 - 2);
  // Twice the scale: the same art pixels, twice as far apart in the world.
  TongueSnap big(rig.caster, rig.target, rig.art, QPointF(100, 200), QPointF(400, 208.8), 2, {});
  EXPECT_DOUBLE_EQ(big.topsFor(pieces, 0).second, (100 + 4 - 2) * 2.0);
}

TEST(TongueSnap, HitsOnceAtTheContactAndEndsAtZeroPointThreeEight) {
  TongueRig rig;
  int hits = 0;
  auto* tongue = spawnTongueSnap(rig.game, rig.caster, rig.target, [&] { ++hits; });
  ASSERT_TRUE(tongue);
  EXPECT_EQ(tongue->dir(), 1);
  Component::Ref<TongueSnap> ref(tongue);
  rig.game.tick(0);
  for (int i = 0; i < 11; ++i) rig.game.tick(0.01);
  EXPECT_EQ(hits, 0);
  rig.game.tick(0.011);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(tongue->priority(), 1);
  for (int i = 0; i < 25; ++i) rig.game.tick(0.01);
  EXPECT_EQ(hits, 1);
  EXPECT_TRUE(ref);
  rig.game.tick(0.02);
  EXPECT_FALSE(ref);
}

TEST(TongueSnap, WithoutArtTheHitStillComesOnce) {
  fxtest::FakeHostGame game;
  auto* caster = game.add(std::make_unique<FakeFighter>(QPointF(300, 500), QSizeF(256, 256)));
  auto* target = game.add(std::make_unique<FakeFighter>(QPointF(700, 500), QSizeF(256, 256)));
  game.tick(0);
  setTongueSnapArt(std::nullopt);
  int hits = 0;
  EXPECT_FALSE(spawnTongueSnap(game, caster, target, [&] { ++hits; }));
  game.tick(0);
  game.tick(0.11);
  EXPECT_EQ(hits, 0);
  game.tick(0.02);
  EXPECT_EQ(hits, 1);
  game.tick(1);
  EXPECT_EQ(hits, 1);
}

TEST(TongueSnap, MouthAimAndMirroring) {
  TongueRig rig(100);
  // A fighter without the snap pose: the mouth at (200, 90) of its 256 frame.
  EXPECT_EQ(tongueSnapMouth(rig.caster), QPointF(300 + 72, 500 - 166));
  EXPECT_EQ(tongueSnapTarget(rig.caster, rig.target), QPointF(100 + 0.12 * 256, 500 - 128));
  rig.caster->left = true;
  EXPECT_EQ(tongueSnapMouth(rig.caster), QPointF(300 - 72, 500 - 166));
  auto* tongue = spawnTongueSnap(rig.game, rig.caster, rig.target, {});
  ASSERT_TRUE(tongue);
  EXPECT_EQ(tongue->dir(), -1);
  EXPECT_EQ(tongue->rootX(), 300 - 72 + 1);
  // Mid-snap the mirrored tongue lies left of the root, never right of it.
  rig.game.tick(0);
  rig.game.tick(0.2);
  QImage img(800, 600, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    tongue->render(p);
  }
  int left = 0, right = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y))) (x < tongue->rootX() ? left : right)++;
  EXPECT_GT(left, 100);
  EXPECT_EQ(right, 0);
}

}  // namespace
}  // namespace grivvet::game
