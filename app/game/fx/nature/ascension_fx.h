#pragma once
// The ascension spark spiral that winds up around a fighter (a heal tick of the nature mend, the
// core of the ascension rite) and the scroll that unrolls beside the caster during the rite.

#include <QImage>
#include <QPointF>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "engine/component.h"
#include "engine/visual_random.h"

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {

class VineLashFramePiece;

struct AscensionSpiralOptions {
  std::optional<double> blessAt;
  bool fromScroll = false;
  std::function<void()> onBless;
  double startAt = 0;
};

// Emits floor(duration / interval) + 1 sparks, one every interval from startAt, blesses once at
// blessAt and removes itself once the last spark can have flown (startAt + duration + 1.2 lives).
class AscensionSpiral : public Component, public TransientFx {
 public:
  AscensionSpiral(PositionComponent* fighter, double duration, double interval, double sparkLife,
                  double rise, AscensionSpiralOptions options = {});
  void onMount() override;
  void update(double dt) override;
  int count() const { return count_; }
  int emitted() const { return emitted_; }
  bool blessed() const { return blessed_; }

 private:
  bool emit();
  int front() const;
  int back() const;

  Component::Ref<PositionComponent> fighter_;
  double duration_, interval_, sparkLife_, rise_;
  AscensionSpiralOptions options_;
  QPointF origin_;
  double size_;
  double facing_;
  int count_;
  VisualRandom random_;
  double age_ = 0;
  bool blessed_ = false;
  int emitted_ = 0;
};

// The scroll frame at t seconds: unrolls over 1.3 s, holds open to 2.1 s, rolls up by 2.6 s;
// none once it has rolled up.
std::optional<int> ascensionScrollFrameAt(double t);

class AscensionScroll : public Component, public TransientFx {
 public:
  AscensionScroll(PositionComponent* fighter, VineLashFramePiece* piece);
  void update(double dt) override;
  VineLashFramePiece* piece() const { return piece_.get(); }

 private:
  Component::Ref<PositionComponent> fighter_;
  Component::Ref<VineLashFramePiece> piece_;
  double age_ = 0;
};

QCoro::Task<> loadAscensionScrollArt(Component& game);
bool ascensionScrollArtLoaded();
// Cuts the scroll frames from a sheet of 8 x 2 cells; false (nothing kept) for a null image.
bool setAscensionScrollArt(const QImage& sheet);
void resetAscensionScrollArt();

struct AscensionRitePieces {};
// The scroll and a 32-spark spiral rising from it; onBless runs 1.2 s in, with or without art.
AscensionRitePieces spawnAscensionRite(Component& game, PositionComponent* caster,
                                       std::function<void()> onBless);
// Null without the scroll art.
AscensionScroll* spawnAscensionScroll(Component& game, PositionComponent* caster);
// Six small sparks around the feet for one heal tick of the nature mend.
AscensionSpiral* spawnAscensionTick(Component& game, PositionComponent* fighter);

}  // namespace grivvet::game
