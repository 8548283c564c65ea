#pragma once
// The services an effect uses on the game that hosts it. A battle scene implements FxHost (and its
// fighters FxFighter); effect code finds them through the component tree and falls back where a
// game does not offer them (a preview or a cache-warming game), so it never depends on the scene.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace grivvet {
struct Paint;
class Component;
class Game;
class NotifyingVector;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::fx {

class FloorSortLayer;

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
};

// The host of the game the component belongs to, or null (detached, or a game without one).
FxHost* fxHostOf(const Component* component);
FxHost* fxHostOf(Game* game);
// The component as a fighter, or null.
FxFighter* asFxFighter(Component* component);

}  // namespace grivvet::fx
