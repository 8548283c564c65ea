#pragma once
// One deployed entity on the battlefield (drone, wasp swarm, sentry, totem, urn, trap, mine,
// sigil, zone marker): its art (or the ability's icon), shadow, zone loop, entry, idle motion,
// attack pop, lunge or pulse, muzzle point and exit. Anchored bottom-centre; its position is its
// feet point in the scene. The strip cache of every entity lives in fx/ability/entity_art; the
// static members here forward to it.

#include <QPointF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/position_component.h"
#include "fx/ability/entity_art.h"
#include "simulation/battle_action.h"

namespace grivvet::fx {
class FxLoopHandle;
}

namespace grivvet::game {

class BattleGame;
class EllipseShadow;

enum class DeployedMovementType { melee, sentry, flying };
QString deployedMovementTypeName(DeployedMovementType type);

struct DeployedEntitySpec {
  ActionPtr action;
  bool isVineTrap = false;
  bool ownerIsP1 = true;
  std::optional<double> overrideMaxSeconds;
  int turnsLeft = 3;
  double idlePhase = 0;
  double ownerWidth = 250;
  DeployedMovementType movementType = DeployedMovementType::melee;
  std::optional<QSizeF> sizeOverride;
  QPointF position;
  QPointF visualOffset;
};

class DeployedEntityComponent : public PositionComponent {
 public:
  explicit DeployedEntityComponent(DeployedEntitySpec spec);
  // A plain entity at the origin (tests and previews).
  DeployedEntityComponent(ActionPtr ability, bool ownerIsLeft, DeployedMovementType movement,
                          int turnsLeft);
  ~DeployedEntityComponent() override;

  const ActionPtr& ability() const { return spec_.action; }
  bool ownerIsLeft() const { return spec_.ownerIsP1; }
  bool ownerIsP1() const { return spec_.ownerIsP1; }
  bool isVineTrap() const { return spec_.isVineTrap; }
  DeployedMovementType movementType() const { return spec_.movementType; }
  double idlePhase() const { return spec_.idlePhase; }
  QPointF visualOffset() const { return spec_.visualOffset; }
  std::optional<double> overrideMaxSeconds() const { return spec_.overrideMaxSeconds; }
  bool hasSizeOverride() const { return spec_.sizeOverride.has_value(); }
  int turnsLeft = 0;

  bool hasArt = false;
  std::shared_ptr<fx::FxLoopHandle> sustainLoop;
  // Run at every attack pop (a zone's pool pulses with it).
  std::function<void()> attackHook;
  PositionComponent* visual() const { return visual_; }
  EllipseShadow* shadow() const { return shadow_; }
  int attacks = 0;

  QCoro::Task<> onLoad() override;
  void update(double dt) override;
  void onRemove() override;

  // The attack pop (runs attackHook first).
  void playAttackAnimation();
  // A lunge at the point, or a pulse for the floor and target-zone entities.
  void playMeleeStrike(QPointF target);
  // Where shots leave the entity, in scene coordinates.
  QPointF muzzleWorldPoint() const;
  // Once: exit sound, a 0.3 s shrink, then removal.
  void _removeSelf();
  bool removing() const { return removing_; }
  void _flashWhite();
  void _sentryIntro();

  // The scene's list that holds this entity; the entity leaves it when it is removed.
  void attachTo(std::vector<DeployedEntityComponent*>* list) { list_ = list; }
  // Leaves the scene's list at once (its removal may come later in the frame) and the scene.
  void leaveScene();

  static bool isFloorLying(std::string_view id);
  static bool isPaletteTintedFloor(std::string_view id);
  static bool isTargetZone(std::string_view id);
  static bool isZone(const BattleAction& action);

  // The strip cache (fx/ability/entity_art).
  static ui::Future<fx::ability::EntityAnimation> loadEntityAnimation(const std::string& id) {
    return fx::ability::loadEntityAnimation(id);
  }
  static ui::Future<fx::ability::ArtMeasure> measureArt(const QImage& image) {
    return fx::ability::measureArt(image);
  }
  static int artPixelOf(std::string_view id) { return fx::ability::artPixelOf(id); }
  static double artHeightFractionOf(std::string_view id) {
    return fx::ability::artHeightFractionOf(id);
  }
  static double snapToIntegerScale(int artPixel, double frameHeight, double desired, double dpr) {
    return fx::ability::snapToIntegerScale(artPixel, frameHeight, desired, dpr);
  }

 private:
  BattleGame* scene() const;
  // x scale sign of the visual: -1 when mirrored to face left.
  double mirror() const { return spec_.ownerIsP1 ? 1.0 : -1.0; }
  void buildVisual(const fx::ability::EntityAnimation& animation);
  void startIdle();

  DeployedEntitySpec spec_;
  std::vector<DeployedEntityComponent*>* list_ = nullptr;
  PositionComponent* visual_ = nullptr;
  EllipseShadow* shadow_ = nullptr;
  bool removing_ = false;
};

}  // namespace grivvet::game
