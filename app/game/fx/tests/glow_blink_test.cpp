/*
 * Steps a glow blink through its two pulses and checks that it leaves no trace. Each pulse lasts
 * 0.3 seconds with its 0.55 peak in the middle, so the ticks land on 0.15, 0.30 and 0.45, then
 * pass the end at 0.6. Afterwards the filter the body had before must be back, and a null target
 * yields null.
 */
#include <gtest/gtest.h>

#include "engine/paint_effects.h"
#include "engine/sprite_component.h"
#include "fx/glow_blink.h"
#include "fx_test_support.h"

using namespace grivvet;
using namespace grivvet::fx;

TEST(GlowBlink, RisesToItsPeakTwiceAndGivesTheFilterBack) {
  fxtest::FakeHostGame game;
  auto* body = game.addNew<RectangleComponent>(QPointF(), QSizeF(10, 10), QColor(Qt::white));
  game.tick(0);
  const auto before = ColorFilter::mode(QColor(0, 0, 255, 60), BlendMode::SrcATop);
  body->paint().colorFilter = before;
  ColorEffect* blink = addGlowBlink(body, QColor(255, 0, 0), 2);
  ASSERT_NE(blink, nullptr);
  game.tick(0);
  game.tick(0.15);
  EXPECT_NEAR(blink->currentOpacity(), 0.55, 1e-6);
  game.tick(0.15);
  EXPECT_NEAR(blink->currentOpacity(), 0.0, 1e-6);
  game.tick(0.15);  // the second blink peaks
  EXPECT_NEAR(blink->currentOpacity(), 0.55, 1e-6);
  ASSERT_TRUE(body->paint().colorFilter.has_value());
  EXPECT_NE(body->paint().colorFilter, before);
  game.tick(0.2);
  game.tick(0);
  EXPECT_TRUE(body->childrenOfType<ColorEffect>().empty());
  EXPECT_EQ(body->paint().colorFilter, before);
  EXPECT_EQ(addGlowBlink(nullptr, QColor(Qt::red), 1), nullptr);
}
