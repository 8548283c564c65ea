#pragma once
// The services an effect uses on the game that hosts it. A battle scene implements FxHost (and its
// fighters FxFighter); effect code finds them through the component tree and falls back where a
// game does not offer them (a preview or a cache-warming game), so it never depends on the scene.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/completion.h"
#include "simulation/battle_log.h"
#include "simulation/battle_result.h"

namespace grivvet {
struct Paint;
class Component;
class Game;
class NotifyingVector;
class WallTimers;
class PositionComponent;
class VisualRandom;
class Fighter;
}  // namespace grivvet

// Scene types that effect code names but only the scene makes (declared, never included here).
namespace grivvet::game {
struct BattleTextSpec;
class FighterTextStack;
class OvergrowthVines;
class OvergrowthFlameRing;
}  // namespace grivvet::game

namespace grivvet::fx {

class FloorSortLayer;
struct AbilityPalette;

// A looping sound started for an effect; stop() fades it out and may be called more than once.
class FxLoopHandle {
 public:
  virtual ~FxLoopHandle() = default;
  virtual void stop() = 0;
  // The loop's level 0..1 (times its gain), for fades its owner drives.
  virtual void setLevel(double level) = 0;
};

// Sound output of the scene (file names relative to the sound effects folder). A timeline's
// sounds belong to a designed sequence and pass the gate that holds other effect sounds back
// while one runs.
class FxAudio {
 public:
  virtual ~FxAudio() = default;
  virtual void playSfx(const QString& file, double volume) = 0;
  virtual void playTimelineSfx(const QString& file, double volume) = 0;
  // A loose file by its absolute path, at effect volume times gain.
  virtual void playTimelineFile(const QString& path, double gain) = 0;
  // From an absolute file path when it exists, else an effect name.
  virtual std::shared_ptr<FxLoopHandle> startTimelineLoop(const QString& source, double gain) = 0;
  // Closes the designed-audio gate (effect sounds not started by a timeline are refused) until
  // the answer's last copy goes. The answer keeps what it needs alive, so it may outlive the
  // scene and this output.
  virtual std::shared_ptr<void> holdDesignedGate() { return nullptr; }
};

// The twelve fighter states a timeline may hold a fighter in.
enum class FxPose : int {
  Idle,
  Attack,
  Hurt,
  Cast,
  Defend,
  Win,
  Defeated,
  Jump,
  Charge,
  Crouch,
  Lunge,
  AbilityPose,
};
inline constexpr int kFxPoseCount = 12;
// From the fighter state names in their order: "idle", "attack", "jump", "block", "win", "lose",
// "damage", "cast", "charge", "crouch", "lunge", "abilityPose".
std::optional<FxPose> fxPoseFromName(const QString& name);
// The fighter state name of a pose ("" for a value outside the twelve).
QString fxPoseName(FxPose pose);

// The frame a fighter's body sprite shows now, with the sprite's placement in the fighter's
// coordinates (its position, anchor fraction, size and scale).
struct FxSpriteFrame {
  QImage image;
  QRectF source;
  QPointF position;
  QPointF anchor;
  QSizeF size;
  QPointF scale{1, 1};
};

// What effects use of a fighter on the stage. Mixed into the scene's fighter component, which is
// a PositionComponent anchored at its feet (bottom centre).
class FxFighter {
 public:
  virtual ~FxFighter() = default;
  // Facing left (the right-hand fighter).
  virtual bool isVlipped() const = 0;
  // The y of the floor under the fighter.
  virtual double floorY() const = 0;
  virtual double liftHeight() const = 0;
  virtual void setLiftHeight(double height) = 0;
  // A named effect anchor of the species as a fraction of the body size, or none.
  virtual std::optional<QPointF> fxAnchorFraction(const QString& name) const = 0;
  // Switches the body to a pose; restarts the animation only when the pose changes.
  virtual void setPose(FxPose pose) = 0;
  // The pose shown now, when the fighter can tell.
  virtual std::optional<FxPose> pose() const { return std::nullopt; }
  // The paint of the body sprite (flashes tint it), or null.
  virtual Paint* bodyPaint() { return nullptr; }
  // The body sprite's current frame, when the fighter has one.
  virtual std::optional<FxSpriteFrame> currentSpriteFrame() const { return std::nullopt; }

