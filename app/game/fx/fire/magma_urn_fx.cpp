/*
 * Cuts an urn sprite into shards and plays its throw: a charge gathers, the urn appears and
 * hovers, flies in an arc and breaks over the target. The art is built once from an animation's
 * first frame and kept in a shared slot that the throw reads when it breaks and renders. While the
 * slot is empty, timing, cues and callbacks still run, but no urn or shards are drawn. Rendering
 * gathers placements in whole texels and flushes them as one raster. The spawn function fixes the
 * landing point and adds the lava pool from the break callback.
 */
#include "fx/fire/magma_urn_fx.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "canvas/texel_raster.h"
#include "components/fighter_component.h"
#include "engine/visual_random.h"
#include "fx/ability/entity_art.h"
#include "fx/fire/procedural_fireball.h"
#include "fx/fx_host.h"
#include "fx/fx_timeline_spawn.h"
#include "log/diagnostic_log.h"

namespace grivvet::game {

namespace {

constexpr int kMaxShards = 16;
constexpr int kHoleSide = 64;

// Accepts bright, strongly coloured pixels from red to just short of yellow. For 238, 118, 34 the
// spread is 204, above 0.55 * 238 = 130.9, and g - b is 84, below 0.84 * 204 = 171.4, so it glows.
// A grey pixel has spread 0 and fails.
bool isGlowing(int r, int g, int b) {
  const int mx = std::max({r, g, b});
  const int mn = std::min({r, g, b});
  return mx >= 128 && mx == r && (mx - mn) >= 0.55 * mx && g >= b && (g - b) < 0.84 * (mx - mn);
}

// The loader, the getter and the test setter all go through this one slot, which is null until one
// of them fills it.
std::shared_ptr<const MagmaUrnArt>& urnArtSlot() {
  static std::shared_ptr<const MagmaUrnArt> slot;
  return slot;
}

}  // namespace

// Both names must match, so a Burn tick from another ability is not claimed.
bool magmaUrnOwnsTick(const std::string& entityAbilityName, const QString& tickName) {
  return tickName == QLatin1String("Burn") && entityAbilityName == "Magma Urn";
}

// A null fighter gives the origin. The foot offset shifts the centre sideways only.
QPointF magmaUrnPoolCentre(const FighterComponent* fighter) {
  if (!fighter) return {};
  return QPointF(fighter->position()) + QPointF(fighter->footOffsetX(), 0);
}

// --- Segmentation ---------------------------------------------------------------------------

std::pair<std::vector<std::int32_t>, int> segmentUrnShards(const std::uint8_t* pixels, int stride,
                                                           int width, int height) {
  const std::size_t n = std::size_t(std::max(0, width)) * std::size_t(std::max(0, height));
  // A label of -1 means the pixel belongs to no shard. Transparent pixels keep it, and so do
  // opaque islands that no seed can reach.
  std::vector<std::int32_t> labels(n, -1);
  if (n == 0 || !pixels) return {std::move(labels), 0};

  std::vector<std::uint8_t> cost(n, 0);
  std::vector<int> candidates;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The stride counts pixels, not bytes, hence the factor of 4 outside the bracket.
      const std::uint8_t* p = pixels + (std::size_t(y) * std::size_t(stride) + std::size_t(x)) * 4;
      const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
      // Cost 0 stays on transparent pixels and marks them as impassable for the path search below.
      if (p[3] < 128) continue;
      if (isGlowing(p[0], p[1], p[2])) {
        cost[i] = 10;
      } else {
        cost[i] = 1;
        candidates.push_back(int(i));
      }
    }
  // Seeds are taken from plain pixels, so a frame that is empty or glows all over yields no
  // shards.
  if (candidates.empty()) return {std::move(labels), 0};

