/*
 * Builds and runs a barrier around a fighter: art layers behind and in front, rings, a floor
 * effect and circling motes. Mounting creates the layers hidden and then triggers the reveal; from
 * there update() drives colour, breathing and flicker until the exit starts shortly before the
 * end. Layers, rings, motes and floor effect are added to the scene beside the wall, because they
 * need layers on both sides of the fighter, so the wall holds them by Ref and must remove them
 * itself. The block trigger serves both the first reveal and later hits.
 */
#include "fx/impacts/barrier_wall.h"

#include <QPainter>

#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#include "canvas/pixels.h"
#include "components/fighter_component.h"
#include "core/curves.h"
#include "engine/effect.h"
#include "engine/paint_effects.h"
#include "engine/sprite.h"
#include "engine/sprite_animation.h"
#include "engine/sprite_blit.h"
#include "engine/sprite_component.h"
#include "engine/visual_random.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/fire/living_fire_art.h"
#include "fx/fire_spark_sprites.h"
#include "fx/fx_host.h"
#include "fx/fx_sheet_registry.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/impacts/barrier_art.h"
#include "fx/impacts/barrier_mote_look.h"
#include "fx/impacts/hit_reactions.h"
#include "fx/particle_flight.h"
#include "fx/particles/square_fill.h"
#include "fx/poison/poison_bubble_swarm.h"
#include "fx/timeline/timeline_player.h"
#include "simulation/protective_effects.h"
#include "visuals/bitmap_font.h"

namespace grivvet::game {

namespace ab = fx::ability;

namespace {

VisualRandom& wallRng() {
  static VisualRandom random;
  return random;
}

// An ease with flat ends for x in 0 to 1: 0.25 gives about 0.16. It does not clamp, so callers do
// that first.
double smoothWall(double x) {
  return x * x * (3 - 2 * x);
}

// Uses floor, so negative input also lands in 0 to 1: -0.25 gives 0.75.
double fract(double x) {
  return x - std::floor(x);
}

QColor argb(std::uint32_t c) {
  return QColor::fromRgba(c);
}

// A ring drawn as a circle outline; its paint colour carries the alpha.
class AuraRing : public PositionComponent, public HasPaint, public TransientFx {
 public:
  AuraRing(double diameter, double stroke)
      : PositionComponent(QPointF(), QSizeF(diameter, diameter), Anchor::center), stroke_(stroke) {
    // Starts invisible; the ring draws nothing until applyLife() gives its colour some alpha.
    paint_.color = Qt::transparent;
  }
  Paint& paint() override { return paint_; }
  void render(QPainter& painter) override {
    if (paint_.color.alpha() == 0) return;
    drawAuraRing(painter, width(), stroke_, paint_.color);
  }

 private:
  double stroke_;
  Paint paint_;
};

// Two overloads under one name let the layer template fetch the sprite of a still or an animated
// layer alike.
const Sprite* currentSprite(const SpriteComponent& layer) {
  return &layer.sprite();
}
const Sprite* currentSprite(const SpriteAnimationComponent& layer) {
  return layer.ticker().currentSprite();
}

// The back and front art. Their tint steps every few frames through more tinted cells than a
// cache of copies holds (each wall's cycle alone needs hundreds), so it is applied to the texels
// as they are drawn; flashes (source-atop) keep the sprite's own route.
template <class Layer>
class TintedArtLayer : public Layer {
 public:
  using Layer::Layer;
  // The art's premultiplied twin, which the tint reads in place of art kept unpremultiplied.
  void setTintArt(QImage image) { tintArt_ = std::move(image); }
  // The direct route needs a plain source-over draw with nearest sampling and a matrix or modulate
  // filter. Whatever does not fit, or a blit that reports it could not draw, goes to the base
  // class.
  void render(QPainter& painter) override {
    const Paint& paint = this->paint();
    const std::optional<ColorFilter>& filter = paint.colorFilter;
    const Sprite* sprite = currentSprite(*this);
    if (sprite && !sprite->isNull() && filter && paint.nearest &&
        paint.blendMode == BlendMode::SrcOver &&
        (filter->kind() == ColorFilter::Kind::Matrix ||
         (filter->kind() == ColorFilter::Kind::Mode &&
          filter->blendMode() == BlendMode::Modulate))) {
      const double opacity = paint.clampedOpacity();
      if (opacity <= 0) return;
      // The layer's opacity is put on the painter because the blit is given only the filter. It is
      // taken off again before the fallback, which applies the paint itself and would otherwise
      // fade the art twice.
      const double saved = painter.opacity();
      painter.setOpacity(saved * opacity);
      // The sprite's source rectangle is used for either image, so the twin is read only when its
      // size matches. An unset twin has no size and so leaves the sprite's own image in use.
      const QImage& art = tintArt_.size() == sprite->image().size() ? tintArt_ : sprite->image();
      const bool drawn =
          blitSpriteFiltered(painter, art, sprite->source(), QRectF(QPointF(), this->size()),
                             painter.deviceTransform(), *filter);
      painter.setOpacity(saved);
      if (drawn) return;
    }
    Layer::render(painter);
  }

 private:
  QImage tintArt_;
};

// Removes running effects so that values written next are not pulled on by an older animation.
void clearEffects(Component* c) {
  if (!c) return;
  c->removeChildrenOfType<Effect>();
}

}  // namespace

// One cycle lasts 2.6 s and passes glow, spark, core, spark and back to glow, 0.65 s a leg. At t =
// 0.975, 4m is 1.5, so the colour is halfway from spark to core before fullValue is applied.
QColor barrierCycleTint(const fx::AbilityPalette& palette, double t) {
  const double m = fract(t / 2.6);
  const QColor stops[4] = {argb(palette.glow), argb(palette.spark), argb(palette.core),
                           argb(palette.spark)};
  const int a = int(std::floor(4 * m));
  const double f = 4 * m - a;
  const QColor& from = stops[a % 4];
  const QColor& to = stops[(a + 1) % 4];
  const QColor mixed = QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * f),
                                        float(from.greenF() + (to.greenF() - from.greenF()) * f),
                                        float(from.blueF() + (to.blueF() - from.blueF()) * f));
  return fullValue(mixed);
}

