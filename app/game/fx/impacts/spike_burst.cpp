/*
 * Shows spikes on the scene, either as drawn components that age, fly and remove themselves or as
 * timelines played on a body. The awaitable spawners share one pattern: they create a Completion,
 * start a script that completes it after a delay, and return its awaiter. When there is nothing to
 * show, the cast spawners complete it at once so that a waiting caller goes on. The volley also
 * splits an amount into shares and reports each through a callback, normally when its spike lands.
 * Reflected damage is shown through that callback.
 */
#include "fx/impacts/spike_burst.h"

#include <QPainter>

#include <cmath>
#include <memory>
#include <optional>

#include "components/battle_text_language.h"
#include "components/fighter_component.h"
#include "core/curves.h"
#include "engine/completion.h"
#include "engine/paint_effects.h"
#include "engine/visual_random.h"
#include "fx/ability/ability_palette.h"
#include "fx/fighter_steps.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/impacts/fx_delay.h"
#include "fx/impacts/impact_burst.h"
#include "fx/timeline/fx_timeline_store.h"
#include "fx/timeline/timeline_player.h"
#include "log/diagnostic_log.h"

namespace grivvet::game {

using fx::fxDelay;
using fx::FxScript;

namespace {

// The generator the one-shot reactions draw from.
VisualRandom& hitRandom() {
  // Created on first use and shared by the cast burst and the volleys, so each draw changes what
  // later effects get.
  static VisualRandom random;
  return random;
}

}  // namespace

SpikeBurstComponent::SpikeBurstComponent(QPointF position, SpikeField field,
                                         std::vector<std::uint32_t> tones, double flashSeconds,
                                         std::vector<std::uint32_t> flashTones)
    : PositionComponent(position, QSizeF(0, 0), Anchor::center),
      field_(std::move(field)),
      tones_(std::move(tones)),
      flashTones_(std::move(flashTones)),
      flashSeconds_(flashSeconds) {
  // The component has no size of its own; what it covers comes from the raster's origin and cells,
  // relative to its position.
  setPriority(kPriority);
}

void SpikeBurstComponent::flyTo(QPointF to, double seconds, std::function<void()> onArrive) {
  // The start point is taken now, but progress is measured from the component's elapsed time, so
  // call this right after spawning. A second call replaces the flight along with its callback.
  flight_ = Flight{position().value(), to, seconds, std::move(onArrive)};
}

void SpikeBurstComponent::update(double dt) {
  elapsed_ += dt;
  if (flight_ && !flight_->arrived) {
    // The lower limit on the divisor lets a flight of zero seconds arrive instead of dividing by
    // zero.
    const double p = std::clamp(elapsed_ / std::max(flight_->seconds, 0.000001), 0.0, 1.0);
    const double eased = Curves::easeIn(p);
    setPosition(flight_->from + (flight_->to - flight_->from) * eased);
    if (p >= 1) {
      // The flag is set and the callback moved out before it runs, so it cannot fire twice, and it
      // stays alive even if it starts another flight.
      flight_->arrived = true;
      if (auto arrive = std::move(flight_->onArrive)) arrive();
    }
  }
  // Comes after the flight so that a step passing both ends still delivers the arrival. A field
  // whose life ends in an earlier update than its flight would be removed without calling
  // onArrive.
  if (elapsed_ >= field_.seconds) removeFromParent();
}

const std::vector<std::uint32_t>& SpikeBurstComponent::currentTones() const {
  // Elapsed time starts at 0 and the comparison is strict, so a flash of 0 seconds never shows.
  return elapsed_ < flashSeconds_ && !flashTones_.empty() ? flashTones_ : tones_;
}

const GasRaster& SpikeBurstComponent::rasterAt(double t, double comp) {
  // Steps last 1/15 s: t = 0.10 is step 1 and t = 0.14 is step 2. The raster is rebuilt only when
  // the step or the zoom-dependent cell size changes, and the returned reference holds until the
  // next rebuild.
  const int step = int(std::floor(15 * t));
  const double cell = 4 * comp;
  if (!cached_ || cachedStep_ != step || cachedCell_ != cell) {
    cachedStep_ = step;
    cachedCell_ = cell;
    cached_ = field_.rasterAt(t, cell);
  }
  return *cached_;
}

void SpikeBurstComponent::render(QPainter& painter) {
  if (elapsed_ >= field_.seconds) return;
  const auto& colours = currentTones();
  if (colours.empty()) return;
  const double comp = fx::zoomCompensationOf(this);
  const GasRaster& grid = rasterAt(elapsed_, comp);
  const double px = 4 * comp;
  const QPointF at = position().value();
  const int last = int(colours.size()) - 1;
  // The shift below is undone by the restore at the end. With px = 4 and x = 10 the nearest grid
  // line is 12, so the drawing moves by 2.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Lands the grid on the scene's px grid wherever the spike stands.
  painter.translate(-(at.x() - px * std::round(at.x() / px)),
                    -(at.y() - px * std::round(at.y() / px)));
  for (int row = 0; row < grid.rows; ++row) {
    int col = 0;
    while (col < grid.cols) {
      const int tone = grid.at(col, row);
      // Neighbouring cells of one tone are merged into a single rectangle: tones 2 2 2 1 need two
      // fills instead of four. Empty runs are skipped as a whole, and a tone beyond the list takes
      // its last colour.
      int end = col + 1;
      while (end < grid.cols && grid.at(end, row) == tone) ++end;
      if (tone >= 0)
        painter.fillRect(QRectF(grid.originX + col * grid.cell, grid.originY + row * grid.cell,
                                (end - col) * grid.cell, grid.cell),
                         QColor::fromRgba(colours[std::size_t(std::clamp(tone, 0, last))]));
      col = end;
    }
  }
  painter.restore();
}

fx::TimelinePlayer* playOnBody(Component& scene, PositionComponent* body,
                               const std::string& timelineId) {
  // Looked up before the body is checked, so a missing timeline is logged even when the body is
  // null.
  auto timeline = fx::FxTimelineStore::of(timelineId);
  if (!timeline) {
    DiagnosticLog::instance().info(
        QStringLiteral("Debug"),
        QStringLiteral("spawnSpikedReflexes: no timeline ") + QString::fromStdString(timelineId));
    return nullptr;
  }
  if (!body) return nullptr;
  // The fallback takes the position as the feet and goes up, since y points down. A mounted body
  // sprite replaces it with its own centre, converted to the coordinates of the body's parent.
  QPointF centre = body->position().value() - QPointF(0, body->height() / 2);
  if (auto* fighter = dynamic_cast<FighterComponent*>(body))
    if (auto* sprite = fighter->bodySprite(); sprite && sprite->isMounted())
      centre = body->toParent(sprite->positionOfAnchor(Anchor::center));
  auto* anchor = scene.addNew<fx::FloorBurstAnchor>(centre + QPointF(0, body->width() / 2),
                                                    body->width(), body, body->priority());
  return anchor->addNew<fx::TimelinePlayer>(anchor, timeline);
}

fx::TimelinePlayer* spawnSpikedReflexesBurst(Component& scene, PositionComponent* fighter) {
  return playOnBody(scene, fighter, "spiked_reflexes_timeline");
}

namespace {

// Holding the Completion by shared pointer keeps it alive during the delay, after the spawner has
// returned.
FxScript runAfter(const Component* scene, double seconds, std::shared_ptr<Completion> done) {
  co_await fxDelay(scene, seconds);
  done->complete();
}

}  // namespace

Completion::Awaiter spawnSpikeBurst(Component& scene, PositionComponent* fighter) {
  auto done = std::make_shared<Completion>();
  if (!fighter) {
    done->complete();
    return done->wait();
  }
  if (auto* f = dynamic_cast<FighterComponent*>(fighter))
    if (auto* body = f->bodySprite())
      body->add(
          std::make_unique<ColorEffect>(Qt::white, 0.9, EffectTiming::linear(0.08).alternating(2)));
  const auto& palette = *fx::abilityPalette("wind");
  const std::int64_t seed = hitRandom().nextInt(1 << 30);
  SpikeField field = castSpikeField(seed, fighter->height(), fighter->width());
  // Read before the field is moved into the component; the wait then equals the life of the burst.
  const double seconds = field.seconds;
  scene.addNew<SpikeBurstComponent>(fx::raisedOn(fighter, 0.45), std::move(field),
                                    spikeTones(palette), 0.08, spikeFlashTones(palette));
  runAfter(&scene, seconds, done);
  return done->wait();
}

Completion::Awaiter spawnSpikedReflexesCast(Component& scene, PositionComponent* fighter) {
  auto done = std::make_shared<Completion>();
  auto* player = playOnBody(scene, fighter, "spiked_reflexes_cast_timeline");
  if (!player) {
    done->complete();
    return done->wait();
  }
  // The end comes from the timeline's stated duration, not from a signal by the player.
  runAfter(&scene, player->timeline().duration, done);
  return done->wait();
}

std::vector<int> volleyShares(int amount) {
  amount = std::max(amount, 0);
  const int q = amount / 4;
  // The remainder is handed out one by one from the front: 10 gives 3, 3, 2, 2 and 3 gives 1, 1,
  // 1, 0. A negative amount counts as 0, and there are four entries in each case.
  int r = amount - 4 * q;
  std::vector<int> out;
  for (int i = 0; i < 4; ++i) {
    out.push_back(r > 0 ? q + 1 : q);
    if (r > 0) --r;
  }
  return out;
}

namespace {

// The fighters are held as Refs because either may leave during the pauses; both are looked up
// again for each share. The scene is a plain reference and must outlive the script.
FxScript volleyScript(Component& scene, Component::Ref<PositionComponent> from,
                      std::function<void(int, QPointF)> onHit, Component::Ref<PositionComponent> to,
                      int amount, std::shared_ptr<Completion> done) {
  const auto& palette = *fx::abilityPalette("wind");
  const auto tones = spikeTones(palette);
  const ImpactShape impactShape = impactShapeOf(ImpactKind::dust).copyWith(74, 40, 0.32, 5);
  const auto impactTones = impactTonesForKind(ImpactKind::dust, palette);
  const auto shares = volleyShares(amount);
  auto& random = hitRandom();
  for (int share : shares) {
    auto* a = from.get();
    auto* b = to.get();
    if (a && b) {
      const std::int64_t seed = random.nextInt(1 << 30);
      // The spike starts 70 to 110 above the sender's position and ends 50 to 90 above the
      // target's, up to 10 to either side.
      const QPointF start = a->position().value() - QPointF(0, 70 + 40 * random.nextDouble());
      const QPointF end = b->position().value() +
                          QPointF(20 * random.nextDouble() - 10, -(50 + 40 * random.nextDouble()));
      QPointF dir = end - start;
      const double len = std::hypot(dir.x(), dir.y());
      // Equal points leave the direction at zero instead of dividing by zero.
      if (len != 0) dir /= len;
      auto* spike = scene.addNew<SpikeBurstComponent>(
          start, volleySpikeField(seed, std::atan2(dir.y(), dir.x())), tones);
      Component* host = &scene;
      // Captured by value because the callback outlives this round of the loop. The end point is
      // fixed at launch, so the spike does not follow a moving target. The share is reported
      // before the impact appears, and the impact reuses the spike's seed.
      spike->flyTo(end, 0.26, [host, onHit, share, end, dir, seed, impactShape, impactTones] {
        onHit(share, end);
        spawnProceduralImpact(*host, QStringLiteral("physical"), end, 999,
                              {.outward = dir,
                               .seed = seed,
                               .shapeOverride = impactShape,
                               .tonesOverride = impactTones});
      });
    } else {
      // A fighter went: the share still reaches its callback, without a spike.
      onHit(share, b ? b->position().value() : QPointF());
    }
    co_await fxDelay(&scene, 0.1);
  }
  // Launches fall at about 0, 0.1, 0.2 and 0.3 s, and the last spike lands near 0.56 s. Completion
  // comes near 0.86 s, after the arrivals.
  co_await fxDelay(&scene, 0.46);
  done->complete();
}

}  // namespace

Completion::Awaiter spawnSpikeVolley(Component& scene, PositionComponent* from,
                                     std::function<void(int, QPointF)> onHit, PositionComponent* to,
                                     int amount) {
  auto done = std::make_shared<Completion>();
  // The raw pointers become Refs here. If either is null, each share goes straight to onHit, still
  // 0.1 s apart.
  volleyScript(scene, from, std::move(onHit), to, amount, done);
  return done->wait();
}

void spawnSpikeReflectShares(fx::FxHost& scene, Component::Ref<FighterComponent> defender,
                             Component::Ref<FighterComponent> attacker, long long reflected) {
  // The attacker is looked up on each hit, as it may leave while spikes fly; the sound plays
  // regardless. A reflect of 2 splits into 1, 1, 0, 0, which gives two damage rows but four sounds
  // and four blinks.
  auto onHit = [&scene, attacker](int share, QPointF) {
    scene.playAbilitySlotSfx(QStringLiteral("fox_reflex"), QStringLiteral("cast"),
                             QStringLiteral("combat_reflect.mp3"), 0.3);
    auto* c = attacker.get();
    if (!c) return;
    if (share > 0)
      scene.showCharacterText(
          c, BattleTextLanguage::damage(share, std::nullopt, false, std::nullopt, 0.11));
    c->takeDamageVisual();
  };
  // The awaiter is dropped, so the caller goes on without waiting for the volley.
  spawnSpikeVolley(*fx::sceneComponent(scene), defender.get(), onHit, attacker.get(),
                   int(std::max(0LL, reflected)));
}

}  // namespace grivvet::game