  // --- What the ability playback and the effect families ask of a fighter ------------------
  // Defaults are quiet: a fighter that cannot pose or glow does nothing and answers none.
  // The persistent record (species, slots, stats), or null.
  virtual const Fighter* fighterRecord() const { return nullptr; }
  // The point on the floor under the feet (the position plus the floor offset while lifted).
  virtual QPointF floorPoint() const { return {0, floorY()}; }
  // The species' foot-anchor x offset times the width, negated when facing left.
  virtual double footOffsetX() const { return 0; }
  // The species' footprint half-width as a fraction of the width.
  virtual double footprintFraction() const { return 0.17; }
  // The body sprite (null while loading) and the floor shadow (null when none).
  virtual PositionComponent* bodySpriteComponent() const { return nullptr; }
  virtual PositionComponent* shadowComponent() const { return nullptr; }
  // Body sprite alpha and shadow opacity together.
  virtual void setOpacity(double opacity) { (void)opacity; }
  // While set, no pose replaces the lose pose.
  virtual bool losePoseLocked() const { return false; }
  // From the fall before a phoenix rebirth until its rebirth heal.
  virtual bool rebirthIsPending() const { return false; }

  // Poses; each returns to idle by itself (win and lose hold).
  virtual void playAttackAnimation(double holdSeconds = 0, bool slide = true) {
    (void)holdSeconds;
    (void)slide;
  }
  virtual void playJumpAttackAnimation(double height, double seconds) {
    (void)height;
    (void)seconds;
  }
  virtual void playCastAnimation(const AbilityPalette* palette = nullptr) { (void)palette; }
  virtual void playChargeAnimation(const AbilityPalette* palette) { (void)palette; }
  virtual void playCrouchAnimation(double seconds = 0.35) { (void)seconds; }
  virtual void playBlockAnimation(double seconds = 0.5) { (void)seconds; }
  virtual void stopBlockAnimation() {}
  virtual void playDodgeAnimation() {}
  virtual void playDamageAnimation() {}
  virtual void playWinAnimation() {}
  virtual void playLoseAnimation() {}
  virtual void playLungeAnimation() {}
  // The species' special pose for the ability; false when it has none.
  virtual bool playAbilityPose(const QString& abilityId, double seconds) {
    (void)abilityId;
    (void)seconds;
    return false;
  }

  // Status visuals: flashes, held glows and the reference-counted floor beds.
  virtual void takeDamageVisual(std::optional<QColor> glow = {}) { (void)glow; }
  virtual void flashHeal() {}
  virtual void holdEdgeGlow(const AbilityPalette& palette, double seconds) {
    (void)palette;
    (void)seconds;
  }
  virtual void updateStatusEffects(const std::set<std::string>& statusIds) { (void)statusIds; }
  // The bed the claim holds (null when the fighter makes none).
  virtual PositionComponent* claimBurnFlames(const AbilityPalette* palette = nullptr,
                                             const QString& sfxAbilityId = {},
                                             std::optional<double> width = {}) {
    (void)palette;
    (void)sfxAbilityId;
    (void)width;
    return nullptr;
  }
  virtual void releaseBurnFlames() {}
  // Forgets the burn bed without ending it (the caller takes it over).
  virtual void dropBurnFlames() {}
  virtual void flickerBurnTint() {}
  virtual PositionComponent* claimSporeCloud(const QString& sfxAbilityId = {},
                                             std::optional<double> width = {}) {
    (void)sfxAbilityId;
    (void)width;
    return nullptr;
  }
  virtual void releaseSporeCloud() {}
};

class FxHost {
 public:
  virtual ~FxHost() = default;

  // The left and right fighters (components that are also FxFighter), or null.
  virtual PositionComponent* p1() const = 0;
  virtual PositionComponent* p2() const = 0;
  // Null when the scene has no sound output.
  virtual FxAudio* audio() const = 0;
  // False in a battle scene.
  virtual bool sandbox() const = 0;

  // Stage translation before shake and snapping; callers change x and y in place.
  virtual NotifyingVector& stageOffset() = 0;
  virtual double stageZoom() const = 0;
  virtual void setStageZoom(double zoom) = 0;
  // Game time per real time.
  virtual double timeScale() const = 0;
  virtual void setTimeScale(double scale) = 0;
  virtual double speedMultiplier() const = 0;
  // One device pixel in stage units.
  virtual double stageSnapCell() const = 0;

  // Raises the stage shake (limit 5).
  virtual void shakeCamera(double amount) = 0;
  // Runs callback after seconds of game time (never when the scene goes first).
  virtual void addGameDelayed(double seconds, std::function<void()> callback) = 0;
  // "+N" heal row over a component.
  virtual void showHealTick(int amount, Component* component) = 0;
  // An ability's designed sound cue for a slot; the fallback file plays when it has none.
  virtual void playAbilitySlotSfx(const QString& abilityId, const QString& slot,
                                  const QString& fallback = {}, double fallbackVolume = 1.0) = 0;
  virtual std::shared_ptr<FxLoopHandle> startAbilitySlotLoop(const QString& abilityId,
                                                             const QString& slot) = 0;
  // The floor-sort layer for a floor point (front of the fighters below their floor line); null
  // in a game without floor sorting.
  virtual FloorSortLayer* floorSortLayerFor(double y) {
    (void)y;
    return nullptr;
  }

