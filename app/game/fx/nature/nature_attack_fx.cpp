/*
 * Plays the hits of nature attacks and runs the talonslate rock from conjuring to shatter. A hit
 * wraps its target in vines and may leave a delayed bind, kept in a static map by fighter, that a
 * later detonation takes out and releases before it bursts. For the rock, the shard art is loaded
 * into a shared slot first, then the conjure spawns a rock that rises, hovers, waits for launch()
 * and flies. On arrival it queues the shatter and crash if the slot is filled, and fades out if it
 * is not. Fighters and pieces can go at any moment, so work that runs later mostly reaches them
 * through Component::Ref and checks for null.
 */
#include "fx/nature/nature_attack_fx.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <numbers>

#include "assets/asset_bundle.h"
#include "core/curves.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "engine/timer_component.h"
#include "fx/earth/dirt_particles.h"
#include "fx/earth/punch_launch_fx.h"
#include "fx/earth/stone_skin_fx.h"
#include "fx/fire_spark_sprites.h"
#include "fx/floor_pin.h"
#include "fx/fx_sheet_registry.h"
#include "fx/impacts/ability_hits.h"
#include "fx/nature/nature_motes.h"
#include "fx/nature/nature_self_fx.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/nature/vine_lash_fx.h"
#include "fx/piece_particle.h"
#include "simulation/battle_log.h"
#include "simulation/fighter.h"
#include "simulation/over_time_effects.h"
#include "simulation/protective_effects.h"
#include "utils/json_text.h"