  // Farthest-point seeds among the plain pixels, so the shards come out of even size.
  std::vector<int> seeds{candidates.front()};
  // Holds each candidate's squared distance to its nearest seed so far. Earlier seeds are already
  // folded in, so each round compares against the newest one alone.
  std::vector<double> least(candidates.size(), 1e18);
  while (int(seeds.size()) < kMaxShards) {
    const int s = seeds.back();
    const double sx = s % width, sy = s / width;
    double best = -1;
    std::size_t bestAt = 0;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      const double dx = candidates[c] % width - sx, dy = candidates[c] / width - sy;
      least[c] = std::min(least[c], dx * dx + dy * dy);
      // The strict comparison gives ties to the first candidate in row order, which keeps the
      // choice repeatable.
      if (least[c] > best) {
        best = least[c];
        bestAt = c;
      }
    }
    // A best distance of 0 means every candidate is already a seed, so a frame with five plain
    // pixels stops at five shards.
    if (!(best > 0)) break;
    seeds.push_back(candidates[bestAt]);
  }

  // Cheapest paths from every seed; glowing pixels cost ten, so regions meet along the cracks.
  constexpr std::int32_t kUnreached = 1 << 30;
  std::vector<std::int32_t> dist(n, kUnreached);
  std::vector<std::int32_t> owner(n, -1);
  // Bucket d lists the pixels reached at path cost d. Costs are small whole numbers, so walking
  // the buckets in order visits pixels from cheapest to dearest without a heap.
  std::vector<std::vector<int>> buckets(1);
  for (std::size_t k = 0; k < seeds.size(); ++k) {
    dist[std::size_t(seeds[k])] = 0;
    owner[std::size_t(seeds[k])] = std::int32_t(k);
    buckets[0].push_back(seeds[k]);
  }
  // The list of buckets grows during this loop, so the size is read again each time and entries
  // are fetched by index; a held reference would dangle after a resize. Each step costs at least
  // 1, so the bucket being walked gains no entries.
  for (std::size_t d = 0; d < buckets.size(); ++d) {
    for (std::size_t j = 0; j < buckets[d].size(); ++j) {
      const int i = buckets[d][j];
      const auto ui = std::size_t(i);
      // A label is fixed once, at the pixel's final cost; entries that no longer match are passed
      // over.
      if (dist[ui] != std::int32_t(d) || labels[ui] >= 0) continue;
      labels[ui] = owner[ui];
      const int x = i % width, y = i / width;
      const int nbs[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& nb : nbs) {
        if (nb[0] < 0 || nb[0] >= width || nb[1] < 0 || nb[1] >= height) continue;
        const std::size_t m = std::size_t(nb[1]) * std::size_t(width) + std::size_t(nb[0]);
        if (cost[m] == 0 || labels[m] >= 0) continue;
        // Crossing one glowing pixel onto the plain one behind it costs 10 + 1 = 11, so a way
        // round of ten plain steps is still cheaper.
        const std::size_t nd = d + cost[m];
        // On equal cost the earlier owner keeps the pixel.
        if (std::int32_t(nd) >= dist[m]) continue;
        dist[m] = std::int32_t(nd);
        owner[m] = owner[ui];
        if (buckets.size() <= nd) buckets.resize(nd + 1);
        buckets[nd].push_back(int(m));
      }
    }
    // Frees the finished bucket's memory but leaves its slot, since the position in the list is
    // the cost.
    buckets[d].clear();
    buckets[d].shrink_to_fit();
  }
  // Each seed labels at least its own pixel, so every label below the returned count is in use.
  return {std::move(labels), int(seeds.size())};
}

// --- Art ------------------------------------------------------------------------------------

