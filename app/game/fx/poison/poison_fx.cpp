#include "fx/poison/poison_fx.h"

#include <QColor>

#include <random>

#include "components/fighter_component.h"
#include "engine/game.h"
#include "engine/position_component.h"
#include "engine/timer_component.h"
#include "fx/ability_palette.h"
#include "fx/character/character_fx.h"
#include "fx/fire_spark_sprites.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/impacts/buff_reactions.h"
#include "fx/poison/poison_pool.h"
#include "fx/poison/venom_glob.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

namespace {

std::mt19937& poisonRandom() {
  static std::mt19937 rng{std::random_device{}()};
  return rng;
}

Component* sceneOf(FxHost& host) {
  return dynamic_cast<Component*>(&host);
}

bool mounted(const Component* c) {
  return c && c->isMounted() && !c->isRemoving();
}

BubbleSwarmShape shapeOf(int count, double burstMin, double burstMax, double riseMin,
                         double riseMax, double lifeMin, double lifeMax, double wobble, double rate,
                         double drift, double sizeMin, double sizeMax, double growth, double delay,
                         double spread) {
  BubbleSwarmShape s;
  s.count = count;
  s.burstMin = burstMin;
  s.burstMax = burstMax;
  s.riseMin = riseMin;
  s.riseMax = riseMax;
  s.lifeMin = lifeMin;
  s.lifeMax = lifeMax;
  s.wobble = wobble;
  s.wobbleFreq = rate;
  s.drift = drift;
  s.sizeMin = sizeMin;
  s.sizeMax = sizeMax;
  s.growth = growth;
  s.delaySpread = delay;
  s.spread = spread;
  return s;
}

// Alive from the start (loading or waiting to mount) until it leaves the scene.
std::function<bool()> whileInScene(Component* c) {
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
  ZoneBedWatch(std::function<bool()> alive, std::function<bool()> live, TimelinePlayer* bed)
      : alive_(std::move(alive)), live_(std::move(live)), bed_(bed) {}
  void update(double dt) override {
    clock_ += dt;
    if (clock_ < 0.1) return;
    clock_ = 0;
    if (alive_ && alive_() && live_()) return;
    if (TimelinePlayer* p = bed_.get(); mounted(p)) p->endWithExit();
    removeFromParent();
  }

 private:
  std::function<bool()> alive_, live_;
  Component::Ref<TimelinePlayer> bed_;
  double clock_ = 0;
};

}  // namespace

const BubbleSwarmShape& poisonVortexBubbles() {
  static const BubbleSwarmShape s =
      shapeOf(34, 0, 0, 0.28, 0.55, 0.8, 1.3, 0.06, 1.4, 0.02, 8, 20, 0.35, 0.55, 0.4);
  return s;
}

const BubbleSwarmShape& poisonSplashBubbles() {
  static const BubbleSwarmShape s =
      shapeOf(26, 0.5, 1.5, 0.1, 0.22, 0.8, 1.5, 0.03, 1.2, 0.03, 8, 20, 0.25, 0.05, 0.06);
  return s;
}

const BubbleSwarmShape& poisonTrailBubbles() {
  static const BubbleSwarmShape s =
      shapeOf(5, 0, 0, 0.1, 0.2, 0.35, 0.7, 0.03, 1.2, 0.03, 6, 12, 0.25, 0.05, 0.12);
  return s;
}

void spawnPoisonExplosion(Component& parent, const PoisonExplosionOptions& o) {
  if (!FxTimelineStore::of("poison_explosion_timeline")) return;  // quiet, without a log line
  SpawnFxOptions s;
  s.host = o.host;
  s.feet = o.feet;
  s.width = o.host ? o.host->width() : o.width;
  s.priorityRel = o.priorityRel;
  spawnFxTimeline(&parent, "poison_explosion_timeline", s);
}

void splashGlobAt(Component& scene, QPointF point, double width) {
  auto* carrier = scene.add(std::make_unique<PositionComponent>(point, QSizeF(0, 0)));
  VenomGlob::Options o;
  o.splashOnArrival = false;
  auto glob = std::make_unique<VenomGlob>(carrier, point, point, width, o);
  glob->splashAt(point);
  scene.add(std::move(glob));
  carrier->removeFromParent();
}

VenomGlob* spawnChargeGlobAt(Component& scene, QPointF point, int priority, double width) {
  auto* carrier = scene.add(std::make_unique<PositionComponent>(point, QSizeF(0, 0)));
  carrier->setPriority(100);
  VenomGlob::Options o;
  o.charge = true;
  o.growSeconds = 0.8;
  o.priority = priority;
  auto* glob = scene.add(std::make_unique<VenomGlob>(carrier, point, point, width, o));
  Component::Ref<PositionComponent> ref(carrier);
  scene.add(std::make_unique<TimerComponent>(0.9, [ref] {
    if (PositionComponent* c = ref.get()) c->removeFromParent();
  }));
  return glob;
}

