#pragma once
// A falling piece of a piece image that follows a particle flight, drawn through the batched
// sprite particles, and the late re-sort of floor-sorted pieces that runs after every other update.

#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/position_component.h"

namespace grivvet {
class Game;
}

namespace grivvet::fx {

class ParticleFlight;

class PieceParticle : public PositionComponent {
 public:
  PieceParticle(std::unique_ptr<ParticleFlight> flight, std::function<QPointF()> anchor,
                int priority, QImage image, QRectF source, double size,
                std::function<std::optional<int>(QPointF)> sortBy = {});
  ~PieceParticle() override;
  void onMount() override;
  void update(double dt) override;
  void render(QPainter& painter) override;
  const std::function<std::optional<int>(QPointF)>& sortBy() const { return sortBy_; }
  double age() const { return age_; }

 private:
  std::unique_ptr<ParticleFlight> flight_;
  std::function<QPointF()> anchor_;
  QImage image_;
  QRectF source_;
  double size_;
  std::function<std::optional<int>(QPointF)> sortBy_;
  double age_ = 0;
};

// Re-sorts the game's floor-sorted pieces after the ordinary children have updated.
class PieceLateSort : public Component {
 public:
  static constexpr int kPriority = 1 << 30;
  PieceLateSort();
  // The game's late sort, created and added on first use.
  static PieceLateSort* of(Game* game);
  void add(PieceParticle* piece);
  void resort();
  void update(double) override { resort(); }

 private:
  // The first of the game's children that is a late sort not being removed, else a new one.
  static PieceLateSort* find(Game* game);
  std::vector<Component::Ref<PieceParticle>> pieces_;
};

void resortPieceParticles(Game* game);

}  // namespace grivvet::fx
