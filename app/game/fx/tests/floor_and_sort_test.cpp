/*
 * Checks how effects stay attached to the floor and how they are ordered against the fighters.
 * Floor pins carry pieces and bare points along with the floor layer when syncFloorPins runs.
 * floorSort hands a component to the layer the host picks for its root y, and that layer draws its
 * children by root. The y-sort helpers derive a priority from the fighters' body columns, and a
 * pass belonging to each scene reruns the registered sorters. Ticks between steps matter, because
 * mounting and reparenting take effect there.
 */
#include <gtest/gtest.h>

#include "engine/sprite_component.h"
#include "fx/fighter_y_sort.h"
#include "fx/floor_pin.h"
#include "fx/floor_sort_layer.h"
#include "fx_test_support.h"

using namespace grivvet;
using namespace grivvet::fx;
using fxtest::FakeFighter;
using fxtest::FakeHostGame;

namespace {

// A host game that sorts floor effects like the battle scene: two layers around the fighters.
struct SortingGame : FakeHostGame {
  FloorSortLayer* back = addNew<FloorSortLayer>(-1);
  FloorSortLayer* front = addNew<FloorSortLayer>(1);
  // A root exactly at the fighter's floorY goes to the back, since only a larger y selects front;
  // without a fighter in left the answer is also back.
  FloorSortLayer* floorSortLayerFor(double y) override {
    auto* f = dynamic_cast<FakeFighter*>(left);
    return f && y > f->floorY() ? front : back;
  }
};

}  // namespace

TEST(FloorPins, FollowTheFloorLayerAndAreDroppedWhenDone) {
  FakeHostGame game;
  auto* piece = game.addNew<PositionComponent>(QPointF(10, 10), QSizeF(1, 1));
  EXPECT_EQ(pinPiecesToFloor(&game, {piece}, {10, 10}), nullptr);  // no floor layer yet
  auto* floor =
      game.addNew<PositionComponent>(QPointF(640, 720), QSizeF(1300, 400), Anchor(0.5, 1));
  setFloorLayer(&game, floor);
  game.tick(0);
  QPointF point(100, 600);
  bool done = false;
  ASSERT_NE(pinPiecesToFloor(&game, {piece}, {10, 10}), nullptr);
  ASSERT_NE(pinPointsToFloor(&game, {&point}, point, [&] { return done; }), nullptr);
  floor->position() += QPointF(-7, 2);
  syncFloorPins(&game);
  EXPECT_EQ(piece->position().value(), QPointF(3, 12));
  EXPECT_EQ(point, QPointF(93, 602));
  // The sway tilt turns the pinned point about the layer's anchor.
  const QPointF local = floor->fromParent(point);
  // The layer now sits at (633, 722), which leaves the point at (-540, -120) from its
  // bottom-centre anchor. Turning by 0.01 radians moves the point's x by about 1.2, well over the
  // 0.1 asked for below.
  floor->setAngle(0.01);
  syncFloorPins(&game);
  const QPointF turned = floor->toParent(local);
  EXPECT_NEAR(point.x(), turned.x(), 1e-9);
  EXPECT_NEAR(point.y(), turned.y(), 1e-9);
  EXPECT_GT(std::abs(point.x() - 93), 0.1);
  // The two pins end by different routes, the point's through its callback and the piece's by
  // removal, and a single sync drops both.
  done = true;
  piece->removeFromParent();
  const QPointF before = point;
  floor->position() += QPointF(5, 0);
  syncFloorPins(&game);
  EXPECT_EQ(point, before);  // no final shift
  EXPECT_EQ(floorPinCount(&game), 0);
}

// Floor layers and pins are looked up per game and must go when it is destroyed, or a later scene
// at the same address would inherit a stale layer pointer.
TEST(FloorPins, TablesGoWithTheirScene) {
  PositionComponent* layer = nullptr;
  Game* seen = nullptr;
  {
    FakeHostGame game;
    layer = game.addNew<PositionComponent>();
    setFloorLayer(&game, layer);
    game.tick(0);
    EXPECT_EQ(floorLayerOf(&game), layer);
    seen = &game;
  }
  EXPECT_EQ(floorLayerOf(seen), nullptr);
  EXPECT_EQ(floorPinCount(seen), 0);
}

