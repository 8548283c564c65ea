/*
 * Drives two timed effects around a fighter: a spiral that emits flying sparks on a schedule, and
 * a scroll whose frame follows from its age. Each is a component that counts its own time in
 * update and removes itself at the end. The scroll's frames sit in one shared vector that must be
 * filled before a scroll can spawn. The rite starts both, but the spiral alone carries the
 * blessing callback.
 */
#include "fx/nature/ascension_fx.h"
#include "fx/fx_sheet_registry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/sprite.h"
#include "fx/fighter_steps.h"
#include "fx/fire/overgrowth_flame_ring.h"
#include "fx/fire_spark_sprites.h"
#include "fx/floor_pin.h"
#include "fx/nature/nature_motes.h"
#include "fx/nature/particle_spiral.h"
#include "fx/nature/vine_lash_fx.h"

namespace grivvet::game {

namespace {

std::vector<Sprite>& scrollFrames() {
  // The static handle registers the clear callback once, on the first call. After that callback
  // has run the vector is empty, so the art has to be loaded again.
  static std::vector<Sprite> frames;
  static const CacheRegistry::Handle entry =
      fx::releasedWithBattle("ascension scroll art", [] { frames.clear(); });
  return frames;
}

}  // namespace

// --- Spiral -----------------------------------------------------------------------------------

AscensionSpiral::AscensionSpiral(PositionComponent* fighter, double duration, double interval,
                                 double sparkLife, double rise, AscensionSpiralOptions options)
    : fighter_(fighter),
      duration_(duration),
      interval_(interval),
      sparkLife_(sparkLife),
      rise_(rise),
      options_(std::move(options)),
      origin_(fighterFloorPoint(fighter)),
      size_(fighter ? fighter->width() : 0),
      facing_(fighterFacesLeft(fighter) ? -1 : 1),
      count_(int(std::floor(duration / interval + 1e-6)) + 1) {}

// Two above the fighter, because the scroll piece takes the priority one above: front sparks rank
// over both.
int AscensionSpiral::front() const {
  auto* f = fighter_.get();
  return (f ? f->priority() : 0) + 2;
}

int AscensionSpiral::back() const {
  auto* f = fighter_.get();
  return (f ? f->priority() : 0) - 1;
}

void AscensionSpiral::onMount() {
  Game* game = findGame();
  if (!game) return;
  Component::Ref<AscensionSpiral> self(this);
  fx::ParticleDepthZone zone;
  // An empty floor span: the zone only cuts the fighter out of the sparks' front layer.
  zone.bounds = [] { return fx::ParticleDepthZone::Bounds{1.0, 0.0, 0.0}; };
  zone.priority = [self] {
    auto* s = self.get();
    return s ? s->front() : 0;
  };
  zone.alive = [self] { return fx::isPresent(self.get()); };
  zone.fighter = fighter_.get();
  fx::addParticleDepthZone(game, std::move(zone));
}

void AscensionSpiral::update(double dt) {
  age_ += dt;
  if (!blessed_ && options_.blessAt && age_ >= *options_.blessAt) {
    // Set before the call, so the callback cannot run twice even if it leads back into update.
    blessed_ = true;
    if (options_.onBless) options_.onBless();
  }
  // One long frame catches up on the sparks due: with interval 0.05, startAt 0 and age 0.12, those
  // of 0, 0.05 and 0.10 come together. A failed emit leaves emitted_ as it was, so the break
  // prevents an endless loop and the spark is tried again next update.
  while (emitted_ < count_ && age_ >= options_.startAt + emitted_ * interval_)
    if (!emit()) break;
  // A spark's life is stretched to at most 1.15 times sparkLife_, so 1.2 outlasts the last one.
  // The rite's spiral goes at 0.8 + 1.1 + 1.8 * 1.2 = 4.06 s.
  if (age_ >= options_.startAt + duration_ + sparkLife_ * 1.2) removeFromParent();
}

bool AscensionSpiral::emit() {
  Game* game = findGame();
  if (!game) return false;
  auto& r = random_;
  const int column = 2 + r.nextInt(4);
  const auto [colour, gains] = overgrowthLeafColour(r);
  // Separate declarations fix the order of the draws; inside the call's arguments C++ would leave
  // it open.
  const double u1 = r.nextDouble(), u2 = r.nextDouble(), u3 = r.nextDouble(), u4 = r.nextDouble(),
               u5 = r.nextDouble(), u6 = r.nextDouble();
  constexpr double k = fx::kFlightUnitsPerTexel;
  std::unique_ptr<ParticleSpiral> flight;
  if (!options_.fromScroll) {
    flight = std::make_unique<ParticleSpiral>((110 + 30 * u1) * k, 2 * std::numbers::pi * u2,
                                              3.2 * facing_ * (0.85 + 0.3 * u3),
                                              rise_ * (0.85 + 0.3 * u4) * k, 0.3, -8 * u6 * k,
                                              3 * facing_, sparkLife_ * (0.85 + 0.3 * u5));
  } else {
    // Sparks leave the scroll's edge: the start angle and radius put them on it.
    const double c = 0.05 + 0.45 * u3;
    const double phase = facing_ > 0 ? c : std::numbers::pi - c;
    // Dividing by cos(c) keeps the sideways start at 117, give or take 20, whatever the angle:
    // with u1 = 0.5, c = 0.5 gives a radius of about 133, and 133 * cos(0.5) is 117 again.
    // spawnAscensionScroll places the scroll at the same 117.
    const double radius = (117 + 20 * (2 * u1 - 1)) / std::cos(c);
    const double b = 66 + 60 * u2;
    flight = std::make_unique<ParticleSpiral>(
        radius * k, phase, 3.2 * facing_ * (0.85 + 0.3 * u4), (rise_ - b) * (0.85 + 0.3 * u5) * k,
        0.3, -(b + radius * 0.3 * std::sin(c)) * k, 3 * facing_, sparkLife_ * (0.85 + 0.3 * u6));
  }
  Component::Ref<AscensionSpiral> self(this);
  // Fallback for a spark that asks for its priority after the spiral has gone.
  const int frontNow = front(), backNow = back();
  auto priorityFor = [self, frontNow, backNow](bool inFront) {
    if (auto* s = self.get()) return inFront ? s->front() : s->back();
    return inFront ? frontNow : backNow;
  };
  game->add(std::make_unique<fx::FlightSpark>(column, colour, priorityFor, std::move(flight), gains,
                                              size_, origin_, natureMoteSheet(),
                                              kNatureMoteWidths[0][std::size_t(column)]));
  ++emitted_;
  return true;
}

AscensionSpiral* spawnAscensionTick(Component& game, PositionComponent* fighter) {
  if (!fighter) return nullptr;
  return game.add(std::make_unique<AscensionSpiral>(fighter, 0.25, 0.05, 1.0, 150));
}

// --- Scroll -----------------------------------------------------------------------------------

std::optional<int> ascensionScrollFrameAt(double t) {
  if (t < 1.3) return std::clamp(int(std::floor(t / 1.3 * 16)), 0, 15);
  if (t < 2.1) return 15;
  const double p = (t - 2.1) / 0.5;
  // Tested before the rounding, which past the end would give negative frames: t = 2.2 gives 12,
  // but t = 2.7 would give -3.
  if (p >= 1) return std::nullopt;
  return int(std::lround((1 - p) * 15));
}

AscensionScroll::AscensionScroll(PositionComponent* fighter, VineLashFramePiece* piece)
    : fighter_(fighter), piece_(piece) {}

void AscensionScroll::update(double dt) {
  age_ += dt;
  const auto frame = ascensionScrollFrameAt(age_);
  auto* piece = piece_.get();
  if (!frame) {
    // The piece was added to the game beside this component, not under it, so it has to be removed
    // on its own.
    if (piece) piece->removeFromParent();
    removeFromParent();
    return;
  }
  if (!piece) return;
  piece->setFrame(*frame);
  if (auto* f = fighter_.get(); f && piece->priority() != f->priority() + 1)
    piece->setPriority(f->priority() + 1);
}

bool setAscensionScrollArt(const QImage& sheet) {
  // Below 8 x 2 a cell would be smaller than one pixel. Frames set earlier stay in place on this
  // return.
  if (sheet.isNull() || sheet.width() < 8 || sheet.height() < 2) return false;
  const QSizeF cell(sheet.width() / 8.0, sheet.height() / 2.0);
  std::vector<Sprite> frames;
  for (int i = 0; i < 16; ++i)
    frames.emplace_back(sheet,
                        QRectF(QPointF((i % 8) * cell.width(), (i / 8) * cell.height()), cell));
  scrollFrames() = std::move(frames);
  return true;
}

bool ascensionScrollArtLoaded() {
  return !scrollFrames().empty();
}

void resetAscensionScrollArt() {
  scrollFrames().clear();
}

QCoro::Task<> loadAscensionScrollArt(Component&) {
  if (ascensionScrollArtLoaded()) co_return;
  // The result is dropped: after a failed load the frames stay empty, spawnAscensionScroll gives
  // null, and the next call tries again.
  setAscensionScrollArt(
      ImageCache::shared().loadNow(QStringLiteral("fx/ascension_scroll_sheet.png")));
}

AscensionScroll* spawnAscensionScroll(Component& game, PositionComponent* caster) {
  const auto& frames = scrollFrames();
  if (frames.empty() || !caster) return nullptr;
  // The offsets below belong to a fighter 256 wide. At width 128, s is 0.5, so the scroll's top
  // centre sits 58.5 towards the side the caster faces and 74 above the floor point.
  const double s = caster->width() / 256;
  const double facing = fighterFacesLeft(caster) ? -1 : 1;
  const QPointF floor = fighterFloorPoint(caster);
  const QPointF at = floor + QPointF(facing * 117 * s, -148 * s);
  const QSizeF size = frames.front().sourceSize() * s;
  VineLashFramePieceOptions o;
  o.anchor = Anchor::topCenter;
  o.priority = caster->priority() + 1;
  auto* piece = game.add(std::make_unique<VineLashFramePiece>(frames, at, size, std::move(o)));
  fx::pinPiecesToFloor(gameOf(game), {piece}, floor);
  return game.add(std::make_unique<AscensionScroll>(caster, piece));
}

AscensionRitePieces spawnAscensionRite(Component& game, PositionComponent* caster,
                                       std::function<void()> onBless) {
  if (!caster) return {};
  spawnAscensionScroll(game, caster);
  AscensionSpiralOptions o;
  o.startAt = 0.8;
  o.blessAt = 1.2;
  o.onBless = std::move(onBless);
  o.fromScroll = true;
  // Its 32 sparks fall due between 0.8 and 1.885 s, before the scroll starts to roll up at 2.1 s.
  game.add(std::make_unique<AscensionSpiral>(caster, 1.1, 0.035, 1.8, 240, std::move(o)));
  return {};
}

}  // namespace grivvet::game
