/*
 * Spawns the parts of the earth shatter attack: windup, strike, crack, eruption, grip, heave and
 * cinema. Each spawn function first looks up the scene's component and adds nothing when that or a
 * fighter it needs is absent. The bursts reuse the vine explosion with earthKit, in several parts
 * joined by thrown dirt. The grip also needs its art, so loadEarthShatterGrip must have filled the
 * slot before spawnEarthShatterPin; from then on EarthShatterGrip runs frames, release callback,
 * priority and removal from its own clock.
 */
#include "fx/earth/earth_shatter_fx.h"
#include "fx/fx_sheet_registry.h"

#include <algorithm>
#include <cmath>

#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "engine/timer_component.h"
#include "fx/aether/aether_wave_b_fx.h"
#include "fx/character/character_fx.h"
#include "fx/earth/dirt_particles.h"
#include "fx/fighter_steps.h"
#include "fx/floor_pin.h"
#include "fx/fx_host.h"
#include "fx/nature/nature_attack_fx.h"
#include "simulation/fighter.h"

namespace grivvet::fx {

namespace {

struct GripArt {
  std::vector<Sprite> frames;
  QSizeF cell;
};
std::unique_ptr<GripArt>& gripSlot() {
  static std::unique_ptr<GripArt> art;
  static const CacheRegistry::Handle entry =
      releasedWithBattle("earth grip art", [] { gripSlot().reset(); });
  return art;
}

game::DebrisPriority sortAmong(std::vector<PositionComponent*> fighters) {
  return
      [fighters](QPointF p) -> std::optional<int> { return game::vineDebrisPriority(fighters, p); };
}

bool hasEarthShatter(const Fighter* f) {
  if (!f) return false;
  for (const auto& a : f->actions())
    if (a && a->id == "earth_shatter") return true;
  return false;
}

}  // namespace

const game::VineKit& earthKit() {
  static const game::VineKit kit = [] {
    game::VineKit k;
    k.burstLeafCount = 0;
    return k;
  }();
  return kit;
}

QCoro::Task<> loadEarthShatterGrip(Component&, const Fighter* fighter1, const Fighter* fighter2) {
  if (gripSlot()) co_return;
  // The sheet is read only if a fighter has the action; otherwise the slot stays empty and
  // spawnEarthShatterPin returns null.
  if (!hasEarthShatter(fighter1) && !hasEarthShatter(fighter2)) co_return;
  const QImage image =
      ImageCache::shared().loadNow(QStringLiteral("fx/earth_shatter_grip_sheet.png"));
  if (image.isNull() || image.width() < 8 || image.height() < 3) co_return;
  const QSize cell(image.width() / 8, image.height() / 3);
  const SpriteSheet sheet(image, cell);
  auto art = std::make_unique<GripArt>();
  art->cell = QSizeF(cell);
  // These 24 frames match the count of 24 in EarthShatterGrip::update and the starting frame 23 in
  // spawnEarthShatterPin; change them together.
  for (int i = 0; i < 24; ++i) art->frames.push_back(sheet.sprite(i));
  gripSlot() = std::move(art);
}

void setEarthShatterGripFramesForTest(std::vector<Sprite> frames, QSizeF cell) {
  if (frames.empty()) {
    gripSlot().reset();
    return;
  }
  gripSlot() = std::make_unique<GripArt>(GripArt{std::move(frames), cell});
}

double earthShatterCrackOpenUntil(double stunSeconds) {
  // Adds 1.2 s in total: a stun of 1 s gives 2.2.
  return stunSeconds + 0.2 - 0.05 + 0.75 + 0.3;
}

std::vector<double> earthShatterCrackXs(double fromX, double toX, double scale) {
  const double span = toX - fromX;
  // Neighbouring points lie at most 230 * scale apart. A span of 500 at scale 1 needs 3 steps, so
  // 4 points about 167 apart; a scale of 0 or less leaves only the two ends.
  const int steps = scale > 0 ? int(std::ceil(std::abs(span) / (230 * scale))) : 0;
  // At least two points, which keeps n - 1 above zero here and in spawnEarthShatterCrack.
  const int n = std::max(steps + 1, 2);
  std::vector<double> xs;
  for (int i = 0; i < n; ++i) xs.push_back(fromX + i * span / (n - 1));
  return xs;
}

// Runs the frames backwards to 0 in 0.3 s, holds 0 until release, then plays forwards to the last
// in 0.9 s. With 24 frames, t = 0.1 gives round(0.667 * 23) = 15.
int earthShatterGripFrameAt(int frames, double t, double releaseAt) {
  const int last = frames - 1;
  if (t < 0.3) return int(std::lround((1 - std::clamp(t / 0.3, 0.0, 1.0)) * last));
  if (t < releaseAt) return 0;
  return int(std::lround(std::clamp((t - releaseAt) / 0.9, 0.0, 1.0) * last));
}

game::VineLashChargeBurst* spawnEarthShatterWindup(FxHost& scene, PositionComponent* caster) {
  Component* game = sceneComponent(scene);
  if (!game || !caster) return nullptr;
  game::ChargeBurstOptions o;
  o.maxTexels = 27;
  o.holdSeconds = 0.35;
  o.dust = false;
  o.leafBits = false;
  return game::spawnVineExplosion(*game, caster, earthKit(), o);
}

void spawnEarthShatterEruption(FxHost& scene, PositionComponent* target,
                               PositionComponent* attacker, const AbilityPalette& palette) {
  Component* game = sceneComponent(scene);
  if (!game || !target) return;
  const QPointF floor = game::fighterFloorPoint(target);
  game::ChargeBurstOptions o;
  o.maxTexels = 102;
  if (attacker) o.nearby = {attacker};
  o.holdSeconds = 0.5;
  o.dust = false;
  o.leafBits = false;
  game::spawnVineExplosion(*game, target, earthKit(), o);
  std::vector<PositionComponent*> both{target};
  if (attacker) both.push_back(attacker);
  game::DirtBurstOptions d;
  d.floorY = floor.y();
  d.floorPinned = true;
  game::spawnDirtBurst(*game, floor, 24, target->priority() + 2, sortAmong(both), target->width(),
                       1.7, d);
  const double w = target->width();
  // Refs rather than raw pointers, because occluders may be called after a fighter has gone;
  // missing ones are left out.
  Component::Ref<PositionComponent> targetRef(target), attackerRef(attacker);
  game::FocusLinesOptions lines;
  lines.occluders = [targetRef, attackerRef] {
    std::vector<PositionComponent*> out;
    for (PositionComponent* f : {targetRef.get(), attackerRef.get()})
      if (f) out.push_back(f);
    return out;
  };
  game->add(std::make_unique<game::AnimeFocusLines>(
      QColor::fromRgba(palette.core), QColor::fromRgba(palette.floor), raisedOn(target, 0.5),
      target, 0.5, w > 0 ? std::max(1.5, 3 * w / 256) : 3.0, std::move(lines)));
}

EarthShatterGrip::EarthShatterGrip(PositionComponent* fighter, game::VineLashFramePiece* piece,
                                   std::vector<PositionComponent*> others, double releaseAt,
                                   std::function<void()> onRelease)
    : fighter_(fighter),
      piece_(piece),
      others_(others.begin(), others.end()),
      releaseAt_(releaseAt),
      onRelease_(std::move(onRelease)) {}

void EarthShatterGrip::update(double dt) {
  elapsed_ += dt;
  if (!released_ && elapsed_ >= releaseAt_) {
    // The flag is set and the callback emptied before the call, so the callback runs once even if
    // it leads back into update.
    released_ = true;
    if (onRelease_) std::exchange(onRelease_, nullptr)();
  }
  // After release come 0.9 s of frames, 0.4 s of hold and 0.4 s of fade: with release at 2, the
  // frames end at 2.9, fading starts at 3.3 and the end is 3.7.
  const double end = 0.9 + releaseAt_ + 0.4 + 0.4;
  auto* piece = piece_.get();
  if (elapsed_ >= end || !piece || piece->isRemoving()) {
    if (piece) piece->removeFromParent();
    removeFromParent();
    return;
  }
  piece->setFrame(earthShatterGripFrameAt(24, elapsed_, releaseAt_));
  piece->opacity = elapsed_ < end - 0.4 ? 1 : 1 - (elapsed_ - (end - 0.4)) / 0.4;
  auto* f = fighter_.get();
  // Without the fighter the base is the piece's own priority less 2, so the 2 added below cancels
  // out and the piece does not climb with every update.
  int priority = f ? f->priority() : piece->priority() - 2;
  // Others whose floor line is above the piece's y on the screen also go beneath it, so the
  // highest of their priorities counts.
  for (const auto& ref : others_)
    if (auto* o = ref.get(); o && !o->isRemoving() && game::fighterFloorY(o) < piece->y())
      priority = std::max(priority, o->priority());
  if (piece->priority() != priority + 2) piece->setPriority(priority + 2);
}

EarthShatterGrip* spawnEarthShatterPin(FxHost& scene, PositionComponent* target,
                                       const std::vector<PositionComponent*>& others,
                                       std::function<void()> onRelease, double releaseAt) {
  Component* game = sceneComponent(scene);
  const GripArt* art = gripSlot().get();
  if (!game || !target || !art) return nullptr;
  const QSizeF size = art->cell * (target->width() / 256);
  const QPointF floor = game::fighterFloorPoint(target);
  // The offsets are fractions of the drawn size, so the grip keeps its place on the floor point
  // whatever the target's width.
  const QPointF at(floor.x() - 0.027906976744186074 * size.width(),
                   floor.y() + 0.3480392156862745 * size.height());
  game::VineLashFramePieceOptions o;
  o.priority = target->priority() + 2;
  auto* piece = game->add(std::make_unique<game::VineLashFramePiece>(art->frames, at, size, o));
  // Matches what earthShatterGripFrameAt gives at time 0, so the piece is on the right frame even
  // before the first update.
  piece->setFrame(23);
  pinPiecesToFloor(game->findGame(), {piece}, floor);
  return game->add(
      std::make_unique<EarthShatterGrip>(target, piece, others, releaseAt, std::move(onRelease)));
}

game::VineLashChargeBurst* spawnEarthShatterStrike(FxHost& scene, PositionComponent* caster,
                                                   PositionComponent* target, int dir) {
  Component* game = sceneComponent(scene);
  if (!game || !caster) return nullptr;
  // A caster 256 wide with dir -1 strikes 76.8 to the left of its floor point.
  const QPointF at = game::fighterFloorPoint(caster) + QPointF(caster->width() * dir * 0.3, 0);
  game::ChargeBurstOptions o;
  o.maxTexels = 70;
  if (target) o.nearby = {target};
  o.dust = false;
  o.leafBits = false;
  o.at = at;
  auto* burst = game::spawnVineExplosion(*game, caster, earthKit(), o);
  std::vector<PositionComponent*> both{caster};
  if (target) both.push_back(target);
  game::DirtBurstOptions d;
  d.direction = dir;
  d.floorPinned = true;
  game::spawnDirtBurst(*game, at, 8, caster->priority() + 1, sortAmong(both), caster->width(), 0.8,
                       d);
  return burst;
}

EarthShatterCrack spawnEarthShatterCrack(FxHost& scene, PositionComponent* caster,
                                         PositionComponent* target, double openUntil) {
  // Shared with the timers: on return it holds at most the first burst, and later ones are
  // appended as their timers fire. The pointers do not own the bursts.
  auto result = std::make_shared<std::vector<game::VineLashChargeBurst*>>();
  Component* game = sceneComponent(scene);
  if (!game || !caster || !target) return result;
  const QPointF from = game::fighterFloorPoint(caster);
  const QPointF to = game::fighterFloorPoint(target);
  const auto xs = earthShatterCrackXs(from.x(), to.x(), caster->width() / 256);
  const double dirtDir = to.x() >= from.x() ? 1 : -1;
  const int n = int(xs.size());
  Component::Ref<PositionComponent> casterRef(caster), targetRef(target);
  Component::Ref<Component> gameRef(game);
  for (int i = 0; i < n; ++i) {
    const double share = double(i) / (n - 1);
    const QPointF point(xs[std::size_t(i)], from.y() + (to.y() - from.y()) * share);
    // The crack travels in 0.4 s: four points get delays of 0, 0.133, 0.267 and 0.4.
    const double delay = share * 0.4;
    auto spawn = [casterRef, targetRef, gameRef, result, share, point, delay, openUntil, dirtDir] {
      auto* c = casterRef.get();
      auto* t = targetRef.get();
      auto* g = gameRef.get();
      // Checked again here because a timer may fire after a fighter or the scene has gone.
      if (!c || !t || !g || c->isRemoving() || t->isRemoving()) return;
      // The half nearer each fighter uses that fighter as host; the midpoint goes to the target.
      PositionComponent* host = share >= 0.5 ? t : c;
      PositionComponent* other = host == t ? c : t;
      game::ChargeBurstOptions o;
      o.maxTexels = 27;
      o.nearby = {other};
      // Taking off the delay makes the holds end together: with openUntil 2.2, the first holds
      // 2.06 s from 0 and the last 1.66 s from 0.4.
      o.holdSeconds = std::max(0.0, openUntil - delay - 0.14);
      o.at = point;
      o.dust = false;
      if (auto* b = game::spawnVineExplosion(*g, host, earthKit(), o)) result->push_back(b);
      game::DirtBurstOptions d;
      d.direction = dirtDir;
      d.floorPinned = true;
      game::spawnDirtBurst(*g, point, 3, host->priority() + 1, sortAmong({c, t}), host->width(),
                           0.6, d);
    };
    if (i == 0)
      spawn();
    else
      game->add(std::make_unique<TimerComponent>(delay, spawn));
  }
  return result;
}

PositionComponent* spawnEarthShatterHeave(FxHost& scene, PositionComponent* caster,
                                          PositionComponent* target, int dir) {
  Component* game = sceneComponent(scene);
  if (!game || !caster) return nullptr;
  game::TalonslateConjureOptions o;
  // target may be null here; only the scene and the caster are required.
  o.under = target;
  o.stones = false;
  return game::spawnTalonslateConjure(*game, caster, dir, o);
}

TimelinePlayer* spawnEarthShatterCinema(FxHost& scene, PositionComponent* target) {
  Component* game = sceneComponent(scene);
  if (!game || !target) return nullptr;
  return spawnAetherCinema(*game, target, "aether_cinema_epic_timeline");
}

}  // namespace grivvet::fx
