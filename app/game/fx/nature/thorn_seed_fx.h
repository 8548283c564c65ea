/*
 * Declares the seed attack's art, its two moving parts and the functions that spawn them. The
 * caller loads the art before spawning, keeps the ThornSeedCast it gets back, and drives it with
 * launch() and withdraw(), since neither part leaves its waiting pose by itself. The burst is
 * spawned separately with the hit point and needs no further calls.
 */
#pragma once
// The thorn seed: a vine sprout at the caster's feet from which a seed rises, bobs, waits and
// flies to the target, and the burst of vine bits and leaves where it hits.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include "qt_keywords.h"

#include <optional>
#include <set>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/position_component.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/nature/vine_lash_fx.h"

namespace grivvet {
class Fighter;
}
namespace grivvet::fx {
class PieceParticle;
}

namespace grivvet::game {

// Both rect lists cut from image, the shared vine sheet, while each entry of seeds is a whole
// picture of its own, ordered by growth.
struct ThornSeedArt {
  QImage image;
  std::vector<QImage> seeds;
  std::vector<QRectF> sparkBits;
  std::vector<QRectF> fallBits;
  static QRectF srcOf(const QImage& image) { return QRectF(QPointF(0, 0), QSizeF(image.size())); }
};

bool battleHasThornSeed(const Fighter* a, const Fighter* b);
const ThornSeedArt* thornSeedArt();
void resetThornSeedArt();
QCoro::Task<> loadThornSeedArt(Component& scene, const Fighter* a, const Fighter* b);
std::optional<QRectF> thornSeedBitIn(const OvergrowthVineSet& set, int stage, int piece,
                                     int debris);
ThornSeedArt thornSeedArtFrom(const OvergrowthVineSet& set, std::vector<QImage> seeds);

// Rises, bobs and then waits without a time limit. After launch() it flies for 0.4 s and removes
// itself, so a kept pointer must not be used past that.
class ThornSeed : public PositionComponent, public TransientFx {
 public:
  ThornSeed(const ThornSeedArt* art, QPointF start, QPointF hover, QPointF target,
            double casterWidth, double facing, int priority);
  void update(double dt) override;
  void render(QPainter& painter) override;
  void launch();
  int growthStep() const;
  bool launched() const { return launchAge_.has_value(); }
  double angleNow() const { return angle_; }

 private:
  // Not owned; it must outlive the seed.
  const ThornSeedArt* art_;
  QPointF start_, hover_, target_;
  double casterWidth_, facing_;
  double age_ = 0;
  // Empty while rising and hovering; having a value is what marks the seed as launched.
  std::optional<double> launchAge_;
  double angle_ = 0;
};

// Grows at its fighter's feet and stays until withdraw(), then shrinks for 0.2 s and removes
// itself.
class ThornSeedSprout : public VineLashFramePiece {
 public:
  ThornSeedSprout(std::vector<Sprite> frames, QPointF position, QSizeF size,
                  VineLashFramePieceOptions options, PositionComponent* fighter);
  void update(double dt) override;
  void withdraw();
  bool withdrawing() const { return withdrawAge_.has_value(); }

 private:
  Component::Ref<PositionComponent> fighter_;
  double age_ = 0;
  std::optional<double> withdrawAge_;
};

// Non-owning pointers, and either may be null when its art is not loaded. The seed is set at once
// but joins the scene only after a delay.
struct ThornSeedCast {
  ThornSeedSprout* sprout = nullptr;
  ThornSeed* seed = nullptr;
};
ThornSeedCast spawnThornSeedCast(Component& scene, PositionComponent* caster, QPointF origin,
                                 QPointF target, double facing);

// Keeps burst pieces on their side of a fighter while its priority changes.
class HostSortedBurst : public Component {
 public:
  HostSortedBurst(PositionComponent* host, std::vector<fx::PieceParticle*> pieces,
                  std::set<fx::PieceParticle*> behind);
  void update(double dt) override;

 private:
  Component::Ref<PositionComponent> host_;
  // Refs are used because pieces can leave the scene before the burst ends. The flag is true for a
  // piece drawn behind the host.
  std::vector<std::pair<Component::Ref<fx::PieceParticle>, bool>> pieces_;
};
std::vector<fx::PieceParticle*> spawnThornSeedBurst(Component& scene, PositionComponent* target,
                                                    QPointF point, double facing);

}  // namespace grivvet::game
