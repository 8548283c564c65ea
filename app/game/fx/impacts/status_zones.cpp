/*
 * Runs timed effects around a fighter and takes back what they started. StatusZone::update
 * advances the clock, ends the zone when its time is up or the fighter is gone, and otherwise
 * hands the frame to the subclass's tick. Subclasses set up in onMount and undo it in release,
 * which runs once whichever way the zone ends. What they spawn mostly goes to the zone's parent,
 * not to the zone, so it is held through refs and removed explicitly. The random draws come from
 * one generator shared by the zones.
 */
#include "fx/impacts/status_zones.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "core/curves.h"
#include "engine/effect.h"
#include "engine/paint_effects.h"
#include "engine/sprite_component.h"
#include "engine/visual_random.h"
#include "fx/character/theme_pieces.h"
#include "fx/earth/floor_burst_fx.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/gas/gas_cloud.h"
#include "fx/impacts/impact_burst.h"
#include "fx/poison/poison_bubble_swarm.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::game {

namespace {

// The components of `refs` not yet gone, in order.
template <class T>
std::vector<T*> stillThere(const std::vector<Component::Ref<T>>& refs) {
  std::vector<T*> out;
  for (const auto& ref : refs)
    if (T* c = ref.get()) out.push_back(c);
  return out;
}

VisualRandom& zoneRng() {
  static VisualRandom random;
  return random;
}

// A square that drifts by `by` over 0.7 s while fading out, then removes itself.
void driftingSquare(Component& scene, QPointF at, double side, QColor colour, int priority,
                    QPointF by, Curve curve) {
  auto* sq = scene.addNew<RectangleComponent>(at, QSizeF(side, side), colour, Anchor::center);
  sq->setPriority(priority);
  sq->add(MoveEffect::by(by, EffectTiming::curved(0.7, curve)));
  auto fade = OpacityEffect::fadeOut(EffectTiming::linear(0.7));
  // The callback holds a ref and not the raw pointer, so it does nothing if the square has already
  // gone when the fade ends.
  Component::Ref<Component> ref(sq);
  fade->onComplete = [ref] {
    if (auto* c = ref.get()) c->removeFromParent();
  };
  sq->add(std::move(fade));
}

Component* bodyOf(PositionComponent* fighter) {
  if (auto* f = dynamic_cast<FighterComponent*>(fighter)) return f->bodySprite();
  return nullptr;
}

void flashBody(PositionComponent* fighter, QColor colour, double peak) {
  if (auto* body = bodyOf(fighter))
    body->add(
        std::make_unique<ColorEffect>(colour, peak, EffectTiming::linear(0.12).alternating()));
}

bool fallenBeforeRebirth(PositionComponent* fighter) {
  auto* f = dynamic_cast<FighterComponent*>(fighter);
  return f && f->rebirthPending;
}

// A tick's damage row, only where no battle log shows the real number.
void showTickRow(Component* zone, PositionComponent* fighter, int amount, const QString& element) {
  if (playsBattleLog(zone)) return;
  if (auto* f = dynamic_cast<FighterComponent*>(fighter))
    if (auto* host = fx::fxHostOf(zone))
      host->showCharacterText(f, BattleTextLanguage::dot(amount, element));
}

void playTick(Component* zone, const QString& abilityId, const QString& fallback, double volume) {
  if (auto* host = fx::fxHostOf(zone))
    host->playAbilitySlotSfx(abilityId, QStringLiteral("tick"), fallback, volume);
}

}  // namespace

// Also false when the component has no host, not only when the host has no result.
bool playsBattleLog(const Component* component) {
  const fx::FxHost* host = fx::fxHostOf(component);
  return host && host->result().has_value();
}

StatusZone::StatusZone(PositionComponent* fighter, int priority, double seconds)
    : PositionComponent(QPointF(), QSizeF(0, 0), Anchor::center),
      seconds_(seconds),
      fighter_(fighter) {
  setPriority(priority);
}

// Time is counted before the end test, so the frame that reaches seconds_ ends the zone without a
// tick.
void StatusZone::update(double dt) {
  elapsed_ += dt;
  auto* f = fighter_.get();
  if (elapsed_ >= seconds_ || !f || !f->isMounted()) {
    // end_ is set before release because PoisonCloud::release reads it. released_ is set before
    // the call so that the later onRemove does not release a second time.
    end_ = End::own;
    if (!released_) {
      released_ = true;
      release();
    }
    removeFromParent();
    return;
  }
  tick(dt);
}

