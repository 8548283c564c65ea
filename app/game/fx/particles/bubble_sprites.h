#pragma once
// Bubbles of the poison bubble set drawn as batched particle sprites (the floor burst's
// "bubbleSprites" option).

#include <cstdint>

class QPainter;
class QImage;

namespace grivvet::fx {

class ParticleField;

// The sheet row and column of a bubble (column 5 bursting, 4 about to burst, else an idle cycle
// of four frames at 10 per second with a phase per index).
int bubbleRow(std::int64_t index, double size);
int bubbleColumn(std::int64_t index, double localTime, double life);

class BubbleSprites {
 public:
  explicit BubbleSprites(ParticleField* field);
  void draw(QPainter& painter, std::int64_t index, double x, double y, double size, double alpha,
            double depthY, double life = 0);

  ParticleField* field;
  bool enabled = false;
};

// The poison bubble set from the image cache; null until it has been loaded.
QImage poisonBubbleSet();

}  // namespace grivvet::fx