std::shared_ptr<const MagmaUrnArt> buildMagmaUrnArt(const QImage& sheet, int width, int height) {
  // The frame is read from the sheet's top left corner, so it has to fit inside the sheet or the
  // loops below would read past its rows.
  if (sheet.isNull() || width <= 0 || height <= 0 || width > sheet.width() ||
      height > sheet.height())
    return nullptr;
  const QImage rgba = sheet.convertToFormat(QImage::Format_RGBA8888);
  if (rgba.isNull()) return nullptr;
  const int stride = int(rgba.bytesPerLine() / 4);
  auto [labels, count] = segmentUrnShards(rgba.constBits(), stride, width, height);

  // Bounds are inclusive. They start inverted so that the first pixel sets all four, and a pixel
  // count of 0 marks an empty box.
  struct Box {
    int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
    double sumX = 0, sumY = 0;
    int pixels = 0;
  };
  std::vector<Box> boxes(std::size_t(std::max(0, count)));
  Box all;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int l = labels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
      if (l < 0) continue;
      // Every labelled pixel counts towards its shard and towards the whole urn, so stray
      // unlabelled pixels do not shift the urn's centre.
      for (Box* b : {&boxes[std::size_t(l)], &all}) {
        b->minX = std::min(b->minX, x);
        b->minY = std::min(b->minY, y);
        b->maxX = std::max(b->maxX, x);
        b->maxY = std::max(b->maxY, y);
        b->sumX += x;
        b->sumY += y;
        b->pixels += 1;
      }
    }

  // Rows of shards two pixels apart in an atlas 256 wide.
  std::vector<QPoint> placed(boxes.size());
  int cx = 0, cy = 0, rowHeight = 0;
  for (std::size_t l = 0; l < boxes.size(); ++l) {
    const Box& b = boxes[l];
    if (b.pixels == 0) continue;
    const int w = b.maxX - b.minX + 1, h = b.maxY - b.minY + 1;
    // Starts a new row when the shard would cross the right edge. Three shards 100 wide and 40
    // high land at x 0, x 102 and then x 0 again with y 42, as 204 + 100 exceeds 256.
    if (cx + w > 256) {
      cx = 0;
      cy += rowHeight + 2;
      rowHeight = 0;
    }
    placed[l] = QPoint(cx, cy);
    rowHeight = std::max(rowHeight, h);
    cx += w + 2;
  }
  // The extra row keeps the atlas at least one pixel high when there are no shards.
  QImage atlas(256, cy + rowHeight + 1, QImage::Format_RGBA8888);
  atlas.fill(Qt::transparent);
  // Copies pixel by pixel by label, not by rectangle, because the boxes of neighbouring shards can
  // overlap and would bring in each other's pixels.
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = rgba.constScanLine(y);
    for (int x = 0; x < width; ++x) {
      const int l = labels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
      if (l < 0) continue;
      const Box& b = boxes[std::size_t(l)];
      const QPoint at = placed[std::size_t(l)] + QPoint(x - b.minX, y - b.minY);
      std::uint8_t* dst = atlas.scanLine(at.y()) + std::size_t(at.x()) * 4;
      dst[0] = src[x * 4];
      dst[1] = src[x * 4 + 1];
      dst[2] = src[x * 4 + 2];
      // Alpha is forced to full, so soft edge pixels become solid.
      dst[3] = 255;
    }
  }

  auto art = std::make_shared<MagmaUrnArt>();
  art->sheet = sheet;
  art->frame = QRectF(0, 0, width, height);
  art->atlas = atlas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (std::size_t l = 0; l < boxes.size(); ++l) {
    const Box& b = boxes[l];
    if (b.pixels == 0) continue;
    UrnShard s;
    s.atlasRect = QRectF(placed[l].x(), placed[l].y(), b.maxX - b.minX + 1, b.maxY - b.minY + 1);
    s.minX = b.minX;
    s.minY = b.minY;
    // The mean pixel is the point a shard turns about; render() subtracts the box's minimum to
    // place it inside the atlas rectangle.
    s.meanX = b.sumX / b.pixels;
    s.meanY = b.sumY / b.pixels;
    art->shards.push_back(s);
  }
  if (all.pixels > 0) {
    // The maximum is inclusive, so 1 is added to reach the far edge: columns 10 to 19 give a
    // centre of 15.
    art->centreX = (all.minX + all.maxX + 1) / 2.0;
    art->centreY = (all.minY + all.maxY + 1) / 2.0;
  }
  // One draw per pixel decides at which step it is erased, so every mask contains the one before.
  VisualRandom random(11);
  // The fixed seed gives the same erosion pattern for each build.
  std::vector<double> draws(std::size_t(kHoleSide * kHoleSide));
  for (double& d : draws) d = random.nextDouble();
  // Mask k marks about k eighths of its pixels. A draw of 0.3 is left out at k = 2 (0.25) and
  // marked from k = 3 (0.375) on.
  for (int k = 1; k <= 8; ++k) {
    QImage mask(kHoleSide, kHoleSide, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kHoleSide; ++y) {
      auto* line = reinterpret_cast<QRgb*>(mask.scanLine(y));
      for (int x = 0; x < kHoleSide; ++x)
        line[x] = draws[std::size_t(y * kHoleSide + x)] < k / 8.0 ? 0xFF000000u : 0u;
    }
    art->holes[std::size_t(k - 1)] = mask;
  }
  return art;
}

std::shared_ptr<const MagmaUrnArt> magmaUrnArt() {
  return urnArtSlot();
}

void setMagmaUrnArtForTest(std::shared_ptr<const MagmaUrnArt> art) {
  urnArtSlot() = std::move(art);
}

