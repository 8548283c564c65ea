#include "fx/character/character_fx.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>

#include "battle_game.h"
#include "components/fighter_component.h"
#include "core/curves.h"
#include "engine/effect.h"
#include "fx/ability/ability_palette.h"
#include "scene_visuals.h"

namespace grivvet::game {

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
