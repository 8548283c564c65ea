/*
 * Draws a glowing floor sigil and a storm of sparks round a fighter, and runs the jump whose
 * landing starts both. Sigil and storm each keep a clock: update moves it on, renews sparks and
 * decides about ending, while places and strengths are worked out afresh from it when drawing. The
 * storm draws its back half itself and leaves the front half to a sibling component that calls
 * back into it; both halves go through the same particle arrays in turn.
 */
#include "fx/fire/wrath_sigil_fx.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "engine/timer_component.h"
#include "fx/ability/ability_palette.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/fire_spark_sprites.h"
#include "fx/floor_pin.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "log/diagnostic_log.h"
#include "simulation/battle_action.h"

namespace grivvet::game {

namespace {

// Eases 0 to 1 with a level start and finish, 0.5 giving 0.5. It holds only for x in 0 to 1, so
// callers clamp first; 2 would give -4.
double smoothSigil(double x) {
  return x * x * (3 - 2 * x);
}

// The largest (x / a)^2 + (y / b)^2 over the corners of the image's opaque texels, (x, y) from
// its centre and a, b the half sides grown by 1.02: the reach of clipFloorSigilReveal's oval at 1.
double opaqueReachOf(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  const double a = 0.51 * argb.width(), b = 0.51 * argb.height();
  const double cx = argb.width() / 2.0, cy = argb.height() / 2.0;
  double reach = 0;
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      if (qAlpha(row[x]) == 0) continue;
      // A texel is drawn as a square, so its four corners are measured rather than its centre. A
      // fully opaque 64 by 32 picture gives 2 * (32 / 32.64)^2, about 1.92, and one with no opaque
      // texel gives 0.
      for (const int dx : {0, 1})
        for (const int dy : {0, 1}) {
          const double u = (x + dx - cx) / a, v = (y + dy - cy) / b;
          reach = std::max(reach, u * u + v * v);
        }
    }
  }
  return reach;
}

// The storm's front half: drawn one priority layer in front of the fighter.
class StormFront : public PositionComponent, public TransientFx {
 public:
  StormFront(WrathSparkStorm* storm, QPointF position)
      : PositionComponent(position, QSizeF()), storm_(storm) {}
  void render(QPainter& painter) override {
    if (auto* s = storm_.get()) s->draw(painter, *this, true);
  }

 private:
  Component::Ref<WrathSparkStorm> storm_;
};

}  // namespace

Paint floorSigilLightPaint(QColor colour, double alpha) {
  Paint paint;
  paint.nearest = true;
  QColor c = colour;
  c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
  // Colour and strength both go into the filter, which lets WrathSigilFx::render bake them into
  // its kept copy and drop the filter from the paint.
  paint.colorFilter = ColorFilter::mode(c, BlendMode::Modulate);
  paint.blendMode = BlendMode::Plus;
  return paint;
}

void clipFloorSigilReveal(QPainter& painter, const QRectF& rect, double progress) {
  // At progress 0.5 a 110 by 55 rectangle gets an oval of 56.1 by 28.05. The painter keeps the
  // clip and the antialiasing hint afterwards, so the caller must save and restore it.
  const double w = rect.width() * progress * 1.02, h = rect.height() * progress * 1.02;
  QPainterPath oval;
  oval.addEllipse(QRectF(rect.center().x() - w / 2, rect.center().y() - h / 2, w, h));
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setClipPath(oval, Qt::IntersectClip);
}

// --- The sigil --------------------------------------------------------------------------------

WrathSigilFx::WrathSigilFx(QPointF position, QImage image, QColor colour, double seconds,
                           double width, std::optional<double> restAt, double restAlpha)
    : PositionComponent(
          position, QSizeF(width, image.width() > 0 ? width * image.height() / image.width() : 0),
          Anchor::center),
      image_(std::move(image)),
      colour_(colour),
      restAt_(restAt),
      restAlpha_(restAlpha),
      end_(seconds),
      opaqueReach_(opaqueReachOf(image_)) {}

void WrathSigilFx::onMount() {
  // Only on the scene itself: floor movement carries the sigil along.
  if (Game* game = findGame(); game && parent() == game)
    fx::pinPiecesToFloor(game, {this}, QPointF(position()));
}