namespace grivvet::game {

namespace {

// Both ends are held as Refs, so an entry whose fighter or wrap has gone can be recognised and
// dropped.
struct DelayedBind {
  Component::Ref<PositionComponent> fighter;
  Component::Ref<VineLashWrap> wrap;
};

// Keyed by raw address, which a new component may reuse after the old one is destroyed. The key is
// only compared; the fighter is reached through the Ref in the entry.
std::map<const PositionComponent*, DelayedBind>& delayedBinds() {
  static std::map<const PositionComponent*, DelayedBind> binds;
  return binds;
}

// Runs before each lookup and insert, so a stale entry is not mistaken for one of a new fighter at
// the same address. The iterator moves on through the result of erase, because erasing invalidates
// the current one.
void dropGoneBinds() {
  auto& b = delayedBinds();
  for (auto it = b.begin(); it != b.end();)
    it = it->second.fighter.get() && it->second.wrap.get() ? std::next(it) : b.erase(it);
}

}  // namespace

VineLashWrap* natureDelayedBindOf(const PositionComponent* fighter) {
  dropGoneBinds();
  auto it = delayedBinds().find(fighter);
  return it == delayedBinds().end() ? nullptr : it->second.wrap.get();
}

// A null fighter or wrap stores nothing. An existing entry is overwritten without releasing its
// wrap, so a caller that replaces a bind must take and release the old one first.
void setNatureDelayedBind(PositionComponent* fighter, VineLashWrap* wrap) {
  dropGoneBinds();
  if (fighter && wrap) delayedBinds()[fighter] = DelayedBind{fighter, wrap};
}

// Only forgets the bind: the wrap stays in the scene, and the caller has to release it.
VineLashWrap* takeNatureDelayedBind(const PositionComponent* fighter) {
  VineLashWrap* wrap = natureDelayedBindOf(fighter);
  delayedBinds().erase(fighter);
  return wrap;
}

namespace {

// The duration of the first delayed trigger in list order, or 0 when the action has none.
std::int64_t delayedTurns(const BattleAction& action) {
  for (const auto& e : action.targetEffects)
    if (e && e->is<DelayedTriggerEffect>()) return e->duration();
  return 0;
}

VineLashWrap* spawnDelayedBind(Component& game, const BattleAction& action,
                               PositionComponent* target, const VineKit& kit) {
  // The map has room for one bind per fighter, so the old wrap is released here; once overwritten
  // it could no longer be found by the detonation.
  if (auto* old = takeNatureDelayedBind(target)) old->release();
  // Only the leaf pool follows the ability's kit; the other values are the same for every tier.
  VineKit bind{std::nullopt, 24,           3, {-0.07, 0.0, 0.06}, {0.3}, 0.5, 2, 10, 0, 30, 10,
               12,           kit.leafPool, 1, {-10.0, 0.0, 8.0},  2,     0};
  VineWrapOptions o;
  o.ride = true;
  // An upper limit: the detonation normally takes and releases the wrap sooner.
  o.seconds = natureDelayedBindCeiling(action);
  o.kit = bind;
  auto* wrap = spawnVineLashWrap(game, target, o);
  if (wrap) setNatureDelayedBind(target, wrap);
  return wrap;
}

}  // namespace

// A trigger of 3 turns gives (3 + 1) * 2 * 2.5 = 20 s, and an action without a delayed trigger
// gives 5 s.
double natureDelayedBindCeiling(const BattleAction& action) {
  return double(delayedTurns(action) + 1) * 2 * 2.5;
}

NatureHit spawnNatureHit(Component& game, const BattleAction& action, PositionComponent* target,
                         PositionComponent* attacker) {
  const NatureVineTier& tier = natureTierFor(action);
  const VineKit kit = natureKitFor(action);
  // Without a target there is nothing to wrap, but the caller still gets the tier's shake.
  if (!target) return {tier.shake};
  double seconds = fx::natureStunSeconds(action);
  // A tier that does not bind, or an ability without a stun, falls back to a wrap of half a
  // second. The test on seconds below relies on this value: exactly 0.5 stays in place, while a
  // stun of one turn (2.5 s) rides the target.
  if (!tier.binds || !(seconds > 0)) seconds = 0.5;
  std::vector<PositionComponent*> nearby;
  if (attacker) nearby.push_back(attacker);
  VineWrapOptions o;
  o.seconds = seconds;
  o.kit = kit;
  o.ride = seconds > 0.5;
  o.nearby = nearby;
  spawnVineLashWrap(game, target, o);
  // The ability's own rarity, also for core moves.
  if (action.rarity != ItemRarity::common) {
    ChargeBurstOptions b;
    b.nearby = nearby;
    spawnVineExplosion(game, target, kit, b);
  }
  // The delayed bind is a second wrap with its own kit and life, next to the one spawned above.
  if (isNatureDelayedBindAbility(action.id)) spawnDelayedBind(game, action, target, kit);
  return {tier.shake};
}

// The shake is 0 in every case, so a sprung trap never moves the camera through this result.
NatureHit spawnNatureTrapSpring(Component& game, const BattleAction& action,
                                PositionComponent* trapped, PositionComponent* other,
                                double seconds) {
  if (!trapped) return {0};
  const VineKit kit = natureKitFor(action);
  std::vector<PositionComponent*> nearby;
  if (other) nearby.push_back(other);
  ChargeBurstOptions b;
  b.nearby = nearby;
  spawnVineExplosion(game, trapped, kit, b);
  VineWrapOptions o;
  o.seconds = seconds;
  o.kit = kit;
  o.coilHeights = std::vector<double>{0.3, 0.48};
  o.torsoFit = true;
  o.ride = true;
  o.nearby = nearby;
  spawnVineLashWrap(game, trapped, o);
  return {0};
}

VineLashTravel* spawnNatureVineShot(Component& game, PositionComponent* caster,
                                    PositionComponent* target) {
  if (!vineLashArt() || !caster || !target) return nullptr;
  return spawnVineLashTravel(game, caster, target, vineLashReachX(caster, target), 0.2);
}

// Collects the names of the trigger effects, not of the abilities, so isNatureDelayedDetonation
// matches a log entry that carries the effect's name. Ids missing from the catalogue are skipped.
std::set<QString> kNatureDelayedDetonationNames() {
  std::set<QString> names;
  for (const auto& id : natureDelayedBindIds())
    if (auto a = BattleAction::getById(id))
      for (const auto& e : a->targetEffects)
        if (e && e->is<DelayedTriggerEffect>()) names.insert(QString::fromStdString(e->name.str()));
  return names;
}

bool isNatureDelayedDetonation(const QString& actionName) {
  return kNatureDelayedDetonationNames().count(actionName) > 0;
}

// The burst plays even when no bind is stored, for example when its wrap has already run out. A
// null fighter finds no bind, since none is ever stored under null, and gives null.
VineLashChargeBurst* playNatureDelayedDetonation(Component& game, PositionComponent* fighter,
                                                 PositionComponent* other) {
  if (auto* wrap = takeNatureDelayedBind(fighter)) wrap->release();
  if (!fighter) return nullptr;
  ChargeBurstOptions o;
  if (other) o.nearby = {other};
  return spawnVineExplosion(game, fighter, VineKit::forTier(natureVineTierRare()), o);
}

}  // namespace grivvet::game

namespace grivvet::fx {

// Stuns do not add up: effects of 1 and 2 turns give 2 * 2.5 = 5 s.
double natureStunSeconds(const BattleAction& action) {
  std::int64_t turns = 0;
  for (const auto& e : action.targetEffects)
    if (e && e->is<StunEffect>()) turns = std::max(turns, e->duration());
  return double(turns) * 2.5;
}

}  // namespace grivvet::fx

// --- Talonslate -------------------------------------------------------------------------------

