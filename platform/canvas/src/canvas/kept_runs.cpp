/*
 * Answers requests for a rectangle's pixel runs, or for a scaled copy of it, from static maps, and
 * reads the image only when the key is not found. Room is made before an entry goes in, so the
 * reference returned outlives any dropping its own request caused. Both stores register a byte
 * count and a release function with CacheRegistry, and both releases run the one shared hook
 * first. The state is plain statics without locking, so calls must not overlap between threads.
 */
#include "canvas/kept_runs.h"

#include <QImage>
#include <QRect>

#include <cstdlib>
#include <functional>
#include <unordered_map>

#include "canvas/cache_registry.h"

namespace grivvet {

namespace {

struct RunKey {
  qint64 image;
  int x, y, w, h;
  bool operator==(const RunKey&) const = default;
};
struct RunKeyHash {
  std::size_t operator()(const RunKey& k) const {
    std::size_t h = std::hash<qint64>()(k.image);
    for (int v : {k.x, k.y, k.w, k.h}) h = h * 1000003u ^ std::hash<int>()(v);
    return h;
  }
};

// cacheKey() changes when the image's pixels are altered, so an edited picture is cut afresh, and
// its former runs stay until they are dropped.
RunKey keyOf(const QImage& image, const QRect& r) {
  return {image.cacheKey(), r.x(), r.y(), r.width(), r.height()};
}

void (*beforeDrop)() = nullptr;

void warnBeforeDrop() {
  if (beforeDrop) beforeDrop();
}

// Bounded by rects and bytes, in two generations: a full young one becomes the old one (dropping
// the old), and a rect found in the old one moves back to the young. Images made every frame (an
// aura's builds, a text row's) would otherwise pile up here, tens of megabytes over a battle whose
// heap growth faults in fresh pages mid-frame; a rect drawn every frame stays.
constexpr std::size_t kMaxCachedRects = 8192;
constexpr std::size_t kMaxCachedRunBytes = std::size_t(8) << 20;

// Counts capacity, since that is what the vectors hold on the heap. Moving an entry keeps its
// vectors, so the figure taken off one generation equals the one booked before.
std::size_t bytesOf(const PixelRuns& rr) {
  return rr.rowStart.capacity() * sizeof(int) + rr.runs.capacity() * sizeof(PixelRun);
}

struct RunsCache {
  using Map = std::unordered_map<RunKey, PixelRuns, RunKeyHash>;
  Map young, old;
  std::size_t youngBytes = 0, oldBytes = 0;
  std::size_t scans = 0;

  // Books `bytes` as well as making room, so the caller must then insert into young. Each
  // generation gets half the limits: 4096 rects and 4 MB. With 3.5 MB in young, a 1 MB entry turns
  // the generations and young restarts at 1 MB. An entry above 4 MB is still taken, and the next
  // one turns them again.
  void makeRoom(std::size_t bytes) {
    if (young.size() < kMaxCachedRects / 2 && youngBytes + bytes <= kMaxCachedRunBytes / 2) {
      youngBytes += bytes;
      return;
    }
    warnBeforeDrop();
    // Moving the map leaves its nodes in place, so references into young go on holding; only those
    // into the former old one end here.
    old = std::move(young);
    oldBytes = youngBytes;
    young = Map();
    youngBytes = bytes;
  }
};

RunsCache& runsCache() {
  static RunsCache cache;
  // Battle scope: keyed by the image, and a battle's art goes with it.
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "sprite runs",
                          .limit = kMaxCachedRunBytes,
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return cache.youngBytes + cache.oldBytes; },
                          .release =
                              [] {
                                warnBeforeDrop();
                                cache.young.clear();
                                cache.old.clear();
                                cache.youngBytes = cache.oldBytes = 0;
                              }});
  return cache;
}

struct ScaledKey {
  RunKey rect;
  int kx, ky;
  bool operator==(const ScaledKey&) const = default;
};
struct ScaledKeyHash {
  std::size_t operator()(const ScaledKey& k) const {
    return RunKeyHash()(k.rect) * 31u + std::size_t(k.kx * 131 + k.ky);
  }
};

constexpr std::size_t kMaxScaledBytes = std::size_t(64) << 20;

}  // namespace

const PixelRuns& keptRunsOf(const QImage& image, const QRect& r) {
  RunsCache& c = runsCache();
  const RunKey key = keyOf(image, r);
  if (auto it = c.young.find(key); it != c.young.end()) return it->second;
  if (auto it = c.old.find(key); it != c.old.end()) {
    // A node keeps its address as it moves between the generations.
    auto node = c.old.extract(it);
    const std::size_t bytes = bytesOf(node.mapped());
    // The node is already out of the old map, which makeRoom may drop whole. Its bytes come off
    // first, because a turn overwrites oldBytes.
    c.oldBytes -= bytes;
    c.makeRoom(bytes);
    return c.young.insert(std::move(node)).position->second;
  }
  const auto* first = reinterpret_cast<const QRgb*>(image.constScanLine(r.y())) + r.x();
  PixelRuns rr = PixelRuns::of(first, r.width(), r.height(), image.bytesPerLine() / 4);
  ++c.scans;
  c.makeRoom(bytesOf(rr));
  return c.young.emplace(key, std::move(rr)).first->second;
}

const ScaledCell& keptScaledCellOf(const QImage& image, const QRect& r, int kx, int ky) {
  static std::unordered_map<ScaledKey, ScaledCell, ScaledKeyHash> cache;
  static std::size_t bytes = 0;
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "scaled sprite cells",
                          .limit = kMaxScaledBytes,
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return bytes; },
                          .release =
                              [] {
                                warnBeforeDrop();
                                cache.clear();
                                bytes = 0;
                              }});
  const ScaledKey key{keyOf(image, r), kx, ky};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  ScaledCell cell;
  cell.width = r.width() * std::abs(kx);
  cell.height = r.height() * std::abs(ky);
  const std::size_t size = std::size_t(cell.width) * std::size_t(cell.height);
  if (bytes + size * 4 > kMaxScaledBytes) {
    cache.clear();
    bytes = 0;
  }
  cell.pixels.resize(size);
  for (int y = 0; y < cell.height; ++y) {
    // Dividing by the factor repeats each texel, and a negative factor counts from the far end.
    // Three rows at ky -2 make a cell 6 high: y 0 gives 5 / 2 = 2, the last row, and y 5 gives 0.
    const int sy = (ky > 0 ? y : cell.height - 1 - y) / std::abs(ky);
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(r.y() + sy)) + r.x();
    QRgb* out = cell.pixels.data() + std::size_t(y) * std::size_t(cell.width);
    for (int x = 0; x < cell.width; ++x)
      out[x] = line[(kx > 0 ? x : cell.width - 1 - x) / std::abs(kx)];
  }
  cell.runs = PixelRuns::of(cell.pixels.data(), cell.width, cell.height, cell.width);
  bytes += size * 4;
  return cache.emplace(key, std::move(cell)).first->second;
}

void setBeforeKeptRunsDropped(void (*hook)()) {
  beforeDrop = hook;
}

std::size_t keptRunBytes() {
  return runsCache().youngBytes + runsCache().oldBytes;
}

std::size_t runScans() {
  return runsCache().scans;
}

}  // namespace grivvet
