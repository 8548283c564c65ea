// The overgrowth: its vine set reader, placement rules, stages, sprouting and settling, the
// camera tour; the thorn seed bits; the talonslate rock and shards.
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <nlohmann/json.hpp>

#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/sprite_component.h"
#include "fx/ability_palette.h"
#include "fx/character/anime_focus_lines.h"
#include "fx/fire_spark_sprites.h"
#include "fx/fx_sheet_registry.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/nature/paralysis_fx.h"
#include "fx/nature/thorn_seed_fx.h"
#include "fx/piece_particle.h"
#include "fx/tests/fx_test_support.h"
#include "simulation/battle_log.h"
#include "simulation/fighter.h"

namespace grivvet::game {
namespace {

using fxtest::FakeFighter;
using Json = nlohmann::ordered_json;

// pos is the top left corner and base the middle of the bottom edge. piece(100, 200) is 40 by 30,
// so its pos is (100, 170) and its base (120, 200).
Json piece(double x, double baseY, double w = 40, double h = 30) {
  return {{"rect", {0, 0, w, h}}, {"pos", {x, baseY - h}}, {"base", {x + w / 2, baseY}}};
}

// Stage 3 is built against stage 2: its first piece nearly repeats one, its second shares that
// spot but is wider, and its third stands somewhere new. The stage tests count on this mix.
Json setJson() {
  Json stage2 = Json::array({piece(100, 200), piece(400, 200)});
  Json stage3 = Json::array({piece(101, 203), piece(100, 200, 60, 30), piece(700, 210)});
  // Three debris bits that differ in kind alone: the exact text "float", the same word with a
  // capital, and no kind at all.
  stage2[0]["debris"] = Json::array({{{"rect", {1, 2, 3, 4}}, {"pos", {5, 6}}, {"kind", "float"}},
                                     {{"rect", {1, 2, 3, 4}}, {"pos", {5, 6}}, {"kind", "Float"}},
                                     {{"rect", {1, 2, 3, 4}}, {"pos", {5, 6}}}});
  return {
      {"stages", {{"2", stage2}, {"3", stage3}}}, {"layerSize", {1000, 500}}, {"texelsPerPx", 1}};
}

// The rects in the JSON are checked against this 128 by 128 image, so a piece added to the
// fixtures has to fit inside it.
QImage sheet() {
  QImage img(128, 128, QImage::Format_ARGB32);
  img.fill(Qt::darkGreen);
  return img;
}

TEST(OvergrowthVineSet, ReadsPiecesRectsKindsAndDefaults) {
  const auto set = OvergrowthVineSet::fromJson(sheet(), setJson());
  EXPECT_EQ(set.angle, 0);
  EXPECT_TRUE(set.bits.empty());
  ASSERT_EQ(set.stages.at(2).size(), 2u);
  const auto& d = set.stages.at(2)[0].debris;
  // Rects are stored as x, y, width, height: {1, 2, 3, 4} spans the corners (1, 2) and (4, 6).
  EXPECT_EQ(d[0].rect, QRectF(QPointF(1, 2), QPointF(4, 6)));
  EXPECT_TRUE(d[0].floats);
  EXPECT_FALSE(d[1].floats);
  EXPECT_FALSE(d[2].floats);
  auto j = setJson();
  // A null angle reads as 0, just like a missing one; an angle given as text is rejected in the
  // next test.
  j["angle"] = nullptr;
  j["bits"] = {{"2-0-1", {{"rect", {10, 20, 30, 40}}}}};
  const auto withBits = OvergrowthVineSet::fromJson(sheet(), j);
  EXPECT_EQ(withBits.angle, 0);
  EXPECT_EQ(withBits.bits.at("2-0-1"), QRectF(QPointF(10, 20), QPointF(40, 60)));
}

// Each case spoils one thing in a fresh copy of the valid JSON, so a throw can be blamed on that
// one change.
TEST(OvergrowthVineSet, RejectsMissingKeysWrongTypesAndBadRects) {
  struct Bad {
    const char* name;
    std::function<void(Json&)> spoil;
  };
  const Bad bads[] = {
      {"no stages", [](Json& j) { j.erase("stages"); }},
      {"no layerSize", [](Json& j) { j.erase("layerSize"); }},
      {"texelsPerPx a text", [](Json& j) { j["texelsPerPx"] = "1"; }},
      {"stage name not a number", [](Json& j) { j["stages"]["two"] = Json::array(); }},
      {"stage name with a tail", [](Json& j) { j["stages"]["2x"] = Json::array(); }},
      {"piece without base", [](Json& j) { j["stages"]["2"][0].erase("base"); }},
      {"rect of three",
       [](Json& j) {
         j["stages"]["2"][0]["rect"] = {1, 2, 3};
       }},
      {"negative rect",
       [](Json& j) {
         j["stages"]["2"][0]["rect"] = {0, 0, -4, 4};
       }},
      {"rect outside the sheet",
       [](Json& j) {
         // 100 + 40 = 140 passes the sheet's width of 128.
         j["stages"]["2"][0]["rect"] = {100, 0, 40, 4};
       }},
      {"debris not a list", [](Json& j) { j["stages"]["2"][0]["debris"] = 4; }},
      {"angle a text", [](Json& j) { j["angle"] = "0"; }},
  };
  for (const auto& b : bads) {
    SCOPED_TRACE(b.name);
    auto j = setJson();
    b.spoil(j);
    EXPECT_ANY_THROW(OvergrowthVineSet::fromJson(sheet(), j));
  }
}

// The nearest fighter sets the priority, with a step that grows with the distance from its floor
// line: ten past it gives two above, thirty gives four. Behind a fighter the tested step stops at
// two, so even 50 behind a gives 10 - 2 = 8.
TEST(OvergrowthPlacement, PriorityAmongTheFighters) {
  FakeFighter a(QPointF(100, 300), QSizeF(100, 100));
  FakeFighter b(QPointF(400, 320), QSizeF(100, 100));
  a.setPriority(10);
  b.setPriority(20);
  struct Row {
    const char* name;
    std::vector<PositionComponent*> fighters;
    double y;
    int priority;
  };
  // Between two fighters the one behind decides: at 310 the vine is ten in front of a, so it gets
  // 10 + 2 = 12 and stays under b's 20.
  const Row rows[] = {
      {"on a floor line: just behind", {&a}, 300, 9},
      {"3 behind: one below", {&a}, 297, 9},
      {"10 behind: two below", {&a}, 290, 8},
      {"1 in front: one above", {&a}, 301, 11},
      {"30 in front: four above", {&a}, 330, 14},
      {"far in front: at most four", {&a}, 400, 14},
      {"behind both: below the lower", {&a, &b}, 250, 8},
      {"in front of both: above the higher", {&a, &b}, 330, 22},
      {"between: above the one behind", {&a, &b}, 310, 12},
      {"no fighters", {}, 300, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(overgrowthPriority(r.fighters, r.y), r.priority);
  }
  // At x 110 a base at 320 would stand in front of a's body, so it moves back to 294, behind the
  // floor line at 300. At x 200 it is clear of the body and keeps its 320.
  EXPECT_EQ(overgrowthBaseClearOfBodies({&a}, 110, 10, 320, 2), 294);
  EXPECT_EQ(overgrowthBaseClearOfBodies({&a}, 200, 10, 320, 2), 320);
}

TEST(OvergrowthPlacement, SameSpotAndLookAndBurstThinning) {
  OvergrowthPieceData a{QRectF(0, 0, 40, 30), {}, QPointF(100, 200), {}};
  // Copies the reference piece and changes just its base and size, so each check below isolates
  // these two.
  auto with = [&](QPointF base, QSizeF size) {
    OvergrowthPieceData b = a;
    b.base = base;
    b.rect.setSize(size);
    return b;
  };
  EXPECT_TRUE(overgrowthSameSpot(a, with({106, 194}, {45.9, 34.4})));
  EXPECT_FALSE(overgrowthSameSpot(a, with({106.5, 200}, {40, 30})));
  EXPECT_FALSE(overgrowthSameSpot(a, with({100, 200}, {46.1, 30})));

  struct Look {
    double t;
    OvergrowthLook look;
  };
  // A sprouting piece flickers between white and hidden before it settles on its colours at 0.36
  // s; the row at 0.35 s pins the last hidden moment before that.
  for (const Look l : {Look{0, OvergrowthLook::white}, Look{0.07, OvergrowthLook::hidden},
                       Look{0.13, OvergrowthLook::white}, Look{0.35, OvergrowthLook::hidden},
                       Look{0.36, OvergrowthLook::colour}, Look{2, OvergrowthLook::colour}}) {
    SCOPED_TRACE(l.t);
    EXPECT_EQ(overgrowthLookAt(l.t), l.look);
  }
  EXPECT_EQ(overgrowthLookText(OvergrowthLook::white), "OvergrowthLook.white");

  EXPECT_EQ(overgrowthBurstSpotsKept(10).size(), 10u);
  // Up to ten spots are kept as they are. Beyond that the ten indices are spread over the list: 20
  // spots give every second one, and with 11 the last is dropped.
  EXPECT_EQ(overgrowthBurstSpotsKept(11), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(overgrowthBurstSpotsKept(20),
            (std::vector<std::size_t>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));
}

TEST(GroundGrowth, TiltSwingsBackUprightAndInfiniteDelayWaits) {
  PositionComponent c;
  GroundGrowth g;
  g.growDuration = 0.22;
  // 30 steps make half a second, well past the 0.22 s of growth. The angle must then be exactly 0,
  // or the piece would stay slightly crooked.
  for (int i = 0; i < 30; ++i) g.stepGrowth(c, 1.0 / 60);
  EXPECT_TRUE(g.grown());
  EXPECT_EQ(c.angle(), 0);
  GroundGrowth flat;
  flat.tilt = 0;
  // An angle set from outside has to survive, because growth without tilt must leave the
  // component's own rotation alone.
  c.setAngle(0.5);
  flat.stepGrowth(c, 0.1);
  EXPECT_EQ(c.angle(), 0.5) << "tilt 0 never turns the component";
  GroundGrowth waiting;
  // An infinite sprout time means "not yet". Ten seconds of steps leave progress and reveal at
  // plain 0, which the toured vines rely on while they wait.
  waiting.sproutAt = INFINITY;
  for (int i = 0; i < 100; ++i) waiting.stepGrowth(c, 0.1);
  EXPECT_EQ(waiting.progress(), 0);
  EXPECT_EQ(waiting.growthReveal(), 0);
}

// The layer lies at the origin with the same 1000 by 500 size as the set's layerSize, so positions
// in the JSON and in the game agree. The fighter stands at x 120, the base of the first piece.
struct VinesRig {
  fxtest::FakeHostGame game;
  PositionComponent* layer;
  FakeFighter* fighter;
  OvergrowthVines* vines;
  VinesRig() {
    layer = game.add(std::make_unique<PositionComponent>(QPointF(0, 0), QSizeF(1000, 500)));
    fighter = game.add(std::make_unique<FakeFighter>(QPointF(120, 300), QSizeF(100, 100)));
    auto set = std::make_shared<OvergrowthVineSet>(OvergrowthVineSet::fromJson(sheet(), setJson()));
    // The callback captures a Ref and not the raw pointer, so after the fighter's removal it
    // yields null instead of a dangling address.
    Component::Ref<FakeFighter> f(fighter);
    vines = game.add(std::make_unique<OvergrowthVines>(
        [f] { return std::vector<PositionComponent*>{f.get()}; }, layer, set));
    game.tick(0);
  }
  // Whole frames of 1/60 s, rounded to the nearest: 0.03 s is 1.8 frames and runs two.
  void seconds(double s) {
    for (int i = 0; i < int(std::lround(s * 60)); ++i) game.tick(1.0 / 60);
  }
};

// Stages build on each other: going from 2 to 3 keeps the two old pieces and adds the two that are
// new. Passing no stage is the one call here that clears the pieces and the pending calls.
TEST(OvergrowthVines, StagesAddOnlyNewSpotsAndNoneClearsEverything) {
  VinesRig rig;
  rig.vines->showStage(2, rig.fighter);
  EXPECT_EQ(rig.vines->pieces().size(), 2u);
  // A copy of the list of pointers, so equality below means the same piece objects and not merely
  // as many of them.
  const auto before = rig.vines->pieces();
  rig.vines->showStage(2, rig.fighter);
  EXPECT_EQ(rig.vines->pieces(), before) << "the current stage again does nothing";
  rig.vines->showStage(3, rig.fighter);
  // (101, 203) is the same spot; 60 wide is more than 15 % larger; (700, 210) is new.
  EXPECT_EQ(rig.vines->newPieces().size(), 2u);
  EXPECT_EQ(rig.vines->pieces().size(), 4u);
  // The set has no stage 7. It still becomes the current stage, and the pieces already grown stay.
  rig.vines->showStage(7, rig.fighter);
  EXPECT_EQ(rig.vines->currentStage, 7);
  EXPECT_EQ(rig.vines->pieces().size(), 4u);
  rig.vines->showStage(std::nullopt, nullptr);
  EXPECT_TRUE(rig.vines->pieces().empty());
  EXPECT_EQ(rig.vines->scheduledCount(), 0u);
}

// The fighter passed to showStage is the origin of the spread. Its x of 120 lies within the first
// piece, which covers 100 to 140, while the piece at 400 to 440 waits 0.8 s.
TEST(OvergrowthVines, UntouredPiecesStaggerFromTheOrigin) {
  VinesRig rig;
  rig.vines->showStage(2, rig.fighter);
  const auto& p = rig.vines->pieces();
  EXPECT_EQ(p[0]->sproutAt, 0) << "the piece spanning the origin grows at once";
  EXPECT_DOUBLE_EQ(p[1]->sproutAt, 0.8);
  EXPECT_TRUE(rig.vines->tourList().empty());
  EXPECT_EQ(p[0]->look, OvergrowthLook::hidden);
  rig.seconds(0.03);
  EXPECT_EQ(p[0]->look, OvergrowthLook::white);
  rig.seconds(1);
  EXPECT_EQ(p[0]->look, OvergrowthLook::colour);
  // Sorted by base line against the fighter (floor 300, base 200: behind it).
  EXPECT_EQ(p[0]->priority(), -2);
}

// With the third argument set, showStage leaves the sprout times infinite and lists the pieces for
// the tour. They stay unseen until sprout gives each its time, so whoever asks for a toured stage
// must also sprout its pieces.
TEST(OvergrowthVines, TouredPiecesWaitUntilSproutedThenSettle) {
  VinesRig rig;
  rig.vines->showStage(2, rig.fighter, true);
  ASSERT_EQ(rig.vines->tourList().size(), 2u);
  auto* first = rig.vines->tourList()[0];
  EXPECT_TRUE(std::isinf(first->sproutAt));
  rig.seconds(2);
  EXPECT_EQ(first->progress(), 0);
  EXPECT_FALSE(rig.vines->settled(first));
  rig.vines->sprout(first);
  const double at = first->sproutAt;
  rig.vines->sprout(first);
  EXPECT_EQ(first->sproutAt, at) << "a second sprout changes nothing";
  rig.seconds(0.55);
  EXPECT_FALSE(rig.vines->settled(first));
  // Its falling debris bits must be gone too before it counts as settled.
  bool settled = false;
  // Waits frame by frame for at most five seconds, so a piece that does not settle fails the test
  // instead of hanging it.
  for (int i = 0; i < 5 * 60 && !settled; ++i) {
    rig.seconds(1.0 / 60);
    settled = rig.vines->settled(first);
  }
  EXPECT_TRUE(settled);
}

// A call that is due runs on the next tick, and once only. After the vines move under another
// component, a call that is long overdue stays unrun.
TEST(OvergrowthVines, ScheduledCallsRunOnlyUnderTheGame) {
  VinesRig rig;
  int runs = 0;
  rig.vines->schedule(rig.vines->clock(), [&](Component&) { ++runs; });
  rig.seconds(1.0 / 60);
  EXPECT_EQ(runs, 1);
  auto holder = rig.game.add(std::make_unique<Component>());
  rig.game.tick(0);
  rig.vines->reparent(holder);
  rig.game.tick(0);
  rig.vines->schedule(0, [&](Component&) { ++runs; });
  rig.seconds(0.1);
  EXPECT_EQ(runs, 1);
}

// A pinned component keeps its offset from the layer: moving the layer by (25, -5) takes it from
// (300, 290) to (325, 285). syncToFloor applies this at once, with no tick in between.
TEST(OvergrowthVines, PinnedComponentsFollowTheLayer) {
  VinesRig rig;
  auto* c = rig.game.add(std::make_unique<PositionComponent>(QPointF(300, 290), QSizeF(10, 10)));
  rig.game.tick(0);
  rig.vines->pin(c, 295);
  rig.layer->setPosition(QPointF(25, -5));
  rig.vines->syncToFloor();
  EXPECT_EQ(c->position().value(), QPointF(325, 285));
  EXPECT_EQ(rig.vines->pinnedCount(), 1u);
}

TEST(OvergrowthVines, PlacesOnTheDrawnPartOfAScaledBackdrop) {
  // The backdrop draws only rows 200 to 500 of its 1000 x 500 image, at half size.
  fxtest::FakeHostGame game;
  QImage image(1000, 500, QImage::Format_ARGB32);
  image.fill(Qt::gray);
  auto* layer = game.add(std::make_unique<SpriteComponent>(Sprite(image, QRectF(0, 200, 1000, 300)),
                                                           QPointF(10, 20), QSizeF(500, 150)));
  auto set = std::make_shared<OvergrowthVineSet>(OvergrowthVineSet::fromJson(sheet(), setJson()));
  auto* vines = game.add(std::make_unique<OvergrowthVines>(
      [] { return std::vector<PositionComponent*>{}; }, layer, set));
  game.tick(0);
  vines->showStage(2, nullptr);
  const auto* p = vines->pieces()[0];
  // The image is drawn from row 200 on, at half size, from (10, 20). The piece's (100, 170)
  // therefore lands at (60, 5), above the top of the drawn backdrop; its size halves to 20 by 15.
  EXPECT_EQ(p->position().value(), QPointF(10 + 100 * 0.5, 20 + (170 - 200) * 0.5));
  EXPECT_EQ(p->size(), QSizeF(20, 15));
  // The base line goes through the same mapping. Image row 200 is the first one drawn, so it falls
  // on the layer's top at 20.
  EXPECT_EQ(p->baseY, 20 + (200 - 200) * 0.5);
}

// The zoom is held between 1 for a piece as wide as 900 and 2.2 for one of 4 by 4. The view aims
// at the piece's middle in x but at its base line in y: 10 + 2 = 12 and 77.
TEST(OvergrowthTour, FramesPiecesBetweenOneAndTwoPointTwo) {
  OvergrowthVineSet set;
  set.image = sheet();
  OvergrowthVinePiece big(set, {QRectF(0, 0, 10, 10), {}, {}, {}});
  big.setSize(QSizeF(900, 100));
  EXPECT_EQ(overgrowthTourFrame(big, QSizeF(1280, 720)).zoom, 1);
  OvergrowthVinePiece tiny(set, {QRectF(0, 0, 10, 10), {}, {}, {}});
  tiny.setSize(QSizeF(4, 4));
  tiny.setPosition(QPointF(10, 0));
  tiny.baseY = 77;
  const auto f = overgrowthTourFrame(tiny, QSizeF(1280, 720));
  EXPECT_EQ(f.zoom, 2.2);
  EXPECT_EQ(f.point, QPointF(12, 77));
}

// The tour sprouts the pieces one after another and reports its end through onDone. It has to work
// with its two optional helpers left null, as they are here.
TEST(OvergrowthTour, WalksEveryPieceWithoutZoomOrSwarm) {
  VinesRig rig;
  rig.vines->showStage(2, rig.fighter, true);
  auto* tour = rig.game.add(
      std::make_unique<OvergrowthCameraTour>(rig.fighter, nullptr, rig.vines, nullptr));
  int done = 0;
  tour->onDone = [&] { ++done; };
  rig.seconds(0.4);
  EXPECT_TRUE(std::isinf(rig.vines->tourList()[0]->sproutAt)) << "waits 0.45 s first";
  rig.seconds(0.1);
  EXPECT_FALSE(std::isinf(rig.vines->tourList()[0]->sproutAt));
  // Long enough for both pieces to sprout and settle. The extra second further down shows that
  // onDone is not called again.
  rig.seconds(12);
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(std::isfinite(rig.vines->tourList()[1]->sproutAt));
  rig.seconds(1);
  EXPECT_EQ(done, 1);
}

// No stage was shown, so the tour list is empty. The tour must still finish by itself, or whoever
// waits for onDone would wait forever.
TEST(OvergrowthTour, EndsAfterHalfASecondWithoutATouredStage) {
  VinesRig rig;
  auto* tour = rig.game.add(
      std::make_unique<OvergrowthCameraTour>(rig.fighter, nullptr, rig.vines, nullptr));
  int done = 0;
  tour->onDone = [&] { ++done; };
  rig.seconds(0.45);
  EXPECT_EQ(done, 0);
  rig.seconds(0.1);
  EXPECT_EQ(done, 1);
}

// A bit is addressed by stage, piece and debris index. An entry in bits wins and works even for
// piece 0, which has no debris; without one, the debris rect of the piece is used. A missing stage
// or an index past the end gives nothing.
TEST(ThornSeed, BitsResolveFromTheSetWithOverrides) {
  auto j = setJson();
  j["stages"]["4"] = Json::array({piece(0, 100), piece(50, 100), piece(90, 100), piece(120, 100)});
  j["stages"]["4"][3]["debris"] = Json::array({{{"rect", {0, 0, 1, 1}}, {"pos", {0, 0}}},
                                               {{"rect", {0, 0, 2, 2}}, {"pos", {0, 0}}},
                                               {{"rect", {0, 0, 3, 3}}, {"pos", {0, 0}}}});
  j["bits"] = {{"4-0-2", {{"rect", {9, 9, 1, 1}}}}};
  const auto set = OvergrowthVineSet::fromJson(sheet(), j);
  EXPECT_EQ(thornSeedBitIn(set, 4, 0, 2), QRectF(9, 9, 1, 1));
  EXPECT_EQ(thornSeedBitIn(set, 4, 3, 2), QRectF(0, 0, 3, 3));
  EXPECT_FALSE(thornSeedBitIn(set, 4, 3, 3));
  EXPECT_FALSE(thornSeedBitIn(set, 5, 0, 0));
  const auto art = thornSeedArtFrom(set, {});
  // The spark bits come out as the override from piece 0 and the fall bits as the third debris
  // rect of piece 3, so the art goes through the same lookup as above.
  EXPECT_EQ(art.sparkBits, std::vector<QRectF>{QRectF(9, 9, 1, 1)});
  EXPECT_EQ(art.fallBits, std::vector<QRectF>{QRectF(0, 0, 3, 3)});
}

TEST(ThornSeed, RisesBobsRestsAndFlies) {
  fxtest::FakeHostGame game;
  auto* seed = game.add(std::make_unique<ThornSeed>(nullptr, QPointF(0, 100), QPointF(50, 0),
                                                    QPointF(400, 0), 256, 1, 5));
  game.tick(0);
  EXPECT_EQ(seed->position().value(), QPointF(0, 100));
  // Updates the seed directly in steps of 1 ms. Such fine steps land close enough to the peaks of
  // the bob for the tight limits below.
  auto step = [&](double s) {
    for (int i = 0; i < int(std::lround(s / 0.001)); ++i) seed->update(0.001);
  };
  step(0.22);
  EXPECT_NEAR(seed->x(), 50, 1e-6);
  EXPECT_NEAR(seed->y(), 0, 1e-6);
  double maxDx = 0, maxUp = 0;
  for (int i = 0; i < 200; ++i) {
    seed->update(0.001);
    maxDx = std::max(maxDx, std::abs(seed->x() - 50));
    maxUp = std::max(maxUp, -seed->y());
  }
  EXPECT_NEAR(maxDx, 8, 0.05);
  EXPECT_NEAR(maxUp, 5, 0.05);
  step(0.1);
  EXPECT_NEAR(seed->x(), 50, 1e-6);
  EXPECT_NEAR(seed->angleNow(), 0.9, 1e-9);
  // The second launch must change nothing. After 0.2 s of flight the seed is at 225, halfway
  // between the hover point at 50 and the target at 400.
  seed->launch();
  seed->launch();
  EXPECT_EQ(seed->priority(), 100);
  EXPECT_EQ(seed->growthStep(), 3);
  step(0.2);
  EXPECT_NEAR(seed->x(), 225, 1e-6);
}

// The seed bobs once over 0.2 s after its 0.22 s rise: a sideways swing of 8 texels and a lift of
// 5, then rests at the hover point.
TEST(ThornSeed, BobsOnceOverTwoTenthsOfASecond) {
  fxtest::FakeHostGame game;
  auto* seed = game.add(std::make_unique<ThornSeed>(nullptr, QPointF(0, 100), QPointF(50, 0),
                                                    QPointF(400, 0), 256, 1, 5));
  game.tick(0);
  // The lift is a half sine over the bob. At a quarter and at three quarters of it that is 5 * sin
  // 45°, about 3.54, while the swing is at its ends, 50 + 8 and 50 - 8. Halfway the lift peaks at
  // 5 and the swing crosses the middle.
  const double r = 5 * std::sqrt(0.5);
  const struct {
    double at;
    QPointF position;
  } rows[] = {
      {0.27, {58, -r}}, {0.32, {50, -5}}, {0.37, {42, -r}}, {0.42, {50, 0}}, {0.6, {50, 0}}};
  double t = 0;
  for (const auto& row : rows) {
    // t runs on from row to row, so the rows must be in order of time. The tiny margin stops an
    // extra step when the summed milliseconds end just below the target.
    for (; t < row.at - 1e-9; t += 0.001) seed->update(0.001);
    EXPECT_NEAR(seed->x(), row.position.x(), 1e-3) << row.at;
    EXPECT_NEAR(seed->y(), row.position.y(), 1e-3) << row.at;
  }
}

// --- Talonslate --------------------------------------------------------------------------------

TEST(Talonslate, RiseShareAndFlightCurves) {
  // The rise is slow at first, overshoots to 1.06 at 0.78 and settles back to 1. Inputs past 1 are
  // held at 1, so a late frame can't lift the rock further.
  EXPECT_EQ(talonslateRiseShare(0), 0);
  EXPECT_NEAR(talonslateRiseShare(0.35), 0.22, 1e-9);
  EXPECT_NEAR(talonslateRiseShare(0.78), 1.06, 1e-9);
  EXPECT_NEAR(talonslateRiseShare(1), 1, 1e-9);
  EXPECT_NEAR(talonslateRiseShare(7), 1, 1e-9);
  // A launch onto its own point still arcs up and comes back.
  const QPointF p(10, 20);
  // The flight takes 0.4 s and the arc peaks halfway: 20 - 44 = -24. Times beyond the end, such as
  // 9 s, give the end point itself.
  EXPECT_EQ(talonslateFlightAt(p, p, 0.2, 44), QPointF(10, -24));
  EXPECT_EQ(talonslateFlightAt(p, p, 0.4, 44), p);
  EXPECT_EQ(talonslateFlightAt(p, QPointF(50, 20), 9, 44), QPointF(50, 20));
}

TEST(Talonslate, ShardsReadOffsetsFromTheGivenCellAndRejectBadShards) {
  QImage img(64, 64, QImage::Format_ARGB32);
  const Json j = {
      {"shards",
       Json::array(
           {{{"x", 0}, {"y", 0}, {"w", 10}, {"h", 20}, {"ox", 30}, {"oy", 40}, {"extra", 1}}})}};
  // An offset runs from the cell's centre to the shard's centre. ox 30 plus half the width of 10,
  // less half the cell of 128, gives -29; in y it is 40 + 10 - 64 = -14. The unknown key "extra"
  // is ignored.
  const auto s = TalonslateShards::fromJson(img, j, QSizeF(128, 128));
  EXPECT_EQ(s.rects[0], QRectF(0, 0, 10, 20));
  EXPECT_EQ(s.offsets[0], QPointF(30 + 5 - 64, 40 + 10 - 64));
  auto other = TalonslateShards::fromJson(img, j, QSizeF(157, 157));
  EXPECT_EQ(other.offsets[0], QPointF(35 - 78.5, 50 - 78.5));
  // Read before the rock's sheet registered: the conjure fits the offsets to the real cell.
  other.fitToCell(QSizeF(128, 128));
  EXPECT_EQ(other.offsets, s.offsets);
  // None of the six numbers has a default: each is first removed and then given as text, and both
  // must throw.
  for (const char* key : {"x", "y", "w", "h", "ox", "oy"}) {
    SCOPED_TRACE(key);
    Json bad = j;
    bad["shards"][0].erase(key);
    EXPECT_ANY_THROW(TalonslateShards::fromJson(img, bad, QSizeF(128, 128)));
    bad = j;
    bad["shards"][0][key] = "1";
    EXPECT_ANY_THROW(TalonslateShards::fromJson(img, bad, QSizeF(128, 128)));
  }
  Json outside = j;
  // 60 + 10 = 70 reaches past the 64 wide image.
  outside["shards"][0]["x"] = 60;
  EXPECT_ANY_THROW(TalonslateShards::fromJson(img, outside, QSizeF(128, 128)));
  Json negative = j;
  negative["shards"][0]["w"] = -1;
  EXPECT_ANY_THROW(TalonslateShards::fromJson(img, negative, QSizeF(128, 128)));
}

TEST(Talonslate, RockRisesHoversAndSortsAgainstItsTarget) {
  fxtest::FakeHostGame game;
  auto* caster = game.add(std::make_unique<FakeFighter>(QPointF(100, 300), QSizeF(256, 256)));
  auto* target = game.add(std::make_unique<FakeFighter>(QPointF(600, 300), QSizeF(256, 256), true));
  caster->setPriority(10);
  target->setPriority(20);
  game.tick(0);
  auto* rock = game.add(
      std::make_unique<TalonslateRock>(caster, QPointF(150, 300), QPointF(150, 200), nullptr, 1));
  rock->setSize(QSizeF(40, 40));
  game.tick(0);
  EXPECT_EQ(rock->priority(), 11);
  // freeAt is a step of the 200-step scan.
  const double free = rock->freeAt();
  // The scan divides 0.3 s into 200 steps of 0.0015 s, so the result must be a whole multiple of
  // one step.
  EXPECT_NEAR(free / 0.0015, std::round(free / 0.0015), 1e-6);
  EXPECT_GT(free, 0);
  EXPECT_LT(free, 0.3);
  // At 0.3 s the rise has arrived at the hover height of 200.
  EXPECT_NEAR(rock->riseY(0.3), 200, 1e-9);
  EXPECT_TRUE(rock->inFloor());
  // 40 frames are about 0.67 s, past the rise, so the rock has left the floor by then. It keeps
  // its place one above the caster, 10 + 1.
  for (int i = 0; i < 40; ++i) game.tick(1.0 / 60);
  EXPECT_FALSE(rock->inFloor());
  EXPECT_EQ(rock->priority(), 11);
  // Launched at the target: in front of both while apart, behind the target while over it.
  rock->launch(talonslateRockTarget(*rock, target), target);
  // The rock aims at the middle of the target's height, 300 - 128 = 172, and stops half its own
  // width of 40 short in x, 600 - 20 = 580.
  EXPECT_EQ(talonslateRockTarget(*rock, target), QPointF(580, 172));
  game.tick(1.0 / 60);
  EXPECT_EQ(rock->priority(), 21);
  // With the frame before, this makes 24 frames or 0.4 s, the full flight. Now over the target,
  // the rock drops from 21 to 19, one below the target's 20.
  for (int i = 0; i < 23; ++i) game.tick(1.0 / 60);
  EXPECT_EQ(rock->priority(), 19);
}

// The first conjure measured the rock's spark pieces mid-frame: the loader measures them, for a
// fighter holding the ability and for a decided battle whose log plays it, and loads nothing for
// a battle without it.
TEST(Talonslate, LoaderMeasuresTheRocksPiecesBeforeTheFirstConjure) {
  const ActionPtr brick = BattleAction::getById("brick");
  ASSERT_TRUE(brick);
  // Kept so that the registry, which outlives this test, gets its former sheet back at the end.
  const auto registered = fx::fxSheet(QStringLiteral("talonslate_rock"));
  struct Row {
    const char* name;
    bool held, logged, measured;
  };
  for (const Row& row : {Row{"held", true, false, true}, Row{"logged", false, true, true},
                         Row{"neither", false, false, false}}) {
    SCOPED_TRACE(row.name);
    resetTalonslateShards();
    // A rock sheet of its own per row, so that no row finds another's pieces measured.
    QImage rock(64, 32, QImage::Format_ARGB32_Premultiplied);
    rock.fill(qRgba(90, 80, 70, 255));
    fx::registerFxSheet(QStringLiteral("talonslate_rock"),
                        std::make_shared<SpriteSheet>(rock, rock.height()));
    // The measurement is looked up by the image of the sheet's first cell, so it is taken from the
    // registered sheet and not from the full 64 by 32 picture.
    const QImage rockCell = fx::fxSheet(QStringLiteral("talonslate_rock"))->sprite(0).image();
    std::vector<EntrySlot> slots;
    // Three ways into the loader: the ability in a fighter's slot, its name in the log, or
    // neither. The log refers to an ability by its name, not by its id.
    if (row.held) slots.push_back(EntrySlot{SlotType::loop, 0, {}, brick});
    const Fighter holder(Fighter::Init{.id = "left", .slots = std::move(slots)});
    std::vector<BattleLog> log(1);
    log[0].actionName = row.logged ? brick->name : "Quick Slash";
    fxtest::FakeHostGame game;
    // Blocks until the loader's coroutine is done, so the locals passed to it are still alive
    // while it runs.
    QCoro::waitFor(loadTalonslateShards(game, &holder, nullptr, log));
    EXPECT_EQ(fx::sparkArtMeasured(rockCell), row.measured);
    EXPECT_EQ(talonslateShards() != nullptr, row.measured);
  }
  resetTalonslateShards();
  fx::registerFxSheet(QStringLiteral("talonslate_rock"), registered);
}

// With no shards set the rock has nothing to break into. After its 0.4 s flight it stays at the
// landing point and fades for 0.3 s, then removes itself.
TEST(Talonslate, WithoutShardsTheRockFadesWhereItLanded) {
  resetTalonslateShards();
  fxtest::FakeHostGame game;
  auto* caster = game.add(std::make_unique<FakeFighter>(QPointF(100, 300), QSizeF(256, 256)));
  game.tick(0);
  auto* rock = game.add(
      std::make_unique<TalonslateRock>(caster, QPointF(150, 300), QPointF(150, 200), nullptr, 1));
  game.tick(0);
  Component::Ref<TalonslateRock> ref(rock);
  rock->launch(QPointF(400, 200), nullptr);
  for (int i = 0; i < 30; ++i) game.tick(1.0 / 60);  // 0.5 s: 0.1 s into the fade
  ASSERT_TRUE(ref);
  EXPECT_EQ(rock->position().value(), QPointF(400, 200));
  // A third of the way into the fade the alpha is 1 - (1/3)^2, about 0.89. The wide margin allows
  // for the landing falling between two frames.
  EXPECT_NEAR(rock->alpha(), 1 - std::pow(0.1 / 0.3, 2), 0.06);
  EXPECT_FALSE(rock->shattered());
  // 45 frames in all are 0.75 s, past the 0.7 s of flight and fade.
  for (int i = 0; i < 15; ++i) game.tick(1.0 / 60);
  EXPECT_FALSE(ref);
}

TEST(Talonslate, ShatterThrowsTheSameShardsEveryTime) {
  QImage img(64, 64, QImage::Format_ARGB32);
  img.fill(Qt::gray);
  const Json j = {
      {"shards",
       Json::array({{{"x", 0}, {"y", 0}, {"w", 10}, {"h", 10}, {"ox", 0}, {"oy", 0}},
                    {{"x", 10}, {"y", 0}, {"w", 10}, {"h", 10}, {"ox", 60}, {"oy", 0}}})}};
  setTalonslateShards(TalonslateShards::fromJson(img, j, QSizeF(64, 64)));
  // Each run uses a new game and copies the positions out, because the shards go away with the
  // game when the lambda returns. Equal results from both runs mean the throw depends on its
  // inputs alone.
  auto run = [] {
    fxtest::FakeHostGame game;
    auto shards = spawnTalonslateShatter(game, QPointF(300, 200), {}, 256, 300, 0.5);
    std::vector<QPointF> out;
    game.tick(0);
    for (int i = 0; i < 10; ++i) game.tick(1.0 / 60);
    for (auto* s : shards) out.push_back(s->position().value());
    return out;
  };
  const auto a = run();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a, run());
  // The shards are shared state and would leak into later tests. The reset also sets up the last
  // check: with none set, a shatter gives an empty list.
  resetTalonslateShards();
  fxtest::FakeHostGame game;
  EXPECT_TRUE(spawnTalonslateShatter(game, QPointF(), {}, 256, 0, 0).empty());
}

}  // namespace
}  // namespace grivvet::game

namespace grivvet::game {
namespace {

// The nature and poison focus lines: the palette's colours, a scale of three texels of the
// fighter's width (at least 1.5), and the fighters cut out where the effect asks for it.
TEST(NatureFocusLines, ColoursScaleAndCutOutsPerEffect) {
  using Spawn = std::function<void(fxtest::FakeHostGame&, FakeFighter*, FakeFighter*)>;
  const Spawn entrance = [](fxtest::FakeHostGame& game, FakeFighter* f, FakeFighter*) {
    auto set = std::make_shared<OvergrowthVineSet>(OvergrowthVineSet::fromJson(sheet(), setJson()));
    auto* layer = game.add(std::make_unique<PositionComponent>(QPointF(0, 0), QSizeF(1000, 500)));
    Component::Ref<FakeFighter> ref(f);
    auto* vines = game.add(std::make_unique<OvergrowthVines>(
        [ref] { return std::vector<PositionComponent*>{ref.get()}; }, layer, set));
    game.tick(0);
    vines->showStage(2, f);
  };
  // Runs a second of frames because the cast brings its focus lines in later, whereas the other
  // effects have theirs right after spawning.
  const Spawn conjure = [](fxtest::FakeHostGame& game, FakeFighter* f, FakeFighter* other) {
    spawnOvergrowthCastEruption(game, f, other, VineKit{}, {}, nullptr, {});
    for (int i = 0; i < 60; ++i) game.tick(1.0 / 60);
  };
  // A null palette makes the lock fall back to the poison colours, as its row in the table
  // expects.
  const Spawn lockPoison = [](fxtest::FakeHostGame& game, FakeFighter* f, FakeFighter*) {
    spawnParalysisLock(game, f, nullptr);
  };
  const Spawn lockNature = [](fxtest::FakeHostGame& game, FakeFighter* f, FakeFighter*) {
    spawnParalysisLock(game, f, fx::abilityPalette("nature"));
  };
  struct Row {
    const char* name;
    Spawn spawn;
    double width;
    const char* palette;
    bool accent;
    double seconds, scale;
    std::size_t cutOuts;
  };
  // The scale is three texels of width / 256: 200 gives 2.34375 and 300 gives 3.515625. A width of
  // 100 would give about 1.17 and is raised to 1.5, while a width of 0 counts as 256 and gives 3.
  const Row rows[] = {
      {"entrance, narrow fighter", entrance, 100, "nature", true, 0.4, 1.5, 1},
      {"entrance", entrance, 256, "nature", true, 0.4, 3, 1},
      {"conjure", conjure, 200, "nature", true, 0.65, 2.34375, 2},
      {"lock, no palette", lockPoison, 300, "poison", false, 0.45, 3.515625, 0},
      {"lock, no width", lockNature, 0, "nature", false, 0.45, 3, 0},
  };
  for (const Row& row : rows) {
    fxtest::FakeHostGame game;
    auto* f = game.add(std::make_unique<FakeFighter>(QPointF(120, 300), QSizeF(row.width, 100)));
    auto* other = game.add(std::make_unique<FakeFighter>(QPointF(600, 300), QSizeF(100, 100)));
    game.tick(0);
    row.spawn(game, f, other);
    game.tick(0);
    const auto lines = game.childrenOfType<AnimeFocusLines>();
    ASSERT_EQ(lines.size(), 1u) << row.name;
    const auto* l = lines.front();
    const auto& pal = *fx::abilityPalette(row.palette);
    EXPECT_EQ(l->mainColor(), QColor::fromRgba(pal.core)) << row.name;
    EXPECT_EQ(l->secondColor(), QColor::fromRgba(pal.floor)) << row.name;
    EXPECT_EQ(l->options().accent,
              row.accent ? std::optional(QColor::fromRgba(pal.glow)) : std::optional<QColor>())
        << row.name;
    EXPECT_EQ(l->options().fadeOut, 0) << row.name;
    EXPECT_DOUBLE_EQ(l->seconds(), row.seconds) << row.name;
    EXPECT_DOUBLE_EQ(l->scale(), row.scale) << row.name;
    // The occluder callback may be unset, and calling an empty std::function throws, so it is
    // tested first and taken as no cut-outs.
    const auto cut =
        l->options().occluders ? l->options().occluders() : std::vector<PositionComponent*>{};
    EXPECT_EQ(cut.size(), row.cutOuts) << row.name;
    if (!cut.empty()) {
      // The effect's own fighter has to come first; the conjure adds the other fighter after it.
      EXPECT_EQ(cut.front(), f) << row.name;
    }
    // The lines converge on the fighter's middle, half of its height of 100 above its position.
    EXPECT_EQ(l->screenFocus(), f->position().value() - QPointF(0, 50)) << row.name;
  }
}

}  // namespace
}  // namespace grivvet::game