  // --- Scene services of the ability playback and the effect families ----------------------
  // Fighters are the scene's fighter components (PositionComponent and FxFighter). Defaults are
  // what a game without a battle answers: nothing shown, none, 0.

  // Completes after seconds of game time (through addGameDelayed).
  virtual Completion gameDelay(double seconds);
  // The battle's decided result, when the scene plays one.
  virtual const std::optional<BattleResult>& result() const;
  // The scene's visual generator (flyer offsets, idle phases); never the simulation's.
  virtual VisualRandom& sceneRandom();
  // The visible size of the stage (the camera viewport).
  virtual QSizeF viewSize() const { return {}; }
  // The wall clock of the scene's own pauses (cinematics wait on it): the system's by default.
  virtual WallTimers& wallTimers() const;
  virtual void pauseGame() {}
  virtual void resumeGame() {}

  // Applies a log entry's outcome to the view; the playback calls it once per entry.
  virtual void applyTurnResultState(const BattleLog& log, PositionComponent* actor,
                                    PositionComponent* target, bool healBlink = true,
                                    bool skipDamageText = false, bool skipImpactVfx = false) {
    (void)log;
    (void)actor;
    (void)target;
    (void)healBlink;
    (void)skipDamageText;
    (void)skipImpactVfx;
  }
  // Once per entry: the energy the cast spent, as a negative energy row.
  virtual void showCastEnergyCost(PositionComponent* fighter, const BattleLog& log,
                                  double scale = 0.13) {
    (void)fighter;
    (void)log;
    (void)scale;
  }
  // Moves a fighter back home (no move when closer than 2), then calls onComplete.
  virtual void animateToHome(PositionComponent* fighter, double duration = 0.3,
                             std::function<void()> onComplete = {}) {
    (void)fighter;
    (void)duration;
    if (onComplete) onComplete();
  }
  virtual QPointF getHomePosition(PositionComponent* fighter) const;
  // The fighter's latest status ids from the log include a poison status.
  virtual bool isPoisonedByLog(PositionComponent* fighter) const {
    (void)fighter;
    return false;
  }
  // How many log turns the fighter has acted so far.
  virtual int turnsActedBy(PositionComponent* fighter) const {
    (void)fighter;
    return 0;
  }
  // The y of the left fighter's feet, else the right one's; none without fighters.
  virtual std::optional<double> fighterFeetY() const { return std::nullopt; }

  // Floating text: the fighter's stack (created on first use; null in a game without one) and a
  // row shown on it.
  virtual game::FighterTextStack* textStackOf(PositionComponent* fighter) {
    (void)fighter;
    return nullptr;
  }
  virtual void showCharacterText(PositionComponent* fighter, const game::BattleTextSpec& spec) {
    (void)fighter;
    (void)spec;
  }

  // Deployed battlefield entities in the order they were deployed.
  virtual std::vector<PositionComponent*> deployedEntityList() const { return {}; }
  // The overgrowth of a heartwood rite (absent until grown) and its flame ring (absent when none
  // burns).
  virtual game::OvergrowthVines* overgrowthVines() const { return nullptr; }
  virtual game::OvergrowthFlameRing* overgrowthRing() const { return nullptr; }

  // Sets the health bar of the left or right fighter without a log entry (a preview putting a
  // fighter's health back); a game without bars shows nothing.
  virtual void showFighterHealth(bool left, long long health) {
    (void)left;
    (void)health;
  }

  // End of battle: the chest and the winner, in fractions of the screen (views read them).
  virtual void swapEnemyWithChest() {}
  virtual void openChest() {}
  virtual QPointF getChestRatio() const { return {0.5, 0.7}; }
  virtual double getWinnerXRatio() const { return 0.5; }
};

// The host of the game the component belongs to, or null (detached, or a game without one).
FxHost* fxHostOf(const Component* component);
// The component behind a host (the battle scene itself).
Component* sceneComponent(FxHost& host);
FxHost* fxHostOf(Game* game);
// The component as a fighter, or null.
FxFighter* asFxFighter(Component* component);

// 1 / the stage zoom: what keeps an effect's pixel cells one screen pixel size while the stage
// zooms; 1 without a host or for a zoom that is not a positive finite number.
double zoomCompensation(const FxHost* host);
double zoomCompensationOf(const Component* component);

}  // namespace grivvet::fx
