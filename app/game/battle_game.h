#pragma once
// BattleGame: the battle scene. Plays a decided battle: chooses a world by the seed, loads its
// backdrop and both fighters, then takes one log entry every 2.8 s of game time and shows its
// outcome (hit points, energy, floating text, sounds, shake, hit-stop, battle pressure) until the
// knock-out, the chest and the hand-over to the result overlay.
//
// Time: each frame is scaled by the time scale (hit-stop) and the playback speed-up and advanced
// in equal sub-steps of about 1/60 s, so every timer and effect of the scene stretches alike.
// Effects reach the scene through the FxHost interface.
//
// The class is spread over a few files: battle_game.cpp (host services, frame loop, stage,
// camera, layout), battle_game_world.cpp (world loading and the intro), battle_game_turn.cpp
// (what an entry does on screen: applyTurnResultState and its helpers, log statuses, overgrowth)
// and battle_game_end.cpp (knock-out, end of battle, victory overlay). Turn playback is
// TurnPlayback (turn_playback.h), the arithmetic of an entry turn_result.h, the chest
// BattleChest (battle_chest.h); the effects it starts live in their families under fx/.

#include <QPointF>
#include <QSet>
#include <QString>
#include "qt_keywords.h"

#include <QImage>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "battle_audio.h"
#include "core/curves.h"
#include "engine/completion.h"
#include "engine/game.h"
#include "engine/notifying_vector.h"
#include "engine/visual_random.h"
#include "fx/floor_sort_layer.h"
#include "fx/fx_host.h"
#include "grivvet/ui/listenable.h"
#include "models/battle_outcome.h"
#include "overgrowth_tracker.h"
#include "simulation/battle_result.h"
#include "simulation/combined_battle_action.h"
#include "simulation/fighter.h"
#include "simulation/fusion_rule.h"

namespace grivvet {
class SpriteComponent;
class WallTimers;
class StatusEffect;
}  // namespace grivvet

namespace grivvet::fx {
struct AbilityPalette;
}

namespace grivvet::game {

class FighterComponent;
class FighterTextStack;
class FighterTextRowComponent;
class DeployedEntityComponent;
enum class DeployedMovementType;
class EffectManager;
class BackgroundParticles;
class WeatherEffect;
class ChestShadow;
class OvergrowthVines;
class OvergrowthFlameRing;
class TurnPlayback;
class BattleChest;
struct BattleTextSpec;
struct TurnResult;

// What a deploy or zone cast changes in an entity's spawn.
struct DeployedEntityOverrides {
  std::optional<double> maxSeconds;
  std::optional<QPointF> position;
  std::optional<QSizeF> size;
  // False for a spawn whose entry has landed already (a thrown zone past its time-out).
  bool applyEntry = true;
};

// What the hosting page hands the scene.
struct BattleSetup {
  BattleAudio* audio = nullptr;
  std::function<void()> onExit;
  std::function<void()> onRestart;
  BattleOutcome outcome;
  std::shared_ptr<Fighter> p1Fighter;
  std::shared_ptr<Fighter> p2Fighter;
  std::optional<BattleResult> result;
  std::int64_t seed = 0;
  bool isReplay = false;
  bool skipIntro = false;
  // Wall-clock waits (the end-of-log wait, chest reset, treasure steps); the system timers
  // when null.
  WallTimers* wallTimers = nullptr;
};

class BattleGame : public Game, public fx::FxHost {
 public:
  static constexpr double kTurnInterval = 2.8;
  static const QStringList& defaultWorlds();

  BattleGame();
  explicit BattleGame(BattleSetup setup);
  ~BattleGame() override;

  // --- Battle inputs ------------------------------------------------------------------------
  const std::optional<BattleResult>& result() const override { return setup_.result; }
  const BattleOutcome& outcome() const { return setup_.outcome; }
  const std::shared_ptr<Fighter>& p1Fighter() const { return setup_.p1Fighter; }
  const std::shared_ptr<Fighter>& p2Fighter() const { return setup_.p2Fighter; }
  bool isReplay() const { return setup_.isReplay; }
  QString world() const { return world_; }

