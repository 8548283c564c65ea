/*
 * Starts the poison visuals of a battle: hits, floor beds, smoke, dash trails, a lobbed zone and a
 * damage-ticking spore cloud. Most spawners find the scene, give up quietly when something they
 * need is missing, and start a named timeline there; the floor effects also register a depth zone
 * or join the poison pool under the feet. Small helper components then follow, sample or end what
 * was started. Because effects and fighters can leave the scene in any order, whatever outlives a
 * call holds a Ref and checks it before use.
 */
#include "fx/poison/poison_fx.h"

#include <QColor>

#include <random>

#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "engine/game.h"
#include "engine/paint_effects.h"
#include "engine/position_component.h"
#include "engine/seed_source.h"
#include "engine/timer_component.h"
#include "fx/ability_palette.h"
#include "fx/character/character_fx.h"
#include "fx/character_fx_registry.h"
#include "fx/fighter_steps.h"
#include "fx/fire_spark_sprites.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/gas/gas_cloud.h"
#include "fx/impacts/buff_reactions.h"
#include "fx/impacts/impact_burst.h"
#include "fx/nature/paralysis_fx.h"
#include "fx/poison/poison_pool.h"
#include "fx/poison/venom_glob.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

namespace {

// One generator for the random choices made here, seeded on first use, so successive effects
// differ.
std::mt19937& poisonRandom() {
  static std::mt19937 rng{freshVisualSeed()};
  return rng;
}

// Null when the host is not itself a component; the callers take that as nothing to draw on.
Component* sceneOf(FxHost& host) {
  return dynamic_cast<Component*>(&host);
}

// Alive from the start (loading or waiting to mount) until it leaves the scene.
std::function<bool()> whileInScene(Component* c) {
  // The returned test may outlive the component, so it holds a Ref, and a component that is
  // already being removed counts as gone.
  Component::Ref<Component> ref(c);
  return [ref] {
    Component* p = ref.get();
    return p && !p->isRemoving() && !p->isRemoved();
  };
}

void addFloorDepthZone(Game* game, QPointF feet, double width, Component* fighter,
                       std::function<bool()> alive) {
  if (!game) return;
  ParticleDepthZone zone;
  // The feet and width are copied, so the zone stays where the effect was laid even if the fighter
  // walks off. Feet at x 500 with width 200 give 301 to 699.
  zone.bounds = [feet, width] {
    return ParticleDepthZone::Bounds{feet.x() - 0.995 * width, feet.x() + 0.995 * width, feet.y()};
  };
  zone.priority = [] { return 21; };
  zone.alive = std::move(alive);
  zone.fighter = fighter;
  addParticleDepthZone(game, std::move(zone));
}

// Every 0.1 s: ends the zone bed (with its exit) once the zone or the bed is gone.
class ZoneBedWatch : public Component {
 public:
  // `alive` speaks for the zone and `live` for the bed's timeline; the watch ends itself as soon
  // as either one fails.
  ZoneBedWatch(std::function<bool()> alive, std::function<bool()> live, TimelinePlayer* bed)
      : alive_(std::move(alive)), live_(std::move(live)), bed_(bed) {}
  void update(double dt) override {
    clock_ += dt;
    if (clock_ < 0.1) return;
    // Reset to zero rather than reduced by 0.1, so a long frame causes one check and not several.
    clock_ = 0;
    // An empty `alive` counts as a zone that is over, so such a bed ends at the first check.
    if (alive_ && alive_() && live_()) return;
    if (TimelinePlayer* p = bed_.get(); isPresent(p)) p->endWithExit();
    removeFromParent();
  }

 private:
  std::function<bool()> alive_, live_;
  Component::Ref<TimelinePlayer> bed_;
  double clock_ = 0;
};

}  // namespace

// With no burst speed these bubbles just rise, from a patch 0.4 widths to either side. Delays of
// up to 0.55 s and lives of up to 1.3 s end the swarm within 1.85 s.
const BubbleSwarmShape& poisonVortexBubbles() {
  static const BubbleSwarmShape s =
      BubbleSwarmShape{34, 0, 0, 0.28, 0.55, 0.8, 1.3, 0.06, 1.4, 0.02, 8, 20, 0.35, 0.55, 0.4};
  return s;
}

// Small and brief, because the dash trail spawns one such swarm on each of its beats; a swarm is
// over within 0.75 s.
const BubbleSwarmShape& poisonTrailBubbles() {
  static const BubbleSwarmShape s =
      BubbleSwarmShape{5, 0, 0, 0.1, 0.2, 0.35, 0.7, 0.03, 1.2, 0.03, 6, 12, 0.25, 0.05, 0.12};
  return s;
}

