#pragma once
// The venom glob: a ball of poison liquid in the pool's texel style that rides a carrier. While
// charging it swells in place, sucks bubbles in and hangs a drip; once released it follows its
// carrier, wobbling and shedding drops, and splashes into drops and a bubble swarm when it
// arrives, when its carrier goes, or on splashAt. It removes itself when the drops are gone.

#include <QPointF>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "engine/component.h"
#include "engine/seed_source.h"
#include "fx/poison/cell_runs.h"
#include "fx/poison/zeroed_cells.h"

namespace grivvet {
class PositionComponent;
}

namespace grivvet::fx {

namespace venom_glob {

// Grid cells of the glob's own grid; speeds in cells per second.
struct Drop {
  double x = 0, y = 0, vx = 0, vy = 0, r = 0, life = 0, age = 0;
};

struct Gather {
  double angle = 0, dist = 0, life = 0, size = 0;
  int kind = 0;  // bubble sheet column: 0, 1, 2 or 4
  double age = 0;
};

// A round splat stamp of radius rho, shared process-wide per quarter-texel radius.
struct Kernel {
  int half = 0;
  std::vector<float> weights;  // (2 half + 1) squared, row-major
  std::vector<int> span;       // per row offset: the largest |column| with weight, -1 for none
};
const Kernel& kernelFor(double rho);

// The overshooting ease of the glob's charge: 1 + 2.4 (x - 1)^3 + 1.4 (x - 1)^2.
double easeOutBack(double x);

}  // namespace venom_glob

struct VenomGlobOptions {
  double arcBoxes = 0;
  bool charge = false;
  double chargeScale = 1;
  double growSeconds = 0.22;
  int priority = 100;
  bool splashOnArrival = true;
};

class VenomGlob : public Component, public TransientFx {
 public:
  using Options = VenomGlobOptions;

  VenomGlob(PositionComponent* carrier, QPointF from, QPointF to, double width,
            Options options = {});
  ~VenomGlob() override;

  void release() { charge_ = false; }
  void splashAt(QPointF point);

  void update(double dt) override;
  void render(QPainter& painter) override;

  bool charging() const { return charge_; }
  PositionComponent* carrier() const { return carrier_.get(); }
  bool splashed() const { return splashAt_.has_value(); }
  double radius() const { return radius_; }
  double texel() const { return texel_; }
  QPointF bodyCell() const { return {x_, y_}; }
  QPointF gridOrigin() const { return {ox_, oy_}; }
  int columns() const { return w_; }
  int rows() const { return h_; }
  std::vector<venom_glob::Drop>& drops() { return drops_; }
  const std::vector<venom_glob::Gather>& gathers() const { return gathers_; }
  const CellRuns& runs() const { return runs_; }
  float fieldAt(int column, int row) const { return f_[std::size_t(row) * w_ + column]; }

  // One step and one rebuild of the tone cells (tests drive them).
  void step(double dt);
  // The tone of a cell of field value f (before the highlight), or -1 when it is empty.
  static int toneOf(double f, int column, int row, double age);
  void splat(double x, double y, double rho);

 private:
  double u() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  bool carrierMounted() const;
  void doSplash();
  void resolve(double R);
  void markRow(int row, int lo, int hi);

  Component::Ref<PositionComponent> carrier_;
  double width_, texel_, growSeconds_, chargeScale_;
  bool splashOnArrival_, charge_;
  QPointF to_;
  double ox_, oy_;
  int w_, h_;
  ZeroedCells<float> f_;
  std::vector<int> rowLo_, rowHi_;
  std::mt19937 rng_{freshVisualSeed()};
  std::vector<venom_glob::Drop> drops_;
  std::vector<venom_glob::Gather> gathers_;
  double age_ = 0, growT_ = 0, dripClock_ = 0, gatherClock_ = 0, resolveClock_ = 0;
  std::optional<double> splashAt_;
  double x_ = 0, y_ = 0, vx_ = 0, vy_ = 0, radius_ = 0;
  bool tracking_ = false;
  CellRuns runs_;
};

}  // namespace grivvet::fx

// The names the ability playback uses (it plays in grivvet::game).
namespace grivvet::game {
using fx::VenomGlob;
using fx::VenomGlobOptions;
}  // namespace grivvet::game
