/*
 * Starts the short-lived effects around a fighter (hit and block bursts, elemental impacts, the
 * K.O. text, landing dust) and runs the longer-lived floor bed. The spawn functions look up the
 * scene, choose between a timeline, themed pieces or sparks by element, and hand the result to the
 * scene, which then owns it. The floor bed is a controller: it puts its flame players, shadows and
 * sparks on the game rather than under itself, keeps weak references to them, and must therefore
 * end them itself. Mounting fixes its anchor and starts the players, updates emit sparks, and
 * either ending sets a flag that stops further work.
 */
#include "fx/character/character_fx.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "components/fighter_component.h"
#include "core/curves.h"
#include "engine/effect.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/sprite_component.h"
#include "engine/timer_component.h"
#include "engine/visual_random.h"
#include "fx/ability/ability_palette.h"
#include "fx/character/burn_flame_spots.h"
#include "fx/character/cinematic_random.h"
#include "fx/character/theme_pieces.h"
#include "fx/fire/flame_root_shadow.h"
#include "fx/fire_spark_sprites.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/impacts/impact_burst.h"
#include "fx/particle_flight.h"
#include "fx/timeline/timeline_player.h"
#include "log/diagnostic_log.h"
#include "scene_visuals.h"
#include "visuals/bitmap_font.h"