void spawnPoisonExplosion(Component& parent, const PoisonExplosionOptions& o) {
  if (!FxTimelineStore::of("poison_explosion_timeline")) return;  // quiet, without a log line
  SpawnFxOptions s;
  s.host = o.host;
  s.feet = o.feet;
  // A host's width overrides the width in the options, which counts just for explosions placed at
  // bare feet.
  s.width = o.host ? o.host->width() : o.width;
  s.priorityRel = o.priorityRel;
  spawnFxTimeline(&parent, "poison_explosion_timeline", s);
}

// A glob needs a carrier, so a throwaway one is made at the point and removed again at the end.
// The glob is told to splash before it joins the scene, and start and end are the same point
// because there is no flight.
void splashGlobAt(Component& scene, QPointF point, double width) {
  auto* carrier = scene.add(std::make_unique<PositionComponent>(point, QSizeF(0, 0)));
  VenomGlob::Options o;
  o.splashOnArrival = false;
  auto glob = std::make_unique<VenomGlob>(carrier, point, point, width, o);
  glob->splashAt(point);
  scene.add(std::move(glob));
  carrier->removeFromParent();
}

// The glob grows for 0.8 s and its carrier is taken away after 0.9 s, unless a hit removes it
// sooner.
VenomGlob* spawnChargeGlobAt(Component& scene, QPointF point, int priority, double width) {
  auto* carrier = scene.add(std::make_unique<PositionComponent>(point, QSizeF(0, 0)));
  carrier->setPriority(100);
  VenomGlob::Options o;
  o.charge = true;
  o.growSeconds = 0.8;
  o.priority = priority;
  auto* glob = scene.add(std::make_unique<VenomGlob>(carrier, point, point, width, o));
  // The timer holds a Ref because spawnPoisonHit may already have removed the carrier when it
  // fires.
  Component::Ref<PositionComponent> ref(carrier);
  scene.add(std::make_unique<TimerComponent>(0.9, [ref] {
    if (PositionComponent* c = ref.get()) c->removeFromParent();
  }));
  return glob;
}

// Returns the carrier, not the glob: the caller can move it with the fist and later hand it to
// spawnPoisonHit, which finds the glob through it.
PositionComponent* spawnChargeGlob(FxHost& host, QPointF point, int priority, double size) {
  Component* scene = sceneOf(host);
  if (!scene) return nullptr;
  return spawnChargeGlobAt(*scene, point, priority, size)->carrier();
}

// Ends the charge glob on the fist in a splash at the target, or makes a fresh splash when there
// is no such glob, then shakes the camera and plays the explosion on the target.
void spawnPoisonHit(FxHost& host, PositionComponent* caster, PositionComponent* target,
                    PositionComponent* fistGlob) {
  Component* scene = sceneOf(host);
  if (!scene || !target) return;
  // The point lies 45% of the target's height above its position: 90 units up for a height of 200.
  const QPointF point = target->absolutePosition() - QPointF(0, 0.45 * target->height());
  const double width = caster ? caster->width() : target->width();
  if (isPresent(fistGlob)) {
    int splashed = 0;
    std::vector<VenomGlob*> globs;
    // Pending children are searched too, since a glob added during this frame may not have been
    // mounted yet.
    for (const auto* list : {&scene->children(), &scene->pendingChildren()})
      for (const auto& c : *list)
        if (auto* g = dynamic_cast<VenomGlob*>(c.get()); g && g->carrier() == fistGlob)
          globs.push_back(g);
    // The globs were gathered first, so whatever splashAt does to the scene's children cannot
    // upset the loops over them.
    for (VenomGlob* g : globs) {
      g->splashAt(point);
      ++splashed;
    }
    fistGlob->removeFromParent();
    // The carrier can still be present after its glob has gone; the hit then gets a fresh splash
    // all the same.
    if (splashed == 0) splashGlobAt(*scene, point, width);
  } else {
    splashGlobAt(*scene, point, width);
  }
  host.shakeCamera(3);
  PoisonExplosionOptions o;
  o.host = target;
  spawnPoisonExplosion(*scene, o);
}