// When update has not ended the zone, end_ still holds End::early here. Releasing now and not in
// the base destructor matters, since a call from there could no longer reach the subclass's
// release.
void StatusZone::onRemove() {
  if (!released_) {
    released_ = true;
    release();
  }
  PositionComponent::onRemove();
}

BuffEmberEmitter::BuffEmberEmitter(PositionComponent* fighter, std::vector<QColor> colours,
                                   int priority, double seconds, const ThemePieces* pieces)
    : StatusZone(fighter, priority, seconds), colours_(std::move(colours)), pieces_(pieces) {}

// The origin is read once, so embers keep rising from where the fighter stood at mounting even if
// it moves.
void BuffEmberEmitter::onMount() {
  if (auto* f = fighter()) origin_ = f->position().value();
}

void BuffEmberEmitter::tick(double dt) {
  auto* f = fighter();
  if (!f || !parent()) return;
  timer_ += dt;
  if (pieces_) {
    // The loop keeps the remainder and catches up after a long frame: a dt of 0.5 on an empty
    // timer gives one burst and leaves 0.2.
    while (timer_ > 0.3) {
      timer_ -= 0.3;
      ThemeBurst values;
      values.dir = 1;
      values.speed = 1;
      values.hostPriority = f->priority();
      values.spreadX = 40 / std::max(f->width(), 1.0);
      values.spreadY = 0.05;
      pieces_->burst(*parent(), origin_ - QPointF(0, 0.2 * f->width()), 1, f->width(), values);
    }
    return;
  }
  // The list's size is the bound for nextInt below and the result is an index, so an empty list
  // must stop here.
  if (colours_.empty()) return;
  auto& r = zoneRng();
  while (timer_ > 0.12) {
    timer_ -= 0.12;
    const QPointF at = origin_ + QPointF((2 * r.nextDouble() - 1) * 40, -15 * r.nextDouble());
    QColor c = colours_[std::size_t(r.nextInt(int(colours_.size())))];
    c.setAlphaF(0.8f);
    const int priority = r.nextBool() ? f->priority() + 1 : f->priority() - 6;
    driftingSquare(*parent(), at, 2.5 + 3 * r.nextDouble(), c, priority,
                   {14 * r.nextDouble() - 7, -(45 + 55 * r.nextDouble())}, Curves::easeOut);
  }
}

// An empty palette becomes the fire one here, because the other methods dereference palette_
// without testing it.
IgniteZone::IgniteZone(QString abilityId, int priority, int tickDamage, PositionComponent* fighter,
                       double seconds, fx::PaletteRef palette)
    : StatusZone(fighter, priority, seconds),
      abilityId_(std::move(abilityId)),
      tickDamage_(tickDamage),
      palette_(palette ? std::move(palette) : fx::abilityPalette("fire")) {}

// Only a FighterComponent has floor flames to claim. claimed_ records that it happened, so release
// gives back only what this zone took.
void IgniteZone::onMount() {
  if (auto* f = dynamic_cast<FighterComponent*>(fighter())) {
    const fx::AbilityPalette engine{palette_->name,  palette_->core,  palette_->glow,
                                    palette_->spark, palette_->smoke, palette_->floor};
    f->claimBurnFlames(&engine, abilityId_, f->width() * 1.15);
    claimed_ = true;
  }
}

// The amount goes only to the damage row; it is not taken from any health here. With no damage the
// timer does not run, so there is neither sound nor flash.
void IgniteZone::tick(double dt) {
  if (tickDamage_ <= 0) return;
  timer_ += dt;
  if (timer_ < 3) return;
  // Subtracting keeps the overshoot: a tick at 3.05 leaves 0.05. The interval is spent before the
  // rebirth test, so a tick due while the fighter is down is lost, not postponed.
  timer_ -= 3;
  auto* f = fighter();
  if (!f || fallenBeforeRebirth(f)) return;
  try {
    ++ticks_;
    showTickRow(this, f, tickDamage_, QString::fromStdString(palette_->name));
    playTick(this, abilityId_, QStringLiteral("hit_light.mp3"), 0.25);
    flashBody(f, QColor::fromRgba(palette_->glow), 0.6);
  } catch (...) {
    // A failed tick skips its rest; the next one is still due.
  }
}

// Exceptions stop here because StatusZone::update still has to remove the zone after release
// returns.
void IgniteZone::release() {
  if (!claimed_) return;
  claimed_ = false;
  try {
    if (auto* f = dynamic_cast<FighterComponent*>(fighter())) f->releaseBurnFlames();
  } catch (...) {
  }
}

PoisonCloud::PoisonCloud(int priority, PositionComponent* fighter)
    : StatusZone(fighter, priority, 6) {}