namespace grivvet::game {

// Damage scales different things by branch: the swarm's size for fire, the timeline's width
// without a kit, and only the number of pieces with a kit, whose target height is passed unscaled.
void spawnDamageImpact(fx::FxHost& host, QPointF feet, const DamageImpact& hit) {
  Component& scene = *fx::sceneComponent(host);
  const double scale = impactScaleForDamage(hit.damage);
  if (hit.element == QLatin1String("bleed")) return;
  if (hit.element == QLatin1String("fire")) {
    const fx::FireSparkSwarmShape shape{0.4, 50, 1.6, 4.0, 6.0, M_PI, 0.0, 0.7, 1.0, 0.03, 0.08};
    fx::spawnFireSparkSwarm(&scene, feet - QPointF(0, 0.5 * hit.targetHeight), 20,
                            hit.targetHeight * scale, std::nullopt, shape);
    return;
  }
  // An empty ability id is passed as no id at all, leaving the element and palette to choose the
  // kit.
  const ThemePieces* kit = themePiecesFor(
      {hit.abilityId.isEmpty() ? std::nullopt : std::optional<QString>(hit.abilityId), hit.element,
       hit.palette});
  if (!kit) {
    fx::SpawnFxOptions o;
    o.feet = feet;
    o.width = hit.targetHeight * scale;
    o.mirrored = hit.flipX;
    // The hit's own palette wins; the element's palette is the fallback.
    o.palette = hit.palette ? *hit.palette : *fx::abilityPalette(hit.element.toStdString());
    fx::spawnFxTimeline(&scene, "hit_impact_timeline", o);
    return;
  }
  ThemeBurst v;
  v.dir = hit.flipX ? -1 : 1;
  v.speed = kit->speed;
  v.hostPriority = hit.hostPriority;
  v.spreadY = kit->spreadY;
  kit->burst(scene, feet - QPointF(0, kit->hitHeight * hit.targetHeight),
             int(std::lround(kit->hitCount * scale)), hit.targetHeight, v);
}

// For callers without an ability: id and palette stay empty and the host priority stays 0, so the
// element alone decides the look.
void spawnDamageImpact(fx::FxHost& host, QPointF feet, bool flipX, double targetHeight,
                       const QString& element, int damage) {
  DamageImpact hit;
  hit.flipX = flipX;
  hit.targetHeight = targetHeight;
  hit.element = element;
  hit.damage = damage;
  spawnDamageImpact(host, feet, hit);
}

void spawnBlockImpact(fx::FxHost& host, QPointF feet, double size, bool flipX,
                      const QString& element) {
  Component& scene = *fx::sceneComponent(host);
  const ThemePieces* kit = themePiecesFor({std::nullopt, element, nullptr});
  fx::SpawnFxOptions o;
  o.feet = feet;
  o.width = size;
  o.mirrored = flipX;
  o.palette = *fx::abilityPalette(element.toStdString());
  // The kit's pieces take the place of the timeline's particles.
  if (kit) o.transform = withoutParticleClips;
  fx::spawnFxTimeline(&scene, "block_impact_timeline", o);
  if (!kit) return;
  // Pieces start 0.3 of the size to the side the flip selects and half the size above the feet,
  // and fly the same way.
  const double s = flipX ? -1 : 1;
  ThemeBurst v;
  v.dir = s;
  v.spreadX = 0.08;
  kit->burst(scene, feet + QPointF(s * size * 0.3, -0.5 * size), 6, size, v);
}

// Several types share one element, and an unknown type gives an empty string, which
// spawnElementalVfx takes as the cue to use a sprite sheet.
QString elementalVfxElement(const QString& type) {
  static const std::map<QString, QString> kByType = {
      {"fire", "fire"},         {"explosion", "fire"},  {"poison", "poison"},
      {"physical", "physical"}, {"impact", "physical"}, {"tech", "tech"},
      {"electric", "electric"}, {"bleed", "bleed"}};
  const auto it = kByType.find(type);
  return it == kByType.end() ? QString() : it->second;
}

QString elementalVfxStrip(const QString& type) {
  if (type == QLatin1String("nature")) return QStringLiteral("impact_nature");
  if (type == QLatin1String("aether") || type == QLatin1String("shadow"))
    return QStringLiteral("impact_aether");
  return {};
}

// Point and type are taken by value because the coroutine can outlive its caller's arguments. The
// fire and procedural branches finish as soon as the effect is spawned; only the sprite branch
// waits for its animation.
QCoro::Task<> spawnElementalVfx(Component& scene, QPointF point, QString type, double size) {
  if (type == QLatin1String("fire")) {
    fx::SpawnFxOptions o;
    o.feet = point;
    o.width = size;
    fx::spawnFxTimeline(&scene, "fire_explosion_timeline", o);
    co_return;
  }
  // Plain "fire" was handled above, so "explosion" is the type that reaches the procedural impact
  // with the fire element.
  if (const QString element = elementalVfxElement(type); !element.isEmpty()) {
    spawnProceduralImpact(scene, element, point, 15);
    co_return;
  }
  // The scene may go away while the image loads, so it is held weakly and checked again after the
  // await, before anything is added to it.
  Component::Ref<Component> sceneRef(&scene);
  SpriteAnimationComponent* shown = nullptr;
  try {
    const QString strip = elementalVfxStrip(type);
    const QString path = strip.isEmpty() ? QStringLiteral("fx/aether_fx_new.png")
                                         : QStringLiteral("fx/") + strip + QStringLiteral(".png");
    const QImage image = co_await ImageCache::shared().load(path);
    // A null image is turned into an exception so that it ends in the same logged exit as a failed
    // load.
    if (image.isNull()) throw std::runtime_error(("missing image " + path).toStdString());
    if (!sceneRef) co_return;
    std::vector<Sprite> frames;
    if (!strip.isEmpty()) {
      // Strip frames are squares as tall as the image: 640 by 128 gives five. A remainder narrower
      // than a square is dropped, and side > 0 keeps an empty image from looping forever.
      const int side = image.height();
      for (int x = 0; side > 0 && x + side <= image.width(); x += side)
        frames.emplace_back(image, QRectF(x, 0, side, side));
    } else {
      // The fallback sheet is a 4 by 4 grid, of which the third row is played: four frames, 0.32 s
      // in all.
      const double w = image.width() / 4.0, h = image.height() / 4.0;
      for (int c = 0; c < 4; ++c) frames.emplace_back(image, QRectF(c * w, 2 * h, w, h));
    }
    // The size only sets how far above the point the sprite sits; it is drawn at 160 by 160
    // whatever the size.
    auto sprite = std::make_unique<SpriteAnimationComponent>(
        SpriteAnimation::uniform(std::move(frames), 0.08, Loop::No), point - QPointF(0, 0.4 * size),
        QSizeF(160, 160), Anchor::center);
    sprite->setPriority(15);
    sprite->removeOnFinish = true;
    sprite->paint().nearest = true;
    shown = scene.add(std::move(sprite));
  } catch (const std::exception& e) {
    // A failed effect is logged and the coroutine ends normally, so whoever awaits it sees no
    // exception.
    DiagnosticLog::instance().info(QStringLiteral("CharacterFx"),
                                   QStringLiteral("VFX load error: %1").arg(e.what()));
    co_return;
  }
  co_await shown->completed();
}

BitmapTextComponent* spawnKoText(fx::FxHost& host, QPointF point) {
  Component& scene = *fx::sceneComponent(host);
  auto* t =
      scene.addNew<BitmapTextComponent>(QStringLiteral("K.O."), 0.1, Anchor::center, point, 30);
  // The curve starts at 0 (1 - 1), overshoots to 1.25 at x = 0.2 (0.25 + 1), then swings in ever
  // smaller waves to about 1.001 at x = 1.
  t->add(ScaleEffect::to({5.0, 5.0}, EffectTiming::curved(0.5, Curve(+[](double x) {
                                                            // elastic-out, period 0.4
                                                            return std::pow(2.0, -10 * x) *
                                                                       std::sin((x - 0.1) * 2 *
                                                                                3.14159265358979 /
                                                                                0.4) +
                                                                   1;
                                                          }))));
  t->add(std::make_unique<RemoveEffect>(2.0));
  return t;
}

// Builds 15 puffs spread over the half circle that starts at baseAngle. As y grows downward, a
// base of pi sends them up the screen (the back half) and a base of 0 down it (the front half).
std::unique_ptr<ParticleGroup> landingDustHalf(QPointF centre, double footprint, double width,
                                               double baseAngle) {
  std::mt19937 rng(nextCinematicSeed());
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  auto u = [&] { return u01(rng); };
  return ParticleGroup::generate(15, 0.55, [&](int i) -> std::unique_ptr<Particle> {
    // The jitter stays within 0.1 rad, just under half a slot (pi / 30, about 0.105), so no puff
    // crosses into the other half.
    const double c = baseAngle + (i + 0.5) / 15 * M_PI + (u() - 0.5) * 0.2;
    const QPointF v(std::cos(c), 0.32 * std::sin(c));
    const double k = 0.9 * width * (1.6 + 0.7 * u());
    // A life stays below 0.55 s, the life given to the group, so no puff outlasts it.
    const double life = 0.4 + 0.15 * u();
    const double z = width * (0.045 + 0.04 * u());
    // One offset shifts all three channels together, so puffs differ in brightness but stay brown,
    // from (150, 115, 75) to (199, 164, 124).
    const int o = int(u() * 50);
    const QColor colour(o + 150, o + 115, o + 75, 230);
    auto puff = std::make_unique<ComputedParticle>(
        life, [z, colour](QPainter& painter, const Particle& self) {
          const double p = self.progress();
          // A puff grows from 0.7 to 1.6 times its base size while its alpha falls with the square
          // of the remaining life.
          const double h = z * (0.7 + 0.9 * p);
          const double w = 0.6 * h;
          QColor c = colour;
          c.setAlphaF(colour.alphaF() * (1 - p) * (1 - p));
          painter.fillRect(QRectF(-w / 2, -h / 2, w, h), c);
        });
    // The drag is 1.6 times the starting speed per second. Even at 0.55 s, 12 % of the speed is
    // left (1 - 1.6 * 0.55), so a puff slows down but never turns back.
    return std::make_unique<AcceleratedParticle>(
        std::move(puff), centre + QPointF(footprint * std::cos(c), 0), v * k, -1.6 * k * v, life);
  });
}

void spawnLandingDust(fx::FxHost& host, QPointF feet, int priority, double width,
                      double footOffsetX, double footprintFraction) {
  Component& scene = *fx::sceneComponent(host);
  const QPointF centre = feet + QPointF(footOffsetX, 0);
  const double footprint = footprintFraction * width;
  // The back half is drawn one priority below the given one and the front half two above. Both are
  // built around a zero centre because the system itself stands at the centre; passing it twice
  // would double the offset.
  for (const auto& [angle, rel] : {std::pair{M_PI, -1}, std::pair{0.0, 2}}) {
    auto* half = scene.addNew<ParticleSystemComponent>(
        landingDustHalf(QPointF(), footprint, width, angle), centre);
    half->setPriority(priority + rel);
  }
}

// 60 damage gives 1.3, and from 120 upward the result stays at 1.6.
double impactScaleForDamage(double damage) {
  if (damage < 1) return 1;
  return std::clamp(damage / 200 + 1, 1.0, 1.6);
}

fx::FxTimeline withoutParticleClips(const fx::FxTimeline& timeline) {
  std::vector<fx::FxTrack> tracks;
  for (const fx::FxTrack& track : timeline.tracks) {
    std::vector<fx::FxClip> kept;
    for (const fx::FxClip& clip : track.clips)
      if (clip.kind != fx::FxClipKind::particle) kept.push_back(clip);
    // A track whose clips were all particles is still added, empty, so the track count does not
    // change.
    tracks.push_back(track.copyWith(std::move(kept)));
  }
  return timeline.copyWith(std::move(tracks));
}

// --- Floor beds and glows ----------------------------------------------------------------------

const FloorBedArt& fireFloorBed() {
  static const FloorBedArt bed{"floor_fire_tight_timeline", QStringLiteral("fire"), 0.67, 0.6038,
                               true};
  return bed;
}

const FloorBedArt& poisonFloorBed() {
  // A static gives the bed one fixed address. BurnFloorFlames keeps that pointer, and spawnBed
  // compares it to recognise the poison bed, so a copy with equal fields would not be treated as
  // poison.
  static const FloorBedArt bed{"poison_floor_tight_timeline", QStringLiteral("poison"), 0.67,
                               0.6038, false};
  return bed;
}

namespace {

// One spark of a bed on a fire-spark flight, fading in and out, drawn from the spark sheet.
class BedSpark : public PositionComponent, public TransientFx {
 public:
  BedSpark(QPointF at, int priority, VisualRandom& rng, double bedWidth, double hostWidth)
      : PositionComponent(at, QSizeF(), Anchor::center),
        flight_(rng),
        gains_(fx::fireSparkShadeGains(rng)),
        k_(bedWidth / 530),
        hostWidth_(hostWidth),
        origin_(at) {
    setPriority(priority);
  }
  void update(double dt) override {
    age_ += dt;
    if (age_ >= flight_.life()) removeFromParent();
  }
  void render(QPainter& painter) override {
    const QImage sheet = fx::fireSparkSheet();
    if (sheet.isNull()) return;
    // Keeps the division below defined for a flight with a life of zero.
    const double life = std::max(flight_.life(), 1e-6);
    const double p = std::clamp(age_ / life, 0.0, 1.0);
    // Smoothstep in over the first 18 % of the life, linear out over the last 40 %: at p = 0.09
    // the fade-in is 0.5, and at p = 0.8 the fade-out is 0.5.
    const double a = std::clamp(p / 0.18, 0.0, 1.0);
    const double fadeIn = a * a * (3 - 2 * a);
    const double fadeOut = std::clamp(p >= 0.6 ? 1 - (p - 0.6) / 0.4 : 1.0, 0.0, 1.0);
    const QPointF offset = flight_.offsetAt(p * life) * k_;
    fx::ParticleOptions o;
    o.gains = gains_;
    fx::drawParticle(painter, sheet, flight_.col, this, flight_.row,
                     flight_.angle0 + flight_.spin * (p * life), offset.x(), offset.y(), hostWidth_,
                     31.5 * k_ * fadeIn * fadeOut, o);
  }

