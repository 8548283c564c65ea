#pragma once
// The aether rune helix: three pixel strands twisting up a column around a fighter, a back half
// (multiply, dark teal) behind it and a front half (screen, pale aqua) before it, rasterised into
// a coarse texel grid 15 times a second.

#include <QImage>
#include <QPointF>

#include <vector>

#include "engine/position_component.h"

namespace grivvet::fx {

struct AetherHelixRun {
  int row = 0;
  int first = 0;
  int last = 0;
  double intensity = 0;
  bool operator==(const AetherHelixRun&) const = default;
};
std::vector<AetherHelixRun> aetherHelixRuns(int columns, bool front, int rows, int visibleRows,
                                            double time);
// Visible rows at a step of the 15 Hz clock: the column grows from the bottom over 0.3 s.
int aetherHelixVisibleRows(int rows, int step);
// Alpha of the strands at a step: full, then out in thirds over the last 0.45 s.
double aetherHelixAlpha(int step);

class AetherRuneHelix : public PositionComponent, public TransientFx {
 public:
  AetherRuneHelix(QPointF position, QSizeF size, bool front, double texel, int priority);
  void update(double dt) override;
  void render(QPainter& painter) override;
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  double texel() const { return texel_; }
  // The picture of a step (the texel grid, one pixel a texel).
  QImage pictureAt(int step) const;

 private:
  bool front_;
  double texel_;
  int columns_, rows_;
  double elapsed_ = 0;
  int step_ = -1;
  QImage picture_;
};

}  // namespace grivvet::fx

namespace grivvet::game {

// Back and front halves at the point; the helix is `helixWidth` wide.
void spawnAetherRuneHelix(Component& scene, QPointF point, int priority, double fighterWidth,
                          double helixWidth);

}  // namespace grivvet::game
