/*
 * Draws element impacts as blocky pixel effects whose grids and pieces change 15 times a second.
 * Async loaders fill two process-wide stores of piece sets, and spawnPieceSwarm shows nothing
 * until its element's set is in. spawnProceduralImpact plays the hit sprite timeline where that
 * applies and otherwise adds an ImpactBurstComponent. Its render computes a cell grid when the
 * step or zoom changes; its update tries to prepare the next grid beforehand in a quieter frame,
 * guided by a load table the bursts share. Both component types remove themselves when their
 * shape's time is up.
 */
#include "fx/impacts/impact_burst.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/visual_random.h"
#include "fx/ability/ability_palette.h"
#include "fx/fx_host.h"
#include "fx/fx_sheet_registry.h"
#include "fx/fx_timeline_spawn.h"
#include "fx/particles/square_fill.h"
#include "fx/timeline/fx_timeline_store.h"

namespace grivvet::game {

namespace {
// Plain statics without a lock, so loading, lookup and clearing have to stay on one thread.
QHash<QString, std::shared_ptr<const PieceSet>>& pieceSets() {
  static QHash<QString, std::shared_ptr<const PieceSet>> sets;
  return sets;
}
std::shared_ptr<const PieceSet>& gasPuffs() {
  static std::shared_ptr<const PieceSet> set;
  return set;
}
}  // namespace

QCoro::Task<std::optional<PieceSet>> readPieceSheet(ImageCache& cache, QString path, int cellH,
                                                    int cellW) {
  const QImage loaded = co_await cache.load(path);
  if (loaded.isNull()) co_return std::nullopt;
  const QImage image = loaded.convertToFormat(QImage::Format_RGBA8888);
  const int w = image.width(), h = image.height();
  std::vector<std::uint8_t> grey(std::size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const uchar* line = image.constScanLine(y);
    // RGBA8888 keeps red in the first byte of each pixel, so red alone is taken as the grey value.
    // Copying row by row drops any scan-line padding, leaving exactly w values a row.
    for (int x = 0; x < w; ++x) grey[std::size_t(y) * w + x] = line[x * 4];
  }
  co_return readAnimPieceSheet(grey, w, cellH, cellW);
}

QCoro::Task<> loadPieceSets(ImageCache& cache) {
  if (!pieceSets().isEmpty()) co_return;
  // The table is built aside and moved in at the end, so lookups made while a sheet is awaited
  // never see a half-filled one. Elements whose sheet is missing or empty are left out; if none
  // loads, the next call tries again.
  QHash<QString, std::shared_ptr<const PieceSet>> table;
  for (const QString& element : pieceSwarmElements()) {
    auto set = co_await readPieceSheet(
        cache, QStringLiteral("fx/pieces_") + element + QStringLiteral(".png"));
    if (set && !set->empty()) table.insert(element, std::make_shared<PieceSet>(std::move(*set)));
  }
  pieceSets() = std::move(table);
}

QCoro::Task<> loadGasPuffPieceSet(ImageCache& cache) {
  if (gasPuffs()) co_return;
  auto set = co_await readPieceSheet(cache, QStringLiteral("fx/pieces_poison_puff.png"), 8, 10);
  if (set && !set->empty()) gasPuffs() = std::make_shared<PieceSet>(std::move(*set));
}

std::shared_ptr<const PieceSet> pieceSetFor(const QString& element) {
  return pieceSets().value(element);
}

std::shared_ptr<const PieceSet> gasPuffPieceSet() {
  return gasPuffs();
}

void clearPieceSets() {
  // Swarms on screen hold their own shared pointer to a set and keep drawing; the emptied stores
  // let the loaders read the sheets again.
  pieceSets().clear();
  gasPuffs().reset();
}

void registerImpactArtSteps() {
  fx::registerFxArtStep(QStringLiteral("loadPieceSets"),
                        [](ImageCache& cache) { return loadPieceSets(cache); });
  fx::registerFxArtStep(QStringLiteral("loadGasPuffPieceSet"),
                        [](ImageCache& cache) { return loadGasPuffPieceSet(cache); });
}

bool hitSpriteExists() {
  return fx::FxTimelineStore::of("hit_sprite_timeline") != nullptr;
}

ImpactBurstComponent::ImpactBurstComponent(QPointF position, std::unique_ptr<ImpactBurst> burst,
                                           int priority, std::vector<std::uint32_t> tones)
    : PositionComponent(position, QSizeF(0, 0), Anchor::center),
      burst_(std::move(burst)),
      tones_(std::move(tones)) {
  setPriority(priority);
  static unsigned impactBurstsMade = 0;
  // The starting quarters run 1, 2, 3, 1, so consecutive bursts differ even where planQuarter
  // cannot choose.
  prepareQuarter_ = int(1 + impactBurstsMade++ % 3);
}

void ImpactBurstComponent::update(double dt) {
  elapsed_ += dt;
  if (elapsed_ >= burst_->shape().seconds) {
    removeFromParent();
    return;
  }
  prepareNextStep();
}

namespace {

// The grids planned for each of the next few frames (of 1/60 s of game time), weighted by
// their kind's cost: a burst makes its next grid in the least loaded frame of its step, so
// rounds of bursts whose steps interleave spread their grids over the frames between steps.
struct PlannedGrids {
  std::array<std::pair<long long, double>, 8> slots{};  // (frame, weight)
  // Frames eight apart share a slot, such as 100 and 108 in slot 4; the stored frame number
  // exposes a stale slot, which restarts at zero load. Plans reach at most two frames ahead, so
  // the frames planned for one game do not collide.
  double& at(long long frame) {
    auto& slot = slots[std::size_t(((frame % 8) + 8) % 8)];
    if (slot.first != frame) slot = {frame, 0};
    return slot.second;
  }
};

PlannedGrids& plannedGrids() {
  static PlannedGrids planned;
  return planned;
}

// A gas grid takes about three times a density or flame grid.
double gridWeight(ImpactKind kind) {
  return kind == ImpactKind::dust || kind == ImpactKind::puff ? 3 : 1;
}

std::optional<long long> frameOf(const Component* c) {
  const Game* game = c->findGame();
  if (!game) return std::nullopt;
  return std::llround(game->elapsed() * 60);
}

}  // namespace

void ImpactBurstComponent::planQuarter(double intoStep) {
  const auto now = frameOf(this);
  if (!now) return;  // off stage: the quarter it was given
  // At 60 frames a second a step lasts four frames, so one quarter is one frame. The search runs
  // from the present quarter to the third and moves only to a strictly smaller load, so a tie
  // keeps the earlier frame. In quarter 1, with loads 3, 0 and 0 for this and the next two frames,
  // it picks quarter 2 and adds its weight there.
  const int current = std::clamp(int(std::floor(4 * intoStep + 1e-6)), 1, 3);
  int best = current;
  double least = plannedGrids().at(*now);
  for (int q = current + 1; q <= 3; ++q)
    if (const double load = plannedGrids().at(*now + q - current); load < least) {
      least = load;
      best = q;
    }
  prepareQuarter_ = best;
  plannedGrids().at(*now + best - current) += gridWeight(burst_->shape().kind);
}

void ImpactBurstComponent::prepareNextStep() {
  if (!cached_) return;
  const double steps = 15 * elapsed_;
  const int step = int(std::floor(steps));
  const int next = step + 1;
  // Goes on only once the current step has been drawn, the next is not ready yet and a quarter of
  // the step has passed. At 0.12 s, 15 * 0.12 = 1.8: step 1 is current, step 2 is next, and 0.8 of
  // the step is gone.
  if (cachedStep_ != step || preparedStep_ == next || steps - step < 0.25 - 1e-6) return;
  if (next / 15.0 >= burst_->shape().seconds) return;
  if (plannedStep_ != step) {
    plannedStep_ = step;
    planQuarter(steps - step);
  }
  if (steps - step < 0.25 * prepareQuarter_ - 1e-6) return;
  const double cell = 4 * zoomComp();
  // The zoom has changed since the drawn grid; rasterAt accepts a prepared grid only at an exactly
  // equal cell size, so nothing is made until render has caught up.
  if (cell != cachedCell_) return;
  // Mid-step, so the step cannot round to its neighbour.
  prepared_ = burst_->rasterAt((next + 0.5) / 15, cell);
  preparedStep_ = next;
  preparedCell_ = cell;
}

double ImpactBurstComponent::zoomComp() const {
  return fx::zoomCompensationOf(this);
}

const GasRaster& ImpactBurstComponent::rasterAt(double t, double comp) {
  const int step = int(std::floor(15 * t));
  const double cell = 4 * comp;
  // A grid is reused while both step and cell size hold: one made at 0.5 s belongs to step 7 and
  // serves until 8 / 15 s. The returned reference shows the new grid after a later call replaces
  // it.
  if (!cached_ || cachedStep_ != step || cachedCell_ != cell) {
    cachedStep_ = step;
    cachedCell_ = cell;
    if (prepared_ && preparedStep_ == step && preparedCell_ == cell) {
      cached_ = std::move(prepared_);
    } else {
      cached_ = burst_->rasterAt(t, cell);
      if (const auto now = frameOf(this))
        plannedGrids().at(*now) += gridWeight(burst_->shape().kind);
    }
    prepared_.reset();
    preparedStep_ = -1;
  }
  return *cached_;
}

void ImpactBurstComponent::render(QPainter& painter) {
  const ImpactShape& shape = burst_->shape();
  if (elapsed_ >= shape.seconds || tones_.empty()) return;
  const double comp = zoomComp();
  const GasRaster& grid = rasterAt(elapsed_, comp);
  const int last = int(tones_.size()) - 1;
  auto tone = [&](int index) { return tones_[std::size_t(std::clamp(index, 0, last))]; };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  // Thousands of cell runs and spark squares a frame: written straight into the frame's pixels
  // (the painter's own result) rather than one fillRect call each.
  fx::SquareFill fill(painter);
  for (int row = 0; row < grid.rows; ++row) {
    // Equal neighbours in a row are merged into one rectangle; a negative tone marks an empty cell
    // and is not painted.
    int col = 0;
    while (col < grid.cols) {
      const int cellTone = grid.at(col, row);
      int end = col + 1;
      while (end < grid.cols && grid.at(end, row) == cellTone) ++end;
      if (cellTone >= 0)
        fill.fill(QRectF(grid.originX + col * grid.cell, grid.originY + row * grid.cell,
                         (end - col) * grid.cell, grid.cell),
                  tone(cellTone));
      col = end;
    }
  }
  const double px = 4 * comp;
  for (const PixelSpark& spark : burst_->particles()) {
    const auto head = spark.posAt(elapsed_);
    if (!head) continue;
    const double speed = std::hypot(spark.vx, spark.vy);
    // A spark without speed has no direction, so its trail collapses onto the head rather than
    // dividing by zero.
    const double dx = speed < 0.000001 ? 0 : spark.vx / speed;
    const double dy = speed < 0.000001 ? 0 : spark.vy / speed;
    // The trail is counted in whole squares behind the head, at most 24: length 30 at 4 a square
    // gives 7, so eight squares with the head. Spark tones follow the grid's toneLevels in the
    // same list.
    const int n = std::clamp(int(std::floor(spark.lengthAt(elapsed_) / px)), 0, 24);
    const std::uint32_t c = tone(shape.toneLevels + spark.tone);
    for (int i = 0; i <= n; ++i)
      fill.fill(
          QRectF(std::floor((head->x() - dx * i * px) / px) * px,
                 std::floor((head->y() - dy * i * px) / px) * px, spark.size * px, spark.size * px),
          c);
  }
  painter.restore();
}

PieceSwarmComponent::PieceSwarmComponent(QPointF position, std::vector<PiecePart> parts,
                                         int priority, std::shared_ptr<const PieceSet> set,
                                         const PieceSwarmShape& shape,
                                         std::vector<std::uint32_t> tones)
    : PositionComponent(position, QSizeF(0, 0), Anchor::center),
      parts_(std::move(parts)),
      set_(std::move(set)),
      shape_(shape),
      tones_(std::move(tones)) {
  setPriority(priority);
}

void PieceSwarmComponent::update(double dt) {
  elapsed_ += dt;
  if (elapsed_ >= shape_.seconds) removeFromParent();
}

void PieceSwarmComponent::render(QPainter& painter) {
  if (elapsed_ >= shape_.seconds || !set_ || tones_.empty()) return;
  const double px = 4 * fx::zoomCompensationOf(this);
  // Time is cut down to fifteenths, so pieces move in steps: 0.1 s draws as 1 / 15 s.
  const double t = std::floor(15 * elapsed_) / 15;
  const int last = int(tones_.size()) - 1;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  fx::SquareFill fill(painter);
  renderPieceSwarm(
      parts_, *set_,
      [&](double x, double y, int tone) {
        fill.fill(QRectF(x, y, px, px), tones_[std::size_t(std::clamp(tone, 0, last))]);
      },
      t, px);
  painter.restore();
}

PieceSwarmComponent* spawnPieceSwarm(Component& scene, const QString& element, QPointF position,
                                     int priority) {
  const PieceSwarmShape* shape = pieceSwarmShapeFor(element);
  auto set = pieceSetFor(element);
  if (!shape || !set || set->empty()) return nullptr;
  const std::int64_t seed = VisualRandom().nextInt(1 << 30);
  auto parts = pieceSwarm(int(set->pieces.size()), seed, *set, *shape);
  if (const Game* game = scene.findGame(); game && !game->size().isEmpty())
    position = clampSwarmPosition(game->size(), position, *shape);
  return scene.addNew<PieceSwarmComponent>(position, std::move(parts), priority, std::move(set),
                                           *shape, pieceTonesFor(element));
}

fx::TimelinePlayer* spawnHitSprite(Component& scene, const QString& element, QPointF position,
                                   int priority) {
  if (!fx::FxTimelineStore::of("hit_sprite_timeline")) return nullptr;
  fx::SpawnFxOptions options;
  options.feet = QPointF(position.x(), position.y() + 70);
  options.width = 140;
  options.priorityRel = priority;
  if (const auto tint = fx::hitSpriteTintFor(element.toStdString()))
    options.spriteTint = ColorFilter::mode(QColor::fromRgba(*tint), BlendMode::Modulate);
  return fx::spawnFxTimeline(&scene, "hit_sprite_timeline", options);
}

ImpactBurstComponent* spawnProceduralImpact(Component& scene, const QString& element,
                                            QPointF position, int priority,
                                            const ProceduralImpactOptions& options) {
  // A shape override, poison and fire skip the hit sprite. Null therefore has two meanings: the
  // timeline was started instead, or the element has no shape. If the timeline does not start, the
  // burst is still tried.
  if (!options.shapeOverride && element != QLatin1String("poison") &&
      element != QLatin1String("fire") && spawnHitSprite(scene, element, position, priority))
    return nullptr;
  const ImpactShape* shape =
      options.shapeOverride ? &*options.shapeOverride : impactShapeFor(element);
  if (!shape) return nullptr;
  QPointF outward(1, 0);
  // The direction is scaled to length 1, so 3, 4 becomes 0.6, 0.8; a missing or near-zero one
  // falls back to pointing right.
  if (options.outward && QPointF::dotProduct(*options.outward, *options.outward) >= 0.000001)
    outward = *options.outward / std::hypot(options.outward->x(), options.outward->y());
  if (options.clamp) {
    const Game* game = scene.findGame();
    if (game && !game->size().isEmpty())
      position = clampImpactPosition(game->size(), position, *shape);
  }
  const std::int64_t seed = options.seed ? *options.seed : VisualRandom().nextInt(1 << 30);
  auto tones = options.tonesOverride ? *options.tonesOverride : impactTonesFor(element);
  return scene.addNew<ImpactBurstComponent>(
      position, std::make_unique<ImpactBurst>(*shape, seed, outward), priority, std::move(tones));
}

}  // namespace grivvet::game
