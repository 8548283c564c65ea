#pragma once
// The exhaust of a hovering entity: an invisible child of the entity's visual that puffs small
// tech pieces downward from a point under it. The puffs are added to the scene itself, so they
// stay behind while the entity moves on; each falls, drifts and fades on its own.

#include <QPointF>

#include <functional>
#include <memory>

#include "engine/component.h"
#include "engine/position_component.h"
#include "engine/visual_random.h"

namespace grivvet::game {

class ThrusterComponent : public Component {
 public:
  // One piece of the tech kit at a point, drawn at hostWidth / 256 of its cell; null without art.
  using PieceMaker = std::function<std::unique_ptr<PositionComponent>(
      QPointF at, double hostWidth, int priority, VisualRandom& rng, double spin)>;

  ThrusterComponent(QPointF offset, double scale);
  QPointF offset() const { return offset_; }
  double scale() const { return scale_; }
  int tickCounter() const { return counter_; }

  void update(double dt) override;
  // One tick: every third eligible tick puffs a piece.
  void _spawnParticles();

  // The tech theme piece (the kit's sheet "fx/tech_mote_sheet.png"); tests replace it.
  PieceMaker makePiece;
  static std::unique_ptr<PositionComponent> techPiece(QPointF at, double hostWidth, int priority,
                                                      VisualRandom& rng, double spin);

 private:
  QPointF offset_;
  double scale_;
  VisualRandom rng_;
  double clock_ = 0;
  int counter_ = 0;
};

}  // namespace grivvet::game
