#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/sprite_component.h"
#include "fx/timeline/timeline_player.h"
#include "fx_test_support.h"

using namespace grivvet;
using namespace grivvet::fx;
using fxtest::FakeFighter;
using fxtest::FakeHostGame;

namespace {

struct Stage {
    FakeHostGame game;
    FakeFighter* left;
    FakeFighter* right;
    Stage()
    {
        game.resize(QSizeF(800, 400));
        left = game.addNew<FakeFighter>(QPointF(300, 500), QSizeF(100, 200));
        right = game.addNew<FakeFighter>(QPointF(700, 500), QSizeF(100, 200), true);
        game.left = left;
        game.right = right;
        game.tick(0);
        game.tick(0);
    }
    TimelinePlayer* play(PositionComponent* host, const char* text)
    {
        auto t = std::make_shared<const FxTimeline>(FxTimeline::fromJson(Json::parse(text)));
        auto* p = host->add(std::make_unique<TimelinePlayer>(host, t));
        game.tick(0);
        return p;
    }
};

}  // namespace

TEST(CinematicClips, FighterMoveSpansToTheOtherFighterAndReturns)
{
    Stage s;
    s.play(s.left, R"({"id": "m", "duration": 2, "tracks": [{"clips": [
        {"type": "fighterMove", "duration": 1, "keyframes": {"pos": [{"t": 0, "x": 0, "y": 0}, {"t": 1, "x": 1, "y": 0.5}]}}]}]})");
    s.game.tick(0.5);
    EXPECT_NEAR(s.left->x(), 300 + 0.5 * 400, 1e-9);  // half way to the other fighter
    EXPECT_NEAR(s.left->y(), 500 - 0.25 * 200, 1e-9);
    EXPECT_NEAR(s.left->lift, 50, 1e-9);
    s.game.tick(0.6);  // past the window
    EXPECT_EQ(s.left->position().value(), QPointF(300, 500));
    EXPECT_EQ(s.left->lift, 0);
}

TEST(CinematicClips, EarlyRemovalPutsMovedFightersAndPosesBack)
{
    Stage s;
    auto* p = s.play(s.right, R"({"id": "m", "duration": 5, "tracks": [{"clips": [
        {"type": "fighterMove", "target": "enemy", "duration": 3, "keyframes": {"pos": [{"t": 0, "x": 0.5, "y": 0}]}},
        {"type": "fighterAnim", "target": "enemy", "pose": "cast", "duration": 3}]}]})");
    s.game.tick(0.1);
    EXPECT_NEAR(s.left->x(), 300 + 0.5 * 400, 1e-9);  // the enemy of the right host is the left one
    EXPECT_EQ(s.left->pose, FxPose::Cast);
    p->removeFromParent();
    EXPECT_EQ(s.left->position().value(), QPointF(300, 500));
    EXPECT_EQ(s.left->pose, FxPose::Idle);
}

TEST(CinematicClips, UnknownPoseChangesNothing)
{
    Stage s;
    s.left->pose = FxPose::Win;
    s.play(s.left, R"({"id": "a", "duration": 2, "tracks": [{"clips": [
        {"type": "fighterAnim", "pose": "somersault", "duration": 1}]}]})");
    s.game.tick(0.5);
    EXPECT_EQ(s.left->pose, FxPose::Win);
    s.game.tick(0.6);
    EXPECT_EQ(s.left->pose, FxPose::Idle);  // the window's end still hands back idle
}

TEST(CinematicClips, BackdropCoversTheViewWithItsPeakOpacity)
{
    Stage s;
    s.play(s.left, R"({"id": "b", "duration": 2, "tracks": [{"clips": [
        {"type": "backdrop", "value": 0.5, "color": 4278190335, "start": 0.2, "duration": 1,
         "entrance": {"seconds": 0.2}}]}]})");
    s.game.tick(0.3);  // a half into the entrance
    RectangleComponent* rect = nullptr;
    for (const auto* list : {&s.game.children(), &s.game.pendingChildren()})
        for (const auto& c : *list)
            if (auto* r = dynamic_cast<RectangleComponent*>(c.get()))
                rect = r;
    ASSERT_NE(rect, nullptr);
    EXPECT_TRUE(rect->is<ScreenSpaceFx>());
    EXPECT_EQ(rect->priority(), 900);
    EXPECT_EQ(rect->size(), QSizeF(808, 408));
    EXPECT_NEAR(rect->paint().color.alphaF(), 0.25, 0.01);
    EXPECT_EQ(rect->paint().color.blue(), 255);
    Component::Ref<RectangleComponent> ref(rect);
    s.game.tick(1.0);
    s.game.tick(0);
    EXPECT_FALSE(ref);
}
