/*
 * Checks the white streak exit at three levels: the jitter numbers of single rows, the painted
 * pixels, and a backdrop driven by a playing timeline. paintStreaks renders one moment of the exit
 * onto a clear image and lit asks whether a pixel has any coverage, so the pixel test looks at
 * shape and not at colour. The last test steps a fake game through one clip and reads the backdrop
 * component between ticks.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QImage>
#include <QPainter>

#include "fx/timeline/timeline_player.h"
#include "fx/timeline/white_streak_exit.h"
#include "fx_test_support.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {
QImage paintStreaks(double progress, bool hostOnLeft, double centerY) {
  QImage img(216, 108, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels; the fill is what makes alpha 0 mean that no streak covers a
  // pixel.
  img.fill(Qt::transparent);
  QPainter painter(&img);
  paintWhiteStreakExit(painter, QRectF(0, 0, 216, 108), Qt::white, hostOnLeft,
                       QRectF(0, 0, 216, 108), centerY, progress);
  return img;
}
bool lit(const QImage& img, int x, int y) {
  return qAlpha(img.pixel(x, y)) > 0;
}
}  // namespace

// A tolerance of 1e-12 makes a change in the hash's integer width, or in how a negative row such
// as -5 is converted, show up here.
TEST(StreakBackdrop, RowHashWrapsInThirtyTwoBits) {
  EXPECT_NEAR(streakRowJitter(0), 0.7042038605325399, 1e-12);
  EXPECT_NEAR(streakRowJitter(7), 0.9707026779583429, 1e-12);
  EXPECT_NEAR(streakRowJitter(1000), 0.5817654688334478, 1e-12);
  EXPECT_NEAR(streakRowJitter(-5), 0.006408789196612497, 1e-12);
}

TEST(StreakBackdrop, RowsRetreatTowardTheHostSideCentreLineFirst) {
  EXPECT_TRUE(lit(paintStreaks(0, true, 54), 215, 107));  // whole plane
  const QImage gone = paintStreaks(1, true, 54);
  EXPECT_FALSE(lit(gone, 0, 0));
  EXPECT_FALSE(lit(gone, 108, 54));

  // Early in the exit: the rows at the centre line are cut, far rows still whole.
  const QImage early = paintStreaks(0.1, true, 54);
  EXPECT_TRUE(lit(early, 0, 54));     // still joined to the host's (left) side
  EXPECT_FALSE(lit(early, 215, 54));  // cut from the far side
  EXPECT_TRUE(lit(early, 215, 1));    // a far row is not cut yet
  const QImage right = paintStreaks(0.1, false, 54);
  EXPECT_TRUE(lit(right, 215, 54));
  EXPECT_FALSE(lit(right, 0, 54));
}

TEST(StreakBackdrop, BackdropWithAStreakExitIsSolidUntilTheExit) {
  fxtest::FakeHostGame game;
  game.resize(QSizeF(800, 400));
  auto* left = game.addNew<fxtest::FakeFighter>(QPointF(200, 300), QSizeF(100, 100));
  auto* right = game.addNew<fxtest::FakeFighter>(QPointF(600, 300), QSizeF(100, 100), true);
  game.left = left;
  game.right = right;
  game.tick(0);
  const char* text = R"({"id": "s", "duration": 2, "tracks": [{"clips": [
        {"type": "backdrop", "start": 0, "duration": 1, "color": "#FFFFFFFF",
         "exit": {"preset": "streaks_toward_host", "seconds": 0.5}}]}]})";
  auto t = std::make_shared<const FxTimeline>(FxTimeline::fromJson(Json::parse(text)));
  right->add(std::make_unique<TimelinePlayer>(right, t));
  game.tick(0);
  game.tick(0.2);
  game.tick(0);
  auto found = game.childrenOfType<ScreenStreakBackdrop>();
  ASSERT_EQ(found.size(), 1u);
  ScreenStreakBackdrop* b = found.front();
  EXPECT_EQ(b->progress, 0);
  EXPECT_FALSE(b->hostOnLeft);  // the host is the right-hand fighter
  // Feet at y = 300 and a height of 100 put the fighter's middle at 300 - 50 = 250.
  EXPECT_EQ(b->centerY, 250);
  EXPECT_EQ(b->screenRect, QRectF(0, 0, 800, 400));
  game.tick(0.55);  // t = 0.75: half-way through the exit
  EXPECT_GT(b->progress, 0);
  EXPECT_LT(b->progress, 1);
  // 0.75 + 0.3 = 1.05 s is past the clip's end at 1 s but short of the timeline's 2 s, so the
  // backdrop goes with its clip and not with the player.
  game.tick(0.3);
  game.tick(0);
  EXPECT_TRUE(game.childrenOfType<ScreenStreakBackdrop>().empty());
}