  // --- HUD values ---------------------------------------------------------------------------
  ui::ValueNotifier<long long> p1HpNotifier{100};
  ui::ValueNotifier<long long> p2HpNotifier{100};
  void showFighterHealth(bool left, long long health) override {
    (left ? p1HpNotifier : p2HpNotifier).setValue(health);
  }
  ui::ValueNotifier<long long> p1EnergyNotifier{0};
  ui::ValueNotifier<long long> p2EnergyNotifier{0};
  ui::ValueNotifier<std::optional<BattleLog>> currentLogNotifier{std::nullopt};
  ui::ValueNotifier<long long> turnsLeftNotifier{99};

  // --- Host services ------------------------------------------------------------------------
  PositionComponent* p1() const override;
  PositionComponent* p2() const override;
  FighterComponent* p1View() const { return p1_.get(); }
  FighterComponent* p2View() const { return p2_.get(); }
  void setFighters(PositionComponent* left, PositionComponent* right);
  fx::FxAudio* audio() const override { return setup_.audio; }
  BattleAudio* battleAudio() const { return setup_.audio; }
  void setAudio(BattleAudio* audio) { setup_.audio = audio; }
  bool sandbox() const override { return false; }

  NotifyingVector& stageOffset() override { return stageOffset_; }
  double stageZoom() const override { return stageZoom_; }
  void setStageZoom(double zoom) override { stageZoom_ = zoom; }
  double timeScale() const override { return Game::timeScale(); }
  void setTimeScale(double scale) override { Game::setTimeScale(scale); }
  double speedMultiplier() const override;
  // Overrides the playback turn (effect previews without a log).
  void setPlaybackTurn(int turn) { playbackTurnOverride_ = turn; }
  void setKnockedOut(bool knockedOut) { knockedOutOverride_ = knockedOut; }
  static double speedMultiplierForTurn(int turn);
  static int playbackTurnFor(const std::vector<BattleLog>& logs, std::size_t index);
  double stageSnapCell() const override;
  double snap(double v) const;

  void shakeCamera(double amount) override;
  void _triggerCameraShake(double amount);
  double shakeAmount() const { return shakeAmount_; }
  QPointF shakeOffset() const { return {shakeOffsetX_, shakeOffsetY_}; }

  void addGameDelayed(double seconds, std::function<void()> callback) override;

  void showHealTick(int amount, Component* component) override;
  void playAbilitySlotSfx(const QString& abilityId, const QString& slot,
                          const QString& fallback = {}, double fallbackVolume = 0.6) override;
  std::shared_ptr<fx::FxLoopHandle> startAbilitySlotLoop(const QString& abilityId,
                                                         const QString& slot) override;
  // Overrides of the cue table (effect previews); the table serves when unset.
  std::function<void(const QString&, const QString&, const QString&, double)> onAbilitySlotSfx;
  std::function<std::shared_ptr<fx::FxLoopHandle>(const QString&, const QString&)>
      onAbilitySlotLoop;
  std::function<void(int, Component*)> onHealTick;

  void pauseGame() override;
  void resumeGame() override;

  // --- Frame loop, camera, layout -----------------------------------------------------------
  static int subStepsFor(double scaled);
  void update(double dt) override;
  std::function<void(double)> onSubStep;
  std::function<void()> onAfterFrame;
  QPointF stageTranslation() const;
  void renderTree(QPainter& painter) override;
  void onGameResize(QSizeF size) override;
  static QPointF computeParallaxOffset(bool sway, double pan, double factor, double time);
  static QPointF _turnedOnFloor(QPointF point, QPointF pivot, double angle);
  // Floor depth of deployed entities (flying ones keep theirs).
  static void applyFloorDepth(const std::vector<DeployedEntityComponent*>& entities, double feetY);
  static int floorDepthPriority(double entityY, double feetY);
  std::optional<double> _fighterFeetY() const;
  fx::FloorSortLayer* floorSortLayerFor(double y) override;
  fx::FloorSortLayer* backFloorSortLayer() const { return backFloorSortLayer_.get(); }
  fx::FloorSortLayer* frontFloorSortLayer() const { return frontFloorSortLayer_.get(); }
  double turnClock() const;
  bool battleStarted() const { return battleStarted_; }
  bool battleEnded() const { return battleEnded_; }
  bool isProcessingTurn() const;
  std::size_t logIndex() const;
  double viewWidth() const { return viewWidth_; }
  double viewHeight() const { return viewHeight_; }
  double panX() const { return panX_; }
  double panTargetX() const { return panTargetX_; }
  const std::vector<PositionComponent*>& backdropLayers() const { return backdropLayers_; }
  BackgroundParticles* backgroundParticles() const;
  WeatherEffect* weatherEffect() const;
  VisualRandom& _rng();
  VisualRandom& sceneRandom() override { return _rng(); }
  QSizeF viewSize() const override { return {viewWidth_, viewHeight_}; }
  std::optional<double> fighterFeetY() const override { return _fighterFeetY(); }

