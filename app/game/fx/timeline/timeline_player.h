#pragma once
// TimelinePlayer: plays one effect timeline on a host component (a fighter, a floor anchor or any
// positioned component). Added as a child of its host, it draws nothing itself: each frame it
// advances its time and drives every clip by kind. At the timeline's duration, or when removed
// earlier, it removes everything it spawned and undoes its scene changes, then removes itself.

#include <QElapsedTimer>
#include <QImage>
#include <QPointF>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "canvas/color_filter.h"
#include "engine/position_component.h"
#include "engine/sprite.h"
#include "fx/ability_palette.h"
#include "fx/timeline/clip_model.h"
#include "fx/timeline/fx_timeline.h"
#include "fx/timeline/particle_clips.h"
#include "fx/timeline/transition_overlay.h"

namespace grivvet::fx {

class FxFighter;
class FxHost;
class FxLoopHandle;
class TimelinePlayer;
class DissolveSpriteComponent;
class CinemaLetterbox;
class CutInCardComponent;
class PixelBeamComponent;
struct CutInCard;
struct CutInCards;

struct TimelinePlayerOptions {
  // Ids of the players above this one, outermost first.
  std::vector<std::string> chain;
  // true forces mirroring, false forbids it; none follows the host fighter's facing.
  std::optional<bool> mirrorOverride;
  std::set<std::string> mutedTracks;
  std::optional<AbilityPalette> palette;
  std::optional<ColorFilter> spriteTint;
  // The cards of a combined ability, for cut-in timelines; none for every other player.
  std::shared_ptr<const CutInCards> cards;
  // Sprite and particle clips in host space keep the world point where they first show.
  bool worldLocked = true;
  // The wall clock of the frame watches in microseconds; none reads the player's stopwatch.
  std::function<qint64()> wallMicros;
};

// The per-clip record in which the drivers keep their state.
struct ClipRuntime {
  FxClip clip;
  std::string trackName;
  bool fired = false;
  std::shared_ptr<FxLoopHandle> loopHandle;
  Component::Ref<TimelinePlayer> child;
  bool refFailed = false;
  int cardIndex = -1;
  double slowElapsed = 0;
  bool slowing = false;
  bool moved = false;
  bool animating = false;
  double homeX = 0, homeY = 0, moveSpan = 0;
  Component::Ref<Component> backdrop;
  bool cameraPushed = false;
  std::shared_ptr<CinemaLetterbox> letterbox;
  // Components this clip shows in the scene (removed when the clip leaves its window).
  std::vector<Component::Ref<Component>> shown;
  // Sprite clips.
  Component::Ref<DissolveSpriteComponent> sprite;
  std::vector<Sprite> frames;
  int frameIndex = -1;
  // Inner world of a spriteAnim clip: the mask frames and the picture seen through them.
  std::vector<Sprite> maskFrames;
  QImage innerImage;
  std::optional<ColorFilter> transitionTint;
  double baseX = 0, baseY = 0;
  std::optional<QPointF> frozenAnchor;
  std::optional<double> frozenWidth;
  bool warmRequested = false;
  // Set by the sheet request when it completes without a sheet (the runtime may be gone by then).
  std::shared_ptr<bool> warmFailed = std::make_shared<bool>(false);
  // Flash clips: the filter is only changed while the flash owns it, and the one that was
  // there before is put back when the flash lets go.
  bool flashOwning = false;
  std::optional<ColorFilter> flashSaved;
  Component::Ref<Component> flashHolder;
  Paint* flashPaint = nullptr;
  // Card and beam clips.
  Component::Ref<CutInCardComponent> card;
  Component::Ref<PixelBeamComponent> beam;
  // Clip models: the driver is looked up once per runtime.
  ClipModelDriver* driver = nullptr;
  bool driverResolved = false;
  ClipModelSlot modelSlot;
  // Particle clips: the back and front fields while in the span.
  ParticleClipState particles;
};

class TimelinePlayer : public PositionComponent, public TransientFx {
 public:
  // Updates watched after a cut-in's first video frame.
  static constexpr int kHitchWindow = 90;

  TimelinePlayer(PositionComponent* host, std::shared_ptr<const FxTimeline> timeline,
                 TimelinePlayerOptions options = {});
  ~TimelinePlayer() override;

  PositionComponent* host() const { return host_.get(); }
  const FxTimeline& timeline() const { return *timeline_; }
  const TimelinePlayerOptions& options() const { return options_; }
  double time() const { return time_; }
  const std::vector<ClipRuntime>& runtimes() const { return runtimes_; }

  // Time multiplier of the player.
  double rate = 1.0;
  // Replaces the sprite tint while set.
  std::optional<ColorFilter> tintOverride;
  const TransitionOverlay& overlay() const { return overlay_; }

  QCoro::Task<> onLoad() override;
  void update(double dt) override;
  void onRemove() override;

  // Moves time forward to the outro of a held timeline (never backwards).
  void endWithExit();
  // Freezes the player and its nested players at the host's current position.
  void detachFromHost();
  std::optional<QPointF> frozenAt() const { return frozenAt_; }
  // Moves everything the player shows by delta.
  void shiftWorld(QPointF delta);
  void seek(double t);
  void applyParentTransform(double offsetX, double offsetY, double scale, double opacity);
  double parentOffsetX() const { return parentOffsetX_; }
  double parentOffsetY() const { return parentOffsetY_; }
  double parentScale() const { return parentScale_; }
  double parentOpacity() const { return parentOpacity_; }
  // A component the player added to the scene and removes at its end.
  void trackSpawned(Component* component);

