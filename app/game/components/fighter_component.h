#pragma once
// FighterComponent: one fighter on the battle stage, anchored at its feet (bottom centre): a pose
// animation group drawn from the species' images, a pixel shadow in the parent, facing right
// (left fighter) or mirrored (right fighter). Poses return to idle in game time. Also holds the
// status visuals: the burn tint and shared floor beds, colour flashes and held glows.

#include <QColor>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "engine/sprite_component.h"
#include "fx/character/character_fx.h"
#include "fx/fx_host.h"
#include "simulation/fighter.h"

namespace grivvet {
class ColorEffect;
}

namespace grivvet::fx {
struct AbilityPalette;
class FighterEdgeGlow;
}  // namespace grivvet::fx

namespace grivvet::game {

class EllipseShadow;
class FireAuraGlow;

enum class FighterState {
  idle,
  attack,
  jump,
  block,
  win,
  lose,
  damage,
  cast,
  charge,
  crouch,
  lunge,
  abilityPose
};
QString fighterStateName(FighterState state);

class FighterComponent : public PositionComponent, public fx::FxFighter {
 public:
  using BodySprite = SpriteAnimationGroupComponent<FighterState>;

  FighterComponent(std::shared_ptr<Fighter> fighter, QPointF position,
                   QString spritePath = QStringLiteral("fighter_sprite.png"),
                   bool isVlipped = false);
  ~FighterComponent() override;

  std::shared_ptr<Fighter> fighter;
  QString spritePath;
  // Set before it loads, for a fighter that only ever stands (the dashboard's preview): it loads
  // the idle sheet alone and leaves the silhouette, which only battle effects read, unmeasured.
  bool standsOnly = false;
  BodySprite* bodySprite() const { return body_; }
  // The body's idle pose animation, or null before it loads (decoys and afterimages copy it).
  const SpriteAnimation* idleAnimation() const {
    const auto it = animations_.find(FighterState::idle);
    return it != animations_.end() ? &it->second : nullptr;
  }
  // Every pose animation of the body (empty before it loads); echoes of the fighter copy them.
  const std::map<FighterState, SpriteAnimation>& poseAnimations() const { return animations_; }
  EllipseShadow* shadow() const { return shadow_.get(); }
  double baseSpriteY() const { return baseSpriteY_; }
  bool isLifted = false;
  bool poseLocked = false;
  bool rebirthPending = false;
  const Fighter* fighterRecord() const override { return fighter.get(); }
  PositionComponent* bodySpriteComponent() const override { return body_; }
  PositionComponent* shadowComponent() const override;
  bool losePoseLocked() const override { return poseLocked; }
  bool rebirthIsPending() const override { return rebirthPending; }
  std::optional<FighterState> currentPose() const;
  QString speciesName() const;

  // --- Life cycle ---------------------------------------------------------------------------
  QCoro::Task<> onLoad() override;
  void onMount() override;
  void onRemove() override;
  void update(double dt) override;
  void updateScale(double width);

  // --- Queries ------------------------------------------------------------------------------
  bool isVlipped() const override { return vlipped_; }
  QPointF floorPoint() const override { return {x(), y() + liftHeight_}; }
  double floorY() const override { return isLifted ? y() + liftHeight_ : y(); }
  double liftHeight() const override { return liftHeight_; }
  void setLiftHeight(double h) override { liftHeight_ = h; }
  std::optional<QPointF> fxAnchorFraction(const QString& name) const override;
  void setPose(fx::FxPose pose) override;
  std::optional<fx::FxPose> pose() const override;
  Paint* bodyPaint() override;
  std::optional<fx::FxSpriteFrame> currentSpriteFrame() const override;
  double footOffsetX() const override;
  double footprintFraction() const override;
  void setOpacity(double opacity) override;

