/*
 * Plays a life drain as a swarm of orbs. spawnLifeDrain splits the amount into shares and adds one
 * LifeOrb per share; each orb runs on its own age through a delay, an arc, a circling phase and a
 * dive, then calls back once with its arrival point. The callbacks share one DrainState, whose
 * countdown completes the awaited Completion, with a timeout as the second way out. On the way the
 * orbs drop motes into a LifeTrailMotes holder, which outlives them until its last mote has faded.
 * Orbs, motes and arrival sparks draw from one random generator.
 */
#include "fx/impacts/life_drain.h"

#include <QPainter>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <numbers>

#include "core/curves.h"
#include "engine/effect.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/visual_random.h"
#include "fx/ability/ability_palette.h"
#include "fx/fighter_y_sort.h"
#include "fx/fire_spark_sprites.h"
#include "fx/fx_host.h"
#include "fx/impacts/fx_delay.h"
#include "fx/impacts/hit_reactions.h"
#include "fx/particle_flight.h"

namespace grivvet::game {

using fx::fxDelay;
using fx::FxScript;

namespace {

// One sequence serves everything here, so adding, removing or moving a draw changes the values of
// all later ones.
VisualRandom& drainRng() {
  static VisualRandom random;
  return random;
}

// A missing key and a null image both come back as nullopt, so callers have a single case to test
// before drawing.
std::optional<QImage> cached(const QString& key) {
  ImageCache& cache = ImageCache::shared();
  if (!cache.contains(key)) return std::nullopt;
  QImage image = cache.get(key);
  if (image.isNull()) return std::nullopt;
  return image;
}

// The motes the orbs drop, one component for all motes of one priority: each mote drifts along
// a spark path and fades out over 0.55 s. A drain keeps hundreds alive, and as components each
// paid its own transform, walk, sorted insert and removal. Drawn in the order they were
// dropped, at their own transforms, into the particle layer of their priority, as the mote
// components were.
class LifeTrailMotes : public Component, public TransientFx {
 public:
  explicit LifeTrailMotes(int priority) { setPriority(priority); }

  // The holder of `priority` under `parent`, made when there is none. Looked up in a table:
  // orbs drop a mote every 0.025 s, and a scan of the scene's children for each costs more
  // than the motes.
  static LifeTrailMotes& under(Component& parent, int priority) {
    // operator[] makes an empty slot on first use, which the assignment below fills. The key holds
    // a bare address, so a held component counts only while it is still a child of this parent and
    // not on its way out.
    Component::Ref<LifeTrailMotes>& held = holders()[{&parent, priority}];
    if (auto* motes = held.get(); motes && !motes->isRemoving() && motes->parent() == &parent)
      return *motes;
    auto* motes = parent.addNew<LifeTrailMotes>(priority);
    held = motes;
    return *motes;
  }

  void onRemove() override {
    if (auto* p = parent()) {
      // under() may already have put a new holder in this slot while this one was being removed;
      // erasing without the identity test would lose the new one. The key is rebuilt from
      // priority(), so a holder's priority must stay as constructed.
      const auto it = holders().find({p, priority()});
      if (it != holders().end() && it->second.get() == this) holders().erase(it);
    }
  }

  void drop(QImage image, double width, QPointF at) {
    motes_.push_back({std::move(image), width, at, fx::FireSpark(drainRng())});
  }

  // Runs before the orbs that drop into it (their priority is one above), so a mote dropped in
  // this step is first aged, and drawn, in the next, as a mounted component would be.
  void update(double dt) override {
    for (Mote& m : motes_) m.age += dt;
    // All live 0.55 s: the oldest go first.
    while (!motes_.empty() && motes_.front().age >= 0.55) motes_.pop_front();
    // An empty holder goes away by itself; the next drop gets a fresh one from under(), which
    // refuses one that is being removed.
    if (motes_.empty()) removeFromParent();
  }

  void render(QPainter& painter) override {
    const QTransform saved = painter.worldTransform();
    for (Mote& m : motes_) {
      if (!(m.age > 0)) continue;
      // Each mote starts again from the saved transform, so the translations do not add up from
      // one mote to the next.
      painter.setWorldTransform(QTransform::fromTranslate(m.at.x(), m.at.y()) * saved);
      // The flight offsets scale with the width stored at the drop: a width of 265 halves them.
      // Opacity falls in a straight line, so at age 0.11 it is 0.8.
      const QPointF o = m.flight.offsetAt(m.age);
      fx::drawParticlePiece(painter, m.image, this, QRectF(QPointF(), m.image.size()), 0,
                            o.x() * m.width / 530, o.y() * m.width / 530, m.width,
                            1 - std::clamp(m.age / 0.55, 0.0, 1.0));
    }
    painter.setWorldTransform(saved);
  }

