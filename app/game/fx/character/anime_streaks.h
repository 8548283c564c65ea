#pragma once
// A burst of stubby speed streaks shooting out of a point, rasterised onto 2.5-unit cells (dark
// at the root, light at the tip), growing in five jumps and re-jittered at 12.5 Hz.

#include <QColor>
#include <QRectF>

#include <array>
#include <optional>
#include <random>
#include <vector>

#include "engine/position_component.h"
#include "fx/character/cinematic_random.h"

namespace grivvet::game {

struct AnimeStreak {
  double angle = 0;
  QColor color;
  double delay = 0;
  double lengthFactor = 1;
  double widthFactor = 1;
  double angleJitter = 0;
  double lengthJitter = 1;
  double widthJitter = 1;
  // Dark, base and light cells; empty until rasterised for `cachedGrowth` (and left empty by a
  // raster made without them: see `hasCells`).
  std::array<std::vector<QRectF>, 3> cells;
  // The same cells joined into row runs, the form drawn: cells never overlap, so a run paints
  // what its cells would, with a fraction of the fills.
  std::array<std::vector<QRectF>, 3> runs;
  bool stale = true;
  bool hasCells = true;  // whether `cells` are the raster's, or were left out
  // The rectangle (the burst's coordinates) outside which the raster left the cells out, if any.
  std::optional<QRectF> within;
  double cachedGrowth = -1;
  // The next reroll's jitter (angle, length, width), drawn a reroll early from the same generator
  // in the same order, and its bands when rasterised before the reroll is due (for `aheadGrowth`;
  // -1 when not yet).
  std::array<double, 3> ahead{0, 1, 1};
  std::array<std::vector<QRectF>, 3> aheadCells, aheadRuns;
  double aheadGrowth = -1;
  bool aheadHasCells = true;
  std::optional<QRectF> aheadWithin;

  void reroll(std::mt19937& rng);
  // Draws the jitter of the reroll after next into `ahead`.
  void rollAhead(std::mt19937& rng);
  // Takes the jitter drawn ahead, and its bands when they were made.
  void takeAhead();
  // Fills the three bands for a growth in (0, 1]; a streak of length 1 or less stays empty.
  // Without `withCells` only the runs are sure to be made: a level painter draws nothing else.
  // With `within`, cells outside it may be left out (those a level painter would draw outside
  // its image).
  void rasterise(double growth, double innerRadius, double outerRadius, double baseHalfWidth,
                 bool withCells = true, std::optional<QRectF> within = std::nullopt);
  // The same for the jitter drawn ahead, into `aheadCells` and `aheadRuns`.
  void rasteriseAhead(double growth, double innerRadius, double outerRadius, double baseHalfWidth,
                      bool withCells = true, std::optional<QRectF> within = std::nullopt);
  // The colour mixed 25 % toward black, the colour, the colour mixed 55 % toward white.
  std::array<QColor, 3> bandShades() const;
};

class AnimeStreakBurst : public PositionComponent, public TransientFx {
 public:
  AnimeStreakBurst(QPointF position, std::vector<QColor> colors, int count, int priority,
                   double life, double innerRadius, double outerRadius);

  const std::vector<AnimeStreak>& streaks() const { return streaks_; }
  double baseHalfWidth() const;
  // 1, falling to 0 over the last 0.3 s of the life.
  double fade() const;
  // The growth step of a streak now: five jumps within 0.2 s after its delay.
  static double growthAt(double sinceDelay);

  void onMount() override;
  void update(double dt) override;
  void render(QPainter& painter) override;

 private:
  // Rasterises a share of the fully grown streaks' next jitter, so that a reroll's rasters are
  // spread over the frames before it rather than all made in its own.
  void prepareAhead();

  std::vector<QColor> colors_;
  int count_;
  double life_, inner_, outer_;
  double age_ = 0, jitterClock_ = 0, lastDt_ = 0;
  std::mt19937 rng_{nextCinematicSeed()};
  std::vector<AnimeStreak> streaks_;
  // Whether rasters keep their cells: only a turned painter draws them.
  bool cellsWanted_ = false;
  // Where the last frame's rasters were cut (see AnimeStreak::within), for those made ahead.
  std::optional<QRectF> within_;
};

}  // namespace grivvet::game
