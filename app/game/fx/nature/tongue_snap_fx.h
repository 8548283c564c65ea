#pragma once
// The chameleon's tongue snap: a pixel-art tongue stretched from the caster's mouth to the target
// out of 18 cut body pieces whose measured edge heights keep its centre line continuous, with a
// tip that opens on the hit. Lasts 0.38 s.

#include <QImage>
#include <QPointF>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/component.h"
#include "engine/paint.h"
#include "engine/sprite.h"

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {

struct TongueSnapArt {
  static constexpr int kStrips = 6;
  static constexpr int kPieces = 18;
  std::array<std::array<Sprite, kPieces>, kStrips> pieces;
  // Height of the tongue's centre where it crosses each piece's left and right edge, in pixels
  // from the piece's top.
  std::array<std::array<std::pair<double, double>, kPieces>, kStrips> edges;
  // Empty columns at the left of the first piece of the first strip.
  double rootInset = 0;
  std::array<Sprite, kStrips> tips;
  // Height of the centre at each tip frame's left edge.
  std::array<double, kStrips> tipRoots{};
  QSizeF pieceSize() const { return pieces[0][0].sourceSize(); }

  // None when an image is missing or a measured column has no visible pixel.
  static std::optional<TongueSnapArt> measure(const QImage& body, const QImage& tipSheet);
};

std::shared_ptr<const TongueSnapArt> tongueSnapArt();
void setTongueSnapArt(std::optional<TongueSnapArt> art);
QCoro::Task<> loadTongueSnapArt(Component& game);

class TongueSnap : public Component, public TransientFx {
 public:
  TongueSnap(PositionComponent* caster, PositionComponent* target,
             std::shared_ptr<const TongueSnapArt> art, QPointF mouth, QPointF aim, double scale,
             std::function<void()> onHit);
  void update(double dt) override;
  void render(QPainter& painter) override;

  // Shown pieces at t: shooting out to 0.12 s, full, reeling in from 0.26 s (none from 0.38 s).
  int piecesAt(double t) const;
  // Which strip pieces a tongue of that many pieces shows, from the mouth.
  static std::vector<int> piecesFor(int count);
  // Closed until the hit, opening to 0.2 s, open, closing from 0.26 s (shut from 0.34 s).
  static int tipFrameAt(double t);
  // The top y of each shown piece and of the tip: the joints step by whole art pixels so the
  // centre line runs from the mouth's height to the aim's.
  std::pair<std::vector<double>, double> topsFor(const std::vector<int>& pieces, int frame) const;
  int fullPieces() const;
  double rootX() const;
  double segmentLength() const;
  double dir() const { return dir_; }
  bool hit() const { return hit_; }

 private:
  void draw(QPainter& painter, const Sprite& sprite, double x, double y, QSizeF size) const;

  Component::Ref<PositionComponent> caster_, target_;
  std::shared_ptr<const TongueSnapArt> art_;
  QPointF mouth_, aim_;
  double scale_;
  double dir_;
  std::function<void()> onHit_;
  double elapsed_ = 0;
  bool hit_ = false;
  Paint paint_;
};

QPointF tongueSnapMouth(const PositionComponent* caster);
QPointF tongueSnapTarget(const PositionComponent* caster, const PositionComponent* target);
// Null without the art; the hit is then still reported once, 0.12 s of game time later, so the
// turn's result is never lost.
TongueSnap* spawnTongueSnap(Component& game, PositionComponent* caster, PositionComponent* target,
                            std::function<void()> onHit);

}  // namespace grivvet::game