 private:
  struct Mote {
    QImage image;
    double width;
    QPointF at;
    fx::FireSpark flight;
    double age = 0;
  };
  static std::map<std::pair<const Component*, int>, Component::Ref<LifeTrailMotes>>& holders() {
    static std::map<std::pair<const Component*, int>, Component::Ref<LifeTrailMotes>> table;
    return table;
  }
  std::deque<Mote> motes_;
};

}  // namespace

QString lifeOrbArtText(LifeOrbArt art) {
  return art == LifeOrbArt::life ? QStringLiteral("LifeOrbArt.life")
                                 : QStringLiteral("LifeOrbArt.aether");
}

// The shares add up to the amount, with a negative amount taken as 0. An amount of 10 gives 8 orbs
// with 2, 2, 1, 1, 1, 1, 1, 1; an amount of 2 still gives 4 orbs, with 1, 1, 0, 0.
std::vector<int> lifeDrainShares(int amount) {
  amount = std::max(amount, 0);
  const int count = std::clamp(amount, 4, 8);
  const int share = amount / count;
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(share + (i < amount - count * share ? 1 : 0));
  return out;
}

LifeOrb::LifeOrb(LifeOrbArt art, QPointF goalOffset, std::function<void(QPointF)> onArrive,
                 PositionComponent* target, QPointF start, double delay, double hold)
    : PositionComponent(start, QSizeF(10, 10), Anchor::center),
      art_(art),
      goalOffset_(goalOffset),
      onArrive_(std::move(onArrive)),
      target_(target),
      start_(start),
      delay_(delay),
      hold_(hold) {
  auto& r = drainRng();
  spin_ = 2.2 + 0.8 * r.nextDouble();
  radius_ = 46 + 18 * r.nextDouble();
  frameOffset_ = 8 * r.nextDouble();
  ang0_ = 2 * std::numbers::pi * r.nextDouble();
  setPriority(kPriority);
  // Scale 0 hides the orb during its delay: render returns on it, and update sets 1 once the delay
  // is over.
  setScale(0);
}

// A picture that is not in the cache leaves its optional empty, and the orb flies on without that
// part. For aether both sides name the same files, which render has to allow for.
void LifeOrb::onMount() {
  const bool life = art_ == LifeOrbArt::life;
  fromPulse_ = cached(life ? QStringLiteral("fx/life_orb_leech_pulse.png")
                           : QStringLiteral("fx/life_orb_aether_pulse.png"));
  toPulse_ = cached(life ? QStringLiteral("fx/life_orb_nature_pulse.png")
                         : QStringLiteral("fx/life_orb_aether_pulse.png"));
  fromMote_ = cached(life ? QStringLiteral("fx/life_mote_leech.png")
                          : QStringLiteral("fx/life_mote_aether.png"));
  toMote_ = cached(life ? QStringLiteral("fx/life_mote_nature.png")
                        : QStringLiteral("fx/life_mote_aether.png"));
  // The rule holds only a weak reference: the pass drops it with the orb.
  Component::Ref<LifeOrb> self(this);
  fx::registerYSort(findGame(), this, [self] {
    if (auto* orb = self.get()) orb->applyYRule();
  });
}

// Worked out anew on each call, so the orb follows a moving target. The y offset is a fraction of
// the target's height: 0.5 on a height of 200 aims 100 above its position. With the target gone
// the orb aims at where it is, so the dive still ends and the arrival still runs.
QPointF LifeOrb::goal() const {
  auto* t = target_.get();
  if (!t) return position().value();
  return t->position().value() + QPointF(goalOffset_.x(), -t->height() * goalOffset_.y());
}

double LifeOrb::turn() const {
  // With a delay of 0.09 and a hold of 0.25, age 0.49 gives 0.4 / 0.8 = 0.5. It stays at 1 through
  // the dive.
  return std::clamp((age_ - delay_) / (hold_ + 0.55), 0.0, 1.0);
}

double LifeOrb::blend() const {
  return std::clamp((turn() - 0.4) / 0.2, 0.0, 1.0);
}

int LifeOrb::frame() const {
  return int(std::floor(age_ * 12 + frameOffset_)) % 8;
}

void LifeOrb::emitMote() {
  // The random draw mixes the two colours mote by mote: at a blend of 0.25 about one mote in four
  // takes the drainer's picture.
  const std::optional<QImage>& image = drainRng().nextDouble() >= blend() ? fromMote_ : toMote_;
  if (!image || !parent()) return;
  auto* t = target_.get();
  // The holder is chosen by the orb's present priority, so motes dropped after applyYRule has
  // moved the orb go to a different layer than the earlier ones.
  LifeTrailMotes::under(*parent(), priority() - 1)
      .drop(*image, t ? t->width() : 0, position().value());
}

void LifeOrb::update(double dt) {
  if (arrived_) return;
  age_ += dt;
  if (age_ > delay_ && isMounted()) {
    trailTimer_ += dt;
    // Catches up on long steps: a timer of 0.06 drops two motes and carries 0.01 over. They share
    // one position, since the orb moves only further down.
    while (trailTimer_ > 0.025) {
      trailTimer_ -= 0.025;
      emitMote();
    }
  }
  const double b = age_ - delay_;
  if (b <= 0) return;
  setScale(1);
  const QPointF g = goal();
  if (b < 0.55) {
    const double t = Curves::easeOut(b / 0.55);
    // The arc ends at the point of the ellipse where the circling begins, and the 40 unit lift is
    // back to 0 there, so the phases join without a jump.
    const QPointF entry = g + QPointF(radius_ * std::cos(ang0_), 0.4 * radius_ * std::sin(ang0_));
    QPointF p = start_ + (entry - start_) * t;
    p.ry() -= 40 * std::sin(std::numbers::pi * t);
    setPosition(p);
  } else if (b < 0.55 + hold_) {
    const double c = b - 0.55;
    setPosition(g + QPointF(radius_ * std::cos(ang0_ + spin_ * c),
                            0.4 * radius_ * std::sin(ang0_ + spin_ * c)));
  } else {
    // The start of the dive is fixed once while the goal may still move; at d = 1 the orb is on
    // the goal wherever that has gone.
    if (!diveStart_) diveStart_ = position().value();
    const double d = std::clamp((b - 0.55 - hold_) / 0.3, 0.0, 1.0);
    setPosition(*diveStart_ + (g - *diveStart_) * d);
    if (d >= 1) {
      arrived_ = true;
      const QPointF at = position().value();
      // Point and callback are taken into locals before the removal, so the call needs nothing
      // from the orb. arrived_ makes any later update return at once, which keeps the arrival to
      // one call.
      auto arrive = std::move(onArrive_);
      removeFromParent();
      if (arrive) arrive(at);
    }
  }
}

void LifeOrb::applyYRule() {
  Game* game = findGame();
  if (!game) return;
  auto* t = target_.get();
  const double w = t ? t->width() : 0;
  // The test box grows with the target: 20 at a width of 256, 10 at 128, and 20 when there is no
  // target.
  const double side = w > 0 ? 20 * w / 256 : 20;
  const QPointF at = position().value();
  const QRectF box(at.x() - side / 2, at.y() - side / 2, side, side);
  std::optional<int> best;
  // The scene knows its two fighters; scanning every child per orb per frame would cost more
  // than all the drawing.
  std::vector<PositionComponent*> fighters;
  if (auto* host = fx::fxHostOf(game))
    for (auto* f : {host->p1(), host->p2()})
      if (f && !f->isRemoving()) fighters.push_back(f);
  if (fighters.empty()) fighters = fx::stageFighters(game);
  for (auto* f : fighters) {
    if (!f->isMounted()) continue;
    if (!fx::rectsOverlap(box, fx::fighterBodyColumn(f))) continue;
    if (!(box.top() < stoneSkinChinY(f))) continue;
    const int p = f->priority() - 1;
    // When several fighters match, the lowest priority wins, which puts the orb behind all of
    // them.
    if (!best || p < *best) best = p;
  }
  const int want = best.value_or(kPriority);
  if (want != priority()) setPriority(want);
}

void LifeOrb::drawFrame(QPainter& painter, const std::optional<QImage>& sheet, double alpha) {
  if (!sheet || !(alpha > 0)) return;
  // The sheet is one row of 8 equal frames: at a width of 400 each is 50 wide and frame 3 starts
  // at 150.
  const int fw = sheet->width() / 8;
  if (fw <= 0) return;
  auto* t = target_.get();
  fx::drawParticlePiece(painter, *sheet, this, QRectF(frame() * fw, 0, fw, sheet->height()), 0, 5,
                        5, t ? t->width() : 0, alpha);
}

void LifeOrb::render(QPainter& painter) {
  if (scale().x() == 0) return;
  drawFrame(painter, fromPulse_, 1);
  // The victim's pulse stays at full opacity and the drainer's fades in over it. Equal cache keys
  // mean the same picture, which would only be laid over itself.
  if (toPulse_ && fromPulse_ && toPulse_->cacheKey() != fromPulse_->cacheKey())
    drawFrame(painter, toPulse_, blend());
  else if (toPulse_ && !fromPulse_)
    drawFrame(painter, toPulse_, blend());
}

namespace {

// Fades its parent spark out and removes it.
class SparkFade : public Component {
 public:
  explicit SparkFade(double seconds) : seconds_(seconds) {}
  void update(double dt) override {
    age_ += dt;
    auto* spark = dynamic_cast<fx::FireSparkComponent*>(parent());
    if (!spark) return;
    spark->opacity = std::clamp(1 - age_ / seconds_, 0.0, 1.0);
    if (age_ >= seconds_) spark->removeFromParent();
  }

