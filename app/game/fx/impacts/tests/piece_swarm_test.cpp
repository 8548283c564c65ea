/*
 * Tests the swarms of small pixel pieces thrown by an element's impact. A shape gives the
 * element's numbers, a seeded layout turns it into parts with their own delay, life and tone
 * shift, and drawing picks each part's mask and paints its texels as blocks. Most tests call these
 * steps directly with small sets made by hand; the last two run the component itself, once against
 * a plain image and once inside a game. Loaded piece sets are held in a shared table, so the spawn
 * test clears it before and after.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <map>

#include "assets/asset_bundle.h"
#include "battle_game.h"
#include "engine/image_cache.h"
#include "fx/impacts/impact_burst.h"
#include "fx/impacts/piece_particles.h"
#include "fx/tests/fx_test_support.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

// A set of `n` pieces, each one frame of w × h filled texels of tone 1.
PieceSet setOf(int n, int w = 3, int h = 3) {
  PieceSet set;
  for (int i = 0; i < n; ++i) {
    AnimPiece p;
    p.frames.push_back(PieceMask{w, h, std::vector<std::int8_t>(std::size_t(w) * h, 1)});
    // The largest extents are filled in by hand, because the frames are pushed directly instead of
    // being read from a sheet.
    p.maxW = w;
    p.maxH = h;
    set.pieces.push_back(p);
  }
  return set;
}

}  // namespace

TEST(PieceSwarm, LayoutIsDeterministicAndStaggered) {
  const PieceSwarmShape& fire = *pieceSwarmShapeFor(QStringLiteral("fire"));
  const PieceSet set = setOf(8);
  const auto parts = pieceSwarm(8, 1234, set, fire);
  ASSERT_EQ(parts.size(), std::size_t(fire.count));
  EXPECT_EQ(parts, pieceSwarm(8, 1234, set, fire));
  EXPECT_NE(parts, pieceSwarm(8, 1235, set, fire));
  int together = 0, shifted = 0;
  for (const auto& p : parts) {
    // A part starts with the burst or at least 1/30 s after it, with nothing in between.
    EXPECT_TRUE(p.delay == 0 || p.delay >= 1.0 / 30);
    together += p.delay == 0;
    EXPECT_TRUE(p.toneShift == 0 || p.toneShift == 1);
    shifted += p.toneShift;
    EXPECT_GE(p.phaseFrom, 0);
    EXPECT_LE(p.phaseFrom, 0.55);
    // Lift beats gravity for fire: the contained flight stays within 62 px above the centre.
    for (double t = p.delay; t < p.delay + p.life; t += p.life / 16)
      EXPECT_GE(p.posAt(t)->y(), -62 - 1e-6);
  }
  // Both kinds must occur, or the checks in the loop would also pass for a swarm with no stagger
  // or no shifted tones.
  EXPECT_GT(together, 0);
  EXPECT_GT(shifted, 0);
  EXPECT_TRUE(pieceSwarm(0, 1, set, fire).empty());

  PieceSwarmShape one = fire;
  one.count = 1;
  one.startJitterY = 0;
  EXPECT_EQ(pieceSwarm(8, 99, set, one).at(0).x, 0);  // the centre slot
}

TEST(PieceSwarm, WeightsScalesAndContainment) {
  // Eight weights over four pieces use those at 0, 2, 4, 6.
  const auto table = pieceWeightTable({0.15, 0.13, 0.13, 0.13, 0.11, 0.12, 0.1, 0.13}, 4);
  std::map<int, int> counts;
  for (int i : table) ++counts[i];
  const double sum = 0.15 + 0.13 + 0.11 + 0.1;
  // The used weights add up to 0.49, so the 64 slots split into 20, 17, 14 and 13.
  EXPECT_EQ(counts[0], std::lround(0.15 * 64 / sum));
  EXPECT_EQ(counts[1], std::lround(0.13 * 64 / sum));
  EXPECT_EQ(counts[2], std::lround(0.11 * 64 / sum));
  EXPECT_EQ(counts[3], std::lround(0.1 * 64 / sum));
  // Without weights, or when they add up to zero, each piece gets one slot, so nothing is divided
  // by a zero sum.
  EXPECT_EQ(pieceWeightTable({}, 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(pieceWeightTable({0, 0}, 2), (std::vector<int>{0, 1}));

  const PieceSwarmShape& fire = *pieceSwarmShapeFor(QStringLiteral("fire"));
  for (std::int64_t n = 0; n < 20; ++n) {
    EXPECT_EQ(pickPieceScale(fire, n, 10), 1);  // limit 48 / 40 = 1.2
    // The limit follows the piece's reach: 48 / (4 · 4) is 3, where a reach of 10 allowed only
    // 1.2.
    EXPECT_LE(pickPieceScale(fire, n, 4), 3);
  }
  PieceSwarmShape free = fire;
  free.scaleChoices.clear();
  EXPECT_GE(pickPieceScale(free, 3, 10), 1);
  EXPECT_LT(pickPieceScale(free, 3, 10), 1.9 + 1e-9);

  // A travel of 100 against a limit of 50 is halved. One of 10 already fits and keeps its scale of
  // 1, as flights are not stretched to fill the room.
  EXPECT_EQ(containPieceScale(0, 0, 100, 0, 0, 0, 1, 50, 50, 50), 0.5);
  EXPECT_EQ(containPieceScale(0, 0, 10, 0, 0, 0, 1, 50, 50, 50), 1);
}

TEST(PieceSwarm, PositionsClampAndTonesDarkenStepByStep) {
  const PieceSwarmShape& fire = *pieceSwarmShapeFor(QStringLiteral("fire"));  // box 150
  EXPECT_EQ(clampSwarmPosition({1280, 720}, {0, 720}, fire), QPointF(150, 570));
  // 280 is narrower than the two margins of 150 together, so x goes to the middle, 140, instead of
  // being clamped between limits that have crossed.
  EXPECT_EQ(clampSwarmPosition({280, 720}, {0, 0}, fire), QPointF(140, 150));
  EXPECT_EQ(pieceSwarmShapeFor(QStringLiteral("wind")), nullptr);
  for (const QString& element : pieceSwarmElements()) {
    ASSERT_TRUE(pieceSwarmShapeFor(element));
    const auto tones = pieceTonesFor(element);
    ASSERT_EQ(tones.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) {
      const double before = QColor::fromRgba(tones[i - 1]).lightnessF();
      const double now = QColor::fromRgba(tones[i]).lightnessF();
      // Each tone must be at least 0.13 darker than the one before, unless it is already near the
      // floor of 0.18; 0.01 is slack. From 0.60, for example, the next may be at most 0.48.
      EXPECT_TRUE(now <= before - 0.13 + 0.01 || now <= 0.18 + 0.01) << element.toStdString() << i;
    }
  }
}

TEST(PieceSwarm, MasksDrawInUprightBlocksAndClampTones) {
  const PieceMask mask{2, 1, {0, 3}};
  for (const auto& [scale, block] : {std::pair{0.2, 1}, {1.0, 1}, {2.4, 2}, {9.0, 6}}) {
    int cells = 0;
    renderPieceMask(
        mask, [&](double, double, int) { ++cells; }, 0, 0, 0.7, 4, scale);
    // Both texels are filled, and each becomes a square block whose side is the rounded scale held
    // between 1 and 6. 2.4 gives 2 · 4 cells and 9.0 gives 2 · 36. The turn of 0.7 moves the
    // blocks but does not change their number.
    EXPECT_EQ(cells, 2 * block * block) << scale;
  }
  PieceSet set;
  set.pieces.push_back(AnimPiece{{mask}, 2, 1});
  PiecePart part;
  part.life = 1;
  // With a life of 1 the part is visible from 0.2 up to, but not including, 1.2. The shift of 7
  // would push tones 0 and 3 to 7 and 10, so both end at 3, the last tone.
  part.delay = 0.2;
  part.toneShift = 7;
  std::vector<int> tones;
  auto collect = [&](double, double, int tone) { tones.push_back(tone); };
  renderPieceSwarm({part}, set, collect, 0.1, 4);  // before its delay
  EXPECT_TRUE(tones.empty());
  renderPieceSwarm({part}, set, collect, 1.2, 4);  // its life is over
  EXPECT_TRUE(tones.empty());
  renderPieceSwarm({part}, set, collect, 0.5, 4);
  EXPECT_EQ(tones, (std::vector<int>{3, 3}));
  part.piece = 5;  // outside the set: skipped
  tones.clear();
  renderPieceSwarm({part}, set, collect, 0.5, 4);
  EXPECT_TRUE(tones.empty());
}

// Piece texels go straight into a premultiplied frame, elsewhere through QPainter::fillRect: the
// same pixels either way, translucent tones and a half-pixel stage offset included.
TEST(PieceSwarm, DirectTexelsMatchThePainterPixelForPixel) {
  const PieceSwarmShape* shape = pieceSwarmShapeFor(QStringLiteral("fire"));
  ASSERT_TRUE(shape);
  auto set = std::make_shared<const PieceSet>(setOf(4, 5, 4));
  PieceSwarmComponent swarm({0, 0}, pieceSwarm(4, 21, *set, *shape), 1, set, *shape,
                            {0xFFF0E0D0u, 0xB0C08040u, 0x60402010u, 0xFF101010u});
  // 0.2 s is well inside the swarm's life, so there are pieces to draw.
  swarm.update(0.2);
  for (const QTransform& m :
       {QTransform::fromTranslate(300, 300), QTransform::fromTranslate(300.5, 299.75)}) {
    QImage ground(600, 600, QImage::Format_ARGB32_Premultiplied);
    // The ground is translucent as well, so the blending of alpha is compared and not just that of
    // colour.
    ground.fill(QColor(40, 70, 90, 220));
    const QImage direct = fxtest::renderOver(swarm, ground, m);
    EXPECT_EQ(direct, fxtest::renderOver(
                          swarm, ground.convertToFormat(QImage::Format_RGBA8888_Premultiplied), m))
        << m.dx();
    // Guards against both paths agreeing merely because neither drew anything.
    EXPECT_NE(direct, ground);
  }
}

TEST(PieceSwarm, SpawnNeedsAShapeAndALoadedSet) {
  clearPieceSets();
  auto game = std::make_unique<BattleGame>();
  game->resize(QSizeF(1280, 720));
  game->tick(0);
  // Wind has no shape at all, while fire has one but no loaded set yet; either gap gives null.
  EXPECT_EQ(spawnPieceSwarm(*game, QStringLiteral("wind"), {640, 360}, 5), nullptr);
  EXPECT_EQ(spawnPieceSwarm(*game, QStringLiteral("fire"), {640, 360}, 5), nullptr);

  QTemporaryDir dir;
  AssetBundle bundle({dir.path()});
  ImageCache cache(bundle);
  QImage sheet(16, 10, QImage::Format_RGBA8888);
  sheet.fill(Qt::transparent);
  for (int x = 0; x < 16; ++x)
    for (int y = 2; y < 6; ++y) sheet.setPixelColor(x, y, QColor(200, 200, 200));
  cache.put(QStringLiteral("fx/pieces_fire.png"), sheet);
  QCoro::waitFor(loadPieceSets(cache));
  auto* swarm = spawnPieceSwarm(*game, QStringLiteral("fire"), {0, 0}, 7);
  ASSERT_TRUE(swarm);
  EXPECT_EQ(swarm->priority(), 7);
  // The corner is moved in by the fire box of 150 on both axes.
  EXPECT_EQ(swarm->position().value(), QPointF(150, 150));
  EXPECT_EQ(swarm->tones().size(), 4u);
  game->tick(0);
  // The reference empties itself once the swarm is gone, which the raw pointer cannot show.
  Component::Ref<PieceSwarmComponent> ref(swarm);
  swarm->update(0.1);
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::transparent);
  QPainter painter(&frame);
  game->renderTree(painter);
  painter.end();
  // Together with the 0.1 s above this makes 0.4 s. The swarm goes during this update, without
  // another game tick, so the raw pointer must not be used afterwards.
  swarm->update(0.3);  // fire swarms live 0.32 s
  EXPECT_FALSE(ref);
  clearPieceSets();
}