ui::Future<std::shared_ptr<const MagmaUrnArt>> loadMagmaUrnArt() {
  static std::optional<ui::Future<std::shared_ptr<const MagmaUrnArt>>> build;
  if (build) return *build;
  ui::Completer<std::shared_ptr<const MagmaUrnArt>> done;
  // The future is stored before loading starts, so later calls share this one load. A failed load
  // is remembered too: it completes with null and is not tried again.
  build = done.future();
  fx::ability::loadEntityAnimation("molotov").then(
      [done](const fx::ability::EntityAnimation& animation) mutable {
        std::shared_ptr<const MagmaUrnArt> art;
        // Catching here lets the code below still complete the future, so callers waiting on it
        // get null when the art cannot be built.
        try {
          if (animation && !animation->isEmpty()) {
            const Sprite& frame = animation->frames().front().sprite;
            art = buildMagmaUrnArt(frame.image(), int(frame.source().width()),
                                   int(frame.source().height()));
          }
        } catch (const std::exception& e) {
          DiagnosticLog::instance().info(
              QStringLiteral("MagmaUrn"),
              QStringLiteral("Magma urn art unavailable: ") + QString::fromUtf8(e.what()));
          art = nullptr;
        }
        // The slot is filled before the future completes, so whoever waits on it can already call
        // magmaUrnArt().
        urnArtSlot() = art;
        done.complete(art);
      });
  return *build;
}

// --- Texel sprites --------------------------------------------------------------------------

TexelSprites::TexelSprites() : transforms_(96, 0.f), sources_(96, 0.f) {}

// Call this before each batch, because flush() leaves the sprites in place. The inverted infinite
// bounds let the first add() set all four sides.
void TexelSprites::clear() {
  count_ = 0;
  minX_ = minY_ = std::numeric_limits<double>::infinity();
  maxX_ = maxY_ = -std::numeric_limits<double>::infinity();
}

// Records one sprite so that its anchor, given in source pixels from the sprite's corner, lands on
// (x, y) after turning and scaling.
void TexelSprites::add(QRectF source, double angle, double x, double y, double anchorX,
                       double anchorY, double scale) {
  // Each sprite takes four floats, so the first 96 hold 24 sprites; the 25th needs 100 and doubles
  // both arrays, which must stay the same size.
  const std::size_t need = std::size_t(4 * (count_ + 1));
  if (transforms_.size() < need) {
    transforms_.resize(transforms_.size() * 2);
    sources_.resize(sources_.size() * 2);
  }
  // Positions snap to whole texels, so sprites move in pixel steps.
  x = std::floor(x);
  y = std::floor(y);
  const double sc = std::cos(angle) * scale, ss = std::sin(angle) * scale;
  float* t = transforms_.data() + 4 * count_;
  t[0] = float(sc);
  t[1] = float(ss);
  // The shift undoes what turning and scaling do to the anchor. At angle 0, scale 0.7, anchor 10
  // and x 50 it is 43, and 43 + 7 brings the anchor back to 50.
  t[2] = float(x - sc * anchorX + ss * anchorY);
  t[3] = float(y - ss * anchorX - sc * anchorY);
  float* s = sources_.data() + 4 * count_;
  s[0] = float(source.left());
  s[1] = float(source.top());
  s[2] = float(source.right());
  s[3] = float(source.bottom());
  count_ += 1;
  // Width plus height is never less than the diagonal, so this box holds the sprite at any angle
  // while the anchor lies within it: 30 by 40 reserves 70 where the diagonal is 50.
  const double e = (source.width() + source.height()) * scale;
  minX_ = std::min(minX_, x - e);
  minY_ = std::min(minY_, y - e);
  maxX_ = std::max(maxX_, x + e);
  maxY_ = std::max(maxY_, y + e);
}