namespace grivvet::game {

namespace {

// The first call also registers the reset with the battle's caches, and the static handle keeps
// that registration. All access to the shards goes through here, so they cannot be filled without
// it.
std::unique_ptr<TalonslateShards>& shardSlot() {
  static std::unique_ptr<TalonslateShards> shards;
  static const CacheRegistry::Handle entry =
      fx::releasedWithBattle("talonslate shards", [] { resetTalonslateShards(); });
  return shards;
}

// Throws instead of falling back to a default, so one bad value rejects the whole shard list.
double shardNumber(const nlohmann::ordered_json& o, const char* key) {
  if (!o.is_object() || !o.contains(key)) throw std::runtime_error(std::string("missing ") + key);
  const auto& v = o.at(key);
  if (!v.is_number()) throw std::runtime_error(std::string(key) + " is not a number");
  const double d = v.get<double>();
  if (!std::isfinite(d)) throw std::runtime_error(std::string(key) + " is not finite");
  return d;
}

}  // namespace

// Adds one corner for each rect, so the lists share their indices, and fitToCell then derives the
// offsets from both. The bounds check is skipped for a null image, which has no size to compare
// with.
TalonslateShards TalonslateShards::fromJson(QImage image, const nlohmann::ordered_json& json,
                                            QSizeF cell) {
  TalonslateShards s;
  s.image = image;
  if (!json.is_object() || !json.contains("shards") || !json.at("shards").is_array())
    throw std::runtime_error("\"shards\" is not a list");
  const QRectF bounds(QPointF(0, 0), QSizeF(image.size()));
  for (const auto& o : json.at("shards")) {
    const double x = shardNumber(o, "x"), y = shardNumber(o, "y"), w = shardNumber(o, "w"),
                 h = shardNumber(o, "h"), ox = shardNumber(o, "ox"), oy = shardNumber(o, "oy");
    if (w < 0 || h < 0) throw std::runtime_error("a shard has a negative size");
    const QRectF r(x, y, w, h);
    if (!image.isNull() && !bounds.contains(r)) throw std::runtime_error("a shard lies outside");
    s.rects.push_back(r);
    s.corners.emplace_back(ox, oy);
  }
  s.fitToCell(cell);
  return s;
}

// Gives each shard's centre relative to the cell's centre. With a cell 157 wide, a shard 20 wide
// at corner x 10 gets 10 + 10 - 78.5 = -58.5. The list is rebuilt from the corners, so repeated
// calls do not accumulate.
void TalonslateShards::fitToCell(QSizeF cell) {
  offsets.clear();
  for (std::size_t i = 0; i < rects.size() && i < corners.size(); ++i)
    offsets.emplace_back(corners[i].x() + rects[i].width() / 2 - cell.width() / 2,
                         corners[i].y() + rects[i].height() / 2 - cell.height() / 2);
}

// Null until the art is loaded. The pointer ends with the next reset or set, so fetch it again for
// each use.
const TalonslateShards* talonslateShards() {
  return shardSlot().get();
}
void resetTalonslateShards() {
  shardSlot().reset();
}
void setTalonslateShards(TalonslateShards shards) {
  shardSlot() = std::make_unique<TalonslateShards>(std::move(shards));
}

std::optional<QSizeF> talonslateRockCell() {
  auto sheet = fx::fxSheet(QStringLiteral("talonslate_rock"));
  if (!sheet || sheet->count() <= 0) return std::nullopt;
  return sheet->sprite(0).sourceSize();
}

// Costs nothing for battles without the ability: fighters' actions are checked first, then the log
// by action name. Failure is silent and leaves the slot empty, which makes the rock fade out
// instead of shattering.
QCoro::Task<> loadTalonslateShards(Component&, const Fighter* a, const Fighter* b,
                                   const std::vector<BattleLog>& log) {
  if (shardSlot()) co_return;
  auto talonslate = [](const std::string& id) { return id == "brick" || id == "earth_shatter"; };
  bool wanted = false;
  for (const Fighter* f : {a, b})
    if (f)
      for (const auto& action : f->actions()) wanted = wanted || (action && talonslate(action->id));
  for (const BattleLog& entry : log)
    if (!wanted)
      if (const auto action = BattleAction::findByName(entry.actionName))
        wanted = talonslate(action->id);
  if (!wanted) co_return;
  try {
    const QImage image = ImageCache::shared().loadNow(QStringLiteral("fx/talonslate_shards.png"));
    const auto text =
        AssetBundle::shared().loadText(QStringLiteral("assets/images/fx/talonslate_shards.json"));
    if (image.isNull() || !text) co_return;
    // The rock's sheet, when the effect-sheet probe has not registered it: square cells.
    if (!fx::fxSheet(QStringLiteral("talonslate_rock"))) {
      // Has to come before the cell size is read below, which looks up this sheet. The image
      // height serves as the side of the square cells.
      const QImage rock = ImageCache::shared().loadNow(QStringLiteral("fx/talonslate_rock.png"));
      if (!rock.isNull() && rock.height() > 0)
        fx::registerFxSheet(QStringLiteral("talonslate_rock"),
                            std::make_shared<SpriteSheet>(rock, rock.height()));
    }
    // The rock breaks into pieces of its own art.
    if (const auto rock = fx::fxSheet(QStringLiteral("talonslate_rock")); rock && rock->count() > 0)
      (void)fx::sparkArtOf(rock->sprite(0).image());
    // The fallback size only matters until a conjure, which fits the offsets again to the
    // registered cell.
    const QSizeF cell = talonslateRockCell().value_or(QSizeF(157, 157));
    setTalonslateShards(TalonslateShards::fromJson(image, parseJson(text->toStdString()), cell));
    (void)fx::sparkArtOf(image);
  } catch (const std::exception&) {
  }
}

double talonslateRiseShare(double s) {
  s = std::clamp(s, 0.0, 1.0);
  if (s < 0.35) return 0.22 * Curves::easeIn(s / 0.35);
  if (s < 0.78) return 0.22 + 0.84 * Curves::easeOutCubic((s - 0.35) / 0.43);
  return 1 + 0.06 * (1 - Curves::easeInOut((s - 0.78) / 0.22));
}

// Straight travel over 0.4 s with a parabola on top. Halfway, at t = 0.2, the lift is 4 * arc *
// 0.25 = arc, subtracted because y grows downwards. Later times stay at the end point.
QPointF talonslateFlightAt(QPointF from, QPointF to, double t, double arc) {
  const double p = std::clamp(t / 0.4, 0.0, 1.0);
  return {from.x() + (to.x() - from.x()) * p,
          from.y() + (to.y() - from.y()) * p - 4 * arc * p * (1 - p)};
}

// The order matters: texel() needs caster_, and riseAt(0) reads height(), so the size must be set
// before the first position.
TalonslateRock::TalonslateRock(PositionComponent* caster, QPointF hole, QPointF hover,
                               PositionComponent* under, double facing)
    : caster_(caster), under_(under), target_(under), facing_(facing), hole_(hole), hover_(hover) {
  setAnchor(Anchor::center);
  paint_.nearest = true;
  if (auto sheet = fx::fxSheet(QStringLiteral("talonslate_rock")); sheet && sheet->count() > 0) {
    sprite_ = sheet->sprite(0);
    setSize(sprite_.sourceSize() * texel());
    (void)fx::sparkArtOf(sprite_.image());
  }
  if (caster) setPriority(caster->priority() + 1);
  setPosition(riseAt(0));
}

// Scene units per art pixel, taken from the caster: a width of 128 gives 0.5. Once the caster is
// gone it becomes 1.
double TalonslateRock::texel() const {
  auto* c = caster_.get();
  return c ? c->width() / 256 : 1;
}

// Starts with the rock's centre half its height below the hole, so its top edge is just at the
// floor. With hole y 400, height 100 and hover y 300 it goes from 450 to 417 at 0.105 s,
// overshoots to 291 at 0.234 s and ends at 300.
double TalonslateRock::riseY(double t) const {
  const double base = hole_.y() + height() / 2;
  return base + (hover_.y() - base) * talonslateRiseShare(t / 0.3);
}

// During the slow push the rock shakes one texel to either side, switching every 1/30 s and
// beginning on the right.
QPointF TalonslateRock::riseAt(double t) const {
  double x = hover_.x();
  if (t < 0.105) x += (int(std::floor(30 * t)) % 2 == 0) ? texel() : -texel();
  return {x, riseY(t)};
}

// A damped wobble that starts when the shaking ends and reaches 0 at 0.105 + 0.445 = 0.55 s, the
// moment the hover motion also completes. At p = 1/6 the sine is 1, so the tilt is 0.09 * 0.694,
// about 0.06 rad against the facing.
double TalonslateRock::rockAngle(double t) const {
  if (t <= 0.105) return 0;
  const double p = std::clamp((t - 0.105) / 0.445, 0.0, 1.0);
  return -facing_ * 0.09 * (1 - p) * (1 - p) * std::sin(3 * std::numbers::pi * p);
}

// Samples the rise in steps of 1.5 ms and returns the first time the bottom edge is at or above
// the hole. The curve formula is the one in riseY, so change both together. If no sample
// qualifies, the full rise time is returned.
double TalonslateRock::freeAt() const {
  const double h = height();
  for (int i = 0; i <= 200; ++i) {
    const double t = i * 0.3 / 200;
    const double y =
        hole_.y() + h / 2 + (hover_.y() - (hole_.y() + h / 2)) * talonslateRiseShare(t / 0.3);
    if (y + h / 2 <= hole_.y()) return t;
  }
  return 0.3;
}

// A launched rock never counts as in the floor, even when it drops below the hole's height, so
// render does not clip it in flight.
bool TalonslateRock::inFloor() const {
  if (launchAge_) return false;
  return y() + height() / 2 > hole_.y();
}

// Only the first launch counts. The flight starts from wherever the rock is now, so a launch
// during the rise does not jump to the hover point.
void TalonslateRock::launch(QPointF aim, PositionComponent* target) {
  if (launchAge_) return;
  launchAge_ = 0;
  launchFrom_ = position().value();
  launchTo_ = aim;
  target_ = target;
}

void TalonslateRock::update(double dt) {
  const double t = texel();
  auto* caster = caster_.get();
  auto* target = target_.get();
  if (!launchAge_) {
    // A rock conjured under a fighter needs no launch(). After the rise its clock is set to the
    // end of the flight with both ends at the current position, so the next step with time passing
    // breaks it on the spot.
    if (under_.get() && riseAge_ >= 0.3) {
      launchAge_ = 0.4;
      launchFrom_ = launchTo_ = position().value();
      return;
    }
    riseAge_ += dt;
    angle_ = rockAngle(riseAge_);
    // The rise ends at 0.3 s; the hover motion then takes 0.25 s and is held at its last value
    // until launch.
    setPosition(riseAge_ < 0.3 ? riseAt(riseAge_)
                               : punchHoverAt(hover_, std::clamp((riseAge_ - 0.3) / 0.25, 0.0, 1.0),
                                              facing_, t));
    alpha_ = 1;
  } else {
    *launchAge_ += dt;
    const double f = *launchAge_;
    if (f <= 0.4) {
      setPosition(talonslateFlightAt(launchFrom_, launchTo_, f, 44 * t));
      // Half a turn over the flight: at f = 0.2 the rock stands at a quarter turn. The shatter
      // receives the final angle, so the shards start in the rock's last pose.
      angle_ = facing_ * std::numbers::pi * f / 0.4;
      alpha_ = 1;
    } else if (talonslateShards()) {
      // Makes sure the shatter is queued only once, should the rock be updated again before its
      // removal takes effect.
      if (shattered_) return;
      shattered_ = true;
      angle_ = facing_ * std::numbers::pi;
      std::vector<PositionComponent*> fighters;
      if (caster) fighters.push_back(caster);
      if (target) fighters.push_back(target);
      // Without a target, the floor is assumed at the bottom edge of a rock centred on the aim
      // point.
      const double floorY = target ? fighterFloorPoint(target).y() : launchTo_.y() + height() / 2;
      Component* game = findGame();
      if (game) {
        // Copied into locals because the timer runs after the rock has been removed, so the lambda
        // must not reach back into it.
        const QPointF end = launchTo_;
        const double w = caster ? caster->width() : 256;
        const double angle = angle_;
        Component::Ref<PositionComponent> tref(target), cref(caster);
        // After this update step: the shatter adds components and the rock goes.
        game->add(std::make_unique<TimerComponent>(
            0, [game, end, fighters, w, floorY, angle, tref, cref] {
              spawnTalonslateShatter(*game, end, fighters, w, floorY, angle);
              if (auto* tg = tref.get()) {
                std::vector<PositionComponent*> others;
                if (auto* c = cref.get()) others.push_back(c);
                spawnTalonslateCrash(*game, tg, end, others);
              }
            }));
      }
      removeFromParent();
      return;
    } else {
      // The ending without shard art: the rock stays at the aim point and fades over 0.3 s, slowly
      // at first. Halfway, alpha is 1 - 0.25 = 0.75.
      const double p = std::clamp((f - 0.4) / 0.3, 0.0, 1.0);
      if (p >= 1) {
        removeFromParent();
        return;
      }
      setPosition(launchTo_);
      angle_ = facing_ * std::numbers::pi;
      alpha_ = 1 - p * p;
    }
  }
  // Snaps the position to whole texels, so the art moves on its own pixel grid.
  setPosition(QPointF(std::round(x() / t) * t, std::round(y() / t) * t));
  QColor c = Qt::white;
  c.setAlphaF(float(std::clamp(alpha_, 0.0, 1.0)));
  paint_.color = c;
  paint_.opacity = std::clamp(alpha_, 0.0, 1.0);
  // Before launch the rock draws just above its caster. With a target it draws above both fighters
  // while far off and one step behind the target once near. For a rock 157 wide and a target 256
  // wide, the switch comes at 78.5 + 56.3 = 134.8 units between their x positions.
  int want;
  if (!target || (!launchAge_ && !under_.get()))
    want = caster ? caster->priority() + 1 : priority();
  else if (std::abs(x() - target->x()) >= width() / 2 + target->width() * 0.22)
    want = std::max(caster ? caster->priority() : target->priority(), target->priority()) + 1;
  else
    want = target->priority() - 1;
  if (want != priority()) setPriority(want);
}

void TalonslateRock::render(QPainter& painter) {
  if (sprite_.isNull()) return;
  const double w = width(), h = height();
  // The piece drawing is given no clip, so it is used only once the rock is clear of the floor;
  // until then the sprite path below cuts it off at the hole.
  if (!inFloor() && fx::particlePieceArtReady(sprite_.image())) {
    auto* c = caster_.get();
    fx::drawParticlePiece(painter, sprite_.image(), this, sprite_.source(), angle_, w / 2, h / 2,
                          c ? c->width() : 256, alpha_);
    return;
  }
  painter.save();
  // The visible height from the rock's top edge down to the hole. With hole y 400, centre 417 and
  // height 100 the top is at 367, so 33 units show. It is set before the rotation, which keeps the
  // cut level while the rock tilts.
  const double clipH = inFloor() ? hole_.y() - (y() - h / 2) : h;
  painter.setClipRect(QRectF(0, 0, w, std::max(0.0, clipH)), Qt::IntersectClip);
  painter.translate(w / 2, h / 2);
  painter.rotate(angle_ * 180 / std::numbers::pi);
  painter.translate(-w / 2, -h / 2);
  sprite_.render(painter, QRectF(0, 0, w, h), paint_);
  painter.restore();
}

// Aims the centre half a rock width short of the target, so the leading edge meets its middle. For
// facing 1, width 157 and target x 600 the centre goes to 521.5.
QPointF talonslateRockTarget(const TalonslateRock& rock, const PositionComponent* target) {
  return {target->x() - rock.facing() * rock.width() / 2, target->y() - target->height() * 0.5};
}

ShardFlight::ShardFlight(std::unique_ptr<fx::ParticleFlight> landing, double baseAngle)
    : landing_(std::move(landing)), baseAngle_(baseAngle) {}
QPointF ShardFlight::offsetAt(double t) {
  return landing_->offsetAt(1.8 * t);
}
// Subtracting the landing's own starting angle makes the shard begin at exactly baseAngle_,
// without a jump from the rock's pose.
double ShardFlight::angleAt(double t) const {
  return baseAngle_ + landing_->angleAt(1.8 * t) - landing_->angleAt(0);
}
// Must use the same factor as the sped-up time above: a landing of 0.9 s lasts 0.5 s here.
double ShardFlight::life() const {
  return landing_->life() / 1.8;
}

// The very high priority places it after the pieces in update order, so it sorts by this frame's
// positions. priorityOf receives the index in the given list.
PieceSort::PieceSort(std::vector<PositionComponent*> pieces, std::function<int(int)> priorityOf)
    : priorityOf_(std::move(priorityOf)) {
  setPriority(1 << 30);
  for (auto* p : pieces) pieces_.emplace_back(p);
}

// Gone pieces are skipped but kept in the list, because callers look up their own data by the same
// index. When no piece is left, the sorter removes itself.
void PieceSort::update(double) {
  bool any = false;
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    auto* p = pieces_[i].get();
    if (!p || p->isRemoving()) continue;
    any = true;
    const int want = priorityOf_(int(i));
    if (want != p->priority()) p->setPriority(want);
  }
  if (!any) removeFromParent();
}

