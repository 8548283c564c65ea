#pragma once
// How a barrier mote is drawn: which cell of the bubble set a poison bubble shows, which cell of
// the spark sheet a fire mote may take, the sprite sizes, and the two fading squares that trail a
// plain mote.

#include <QRectF>

#include <array>
#include <optional>

namespace grivvet::game {

// The sizes a poison wall's bubbles take, by mote index mod 6.
inline constexpr std::array<double, 6> kBarrierBubbleSizes{8, 10, 12, 14, 16, 18};

// The bubble set's row for a bubble size: the rows hold growing bubbles in the order 3, 0, 1, 2.
int barrierBubbleRow(std::optional<double> bubbleSize);
// The bubble set's frame: the pop (5, then 4 before it) in the last 0.14 s of the life, else a
// four-frame wobble at 8 frames a second from the mote's own start angle.
int barrierBubbleFrame(double age, double life, double startAngle);
// A spark of the sheet's `row` takes a column in [0, barrierSparkColumns(row)).
int barrierSparkColumns(int row);

// Sprite sizes in scene units for a fighter `width` wide.
double barrierBubbleSize(double bubbleSize, double width, double appear);
double barrierKitSize(int cellWidth, double width);
double barrierSparkSize(double width, double flightAlpha);

struct BarrierTrailSquare {
  QRectF rect;   // in the mote's own coordinates
  double alpha;  // of the mote's colour
};
// The two squares behind a plain mote of side `side` moving along `direction` (a unit vector),
// for a mote drawn at `alpha`.
std::array<BarrierTrailSquare, 2> barrierTrail(double side, QPointF direction, double alpha);

}  // namespace grivvet::game