// Time is cut into windows of 1.15 s, and a hash of the window's number decides whether and when
// it dips, so the result depends on t alone and needs no state. Windows hashing below 0.35 stay
// steady. A dip starts 15 to 75 % into its window and lasts 0.1 s, so it ends at 0.96 s at the
// latest, inside the window. It drops to 0.58 in 0.03 s and recovers over 0.07 s.
double barrierFlicker(double t) {
  auto hash = [](double n) { return fract(std::sin(n * 12.9898 + 78.233) * 43758.5453); };
  const double k = std::floor(t / 1.15);
  if (hash(k) < 0.35) return 1;
  const double start = 1.15 * k + 1.15 * (0.15 + 0.6 * hash(k + 977));
  const double u = (t - start) / 0.1;
  if (u < 0 || u > 1) return 1;
  const double v = u < 0.3 ? u / 0.3 : (1 - u) / 0.7;
  return 1 - 0.42 * v;
}

// Takes one of two routes with the same hard-edged look: direct spans for an unrotated ring on a
// suitable target, else an ordinary Qt ellipse.
void drawAuraRing(QPainter& painter, double diameter, double stroke, const QColor& colour) {
  const QTransform m = painter.deviceTransform();
  const double sx = std::abs(m.m11()), sy = std::abs(m.m22());
  // Six wide rings a frame breathe in scale, so no picture of one can be kept; Qt strokes each
  // as flattened offset curves. Here each row's spans come straight from the annulus the stroke
  // covers (sampled at pixel centres, as the aliased fill samples), a pen too thin for that
  // region left to Qt.
  if (m.type() <= QTransform::TxScale && stroke * std::min(sx, sy) > 1 && diameter > stroke) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The spans are computed in device pixels from the transform read above, so the painter's own
    // transform has to be out of the way.
    painter.resetTransform();
    // Checks that the painter's target takes direct writes (a premultiplied raster image, full
    // opacity, source-over, at most a plain rectangle clip).
    const fx::SquareFill check(painter);
    if (check.direct()) {
      auto* image = static_cast<QImage*>(painter.device());
      QRect bounds = image->rect();
      if (painter.hasClipping())
        if (const auto clip = RectClipScope::deviceClip(painter)) bounds &= *clip;
      // The painter writes into this very buffer (no detach while it is active).
      auto* bits = const_cast<uchar*>(image->constBits());
      const qsizetype stride = image->bytesPerLine();
      // Source-over of the premultiplied colour, rounded as the raster engine rounds it.
      const std::uint32_t color = fx::SquareFill::premultipliedOf(colour);
      // Clips a run to the bounds and drops it when nothing is left. Callers count on that: where
      // the hole reaches the ring's edge, a side's run comes out empty.
      auto span = [&](int x0, int x1, int y) {
        x0 = std::max(x0, bounds.left());
        x1 = std::min(x1, bounds.right());
        if (x0 <= x1)
          blendColourSpan(reinterpret_cast<std::uint32_t*>(bits + y * stride) + x0, x1 - x0 + 1,
                          color);
      };
      const QPointF c = m.map(QPointF(diameter / 2, diameter / 2));
      const double outer = (diameter + stroke) / 2, inner = (diameter - stroke) / 2;
      // Pixel columns whose centres lie inside the ellipse of half-axes (ax, by) on row y.
      auto columns = [&](double ax, double by, double y, int& first, int& last) {
        // v is the row centre's height as a share of the half-axis. The negated test also turns
        // away a NaN.
        const double v = (y + 0.5 - c.y()) / by;
        if (!(v * v < 1)) return false;
        const double h = ax * std::sqrt(1 - v * v);
        // Picks pixels whose centres lie strictly inside. For a centre at 10 and h = 3 the edge
        // runs from 7 to 13, giving columns 7 to 12, with centres 7.5 to 12.5.
        first = int(std::floor(c.x() - h - 0.5)) + 1;
        last = int(std::ceil(c.x() + h - 0.5)) - 1;
        return first <= last;
      };
      // The extra row at each end covers rounding; rows that miss the ellipse are skipped in the
      // loop.
      const int top = std::max(bounds.top(), int(std::floor(c.y() - sy * outer)) - 1);
      const int bottom = std::min(bounds.bottom(), int(std::ceil(c.y() + sy * outer)) + 1);
      for (int y = top; y <= bottom && (color >> 24) != 0; ++y) {
        int x0 = 0, x1 = 0, hole0 = 0, hole1 = 0;
        if (!columns(sx * outer, sy * outer, y, x0, x1)) continue;
        // Above and below the hole a row is one run. Elsewhere it is two runs that stop short of
        // the hole and do not overlap, so a translucent colour is blended once per pixel.
        if (!columns(sx * inner, sy * inner, y, hole0, hole1)) {
          span(x0, x1, y);
          continue;
        }
        span(x0, hole0 - 1, y);
        span(hole1 + 1, x1, y);
      }
      painter.restore();
      return;
    }
    // The target takes no direct writes, so the painter is put back as it was and the ring goes
    // through Qt below.
    painter.restore();
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(colour, stroke));
  painter.drawEllipse(QRectF(0, 0, diameter, diameter));
  painter.restore();
}

// The longest mitigation, invulnerability, reflect or shield effect sets the turns. Only when none
// has a positive duration does a shield or reflect tag fall back on the longest effect of any
// kind. A 3-turn shield beside a 5-turn effect gives 3; the 5-turn effect alone gives 5 with such
// a tag and 0 without. Evasion buffs and non-buffs give 0.
int barrierTurnsFor(const BattleAction& action) {
  if (action.type != ActionType::buff || action.hasTag(AbilityTag::evasion)) return 0;
  std::int64_t t = 0, any = 0;
  for (const auto& e : action.selfEffects) {
    if (!e) continue;
    any = std::max(any, e->duration());
    if (dynamic_cast<const DamageMitigationEffect*>(e.get()) ||
        dynamic_cast<const InvulnerabilityEffect*>(e.get()) ||
        dynamic_cast<const ReflectEffect*>(e.get()) || dynamic_cast<const ShieldEffect*>(e.get()))
      t = std::max(t, e->duration());
  }
  if (t > 0) return int(t);
  if (action.hasTag(AbilityTag::shield) || action.hasTag(AbilityTag::reflect)) return int(any);
  return 0;
}

