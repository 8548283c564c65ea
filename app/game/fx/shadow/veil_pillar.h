#pragma once
// The veil pillar of "phantom_veil": two scrolling violet beams (a back one and a faint front one)
// growing from the floor, a base flash, a floor sigil, a burst hanging from the top of the stage
// and a ground emitter of puffs and shadow motes, for the buff's seconds.

#include <QImage>
#include <QPointF>

#include "engine/paint.h"
#include "engine/position_component.h"

namespace grivvet::fx {

class FxHost;

// The pillar art turned from azure to the shadow violet (alpha kept).
QImage veilTinted(const QImage& image);

class VeilBeam : public PositionComponent, public HasPaint, public TransientFx {
 public:
  VeilBeam(QImage bottom, QImage mid, QPointF position, int priority, QSizeF size, double alpha);
  Paint& paint() override { return paint_; }
  void update(double dt) override;
  void render(QPainter& painter) override;
  double reveal = 0;
  double scroll() const { return scroll_; }
  double alphaFactor() const { return alpha_; }

 private:
  QImage bottom_, mid_;
  double alpha_;
  double scroll_ = 0;
  Paint paint_;
};

// Puffs every 0.55 s alternating sides and shadow motes every 0.18 s until `until`.
class VeilGroundEmitter : public Component {
 public:
  VeilGroundEmitter(PositionComponent* fighter, QPointF base, double until);
  void update(double dt) override;
  int puffs() const { return puffs_; }
  int motes() const { return motes_; }

 private:
  Component::Ref<PositionComponent> fighter_;
  QPointF base_;
  double until_;
  double elapsed_ = 0;
  double nextPuff_ = 0.1;
  double nextMote_ = 0;
  int side_ = 1;
  int puffs_ = 0, motes_ = 0;
};

// Makes the violet copies of the pillar's art that its first frame would otherwise make (some
// millions of instructions); answers how many were made now (none once made, nor without the art).
int warmVeilPillarArt();
// How many violet copies of pillar art this process has made.
int veilTintsMade();

// Beam height: the fighter's y + 60, at least 120.
double veilBeamHeight(double fighterY);
void spawnVeilPillar(FxHost& scene, PositionComponent* fighter, double seconds);

}  // namespace grivvet::fx