  // --- Deployed entities --------------------------------------------------------------------
  std::vector<DeployedEntityComponent*> deployedEntities;
  using DeployOverrides = DeployedEntityOverrides;
  // The one way an entity enters: turns, kind, place, depth, replacement, drone sound; then the
  // entry's outcome is applied.
  void spawnDeployedEntity(const BattleLog& log, FighterComponent* owner, FighterComponent* target,
                           const ActionPtr& ability, DeployOverrides overrides = {});
  // Adds a made entity to the scene and its list (depth set, nothing else).
  DeployedEntityComponent* addDeployedEntity(std::unique_ptr<DeployedEntityComponent> entity);
  static double floorDepthStagger(int n);
  static DeployedMovementType deployedKindFor(const BattleAction& ability);
  static int deployedTurnsFor(const BattleAction& ability);
  std::vector<PositionComponent*> deployedEntityList() const override;
  int flyingEntityCount() const { return flyingEntityCount_; }
  // The entities that have acted in turn actedTurn; weak, since a removed entity's address may
  // be taken by a new one.
  std::vector<Component::Ref<DeployedEntityComponent>> actedEntities;
  std::optional<std::int64_t> actedTurn;

  // --- Turn playback ------------------------------------------------------------------------
  TurnPlayback& playback() { return *playback_; }
  const BattleAction* _resolveActionByName(FighterComponent* component,
                                           const QString& actionName) const;
  void showNoEnergyText(FighterComponent* component, const QString& actionName,
                        long long missingEnergy);
  // The cast sound of an entry and its volume (none: no sound).
  struct CastSound {
    std::optional<QString> file;
    double volume = 0.5;
  };
  CastSound castSoundFor(const BattleLog& log, FighterComponent* actor) const;
  EffectManager& effectManager();

  // --- Turn result state --------------------------------------------------------------------
  void applyTurnResultState(const BattleLog& log, FighterComponent* actor, FighterComponent* target,
                            bool healBlink = true, bool skipDamageText = false,
                            bool skipImpactVfx = false);
  void showCastEnergyCost(FighterComponent* component, const BattleLog& log, double scale = 0.13);
  void animateToHome(FighterComponent* component, double duration = 0.3,
                     std::function<void()> onComplete = {}, std::optional<Curve> curve = {});
  QPointF getHomePosition(FighterComponent* component) const;
  // The same services for effects, which know fighters as PositionComponent (and FxFighter).
  void applyTurnResultState(const BattleLog& log, PositionComponent* actor,
                            PositionComponent* target, bool healBlink = true,
                            bool skipDamageText = false, bool skipImpactVfx = false) override;
  void showCastEnergyCost(PositionComponent* fighter, const BattleLog& log,
                          double scale = 0.13) override;
  void animateToHome(PositionComponent* fighter, double duration = 0.3,
                     std::function<void()> onComplete = {}) override;
  QPointF getHomePosition(PositionComponent* fighter) const override;
  void _addPressure(bool isP1);
  double pressure(bool isP1) const { return isP1 ? p1Pressure_ : p2Pressure_; }
  void showStatusEffectApplied(FighterComponent* component, const QString& effectName,
                               const BattleAction* ability);
  void _showDamageText(FighterComponent* component, long long amount, bool crit = false,
                       const QString& element = QStringLiteral("physical"),
                       const fx::AbilityPalette* palette = nullptr);
  QColor _reflectGlowFor(FighterComponent* component) const;
  static bool isSpikeReflect(const BattleLog& log);

