#include "battle_game.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "ability_sfx.h"
#include "assets/asset_bundle.h"
#include "battle_preloader.h"
#include "components/backdrop_layer.h"
#include "components/background_particles.h"
#include "components/battle_text_language.h"
#include "components/effect_manager.h"
#include "components/ellipse_shadow.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "components/shader_sprite.h"
#include "core/curves.h"
#include "core/wall_timers.h"
#include "engine/effect.h"
#include "engine/image_cache.h"
#include "engine/overlays.h"
#include "engine/sprite_component.h"
#include "engine/timer_component.h"
#include "fx/fighter_y_sort.h"
#include "fx/floor_pin.h"
#include "fx/fx_sheet_registry.h"
#include "fx/timeline/fx_timeline_store.h"
#include "log/diagnostic_log.h"
#include "scene_neighbours.h"
#include "simulation/status_effect.h"

namespace grivvet::game {

namespace {
constexpr double kSubStep = 1.0 / 60.0;
constexpr double kShakeDecayPerSecond = 5.0;
constexpr double kShakeSpread = 10.0;
constexpr double kStageShakeShare = 0.7;
const QString kTag = QStringLiteral("BattleGame");
const Curve kEaseIn = Curve::cubic(0.42, 0, 1, 1);
const Curve kEaseOut = Curve::cubic(0, 0, 0.58, 1);
const Curve kEaseInOut = Curve::cubic(0.42, 0, 0.58, 1);
const Curve kEaseInCubic = Curve::cubic(0.55, 0.055, 0.675, 0.19);

void logInfo(const QString& message) {
  DiagnosticLog::instance().info(kTag, message);
}
void logError(const QString& message, const QString& error = {}) {
  DiagnosticLog::instance().error(kTag, message, error);
}

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

long long maxHpOf(const Fighter& f) {
  return f.totalStats().health;
}

// A world name from a loose file must stay a plain folder name.
// The smallest rectangle holding every pixel that is not fully transparent.
QRectF opaqueBounds(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  int top = image.height(), bottom = -1, left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(row[x]) != 0) {
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  }
  if (bottom < 0) return {};
  return QRectF(left, top, right - left + 1, bottom - top + 1);
}

bool isPlainName(const QString& name) {
  return !name.isEmpty() && AssetBundle::isSafeKey(name) && !name.contains(QLatin1Char('/')) &&
         !name.contains(QLatin1Char('\\'));
}

// A coin or gem thrown out of the chest; lands on its own floor line and stays.
class BallisticTreasure : public SpriteComponent {
 public:
  BallisticTreasure(const QImage& image, QPointF position, QPointF velocity, double floorY,
                    std::function<void(BallisticTreasure&)> onPeak,
                    std::function<void(BallisticTreasure&)> onLand)
      : SpriteComponent(Sprite(image), position, QSizeF(16, 16), Anchor::center),
        velocity_(velocity),
        floorY_(floorY),
        onPeak_(std::move(onPeak)),
        onLand_(std::move(onLand)) {
    setPriority(11);
  }
  void update(double dt) override {
    if (landed_) return;
    velocity_.setY(velocity_.y() + 2600 * dt);
    setPosition(QPointF(x() + velocity_.x() * dt, y() + velocity_.y() * dt));
    if (!peaked_ && velocity_.y() >= 0) {
      peaked_ = true;
      onPeak_(*this);
    }
    if (peaked_ && y() >= floorY_) {
      setPosition(QPointF(x(), floorY_));
      landed_ = true;
      onLand_(*this);
    }
  }

 private:
  QPointF velocity_;
  double floorY_;
  std::function<void(BallisticTreasure&)> onPeak_;
  std::function<void(BallisticTreasure&)> onLand_;
  bool peaked_ = false;
  bool landed_ = false;
};
}  // namespace

const QStringList& BattleGame::defaultWorlds() {
  static const QStringList worlds = {"city",      "city_street",    "forest",         "desert",
                                     "dojo",      "tundra",         "foundry",        "sky_temple",
                                     "swamp",     "bamboo_garden",  "crystal_cavern", "ghost_ship",
                                     "graveyard", "mushroom_grove", "volcano"};
  return worlds;
}

BattleGame::BattleGame()
    : pendingBackLayer_(std::make_unique<fx::FloorSortLayer>(-1)),
      pendingFrontLayer_(std::make_unique<fx::FloorSortLayer>(1)) {}

BattleGame::BattleGame(BattleSetup setup)
    : setup_(std::move(setup)),
      pendingBackLayer_(std::make_unique<fx::FloorSortLayer>(-1)),
      pendingFrontLayer_(std::make_unique<fx::FloorSortLayer>(1)) {
  if (setup_.result) turnsLeftNotifier.setValue(setup_.result->maxTurns);
}

