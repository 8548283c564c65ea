#pragma once
// The shared poison pool: every poison effect that leaves liquid on the floor joins one
// PoisonPoolField, which pours its spots into the pool already on the stage or starts a new one.
// The PoisonPool is a texel-grid liquid (drops fall, land as blobs, bubble, drain) drawn as one
// run-packed quad list behind the fighters, with a front layer per fighter that repaints the
// liquid over its soles.

#include <QPointF>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "engine/component.h"
#include "engine/seed_source.h"
#include "fx/poison/cell_runs.h"
#include "fx/poison/poison_pool_tones.h"
#include "fx/poison/zeroed_cells.h"

class QPainter;

namespace grivvet {
class PositionComponent;
}

namespace grivvet::fx {

class PoisonPool;

// The nine tones of poison liquid (0 darkest; 8 only for highlights); the venom glob shares them.
inline constexpr std::array<std::uint32_t, 9> kPoisonTones{0xFF3B4E12, 0xFF43540E, 0xFF4A5B0B,
                                                           0xFF526107, 0xFF7C9A07, 0xFF9ABD09,
                                                           0xFFC0E80B, 0xFFD6E83A, 0xFFF4FFB8};

// Seeded value noise over 256 x 256 lattices (one per seed, 16 slots, built on first use).
double poisonNoise(int seed, double x, double y);
// The lattice value at (column, row) of a seed (both taken modulo 256).
float poisonLatticeAt(int seed, int column, int row);

// poisonNoise along one row: at(x) == poisonNoise(seed, x, y), y's half of the work done once.
class PoisonNoiseRow {
 public:
  PoisonNoiseRow(int seed, double y);
  double at(double x) const;

 private:
  const float* top_;
  const float* bottom_;
  double sy_;
};

namespace poison_pool {

struct Spot {
  std::function<bool()> alive;
  double radiusMul = 1;
};

// Pool units: texels from the pool centre on the unsquashed floor plane.
struct Drop {
  std::shared_ptr<Spot> spot;
  double originX = 0, originY = 0;
  double x = 0, y = 0, z = 0;
  double vx = 0, vy = 0, vz = 0;
  double landR = 0, spread = 0;
};

struct Blob {
  std::shared_ptr<Spot> spot;
  double originX = 0, originY = 0;
  double x = 0, y = 0, r = 0;
  double vx = 0, vy = 0;
  double targetR = 0, phase = 0;
};

// Grid cells.
struct Dome {
  double column = 0, row = 0, life = 0, r = 0, age = 0;
};
struct Ring {
  double column = 0, row = 0, r = 0, age = 0;
};

// Scene units.
struct Riser {
  double x = 0, y = 0, rise = 0, wobble = 0, phase = 0, life = 0, size = 0;
  int variant = 0;
  double age = 0;
};

// Draws the pool's liquid over one fighter's soles (and, for the first front, the flying drops
// and the front risers).
class PoisonFront : public Component, public TransientFx {
 public:
  PoisonFront(PoisonPool* pool, PositionComponent* fighter);
  void update(double dt) override;
  void render(QPainter& painter) override;
  PositionComponent* fighter() const { return fighter_.get(); }
  const CellRuns& batch() const { return batch_; }
  // Fills the batch as render does, without drawing (tests).
  void fill();

 private:
  // Gone before its pool only when the scene tears down the whole tree.
  Component::Ref<PoisonPool> pool_;
  Component::Ref<PositionComponent> fighter_;
  CellRuns batch_;
};

}  // namespace poison_pool

struct PoisonJoinOptions {
  std::function<bool()> alive;
  double dropHeight = 0;
  // Without `alive`: alive from the join until it leaves the scene.
  Component* member = nullptr;
  double spotScale = 1;
};

class PoisonPoolField {
 public:
  using JoinOptions = PoisonJoinOptions;

  // Adds the spots to the last field's pool when it is live, has this parent and covers `at`
  // across; else starts a new field (and pool) at `at`. scale and size: 0.52 W and 8 W for the
  // width W of the fighter involved.
  static PoisonPoolField* join(Component& parent, QPointF at, const std::vector<QPointF>& spots,
                               double scale, double size, JoinOptions options = {});
  // The field the last join started, while its pool exists.
  static PoisonPoolField* last();
  // Makes the two grids of the pool a join with this scale and size would start, faults in the
  // rows about their centre that its blobs reach, and keeps them for the next pool made: at a
  // battle's load, so that its first pool's frames fault in none of their pages.
  static void warmGrids(double scale, double size);

  bool covers(QPointF point) const;
  bool isLive() const;
  PoisonPool* pool() const { return pool_; }
  Component* parent() const { return parent_; }
  QPointF centre() const { return centre_; }
  double size() const { return size_; }
  int aliveTestCount() const { return int(tests_.size()); }

 private:
  friend class PoisonPool;
  PoisonPoolField(Component& parent, QPointF centre, double size)
      : parent_(&parent), centre_(centre), size_(size) {}
  bool anyAlive() const;