void WrathSigilFx::update(double dt) {
  time_ += dt;
  if (time_ >= end_) removeFromParent();
}

// The 0.8 s equal the span of fadeProgress, so a sigil that has not begun to fade starts down from
// 1 without a jump.
void WrathSigilFx::burnOut() {
  end_ = std::min(end_, time_ + 0.8);
}

double WrathSigilFx::drawProgress() const {
  return std::clamp(time_ / 0.5, 0.0, 1.0);
}

double WrathSigilFx::restProgress() const {
  if (!restAt_) return 1;
  return 1 - (1 - restAlpha_) * smoothSigil(std::clamp((time_ - *restAt_) / 0.6, 0.0, 1.0));
}

// Falls in a straight line over the last 0.8 s, 0.4 s left giving 0.5. A sigil made for less than
// 0.8 s starts out partly faded.
double WrathSigilFx::fadeProgress() const {
  if (end_ - time_ >= 0.8) return 1;
  return std::clamp((end_ - time_) / 0.8, 0.0, 1.0);
}

void WrathSigilFx::render(QPainter& painter) {
  const double reveal = drawProgress();
  if (reveal <= 0 || image_.isNull()) return;
  const double strength = fadeProgress() * restProgress();
  if (strength <= 0) return;
  const QRectF rect(QPointF(0, 0), size());
  painter.save();
  // The clip is dear and cuts nothing once the oval holds every opaque texel with two device
  // pixels to spare (the texels' edges round to whole pixels), as it does through the long rest.
  const QTransform device = painter.deviceTransform();
  // The oval's shorter half axis in device pixels, 28.05 for a 110 by 55 sigil at unit scale. It
  // is meaningful only without rotation or shear, which the type test below rules out.
  const double shortest =
      0.51 * reveal *
      std::min(rect.width() * std::abs(device.m11()), rect.height() * std::abs(device.m22()));
  // Measured with the oval's edge at 1, the farthest opaque texel plus two pixels must stay within
  // it. For 28.05 pixels the spare is 0.07, so art reaching 0.87 skips the clip at full reveal; at
  // half reveal it counts as 1.74 and is clipped. Testing shortest first avoids dividing by zero.
  const bool clipCutsNothing = device.type() <= QTransform::TxScale && shortest > 0 &&
                               std::sqrt(opaqueReach_) / reveal + 2 / shortest <= 1;
  if (!clipCutsNothing) clipFloorSigilReveal(painter, rect, reveal);
  // The strength changes through the rest and the fade: a kept copy filtered again in place, where
  // the sprite's filtered route made a fresh copy of the whole image for every new strength.
  Paint paint = floorSigilLightPaint(colour_, strength);
  // The picture and colour are set once at construction, so an equal filter means lit_ is still
  // right and can be drawn as it is.
  if (!litFilter_ || !(*litFilter_ == *paint.colorFilter)) {
    paint.colorFilter->applyTo(image_, lit_);
    litFilter_ = paint.colorFilter;
  }
  // lit_ already carries the tint; a filter left in the paint would apply it a second time.
  paint.colorFilter.reset();
  Sprite(lit_).render(painter, rect, paint);
  painter.restore();
}

// --- The storm --------------------------------------------------------------------------------

WrathSparkStorm::WrathSparkStorm(PositionComponent* fighter, double seconds,
                                 std::optional<std::uint64_t> seed)
    : PositionComponent(fighter ? QPointF(fighter->position()) : QPointF(), QSizeF()),
      host_(fighter),
      seconds_(seconds),
      W_(fighter ? fighter->width() : 0),
      random_(seed ? VisualRandom(*seed) : VisualRandom()) {
  if (fighter) setPriority(fighter->priority() - 1);
  sparks_.reserve(kSparks);
  // Births are spread over the first 0.5 s. The order of random draws is part of the result: with
  // a seed, one more or one fewer shifts what later sparks get.
  for (int i = 0; i < kSparks; ++i) {
    sparks_.push_back(Spark{fx::FireSpark(random_)});
    rebirth(sparks_.back(), random_.nextDouble() * 0.5);
  }
  for (auto* v : {&x_, &y_, &angle_, &size_}) v->assign(kSparks, 0.f);
  row_.assign(kSparks, 0);
  col_.assign(kSparks, 0);
  tint_.assign(kSparks, 0);
}

