/*
 * Pins a gas cloud's behaviour from the simulation out to the drawn pixels. A field is plain data
 * that starts a sim; the sim moves its puffs in time steps and hands out blobs, which are rastered
 * into tones and painted by a component. The first tests drive the sim directly, the middle ones
 * call the tone, piece and stamping functions on their own, and the last ones go through
 * spawnGasCloud with a fake game and fighter. Many expectations are exact, since a seed must give
 * the same cloud again.
 */
#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "../../tests/fx_test_support.h"
#include "fx/ability_palette.h"
#include "fx/gas/gas_cloud.h"
#include "fx/gas/gas_cloud_field.h"
#include "fx/gas/gas_cloud_pieces.h"

namespace {

using namespace grivvet;
using namespace grivvet::game;
using fxtest::FakeFighter;
using fxtest::FakeHostGame;

GasCloudField fieldOf(std::int64_t seed, double width = 60) {
  GasCloudField f;
  f.seed = seed;
  f.halfWidth = width;
  f.halfHeight = 0.78 * width;
  return f;
}

// The counts add up to 88 puffs. Ids are the seed plus the index, so puff 3 of seed 5 has id 8;
// the piece test works out its carriers from both facts.
TEST(GasCloudSim, PuffsTakeTheirTiersInOrderOfTheShares) {
  const GasCloudSim sim = fieldOf(5).start();
  int counts[kGasTierCount] = {};
  for (const auto& p : sim.puffs()) ++counts[int(p.tier)];
  EXPECT_EQ(counts[int(GasTier::core)], 7);
  EXPECT_EQ(counts[int(GasTier::fold)], 19);
  EXPECT_EQ(counts[int(GasTier::lobe)], 32);
  EXPECT_EQ(counts[int(GasTier::curl)], 23);
  EXPECT_EQ(counts[int(GasTier::hole)], 7);
  EXPECT_EQ(sim.puffs()[3].id, 8);
}

TEST(GasCloudSim, EnvelopeSwellsHoldsAndFades) {
  const GasCloudField f = fieldOf(1);
  struct Row {
    double t, env;
  };
  // The swell is not linear: at 0.25, half way to full, the envelope is already 0.75. The fade
  // passes 0.5 at 5.1, midway between 4.2 and 6.
  const Row rows[] = {{-0.1, 0}, {0, 0}, {0.25, 0.75}, {0.5, 1}, {4.2, 1}, {5.1, 0.5}, {6, 0}};
  for (const Row& r : rows) EXPECT_NEAR(f.envelopeAt(r.t), r.env, 1e-9) << r.t;
}

TEST(GasCloudSim, TheSameFieldGivesTheSameBlobsAndNoneOutsideItsLife) {
  GasCloudSim a = fieldOf(77).start(), b = fieldOf(77).start();
  EXPECT_TRUE(a.blobs().empty()) << "the envelope is 0 at time 0";
  // One sim reaches 1.3 s in a single call, the other stops at 0.6 on the way. They match exactly
  // only if the way the time is split leaves no trace in the puffs.
  a.advanceTo(1.3, 1.0 / 15);
  b.advanceTo(0.6, 1.0 / 15);
  b.advanceTo(1.3, 1.0 / 15);
  const auto ba = a.blobs(), bb = b.blobs();
  ASSERT_EQ(ba.size(), bb.size());
  ASSERT_FALSE(ba.empty());
  for (std::size_t i = 0; i < ba.size(); ++i) {
    EXPECT_EQ(ba[i].id, bb[i].id);
    EXPECT_EQ(ba[i].x, bb[i].x);
    EXPECT_EQ(ba[i].rx, bb[i].rx);
  }
  bool holes = false;
  for (const auto& blob : ba) holes |= blob.tier == GasTier::hole;
  EXPECT_TRUE(holes) << "holes are handed to the rasteriser";
  GasCloudSim c = fieldOf(78).start();
  c.advanceTo(1.3, 1.0 / 15);
  EXPECT_NE(c.blobs().front().x, ba.front().x) << "another seed, another cloud";
  a.advanceTo(6.05, 1.0 / 15);
  EXPECT_TRUE(a.blobs().empty());
}

TEST(GasCloudSim, RespawnKeepsPathAndTierButRedrawsSizeAndLife) {
  GasCloudSim sim = fieldOf(9).start();
  const auto before = sim.puffs()[10];
  // With 0.01 s left and a step of about 0.067 s, this puff runs out in one step. The respawn
  // reuses its slot, which is why the old state was copied first.
  sim.puffs()[10].age = sim.puffs()[10].life - 0.01;
  sim.step(1.0 / 15);
  const auto& after = sim.puffs()[10];
  EXPECT_EQ(after.generation, 1);
  EXPECT_EQ(after.id, before.id);
  EXPECT_EQ(after.tier, before.tier);
  EXPECT_EQ(after.homeX, before.homeX);
  EXPECT_NE(after.life, before.life);
  EXPECT_NE(after.radius, before.radius);
}

TEST(GasCloudSim, ContainPutsAPuffBackOnTheBoundKeepingOnlyTangentOrInwardSpeed) {
  GasCloudSim sim = fieldOf(3, 100).start();
  // A copy, so the sim's own puff stays as it was. With a half width of 100, the point (300, 0)
  // lands at x = 100, where the outward normal is (1, 0): that takes the 50 out of vx and leaves
  // vy alone.
  GasCloudSim::Puff p = sim.puffs()[0];
  p.age = 0;  // own = 0: the bound is the full ellipse
  p.x = 300;
  p.y = 0;
  p.vx = 50;
  p.vy = 20;
  sim.contain(p, 1);
  EXPECT_NEAR(p.x, 100, 1e-9);
  EXPECT_NEAR(p.vx, 0, 1e-4);  // the normal's length carries a 1e-9 guard
  EXPECT_NEAR(p.vy, 20, 1e-9);
  p.x = 300;
  p.vx = -40;
  sim.contain(p, 1);
  EXPECT_NEAR(p.vx, -40, 1e-9) << "inward speed stays";
}

TEST(GasCloudSim, HolesFollowTheirPathWithoutForces) {
  GasCloudSim sim = fieldOf(21).start();
  std::size_t hole = 0;  // one that does not respawn within the second
  while (hole < sim.puffs().size() && (sim.puffs()[hole].tier != GasTier::hole ||
                                       sim.puffs()[hole].life - sim.puffs()[hole].age < 1.2))
    ++hole;
  // The search ends at size() when no hole qualifies, so the test has to stop here before the
  // index is used.
  ASSERT_LT(hole, sim.puffs().size());
  const double vx = sim.puffs()[hole].vx;
  sim.advanceTo(1, 1.0 / 15);
  EXPECT_EQ(sim.puffs()[hole].vx, vx);
}

// --- Tones, pieces and stamping
// --------------------------------------------------------------------

TEST(GasTones, PoisonTonesFallInEqualLightnessStepsOfOneHue) {
  // With a light scale of 0.79 the lightest tone is 0.305 + 0.455 x 0.79 = 0.664 and the darkest
  // stays at 0.305; seven steps of 0.065 x 0.79 = 0.051 fill the gap.
  const auto tones = gasTones(*fx::abilityPalette("poison"), 0.79, 1.35);
  const QColor first = QColor::fromRgba(tones[0]);
  EXPECT_NEAR(first.lightnessF(), 0.305 + 0.455 * 0.79, 0.01);
  EXPECT_NEAR(QColor::fromRgba(tones[7]).lightnessF(), 0.305, 0.01);
  for (int i = 1; i < 8; ++i) {
    const QColor c = QColor::fromRgba(tones[std::size_t(i)]);
    EXPECT_NEAR(c.hslHueF(), first.hslHueF(), 0.01) << i;
    EXPECT_NEAR(QColor::fromRgba(tones[std::size_t(i - 1)]).lightnessF() - c.lightnessF(),
                0.065 * 0.79, 0.01)
        << i;
  }
  // A grey colour is still tinted: the base saturation is at least 0.14.
  EXPECT_GT(QColor::fromRgba(gasTonesOf(0xFF808080)[3]).hslSaturationF(), 0.1);
}

TEST(GasCloudPieces, SixteenAtMostSpreadOverFoldAndLobePuffs) {
  const GasCloudField f = fieldOf(12345);
  EXPECT_TRUE(gasCloudPieces(f, 0).empty());
  // Five is the number of piece images, not of pieces: 16 come back, so images repeat. With no
  // images to pick from, the list is empty.
  const auto pieces = gasCloudPieces(f, 5);
  ASSERT_EQ(pieces.size(), 16u);
  EXPECT_EQ(pieces, gasCloudPieces(fieldOf(12345), 5)) << "stateless: the same seed, the same";
  EXPECT_NE(pieces, gasCloudPieces(fieldOf(12346), 5));
  // Carriers are puffs 7 .. 57 (fold and lobe, 51 of them): piece j rides floor(j x 51 / 16).
  for (int j = 0; j < 16; ++j) {
    const auto& p = pieces[std::size_t(j)];
    // Integer division does the floor: j = 1 gives 51 / 16 = 3, so id 12355, and j = 15 gives 47,
    // so the last carrier is puff 54.
    EXPECT_EQ(p.blobId, 12345 + 7 + j * 51 / 16) << j;
    EXPECT_GE(p.pieceIndex, 0);
    EXPECT_LT(p.pieceIndex, 5);
    EXPECT_LE(std::abs(p.offsetX), 0.45);
    EXPECT_LE(std::abs(p.offsetY), 0.45);
    EXPECT_TRUE(p.size == 0.8 || p.size == 1.0 || p.size == 1.3);
    EXPECT_EQ(std::abs(p.toneShift), 1.2);
    EXPECT_LE(std::abs(p.angle), 0.22);
    EXPECT_LE(std::abs(p.spin), 0.3);
    EXPECT_TRUE(p.cycles == 2 || p.cycles == 3);
  }
  EXPECT_EQ(gasPieceWeightTable(3), (std::vector<int>{0, 1, 2}));
}

TEST(GasCloudPieces, StampsOnlyFilledCellsUnderItsCentre) {
  PieceSet set;
  AnimPiece piece;
  PieceMask mask;
  mask.w = mask.h = 4;
  mask.tones.assign(16, 0);
  mask.tones[5] = mask.tones[10] = 3;
  piece.frames = {mask};
  piece.maxW = piece.maxH = 4;
  set.pieces = {piece};
  GasRaster r;
  r.cols = r.rows = 10;
  r.cell = 1;
  // Only the left five columns get filled, which puts the edge between filled and empty cells at
  // column 5.
  r.tones.assign(100, -1);
  for (int row = 0; row < 10; ++row)
    for (int col = 0; col < 5; ++col) r.tones[std::size_t(row) * 10 + col] = 4;
  GasBlob blob;
  blob.id = 1;
  blob.rx = blob.ry = 2;
  GasPiece p;
  p.blobId = 1;
  p.toneShift = 1.2;
  // Centre on a filled cell: its cells take the base tone + shift + (m - 1.5) x 2.
  blob.x = 2.2;
  blob.y = 5.2;
  GasRaster stamped = r;
  stampGasPieces(stamped, set, {p}, {blob});
  int changed = 0;
  for (std::size_t i = 0; i < 100; ++i)
    if (stamped.tones[i] != r.tones[i]) {
      ++changed;
      // Mask tone 0 is a real tone, not a gap: it gives 4 + 1.2 - 3 = 2.2, so 2. Mask tone 3 gives
      // 4 + 1.2 + 3 = 8.2, held at the darkest tone, 7.
      EXPECT_TRUE(stamped.tones[i] == 2 || stamped.tones[i] == 7) << int(stamped.tones[i]);
    }
  EXPECT_GT(changed, 0);
  // Centre on an empty cell: nothing.
  blob.x = 7.5;
  stamped = r;
  stampGasPieces(stamped, set, {p}, {blob});
  EXPECT_EQ(stamped.tones, r.tones);
  // Next to the edge: empty cells stay empty.
  blob.x = 4.5;
  stamped = r;
  stampGasPieces(stamped, set, {p}, {blob});
  for (int row = 0; row < 10; ++row)
    for (int col = 5; col < 10; ++col) EXPECT_EQ(stamped.at(col, row), -1);
}

// --- Component and front clip
// ----------------------------------------------------------------------

TEST(GasFrontClip, RowsFadeInBetweenTheBandsAndTheEllipseStandsInForASilhouette) {
  struct Row {
    double v, cover;
  };
  const Row rows[] = {{0.1, 0}, {0.28, 0}, {0.35, 0.5}, {0.42, 1}, {0.9, 1}};
  for (const Row& r : rows) EXPECT_NEAR(GasFrontClip::coverAt(r.v), r.cover, 1e-9) << r.v;
  // A band moved down the body (the poison cloud's) dissolves from there.
  GasFrontClip low;
  low.bandStart = 0.58;
  // Only the start moves; the band keeps its width of 0.14, so 0.58 + 0.07 = 0.65 is half covered.
  const Row lowRows[] = {{0.42, 0}, {0.58, 0}, {0.65, 0.5}, {0.72, 1}};
  for (const Row& r : lowRows) EXPECT_NEAR(low.cover(r.v), r.cover, 1e-9) << r.v;
  // covers() tests the silhouette alone, so v = 0.02 passes although it lies above the band. In
  // the ellipse that fills the unit box, (0.5, 0.02) is 0.96 radii from the centre, while (0.05,
  // 0.05) is 0.9 on both axes, about 1.27 together, and falls outside.
  GasFrontClip clip;
  clip.speciesName = QStringLiteral("no such species");
  EXPECT_TRUE(clip.covers(0.5, 0.5));
  EXPECT_TRUE(clip.covers(0.5, 0.02));
  EXPECT_FALSE(clip.covers(0.05, 0.05));
}

// The game owns the fighter, so the pointer here is only borrowed. Both ticks pass zero time, so
// the cloud has not aged when a test begins.
struct CloudRig {
  FakeHostGame game;
  FakeFighter* fighter;
  std::vector<GasCloudComponent*> clouds;
  CloudRig() {
    fighter = game.add(std::make_unique<FakeFighter>(QPointF(200, 250), QSizeF(100, 120)));
    fighter->setPriority(3);
    game.tick(0);
    GasFrontClip clip;
    clip.fighter = fighter;
    clouds = spawnGasCloud(game, QPointF(200, 180), *fx::abilityPalette("poison"), nullptr, 3, 112,
                           clip);
    game.tick(0);
  }
  // The painter is moved to the spawn point, so image pixels equal game positions. The fill is
  // needed because QImage leaves new pixels uninitialised.
  QImage draw(GasCloudComponent* c) {
    QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(0);
    QPainter p(&img);
    p.translate(200, 180);
    c->render(p);
    return img;
  }
};

TEST(GasCloud, SpawnMakesABackAndAFrontCopySharingOneRaster) {
  CloudRig rig;
  ASSERT_EQ(rig.clouds.size(), 2u);
  EXPECT_EQ(rig.clouds[0]->priority(), 2);
  EXPECT_EQ(rig.clouds[1]->priority(), 5);
  EXPECT_EQ(rig.clouds[1]->source(), rig.clouds[0]);
  // Comparing addresses shows that both copies read one field object, not two equal ones.
  EXPECT_EQ(&rig.clouds[0]->field(), &rig.clouds[1]->field());
  EXPECT_LT(rig.clouds[0]->field().seed, 1 << 30);
  EXPECT_TRUE(rig.clouds[0]->pieces().empty()) << "no piece set";

  FakeHostGame other;
  auto single = spawnGasCloud(other, QPointF(0, 0), *fx::abilityPalette("poison"), nullptr, 3, 50);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0]->priority(), 2);
  EXPECT_NE(single[0]->field().seed, rig.clouds[0]->field().seed);
}

