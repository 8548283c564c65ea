// Vine wraps: hoops placed on the fighter's current body mask, grown one after another, held,
// retracted; a riding wrap follows its fighter.
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

#include "canvas/cache_registry.h"
#include "components/fighter_component.h"
#include "engine/game.h"
#include "fx/edge_glow.h"
#include "fx/floor_pin.h"
#include "fx/nature/vine_lash_fx.h"

namespace grivvet::game {

namespace {

int roundWrap(double v) {
  return int(std::lround(v));
}

}  // namespace

// Scans the mask once and records the first and last solid column of each row, leaving -1 in rows
// that have none. A null mask, one without cells or one with no solid cell gives nullopt, so a
// geometry that exists has valid top and bottom rows.
std::optional<VineWrapGeometry> VineWrapGeometry::fromMask(
    std::shared_ptr<const fx::GlowMask> mask) {
  if (!mask || mask->cells <= 0) return std::nullopt;
  VineWrapGeometry g;
  g.n_ = mask->cells;
  g.left_.assign(std::size_t(g.n_), -1);
  g.right_.assign(std::size_t(g.n_), -1);
  for (int i = 0; i < g.n_; ++i)
    for (int j = 0; j < g.n_; ++j)
      if (mask->solid[std::size_t(i * g.n_ + j)]) {
        if (g.left_[std::size_t(i)] < 0) g.left_[std::size_t(i)] = j;
        g.right_[std::size_t(i)] = j;
        g.bottom_ = i;
        if (g.top_ < 0) g.top_ = i;
      }
  if (g.top_ < 0) return std::nullopt;
  g.mask_ = std::move(mask);
  return g;
}

// Cells outside the grid count as empty, which lets torsoHoopAt walk sideways without bounds
// checks of its own.
bool VineWrapGeometry::solid(int row, int col) const {
  return row >= 0 && col >= 0 && row < n_ && col < n_ && mask_->solid[std::size_t(row * n_ + col)];
}

// Height 0 is the lowest body row and 1 the highest: with top 10 and bottom 110, h = 0.6 gives row
// 110 - 60 = 50. The result is not clamped, so callers limit it to the body themselves.
int VineWrapGeometry::rowOf(double h) const {
  return roundWrap(bottom_ - h * (bottom_ - top_));
}

double VineWrapGeometry::spine() const {
  if (spine_) return *spine_;
  // Rows grow downward, so height 0.6 is the first row of the band and 0.15 the last. The spine is
  // the median solid column there, which an outstretched limb shifts less than it would a mean.
  const int a = rowOf(0.6), b = rowOf(0.15);
  std::vector<int> cols;
  for (int r = std::max(top_, a); r <= std::min(bottom_, b); ++r)
    if (left_[std::size_t(r)] >= 0)
      for (int c = left_[std::size_t(r)]; c <= right_[std::size_t(r)]; ++c)
        if (solid(r, c)) cols.push_back(c);
  if (!cols.empty()) {
    std::sort(cols.begin(), cols.end());
    spine_ = cols[cols.size() / 2] + 0.5;
  } else {
    // With no solid cell in the band, the middle of the lowest body row stands in; that row is
    // known to hold at least one solid cell.
    spine_ = (left_[std::size_t(bottom_)] + right_[std::size_t(bottom_)] + 1) / 2.0;
  }
  return *spine_;
}

VineWrapHoop VineWrapGeometry::hoopAtRow(int row) const {
  const int r = std::clamp(row, top_, bottom_);
  int lo = n_, hi = -1;
  // Takes the outermost edges over the row and its two neighbours, so a one-row notch does not
  // narrow the hoop. Edges 40 and 59 give centre (40 + 59 + 1) / 2 = 50 and width 20.
  for (int i = std::max(top_, r - 1); i <= std::min(bottom_, r + 1); ++i)
    if (left_[std::size_t(i)] >= 0) {
      lo = std::min(lo, left_[std::size_t(i)]);
      hi = std::max(hi, right_[std::size_t(i)]);
    }
  if (hi < 0) {
    lo = left_[std::size_t(r)] < 0 ? 0 : left_[std::size_t(r)];
    hi = right_[std::size_t(r)] < 0 ? lo : right_[std::size_t(r)];
  }
  return {(lo + hi + 1) / 2.0, r + 0.5, double(hi - lo + 1)};
}

VineWrapHoop VineWrapGeometry::hoopAt(double h) const {
  return hoopAtRow(rowOf(h));
}

VineWrapHoop VineWrapGeometry::torsoHoopAt(double h) const {
  const int r = std::clamp(rowOf(h), top_, bottom_);
  const double sp = spine();
  const int c = int(std::floor(sp));
  // Starts at the spine column and widens only through touching solid cells, so an arm separated
  // from the torso by a gap is left out. If the spine cell is empty in this row, the full row
  // extent is used instead.
  if (!solid(r, c)) return hoopAt(h);
  int l = c, rr = c;
  while (solid(r, l - 1)) --l;
  while (solid(r, rr + 1)) ++rr;
  // The centre stays on the spine and not in the middle of the run, which keeps coils at different
  // heights in one column.
  return {sp, r + 0.5, double(rr - l + 1)};
}

std::shared_ptr<const VineWrapGeometry> geometryOf(
    const std::shared_ptr<const fx::GlowMask>& mask) {
  // Keyed by the mask; an entry goes once its mask is held by nothing but the entry's own
  // geometry, and with its battle (the masks are that battle's).
  using Cache =
      std::map<const fx::GlowMask*,
               std::pair<std::weak_ptr<const fx::GlowMask>, std::shared_ptr<VineWrapGeometry>>>;
  static Cache cache;
  // Bound by the glow masks alive, which have their own cap.
  static const CacheRegistry::Handle entry = CacheRegistry::add(
      {.name = "vine wrap geometry",
       .scope = CacheRegistry::Scope::battle,
       .bytes =
           [] {
             std::size_t bytes = 0;
             for (const auto& [key, e] : cache)
               bytes += sizeof(VineWrapGeometry) +
                        (e.second->left().capacity() + e.second->right().capacity()) * sizeof(int);
             return bytes;
           },
       .release = [] { cache.clear(); }});
  if (!mask) return nullptr;
  // The weak pointer adds nothing to use_count, and the stored geometry holds one reference
  // itself, so a count of 1 means nobody else uses the mask. The mask passed in is held by the
  // caller and survives this sweep.
  std::erase_if(cache, [](const auto& e) { return e.second.first.use_count() <= 1; });
  auto it = cache.find(mask.get());
  if (it != cache.end()) return it->second.second;
  auto g = VineWrapGeometry::fromMask(mask);
  if (!g) return nullptr;
  auto shared = std::make_shared<VineWrapGeometry>(std::move(*g));
  // The geometry's own reference keeps the mask alive while the entry exists, so its address
  // cannot be reused as the key of another mask. A mask without solid cells is not stored and is
  // scanned again on each call.
  cache[mask.get()] = {mask, shared};
  return shared;
}

std::shared_ptr<const fx::GlowMask> currentBodyMask(const PositionComponent* fighter) {
  auto* f = dynamic_cast<const fx::FxFighter*>(fighter);
  if (!f) return nullptr;
  const auto frame = f->currentSpriteFrame();
  if (!frame || frame->image.isNull() || frame->source.isEmpty()) return nullptr;
  // Asks for one mask cell per source pixel across the frame's width, so the cell count follows
  // the current frame and can change between frames.
  const int cells = roundWrap(frame->source.width());
  if (cells <= 0) return nullptr;
  return fx::GlowMask::cached(Sprite(frame->image, frame->source), cells);
}

namespace {
// The body sprite's placement in the fighter's local frame, when the fighter has one.
std::optional<QTransform> bodyToScene(const PositionComponent* fighter, QSizeF* size) {
  auto* f = dynamic_cast<const fx::FxFighter*>(fighter);
  if (!f) return std::nullopt;
  const auto frame = f->currentSpriteFrame();
  if (!frame || frame->size.isEmpty()) return std::nullopt;
  // QTransform applies the last added step first: a point is shifted by the anchor, then scaled,
  // then moved to the sprite's position, and finally carried through the fighter's own transform.
  // Reordering these calls moves the hoops off the body.
  QTransform local;
  local.translate(frame->position.x(), frame->position.y());
  local.scale(frame->scale.x(), frame->scale.y());
  local.translate(-frame->anchor.x() * frame->size.width(),
                  -frame->anchor.y() * frame->size.height());
  *size = frame->size;
  return local * fighter->absoluteTransform();
}
}  // namespace

QPointF bodyMaskToWorld(const PositionComponent* fighter, int cells, double cx, double cy) {
  QSizeF size;
  if (cells > 0)
    if (auto t = bodyToScene(fighter, &size))
      return t->map(QPointF(cx / cells * size.width(), cy / cells * size.height()));
  // Without a usable sprite frame, the mask square is stretched over the fighter's box with its
  // bottom centre on the floor point. For 256 cells, (128, 256) lands exactly on that point. This
  // branch has to mirror x for a left-facing fighter itself.
  const QPointF floor = fighterFloorPoint(fighter);
  const double n = cells > 0 ? cells : 1;
  return {floor.x() + (cx / n - 0.5) * fighter->width() * (fighterFacesLeft(fighter) ? -1 : 1),
          floor.y() - (1 - cy / n) * fighter->height()};
}

QPointF torsoCoilCentre(const PositionComponent* fighter, const VineWrapGeometry& g,
                        const QString& name, double h) {
  const VineWrapHoop hoop = g.torsoHoopAt(h);
  QPointF p = bodyMaskToWorld(fighter, g.cells(), hoop.x, hoop.y);
  const double floorLine = bodyMaskToWorld(fighter, g.cells(), hoop.x, g.bottom() + 1).y();
  // The lift is in 256ths of the fighter's width and depends on the art chosen. For "medium" on a
  // fighter 512 wide, the centre stays at least 75 * 512 / 256 = 150 units above the line below
  // the lowest body row.
  const double lift = name == QLatin1String("narrow")   ? 55
                      : name == QLatin1String("medium") ? 75
                      : name == QLatin1String("wide")   ? 80
                                                        : 0;
  const double limit = floorLine - lift * fighter->width() / 256;
  if (p.y() > limit) p.setY(limit);
  return p;
}

double bodyMaskRowOf(const PositionComponent* fighter, int cells, double worldY) {
  QSizeF size;
  if (auto t = bodyToScene(fighter, &size); t && size.height() > 0) {
    const QPointF anchorWorld = t->map(QPointF(size.width() / 2, size.height()));
    // The inverse needs a whole point, since x also affects the local row once the transform
    // rotates. The x of the sprite's bottom centre is used, and the resulting row is fractional
    // and unclamped.
    const QPointF local = t->inverted().map(QPointF(anchorWorld.x(), worldY));
    return local.y() / size.height() * cells;
  }
  return (1 - (fighterFloorPoint(fighter).y() - worldY) / fighter->height()) * cells;
}

double bodyMaskCellWorld(const PositionComponent* fighter, int cells) {
  QSizeF size;
  // The hypot is the length of a transformed unit step along x, so the cell size stays positive
  // and correct under mirroring and rotation.
  if (auto t = bodyToScene(fighter, &size); t && cells > 0)
    return size.width() / cells * std::abs(std::hypot(t->m11(), t->m12()));
  return fighter->width() / std::max(cells, 1);
}

const VineLashHoopArt* pickHoopArt(const std::vector<VineLashHoopArt>& hoops, double target) {
  const VineLashHoopArt* best = nullptr;
  double bestD = 0;
  for (const auto& h : hoops) {
    // On a tie the earlier entry wins. The result points into the caller's vector and is null only
    // when that vector is empty.
    const double d = std::abs(h.back.cellSize.width() - target);
    if (!best || d < bestD) {
      best = &h;
      bestD = d;
    }
  }
  return best;
}

VineLashWrap::VineLashWrap(PositionComponent* fighter, std::vector<PositionComponent*> nearby,
                           bool ride, std::optional<std::vector<double>> coilHeights, double grow,
                           double holdEnd)
    : fighter_(fighter),
      ride_(ride),
      coilHeights_(std::move(coilHeights)),
      grow_(grow),
      holdEnd_(holdEnd) {
  for (auto* n : nearby) nearby_.emplace_back(n);
}

void VineLashWrap::syncRide() {
  if (!ride_) return;
  auto* f = fighter_.get();
  if (!f) return;
  std::shared_ptr<const VineWrapGeometry> g;
  if (coilHeights_)
    if (auto mask = currentBodyMask(f)) g = geometryOf(mask);
  if (g) {
    // Hoop i belongs to height i, because spawning appends hoops in height order. It may stop
    // early, so both sizes bound the loop. Positions here are absolute, taken from the current
    // frame's mask.
    for (std::size_t i = 0; i < hoops_.size() && i < coilHeights_->size(); ++i) {
      const QPointF c = torsoCoilCentre(f, *g, hoops_[i].name, (*coilHeights_)[i]);
      if (auto* b = hoops_[i].back.get()) b->setPosition(c);
      if (auto* fr = hoops_[i].front.get()) fr->setPosition(c);
    }
    return;
  }
  // Without torso geometry the pieces are shifted by the fighter's movement since the last call.
  // The first call only stores the starting position and moves nothing.
  const QPointF now = f->position().value();
  if (!rideAnchor_) rideAnchor_ = now;
  const QPointF delta = now - *rideAnchor_;
  if (delta.isNull()) return;
  for (auto& h : hoops_)
    for (auto* p : {h.back.get(), h.front.get()})
      if (p) p->setPosition(p->position().value() + delta);
  rideAnchor_ = now;
}

void VineLashWrap::release() {
  // Can only bring the end of the hold forward, so a second call or one after the hold changes
  // nothing. A hoop still growing finishes first, because update passes at least h.delay + grow_
  // as its hold end.
  if (elapsed_ < holdEnd_) holdEnd_ = elapsed_;
}

void VineLashWrap::update(double dt) {
  elapsed_ += dt;
  syncRide();
  auto* f = fighter_.get();
  int p = f ? f->priority() : 0;
  // The front halves must cover the fighter and also neighbours whose floor line is level with it
  // or behind it, with 1 unit of tolerance. Neighbours standing nearer the viewer are skipped and
  // may still cover the vine.
  if (f)
    for (auto& r : nearby_)
      if (auto* n = r.get(); n && !n->isRemoving() && fighterFloorY(n) <= fighterFloorY(f) + 1)
        p = std::max(p, n->priority());
  bool running = false;
  for (auto& h : hoops_) {
    if (h.done) continue;
    auto* back = h.back.get();
    auto* front = h.front.get();
    if (f && back && back->priority() != f->priority() - 1) back->setPriority(f->priority() - 1);
    if (front && front->priority() != p + 1) front->setPriority(p + 1);
    // The fallback of 12 matches the number of frames the sheets are cut into when the pieces are
    // spawned.
    const int n = back ? back->frameCount() : 12;
    const auto r =
        vineLashFrameAt(n, elapsed_ - h.delay, grow_, std::max(holdEnd_, h.delay + grow_), 0.2);
    // No frame means this hoop has run its course. Its pieces are children of the game and not of
    // the wrap, so they have to be removed here.
    if (!r) {
      if (back) back->removeFromParent();
      if (front) front->removeFromParent();
      h.done = true;
      continue;
    }
    running = true;
    // The frame index is reversed: with 12 frames, index 0 shows frame 11 and index 11 shows frame
    // 0.
    if (back) back->setFrame(n - 1 - *r);
    if (front) front->setFrame(n - 1 - *r);
  }
  // A wrap that got no hoops also ends here, on its first update.
  if (!running) removeFromParent();
}

VineLashWrap* spawnVineLashWrap(Component& game, PositionComponent* fighter, VineWrapOptions o) {
  const VineLashArt* art = vineLashArt();
  if (!art || !fighter) return nullptr;
  const VineKit kit = o.kit.value_or(VineKit());
  const double holdEnd = o.seconds.value_or(0.5);
  const double grow = o.grow.value_or(0.15);
  const int leaves = o.host == VineHost::caster ? 0 : kit.impactLeafCount;
  const std::vector<double> heights = o.coilHeights.value_or(kit.coilHeights);
  // Heights are handed over only for a riding wrap fitted to the torso; their presence is what
  // makes syncRide re-fit the coils to each frame instead of shifting them.
  auto wrap = std::make_unique<VineLashWrap>(
      fighter, o.nearby, o.ride, o.ride && o.torsoFit ? std::optional(heights) : std::nullopt, grow,
      holdEnd);
  const double texel = fighter->width() / 256;
  const QPointF floor = fighterFloorPoint(fighter);
  const auto mask = currentBodyMask(fighter);
  const auto geometry = geometryOf(mask);
  struct Placed {
    QPointF centre;
    double width;
  };
  std::vector<Placed> placed;
  for (std::size_t i = 0; i < heights.size(); ++i) {
    if (!geometry) {
      // Fixed placements for a fighter without a mask, as fractions of its height above the floor
      // and of its width. A fourth or later coil reuses the third entry.
      static const double ys[] = {0.28, 0.48, 0.68}, ws[] = {0.6, 0.48, 0.4};
      const std::size_t k = std::min<std::size_t>(i, 2);
      placed.push_back(
          {QPointF(floor.x(), floor.y() - fighter->height() * ys[k]), fighter->width() * ws[k]});
    } else {
      const double cellWorld = bodyMaskCellWorld(fighter, geometry->cells());
      const VineWrapHoop h = o.torsoFit ? geometry->torsoHoopAt(heights[i])
                                        : geometry->hoopAtRow(geometry->rowOf(heights[i]));
      placed.push_back(
          {bodyMaskToWorld(fighter, geometry->cells(), h.x, h.y), h.width * cellWorld});
    }
  }
  std::vector<PositionComponent*> pieces;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    // The wanted width is converted to texels before comparing with the art: a hoop 100 units wide
    // on a fighter 512 wide has texel 2, so the target is 48 + 60 = 108.
    const VineLashHoopArt* hoop = pickHoopArt(art->hoops, placed[i].width * 0.96 / texel + 60);
    if (!hoop) break;
    QPointF centre = placed[i].centre;
    // The centre can be settled only after the art is picked, because the lift depends on its
    // name. syncRide uses the same function, so a riding coil does not jump on its first update.
    if (o.torsoFit && geometry)
      centre = torsoCoilCentre(fighter, *geometry, hoop->name, heights[i]);
    // The back half hangs from its bottom edge and the front half from its top edge, so one shared
    // point joins them into a closed hoop around the fighter.
    VineLashFramePieceOptions bo;
    bo.anchor = Anchor::bottomCenter;
    bo.priority = fighter->priority() - 1;
    VineLashFramePieceOptions fo;
    fo.anchor = Anchor::topCenter;
    fo.priority = fighter->priority() + 1;
    auto* back = game.add(std::make_unique<VineLashFramePiece>(sheetFrames(hoop->back, 12), centre,
                                                               hoop->back.cellSize * texel, bo));
    auto* front = game.add(std::make_unique<VineLashFramePiece>(
        sheetFrames(hoop->front, 12), centre, hoop->front.cellSize * texel, fo));
    back->setFrame(0);
    front->setFrame(0);
    // Each hoop starts 0.05 seconds after the one before, so the third waits 0.1 seconds.
    wrap->hoops().push_back({hoop, hoop->name, back, front, 0.05 * double(i), false});
    pieces.push_back(back);
    pieces.push_back(front);
  }
  // Riding pieces are moved by syncRide, so only those of a still wrap are pinned.
  if (!o.ride && !pieces.empty())
    if (Game* g = gameOf(game)) fx::pinPiecesToFloor(g, pieces, floor);
  if (leaves > 0) {
    VineLeavesOptions lo;
    lo.pool = kit.leafPool;
    spawnVineLeaves(game, QPointF(floor.x(), floor.y() - fighter->height() * 0.45), leaves,
                    fighterFacesLeft(fighter) ? 1 : -1, 1.4, texel, lo);
  }
  return game.add(std::move(wrap));
}

void syncVineWrapRides(Component& game) {
  // Repositions without advancing any clock. A repeated call with the fighter unmoved and on the
  // same frame changes nothing.
  for (auto* w : game.childrenOfType<VineLashWrap>()) w->syncRide();
}

}  // namespace grivvet::game
