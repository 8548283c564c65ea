#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fx/timeline/timeline_player.h"
#include "fx_test_support.h"

using namespace grivvet;
using namespace grivvet::fx;
using fxtest::FakeFighter;
using fxtest::FakeHostGame;

namespace {

struct FlashStage {
  FakeHostGame game;
  FakeFighter* left;
  FakeFighter* right;
  FlashStage() {
    left = game.addNew<FakeFighter>(QPointF(300, 500), QSizeF(200, 200));
    right = game.addNew<FakeFighter>(QPointF(700, 500), QSizeF(200, 200), true);
    game.left = left;
    game.right = right;
    game.tick(0);
    game.tick(0);
  }
  TimelinePlayer* play(PositionComponent* host, const char* text) {
    auto t = std::make_shared<const FxTimeline>(FxTimeline::fromJson(Json::parse(text)));
    auto* p = host->add(std::make_unique<TimelinePlayer>(host, t));
    game.tick(0);
    return p;
  }
};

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
