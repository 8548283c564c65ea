#pragma once
// LavaPool: the burning floor the magma urn pours under its target. Drops fall, land and spread
// into blobs whose summed field is thresholded into a puddle of lava cells seen at a flat angle,
// glowing with moving veins and crust, hotter at first and when pulsed, with bubbles that open
// as rings and pop into embers. Fighters' shadows cool the lava under their feet and a dark rim
// hangs under the front edge. It lasts while its activity test holds, then sinks away in 0.8 s.
// Drawn under the fighters as one cell-run mesh, rasterised at 30 or 12 Hz.

#include <QPointF>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/component.h"
#include "engine/visual_random.h"
#include "fx/fire/fire_texel_toolkit.h"

namespace grivvet::fx {
struct GlowMask;
}

namespace grivvet::game {

class FighterComponent;
class LavaPool;

// A batch of square cells drawn as one cell-run batch.
class CellQuads {
 public:
  CellQuads();
  void reset() { count_ = 0; }
  void add(std::uint32_t colour, double x, double y, double side);
  void draw(QPainter& painter) const;
  int vertexCount() const { return count_; }
  const std::vector<float>& positions() const { return positions_; }
  const std::vector<std::uint32_t>& colours() const { return colours_; }

 private:
  std::vector<float> positions_;
  std::vector<std::uint32_t> colours_;
  int count_ = 0;
};

// The lava over one fighter's feet: drawn just above the fighter, it repaints the pool's cells
// over the lowest rows of the feet. The first front also draws the falling drops and the embers
// in front of the pool centre.
class LavaFront : public Component {
 public:
  LavaFront(LavaPool* pool, FighterComponent* fighter);
  void render(QPainter& painter) override;
  const CellQuads& quads() const { return quads_; }
  FighterComponent* fighter() const;

 private:
  Component::Ref<LavaPool> pool_;
  Component::Ref<FighterComponent> fighter_;
  CellQuads quads_;
};

class LavaPool : public Component {
 public:
  static constexpr int kW = 387;
  static constexpr int kH = 113;
  // The pool's reach on the ground, in texels.
  static constexpr double kReach = 158.72;
  static constexpr std::array<std::uint32_t, 9> kLavaRamp = {0xFF4A1A10u, 0xFF6A2014u, 0xFF8E2917u,
                                                             0xFFB8341Au, 0xFFE25E18u, 0xFFEE8B26u,
                                                             0xFFF3A638u, 0xFFF6CB6Au, 0xFFFAE38Au};

  struct Drop {
    double x, y, z, vx, vy, vz, r, g;
  };
  struct Blob {
    double x, y, radius, target, vx, vy, phase;
  };
  struct Bubble {
    double column, row, life, age = 0;
  };
  struct Ember {
    double x, y, vx, vy, life;
    int kind, frame;
    double size, age = 0;
  };

  LavaPool(std::function<bool()> isActive, QPointF centre,
           std::function<std::vector<FighterComponent*>()> fighters, double pourHeight, double size,
           std::optional<std::uint64_t> seed = std::nullopt);

  // Flares the pool: full pulse and three bubbles.
  void pulse();

  void update(double dt) override;
  void render(QPainter& painter) override;

  double texel() const { return texel_; }
  double ox() const { return ox_; }
  double oy() const { return oy_; }
  double t() const { return t_; }
  double fade() const { return fade_; }
  double pulseLevel() const { return pulse_; }
  std::uint32_t colorAt(int col, int row) const { return color_[std::size_t(row * kW + col)]; }
  int colBottom(int col) const { return colBottom_[std::size_t(col)]; }
  int vertexCount() const { return mesh_.vertexCount(); }
  const FireTexelGrid& mesh() const { return mesh_; }
  const std::vector<Drop>& drops() const { return drops_; }
  const std::vector<Blob>& blobs() const { return blobs_; }
  std::vector<Bubble>& bubbles() { return bubbles_; }
  const std::vector<Ember>& embers() const { return embers_; }
  // Tests: rasterise now with a given fade (the frame update does it on its cadence).
  void resolveNow(double fade) { resolve(fade); }
  // Tests: replace the drops.
  std::vector<Drop>& dropsForTests() { return drops_; }
  // Tests: replace the blobs.
  std::vector<Blob>& blobsForTests() { return blobs_; }

  // The ramp index of a band under a fighter's shadow at ellipse value e (e > 1: outside).
  static int footIndex(int band, double e);

  void onMount() override;
  void onRemove() override;
  const std::vector<Component::Ref<LavaFront>>& fronts() const { return fronts_; }
  void addFeetCells(CellQuads& quads, FighterComponent* fighter) const;
  void addDropCells(CellQuads& quads) const;
  void renderEmbers(QPainter& painter, bool front, const Component* owner);

 private:
  void pour(double H);
  void simulate(double dt);
  void spawnBubble();
  void spawnEmber(const Bubble* bubble);
  void resolve(double fade);
  void addEdgeShadow(double fade);

  std::function<bool()> isActive_;
  QPointF centre_;
  std::function<std::vector<FighterComponent*>()> fighters_;
  double size_;
  double texel_;
  double ox_, oy_;
  std::vector<float> f_;
  std::vector<std::uint32_t> color_;
  std::vector<std::int32_t> rowLo_, rowHi_, colBottom_;
  // Per column the lattice columns of the edge, vein and crust noises (worked out each resolve).
  std::vector<std::array<FireNoiseAxis, 3>> columnAxes_;
  std::vector<Drop> drops_;
  std::vector<Blob> blobs_;
  std::vector<Bubble> bubbles_;
  std::vector<Ember> embers_;
  double t_ = 0;
  double resolveAcc_ = 1;
  double bubbleTimer_ = 0, emberTimer_ = 0;
  std::optional<double> fadeStart_;
  double fade_ = 0;
  double pulse_ = 0;
  FireTexelGrid mesh_;
  VisualRandom random_;
  std::vector<Component::Ref<LavaFront>> fronts_;
};

}  // namespace grivvet::game