TEST(FloorSort, LayersByRootAndDrawOrder) {
  SortingGame game;
  auto* f = game.addNew<FakeFighter>(QPointF(300, 500), QSizeF(100, 100));
  game.left = f;
  game.tick(0);
  auto* a = game.addNew<PositionComponent>();
  auto* b = game.addNew<PositionComponent>();
  game.tick(0);
  EXPECT_TRUE(floorSort(&game, a, 500));
  EXPECT_TRUE(floorSort(&game, b, 500.01));
  game.tick(0);
  EXPECT_EQ(a->parent(), game.back);
  EXPECT_EQ(b->parent(), game.front);

  // Roots order the draw; equal roots keep priority, then insertion order.
  auto* layer = game.back;
  auto* p = layer->addNew<PositionComponent>(QPointF(0, 10), QSizeF());
  auto* q = layer->addNew<PositionComponent>(QPointF(0, 5), QSizeF());
  auto* r = layer->addNew<PositionComponent>(QPointF(0, 10), QSizeF());
  r->setPriority(-1);
  auto* plain = layer->addNew<Component>();
  game.tick(0);
  // This replaces the 500 recorded by floorSort. The roots are then 0 for plain, 5 for q, 7 for a
  // and 10 for both r and p, where r's priority of -1 puts it before p.
  layer->setRoot(a, 7);
  const auto order = layer->drawOrder();
  EXPECT_EQ(order, (std::vector<Component*>{plain, q, a, r, p}));
  EXPECT_EQ(layer->rootOf(plain), 0);
  a->setPosition({0, 42});
  a->reparent(&game);
  game.tick(0);
  EXPECT_EQ(layer->rootOf(a), 42);  // the recorded root left with the child

  // Not yet mounted under another parent: stays, root recorded.
  auto* pending = game.addNew<PositionComponent>();
  EXPECT_TRUE(floorSort(&game, pending, 900));
  EXPECT_EQ(pending->parent(), &game);
  EXPECT_EQ(game.front->rootOf(pending), 900);

  Game plainGame;
  auto* c = plainGame.addNew<PositionComponent>();
  EXPECT_FALSE(floorSort(&plainGame, c, 1));
  EXPECT_EQ(c->parent(), &plainGame);
}

TEST(YSort, BodyAwarePriorityAndChinCut) {
  FakeHostGame game;
  auto* left = game.addNew<FakeFighter>(QPointF(300, 500), QSizeF(100, 100));
  auto* right = game.addNew<FakeFighter>(QPointF(700, 500), QSizeF(100, 100), true);
  right->setPriority(2);
  right->anchors["chest"] = QPointF(0, -0.5);
  game.tick(0);
  const auto fighters = stageFighters(&game);
  ASSERT_EQ(fighters.size(), 2u);
  EXPECT_EQ(fighterBodyColumn(left), QRectF(QPointF(270, 300), QPointF(330, 500)));
  // With right at priority 2, a rect clear of both columns gets 3, one above it; a rect on right
  // alone gets 1, one below; a rect on both gets -1, below left as well.
  EXPECT_EQ(bodyAwarePriority(fighters, QRectF(500, 100, 20, 20)), 3);    // covers none
  EXPECT_EQ(bodyAwarePriority(fighters, QRectF(250, 400, 500, 20)), -1);  // covers both
  EXPECT_EQ(bodyAwarePriority(fighters, QRectF(690, 400, 20, 20)), 1);
  EXPECT_EQ(bodyAwarePriority(fighters, QRectF(330, 400, 20, 20)), 3);  // touching edge only
  EXPECT_EQ(bodyAwarePriority({}, QRectF(0, 0, 1, 1)), 0);
  // The chest fraction -0.5 times the height 100 gives the -50, so this chin is at 451.5625. The
  // cut below is expected to be the larger of that and 501.5625, hence 501.5625.
  EXPECT_DOUBLE_EQ(stoneSkinChinY(right), 500 - 50 + 400.0 / 256);
  EXPECT_DOUBLE_EQ(
      chinCutFor(fighters, left, QRectF(690, 400, 20, 20)),
      stoneSkinChinY(right) > 500 + 400.0 / 256 ? stoneSkinChinY(right) : 500 + 400.0 / 256);

  SpriteComponent sprite(Sprite(), QPointF(100, 100), QSizeF(40, 20), Anchor::center);
  sprite.setScale(QPointF(-2, 1));
  // The mirrored scale still gives a positive width: 40 x 2 = 80, centred on x 100, so the left
  // edge is at 60.
  EXPECT_EQ(spriteWorldRect(&sprite), QRectF(60, 90, 80, 20));
}

TEST(YSort, PassRunsSortersAndReplaces) {
  FakeHostGame game;
  game.tick(0);
  auto* c = game.addNew<Component>();
  int first = 0, second = 0;
  registerYSort(&game, c, [&] { ++first; });
  // A second registration for the same component replaces its first sorter, so one tick runs only
  // this one. resortYSorted below runs it again at once, without a tick.
  registerYSort(&game, c, [&] { ++second; });
  game.tick(1.0 / 60);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  ASSERT_NE(ySortPassOf(&game), nullptr);
  EXPECT_EQ(ySortPassOf(&game)->priority(), 1 << 28);
  resortYSorted(&game);
  EXPECT_EQ(second, 2);
  c->removeFromParent();
  game.tick(1.0 / 60);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(ySortPassOf(&game)->size(), 0);

  // A removed pass is not handed out again: the next registration makes a new one.
  YSortPass* old = ySortPassOf(&game);
  old->removeFromParent();
  EXPECT_EQ(ySortPassOf(&game), nullptr);
  game.tick(1.0 / 60);
  auto* d = game.addNew<Component>();
  registerYSort(&game, d, [&] { ++first; });
  YSortPass* fresh = ySortPassOf(&game);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->size(), 1);
  // Another scene finds its own pass, not the first scene's.
  FakeHostGame other;
  other.tick(0);
  EXPECT_EQ(ySortPassOf(&other), nullptr);
  registerYSort(&other, other.addNew<Component>(), [] {});
  EXPECT_NE(ySortPassOf(&other), fresh);
  EXPECT_EQ(ySortPassOf(&game), fresh);
}
