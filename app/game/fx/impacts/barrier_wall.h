#pragma once
// The barrier wall of a protective buff: element-coloured back and front art around the fighter,
// three aura rings, a floor pulse and circling motes. It breathes, bobs by whole pixels, cycles
// its tint and flickers; a blocked hit flashes it white with a splash and a burst of motes; it
// shrinks away 0.22 s before its time. The motes-only barrier shares the motes.

#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "engine/position_component.h"
#include "fx/ability/ability_palette.h"
#include "simulation/battle_action.h"

class QPainter;

namespace grivvet {
class SpriteComponent;
class SpriteAnimationComponent;
class RectangleComponent;
}  // namespace grivvet
namespace grivvet::fx {
class FireSpark;
}

namespace grivvet::game {

// The tint a wall cycles through: glow, spark, core, spark every 2.6 s, at full brightness.
QColor barrierCycleTint(const fx::AbilityPalette& palette, double t);
// 1, or a short dip to 0.58 in some 1.15 s windows; the same t always gives the same value.
double barrierFlicker(double t);
// The outline of a circle of `diameter` at the painter's origin, `stroke` wide, aliased, in
// `colour`: an aura ring.
void drawAuraRing(QPainter& painter, double diameter, double stroke, const QColor& colour);
// The turns a buff raises a barrier for; 0 for other abilities.
int barrierTurnsFor(const BattleAction& action);

class BarrierOrbitParticle : public PositionComponent, public TransientFx {
 public:
  BarrierOrbitParticle(PositionComponent* fighter, QColor colour, int baseSize, bool diamond,
                       double rx, double ry, double speed, double phase, bool facesRight,
                       double life, double delay, std::optional<double> bubbleSize, bool rising);
  ~BarrierOrbitParticle() override;
  void onMount() override;
  void update(double dt) override;
  void render(QPainter& painter) override;

  double lifeOpacity = 1;
  double opacity() const { return opacity_; }
  int side() const { return side_; }
  bool isBubble() const { return bubbleSize_.has_value(); }
  double appear() const { return appear_; }
  QPointF tangent() const { return tangent_; }

 private:
  void newFlight();
  Component::Ref<PositionComponent> fighter_;
  QColor colour_;
  int baseSize_, side_;
  bool diamond_;
  double rx_, ry_, speed_, phase_;
  bool facesRight_;
  double life_, delay_;
  std::optional<double> bubbleSize_;
  bool rising_;
  double age_ = 0, opacity_ = 0, appear_ = 0;
  QPointF origin_, tangent_;
  std::unique_ptr<fx::FireSpark> flight_;
  double flightTime_ = 0;
  QPointF flightBase_;
};

// The motes of a wall or the motes-only barrier, added to `parent` in creation order.
std::vector<BarrierOrbitParticle*> spawnBarrierOrbiters(Component& parent,
                                                        PositionComponent* fighter, bool burst,
                                                        int count, bool facesRight,
                                                        const fx::AbilityPalette& palette,
                                                        double life);

struct BarrierWallOptions {
  std::optional<BattleAction> action;
  QString backSheetName;
  QString floorElement;
};

class BarrierWall : public PositionComponent, public TransientFx {
 public:
  BarrierWall(PositionComponent* fighter, bool facesRight, int priority, double seconds,
              BarrierWallOptions options = {});
  ~BarrierWall() override;
  void onMount() override;
  void update(double dt) override;
  void onRemove() override;

  void triggerBlock(bool hit = false);
  PositionComponent* fighter() const { return fighter_.get(); }
  const QString& backSheetName() const { return backSheetName_; }
  const QString& floorElement() const { return floorElement_; }
  fx::PaletteRef palette() const;
  fx::PaletteRef artPalette() const;
  bool raised() const { return raised_; }
  bool exiting() const { return exiting_; }
  double blockPulse() const { return blockPulse_; }
  std::vector<BarrierOrbitParticle*> orbiters() const;
  bool hasArt() const { return back_.get() && front_.get(); }
  QString abilityId() const;

 private:
  QPointF scaleFor(double s) const { return {facesRight_ ? -s : s, s}; }
  bool isFire() const;
  double artHue() const;
  void syncLayers();
  void applyLife();
  void spawnFloorPulse();
  void spawnParticles(double life, int extra = 0);
  void beginExit();
  void hideLayers();
  void removeLayers();

  Component::Ref<PositionComponent> fighter_;
  bool facesRight_;
  double seconds_;
  std::optional<BattleAction> action_;
  QString floorElement_, backSheetName_;
  double elapsed_ = 0;
  bool raised_ = false, exiting_ = false;
  double blockPulse_ = 0;
  QPointF origin_;
  Component::Ref<SpriteAnimationComponent> back_;
  Component::Ref<SpriteComponent> front_, pane_;
  Component::Ref<RectangleComponent> tintRect_, innerRect_;
  std::vector<Component::Ref<PositionComponent>> rings_;
  std::vector<Component::Ref<BarrierOrbitParticle>> orbiters_;
  Component::Ref<Component> floorFx_;
};

// The motes-only barrier: 72 wind motes and the block pose for 2.14 s, one block reaction (a
// splash and 6 more motes) at 1.1 s.
class BarrierParticlesFx : public PositionComponent, public TransientFx {
 public:
  BarrierParticlesFx(PositionComponent* fighter, int priority);
  void onMount() override;
  void update(double dt) override;
  void onRemove() override;
  bool blocked() const { return blocked_; }
  int motes() const;

 private:
  void spawnParticles(double life, int extra = 0);
  Component::Ref<PositionComponent> fighter_;
  std::vector<Component::Ref<BarrierOrbitParticle>> motes_;
  double elapsed_ = 0;
  bool blocked_ = false;
};

// Every wall of the fighter reacts to a blocked hit, each with its block sound.
void triggerBarrierBlockFor(Component& scene, PositionComponent* fighter);

}  // namespace grivvet::game