// --- Motes ----------------------------------------------------------------------------------

BarrierOrbitParticle::BarrierOrbitParticle(PositionComponent* fighter, QColor colour, int baseSize,
                                           bool diamond, double rx, double ry, double speed,
                                           double phase, bool facesRight, double life, double delay,
                                           std::optional<double> bubbleSize, BarrierMoteArt art)
    : PositionComponent(QPointF(), QSizeF(baseSize, baseSize), Anchor::center),
      fighter_(fighter),
      colour_(colour),
      baseSize_(baseSize),
      side_(baseSize),
      diamond_(diamond),
      rx_(rx),
      ry_(ry),
      speed_(speed),
      phase_(phase),
      facesRight_(facesRight),
      life_(life),
      delay_(delay),
      bubbleSize_(bubbleSize),
      art_(std::move(art)) {
  // A diamond is the same square turned by 45 degrees.
  if (diamond_) setAngle(std::numbers::pi / 4);
  if (fighter) setPriority(fighter->priority() + 3);
}

BarrierOrbitParticle::~BarrierOrbitParticle() = default;

// The orbit's centre is fixed here, so motes do not follow a fighter that moves later.
void BarrierOrbitParticle::onMount() {
  if (auto* f = fighter_.get()) origin_ = f->position().value();
}

// Starts a new rise from a random spot, up to 0.9 fighter widths to either side and 2 to 20 % of
// the width above the origin. About three flights in five pass in front of the fighter, the others
// behind. The layer is drawn again for each flight.
void BarrierOrbitParticle::newFlight() {
  auto& r = wallRng();
  flight_ = std::make_unique<fx::FireSpark>(r);
  flightTime_ = 0;
  const double w = fighter_.get() ? fighter_->width() : 0;
  flightBase_ = QPointF((2 * r.nextDouble() - 1) * w * 0.9, -w * (0.02 + 0.18 * r.nextDouble()));
  if (auto* f = fighter_.get())
    setPriority(r.nextDouble() >= 0.4 ? f->priority() + 3 : f->priority() - 2);
}

// Ends the mote with its life or its fighter, then moves it in one of two ways: rising art repeats
// short flights until the life is over, while everything else circles. Both ways leave position,
// layer and opacity ready for render().
void BarrierOrbitParticle::update(double dt) {
  age_ += dt;
  auto* f = fighter_.get();
  if (age_ >= life_ || !f || !f->isMounted()) {
    removeFromParent();
    return;
  }
  // The smaller ratio wins, so a mote fades in over 0.25 s and out over its last 0.4 s.
  const double fade = std::clamp(std::min(age_ / 0.25, (life_ - age_) / 0.4), 0.0, 1.0);
  if (art_.rises()) {
    if (!flight_) {
      newFlight();
      // The first flight starts at a random point of its course, so motes spawned together do not
      // rise in step.
      flightTime_ = wallRng().nextDouble() * flight_->life();
    }
    flightTime_ += dt;
    if (flightTime_ >= flight_->life()) newFlight();
    setPosition(origin_ + flightBase_ + flight_->offsetAt(flightTime_) * (f->width() / 530));
    const double p = std::clamp(flightTime_ / std::max(flight_->life(), 1e-6), 0.0, 1.0);
    // Comes in over the first 18 % of a flight and goes out from 60 % on: at p = 0.8 it is half.
    // It is kept apart from opacity_ because pieces use it as alpha while sparks use it as size.
    flightAlpha_ = smoothWall(std::clamp(p / 0.18, 0.0, 1.0)) *
                   std::clamp(p >= 0.6 ? 1 - (p - 0.6) / 0.4 : 1.0, 0.0, 1.0);
    opacity_ = fade * lifeOpacity;
    return;
  }
  const double dir = facesRight_ ? 1 : -1;
  const double wobble = 1 + 0.12 * std::sin(1.7 * age_ + 2.3 * phase_);
  // Bubbles circle at 15 % of the row's speed. The facing sets the sense of the turn.
  const double angle = speed_ * age_ * (bubbleSize_ ? 0.15 : 1) * dir + phase_;
  // The ellipse is centred half a fighter height above the origin, and a positive sine means up.
  // Positions are rounded to whole units.
  setPosition(
      QPointF(std::round(origin_.x() + f->width() * std::cos(angle) * rx_ * wobble),
              std::round(origin_.y() - f->height() * (std::sin(angle) * ry_ * wobble + 0.5))));
  if (bubbleSize_) {
    // The upper half of the orbit is the far side, so the bubble goes behind the fighter there and
    // just in front of it below.
    const int want = std::sin(angle) >= 0 ? f->priority() - 2 : f->priority() + 1;
    if (want != priority()) setPriority(want);
    // Bubbles use the delay to grow in one after another over 0.3 s each. They skip the fade
    // because their last two frames already show them popping.
    appear_ = smoothWall(std::clamp((age_ - delay_) / 0.3, 0.0, 1.0));
    opacity_ = lifeOpacity;
    return;
  }
  const int want = std::sin(angle) >= 0 ? f->priority() + 3 : f->priority() - 2;
  if (want != priority()) setPriority(want);
  const double twinkle = std::sin(2 * std::numbers::pi * 1.6 * age_ + phase_);
  opacity_ = fade * (0.78 + 0.22 * twinkle) * lifeOpacity;
  // Near the peak of its twinkle a mote grows by one unit. The size is written only when it
  // changes.
  const int side = twinkle > 0.35 ? baseSize_ + 1 : baseSize_;
  if (side != side_) {
    side_ = side;
    setSize(QSizeF(side, side));
  }
  QPointF t(-std::sin(angle) * dir, std::cos(angle) * dir * ry_ / rx_);
  const double len = std::hypot(t.x(), t.y());
  tangent_ = len > 0 ? t / len : QPointF();
}