 private:
  // Declared before the gains on purpose to keep: members initialise in declaration order and both
  // draw from the same generator, so swapping them changes every spark.
  fx::FireSpark flight_;
  std::array<double, 3> gains_;
  double k_, hostWidth_;
  QPointF origin_;
  double age_ = 0;
};

// Red and green are multiplied by 1.25 and raised by 40 and 28, while blue and alpha stay as they
// are: red 100 becomes 165, green 100 becomes 153.
ColorFilter brightFlareFilter() {
  ColorMatrix m = ColorMatrix::identity();
  m.m[0] = 1.25f;
  m.m[4] = 40;
  m.m[6] = 1.25f;
  m.m[9] = 28;
  return ColorFilter::matrix(m);
}

}  // namespace

// The palette's fallback reads bed_, so bed_ must stay declared before palette_.
BurnFloorFlames::BurnFloorFlames(FighterComponent* host, double width, BurnBedOptions options)
    : PositionComponent(QPointF(), QSizeF(), Anchor::center),
      host_(host),
      width_(width),
      bed_(options.bed ? options.bed : &fireFloorBed()),
      palette_(options.palette ? *options.palette
                               : *fx::abilityPalette(bed_->element.toStdString())),
      plainPair_(options.plainPair),
      sfxAbilityId_(std::move(options.sfxAbilityId)) {}

Game* BurnFloorFlames::gameOf() const {
  return findGame();
}

// No tint when the palette is named after the bed's own element, since the art already has those
// colours; otherwise the palette's glow colour tints it.
std::optional<ColorFilter> BurnFloorFlames::tongueTint() const {
  if (QString::fromStdString(palette_.name) == bed_->element) return std::nullopt;
  return bitmapTintFilter(QColor::fromRgba(palette_.glow), 22);
}

// For a bed and host both 200 wide and a host 300 tall, the points lie 34 to either side of the
// anchor and about 61.5 above it (20 - 81.5). With the host gone its height counts as 0, which
// leaves them 0.1 of the width below the anchor.
QPointF BurnFloorFlames::flameSpot(int k) const {
  const FighterComponent* h = host_.get();
  const double hostW = h ? h->width() : 0;
  const double hostH = h ? h->height() : 0;
  const double c = hostW > 0 ? width_ / hostW : 1;
  return anchor_ +
         QPointF(k == 0 ? -0.17 * width_ : 0.17 * width_, 0.1 * width_ - hostH * c * 0.6038 * 0.45);
}

void BurnFloorFlames::onMount() {
  FighterComponent* h = host_.get();
  if (!h) return;
  // The anchor is read once here; the bed does not follow the fighter afterwards.
  anchor_ = QPointF(h->x(), h->floorY());
  setPosition(anchor_);
  const double s = h->width() > 0 ? width_ / h->width() : 1;
  if (!plainPair_) {
    spawnBed(s);
    // Must come after spawnBed, because it collects the players that call has just stored.
    spawnFlameRoots();
    return;
  }
  Component::Ref<BurnFloorFlames> self(this);
  // The bed may have been ended within the 0.3 s, so the timer checks both that it still exists
  // and that it has not ended.
  add(std::make_unique<TimerComponent>(0.3, [self, s] {
    if (auto* bed = self.get(); bed && !bed->ended_) bed->spawnBed(s);
  }));
}

// The factor s is the bed's width over the host's, since the timelines are sized from the host's
// width. The players go on the game so that they can play their exit after the bed is gone.
void BurnFloorFlames::spawnBed(double s) {
  FighterComponent* h = host_.get();
  Game* game = gameOf();
  if (!h || !game) return;
  fx::SpawnFxOptions o;
  o.host = h;
  o.width = h->width();
  o.seconds = 600;
  o.spriteTint = tongueTint();
  if (!plainPair_) {
    // The same options serve both players: a full-size flame behind the host, then one at 62 % in
    // front of it, slightly offset.
    o.priorityRel = -1;
    o.sizeScale = s;
    back_ = fx::spawnFxTimeline(game, "floor_fire_video_timeline", o);
    o.priorityRel = 1;
    o.sizeScale = 0.62 * s;
    o.offsetRel = QPointF(0, 0.06);
    front_ = fx::spawnFxTimeline(game, "floor_fire_video_timeline", o);
    return;
  }
  // The bed art is a single player kept in back_, so front_ stays null in this mode.
  o.priorityRel = 1;
  o.sizeScale = s;
  fx::TimelinePlayer* player = fx::spawnFxTimeline(game, bed_->timelineId, o);
  back_ = player;
  // The poison bed's join with the live poison pool is the poison family's.
  if (!player) return;
  const double b = h->width() * s;
  const bool poison = bed_ == &poisonFloorBed();
  // The poison bed's floor line is the anchor itself. Otherwise, for b = 200, s = 1 and a host 300
  // tall, it lies about 70.6 above the anchor (20 - 90.6).
  const double floorY = poison ? anchor_.y() : anchor_.y() + 0.1 * b - h->height() * s * 0.6038 / 2;
  fx::ParticleDepthZone zone;
  // The zone's callbacks hold copies and a reference to the player, never the bed: the zone lives
  // as long as the player does, which includes the exit after the bed has removed itself.
  const QPointF at = anchor_;
  zone.bounds = [at, b, floorY] {
    return fx::ParticleDepthZone::Bounds{at.x() - 0.67 * b, at.x() + 0.67 * b, floorY};
  };
  zone.priority = [] { return 21; };
  Component::Ref<fx::TimelinePlayer> ref(player);
  zone.alive = [ref] { return ref.get() != nullptr && !ref->isRemoving(); };
  zone.fighter = Component::Ref<Component>(h);
  fx::addParticleDepthZone(game, std::move(zone));
}

void BurnFloorFlames::spawnFlameRoots() {
  Game* game = gameOf();
  std::vector<fx::TimelinePlayer*> players;
  // Either player may be missing; the shadow is made for those that exist, and not at all when
  // there are none.
  for (auto* p : {back_.get(), front_.get()})
    if (p) players.push_back(p);
  if (ended_ || !game || players.empty()) return;
  rootShadows_.emplace_back(game->add(std::make_unique<FlameRootShadow>(std::move(players), -2)));
}

std::vector<FlameRootShadow*> BurnFloorFlames::rootShadows() const {
  std::vector<FlameRootShadow*> out;
  for (const auto& r : rootShadows_)
    if (auto* shadow = r.get()) out.push_back(shadow);
  return out;
}

void BurnFloorFlames::update(double dt) {
  FighterComponent* h = host_.get();
  if (ended_ || !h || !h->isMounted()) return;
  if (flaring_) {
    flareTime_ += dt;
    // The tint switches every 1/30 s: bright at 0.02 s, plain at 0.05 s. Only the back player
    // flickers.
    if (auto* back = back_.get())
      back->tintOverride = int(std::floor(flareTime_ * 30)) % 2 == 0
                               ? std::optional<ColorFilter>(brightFlareFilter())
                               : std::nullopt;
  }
  if (!bed_->sparks) return;
  sparkTimer_ += dt;
  const double interval = flaring_ ? 0.02 : 0.06;
  // Leftover time carries over, so the spark rate does not depend on the frame rate: a 0.13 s
  // frame emits two sparks at the 0.06 s interval and keeps 0.01 s.
  while (sparkTimer_ >= interval) {
    sparkTimer_ -= interval;
    spawnSparkBurst();
  }
}

// Adds one spark, placed around a given point, across the width of the bed art, or above one of
// the fixed flame spots. The generator has a fixed seed, so adding, removing or reordering draws
// changes every later spark.
void BurnFloorFlames::spawnSparkBurst(std::optional<QPointF> at) {
  Game* game = gameOf();
  FighterComponent* h = host_.get();
  if (!game || !h) return;
  double dx, dy;
  const double w = width_;
  if (at) {
    dx = at->x() - anchor_.x() + (rng_.nextDouble() - 0.5) * 0.12 * w;
    dy = at->y() - anchor_.y() + (rng_.nextDouble() - 0.5) * 0.12 * w;
  } else if (plainPair_) {
    dx = (2 * rng_.nextDouble() - 1) * 0.67 * w;
    dy = -w * (0.02 + 0.18 * rng_.nextDouble());
  } else {
    const auto& spots = burnFlameSpots();
    const QPointF spot = spots[std::size_t(rng_.nextInt(int(spots.size())))];
    dx = spot.x() * w + (rng_.nextDouble() - 0.5) * 0.05 * w;
    dy = spot.y() * w - (0.1 + 0.08 * rng_.nextDouble()) * w;
  }
  ++sparkBursts_;
  // The flight and gains are drawn before the depth draw, as the bed's sequence has them.
  auto spark = std::make_unique<BedSpark>(anchor_ + QPointF(dx, dy), 0, rng_, w, h->width());
  // About 60 % of the sparks take priority 21 and the rest go two below the host, which replaces
  // the 0 given at construction.
  spark->setPriority(rng_.nextDouble() >= 0.4 ? 21 : h->priority() - 2);
  game->add(std::move(spark));
}

// The first sound plays at once and the others wait on timers owned by the game, which hold the
// host and id rather than the bed, so they still sound after it is removed.
void BurnFloorFlames::crackle(int count, double interval) {
  if (sfxAbilityId_.isEmpty()) return;
  Game* game = gameOf();
  auto* host = dynamic_cast<fx::FxHost*>(game);
  if (!host) return;
  const QString id = sfxAbilityId_;
  auto play = [host, id] {
    try {
      // A sound that fails to play is ignored so that it cannot interrupt the bed's ending.
      host->playAbilitySlotSfx(id, QStringLiteral("tongues"), QStringLiteral("hit_light.mp3"), 0.2);
    } catch (const std::exception&) {
    }
  };
  for (int i = 0; i < count; ++i) {
    if (i == 0)
      play();
    else
      game->addNew<TimerComponent>(i * interval, play);
  }
}

void BurnFloorFlames::flare() {
  // A second call while flaring changes nothing, so the flicker is not restarted.
  if (ended_ || flaring_) return;
  flaring_ = true;
  flareTime_ = 0;
  if (auto* back = back_.get()) back->rate = 2.5;
}

void BurnFloorFlames::extinguish() {
  if (ended_) return;
  // Set before anything else so that updates, a pending bed timer and repeated calls all stop
  // here.
  ended_ = true;
  if (auto* back = back_.get()) back->endWithExit();
  if (auto* front = front_.get()) front->endWithExit();
  for (auto* shadow : rootShadows())
    if (shadow->fadeLength <= 0) shadow->fade(0.3);
  // Needs the game, which is looked up through this component, so it comes before the removal.
  crackle(1, 0);
  removeFromParent();
}

void BurnFloorFlames::blowAway(int stacks, std::function<void(int)> onBlow) {
  Game* game = gameOf();
  if (blown_ || !game || stacks < 1) return;
  blown_ = true;
  flaring_ = false;
  ended_ = true;
  for (auto* ref : {&back_, &front_}) {
    if (auto* p = ref->get()) {
      // Unlike extinguish, the players are removed at once without their exit, as the blows take
      // the fire's place.
      p->removeFromParent();
    }
    *ref = nullptr;
  }
  for (auto* shadow : rootShadows()) shadow->removeFromParent();
  rootShadows_.clear();
  // Uses the same 0.09 s spacing as the blows below, giving one sound per blow.
  crackle(stacks, 0.09);
  // The blows outlive the bed: each keeps what it needs of it.
  const QPointF spots[2] = {flameSpot(0), flameSpot(1)};
  // Everything is captured by value, with the bed's width and priority 0 standing in for a host
  // that is gone. Each blow throws 14 sparks and a swarm from one flame point, then reports its
  // index.
  auto blow = [game, spots, hostWidth = host_ ? host_->width() : width_,
               hostPriority = host_ ? host_->priority() : 0, onBlow, bedWidth = width_](int k) {
    const QPointF point = spots[k % 2];
    VisualRandom rng;
    for (int i = 0; i < 14; ++i) {
      const QPointF at = point + QPointF((rng.nextDouble() - 0.5) * 0.12 * bedWidth,
                                         (rng.nextDouble() - 0.5) * 0.12 * bedWidth);
      auto spark = std::make_unique<BedSpark>(at, 21, rng, bedWidth, hostWidth);
      spark->setPriority(rng.nextDouble() >= 0.4 ? 21 : hostPriority - 2);
      game->add(std::move(spark));
    }
    const fx::FireSparkSwarmShape shape{0.35, 28, 1.2, 3.0, 5.0, 2.2, 0.0, 0.6, 1.0, 0.02, 0.04};
    fx::spawnFireSparkSwarm(game, point, 21, hostWidth, std::uint64_t(k + 2832), shape);
    if (onBlow) onBlow(k);
  };
  // Three stacks blow at 0, 0.09 and 0.18 s. The first runs inside this call, so onBlow(0) is
  // called before the bed removes itself.
  for (int k = 0; k < stacks; ++k) {
    if (k == 0)
      blow(0);
    else
      game->addNew<TimerComponent>(k * 0.09, [blow, k] { blow(k); });
  }
  removeFromParent();
}

BodyGlow::BodyGlow(QColor color, double seconds, std::function<bool()> isActive)
    : color_(color), seconds_(seconds), isActive_(std::move(isActive)) {}

void BodyGlow::update(double dt) {
  age_ += dt;
  // Without a condition only the time counts. The condition is asked on each update until the time
  // is up, and one false answer ends the glow for good.
  if (age_ >= seconds_ || (isActive_ && !isActive_())) removeFromParent();
}

}  // namespace grivvet::game
