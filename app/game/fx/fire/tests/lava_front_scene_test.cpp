// Lava fronts over real fighters: the feet stand in the lava while the body is down, and come
// out of it when the body is lifted.
#include <gtest/gtest.h>

#include <cmath>

#include "components/fighter_component.h"
#include "fx/fire/lava_pool.h"
#include "tests/scene_test_support.h"
#include "tools/display_font_support.h"

namespace grivvet::game {
namespace {

using namespace grivvet::game::testing;

TEST(LavaFront, FeetStandInTheLavaUntilLifted) {
  const BitmapFont* font = useDisplayFont();
  (void)font;
  SceneRig rig{fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt};
  rig.seconds(0.5);
  FighterComponent* target = rig.game->p2View();
  ASSERT_TRUE(target && target->bodySprite());
  const QPointF centre = target->position().value() + QPointF(target->footOffsetX(), 0);
  auto* pool = rig.game->add(std::make_unique<LavaPool>(
      [] { return true; }, centre, [target] { return std::vector<FighterComponent*>{target}; },
      0.62 * target->height(), target->width(), 3));
  rig.seconds(1.5);
  ASSERT_EQ(pool->fronts().size(), 1u);
  ASSERT_GT(pool->vertexCount(), 0);

  CellQuads quads;
  pool->addFeetCells(quads, target);  // the first call may only ask for the frame's mask
  quads.reset();
  pool->addFeetCells(quads, target);
  ASSERT_GT(quads.vertexCount(), 0);
  // Every cell repaints a lit pool cell; the top row along the legs is two ramp steps hotter.
  bool brightened = false;
  for (int v = 0; v < quads.vertexCount(); v += 6) {
    const int col =
        int(std::lround((quads.positions()[std::size_t(2 * v)] - pool->ox()) / pool->texel()));
    const int row =
        int(std::lround((quads.positions()[std::size_t(2 * v + 1)] - pool->oy()) / pool->texel()));
    ASSERT_NE(pool->colorAt(col, row), 0u);
    brightened = brightened || quads.colours()[std::size_t(v)] != pool->colorAt(col, row);
  }
  EXPECT_TRUE(brightened);

  // More than 1.5 texels up: the feet leave the lava.
  auto* body = target->bodySprite();
  body->setPosition(body->position().value() - QPointF(0, 2 * pool->texel()));
  quads.reset();
  pool->addFeetCells(quads, target);
  EXPECT_EQ(quads.vertexCount(), 0);
}

}  // namespace
}  // namespace grivvet::game