TEST(GasCloud, RastersOncePerStepAndReplaysAfterTimeRunsBackwards) {
  CloudRig rig;
  GasCloudComponent* back = rig.clouds[0];
  back->setElapsed(1.0);
  const GasRaster first = rig.clouds[0]->rasterAt(1.0, 1);
  // With the 1/15 s step of the sim tests, 1.03 x 15 = 15.45 still falls in step 15. Neither call
  // rasters anew, not even the one on the front copy.
  back->rasterAt(1.02, 1);
  rig.clouds[1]->rasterAt(1.03, 1);
  EXPECT_EQ(back->rasterCount(), 1);
  back->rasterAt(2.0, 1);
  // Going back to a step that is no longer cached costs a third raster. Equal tones show that
  // nothing from 2 s leaks into the replay.
  const GasRaster again = back->rasterAt(1.0, 1);
  EXPECT_EQ(back->rasterCount(), 3);
  EXPECT_EQ(again.tones, first.tones);
  EXPECT_EQ(back->rasterAt(1.0, 0.5).cell, 4) << "cached for the whole step, zoom or not";
}

TEST(GasCloud, TheFrontCopyDrawsOnlyInsideTheFightersLowerBody) {
  CloudRig rig;
  for (auto* c : rig.clouds) c->setElapsed(1.5);
  const QImage back = rig.draw(rig.clouds[0]);
  const QImage front = rig.draw(rig.clouds[1]);
  ASSERT_GT(fxtest::drawnPixels(back), 0);
  ASSERT_GT(fxtest::drawnPixels(front), 0);
  EXPECT_LT(fxtest::drawnPixels(front), fxtest::drawnPixels(back));
  // The fighter's box spans x 150..250 and y 130..250 in the image; its top 28 % (to y 163.6)
  // shows nothing.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      if (qAlpha(front.pixel(x, y)) == 0) continue;
      // Cells are 4 wide and shown by their centres.
      EXPECT_GE(x, 148);
      // Half a cell, 2 pixels, may show past the box: 150 - 2 = 148, 250 + 2 = 252, and 163.6 - 2
      // = 161.6, which is in pixel row 161.
      EXPECT_LT(x, 252);
      EXPECT_GE(y, 161);
    }
  rig.fighter->removeFromParent();
  EXPECT_EQ(fxtest::drawnPixels(rig.draw(rig.clouds[1])), 0);
  EXPECT_GT(fxtest::drawnPixels(rig.draw(rig.clouds[0])), 0);
}

TEST(GasCloud, EndsAfterSixSeconds) {
  CloudRig rig;
  // The Ref turns false once the component is gone, whereas the pointer in rig.clouds would
  // dangle.
  Component::Ref<GasCloudComponent> back(rig.clouds[0]);
  // 359 ticks of 1/60 s make 5.983 s, just short of the end. The next tick is two frames long and
  // reaches 6.017 s, so rounding in the sum cannot leave it at the limit.
  for (int i = 0; i < 359; ++i) rig.game.tick(1.0 / 60);
  EXPECT_TRUE(back);
  rig.game.tick(2.0 / 60);
  EXPECT_FALSE(back);
}

}  // namespace