void spawnPoisonVortex(FxHost& host, PositionComponent* fighter) {
  Component* scene = sceneOf(host);
  if (!scene || !fighter) return;
  // Two priorities below the fighter, so the bubbles rise behind the body.
  spawnPoisonBubbleSwarm(*scene, fighter->position() - QPointF(0, 0.25 * fighter->height()),
                         fighter->priority() - 2, poisonVortexBubbles(), fighter->width());
}

// Lays the poison floor where the caster stands now. The position is read once, so the bed does
// not follow a caster who moves on.
TimelinePlayer* spawnCasterPoisonFoot(FxHost& host, PositionComponent* caster) {
  Component* scene = sceneOf(host);
  if (!scene || !caster) return nullptr;
  const QPointF feet = caster->absolutePosition();
  const double w = caster->width();
  SpawnFxOptions s;
  s.feet = feet;
  s.width = w;
  s.priorityRel = 2;
  TimelinePlayer* player = spawnFxTimeline(scene, "poison_floor_timeline", s);
  if (!player) return nullptr;
  // The depth zone lasts as long as the timeline player stays in the scene.
  addFloorDepthZone(scene->findGame(), feet, w, caster, whileInScene(player));
  PoisonPoolField::JoinOptions o;
  o.member = player;
  // Three pool spots in a row, at the feet and 0.495 widths to either side: for feet at x 500 and
  // width 200 they lie at 401, 500 and 599.
  PoisonPoolField::join(*scene, feet,
                        {feet - QPointF(0.495 * w, 0), feet, feet + QPointF(0.495 * w, 0)},
                        0.52 * w, 8 * w, o);
  return player;
}

// The full cast flash: a half-second charge in the palette's glow colour, the rising bubbles
// behind the caster and the poison floor below.
void spawnPoisonFlash(FxHost& host, PositionComponent* caster) {
  Component* scene = sceneOf(host);
  if (!scene || !caster) return;
  const QColor glow = QColor::fromRgba(abilityPalette("poison")->glow);
  game::ChargeOptions charge;
  charge.seconds = 0.5;
  (void)game::spawnChargeFx(*scene, caster->absolutePosition(), glow, QStringLiteral("poison"),
                            caster, charge);
  spawnPoisonVortex(host, caster);
  spawnCasterPoisonFoot(host, caster);
}

TimelinePlayer* spawnPoisonRibbonSmoke(FxHost& host, PositionComponent* fighter) {
  Component* scene = sceneOf(host);
  if (!scene || !fighter) return nullptr;
  SpawnFxOptions s;
  s.feet = fighter->absolutePosition();
  s.width = fighter->width();
  // No host is passed, so the fighter's own priority is added here; the spawners that do pass a
  // host give the bare offset instead.
  s.priorityRel = fighter->priority() - 1;
  return spawnFxTimeline(scene, "poison_ribbon_smoke_timeline", s);
}

TimelinePlayer* spawnPoisonCorrodeSmoke(FxHost& host, PositionComponent* fighter) {
  Component* scene = sceneOf(host);
  if (!scene || !fighter) return nullptr;
  SpawnFxOptions s;
  s.host = fighter;
  s.width = fighter->width();
  // Played at a quarter of the normal size and attached to the fighter as host, unlike the ribbon
  // smoke, which is placed at the feet.
  s.sizeScale = 0.25;
  s.priorityRel = -1;
  return spawnFxTimeline(scene, "poison_sting_smoke_appear_timeline", s);
}

TimelinePlayer* spawnPoisonExplosionSprite(FxHost& host, PositionComponent* fighter) {
  Component* scene = sceneOf(host);
  // Checking the store first lets a missing timeline end quietly with null.
  if (!scene || !fighter || !FxTimelineStore::of("poison_explosion_timeline")) return nullptr;
  SpawnFxOptions s;
  s.host = fighter;
  s.width = fighter->width();
  return spawnFxTimeline(scene, "poison_explosion_timeline", s);
}

game::BurnFloorFlames* spawnPoisonFootBed(FxHost& host, PositionComponent* fighter,
                                          const QString& abilityId, double seconds) {
  Component* scene = sceneOf(host);
  // The flames need a real FighterComponent; another kind of position component gets no bed and a
  // null result.
  auto* f = dynamic_cast<game::FighterComponent*>(fighter);
  if (!scene || !f) return nullptr;
  auto* bed = scene->add(std::make_unique<game::BurnFloorFlames>(
      f, f->width(),
      game::BurnBedOptions{.bed = &game::poisonFloorBed(), .sfxAbilityId = abilityId}));
  Component::Ref<game::BurnFloorFlames> ref(bed);
  // After `seconds` the bed is put out through extinguish() rather than removed from the scene
  // directly; the Ref covers a bed that has gone by then.
  scene->add(std::make_unique<TimerComponent>(seconds, [ref] {
    if (game::BurnFloorFlames* b = ref.get()) b->extinguish();
  }));
  return bed;
}

