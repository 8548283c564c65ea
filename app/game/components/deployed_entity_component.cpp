/*
 * Runs a deployed entity from load to removal. onLoad() starts the zone loop and the optional
 * lifetime timer, waits for the art, and then buildVisual() creates the shadow and visual, plays
 * the entry and calls startIdle(). Until then visual_ and shadow_ are null, so the methods that
 * can run earlier check them. _removeSelf() plays the exit and removes the entity 0.3 s later,
 * while leaveScene() skips the exit. The removal paths take the entity out of the list given to
 * attachTo().
 */
#include "components/deployed_entity_component.h"

#include <QPainter>

#include <cmath>

#include "battle_game.h"
#include "components/ellipse_shadow.h"
#include "components/icon_component.h"
#include "components/loop_fade.h"
#include "components/thruster_component.h"
#include "core/utils/qt_text.h"
#include "engine/effect.h"
#include "engine/paint_effects.h"
#include "engine/sprite_component.h"
#include "engine/timer_component.h"
#include "fx/ability/ability_palette.h"
#include "fx/character/theme_pieces.h"
#include "fx/earth/earth_fx.h"
#include "fx/fire/floor_sigil_light_visual.h"
#include "fx/impacts/status_zones.h"
#include "fx/tech/tech_deploy_fx.h"
#include "log/diagnostic_log.h"
#include "simulation/over_time_effects.h"
#include "simulation/status_effect.h"

namespace grivvet::game {

namespace ab = fx::ability;

namespace {
using app::q;
void logEntity(const QString& message) {
  DiagnosticLog::instance().info(QStringLiteral("DeployedEntity"), message);
}

// The hover tilt of a flyer: to 0.15 rad and back, then to -0.15 rad and back, 1.25 s each way,
// for ever, after the idle phase.
class IdleTilt : public Component {
 public:
  // Starting the clock at minus phase makes update() do nothing until the phase has passed.
  explicit IdleTilt(double phase) : clock_(-phase) { setInvisible(); }
  void update(double dt) override {
    clock_ += dt;
    auto* target = dynamic_cast<PositionComponent*>(parent());
    if (!target || clock_ < 0) return;
    // Each 5 s cycle has a positive and a negative half of 2.5 s, and leg is the time within the
    // half. At t = 1.25 the curve is at its end and the angle is 0.15; at t = 3.75 leg is 1.25
    // again, but the angle is -0.15.
    const double t = std::fmod(clock_, 5.0);
    const double leg = std::fmod(t, 2.5);
    const double k = Curves::easeInOut(leg < 1.25 ? leg / 1.25 : (2.5 - leg) / 1.25);
    target->setAngle((t < 2.5 ? 0.15 : -0.15) * k);
  }

