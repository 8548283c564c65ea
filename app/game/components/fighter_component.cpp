/*
 * Shows one fighter: an animated body sprite as its child, a ground shadow placed beside it in the
 * parent, and the glows, tints and floor beds of poses and statuses. onLoad builds the pose table
 * and the body, onMount hands the shadow to the parent, and update keeps that shadow under the
 * fighter. The timed play methods switch the pose through _setState and leave a timer or an effect
 * that returns to idle only if their pose is still showing, so a different pose set meanwhile is
 * kept. Floor beds are shared through counted claims.
 */
#include "components/fighter_component.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "components/effect_manager.h"
#include "components/ellipse_shadow.h"
#include "engine/effect.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/paint_effects.h"
#include "engine/sprite.h"
#include "engine/timer_component.h"
#include "fx/character/character_fx.h"
#include "fx/edge_glow.h"
#include "fx/fire/fire_aura_glow.h"
#include "fx/foot_anchor.h"
#include "log/diagnostic_log.h"
#include "scene_visuals.h"

namespace grivvet::game {

namespace {
const QString kFighterComponentLog = QStringLiteral("FighterComponent");

// The poses read from single image files, named by fighterStateName. The order matters when idle
// is missing: the first of these that loaded stands in for it.
constexpr FighterState kPoseFiles[] = {
    FighterState::attack, FighterState::jump,   FighterState::block, FighterState::win,
    FighterState::lose,   FighterState::damage, FighterState::cast,  FighterState::charge,
    FighterState::crouch, FighterState::lunge};

// The species' special poses (ability id -> file in the species folder).
std::map<QString, QString> abilityPosesOf(const QString& species) {
  if (species == QLatin1String("chameleon"))
    return {{QStringLiteral("chameleon_snap"), QStringLiteral("attack_tongue_snap.png")}};
  return {};
}

// Uses the shared cache when it holds the key and loads on the spot otherwise. Callers check for a
// null image, which they treat as a failed load.
QImage loadImageRule(const QString& key) {
  auto& cache = ImageCache::shared();
  if (cache.contains(key)) return cache.get(key);
  return cache.loadNow(key);
}

SpriteAnimation oneFrame(const QImage& image) {
  return SpriteAnimation::uniform({Sprite(image)}, 1.0, Loop::Yes);
}

QString speciesEnumText(const QString& species) {
  return QStringLiteral("Species.") + species;
}
}  // namespace

// The array is indexed by the enum's value, so its order has to follow the declaration of
// FighterState. The names also form the file names of the poses and the keys of the animation
// configuration, so changing one affects more than the log.
QString fighterStateName(FighterState state) {
  static const char* names[] = {"idle",   "attack", "jump",   "block",  "win",   "lose",
                                "damage", "cast",   "charge", "crouch", "lunge", "abilityPose"};
  return QString::fromLatin1(names[int(state)]);
}

FighterComponent::FighterComponent(std::shared_ptr<Fighter> f, QPointF position, QString path,
                                   bool isVlipped)
    : PositionComponent(position, QSizeF(250, 250), Anchor::bottomCenter),
      fighter(std::move(f)),
      spritePath(std::move(path)),
      vlipped_(isVlipped) {}

FighterComponent::~FighterComponent() = default;

// Without a fighter the species is bear, so the art lookups still have a folder to read from.
QString FighterComponent::speciesName() const {
  return fighter ? QString::fromUtf8(nameOf(fighter->species).data(),
                                     int(nameOf(fighter->species).size()))
                 : QStringLiteral("bear");
}

std::optional<FighterState> FighterComponent::currentPose() const {
  return body_ ? body_->current() : std::nullopt;
}

QCoro::Task<> FighterComponent::onLoad() {
  // The app reads the species configurations at start-up; a scene hosted without it (tests,
  // tools) has them read here, once.
  visuals::SpeciesVisualConfigs::load();
  const QString species = speciesName();
  const double w = width();
  shadowOwned_ =
      std::make_unique<EllipseShadow>(QPointF(w / 2, height() - 10), QSizeF(w, 0.15 * w));
  // The shadow stays owned here until onMount, because only then is there a parent to add it to.
  shadow_ = shadowOwned_.get();

  // Idle: a sheet of 8 x 8 cells.
  const QString idleKey = QStringLiteral("characters/%1/idle.png").arg(species);
  const QImage idle = loadImageRule(idleKey);
  if (idle.isNull()) {
    DiagnosticLog::instance().error(
        QStringLiteral("Skirmora"),
        QStringLiteral("Error loading idle animation for %1: idle sheet unavailable: %2")
            .arg(speciesEnumText(species), idleKey));
  } else {
    SpriteSheet sheet(idle, QSize(idle.width() / 8, idle.height() / 8));
    // 64 frames of 0.05 s make a loop of 3.2 s.
    animations_[FighterState::idle] = sheet.animation(0, 64, 0.05, Loop::Yes);
    // The feet of the art, measured once per species from the first idle frame.
    const QRectF first = sheet.sprite(0).source();
    fx::measureFootAnchor(species, idle, first);
    if (!standsOnly) fx::measureFighterSilhouette(species, idle, first);
  }
  for (FighterState pose : kPoseFiles) {
    // A fighter that only stands needs no pose files once idle is there. Without idle the loop
    // goes on, since any pose can then stand in for it.
    if (standsOnly && animations_.count(FighterState::idle)) break;
    const QString key = QStringLiteral("characters/%1/%2.png").arg(species, fighterStateName(pose));
    const QImage image = loadImageRule(key);
    if (!image.isNull()) {
      animations_[pose] = oneFrame(image);
      continue;
    }
    DiagnosticLog::instance().error(
        QStringLiteral("Skirmora"),
        QStringLiteral("Failed to load FighterState.%1 for %2: sprite unavailable: %3")
            .arg(fighterStateName(pose), speciesEnumText(species), key));
    // The missing pose gets the idle animation under its own key, so _setStateSafe finds the key
    // and enters the state with idle art instead of taking its fallback.
    if (animations_.count(FighterState::idle)) {
      animations_[pose] = animations_[FighterState::idle];
      DiagnosticLog::instance().info(
          kFighterComponentLog, QStringLiteral("Falling back to idle for FighterState.%1 on %2")
                                    .arg(fighterStateName(pose), speciesEnumText(species)));
    }
  }
  for (const auto& [abilityId, file] : abilityPosesOf(species)) {
    if (standsOnly) break;
    const QImage image = loadImageRule(QStringLiteral("characters/%1/%2").arg(species, file));
    if (image.isNull())
      DiagnosticLog::instance().error(QStringLiteral("Skirmora"),
                                      QStringLiteral("Failed to load ability pose %1 for %2")
                                          .arg(file, speciesEnumText(species)));
    else
      abilityPoses_[abilityId] = oneFrame(image);
  }
  if (animations_.empty()) {
    QString key = spritePath;
    // The other keys start below the images folder, so the 14 characters of the prefix are cut:
    // assets/images/a.png becomes a.png.
    if (key.startsWith(QLatin1String("assets/images/"))) key = key.mid(14);
    const QImage fallback = loadImageRule(key);
    if (!fallback.isNull())
      animations_[FighterState::idle] = oneFrame(fallback);
    else
      DiagnosticLog::instance().error(
          QStringLiteral("Skirmora"),
          QStringLiteral("Critical error loading fallback sprite: fallback sprite unavailable: %1")
              .arg(key));
  }
  if (animations_.empty())
    throw std::runtime_error(QStringLiteral("No real fighter animations could be loaded for %1")
                                 .arg(speciesEnumText(species))
                                 .toStdString());
  // The body starts in idle and the timed poses return to it, so this key must exist before the
  // body is made from the table.
  if (!animations_.count(FighterState::idle)) {
    for (FighterState pose : kPoseFiles)
      if (animations_.count(pose)) {
        animations_[FighterState::idle] = animations_[pose];
        break;
      }
  }

  auto body = std::make_unique<BodySprite>(animations_, FighterState::idle);
  body->setSize(size());
  body->setAnchor(Anchor::bottomCenter);
  body->setPosition(QPointF(width() / 2, height()));
  body->paint().nearest = true;
  // Mirroring is a negative x scale. The anchor is the bottom centre, so the body turns in place
  // and its feet do not shift.
  if (vlipped_) body->setScale(QPointF(-1, 1));
  body_ = add(std::move(body));
  baseSpriteY_ = body_->y();
  loadedBody_ = true;
  co_return;
}

// The size is applied again first, because an updateScale call made before the body was loaded
// changed only the box. The shadow then becomes a sibling of the fighter, and moving it out
// empties shadowOwned_, so a second mount does not add it twice.
void FighterComponent::onMount() {
  updateScale(width());
  if (shadowOwned_ && parent()) {
    shadowOwned_->setPriority(-4);
    auto* s = shadowOwned_.get();
    parent()->add(std::move(shadowOwned_));
    shadow_ = s;
    syncShadow();
  }
}

// The shadow belongs to the parent, so it would stay on the ground after the fighter left if it
// were not removed here.
void FighterComponent::onRemove() {
  if (auto* s = shadow_.get()) s->removeFromParent();
}

// The box is a square of side w, so the feet rest at y = w, and baseSpriteY_ follows as the height
// that pose offsets and the shadow's shrinking are measured from. A width of 200 gives a shadow of
// 200 x 30.
void FighterComponent::updateScale(double w) {
  setSize(QSizeF(w, w));
  if (!loadedBody_) return;
  body_->setSize(QSizeF(w, w));
  body_->setPosition(QPointF(w / 2, w));
  baseSpriteY_ = w;
  if (auto* s = shadow_.get()) s->setSize(QSizeF(w, 0.15 * w));
  syncShadow();
}

void FighterComponent::syncShadow() {
  auto* s = shadow_.get();
  if (!s) return;
  // The shadow lives in the parent's coordinates, hence toParent. Adding liftHeight_ places it
  // that far below the fighter's own foot line, so it stays on the ground while the fighter is
  // raised.
  const QPointF p = toParent(QPointF(width() / 2, height() - 10));
  s->setPosition(QPointF(p.x(), p.y() + liftHeight_));
  if (s->priority() != -4) s->setPriority(-4);
}

void FighterComponent::update(double) {
  if (!loadedBody_) return;
  syncShadow();
  if (auto* s = shadow_.get()) {
    // The height above ground combines the body's own jump and the lift of the whole fighter. A
    // body 150 above its rest position with no lift gives 1 - 150 / 300 = 0.5; from 210 upwards
    // the scale stays at 0.3. Changes of 0.01 or less are skipped.
    const double h = std::abs(body_->y() - baseSpriteY_ - liftHeight_);
    const double k = std::clamp(1 - h / 300, 0.3, 1.0);
    if (std::abs(s->scale().x() - k) > 0.01) s->setScale(k);
  }
}

std::optional<QPointF> FighterComponent::fxAnchorFraction(const QString& name) const {
  return fighter ? speciesFxAnchor(fighter->species, name) : std::nullopt;
}

namespace {
// The fighter's own state a timeline pose holds.
FighterState stateOf(fx::FxPose pose) {
  switch (pose) {
    case fx::FxPose::Idle:
      return FighterState::idle;
    case fx::FxPose::Attack:
      return FighterState::attack;
    case fx::FxPose::Hurt:
      return FighterState::damage;
    case fx::FxPose::Cast:
      return FighterState::cast;
    case fx::FxPose::Defend:
      return FighterState::block;
    case fx::FxPose::Win:
      return FighterState::win;
    case fx::FxPose::Defeated:
      return FighterState::lose;
    case fx::FxPose::Jump:
      return FighterState::jump;
    case fx::FxPose::Charge:
      return FighterState::charge;
    case fx::FxPose::Crouch:
      return FighterState::crouch;
    case fx::FxPose::Lunge:
      return FighterState::lunge;
    case fx::FxPose::AbilityPose:
      return FighterState::abilityPose;
  }
  return FighterState::idle;
}
}  // namespace

// Sets the body's state directly, so unlike _setState it ignores poseLocked and applies no scale
// or offset from the animation configuration.
void FighterComponent::setPose(fx::FxPose pose) {
  if (!body_) return;
  const FighterState state = stateOf(pose);
  // The ability pose has art only once an ability pose of the species was shown.
  if (state == FighterState::abilityPose && !abilityPoseShown_) return;
  body_->setCurrent(state);
}

// The inverse of stateOf. A pose added to one switch needs its counterpart in the other, or
// reading a pose and setting it back would change what is shown.
std::optional<fx::FxPose> FighterComponent::pose() const {
  const auto state = currentPose();
  if (!state) return std::nullopt;
  switch (*state) {
    case FighterState::idle:
      return fx::FxPose::Idle;
    case FighterState::attack:
      return fx::FxPose::Attack;
    case FighterState::damage:
      return fx::FxPose::Hurt;
    case FighterState::cast:
      return fx::FxPose::Cast;
    case FighterState::block:
      return fx::FxPose::Defend;
    case FighterState::win:
      return fx::FxPose::Win;
    case FighterState::lose:
      return fx::FxPose::Defeated;
    case FighterState::jump:
      return fx::FxPose::Jump;
    case FighterState::charge:
      return fx::FxPose::Charge;
    case FighterState::crouch:
      return fx::FxPose::Crouch;
    case FighterState::lunge:
      return fx::FxPose::Lunge;
    case FighterState::abilityPose:
      return fx::FxPose::AbilityPose;
  }
  return std::nullopt;
}

Paint* FighterComponent::bodyPaint() {
  return body_ ? &body_->paint() : nullptr;
}

// A snapshot of what the body draws now, placed in the fighter's own coordinates. Mirroring is
// carried by the sign of the scale, so a user of the frame has to apply it. Empty while there is
// no body or no usable sprite.
std::optional<fx::FxSpriteFrame> FighterComponent::currentSpriteFrame() const {
  const Sprite* sprite = body_ ? body_->currentSprite() : nullptr;
  if (!sprite || sprite->isNull()) return std::nullopt;
  return fx::FxSpriteFrame{sprite->image(),
                           sprite->source(),
                           body_->position().value(),
                           QPointF(body_->anchor().x, body_->anchor().y),
                           body_->size(),
                           body_->scale()};
}

// The measured offset is a fraction of the width and turns with the art; a species not yet
// measured counts as centred. A fraction of 0.04 at width 250 gives 10, or -10 when flipped.
double FighterComponent::footOffsetX() const {
  const double f = fx::footAnchorOffsetFor(speciesName()).value_or(0.0);
  return (vlipped_ ? -f : f) * width();
}

double FighterComponent::footprintFraction() const {
  return fx::footprintHalfFor(speciesName()).value_or(0.17);
}

// The shadow is not a child of the body, so a fade has to be set on both.
void FighterComponent::setOpacity(double opacity) {
  if (body_) body_->paint().opacity = opacity;
  if (auto* s = shadow_.get()) s->opacity = opacity;
}

bool FighterComponent::shows(FighterState s) const {
  return body_ && body_->current() == s;
}

void FighterComponent::_setState(FighterState state) {
  if (!body_) return;
  // A locked pose yields only to lose, so a knock-out still shows.
  if (poseLocked && state != FighterState::lose) return;
  body_->setCurrent(state);
  const auto config = fighter ? getBattleAnimConfig(fighter->species, fighterStateName(state))
                              : SpritePositionConfig{};
  if (config.scale != 1.0)
    body_->setScale(QPointF(vlipped_ ? -config.scale : config.scale, config.scale));
  if (config.offset == QPointF(0, 0)) return;
  // The offset is mirrored with the art and counted from the rest position, not from the current
  // one, so repeated calls do not add up. An offset of (12, -5) on a flipped fighter of width 250
  // gives x = 125 - 12 = 113 and y five above the rest height.
  const double dx = vlipped_ ? -config.offset.x() : config.offset.x();
  body_->setPosition(QPointF(width() / 2 + dx, baseSpriteY_ + config.offset.y()));
}

void FighterComponent::_setStateSafe(FighterState state, FighterState fallback) {
  _setState(animations_.count(state) ? state : fallback);
}

// A later pose does not cancel the timer. The condition is therefore asked when the time is up,
// and a pose that has since replaced the timed one is left alone.
void FighterComponent::afterIdle(double seconds, std::function<bool()> stillShown) {
  addNew<TimerComponent>(seconds, [this, stillShown = std::move(stillShown)] {
    if (stillShown()) _setState(FighterState::idle);
  });
}

void FighterComponent::backToIdleIf(std::initializer_list<FighterState> poses) {
  for (FighterState p : poses)
    if (shows(p)) {
      _setState(FighterState::idle);
      return;
    }
}

void FighterComponent::playWinAnimation() {
  _setState(FighterState::win);
}
void FighterComponent::playLoseAnimation() {
  _setState(FighterState::lose);
}

void FighterComponent::playDamageAnimation() {
  if (fighter && fighter->species == Species::wolf && body_ && body_->current())
    DiagnosticLog::instance().info(
        kFighterComponentLog,
        QStringLiteral("Wolf playDamageAnimation called. Current state: FighterState.%1")
            .arg(fighterStateName(*body_->current())));
  _setState(FighterState::damage);
  afterIdle(0.3, [this] { return body_ && body_->isMounted() && shows(FighterState::damage); });
}

void FighterComponent::playBlockAnimation(double seconds) {
  _setState(FighterState::block);
  afterIdle(seconds, [this] { return body_ && body_->isMounted() && shows(FighterState::block); });
}

void FighterComponent::stopBlockAnimation() {
  if (body_ && body_->isMounted() && shows(FighterState::block)) _setState(FighterState::idle);
}

void FighterComponent::playAttackAnimation(double holdSeconds, bool slide) {
  _setState(FighterState::attack);
  if (!body_) return;
  if (!slide) {
    // At least 0.4 s, which is as long as the slide below takes, so both forms hold the pose for
    // the same time.
    afterIdle(std::max(holdSeconds, 0.4), [this] { return shows(FighterState::attack); });
    return;
  }
  // The body slides 20 units the way it faces and back, 0.2 s each way, and the two moves cancel
  // out. The rest of the hold is a wait: a hold of 1.0 s adds 0.6 s, while one of 0.4 s or less
  // adds none.
  const double d = vlipped_ ? -20 : 20;
  std::vector<std::unique_ptr<Effect>> steps;
  steps.push_back(MoveEffect::by({d, 0}, EffectTiming::linear(0.2)));
  steps.push_back(MoveEffect::by({-d, 0}, EffectTiming::linear(0.2)));
  if (holdSeconds > 0.4) steps.push_back(MoveEffect::wait(holdSeconds - 0.4));
  auto seq = std::make_unique<SequenceEffect>(std::move(steps));
  seq->onComplete = [this] { backToIdleIf({FighterState::attack}); };
  body_->add(std::move(seq));
}

// Here h is added to y, which grows downwards, so a negative h makes the body rise. Each half of
// the time covers one direction, and the second move undoes the first.
void FighterComponent::playJumpAttackAnimation(double h, double seconds) {
  _setState(FighterState::jump);
  if (!body_) return;
  auto seq = SequenceEffect::of(
      MoveEffect::by({0, h}, EffectTiming::curved(seconds / 2, Curves::easeOut)),
      MoveEffect::by({0, -h}, EffectTiming::curved(seconds / 2, Curves::easeIn)));
  seq->onComplete = [this] { backToIdleIf({FighterState::jump}); };
  body_->add(std::move(seq));
}

void FighterComponent::playDodgeAnimation() {
  _setState(FighterState::jump);
  if (!body_ || !body_->isMounted()) {
    DiagnosticLog::instance().info(
        kFighterComponentLog,
        QStringLiteral("Warning: bodySprite not mounted for dodge animation"));
    return;
  }
  body_->removeChildrenOfType<MoveEffect>();
  body_->removeChildrenOfType<ScaleEffect>();
  const double sx = vlipped_ ? -1 : 1;
  body_->setScale(QPointF(sx, 1));
  // These scales are absolute, so the mirror sign is multiplied in; a plain 1 would turn a flipped
  // fighter round.
  auto to = [sx](double fx, double fy, double t, Curve c) {
    return ScaleEffect::to(QPointF(sx * fx, fy), EffectTiming::curved(t, c));
  };
  auto scales =
      SequenceEffect::of(to(1.3, 0.6, 0.05, Curves::easeIn), to(0.7, 1.4, 0.1, Curves::easeOut),
                         to(1, 1, 0.1, Curves::linear), to(1, 1, 0.35, Curves::linear),
                         to(0.8, 1.2, 0.15, Curves::linear), to(1.1, 0.8, 0.05, Curves::linear),
                         to(1, 1, 0.1, Curves::easeOut));
  // The scales add up to 0.9 s. The move beside them rises 220 from 0.05 to 0.2 s, hangs until
  // 0.55 s and lands at 0.85 s, so the return to idle comes just after the landing. Changing one
  // sequence's times means adjusting the other.
  scales->onComplete = [this] { backToIdleIf({FighterState::jump}); };
  body_->add(std::move(scales));
  body_->add(SequenceEffect::of(
      MoveEffect::wait(0.05),
      MoveEffect::by({0, -220}, EffectTiming::curved(0.15, Curves::easeOut)),
      MoveEffect::wait(0.35), MoveEffect::by({0, 220}, EffectTiming::linear(0.3)),
      MoveEffect::wait(0.15)));
}

// Shows the charge state, while playChargeAnimation shows the cast state. The pose passed to
// startEdgeGlow must be the one set here, since the glow is given only while that pose shows; a
// fallback to block therefore gets none.
void FighterComponent::playCastAnimation(const fx::AbilityPalette* palette) {
  _setStateSafe(FighterState::charge, FighterState::block);
  startEdgeGlow(palette, FighterState::charge);
  if (!body_) return;
  auto wait = MoveEffect::wait(0.6);
  // The wait moves nothing and serves as a 0.6 s timer on the body. Both poses are named because
  // either may have been chosen above.
  wait->onComplete = [this] { backToIdleIf({FighterState::charge, FighterState::block}); };
  body_->add(std::move(wait));
}

void FighterComponent::playChargeAnimation(const fx::AbilityPalette* palette) {
  _setStateSafe(FighterState::cast, FighterState::block);
  startEdgeGlow(palette, FighterState::cast);
  if (!body_) return;
  body_->add(MoveEffect::by({2, 0}, EffectTiming::linear(0.05).alternating(4)));
  addNew<TimerComponent>(0.6, [this] { backToIdleIf({FighterState::cast, FighterState::block}); });
}

void FighterComponent::playCrouchAnimation(double seconds) {
  _setStateSafe(FighterState::crouch, FighterState::block);
  addNew<TimerComponent>(seconds, [this] {
    backToIdleIf({FighterState::crouch, FighterState::block});
  });
}

// A jump in progress takes precedence. The lunge sets no return to idle of its own, so it stays
// until another call changes the pose.
void FighterComponent::playLungeAnimation() {
  if (shows(FighterState::jump)) return;
  _setStateSafe(FighterState::lunge, FighterState::idle);
}

// Returns false and changes nothing when the species has no art for the ability or the body is not
// loaded.
bool FighterComponent::playAbilityPose(const QString& abilityId, double seconds) {
  auto it = abilityPoses_.find(abilityId);
  if (it == abilityPoses_.end() || !loadedBody_) return false;
  // The pose goes into a copy, so animations_ keeps only the loaded states and the next ability's
  // art replaces this one under the same key.
  auto anims = animations_;
  anims[FighterState::abilityPose] = it->second;
  const auto current = body_->current();
  body_->setAnimations(anims);
  abilityPoseShown_ = true;
  // The state from before the new table is put back first. If poseLocked then makes _setState
  // refuse the ability pose, that earlier state is the one that stays.
  if (current) body_->setCurrent(*current);
  _setState(FighterState::abilityPose);
  afterIdle(seconds, [this] { return body_->isMounted() && shows(FighterState::abilityPose); });
  return true;
}

// Null for a palette other than fire or poison, or without a body; callers take that as the sign
// to use the edge glow instead. Poison uses the same aura with its colours replaced.
std::unique_ptr<FireAuraGlow> FighterComponent::fireAuraFor(const fx::AbilityPalette& palette,
                                                            double seconds,
                                                            std::function<bool()> isActive) {
  const bool poison = palette.name == "poison";
  if ((palette.name != "fire" && !poison) || !body_) return nullptr;
  FireAuraGlow::Options options;
  options.isActive = std::move(isActive);
  if (poison) {
    options.recolor = fireAuraRecolor(palette);
    options.dynamic = true;
  }
  return std::make_unique<FireAuraGlow>(body_, seconds, std::move(options));
}

std::unique_ptr<fx::FighterEdgeGlow> FighterComponent::edgeGlowFor(
    const fx::AbilityPalette& palette, double seconds, std::function<bool()> isActive) {
  // The frame callback holds a reference that can be checked instead of a bare pointer, so it
  // gives no sprite once the body is gone.
  Component::Ref<BodySprite> body(body_);
  auto frame = [body]() -> const Sprite* {
    auto* b = body.get();
    return b ? b->currentSprite() : nullptr;
  };
  // Seeded by the fighter, so two fighters of one species flicker apart.
  const int seed = fighter ? int(qHash(QString::fromStdString(fighter->id))) : 0;
  return std::make_unique<fx::FighterEdgeGlow>(body_, frame, std::move(isActive), palette, seed,
                                               seconds);
}

// Both kinds of glow are cleared before anything else, so a pose has at most one, and a null
// palette just ends the old one. A pose that did not take, through the lock or a fallback, gets no
// glow.
void FighterComponent::startEdgeGlow(const fx::AbilityPalette* palette, FighterState pose) {
  if (auto* g = poseGlow_.get()) g->removeFromParent();
  if (auto* a = poseAura_.get()) a->removeFromParent();
  poseGlow_ = nullptr;
  poseAura_ = nullptr;
  if (!palette || !shows(pose)) return;
  // The 6 s outlast the 0.6 s poses that call this, so it is the check on the pose that ties the
  // aura to it.
  if (auto aura = fireAuraFor(*palette, 6.0, [this, pose] { return shows(pose); })) {
    poseAura_ = add(std::move(aura));
    return;
  }
  poseGlow_ = add(edgeGlowFor(*palette, 0.6, [this, pose] { return shows(pose); }));
}

// --- Status visuals --------------------------------------------------------------------------

Component* FighterComponent::sceneRoot() const {
  return findGame();
}

// The bed in the scene if there is one, else the one kept back because there was no scene to hold
// it. Callers need not know which.
BurnFloorFlames* FighterComponent::burnFlames() const {
  return burnFlames_ ? burnFlames_.get() : unplacedBurn_.get();
}
BurnFloorFlames* FighterComponent::sporeCloud() const {
  return sporeCloud_ ? sporeCloud_.get() : unplacedSpore_.get();
}
ColorEffect* FighterComponent::burnTint() const {
  return burnTint_.get();
}
fx::FighterEdgeGlow* FighterComponent::poseGlow() const {
  return poseGlow_.get();
}
fx::FighterEdgeGlow* FighterComponent::heldGlow() const {
  return heldGlow_.get();
}

// Expects the complete set of current ids, since a status missing from it is ended. The set is
// compared with activeStatusVisuals_, so repeating the same ids adds no second tint or claim. Ids
// match by part and regardless of case: "Burning_2" counts as burn and "Toxic" as poison. Burn and
// poison can run together.
void FighterComponent::updateStatusEffects(const std::set<std::string>& statusIds) {
  bool burning = false;
  bool poisoned = false;
  for (const auto& raw : statusIds) {
    const QString id = QString::fromStdString(raw).toLower();
    burning = burning || id.contains(QLatin1String("burn")) || id.contains(QLatin1String("ignite"));
    poisoned = poisoned || id.contains(QLatin1String("poison")) ||
               id.contains(QLatin1String("venom")) || id.contains(QLatin1String("toxic"));
  }
  const QString burn = QStringLiteral("burn");
  const QString poison = QStringLiteral("poison");
  if (burning && !activeStatusVisuals_.count(burn)) {
    activeStatusVisuals_.insert(burn);
    if (body_) {
      auto tint = std::make_unique<ColorEffect>(
          QColor(255, 171, 64), 0.5, EffectTiming::linear(0.45).alternating().endless(), true);
      burnTint_ = body_->add(std::move(tint));
    }
    claimBurnFlames();
  }
  if (!burning && activeStatusVisuals_.count(burn)) {
    activeStatusVisuals_.erase(burn);
    releaseBurnFlames();
    if (auto* t = burnTint_.get()) {
      // The tint is endless, so it has to be stopped by hand, and it is reset while still
      // attached, before the removal.
      t->reset();
      t->removeFromParent();
    }
    burnTint_ = nullptr;
  }
  if (poisoned && !activeStatusVisuals_.count(poison)) {
    activeStatusVisuals_.insert(poison);
    claimSporeCloud();
  }
  if (!poisoned && activeStatusVisuals_.count(poison)) {
    activeStatusVisuals_.erase(poison);
    releaseSporeCloud();
  }
}

// Each call counts as one claim and needs one releaseBurnFlames. Only a claim that finds no bed
// makes one; while a bed exists, the palette, sound id and width of later claims have no effect.
// Without a given width the bed is as wide as the fighter.
BurnFloorFlames* FighterComponent::claimBurnFlames(const fx::AbilityPalette* palette,
                                                   const QString& sfxAbilityId,
                                                   std::optional<double> w) {
  ++burnFlameClaims_;
  if (!burnFlames()) {
    BurnBedOptions options;
    if (palette) options.palette = *palette;
    options.plainPair = true;
    options.sfxAbilityId = sfxAbilityId;
    auto bed = std::make_unique<BurnFloorFlames>(this, w.value_or(width()), options);
    if (Component* root = sceneRoot())
      burnFlames_ = root->add(std::move(bed));
    else
      unplacedBurn_ = std::move(bed);  // never shown, still counted
  }
  return burnFlames();
}

void FighterComponent::releaseBurnFlames() {
  // A release without a claim leaves the count at zero. With two claims, the first release brings
  // it to 1 and the bed stays; the second ends it.
  if (burnFlameClaims_ > 0) --burnFlameClaims_;
  if (burnFlameClaims_ != 0) return;
  BurnFloorFlames* bed = burnFlames();
  // A flaring bed is not cut off, and it stays referenced here even though the count is zero.
  if (bed && bed->isFlaring()) return;
  if (bed) bed->extinguish();
  burnFlames_ = nullptr;
  unplacedBurn_.reset();
}

PositionComponent* FighterComponent::shadowComponent() const {
  return shadow_.get();
}

// Lets go of the bed without extinguishing it and without touching the claim count, so the next
// claim makes a new bed.
void FighterComponent::dropBurnFlames() {
  burnFlames_ = nullptr;
  unplacedBurn_.reset();
}

// Does nothing unless the burn tint is running. The flicker is an effect of its own on top of that
// tint and does not replace it.
void FighterComponent::flickerBurnTint() {
  if (!burnTint_ || !body_) return;
  body_->add(std::make_unique<ColorEffect>(QColor::fromRgba(fx::abilityPalette("fire")->glow), 0.75,
                                           EffectTiming::linear(1.0 / 30).alternating(4)));
}

// The poison counterpart of claimBurnFlames: the same bed class with the poison floor options. It
// has its own count and pointers, so releasing one status leaves the other's bed alone.
BurnFloorFlames* FighterComponent::claimSporeCloud(const QString& sfxAbilityId,
                                                   std::optional<double> w) {
  ++sporeCloudClaims_;
  if (!sporeCloud()) {
    BurnBedOptions options;
    options.bed = &poisonFloorBed();
    options.plainPair = true;
    options.sfxAbilityId = sfxAbilityId;
    auto bed = std::make_unique<BurnFloorFlames>(this, w.value_or(width()), options);
    if (Component* root = sceneRoot())
      sporeCloud_ = root->add(std::move(bed));
    else
      unplacedSpore_ = std::move(bed);
  }
  return sporeCloud();
}

// The last release extinguishes the cloud at once; unlike the burn flames, it does not wait for a
// flare.
void FighterComponent::releaseSporeCloud() {
  if (sporeCloudClaims_ > 0) --sporeCloudClaims_;
  if (sporeCloudClaims_ > 0) return;
  if (BurnFloorFlames* bed = sporeCloud()) bed->extinguish();
  sporeCloud_ = nullptr;
  unplacedSpore_.reset();
}

void FighterComponent::flashHeal() {
  if (body_)
    body_->add(std::make_unique<ColorEffect>(QColor(105, 240, 174), 0.65,
                                             EffectTiming::linear(0.15).alternating(1)));
}

// A given glow colour tints at 0.55; without one the flash is red and stronger, at 0.8.
void FighterComponent::takeDamageVisual(std::optional<QColor> glow) {
  if (!body_) return;
  if (glow)
    body_->add(
        std::make_unique<ColorEffect>(*glow, 0.55, EffectTiming::linear(0.15).alternating(2)));
  else
    body_->add(std::make_unique<ColorEffect>(QColor(244, 67, 54), 0.8,
                                             EffectTiming::linear(0.15).alternating(2)));
}

// Kept apart from the pose glow, so playing a cast or charge does not clear it. The empty
// condition ties it to no pose, which leaves the given time as its limit, and a new hold replaces
// the one before.
void FighterComponent::holdEdgeGlow(const fx::AbilityPalette& palette, double seconds) {
  if (auto* g = heldGlow_.get()) g->removeFromParent();
  if (auto* a = heldAura_.get()) a->removeFromParent();
  heldGlow_ = nullptr;
  heldAura_ = nullptr;
  if (auto aura = fireAuraFor(palette, seconds, {})) {
    heldAura_ = add(std::move(aura));
    return;
  }
  heldGlow_ = add(edgeGlowFor(palette, seconds, {}));
}

}  // namespace grivvet::game