// Borrows the vine charge burst for the opening in the floor, with leaves, leaf bits and dust all
// turned off.
void spawnTalonslateHole(Component& scene, PositionComponent* fighter, QPointF hole) {
  VineKit kit;
  kit.burstLeafCount = 0;
  ChargeBurstOptions o;
  o.maxTexels = 102;
  o.holdSeconds = 0.41;
  o.at = hole;
  o.dust = false;
  o.leafBits = false;
  o.pixelScale = 2;
  spawnVineLashChargeBurst(scene, fighter, kit, o);
}

void spawnTalonslateFloorBreak(Component& scene, PositionComponent* fighter, QPointF point,
                               int dirt, int stones, double strength) {
  if (!fighter) return;
  std::vector<PositionComponent*> one{fighter};
  DirtBurstOptions o;
  o.floorPinned = true;
  spawnDirtBurst(
      scene, point, dirt, fighter->priority() + 1,
      [one](QPointF p) -> std::optional<int> { return vineDebrisPriority(one, p); },
      fighter->width(), strength, o);
  auto motes = spawnStoneFloorMoteList(scene, point, stones, fighter->width(), fighter->priority());
  if (motes.empty()) return;
  std::vector<PositionComponent*> pieces(motes.begin(), motes.end());
  std::vector<int> diffs;
  // Remembers each mote's priority relative to the fighter at spawn. A mote at 12 beside a fighter
  // at 10 keeps +2, so it moves to 32 when the fighter goes to 30.
  for (auto* m : motes) diffs.push_back(m->priority() - fighter->priority());
  Component::Ref<PositionComponent> ref(fighter);
  scene.add(std::make_unique<PieceSort>(pieces, [ref, diffs](int i) {
    auto* f = ref.get();
    return (f ? f->priority() : 0) + diffs[std::size_t(i)];
  }));
}

