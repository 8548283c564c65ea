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
#include "fx/character/theme_pieces.h"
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

// What a mote shows in place of its square: a fire spark in its shade, or a piece of the wall's
// kit. Fire and kit motes rise along spark paths instead of orbiting.
struct BarrierMoteArt {
  std::optional<std::array<double, 3>> shadeGains;
  bool hasPieces = false;
  std::optional<ThemePiece> piece;
  std::optional<QColor> pieceTint;
  bool rises() const { return shadeGains || hasPieces; }
};

class BarrierOrbitParticle : public PositionComponent, public TransientFx {
 public:
  BarrierOrbitParticle(PositionComponent* fighter, QColor colour, int baseSize, bool diamond,
                       double rx, double ry, double speed, double phase, bool facesRight,
                       double life, double delay, std::optional<double> bubbleSize,
                       BarrierMoteArt art = {});
  ~BarrierOrbitParticle() override;
  void onMount() override;
  void update(double dt) override;
  void render(QPainter& painter) override;

  double lifeOpacity = 1;
  double opacity() const { return opacity_; }
  const QColor& colour() const { return colour_; }
  int side() const { return side_; }
  bool isBubble() const { return bubbleSize_.has_value(); }
  double appear() const { return appear_; }
  double flightAlpha() const { return flightAlpha_; }
  QPointF tangent() const { return tangent_; }
  const BarrierMoteArt& art() const { return art_; }

 private:
  void newFlight();
  void drawBubble(QPainter& painter, double fighterWidth);
  void drawPiece(QPainter& painter, double fighterWidth);
  void drawSpark(QPainter& painter, double fighterWidth);
  void drawSquare(QPainter& painter);
  Component::Ref<PositionComponent> fighter_;
  QColor colour_;
  int baseSize_, side_;
  bool diamond_;
  double rx_, ry_, speed_, phase_;
  bool facesRight_;
  double life_, delay_;
  std::optional<double> bubbleSize_;
  BarrierMoteArt art_;
  double age_ = 0, opacity_ = 0, appear_ = 0;
  QPointF origin_, tangent_;
  std::unique_ptr<fx::FireSpark> flight_;
  double flightTime_ = 0, flightAlpha_ = 0;
  QPointF flightBase_;
  // The spark's cell and spin, drawn on first use and then kept.
  int sparkRow_ = -1, sparkCol_ = 0;
  double sparkSpin_ = 0;
};

// The motes of a wall or the motes-only barrier, added to `parent` in creation order; with
// `pieces`, the motes show pieces of that kit.
std::vector<BarrierOrbitParticle*> spawnBarrierOrbiters(
    Component& parent, PositionComponent* fighter, bool burst, int count, bool facesRight,
    const fx::AbilityPalette& palette, double life, const ThemePieces* pieces = nullptr);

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
  bool facesRight() const { return facesRight_; }
  bool raised() const { return raised_; }
  bool exiting() const { return exiting_; }
  double blockPulse() const { return blockPulse_; }
  std::vector<BarrierOrbitParticle*> orbiters() const;
  bool hasArt() const { return back_.get() && front_.get(); }
  QString abilityId() const;
  // The piece kit of the wall's ability and palette (none for fire and poison).
  const ThemePieces* pieces();
  // The layers (tests).
  PositionComponent* backLayer() const;
  PositionComponent* frontLayer() const;
  int auraRings() const { return int(rings_.size()); }

 private:
  QPointF scaleFor(double s) const { return {facesRight_ ? -s : s, s}; }
  bool isFire() const;
  double artHue() const;
  void holdLayers(SpriteAnimationComponent* back, SpriteComponent* front);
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
  std::optional<const ThemePieces*> pieces_;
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
