#pragma once
// ProceduralFireball: the pixel-art fireball of the fire abilities. It owns a texel grid over the
// stretch from its start to its target and follows a carrier that somebody else moves: a comet
// while it flies, or in charge mode a ball that grows from gathering motes; when the carrier
// arrives, leaves the scene or detonateAt is called, it bursts into a blast of splats and sparks
// and removes itself once that has burnt out.

#include <QPointF>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/component.h"
#include "engine/visual_random.h"
#include "fx/fire/fire_texel_toolkit.h"

namespace grivvet {
class PositionComponent;
}

namespace grivvet::game {

class ProceduralFireball : public Component {
 public:
  struct Options {
    bool charge = false;
    bool chargeGrowByTime = false;
    double chargeScale = 1;
    bool explodeOnArrival = true;
    double gatherBoost = 1;
    double growSeconds = 0.22;
    int priority = 100;
    // Tests repeat a fireball exactly; effects leave it unseeded.
    std::optional<std::uint64_t> seed;
  };

  ProceduralFireball(PositionComponent* carrier, QPointF from, QPointF to, double size,
                     Options options);
  ProceduralFireball(PositionComponent* carrier, QPointF from, QPointF to, double size)
      : ProceduralFireball(carrier, from, to, size, Options{}) {}

  // Makes the kept fields of `grids` flights' grids for a caster `size` px wide over a flight of
  // `across` x `down` stage px (the battle's warm-up, when a fighter can cast a fireball; a
  // volley of fist balls stands at once).
  static void warmFlight(double size, double across, double down, int grids = 1);

  // Explodes now at a world point (once).
  void detonateAt(QPointF point);

  PositionComponent* carrier() const { return carrier_.get(); }
  double size() const { return size_; }
  const Options& options() const { return options_; }
  double tailLen() const { return options_.charge ? 0.35 : 4.5; }

  FireRecolor recolor;
  std::optional<QRgb> sparkTint;

  void update(double dt) override;
  void render(QPainter& painter) override;

  // State read by tests.
  const FireTexelGrid& grid() const { return grid_; }
  int dir() const { return dir_; }
  bool exploded() const { return explodedAt_.has_value(); }
  double ballX() const { return ballX_; }
  double ballY() const { return ballY_; }
  double ballVx() const { return ballVx_; }
  // Seconds since it mounted, as its noises read them.
  double time() const { return time_; }
  int gathered() const { return gathered_; }
  // The ball's radius in texels now.
  double radius() const;
  std::size_t pieceCount() const { return pieces_.size(); }
  std::size_t sparkCount() const { return sparks_.size(); }
  std::size_t moteCount() const { return motes_.size(); }

 private:
  struct Piece {
    double x, y, vx, vy, radius, life, heat, phase;
    bool blast;
    double age = 0;
  };
  struct Spark {
    double x, y, vx, vy, life, phase, spin, size;
    int row, frame;
    std::array<double, 3> gains;
    double age = 0;
  };
  struct Gather {
    double angle, distance, life, size;
    int row, frame;
    std::array<double, 3> gains;
    double age = 0;
  };

  bool carrierInScene() const;
  void step(double dt, bool split = false);
  void stampComet(double R, double T);
  double profile(double theta) const;
  double bandOffset(double theta, double r) const;
  void stampChargeBall(double R);
  void resolve();
  void explode();
  void addSpark(double x, double y, double vx, double vy, double life, double size);
  void pickCell(int& row, int& frame);

  Component::Ref<PositionComponent> carrier_;
  double size_;
  Options options_;
  FireTexelGrid grid_;
  int dir_;
  QPointF to_;

  double time_ = 0;
  double flightTime_ = 0;
  std::optional<double> explodedAt_;
  bool hasPos_ = false;
  double ballX_ = 0, ballY_ = 0, ballVx_ = 0;
  double blastX_ = 0, blastY_ = 0;
  int gathered_ = 0;
  double gatherAcc_ = 0;
  double blastAcc_ = 0;
  bool resolvePending_ = false;
  bool lastLive_ = false;
  double lastR_ = 0, lastM_ = 1;
  std::array<double, 360> frontRadius_{};
  // A blast resolve's per-column depth into the cooling side and squared offset from the centre.
  std::vector<double> columnDepth_, columnSquare_;
  FireRowNoise n31_{31}, n32_{32}, n51_{51}, n52_{52}, n53_{53}, n91_{91};
  // A resolve row's noise, taken for its whole span at once.
  std::vector<double> rowNoise_;
  // Looked up once: a blast's front asks for every texel it reaches.
  const float* lattice62_ = fireLattice(62).data();
  VisualRandom random_;
  std::vector<Piece> pieces_;
  std::vector<Spark> sparks_;
  std::vector<Gather> motes_;
};

// The options under the name the ability playback spells.
using ProceduralFireballOptions = ProceduralFireball::Options;

}  // namespace grivvet::game