// Tints the body, then starts the floor burst, timeline and gas, keeping a ref to each in owned_
// for release. The burst and timeline are given the zone's own 6 s, so these values must change
// together with the constructor's. Without a fighter or parent nothing is set up.
void PoisonCloud::onMount() {
  auto* f = fighter();
  if (!f || !parent()) return;
  const auto& poison = *fx::abilityPalette("poison");
  QPointF origin(f->x(), f->position().value().y());
  if (auto* ff = fx::asFxFighter(f)) origin.setY(ff->floorY());
  setPosition(origin);
  if (auto* body = bodyOf(f)) {
    auto tint = std::make_unique<ColorEffect>(QColor::fromRgba(poison.glow), 0.35,
                                              EffectTiming::linear(0.3), true);
    // Kept after it finishes, so that the cloud's end can give the body its colours back.
    tint->removeOnFinish = false;
    tint_ = body->add(std::move(tint));
  }
  FloorBurstOptions floor;
  floor.host = f;
  floor.seconds = 6;
  if (auto* burst = spawnFloorBurst(*parent(), QStringLiteral("poison"), floor))
    owned_.emplace_back(burst);
  fx::SpawnFxOptions cloud;
  cloud.host = f;
  cloud.seconds = 6;
  cloud.width = f->width();
  cloud.palette = poison;
  if (auto* player = fx::spawnFxTimeline(parent(), "poison_cloud_timeline", cloud))
    owned_.emplace_back(player);
  GasFrontClip clip;
  clip.fighter = f;
  if (auto* fighter = dynamic_cast<FighterComponent*>(f)) clip.speciesName = fighter->speciesName();
  if (auto* ff = fx::asFxFighter(f)) clip.flipped = ff->isVlipped();
  // The gas wraps the body from its middle down; the face stays clear.
  clip.bandStart = 0.58;
  clip.bandHeight = 0.14;
  // y grows downwards, so a fighter 100 high gets its gas 72 above the origin.
  for (auto* gas :
       spawnGasCloud(*parent(), origin - QPointF(0, 0.72 * f->height()), poison, gasPuffPieceSet(),
                     f->priority(), 1.12 * f->width(), std::move(clip)))
    owned_.emplace_back(gas);
}

ColorEffect* PoisonCloud::tint() const {
  return tint_.get();
}

// The base class tests the end before ticking, so the frame that reaches 6 s closes the cloud and
// only the tick at 3 s lands.
void PoisonCloud::tick(double dt) {
  timer_ += dt;
  if (timer_ < 3) return;
  timer_ -= 3;
  auto* f = fighter();
  if (!f || fallenBeforeRebirth(f)) return;
  try {
    ++ticks_;
    showTickRow(this, f, 5, QStringLiteral("poison"));
    playTick(this, QStringLiteral("frog_toxic"), QStringLiteral("hit_light.mp3"), 0.2);
    flashBody(f, QColor::fromRgba(fx::abilityPalette("poison")->core), 0.8);
  } catch (...) {
  }
}

std::vector<Component*> PoisonCloud::spawned() const {
  return stillThere(owned_);
}

void PoisonCloud::release() {
  // Removed early by someone else, what it spawned plays on to its own 6 s; only the tint goes.
  if (end() == End::own)
    for (auto& ref : owned_)
      if (auto* c = ref.get()) c->removeFromParent();
  // The refs are dropped in both cases, so spawned() is empty after release even when the pieces
  // play on.
  owned_.clear();
  auto* tint = tint_.get();
  tint_ = {};
  if (tint && tint->isMounted()) {
    // The finished effect is still attached to the body, so reset has to give the colours back
    // before the removal.
    tint->reset();
    tint->removeFromParent();
  }
}

DebuffAura::DebuffAura(PositionComponent* fighter, int priority, double seconds, QString abilityId,
                       fx::PaletteRef palette)
    : StatusZone(fighter, priority, seconds),
      abilityId_(std::move(abilityId)),
      palette_(palette ? std::move(palette) : fx::abilityPalette("aether")) {}

// The palette's name picks the floor burst, which is given the zone's own duration. origin_ is
// fixed here, so motes fall around where the fighter stood at mounting.
void DebuffAura::onMount() {
  auto* f = fighter();
  if (!f || !parent()) return;
  origin_ = f->position().value();
  if (auto* ff = fx::asFxFighter(f)) origin_.setY(ff->floorY());
  FloorBurstOptions floor;
  floor.host = f;
  floor.seconds = seconds_;
  floor.abilityId = abilityId_;
  if (auto* burst = spawnFloorBurst(*parent(), QString::fromStdString(palette_->name), floor))
    floor_ = burst;
}

