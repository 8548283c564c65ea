// The camera tour over the new pieces of a toured overgrowth stage.
#include <algorithm>

#include "engine/game.h"
#include "fx/character/cinema_letterbox.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/particle_flight.h"

namespace grivvet::game {

// Centres the view on the middle of the piece at its base line and picks the largest zoom at which
// the piece still fits 62% of the viewport width and 45% of its height, held between 1 and 2.2. A
// 400 by 200 piece in a 1280 by 720 viewport allows 1.98 by width and 1.62 by height, so 1.62 is
// used. Sizes below 1 count as 1, which keeps the divisions defined.
OvergrowthTourFrame overgrowthTourFrame(const OvergrowthVinePiece& piece, QSizeF viewport) {
  const double w = std::max(piece.width(), 1.0), h = std::max(piece.height(), 1.0);
  double zoom = std::min(viewport.width() * 0.62 / w, viewport.height() * 0.45 / h);
  zoom = std::max(std::min(zoom, 2.2), 1.0);
  return {QPointF(piece.x() + piece.width() / 2, piece.baseY), zoom};
}

OvergrowthCameraTour::OvergrowthCameraTour(PositionComponent* fighter, fx::ParticleSwarm* swarm,
                                           OvergrowthVines* vines, fx::LegendaryZoom* zoom)
    : fighter_(fighter), swarm_(swarm), vines_(vines), zoom_(zoom) {}

// done_ is set before the callback and the removal, so onRemove finds it set and onDone runs once,
// whether the tour ends by itself or is removed early.
void OvergrowthCameraTour::finish() {
  if (!done_) {
    done_ = true;
    if (onDone) onDone();
  }
  removeFromParent();
}

void OvergrowthCameraTour::onRemove() {
  if (!done_) {
    done_ = true;
    if (onDone) onDone();
  }
}

void OvergrowthCameraTour::update(double dt) {
  age_ += dt;
  Game* game = findGame();
  if (!game || done_) {
    finish();
    return;
  }
  // The tour list may still be empty on the first ticks, so it is polled for up to half a second
  // and then copied once as weak references.
  if (!list_)
    if (auto* v = vines_.get(); v && !v->tourList().empty()) {
      list_.emplace();
      for (auto* p : v->tourList()) list_->emplace_back(p);
    }
  if (!list_) {
    if (age_ > 0.5) {
      if (auto* z = zoom_.get()) z->close();
      finish();
    }
    return;
  }
  phaseTime_ += dt;
  if (index_ < 0) next(*game);
  if (done_ || index_ >= int(list_->size())) return;
  auto* piece = (*list_)[std::size_t(index_)].get();
  auto* vines = vines_.get();
  switch (phase_) {
    case 0: {
      auto* zoom = zoom_.get();
      const bool cameraReady = zoom ? !zoom->isMoving() : phaseTime_ >= 0.45;
      auto* swarm = swarm_.get();
      if (!cameraReady || (swarm && swarm->isMoving())) return;
      if (vines && piece) vines->sprout(piece);
      auto* fighter = fighter_.get();
      // The burst and the foot bed at the fighter wait for the last piece, with that piece passed
      // as the owner of the burst.
      if (index_ == int(list_->size()) - 1 && vines && fighterPresent(fighter)) {
        vines->keepBurst(*game, fighterFloorPoint(fighter), piece);
        vines->keepFootBed(*game, fighter);
      }
      phase_ = 1;
      phaseTime_ = 0;
      break;
    }
    case 1:
      // A vanished piece or vine component counts as settled, and four seconds is the longest
      // wait.
      if (!piece || !vines || vines->settled(piece) || phaseTime_ >= 4) {
        phase_ = 2;
        phaseTime_ = 0;
      }
      break;
    default:
      if (phaseTime_ >= 0.4) next(*game);
      break;
  }
}

void OvergrowthCameraTour::next(Component& game) {
  ++index_;
  phase_ = 0;
  phaseTime_ = 0;
  if (index_ >= int(list_->size())) {
    if (auto* z = zoom_.get()) z->close();
    if (auto* s = swarm_.get()) s->fadeOut();
    finish();
    return;
  }
  auto* piece = (*list_)[std::size_t(index_)].get();
  // The index already points at the missing piece, so update still walks its phases, without a
  // camera move, and then goes on.
  if (!piece) return;
  QSizeF viewport(1280, 720);
  if (auto* g = dynamic_cast<Game*>(&game); g && !g->camera().viewportSize().isEmpty())
    viewport = g->camera().viewportSize();
  const OvergrowthTourFrame frame = overgrowthTourFrame(*piece, viewport);
  if (auto* swarm = swarm_.get()) {
    const double s = swarm->size / 256;
    swarm->goTo(QPointF(piece->x() + piece->width() / 2, piece->baseY), {6 * s, 90 * s},
                std::clamp(piece->width() / 2 + 24 * s, 40 * s, 110 * s));
  }
  if (auto* zoom = zoom_.get()) zoom->moveTo(frame.point, 0.78, 0.45, 0.5, nullptr, frame.zoom);
}

}  // namespace grivvet::game
