#pragma once
// Input events as the UI root hands them to the tree, in global logical coordinates.

#include <QPointF>
#include <QTransform>

#include <cstdint>

namespace grivvet::ui {

enum class PointerPhase { Down, Move, Up, Cancel, Hover, Scroll };

struct PointerEvent {
  PointerPhase phase = PointerPhase::Move;
  int pointer = 0;          // one id per press (mouse presses count up)
  QPointF position;         // global logical position
  QPointF localPosition;    // filled in per hit-test entry when dispatched
  QPointF delta;            // movement since the last event of this pointer
  QPointF scrollDelta;      // wheel: logical pixels, positive = content moves up/left
  std::int64_t timeUs = 0;  // frame-clock time of the event
  int buttons = 1;
  QTransform transform;  // global to the receiving box's local coordinates
};

enum class MouseCursor { Basic, Click, Text, Forbidden, Grab, Grabbing, ResizeLeftRight };

}  // namespace grivvet::ui