  Component* parent_;
  QPointF centre_;
  double size_;
  std::vector<std::function<bool()>> tests_;
  PoisonPool* pool_ = nullptr;
};

class PoisonPool : public Component, public TransientFx {
 public:
  using Fighters = std::function<std::vector<PositionComponent*>()>;

  PoisonPool(std::function<bool()> alive, QPointF centre, Fighters fighters, double size,
             double width);
  ~PoisonPool() override;

  void addSpot(QPointF point, std::function<bool()> alive, double dropHeight = 0,
               double radiusMul = 1);
  // The 14 heavy and 22 splash drops of one spot at pool position (u, v), falling from height
  // (texels, at least 10).
  void pourAt(const std::shared_ptr<poison_pool::Spot>& spot, double u, double v, double height);
  // A flare: brightness up and four domes at once.
  void pulse();

  void onMount() override;
  void onRemove() override;
  void update(double dt) override;
  void render(QPainter& painter) override;

  // The simulation step and the raster rebuild on their own (tests drive them).
  void simulate(double dt);
  void resolve(double k);
  void spawnDome();

  // The tone of a cell of field value f before domes, rings and shadows; -1 when it is dry.
  static int baseTone(double f, int column, int row, double k, double age, double pulse);

  double exitK() const;
  double texel() const { return texel_; }
  double width() const { return width_; }
  int columns() const { return w_; }
  int rows() const { return h_; }
  QPointF gridOrigin() const { return {ox_, oy_}; }
  QPointF centre() const { return {cx_, cy_}; }
  double age() const { return age_; }
  std::optional<double> exitAt() const { return exitAt_; }
  double pulseLevel() const { return pulse_; }
  // How many times the raster was rebuilt (tests of the schedule).
  int resolveCount() const { return resolves_; }

  float fieldAt(int column, int row) const { return f_[index(column, row)]; }
  std::uint32_t colorAt(int column, int row) const { return color_[index(column, row)]; }
  void setFieldAt(int column, int row, float value);
  int rowLo(int row) const { return rowLo_[std::size_t(row)]; }
  int rowHi(int row) const { return rowHi_[std::size_t(row)]; }
  int colBottom(int column) const {
    return colBottom_.empty() ? -1 : colBottom_[std::size_t(column)];
  }
  void markRow(int row, int lo, int hi);

  std::vector<poison_pool::Drop>& drops() { return drops_; }
  std::vector<poison_pool::Blob>& blobs() { return blobs_; }
  std::vector<poison_pool::Dome>& domes() { return domes_; }
  std::vector<poison_pool::Ring>& rings() { return rings_; }
  std::vector<poison_pool::Riser>& risers() { return risers_; }
  const std::vector<poison_pool::PoisonFront*>& fronts() const { return fronts_; }
  const CellRuns& runs() const { return runs_; }
  void setRandomSeed(std::uint32_t seed) { rng_.seed(seed); }

  // Feet, drops and risers of the front layers.
  void addFeetCells(CellRuns& batch, PositionComponent* fighter);
  void addDropCells(CellRuns& batch) const;
  void renderRisers(QPainter& painter, bool front);

  // The field that joined this pool (null for a pool made on its own).
  PoisonPoolField* field() const { return field_.get(); }

 private:
  friend class PoisonPoolField;
  std::size_t index(int column, int row) const { return std::size_t(row) * w_ + column; }
  // colorAt, without reading the grid outside the row's marked cells (all zero there): a page
  // no liquid reached stays untouched.
  std::uint32_t wetColorAt(int column, int row) const {
    const std::size_t r = std::size_t(row);
    return column < rowLo_[r] || column > rowHi_[r] ? 0u : color_[index(column, row)];
  }
  double u() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  int randInt(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  void spawnRiser(const poison_pool::Dome& dome);
  void addEdgeShadow(double k);

  std::function<bool()> alive_;
  Fighters fighters_;
  double cx_, cy_, width_, texel_;
  int w_, h_;
  double ox_, oy_;
  ZeroedCells<float> f_;
  ZeroedCells<std::uint32_t> color_;
  std::vector<int> rowLo_, rowHi_, colBottom_;
  std::vector<poison_pool::Drop> drops_;
  std::vector<poison_pool::Blob> blobs_;
  std::vector<poison_pool::Dome> domes_;
  std::vector<poison_pool::Ring> rings_;
  std::vector<poison_pool::Riser> risers_;
  std::vector<poison_pool::PoisonFront*> fronts_;
  std::mt19937 rng_{freshVisualSeed()};
  double age_ = 0, resolveClock_ = 1, domeClock_ = 0, pulse_ = 0;
  std::optional<double> exitAt_;
  int resolves_ = 0;
  CellRuns runs_;
  // Scratch of the rebuild: its noise columns and one row's base tones.
  poison_pool::ToneColumns toneColumns_;
  std::vector<int> rowTones_;
  std::vector<double> edgeDepth_;
  // A blob splat's squared column offsets, by column.
  std::vector<double> columnSquares_;
  std::unique_ptr<PoisonPoolField> field_;
};

}  // namespace grivvet::fx
