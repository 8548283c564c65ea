#pragma once
// Loading of the piece sheets (one per swarm element, one of gas puffs) into process-wide tables
// the effects look up at spawn time, and the hit sprite query of the contact strike.

#include <QPointF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "engine/position_component.h"
#include "fx/impacts/impact_field.h"
#include "fx/impacts/piece_particles.h"

namespace grivvet {
class ImageCache;
}
namespace grivvet::fx {
class TimelinePlayer;
}

namespace grivvet::game {

// Fills the element piece table once (again only while no sheet was found), one sheet after the
// other, from "fx/pieces_<element>.png" in 8 × 10 cells.
QCoro::Task<> loadPieceSets(ImageCache& cache);
// Sets the gas puff set once from "fx/pieces_poison_puff.png" in 10 × 8 cells.
QCoro::Task<> loadGasPuffPieceSet(ImageCache& cache);
// The pieces of one sheet read by its red bytes, or none when the image is missing.
QCoro::Task<std::optional<PieceSet>> readPieceSheet(ImageCache& cache, QString path, int cellH = 10,
                                                    int cellW = 8);

// The loaded set of an element, or null.
std::shared_ptr<const PieceSet> pieceSetFor(const QString& element);
std::shared_ptr<const PieceSet> gasPuffPieceSet();
// Forgets both tables (tests).
void clearPieceSets();

// Hands the effect preload the piece set loaders as its "loadPieceSets" and
// "loadGasPuffPieceSet" steps.
void registerImpactArtSteps();

// Whether the effect timeline "hit_sprite_timeline" is loaded.
bool hitSpriteExists();

// One procedural impact on the stage: its body redrawn at 15 steps per second in cells of 4
// screen pixels, its sparks moving smoothly on top; it removes itself after the shape's seconds.
class ImpactBurstComponent : public PositionComponent, public TransientFx {
 public:
  ImpactBurstComponent(QPointF position, std::unique_ptr<ImpactBurst> burst, int priority,
                       std::vector<std::uint32_t> tones);

  void update(double dt) override;
  void render(QPainter& painter) override;

  const ImpactBurst& burst() const { return *burst_; }
  const std::vector<std::uint32_t>& tones() const { return tones_; }
  double elapsed() const { return elapsed_; }
  // 1 / the stage zoom, 1 without a host or a usable zoom.
  double zoomComp() const;
  // The body grid at t, from the cache while the step and cell size are unchanged.
  const GasRaster& rasterAt(double t, double zoomComp);
  int cachedStep() const { return cachedStep_; }
  // The step whose grid was made ahead, in a frame between steps; -1 when none waits.
  int preparedStep() const { return preparedStep_; }

 private:
  void prepareNextStep();
  // On stage, picks the frame of the step to make the next grid in: the least loaded one.
  void planQuarter(double intoStep);

  std::unique_ptr<ImpactBurst> burst_;
  std::vector<std::uint32_t> tones_;
  double elapsed_ = 0;
  int cachedStep_ = -1;
  double cachedCell_ = 0;
  std::optional<GasRaster> cached_;
  // Bursts spawned together would all make their next grid in the same frame; each makes it
  // ahead at its own quarter of the step instead (the grid depends on the step alone).
  int prepareQuarter_ = 0;
  int plannedStep_ = -1;
  int preparedStep_ = -1;
  double preparedCell_ = 0;
  std::optional<GasRaster> prepared_;
};

// A burst of an element's hand-drawn pieces, recoloured in its four tones and stepped at 15
// frames per second; it removes itself after the shape's seconds.
class PieceSwarmComponent : public PositionComponent, public TransientFx {
 public:
  PieceSwarmComponent(QPointF position, std::vector<PiecePart> parts, int priority,
                      std::shared_ptr<const PieceSet> set, const PieceSwarmShape& shape,
                      std::vector<std::uint32_t> tones);
  void update(double dt) override;
  void render(QPainter& painter) override;
  const std::vector<PiecePart>& parts() const { return parts_; }
  const std::vector<std::uint32_t>& tones() const { return tones_; }

 private:
  std::vector<PiecePart> parts_;
  std::shared_ptr<const PieceSet> set_;
  const PieceSwarmShape& shape_;
  std::vector<std::uint32_t> tones_;
  double elapsed_ = 0;
};

// A swarm of the element's loaded pieces at a point; null without a shape or a loaded set.
PieceSwarmComponent* spawnPieceSwarm(Component& scene, const QString& element, QPointF position,
                                     int priority);

struct ProceduralImpactOptions {
  bool clamp = true;
  std::optional<QPointF> outward;
  std::optional<std::int64_t> seed;
  std::optional<ImpactShape> shapeOverride;
  std::optional<std::vector<std::uint32_t>> tonesOverride;
};

// The element's impact at a point: the hit sprite timeline (tinted for the element) when it is
// loaded and no shape is forced, except for fire and poison; else the procedural burst. Null when
// the sprite played or the element has no impact shape.
ImpactBurstComponent* spawnProceduralImpact(Component& scene, const QString& element,
                                            QPointF position, int priority,
                                            const ProceduralImpactOptions& options = {});
// "hit_sprite_timeline" with its feet 70 below the point, or null when it is not loaded.
fx::TimelinePlayer* spawnHitSprite(Component& scene, const QString& element, QPointF position,
                                   int priority);

}  // namespace grivvet::game