// Lays the floor of a lasting zone and ties its parts together: the depth zone and the extra pool
// spots live as long as the timeline, and the watch ends the timeline when the zone does.
TimelinePlayer* spawnPoisonZoneBed(Component& scene, std::function<bool()> alive, QPointF centre,
                                   PositionComponent* fighter, PoisonPool* pool, double width) {
  SpawnFxOptions s;
  s.feet = centre;
  s.width = width;
  // A long upper limit; normally ZoneBedWatch ends the bed earlier, when `alive` turns false.
  s.seconds = 600;
  s.priorityRel = 2;
  TimelinePlayer* player = spawnFxTimeline(&scene, "poison_floor_timeline", s);
  if (!player) return nullptr;
  std::function<bool()> live = whileInScene(player);
  addFloorDepthZone(scene.findGame(), centre, width, fighter, live);
  if (pool && !pool->isRemoving() && !pool->isRemoved()) {
    // Two side spots are added and no centre one, because PoisonLob::land has already joined the
    // pool at the centre.
    pool->addSpot(centre - QPointF(0.495 * width, 0), live);
    pool->addSpot(centre + QPointF(0.495 * width, 0), live);
  }
  // `live` is moved here, after its last copy; moving it earlier would hand the pool spots an
  // empty function.
  scene.add(std::make_unique<ZoneBedWatch>(std::move(alive), std::move(live), player));
  return player;
}

TimelinePlayer* spawnPoisonZoneSmoke(Component& scene, QPointF point, int priority, double width) {
  // An even coin toss between the two smoke timelines.
  const bool first = std::uniform_int_distribution<int>(0, 1)(poisonRandom()) == 1;
  SpawnFxOptions s;
  s.feet = point;
  s.width = width;
  s.priorityRel = priority;
  return spawnFxTimeline(&scene,
                         first ? "poison_zone_smoke_timeline" : "poison_zone_smoke_b_timeline", s);
}

namespace {

// Keeps the riding foot bed's anchor under the fighter for the dash.
class FollowFeet : public Component {
 public:
  FollowFeet(TimelinePlayer* player, PositionComponent* fighter, double seconds)
      : player_(player), fighter_(fighter), seconds_(seconds) {}
  void update(double dt) override {
    elapsed_ += dt;
    TimelinePlayer* p = player_.get();
    PositionComponent* f = fighter_.get();
    // After the dash time, or once the fighter or the player is gone, the following stops and the
    // bed plays on where it was last put.
    if (elapsed_ <= seconds_ && isPresent(f) && p && !p->isRemoving())
      if (auto* anchor = dynamic_cast<PositionComponent*>(p->parent())) {
        // The player's parent is what gets moved, not the player; a parent without a position ends
        // the following at once.
        anchor->setPosition(f->absolutePosition());
        return;
      }
    removeFromParent();
  }

 private:
  Component::Ref<TimelinePlayer> player_;
  Component::Ref<PositionComponent> fighter_;
  double seconds_, elapsed_ = 0;
};

// The dash sampled 24 times over its seconds of game time: foot puffs that feed the pool, rising
// bubbles on the beats and three splash sounds; one closing pool spot at the end.
class PoisonDashTrail : public Component {
 public:
  PoisonDashTrail(PositionComponent* fighter, bool bubbles, QString abilityId, double seconds,
                  TimelinePlayer* bed)
      : fighter_(fighter),
        bubbles_(bubbles),
        abilityId_(std::move(abilityId)),
        seconds_(seconds),
        bed_(bed),
        hadBed_(bed != nullptr),
        width_(fighter->width()),
        lastPuffX_(fighter->absolutePosition().x()) {}

