/*
 * Animates a prop that strikes a target and then removes itself. spawnPropStrike chooses the
 * sprite, adds the sniper pieces where they apply, and returns an awaiter on the strike's
 * completion. Once mounted, update drives the strike from a single clock: it poses the art through
 * _apply, reports contact once, sends the timed cues, leaves ghosts behind and finishes. Each pose
 * is computed from absolute time, not accumulated, so an uneven frame rate does not shift the
 * path. Without a sprite the timing, cues and contact still run.
 */
#include "fx/ability/prop_fx.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "components/icon_component.h"
#include "engine/effect.h"
#include "engine/game.h"
#include "engine/paint_effects.h"
#include "engine/sprite_component.h"
#include "fx/fx_sheet_registry.h"
#include "fx/tech/sniper_fx.h"
#include "log/diagnostic_log.h"
#include "simulation/battle_action.h"

namespace grivvet::game {

namespace ab = fx::ability;
using ab::PropMotion;

namespace {
double clamp01(double v) {
  return std::clamp(v, 0.0, 1.0);
}
// Brings an angle into the range above -pi up to and including pi, so 3/2 pi becomes -1/2 pi. fmod
// keeps the sign of its input, which is why both corrections are needed.
double normalised(double a) {
  a = std::fmod(a, 2 * std::numbers::pi);
  if (a > std::numbers::pi) a -= 2 * std::numbers::pi;
  if (a <= -std::numbers::pi) a += 2 * std::numbers::pi;
  return a;
}
QColor argb(std::uint32_t c) {
  // fromRgba keeps the alpha byte of 0xAARRGGBB; the plain QColor constructor from a QRgb would
  // ignore it.
  return QColor::fromRgba(c);
}
}  // namespace

// A child offered to a parent that is leaving is not added and is destroyed on return, so callers
// must not keep raw pointers to it.
void deferredAdd(Component& parent, std::unique_ptr<Component> child) {
  if (parent.isRemoving() || parent.isRemoved()) return;
  parent.add(std::move(child));
}

// Does nothing for a component that has no parent or is already on its way out, so a second call
// has no effect.
void deferredRemove(Component& component) {
  if (component.parent() && !component.isRemoving()) component.removeFromParent();
}

// --- PropStrikeComponent -----------------------------------------------------------------------

PropStrikeComponent::PropStrikeComponent(ab::AbilityProp prop, std::optional<Sprite> sprite,
                                         double dir, fx::PaletteRef palette, PropCueCallback onCue,
                                         std::function<void()> onContact,
                                         std::optional<double> fighterBox, QPointF from, QPointF to,
                                         PropPieceBurst pieces)
    : prop_(std::move(prop)),
      sprite_(std::move(sprite)),
      dir_(dir),
      palette_(std::move(palette)),
      onCue_(std::move(onCue)),
      onContact_(std::move(onContact)),
      fighterBox_(fighterBox),
      pieces_(std::move(pieces)),
      from_(from),
      to_(to) {
  // With a centred anchor, from_, to_ and the positions in _apply all mean the middle of the art.
  setAnchor(Anchor::center);
  setSize(artSize());
  setPosition(from);
}

// A strike dropped before it was ever mounted still releases whoever waits on it; one destroyed
// with its game releases nobody, since what waits would run the battle on inside its teardown.
PropStrikeComponent::~PropStrikeComponent() {
  if (game_) done_.complete();
}

QSizeF PropStrikeComponent::artSize() const {
  // Native art is scaled against a fighter box of 256: a 128 x 64 source in a box of 192 becomes
  // 96 x 48. If the sprite or the box is absent, the prop is a square of prop_.size.
  if (prop_.art.nativeSize && sprite_ && fighterBox_)
    return sprite_->sourceSize() * (*fighterBox_ / 256);
  return {prop_.size, prop_.size};
}

void PropStrikeComponent::_readFrame() {
  if (Game* game = findGame()) {
    const QSizeF s = game->size();
    // An empty size is ignored, so frame_ keeps its last usable value for _inFrame.
    if (s.width() > 0 && s.height() > 0) frame_ = s;
  }
}

QCoro::Task<> PropStrikeComponent::onLoad() {
  game_ = findGame();
  _readFrame();
  if (sprite_) {
    const QSizeF size = artSize();
    auto art = std::make_unique<SpriteComponent>(
        *sprite_, QPointF(size.width() / 2, size.height() / 2), size, Anchor::center);
    art->paint().nearest = true;
    // art_ stays null without a sprite, which is why setArtOpacity and setArtScale test it.
    art_ = add(std::move(art));
  }
  // Poses the art for time 0, so it does not appear at full size and opacity before the first
  // update.
  _apply(0);
  co_return;
}

void PropStrikeComponent::onGameResize(QSizeF size) {
  PositionComponent::onGameResize(size);
  if (size.width() > 0 && size.height() > 0) frame_ = size;
}

// Frees the waiters when the strike is taken off early. After a normal end, update has completed
// done_ already.
void PropStrikeComponent::onRemove() {
  done_.complete();
}

void PropStrikeComponent::update(double dt) {
  t_ += dt;
  const double contact = prop_.contactSeconds();
  // On the frame that crosses contact the pose is taken at the contact time itself: with contact
  // at 0.40 and t_ at 0.46, the art is still shown as at 0.40. The flag is set before the
  // callback, so contact is reported once.
  if (!contacted_ && t_ >= contact) {
    contacted_ = true;
    _apply(contact);
    _burst();
    if (onContact_) onContact_();
  } else {
    _apply(t_);
  }
  // One long frame can pass several marks; their cues then fire in schedule order. firedCues_ goes
  // by name, so two marks with the same name in one schedule would fire only once.
  for (const auto& [time, cue] : _schedule()) {
    if (t_ < time || firedCues_.contains(cue)) continue;
    firedCues_.insert(cue);
    if (onCue_) onCue_(QString::fromStdString(cue));
  }
  if (art_ && prop_.motion != PropMotion::lockOn) {
    ghostClock_ += dt;
    // The clock also runs before the 40% mark, so the first ghost can appear as soon as that is
    // passed. It is reset to 0 instead of reduced, which limits ghosts to one per frame.
    if (ghostClock_ >= 0.045 && t_ > 0.4 * prop_.strikeSeconds) {
      ghostClock_ = 0;
      _spawnGhost();
    }
  }
  // Waiters are released before the removal is asked for, and finished_ keeps later updates from
  // repeating either.
  if (t_ >= prop_.totalSeconds() && !finished_) {
    finished_ = true;
    done_.complete();
    deferredRemove(*this);
  }
}

std::vector<std::pair<double, std::string>> PropStrikeComponent::_schedule() const {
  const double c = prop_.strikeSeconds;
  switch (prop_.motion) {
    case PropMotion::swing:
      return {{0, "ready"}, {0.55 * c, "swing"}};
    case PropMotion::thrust:
      return {{0, "ready"}, {0.55 * c, "thrust"}};
    case PropMotion::slam:
      return {{0, "ready"}, {0.55 * c, "drop"}};
    case PropMotion::lockOn:
      // The shot comes 0.09 s before the strike time; the max keeps it at 0 for shorter strikes.
      return {{0, "lock"}, {std::max(c - 0.09, 0.0), "shot"}};
    case PropMotion::thrown:
      if (prop_.returns) return {{0, "throw"}, {prop_.totalSeconds() - 0.04, "catch"}};
      return {{0, "throw"}};
  }
  return {};
}

QPointF PropStrikeComponent::_arc(QPointF a, QPointF b, double v, double h) {
  QPointF p = a + (b - a) * v;
  // 4v(1 - v) is 0 at both ends and 1 halfway, so h is the largest offset from the straight line.
  // Screen y grows downward, so a negative h makes the path rise.
  p.ry() += h * 4 * v * (1 - v);
  return p;
}

double PropStrikeComponent::_growIn(double t) {
  // easeOutBack overshoots, so the scale goes slightly past 1 before settling there after 0.14 s.
  return 0.55 + 0.45 * Curves::easeOutBack(clamp01(t / 0.14));
}

double PropStrikeComponent::_fadeIn(double t) {
  return clamp01(t / 0.1);
}

double PropStrikeComponent::_fadeOutAfterContact(double t) const {
  const double contact = prop_.contactSeconds();
  if (t <= contact) return 1;
  const double v = clamp01((t - contact) / std::max(prop_.followSeconds, 0.01));
  // The square keeps the art visible at first: halfway through the follow time the opacity is
  // still 0.75.
  return clamp01(1 - v * v);
}

QPointF PropStrikeComponent::_inFrame(QPointF p) const {
  const QSizeF s = artSize();
  const double m = std::max(s.width(), s.height());
  // 0.7072 of the longer side is just over half the diagonal of a square, so unscaled art fits at
  // any rotation with 4 to spare. For a side of 100 the centre stays 74.72 from each edge.
  const double h = 0.7072 * m + 4;
  // A frame too small for that leaves the point as it is; std::clamp also needs its lower bound
  // not to exceed the upper.
  if (frame_.width() <= 2 * h || frame_.height() <= 2 * h) return p;
  return {std::clamp(p.x(), h, frame_.width() - h), std::clamp(p.y(), h, frame_.height() - h)};
}

void PropStrikeComponent::setArtOpacity(double opacity) {
  if (art_) art_->paint().opacity = opacity;
}

void PropStrikeComponent::setArtScale(QPointF scale) {
  if (art_) art_->setScale(scale);
}

void PropStrikeComponent::_apply(double t) {
  const double c = prop_.strikeSeconds;
  const double f = std::max(prop_.followSeconds, 0.01);
  // w runs from 0 to 1 up to the strike time and u from 0 to 1 over the follow time after it. A
  // strike time of 0 counts as already done.
  const double w = c > 0 ? clamp01(t / c) : 1.0;
  const double u = clamp01((t - c) / f);
  // The tilt is mirrored with the direction, like the horizontal offsets below.
  const double a0 = prop_.tiltDegrees * std::numbers::pi / 180 * dir_;
  const double d = dir_;
  QPointF pos = to_;
  double angle = a0;
  switch (prop_.motion) {
    case PropMotion::swing: {
      if (t < c) {
        const QPointF s = to_ + QPointF(-130 * d, -170);
        const double k = Curves::easeInCubic(w);
        pos = s + (to_ - s) * k;
        // The turn goes from -1.75 to 3.23 - 1.75 = 1.48, just where the follow-through begins, so
        // the art does not jump at contact. Changing one of these numbers means changing the other
        // branch too.
        angle = a0 + d * (3.23 * k - 1.75);
      } else {
        const QPointF e = to_ + QPointF(105 * d, 85);
        const double k = Curves::easeOutCubic(u);
        pos = to_ + (e - to_) * k;
        angle = a0 + d * (0.62 * k + 1.48);
      }
      setArtOpacity(_fadeIn(t) * _fadeOutAfterContact(t));
      break;
    }
    case PropMotion::thrust: {
      const QPointF b = to_ - QPointF(230 * d, 0);
      // After contact the same line is run backwards, up to 60% of the 230: the prop recoils 138
      // units.
      const double k = t < c ? Curves::easeInCubic(w) : 0.6 * Curves::easeOutCubic(u);
      pos = t < c ? b + (to_ - b) * k : to_ + (b - to_) * k;
      setArtOpacity(_fadeIn(t) * _fadeOutAfterContact(t));
      break;
    }
    case PropMotion::slam: {
      // The prop falls 360 units, then hops 26 up and is back at the target when the follow time
      // ends, since the sine is 0 at both ends.
      const QPointF a = to_ - QPointF(0, 360);
      if (t < c)
        pos = a + (to_ - a) * Curves::easeInQuad(w);
      else
        pos = to_ - QPointF(0, 26 * std::sin(u * std::numbers::pi));
      setArtOpacity(_fadeIn(t) * _fadeOutAfterContact(t));
      break;
    }
    case PropMotion::lockOn: {
      // The reticle sits on the target: never moved into the frame.
      setPosition(to_);
      if (t < c) {
        const double k = Curves::easeOutCubic(w);
        setArtScale({2.4 - 1.4 * k, 2.4 - 1.4 * k});
        setAngle(normalised(d * 0.85 * (1 - k)));
        // Full opacity is forced late in the strike, because one shorter than 0.1 s would end
        // before the fade-in does.
        setArtOpacity(w > 0.86 ? 1.0 : _fadeIn(t));
      } else {
        setArtScale({1 + 0.45 * u, 1 + 0.45 * u});
        setAngle(0);
        setArtOpacity(clamp01(1 - u));
      }
      // Returning here skips _inFrame and the grow-in scale, which would overwrite the reticle's
      // own position and scale.
      return;
    }
    case PropMotion::thrown: {
      const double flight = prop_.flightSeconds;
      // g runs from 0 to 1 over the follow time, counted from the end of the flight.
      const double g = clamp01((t - c - flight) / f);
      if (t < c) {
        pos = from_;
      } else if (t < c + flight) {
        pos = _arc(from_, to_, clamp01((t - c) / std::max(flight, 0.01)), -prop_.arcHeight);
      } else if (prop_.returns) {
        // The opposite sign bends the way back to the other side of the line, at 70% of the
        // height.
        pos = _arc(to_, from_, g, 0.7 * prop_.arcHeight);
      } else {
        pos = to_ + QPointF(90 * d * g, 40 * g * g);
      }
      if (prop_.spinsPerSecond > 0)
        angle = a0 + d * t * prop_.spinsPerSecond * 2 * std::numbers::pi;
      // A returning prop stays visible until it is removed; one that does not return drops away
      // and fades.
      const bool fading = !prop_.returns && t >= c + flight;
      setArtOpacity(fading ? clamp01(1 - g) : _fadeIn(t));
      break;
    }
  }
  // Near an edge the prop may stop short of the target, as staying in the frame goes first. The
  // contact burst still uses to_.
  setPosition(_inFrame(pos));
  setAngle(normalised(angle));
  const double grow = _growIn(t);
  setArtScale({grow, grow});
}

void PropStrikeComponent::_burst() {
  // The pieces go to the parent, so they outlive the strike and do not take on its angle or
  // movement.
  Component* host = parent();
  if (!host) return;
  const double box = fighterBox_.value_or(256);
  // A supplied burst replaces the squares altogether, even when no game is found and nothing is
  // shown.
  if (pieces_) {
    if (Game* game = findGame()) pieces_(*game, to_, 7, box, dir_ >= 0 ? 1 : -1);
    return;
  }
  const std::vector<std::uint32_t> colors =
      palette_ ? palette_->burst() : std::vector<std::uint32_t>{0xFFFFFFFFu};
  // Seven squares fly out in a ring flattened to 70% vertically, with sides of 5, 8 or 11 and
  // distances from 34 to 76. The palette's burst list must not be empty, since its size is the
  // divisor when colours are picked.
  for (int i = 0; i < 7; ++i) {
    const double side = 5 + 3 * (i % 3);
    auto square = std::make_unique<RectangleComponent>(
        to_, QSizeF(side, side), argb(colors[std::size_t(i) % colors.size()]), Anchor::center);
    square->setPriority(priority() + 1);
    const double b = double(i) / 7 * 2 * std::numbers::pi + 0.4 * dir_;
    const double dist = 34 + 7 * i;
    square->add(MoveEffect::by({std::cos(b) * dist, std::sin(b) * dist * 0.7},
                               EffectTiming::curved(0.28, Curves::easeOutCubic)));
    square->add(OpacityEffect::to(0, EffectTiming::linear(0.28)));
    square->add(std::make_unique<RemoveEffect>(0.28));
    deferredAdd(*host, std::move(square));
  }
}

void PropStrikeComponent::_spawnGhost() {
  Component* host = parent();
  if (!sprite_ || !host) return;
  auto ghost =
      std::make_unique<SpriteComponent>(*sprite_, QPointF(position()), artSize(), Anchor::center);
  ghost->setAngle(angle());
  ghost->setPriority(priority() - 1);
  ghost->paint().nearest = true;
  // The scale comes from art_, where _apply puts it, while position and angle come from the strike
  // itself.
  ghost->setScale(art_ ? art_->scale() : QPointF(1, 1));
  ghost->paint().opacity = 0.42;
  ghost->add(OpacityEffect::to(0, EffectTiming::linear(0.2)));
  ghost->add(std::make_unique<RemoveEffect>(0.2));
  deferredAdd(*host, std::move(ghost));
}

// --- Spawning ----------------------------------------------------------------------------------

std::optional<Sprite> propSpriteFor(const BattleAction& ability, const ab::AbilityProp& prop) {
  if (prop.art.special) return std::nullopt;
  if (prop.art.sheet) {
    const auto sheet = fx::fxSheet(QString::fromStdString(*prop.art.sheet));
    // A sheet that is named but not available gives no sprite; the ability's icon is not used in
    // its place.
    if (!sheet) return std::nullopt;
    Sprite first = sheet->sprite(0);
    if (first.isNull()) return std::nullopt;
    return first;
  }
  return IconComponent::_getSpriteForAction(ability);
}

Completion::Awaiter spawnPropStrike(Component& scene, const BattleAction& ability, QPointF to,
                                    PropCueCallback onCue, std::function<void()> onContact,
                                    QPointF from, double dir, fx::PaletteRef palette, int priority,
                                    const ab::AbilityProp& prop, std::optional<double> fighterBox,
                                    PropPieceBurst pieces) {
  std::optional<Sprite> sprite = propSpriteFor(ability, prop);
  if (ab::usesSniperReticle(ability.id, prop)) {
    const double box = fighterBox.value_or(256);
    // The last argument follows the fighter box, 3 at a box of 256, and does not go below 1.5,
    // which is reached at 128.
    deferredAdd(
        scene, std::make_unique<SniperReticleFx>(box, to, prop.followSeconds, prop.contactSeconds(),
                                                 std::max(3 * box / 256, 1.5)));
    deferredAdd(scene, std::make_unique<SniperRifleFx>(from, to, dir, box, prop.contactSeconds()));
  } else if (!sprite) {
    DiagnosticLog::instance().info(QStringLiteral("Skirmora"),
                                   QStringLiteral("spawnPropStrike: no sprite for %1 — beat only")
                                       .arg(QString::fromStdString(ability.id)));
  }
  auto strike = std::make_unique<PropStrikeComponent>(
      prop, std::move(sprite), dir, std::move(palette), std::move(onCue), std::move(onContact),
      fighterBox, from, to, std::move(pieces));
  strike->setPriority(priority);
  // The awaiter has to be taken before the strike is moved into the scene, because the pointer is
  // empty afterwards.
  Completion::Awaiter done = strike->done();
  deferredAdd(scene, std::move(strike));
  return done;
}

void spawnShotStreak(Component& scene, QPointF from, const fx::PaletteRef& palette, int priority,
                     QPointF to) {
  const QPointF d = to - from;
  const double length = std::hypot(d.x(), d.y());
  const double angle = std::atan2(d.y(), d.x());
  QColor glow = argb(palette ? palette->glow : 0xFFFFFFFFu);
  glow.setAlphaF(0.7);
  struct Bar {
    double thickness;
    QColor color;
    int priority;
    double fade;
  };
  // A wide, tinted bar lies under a thin white one and fades a little later, so the glow outlasts
  // the core.
  for (const Bar& bar : {Bar{15, glow, priority - 1, 0.2}, Bar{7, Qt::white, priority, 0.16}}) {
    // Anchored at the middle of its left edge, the bar turns about `from`, and its far end meets
    // `to`.
    auto rect = std::make_unique<RectangleComponent>(from, QSizeF(length, bar.thickness), bar.color,
                                                     Anchor::centerLeft);
    rect->setAngle(angle);
    rect->setPriority(bar.priority);
    rect->add(OpacityEffect::to(0, EffectTiming::linear(bar.fade)));
    rect->add(std::make_unique<RemoveEffect>(bar.fade));
    deferredAdd(scene, std::move(rect));
  }
}

}  // namespace grivvet::game