BattleGame::~BattleGame() {
  for (auto* e : deployedEntities) e->attachTo(nullptr);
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
  return chest_.get();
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
  return speedMultiplierForTurn(setup_.result ? playbackTurnFor(setup_.result->logs, logIndex_)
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

Completion::Awaiter BattleGame::gameDelay(double seconds) {
  auto done = std::make_shared<Completion>();
  addNew<TimerComponent>(std::max(0.0, seconds), [done] { done->complete(); });
  return done->wait();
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

void BattleGame::startTurn() {
  turnTask_ = _processNextTurn();
}

void BattleGame::update(double dt) {
  // The engine has already applied the time scale (hit-stop) to dt.
  const double scaled = dt * speedMultiplier();
  const int n = subStepsFor(scaled);
  const double sub = scaled / n;
  for (int i = 0; i < n; ++i) {
    advanceTree(sub);
    if (onSubStep) onSubStep(sub);
    if (battleStarted_ && !battleEnded_) {
      turnClock_ += sub;
      if (turnClock_ >= kTurnInterval && !isProcessingTurn_) {
        turnClock_ -= kTurnInterval;
        startTurn();
      }
    }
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
    if (auto* c = chest_.get()) anchored.push_back(c);
    if (auto* s = chestShadow_.get()) anchored.push_back(s);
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
  if (transformed) {
    painter.save();
    painter.translate(t);
    painter.scale(stageZoom_, stageZoom_);
  }
  for (const auto& c : children())
    if (!c->is<ScreenSpaceFx>() && !c->isRemoving() && !c->isInvisible()) c->renderTree(painter);
  if (transformed) painter.restore();
  for (const auto& c : children())
    if (c->is<ScreenSpaceFx>() && !c->isRemoving() && !c->isInvisible()) c->renderTree(painter);
}

void BattleGame::onGameResize(QSizeF size) {
  updateLayout(size);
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

// --- Loading -----------------------------------------------------------------------------------

void BattleGame::loadWorldConfig() {
  const QString key = QStringLiteral("assets/images/backgrounds/%1/config.json").arg(world_);
  nlohmann::ordered_json config = nlohmann::ordered_json::object();
  bool fromDisk = false;
  if (auto text = AssetBundle::looseReadText(key)) {
    auto json = nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    if (!json.is_discarded() && json.is_object()) {
      config = json;
      fromDisk = true;
      logInfo(QStringLiteral("Loaded dev config from disk: %1").arg(key));
    }
  }
  if (!fromDisk) {
    AssetBundle::shared().evict(key);
    auto text = AssetBundle::shared().loadText(key);
    auto json = text ? nlohmann::ordered_json::parse(text->toStdString(), nullptr, false)
                     : nlohmann::ordered_json();
    if (text && !json.is_discarded() && json.is_object())
      config = json;
    else if (text)
      logError(QStringLiteral("Failed to load config for %1: not a JSON object").arg(world_));
  }
  // Values of another type than the format gives keep their defaults.
  if (config.contains("offset_y") && config["offset_y"].is_number())
    offsetY_ = int(config["offset_y"].get<double>());
  if (config.contains("floor_y") && config["floor_y"].is_number())
    floorY_ = config["floor_y"].get<double>();
  if (config.contains("weather") && config["weather"].is_string())
    weather_ = q(config["weather"].get<std::string>());
  if (config.contains("sway") && config["sway"].is_boolean()) sway_ = config["sway"].get<bool>();
  if (config.contains("shader") && config["shader"].is_string()) {
    const QString name = q(config["shader"].get<std::string>());
    const QString path = QStringLiteral("assets/shaders/%1.frag").arg(name);
    if (isPlainName(name) && AssetBundle::shared().contains(path)) {
      shader_ = name;
      logInfo(QStringLiteral("Loaded shader: %1").arg(name));
    } else {
      logError(QStringLiteral("Failed to load shader %1: not found").arg(name));
    }
  }
  logInfo(QStringLiteral("Background offset for %1: %2, floor_y: %3, weather: %4, sway: %5")
              .arg(world_)
              .arg(offsetY_)
              .arg(floorY_)
              .arg(weather_.value_or(QStringLiteral("null")))
              .arg(sway_ ? "true" : "false"));
}

void BattleGame::addLayer(const QString& file, int priority) {
  const QString key = QStringLiteral("backgrounds/%1/%2").arg(world_, file);
  const QImage image = ImageCache::shared().loadNow(key);
  if (image.isNull()) {
    logError(QStringLiteral("Background layer unavailable, skipping: %1").arg(key));
    return;
  }
  // Fully transparent borders are left out of the draw: the layer still stands on its whole
  // image's bottom centre.
  const QRectF whole(QPointF(0, 0), QSizeF(image.size()));
  QRectF used = shader_ ? whole : opaqueBounds(image);
  if (used.isEmpty()) used = whole;
  std::unique_ptr<SpriteComponent> layer;
  if (shader_)
    layer = std::make_unique<ShaderSprite>(priority, *shader_, Sprite(image));
  else
    layer = std::make_unique<BackdropLayer>(Sprite(image, used), QPointF(), used.size(),
                                            Anchor{(whole.width() / 2 - used.x()) / used.width(),
                                                   (whole.height() - used.y()) / used.height()});
  layerBounds_.emplace_back(whole.size(), used);
  layer->setPriority(priority);
  layer->paint().nearest = true;
  backdropLayers_.push_back(add(std::move(layer)));
  logInfo(QStringLiteral("Loaded background layer: %1 (%2x%3)")
              .arg(file)
              .arg(image.width())
              .arg(image.height()));
}

QCoro::Task<> BattleGame::onLoad() {
  // The page that owns the scene may destroy it while the load waits.
  Component::Ref<BattleGame> self(this);
  effectManager();
  // Without fighters the scene is a bare host for effects (previews, tests): no world.
  if (!setup_.p1Fighter || !setup_.p2Fighter) co_return;
  // Effect art and timelines, read again for every battle; the preload below waits for them.
  fx::probeFireHitSheet(ImageCache::shared());
  fx::FxTimelineStore::load();
  QStringList worlds = defaultWorlds();
  const QString listKey = QStringLiteral("assets/images/backgrounds/config.json");
  if (AssetBundle::looseExists(listKey)) {
    auto text = AssetBundle::looseReadText(listKey);
    auto json = text ? nlohmann::ordered_json::parse(text->toStdString(), nullptr, false)
                     : nlohmann::ordered_json();
    QStringList read;
    bool valid = json.is_object() && json.contains("worlds") && json["worlds"].is_array();
    if (valid)
      for (const auto& w : json["worlds"]) {
        if (!w.is_string() || !isPlainName(q(w.get<std::string>()))) {
          valid = false;
          break;
        }
        read << q(w.get<std::string>());
      }
    if (valid && !read.isEmpty()) {
      worlds = read;
      logInfo(QStringLiteral("Loaded world list from config: %1").arg(worlds.join(", ")));
    } else {
      logError(QStringLiteral("Error loading world config: no usable \"worlds\" list"));
    }
  }
  VisualRandom pick(std::uint64_t(setup_.seed));
  world_ = worlds[pick.nextInt(int(worlds.size()))];

  if (!setup_.isReplay && setup_.audio) {
    setup_.audio->playBgm(QStringLiteral("battle_%1.mp3").arg(world_));
    setup_.audio->playAmbient(QStringLiteral("%1.mp3").arg(world_));
  }
  loadWorldConfig();
  if (auto type = parseWeatherType(weather_); type && !weatherEffect_ && size().width() > 0) {
    weatherEffect_ = addNew<WeatherEffect>(size() / camera().zoom(), *type);
    logInfo(QStringLiteral("Created weather effect: %1").arg(*weather_));
  }
  baseCameraPosition_ = camera().position();

  backdropLayers_.clear();
  layerBounds_.clear();
  addLayer(QStringLiteral("bg_far.png"), -20);
  if (!backdropLayers_.empty())
    logInfo(QStringLiteral("World size set from bg_far: %1x%2")
                .arg(layerBounds_[0].first.width())
                .arg(layerBounds_[0].first.height()));
  addLayer(QStringLiteral("bg_near.png"), -5);
  addLayer(QStringLiteral("fg.png"), 10);

  try {
    auto particles = std::make_unique<BackgroundParticles>(world_);
    // Loaded here, before it is placed; placing it does not load it again.
    co_await particles->onLoad();
    if (!self || isRemoved()) co_return;
    const std::size_t index = particles->layer == QLatin1String("bg_near") ? 1
                              : particles->layer == QLatin1String("fg")    ? 2
                                                                           : 0;
    if (index < backdropLayers_.size()) {
      const QString layerName = particles->layer;
      backgroundParticles_ = backdropLayers_[index]->add(std::move(particles));
      logInfo(QStringLiteral("Added background particles for %1 on %2").arg(world_, layerName));
    }
  } catch (const std::exception& e) {
    logError(QStringLiteral("Error loading background particles: %1").arg(e.what()));
  }

  if (setup_.p1Fighter && setup_.p2Fighter) {
    auto make = [&](const std::shared_ptr<Fighter>& f, bool vlipped) {
      const auto species = nameOf(f->species);
      return std::make_unique<FighterComponent>(
          f, QPointF(0, 0),
          QStringLiteral("characters/%1/sprite.png")
              .arg(QString::fromUtf8(species.data(), int(species.size()))),
          vlipped);
    };
    p1_ = add(make(setup_.p1Fighter, false));
    p2_ = add(make(setup_.p2Fighter, true));
    // The glow masks of every frame, as soon as each view has its art.
    for (FighterComponent* f : {p1_.get(), p2_.get()})
      if (f && f->isLoaded()) warmFighterGlowMasks(*f);
    setup_.p1Fighter->currentHealth = maxHpOf(*setup_.p1Fighter);
    setup_.p2Fighter->currentHealth = maxHpOf(*setup_.p2Fighter);
    p1HpNotifier.setValue(setup_.p1Fighter->currentHealth);
    p2HpNotifier.setValue(setup_.p2Fighter->currentHealth);
    p1EnergyNotifier.setValue(setup_.p1Fighter->currentEnergy);
    p2EnergyNotifier.setValue(setup_.p2Fighter->currentEnergy);
  }

  auto& cache = ImageCache::shared();
  const char* chestFiles[] = {"ui/chest_closed.png", "ui/chest_open.png", "ui/coin.png",
                              "ui/gem_red.png",      "ui/gem_blue.png",   "ui/gem_green.png"};
  QImage* chestSlots[] = {&chestClosed_, &chestOpen_, &coin_, &gems_[0], &gems_[1], &gems_[2]};
  for (int i = 0; i < 6; ++i) {
    QImage img = cache.loadNow(QString::fromLatin1(chestFiles[i]));
    if (img.isNull()) {
      logError(QStringLiteral("Error loading chest sprites: %1 unavailable").arg(chestFiles[i]));
      break;
    }
    *chestSlots[i] = img;
  }

  updateLayout(size());
  if (pendingBackLayer_) backFloorSortLayer_ = add(std::move(pendingBackLayer_));
  if (pendingFrontLayer_) frontFloorSortLayer_ = add(std::move(pendingFrontLayer_));
  if (setup_.audio) {
    QStringList sounds = {"cast_melee.mp3", "cast_buff.mp3", "hit_light.mp3", "hit_heavy.mp3"};
    setup_.audio->preloadSfx(sounds);
  }
  try {
    std::vector<ShaderSprite*> shaderLayers;
    for (auto* layer : backdropLayers_)
      if (auto* s = dynamic_cast<ShaderSprite*>(layer)) shaderLayers.push_back(s);
    BattleAudio* audio = setup_.audio;
    co_await BattlePreloader::preloadBattle(
        [audio](const QStringList& names) {
          if (audio) audio->preloadSfx(names);
        },
        p1_.get(), p2_.get(), std::move(shaderLayers));
  } catch (const std::exception& e) {
    if (self)
      logError(QStringLiteral("Battle preload failed: %1").arg(QString::fromUtf8(e.what())));
  }
  if (!self || isRemoved()) co_return;
  addCinematicText();
  co_return;
}

void BattleGame::onRemove() {
  if (setup_.audio) {
    setup_.audio->stopAmbient();
    setup_.audio->stopDroneLoop();
  }
}

void BattleGame::addCinematicText() {
  if (setup_.skipIntro) {
    battleStarted_ = true;
    return;
  }
  static const char* firsts[] = {"READY", "STEADY", "PREPARE", "GRIVVETS", "WARRIORS"};
  static const char* seconds[] = {"FIGHT",  "GO",     "BRAWL",  "CLASH",   "STRIKE",
                                  "RUMBLE", "ATTACK", "ENGAGE", "SHOWTIME"};
  VisualRandom r;
  const QString first = QString::fromLatin1(firsts[r.nextInt(5)]);
  const QString second = QString::fromLatin1(seconds[r.nextInt(9)]);
  if (auto* a = setup_.audio)
    a->playSfx(QStringLiteral("announcer_first_%1.mp3").arg(first.toLower()), 0.8);
  const QSizeF view = camera().viewportSize().isEmpty() ? size() : camera().viewportSize();
  auto* text = addNew<BitmapTextComponent>(first + QStringLiteral("?"), 0.6, Anchor::center,
                                           QPointF(view.width() / 2, view.height() / 2), 20);
  text->add(SequenceEffect::of(ScaleEffect::to({0.7, 0.7}, EffectTiming::curved(0.5, kEaseOut)),
                               ScaleEffect::to({0.6, 0.6}, EffectTiming::curved(0.5, kEaseInOut))));
  Component::Ref<BitmapTextComponent> ref(text);
  text->addNew<TimerComponent>(1.5, [this, ref, second] {
    auto* t = ref.get();
    if (!t) return;
    t->setText(second + QStringLiteral("!"));
    t->setScaleFactor(0.8);
    t->setScale(1.0);
    if (auto* a = setup_.audio)
      a->playSfx(QStringLiteral("announcer_second_%1.mp3").arg(second.toLower()), 0.8);
    t->add(SequenceEffect::of(
        ScaleEffect::to({1.0, 1.0}, EffectTiming::curved(0.2, kEaseOut)),
        ScaleEffect::to({0.8, 0.8}, EffectTiming::curved(0.2, Curves::bounceOut))));
    t->add(std::make_unique<RemoveEffect>(1.0));
    _triggerCameraShake(0.5);
    addGameDelayed(1.0, [this] { battleStarted_ = true; });
  });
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

const FighterTextRowComponent* showFighterText(Game* game, FighterComponent* component,
                                               const BattleTextSpec& spec) {
  auto* scene = dynamic_cast<BattleGame*>(game);
  if (!scene || !component) return nullptr;
  return scene->textStackFor(component).show(spec).component;
}

// --- Turn playback -------------------------------------------------------------------------------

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

void BattleGame::spawnDeployedEntity(std::unique_ptr<DeployedEntityComponent> entity) {
  if (entity->movementType() == DeployedMovementType::flying)
    entity->setPriority(8);
  else if (auto feet = _fighterFeetY())
    entity->setPriority(floorDepthPriority(entity->y(), *feet));
  auto* e = add(std::move(entity));
  deployedEntities.push_back(e);
  e->attachTo(&deployedEntities);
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
  const auto& templates = comboFxTemplates();
  auto it = templates.find(fxId);
  if (it == templates.end()) {
    logInfo(QStringLiteral("No combo FX template for %1 — skipping intro").arg(fxId));
    co_return;
  }
  if (auto* a = setup_.audio) a->playSfx(QStringLiteral("cast_buff.mp3"), 0.5);
  try {
    it->second(
        ComboContext{this, actor, actor->position().value(), actor->width(), actor->priority()});
  } catch (const std::exception& e) {
    logError(QStringLiteral("Combo intro FX %1 failed: %2").arg(fxId, e.what()), e.what());
  }
}

QCoro::Task<> BattleGame::_processNextTurn() {
  if (isProcessingTurn_ || battleEnded_) co_return;
  if (flushOvergrowthStage()) {
    turnClock_ = std::max(turnClock_, 1.4);
    co_return;
  }
  isProcessingTurn_ = true;
  struct Finish {
    BattleGame* g;
    ~Finish() {
      g->endOvergrowthRing();
      g->isProcessingTurn_ = false;
    }
  };
  Component::Ref<BattleGame> self(this);
  auto finish = std::make_unique<Finish>(Finish{this});

  if (!setup_.result || logIndex_ >= setup_.result->logs.size()) {
    if (!killingBlowImpacted_) {
      auto either = std::make_shared<Completion>();
      auto done = killingBlowCompleter_.wait();
      const auto id = wallTimers().start(std::chrono::milliseconds(1500), [self, either] {
        if (self) either->complete();
      });
      // The killing blow may land during the wait and end it at once.
      killingBlowWaiter_ = either;
      co_await either->wait();
      if (!self) co_return;
      wallTimers().cancel(id);
      killingBlowWaiter_.reset();
    }
    if (isMounted() && !battleEnded_) _endBattle();
    co_return;
  }
  FighterComponent* left = p1_.get();
  FighterComponent* right = p2_.get();
  if (!left || !right) co_return;
  const BattleLog& log = setup_.result->logs[logIndex_];
  ++logIndex_;
  turnsLeftNotifier.setValue(setup_.result->maxTurns - log.turn);
  logInfo(QStringLiteral("Turn %1: %2 | isDodge=%3, isDefend=%4")
              .arg(log.turn)
              .arg(q(log.message))
              .arg(log.isDodge ? "true" : "false")
              .arg(log.isDefend ? "true" : "false"));

  if (log.turn > lastEntityTurn_) {
    lastEntityTurn_ = int(log.turn);
    const bool actorSide = left->fighter && log.fighterId == left->fighter->id;
    for (auto* e : deployedEntities)
      if (e->ownerIsLeft() == actorSide) {
        --e->turnsLeft;
        if (e->turnsLeft < 1) e->_removeSelf();
      }
    int expiredFlying = 0;
    for (auto* e : deployedEntities)
      if (e->turnsLeft < 1 && e->movementType() == DeployedMovementType::flying) ++expiredFlying;
    std::erase_if(deployedEntities, [](auto* e) { return e->turnsLeft < 1; });
    flyingEntityCount_ = std::clamp(flyingEntityCount_ - expiredFlying, 0, 99);
    if (flyingEntityCount_ == 0 && setup_.audio) setup_.audio->stopDroneLoop();
  }
  currentLogNotifier.setValue(log);
  FighterComponent* actor = actorOf(log);
  FighterComponent* target = otherOf(actor);
  noteLogStatuses(log, actor, target);
  noteOvergrowth(log, actor, target);
  onAetherWaveBLog(*this, log, target,
                   int(actor == left ? p2EnergyNotifier.value() : p1EnergyNotifier.value()), actor);

  auto* a = setup_.audio;
  if (isAetherWaveBFieldTick(log)) {
    applyTurnResultState(log, actor, target);
    co_return;
  }
  if (log.comboFxId && log.comboStep && *log.comboStep == 0) {
    bool replaced = false;
    co_await playComboIntro(log, actor, &replaced);
    if (!self) co_return;
    if (replaced) turnClock_ += kTurnInterval;
    co_return;
  }
  if (log.isCooldownSkip) {
    showCharacterText(actor, BattleTextLanguage::word(q(log.actionName)));
    showCharacterText(actor,
                      BattleTextLanguage::word(QStringLiteral("cooldown"), textcolors::grey, 0.1));
    showLostTurnRegen(log, actor);
    co_return;
  }
  if (log.actionName == "Stunned") {
    showCharacterText(actor, BattleTextLanguage::word(QStringLiteral("stunned"), textcolors::grey));
    showCharacterText(actor,
                      BattleTextLanguage::word(QStringLiteral("lost turn"), textcolors::grey, 0.1));
    showLostTurnRegen(log, actor);
    co_return;
  }
  if (!log.success) {
    if (a) a->playSfx(QStringLiteral("exhausted.mp3"), 0.6);
    showNoEnergyText(actor, q(log.actionName), log.missingEnergy);
    logInfo(QStringLiteral("Action Failed: %1").arg(q(log.message)));
    showLostTurnRegen(log, actor);
    setEnergiesFrom(log);
    co_return;
  }
  if (log.isDefend) {
    // The outcome below shows the block of an attack; this path adds only what it lacks,
    // so a defended attack shows its block once.
    actor->playAttackAnimation();
    if (log.actionType != ActionType::attack && log.actionType != ActionType::zone) {
      target->playBlockAnimation();
      showBlockEffect(target, log.damageDealt, elementOfAction(q(log.actionName)));
      _triggerCameraShake(0.3);
    }
    if (a) a->playSfxScaled(QStringLiteral("combat_block.mp3"), 1.0);
    applyTurnResultState(log, actor, target);
    co_return;
  }

  Component::Ref<AbilityComponent> ability;
  // Set once the playback has applied the entry; the error path must not apply it again.
  std::shared_ptr<bool> applied;
  std::optional<QString> failure;
  try {
    auto made = effectManager().createAbility(log, actor, target);
    applied = made->appliedFlag();
    ability = add(std::move(made));
    logInfo(QStringLiteral("Executing %1 for %2")
                .arg(ability->kindName(), printableForLog(log.actionName)));
    const CastSound sound = castSoundFor(log, actor);
    if (sound.file) {
      if (const BattleAction* resolved = _resolveActionByName(actor, q(log.actionName)))
        playAbilitySlotSfx(q(resolved->id), QStringLiteral("cast"), *sound.file, sound.volume);
      else if (a)
        a->playSfx(*sound.file, sound.volume);
    }
    co_await ability->play();
    if (!self) co_return;
    if (auto* ab = ability.get()) co_await ab->end();
    if (!self) co_return;
    if (auto* ab = ability.get(); ab && ab->parent()) ab->removeFromParent();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!failure || !self) co_return;
  DiagnosticLog::instance().error(QStringLiteral("Skirmora"),
                                  QStringLiteral("Error executing ability for %1: %2")
                                      .arg(printableForLog(log.actionName), *failure),
                                  *failure);
  // A failed ability still closes its letterbox and zoom and leaves the scene.
  if (auto* ab = ability.get()) {
    bool closed = true;
    try {
      co_await ab->end();
    } catch (const std::exception&) {
      closed = false;
    }
    (void)closed;
    if (!self) co_return;
    if (auto* still = ability.get()) still->removeFromParent();
  }
  if (!applied || !*applied) applyTurnResultState(log, actor, target);
}

// --- Turn result state ---------------------------------------------------------------------------

QString BattleGame::elementOfAction(const QString& actionName) const {
  auto a = BattleAction::findByName(actionName.toStdString());
  return a ? elementFor(*a) : QStringLiteral("physical");
}

void BattleGame::showCastEnergyCost(FighterComponent* component, const BattleLog& log,
                                    double scale) {
  if (castCostShown_.count(&log) || log.isCooldownSkip) return;
  const bool ownerIsP1 = p1_.get() && p1_->fighter && p1_->fighter->id == log.fighterId;
  const long long before = ownerIsP1 ? p1EnergyNotifier.value() : p2EnergyNotifier.value();
  const long long cost = before + log.energyGain - log.attackerRemainingEnergy;
  if (cost > 0) {
    castCostShown_.insert(&log);
    showCharacterText(component, BattleTextLanguage::energy(-cost, scale));
  }
}

QPointF BattleGame::getHomePosition(FighterComponent* component) const {
  const QPointF home = (component == p1_.get() ? p1Home_ : p2Home_) + floorShift_;
  return _turnedOnFloor(home, floorPivot(), floorAngle_);
}

void BattleGame::animateToHome(FighterComponent* component, double duration,
                               std::function<void()> onComplete) {
  if (!component) return;
  const QPointF home = getHomePosition(component);
  const QPointF d = component->position().value() - home;
  const double dist = std::hypot(d.x(), d.y());
  if (dist >= 2 || std::isnan(dist)) {
    auto move = MoveEffect::to(home, EffectTiming::curved(duration, kEaseOut));
    if (onComplete) move->onComplete = std::move(onComplete);
    component->add(std::move(move));
  } else if (onComplete) {
    onComplete();
  }
}

void BattleGame::_addPressure(bool leftSide) {
  double& p = leftSide ? p1Pressure_ : p2Pressure_;
  p = std::clamp(p + 0.08, 0.0, 1.0);
  const double w = viewWidth_;
  const double shift = (p2Pressure_ - p1Pressure_) * 0.15 * w;
  p1Home_ = QPointF(p1BaseHome_.x() + shift, p1BaseHome_.y());
  p2Home_ = QPointF(p2BaseHome_.x() + shift, p2BaseHome_.y());
  panTargetX_ = (p1Home_.x() + p2Home_.x()) / 2 - w / 2;
}

void BattleGame::showBlockEffect(FighterComponent* component, long long amount,
                                 const QString& element) {
  try {
    spawnBlockImpact(*this, component->position().value(), component->height(),
                     component->isVlipped(), element);
    showCharacterText(component, BattleTextLanguage::blocked());
    if (amount < 0) {
      Component::Ref<FighterComponent> c(component);
      addGameDelayed(0.2, [this, c, amount] {
        if (auto* f = c.get()) showCharacterText(f, BattleTextLanguage::heal(-amount));
      });
    }
  } catch (const std::exception& e) {
    logError(QStringLiteral("Block effect load error: %1").arg(e.what()), e.what());
  }
}

void BattleGame::_showDamageText(FighterComponent* component, long long amount, bool crit,
                                 const QString& element, const AbilityPalette* palette) {
  (void)palette;
  const double maxHp = component->fighter ? double(maxHpOf(*component->fighter)) : 0;
  showCharacterText(component, BattleTextLanguage::damage(amount, std::nullopt, crit, maxHp));
  spawnDamageImpact(*this, component->position().value(), component == p1_.get(),
                    component->height(), element, int(amount));
}

void BattleGame::showStatusEffectDamage(FighterComponent* c, const QString& statusName,
                                        long long amount) {
  showCharacterText(c, BattleTextLanguage::dot(amount, elementForStatusName(statusName)));
}

const StatusEffect* BattleGame::_findStatusEffect(const QString& name,
                                                  const BattleAction* ability) {
  const std::string n = name.toStdString();
  if (ability)
    for (const auto& e : ability->targetEffects)
      if (e->name == n) return e.get();
  for (const auto& a : BattleAction::allActionsList()) {
    for (const auto& e : a->targetEffects)
      if (e->name == n) return e.get();
    for (const auto& e : a->selfEffects)
      if (e->name == n) return e.get();
  }
  return nullptr;
}

void BattleGame::showStatusEffectApplied(FighterComponent* component, const QString& effectName,
                                         const BattleAction* ability) {
  std::optional<QColor> color;
  if (ability) color = paletteFor(*ability).glow;
  const StatusEffect* effect = _findStatusEffect(effectName, ability);
  if (!effect) {
    showCharacterText(
        component,
        BattleTextLanguage::word(
            effectName, color.value_or(abilityPalette(elementForStatusName(effectName)).glow)));
    return;
  }
  const Stats stats = component->fighter ? component->fighter->totalStats() : Stats{};
  for (const auto& row : BattleTextLanguage::status(*effect, color, stats))
    showCharacterText(component, row);
}

QColor BattleGame::_reflectGlowFor(FighterComponent* component) const {
  if (component && component->fighter)
    for (const auto& slot : component->fighter->slots)
      if (slot.action && slot.action->hasTag(AbilityTag::reflect))
        return paletteFor(*slot.action).glow;
  return Qt::white;
}

bool BattleGame::isSpikeReflect(const BattleLog& log) {
  for (const auto& id : log.defenderStatusEffectIds)
    if (id.find("spike") != std::string::npos) return true;
  return false;
}

void BattleGame::fallBeforeRebirth(FighterComponent* c) {
  if (!c || !c->fighter || !setup_.result || logIndex_ >= setup_.result->logs.size()) return;
  const BattleLog& next = setup_.result->logs[logIndex_];
  if (next.actionName != "Phoenix Rebirth" || next.fighterId != c->fighter->id) return;
  c->fighter->currentHealth = 0;
  syncHp();
  c->poseLocked = false;
  c->playLoseAnimation();
  c->poseLocked = true;
  c->rebirthPending = true;
}

void BattleGame::applyTurnResultState(const BattleLog& log, FighterComponent* actor,
                                      FighterComponent* target, bool healBlink, bool skipDamageText,
                                      bool skipImpactVfx) {
  if (!actor || !target || !actor->fighter || !target->fighter) return;
  Fighter& af = *actor->fighter;
  Fighter& tf = *target->fighter;
  const QString name = q(log.actionName);
  Component::Ref<FighterComponent> actorRef(actor);
  Component::Ref<FighterComponent> targetRef(target);
  auto* a = setup_.audio;
  auto slowDown = [this](double scale, double seconds) {
    // A later, deeper slow-down owns the restore; an earlier restore must not cut it short.
    const int token = ++slowMoToken_;
    setTimeScale(scale);
    addGameDelayed(seconds, [this, token] {
      if (token == slowMoToken_) setTimeScale(1.0);
    });
  };

  // A. Heal
  if (log.damageDealt < 0 || log.actionName == "Heal") {
    const long long amount = std::llabs(log.damageDealt);
    if (amount > 0) {
      af.currentHealth = std::min<long long>(af.currentHealth + amount, maxHpOf(af));
      const auto mend = natureMendTickAbility(name, log.actionType, log.damageDealt);
      const bool tidal = isTidalMendTick(log.damageDealt, log.actionType == ActionType::buff, name);
      addGameDelayed(0.2, [this, actorRef, healBlink, amount, mend, tidal] {
        auto* c = actorRef.get();
        if (!c) return;
        if (healBlink) c->flashHeal();
        showCharacterText(c, BattleTextLanguage::heal(amount));
        if (tidal) tidalMendTick(*this, c);
        if (mend) spawnAscensionTick(*this, c);
      });
    }
    syncHp();
  }

  // B. Energy regain row
  {
    const auto found = BattleAction::findByName(log.actionName);
    const bool ownDrain =
        log.damageDealt > 0 && !log.isDodge && found &&
        (found->id == "moth_siphon" || found->id == "owl_talon" || found->id == "bite");
    if (log.energyGain > 0 && !ownDrain) {
      const long long gain = log.energyGain;
      addGameDelayed(0.4, [this, actorRef, gain] {
        if (auto* au = setup_.audio) au->playSfx(QStringLiteral("energy_gain.mp3"), 0.3);
        if (auto* c = actorRef.get()) showCharacterText(c, BattleTextLanguage::energy(gain));
      });
    }
  }

  // C. Status tick
  if (log.actionType == ActionType::buff && log.damageDealt > 0) {
    const QString element = elementForStatusName(name);
    const QString key = QStringLiteral("status:") + element;
    playAbilitySlotSfx(key, QStringLiteral("tick"), QStringLiteral("hit_light.mp3"), 0.4);
    af.currentHealth = std::max<long long>(0, af.currentHealth - log.damageDealt);
    if (log.tickHeal > 0 && tf.currentHealth > 0)
      tf.currentHealth = std::min<long long>(tf.currentHealth + log.tickHeal, maxHpOf(tf));
    _addPressure(actor == p1_.get());
    DeployedEntityComponent* entity = nullptr;
    for (auto* e : deployedEntities)
      if (q(e->ability()->name) == name ||
          (name == QLatin1String("Burn") && e->ability()->name == "Magma Urn")) {
        entity = e;
        break;
      }
    if (!entity || entity->ability()->id != "raccoon_sentry") {
      showStatusEffectDamage(actor, name, log.damageDealt);
      if (entity) entity->playAttackAnimation();
    } else {
      entity->playAttackAnimation();
      playAbilitySlotSfx(QStringLiteral("raccoon_sentry"), QStringLiteral("shoot"),
                         QStringLiteral("cast_entity.mp3"), 0.4);
      const int count = int(std::clamp<long long>(log.damageDealt, 2, 4));
      spawnSharesOverTime(
          *this, int(log.damageDealt), count, 0.14, [this, actorRef](int, int share) {
            if (auto* c = actorRef.get()) {
              showCharacterText(
                  c, BattleTextLanguage::damage(share, std::nullopt, false, std::nullopt, 0.11));
              c->takeDamageVisual();
            }
          });
    }
    if (element == QLatin1String("bleed") && name != leechBiteDotName())
      spawnLeechTick(*this, actor);
    if (log.tickHeal >= 1) {
      const int total = int(log.tickHeal);
      addGameDelayed(0.25, [this, key, total, targetRef] {
        playAbilitySlotSfx(key, QStringLiteral("drain"), QStringLiteral("cast_heal.mp3"), 0.4);
        spawnSharesOverTime(*this, total, std::clamp(total, 4, 8), 0.08,
                            [this, key, targetRef](int, int share) {
                              playAbilitySlotSfx(key, QStringLiteral("absorb"),
                                                 QStringLiteral("energy_gain.mp3"), 0.35);
                              if (auto* t = targetRef.get()) {
                                showHealTick(share, t);
                                t->flashHeal();
                              }
                            });
      });
    }
    if (name.toLower().contains(QLatin1String("omen"))) {
      playAbilitySlotSfx(QStringLiteral("owl_omen"), QStringLiteral("detonate"),
                         QStringLiteral("cast_area.mp3"), 0.5);
      spawnSkyPillar(*this, actor->position().value(), actor->priority() - 1, 1.8,
                     1.1 * actor->width());
      spawnAetherRuneHelix(*this, actor->position().value(), actor->priority() - 1, actor->width(),
                           1.1 * actor->width());
      _triggerCameraShake(spawnAetherWaveADetonation(*this, actor, name));
      const bool actorLeft = actor == p1_.get();
      for (auto* e : std::vector<DeployedEntityComponent*>(deployedEntities))
        if (e->ability()->id == "owl_omen" && e->ownerIsLeft() != actorLeft) {
          std::erase(deployedEntities, e);
          e->removeFromParent();
        }
    }
    if (name == QLatin1String("Spiral Rune")) {
      playAbilitySlotSfx(QStringLiteral("drill_shot"), QStringLiteral("detonate"),
                         QStringLiteral("cast_area.mp3"), 0.5);
      _triggerCameraShake(spawnAetherWaveADetonation(*this, actor, name));
    }
    if (name == QLatin1String("Rune-Trap") || name == QLatin1String("Sigil Mine")) {
      playAbilitySlotSfx(name == QLatin1String("Rune-Trap") ? QStringLiteral("proximity_mine")
                                                            : QStringLiteral("sigil_mine"),
                         QStringLiteral("detonate"), QStringLiteral("cast_area.mp3"), 0.5);
      spawnTechDetonation(*this, actor);
    }
    if (isNatureDelayedDetonation(name)) playNatureDelayedDetonation(*this, actor, target);
    syncHp();
    if (af.currentHealth < 1) {
      actor->playLoseAnimation();
      _markKillingBlowImpacted();
      _maybeEndBattleAfterKillingBlow();
    }
    if (!entity) {
      actor->takeDamageVisual(damageBlinkGlow(element));
      actor->playDamageAnimation();
      animateToHome(actor);
    }
  }

  // D. Effects put on the target by a buff or heal
  if ((log.actionType == ActionType::buff || log.actionType == ActionType::heal) &&
      log.damageDealt < 1 && !log.appliedEffects.empty() && log.actionName != "Phoenix Rebirth") {
    const auto ability = BattleAction::findByName(log.actionName);
    const auto effects = log.appliedEffects;
    addGameDelayed(0.2, [this, targetRef, ability, effects] {
      if (auto* t = targetRef.get())
        for (const auto& e : effects) showStatusEffectApplied(t, q(e), ability.get());
    });
  }

  // E. Cast cost and energies
  showCastEnergyCost(actor, log);
  setEnergiesFrom(log);

  // F. Attack outcome
  if (log.actionType == ActionType::attack || log.actionType == ActionType::zone) {
    static const QRegularExpression shieldPattern(QStringLiteral("\\[shield absorbed (\\d+)\\]"));
    const auto shield = shieldPattern.match(q(log.message));
    if (shield.hasMatch()) {
      triggerBarrierBlockFor(*this, target);
      const long long absorbed = shield.captured(1).toLongLong();
      addGameDelayed(0.15, [this, targetRef, absorbed] {
        if (auto* t = targetRef.get()) showCharacterText(t, BattleTextLanguage::absorbed(absorbed));
      });
    }
    if (!log.isDodge && !log.isDefend) {
      if (log.damageDealt > 0) {
        const long long d = log.damageDealt;
        if (a) {
          if (d <= 50)
            a->playSfx(QStringLiteral("hit_light.mp3"), 0.5);
          else
            a->playSfx(QStringLiteral("hit_heavy.mp3"), 0.6);
        }
        const auto ability = BattleAction::findByName(log.actionName);
        const std::string id = ability ? ability->id : std::string();
        if (id != "scratch" && id != "tusk_gore" && id != "blood_frenzy" && id != "night_fang")
          target->takeDamageVisual(ability ? damageBlinkGlow(elementFor(*ability)) : std::nullopt);
        target->playDamageAnimation();
        tf.currentHealth = std::max<long long>(0, tf.currentHealth - d);
        if (log.lifestealHeal > 0 && af.currentHealth > 0)
          af.currentHealth = std::min<long long>(af.currentHealth + log.lifestealHeal, maxHpOf(af));
        _addPressure(target == p1_.get());
        animateToHome(target);
        _triggerCameraShake(std::clamp(double(d) / 20, 0.5, 1.5));
        if (d > 40) slowDown(0.3, 0.045);
        if (tf.currentHealth < 1) {
          slowDown(0.1, 0.08);
          target->playLoseAnimation();
          _markKillingBlowImpacted();
          _maybeEndBattleAfterKillingBlow();
        }
        syncHp();
        static const std::set<std::string> ownImpact = {
            "bite", "sharkmaw", "durian", "oil_bond", "missile_bit", "magnet", "hyper_beam"};
        if (!skipImpactVfx && !ownImpact.count(id)) effectManager().playElementalVFX(log, target);
        if (!skipDamageText)
          _showDamageText(target, d, log.isCrit,
                          ability ? elementFor(*ability) : QStringLiteral("physical"),
                          ability ? abilityPaletteOverride(ability->id) : nullptr);
        if (!log.appliedEffects.empty()) {
          const auto effects = log.appliedEffects;
          addGameDelayed(0.2, [this, targetRef, ability, effects] {
            if (auto* t = targetRef.get())
              for (const auto& e : effects) showStatusEffectApplied(t, q(e), ability.get());
          });
        }
      }
    } else if (!log.isDodge) {
      showBlockEffect(target, log.damageDealt, elementOfAction(name));
      _triggerCameraShake(0.3);
      target->add(ScaleEffect::by({1.05, 0.95}, EffectTiming::linear(0.1).alternating(1)));
      target->playBlockAnimation();
      if (log.damageDealt != 0) syncHp();
    } else {
      showCharacterText(target, BattleTextLanguage::miss());
      _triggerCameraShake(0.2);
      long long reflected = log.damageDealt;
      if (reflected == 0 && log.message.find("reflected") != std::string::npos) {
        static const QRegularExpression reflectPattern(QStringLiteral("reflected (\\d+)"));
        const auto m = reflectPattern.match(q(log.message));
        reflected = m.hasMatch() ? m.captured(1).toLongLong() : 0;
      }
      if (reflected > 0) {
        const bool spike = isSpikeReflect(log);
        if (spike) spawnSpikedReflexesBurst(*this, target);
        addGameDelayed(0.3, [this, targetRef, actorRef, spike, reflected] {
          auto* t = targetRef.get();
          if (!t) return;
          if (auto* au = setup_.audio) au->playSfx(QStringLiteral("combat_reflect.mp3"), 0.6);
          showCharacterText(
              t, BattleTextLanguage::word(QStringLiteral("REFLECT"), _reflectGlowFor(t)));
          if (spike)
            spawnSharesOverTime(*this, int(reflected), 4, 0.1, [this, actorRef](int, int share) {
              playAbilitySlotSfx(QStringLiteral("fox_reflex"), QStringLiteral("cast"),
                                 QStringLiteral("combat_reflect.mp3"), 0.3);
              if (auto* c = actorRef.get()) {
                showCharacterText(
                    c, BattleTextLanguage::damage(share, std::nullopt, false, std::nullopt, 0.11));
                c->takeDamageVisual();
              }
            });
        });
        addGameDelayed(0.8, [this, actorRef, spike, reflected, slowDown] {
          auto* c = actorRef.get();
          if (!c || !c->fighter) return;
          c->fighter->currentHealth = std::max<long long>(0, c->fighter->currentHealth - reflected);
          c->takeDamageVisual();
          c->playDamageAnimation();
          _triggerCameraShake(0.5);
          if (!spike) _showDamageText(c, reflected);
          syncHp();
          if (c->fighter->currentHealth < 1) {
            slowDown(0.1, 0.08);
            c->playLoseAnimation();
            _markKillingBlowImpacted();
          }
        });
      }
    }
  }

  // G. Status markers
  for (FighterComponent* c : {actor, target}) {
    std::set<std::string> ids;
    for (const auto& e : c->fighter->effects) ids.insert(e->id);
    c->updateStatusEffects(ids);
  }

  // H. Rebirth fall
  fallBeforeRebirth(actor);
  fallBeforeRebirth(target);
}

// --- Log status and overgrowth ------------------------------------------------------------------

void BattleGame::noteLogStatuses(const BattleLog& log, FighterComponent* actor,
                                 FighterComponent* target) {
  if (!actor || !target || !actor->fighter || !target->fighter) return;
  const bool carries = !log.attackerStatusEffectIds.empty() ||
                       !log.defenderStatusEffectIds.empty() || log.actionIndex ||
                       log.actionName == "Stunned" || log.actionName == "Phoenix Rebirth";
  if (carries) {
    latestStatusIds_[actor->fighter->id] = log.attackerStatusEffectIds.toVector();
    latestStatusIds_[target->fighter->id] = log.defenderStatusEffectIds.toVector();
  }
  auto it = lastActedTurn_.find(actor->fighter->id);
  if (it != lastActedTurn_.end() && it->second == log.turn) return;
  lastActedTurn_[actor->fighter->id] = log.turn;
  ++turnsActed_[actor->fighter->id];
}

std::vector<std::string> BattleGame::latestStatusIdsOf(FighterComponent* component) const {
  if (!component || !component->fighter) return {};
  auto it = latestStatusIds_.find(component->fighter->id);
  return it == latestStatusIds_.end() ? std::vector<std::string>{} : it->second;
}

bool BattleGame::isPoisonedByLog(FighterComponent* component) const {
  for (const auto& id : latestStatusIdsOf(component))
    if (id.find("poison") != std::string::npos) return true;
  return false;
}

int BattleGame::turnsActedBy(FighterComponent* component) const {
  if (!component || !component->fighter) return 0;
  auto it = turnsActed_.find(component->fighter->id);
  return it == turnsActed_.end() ? 0 : it->second;
}

void BattleGame::noteOvergrowth(const BattleLog& log, FighterComponent* actor,
                                FighterComponent* target) {
  auto* left = p1_.get();
  auto* right = p2_.get();
  if (!left || !right || !left->fighter || !right->fighter) return;
  const bool cast = overgrowthTracker_.onLog(log, left->fighter->id, right->fighter->id);
  if (cast) {
    const QPointF floor(actor->x() + actor->footOffsetX(), actor->floorY());
    endOvergrowthRing();
    overgrowthRing_ = addNew<OvergrowthFlameRing>(floor, actor->width());
  }
  auto* vines = overgrowthVines_.get();
  if (!vines) return;
  const int maxLayers = overgrowthTracker_.maxLayers();
  const std::optional<int> stage =
      maxLayers == 0 ? std::nullopt : std::optional<int>(std::min(maxLayers + 1, 4));
  if (stage == vines->currentStage) return;
  if (cast) {
    Component::Ref<FighterComponent> a(actor);
    addGameDelayed(0.8, [this, stage, a] {
      if (auto* v = overgrowthVines_.get(); v && isMounted() && !battleEnded_)
        v->showStage(stage, a.get(), true);
    });
  } else if (stage) {
    pendingOvergrowthStage_ = std::make_pair(*stage, Component::Ref<FighterComponent>(target));
  }
}

bool BattleGame::flushOvergrowthStage() {
  if (!pendingOvergrowthStage_) return false;
  auto pending = *pendingOvergrowthStage_;
  pendingOvergrowthStage_.reset();
  auto* vines = overgrowthVines_.get();
  if (!vines || !isMounted() || battleEnded_) return false;
  if (vines->currentStage == pending.first) return false;
  vines->showStage(pending.first, pending.second.get());
  return true;
}

void BattleGame::endOvergrowthRing() {
  if (auto* ring = overgrowthRing_.get()) ring->fadeOut();
  overgrowthRing_ = nullptr;
}

// --- End of battle and chest ------------------------------------------------------------------

void BattleGame::_markKillingBlowImpacted() {
  if (killingBlowImpacted_) return;
  killingBlowImpacted_ = true;
  killingBlowCompleter_.complete();
  if (auto w = killingBlowWaiter_) w->complete();
}

void BattleGame::_maybeEndBattleAfterKillingBlow() {
  auto holds = [this] {
    if (battleEnded_ || !isMounted() || !setup_.result || !p1_ || !p2_) return false;
    return logIndex_ >= setup_.result->logs.size() &&
           (setup_.p1Fighter->currentHealth < 1 || setup_.p2Fighter->currentHealth < 1);
  };
  if (!holds()) return;
  addGameDelayed(0.025, [this, holds] {
    if (holds()) _endBattle();
  });
}

FighterComponent* BattleGame::winner() const {
  const bool leftWon =
      setup_.result && setup_.p1Fighter && setup_.result->winnerId == setup_.p1Fighter->id;
  return leftWon ? p1_.get() : p2_.get();
}

FighterComponent* BattleGame::loser() const {
  const bool leftWon =
      setup_.result && setup_.p1Fighter && setup_.result->winnerId == setup_.p1Fighter->id;
  return leftWon ? p2_.get() : p1_.get();
}

void BattleGame::_endBattle() {
  if (battleEnded_) return;
  battleEnded_ = true;
  ++endBattleCount_;
  if (auto* v = overgrowthVines_.get()) v->removeFromParent();
  overgrowthVines_ = nullptr;
  if (auto* r = overgrowthRing_.get()) r->removeFromParent();
  overgrowthRing_ = nullptr;
  if (auto* a = setup_.audio) {
    a->stopAmbient();
    a->stopDroneLoop();
  }
  auto hpText = [](const std::shared_ptr<Fighter>& f) {
    return f ? QString::number(f->currentHealth) : QStringLiteral("null");
  };
  logInfo(
      QStringLiteral(
          "BATTLE END: p1=%1 hp=%2, p2=%3 hp=%4, winnerId=%5, totalLogs=%6, lastLogIndex=%7")
          .arg(setup_.p1Fighter ? q(setup_.p1Fighter->name) : QStringLiteral("null"))
          .arg(hpText(setup_.p1Fighter))
          .arg(setup_.p2Fighter ? q(setup_.p2Fighter->name) : QStringLiteral("null"))
          .arg(hpText(setup_.p2Fighter))
          .arg(setup_.result ? q(setup_.result->winnerId) : QStringLiteral("null"))
          .arg(setup_.result ? QString::number(setup_.result->logs.size()) : QStringLiteral("null"))
          .arg(logIndex_));
  _triggerCameraShake(2);
  if (auto* a = setup_.audio) {
    a->playSfxScaled(QStringLiteral("combat_ko.mp3"), 1.0);
    a->playSfx(QStringLiteral("announcer_ko.mp3"), 0.8);
  }
  auto* left = p1_.get();
  auto* right = p2_.get();
  if (left && right) {
    // A knocked-out fighter loses; when both stand (a time-out) the result names the winner.
    FighterComponent* down = setup_.p1Fighter->currentHealth < 1   ? left
                             : setup_.p2Fighter->currentHealth < 1 ? right
                                                                   : loser();
    down->playLoseAnimation();
    (down == left ? right : left)->playWinAnimation();
    if (auto* a = setup_.audio) a->playSfx(QStringLiteral("defeat_collapse.mp3"), 0.7);
  }
  spawnKoText(*this, QPointF(viewWidth_ / 2, viewHeight_ / 2));
  addGameDelayed(2.0, [this] {
    for (const auto& c : children()) {
      if (auto* t = dynamic_cast<BitmapTextComponent*>(c.get());
          t && t->text() == QLatin1String("K.O.")) {
        t->removeFromParent();
        continue;
      }
      if (dynamic_cast<PositionComponent*>(c.get()))
        for (const auto& inner : c->children())
          if (auto* t = dynamic_cast<BitmapTextComponent*>(inner.get());
              t && t->text() == QLatin1String("K.O.")) {
            c->removeFromParent();
            break;
          }
    }
    showVictoryOverlay();
  });
}

void BattleGame::showVictoryOverlay() {
  const bool leftWon = winner() == p1_.get();
  if (leftWon) {
    if (auto* l = p1_.get()) l->setOpacity(0);
    if (auto* r = p2_.get()) r->playLoseAnimation();
  } else {
    if (auto* l = p1_.get()) l->playLoseAnimation();
    if (auto* r = p2_.get()) r->playWinAnimation();
  }
  overlays().clear();
  for (const auto& c : children())
    if (auto* pc = dynamic_cast<PositionComponent*>(c.get());
        pc && pc->priority() > 19 && pc != chest_.get())
      pc->removeFromParent();
  if (setup_.isReplay) {
    if (setup_.onExit) setup_.onExit();
  } else {
    overlays().add(QStringLiteral("victory"));
  }
  if (onVictoryShown) onVictoryShown();
}

void BattleGame::swapEnemyWithChest() {
  FighterComponent* l = loser();
  if (!l || chestClosed_.isNull()) return;
  const QPointF L = l->position().value();
  const double H = viewHeight_, W = viewWidth_;
  auto shadow = std::make_unique<ChestShadow>(QPointF(L.x(), L.y() - 0.024 * H),
                                              QSizeF(0.234 * H, 0.2 * 0.234 * H));
  shadow->add(
      SequenceEffect::of(ScaleEffect::to({1.5, 1.5}, EffectTiming::curved(0.6, kEaseInCubic)),
                         ScaleEffect::to({1.3, 1.3}, EffectTiming::linear(0.08)),
                         ScaleEffect::to({1, 1}, EffectTiming::curved(0.2, kEaseOut))));
  chestShadow_ = add(std::move(shadow));
  auto chest =
      std::make_unique<SpriteComponent>(Sprite(chestClosed_), QPointF(L.x(), -0.195 * H),
                                        QSizeF(0.234 * H, 0.195 * H), Anchor::bottomCenter);
  chest->setPriority(10);
  if (L.x() < W / 2) chest->setScale(QPointF(-1, 1));
  const double sx = L.x() < W / 2 ? -1 : 1;
  Component::Ref<FighterComponent> lref(l);
  auto squash = ScaleEffect::to({1.3 * sx, 0.7}, EffectTiming::linear(0.08));
  squash->onComplete = [this, lref, L] {
    if (auto* f = lref.get()) {
      spawnLandingDust(*this, L, f->priority(), f->width(), f->footOffsetX(),
                       f->footprintFraction());
      f->removeFromParent();
    }
  };
  chest->add(SequenceEffect::of(
      MoveEffect::to(L, EffectTiming::curved(0.6, kEaseInCubic)), std::move(squash),
      ScaleEffect::to({1 * sx, 1.15}, EffectTiming::curved(0.1, kEaseOut)),
      ScaleEffect::to({1 * sx, 1}, EffectTiming::curved(0.15, kEaseInOut))));
  chest_ = add(std::move(chest));
  Component::Ref<BattleGame> self(this);
  wallTimers().start(std::chrono::milliseconds(900), [self, sx] {
    if (auto* g = self.get())
      if (auto* c = g->chest_.get(); c && c->isMounted()) c->setScale(QPointF(sx, 1));
  });
}

void BattleGame::openChest() {
  auto* c = chest_.get();
  if (!c || chestOpen_.isNull()) return;
  c->setSprite(Sprite(chestOpen_));
  const double sx = c->scale().x() < 0 ? -1 : 1;
  c->add(
      SequenceEffect::of(ScaleEffect::to({1.3 * sx, 1.3}, EffectTiming::curved(0.1, kEaseOut)),
                         ScaleEffect::to({sx, 1}, EffectTiming::curved(0.2, Curves::bounceOut))));
  spawnTreasureExplosion();
}

void BattleGame::spawnTreasureExplosion() {
  auto* c = chest_.get();
  if (!c) return;
  const long long gold = setup_.outcome.goldReward;
  const long long xp = setup_.outcome.xpReward;
  logInfo(QStringLiteral("Opening chest! Spawning treasures..."));
  logInfo(QStringLiteral("Gold: %1, XP: %2").arg(gold).arg(xp));
  const QPointF origin = c->position().value() - QPointF(0, 120);
  logInfo(QStringLiteral("Spawning %1 coins").arg(gold));
  Component::Ref<BattleGame> self(this);
  for (long long i = 0; i < gold; ++i)
    wallTimers().start(std::chrono::milliseconds(i * 25), [self, origin] {
      if (auto* g = self.get(); g && g->isMounted() && !g->coin_.isNull())
        g->spawnSingleTreasure(g->coin_, origin);
    });
  logInfo(QStringLiteral("Spawning %1 gems after %2ms").arg(xp).arg(gold * 25 + 100));
  if (!setup_.result) return;
  for (long long a = 0; a < xp; ++a)
    wallTimers().start(std::chrono::milliseconds((gold + a) * 25 + 100), [self, origin, a] {
      auto* g = self.get();
      if (!g || !g->isMounted()) return;
      const QImage& gem = g->gems_[a % 3];
      if (!gem.isNull()) g->spawnSingleTreasure(gem, origin);
    });
}

void BattleGame::spawnSingleTreasure(const QImage& image, QPointF origin) {
  VisualRandom r;
  const double r1 = r.nextDouble(), r2 = r.nextDouble(), r3 = r.nextDouble(), r4 = r.nextDouble(),
               r5 = r.nextDouble(), r6 = r.nextDouble(), r7 = r.nextDouble();
  const QPointF S = origin + QPointF((r1 - 0.5) * 40, (r2 - 0.5) * 30);
  const double angle = (r3 - 0.5) * 1.1 * std::numbers::pi - std::numbers::pi / 2;
  const double reach = std::cos(angle) * (r4 * 150 + 100);
  const double floorY = origin.y() + 120 - 8 + (r5 - 0.5) * 24;
  const double vy0 = -std::sqrt(5200 * (r6 * 75 + 150));
  const double T = (std::abs(vy0) + std::sqrt(vy0 * vy0 + 5200 * (floorY - S.y()))) / 2600;
  auto t = std::make_unique<BallisticTreasure>(
      image, S, QPointF(reach / T, vy0), floorY, [](BallisticTreasure& b) { b.setPriority(9); },
      [](BallisticTreasure& b) {
        b.add(SequenceEffect::of(MoveEffect::by({0, -20}, EffectTiming::curved(0.1, kEaseOut)),
                                 MoveEffect::by({0, 20}, EffectTiming::curved(0.1, kEaseIn))));
      });
  t->add(RotateEffect::by((r7 - 0.5) * 6 * std::numbers::pi, EffectTiming::linear(1.5)));
  add(std::move(t));
}

QPointF BattleGame::worldToScreenRatio(QPointF point) const {
  const double zoom = camera().zoom();
  const QPointF C = camera().position();
  const QSizeF v = camera().viewportSize();
  if (!(v.width() > 0) || !(v.height() > 0)) return {0.5, 0.5};
  return {std::clamp(((point.x() - C.x()) * zoom + v.width() / 2) / v.width(), 0.0, 1.0),
          std::clamp(((point.y() - C.y()) * zoom + v.height() / 2) / v.height(), 0.0, 1.0)};
}

QPointF BattleGame::getChestRatio() const {
  if (auto* c = chest_.get())
    return worldToScreenRatio(QPointF(c->x(), c->y() - 0.6 * c->height()));
  FighterComponent* l = loser();
  if (!l) return {0.5, 0.7};
  return worldToScreenRatio(QPointF(l->x(), l->y() - 0.6 * 0.244 * viewHeight_));
}

double BattleGame::getWinnerXRatio() const {
  FighterComponent* w = winner();
  return w ? worldToScreenRatio(w->position().value()).x() : 0.5;
}

}  // namespace grivvet::game