  void update(double dt) override {
    clock_ += dt;
    // A dash of 0.48 s is sampled every 0.02 s. With zero seconds the step is 0 and all 24 samples
    // run in the first update.
    const double step = seconds_ / 24;
    // A slow frame catches up on several samples at once, all taken at the fighter's present
    // position.
    while (sample_ < 24 && clock_ >= step) {
      clock_ -= step;
      PositionComponent* f = fighter_.get();
      if (!isPresent(f)) {
        // A fighter who leaves mid-dash ends the trail without the closing pool spot.
        removeFromParent();
        return;
      }
      sampleAt(sample_++, f);
    }
    if (sample_ < 24) return;
    PositionComponent* f = fighter_.get();
    // Tests hadBed_, so the closing spot is still laid when the bed itself has ended; its member
    // is then null. The 0.75 matches the size scale of the riding bed.
    if (hadBed_ && isPresent(f) && parent()) {
      const QPointF at = f->absolutePosition();
      PoisonPoolField::JoinOptions o;
      o.member = bed_.get();
      PoisonPoolField::join(*parent(), at, {at}, 0.52 * 0.75 * width_, 8 * width_, o);
    }
    removeFromParent();
  }

 private:
  void sampleAt(int i, PositionComponent* f) {
    Component* scene = parent();
    if (!scene) return;
    // Integer division spreads 10 beats over the 24 samples: sample 2 gives 20 / 24 = 0 and sample
    // 3 gives 30 / 24 = 1, so 3 starts a beat. Beats fall on samples 0, 3, 5, 8, 10, 12, 15, 17,
    // 20 and 22.
    const int beat = 10 * i / 24;
    const bool isBeat = i == 0 || beat != 10 * (i - 1) / 24;
    // Puffs go by distance, not time: at width 200 the fighter must have moved 40 units since the
    // last one, so standing still makes none.
    if (std::abs(f->absolutePosition().x() - lastPuffX_) >= 0.2 * width_) {
      const QPointF at = f->absolutePosition();
      const double w = f->width();
      std::uniform_real_distribution<double> share(0, 1);
      const double sizeScale = 0.45 + 0.3 * share(poisonRandom());
      const double delay = 0.01 + 0.2 * share(poisonRandom());
      Component::Ref<Component> sceneRef(scene);
      // The puff comes 0.01 to 0.21 s later but at the place captured now, where the foot was. The
      // scene is held by Ref because it may be gone by then.
      scene->add(std::make_unique<TimerComponent>(delay, [sceneRef, at, w, sizeScale] {
        Component* s = sceneRef.get();
        if (!s) return;
        SpawnFxOptions o;
        o.feet = at;
        o.width = w;
        o.sizeScale = sizeScale;
        o.mirrored = std::uniform_int_distribution<int>(0, 1)(poisonRandom()) == 1;
        TimelinePlayer* puff = spawnFxTimeline(s, "poison_dash_foot_timeline", o);
        if (!puff) return;
        PoisonPoolField::JoinOptions join;
        // The pool is joined when the puff appears, not when it is planned, so the liquid does not
        // show ahead of it.
        join.member = puff;
        PoisonPoolField::join(*s, at, {at}, 0.52 * w, 8 * w, join);
      }));
      lastPuffX_ = at.x();
    }
    if (bubbles_ && isBeat)
      spawnPoisonBubbleSwarm(*scene, f->position() - QPointF(0, 0.45 * f->height()),
                             f->priority() + 1, poisonTrailBubbles(), width_);
    // Beats 1, 5 and 8 are samples 3, 12 and 20, which puts the sounds near the start, middle and
    // end of the dash.
    if (isBeat && (beat == 1 || beat == 5 || beat == 8) && !abilityId_.isEmpty())
      if (FxHost* host = fxHostOf(scene))
        host->playAbilitySlotSfx(abilityId_, QStringLiteral("trail"),
                                 QStringLiteral("hit_light.mp3"), 0.2);
  }

  Component::Ref<PositionComponent> fighter_;
  bool bubbles_;
  QString abilityId_;
  double seconds_;
  Component::Ref<TimelinePlayer> bed_;
  bool hadBed_;
  double width_, lastPuffX_;
  double clock_ = 0;
  int sample_ = 0;
};

}  // namespace

// Starts the bed that rides under the feet and the trail that samples the dash. If the bed's
// timeline cannot start, the trail still runs, just without its closing pool spot.
void spawnPoisonTrail(FxHost& host, PositionComponent* fighter, bool bubbles,
                      const QString& abilityId, double seconds) {
  Component* scene = sceneOf(host);
  if (!scene || !fighter) return;
  SpawnFxOptions o;
  o.feet = fighter->absolutePosition();
  o.width = fighter->width();
  o.sizeScale = 0.75;
  // The bed outlasts the dash by 0.6667 s: a dash of 0.5 s gives 1.1667 s.
  o.seconds = 0.6667 + seconds;
  // Not locked to the world, since FollowFeet moves it along with the fighter.
  o.worldLocked = false;
  TimelinePlayer* bed = spawnFxTimeline(scene, "poison_dash_foot_timeline", o);
  if (bed) scene->add(std::make_unique<FollowFeet>(bed, fighter, seconds));
  scene->add(std::make_unique<PoisonDashTrail>(fighter, bubbles, abilityId, seconds, bed));
}

}  // namespace grivvet::fx

