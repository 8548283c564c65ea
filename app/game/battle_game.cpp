#include "battle_game.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "canvas/color_filter.h"
#include "engine/filtered_cells.h"
#include "engine/image_cache.h"

#include <QDir>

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
#include "canvas/whole_image_tint.h"
#include "components/backdrop_layer.h"
#include "components/background_particles.h"
#include "components/battle_text_language.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "core/wall_timers.h"
#include "effect_families.h"
#include "engine/timer_component.h"
#include "engine/view_cover.h"
#include "fx/character/combo_fx.h"
#include "fx/character/combo_fx_map.h"
#include "fx/character/cutin_sequence.h"
#include "fx/cinema.h"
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
#include "turn_playback.h"

namespace grivvet::game {

using namespace scene;

namespace {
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
          // Last: the art the caches and slots just let go is then held by no one.
          ImageCache::shared().trim();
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

}  // namespace grivvet::game
