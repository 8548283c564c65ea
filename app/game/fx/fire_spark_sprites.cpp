#include "fx/fire_spark_sprites.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "canvas/cache_registry.h"
#include "canvas/layer_buffers.h"
#include "canvas/layer_erase.h"
#include "canvas/texel_raster.h"
#include "canvas/vector_state.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/visual_random.h"

namespace grivvet::fx {

namespace {

QHash<qint64, std::shared_ptr<SparkArt>>& arts() {
  static QHash<qint64, std::shared_ptr<SparkArt>> a;
  return a;
}

// The pixels a measure was made of: their size and hash.
struct ArtPixels {
  QSize size;
  std::size_t hash;
  bool operator<(const ArtPixels& o) const {
    return std::tuple(size.width(), size.height(), hash) <
           std::tuple(o.size.width(), o.size.height(), o.hash);
  }
};
std::map<ArtPixels, qint64>& keysByPixels() {
  static std::map<ArtPixels, qint64> keys;
  return keys;
}

std::shared_ptr<SparkArt> analyse(const QImage& source) {
  const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
  const int w = rgba.width(), h = rgba.height();
  auto art = std::make_shared<SparkArt>();
  art->color = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  art->grey = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  art->color.fill(Qt::transparent);
  art->grey.fill(Qt::transparent);
  std::vector<std::uint8_t> opaque(std::size_t(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* px = rgba.constScanLine(y);
    auto* c = reinterpret_cast<QRgb*>(art->color.scanLine(y));
    auto* g = reinterpret_cast<QRgb*>(art->grey.scanLine(y));
    for (int x = 0; x < w; ++x, px += 4) {
      if (px[3] < 128) continue;
      opaque[std::size_t(y) * w + x] = 1;
      c[x] = qRgba(px[0], px[1], px[2], 255);
      const int v = std::min(255L, std::lround((0.55 * px[0] + 0.4 * px[1] + 0.05 * px[2]) * 1.6));
      g[x] = qRgba(v, v, v, 255);
    }
  }
  const int rows = h / kSparkCellH;
  const int perRow = std::min(w / kSparkCellW, 8);
  art->cells.assign(rows, {});
  for (int r = 0; r < rows; ++r)
    for (int f = 0; f < perRow; ++f) {
      int minX = kSparkCellW, minY = kSparkCellH, maxX = -1, maxY = -1;
      for (int y = 0; y < kSparkCellH; ++y)
        for (int x = 0; x < kSparkCellW; ++x)
          if (opaque[std::size_t(r * kSparkCellH + y) * w + f * kSparkCellW + x]) {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
          }
      SparkCell cell;
      if (maxX >= 0) {
        cell.cx = float(minX + maxX + 1) / 2;
        cell.cy = float(minY + maxY + 1) / 2;
        cell.extent = float(std::max(maxX - minX + 1, maxY - minY + 1));
        cell.visible = QRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
      }
      art->cells[r].push_back(cell);
    }
  return art;
}

// Per game: its particle layers by priority. The owner component in the game's tree forgets the
// entry when the game goes.
struct ZoneRecord {
  double x0, x1, floorY;
  int priority;
};

struct GameParticles {
  std::unordered_map<int, Component::Ref<ParticleLayer>> layers;
  std::vector<ParticleDepthZone> zones;
  std::optional<QTransform> inverse;
  std::vector<ZoneRecord> records;
  std::unordered_map<int, std::vector<Component::Ref<Component>>> cutOuts;
};

std::unordered_map<const Game*, GameParticles>& gameStates() {
  static std::unordered_map<const Game*, GameParticles> s;
  return s;
}

class GameParticlesOwner : public Component {
 public:
  explicit GameParticlesOwner(const Game* game) : game_(game) { setInvisible(); }
  ~GameParticlesOwner() override { gameStates().erase(game_); }

 private:
  const Game* game_;
};

GameParticles* stateOf(const Game* game) {
  auto& states = gameStates();
  auto it = states.find(game);
  return it == states.end() ? nullptr : &it->second;
}

// The layer that takes a sprite queued into `layer` at a device point: a depth zone's layer when
// the point lies below that zone's floor line inside its x range.
ParticleLayer* depthSorted(ParticleLayer* layer, double devX, double devY) {
  Game* game = layer->findGame();
  GameParticles* st = stateOf(game);
  if (!st || !st->inverse || st->records.empty()) return layer;
  const QPointF p = st->inverse->map(QPointF(devX, devY));
  for (const auto& r : st->records)
    if (r.priority > layer->priority() && r.x0 <= p.x() && p.x() <= r.x1 && p.y() > r.floorY)
      return particleLayerOf(game, r.priority);
  return layer;
}

void refreshZones(GameParticles& st) {
  std::erase_if(st.zones, [](const ParticleDepthZone& z) { return !z.alive || !z.alive(); });
  st.cutOuts.clear();
  st.records.clear();
  for (const auto& z : st.zones) {
    const int priority = z.priority ? z.priority() : 0;
    if (auto* f = z.fighter.get(); f && f->isMounted()) {
      // A fighter under two zones is cut out once: drawn twice into the mask, its translucent
      // pixels would erase more of the particles than they cover.
      auto& cut = st.cutOuts[priority];
      if (std::none_of(cut.begin(), cut.end(), [f](const auto& c) { return c.get() == f; }))
        cut.emplace_back(f);
    }
    // Each effect on a fighter brings its own zone, most with an empty floor span: only the
    // zones that can move a particle are looked at, each once.
    const auto b = z.bounds ? z.bounds() : ParticleDepthZone::Bounds{1, 0, 0};
    if (!(b.x0 <= b.x1)) continue;
    const ZoneRecord record{b.x0, b.x1, b.floorY, priority};
    if (std::none_of(st.records.begin(), st.records.end(), [&record](const ZoneRecord& r) {
          return r.x0 == record.x0 && r.x1 == record.x1 && r.floorY == record.floorY &&
                 r.priority == record.priority;
        }))
      st.records.push_back(record);
  }
}

ParticleLayer* layerFor(const Component* owner) {
  if (!owner) return nullptr;
  Game* game = owner->findGame();
  if (!game) return nullptr;
  Component* top = const_cast<Component*>(owner)->topLevelAncestor();
  return top ? particleLayerOf(game, top->priority()) : nullptr;
}

int clampTexels(double n, int lo) {
  return std::clamp(int(std::lround(n)), lo, 20);
}

std::uint8_t channel(double v) {
  return std::uint8_t(std::clamp(std::lround(v * 255), 0L, 255L));
}

void addCell(TexelBatch& batch, std::vector<SpriteCell>& list, QRect source, double angle, int n,
             double extent, double cx, double cy, double devX, double devY, QRgb color,
             QRect visible = QRect(0, 0, kSparkCellW, kSparkCellH)) {
  const double T = *batch.texel;
  double X = std::floor(devX / T), Y = std::floor(devY / T);
  if (n % 2) {
    X += 0.5;
    Y += 0.5;
  }
  const double s = n / extent;
  // Single precision is plenty for a sprite's turn and keeps the per-sprite cost down.
  const float fa = float(angle);
  const double c = double(std::cos(fa)) * s, d = double(std::sin(fa)) * s;
  // Only the visible box of the cell is blitted: its top-left corner sits at (vx, vy) of the cell.
  const double vx = visible.x(), vy = visible.y();
  SpriteCell cell;
  cell.source =
      QRect(source.x() + visible.x(), source.y() + visible.y(), visible.width(), visible.height());
  cell.scos = float(c);
  cell.ssin = float(d);
  cell.tx = float(X - c * cx + d * cy + c * vx - d * vy);
  cell.ty = float(Y - d * cx - c * cy + d * vx + c * vy);
  cell.color = color;
  list.push_back(cell);
  batch.widen(X, Y, n);
}

}  // namespace

SparkCell SparkArt::cell(int row, int frame) const {
  if (row >= 0 && row < int(cells.size()) && frame >= 0 && frame < int(cells[row].size()))
    return cells[row][frame];
  return {};
}

const SparkArt* sparkArtOf(const QImage& image) {
  if (image.isNull()) return nullptr;
  auto& a = arts();
  auto it = a.constFind(image.cacheKey());
  if (it != a.constEnd()) return it->get();
  // The same art decoded again (a later battle's load decodes its effect sheets afresh) takes
  // over the measure made for its earlier pixels rather than adding one per battle.
  const QImage rgba = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const ArtPixels pixels{rgba.size(), qHashBits(rgba.constBits(), std::size_t(rgba.sizeInBytes()))};
  auto& keys = keysByPixels();
  if (auto same = keys.find(pixels); same != keys.end()) {
    if (auto old = a.find(same->second); old != a.end()) {
      std::shared_ptr<SparkArt> art = *old;
      a.erase(old);
      a.insert(image.cacheKey(), art);
      same->second = image.cacheKey();
      return art.get();
    }
  }
  auto art = analyse(image);
  a.insert(image.cacheKey(), art);
  keys[pixels] = image.cacheKey();
  return art.get();
}

bool sparkArtMeasured(const QImage& image) {
  return !image.isNull() && arts().contains(image.cacheKey());
}

bool particlePieceArtReady(const QImage& image) {
  return sparkArtOf(image) != nullptr;
}

double fireSparkTexel(double width) {
  return width > 0 ? width / 256 : 1;
}

std::array<double, 3> fireSparkShadeGains(VisualRandom& random) {
  static constexpr double stops[6][3] = {{0.14, 0.09, 0.08}, {0.4, 0.2, 0.14}, {0.82, 0.42, 0.28},
                                         {1.0, 0.66, 0.45},  {1.0, 1.0, 1.0},  {1.0, 1.3, 1.7}};
  const double a = random.nextDouble();
  const int b = std::clamp(int(std::floor(5 * a)), 0, 4);
  const double u = 5 * a - b;
  return {stops[b][0] + (stops[b + 1][0] - stops[b][0]) * u,
          stops[b][1] + (stops[b + 1][1] - stops[b][1]) * u,
          stops[b][2] + (stops[b + 1][2] - stops[b][2]) * u};
}

QImage fireSparkSheet(ImageCache& cache) {
  return cache.get(QStringLiteral("fx/fire_spark_sheet.png"));
}

QImage fireSparkSheet() {
  return fireSparkSheet(ImageCache::shared());
}

void TexelBatch::reset() {
  texel.reset();
  plain.clear();
  tinted.clear();
  shifted = QPoint();
  minX = minY = std::numeric_limits<double>::infinity();
  maxX = maxY = -std::numeric_limits<double>::infinity();
}

void TexelBatch::widen(double x, double y, double n) {
  minX = std::min(minX, x - n);
  minY = std::min(minY, y - n);
  maxX = std::max(maxX, x + n);
  maxY = std::max(maxY, y + n);
}

void drawParticle(QPainter& painter, const QImage& sheet, int frame, const Component* owner,
                  int row, double angle, double x, double y, double gridWidth, double size,
                  const ParticleOptions& o) {
  if (size <= 0 || o.alpha <= 0) return;
  const SparkArt* art = sparkArtOf(sheet);
  ParticleLayer* layer = art ? layerFor(owner) : nullptr;
  if (!layer) return;
  const double t = fireSparkTexel(gridWidth);
  const int n = clampTexels(size / t, std::max(o.minTexels, 4));
  const QTransform M = painter.transform();
  const double devX = M.m11() * x + M.m21() * y + M.dx();
  const double devY = M.m12() * x + M.m22() * y + M.dy();
  const double depthY = o.depthY.value_or(y);
  layer = depthSorted(layer, devX, M.m12() * x + M.m22() * depthY + M.dy());
  TexelBatch& batch = layer->batchFor(art);
  if (!batch.texel) batch.texel = std::max(t * std::hypot(M.m11(), M.m12()), 0.05);
  const SparkCell cell = art->cell(row, frame);
  const int A = channel(std::clamp(o.alpha, 0.0, 1.0));
  QRgb color;
  std::vector<SpriteCell>* list;
  if (o.tint) {
    color = qRgba(channel(o.tint->redF()), channel(o.tint->greenF()), channel(o.tint->blueF()), A);
    list = &batch.tinted;
  } else {
    const auto g = o.gains.value_or(std::array<double, 3>{1, 1, 1});
    color = qRgba(channel(g[0]), channel(g[1]), channel(g[2]), A);
    list = &batch.plain;
  }
  addCell(batch, *list, QRect(kSparkCellW * frame, kSparkCellH * row, kSparkCellW, kSparkCellH),
          angle, n, cell.extent, cell.cx, cell.cy, devX, devY, color, cell.visible);
}

void drawParticles(QPainter& painter, const QImage& sheet, const float* angles,
                   const std::uint8_t* frames, int count, const Component* owner, double gridWidth,
                   const std::uint8_t* rows, const float* sizes, const std::uint32_t* colors,
                   const float* xs, const float* ys) {
  if (count <= 0) return;
  const SparkArt* art = sparkArtOf(sheet);
  ParticleLayer* layer = art ? layerFor(owner) : nullptr;
  if (!layer) return;
  const double t = fireSparkTexel(gridWidth);
  const QTransform M = painter.transform();
  GameParticles* st = stateOf(layer->findGame());
  const bool zoned = st && !st->records.empty() && st->inverse;
  TexelBatch* single = &layer->batchFor(art);
  if (!single->texel) single->texel = std::max(t * std::hypot(M.m11(), M.m12()), 0.05);
  single->tinted.reserve(single->tinted.size() + std::size_t(count));
  clearWideVectorState();  // after the art and layer lookups' Qt calls
  for (int i = 0; i < count; ++i) {
    const SparkCell cell = art->cell(rows[i], frames[i]);
    const int n = clampTexels(sizes[i] / t, 4);
    const double devX = M.m11() * xs[i] + M.m21() * ys[i] + M.dx();
    const double devY = M.m12() * xs[i] + M.m22() * ys[i] + M.dy();
    TexelBatch& batch = zoned ? depthSorted(layer, devX, devY)->batchFor(art) : *single;
    if (!batch.texel) batch.texel = std::max(t * std::hypot(M.m11(), M.m12()), 0.05);
    addCell(batch, batch.tinted,
            QRect(kSparkCellW * frames[i], kSparkCellH * rows[i], kSparkCellW, kSparkCellH),
            angles[i], n, cell.extent, cell.cx, cell.cy, devX, devY, colors[i], cell.visible);
  }
}

void drawParticlePiece(QPainter& painter, const QImage& image, const Component* owner,
                       QRectF source, double angle, double x, double y, double gridWidth,
                       double alpha) {
  if (alpha <= 0 || source.left() >= source.right() || source.top() >= source.bottom()) return;
  const SparkArt* art = sparkArtOf(image);
  ParticleLayer* layer = art ? layerFor(owner) : nullptr;
  if (!layer) return;
  const QTransform M = painter.transform();
  const double devX = M.m11() * x + M.m21() * y + M.dx();
  const double devY = M.m12() * x + M.m22() * y + M.dy();
  layer = depthSorted(layer, devX, devY);
  TexelBatch& batch = layer->batchFor(art);
  if (!batch.texel)
    batch.texel = std::max(fireSparkTexel(gridWidth) * std::hypot(M.m11(), M.m12()), 0.05);
  const double T = *batch.texel;
  const double w = source.width(), h = source.height();
  double X = std::floor(devX / T), Y = std::floor(devY / T);
  if (long(w) % 2) X += 0.5;
  if (long(h) % 2) Y += 0.5;
  const double c = std::cos(angle), d = std::sin(angle);
  SpriteCell cell;
  cell.source = source.toRect();
  cell.scos = float(c);
  cell.ssin = float(d);
  cell.tx = float(X - c * w / 2 + d * h / 2);
  cell.ty = float(Y - d * w / 2 - c * h / 2);
  cell.color = qRgba(255, 255, 255, channel(std::clamp(alpha, 0.0, 1.0)));
  batch.plain.push_back(cell);
  batch.widen(X, Y, std::max(w, h));
}

ParticleLayer::ParticleLayer(int priority) {
  setPriority(priority);
}

TexelBatch& ParticleLayer::Batches::of(const SparkArt* art) {
  for (std::size_t i = 0; i < used; ++i)
    if (slots[i].art == art) return slots[i].batch;
  // A slot this art had in an earlier frame keeps its vectors' memory: moved up, it is reused.
  auto kept = std::find_if(slots.begin() + std::ptrdiff_t(used), slots.end(),
                           [art](const Slot& s) { return s.art == art; });
  if (kept == slots.end()) {
    if (used == slots.size()) slots.push_back({art, TexelBatch()});
    kept = slots.begin() + std::ptrdiff_t(used);
    kept->art = art;
  }
  std::iter_swap(kept, slots.begin() + std::ptrdiff_t(used));
  return slots[used++].batch;
}

void ParticleLayer::Batches::reset() {
  for (Slot& s : slots) s.batch.reset();
  used = 0;
}

void ParticleLayer::update(double) {
  if (first)
    if (GameParticles* st = stateOf(findGame())) refreshZones(*st);
  if (!rendered_) return;
  rendered_ = false;
  std::swap(fill_, draw_);
  fill_.reset();
}

int ParticleLayer::queuedForDraw() const {
  int n = 0;
  for (std::size_t i = 0; i < draw_.used; ++i)
    n += int(draw_.slots[i].batch.plain.size() + draw_.slots[i].batch.tinted.size());
  return n;
}

void ParticleLayer::render(QPainter& painter) {
  rendered_ = true;
  bool any = false;
  for (std::size_t i = 0; i < draw_.used; ++i)
    any |= !draw_.slots[i].batch.empty() && draw_.slots[i].batch.texel;
  if (!any) return;
  GameParticles* st = stateOf(findGame());
  const QTransform M = painter.transform();
  if (st) st->inverse = M.inverted();
  std::vector<Component*> cut;
  if (st)
    if (auto it = st->cutOuts.find(priority()); it != st->cutOuts.end())
      for (const auto& f : it->second)
        if (auto* c = f.get()) cut.push_back(c);
  if (cut.empty()) {
    painter.save();
    painter.resetTransform();  // draw in device pixels
    drawBatches(painter);
    painter.restore();
    return;
  }
  // Particles in an offscreen layer, with the zone fighters erased where they have pixels. The
  // layer covers only the batches' boxes: a whole-frame pair of images every frame costs more
  // than all the particles.
  const QRect device = painter.device()
                           ? QRect(0, 0, painter.device()->width(), painter.device()->height())
                           : QRect();
  QRect box;
  for (std::size_t i = 0; i < draw_.used; ++i) {
    const TexelBatch& batch = draw_.slots[i].batch;
    if (batch.empty() || !batch.texel) continue;
    const double t = *batch.texel;
    box |= QRectF(std::floor(batch.minX) * t, std::floor(batch.minY) * t,
                  (std::ceil(batch.maxX) - std::floor(batch.minX)) * t,
                  (std::ceil(batch.maxY) - std::floor(batch.minY)) * t)
               .toAlignedRect()
               .adjusted(-1, -1, 1, 1);
  }
  box &= device;
  if (box.isEmpty()) return;
  QImage layerImage = clearView(layerBuffer_, box.size());
  written_.assign(std::size_t(box.height()), {box.width(), 0});
  {
    QPainter lp(&layerImage);
    lp.translate(-box.topLeft());
    drawBatches(lp, &written_);
  }
  // The batches write only their rows' spans: the mask, the cut and the compose keep to them.
  int top = box.height(), bottom = 0, left = box.width(), right = 0;
  for (int y = 0; y < box.height(); ++y) {
    auto& [first, last] = written_[std::size_t(y)];
    first = std::max(first, 0);
    last = std::min(last, box.width());
    if (first >= last) continue;
    top = std::min(top, y);
    bottom = y + 1;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (top >= bottom) return;
  for (auto& [first, last] : written_) {
    first -= left;
    last -= left;
  }
  const std::pair<int, int>* spans = written_.data() + top;
  const QRect area(box.left() + left, box.top() + top, right - left, bottom - top);
  QImage layerView(layerImage.bits() + top * layerImage.bytesPerLine() + qsizetype(left) * 4,
                   area.width(), area.height(), layerImage.bytesPerLine(),
                   QImage::Format_ARGB32_Premultiplied);
  QImage mask = clearView(maskBuffer_, area.size());
  {
    QPainter mp(&mask);
    mp.setTransform(M * QTransform::fromTranslate(-area.left(), -area.top()));
    for (Component* f : cut) f->renderTree(mp);
  }
  cutOut(layerView, mask, spans);
  painter.save();
  painter.resetTransform();
  if (!composeAndClear(painter, area.topLeft(), layerView, spans)) {
    painter.drawImage(area.topLeft(), layerView);
    layerBuffer_.clear = QSize();
  }
  painter.restore();
}

QImage ParticleLayer::clearView(KeptBuffer& kept, QSize size) {
  QImage& buffer = kept.image;
  if (buffer.width() < size.width() || buffer.height() < size.height()) {
    // Grown by half again at least, or a widening batch box would grow it frame after frame.
    // It comes from the layers' resident reserve: a fresh image's pages would fault in as the
    // view is cleared.
    auto grown = [](int need, int have) {
      const int more = (std::max(need, have < need ? have + have / 2 : have) + 127) & ~127;
      return std::max(need, std::min(4096, more));
    };
    const QSize next(grown(size.width(), buffer.width()), grown(size.height(), buffer.height()));
    buffer = QImage();  // its pages back first: the grown buffer may take them
    buffer = LayerBuffers::image(next);
    kept.clear = QSize();
  }
  // The part known clear grows to take the view in: only what it adds is cleared.
  const QSize clear = kept.clear;
  const QSize grownClear = clear.expandedTo(size);
  uchar* bits = buffer.bits();
  const qsizetype stride = buffer.bytesPerLine();
  for (int y = 0; y < grownClear.height(); ++y) {
    const int from = y < clear.height() ? clear.width() : 0;
    if (from < grownClear.width())
      std::memset(bits + y * stride + qsizetype(from) * 4, 0,
                  std::size_t(grownClear.width() - from) * 4);
  }
  kept.clear = grownClear;
  return QImage(bits, size.width(), size.height(), stride, QImage::Format_ARGB32_Premultiplied);
}

namespace {

// A clear w x h image on memory of its own. calloc hands fresh pages back unfaulted, so only the
// texels the sprites reach cost their page fault; a fill faults every page up front, which on
// this kind of machine took 2-10 ms for a view-wide raster.
QImage zeroedImage(int w, int h) {
  const qsizetype stride = qsizetype(w) * 4;
  void* bits = std::calloc(std::size_t(stride) * std::size_t(h), 1);
  if (!bits) return {};
  return QImage(
      static_cast<uchar*>(bits), w, h, stride, QImage::Format_ARGB32_Premultiplied,
      [](void* p) { std::free(p); }, bits);
}

// The rasters of every particle layer (they draw on the UI thread): the layers draw one after
// another and each wipes what it drew, so one block of texels, clear between uses, serves them
// all. A raster's rows are packed at its own width, so a raster touches as few pages as its area
// needs. The pages a battle touched go back when it ends.
struct ScratchTexels {
  std::uint32_t* bits = nullptr;
  qint64 capacity = 0;
  void release() {
    std::free(bits);
    bits = nullptr;
    capacity = 0;
  }
  ~ScratchTexels() { release(); }
  CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "particle texels",
                          .kind = CacheRegistry::Kind::reserve,
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [this] { return std::size_t(capacity) * 4; },
                          .release = [this] { release(); }});
};

ScratchTexels& sharedScratch() {
  static ScratchTexels scratch;
  return scratch;
}

// A clear w x h raster: a view of the shared texels valid until the next call, or for a raster
// too big to keep, an image of its own.
QImage scratchRaster(int w, int h) {
  constexpr qint64 kKeptTexels = 1 << 22;
  const qint64 need = qint64(w) * h;
  if (need > kKeptTexels) return zeroedImage(w, h);
  ScratchTexels& scratch = sharedScratch();
  if (need > scratch.capacity) {
    // All the room at once: calloc'd pages cost nothing until a sprite reaches them, while each
    // growth was a fresh block whose pages, touched before, faulted in again.
    std::free(scratch.bits);
    scratch.bits = static_cast<std::uint32_t*>(std::calloc(std::size_t(kKeptTexels), 4));
    scratch.capacity = scratch.bits ? kKeptTexels : 0;
    if (!scratch.bits) return zeroedImage(w, h);
  }
  return QImage(reinterpret_cast<uchar*>(scratch.bits), w, h, qsizetype(w) * 4,
                QImage::Format_ARGB32_Premultiplied);
}

bool isSharedScratch(const QImage& raster) {
  const ScratchTexels& scratch = sharedScratch();
  return scratch.bits && raster.constBits() == reinterpret_cast<const uchar*>(scratch.bits);
}

}  // namespace

namespace {

// The texels of a w x h raster a cell may write (its bounds widened by one texel), or none when
// where it went is unknown (a coordinate that is not finite).
std::optional<QRect> cellReach(const SpriteCell& c, int w, int h) {
  const float u = float(c.source.width()), v = float(c.source.height());
  const float xs[4] = {c.tx, c.tx + c.scos * u, c.tx - c.ssin * v, c.tx + c.scos * u - c.ssin * v};
  const float ys[4] = {c.ty, c.ty + c.ssin * u, c.ty + c.scos * v, c.ty + c.ssin * u + c.scos * v};
  const auto finite = [](float f) { return std::isfinite(f); };
  if (!std::all_of(std::begin(xs), std::end(xs), finite) ||
      !std::all_of(std::begin(ys), std::end(ys), finite))
    return std::nullopt;
  const auto [xlo, xhi] = std::minmax_element(std::begin(xs), std::end(xs));
  const auto [ylo, yhi] = std::minmax_element(std::begin(ys), std::end(ys));
  const int x0 = int(std::clamp(std::floor(*xlo) - 1.0f, 0.0f, float(w)));
  const int x1 = int(std::clamp(std::ceil(*xhi) + 1.0f, 0.0f, float(w)));
  const int y0 = int(std::clamp(std::floor(*ylo) - 1.0f, 0.0f, float(h)));
  const int y1 = int(std::clamp(std::ceil(*yhi) + 1.0f, 0.0f, float(h)));
  return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

// What the cells may have written: each one's reach, and per raster row the columns
// [first, last) they reach; false when a cell's reach is unknown.
bool spriteReach(int w, int h, const std::vector<SpriteCell>& plain,
                 const std::vector<SpriteCell>& tinted, std::vector<QRect>& reaches,
                 std::vector<std::pair<int, int>>& spans) {
  reaches.clear();
  spans.assign(std::size_t(h), {w, 0});
  for (const auto* list : {&plain, &tinted})
    for (const SpriteCell& c : *list) {
      const auto reach = cellReach(c, w, h);
      if (!reach) return false;
      if (reach->width() <= 0 || reach->height() <= 0) continue;
      reaches.push_back(*reach);
      const int left = reach->left(), right = reach->right() + 1;
      for (int y = reach->top(); y <= reach->bottom(); ++y) {
        auto& span = spans[std::size_t(y)];
        span.first = std::min(span.first, left);
        span.second = std::max(span.second, right);
      }
    }
  return true;
}

// Clears what the cells may have written: sparse sparks over a wide box cost their own area,
// not the box's.
void wipeReaches(QImage& raster, const std::vector<QRect>& reaches) {
  uchar* bits = raster.bits();
  const qsizetype stride = raster.bytesPerLine();
  for (const QRect& r : reaches)
    for (int y = r.top(); y <= r.bottom(); ++y)
      std::memset(bits + y * stride + qsizetype(r.left()) * 4, 0, std::size_t(r.width()) * 4);
}

// The texels of a grid of side `texel` that can reach the painter's device, widened by one.
std::optional<QRect> visibleTexels(QPainter& painter, double texel) {
  const QPaintDevice* device = painter.device();
  bool invertible = false;
  const QTransform inverse = painter.deviceTransform().inverted(&invertible);
  if (!device || !invertible) return std::nullopt;
  const QRectF area = inverse.mapRect(QRectF(0, 0, device->width(), device->height()));
  const double x0 = std::floor(area.left() / texel) - 1, x1 = std::ceil(area.right() / texel) + 1;
  const double y0 = std::floor(area.top() / texel) - 1, y1 = std::ceil(area.bottom() / texel) + 1;
  constexpr double kFar = 1 << 24;
  if (!(x0 > -kFar && x1 < kFar && y0 > -kFar && y1 < kFar)) return std::nullopt;
  return QRect(QPoint(int(x0), int(y0)), QPoint(int(x1), int(y1)));
}

// Widens each device row's span in `written` (one per row of the painter's device, whose
// transform is a translation) to take in what a w x h raster drawn at texel (ox, oy) may have
// written there: each raster row's span, or the whole row without spans, a pixel or two wider all
// round than the texels' own device pixels.
void markWritten(std::vector<std::pair<int, int>>& written, const QTransform& device, double texel,
                 int ox, int oy, int w, int h, const std::pair<int, int>* rowSpans) {
  const int rows = int(written.size());
  const double dx = device.dx(), dy = device.dy();
  // Truncated and widened by two: at least the floor less one and the ceiling plus one, on either
  // side of zero, without a rounding call per row.
  for (int r = 0; r < h; ++r) {
    const int c0 = rowSpans ? rowSpans[r].first : 0, c1 = rowSpans ? rowSpans[r].second : w;
    if (c0 >= c1) continue;
    const int y0 = std::max(int((oy + r) * texel + dy) - 2, 0);
    const int y1 = std::min(int((oy + r + 1) * texel + dy) + 2, rows);
    const int x0 = int((ox + c0) * texel + dx) - 2;
    const int x1 = int((ox + c1) * texel + dx) + 2;
    for (int y = y0; y < y1; ++y) {
      auto& span = written[std::size_t(y)];
      span.first = std::min(span.first, x0);
      span.second = std::max(span.second, x1);
    }
  }
}

}  // namespace

void ParticleLayer::drawBatches(QPainter& painter, std::vector<std::pair<int, int>>* written) {
  for (std::size_t i = 0; i < draw_.used; ++i) {
    const SparkArt* art = draw_.slots[i].art;
    TexelBatch& batch = draw_.slots[i].batch;
    if (batch.empty() || !batch.texel) continue;
    int ox = int(std::floor(batch.minX)), oy = int(std::floor(batch.minY));
    int right = int(std::ceil(batch.maxX)), bottom = int(std::ceil(batch.maxY));
    // Sparks flung far off the stage stretched the box over megabytes of texels nobody sees.
    if (const auto seen = visibleTexels(painter, *batch.texel)) {
      ox = std::max(ox, seen->left());
      oy = std::max(oy, seen->top());
      right = std::min(right, seen->right() + 1);
      bottom = std::min(bottom, seen->bottom() + 1);
      if (right <= ox || bottom <= oy) continue;
    }
    const int w = std::clamp(right - ox, 1, 4096);
    const int h = std::clamp(bottom - oy, 1, 4096);
    QImage raster = scratchRaster(w, h);
    const QPoint by = QPoint(ox, oy) - batch.shifted;
    if (!by.isNull()) {
      for (auto* list : {&batch.plain, &batch.tinted})
        for (auto& c : *list) {
          c.tx -= float(by.x());
          c.ty -= float(by.y());
        }
      batch.shifted = QPoint(ox, oy);
    }
    if (!batch.plain.empty()) blitSprites(raster, art->color, batch.plain);
    if (!batch.tinted.empty()) blitSprites(raster, art->grey, batch.tinted);
    // Sparks and motes strewn over a wide box leave most of its rows and columns clear: the
    // draw visits only the row spans the cells reach, the wipe only their boxes.
    const bool spanned = spriteReach(w, h, batch.plain, batch.tinted, reaches_, spans_);
    drawTexelRaster(painter, raster, ox, oy, *batch.texel, spanned ? spans_.data() : nullptr);
    if (written)
      markWritten(*written, painter.deviceTransform(), *batch.texel, ox, oy, w, h,
                  spanned ? spans_.data() : nullptr);
    if (isSharedScratch(raster)) {
      if (spanned)
        wipeReaches(raster, reaches_);
      else
        for (int y = 0; y < h; ++y)
          std::memset(raster.bits() + y * raster.bytesPerLine(), 0, std::size_t(w) * 4);
    }
  }
}

namespace {
GameParticles& ensureState(Game* game) {
  auto& states = gameStates();
  auto it = states.find(game);
  if (it == states.end()) {
    game->addNew<GameParticlesOwner>(game);
    it = states.emplace(game, GameParticles{}).first;
  }
  return it->second;
}
}  // namespace

ParticleLayer* particleLayerOf(Game* game, int priority) {
  if (!game) return nullptr;
  auto it = gameStates().find(game);
  if (it == gameStates().end()) {
    ensureState(game);
    it = gameStates().find(game);
  }
  auto& ref = it->second.layers[priority];
  if (!ref || ref->isRemoving()) {
    const bool noneYet = std::none_of(it->second.layers.begin(), it->second.layers.end(),
                                      [](const auto& e) { return e.second && e.second->first; });
    ref = game->addNew<ParticleLayer>(priority);
    ref->first = noneYet;
  }
  return ref.get();
}

void addParticleDepthZone(Game* game, ParticleDepthZone zone) {
  if (!game) return;
  ensureState(game).zones.push_back(std::move(zone));
}

}  // namespace grivvet::fx
