#pragma once
// Poison bubbles: the two process-wide bubble images and the bubble swarm, a burst of small
// bubbles that pop out, wobble, rise and burst, drawn as batched particle sprites.

#include <QImage>
#include <QPointF>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "engine/position_component.h"

namespace grivvet::fx {

// The bubble set "fx/poison_bubble_set.png" (rows 3, 0, 1, 2 by growing size; frames 0-3 a
// wobble, 4-5 the pop), loaded on the first call; null until loaded. A failed load is tried again
// on a later call, as every other loader does.
QImage poisonBubbleSet(const Component& scene);
// The bubble sheet "fx/poison_bubbles_sheet.png" when the image cache already holds it (risers
// use row 0 columns 0-2 and the pop at row 1 column 0; gathers columns 0, 1, 2, 4); never loads.
QImage poisonBubbleSheet(const Component& scene);

// The look of a swarm; offsets and speeds in units of the swarm's width, sizes in texels.
struct BubbleSwarmShape {
  int count = 0;
  double burstMin = 0, burstMax = 0;
  double riseMin = 0, riseMax = 0;
  double lifeMin = 0, lifeMax = 0;
  double wobble = 0, wobbleFreq = 0;
  double drift = 0;
  double sizeMin = 0, sizeMax = 0;
  double growth = 0;
  double delaySpread = 0;
  double spread = 0;
};

// The 26-bubble splash of a glob: a venom glob's landing, the poison splash and coat, and the
// paralysis lock.
const BubbleSwarmShape& poisonSplashBubbles();

namespace poison_bubble_swarm {

struct Bubble {
  double delay = 0, life = 0;
  double x0 = 0, y0 = 0, burstX = 0, burstY = 0;
  double rise = 0, wobble = 0, wobbleFreq = 0, phase = 0, drift = 0, size = 0;
};

// The sprite of a bubble at an age: frame column, row and offset from the swarm centre (units of
// the width), and its size in texels.
struct BubbleSprite {
  int frame = 0, row = 0;
  double x = 0, y = 0, size = 0;
};
std::optional<BubbleSprite> bubbleSpriteAt(const Bubble& bubble, const BubbleSwarmShape& shape,
                                           double age);

}  // namespace poison_bubble_swarm

class BubbleSwarmComponent : public PositionComponent, public TransientFx {
 public:
  BubbleSwarmComponent(QPointF point, const BubbleSwarmShape& shape, double width, int priority,
                       std::uint32_t seed);
  void update(double dt) override;
  void render(QPainter& painter) override;

  const std::vector<poison_bubble_swarm::Bubble>& bubbles() const { return bubbles_; }
  const BubbleSwarmShape& shape() const { return shape_; }
  double swarmWidth() const { return width_; }
  double elapsed() const { return elapsed_; }
  // When the last bubble ends.
  double endTime() const;

 private:
  BubbleSwarmShape shape_;
  double width_;
  std::vector<poison_bubble_swarm::Bubble> bubbles_;
  double elapsed_ = 0;
};

// One swarm at `priority`; with a back priority, round(0.4 count) of the bubbles form a swarm
// there, made first. Returns the swarms added to the parent (none for no bubbles).
std::vector<BubbleSwarmComponent*> spawnPoisonBubbleSwarm(Component& parent, QPointF point,
                                                          int priority,
                                                          const BubbleSwarmShape& shape,
                                                          double width,
                                                          std::optional<int> backPriority = {});

}  // namespace grivvet::fx
