/*
 * Checks cinematic timeline clips by playing small JSON timelines on a two-fighter stage, ticking
 * the game clock to chosen moments, then reading fighters, game camera and child components
 * directly. The expected numbers follow from the stage's view and body sizes. Several tests also
 * run past a clip's end or remove the player early, because clips change state that outlives them
 * unless it is put back. The framing arithmetic is tested on its own, without a stage.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <set>

#include <nlohmann/json.hpp>

#include "core/curves.h"
#include "engine/sprite_component.h"
#include "fx/cinema.h"
#include "fx/timeline/timeline_player.h"
#include "fx_test_support.h"
#include "timeline_stage.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {

struct CinemaStage : fxtest::TimelineStage {
  // An 800 x 400 view and bodies 100 wide and 200 high; the expected positions, zoom and backdrop
  // size below depend on these figures.
  CinemaStage() : TimelineStage(QSizeF(800, 400), QSizeF(100, 200)) {}
};

}  // namespace

TEST(CinematicClips, FighterMoveSpansToTheOtherFighterAndReturns) {
  CinemaStage s;
  s.play(s.left, R"({"id": "m", "duration": 2, "tracks": [{"clips": [
        {"type": "fighterMove", "duration": 1, "keyframes": {"pos": [{"t": 0, "x": 0, "y": 0}, {"t": 1, "x": 1, "y": 0.5}]}}]}]})");
  // Half way, pos is (0.5, 0.25): x counts in distances between the fighters (400), y in body
  // heights upwards, so 0.25 * 200 gives a lift of 50.
  s.game.tick(0.5);
  EXPECT_NEAR(s.left->x(), 300 + 0.5 * 400, 1e-9);  // half way to the other fighter
  EXPECT_NEAR(s.left->y(), 500 - 0.25 * 200, 1e-9);
  EXPECT_NEAR(s.left->lift, 50, 1e-9);
  // At 1.1 s the clip is over but the 2 s timeline is not, so the reset comes from the clip's own
  // end.
  s.game.tick(0.6);  // past the window
  EXPECT_EQ(s.left->position().value(), QPointF(300, 500));
  EXPECT_EQ(s.left->lift, 0);
}

TEST(CinematicClips, EarlyRemovalPutsMovedFightersAndPosesBack) {
  CinemaStage s;
  auto* p = s.play(s.right, R"({"id": "m", "duration": 5, "tracks": [{"clips": [
        {"type": "fighterMove", "target": "enemy", "duration": 3, "keyframes": {"pos": [{"t": 0, "x": 0.5, "y": 0}]}},
        {"type": "fighterAnim", "target": "enemy", "pose": "cast", "duration": 3}]}]})");
  s.game.tick(0.1);
  EXPECT_NEAR(s.left->x(), 300 + 0.5 * 400, 1e-9);  // the enemy of the right host is the left one
  EXPECT_EQ(s.left->pose, FxPose::Cast);
  // Both clips would run to 3 s. No tick follows, so the removal itself has to restore position
  // and pose.
  p->removeFromParent();
  EXPECT_EQ(s.left->position().value(), QPointF(300, 500));
  EXPECT_EQ(s.left->pose, FxPose::Idle);
}

TEST(CinematicClips, EveryFighterStateNameSetsItsPose) {
  const std::pair<const char*, FxPose> names[] = {
      {"idle", FxPose::Idle},     {"attack", FxPose::Attack}, {"jump", FxPose::Jump},
      {"block", FxPose::Defend},  {"win", FxPose::Win},       {"lose", FxPose::Defeated},
      {"damage", FxPose::Hurt},   {"cast", FxPose::Cast},     {"charge", FxPose::Charge},
      {"crouch", FxPose::Crouch}, {"lunge", FxPose::Lunge},   {"abilityPose", FxPose::AbilityPose}};
  // Collects the poses reached, so that a pose counted in kFxPoseCount but absent from the table
  // fails the test.
  std::set<int> distinct;
  for (const auto& [name, pose] : names) {
    CinemaStage s;
    // Starting from Win, the idle row cannot pass by the pose merely being left alone.
    s.left->pose = FxPose::Win;
    // The string is held in a local so that c_str() stays valid during play().
    const std::string text = QStringLiteral(R"({"id": "a", "duration": 2, "tracks": [{"clips": [
            {"type": "fighterAnim", "pose": "%1", "duration": 1}]}]})")
                                 .arg(QLatin1String(name))
                                 .toStdString();
    s.play(s.left, text.c_str());
    s.game.tick(0.5);
    EXPECT_EQ(s.left->pose, pose) << name;
    EXPECT_EQ(fxPoseName(pose), QLatin1String(name));
    distinct.insert(int(pose));
  }
  EXPECT_EQ(int(distinct.size()), kFxPoseCount);
  EXPECT_EQ(fxPoseFromName("Crouch"), std::nullopt);  // names are case-sensitive
  EXPECT_EQ(fxPoseName(FxPose(40)), QString());
}

TEST(CinematicClips, UnknownPoseChangesNothing) {
  CinemaStage s;
  // Win differs from Idle, which tells an untouched pose from one reset at the clip's end.
  s.left->pose = FxPose::Win;
  s.play(s.left, R"({"id": "a", "duration": 2, "tracks": [{"clips": [
        {"type": "fighterAnim", "pose": "somersault", "duration": 1}]}]})");
  s.game.tick(0.5);
  EXPECT_EQ(s.left->pose, FxPose::Win);
  s.game.tick(0.6);
  EXPECT_EQ(s.left->pose, FxPose::Idle);  // the window's end still hands back idle
}

TEST(CinematicClips, BackdropCoversTheViewWithItsPeakOpacity) {
  CinemaStage s;
  s.play(s.left, R"({"id": "b", "duration": 2, "tracks": [{"clips": [
        {"type": "backdrop", "value": 0.5, "color": 4278190335, "start": 0.2, "duration": 1,
         "entrance": {"seconds": 0.2}}]}]})");
  s.game.tick(0.3);  // a half into the entrance
  RectangleComponent* rect = nullptr;
  // A component just added may still be waiting in the pending list, so both lists are searched.
  for (const auto* list : {&s.game.children(), &s.game.pendingChildren()})
    for (const auto& c : *list)
      if (auto* r = dynamic_cast<RectangleComponent*>(c.get())) rect = r;
  ASSERT_NE(rect, nullptr);
  EXPECT_TRUE(rect->is<ScreenSpaceFx>());
  EXPECT_EQ(rect->priority(), 900);
  EXPECT_EQ(rect->size(), QSizeF(808, 408));
  // Peak 0.5 times half the entrance gives 0.25.
  EXPECT_NEAR(rect->paint().color.alphaF(), 0.25, 0.01);
  // 4278190335 is 0xFF0000FF, opaque blue in ARGB order.
  EXPECT_EQ(rect->paint().color.blue(), 255);
  // Drawn over a frame, at full painter opacity (straight into the pixels) and at a lower one
  // (through the painter), it gives the painter's own fill of its rectangle.
  for (const double opacity : {1.0, 0.6}) {
    QImage drawn(800, 400, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        drawn.setPixel(x, y, qRgba(x % 256, y % 200, (x * y) % 97, 255));
    // QImage shares its pixels until written to; painting on drawn detaches it and leaves this
    // copy as the untouched ground.
    QImage expected = drawn;
    {
      QPainter p(&drawn);
      p.setOpacity(opacity);
      rect->renderTree(p);
    }
    {
      QPainter p(&expected);
      p.setOpacity(opacity);
      p.fillRect(QRectF(rect->position(), rect->size()), rect->paint().color);
    }
    EXPECT_EQ(drawn, expected) << "opacity " << opacity;
  }
  // The raw pointer dangles once the component is destroyed, so the end is observed through a Ref.
  Component::Ref<RectangleComponent> ref(rect);
  // Reaches 1.3 s, past the clip's end at 1.2 s; the tick of 0 gives the game another pass without
  // advancing time.
  s.game.tick(1.0);
  s.game.tick(0);
  EXPECT_FALSE(ref);
}

TEST(Cinema, FramingArithmetic) {
  // 4:3 at full height 720 is 960 wide, leaving (1280 - 960) / 2 = 160 on either side.
  const QRectF contain = cinemaFitRect(QSizeF(1280, 720), 4, 3, true);
  EXPECT_EQ(contain, QRectF(160, 0, 960, 720));
  const QRectF cover = cinemaFitRect(QSizeF(1280, 720), 0, 0, false);  // 16:9 by default
  EXPECT_EQ(cover, QRectF(0, 0, 1280, 720));
  CinemaLetterbox wide(21, 9, 915);
  // A 21:9 picture 1280 wide is about 548.6 high, so each bar takes about 85.7.
  EXPECT_NEAR(wide.fullHeight(QSizeF(1280, 720)), (720 - 9 * 1280.0 / 21) / 2, 1e-9);
  CinemaLetterbox plain(0, 0, 915);  // 16:9: no bars on a 16:9 view
  EXPECT_EQ(plain.fullHeight(QSizeF(1280, 720)), 0);
  EXPECT_EQ(cinemaLetterboxOpenness(0, 1, 0.2, 0.2), 1.0 * 0 + Curves::easeOut(0));
  EXPECT_NEAR(cinemaLetterboxOpenness(0.5, 1, 0.2, 0.2), 1, 1e-12);
  // At 0.9 of 1 s, half of the 0.2 s exit remains, hence the easing at 0.5.
  EXPECT_NEAR(cinemaPushAmount(0.9, 1, 0.2, 0.2), Curves::easeInOut(0.5), 1e-12);
}

TEST(CinematicClips, CameraAndLetterboxAreUndoneWhenThePlayerGoes) {
  CinemaStage s;
  auto* p = s.play(s.left, R"({"id": "c", "duration": 5, "tracks": [{"clips": [
        {"type": "camera", "duration": 4, "keyframes": {"pos": [{"t": 0, "x": 0.5, "y": 0.7}]}},
        {"type": "letterbox", "duration": 4, "frameW": 21, "frameH": 9}]}]})");
  s.game.tick(1.0);
  // Full push into the 16:9 frame covering the 800 x 400 view (800 x 450 from y -25): the
  // host's 200 high body fills the whole frame height (share 1), its feet land on (0.5, 0.7).
  EXPECT_NEAR(s.game.zoom, 450.0 / 200, 1e-9);
  // A point lands at world * zoom + offset: the feet at (300, 500) with offset (-275, -835) come
  // out at (400, 290), which is (0.5, 0.7) of the frame.
  EXPECT_EQ(s.game.offset.value(), QPointF(400 - 300 * 2.25, -25 + 0.7 * 450 - 500 * 2.25));
  int bars = 0;
  for (const auto* list : {&s.game.children(), &s.game.pendingChildren()})
    for (const auto& c : *list) bars += c->is<ScreenSpaceFx>() && !c->isRemoving();
  EXPECT_EQ(bars, 2);
  p->removeFromParent();
  // A tick of 0 lets the removal settle before the bars are counted again, with no clip time
  // passing.
  s.game.tick(0);
  EXPECT_EQ(s.game.zoom, 1);
  EXPECT_EQ(s.game.offset.value(), QPointF(0, 0));
  bars = 0;
  for (const auto& c : s.game.children()) bars += c->is<ScreenSpaceFx>();
  EXPECT_EQ(bars, 0);
}