PositionComponent* spawnChargeGlob(FxHost& host, QPointF point, int priority, double size) {
  Component* scene = sceneOf(host);
  if (!scene) return nullptr;
  return spawnChargeGlobAt(*scene, point, priority, size)->carrier();
}

void spawnPoisonHit(FxHost& host, PositionComponent* caster, PositionComponent* target,
                    PositionComponent* fistGlob) {
  Component* scene = sceneOf(host);
  if (!scene || !target) return;
  const QPointF point = target->absolutePosition() - QPointF(0, 0.45 * target->height());
  const double width = caster ? caster->width() : target->width();
  if (mounted(fistGlob)) {
    int splashed = 0;
    std::vector<VenomGlob*> globs;
    for (const auto* list : {&scene->children(), &scene->pendingChildren()})
      for (const auto& c : *list)
        if (auto* g = dynamic_cast<VenomGlob*>(c.get()); g && g->carrier() == fistGlob)
          globs.push_back(g);
    for (VenomGlob* g : globs) {
      g->splashAt(point);
      ++splashed;
    }
    fistGlob->removeFromParent();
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
  spawnPoisonBubbleSwarm(*scene, fighter->position() - QPointF(0, 0.25 * fighter->height()),
                         fighter->priority() - 2, poisonVortexBubbles(), fighter->width());
}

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
  addFloorDepthZone(scene->findGame(), feet, w, caster, whileInScene(player));
  PoisonPoolField::JoinOptions o;
  o.member = player;
  PoisonPoolField::join(*scene, feet,
                        {feet - QPointF(0.495 * w, 0), feet, feet + QPointF(0.495 * w, 0)},
                        0.52 * w, 8 * w, o);
  return player;
}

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
  s.priorityRel = fighter->priority() - 1;
  return spawnFxTimeline(scene, "poison_ribbon_smoke_timeline", s);
}

TimelinePlayer* spawnPoisonCorrodeSmoke(FxHost& host, PositionComponent* fighter) {
  Component* scene = sceneOf(host);
  if (!scene || !fighter) return nullptr;
  SpawnFxOptions s;
  s.host = fighter;
  s.width = fighter->width();
  s.sizeScale = 0.25;
  s.priorityRel = -1;
  return spawnFxTimeline(scene, "poison_sting_smoke_appear_timeline", s);
}

game::BurnFloorFlames* spawnPoisonFootBed(FxHost& host, PositionComponent* fighter,
                                          const QString& abilityId, double seconds) {
  Component* scene = sceneOf(host);
  auto* f = dynamic_cast<game::FighterComponent*>(fighter);
  if (!scene || !f) return nullptr;
  auto* bed = scene->add(
      std::make_unique<game::BurnFloorFlames>(f, f->width(), QStringLiteral("poison"), abilityId));
  Component::Ref<game::BurnFloorFlames> ref(bed);
  scene->add(std::make_unique<TimerComponent>(seconds, [ref] {
    if (game::BurnFloorFlames* b = ref.get()) b->extinguish();
  }));
  return bed;
}

TimelinePlayer* spawnPoisonZoneBed(Component& scene, std::function<bool()> alive, QPointF centre,
                                   PositionComponent* fighter, PoisonPool* pool, double width) {
  SpawnFxOptions s;
  s.feet = centre;
  s.width = width;
  s.seconds = 600;
  s.priorityRel = 2;
  TimelinePlayer* player = spawnFxTimeline(&scene, "poison_floor_timeline", s);
  if (!player) return nullptr;
  std::function<bool()> live = whileInScene(player);
  addFloorDepthZone(scene.findGame(), centre, width, fighter, live);
  if (pool && !pool->isRemoving() && !pool->isRemoved()) {
    pool->addSpot(centre - QPointF(0.495 * width, 0), live);
    pool->addSpot(centre + QPointF(0.495 * width, 0), live);
  }
  scene.add(std::make_unique<ZoneBedWatch>(std::move(alive), std::move(live), player));
  return player;
}

TimelinePlayer* spawnPoisonZoneSmoke(Component& scene, QPointF point, int priority, double width) {
  const bool first = std::uniform_int_distribution<int>(0, 1)(poisonRandom()) == 1;
  SpawnFxOptions s;
  s.feet = point;
  s.width = width;
  s.priorityRel = priority;
  return spawnFxTimeline(&scene,
                         first ? "poison_zone_smoke_timeline" : "poison_zone_smoke_b_timeline", s);
}

void spawnPoisonTrail(FxHost&, PositionComponent*, bool, const QString&, double) {}

}  // namespace grivvet::fx