void DebuffAura::tick(double dt) {
  auto* f = fighter();
  if (!f || !parent()) return;
  timer_ += dt;
  auto& r = zoneRng();
  // The flag is separate from pieces_ because null is also an answer; without it a missing kit
  // would be looked up again every frame.
  if (!piecesLooked_) {
    piecesLooked_ = true;
    pieces_ = themePiecesFor({abilityId_.isEmpty() ? std::nullopt : std::optional(abilityId_),
                              QString::fromStdString(palette_->name), palette_});
  }
  while (timer_ > 0.16) {
    timer_ -= 0.16;
    // The name poison wins over a kit; plain squares are used only when neither applies.
    if (palette_->name == "poison") {
      static const fx::BubbleSwarmShape kOneBubble{1,   0,    0, -0.25, -0.15, 0.6, 0.8, 0.03,
                                                   1.2, 0.03, 5, 9,     0.25,  0,   0};
      const QPointF at = origin_ + QPointF(70 * r.nextDouble() - 35, -(60 + 60 * r.nextDouble()));
      fx::spawnPoisonBubbleSwarm(*parent(), at, f->priority() + 1, kOneBubble, f->width());
      continue;
    }
    if (pieces_) {
      // Half of the 0.16 s steps throw nothing, so a kit's pieces come about every 0.32 s on
      // average.
      if (r.nextBool()) continue;
      ThemeBurst values;
      values.dir = 1;
      values.speed = 1;
      values.hostPriority = f->priority();
      values.spreadX = 0.14;
      values.spreadY = 0;
      pieces_->burst(*parent(), origin_ - QPointF(0, 60 + 60 * r.nextDouble()), 1, f->width(),
                     values);
      continue;
    }
    const QPointF at = origin_ + QPointF(70 * r.nextDouble() - 35, -(60 + 60 * r.nextDouble()));
    QColor c = QColor::fromRgba(r.nextInt(4) < 3 ? palette_->glow : palette_->smoke);
    c.setAlphaF(0.7f);
    driftingSquare(*parent(), at, 2.5 + 2.5 * r.nextDouble(), c, f->priority() + 1,
                   {14 * r.nextDouble() - 7, 45}, Curves::easeIn);
  }
}

// Removes the floor burst however the zone ended, unlike PoisonCloud. Squares already thrown
// belong to the parent and finish their own 0.7 s.
void DebuffAura::release() {
  if (auto* c = floor_.get()) c->removeFromParent();
  floor_ = {};
}

namespace {

// Moves itself, so the tick of SpiralSquares can stay empty. It removes itself when the fighter
// goes, and circles the point where the fighter stood at mounting.
class SquareOrbit : public RectangleComponent, public TransientFx {
 public:
  SquareOrbit(QColor colour, int priority, PositionComponent* fighter, double height, double phase,
              const ThemePieces* pieces)
      : RectangleComponent(QPointF(), QSizeF(5, 5), colour, Anchor::center),
        fighter_(fighter),
        phase_(phase),
        base_(priority),
        height_(height),
        pieces_(pieces) {
    paint().opacity = 0.9;
    setPriority(priority);
    // With a kit the square shows one of its pieces instead of itself.
    if (pieces_ && fighter)
      if (auto piece = pieces_->sprite(QPointF(2.5, 2.5), fighter->width())) add(std::move(piece));
  }
  void onMount() override {
    if (auto* f = fighter_.get()) origin_ = f->position().value();
    place();
  }
  void render(QPainter& painter) override {
    if (!pieces_) RectangleComponent::render(painter);
  }
  void update(double dt) override {
    auto* f = fighter_.get();
    if (!f || !f->isMounted()) {
      removeFromParent();
      return;
    }
    t_ += dt;
    place();
  }

 private:
  // One turn takes 2π / 2.2, about 2.9 s, on an ellipse with half axes 46 and 9 whose centre bobs
  // by 18. At time 0 with phase 0 and height 60 the square is at (46, -60) from the origin.
  void place() {
    const double a = 2.2 * t_ + phase_;
    setPosition(origin_ + QPointF(46 * std::cos(a),
                                  -(height_ + 18 * std::sin(1.7 * t_ + phase_)) + 9 * std::sin(a)));
    setAngle(std::remainder(3 * t_, 2 * std::numbers::pi));
    // sin(a) >= 0 is the lower, near half of the turn and keeps the base priority; the upper half
    // drops by 8 to pass behind the fighter.
    const int want = std::sin(a) >= 0 ? base_ : base_ - 8;
    if (want != priority()) setPriority(want);
  }
  Component::Ref<PositionComponent> fighter_;
  double phase_;
  int base_;
  double height_;
  const ThemePieces* pieces_;
  double t_ = 0;
  QPointF origin_;
};

}  // namespace