// --- The lobbed poison zone ---------------------------------------------------------------------
namespace grivvet::fx {

// Both fighters must be non-null, which spawnPoisonLob checks. The hand and landing points are
// fixed here, so a target that moves later does not bend the throw.
PoisonLob::PoisonLob(PositionComponent* caster, PositionComponent* target, QPointF handOffset,
                     Callbacks callbacks)
    : caster_(caster), target_(target), callbacks_(std::move(callbacks)) {
  setPriority(100);
  FxFighter* t = asFxFighter(target);
  to_ = target->position() + QPointF(t ? t->footOffsetX() : 0, 0);
  from_ = caster->position() + handOffset;
  width_ = caster->width();
  facing_ = target->x() >= caster->x() ? 1 : -1;
  targetWidth_ = target->width();
  targetPriority_ = target->priority();
}

QPointF PoisonLob::hoverAt() const {
  // The glob hovers a little ahead of the hand towards the target and above it: 20 units ahead and
  // 16 up for a width of 200.
  return from_ + QPointF(facing_ * 0.1 * width_, -0.08 * width_);
}

// Runs the throw as one-way steps guarded by flags, reporting the phases form, appear, throw and
// break in that order; land() then adds pour. A long frame can pass several steps in a single
// update.
void PoisonLob::update(double dt) {
  elapsed_ += dt;
  Game* game = findGame();
  if (!game) return;
  if (PositionComponent* t = target_.get()) {
    // The last known size and priority are kept, so the pool can still be laid if the target
    // leaves during the flight.
    targetWidth_ = t->width();
    targetPriority_ = t->priority();
  }
  auto phase = [this](const char* name) {
    if (callbacks_.onPhase) callbacks_.onPhase(QString::fromLatin1(name));
  };
  if (!started_) {
    started_ = true;
    phase("form");
    // Carrier and glob are added to the game, not to this component, so they outlast it when it
    // removes itself on landing.
    auto* carrier = game->add(std::make_unique<PositionComponent>(hoverAt(), QSizeF(0, 0)));
    carrier_ = carrier;
    VenomGlob::Options o;
    o.charge = true;
    o.growSeconds = 0.63;
    o.chargeScale = 1.5;
    o.arcBoxes = 0.85;
    o.priority = priority();
    glob_ = game->add(std::make_unique<VenomGlob>(carrier, hoverAt(), to_, width_, o));
  }
  if (!appeared_ && elapsed_ >= appearAt) {
    appeared_ = true;
    phase("appear");
    PoisonExplosionOptions o;
    // Set half of the explosion's own width below the hover point.
    o.feet = hoverAt() + QPointF(0, 0.175 * width_);
    o.width = 0.35 * width_;
    o.priorityRel = priority() - 1;
    spawnPoisonExplosion(*game, o);
  }
  PositionComponent* carrier = carrier_.get();
  if (!thrown_) {
    // While it waits, the glob bobs by up to 3 / 256 of the caster's width.
    if (carrier)
      carrier->setPosition(hoverAt() + QPointF(0, std::sin(7 * elapsed_) * 3 * width_ / 256));
    if (elapsed_ < throwAt) return;
    thrown_ = true;
    if (VenomGlob* g = glob_.get()) g->release();
    phase("throw");
    if (PositionComponent* c = caster_.get(); isPresent(c))
      if (FxFighter* f = asFxFighter(c)) f->playAttackAnimation();
  }
  const double p = std::clamp((elapsed_ - throwAt) / flightSeconds, 0.0, 1.0);
  // The start is worked out from the exact throw time rather than the last drawn position, so the
  // path is the same at every frame rate and continues the bob without a jump.
  const QPointF start = hoverAt() + QPointF(0, std::sin(7 * throwAt) * 3 * width_ / 256);
  // A straight line plus a parabola that is zero at both ends and highest halfway: at width 200
  // the glob is 110 units above the line at p = 0.5 and 82.5 at p = 0.25.
  if (carrier)
    carrier->setPosition(
        QPointF(start.x() + (to_.x() - start.x()) * p,
                start.y() + (to_.y() - start.y()) * p - 0.55 * width_ * 4 * p * (1 - p)));
  if (p < 1 || broken_) return;
  broken_ = true;
  phase("break");
  land();
  if (carrier) {
    // The carrier stays for another 0.1 s after the break; the Ref covers its being removed in the
    // meantime.
    Component::Ref<PositionComponent> ref(carrier);
    game->add(std::make_unique<TimerComponent>(0.1, [ref] {
      if (PositionComponent* c = ref.get()) c->removeFromParent();
    }));
  }
  removeFromParent();
}

// Called from update() once the game is known to exist. It reports the landing first, then lays
// explosion, pool, smoke and bed, so callbacks run before the bed is made.
void PoisonLob::land() {
  Game* game = findGame();
  if (callbacks_.onLand) callbacks_.onLand();
  if (callbacks_.onPhase) callbacks_.onPhase(QStringLiteral("pour"));
  PositionComponent* target = target_.get();
  // The explosion needs a target that is still there; the pool, smoke and bed are laid at the
  // landing point either way.
  if (isPresent(target)) {
    PoisonExplosionOptions o;
    o.host = target;
    spawnPoisonExplosion(*game, o);
  }
  PoisonPoolField::JoinOptions join;
  join.alive = callbacks_.alive;
  join.spotScale = 1.5897435897435896;
  PoisonPoolField* field =
      PoisonPoolField::join(*game, to_, {to_}, 0.52 * targetWidth_, 8 * targetWidth_, join);
  if (callbacks_.onPool) callbacks_.onPool(field->pool());
  spawnPoisonZoneSmoke(*game, to_, targetPriority_ - 1, targetWidth_);
  // The bed shares the pool's `alive` callback, so both follow the same zone, and it adds its side
  // spots to the pool just joined.
  spawnPoisonZoneBed(*game, callbacks_.alive, to_, target, field->pool(), targetWidth_);
}

PoisonLob* spawnPoisonLob(Component& scene, PositionComponent* caster, QPointF handOffset,
                          PositionComponent* target, PoisonLob::Callbacks callbacks) {
  if (!caster || !target) return nullptr;
  return scene.add(std::make_unique<PoisonLob>(caster, target, handOffset, std::move(callbacks)));
}

}  // namespace grivvet::fx

