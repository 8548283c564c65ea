// The scene's frame: sub-steps, parallax, floor depth, drawing and layout.

#include "battle_game.h"

#include "canvas/color_filter.h"
#include "engine/image_cache.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ability_sfx.h"
#include "battle_chest.h"
#include "battle_preloader.h"
#include "battle_scene_support.h"
#include "canvas/whole_image_tint.h"
#include "components/backdrop_layer.h"
#include "components/background_particles.h"
#include "components/effect_manager.h"
#include "components/fighter_component.h"
#include "components/fighter_text_stack.h"
#include "components/shader_sprite.h"
#include "core/wall_timers.h"
#include "engine/timer_component.h"
#include "fx/character/combo_fx.h"
#include "fx/character/combo_fx_map.h"
#include "fx/character/cutin_sequence.h"
#include "fx/cinema.h"
#include "fx/fighter_y_sort.h"
#include "fx/fire/fire_aura_glow.h"
#include "fx/floor_pin.h"
#include "fx/nature/nature_attack_fx.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/poison/cell_runs.h"
#include "turn_playback.h"

namespace grivvet::game {

using namespace scene;

namespace {
constexpr double kSubStep = 1.0 / 60.0;
// A shake of strength 2 dies out after 0.4 scaled seconds.
constexpr double kShakeDecayPerSecond = 5.0;
constexpr double kShakeSpread = 10.0;
// Must equal the 0.7 that updateParallax subtracts from each layer's factor, or the layers' total
// shake no longer matches their depth.
constexpr double kStageShakeShare = 0.7;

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
    // A hidden or departing layer covers nothing, and counting its rows would leave them
    // unpainted.
    if (!near || near->isRemoving() || near->isInvisible() || near->priority() < far->priority())
      continue;
    const QRect rows = near->opaqueRows(parent, view);
    // Keeps the tallest single band instead of uniting them: a union of two separate bands would
    // include the gap between, which the far layer must still draw.
    if (rows.height() > best.height()) best = rows;
  }
  return {far, best};
}
}  // namespace

// --- Frame loop --------------------------------------------------------------------------------

int BattleGame::subStepsFor(double scaled) {
  // Rounds to the nearest count: 0.033 s gives 2 steps, and 0.008 s rounds to 0 and is raised to
  // 1. The upper bound keeps the result within int.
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
    // The flags are read in every step, so playback stops within the frame in which the battle
    // ends.
    if (battleStarted_ && !battleEnded_) playback_->advance(sub);
  }

  if (auto feet = _fighterFeetY(); feet && !deployedEntities.empty())
    applyFloorDepth(deployedEntities, *feet);

  // Decay comes before the offsets are drawn, so the frame that reaches zero already stands still.
  if (shakeAmount_ > 0) shakeAmount_ = std::max(0.0, shakeAmount_ - kShakeDecayPerSecond * scaled);
  if (shakeAmount_ > 0) {
    shakeOffsetX_ = (shakeRandom_.nextDouble() - 0.5) * shakeAmount_ * kShakeSpread;
    shakeOffsetY_ = (shakeRandom_.nextDouble() - 0.5) * shakeAmount_ * kShakeSpread;
  } else {
    shakeOffsetX_ = 0;
    shakeOffsetY_ = 0;
  }
  // Closes part of the remaining gap, 5 % in a frame of 1/60 s; the clamp keeps a long frame from
  // overshooting the target.
  panX_ += (panTargetX_ - panX_) * std::clamp(3 * scaled, 0.0, 1.0);
  if (sway_) swayTime_ += realDt();
  if (shader_) {
    shaderTime_ += realDt();
    for (auto* layer : backdropLayers_)
      if (auto* s = dynamic_cast<ShaderSprite*>(layer)) s->time = shaderTime_;
  }
  // Needs the shake offsets, pan and sway time worked out above; the y-sort further down then sees
  // the moved positions.
  updateParallax();
  if (camera().zoom() != 1.0) camera().setZoom(1.0);
  // Rebuilt from the base position each frame, so that shake and jolt do not add up.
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
  // A point exactly on the fighters' line goes to the back layer, as does any point when there is
  // no fighter.
  return line && y > *line ? frontFloorSortLayer_.get() : backFloorSortLayer_.get();
}

void BattleGame::placeFloorSortLayers() {
  auto* a = p1_.get();
  auto* b = p2_.get();
  if (!a && !b) return;
  const int lowest = std::min(a ? a->priority() : b->priority(), b ? b->priority() : a->priority());
  const int highest =
      std::max(a ? a->priority() : b->priority(), b ? b->priority() : a->priority());
  // One below the lowest fighter but not under -2: fighters at 0 and 1 put the back layer at -1
  // and the front layer at 2.
  if (auto* back = backFloorSortLayer_.get(); back && back->priority() != std::max(lowest - 1, -2))
    back->setPriority(std::max(lowest - 1, -2));
  if (auto* front = frontFloorSortLayer_.get(); front && front->priority() != highest + 1)
    front->setPriority(highest + 1);
}

