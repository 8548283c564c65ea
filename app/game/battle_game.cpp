#include "battle_game.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "canvas/color_filter.h"
#include "engine/filtered_cells.h"
#include "engine/image_cache.h"

#include <QDir>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include "ability_sfx.h"
#include "assets/asset_bundle.h"
#include "battle_chest.h"
#include "battle_preloader.h"
#include "battle_scene_support.h"
#include "canvas/cache_registry.h"
#include "components/backdrop_layer.h"
#include "components/background_particles.h"
#include "components/battle_text_language.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "components/shader_sprite.h"
#include "core/wall_timers.h"
#include "effect_families.h"
#include "engine/timer_component.h"
#include "engine/view_cover.h"
#include "fx/character/combo_fx.h"
#include "fx/character/combo_fx_map.h"
#include "fx/character/cutin_sequence.h"
#include "fx/cinema.h"
#include "fx/earth/earth_fx.h"
#include "fx/fighter_y_sort.h"
#include "fx/fire/fire_aura_glow.h"
#include "fx/fire/fire_texel_toolkit.h"
#include "fx/floor_pin.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/poison/cell_runs.h"
#include "fx/poison/poison_pool_tones.h"
#include "fx/poison/zeroed_cells.h"
#include "fx/whole_image_tint.h"
#include "turn_playback.h"