void TexelSprites::flush(QPainter& painter, const QImage& image, double texelPx,
                         const QImage* holes) const {
  // Without sprites the bounds would still be infinite and could not be turned into integers
  // below. The negated comparison also rejects a NaN texel size.
  if (count_ == 0 || image.isNull() || !(texelPx > 0)) return;
  const int fx = int(std::floor(minX_)), fy = int(std::floor(minY_));
  // The clamp limits the raster to 2048 texels a side, however far apart the sprites are.
  const int cols = std::clamp(int(std::ceil(maxX_)) - fx, 1, 2048);
  const int rows = std::clamp(int(std::ceil(maxY_)) - fy, 1, 2048);
  painter.save();
  // The sprites' positions already went through the world transform in render(), so leaving it on
  // would apply it twice.
  painter.setWorldTransform(QTransform());
  drawTexelRaster(
      painter,
      [&](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QTransform base = p.worldTransform();
        for (int i = 0; i < count_; ++i) {
          const float* t = transforms_.data() + 4 * i;
          const float* s = sources_.data() + 4 * i;
          const QRectF src(QPointF(s[0], s[1]), QPointF(s[2], s[3]));
          // Turning with an even scale needs two numbers, so the other two matrix entries are
          // derived from them. The sprite's own matrix comes first in the product and so applies
          // before the base.
          p.setWorldTransform(QTransform(t[0], t[1], -t[1], t[0], t[2], t[3]) * base);
          p.drawImage(QRectF(QPointF(0, 0), src.size()), image, src);
        }
        p.setWorldTransform(base);
        if (holes && !holes->isNull()) {
          // Erases where the mask is opaque, so it has to follow the sprites. The brush repeats
          // the 64-texel mask across the whole raster.
          p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
          p.fillRect(QRectF(fx, fy, cols, rows), QBrush(*holes));
        }
      },
      cols, rows, fx, fy, texelPx);
  painter.restore();
}

// --- The throw ------------------------------------------------------------------------------

MagmaUrnThrow::MagmaUrnThrow(std::function<void(const QString&)> cue, QPointF start,
                             QPointF landing, double size, int direction,
                             std::function<void()> onThrow, std::function<void()> onBreak,
                             std::optional<std::uint64_t> seed)
    : cue_(std::move(cue)),
      start_(start),
      landing_(landing),
      size_(size),
      direction_(direction),
      onThrow_(std::move(onThrow)),
      onBreak_(std::move(onBreak)),
      random_(seed ? VisualRandom(*seed) : VisualRandom()) {
  setPriority(100);
}

// The urn hovers a little ahead of the start in the throw direction and above it, as y grows
// downwards: size 100 thrown right gives 10 across and 8 up.
QPointF MagmaUrnThrow::hoverAt() const {
  return QPointF(start_.x() + direction_ * 0.1 * size_, start_.y() - 0.08 * size_);
}

double MagmaUrnThrow::bob(double t) const {
  return std::sin(7 * t) * 3 * texel();
}

// Maps flight progress p from 0 to 1 onto the path. The term 4p(1 - p) peaks at 1 halfway, lifting
// the arc by 0.55 of the size, and is 0 at both ends. Starting from the bob at the throw time
// avoids a jump when the hover ends. The urn makes 0.6 of a turn on the way.
MagmaUrnThrow::Pose MagmaUrnThrow::pose(double p) const {
  const QPointF from = hoverAt() + QPointF(0, bob(kThrowTime));
  const double x = from.x() + (landing_.x() - from.x()) * p;
  const double y = from.y() + (landing_.y() - from.y()) * p - 0.55 * size_ * 4 * p * (1 - p);
  return {QPointF(x, y), direction_ * 0.6 * 2 * std::numbers::pi * p};
}

// The fireball charges around a bare anchor component, which update() removes once the urn
// appears.
void MagmaUrnThrow::form(Component& scene) {
  if (cue_) cue_(QStringLiteral("form"));
  auto* anchor =
      scene.add(std::make_unique<PositionComponent>(hoverAt(), QSizeF(1, 1), Anchor::center));
  anchor_ = anchor;
  ProceduralFireball::Options o;
  o.charge = true;
  o.growSeconds = 0.63;
  o.chargeScale = 1.8;
  o.chargeGrowByTime = true;
  o.gatherBoost = 2.2;
  o.priority = priority();
  scene.add(std::make_unique<ProceduralFireball>(anchor, hoverAt(), hoverAt(), size_, o));
}

