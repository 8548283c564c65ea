#pragma once
// Stone skin: earth vines and stone flakes at the caster's feet, then 24 stone plates that fly up
// and settle on its body in six rows (clipped to its silhouette, off its head), and shed from the
// top down when the skin's time is up. Also the stone bits dropped on the floor (the stone piece
// kit's floor function).

#include <QPointF>
#include <QRectF>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/component.h"
#include "engine/paint.h"

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {

class NatureMote;

// Every mote a stone clod, spread 0.2 x 0.03 of the width around the point.
std::vector<NatureMote*> spawnStoneFloorMoteList(Component& game, QPointF at, int count,
                                                 double width, int hostPriority = 0);

}  // namespace grivvet::game

namespace grivvet::fx {

class FxHost;

struct StoneSkinSlot {
  double height = 0;  // 0 the floor line, 1 the chin line
  double across = 0;  // 0 the body's left edge at that height, 1 its right edge
  int kind = 0;
  bool operator==(const StoneSkinSlot&) const = default;
};
const std::vector<StoneSkinSlot>& stoneSkinTiling();
// Source rectangles of the eight plate kinds in the plates image.
const std::array<QRectF, 8>& stoneSkinPlateRects();

QCoro::Task<> loadStoneSkinArt(Component& game);
// For tests: the plates image to use (a null image unloads it).
void setStoneSkinArtForTest(QImage image);

double stoneSkinCentreX(const PositionComponent* fighter);
QRectF stoneSkinHeadRect(const PositionComponent* fighter);
int spawnStoneSkinFlakes(Component& game, PositionComponent* fighter, int count,
                         double heightShare);
// Vines, flakes and (with the plates image) the plating; onShed when the plates start to shed.
void spawnStoneSkin(FxHost& scene, PositionComponent* fighter, std::function<void()> onShed,
                    double seconds);

struct StoneSkinPlate {
  StoneSkinSlot slot;
  double delay = 0;
  QPointF start;
  std::optional<QPointF> pos;
  bool seated = false;
  std::optional<double> fallTime;
  QPointF fallFrom;
  double fallDir = 1;
  bool done = false;
};

class StoneSkinPlateLayer;

class StoneSkinPlating : public Component, public TransientFx {
 public:
  StoneSkinPlating(PositionComponent* fighter, std::function<void()> onShed, double shedAt);
  void onMount() override;
  void update(double dt) override;
  // The slot's place on the fighter now.
  QPointF placeOf(const StoneSkinSlot& slot) const;
  const std::vector<StoneSkinPlate>& plates() const { return plates_; }
  PositionComponent* fighter() const { return fighter_.get(); }
  StoneSkinPlateLayer* layer() const { return layer_.get(); }

 private:
  Component::Ref<PositionComponent> fighter_;
  double shedAt_;
  std::function<void()> onShed_;
  std::vector<StoneSkinPlate> plates_;
  std::unique_ptr<StoneSkinPlateLayer> ownedLayer_;
  Component::Ref<StoneSkinPlateLayer> layer_;
  double elapsed_ = 0;
  bool shedStarted_ = false;
};

class StoneSkinPlateLayer : public Component, public TransientFx {
 public:
  explicit StoneSkinPlateLayer(StoneSkinPlating* plating) : plating_(plating) {}
  // The plates to draw, highest on screen first.
  std::vector<const StoneSkinPlate*> drawn() const;
  void render(QPainter& painter) override;

 private:
  Component::Ref<StoneSkinPlating> plating_;
};

}  // namespace grivvet::fx