  // --- Log status and overgrowth ------------------------------------------------------------
  std::vector<std::string> latestStatusIdsOf(FighterComponent* component) const;
  bool isPoisonedByLog(FighterComponent* component) const;
  int turnsActedBy(FighterComponent* component) const;
  bool isPoisonedByLog(PositionComponent* fighter) const override;
  int turnsActedBy(PositionComponent* fighter) const override;
  static const StatusEffect* _findStatusEffect(const QString& name, const BattleAction* ability);
  const OvergrowthTracker& overgrowthTracker() const { return overgrowthTracker_; }
  OvergrowthFlameRing* overgrowthRing() const override;
  OvergrowthVines* overgrowthVines() const override;
  // Test hook: vines without art, so that stages can be followed.
  void setOvergrowthVines(std::unique_ptr<OvergrowthVines> vines);

  // --- Floating text ------------------------------------------------------------------------
  FighterTextStack& textStackFor(FighterComponent* component);
  // Slows the game for seconds of game time; a later slow-down owns the restore.
  void slowDown(double scale, double seconds);
  void showCharacterText(FighterComponent* component, const BattleTextSpec& spec);
  FighterTextStack* textStackOf(PositionComponent* fighter) override;
  void showCharacterText(PositionComponent* fighter, const BattleTextSpec& spec) override;
  void _syncTextStackBounds();

  // --- End of battle and chest --------------------------------------------------------------
  void _markKillingBlowImpacted();
  void _maybeEndBattleAfterKillingBlow();
  void _endBattle();
  void swapEnemyWithChest() override;
  void openChest() override;
  QPointF getChestRatio() const override;
  double getWinnerXRatio() const override;
  PositionComponent* chest() const;
  bool killingBlowImpacted() const { return killingBlowImpacted_; }
  int endBattleCount() const { return endBattleCount_; }
  BattleChest& chestState() { return *chest_; }
  // Called when the victory overlay is shown (or onExit runs, in a replay).
  std::function<void()> onVictoryShown;
  // The wall clock of the battle's own pauses: the host's timers, else the system's.
  WallTimers& wallTimers() const override;

  QCoro::Task<> onLoad() override;
  void onRemove() override;

 private:
  friend class TurnPlayback;
  friend class BattleChest;
  FighterComponent* actorOf(const BattleLog& log) const;
  // The scene's fighter component behind an effect's fighter, or null.
  static FighterComponent* fighterView(PositionComponent* fighter);
  static FighterComponent* fighterView(const PositionComponent* fighter);
  FighterComponent* otherOf(FighterComponent* c) const;
  bool isP1(const FighterComponent* c) const { return c && c == p1_.get(); }
  void setEnergiesFrom(const BattleLog& log);
  void syncHp();
  void showLostTurnRegen(const BattleLog& log, FighterComponent* component);
  QCoro::Task<> playComboIntro(const BattleLog& log, FighterComponent* actor, bool* replaced);
  void showBlockEffect(FighterComponent* component, long long amount, const QString& element);
  QString elementOfAction(const QString& actionName) const;
  void showStatusEffectDamage(FighterComponent* c, const QString& statusName, long long amount);
  void fallBeforeRebirth(FighterComponent* c);
  void noteLogStatuses(const BattleLog& log, FighterComponent* actor, FighterComponent* target);
  void noteOvergrowth(const BattleLog& log, FighterComponent* actor, FighterComponent* target);
  bool flushOvergrowthStage();
  void endOvergrowthRing();
  void showVictoryOverlay();
  QPointF worldToScreenRatio(QPointF point) const;
  FighterComponent* winner() const;
  FighterComponent* loser() const;
  void updateLayout(QSizeF size);
  void updateParallax();
  void syncFloorAnchoredComponents();
  QPointF floorPivot() const;
  QPointF layerParallaxOffset(double factor) const;
  void loadWorldConfig();
  void addLayer(const QString& file, int priority);
  void addCinematicText();
  void applyStrike(const BattleLog& log, const TurnResult& r, FighterComponent* actor,
                   FighterComponent* target, bool skipDamageText, bool skipImpactVfx);
  void applyStatusTick(const BattleLog& log, const TurnResult& r, FighterComponent* actor,
                       FighterComponent* target);