// The order sets precedence: bubbles come before kit pieces, pieces before sparks, and the plain
// square is last. A mote from a kit that gave no piece draws nothing instead of falling back to a
// square.
void BarrierOrbitParticle::render(QPainter& painter) {
  auto* f = fighter_.get();
  if (!f || !(opacity_ > 0)) return;
  if (bubbleSize_)
    drawBubble(painter, f->width());
  else if (art_.hasPieces)
    drawPiece(painter, f->width());
  else if (art_.shadeGains)
    drawSpark(painter, f->width());
  else
    drawSquare(painter);
}

void BarrierOrbitParticle::drawBubble(QPainter& painter, double fighterWidth) {
  // The set loads on first use; until it is there the bubble waits.
  const QImage set = fx::poisonBubbleSet(*this);
  if (set.isNull() || !(appear_ > 0)) return;
  fx::ParticleOptions o;
  o.alpha = opacity_;
  o.gains = std::array<double, 3>{1, 1, 1};
  o.minTexels = 4;
  fx::drawParticle(painter, set, barrierBubbleFrame(age_, life_, phase_), this,
                   barrierBubbleRow(bubbleSize_), 0, width() / 2, height() / 2, fighterWidth,
                   barrierBubbleSize(*bubbleSize_, fighterWidth, appear_), o);
}

void BarrierOrbitParticle::drawPiece(QPainter& painter, double fighterWidth) {
  if (!art_.piece || !art_.piece->sheet) return;
  const ThemeMoteSheet& sheet = *art_.piece->sheet;
  const int row = art_.piece->row, column = art_.piece->column;
  // Row and column come with the mote, so they are checked against the sheet before its cell table
  // is indexed.
  if (row < 0 || std::size_t(row) >= sheet.rows.size() || column < 0 ||
      std::size_t(column) >= sheet.rows[std::size_t(row)].size())
    return;
  const QImage image = sheet.image();
  if (image.isNull()) return;
  fx::ParticleOptions o;
  o.alpha = opacity_ * flightAlpha_;
  o.minTexels = 4;
  if (art_.pieceTint)
    o.tint = *art_.pieceTint;
  else
    o.gains = std::array<double, 3>{1, 1, 1};
  // A rising piece turns with its flight; a circling one keeps the fixed angle of its phase.
  const double angle = flight_ ? flight_->angleAt(flightTime_) : phase_;
  fx::drawParticle(
      painter, image, column, this, row, angle, width() / 2, height() / 2, fighterWidth,
      barrierKitSize(sheet.rows[std::size_t(row)][std::size_t(column)], fighterWidth), o);
}

void BarrierOrbitParticle::drawSpark(QPainter& painter, double fighterWidth) {
  const QImage sheet = fx::fireSparkSheet();
  if (sheet.isNull()) return;
  // A negative row means no cell chosen yet. The choice is made at the first draw with a loaded
  // sheet and then kept, so a spark does not change shape from frame to frame.
  if (sparkRow_ < 0) {
    auto& r = wallRng();
    sparkRow_ = r.nextInt(10);
    sparkCol_ = r.nextInt(barrierSparkColumns(sparkRow_));
    sparkSpin_ = (r.nextDouble() - 0.5) * 4;
  }
  fx::ParticleOptions o;
  o.alpha = opacity_;
  o.gains = art_.shadeGains;
  const double angle = flight_ ? flight_->angleAt(flightTime_) : phase_ + age_ * sparkSpin_;
  fx::drawParticle(painter, sheet, sparkCol_, this, sparkRow_, angle, width() / 2, height() / 2,
                   fighterWidth, barrierSparkSize(fighterWidth, flightAlpha_), o);
}

void BarrierOrbitParticle::drawSquare(QPainter& painter) {
  // A hundred and more squares a wall: straight into the frame, the opacity folded into the
  // colour as the painter would fold it.
  fx::SquareFill fill(painter);
  const double a = std::clamp(opacity_, 0.0, 1.0);
  fill.fillUnderOpacity(QRectF(QPointF(), size()), colour_.rgba(), a);
  for (const BarrierTrailSquare& square : barrierTrail(width(), tangent_, a))
    fill.fill(square.rect, colour_.rgba(), float(square.alpha));
}

// Adds motes to the parent and returns them, so the caller can dim or remove them. A burst
// scatters its motes at random angles; a full set is spread evenly and grows in by index. Without
// a fighter nothing is spawned.
std::vector<BarrierOrbitParticle*> spawnBarrierOrbiters(Component& parent,
                                                        PositionComponent* fighter, bool burst,
                                                        int count, bool facesRight,
                                                        const fx::AbilityPalette& palette,
                                                        double life, const ThemePieces* pieces) {
  std::vector<BarrierOrbitParticle*> out;
  if (!fighter) return out;
  const bool poison = palette.name == "poison";
  const bool fire = palette.name == "fire";
  // A full poison set has 24 bubbles whatever count was asked for; bursts keep their count.
  if (poison && !burst) count = 24;
  const QColor colours[6] = {Qt::white,           argb(palette.core), argb(palette.glow),
                             argb(palette.spark), argb(palette.glow), argb(palette.core)};
  // Each row is horizontal radius, vertical radius and angular speed; wider orbits turn more
  // slowly.
  static constexpr double kRows[5][3] = {
      {0.4, 0.29, 5.4}, {0.47, 0.35, 4.4}, {0.54, 0.4, 3.4}, {0.6, 0.45, 2.6}, {0.66, 0.5, 2.0}};
  static constexpr int kSizes[7] = {2, 3, 3, 4, 4, 5, 6};
  auto& r = wallRng();
  for (int i = 0; i < count; ++i) {
    const auto& row = kRows[i % 5];
    // Steps of 0.381966 turns, about 137.5 degrees, are the golden angle, which spreads the motes
    // without lining them up.
    const double phase =
        burst ? 2 * std::numbers::pi * r.nextDouble() : i * 2 * std::numbers::pi * 0.381966;
    // Sizes are meant for a fighter 128 wide and grow with it, held to 2 to 16: a 5 on a fighter
    // 192 wide becomes 7.5 and rounds to 8.
    const int size = std::clamp(int(std::lround(kSizes[i % 7] * fighter->width() / 128)), 2, 16);
    std::optional<double> bubble;
    if (poison) bubble = kBarrierBubbleSizes[std::size_t(i % 6)];
    // Spreads the starts over 0.35 s: the last of 24 waits about 0.34 s.
    const double delay = burst ? 0 : i * 0.35 / count;
    BarrierMoteArt art;
    if (fire) art.shadeGains = fx::fireSparkShadeGains(r);
    if (pieces) {
      art.piece = pieces->piece(r);
      if (art.piece) art.pieceTint = pieces->tint;
      art.hasPieces = true;
    }
    out.push_back(parent.addNew<BarrierOrbitParticle>(fighter, colours[i % 6], size, i % 3 == 0,
                                                      row[0], row[1], row[2], phase, facesRight,
                                                      life, delay, bubble, std::move(art)));
  }
  return out;
}

