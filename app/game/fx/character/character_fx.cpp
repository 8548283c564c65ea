#include "fx/character/character_fx.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

#include "battle_game.h"
#include "components/fighter_component.h"
#include "core/curves.h"
#include "engine/effect.h"
#include "engine/image_cache.h"
#include "engine/sprite_component.h"
#include "fx/ability/ability_palette.h"
#include "fx/character/theme_pieces.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/impacts/impact_burst.h"
#include "fx/particle_flight.h"
#include "log/diagnostic_log.h"
#include "scene_visuals.h"

namespace grivvet::game {

void spawnDamageImpact(BattleGame& scene, QPointF feet, const DamageImpact& hit) {
  const double scale = impactScaleForDamage(hit.damage);
  if (hit.element == QLatin1String("bleed")) return;
  if (hit.element == QLatin1String("fire")) {
    const fx::FireSparkSwarmShape shape{0.4, 50, 1.6, 4.0, 6.0, M_PI, 0.0, 0.7, 1.0, 0.03, 0.08};
    fx::spawnFireSparkSwarm(&scene, feet - QPointF(0, 0.5 * hit.targetHeight), 20,
                            hit.targetHeight * scale, std::nullopt, shape);
    return;
  }
  const ThemePieces* kit = themePiecesFor(
      {hit.abilityId.isEmpty() ? std::nullopt : std::optional<QString>(hit.abilityId), hit.element,
       hit.palette});
  if (!kit) {
    fx::SpawnFxOptions o;
    o.feet = feet;
    o.width = hit.targetHeight * scale;
    o.mirrored = hit.flipX;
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

void spawnDamageImpact(BattleGame& scene, QPointF feet, bool flipX, double targetHeight,
                       const QString& element, int damage) {
  DamageImpact hit;
  hit.flipX = flipX;
  hit.targetHeight = targetHeight;
  hit.element = element;
  hit.damage = damage;
  spawnDamageImpact(scene, feet, hit);
}

void spawnBlockImpact(BattleGame& scene, QPointF feet, double size, bool flipX,
                      const QString& element) {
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
  const double s = flipX ? -1 : 1;
  ThemeBurst v;
  v.dir = s;
  v.spreadX = 0.08;
  kit->burst(scene, feet + QPointF(s * size * 0.3, -0.5 * size), 6, size, v);
}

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

QCoro::Task<> spawnElementalVfx(Component& scene, QPointF point, QString type, double size) {
  if (type == QLatin1String("fire")) {
    fx::SpawnFxOptions o;
    o.feet = point;
    o.width = size;
    fx::spawnFxTimeline(&scene, "fire_explosion_timeline", o);
    co_return;
  }
  if (const QString element = elementalVfxElement(type); !element.isEmpty()) {
    spawnProceduralImpact(scene, element, point, 15);
    co_return;
  }
  Component::Ref<Component> sceneRef(&scene);
  SpriteAnimationComponent* shown = nullptr;
  try {
    const QString strip = elementalVfxStrip(type);
    const QString path = strip.isEmpty() ? QStringLiteral("fx/aether_fx_new.png")
                                         : QStringLiteral("fx/") + strip + QStringLiteral(".png");
    const QImage image = co_await ImageCache::shared().load(path);
    if (image.isNull()) throw std::runtime_error(("missing image " + path).toStdString());
    if (!sceneRef) co_return;
    std::vector<Sprite> frames;
    if (!strip.isEmpty()) {
      const int side = image.height();
      for (int x = 0; side > 0 && x + side <= image.width(); x += side)
        frames.emplace_back(image, QRectF(x, 0, side, side));
    } else {
      const double w = image.width() / 4.0, h = image.height() / 4.0;
      for (int c = 0; c < 4; ++c) frames.emplace_back(image, QRectF(c * w, 2 * h, w, h));
    }
    auto sprite = std::make_unique<SpriteAnimationComponent>(
        SpriteAnimation::uniform(std::move(frames), 0.08, Loop::No), point - QPointF(0, 0.4 * size),
        QSizeF(160, 160), Anchor::center);
    sprite->setPriority(15);
    sprite->removeOnFinish = true;
    sprite->paint().nearest = true;
    shown = scene.add(std::move(sprite));
  } catch (const std::exception& e) {
    DiagnosticLog::instance().info(QStringLiteral("CharacterFx"),
                                   QStringLiteral("VFX load error: %1").arg(e.what()));
    co_return;
  }
  co_await shown->completed();
}

BitmapTextComponent* spawnKoText(BattleGame& scene, QPointF point) {
  auto* t =
      scene.addNew<BitmapTextComponent>(QStringLiteral("K.O."), 0.1, Anchor::center, point, 30);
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

std::unique_ptr<ParticleGroup> landingDustHalf(QPointF centre, double footprint, double width,
                                               double baseAngle) {
  std::mt19937 rng(std::random_device{}());
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  auto u = [&] { return u01(rng); };
  return ParticleGroup::generate(15, 0.55, [&](int i) -> std::unique_ptr<Particle> {
    const double c = baseAngle + (i + 0.5) / 15 * M_PI + (u() - 0.5) * 0.2;
    const QPointF v(std::cos(c), 0.32 * std::sin(c));
    const double k = 0.9 * width * (1.6 + 0.7 * u());
    const double life = 0.4 + 0.15 * u();
    const double z = width * (0.045 + 0.04 * u());
    const int o = int(u() * 50);
    const QColor colour(o + 150, o + 115, o + 75, 230);
    auto puff = std::make_unique<ComputedParticle>(
        life, [z, colour](QPainter& painter, const Particle& self) {
          const double p = self.progress();
          const double h = z * (0.7 + 0.9 * p);
          const double w = 0.6 * h;
          QColor c = colour;
          c.setAlphaF(colour.alphaF() * (1 - p) * (1 - p));
          painter.fillRect(QRectF(-w / 2, -h / 2, w, h), c);
        });
    return std::make_unique<AcceleratedParticle>(
        std::move(puff), centre + QPointF(footprint * std::cos(c), 0), v * k, -1.6 * k * v, life);
  });
}

void spawnLandingDust(BattleGame& scene, QPointF feet, int priority, double width,
                      double footOffsetX, double footprintFraction) {
  const QPointF centre = feet + QPointF(footOffsetX, 0);
  const double footprint = footprintFraction * width;
  for (const auto& [angle, rel] : {std::pair{M_PI, -1}, std::pair{0.0, 2}}) {
    auto* half = scene.addNew<ParticleSystemComponent>(
        landingDustHalf(QPointF(), footprint, width, angle), centre);
    half->setPriority(priority + rel);
  }
}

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
    tracks.push_back(track.copyWith(std::move(kept)));
  }
  return timeline.copyWith(std::move(tracks));
}

// --- Floor beds and glows ----------------------------------------------------------------------

BurnFloorFlames::BurnFloorFlames(FighterComponent* fighter, double width, QString element,
                                 QString sfxAbilityId)
    : PositionComponent(QPointF(), QSizeF(width * 0.67, width * 0.12), Anchor::center),
      fighter_(fighter),
      element_(std::move(element)),
      sfxAbilityId_(std::move(sfxAbilityId)) {
  setPriority(-3);
}

void BurnFloorFlames::onMount() {
  if (auto* f = fighter_.get()) setPosition(QPointF(f->x(), f->floorY()));
}

void BurnFloorFlames::extinguish() {
  if (extinguished_) return;
  extinguished_ = true;
  add(std::make_unique<RemoveEffect>(0.4));
}

void BurnFloorFlames::render(QPainter& painter) {
  QColor c = QColor::fromRgba(fx::abilityPalette(element_.toStdString())->glow);
  c.setAlphaF(extinguished_ ? 0.15f : 0.35f);
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(c);
  painter.drawEllipse(QRectF(0, 0, width(), height()));
  painter.restore();
}

BodyGlow::BodyGlow(QColor color, double seconds, std::function<bool()> isActive)
    : color_(color), seconds_(seconds), isActive_(std::move(isActive)) {}

void BodyGlow::update(double dt) {
  age_ += dt;
  if (age_ >= seconds_ || (isActive_ && !isActive_())) removeFromParent();
}

}  // namespace grivvet::game