// --- Spore cloud zone ---------------------------------------------------------------------------
namespace grivvet::fx {

// The fighter may be null: the zone then sits at the origin and its first update removes it.
SporeCloudZone::SporeCloudZone(QString abilityId, std::optional<int> growthPerTurn, int priority,
                               int damagePerTurn, int turns, double seconds,
                               PositionComponent* fighter)
    : PositionComponent(fighter ? fighter->position() : QPointF(), QSizeF(0, 0)),
      fighter_(fighter),
      seconds_(seconds),
      damagePerTurn_(damagePerTurn),
      turns_(turns),
      abilityId_(std::move(abilityId)),
      growthPerTurn_(growthPerTurn) {
  setPriority(priority);
}

QCoro::Task<> SporeCloudZone::onLoad() {
  PositionComponent* f = fighter_.get();
  if (FxFighter* fx = asFxFighter(f)) {
    fx->claimSporeCloud(abilityId_, f->width());
    // Remembered so that a release is made just once, and not at all if the fighter never took the
    // claim.
    claimed_ = true;
  }
  co_return;
}

void SporeCloudZone::onRemove() {
  // Covers removal from outside; when update() ended the zone, the claim has been given back and
  // this does nothing.
  releaseClaim();
}

void SporeCloudZone::releaseClaim() {
  if (!claimed_) return;
  // Cleared before the fighter is looked up, so a fighter who has gone still leaves the claim
  // settled.
  claimed_ = false;
  if (FxFighter* fx = asFxFighter(fighter_.get())) fx->releaseSporeCloud();
}

int SporeCloudZone::tickAmount(int k) const {
  // Without a growth value the damage climbs by halves: 5 per turn shows 3, 5, 8 (2.5 and 7.5
  // round up). With a growth of 2 it shows 5, 7, 9.
  if (!growthPerTurn_) return int(std::lround(damagePerTurn_ * (k + 1) / 2.0));
  return damagePerTurn_ + k * *growthPerTurn_;
}

void SporeCloudZone::update(double dt) {
  elapsed_ += dt;
  PositionComponent* fighter = fighter_.get();
  if (elapsed_ >= seconds_ || !isPresent(fighter)) {
    releaseClaim();
    removeFromParent();
    return;
  }
  if (damagePerTurn_ <= 0 || turns_ <= 0 || ticksShown_ >= turns_) return;
  // The ticks divide the time into turns + 1 equal parts: 3 turns in 8 s show at 2, 4 and 6 s,
  // leaving the last 2 s without one. At most one tick is shown per update, so late ones follow on
  // the next frames.
  if (elapsed_ < seconds_ / (turns_ + 1) * (ticksShown_ + 1)) return;
  const int amount = tickAmount(ticksShown_);
  // Counted before the checks below, so a tick that cannot be shown is skipped and not put off.
  ++ticksShown_;
  FxFighter* fx = asFxFighter(fighter);
  if (fx && fx->losePoseLocked()) return;  // counted, not shown, while knocked out
  FxHost* host = fxHostOf(this);
  if (!host) return;
  host->showCharacterText(fighter, game::BattleTextLanguage::dot(amount, QStringLiteral("poison")));
  host->playAbilitySlotSfx(abilityId_, QStringLiteral("tick"), QStringLiteral("hit_light.mp3"),
                           0.25);
  if (PositionComponent* body = fx ? fx->bodySpriteComponent() : nullptr) {
    EffectTiming timing = EffectTiming::linear(0.12);
    timing.alternate = true;
    body->add(std::make_unique<ColorEffect>(QColor::fromRgba(abilityPalette("poison")->glow), 0.6,
                                            timing));
  }
}

}  // namespace grivvet::fx

