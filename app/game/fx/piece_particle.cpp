/*
 * Flies one image piece along a particle flight around an anchor that is asked again on each
 * update, and removes the piece once its age reaches the flight's life. A piece with a sortBy
 * function registers on mount with the game's late sort. That component updates after the ordinary
 * children, so it derives priorities from positions already moved in the same frame.
 */
#include "fx/piece_particle.h"

#include "engine/game.h"
#include "fx/fire_spark_sprites.h"
#include "fx/particle_flight.h"

namespace grivvet::fx {

PieceParticle::PieceParticle(std::unique_ptr<ParticleFlight> flight,
                             std::function<QPointF()> anchor, int priority, QImage image,
                             QRectF source, double size,
                             std::function<std::optional<int>(QPointF)> sortBy)
    : flight_(std::move(flight)),
      anchor_(std::move(anchor)),
      image_(std::move(image)),
      source_(source),
      size_(size),
      sortBy_(std::move(sortBy)) {
  setPriority(priority);
  if (anchor_) setPosition(anchor_());
  // The position must be set first, because the sort reads it; a sorted value replaces the
  // priority passed in.
  if (sortBy_)
    if (const auto sorted = sortBy_(position().value())) setPriority(*sorted);
}

PieceParticle::~PieceParticle() = default;

void PieceParticle::onMount() {
  if (sortBy_)
    if (auto* sort = PieceLateSort::of(findGame())) sort->add(this);
}

void PieceParticle::update(double dt) {
  age_ += dt;
  if (age_ >= flight_->life()) {
    removeFromParent();
    return;
  }
  // Without an anchor the flight's offsets count from the origin.
  const QPointF base = anchor_ ? anchor_() : QPointF();
  setPosition(base + flight_->offsetAt(age_) * (size_ / kFlightUnitsPerGrid));
}

void PieceParticle::render(QPainter& painter) {
  const double life = flight_->life();
  const double a = life > 0 ? age_ / life : 1;
  // Full alpha for the first 66% of life, then a linear fade: at 83% it is 1 - 0.17 / 0.34 = 0.5.
  const double alpha = a < 0.66 ? 1 : std::max(0.0, 1 - (a - 0.66) / 0.34);
  drawParticlePiece(painter, image_, this, source_, flight_->angleAt(age_), 0, 0, size_, alpha);
}

PieceLateSort::PieceLateSort() {
  setPriority(kPriority);
  setInvisible();
}

PieceLateSort* PieceLateSort::of(Game* game) {
  if (!game) return nullptr;
  // A burst mounts many pieces in one frame, and a battle's root has hundreds of children to
  // cast: the last answer stands while it is still the game's own and not on its way out.
  static Component::Ref<PieceLateSort> last;
  if (auto* s = last.get(); s && s->parent() == game && !s->isRemoving()) return s;
  last = find(game);
  return last.get();
}

PieceLateSort* PieceLateSort::find(Game* game) {
  // Pending children count too, so a sort added earlier in the same frame is found instead of a
  // second one being made.
  for (const auto* list : {&game->children(), &game->pendingChildren()})
    for (const auto& c : *list)
      if (auto* s = dynamic_cast<PieceLateSort*>(c.get()); s && !s->isRemoving()) return s;
  return game->addNew<PieceLateSort>();
}

void PieceLateSort::add(PieceParticle* piece) {
  pieces_.emplace_back(piece);
}

void PieceLateSort::resort() {
  // Dead references go first, since the loop below dereferences each one unchecked.
  std::erase_if(pieces_, [](const auto& p) { return !p || p->isRemoving(); });
  for (const auto& ref : pieces_) {
    PieceParticle* p = ref.get();
    if (!p->sortBy()) continue;
    if (auto priority = p->sortBy()(p->position().value()); priority && *priority != p->priority())
      p->setPriority(*priority);
  }
}

void resortPieceParticles(Game* game) {
  if (!game) return;
  for (const auto& c : game->children())
    if (auto* s = dynamic_cast<PieceLateSort*>(c.get())) s->resort();
}

}  // namespace grivvet::fx