void MagmaUrnThrow::update(double dt) {
  t_ += dt;
  Component* scene = parent();
  // Remembered before the break below, so new shards stay where breakUrn() put them for this
  // update and start moving on the next.
  const bool wasBroken = broken_;
  if (scene && !anchor_.get() && !appeared_) form(*scene);
  // The stages are separate tests, not alternatives, so one long dt can pass through several of
  // them and still fire each cue once and in order.
  if (!appeared_ && t_ >= kAppearTime) {
    appeared_ = true;
    if (auto* a = anchor_.get()) a->removeFromParent();
    if (cue_) cue_(QStringLiteral("appear"));
    if (scene) {
      fx::SpawnFxOptions o;
      o.feet = hoverAt() + QPointF(0, 0.35 * size_);
      o.width = 0.7 * size_;
      o.priorityRel = priority() - 1;
      fx::spawnFxTimeline(scene, "fire_explosion_timeline", o);
    }
  }
  if (!thrown_ && t_ >= kThrowTime) {
    thrown_ = true;
    if (cue_) cue_(QStringLiteral("throw"));
    if (onThrow_) onThrow_();
  }
  if (thrown_ && !broken_ && (t_ - kThrowTime) / kFlightTime >= 1) {
    // This sets broken_, which keeps the branch from running again.
    breakUrn();
    if (cue_) cue_(QStringLiteral("break"));
    if (onBreak_) onBreak_();
  }
  if (!broken_) return;
  if (wasBroken) {
    // Drag as a power of dt does not depend on the frame rate: a quarter of the speed is left
    // after one second, whether in one step or in two halves of 0.5 * 0.5.
    const double k = std::pow(0.25, dt);
    for (Shard& s : shards_) {
      s.vx *= k;
      s.vy = s.vy * k + texel() * 1500 * dt;
      s.x += s.vx * dt;
      s.y += s.vy * dt;
      s.angle += s.spin * dt;
    }
  }
  const double since = t_ - breakTime_;
  std::erase_if(shards_, [since](const Shard& s) { return s.life <= since; });
  // Without art there are no shards, so the throw leaves the scene in the same update as the
  // break, after its callbacks have run.
  if (shards_.empty()) removeFromParent();
}

void MagmaUrnThrow::breakUrn() {
  broken_ = true;
  breakTime_ = t_;
  if (auto* host = fx::fxHostOf(this)) host->shakeCamera(3.0);
  const auto art = magmaUrnArt();
  if (!art) return;
  const double a = pose(1).angle;
  const double y97 = pose(0.97).position.y();
  // Estimates the falling speed at impact from the drop over the last 3% of the arc; a tenth of it
  // is passed on to the shards.
  const double vImp = (landing_.y() - y97) / 0.0186;
  const double tx = texel();
  const double ca = std::cos(a), sa = std::sin(a);
  for (const UrnShard& u : art->shards) {
    // Three draws per shard in a fixed order, so a seeded throw breaks the same way for the same
    // art.
    const double u1 = random_.nextDouble();
    const double u2 = random_.nextDouble();
    const double u3 = random_.nextDouble();
    const double rx = u.meanX - art->centreX, ry = u.meanY - art->centreY;
    // Uses the landing angle and the 0.7 scale of the intact urn, so each shard starts where it
    // was last seen as part of the whole.
    const double ox = (rx * ca - ry * sa) * 0.7 * tx;
    const double oy = (rx * sa + ry * ca) * 0.7 * tx;
    // The small addend avoids dividing by zero for a shard right at the centre.
    const double d = std::sqrt(ox * ox + oy * oy) + 0.001;
    const double speed = (200 * u1 + 140) * tx;
    // Shards fly outwards at 140 to 340 texels a second, with a push along the throw and a kick
    // upwards. Spin reaches 6 radians a second either way, and life runs from 0.35 to 0.65
    // seconds.
    Shard s{u,
            landing_.x() + ox,
            landing_.y() + oy,
            ox / d * speed + direction_ * 40 * tx,
            oy / d * speed * 0.8 - 160 * tx + 0.1 * vImp,
            a,
            (u2 - 0.5) * 12,
            0.35 + 0.3 * u3};
    shards_.push_back(s);
  }
}