// --- Wall -----------------------------------------------------------------------------------

BarrierWall::BarrierWall(PositionComponent* fighter, bool facesRight, int priority, double seconds,
                         BarrierWallOptions options)
    : PositionComponent(QPointF(), QSizeF(0, 0), Anchor::center),
      fighter_(fighter),
      facesRight_(facesRight),
      seconds_(seconds),
      action_(std::move(options.action)) {
  // The options win over the action, and "wind" is used when neither is given. The floor element
  // and the back sheet are settled separately, since a caller may name a sheet directly and
  // stone_skin takes "physical" art whatever its floor element. "physical" has no concept back, so
  // that resolves to "wind_barrier_back".
  setPriority(priority);
  if (!options.floorElement.isEmpty())
    floorElement_ = options.floorElement;
  else if (action_)
    floorElement_ = floorElementFor(*action_);
  else
    floorElement_ = QStringLiteral("wind");
  if (!options.backSheetName.isEmpty()) {
    backSheetName_ = options.backSheetName;
  } else {
    QString e;
    if (action_ && action_->id == "stone_skin")
      e = QStringLiteral("physical");
    else if (!options.floorElement.isEmpty())
      e = options.floorElement;
    else if (action_)
      e = QString::fromStdString(ab::elementFor(*action_));
    else
      e = QStringLiteral("wind");
    backSheetName_ = barrierBackSheetFor(e);
  }
}

BarrierWall::~BarrierWall() = default;

fx::PaletteRef BarrierWall::palette() const {
  if (action_) return ab::paletteFor(*action_);
  return fx::abilityPalette(floorElement_.toStdString());
}

// Differs from palette() for stone_skin alone: its art and rings are coloured as "physical", while
// motes and pieces still use the action's palette.
fx::PaletteRef BarrierWall::artPalette() const {
  if (action_ && action_->id == "stone_skin") return fx::abilityPalette("physical");
  return palette();
}

bool BarrierWall::isFire() const {
  return palette()->name == "fire";
}

// The source hue handed to the tint filter. Barrier elements have art already moved towards their
// glow, so the glow's hue is given; the others get the same 194 that the front bake passes for the
// plain sheet.
double BarrierWall::artHue() const {
  const auto art = artPalette();
  if (barrierElements().contains(QString::fromStdString(art->name)))
    return std::max(0.0, double(argb(art->glow).hsvHueF()) * 360);
  return 194;
}

QString BarrierWall::abilityId() const {
  return action_ ? QString::fromStdString(action_->id) : QString();
}

// The optional tells "not looked up yet" from "looked up, no kit", so a null answer is also kept
// and not searched for again.
const ThemePieces* BarrierWall::pieces() {
  if (!pieces_) {
    const fx::PaletteRef p = palette();
    ThemeQuery query{
        .abilityId = std::nullopt, .element = QString::fromStdString(p->name), .palette = p};
    if (action_) query.abilityId = abilityId();
    pieces_ = themePiecesFor(query);
  }
  return *pieces_;
}

PositionComponent* BarrierWall::backLayer() const {
  return back_.get();
}

PositionComponent* BarrierWall::frontLayer() const {
  return front_.get();
}

// Motes remove themselves, so the list can hold Refs that have gone empty; those are skipped.
std::vector<BarrierOrbitParticle*> BarrierWall::orbiters() const {
  std::vector<BarrierOrbitParticle*> out;
  for (const auto& o : orbiters_)
    if (auto* p = o.get()) out.push_back(p);
  return out;
}

// Chooses the look by what is registered: living fire for fire walls, tinted art with rings, a
// single pane, or two plain rectangles. Without a fighter or a parent nothing is built, and a
// missing fighter ends the wall at its next update.
void BarrierWall::onMount() {
  auto* f = fighter_.get();
  Component* scene = parent();
  if (!f || !scene) return;
  origin_ = f->position().value();
  const QSizeF layer(f->width() * 1.32, f->height() * 1.15);
  const auto art = artPalette();
  const QString artElement = action_ && action_->id == "stone_skin"
                                 ? QStringLiteral("physical")
                                 : QString::fromStdString(palette()->name);
  auto backSheet = fx::fxSheet(backSheetName_);
  // A sheet without cells is treated as missing, so the choice below moves on to the next look.
  if (backSheet && backSheet->count() == 0) backSheet = nullptr;
  const auto backTints = barrierBackForTints(backSheetName_);
  auto plainFront = fx::fxSheet(QStringLiteral("wind_barrier_front"));
  if (plainFront && plainFront->count() == 0) plainFront = nullptr;
  auto frontSheet = fx::fxSheet(barrierFrontSheetFor(artElement));
  if (!frontSheet || frontSheet->count() == 0) frontSheet = plainFront;
  if (isFire() && backSheet && plainFront) {
    // Fire walls show their art as living fire, without rings: the untinted front, so that the
    // fire takes its colours from the art's brightness alone.
    holdLayers(scene->addNew<LivingFireBackLayer>(layer, barrierLivingFireImage(*backSheet)),
               scene->addNew<LivingFireFrontLayer>(layer, barrierLivingFireImage(*plainFront)));
    syncLayers();
  } else if (backSheet && frontSheet) {
    auto* back = scene->addNew<TintedArtLayer<SpriteAnimationComponent>>(
        backSheet->animation(0, backSheet->count(), 0.12, Loop::Yes), origin_, layer,
        Anchor::bottomCenter);
    // An unbaked back gets its own sheet returned as the twin, and then there is nothing to set.
    if (backTints && backTints != backSheet) back->setTintArt(backTints->image());
    holdLayers(back, scene->addNew<TintedArtLayer<SpriteComponent>>(frontSheet->sprite(0), origin_,
                                                                    layer, Anchor::bottomCenter));
    const double w = layer.width();
    const double diameters[3] = {0.9, 0.97, 1.04}, strokes[3] = {0.018, 0.026, 0.034};
    for (int i = 0; i < 3; ++i)
      rings_.emplace_back(scene->addNew<AuraRing>(w * diameters[i], w * strokes[i]));
    syncLayers();
  } else if (auto pane = fx::fxSheet(QStringLiteral("barrier_pane")); pane && pane->count() > 0) {
    // Unlike the art layers, the pane and the rectangles are the wall's own children: they move
    // with it and leave with it.
    auto* p = addNew<SpriteComponent>(pane->sprite(0), QPointF(),
                                      QSizeF(f->width() * 1.05, f->height() * 0.85),
                                      Anchor::bottomCenter);
    p->paint().opacity = 0;
    pane_ = p;
  } else {
    const QSizeF outer(f->width() * 1.05, f->height() * 0.85);
    tintRect_ = addNew<RectangleComponent>(QPointF(), outer, Qt::transparent, Anchor::bottomCenter);
    innerRect_ = addNew<RectangleComponent>(QPointF(0, -outer.height() * 0.04),
                                            QSizeF(outer.width() * 0.85, outer.height() * 0.92),
                                            Qt::transparent, Anchor::bottomCenter);
  }
  // Comes last because the reveal animates the layers held above.
  triggerBlock();
}