void WrathSparkStorm::rebirth(Spark& s, double at) {
  s.birth = at;
  s.phase = random_.nextDouble() * 2 * std::numbers::pi;
  s.speed = 2.4 + 2.8 * random_.nextDouble();
  s.radius = 0.26 + 0.3 * random_.nextDouble();
  s.height = 0.2 * random_.nextDouble();
  s.rise = 0.3 + 0.4 * random_.nextDouble();
  s.size = 5 + 6 * random_.nextDouble();
  s.flight.setLife(0.9 + 0.9 * random_.nextDouble());
  const int n = fx::kFireSparkRowFrames[std::size_t(std::clamp(s.flight.row, 0, 9))];
  s.flight.col = random_.nextInt(std::max(1, n - 1));
}

// The front part is a sibling rather than a child, so its own priority can place it on the other
// side of the fighter. Not being a child, it has to be taken away by onRemove.
void WrathSparkStorm::onMount() {
  auto* host = host_.get();
  auto front = std::make_unique<StormFront>(this, QPointF(position()));
  front->setPriority(host ? host->priority() + 2 : priority() + 3);
  front_ = front.get();
  if (parent()) parent()->add(std::move(front));
}

void WrathSparkStorm::onRemove() {
  if (auto* f = front_.get()) f->removeFromParent();
}

void WrathSparkStorm::update(double dt) {
  time_ += dt;
  auto* host = host_.get();
  const bool hostGone = !host || !host->isMounted();
  bool anyAlive = false;
  for (Spark& s : sparks_) {
    if (s.dead) continue;
    // An unborn spark has a negative age and counts as alive, which keeps the storm from ending
    // before its late births.
    if (time_ - s.birth < s.flight.life()) {
      anyAlive = true;
    } else if (time_ >= seconds_ || hostGone) {
      // Past the duration, or once the fighter is gone, sparks live out their time instead of
      // being cut off, so the storm can outlast seconds_ by up to one life.
      s.dead = true;
    } else {
      rebirth(s, time_);
      anyAlive = true;
    }
  }
  if (!anyAlive) removeFromParent();
}

int WrathSparkStorm::toneIndex(double u, double sinA) {
  return std::min(4, int(std::floor(3.2 * u)) + (sinA < 0 ? 1 : 0));
}

std::vector<WrathSparkStorm::Drawn> WrathSparkStorm::half(bool front) {
  std::vector<Drawn> out;
  const double W = W_;
  const double k = W > 0 ? W / 256 : 1;
  for (Spark& s : sparks_) {
    if (s.dead) continue;
    const double age = time_ - s.birth;
    const double life = s.flight.life();
    if (!(age >= 0 && age < life)) continue;
    const double a = s.phase + s.speed * age;
    const double sa = std::sin(a), ca = std::cos(a);
    if ((sa >= 0) != front) continue;
    const double u = age / life;
    // Size grows over the first 18% of life, holds until 60% and shrinks to the end: at u = 0.8, f
    // is 0.5. It is size and not opacity that g scales.
    const double e = std::clamp(u / 0.18, 0.0, 1.0);
    const double f = u < 0.6 ? 1 : std::clamp(1 - (u - 0.6) / 0.4, 0.0, 1.0);
    const double g = smoothSigil(e) * f;
    if (g <= 0) continue;
    // Heights and radii are in fighter widths, and the orbit widens as a spark climbs: W 100,
    // radius 0.4 and h 0.5 give r = 47. In the place pushed below, y grows downwards, so -h * W
    // lifts the spark.
    const double h = s.height + s.rise * age;
    const double r = s.radius * (1 + 0.35 * h) * W;
    const QPointF d = s.flight.offsetAt(age);
    out.push_back({ca * r + d.x() * (W / 530) * 0.25,
                   -h * W + r * sa * 0.28 + d.y() * (W / 530) * 0.15,
                   s.size * k * g * (1 + 0.2 * sa), s.flight.angle0 + s.flight.spin * age,
                   s.flight.row, s.flight.col, kTones[std::size_t(toneIndex(u, sa))]});
  }
  return out;
}