void MagmaUrnThrow::render(QPainter& painter) {
  const auto art = magmaUrnArt();
  if (!art || !appeared_) return;
  const QTransform m = painter.worldTransform();
  // The size of one texel in device pixels. With a world scale of 2 and a texel of 1.5 it is 3, so
  // device position 300 becomes texel 100.
  const double c = texel() * std::hypot(m.m11(), m.m12());
  if (!(c > 0)) return;
  auto toRaster = [&](QPointF p) { return m.map(p) / c; };
  sprites_.clear();
  if (broken_) {
    for (const Shard& s : shards_) {
      const QPointF r = toRaster(QPointF(s.x, s.y));
      sprites_.add(s.shard.atlasRect, s.angle, r.x(), r.y(), s.shard.meanX - s.shard.minX,
                   s.shard.meanY - s.shard.minY, 0.7);
    }
    // Erosion starts 0.14 seconds after the break and takes eight steps over 0.45 seconds. At 0.32
    // seconds the value is 3.2, so the third mask is used. Before the first step n is 0 or less
    // and there is no mask; after the last, the eighth stays.
    const int n = int(std::floor((t_ - breakTime_ - 0.14) / 0.45 * 8));
    const QImage* holes = n > 0 ? &art->holes[std::size_t(std::min(n, 8) - 1)] : nullptr;
    sprites_.flush(painter, art->atlas, c, holes);
    return;
  }
  QPointF at;
  double angle = 0, scale = 0.7;
  if (thrown_) {
    const Pose p = pose(std::clamp((t_ - kThrowTime) / kFlightTime, 0.0, 1.0));
    at = p.position;
    angle = p.angle;
  } else {
    at = hoverAt() + QPointF(0, bob(t_));
    const double s = std::clamp((t_ - kAppearTime) / 0.32, 0.0, 1.0);
    const double mm = s - 1;
    // Grows with an overshoot: the factor is 0 at s = 0, 1.15 at s = 0.5 and settles at 1.
    scale = 0.7 * (1 + 3.2 * mm * mm * mm + 2.2 * mm * mm);
    if (scale < 0.02) return;
  }
  const QPointF r = toRaster(at);
  sprites_.add(art->frame, angle, r.x(), r.y(), art->centreX, art->centreY, scale);
  sprites_.flush(painter, art->sheet, c);
}

// --- Spawning -------------------------------------------------------------------------------

MagmaUrnThrow* spawnMagmaUrn(Component& scene, FighterComponent* caster,
                             std::function<void(const QString&)> cue,
                             std::vector<FighterComponent*> fighters, QPointF launchOffset,
                             std::function<void()> onSpawn, std::function<void(LavaPool&)> onPool,
                             FighterComponent* target, std::function<bool()> alive) {
  // With either fighter missing nothing is spawned, and none of the callbacks will run.
  if (!caster || !target) return nullptr;
  const QPointF centre = magmaUrnPoolCentre(target);
  const double pourHeight = 0.62 * target->height();
  // The landing point is fixed now, so the urn does not follow a target that moves during the
  // flight.
  const QPointF landing(centre.x(), centre.y() - pourHeight);
  const QPointF start = QPointF(caster->position()) + launchOffset;
  const double poolSize = target->width();
  const int direction = target->x() >= caster->x() ? 1 : -1;
  // The callbacks run later, when a fighter may be gone, so they hold references that are checked
  // on use instead of bare pointers.
  Component::Ref<FighterComponent> casterRef = caster;
  Component::Ref<FighterComponent> targetRef = target;
  std::vector<Component::Ref<FighterComponent>> others(fighters.begin(), fighters.end());
  auto onThrow = [casterRef] {
    if (auto* c = casterRef.get(); c && c->isMounted()) c->playAttackAnimation();
  };
  Component* g = &scene;
  auto onBreak = [g, cue, onSpawn, onPool, alive, centre, pourHeight, poolSize, targetRef, others] {
    if (onSpawn) onSpawn();
    if (cue) cue(QStringLiteral("pour"));
    if (auto* t = targetRef.get(); t && t->isMounted()) {
      fx::SpawnFxOptions o;
      o.host = t;
      o.width = t->width();
      fx::spawnFxTimeline(g, "fire_explosion_timeline", o);
    }
    // The target first, then the others still on the stage.
    auto standing = [targetRef, others] {
      // The list is built anew on each call, so fighters that have gone drop out. The target may
      // also be among the others and is skipped there to avoid listing it twice.
      std::vector<FighterComponent*> out;
      FighterComponent* t = targetRef.get();
      if (t) out.push_back(t);
      for (const auto& f : others)
        if (auto* ff = f.get(); ff && ff != t) out.push_back(ff);
      return out;
    };
    auto pool = std::make_unique<LavaPool>(alive, centre, standing, pourHeight, poolSize);
    // The caller gets the pool before the scene takes ownership, so it can set it up before it is
    // added.
    if (onPool) onPool(*pool);
    g->add(std::move(pool));
  };
  return scene.add(std::make_unique<MagmaUrnThrow>(cue, start, landing, caster->width(), direction,
                                                   onThrow, onBreak));
}

}  // namespace grivvet::game