void BarrierWall::holdLayers(SpriteAnimationComponent* back, SpriteComponent* front) {
  // Both wait hidden and small for the reveal to grow them in.
  back->setScale(scaleFor(0.08));
  front->setScale(scaleFor(0.08));
  back->paint().opacity = 0;
  front->paint().opacity = 0;
  back_ = back;
  front_ = front;
}

// Puts layers and rings back at the fighter's standing point and current priority, in the order
// rings (-3), back (-1), fighter, front (+2). The layers hang from their bottom centre, so the
// rings are raised by half a layer's height to sit in the middle.
void BarrierWall::syncLayers() {
  auto* f = fighter_.get();
  if (!f) return;
  const QPointF p = origin_ + QPointF(0, 2);
  if (auto* back = back_.get()) {
    back->setPosition(p);
    back->setPriority(f->priority() - 1);
    for (auto& ring : rings_)
      if (auto* r = ring.get()) {
        r->setPosition(p - QPointF(0, back->height() * 0.5));
        if (r->priority() != f->priority() - 3) r->setPriority(f->priority() - 3);
      }
  }
  if (auto* front = front_.get()) {
    front->setPosition(p);
    front->setPriority(f->priority() + 2);
  }
}

// Writes the frame's tint, breathing, flicker and ring light. It has to run after syncLayers(),
// whose resting position it replaces with the bobbing one.
void BarrierWall::applyLife() {
  const double t = elapsed_;
  const double flicker = isFire() ? 1 : barrierFlicker(t);
  const auto art = artPalette();
  const bool fire = isFire();
  std::optional<ColorFilter> filter;
  // The cycle is sampled in 48 steps so that the tinted copies of the art are made once per
  // step and then come from the filtered image cache, not once per frame.
  if (!fire)
    filter = visuals::bitmapTintFilter(barrierCycleTint(*art, std::floor(t / 2.6 * 48) * 2.6 / 48),
                                       artHue());
  // The breathing waits until 0.5 s because it writes scale and opacity directly. The first
  // reveal's effects on those end by 0.34 s, and writing earlier would fight them.
  const bool lively = raised_ && !exiting_ && t > 0.5;
  auto* back = back_.get();
  auto* front = front_.get();
  if (back) back->paint().colorFilter = filter;
  if (front) front->paint().colorFilter = filter;
  if (lively) {
    // Rounded, so the art bobs in whole units between -2 and 2.
    const double b = std::round(2 * std::sin(1.37 * t));
    const QPointF at = origin_ + QPointF(0, b + 2);
    const QPointF s = scaleFor(1 + 0.03 * std::sin(2.1 * t));
    if (back) {
      back->setScale(s);
      back->setPosition(at);
      back->paint().opacity = 0.9 * flicker;
    }
    if (front) {
      front->setScale(s);
      front->setPosition(at);
      front->paint().opacity = flicker;
    }
  }
  // Rings go dark at once when the exit starts, as they have no exit animation of their own.
  const double lit = raised_ && !exiting_ ? 1 : 0;
  const double strengths[3] = {0.13, 0.07, 0.035};
  for (std::size_t i = 0; i < rings_.size() && i < 3; ++i) {
    auto* ring = dynamic_cast<AuraRing*>(rings_[i].get());
    if (!ring) continue;
    // At rest the first ring swings between 0.065 and 0.13. A fresh block adds 0.5 * 0.5 = 0.25 to
    // each ring, and the flicker dims the sum.
    const double alpha = std::clamp(
        lit * flicker * (strengths[i] * (0.75 - 0.25 * std::sin(2.1 * t)) + 0.5 * blockPulse_), 0.0,
        1.0);
    QColor c = fire ? argb(0xFFFF8A2Bu) : argb(art->glow);
    c.setAlphaF(float(alpha));
    ring->paint().color = c;
    if (lively && back && back->width() > 0) {
      // The rings are circles; the extra vertical factor stretches them to the art layer's
      // proportions, with a slight breathing on top.
      const double s = 1 + 0.018 * std::sin(2.1 * t + 1);
      ring->setScale(QPointF(s, s * back->height() / back->width()));
    }
  }
  for (auto* o : orbiters()) o->lifeOpacity = flicker;
}