  BattleSetup setup_;
  QString world_;
  Component::Ref<FighterComponent> p1_;
  Component::Ref<FighterComponent> p2_;
  PositionComponent* extP1_ = nullptr;
  PositionComponent* extP2_ = nullptr;
  NotifyingVector stageOffset_;
  double stageZoom_ = 1.0;
  std::optional<int> playbackTurnOverride_;
  bool knockedOutOverride_ = false;
  double shakeAmount_ = 0.0;
  double shakeOffsetX_ = 0.0;
  double shakeOffsetY_ = 0.0;
  VisualRandom shakeRandom_;
  std::unique_ptr<VisualRandom> rng_;

  // Playback
  std::unique_ptr<TurnPlayback> playback_;
  bool battleStarted_ = false;
  bool battleEnded_ = false;
  bool killingBlowImpacted_ = false;
  Completion killingBlowCompleter_;
  std::shared_ptr<Completion> killingBlowWaiter_;
  int slowMoToken_ = 0;
  int flyingEntityCount_ = 0;
  std::set<const BattleLog*> castCostShown_;
  std::unique_ptr<EffectManager> effectManager_;
  std::map<std::string, std::vector<std::string>> latestStatusIds_;
  std::map<std::string, int> turnsActed_;
  std::map<std::string, long long> lastActedTurn_;
  OvergrowthTracker overgrowthTracker_;
  std::optional<std::pair<int, Component::Ref<FighterComponent>>> pendingOvergrowthStage_;
  Component::Ref<OvergrowthFlameRing> overgrowthRing_;
  Component::Ref<OvergrowthVines> overgrowthVines_;
  int endBattleCount_ = 0;

  // World and stage
  int offsetY_ = 0;
  double floorY_ = 0.88;
  std::optional<QString> weather_;
  bool sway_ = false;
  double swayTime_ = 0;
  std::optional<QString> shader_;
  double shaderTime_ = 0;
  std::vector<PositionComponent*> backdropLayers_;
  // The warm-ups sized by the view (layer copies, focus lines, the sniper's and the fireball's
  // buffers): a scene that loads before its first layout (a page ticks it before laying it out)
  // makes them at its first size instead, before its first paint.
  bool viewWarmupsWanted_ = false;
  void warmForView();
  // The battle's log, empty when the battle was set up without one.
  const std::vector<BattleLog>& battleLog() const;
  QSet<QString> imageKeysBefore_;  // the image cache's keys when the world began to load
  // Held for the battle: a trim between the warm-up and the first text row (the last battle's
  // teardown runs one) would otherwise drop the unpacked sheet and the row would unpack it again.
  // The cut-in cards' sheets likewise.
  QImage statIconSheet_;
  std::vector<QImage> cutInCardArt_;
  // Each layer's whole image size and the part of it that holds any pixel (what is drawn).
  std::vector<std::pair<QSizeF, QRectF>> layerBounds_;
  Component::Ref<BackgroundParticles> backgroundParticles_;
  Component::Ref<WeatherEffect> weatherEffect_;
  double panX_ = 0, panTargetX_ = 0;
  double lastPanX_ = -std::numeric_limits<double>::infinity();
  double lastShake_ = -1;
  QPointF snapCorrection_;
  QPointF floorShift_;
  double floorAngle_ = 0;
  QPointF baseCameraPosition_;
  double viewWidth_ = 1024, viewHeight_ = 0;
  QPointF p1BaseHome_, p2BaseHome_, p1Home_, p2Home_;
  double p1Pressure_ = 0, p2Pressure_ = 0;
  std::map<const Component*, Component::Ref<FighterTextStack>> textStacks_;
  Component::Ref<fx::FloorSortLayer> backFloorSortLayer_;
  Component::Ref<fx::FloorSortLayer> frontFloorSortLayer_;
  // The render walk's split of the children, kept across frames.
  std::vector<Component*> walkStage_, walkScreenSpace_;
  std::unique_ptr<fx::FloorSortLayer> pendingBackLayer_;
  std::unique_ptr<fx::FloorSortLayer> pendingFrontLayer_;
  void placeFloorSortLayers();

  std::unique_ptr<BattleChest> chest_;
};

// Shows a row on a fighter's stack when the game is a battle scene; nothing elsewhere.
const FighterTextRowComponent* showFighterText(Game* game, FighterComponent* component,
                                               const BattleTextSpec& spec);

}  // namespace grivvet::game
