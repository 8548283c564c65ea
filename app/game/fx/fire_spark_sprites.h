#pragma once
// Batched sprite particles. Components never draw small sheet sprites themselves: during their
// render they queue them with drawParticle / drawParticles / drawParticlePiece into the particle
// layer of their top-level priority; each layer draws, in the next frame's render, all sprites of
// one image into one texel raster (a shared pixel grid) and blits it scaled without smoothing.
// Sheets are read as cells 63 wide and 65 high; each cell's visible centre and extent are
// measured once per image.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "canvas/sprite_batch.h"
#include "engine/component.h"

class QPainter;

namespace grivvet {
class Game;
class ImageCache;
class VisualRandom;
}  // namespace grivvet

namespace grivvet::fx {

constexpr int kSparkCellW = 63;
constexpr int kSparkCellH = 65;
// Frames per row of the fire spark sheet (10 rows).
constexpr std::array<int, 10> kFireSparkRowFrames{6, 6, 5, 5, 5, 5, 5, 5, 4, 4};

struct SparkCell {
  float cx = 31.5f, cy = 32.5f, extent = 63.f;
  // The visible box inside the cell (the whole cell when it has no opaque pixel); drawing only
  // this part gives the same pixels as drawing the cell.
  QRect visible{0, 0, 63, 65};
};

// The analysed art of one sheet image.
struct SparkArt {
  QImage color;  // alpha >= 128 made opaque in its own colour, the rest transparent
  QImage grey;   // the same pixels as grey (for tinting)
  std::vector<std::vector<SparkCell>> cells;  // rows of up to 8 cells
  SparkCell cell(int row, int frame) const;
};

// The analysis of an image (done once, kept for the run); null for a null image.
const SparkArt* sparkArtOf(const QImage& image);
// Whether the image's analysis is kept already (none is made).
bool sparkArtMeasured(const QImage& image);
bool particlePieceArtReady(const QImage& image);

double fireSparkTexel(double width);
std::array<double, 3> fireSparkShadeGains(VisualRandom& random);
QImage fireSparkSheet(ImageCache& cache);
QImage fireSparkSheet();

struct ParticleOptions {
  double alpha = 1;
  std::optional<double> depthY;
  std::optional<std::array<double, 3>> gains;
  int minTexels = 8;
  std::optional<QColor> tint;
};

void drawParticle(QPainter& painter, const QImage& sheet, int frame, const Component* owner,
                  int row, double angle, double x, double y, double gridWidth, double size,
                  const ParticleOptions& options = {});
void drawParticles(QPainter& painter, const QImage& sheet, const float* angles,
                   const std::uint8_t* frames, int count, const Component* owner, double gridWidth,
                   const std::uint8_t* rows, const float* sizes, const std::uint32_t* colors,
                   const float* xs, const float* ys);
void drawParticlePiece(QPainter& painter, const QImage& image, const Component* owner,
                       QRectF source, double angle, double x, double y, double gridWidth,
                       double alpha = 1);

// The sprites of one image queued into one layer for one frame.
struct TexelBatch {
  std::optional<double> texel;
  std::vector<SpriteCell> plain;
  std::vector<SpriteCell> tinted;
  double minX, minY, maxX, maxY;
  // The texel the cells were moved back by, in place, to sit on the raster a draw used: a frame
  // painted again before the next update moves them only by what changed.
  QPoint shifted;
  TexelBatch() { reset(); }
  void reset();
  void widen(double x, double y, double n);
  bool empty() const { return plain.empty() && tinted.empty(); }
};

// Draws the sprites queued for its priority, one frame after they were queued.
class ParticleLayer : public Component {
 public:
  explicit ParticleLayer(int priority);
  TexelBatch& batchFor(const SparkArt* art) { return fill_.of(art); }
  void update(double dt) override;
  void render(QPainter& painter) override;
  // Sprites waiting for the next render (tests).
  int queuedForDraw() const;

  bool first = false;  // the game's first layer refreshes the depth zones

 private:
  // The batches of one frame in the order their arts were first queued: where sparks of two
  // arts overlap, the art queued later draws on top, as the components that queued them do.
  struct Batches {
    struct Slot {
      const SparkArt* art;
      TexelBatch batch;
    };
    std::vector<Slot> slots;  // [0, used): this frame's; the rest keep their memory for reuse
    std::size_t used = 0;
    TexelBatch& of(const SparkArt* art);
    void reset();
  };
  // With `written`: each device row's columns [first, last) that the draw may have written
  // widened to take them in (the painter's transform a translation).
  void drawBatches(QPainter& painter, std::vector<std::pair<int, int>>* written = nullptr);
  Batches fill_;
  Batches draw_;
  bool rendered_ = true;
  // The cut-out layer and its mask, kept between frames (fresh images every frame cost their
  // page faults). The cut and the compose leave clear what they read, so the part of a buffer
  // known clear is kept too, and a view reaching past it clears only what lies past it.
  struct KeptBuffer {
    QImage image;
    QSize clear;
  };
  // A clear view of `size` at the start of the buffer, grown as needed.
  static QImage clearView(KeptBuffer& kept, QSize size);
  KeptBuffer layerBuffer_, maskBuffer_;
  // What the sprites of a batch may write: each one's box, and per raster row the columns.
  std::vector<QRect> reaches_;
  std::vector<std::pair<int, int>> spans_;
  // Per row of a cut-out layer, the columns its batches wrote.
  std::vector<std::pair<int, int>> written_;
};

// The layer of a priority in a game (created and added on first use).
ParticleLayer* particleLayerOf(Game* game, int priority);

// A floor area whose particles move to a layer of higher priority, with the zone's fighter cut
// out of that layer so the particles never cover it.
struct ParticleDepthZone {
  struct Bounds {
    double x0, x1, floorY;
  };
  std::function<Bounds()> bounds;
  std::function<int()> priority;
  std::function<bool()> alive;
  Component::Ref<Component> fighter;
};
void addParticleDepthZone(Game* game, ParticleDepthZone zone);

}  // namespace grivvet::fx