TalonslateRock* spawnTalonslateConjure(Component& scene, PositionComponent* caster, double facing,
                                       TalonslateConjureOptions options) {
  if (!caster) return nullptr;
  const double s = caster->width() / 256;
  const QSizeF cell = talonslateRockCell().value_or(QSizeF(0, 0));
  // The shards may have been read with the fallback cell, so their offsets are fitted to the
  // registered one before this rock can break.
  if (shardSlot() && !cell.isEmpty()) shardSlot()->fitToCell(cell);
  // Half the rock's width in scene units, signed by the facing.
  const double b = cell.width() * s * facing / 2;
  QPointF hover, hole;
  if (!options.under) {
    const QPointF fist = punchFistPoint(caster);
    const double floorY = fighterFloorPoint(caster).y();
    // Places the rock's near edge at the fist, and high enough that at least 72 texels stay free
    // below it. At scale 1 with floor y 400 and a cell 157 high, the centre is at 400 - 72 - 78.5
    // = 249.5 or higher.
    hover = QPointF(fist.x() + b, std::min(fist.y(), floorY - 72 * s - cell.height() * s / 2));
    hole = QPointF(hover.x(), floorY);
  } else {
    const double floorY = fighterFloorPoint(options.under).y();
    // The same point talonslateRockTarget would give for this fighter, so the rock comes up where
    // a thrown one would land.
    hover = QPointF(options.under->x() - b, options.under->y() - options.under->height() * 0.5);
    hole = QPointF(hover.x(), floorY);
  }
  auto* rock =
      scene.add(std::make_unique<TalonslateRock>(caster, hole, hover, options.under, facing));
  if (Game* g = gameOf(scene)) {
    Component::Ref<TalonslateRock> ref(rock);
    // The pinned points are the rock's own members, so the pin has to end when the rock is gone.
    // It also ends at launch, when the flight takes over from hole and hover.
    fx::pinPointsToFloor(g, {rock->holePoint(), rock->hoverPoint()}, hole, [ref] {
      auto* r = ref.get();
      return !r || r->launched() || r->isRemoving();
    });
  }
  PositionComponent* floorFighter = options.under ? options.under : caster;
  spawnTalonslateHole(scene, floorFighter, hole);
  spawnTalonslateFloorBreak(scene, floorFighter, hole, 20, options.stones ? 14 : 0);
  Component::Ref<PositionComponent> fref(floorFighter);
  Component* root = &scene;
  const bool stones = options.stones;
  // A second, weaker break when the rock's bottom edge leaves the floor. The delay is at least
  // 0.01 s, and nothing spawns if the fighter has gone by then.
  scene.add(
      std::make_unique<TimerComponent>(std::max(rock->freeAt(), 0.01), [fref, root, hole, stones] {
        if (auto* f = fref.get())
          spawnTalonslateFloorBreak(*root, f, hole, 12, stones ? 9 : 0, 0.6);
      }));
  return rock;
}