// The end check comes first, and removeLayers() runs before the wall goes because the layers live
// in the scene. After that come exit, pulse decay, placement and look, in this order.
void BarrierWall::update(double dt) {
  elapsed_ += dt;
  auto* f = fighter_.get();
  if (elapsed_ >= seconds_ || !f || !f->isMounted()) {
    removeLayers();
    removeFromParent();
    return;
  }
  // The lead of 0.22 s equals the length of the exit's shrink and fade, so they finish as the wall
  // is removed.
  if (raised_ && !exiting_ && elapsed_ >= seconds_ - 0.22) beginExit();
  // A block's pulse of 0.5 fades out in about 0.28 s.
  blockPulse_ = std::max(0.0, blockPulse_ - 1.8 * dt);
  syncLayers();
  applyLife();
  setPosition(origin_ + QPointF(0, 2));
  if (priority() != f->priority() + 2) setPriority(f->priority() + 2);
  if (raised_) {
    if (auto* t = tintRect_.get()) {
      QColor c = argb(palette()->glow);
      c.setAlphaF(float(std::clamp(0.22 + 0.06 * std::sin(5 * elapsed_), 0.0, 1.0)));
      t->paint().color = c;
    }
    if (auto* p = pane_.get()) p->paint().opacity = 0.34 + 0.1 * std::sin(5 * elapsed_);
  }
}

// Raises a wall that is not standing, with the full reveal, floor effect and a full set of motes.
// On a standing wall a hit adds only the splash, the ring pulse, six motes and a white flash.
void BarrierWall::triggerBlock(bool hit) {
  auto* f = fighter_.get();
  // Read before the flags change below, since the rest of the method needs to know how the wall
  // stood on arrival.
  const bool standing = raised_ && !exiting_;
  if (hit) {
    if (f && parent()) {
      const double d = facesRight_ ? 1 : -1;
      // The splash lands at mid-height on the side the fighter faces.
      spawnWhiteSplash(
          *parent(), f->position().value() + QPointF(f->width() * 0.38 * d, -f->height() * 0.5),
          f->priority() + 3, d,
          {.colors = {Qt::white, argb(palette()->core)}, .frameIndex = 2, .scale = 0.8});
    }
    blockPulse_ = 0.5;
  }
  raised_ = true;
  exiting_ = false;
  if (!standing) {
    spawnFloorPulse();
    // New motes get the wall's remaining time, but at least 0.5 s.
    spawnParticles(std::max(seconds_ - elapsed_, 0.5));
  }
  if (hit) spawnParticles(0.7, 6);
  if (auto* fc = dynamic_cast<FighterComponent*>(f))
    fc->playBlockAnimation(std::min(seconds_, hit ? 0.6 : 1.2));
  auto* back = back_.get();
  auto* front = front_.get();
  // Without the two art layers only the pane or the rectangles are lit, and there is nothing to
  // animate.
  if (!back || !front) {
    if (auto* p = pane_.get()) p->paint().opacity = 0.42;
    if (auto* t = tintRect_.get()) {
      QColor c = argb(artPalette()->glow);
      c.setAlphaF(0.22f);
      t->paint().color = c;
    }
    if (auto* in = innerRect_.get()) in->paint().color = QColor(255, 255, 255, 31);
    return;
  }
  const QColor glow = argb(artPalette()->glow);
  if (!standing) {
    // Effects left from an earlier exit would keep shrinking and fading the layers, so they go
    // before the starting values are written.
    clearEffects(back);
    clearEffects(front);
    back->ticker().reset();
    back->paint().opacity = 0;
    back->setScale(scaleFor(0.78));
    // The back comes first, after 0.1 s, and the front follows at 0.22 s, its easing carrying it
    // slightly past full size before it settles.
    back->add(OpacityEffect::to(0.9, EffectTiming::linear(0.14).delay(0.1)));
    back->add(ScaleEffect::to(scaleFor(1), EffectTiming::curved(0.16, Curves::easeOut).delay(0.1)));
    front->paint().opacity = 0;
    front->setScale(scaleFor(0.72));
    front->add(
        ScaleEffect::to(scaleFor(1), EffectTiming::curved(0.12, Curves::easeOutBack).delay(0.22)));
    front->add(OpacityEffect::to(1, EffectTiming::linear(0.04).delay(0.22)));
    if (!isFire()) {
      back->add(std::make_unique<ColorEffect>(glow, 0.5,
                                              EffectTiming::linear(0.14).delay(0.1).alternating()));
      front->add(std::make_unique<ColorEffect>(
          glow, 0.55, EffectTiming::linear(0.12).delay(0.22).alternating()));
    }
  } else if (hit) {
    for (Component* l : {static_cast<Component*>(back), static_cast<Component*>(front)}) {
      // Only the old flash is replaced, so quick hits do not stack flashes while scale and opacity
      // effects keep running.
      l->removeChildrenOfType<ColorEffect>();
      l->add(
          std::make_unique<ColorEffect>(Qt::white, 0.95, EffectTiming::linear(0.06).alternating()));
    }
  }
}

// Replaces an earlier floor effect instead of laying a second one over it. Fire walls use their
// own timeline; other elements use the floor burst.
void BarrierWall::spawnFloorPulse() {
  auto* f = fighter_.get();
  if (!f || !parent()) return;
  if (auto* old = floorFx_.get()) old->removeFromParent();
  floorFx_ = {};
  const double secs = std::max(seconds_ - elapsed_, 0.5);
  if (isFire()) {
    fx::SpawnFxOptions o;
    o.feet = origin_;
    o.width = f->width();
    o.seconds = secs;
    floorFx_ = fx::spawnFxTimeline(parent(), "floor_fire_video_timeline", o);
  } else {
    FloorBurstOptions o;
    o.host = f;
    o.seconds = secs;
    o.abilityId = abilityId();
    floorFx_ = spawnFloorBurst(*parent(), floorElement_, o);
  }
  syncLayers();
}

// A positive `extra` asks for a burst of that many; otherwise a full set of 72 is requested, which
// poison cuts to 24. New motes join those still alive.
void BarrierWall::spawnParticles(double life, int extra) {
  auto* f = fighter_.get();
  if (!f || !parent()) return;
  for (auto* o : spawnBarrierOrbiters(*parent(), f, extra > 0, extra > 0 ? extra : 72, facesRight_,
                                      *palette(), life, pieces()))
    orbiters_.emplace_back(o);
}