// --- Poison timeline shortcuts and their character-effect rows -----------------------------------
namespace grivvet::fx {

// The smoke appears at `at`; the component lends just its width and its priority, one step behind
// it.
TimelinePlayer* spawnPoisonStingSmoke(Component& scene, PositionComponent* component, QPointF at) {
  if (!component) return nullptr;
  SpawnFxOptions s;
  s.feet = at;
  s.width = component->width();
  s.priorityRel = component->priority() - 1;
  return spawnFxTimeline(&scene, "poison_sting_smoke_timeline", s);
}

TimelinePlayer* spawnPoisonVortexSprite(Component& scene, PositionComponent* fighter) {
  if (!fighter || !FxTimelineStore::of("poison_vortex_timeline")) return nullptr;
  SpawnFxOptions s;
  s.host = fighter;
  s.width = fighter->width();
  s.priorityRel = -2;
  return spawnFxTimeline(&scene, "poison_vortex_timeline", s);
}

// Finds the row for an effect id in a table built once. An unknown id gets a row that does
// nothing, so the caller can run the result without a check.
CharacterFxEntry poisonCharacterFxRow(const std::string& id) {
  static const std::vector<CharacterFxEntry> kRows = [] {
    std::vector<CharacterFxEntry> rows;
    rows.push_back(
        {"gas_puff_pieces", [](const CharacterFxContext& ctx) {
           if (!ctx.game || !ctx.host) return;
           // The gas comes out at 72% of the host's height above its position.
           const QPointF at = ctx.host->position() - QPointF(0, 0.72 * ctx.host->height());
           game::spawnGasCloud(*ctx.game, at, *abilityPalette("poison"), game::gasPuffPieceSet(),
                               ctx.host->priority(), 1.12 * ctx.host->width());
         }});
    rows.push_back({"poison_smoke_column", [](const CharacterFxContext& ctx) {
                      // A null host needs no check here, because the spawner returns on it.
                      if (ctx.game) spawnPoisonVortexSprite(*ctx.game, ctx.host);
                    }});
    rows.push_back({"poison_sting_smoke", [](const CharacterFxContext& ctx) {
                      if (ctx.game) spawnPoisonStingSmoke(*ctx.game, ctx.host, ctx.position);
                    }});
    rows.push_back({"paralysis_lock", [](const CharacterFxContext& ctx) {
                      if (!ctx.game) return;
                      PaletteRef palette;
                      // The palette is copied into shared ownership, so the lock does not depend
                      // on the context's pointer after this call; with no palette an empty
                      // reference is passed on.
                      if (ctx.palette) palette = std::make_shared<AbilityPalette>(*ctx.palette);
                      spawnParalysisLock(*ctx.game, ctx.host, palette);
                    }});
    return rows;
  }();
  for (const CharacterFxEntry& row : kRows)
    if (row.id == id) return row;
  return {id, [](const CharacterFxContext&) {}};
}

}  // namespace grivvet::fx
