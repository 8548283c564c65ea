/*
 * Draws a gas cloud by advancing a blob simulation in steps of 1/15 s, turning each step into a
 * raster of tone numbers and painting runs of equal tone as plain rectangles. Updating only ages
 * the cloud, and the simulation moves on when rendering asks for a raster. A spawn makes a back
 * cloud and, given a clip, a front cloud that shows the gas only over a fighter's shape. The front
 * cloud borrows the back one's raster, so the two match and the simulation runs once for both.
 */
#include "fx/gas/gas_cloud.h"

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/seed_source.h"
#include "fx/ability_palette.h"
#include "fx/foot_anchor.h"
#include "fx/fx_host.h"
#include "fx/particles/square_fill.h"
#include "fx/timeline/floor_burst.h"

namespace grivvet::game {

std::array<std::uint32_t, 8> gasTonesOf(std::uint32_t color, double lightScale, double saturate) {
  return gasTones(color, lightScale, saturate);
}

// All eight tones come from the palette's glow colour.
std::array<std::uint32_t, 8> gasTones(const fx::AbilityPalette& palette, double lightScale,
                                      double saturate) {
  return gasTonesOf(palette.glow, lightScale, saturate);
}

// Here u and v are fractions of the fighter's box. Without a silhouette, or with too few cells to
// index, the shape is the ellipse that fills the box: the centre gives 0 and is inside, the corner
// gives 2 and is outside.
bool GasFrontClip::covers(double u, double v) const {
  const fx::FighterSilhouette* s = speciesName ? fx::fighterSilhouetteFor(*speciesName) : nullptr;
  if (!s ||
      s->cells.size() < std::size_t(fx::FighterSilhouette::size) * fx::FighterSilhouette::size) {
    const double a = (u - 0.5) * 2, b = (v - 0.5) * 2;
    return a * a + b * b <= 1;
  }
  if (flipped) u = 1 - u;
  // Tested after the flip, since a flipped u of 0 becomes 1. The half-open range keeps row and
  // column below n in the row-major lookup.
  if (u < 0 || v < 0 || u >= 1 || v >= 1) return false;
  const int n = fx::FighterSilhouette::size;
  return s->cells[std::size_t(int(v * n)) * n + std::size_t(int(u * n))] != 0;
}

double GasFrontClip::cover(double v) const {
  if (v >= bandStart + bandHeight) return 1;
  if (v <= bandStart || bandHeight <= 0) return 0;
  return (v - bandStart) / bandHeight;
}

double GasFrontClip::coverAt(double v) {
  return GasFrontClip{}.cover(v);
}

// The field must not be null, since update and render read it unchecked. The component has no size
// of its own, and its raster is drawn relative to the point.
GasCloudComponent::GasCloudComponent(QPointF point, std::shared_ptr<const GasCloudField> field,
                                     std::shared_ptr<const PieceSet> pieceSet,
                                     std::vector<GasPiece> pieces, int priority,
                                     std::array<std::uint32_t, 8> tones,
                                     std::optional<GasFrontClip> clip, GasCloudComponent* source)
    : PositionComponent(point, QSizeF(0, 0), Anchor::center),
      field_(std::move(field)),
      pieceSet_(std::move(pieceSet)),
      pieces_(std::move(pieces)),
      tones_(tones),
      clip_(std::move(clip)),
      source_(source) {
  setPriority(priority);
}

void GasCloudComponent::update(double dt) {
  elapsed_ += dt;
  if (elapsed_ >= field_->lifeSeconds) removeFromParent();
}

// Cancels the stage zoom in the cell size: at zoom 2 the factor is 0.5, so a cell of 4 becomes 2
// units and still covers 4 on screen. A zoom of 0 or less counts as 1.
double GasCloudComponent::zoomComp() const {
  fx::FxHost* host = fx::fxHostOf(this);
  if (!host) return 1;
  const double zoom = host->stageZoom();
  return zoom > 0 ? 1 / zoom : 1;
}

const GasRaster& GasCloudComponent::rasterAt(double t, double z) {
  // Once the source is gone, a front cloud carries on with a simulation of its own. The comparison
  // with this prevents endless recursion.
  if (GasCloudComponent* src = source_.get(); src && src != this) return src->rasterAt(t, z);
  // Time is rounded down to a step, so t = 0.5 gives step 7, and frames within one step reuse the
  // raster. The zoom is not part of that test, so a zoom change reaches the cell size at the next
  // step.
  const int step = int(std::floor(t * 15));
  if (raster_ && lastStep_ == step) return *raster_;
  lastStep_ = step;
  // A step earlier than the simulation's time starts it again from the field's beginning. The
  // small margin keeps rounding in the summed time from looking like a step back.
  if (!sim_ || sim_->time() > step / 15.0 + 1e-6) sim_.emplace(field_->start());
  sim_->advanceTo(step / 15.0, 1.0 / 15);
  const std::vector<GasBlob> blobs = sim_->blobs();
  raster_ = rasterizeGas(blobs, step, field_->seed, 4 * z, field_->halfWidth, field_->halfHeight,
                         step / 15.0 * field_->flowSpeed);
  if (pieceSet_ && !pieces_.empty()) stampGasPieces(*raster_, *pieceSet_, pieces_, blobs);
  ++rasterCount_;
  return *raster_;
}

bool GasCloudComponent::shows(const GasRaster& raster, int column, int row,
                              const std::optional<QRectF>& box, double coverage) const {
  if (!box) return true;
  // A cell is judged by its centre, so it is drawn whole or not at all. The range test on x also
  // means the box has a width above 0 when it is divided by.
  const double x = raster.originX + (column + 0.5) * raster.cell;
  if (x < box->left() || x >= box->right()) return false;
  const double y = raster.originY + (row + 0.5) * raster.cell;
  if (!clip_ || !clip_->covers((x - box->left()) / box->width(), (y - box->top()) / box->height()))
    return false;
  if (coverage >= 1) return true;
  // Thins the gas cell by cell where coverage is partial. The hash depends on the seed, the cell
  // and the 1/15 s step, so the pattern holds still between steps instead of flickering with every
  // frame.
  return fx::floorBurstHash(field_->seed + std::int64_t(column) * 7919 + std::int64_t(row) * 104729,
                            std::int64_t(std::floor(elapsed_ * 15)) + 977) < coverage;
}

void GasCloudComponent::render(QPainter& painter) {
  if (elapsed_ >= field_->lifeSeconds) return;
  const GasRaster& raster = rasterAt(elapsed_, zoomComp());
  std::optional<QRectF> box;
  if (clip_) {
    PositionComponent* fighter = clip_->fighter.get();
    // A front cloud has nothing to lie over without its fighter, so it draws nothing, while the
    // back cloud has no clip and is unaffected.
    if (!fighter || !fighter->isMounted() || fighter->isRemoving()) return;
    // Moves the box into the cloud's own coordinates, those of the raster: a fighter's left edge
    // at 100 and a cloud at 130 give -30.
    const QPointF topLeft = fighter->absolutePositionOfAnchor(Anchor::topLeft) - absolutePosition();
    box = QRectF(topLeft, fighter->size());
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  {
    // The enclosing block ends this object's life before the painter's state is restored.
    fx::SquareFill fill(painter);
    const double cell = raster.cell;
    for (int r = 0; r < raster.rows; ++r) {
      const double y = raster.originY + r * cell;
      double coverage = 1;
      if (box) {
        if (y + cell <= box->top() || y >= box->bottom()) continue;
        coverage = clip_->cover((y + cell / 2 - box->top()) / box->height());
        if (coverage <= 0) continue;
      }
      int c = 0;
      // Joins neighbouring shown cells of one tone into one rectangle: tones 3 3 3 5 take two
      // fills, not four. A negative tone is an empty cell, and a cell hidden by the clip ends a
      // run too.
      while (c < raster.cols) {
        const int tone = raster.at(c, r);
        if (tone < 0 || !shows(raster, c, r, box, coverage)) {
          ++c;
          continue;
        }
        int end = c + 1;
        while (end < raster.cols && raster.at(end, r) == tone &&
               shows(raster, end, r, box, coverage))
          ++end;
        fill.fill(QRectF(raster.originX + c * cell, y, (end - c) * cell, cell),
                  tones_[std::size_t(std::clamp(tone, 0, 7))]);
        c = end;
      }
    }
  }
  painter.restore();
}

std::vector<GasCloudComponent*> spawnGasCloud(Component& parent, QPointF at,
                                              const fx::AbilityPalette& palette,
                                              std::shared_ptr<const PieceSet> pieceSet,
                                              int priority, double width,
                                              std::optional<GasFrontClip> clip) {
  // Seeded once and then advanced by each spawn, so clouds started one after the other draw
  // different seeds. The mask keeps the low 30 bits, so a seed is never negative.
  static std::mt19937 seeds{freshVisualSeed()};
  auto field = std::make_shared<GasCloudField>();
  field->seed = std::int64_t(seeds() & ((1u << 30) - 1));
  // The given width is used as half the field's width: 100 makes a field 200 wide and 156 high.
  field->halfWidth = width;
  field->halfHeight = 0.78 * width;
  std::vector<GasPiece> pieces;
  if (pieceSet && !pieceSet->pieces.empty())
    pieces = gasCloudPieces(*field, int(pieceSet->pieces.size()));
  const auto tones = gasTones(palette, 0.79, 1.35);
  std::vector<GasCloudComponent*> out;
  // The back cloud must be created first, as the front one takes it as its raster source. A
  // priority of 10 puts them at 9 and 12, which leaves room between them for the fighter. The
  // parent owns both, and the result holds one pointer or two.
  out.push_back(parent.add(
      std::make_unique<GasCloudComponent>(at, field, pieceSet, pieces, priority - 1, tones)));
  if (clip)
    out.push_back(parent.add(std::make_unique<GasCloudComponent>(
        at, field, pieceSet, pieces, priority + 2, tones, std::move(clip), out.front())));
  return out;
}

}  // namespace grivvet::game
