#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fx/timeline/timeline_player.h"
#include "fx_test_support.h"
#include "timeline_stage.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {

using FlashStage = fxtest::TimelineStage;

const char* kFlash = R"({"id": "f", "duration": 2, "tracks": [{"clips": [
    {"type": "flash", "target": "enemy", "color": 4294901760, "start": 0.5, "seconds": 0.2,
     "repeat": 2, "opacityTo": 0.8}]}]})";

}  // namespace

TEST(FlashClips, PulseOnTheTargetAndGiveTheFilterBack) {
  FlashStage s;
  const auto before = ColorFilter::mode(QColor(0, 0, 255, 100), BlendMode::SrcATop);
  s.right->body.colorFilter = before;
  s.play(s.left, kFlash);
  s.game.tick(0.3);
  EXPECT_EQ(s.right->body.colorFilter, before);  // not yet: the filter before is left alone
  const auto other = ColorFilter::mode(QColor(0, 255, 0, 50), BlendMode::SrcATop);
  s.right->body.colorFilter = other;  // someone else changes it before the flash starts
  s.game.tick(0.25);                  // t = 0.55: a quarter into the first pulse
  ASSERT_TRUE(s.right->body.colorFilter.has_value());
  EXPECT_NE(s.right->body.colorFilter, other);
  EXPECT_EQ(s.left->body.colorFilter, std::nullopt);  // only the enemy is tinted
  s.game.tick(0.5);                                   // t = 1.05: past 2 x 0.2 s
  EXPECT_EQ(s.right->body.colorFilter, other);
  s.game.tick(0.1);
  EXPECT_EQ(s.right->body.colorFilter, other);  // no clearing every frame after the window
}

TEST(FlashClips, PlayerEndingInsideTheWindowPutsTheFilterBack) {
  FlashStage s;
  const auto before = ColorFilter::mode(QColor(10, 20, 30, 40), BlendMode::SrcATop);
  s.right->body.colorFilter = before;
  auto* p = s.play(s.left, kFlash);
  s.game.tick(0.6);
  EXPECT_NE(s.right->body.colorFilter, before);
  p->removeFromParent();
  EXPECT_EQ(s.right->body.colorFilter, before);
}