// Returns the impact strip, or null when there is no target or no strip; the dirt is thrown up
// even without the strip's sheet.
Component* spawnTalonslateCrash(Component& scene, PositionComponent* target, QPointF at,
                                std::vector<PositionComponent*> others) {
  if (!target) return nullptr;
  std::vector<PositionComponent*> fighters{target};
  fighters.insert(fighters.end(), others.begin(), others.end());
  auto sortBy = [fighters](QPointF p) -> std::optional<int> {
    return vineDebrisPriority(fighters, p);
  };
  DirtBurstOptions o;
  o.floorY = fighterFloorPoint(target).y();
  o.floorPinned = true;
  auto dirt =
      spawnDirtBurst(scene, at, 14, target->priority() + 2, sortBy, target->width(), 1.4, o);
  if (!dirt.empty()) {
    std::vector<PositionComponent*> pieces(dirt.begin(), dirt.end());
    std::vector<Component::Ref<PositionComponent>> refs(pieces.begin(), pieces.end());
    // The dirt is sorted again each frame by where it is now, as a clod can pass from one
    // fighter's side to another's.
    scene.add(std::make_unique<PieceSort>(pieces, [refs, fighters](int i) {
      auto* p = refs[std::size_t(i)].get();
      return p ? vineDebrisPriority(fighters, p->position().value()) : 0;
    }));
  }
  if (auto sheet = fx::fxSheet(QStringLiteral("impact_nature")); sheet && sheet->count() > 0) {
    const double s = target->width() / 256;
    auto* strip = fx::spawnElementImpactStrip(scene, QStringLiteral("impact_nature"), at,
                                              target->priority() - 1,
                                              sheet->sprite(0).sourceSize().width() * s);
    if (strip) {
      // Snapped to the target's texel grid, then held one step behind the target as its priority
      // changes.
      strip->setPosition(QPointF(std::round(strip->x() / s) * s, std::round(strip->y() / s) * s));
      Component::Ref<PositionComponent> tref(target);
      scene.add(std::make_unique<PieceSort>(std::vector<PositionComponent*>{strip}, [tref](int) {
        auto* t = tref.get();
        return t ? t->priority() - 1 : 0;
      }));
      return strip;
    }
  }
  return nullptr;
}

