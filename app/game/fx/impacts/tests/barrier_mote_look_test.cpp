/*
 * Checks, with tables of inputs and expected results, the functions that turn a mote's age, size,
 * direction and fade into a sprite row, a frame, a drawn size or trail squares. They work on plain
 * values, so no game or sheets are set up.
 */
#include <gtest/gtest.h>

#include "fx/impacts/barrier_mote_look.h"

using namespace grivvet::game;

TEST(BarrierMoteLook, BubbleRowsFollowTheBubbleSize) {
  const std::pair<std::optional<double>, int> rows[] = {
      {8, 3},  {10, 0}, {12, 0},           {14, 1},
      {16, 1}, {18, 2}, {std::nullopt, 3},  // no bubble size: the smallest row
      {11, 3},                              // a size outside the list counts as none
  };
  for (const auto& [size, row] : rows) EXPECT_EQ(barrierBubbleRow(size), row) << size.value_or(-1);
}

TEST(BarrierMoteLook, BubblesWobbleFromTheirStartAngleAndPopAtTheEnd) {
  struct Case {
    double age, life, startAngle;
    int frame;
  };
  // Frames 0 to 3 wobble at eight a second from the start angle: 2.5 + 0.25 * 8 = 4.5 wraps to
  // frame 0. The pop goes by seconds left, not by share of life: 0.15 left still wobbles, 0.13
  // gives frame 4 and 0.069 frame 5.
  const Case cases[] = {
      {0, 3, 0, 0},      {0.124, 3, 0, 0},   {0.125, 3, 0, 1},   {0.375, 3, 0, 3},
      {0.5, 3, 0, 0},    {0, 3, 2.5, 2},     {0.25, 3, 2.5, 0},  {1.0, 1.15, 0, 0},
      {1.0, 1.13, 0, 4}, {1.0, 1.075, 0, 4}, {1.0, 1.069, 0, 5}, {2.0, 2.0, 0, 5},
      {0, 0.1, 0, 4},    {0, 0.05, 0, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(barrierBubbleFrame(c.age, c.life, c.startAngle), c.frame)
        << c.age << " of " << c.life << " from " << c.startAngle;
}

TEST(BarrierMoteLook, SparksLeaveOutTheLastFrameOfTheirRow) {
  const int columns[10] = {5, 5, 4, 4, 4, 4, 4, 4, 3, 3};
  for (int row = 0; row < 10; ++row) EXPECT_EQ(barrierSparkColumns(row), columns[row]) << row;
}

TEST(BarrierMoteLook, SpriteSizesFollowTheFighterWidth) {
  struct Case {
    const char* what;
    double size, expected;
  };
  // Bubbles and kit cells scale by width / 256, sparks by width / 530: 31.5 * 0.5 * 0.5 = 7.875. A
  // width of 0 keeps the kit cell's own size.
  const Case cases[] = {
      {"bubble 12, fighter 256, shown", barrierBubbleSize(12, 256, 1), 12},
      {"bubble 18, fighter 512, half grown", barrierBubbleSize(18, 512, 0.5), 18},
      {"bubble not yet grown", barrierBubbleSize(18, 256, 0), 0},
      {"kit cell 14, fighter 256", barrierKitSize(14, 256), 14},
      {"kit cell 14, fighter 128", barrierKitSize(14, 128), 7},
      {"kit cell 14, no width", barrierKitSize(14, 0), 14},
      {"spark, fighter 530, in full", barrierSparkSize(530, 1), 31.5},
      {"spark, fighter 265, half faded", barrierSparkSize(265, 0.5), 7.875},
      {"spark faded out", barrierSparkSize(530, 0), 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.size, c.expected) << c.what;
}

TEST(BarrierMoteLook, PlainMotesTrailTwoFadingSquaresBehindThem) {
  struct Case {
    const char* what;
    double side;
    QPointF direction;
    double alpha;
    QRectF first, second;
    double firstAlpha, secondAlpha;
  };
  // The squares trail the centre by one and two steps of side + 1, with corner offsets rounded to
  // whole pixels: for side 3, 4 - 1.5 = 2.5 rounds to 3, plus the centre's 1.5 is 4.5. Alpha
  // counts squared: 0.55 * 0.5 * 0.5 = 0.1375.
  const Case cases[] = {
      {"moving right", 4, {1, 0}, 1, {-5, 0, 4, 4}, {-10, 0, 3, 3}, 0.55, 0.28},
      {"moving up, half shown", 2, {0, -1}, 0.5, {0, 3, 2, 2}, {0, 7, 1, 1}, 0.1375, 0.07},
      {"odd side, moving left", 3, {-1, 0}, 1, {4.5, -0.5, 3, 3}, {8.5, 0.5, 2, 2}, 0.55, 0.28},
  };
  for (const Case& c : cases) {
    const auto trail = barrierTrail(c.side, c.direction, c.alpha);
    EXPECT_EQ(trail[0].rect, c.first) << c.what;
    EXPECT_EQ(trail[1].rect, c.second) << c.what;
    EXPECT_DOUBLE_EQ(trail[0].alpha, c.firstAlpha) << c.what;
    EXPECT_DOUBLE_EQ(trail[1].alpha, c.secondAlpha) << c.what;
  }
}