 private:
  double clock_;
};
}  // namespace

QString deployedMovementTypeName(DeployedMovementType type) {
  switch (type) {
    case DeployedMovementType::melee:
      return QStringLiteral("DeployedMovementType.melee");
    case DeployedMovementType::sentry:
      return QStringLiteral("DeployedMovementType.sentry");
    case DeployedMovementType::flying:
      return QStringLiteral("DeployedMovementType.flying");
  }
  return {};
}

// The base class and turnsLeft read the spec before it is moved into spec_. Without a size
// override the entity is 140 by 140 until onLoad() may resize it to fit its art.
DeployedEntityComponent::DeployedEntityComponent(DeployedEntitySpec spec)
    : PositionComponent(spec.position, spec.sizeOverride.value_or(QSizeF(140, 140)),
                        Anchor::bottomCenter),
      turnsLeft(spec.turnsLeft),
      spec_(std::move(spec)) {}

DeployedEntityComponent::DeployedEntityComponent(ActionPtr ability, bool ownerIsLeft,
                                                 DeployedMovementType movement, int turns)
    : DeployedEntityComponent(DeployedEntitySpec{.action = std::move(ability),
                                                 .ownerIsP1 = ownerIsLeft,
                                                 .turnsLeft = turns,
                                                 .movementType = movement}) {}

// Dropped without a removal (a pending entity whose parent let it go): the list forgets it too.
DeployedEntityComponent::~DeployedEntityComponent() {
  // onRemove() and leaveScene() clear list_, so this acts only if neither has run. The list must
  // therefore outlive an entity that is still attached to it.
  if (list_) std::erase(*list_, this);
}

bool DeployedEntityComponent::isFloorLying(std::string_view id) {
  return ab::isFloorLyingEntity(id);
}
bool DeployedEntityComponent::isPaletteTintedFloor(std::string_view id) {
  return id == "sigil_mine" || id == "proximity_mine" || id == "owl_omen" || id == "vacuum_wave";
}
// Wider than isFloorLying(): the magnet also pulses instead of lunging, but it keeps its shadow
// and the normal centre.
bool DeployedEntityComponent::isTargetZone(std::string_view id) {
  return isFloorLying(id) || id == "magnet";
}
bool DeployedEntityComponent::isZone(const BattleAction& action) {
  // Self effects are looked at only when there are no target effects, so the two lists are never
  // combined.
  const auto& effects = action.targetEffects.empty() ? action.selfEffects : action.targetEffects;
  for (const auto& e : effects)
    if (e && e->is<ZoneEffect>()) return true;
  return false;
}

BattleGame* DeployedEntityComponent::scene() const {
  return dynamic_cast<BattleGame*>(findGame());
}

QCoro::Task<> DeployedEntityComponent::onLoad() {
  // Without an action there is no id to load by, so the entity stays without a visual.
  if (!spec_.action) co_return;
  const std::string id = spec_.action->id;
  BattleGame* game = scene();
  if (game && isZone(*spec_.action)) {
    // Sound is optional here: if the loop cannot start, the error is logged and loading goes on.
    try {
      sustainLoop = game->startAbilitySlotLoop(q(id), QStringLiteral("sustain"));
    } catch (const std::exception& e) {
      logEntity(QStringLiteral("DeployedEntity: no zone bed for %1 (%2)")
                    .arg(q(id), QString::fromUtf8(e.what())));
    }
  }
  // Added before the wait for the art, so loading time counts towards the lifetime. _removeSelf()
  // copes with a visual that does not exist yet.
  if (spec_.overrideMaxSeconds)
    add(std::make_unique<TimerComponent>(*spec_.overrideMaxSeconds, [this] { _removeSelf(); }));

  auto pending = loadEntityAnimation(id);
  // Never a co_await inside a conditional expression: GCC 12 destroys its temporaries twice,
  // which freed the strip cache's shared future early and crashed the process at exit.
  ab::EntityAnimation animation;
  // Art that is already loaded is taken without suspending, so the visual is built in the same
  // pass.
  if (pending.isCompleted())
    animation = pending.value();
  else
    animation = co_await pending;
  // The entity may have been removed during the wait, and nothing may be built on it then.
  if (isRemoved()) co_return;
  hasArt = animation != nullptr;
  // Art sets a square size from the source height of its first frame, the owner's width and the
  // pixel ratio. An explicit size override wins, and an animation without frames leaves the size
  // alone.
  if (hasArt && !hasSizeOverride() && !animation->frames().empty()) {
    const double frame = animation->frames().front().sprite.sourceSize().height();
    const double dpr = findGame() ? findGame()->devicePixelRatio() : 1.0;
    const double side = ab::entityArtSide(id, spec_.ownerWidth, frame, dpr);
    setSize({side, side});
  }
  buildVisual(animation);
}

void DeployedEntityComponent::buildVisual(const ab::EntityAnimation& animation) {
  const std::string& id = spec_.action->id;
  const double w = width();
  const double h = height();
  // Things lying on the floor cast no shadow, so shadow_ stays null for them and update() has
  // nothing to do. For the others the shadow sits slightly above the bottom edge, 10 units up for
  // a width of 256.
  if (!isFloorLying(id) && !spec_.isVineTrap) {
    auto shadow =
        std::make_unique<EllipseShadow>(QPointF(w / 2, h - w * 10 / 256), QSizeF(w, 0.15 * w));
    shadow->setPriority(-3);
    shadow_ = add(std::move(shadow));
  }

  std::unique_ptr<PositionComponent> visual;
  if (!animation) {
    // An empty component stands in for the trap's missing art, so the steps below still have a
    // visual_ to place and scale.
    if (spec_.isVineTrap)
      visual = std::make_unique<PositionComponent>(QPointF(), size(), Anchor::center);
    else
      visual = std::make_unique<IconComponent>(spec_.action, w);
  } else {
    logEntity(QStringLiteral("DeployedEntity: %1 visual %2 x %3").arg(q(id)).arg(w).arg(h));
    if (isPaletteTintedFloor(id)) {
      visual = std::make_unique<FloorSigilLightVisual>(
          *animation, QColor::fromRgba(ab::paletteFor(*spec_.action)->glow), size());
    } else {
      auto sprite =
          std::make_unique<SpriteAnimationComponent>(*animation, QPointF(), size(), Anchor::center);
      sprite->paint().nearest = true;
      visual = std::move(sprite);
    }
  }
  visual->setAnchor(Anchor::center);
  // The default is the middle of the box plus the offset. Floor art moves down to the line where a
  // shadow would lie. The vine trap is handled last and so wins: it centres on the bottom edge,
  // drops the vertical offset and flattens the whole entity to 0.55 of its height.
  QPointF centre = QPointF(w / 2, h / 2) + spec_.visualOffset;
  if (animation && isFloorLying(id)) centre.setY(h - w * 10 / 256 + spec_.visualOffset.y());
  if (spec_.isVineTrap) {
    centre.setY(h);
    setScale({1, 0.55});
  }
  visual->setPosition(centre);
  visual_ = add(std::move(visual));

  if (spec_.movementType == DeployedMovementType::flying && id != "type_a_drone") {
    // The thrusters are children of the visual, so they follow its hover, tilt and mirroring.
    visual_->add(std::make_unique<ThrusterComponent>(QPointF(0, 15), 1.0));
    visual_->add(std::make_unique<ThrusterComponent>(QPointF(-13, 10), 0.6));
    visual_->add(std::make_unique<ThrusterComponent>(QPointF(13, 10), 0.6));
  }
  const double m = mirror();
  visual_->setScale({m, 1});

  auto* painted = dynamic_cast<HasPaint*>(visual_);
  // The drone stays transparent while its forming effect plays, and the second callback reveals
  // it. Both callbacks hold Refs because the entity or its visual may be gone by the time they
  // run. Without a game there is no effect to wait for, so it shows at once.
  if (id == "type_a_drone" && animation && painted) {
    painted->paint().opacity = 0;
    if (BattleGame* game = scene()) {
      Component::Ref<PositionComponent> v = visual_;
      Component::Ref<DeployedEntityComponent> self = this;
      fx::spawnTechDroneForm(
          *game,
          [v] {
            auto* p = v.get();
            return p ? p->absoluteCenter() : QPointF();
          },
          !spec_.ownerIsP1,
          [self, v] {
            if (self && self->isMounted())
              if (auto* p = dynamic_cast<HasPaint*>(v.get())) p->paint().opacity = 1;
          },
          spec_.ownerWidth, visual_->width());
    } else {
      painted->paint().opacity = 1;
    }
  } else if (!isPaletteTintedFloor(id)) {
    // The pop grows from nothing to {m, 1}, not {1, 1}, or a mirrored entity would end up facing
    // the wrong way. The idle phase delays it.
    visual_->setScale({0, 0});
    visual_->add(ScaleEffect::to(
        {m, 1}, EffectTiming::curved(0.4, Curves::elasticOut).delay(spec_.idlePhase)));
  }
  if (id == "raccoon_sentry") _sentryIntro();
  startIdle();
}

void DeployedEntityComponent::startIdle() {
  const double phase = spec_.idlePhase;
  if (spec_.movementType == DeployedMovementType::flying) {
    // Only the visual is lifted. The shadow is a child of the entity, so it stays on the ground.
    visual_->setPosition(QPointF(visual_->position()) - QPointF(0, 190));
    // Bob and drift are relative moves, so both can act on the same position. Their different leg
    // times, 1.5 s and 2.5 s, and delays keep the path from looking like a single swing.
    visual_->add(MoveEffect::by(
        {0, -25},
        EffectTiming::curved(1.5, Curves::easeInOut).delay(2.1 * phase).alternating().endless()));
    visual_->add(MoveEffect::by(
        {40, 0},
        EffectTiming::curved(2.5, Curves::easeInOut).delay(phase).alternating().endless()));
    visual_->setAngle(0);
    visual_->add(std::make_unique<IdleTilt>(phase));
  } else if (!hasArt) {
    visual_->add(ScaleEffect::by(
        {1.05, 0.95},
        EffectTiming::curved(1.5, Curves::easeInOut).delay(phase).alternating().endless()));
  }
}

void DeployedEntityComponent::update(double) {
  if (!visual_ || !shadow_) return;
  // The absolute value is needed because a mirrored visual has a negative x scale: -0.4 gives a
  // shadow scale of 0.4. Changes up to 0.001 are skipped.
  const double a = std::abs(visual_->scale().x());
  if (std::abs(shadow_->scale().x() - a) > 0.001) shadow_->setScale({a, a});
}

void DeployedEntityComponent::playAttackAnimation() {
  // The count and the hook come before the visual check, so an attack registers even while the art
  // is loading.
  ++attacks;
  if (attackHook) attackHook();
  if (!visual_) return;
  const double m = mirror();
  // Both targets carry the mirror sign and the second is the resting scale, so the pop ends where
  // the entry ended.
  visual_->add(SequenceEffect::of(
      ScaleEffect::to({1.3 * m, 1.3}, EffectTiming::curved(0.1, Curves::easeOut)),
      ScaleEffect::to({m, 1}, EffectTiming::curved(0.2, Curves::elasticOut))));
}

void DeployedEntityComponent::playMeleeStrike(QPointF target) {
  if (!spec_.action || isTargetZone(spec_.action->id)) {
    playAttackAnimation();
    return;
  }
  // The return leg goes to the position read here, so the call expects the entity to be at rest.
  // The lunge stops 70 above the target and takes 0.7 s in all. The two scale steps are relative
  // and cancel out, which preserves the vine trap's flattened scale: 0.55 to 0.66 and back.
  const QPointF start = position();
  add(SequenceEffect::of(
      MoveEffect::to(target - QPointF(0, 70), EffectTiming::curved(0.25, Curves::easeInQuad)),
      ScaleEffect::by({1.2, 1.2}, EffectTiming::linear(0.05)),
      ScaleEffect::by({1 / 1.2, 1 / 1.2}, EffectTiming::linear(0.05)),
      MoveEffect::to(start, EffectTiming::curved(0.35, Curves::easeOutQuad))));
}

QPointF DeployedEntityComponent::muzzleWorldPoint() const {
  if (!visual_) return absoluteCenter();
  QPointF p = visual_->absoluteCenter();
  if (spec_.action && spec_.action->id == "raccoon_sentry") {
    // The sentry's offset is a share of its visual's size, flipped for the second player. With a
    // 100 by 100 visual centred at (200, 300), the point is (230.5, 314.5) for the first player
    // and (169.5, 314.5) for the second.
    const double s = spec_.ownerIsP1 ? 1 : -1;
    p += QPointF(s * 0.305 * visual_->width(), 0.145 * visual_->height());
  }
  return p;
}

void DeployedEntityComponent::_flashWhite() {
  if (!visual_) return;
  if (visual_->is<HasPaint>()) {
    visual_->add(
        std::make_unique<ColorEffect>(Qt::white, 0.9, EffectTiming::linear(0.08).alternating(3)));
    return;
  }
  // A visual without a paint cannot be tinted, so a white rectangle of its size flashes on top and
  // removes itself when the sequence ends.
  auto flash =
      std::make_unique<RectangleComponent>(QPointF(visual_->width() / 2, visual_->height() / 2),
                                           visual_->size(), Qt::white, Anchor::center);
  flash->setPriority(1000);
  flash->paint().opacity = 0;
  flash->add(SequenceEffect::of(OpacityEffect::to(0.85, EffectTiming::linear(0.08).alternating(3)),
                                std::make_unique<RemoveEffect>()));
  visual_->add(std::move(flash));
}

void DeployedEntityComponent::_sentryIntro() {
  BattleGame* game = scene();
  // The flash needs visual_, so buildVisual() calls this only after creating it. The burst and
  // squares play at the entity and again at its owner, if there is one.
  if (!game) return;
  _flashWhite();
  game->playAbilitySlotSfx(QStringLiteral("raccoon_sentry"), QStringLiteral("spawn"),
                           QStringLiteral("cast_deploy.mp3"), 0.6);
  spawnFloorBurst(*game, QStringLiteral("tech"), {.host = this});
  game->addNew<SpiralSquares>(this, priority() + 2, std::vector<QColor>{}, 46, 20, &techPieces());
  PositionComponent* owner = spec_.ownerIsP1 ? game->p1() : game->p2();
  if (!owner) return;
  spawnFloorBurst(*game, QStringLiteral("tech"), {.host = owner});
  game->addNew<SpiralSquares>(owner, owner->priority() + 2, std::vector<QColor>{}, 60, 20,
                              &techPieces());
}

void DeployedEntityComponent::_removeSelf() {
  // The lifetime timer and other callers may both get here, and only the first call plays the
  // exit. The entity stays in its list during the 0.3 s, so code walking that list can ask
  // removing().
  if (removing_) return;
  removing_ = true;
  BattleGame* game = scene();
  if (sustainLoop) {
    // The fade lasts as long as the shrink. It needs the game to run, so without one the loop
    // stops at once.
    if (game)
      fadeOutLoop(*game, sustainLoop, 0.3);
    else
      sustainLoop->stop();
  }
  const std::string id = spec_.action ? spec_.action->id : std::string();
  if (game) {
    if (id == "raccoon_sentry")
      game->playAbilitySlotSfx(q(id), QStringLiteral("break"), QStringLiteral("ability_break.mp3"),
                               0.5);
    else
      game->playAbilitySlotSfx(q(id), QStringLiteral("expire"), QStringLiteral("ability_break.mp3"),
                               0.35);
  }
  if (id == "raccoon_sentry") _flashWhite();
  // Before the visual exists there is nothing to shrink; the entity still leaves after 0.3 s.
  if (visual_) {
    visual_->add(ScaleEffect::to({0, 0}, EffectTiming::curved(0.3, Curves::easeIn)));
    visual_->add(std::make_unique<RemoveEffect>(0.3));
  }
  add(std::make_unique<TimerComponent>(0.3, [this] { removeFromParent(); }));
}

void DeployedEntityComponent::leaveScene() {
  // Clearing list_ after the erase turns the later erase in onRemove() and the destructor into
  // no-ops.
  if (list_) std::erase(*list_, this);
  list_ = nullptr;
  removeFromParent();
}

void DeployedEntityComponent::onRemove() {
  // Covers removals that never went through _removeSelf(), where the loop would still be playing.
  if (sustainLoop) sustainLoop->stop();
  if (list_) std::erase(*list_, this);
  list_ = nullptr;
}

}  // namespace grivvet::game