 private:
  double seconds_;
  double age_ = 0;
};

// Held jointly by the arrival callbacks. `done` has its own shared pointer so that the timeout can
// keep it without the countdown.
struct DrainState {
  int left = 0;
  std::shared_ptr<Completion> done = std::make_shared<Completion>();
};

// `done` is taken by value so that the coroutine owns a share of it across the wait. After a drain
// that ended early this is a second complete() on the same object, which Completion has to accept.
FxScript drainTimeout(const Component* scene, std::shared_ptr<Completion> done) {
  co_await fxDelay(scene, 2.5);
  done->complete();
}

}  // namespace

Completion::Awaiter spawnLifeDrain(Component& scene, PositionComponent* from,
                                   std::function<void(int, QPointF)> onArrive,
                                   PositionComponent* to, int amount,
                                   const LifeDrainOptions& options) {
  auto state = std::make_shared<DrainState>();
  const auto shares = lifeDrainShares(amount);
  state->left = int(shares.size());
  const QColor sparkColour =
      options.toColor.value_or(QColor::fromRgba(fx::abilityPalette("nature")->glow));
  auto& r = drainRng();
  const QPointF origin = from ? from->position().value() : QPointF();
  Component::Ref<PositionComponent> drainer(to);
  for (std::size_t i = 0; i < shares.size(); ++i) {
    const QPointF start = origin + QPointF(30 * r.nextDouble() - 15, -(40 + 40 * r.nextDouble()));
    const QPointF goalOffset(56 * r.nextDouble() - 28, 0.35 + 0.4 * r.nextDouble());
    Component* host = &scene;
    const int share = shares[i];
    // Runs for orbs with a share of 0 too, as each must count down. The share is handed over
    // before the countdown, so whoever awaits the drain resumes after the last onArrive. The
    // drainer may be gone by then, hence the fallback width.
    auto arrive = [host, state, share, onArrive, sparkColour, drainer](QPointF p) {
      if (share > 0 && onArrive) onArrive(share, p);
      auto& rr = drainRng();
      const double width = drainer.get() ? drainer->width() : 140;
      for (int k = 0; k < 4; ++k) {
        auto* spark = host->addNew<fx::FireSparkComponent>(
            sparkColour, p, LifeOrb::kPriority, rr, 2 * (1.6 + 1.6 * rr.nextDouble()), width);
        spark->add(MoveEffect::by({50 * rr.nextDouble() - 25, -(20 + 30 * rr.nextDouble())},
                                  EffectTiming::curved(0.3, Curves::easeOut)));
        spark->add(std::make_unique<SparkFade>(0.3));
      }
      if (--state->left == 0) state->done->complete();
    };
    scene.addNew<LifeOrb>(options.orb, goalOffset, arrive, to, start, 0.09 * double(i),
                          0.15 + 0.2 * r.nextDouble());
  }
  // Eight orbs need at most 0.63 + 0.55 + 0.35 + 0.3 = 1.83 s, so the timeout decides only when
  // some orb does not arrive, for instance because it was removed.
  drainTimeout(&scene, state->done);
  return state->done->wait();
}

}  // namespace grivvet::game
