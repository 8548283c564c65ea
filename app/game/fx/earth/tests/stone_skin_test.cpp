// Stone skin: the tiling, where plates sit, and the rise, seat and shed of the plating.
#include <gtest/gtest.h>

#include "fx/earth/stone_skin_fx.h"
#include "fx/fighter_y_sort.h"
#include "fx/tests/fx_test_support.h"

namespace grivvet::fx {
namespace {

TEST(StoneSkin, TilingRowsColumnsAndKinds) {
  const auto& t = stoneSkinTiling();
  ASSERT_EQ(t.size(), 24u);
  std::vector<int> kinds;
  for (const auto& s : t) kinds.push_back(s.kind);
  // The order of the slots is part of the behaviour: lower indexes rise earlier and shed later, so
  // reordering the tiling changes the animation too.
  EXPECT_EQ(kinds, (std::vector<int>{6, 7, 6, 7, 6, 7, 6, 7, 6, 4, 3, 3,
                                     5, 0, 2, 2, 2, 1, 0, 2, 2, 1, 0, 1}));
  EXPECT_EQ(t[4], (StoneSkinSlot{0.3, 0, 6}));
  // Heights above 1 are allowed: this top pair sits over the chin line, one plate at each edge of
  // the body.
  EXPECT_EQ(t[22], (StoneSkinSlot{1.12, 0, 0}));
  EXPECT_EQ(t[23], (StoneSkinSlot{1.12, 1, 1}));
  EXPECT_EQ(stoneSkinPlateRects()[2], QRectF(86, 0, 67, 52));
}

class PlatingScene : public ::testing::Test {
 protected:
  PlatingScene() {
    QImage img(358, 52, QImage::Format_ARGB32);
    img.fill(Qt::darkGray);
    // The image is shared state, so the destructor takes it away again.
    setStoneSkinArtForTest(img);
    fighter = game.add(std::make_unique<fxtest::FakeFighter>(QPointF(400, 500), QSizeF(256, 200)));
    fighter->anchors[QStringLiteral("chest")] = QPointF(0.1, -0.6);
    fighter->anchors[QStringLiteral("head")] = QPointF(0.15, -0.85);
    game.tick(0);
  }
  ~PlatingScene() override { setStoneSkinArtForTest({}); }
  fxtest::FakeHostGame game;
  fxtest::FakeFighter* fighter = nullptr;
};

TEST_F(PlatingScene, PlacesFollowTheChinAndCentreLines) {
  // Never added to a game: places can be asked for without mounting.
  StoneSkinPlating plating(fighter, {}, 5);
  const double chin = stoneSkinChinY(fighter);
  EXPECT_DOUBLE_EQ(chin, 500 - 120 + 4);
  EXPECT_DOUBLE_EQ(stoneSkinCentreX(fighter), 425.6);
  // The half width is 0.26 x 256 = 66.56, so the edges at 359.04 and 492.16 round to 359 and 492.
  EXPECT_EQ(plating.placeOf({0, 0, 0}), QPointF(std::round(425.6 - 0.26 * 256), 500));
  EXPECT_EQ(plating.placeOf({1, 1, 0}), QPointF(std::round(425.6 + 0.26 * 256), 384));
  fighter->setPosition(QPointF(300, 450));
  EXPECT_EQ(plating.placeOf({0, 0.5, 0}), QPointF(326, 450)) << "it moves with the fighter";
  const QRectF head = stoneSkinHeadRect(fighter);
  // The head box reaches 0.2 of the width to each side of the head anchor, and its bottom is the
  // chin line.
  EXPECT_DOUBLE_EQ(head.left(), 300 + 38.4 - 51.2);
  EXPECT_DOUBLE_EQ(head.bottom(), stoneSkinChinY(fighter));
  // Facing left mirrors the anchors.
  fxtest::FakeFighter left(QPointF(400, 500), QSizeF(256, 200), true);
  left.anchors = fighter->anchors;
  EXPECT_DOUBLE_EQ(stoneSkinCentreX(&left), 400 - 25.6);
}

TEST_F(PlatingScene, PlatesRiseSeatAndShedTopFirst) {
  int shed = 0;
  auto* plating = game.add(std::make_unique<StoneSkinPlating>(
      fighter, [&] { ++shed; }, 1.5));
  Component::Ref<StoneSkinPlating> ref(plating);
  game.tick(0);
  ASSERT_TRUE(plating->layer());
  // The layer hangs under the game beside the plating, so its priority is compared with the
  // fighter's.
  EXPECT_EQ(plating->layer()->parent(), &game);
  double t = 0;
  auto step = [&] {
    game.tick(0.01);
    t += 0.01;
  };
  while (t < 0.2) step();
  EXPECT_TRUE(plating->plates()[0].pos);
  EXPECT_FALSE(plating->plates()[10].pos) << "plate 10 rises at 0.35 s";
  while (t < 1.3) step();
  for (const auto& p : plating->plates()) EXPECT_TRUE(p.seated);
  EXPECT_EQ(plating->layer()->priority(), fighter->priority() + 1);
  const auto drawn = plating->layer()->drawn();
  // Drawing from the top down lets lower plates cover those above; plates of one row may share a
  // height, so equal values pass.
  for (std::size_t i = 1; i < drawn.size(); ++i)
    EXPECT_LE(drawn[i - 1]->pos->y(), drawn[i]->pos->y());
  while (t < 1.505) step();
  EXPECT_EQ(shed, 1);
  EXPECT_TRUE(plating->plates()[23].fallTime) << "the last slot sheds first";
  EXPECT_FALSE(plating->plates()[0].fallTime);
  while (ref.get() && t < 4) step();
  EXPECT_FALSE(ref.get());
  // The 0.345 s is 23 steps of 0.015 between the last slot and the first, and 0.5 s is the fall of
  // the final plate.
  EXPECT_NEAR(t, 1.5 + 0.345 + 0.5, 0.03);
  EXPECT_EQ(shed, 1);
}

TEST_F(PlatingScene, ASkinTooShortNeverShowsItsUpperPlates) {
  // Shedding starts at 0.3 s, before plate 10 would rise at 0.35, so plates due after that must
  // not appear at all.
  auto* plating = game.add(std::make_unique<StoneSkinPlating>(
      fighter, [] {}, 0.3));
  Component::Ref<StoneSkinPlating> ref(plating);
  std::vector<bool> shown(24, false);
  for (int i = 0; i < 200 && ref.get(); ++i) {
    game.tick(0.01);
    // The tick may have removed the plating, so the reference is asked before its plates are read.
    if (ref.get())
      for (std::size_t k = 0; k < 24; ++k) shown[k] = shown[k] || plating->plates()[k].pos;
  }
  EXPECT_TRUE(shown[0]);
  EXPECT_FALSE(shown[23]);
}

}  // namespace
}  // namespace grivvet::fx