// The zone itself takes priority 0; the given priority goes to the squares. An empty colour list
// is filled from the tech palette.
SpiralSquares::SpiralSquares(PositionComponent* fighter, int priority, std::vector<QColor> colors,
                             double height, double maxSeconds, const ThemePieces* pieces)
    : StatusZone(fighter, 0, maxSeconds),
      squarePriority_(priority),
      colors_(std::move(colors)),
      height_(height),
      pieces_(pieces) {
  if (colors_.empty())
    for (auto c : fx::abilityPalette("tech")->tactical()) colors_.push_back(QColor::fromRgba(c));
}

void SpiralSquares::onMount() {
  if (!parent() || colors_.empty()) return;
  // Phases a quarter turn apart spread the four evenly. Colours wrap round, so with three of them
  // the fourth square reuses the first.
  for (int i = 0; i < 4; ++i)
    squares_.emplace_back(parent()->addNew<SquareOrbit>(colors_[std::size_t(i) % colors_.size()],
                                                        squarePriority_, fighter(), height_,
                                                        i * std::numbers::pi / 2, pieces_));
}

std::vector<PositionComponent*> SpiralSquares::squares() const {
  return stillThere(squares_);
}

void SpiralSquares::release() {
  for (auto& s : squares_)
    if (auto* c = s.get()) c->removeFromParent();
  squares_.clear();
}

namespace {

// A copy of a fighter's body that shows the body's pose.
class Echo : public SpriteAnimationGroupComponent<FighterState>, public TransientFx {
 public:
  Echo(std::map<FighterState, SpriteAnimation> poses, FighterState pose)
      : SpriteAnimationGroupComponent<FighterState>(std::move(poses), pose) {}
};

}  // namespace

EvasionEchoes::EvasionEchoes(PositionComponent* fighter, int priority, double seconds)
    : StatusZone(fighter, priority, seconds) {}

// The shift of π flips the sine, so the two offsets mirror each other: -26 and 26 when the echoes
// are closest, -58 and 58 when they are farthest.
double EvasionEchoes::echoOffsetX(int index, double elapsed) {
  return (index == 0 ? -42 : 42) + 16 * std::sin(elapsed * 2.6 + index * std::numbers::pi);
}

void EvasionEchoes::onMount() {
  // Set before the checks, so a second mount adds no further pair. A failed check leaves echoes_
  // empty, and the first tick then removes the zone.
  if (made_) return;
  made_ = true;
  auto* f = dynamic_cast<FighterComponent*>(fighter());
  auto* body = f ? f->bodySprite() : nullptr;
  if (!body || f->poseAnimations().empty()) return;
  const FighterState pose = body->current().value_or(FighterState::idle);
  for (int i = 0; i < 2; ++i) {
    auto echo = std::make_unique<Echo>(f->poseAnimations(), pose);
    echo->setSize(body->size());
    echo->setAnchor(Anchor::bottomCenter);
    echo->setPosition(f->position().value() + QPointF(echoOffsetX(i, 0), 0));
    echo->setPriority(f->priority() - 3);
    echo->paint().opacity = 0.35;
    echo->paint().nearest = true;
    if (f->isVlipped()) echo->setScale(QPointF(-1, 1));
    if (parent()) echoes_.emplace_back(parent()->add(std::move(echo)));
  }
}

std::vector<PositionComponent*> EvasionEchoes::echoes() const {
  return stillThere(echoes_);
}

// Reads the fighter's position every frame, so the echoes follow it, unlike the zones that fix an
// origin at mounting. While the body is missing they hold their last place and pose.
void EvasionEchoes::tick(double) {
  if (echoes().empty()) {
    removeFromParent();
    return;
  }
  auto* f = dynamic_cast<FighterComponent*>(fighter());
  auto* body = f ? f->bodySprite() : nullptr;
  if (!body) return;
  const auto pose = body->current();
  for (int i = 0; i < int(echoes_.size()); ++i) {
    auto* echo = dynamic_cast<Echo*>(echoes_[std::size_t(i)].get());
    if (!echo) break;
    if (pose) echo->setCurrent(*pose);
    echo->setPosition(f->position().value() + QPointF(echoOffsetX(i, elapsed()), 0));
  }
}

// Echo has no end test of its own, so the zone removes both on either kind of ending.
void EvasionEchoes::release() {
  for (auto& e : echoes_)
    if (auto* c = e.get()) c->removeFromParent();
  echoes_.clear();
}

}  // namespace grivvet::game