// Marks the wall as leaving and shrinks and fades both layers. Old effects are cleared first, so
// the exit starts from whatever size and opacity the layers have now.
void BarrierWall::beginExit() {
  exiting_ = true;
  if (auto* fc = dynamic_cast<FighterComponent*>(fighter_.get())) fc->stopBlockAnimation();
  auto* back = back_.get();
  auto* front = front_.get();
  if (!back || !front) return;
  for (PositionComponent* l :
       {static_cast<PositionComponent*>(back), static_cast<PositionComponent*>(front)}) {
    clearEffects(l);
    l->add(ScaleEffect::to(scaleFor(0.18), EffectTiming::curved(0.22, Curves::easeInBack)));
    l->add(OpacityEffect::to(0, EffectTiming::linear(0.22)));
    if (!isFire())
      l->add(std::make_unique<ColorEffect>(Qt::white, 0.22,
                                           EffectTiming::linear(0.09).alternating(2)));
  }
}

// Returns the wall to its unrevealed state but keeps layers and rings, so a later trigger can
// raise it again. Motes are removed for good.
void BarrierWall::hideLayers() {
  auto* back = back_.get();
  auto* front = front_.get();
  if (back && front) {
    clearEffects(back);
    clearEffects(front);
    back->paint().opacity = 0;
    front->paint().opacity = 0;
    back->setScale(scaleFor(0.08));
    front->setScale(scaleFor(0.08));
  }
  if (auto* p = pane_.get()) p->paint().opacity = 0;
  if (auto* t = tintRect_.get()) t->paint().color = Qt::transparent;
  if (auto* in = innerRect_.get()) in->paint().color = Qt::transparent;
  for (auto& o : orbiters_)
    if (auto* p = o.get()) p->removeFromParent();
  orbiters_.clear();
  raised_ = false;
  exiting_ = false;
}

// Takes everything the wall put into the scene out again. The Refs are emptied, so the second call
// from onRemove() after update() has nothing left to remove.
void BarrierWall::removeLayers() {
  hideLayers();
  for (auto& r : rings_)
    if (auto* c = r.get()) c->removeFromParent();
  rings_.clear();
  if (auto* b = back_.get()) b->removeFromParent();
  if (auto* fr = front_.get()) fr->removeFromParent();
  back_ = {};
  front_ = {};
  if (auto* floor = floorFx_.get()) {
    // A fire floor is asked to play its own ending and is left to finish; other floor effects are
    // removed on the spot.
    auto* player = dynamic_cast<fx::TimelinePlayer*>(floor);
    if (isFire() && player)
      player->endWithExit();
    else
      floor->removeFromParent();
  }
  floorFx_ = {};
}

// Covers removal from outside as well, where update() had no chance to clear the scene or stop the
// block pose.
void BarrierWall::onRemove() {
  removeLayers();
  if (auto* fc = dynamic_cast<FighterComponent*>(fighter_.get())) fc->stopBlockAnimation();
  PositionComponent::onRemove();
}

BarrierParticlesFx::BarrierParticlesFx(PositionComponent* fighter, int priority)
    : PositionComponent(QPointF(), QSizeF(0, 0), Anchor::center), fighter_(fighter) {
  setPriority(priority);
}

// Always uses the "wind" palette, faces right and passes no kit, so these motes are plain squares.
void BarrierParticlesFx::spawnParticles(double life, int extra) {
  auto* f = fighter_.get();
  if (!f || !parent()) return;
  for (auto* o : spawnBarrierOrbiters(*parent(), f, extra > 0, extra > 0 ? extra : 72, true,
                                      *fx::abilityPalette("wind"), life))
    motes_.emplace_back(o);
}

// Counts the motes still alive; Refs to expired ones stay in the list and are not counted.
int BarrierParticlesFx::motes() const {
  int n = 0;
  for (const auto& m : motes_) n += m.get() != nullptr;
  return n;
}

// The motes' life and the block pose use the same 2.14 s after which update() removes the effect.
void BarrierParticlesFx::onMount() {
  spawnParticles(2.14);
  if (auto* fc = dynamic_cast<FighterComponent*>(fighter_.get())) fc->playBlockAnimation(2.14);
}

void BarrierParticlesFx::update(double dt) {
  elapsed_ += dt;
  auto* f = fighter_.get();
  // The flag makes the hit happen once, at 1.1 s; its six motes live 0.7 s and so are gone by
  // about 1.8 s.
  if (!blocked_ && elapsed_ >= 1.1 && f && parent()) {
    blocked_ = true;
    spawnWhiteSplash(*parent(),
                     f->position().value() + QPointF(f->width() * 0.38, -f->height() * 0.5),
                     f->priority() + 3, 1,
                     {.colors = {Qt::white, argb(fx::abilityPalette("wind")->core)},
                      .frameIndex = 2,
                      .scale = 0.8});
    spawnParticles(0.7, 6);
  }
  if (elapsed_ >= 2.14 || !f || !f->isMounted()) removeFromParent();
}

// The motes are children of the parent, not of this effect, so an early removal has to take them
// along.
void BarrierParticlesFx::onRemove() {
  for (auto& m : motes_)
    if (auto* c = m.get()) c->removeFromParent();
  motes_.clear();
  if (auto* fc = dynamic_cast<FighterComponent*>(fighter_.get())) fc->stopBlockAnimation();
  PositionComponent::onRemove();
}

// The walls are gathered first because triggerBlock() adds splashes and motes to the same scene,
// which would change the child list during the walk. Each Ref is checked again in case an earlier
// trigger made a wall go away.
void triggerBarrierBlockFor(Component& scene, PositionComponent* fighter) {
  std::vector<Component::Ref<BarrierWall>> walls;
  for (const auto& c : scene.children())
    if (auto* w = dynamic_cast<BarrierWall*>(c.get()); w && w->fighter() == fighter)
      walls.emplace_back(w);
  auto* host = fx::fxHostOf(&scene);
  for (auto& ref : walls) {
    auto* w = ref.get();
    if (!w) continue;
    w->triggerBlock(true);
    if (!host) continue;
    // A sound that throws must not keep the remaining walls from showing their block. A wall
    // without an action plays under the "badger_zen" id.
    try {
      const QString id = w->abilityId();
      host->playAbilitySlotSfx(id.isEmpty() ? QStringLiteral("badger_zen") : id,
                               QStringLiteral("block"), QStringLiteral("combat_block.mp3"), 0.5);
    } catch (...) {
    }
  }
}

}  // namespace grivvet::game