  // The palette a clip's colours take.
  const AbilityPalette* paletteOf(const FxClip& clip) const;
  // The fighter a target names ("enemy": the host's opponent), or null.
  PositionComponent* fighterFor(const std::string& target) const;
  PositionComponent* fighterFor() const { return fighterFor("enemy"); }
  bool isMirrored() const;
  double mirrorSign() const { return isMirrored() ? -1.0 : 1.0; }
  double mirroredScreenX(double x) const { return isMirrored() ? 1.0 - x : x; }
  // Offset of a named anchor on a body (added to the body's position, its feet).
  static QPointF anchorOffset(const std::string& name, const PositionComponent* body);
  FxHost* scene() const;

  // The clip model that takes the runtime's clip over, or null (looked up once).
  ClipModelDriver* clipModelDriver(ClipRuntime& rt);
  // What a clip model is given this frame for the runtime.
  ClipModelContext modelContext(ClipRuntime& rt, bool active);
  // Beam placement shared by the standard beam and the beam models.
  int beamPriority(const FxClip& clip) const;
  void placeBeam(PixelBeamComponent& beam, const FxClip& clip, double localTime) const;
  // A beam or particle clip's colours: remapped by role in the clip palette, then taken out of
  // the blood band toward the palette's core colour (white without a palette), alpha kept.
  std::vector<std::uint32_t> colorsOf(const FxClip& clip) const;
  // The glow colour of the card at an index.
  std::uint32_t cardGlow(int index) const;
  // The largest title scale at which the card titles fit in the view width.
  double titleScaleCap(const FxClip& clip, double viewWidth) const;

 private:
  void drive(ClipRuntime& rt, double dt);
  void driveRef(ClipRuntime& rt);
  void driveVisual(ClipRuntime& rt);
  void driveFighterMove(ClipRuntime& rt);
  void driveFighterAnim(ClipRuntime& rt);
  void driveBackdrop(ClipRuntime& rt);
  void driveCamera(ClipRuntime& rt);
  void driveLetterbox(ClipRuntime& rt);
  void driveFlash(ClipRuntime& rt);
  void driveInner(ClipRuntime& rt, DissolveSpriteComponent* sprite);
  void driveBeam(ClipRuntime& rt);
  void driveCard(ClipRuntime& rt);
  void releaseFlash(ClipRuntime& rt);
  // The component whose paint a flash tints, and that paint; null when there is none.
  std::pair<Component*, Paint*> flashTargetOf(const FxClip& clip) const;
  DissolveSpriteComponent* spawnSprite(ClipRuntime& rt);
  void driveTimeScale(ClipRuntime& rt, double dt);
  void playSound(ClipRuntime& rt);
  // Stops a clip's loop at its end and fades it linearly over the last 0.4 s before.
  void driveLoopSound(ClipRuntime& rt);
  void triggerEffect(ClipRuntime& rt);
  void endTimeline();
  void despawn(ClipRuntime& rt);
  void restoreCinematics();
  void despawnAll();
  void log(const QString& message) const;
  bool lifeWatched() const;
  qint64 nowMicros() const;
  // Frame pacing after a cut-in's first video frame: armed by the sprite driver.
  void armHitchWatch(const ClipRuntime& rt);
  void watchHitches();

  Component::Ref<PositionComponent> host_;
  std::shared_ptr<const FxTimeline> timeline_;
  TimelinePlayerOptions options_;
  double time_ = 0;
  std::vector<ClipRuntime> runtimes_;
  double parentOffsetX_ = 0, parentOffsetY_ = 0, parentScale_ = 1, parentOpacity_ = 1;
  std::optional<QPointF> frozenAt_;
  // The camera position when an inner world first needed parallax.
  std::optional<QPointF> cameraAtStart_;
  std::vector<Component::Ref<Component>> spawned_;
  TransitionOverlay overlay_;
  // Element palettes of the cut-in cards' components, by element.
  bool ended_ = false;
  // Wall-clock frame pacing of cut-in and beam timelines.
  QElapsedTimer stopwatch_;
  qint64 lifeLastMicros_ = 0;
  qint64 lifeWorstGapMicros_ = 0;
  int lifeOver20_ = 0;
  double lifeWorstAt_ = 0;
  int hitchFramesLeft_ = 0;
  qint64 hitchLastMicros_ = 0;
  qint64 hitchMaxGapMicros_ = 0;
  int hitchOver20_ = 0;
};

// The offset of a named effect anchor on a body of size w x h: a species anchor (given as a
// fraction of the body, x negated when facing left), else "center" (0, -h/2), "head" (0, -h),
// anything else (0, 0).
QPointF resolveFxAnchor(const std::string& name, QSizeF bodySize,
                        std::optional<QPointF> speciesFraction, bool facingLeft = false);
// The floor y of a body: the fighter's floor, else its y.
double floorYOf(const PositionComponent* body);

}  // namespace grivvet::fx
