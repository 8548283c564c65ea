// The vine toolkit: kits, the leaf field, the frame clock, growth trimming, debris throwing and
// the debris draw order.
#include <gtest/gtest.h>

#include <QImage>

#include <nlohmann/json.hpp>

#include "engine/game.h"
#include "fx/nature/nature_motes.h"
#include "fx/nature/nature_self_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/piece_particle.h"
#include "fx/tests/fx_test_support.h"
#include "simulation/battle_action.h"

namespace grivvet::game {
namespace {

using fxtest::FakeFighter;

TEST(VineKit, ForTierScalesCountsBySizeAndKeepsTierValues) {
  // The last seven fields are the expected kit values, and `tier` feeds both the call and the two
  // volley checks. A changed tier table therefore needs its row changed too, except for `volleys`,
  // which is compared with the tier itself.
  struct Row {
    const char* name;
    const NatureVineTier& tier;
    int impact, burst, cast, release, pool, backVine;
    std::vector<double> coils;
  };
  const Row rows[] = {
      {"common", natureVineTierCommon(), 25, 30, 10, 12, 320, 0, {0.3, 0.56}},
      {"rare", natureVineTierRare(), 29, 35, 12, 14, 320, 1, {0.3, 0.56}},
      {"epic", natureVineTierEpic(), 46, 55, 18, 22, 512, 2, {0.3, 0.56, 0.8}},
      {"legendary", natureVineTierLegendary(), 49, 59, 20, 24, 512, 2, {0.3, 0.56, 0.8}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const VineKit k = VineKit::forTier(r.tier);
    EXPECT_EQ(k.impactLeafCount, r.impact);
    EXPECT_EQ(k.burstLeafCount, r.burst);
    EXPECT_EQ(k.castLeafCount, r.cast);
    EXPECT_EQ(k.releaseLeafCount, r.release);
    EXPECT_EQ(k.leafPool, r.pool);
    EXPECT_EQ(k.backVineIndex, r.backVine);
    EXPECT_EQ(k.coilHeights, r.coils);
    EXPECT_EQ(k.volleys, r.tier.volleys);
    // A kit needs one sideways offset per volley, so both must change together when a tier gains
    // or loses volleys.
    EXPECT_EQ(k.lateralOffsets.size(), std::size_t(r.tier.volleys));
  }
  // The default kit of every option is the common tier's kit.
  EXPECT_EQ(VineKit::forTier(natureVineTierCommon()), VineKit());
}

TEST(VineKit, AbilitiesPickTheirTierAndTheGuardItsFixedKit) {
  BattleAction epicCore;
  epicCore.id = "some_core_move";
  epicCore.rarity = ItemRarity::epic;
  epicCore.isCore = true;
  // The core flag outranks the rarity: an epic core move still gets the default kit, with no shake
  // and no explosion on the caster.
  EXPECT_EQ(natureKitFor(epicCore), VineKit());
  EXPECT_EQ(natureTierFor(epicCore).shake, 0);
  EXPECT_FALSE(natureSelfExplosion(epicCore));

  BattleAction guard;
  guard.id = "lizard_guard";
  guard.rarity = ItemRarity::legendary;
  // The id decides here, so legendary rarity does not bring the 49 impact leaves of that tier. The
  // thorn guard below has no such exception and takes its kit from its rarity.
  EXPECT_EQ(natureKitFor(guard), natureGuardKit());
  EXPECT_EQ(natureGuardKit().impactLeafCount, 8);
  EXPECT_EQ(natureGuardKit().burstLeafCount, 0);
  EXPECT_FALSE(natureCastBackVines(guard));

  BattleAction thorn;
  thorn.id = "thorn_guard";
  thorn.rarity = ItemRarity::epic;
  EXPECT_EQ(natureKitFor(thorn), VineKit::forTier(natureVineTierEpic()));
  EXPECT_TRUE(natureCastBackVines(thorn));
  EXPECT_TRUE(natureSelfExplosion(thorn));
}

// --- Leaf field -------------------------------------------------------------------------------

QImage tileAtlas() {
  // Opaque over its full area, so a leaf tile cut from within these 424 x 24 pixels leaves visible
  // pixels wherever it is drawn.
  QImage img(424, 24, QImage::Format_ARGB32);
  img.fill(Qt::green);
  return img;
}

TEST(VineLeafField, EmitFillsLowestFreeSlotsAndReportsWhatFits) {
  VineLeafField field(tileAtlas(), 4, 1.0);
  VisualRandom rng(3);
  EXPECT_EQ(field.emit(0, rng, 0, 0, 1, 0.3, 1), 0);
  EXPECT_EQ(field.liveCount(), 0);
  EXPECT_EQ(field.emit(3, rng, 0, 0, 1, 0.3, 1), 3);
  EXPECT_TRUE(field.leaves()[0].alive && field.leaves()[2].alive && !field.leaves()[3].alive);
  EXPECT_EQ(field.emit(5, rng, 0, 0, 1, 0.3, 1), 1);  // one slot was left
  EXPECT_EQ(field.emit(5, rng, 0, 0, 1, 0.3, 1), 0);  // all live: nothing changes
  // A leaf freed this frame is the next one used.
  field.leaves()[1].age = field.leaves()[1].life;
  // A step of zero seconds moves no time but still frees the leaf, because reaching `life` exactly
  // already counts as its end. The slot has to be freed before the next emit can reuse it.
  field.update(0.0);
  EXPECT_FALSE(field.leaves()[1].alive);
  EXPECT_EQ(field.emit(1, rng, 0, 0, 1, 0.3, 1), 1);
  EXPECT_TRUE(field.leaves()[1].alive);
  // This is the peak of leaves alive at once, not a running total: 3 + 1 + 1 = 5 leaves were
  // emitted, yet at most 4 lived together.
  EXPECT_EQ(field.mostLive(), 4);
}

TEST(VineLeafField, LingerAndDirectionShapeTheLeaves) {
  struct Case {
    double linger;
    double lifeMin, lifeMax, gravity;
  };
  // The two cases are the ends of the linger range used here: 0 gives short lives and strong
  // gravity, 1 gives long lives and a slow fall. The limits are ranges, so they do not hang on the
  // seed.
  for (const Case c : {Case{0, 0.3, 0.65, 260}, Case{1, 0.9, 1.6, 60}}) {
    VineLeafField field(tileAtlas(), 64, 2.0);
    VisualRandom rng(11);
    // The count equals the pool size, so the loop below meets emitted leaves alone; an unused slot
    // would be checked as if it had been emitted.
    field.emit(64, rng, 100, 50, -1, c.linger, 1);
    for (const auto& l : field.leaves()) {
      EXPECT_GE(l.life, c.lifeMin);
      EXPECT_LE(l.life, c.lifeMax);
      // Gravity is compared unscaled although the field has scale 2, while the start spread below
      // is 12 * 2 = 24. Smoke differs: its gravity does grow with the scale.
      EXPECT_EQ(l.gravity, c.gravity);
      EXPECT_LE(l.vx, 0) << "direction -1 mirrors every horizontal velocity";
      EXPECT_LT(l.vy, 0) << "normal leaves always start upward";
      EXPECT_NEAR(l.x, 100, 12 * 2.0);
      EXPECT_EQ(l.y, 50);
    }
  }
}

TEST(VineLeafField, SmokeModeRisesWithoutSpin) {
  // The closing `true` switches to smoke. Negative gravity pulls upward, and at scale 2 it must
  // lie between -60 and -140.
  VineLeafField field(tileAtlas(), 32, 2.0, defaultVineLeafTiles(), {}, true);
  VisualRandom rng(5);
  field.emit(32, rng, 0, 0, 1, 0.5, 1);
  for (const auto& l : field.leaves()) {
    EXPECT_LT(l.gravity, 0);
    EXPECT_GE(-l.gravity, 30 * 2.0);
    EXPECT_LE(-l.gravity, 70 * 2.0);
    EXPECT_EQ(l.spin, 0);
    EXPECT_EQ(l.rotation, 0);
    EXPECT_EQ(l.drag, 2.4);
  }
}

TEST(VineLeafField, UpdateDampsFallsAndFreesAtLifeEnd) {
  VineLeafField field(tileAtlas(), 1, 1.0);
  VineLeaf& l = field.leaves()[0];
  // Fields not set below keep the values of a default leaf, and the expected figures rely on them:
  // gravity 260, drag 2.6 and no sway phase.
  l = VineLeaf{};
  l.alive = true;
  l.vx = 100;
  l.vy = -50;
  l.life = 1;
  l.spin = 2;
  field.update(0.1);
  // The order of the step matters: gravity is added first, drag then damps the sum, and the
  // position moves by the damped speed. With k = 0.74, vx becomes 74 and vy (-50 + 26) * 0.74 =
  // -17.76. The x position gains 7.4 plus about 2.19 of sway, taken at the age after the step.
  const double k = 1 - 2.6 * 0.1;
  EXPECT_NEAR(l.vx, 100 * k, 1e-9);
  EXPECT_NEAR(l.vy, (-50 + 260 * 0.1) * k, 1e-9);
  EXPECT_NEAR(l.x, l.vx * 0.1 + std::sin(9 * 0.1) * 28 * 0.1, 1e-9);
  EXPECT_NEAR(l.rotation, 0.2, 1e-9);
  // The age reaches 0.1 + 0.95 = 1.05, past the life of 1.
  field.update(0.95);
  EXPECT_FALSE(l.alive);
}

TEST(VineLeafField, DrawsOnlyLiveLeavesFadingInTheirLastPart) {
  VineLeafField field(tileAtlas(), 2, 1.0, {{303, 0, 16, 23}});
  EXPECT_EQ(fxtest::drawnPixels(fxtest::renderAlone(field, QPointF(100, 100))), 0);
  VineLeaf& l = field.leaves()[0];
  l.alive = true;
  l.sizeFactor = 1;
  l.life = 1;
  l.age = 0.3;
  const QImage full = fxtest::renderAlone(field, QPointF(100, 100));
  EXPECT_GT(fxtest::drawnPixels(full), 100);
  // The fade starts at age 0.6, so at 0.8 half the opacity is left: 255 / 2 is about 128. The
  // earlier age of 0.3 lies before the fade.
  l.age = 0.8;  // half way through the last 40 %
  const QImage faded = fxtest::renderAlone(field, QPointF(100, 100));
  EXPECT_NEAR(qAlpha(faded.pixel(100, 100)), 128, 3);
}

// --- Frame clock and growth ---------------------------------------------------------------------

TEST(VineFrameClock, GrowsHoldsRetractsAndEnds) {
  struct Row {
    int n;
    double t;
    // Frames count backwards: 23 is the first of the growth, 0 is fully grown, and an empty value
    // means the vine is gone. With growth 0.2, hold end 0.7 and retraction 0.2, time 0.8 is
    // halfway back, and 23 / 2 rounds to 12.
    std::optional<int> back;
  };
  const Row rows[] = {
      {24, -0.5, 23},          {24, 0.0, 23}, {24, 0.2, 0}, {24, 0.69, 0}, {24, 0.8, 12},
      {24, 0.9, {}},           {24, 1.5, {}}, {1, 0.05, 0}, {1, 0.4, 0},   {1, 0.75, 0},
      {1, 0.95, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "n " << r.n << " t " << r.t);
    EXPECT_EQ(vineLashFrameAt(r.n, r.t, 0.2, 0.7, 0.2), r.back);
  }
  // Halfway through the growth just the open range is checked, so the shape of the growth curve
  // may change without breaking this test.
  const auto mid = vineLashFrameAt(24, 0.1, 0.2, 0.7, 0.2);
  ASSERT_TRUE(mid);
  EXPECT_GT(*mid, 0);
  EXPECT_LT(*mid, 23);
}

TEST(VineGrowth, GrowthUpToTrimsAtTheFirstTallerFrame) {
  // Blank sprites are enough, since the heights come from the growth table and the test looks at
  // the number of frames kept.
  std::vector<Sprite> frames(16);
  struct Row {
    std::optional<double> max;
    std::size_t kept;
  };
  for (const Row r : {Row{std::nullopt, 16}, Row{20, 1}, Row{27, 2}, Row{70, 4}, Row{100, 5},
                      Row{102, 6}, Row{132, 16}, Row{500, 16}}) {
    SCOPED_TRACE(r.max.value_or(-1));
    EXPECT_EQ(growthUpTo(frames, chargeBurstGrowthTable(), r.max).size(), r.kept);
  }
  // The common back vines: up to 100 texels keep frames 0 to 3.
  EXPECT_EQ(growthUpTo(frames, backVineGrowthTable(0), 100).size(), 4u);
  // A limit this low still leaves one frame instead of an empty list.
  EXPECT_EQ(growthUpTo(frames, backVineGrowthTable(0), 20).size(), 1u);
}

TEST(VineDebrisPriority, BodyColumnsGoBehindElseOnTop) {
  FakeFighter a(QPointF(100, 300), QSizeF(200, 200));
  FakeFighter b(QPointF(500, 310), QSizeF(200, 200));
  a.setPriority(5);
  b.setPriority(7);
  std::vector<PositionComponent*> both{&a, &b};
  // Fighter a covers x 0 to 200 and b covers 400 to 600, with floor lines at 300 and 310. Behind a
  // means 5 - 1 = 4; on top means the highest priority plus two, 7 + 2 = 9.
  EXPECT_EQ(vineDebrisPriority(both, QPointF(120, 250)), 4);  // over a's body
  EXPECT_EQ(vineDebrisPriority(both, QPointF(120, 10)), 4);   // above a's head, same column
  EXPECT_EQ(vineDebrisPriority(both, QPointF(120, 305)), 9);  // below a's floor line
  EXPECT_EQ(vineDebrisPriority(both, QPointF(300, 250)), 9);  // between them
  EXPECT_EQ(vineDebrisPriority({}, QPointF(0, 0)), 0);
}

// --- Debris ------------------------------------------------------------------------------------

nlohmann::ordered_json debrisEntry() {
  auto bit = [](int from, const char* kind) {
    return nlohmann::ordered_json{
        {"rect", {0, 0, 4, 4}}, {"pos", {10, 10}}, {"kind", kind}, {"from", from}};
  };
  nlohmann::ordered_json frames = nlohmann::ordered_json::array();
  nlohmann::ordered_json bits = nlohmann::ordered_json::array();
  // Bit f breaks off at frame f, so the number of bits thrown equals the number of frames passed.
  // Bit 2 is the single floating one.
  for (int f = 0; f < 8; ++f) bits.push_back(bit(f, f == 2 ? "float" : "fall"));
  for (int k = 0; k < 8; ++k) frames.push_back(bits);
  return {{"cell", {64, 64}}, {"root", {8, 60}}, {"frames", frames}};
}

struct DebrisRig {
  fxtest::FakeHostGame game;
  QImage sheet{512, 64, QImage::Format_ARGB32};
  QImage atlas{16, 16, QImage::Format_ARGB32};
  DebrisRig() {
    sheet.fill(Qt::darkGreen);
    atlas.fill(Qt::white);
    // The debris is registered for this very sheet, and `piece` cuts its frames from the same
    // image; that is how a piece comes by its bits. It must be done before a piece changes frame.
    registerSheetDebris(sheet, parseSheetDebris(debrisEntry(), atlas));
  }
  VineLashFramePiece* piece(VineLashFramePieceOptions o = {}) {
    std::vector<Sprite> frames;
    for (int i = 0; i < 8; ++i) frames.emplace_back(sheet, QRectF(i * 64, 0, 64, 64));
    auto* p = game.add(
        std::make_unique<VineLashFramePiece>(frames, QPointF(100, 100), QSizeF(64, 64), o));
    // Mounts the piece without letting time pass, so the test alone moves its frames. The game
    // owns the piece; the returned pointer is just borrowed.
    game.tick(0);
    return p;
  }
  int bits() const { return int(game.childrenOfType<fx::PieceParticle>().size()); }
  int pendingBits() const {
    int n = 0;
    // Bits thrown outside a tick wait among the pending children, so they are counted there before
    // the next tick takes them in.
    for (const auto& c : game.pendingChildren()) n += c->is<fx::PieceParticle>();
    return n;
  }
};

TEST(VineLashFramePiece, ThrowsTheBitsOfPassedFramesOnlyOnce) {
  DebrisRig rig;
  auto* p = rig.piece();
  p->setFrame(3);  // from 0 to 3
  EXPECT_EQ(p->bitsThrown(), 4);
  p->setFrame(5);  // 4 and 5
  EXPECT_EQ(p->bitsThrown(), 6);
  p->setFrame(2);
  // Going back to 2 and forward again passes frames 3 to 5 a second time, and their bits must not
  // fly twice.
  p->setFrame(5);
  EXPECT_EQ(p->bitsThrown(), 6);
  EXPECT_EQ(rig.pendingBits(), 6);
}

TEST(VineLashFramePiece, ClipsCapsAndFloatsLimitTheBits) {
  struct Case {
    const char* name;
    VineLashFramePieceOptions options;
    int bits;
  };
  VineLashFramePieceOptions lower;
  // The bits sit at (10, 10) in a 64-pixel cell. This clip starts at row 0.74 * 64 = 47.36 and the
  // right half at column 32, so both leave the bits outside and none is thrown.
  lower.clipRows = std::pair{0.74, 1.0};
  VineLashFramePieceOptions right;
  right.clip = std::pair{0.5, 1.0};
  VineLashFramePieceOptions capped;
  capped.maxBits = 4;
  VineLashFramePieceOptions noFloat;
  noFloat.floatBits = false;
  for (const auto& c : {Case{"lower rows", lower, 0}, Case{"right half", right, 0},
                        Case{"max 4", capped, 4}, Case{"no floats", noFloat, 7}}) {
    SCOPED_TRACE(c.name);
    DebrisRig rig;
    auto* p = rig.piece(c.options);
    // One jump passes eight frames, which would throw eight bits without limits; the cap leaves 4,
    // and dropping the floating bit leaves 7.
    p->setFrame(7);
    EXPECT_EQ(p->bitsThrown(), c.bits);
  }
}

TEST(VineLashFramePiece, DrawsClampedFrameAtItsOpacityWithinItsClip) {
  QImage sheet(128, 64, QImage::Format_ARGB32);
  sheet.fill(Qt::red);
  VineLashFramePiece piece({Sprite(sheet, QRectF(0, 0, 64, 64))}, QPointF(0, 0), QSizeF(64, 64));
  piece.setFrame(9);  // out of range: the nearest frame
  EXPECT_EQ(fxtest::drawnPixels(fxtest::renderAlone(piece, QPointF(0, 0))), 64 * 64);
  // The clip is given in fractions of the width: 0.5 to 1 keeps columns 32 to 63, so column 10
  // must stay empty.
  piece.clip = std::pair{0.5, 1.0};
  const QImage half = fxtest::renderAlone(piece, QPointF(0, 0));
  EXPECT_EQ(fxtest::drawnPixels(half), 32 * 64);
  EXPECT_EQ(qAlpha(half.pixel(10, 10)), 0);
  piece.clip.reset();
  piece.opacity = 0;
  EXPECT_EQ(fxtest::drawnPixels(fxtest::renderAlone(piece, QPointF(0, 0))), 0);
  // Opacity above 1 is clamped, so 3 draws like 1.
  piece.opacity = 3;
  EXPECT_EQ(qAlpha(fxtest::renderAlone(piece, QPointF(0, 0)).pixel(5, 5)), 255);
}

TEST(SheetDebris, ReadsKindsAndRejectsBadEntries) {
  QImage atlas(16, 16, QImage::Format_ARGB32);
  auto entry = debrisEntry();
  // An unknown kind is no error: the bit simply falls.
  entry["frames"][0][0]["kind"] = "Float";
  const SheetDebris d = parseSheetDebris(entry, atlas);
  EXPECT_FALSE(d.frames[0][0].floats) << "only exactly \"float\" floats";
  EXPECT_TRUE(d.frames[0][2].floats);
  EXPECT_EQ(d.cellWidth, 64);
  EXPECT_EQ(d.rootCellX, 8);

  struct Bad {
    const char* name;
    // Spoils one field of a fresh valid entry, so a throw can be traced to that field.
    std::function<void(nlohmann::ordered_json&)> spoil;
  };
  const Bad bads[] = {
      {"negative size",
       [](auto& e) {
         e["frames"][0][0]["rect"] = {0, 0, -2, 4};
       }},
      {"outside its atlas",
       [](auto& e) {
         // Starts inside the 16-pixel atlas but ends at 14 + 4 = 18.
         e["frames"][0][0]["rect"] = {14, 0, 4, 4};
       }},
      {"from not an integer", [](auto& e) { e["frames"][0][0]["from"] = 1.5; }},
      {"pos missing", [](auto& e) { e["frames"][0][0].erase("pos"); }},
      {"cell a text", [](auto& e) { e["cell"] = "64"; }},
      {"non-finite root",
       [](auto& e) {
         // JSON text has no way to write infinity, so the value is set directly in the parsed
         // object.
         e["root"] = {std::numeric_limits<double>::infinity(), 0};
       }},
  };
  for (const auto& b : bads) {
    SCOPED_TRACE(b.name);
    auto e = debrisEntry();
    b.spoil(e);
    EXPECT_ANY_THROW(parseSheetDebris(e, atlas));
  }
}

TEST(NatureMotes, ClodShareChoosesTheRowAndMotesAreThemeMotesOfTheSheetWidths) {
  struct Case {
    double clodShare;
    int row, firstColumn, lastColumn;
  };
  for (const Case& k : {Case{1, 1, 0, 5}, Case{0, 0, 2, 5}}) {
    fxtest::FakeHostGame game;
    NatureMotesOptions o;
    o.clodShare = k.clodShare;
    o.hostPriority = 10;
    const auto motes = spawnNatureMotes(game, QPointF(100, 200), 40, 256, 0.2, 0.03, o);
    ASSERT_EQ(motes.size(), 40u);
    for (NatureMote* m : motes) {
      const ThemeMote* theme = m;
      EXPECT_EQ(theme->row(), k.row);
      EXPECT_GE(theme->column(), k.firstColumn);
      EXPECT_LE(theme->column(), k.lastColumn);
      // With the host at 10, a mote draws either three above it or two below it.
      EXPECT_TRUE(m->priority() == 13 || m->priority() == 8) << m->priority();
      EXPECT_LE(std::abs(m->x() - 100), 0.2 * 256);
    }
    // A thrown mote fades in, holds, fades out and leaves with its flight.
    double longest = 0;
    // The lives are read before the ticks, because motes leave the game as their flights end and
    // these pointers must not be used afterwards. The loop runs 0.1 s past the longest life to
    // cover the last steps.
    for (NatureMote* m : motes) longest = std::max(longest, m->life());
    EXPECT_DOUBLE_EQ(motes.front()->alphaAt(0), 0);
    for (int i = 0; i * (1.0 / 60) <= longest + 0.1; ++i) game.tick(1.0 / 60);
    EXPECT_TRUE(game.childrenOfType<NatureMote>().empty());
  }
  const ThemeCellWidths& widths = natureMoteCellWidths();
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_EQ(widths[0], (std::vector<int>{21, 21, 19, 19, 18, 18}));
  EXPECT_EQ(widths[1], (std::vector<int>{5, 6, 7, 9, 12, 14}));
}

}  // namespace
}  // namespace grivvet::game