namespace grivvet::game {

using namespace scene;

namespace {
constexpr double kSubStep = 1.0 / 60.0;
// Battles with both fighters (those that load a world) alive now.
int& liveBattles() {
  static int count = 0;
  return count;
}
// Art of battles torn down while another was alive, for the last one to evict: the other may
// have begun loading after them and now draws with it.
QSet<QString>& evictionsLeft() {
  static QSet<QString> keys;
  return keys;
}
constexpr double kShakeDecayPerSecond = 5.0;
constexpr double kShakeSpread = 10.0;
constexpr double kStageShakeShare = 0.7;
}  // namespace

const QStringList& BattleGame::defaultWorlds() {
  static const QStringList worlds = {"city",      "city_street",    "forest",         "desert",
                                     "dojo",      "tundra",         "foundry",        "sky_temple",
                                     "swamp",     "bamboo_garden",  "crystal_cavern", "ghost_ship",
                                     "graveyard", "mushroom_grove", "volcano"};
  return worlds;
}

namespace {
// The device pixels the far backdrop layer, drawn first, covers opaquely: the host need not
// clear them.
QRect farLayerCoveredArea(const BattleGame& game) {
  const auto& layers = game.backdropLayers();
  auto* far = layers.empty() ? nullptr : dynamic_cast<BackdropLayer*>(layers[0]);
  if (!far || far->isRemoving() || far->isInvisible()) return {};
  // It has to be the first thing drawn: what lay under it would show the last frame.
  for (const auto& c : game.children()) {
    if (c->is<ScreenSpaceFx>() || c->isRemoving() || c->isInvisible()) continue;
    if (c.get() != far) return {};
    break;
  }
  const double dpr = game.devicePixelRatio();
  const double zoom = game.stageZoom();
  const QPointF t = game.stageTranslation();
  QTransform parent;
  if (zoom != 1.0 || !t.isNull())
    parent = QTransform::fromScale(zoom, zoom) * QTransform::fromTranslate(t.x(), t.y());
  parent *= QTransform::fromScale(dpr, dpr);
  const QRect view(0, 0, int(std::lround(game.size().width() * dpr)),
                   int(std::lround(game.size().height() * dpr)));
  return view.isEmpty() ? QRect() : far->coveredArea(parent, view);
}

// The device rows that a nearer backdrop layer writes opaquely over the far one's in the frame
// about to be drawn by `painter` (holding the stage's transform), and the far layer: the rows the
// far layer need not write.
std::pair<BackdropLayer*, QRect> farLayerOverdrawnRows(const BattleGame& game,
                                                       const QPainter& painter) {
  const auto& layers = game.backdropLayers();
  auto* far = layers.empty() ? nullptr : dynamic_cast<BackdropLayer*>(layers[0]);
  const QPaintDevice* device = painter.device();
  // A faded or blended stage draws no layer opaquely.
  if (!far || !device || painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return {far, {}};
  const QTransform parent = painter.deviceTransform();
  const QRect view(0, 0, device->width(), device->height());
  QRect best;
  for (std::size_t i = 1; i < layers.size(); ++i) {
    // Drawn after the far layer: added later, at no lower a priority.
    auto* near = dynamic_cast<BackdropLayer*>(layers[i]);
    if (!near || near->isRemoving() || near->isInvisible() || near->priority() < far->priority())
      continue;
    const QRect rows = near->opaqueRows(parent, view);
    if (rows.height() > best.height()) best = rows;
  }
  return {far, best};
}
}  // namespace

BattleGame::BattleGame()
    : playback_(std::make_unique<TurnPlayback>(*this)),
      pendingBackLayer_(std::make_unique<fx::FloorSortLayer>(-1)),
      pendingFrontLayer_(std::make_unique<fx::FloorSortLayer>(1)),
      chest_(std::make_unique<BattleChest>(*this)) {
  registerEffectFamilies();
  setCoveredView(*this, [this] { return farLayerCoveredArea(*this); });
}

BattleGame::BattleGame(BattleSetup setup)
    : setup_(std::move(setup)),
      playback_(std::make_unique<TurnPlayback>(*this)),
      pendingBackLayer_(std::make_unique<fx::FloorSortLayer>(-1)),
      pendingFrontLayer_(std::make_unique<fx::FloorSortLayer>(1)),
      chest_(std::make_unique<BattleChest>(*this)) {
  registerEffectFamilies();
  setCoveredView(*this, [this] { return farLayerCoveredArea(*this); });
  if (setup_.result) turnsLeftNotifier.setValue(setup_.result->maxTurns);
  if (setup_.p1Fighter && setup_.p2Fighter) ++liveBattles();
}

BattleGame::~BattleGame() {
  const bool loadsAWorld = setup_.p1Fighter && setup_.p2Fighter;
  if (loadsAWorld) --liveBattles();
  for (auto* e : deployedEntities) e->attachTo(nullptr);
  // The world, fighter and effect art this battle decoded goes with it (a later battle decodes
  // what it needs while it loads), so that memory does not grow with every world, species and
  // ability played; what the cache held before, such as the preloaded idle sheets, stays. A bare
  // host never began a load: it has no such line between its art and what was there before.
  auto& cache = ImageCache::shared();
  if (loadsAWorld) {
    // Effect art is only ever a battle's, whoever decoded it; world and fighter art, what this
    // battle's load and the preloads before it (a match intro's, decoded ahead) brought in.
    auto worldOrFighter = [](const QString& key) {
      return key.startsWith(QLatin1String("backgrounds/")) ||
             key.startsWith(QLatin1String("characters/"));
    };
    for (const QString& key : cache.keys())
      if (key.startsWith(QLatin1String("fx/")) ||
          (!imageKeysBefore_.contains(key) && worldOrFighter(key)))
        evictionsLeft().insert(key);
    for (const QString& key : BattlePreloader::takeLoadedKeys())
      if (worldOrFighter(key)) evictionsLeft().insert(key);
  }
  // A battle still alive (a rematch that began loading before this one went) may draw with
  // that art and relies on its preloads and tinted copies: the last battle to go drops it all.
  if (liveBattles() > 0) return;
  for (const QString& key : std::as_const(evictionsLeft())) cache.evict(key);
  evictionsLeft().clear();
  // The preloads that loaded it are to be made again by the next battle.
  BattlePreloader::forgetLoads();
  // Tinted and flashed copies are of this battle's art and text colours: left to their budgets,
  // every battle would add its own until the budgets are full.
  FilteredImageCache::shared().clear();
  dropFilteredCells();
  // Unpacked sheets nobody holds once the scene's components are gone; then the heap pages the
  // battle freed go back to the system instead of staying resident until reused. A battle made
  // since (a rematch in the same turn) trimmed when it began to load: a trim now would drop the
  // sheets its preload unpacked, for its frames to unpack again.
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app,
        [] {
          // A battle made since holds what its load made ready, kept buffers as well as sheets.
          if (liveBattles() > 0) return;
          ImageCache::shared().trim();
          FireAuraGlow::dropFields();
          // The liquid effects' grids and vertex buffers kept for the next pool or glob: the
          // scene's components, gone by now, handed theirs on.
          fx::zeroed_cells::dropSpares();
          fx::CellRuns::dropSpares();
          // The fire and poison tables and kept grids its load warmed: the next battle that
          // shows them warms them again at its load.
          fx::dropPoisonLattices();
          dropFireKernels();
          FireTexelGrid::dropKeptFields();
          FireTexelGrid::dropKeptBuffers();
          // What the caches kept for this battle's frames: the next battle fills them with its
          // own art.
          CacheRegistry::release(CacheRegistry::Scope::battle);
#if defined(M_TRIM_THRESHOLD)
          malloc_trim(0);
#endif
        },
        Qt::QueuedConnection);
}

WallTimers& BattleGame::wallTimers() const {
  return setup_.wallTimers ? *setup_.wallTimers : WallTimers::system();
}

PositionComponent* BattleGame::p1() const {
  if (auto* v = p1_.get()) return v;
  return extP1_;
}

PositionComponent* BattleGame::p2() const {
  if (auto* v = p2_.get()) return v;
  return extP2_;
}

void BattleGame::setFighters(PositionComponent* left, PositionComponent* right) {
  extP1_ = left;
  extP2_ = right;
}

VisualRandom& BattleGame::_rng() {
  if (!rng_) rng_ = std::make_unique<VisualRandom>(std::uint64_t(setup_.seed));
  return *rng_;
}

EffectManager& BattleGame::effectManager() {
  if (!effectManager_) effectManager_ = std::make_unique<EffectManager>(*this);
  return *effectManager_;
}

BackgroundParticles* BattleGame::backgroundParticles() const {
  return backgroundParticles_.get();
}
WeatherEffect* BattleGame::weatherEffect() const {
  return weatherEffect_.get();
}
OvergrowthFlameRing* BattleGame::overgrowthRing() const {
  return overgrowthRing_.get();
}
OvergrowthVines* BattleGame::overgrowthVines() const {
  return overgrowthVines_.get();
}
PositionComponent* BattleGame::chest() const {
  return chest_->chest();
}

std::size_t BattleGame::logIndex() const {
  return playback_->logIndex();
}
double BattleGame::turnClock() const {
  return playback_->turnClock();
}
bool BattleGame::isProcessingTurn() const {
  return playback_->isProcessingTurn();
}

void BattleGame::setOvergrowthVines(std::unique_ptr<OvergrowthVines> vines) {
  overgrowthVines_ = add(std::move(vines));
}

// --- Speed, snapping, shake, delays ----------------------------------------------------------

double BattleGame::speedMultiplierForTurn(int turn) {
  const int turnsLeft = 99 - turn;  // the turn limit, whatever the result says
  if (turnsLeft > 96) return 1.0;
  if (turnsLeft >= 94) return 1.25;
  if (turnsLeft >= 86) return 1.5;
  if (turnsLeft >= 81) return 1.75;
  return 2.0;
}

int BattleGame::playbackTurnFor(const std::vector<BattleLog>& logs, std::size_t index) {
  if (logs.empty() || index < 1) return 1;
  const std::size_t i = std::min(index - 1, logs.size() - 1);
  return int(logs[i].turn);
}

double BattleGame::speedMultiplier() const {
  if (battleEnded_ || knockedOutOverride_) return 1.0;
  if (playbackTurnOverride_) return speedMultiplierForTurn(*playbackTurnOverride_);
  return speedMultiplierForTurn(setup_.result ? playbackTurnFor(setup_.result->logs, logIndex())
                                              : 1);
}

double BattleGame::stageSnapCell() const {
  const double ratio = devicePixelRatio();
  return ratio > 0 ? 1.0 / ratio : 1.0;
}

double BattleGame::snap(double v) const {
  const double cell = stageSnapCell();
  if (!(cell > 0)) return v;
  return std::round(v / cell) * cell;
}

void BattleGame::shakeCamera(double amount) {
  shakeAmount_ = std::max(shakeAmount_, std::clamp(amount, 0.0, 5.0));
}

void BattleGame::_triggerCameraShake(double amount) {
  shakeAmount_ = std::max(shakeAmount_, std::clamp(amount, 0.0, 2.0));
}

void BattleGame::addGameDelayed(double seconds, std::function<void()> callback) {
  addNew<TimerComponent>(std::max(0.0, seconds), std::move(callback));
}

void BattleGame::showHealTick(int amount, Component* component) {
  if (onHealTick) {
    onHealTick(amount, component);
    return;
  }
  if (auto* f = dynamic_cast<FighterComponent*>(component))
    showCharacterText(f, BattleTextLanguage::heal(amount));
}

void BattleGame::playAbilitySlotSfx(const QString& abilityId, const QString& slot,
                                    const QString& fallback, double fallbackVolume) {
  if (onAbilitySlotSfx) {
    onAbilitySlotSfx(abilityId, slot, fallback, fallbackVolume);
    return;
  }
  auto* a = setup_.audio;
  const AbilitySfxEntry* entry = AbilitySfx::of(abilityId);
  const auto file = entry ? entry->file(slot) : std::nullopt;
  if (!file) {
    if (fallback.isEmpty())
      DiagnosticLog::instance().info(
          QStringLiteral("AbilitySfx"),
          QStringLiteral("No sound for %1.%2 (no slot file, no fallback)").arg(abilityId, slot));
    else if (a)
      a->playSfx(fallback, fallbackVolume);
    return;
  }
  if (!a) return;
  const QString loose = QStringLiteral("assets/audio/sfx/") + *file;
  if (AssetBundle::looseExists(loose))
    a->playFileSfx(QDir::current().absoluteFilePath(loose), entry->gain(slot));
  else
    a->playSfxScaled(*file, entry->gain(slot));
}

std::shared_ptr<fx::FxLoopHandle> BattleGame::startAbilitySlotLoop(const QString& abilityId,
                                                                   const QString& slot) {
  if (onAbilitySlotLoop) return onAbilitySlotLoop(abilityId, slot);
  auto* a = setup_.audio;
  const AbilitySfxEntry* entry = AbilitySfx::of(abilityId);
  const auto file = entry ? entry->file(slot) : std::nullopt;
  if (!file) {
    DiagnosticLog::instance().info(QStringLiteral("AbilitySfx"),
                                   QStringLiteral("No loop cue for %1.%2").arg(abilityId, slot));
    return a ? a->silentLoop() : nullptr;
  }
  if (!a) return nullptr;
  const QString loose = QStringLiteral("assets/audio/sfx/") + *file;
  const QString source =
      AssetBundle::looseExists(loose) ? QDir::current().absoluteFilePath(loose) : *file;
  return a->startLoop(source, entry->gain(slot));
}

void BattleGame::pauseGame() {
  logInfo(QStringLiteral("pauseGame() called. Pausing engine."));
  pauseEngine();
}

void BattleGame::resumeGame() {
  logInfo(QStringLiteral("resumeGame() called. Resuming engine."));
  resumeEngine();
}

// --- Frame loop --------------------------------------------------------------------------------

int BattleGame::subStepsFor(double scaled) {
  const auto n = static_cast<long long>(std::llround(scaled / kSubStep));
  return static_cast<int>(std::clamp<long long>(n, 1, 1 << 20));
}

void BattleGame::update(double dt) {
  // The engine has already applied the time scale (hit-stop) to dt.
  const double scaled = dt * speedMultiplier();
  const int n = subStepsFor(scaled);
  const double sub = scaled / n;
  for (int i = 0; i < n; ++i) {
    advanceTree(sub);
    if (onSubStep) onSubStep(sub);
    if (battleStarted_ && !battleEnded_) playback_->advance(sub);
  }

  if (auto feet = _fighterFeetY(); feet && !deployedEntities.empty())
    applyFloorDepth(deployedEntities, *feet);

  if (shakeAmount_ > 0) shakeAmount_ = std::max(0.0, shakeAmount_ - kShakeDecayPerSecond * scaled);
  if (shakeAmount_ > 0) {
    shakeOffsetX_ = (shakeRandom_.nextDouble() - 0.5) * shakeAmount_ * kShakeSpread;
    shakeOffsetY_ = (shakeRandom_.nextDouble() - 0.5) * shakeAmount_ * kShakeSpread;
  } else {
    shakeOffsetX_ = 0;
    shakeOffsetY_ = 0;
  }
  panX_ += (panTargetX_ - panX_) * std::clamp(3 * scaled, 0.0, 1.0);
  if (sway_) swayTime_ += realDt();
  if (shader_) {
    shaderTime_ += realDt();
    for (auto* layer : backdropLayers_)
      if (auto* s = dynamic_cast<ShaderSprite*>(layer)) s->time = shaderTime_;
  }
  updateParallax();
  if (camera().zoom() != 1.0) camera().setZoom(1.0);
  QPointF cam = baseCameraPosition_;
  if (shakeAmount_ > 0) cam += QPointF(snap(shakeOffsetX_), snap(shakeOffsetY_));
  cam += stageJoltOffset(*this);
  camera().setPosition(cam);
  fx::resortYSorted(this);
  if (onAfterFrame) onAfterFrame();
}

std::optional<double> BattleGame::_fighterFeetY() const {
  if (auto* a = p1()) return a->y();
  if (auto* b = p2()) return b->y();
  return std::nullopt;
}

fx::FloorSortLayer* BattleGame::floorSortLayerFor(double y) {
  std::optional<double> line;
  if (auto* a = p1_.get())
    line = a->floorY();
  else if (auto* b = p2_.get())
    line = b->floorY();
  return line && y > *line ? frontFloorSortLayer_.get() : backFloorSortLayer_.get();
}

void BattleGame::placeFloorSortLayers() {
  auto* a = p1_.get();
  auto* b = p2_.get();
  if (!a && !b) return;
  const int lowest = std::min(a ? a->priority() : b->priority(), b ? b->priority() : a->priority());
  const int highest =
      std::max(a ? a->priority() : b->priority(), b ? b->priority() : a->priority());
  if (auto* back = backFloorSortLayer_.get(); back && back->priority() != std::max(lowest - 1, -2))
    back->setPriority(std::max(lowest - 1, -2));
  if (auto* front = frontFloorSortLayer_.get(); front && front->priority() != highest + 1)
    front->setPriority(highest + 1);
}

int BattleGame::floorDepthPriority(double entityY, double feetY) {
  const double a = (entityY - feetY) / 6;
  if (a > 0) return int(std::min(std::ceil(a), 4.0));
  int p = int(std::floor(a));
  if (p == 0) p = -1;
  return std::max(p, -2);
}

void BattleGame::applyFloorDepth(const std::vector<DeployedEntityComponent*>& entities,
                                 double feetY) {
  for (auto* e : entities) {
    if (e->movementType() == DeployedMovementType::flying) continue;
    const int p = floorDepthPriority(e->y(), feetY);
    if (e->priority() != p) e->setPriority(p);
  }
}

QPointF BattleGame::computeParallaxOffset(bool sway, double pan, double factor, double time) {
  return {-pan * factor, sway ? std::sin(0.8 * time) * 10 * factor : 0.0};
}

QPointF BattleGame::layerParallaxOffset(double factor) const {
  return computeParallaxOffset(sway_, panX_, factor, swayTime_);
}

QPointF BattleGame::floorPivot() const {
  const double W = viewWidth_, H = viewHeight_;
  return {W / 2 + floorShift_.x(), H + offsetY_ / 1024.0 * H + floorShift_.y()};
}

QPointF BattleGame::_turnedOnFloor(QPointF point, QPointF pivot, double a) {
  if (a == 0) return point;
  const QPointF d = point - pivot;
  return {pivot.x() + std::cos(a) * d.x() - std::sin(a) * d.y(),
          pivot.y() + std::sin(a) * d.x() + std::cos(a) * d.y()};
}

void BattleGame::updateParallax() {
  if (backdropLayers_.empty()) return;
  if (std::abs(panX_ - lastPanX_) <= 0.01 && !(shakeAmount_ > 0) && !(lastShake_ > 0) && !sway_ &&
      !std::isinf(lastPanX_))
    return;
  lastPanX_ = panX_;
  lastShake_ = shakeAmount_;
  const QPointF f = layerParallaxOffset(0.7);
  snapCorrection_ = QPointF(snap(f.x()) - f.x(), snap(f.y()) - f.y());
  const double W = viewWidth_, H = viewHeight_;
  for (auto* layer : backdropLayers_) {
    const double factor = layer->priority() < -9 ? 0.3 : (layer->priority() < -4 ? 0.7 : 1.0);
    const QPointF v = layerParallaxOffset(factor);
    const double x = snap(v.x() + shakeOffsetX_ * (factor - 0.7));
    const double y = snap(v.y() + shakeOffsetY_ * (factor - 0.7));
    layer->setPosition(QPointF(x + W / 2 - snapCorrection_.x(),
                               H + offsetY_ / 1024.0 * H + y - snapCorrection_.y()));
    layer->setAngle(sway_ ? std::sin(0.6 * swayTime_) * 0.01 * factor : 0.0);
  }
  syncFloorAnchoredComponents();
  placeFloorSortLayers();
  if (auto* vines = overgrowthVines_.get()) vines->syncToFloor();
  fx::setFloorLayer(this, backdropLayers_.size() >= 2 ? backdropLayers_[1] : nullptr);
  fx::syncFloorPins(this);
  syncVineWrapRides(*this);
}

void BattleGame::syncFloorAnchoredComponents() {
  const QPointF f = layerParallaxOffset(0.7);
  const double angle = sway_ ? std::sin(0.6 * swayTime_) * 0.01 * 0.7 : 0.0;
  const QPointF delta = f - floorShift_;
  const double turn = angle - floorAngle_;
  if (!delta.isNull() || turn != 0) {
    const QPointF pivot = floorPivot();
    std::vector<PositionComponent*> anchored;
    if (auto* a = p1_.get()) anchored.push_back(a);
    if (auto* b = p2_.get()) anchored.push_back(b);
    for (auto* e : deployedEntities) anchored.push_back(e);
    if (auto* c = chest_->chest()) anchored.push_back(c);
    if (auto* s = chest_->shadow()) anchored.push_back(s);
    for (auto* c : anchored)
      c->setPosition(_turnedOnFloor(c->position().value(), pivot, turn) + delta);
    floorShift_ = f;
    floorAngle_ = angle;
  }
  if (auto* a = p1_.get()) a->setAngle(angle);
  if (auto* b = p2_.get()) b->setAngle(angle);
}

QPointF BattleGame::stageTranslation() const {
  return {
      snap(stageOffset_.x() + shakeOffsetX_ * kStageShakeShare) + snapCorrection_.x() * stageZoom_,
      snap(stageOffset_.y() + shakeOffsetY_ * kStageShakeShare) + snapCorrection_.y() * stageZoom_};
}

void BattleGame::renderTree(QPainter& painter) {
  const QPointF t = stageTranslation();
  const bool transformed = stageZoom_ != 1.0 || !t.isNull();
  WalkScope walk;
  // One type test a child: with a thousand motes and sparks on the stage, a second pass of
  // casts cost as much as drawing them.
  auto& stage = walkStage_;
  auto& screenSpace = walkScreenSpace_;
  stage.clear();
  screenSpace.clear();
  for (const auto& c : children())
    (c->is<ScreenSpaceFx>() ? screenSpace : stage).push_back(c.get());
  // Letterbox bars, drawn after the stage, cover their rows opaquely from side to side: a
  // whole-view tint drawn before them leaves those rows as they are.
  const QPaintDevice* device = painter.device();
  const QSize frame = device ? QSize(device->width(), device->height()) : QSize();
  int first = 0, last = frame.height();
  std::size_t firstBar = screenSpace.size();
  for (std::size_t i = 0; i < screenSpace.size(); ++i) {
    const QRect rows = fx::letterboxBarCover(*screenSpace[i], painter, frame);
    if (rows.isEmpty()) continue;
    firstBar = std::min(firstBar, i);
    if (rows.top() <= first) first = std::max(first, rows.bottom() + 1);
    if (rows.bottom() + 1 >= last) last = std::min(last, rows.top());
  }
  std::optional<fx::LaterCoverScope> covered;
  if (first > 0 || last < frame.height()) covered.emplace(device, first, last);

  if (transformed) {
    painter.save();
    painter.translate(t);
    painter.scale(stageZoom_, stageZoom_);
  }
  const auto [far, overdrawn] = farLayerOverdrawnRows(*this, painter);
  if (far) far->setOverdrawnRows(overdrawn);
  for (Component* c : stage)
    if (!c->isRemoving() && !c->isInvisible()) c->renderTree(painter);
  if (far) far->setOverdrawnRows(QRect());
  if (transformed) painter.restore();
  for (std::size_t i = 0; i < screenSpace.size(); ++i) {
    if (i == firstBar && covered) covered->end();
    Component* c = screenSpace[i];
    if (!c->isRemoving() && !c->isInvisible()) c->renderTree(painter);
  }
}

void BattleGame::onGameResize(QSizeF size) {
  updateLayout(size);
  warmForView();
  if (!weatherEffect_ && isLoaded()) {
    if (auto type = parseWeatherType(weather_))
      weatherEffect_ = addNew<WeatherEffect>(size / camera().zoom(), *type);
  }
}

void BattleGame::updateLayout(QSizeF size) {
  if (!(size.width() > 0) || !(size.height() > 0)) return;
  camera().setZoom(1.0);
  const double W = size.width(), H = size.height();
  viewWidth_ = W;
  viewHeight_ = H;
  camera().setViewportSize(size);
  _syncTextStackBounds();
  baseCameraPosition_ = QPointF(W / 2, H / 2);
  camera().setViewfinderAnchor(Anchor::center);
  camera().setPosition(baseCameraPosition_);
  std::optional<double> firstHeight;
  for (std::size_t i = 0; i < backdropLayers_.size(); ++i) {
    auto* layer = backdropLayers_[i];
    const auto& [whole, used] = layerBounds_[i];
    const double s = std::max(1.01 * W / whole.width(), 1.01 * H / whole.height());
    layer->setSize(used.size() * s);
    layer->setPosition(QPointF(W / 2, H + offsetY_ / 1024.0 * H));
    if (i == 0) firstHeight = whole.height() * s;
  }
  if (auto* w = weatherEffect_.get()) {
    w->setSize(size);
    w->setPosition(QPointF(0, 0));
  }
  if (auto* bp = backgroundParticles_.get())
    for (std::size_t i = 0; i < backdropLayers_.size(); ++i)
      if (backdropLayers_[i] == bp->parent()) {
        // The area is the whole layer; the drawn part may start inside it.
        const auto& [whole, used] = layerBounds_[i];
        const double s = std::max(1.01 * W / whole.width(), 1.01 * H / whole.height());
        bp->area = whole * s;
        bp->setPosition(-used.topLeft() * s);
      }
  const double g = firstHeight && *firstHeight > 0 ? *firstHeight : 1.01 * H;
  const double floorLine = H - (1 - floorY_) * g;
  p1BaseHome_ = QPointF(0.3 * W, floorLine);
  p2BaseHome_ = QPointF(0.7 * W, floorLine);
  p1Home_ = p1BaseHome_;
  p2Home_ = p2BaseHome_;
  // Pressure already built up moves the new homes too.
  p1Home_.setX(p1BaseHome_.x() - p1Pressure_ * 0.15 * W + p2Pressure_ * 0.15 * W);
  p2Home_.setX(p2BaseHome_.x() - p1Pressure_ * 0.15 * W + p2Pressure_ * 0.15 * W);
  const double fighterSize = 0.244 * g;
  for (auto* f : {p1_.get(), p2_.get()}) {
    if (!f) continue;
    f->updateScale(fighterSize);
    f->setPosition(getHomePosition(f));
  }
  lastPanX_ = -std::numeric_limits<double>::infinity();
}

// --- Text ----------------------------------------------------------------------------------------

FighterTextStack& BattleGame::textStackFor(FighterComponent* component) {
  // Entries whose fighter is gone are dropped, so a new component at the same address never
  // finds an old stack.
  for (auto it = textStacks_.begin(); it != textStacks_.end();) {
    auto* stack = it->second.get();
    if (!stack || !stack->owner())
      it = textStacks_.erase(it);
    else
      ++it;
  }
  auto it = textStacks_.find(component);
  if (it != textStacks_.end()) return *it->second.get();
  auto* stack = addNew<FighterTextStack>(component);
  textStacks_[component] = stack;
  _syncTextStackBounds();
  return *stack;
}

void BattleGame::_syncTextStackBounds() {
  const double w = viewWidth_;
  for (auto& [key, ref] : textStacks_) {
    auto* stack = ref.get();
    if (!stack) continue;
    stack->minTop = 150;
    stack->lane = stack->owner() && stack->owner() == p2_.get() ? std::make_pair(w / 2, w)
                                                                : std::make_pair(0.0, w / 2);
  }
}

void BattleGame::showCharacterText(FighterComponent* component, const BattleTextSpec& spec) {
  if (component) textStackFor(component).show(spec);
}

// --- FxHost services on effect fighters
// ------------------------------------------------------------

FighterComponent* BattleGame::fighterView(PositionComponent* fighter) {
  return dynamic_cast<FighterComponent*>(fighter);
}

FighterComponent* BattleGame::fighterView(const PositionComponent* fighter) {
  return const_cast<FighterComponent*>(dynamic_cast<const FighterComponent*>(fighter));
}

FighterTextStack* BattleGame::textStackOf(PositionComponent* fighter) {
  FighterComponent* f = fighterView(fighter);
  return f ? &textStackFor(f) : nullptr;
}

void BattleGame::showCharacterText(PositionComponent* fighter, const BattleTextSpec& spec) {
  showCharacterText(fighterView(fighter), spec);
}

void BattleGame::applyTurnResultState(const BattleLog& log, PositionComponent* actor,
                                      PositionComponent* target, bool healBlink,
                                      bool skipDamageText, bool skipImpactVfx) {
  applyTurnResultState(log, fighterView(actor), fighterView(target), healBlink, skipDamageText,
                       skipImpactVfx);
}

void BattleGame::showCastEnergyCost(PositionComponent* fighter, const BattleLog& log,
                                    double scale) {
  if (FighterComponent* f = fighterView(fighter)) showCastEnergyCost(f, log, scale);
}

void BattleGame::animateToHome(PositionComponent* fighter, double duration,
                               std::function<void()> onComplete) {
  animateToHome(fighterView(fighter), duration, std::move(onComplete));
}

QPointF BattleGame::getHomePosition(PositionComponent* fighter) const {
  return getHomePosition(fighterView(fighter));
}

bool BattleGame::isPoisonedByLog(PositionComponent* fighter) const {
  return isPoisonedByLog(fighterView(fighter));
}

int BattleGame::turnsActedBy(PositionComponent* fighter) const {
  return turnsActedBy(fighterView(fighter));
}

std::vector<PositionComponent*> BattleGame::deployedEntityList() const {
  return {deployedEntities.begin(), deployedEntities.end()};
}

const FighterTextRowComponent* showFighterText(Game* game, FighterComponent* component,
                                               const BattleTextSpec& spec) {
  auto* scene = dynamic_cast<BattleGame*>(game);
  if (!scene || !component) return nullptr;
  return scene->textStackFor(component).show(spec).component;
}

// --- What turn playback asks of the scene -------------------------------------------------------

FighterComponent* BattleGame::actorOf(const BattleLog& log) const {
  auto* a = p1_.get();
  return a && a->fighter && a->fighter->id == log.fighterId ? a : p2_.get();
}

FighterComponent* BattleGame::otherOf(FighterComponent* c) const {
  return c == p1_.get() ? p2_.get() : p1_.get();
}

void BattleGame::setEnergiesFrom(const BattleLog& log) {
  const bool actorIsP1 = actorOf(log) == p1_.get();
  p1EnergyNotifier.setValue(actorIsP1 ? log.attackerRemainingEnergy : log.defenderRemainingEnergy);
  p2EnergyNotifier.setValue(actorIsP1 ? log.defenderRemainingEnergy : log.attackerRemainingEnergy);
}

void BattleGame::syncHp() {
  if (setup_.p1Fighter) p1HpNotifier.setValue(setup_.p1Fighter->currentHealth);
  if (setup_.p2Fighter) p2HpNotifier.setValue(setup_.p2Fighter->currentHealth);
}

void BattleGame::showLostTurnRegen(const BattleLog& log, FighterComponent* component) {
  if (log.energyGain <= 0) return;
  showCharacterText(component, BattleTextLanguage::energy(log.energyGain));
  setEnergiesFrom(log);
}

void BattleGame::showNoEnergyText(FighterComponent* component, const QString& actionName,
                                  long long missingEnergy) {
  showCharacterText(component, BattleTextLanguage::noAether());
  showCharacterText(component, BattleTextLanguage::word(actionName));
  showCharacterText(component, BattleTextLanguage::needEnergy(missingEnergy));
}

const BattleAction* BattleGame::_resolveActionByName(FighterComponent* component,
                                                     const QString& actionName) const {
  const std::string name = actionName.toStdString();
  if (component && component->fighter) {
    for (const auto& slot : component->fighter->slots) {
      if (!slot.action) continue;
      if (slot.action->name == name) return slot.action.get();
      if (const auto* combo = slot.action->asCombined()) {
        for (const auto& part : combo->components)
          if (part->name == name) return part.get();
        if (auto fused = FusionRule::tryFuse(*combo); fused && fused->name == name) {
          // The fused strike is built on demand; the catalogue keeps an equal record.
          if (auto known = BattleAction::findByName(fused->name)) return known.get();
        }
      }
    }
  }
  for (const auto& a : BattleAction::allActionsList())
    if (a->name == name) return a.get();
  return nullptr;
}

BattleGame::CastSound BattleGame::castSoundFor(const BattleLog& log,
                                               FighterComponent* actor) const {
  const QString lower = q(log.actionName).toLower();
  bool entity = false;
  for (const char* mark : {"wasp", "drone", "urn", "trap", "sentry", "sigil"})
    entity = entity || lower.contains(QLatin1String(mark));
  entity =
      entity || (lower.contains(QLatin1String("bit")) && !lower.contains(QLatin1String("bite")));
  CastSound out;
  out.volume = entity ? 0.25 : 0.5;
  switch (log.actionType) {
    case ActionType::attack: {
      if (entity) {
        out.file = QStringLiteral("cast_entity.mp3");
        break;
      }
      const BattleAction* a = _resolveActionByName(actor, q(log.actionName));
      if (!a) break;
      switch (a->visual) {
        case ActionVisual::melee:
          out.file = QStringLiteral("cast_melee.mp3");
          break;
        case ActionVisual::projectile:
          out.file = QStringLiteral("cast_projectile.mp3");
          break;
        case ActionVisual::area:
          out.file = QStringLiteral("cast_area.mp3");
          break;
        case ActionVisual::cast:
          out.file = QStringLiteral("cast_buff.mp3");
          break;
      }
      break;
    }
    case ActionType::buff:
      if (log.damageDealt < 1) out.file = QStringLiteral("cast_buff.mp3");
      break;
    case ActionType::deploy:
      out.file = QStringLiteral("cast_deploy.mp3");
      break;
    case ActionType::zone:
      out.file = QStringLiteral("cast_zone.mp3");
      break;
    case ActionType::heal:
      out.file = QStringLiteral("cast_heal.mp3");
      break;
  }
  return out;
}

DeployedEntityComponent* BattleGame::addDeployedEntity(
    std::unique_ptr<DeployedEntityComponent> entity) {
  if (entity->movementType() == DeployedMovementType::flying)
    entity->setPriority(8);
  else
    entity->setPriority(floorDepthPriority(entity->y(), _fighterFeetY().value_or(entity->y())));
  auto* e = add(std::move(entity));
  deployedEntities.push_back(e);
  e->attachTo(&deployedEntities);
  return e;
}

double BattleGame::floorDepthStagger(int n) {
  return (n % 2 == 0 ? 1.0 : -1.0) * 6 * (n / 2 + 1);
}

DeployedMovementType BattleGame::deployedKindFor(const BattleAction& ability) {
  const QString id = q(ability.id).toLower();
  const QString name = q(ability.name).toLower();
  const auto any = [](const QString& s, std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (s.contains(QLatin1String(w))) return true;
    return false;
  };
  if (any(id, {"drone", "emitter", "wasp"}) ||
      (name.contains(QLatin1String("bit")) && !name.contains(QLatin1String("bite"))) ||
      any(name, {"wasp", "drone"}) || ability.visualKey == std::optional<std::string>("flying"))
    return DeployedMovementType::flying;
  if (any(id, {"urn", "sentry", "totem", "omen"}) || any(name, {"urn", "sentry"}))
    return DeployedMovementType::sentry;
  return DeployedMovementType::melee;
}

int BattleGame::deployedTurnsFor(const BattleAction& ability) {
  if (!ability.targetEffects.empty() && ability.targetEffects.front())
    return int(ability.targetEffects.front()->duration());
  if (!ability.selfEffects.empty() && ability.selfEffects.front())
    return int(ability.selfEffects.front()->duration());
  return 3;
}

namespace {
bool isTargetSideEntity(const std::string& id) {
  return DeployedEntityComponent::isTargetZone(id);
}
bool isOwnImpactAbility(const std::string& id) {
  for (const char* own :
       {"bite", "sharkmaw", "durian", "oil_bond", "missile_bit", "magnet", "hyper_beam"})
    if (id == own) return true;
  return false;
}
}  // namespace

void BattleGame::spawnDeployedEntity(const BattleLog& log, FighterComponent* owner,
                                     FighterComponent* target, const ActionPtr& ability,
                                     DeployOverrides overrides) {
  if (!ability || !owner) return;
  const std::string& id = ability->id;
  const int turns = deployedTurnsFor(*ability);
  const DeployedMovementType kind = deployedKindFor(*ability);
  const bool vineTrap = q(id).toLower() == QLatin1String("vine_trap");
  const bool ownerIsP1 = owner == p1_.get();
  int sameKind = 0;
  for (auto* e : deployedEntities)
    if (e->movementType() == kind && e->ownerIsP1() == ownerIsP1) ++sameKind;
  const double side = ownerIsP1 ? 1 : -1;
  const QPointF home = owner->position();
  const bool targetSide = isTargetSideEntity(id);

  QPointF position;
  if (overrides.position) {
    position = *overrides.position;
  } else if ((vineTrap || targetSide) && target) {
    position = target->position();
    if (targetSide && !DeployedEntityComponent::isFloorLying(id))
      position.rx() += side * 0.55 * target->width();
  } else {
    const double g = sameKind;
    switch (kind) {
      case DeployedMovementType::melee:
        position = {home.x() + side * (50 * g + 120), home.y() + floorDepthStagger(sameKind)};
        break;
      case DeployedMovementType::sentry:
        position = {home.x() - side * (50 * g + 80), home.y() + floorDepthStagger(sameKind)};
        break;
      case DeployedMovementType::flying:
        position = {home.x() + side * (50 * g + 100), home.y() - (sameKind % 3) * 50.0};
        break;
    }
  }

  VisualRandom& rng = _rng();
  QPointF visualOffset;
  if (kind == DeployedMovementType::flying) {
    const double ox = rng.nextDouble() * 60 - 30;
    const double oy = rng.nextDouble() * 40 - 20;
    visualOffset = {ox, oy};
  }
  const double idlePhase = rng.nextDouble() * 1.5;

  std::optional<QSizeF> size = overrides.size;
  if (!size && vineTrap && target) size = QSizeF(1.15 * target->width(), 1.15 * target->width());

  auto entity = std::make_unique<DeployedEntityComponent>(
      DeployedEntitySpec{.action = ability,
                         .isVineTrap = vineTrap,
                         .ownerIsP1 = ownerIsP1,
                         .overrideMaxSeconds = overrides.maxSeconds,
                         .turnsLeft = turns,
                         .idlePhase = idlePhase,
                         .ownerWidth = owner->width(),
                         .movementType = kind,
                         .sizeOverride = size,
                         .position = position,
                         .visualOffset = visualOffset});

  if (targetSide)
    for (auto* e : std::vector<DeployedEntityComponent*>(deployedEntities))
      if (e->ability() && e->ability()->id == id && e->ownerIsP1() == ownerIsP1) {
        // A replaced entity may not have mounted yet: it leaves the list here, not on removal.
        std::erase(deployedEntities, e);
        e->attachTo(nullptr);
        e->removeFromParent();
      }

  addDeployedEntity(std::move(entity));

  if (targetSide && !vineTrap && !overrides.position && !isOwnImpactAbility(id) && target)
    spawnFloorBurst(*this, q(fx::ability::elementFor(*ability)),
                    {.abilityId = q(id), .host = target});

  // The trap's own visual stays empty: the bed under the target and the spring are its look.
  if (vineTrap && target) {
    const double seconds = turns * 2.5;
    VineFootBed* bed = spawnVineFootBed(*this, target, seconds);
    spawnNatureTrapSpring(*this, *ability, target, owner, seconds - 0.5);
    if (bed) fx::pinPiecesToFloor(this, {bed->back(), bed->front()}, target->floorPoint());
  }

  if (kind == DeployedMovementType::flying) {
    const int before = flyingEntityCount_;
    flyingEntityCount_ = std::clamp(flyingEntityCount_ + 1, 0, 99);
    if (before == 0 && setup_.audio) setup_.audio->playDroneLoop();
  }
  DiagnosticLog::instance().info(
      QStringLiteral("BattleGame"),
      QStringLiteral("Spawned Deployed Entity: %1 (type: %2) at (%3, %4)")
          .arg(q(ability->name), deployedMovementTypeName(kind))
          .arg(position.x())
          .arg(position.y()));
  if (overrides.applyEntry) applyTurnResultState(log, owner, target);
}

QCoro::Task<> BattleGame::playComboIntro(const BattleLog& log, FighterComponent* actor,
                                         bool* replaced) {
  *replaced = false;
  const QString fxId = q(log.comboFxId.value_or(""));
  if (actor && actor->fighter && cutInPlaysFor(*actor->fighter, log)) {
    logInfo(QStringLiteral("[CUTIN] combination %1: cut-in replaces the %2 intro")
                .arg(q(log.comboId.value_or("")), fxId));
    *replaced = true;
    co_return;
  }
  const ComboIntro* intro = findComboFxTemplate(fxId);
  if (!intro || !actor) {
    logInfo(QStringLiteral("No combo FX template for %1 — skipping intro").arg(fxId));
    co_return;
  }
  if (auto* a = setup_.audio) a->playSfx(QStringLiteral("cast_buff.mp3"), 0.5);
  try {
    ComboContext context{
        *this,   actor,        actor->position().value(), actor->width(), actor->priority(),
        nullptr, &wallTimers()};
    QCoro::Task<> running = (*intro)(context);
    co_await running;
  } catch (const std::exception& e) {
    logError(QStringLiteral("Combo intro FX %1 failed: %2").arg(fxId, e.what()), e.what());
  }
}

}  // namespace grivvet::game
