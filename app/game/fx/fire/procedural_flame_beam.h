#pragma once
// ProceduralFlameBeam: the fire breath of the fire clip models' beam clips. A noisy flame body
// with a bulging head at the mouth, a hot core, an orange rim and tongues along both edges (edge
// blobs, and floor-fire flames stamped from masks baked once per process), with embers, sparks
// and flakes flying along it. Its driver writes the inputs every frame and removes it; when the
// thickness falls below its peak the tip retracts to the mouth. Fills and builds of its texel
// grid alternate under the scene's heavy-phase budget; the body is one cell-run mesh.

#include <QImage>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/component.h"
#include "engine/visual_random.h"
#include "fx/fire/fire_texel_toolkit.h"

namespace grivvet {
class ImageCache;
}

namespace grivvet::game {

class ProceduralFlameBeam : public Component {
 public:
  // One scale of the baked floor-fire masks: twenty band grids of w x h cells (0 empty, else a
  // ramp band + 1) and per frame and column the first and last filled row (-1, -1 when none).
  struct MaskSet {
    std::vector<std::vector<std::uint8_t>> masks;
    std::vector<std::vector<std::array<std::int16_t, 2>>> spans;
    int w = 0, h = 0;
  };
  struct Stamp {
    double s;
    int side;
    double phase;
  };

  ProceduralFlameBeam(FireRecolor recolor, std::optional<QRgb> sparkTint, double size,
                      std::optional<std::uint64_t> seed = std::nullopt);

  // Inputs, written by the driver every frame.
  double clipTime = 0;
  double dir = 1;
  double originX = 0, originY = 0;
  double endX = 2000;
  double thickness = 80;
  double opacity = 1;

  void update(double dt) override;
  void render(QPainter& painter) override;

  // Derived values.
  double endK() const;
  bool visible() const;
  double len() const;
  double halfWidth() const;
  double tip() const;
  double headRadius(double hw) const;
  double lobe(double s, double R, double c, double k, double a) const;
  double profile(double s, double hw) const;

  double texel() const { return texel_; }
  double peakThickness() const { return peakThickness_; }
  int vertexCount() const { return mesh_.vertexCount(); }
  const FireTexelGrid& mesh() const { return mesh_; }
  bool hasBody() const { return hasBody_; }
  // The band cell (grid column, row) of the last fill and its geometry.
  int bandAt(int col, int row) const { return band_[std::size_t(row * gridW_ + col)]; }
  int gridW() const { return gridW_; }
  int gridH() const { return gridH_; }
  int gridBack() const { return gridBack_; }
  int gridAxis() const { return gridAxis_; }
  double profileAt(int col) const { return columnProfile_[std::size_t(col)]; }
  std::size_t pieceCount() const { return pieces_.size(); }
  std::size_t sparkCount() const { return sparks_.size(); }
  std::size_t blobCount() const { return blobs_.size(); }
  std::size_t flakeCount() const { return flakes_.size(); }
  const std::vector<Stamp>& stamps() const { return stamps_; }
  // The sparks' and embers' mean horizontal speed sign (tests of the mirror).
  double meanPieceVx() const;

  // --- Edge masks ---------------------------------------------------------------------------
  // Bakes the masks from the floor-fire sheet once per process; nothing when baked already.
  static QCoro::Task<> bakeFlameBeamEdgeMasks(ImageCache& cache);
  // The bake from a sheet's pixels (premultiplied RGBA); false, nothing set, when it has no
  // opaque pixel in frames 8 to 27 or too few cells.
  static bool bakeEdgeMasksFrom(const QImage& sheet);
  static const std::vector<MaskSet>* edgeMasks();
  // Tests: forget the baked masks.
  static void clearEdgeMasksForTests();

 private:
  struct BeamPiece {
    double x, y, vx, vy, radius, life, heat, phase, age;
  };
  struct BeamSpark {
    double x, y, vx, vy, life, angle, spin, size;
    int row, frame;
    std::array<double, 3> gains;
    double age;
  };
  struct Blob {
    double s, y, vs, vy, radius, life, heat, phase;
    int side;
    double age;
  };
  struct Flake {
    double s, y, vs, vy, life, size, tilt, shade;
    int row, frame;
    double age;
  };

  double u() { return random_.nextDouble(); }
  int n(int k) { return random_.nextInt(k); }
  double spawnS(double hw);
  void simulate(double dt);
  void spawnEdgeFlames(double dt, double hw);
  void driveStamps(double dt, double hw, double L);
  bool fillBody();
  void fillCore(int W, int H, int axis, double hw);
  void stampFloorFlames(int W, int H, int axis, int back);
  void fillEdgeBlobs(int W, int H, int axis, int back);
  void splat(int W, int H, double x, double y, double r, double temp);
  void build();
  void pushOutlined(int W, int H, int x0, int y0, int back);
  void disc(std::uint32_t colour, double cx, double cy, double r);

  FireRecolor recolor_;
  std::optional<QRgb> sparkTint_;
  double size_;
  double texel_;
  std::array<std::uint32_t, 9> ramp_{};
  std::uint32_t outline_;
  VisualRandom random_;
  std::vector<BeamPiece> pieces_;
  std::vector<BeamSpark> sparks_;
  std::vector<Blob> blobs_;
  std::vector<Flake> flakes_;
  std::vector<Stamp> stamps_;
  double pieceAcc_ = 0, sparkAcc_ = 0, elapsed_ = 0, blobAcc_ = 0, flakeAcc_ = 0;
  std::array<double, 2> stampAcc_{0, 0};
  bool stampsSeeded_ = false;
  FireTexelGrid mesh_;
  bool fillNext_ = true;
  bool hasBody_ = false;
  FireHeavyGate gate_;
  int gridW_ = 0, gridH_ = 0, gridC0_ = 0, gridTop_ = 0, gridBack_ = 0, gridAxis_ = 0;
  double peakThickness_ = 0;
  FireRowNoise core_{91}, blobA_{31}, blobB_{32};
  std::vector<float> weight_, heat_;
  std::vector<double> columnProfile_;
  std::vector<FireNoiseAxis> coreColumns_;  // the core noise's lattice columns of a fill
  std::vector<double> coreLines_;           // lattice rows blended along those columns
  struct CoreRun {
    int first, last;
    double profile;
  };
  std::vector<CoreRun> coreRuns_;  // columns of one half-height
  std::vector<std::uint8_t> band_, distance_;
  std::vector<std::int32_t> bandLo_, bandHi_, splatLo_, splatHi_;
  std::vector<std::uint8_t> scanA_, scanB_, codes_;  // outlined pushing's per-row scratch
  std::vector<std::int32_t> runStarts_;
};

}  // namespace grivvet::game