// Every 6 units of depth make one step, from -2 to 4, leaving out 0. An entity 13 in front gets
// ceil(2.17) = 3, one level with the feet gets -1, and one 13 behind gets floor(-2.17) = -3,
// raised to -2.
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

// The layer moves against the pan in proportion to its factor: a pan of 100 shifts a layer of
// factor 0.3 by -30. Sway only lifts and lowers it, by up to 10 times the factor.
QPointF BattleGame::computeParallaxOffset(bool sway, double pan, double factor, double time) {
  return {-pan * factor, sway ? std::sin(0.8 * time) * 10 * factor : 0.0};
}

QPointF BattleGame::layerParallaxOffset(double factor) const {
  return computeParallaxOffset(sway_, panX_, factor, swayTime_);
}

// Where updateParallax places a layer of factor 0.7, shake aside; floor-bound things must turn
// about this point to stay on the picture.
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
  // lastShake_ grants one more pass after a shake has ended, so the layers return to rest; the
  // infinite lastPanX_ left by updateLayout forces a pass after a resize.
  if (std::abs(panX_ - lastPanX_) <= 0.01 && !(shakeAmount_ > 0) && !(lastShake_ > 0) && !sway_ &&
      !std::isinf(lastPanX_))
    return;
  lastPanX_ = panX_;
  lastShake_ = shakeAmount_;
  const QPointF f = layerParallaxOffset(0.7);
  // If snap makes 3 of 3.4, the correction is -0.4. Subtracting it below leaves a layer of factor
  // 0.7 at 3.4, in step with the fighters, and stageTranslation adds it again, so the picture is
  // drawn at 3.
  snapCorrection_ = QPointF(snap(f.x()) - f.x(), snap(f.y()) - f.y());
  const double W = viewWidth_, H = viewHeight_;
  for (auto* layer : backdropLayers_) {
    const double factor = layer->priority() < -9 ? 0.3 : (layer->priority() < -4 ? 0.7 : 1.0);
    const QPointF v = layerParallaxOffset(factor);
    // The stage already carries 0.7 of the shake, so factor 0.3 adds -0.4 and ends at 0.3 in
    // total.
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
  // Only the change since the last call is applied, which keeps whatever moves effects have made
  // in between.
  const QPointF delta = f - floorShift_;
  const double turn = angle - floorAngle_;
  if (!delta.isNull() || turn != 0) {
    // Read before floorShift_ changes: points turn about the old pivot and then travel with it by
    // delta.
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
  // The rows from first up to last stay visible between the bars: in a frame 1000 high with bars
  // of 100, first is 100 and last is 900.
  int first = 0, last = frame.height();
  std::size_t firstBar = screenSpace.size();
  for (std::size_t i = 0; i < screenSpace.size(); ++i) {
    const QRect rows = fx::letterboxBarCover(*screenSpace[i], painter, frame);
    if (rows.isEmpty()) continue;
    firstBar = std::min(firstBar, i);
    // A bar counts only when it reaches the current edge; one in the middle of the view would
    // leave open rows outside it.
    if (rows.top() <= first) first = std::max(first, rows.bottom() + 1);
    if (rows.bottom() + 1 >= last) last = std::min(last, rows.top());
  }
  std::optional<LaterCoverScope> covered;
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
    // The cover ends just before the first bar, since the bars themselves have to paint those
    // rows.
    if (i == firstBar && covered) covered->end();
    Component* c = screenSpace[i];
    if (!c->isRemoving() && !c->isInvisible()) c->renderTree(painter);
  }
}

void BattleGame::onGameResize(QSizeF size) {
  updateLayout(size);
  warmForView();
  // A resize that comes before loading is done leaves the weather for a later call.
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
    // The larger ratio makes the whole image cover the view with 1 % to spare: an image of 2000 by
    // 800 in a view of 1000 by 500 gives max(0.505, 0.63125).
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
  // floorY_ is a share of the first layer's height from its top: with 0.8, a height of 1000 and a
  // view 900 high, the line lies at 900 - 200 = 700.
  const double floorLine = H - (1 - floorY_) * g;
  p1BaseHome_ = QPointF(0.3 * W, floorLine);
  p2BaseHome_ = QPointF(0.7 * W, floorLine);
  p1Home_ = p1BaseHome_;
  p2Home_ = p2BaseHome_;
  // Pressure already built up moves the new homes too.
  p1Home_.setX(p1BaseHome_.x() - p1Pressure_ * 0.15 * W + p2Pressure_ * 0.15 * W);
  // Has to follow the same formula as _addPressure, or the homes would jump at the next hit after
  // a resize.
  p2Home_.setX(p2BaseHome_.x() - p1Pressure_ * 0.15 * W + p2Pressure_ * 0.15 * W);
  const double fighterSize = 0.244 * g;
  for (auto* f : {p1_.get(), p2_.get()}) {
    if (!f) continue;
    f->updateScale(fighterSize);
    // getHomePosition includes the current floor shift and turn, so the next sync adds only what
    // has changed since.
    f->setPosition(getHomePosition(f));
  }
  // Makes the next updateParallax run in full; the layers were just placed without pan or sway.
  lastPanX_ = -std::numeric_limits<double>::infinity();
}

}  // namespace grivvet::game