void WrathSparkStorm::draw(QPainter& painter, const Component& owner, bool front) {
  const QImage sheet = fx::fireSparkSheet();
  if (sheet.isNull()) return;
  const std::vector<Drawn> sparks = half(front);
  int n = 0;
  for (const Drawn& d : sparks) {
    x_[std::size_t(n)] = float(d.x);
    y_[std::size_t(n)] = float(d.y);
    angle_[std::size_t(n)] = float(d.angle);
    size_[std::size_t(n)] = float(d.size);
    row_[std::size_t(n)] = std::uint8_t(d.row);
    col_[std::size_t(n)] = std::uint8_t(d.frame);
    tint_[std::size_t(n)] = d.tint;
    ++n;
  }
  fx::drawParticles(painter, sheet, angle_.data(), col_.data(), n, &owner, W_, row_.data(),
                    size_.data(), tint_.data(), x_.data(), y_.data());
}

// --- Spawning ---------------------------------------------------------------------------------

namespace {

WrathSigilFx* layWrathSigil(Component& game, PositionComponent* fighter, QColor glow,
                            double seconds) {
  if (!fighter) return nullptr;
  const QImage image = ImageCache::shared().loadNow(QStringLiteral("fx/wrath_sigil.png"));
  if (image.isNull()) {
    DiagnosticLog::instance().info(
        QStringLiteral("WrathSigil"),
        QStringLiteral("spawnWrathSigil: no fx/wrath_sigil.png (image not found)"));
    return nullptr;
  }
  // No rest time is passed, so this sigil stays at full strength until its last 0.8 s.
  auto sigil = std::make_unique<WrathSigilFx>(QPointF(fighter->position()), image, glow, seconds,
                                              1.375 * fighter->width());
  sigil->setPriority(fighter->priority() - 1);
  return game.add(std::move(sigil));
}

}  // namespace

WrathSigilFx* spawnWrathSigil(Component& game, PositionComponent* fighter,
                              const BattleAction& action, double seconds) {
  return layWrathSigil(game, fighter, QColor::fromRgba(fx::ability::paletteFor(action)->glow),
                       seconds);
}

void playWrathSigilJump(Component& game, PositionComponent* fighter, const BattleAction& action,
                        std::function<void(const QString&)> cue, std::function<void()> onDetonate,
                        double seconds) {
  if (!fighter) return;
  if (cue) cue(QStringLiteral("jump"));
  const fx::PaletteRef palette = fx::ability::paletteFor(action);
  if (auto* body = dynamic_cast<fx::FxFighter*>(fighter)) {
    body->playJumpAttackAnimation(-140, 0.8);
    body->holdEdgeGlow(*palette, 1.4);
  }
  // The landing comes 0.8 s later, when action may no longer exist, so its element and glow are
  // read out now and the fighter is held by a Ref, not a raw pointer.
  Component::Ref<PositionComponent> ref = fighter;
  Component* root = &game;
  const QString element = floorElementFor(action);
  const QColor glow = QColor::fromRgba(palette->glow);
  auto land = [root, ref, element, glow, cue, onDetonate, seconds] {
    PositionComponent* f = ref.get();
    if (!f || !f->isMounted()) return;
    fx::SpawnFxOptions o;
    o.host = f;
    o.width = f->width();
    o.priorityRel = -3;
    fx::spawnFxTimeline(root, "fire_explosion_timeline", o);
    const fx::FireSparkSwarmShape shape{0.4, 50,  1.6, 4.0,  6.0, std::numbers::pi,
                                        0.0, 0.7, 1.0, 0.03, 0.08};
    fx::spawnFireSparkSwarm(root, QPointF(f->position()) - QPointF(0, 0.12 * f->height()),
                            f->priority() + 2, f->width(), std::nullopt, shape);
    FloorBurstOptions burst;
    burst.host = f;
    burst.seconds = seconds;
    spawnFloorBurst(*root, element, burst);
    if (cue) cue(QStringLiteral("sigil"));
    layWrathSigil(*root, f, glow, seconds);
    root->add(std::make_unique<WrathSparkStorm>(f, seconds));
    if (onDetonate) onDetonate();
  };
  // The same 0.8 s as the jump animation above; the two must change together for the blast to meet
  // the landing.
  game.addNew<TimerComponent>(0.8, std::move(land));
}

}  // namespace grivvet::game