  // --- Poses --------------------------------------------------------------------------------
  void playWinAnimation() override;
  void playLoseAnimation() override;
  void playDamageAnimation() override;
  void playBlockAnimation(double seconds = 0.5) override;
  void stopBlockAnimation() override;
  void playAttackAnimation(double holdSeconds = 0, bool slide = true) override;
  void playJumpAttackAnimation(double height, double seconds) override;
  void playDodgeAnimation() override;
  void playCastAnimation(const fx::AbilityPalette* palette = nullptr) override;
  void playChargeAnimation(const fx::AbilityPalette* palette) override;
  void playCrouchAnimation(double seconds = 0.35) override;
  void playLungeAnimation() override;
  bool playAbilityPose(const QString& abilityId, double seconds) override;

  // --- Status visuals -----------------------------------------------------------------------
  void updateStatusEffects(const std::set<std::string>& statusIds) override;
  BurnFloorFlames* claimBurnFlames(const fx::AbilityPalette* palette = nullptr,
                                   const QString& sfxAbilityId = {},
                                   std::optional<double> width = {}) override;
  void releaseBurnFlames() override;
  void dropBurnFlames() override;
  void flickerBurnTint() override;
  BurnFloorFlames* claimSporeCloud(const QString& sfxAbilityId = {},
                                   std::optional<double> width = {}) override;
  void releaseSporeCloud() override;
  void flashHeal() override;
  void takeDamageVisual(std::optional<QColor> glow = {}) override;
  void holdEdgeGlow(const fx::AbilityPalette& palette, double seconds) override;

  const std::set<QString>& activeStatusVisuals() const { return activeStatusVisuals_; }
  BurnFloorFlames* burnFlames() const;
  BurnFloorFlames* sporeCloud() const;
  int burnFlameClaims() const { return burnFlameClaims_; }
  int sporeCloudClaims() const { return sporeCloudClaims_; }
  ColorEffect* burnTint() const;
  fx::FighterEdgeGlow* poseGlow() const;
  fx::FighterEdgeGlow* heldGlow() const;
  // The fire aura of a held or pose glow in the fire or poison palette, else null.
  FireAuraGlow* heldAura() const { return heldAura_.get(); }
  FireAuraGlow* poseAura() const { return poseAura_.get(); }

  // Seconds a pose was set last through _setState (tests read the pose machine through it).
  void _setState(FighterState state);
  void _setStateSafe(FighterState state, FighterState fallback);

 private:
  void startEdgeGlow(const fx::AbilityPalette* palette, FighterState pose);
  // A fire aura for the fire and poison palettes (poison recoloured and leaning), else null.
  // The flickering halo of every palette but fire and poison.
  std::unique_ptr<fx::FighterEdgeGlow> edgeGlowFor(const fx::AbilityPalette& palette,
                                                   double seconds, std::function<bool()> isActive);
  std::unique_ptr<FireAuraGlow> fireAuraFor(const fx::AbilityPalette& palette, double seconds,
                                            std::function<bool()> isActive);
  void syncShadow();
  void afterIdle(double seconds, std::function<bool()> stillShown);
  void backToIdleIf(std::initializer_list<FighterState> poses);
  bool shows(FighterState s) const;
  Component* sceneRoot() const;

  bool vlipped_;
  double liftHeight_ = 0;
  double baseSpriteY_ = 0;
  bool loadedBody_ = false;
  bool abilityPoseShown_ = false;
  BodySprite* body_ = nullptr;
  std::unique_ptr<EllipseShadow> shadowOwned_;
  Component::Ref<EllipseShadow> shadow_;
  std::map<FighterState, SpriteAnimation> animations_;
  std::map<QString, SpriteAnimation> abilityPoses_;
  std::set<QString> activeStatusVisuals_;
  Component::Ref<BurnFloorFlames> burnFlames_;
  Component::Ref<BurnFloorFlames> sporeCloud_;
  std::unique_ptr<BurnFloorFlames> unplacedBurn_;
  std::unique_ptr<BurnFloorFlames> unplacedSpore_;
  Component::Ref<ColorEffect> burnTint_;
  Component::Ref<fx::FighterEdgeGlow> poseGlow_;
  Component::Ref<fx::FighterEdgeGlow> heldGlow_;
  Component::Ref<FireAuraGlow> poseAura_;
  Component::Ref<FireAuraGlow> heldAura_;
  int burnFlameClaims_ = 0;
  int sporeCloudClaims_ = 0;
};

}  // namespace grivvet::game