// Returns an empty list when no shard art is loaded. Otherwise each shard starts where it sat in
// the rock, turned by the rock's final angle, and hops away to the floor.
std::vector<fx::PieceParticle*> spawnTalonslateShatter(Component& scene, QPointF at,
                                                       std::vector<PositionComponent*> fighters,
                                                       double w, double floorY, double angle) {
  std::vector<fx::PieceParticle*> out;
  const TalonslateShards* shards = talonslateShards();
  if (!shards) return out;
  VisualRandom rng(0);
  const double c = std::cos(angle), sn = std::sin(angle), scale = w / 256;
  auto sortBy = [fighters](QPointF p) -> std::optional<int> {
    return vineDebrisPriority(fighters, p);
  };
  // Holds two points per shard, start then landing, so both can be pinned to the floor. It is
  // shared because the pieces and the pin use it after this function returns.
  auto points = std::make_shared<std::vector<QPointF>>();
  points->reserve(shards->rects.size() * 2);
  for (std::size_t i = 0; i < shards->rects.size(); ++i) {
    const QPointF o = shards->offsets[i];
    // Turns the shard's offset with the rock. At half a turn, offset (-58.5, 10) becomes (58.5,
    // -10) before scaling.
    points->push_back(at + QPointF(o.x() * c - o.y() * sn, o.x() * sn + o.y() * c) * scale);
    const QPointF start = points->back();
    // Scatters the landing depth by up to 6 % of the width, about 15 units at 256, and lifts the
    // centre by half the shard's height so that its bottom edge rests there.
    const double landY =
        floorY + rng.nextDouble() * w * 0.06 - shards->rects[i].height() * scale / 2;
    points->emplace_back(start.x(), landY);
    const double dir = start.x() < at.x() ? -1 : 1;
    const double speed = 2.8 + 1.4 * rng.nextDouble();
    // Converts the drop into the flight's own units of w / 530: at width 256 a drop of 60 becomes
    // about 124. A shard already below its landing height gets 0 instead of a negative fall.
    const double fall = std::max(0.0, (landY - start.y()) / (w / 530));
    auto flight = std::make_unique<ShardFlight>(
        std::make_unique<fx::ParticleLanding>(rng, fall, dir, speed), angle);
    // Two points were just added, so this is the start. The piece reads it through the index each
    // time and so follows the pin when it moves the point.
    const std::size_t index = points->size() - 2;
    out.push_back(scene.add(std::make_unique<fx::PieceParticle>(
        std::move(flight), [points, index] { return (*points)[index]; },
        vineDebrisPriority(fighters, start), shards->image, shards->rects[i], w, sortBy)));
  }
  if (Game* g = gameOf(scene)) {
    std::vector<QPointF*> ptrs;
    for (auto& p : *points) ptrs.push_back(&p);
    std::vector<Component::Ref<fx::PieceParticle>> refs(out.begin(), out.end());
    // Capturing points in the end test keeps the vector alive for the raw pointers in ptrs. The
    // pin ends once every shard is gone or being removed.
    fx::pinPointsToFloor(g, ptrs, QPointF(at.x(), floorY), [points, refs] {
      for (const auto& r : refs)
        if (auto* p = r.get(); p && !p->isRemoving()) return false;
      return true;
    });
  }
  std::vector<PositionComponent*> pieces(out.begin(), out.end());
  std::vector<Component::Ref<PositionComponent>> refs(pieces.begin(), pieces.end());
  scene.add(std::make_unique<PieceSort>(pieces, [refs, fighters](int i) {
    auto* p = refs[std::size_t(i)].get();
    return p ? vineDebrisPriority(fighters, p->position().value()) : 0;
  }));
  return out;
}

}  // namespace grivvet::game
