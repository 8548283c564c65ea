#include "engine/sprite_blit.h"

#include <QPaintEngine>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

#include "canvas/avx2_pixels.h"
#include "canvas/cache_registry.h"
#include "canvas/color_filter.h"
#include "canvas/pixel_runs.h"

namespace grivvet {

namespace {

// The non-transparent runs of every row of one source rectangle of one image (columns relative
// to the rectangle).
using Run = PixelRun;
using RowRuns = PixelRuns;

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

// Bounded by rects and bytes, in two generations: a full young one becomes the old one (dropping
// the old), and a rect found in the old one moves back to the young. Images made every frame (an
// aura's builds, a text row's) would otherwise pile up here, tens of megabytes over a battle whose
// heap growth faults in fresh pages mid-frame; a rect drawn every frame stays.
constexpr std::size_t kMaxCachedRects = 8192;
constexpr std::size_t kMaxCachedRunBytes = std::size_t(8) << 20;

void flushBeforeRunsCleared();

std::size_t bytesOf(const RowRuns& rr) {
  return rr.rowStart.capacity() * sizeof(int) + rr.runs.capacity() * sizeof(Run);
}

struct RunsCache {
  using Map = std::unordered_map<RunKey, RowRuns, RunKeyHash>;
  Map young, old;
  std::size_t youngBytes = 0, oldBytes = 0;
  std::size_t scans = 0;

  void makeRoom(std::size_t bytes) {
    if (young.size() < kMaxCachedRects / 2 && youngBytes + bytes <= kMaxCachedRunBytes / 2) {
      youngBytes += bytes;
      return;
    }
    flushBeforeRunsCleared();  // held-back draws point into the cache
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
                                flushBeforeRunsCleared();
                                cache.young.clear();
                                cache.old.clear();
                                cache.youngBytes = cache.oldBytes = 0;
                              }});
  return cache;
}

const RowRuns& runsOf(const QImage& image, const QRect& r) {
  RunsCache& c = runsCache();
  const RunKey key{image.cacheKey(), r.x(), r.y(), r.width(), r.height()};
  if (auto it = c.young.find(key); it != c.young.end()) return it->second;
  if (auto it = c.old.find(key); it != c.old.end()) {
    // A node keeps its address as it moves between the generations.
    auto node = c.old.extract(it);
    const std::size_t bytes = bytesOf(node.mapped());
    c.oldBytes -= bytes;
    c.makeRoom(bytes);
    return c.young.insert(std::move(node)).position->second;
  }
  const auto* first = reinterpret_cast<const QRgb*>(image.constScanLine(r.y())) + r.x();
  RowRuns rr = PixelRuns::of(first, r.width(), r.height(), image.bytesPerLine() / 4);
  ++c.scans;
  c.makeRoom(bytesOf(rr));
  return c.young.emplace(key, std::move(rr)).first->second;
}

// Runs are short (tens of pixels): an inline loop the compiler vectorises beats a memcpy call.
inline void copyPixels(QRgb* __restrict out, const QRgb* __restrict in, int n) {
  for (int i = 0; i < n; ++i) out[i] = in[i];
}

#if defined(__SSE2__)
// x * a / 255 in 16-bit lanes, rounded as blendOver rounds.
inline __m128i byteMul16(__m128i x, __m128i a) {
  const __m128i t = _mm_mullo_epi16(x, a);
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)),
                        8);
}

// blendOver(src, dst, alpha) for two pixels held as 16-bit lanes.
inline __m128i blendOver16(__m128i s, __m128i d, __m128i alpha) {
  s = byteMul16(s, alpha);
  // Each pixel's 255 - alpha in all four of its lanes.
  __m128i inv = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
  inv = _mm_shufflehi_epi16(inv, _MM_SHUFFLE(3, 3, 3, 3));
  inv = _mm_sub_epi16(_mm_set1_epi16(255), inv);
  return _mm_add_epi16(s, byteMul16(d, inv));
}

// blendOver(src, dst) for two pixels held as 16-bit lanes.
inline __m128i blendOver16(__m128i s, __m128i d) {
  __m128i inv = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
  inv = _mm_shufflehi_epi16(inv, _MM_SHUFFLE(3, 3, 3, 3));
  inv = _mm_sub_epi16(_mm_set1_epi16(255), inv);
  return _mm_add_epi16(s, byteMul16(d, inv));
}

#if defined(__x86_64__) && defined(__GNUC__)
// blendRun / blendStretch eight pixels at a time, the last few through a mask; `faded`: the
// texels are scaled by `alpha` first.
template <bool faded>
__attribute__((target("avx2"))) inline __m256i blendOverHalfAvx2(__m256i s, __m256i d, __m256i a) {
  if (faded) s = div255Avx2(_mm256_mullo_epi16(s, a));
  const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), alphasAvx2(s));
  return _mm256_add_epi16(s, div255Avx2(_mm256_mullo_epi16(d, inv)));
}

template <bool faded>
__attribute__((target("avx2"))) void blendAvx2(QRgb* out, const QRgb* in, int n, uint alpha) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = _mm256_set1_epi16(short(alpha));
  for (int x = 0; x < n; x += 8) {
    const bool whole = n - x >= 8;
    const __m256i mask =
        whole ? _mm256_set1_epi32(-1) : _mm256_cmpgt_epi32(_mm256_set1_epi32(n - x), lanes);
    auto* from = reinterpret_cast<const int*>(in + x);
    auto* to = reinterpret_cast<int*>(out + x);
    const __m256i s = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from))
                            : _mm256_maskload_epi32(from, mask);
    if (faded && _mm256_testz_si256(s, s)) continue;
    const __m256i d = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to))
                            : _mm256_maskload_epi32(to, mask);
    const __m256i r = _mm256_packus_epi16(
        blendOverHalfAvx2<faded>(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), a),
        blendOverHalfAvx2<faded>(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), a));
    if (whole)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), r);
    else
      _mm256_maskstore_epi32(to, mask, r);
  }
}
#endif

// A run of translucent texels over `out`, four pixels at a time.
void blendRun(QRgb* out, const QRgb* in, int n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) return blendAvx2<false>(out, in, n, 255);
#endif
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
    const __m128i lo = blendOver16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = blendOver16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
  }
  for (; x < n; ++x) out[x] = blendOver(in[x], out[x]);
}

// A stretch of kept texels over `out` at an opacity (alpha 0..255), four pixels at a time.
void blendStretch(QRgb* out, const QRgb* in, int n, uint alpha) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (cpuHasAvx2()) return blendAvx2<true>(out, in, n, alpha);
#endif
  const __m128i a = _mm_set1_epi16(short(alpha)), zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xffff) continue;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
    const __m128i lo = blendOver16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), a);
    const __m128i hi = blendOver16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
  }
  for (; x < n; ++x)
    if (const QRgb texel = in[x]) out[x] = blendOver(texel, out[x], alpha);
}
#else
void blendRun(QRgb* out, const QRgb* in, int n) {
  for (int x = 0; x < n; ++x) out[x] = blendOver(in[x], out[x]);
}

void blendStretch(QRgb* out, const QRgb* in, int n, uint alpha) {
  for (int x = 0; x < n; ++x)
    if (const QRgb texel = in[x]) out[x] = blendOver(texel, out[x], alpha);
}
#endif

// How device pixels sample one axis of the source, computed exactly as Qt's raster engine does
// for scaled image draws (16.16 fixed-point steps from a rounded, clipped start), so both paths
// give the same pixels. The source span [srcStart, srcStart + n) lands on device coordinates
// from `start` (its beginning) to `end` (its end; end < start when mirrored). Fills, for each
// texel c, the device pixels [lo[c], hi[c]) that sample it, and for each device pixel p in
// [first, last) the texel it samples (srcOf[p - first]); everything clipped to [limitLo, limitHi).
struct AxisMap {
  std::vector<int> lo, hi, srcOf;
  int first = 0, last = 0;

  // withSrcOf: also fill srcOf (only minified draws look pixels up one by one).
  void build(double start, double end, int srcStart, int n, int limitLo, int limitHi,
             bool withSrcOf) {
    lo.assign(std::size_t(n), 0);
    hi.assign(std::size_t(n), 0);
    const double minD = std::min(start, end), len = std::abs(end - start);
    const int nx = qRound(minD);
    const int nw = qRound(len + (minD - nx) / 2);
    first = std::clamp(nx, limitLo, std::max(limitLo, limitHi));
    last = std::clamp(nx + nw, first, std::max(first, limitHi));
    if (withSrcOf) srcOf.assign(std::size_t(last - first), -1);
    if (first == last) return;
    const double s = n / (end - start);
    const int step = int(65536 * s);
    quint32 base;
    if (s < 0) {
      const int d = int(std::floor((first + 0.5 - end) * s * 65536)) + 1;
      base = quint32((srcStart + n) * 65536.0) + quint32(d);
    } else {
      const int d = int(std::ceil((first + 0.5 - start) * s * 65536)) - 1;
      base = quint32(srcStart * 65536.0) + quint32(d);
    }
    // The texel index is monotonic in p: a new texel starts its range, every pixel extends
    // the current one (written without branches: the texel changes irregularly).
    int* lop = lo.data();
    int* hip = hi.data();
    int* src = withSrcOf ? srcOf.data() : nullptr;
    int prev = -1;
    quint32 pos = base;
    for (int p = first; p < last; ++p, pos += quint32(step)) {
      const int c = int(pos >> 16) - srcStart;
      if (unsigned(c) >= unsigned(n))
        continue;  // rounding at the very edge: Qt drops such a pixel too
      if (src) src[p - first] = c;
      const int l = lop[c];
      lop[c] = c != prev ? p : l;
      hip[c] = p + 1;
      prev = c;
    }
  }

  // Device pixels sampling texels [b, e).
  void range(int b, int e, int& from, int& to) const {
    from = std::min(lo[std::size_t(b)], lo[std::size_t(e - 1)]);
    to = std::max(hi[std::size_t(b)], hi[std::size_t(e - 1)]);
    if (hi[std::size_t(b)] == lo[std::size_t(b)] ||
        hi[std::size_t(e - 1)] == lo[std::size_t(e - 1)]) {
      // An end texel is clipped away (or skipped by a minified draw): the sampled texels' pixels
      // step one way with the texel, so the extent is that of the first and last sampled ones.
      int first = b, last = e - 1;
      while (first <= last && hi[std::size_t(first)] == lo[std::size_t(first)]) ++first;
      while (last > first && hi[std::size_t(last)] == lo[std::size_t(last)]) --last;
      if (first > last) {
        from = to = 0;
        return;
      }
      from = std::min(lo[std::size_t(first)], lo[std::size_t(last)]);
      to = std::max(hi[std::size_t(first)], hi[std::size_t(last)]);
    }
  }
};

// A source rectangle scaled by whole factors (negative: mirrored), with the runs of every row of
// the result. Whole-factor draws are the common case (pixel art at 2x, 3x, mirrored fighters) and
// become straight row copies.
struct ScaledCell {
  int width = 0, height = 0;
  std::vector<QRgb> pixels;
  RowRuns runs;
};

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

const ScaledCell& scaledCellOf(const QImage& image, const QRect& r, int kx, int ky) {
  static std::unordered_map<ScaledKey, ScaledCell, ScaledKeyHash> cache;
  static std::size_t bytes = 0;
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "scaled sprite cells",
                          .limit = kMaxScaledBytes,
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return bytes; },
                          .release =
                              [] {
                                flushBeforeRunsCleared();
                                cache.clear();
                                bytes = 0;
                              }});
  const ScaledKey key{{image.cacheKey(), r.x(), r.y(), r.width(), r.height()}, kx, ky};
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

// Whole factor of a scale, or 0.
int wholeFactor(double k) {
  const double r = std::round(k);
  return (r != 0.0 && std::abs(k - r) < 1e-9 && std::abs(r) <= 16) ? int(r) : 0;
}

// Horizontal factors 1 and 2 (mirrored or not) straight from the unscaled source: the common
// pixel-art draws read a quarter of the memory a pre-scaled copy would. Needs the whole width of
// the sprite inside the target (border sprites take the pre-scaled path).
void blitSmallFactor(QImage& dest, const QImage& image, const QRect& src, int kx, int ky, int left,
                     int top, const QRect& bounds) {
  const RowRuns& rr = runsOf(image, src);
  auto* destBits = const_cast<uchar*>(dest.constBits());
  const qsizetype stride = dest.bytesPerLine();
  const int ay = std::abs(ky);
  const int w = src.width(), h = src.height();
  const uchar* srcBits = image.constBits();
  const qsizetype srcStride = image.bytesPerLine();
  for (int sy = 0; sy < h; ++sy) {
    const int r0 = rr.rowStart[std::size_t(sy)], r1 = rr.rowStart[std::size_t(sy) + 1];
    if (r0 == r1) continue;
    const int rowTop = top + ay * (ky > 0 ? sy : h - 1 - sy);
    const int y0 = std::max(bounds.top(), rowTop);
    const int y1 = std::min(bounds.bottom() + 1, rowTop + ay);
    if (y0 >= y1) continue;
    const auto* line =
        reinterpret_cast<const QRgb*>(srcBits + srcStride * (src.y() + sy)) + src.x();
    for (int y = y0; y < y1; ++y) {
      QRgb* out = reinterpret_cast<QRgb*>(destBits + stride * y) + left;
      for (int r = r0; r < r1; ++r) {
        const Run& run = rr.runs[std::size_t(r)];
        const QRgb* in = line + run.begin;
        const int n = run.end - run.begin;
        if (kx == 1) {
          QRgb* o = out + run.begin;
          if (run.opaque)
            copyPixels(o, in, n);
          else
            for (int i = 0; i < n; ++i) o[i] = blendOver(in[i], o[i]);
        } else if (kx == -1) {
          QRgb* o = out + (w - run.end);  // texel run.end - 1 lands here
          if (run.opaque)
            for (int i = 0; i < n; ++i) o[i] = in[n - 1 - i];
          else
            for (int i = 0; i < n; ++i) o[i] = blendOver(in[n - 1 - i], o[i]);
        } else if (kx == 2) {
          QRgb* o = out + 2 * run.begin;
          if (run.opaque) {
            int i = 0;
#if defined(__SSE2__)
            for (; i + 4 <= n; i += 4) {
              const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
              _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i), _mm_unpacklo_epi32(v, v));
              _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i + 4), _mm_unpackhi_epi32(v, v));
            }
#endif
            for (; i < n; ++i) o[2 * i] = o[2 * i + 1] = in[i];
          } else {
            for (int i = 0; i < n; ++i) {
              o[2 * i] = blendOver(in[i], o[2 * i]);
              o[2 * i + 1] = blendOver(in[i], o[2 * i + 1]);
            }
          }
        } else {  // kx == -2
          QRgb* o = out + 2 * (w - run.end);
          if (run.opaque) {
            int i = 0;
#if defined(__SSE2__)
            // Texels in[n-1-i-3 .. n-1-i] reversed and doubled.
            for (; i + 4 <= n; i += 4) {
              const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n - 4 - i));
              _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i),
                               _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 3, 3)));
              _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i + 4),
                               _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 1, 1)));
            }
#endif
            for (; i < n; ++i) o[2 * i] = o[2 * i + 1] = in[n - 1 - i];
          } else {
            for (int i = 0; i < n; ++i) {
              o[2 * i] = blendOver(in[n - 1 - i], o[2 * i]);
              o[2 * i + 1] = blendOver(in[n - 1 - i], o[2 * i + 1]);
            }
          }
        }
      }
    }
  }
}

void blitScaled(QImage& dest, const ScaledCell& cell, int left, int top, const QRect& bounds) {
  auto* destBits = const_cast<uchar*>(dest.constBits());
  const qsizetype stride = dest.bytesPerLine();
  const int y0 = std::max(bounds.top(), top), y1 = std::min(bounds.bottom() + 1, top + cell.height);
  const int x0 = bounds.left(), w = bounds.right() + 1;
  for (int y = y0; y < y1; ++y) {
    const int j = y - top;
    const int r0 = cell.runs.rowStart[std::size_t(j)], r1 = cell.runs.rowStart[std::size_t(j) + 1];
    const QRgb* line = cell.pixels.data() + std::size_t(j) * std::size_t(cell.width);
    auto* out = reinterpret_cast<QRgb*>(destBits + stride * y);
    for (int r = r0; r < r1; ++r) {
      const Run& run = cell.runs.runs[std::size_t(r)];
      const int from = std::max(x0, left + run.begin), to = std::min(w, left + run.end);
      if (from >= to) continue;
      if (run.opaque) {
        copyPixels(out + from, line + (from - left), to - from);
      } else {
        for (int x = from; x < to; ++x) out[x] = blendOver(line[x - left], out[x]);
      }
    }
  }
}

}  // namespace

namespace {
struct ClipState {
  const QPainter* painter = nullptr;
  QRectF deviceBounds;  // the clip's bounding rectangle in device pixels when the scope began
  QRect deviceRect;     // the pixels it lets through
};
ClipState clipState;
}  // namespace

RectClipScope::RectClipScope(QPainter& painter) : saved_(nullptr) {
  if (clipState.painter) return;  // nested: the outer scope stays in charge
  if (!painter.hasClipping() || painter.clipRegion().rectCount() != 1) return;
  const QTransform t = painter.deviceTransform();
  if (t.m12() != 0.0 || t.m21() != 0.0) return;
  clipState.painter = &painter;
  clipState.deviceBounds = t.mapRect(painter.clipBoundingRect());
  // The raster engine rounds a rectangular clip this way (QRectF::toRect).
  clipState.deviceRect = clipState.deviceBounds.toRect();
  saved_ = &painter;
}

RectClipScope::~RectClipScope() {
  if (saved_) clipState = ClipState();
}

std::optional<QRect> RectClipScope::deviceClip(const QPainter& painter) {
  if (clipState.painter != &painter) return std::nullopt;
  // Still the same clip? A component that set another one gets the general path.
  const QRectF now = painter.deviceTransform().mapRect(painter.clipBoundingRect());
  const QRectF& was = clipState.deviceBounds;
  constexpr double kTolerance = 1e-6;
  if (std::abs(now.left() - was.left()) > kTolerance ||
      std::abs(now.top() - was.top()) > kTolerance ||
      std::abs(now.right() - was.right()) > kTolerance ||
      std::abs(now.bottom() - was.bottom()) > kTolerance)
    return std::nullopt;
  return clipState.deviceRect;
}

std::size_t keptRunBytes() {
  return runsCache().youngBytes + runsCache().oldBytes;
}

std::size_t runScans() {
  return runsCache().scans;
}

bool drawnAsBlit(const QTransform& t, const QRectF& target, const QSizeF& source) {
  return (t.type() <= QTransform::TxTranslate && target.size() == source) ||
         (t.type() == QTransform::TxScale && t.m11() == 2 && t.m22() == 2 &&
          target.width() * 2 == source.width() && target.height() * 2 == source.height());
}

namespace {

// One fast-path draw, worked out in device pixels: enough to make it now or later.
struct BlitJob {
  QImage* dest;
  const QImage* image;
  QRect src;
  double x0, x1, y0, y1;  // device edges of the target (x1 < x0, y1 < y0: mirrored)
  QRect bounds;           // device clip
  int kx, ky;             // whole factors, or 0 for the fractional path
  int left, top;          // whole factors: device position of the scaled cell
  // The painter's opacity as Qt's scaled draws apply it (255: none, every draw held back has it).
  uint alpha = 255;
  // Held back: taken while the sprite's memory is at hand, not when the flush comes to it.
  const RowRuns* runs;
  const uchar* srcBits;
  qsizetype srcStride;
};

enum class Prep { General, Nothing, Draw };

bool checkPainter(QPainter& painter, QImage*& destOut, QRect& boundsOut, uint& alphaOut);
Prep prepareGeometry(const QImage& image, const QRect& src, const QRectF& target,
                     const QTransform& t, QImage* dest, const QRect& bounds, BlitJob& job);

// `previous`: a draw held back from the same painter with nothing drawn since, whose painter
// checks (device, opacity, mode, hints, clip) still hold.
Prep prepare(QPainter& painter, const QImage& image, const QRectF& source, const QRectF& target,
             const QTransform& t, BlitJob& job, const BlitJob* previous = nullptr) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) return Prep::General;
  QImage* dest = nullptr;
  QRect bounds;
  uint alpha = 255;
  if (previous) {
    dest = previous->dest;
    bounds = previous->bounds;
    alpha = previous->alpha;
  } else {
    if (!checkPainter(painter, dest, bounds, alpha)) return Prep::General;
    if (bounds.isEmpty() || alpha == 0) return Prep::Nothing;
  }
  job.alpha = alpha;
  const QRect src = source.toRect();
  if (QRectF(src) != source || src.isEmpty() || !image.rect().contains(src)) return Prep::General;
  if (t.m12() != 0.0 || t.m21() != 0.0 || t.m13() != 0.0 || t.m23() != 0.0) return Prep::General;
  return prepareGeometry(image, src, target, t, dest, bounds, job);
}

bool checkPainter(QPainter& painter, QImage*& destOut, QRect& boundsOut, uint& alphaOut) {
  QPaintDevice* device = painter.device();
  if (!device || device->devType() != QInternal::Image ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
      painter.testRenderHint(QPainter::SmoothPixmapTransform))
    return false;
  auto* dest = static_cast<QImage*>(device);
  // RGB32 keeps its alpha at 255 under source-over too (window backing stores use it).
  if (dest->format() != QImage::Format_ARGB32_Premultiplied &&
      dest->format() != QImage::Format_RGB32)
    return false;
  QRect bounds = dest->rect();
  if (painter.hasClipping()) {
    const auto clip = RectClipScope::deviceClip(painter);
    if (!clip) return false;
    bounds &= *clip;
  }
  destOut = dest;
  boundsOut = bounds;
  // Qt keeps the opacity as int(opacity * 256) and its scaled draws blend with that times 255 /
  // 256.
  const int intOpacity = int(painter.opacity() * 256);
  alphaOut = intOpacity >= 256 ? 255u : uint(std::max(intOpacity, 0) * 255) >> 8;
  return true;
}

Prep prepareGeometry(const QImage& image, const QRect& src, const QRectF& target,
                     const QTransform& t, QImage* dest, const QRect& bounds, BlitJob& job) {
  const double x0 = t.m11() * target.left() + t.dx();
  const double x1 = t.m11() * target.right() + t.dx();
  const double y0 = t.m22() * target.top() + t.dy();
  const double y1 = t.m22() * target.bottom() + t.dy();
  if (x0 == x1 || y0 == y1) return Prep::Nothing;
  job.dest = dest;
  job.image = &image;
  job.src = src;
  job.x0 = x0;
  job.x1 = x1;
  job.y0 = y0;
  job.y1 = y1;
  job.bounds = bounds;
  job.kx = wholeFactor((x1 - x0) / src.width());
  job.ky = wholeFactor((y1 - y0) / src.height());
  job.left = job.top = 0;
  // A scaled draw starting exactly half a pixel below zero: qRound takes the start away from
  // zero, while Qt's sampling starts a pixel later there and gives the last texel a pixel less.
  // Such draws (a layer's edge past the view's left or top) take the general sampling.
  const bool translated = drawnAsBlit(t, target, src.size());
  const auto negativeHalf = [](double lo) { return lo < 0 && lo - std::floor(lo) == 0.5; };
  if (!translated && (negativeHalf(std::min(x0, x1)) || negativeHalf(std::min(y0, y1))))
    job.kx = job.ky = 0;
  if (job.kx != 0 && job.ky != 0) {
    // Whole factors sample uniformly from the rounded start (as AxisMap would find).
    const QRect r = QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized().toRect();
    job.left = r.left();
    job.top = r.top();
    if (translated) {
      // The general sampling of a translucent draw starts there too.
      job.x0 = r.left();
      job.x1 = r.left() + src.width();
      job.y0 = r.top();
      job.y1 = r.top() + src.height();
    }
  } else {
    job.kx = job.ky = 0;
  }
  return Prep::Draw;
}

// Texels as the image holds them.
struct SameTexels {
  QRgb operator()(QRgb texel) const { return texel; }
};

// Whether source rows `a` (at `lineA`) and `b` (at `lineB`) draw the same: runs over the same
// columns holding the same texels (which makes their kinds the same; the texels outside the runs
// are never drawn).
bool sameRow(const RowRuns& rr, int a, int b, const QRgb* lineA, const QRgb* lineB) {
  const int a0 = rr.rowStart[std::size_t(a)], a1 = rr.rowStart[std::size_t(a) + 1];
  const int b0 = rr.rowStart[std::size_t(b)], b1 = rr.rowStart[std::size_t(b) + 1];
  if (a1 - a0 != b1 - b0) return false;
  for (int i = 0; i < a1 - a0; ++i) {
    const Run& ra = rr.runs[std::size_t(a0 + i)];
    const Run& rb = rr.runs[std::size_t(b0 + i)];
    if (ra.begin != rb.begin || ra.end != rb.end) return false;
  }
  const int begin = rr.runs[std::size_t(a0)].begin, end = rr.runs[std::size_t(a1) - 1].end;
  return std::memcmp(lineA + begin, lineB + begin, std::size_t(end - begin) * sizeof(QRgb)) == 0;
}

// Makes a prepared draw at once, each visible texel passed through `map` (which keeps its alpha:
// the runs are the image's own). Only SameTexels takes the whole-factor routes.
template <class TexelMap>
void drawJobMapped(const BlitJob& job, TexelMap& map) {
  QImage* dest = job.dest;
  const QImage& image = *job.image;
  const QRect& src = job.src;
  const QRect& bounds = job.bounds;
  const uint alpha = job.alpha;
  // Translucent draws take the general sampling below (the same texels for whole factors).
  if (std::is_same_v<TexelMap, SameTexels> && job.kx != 0 && alpha == 255) {
    const int kx = job.kx, ky = job.ky, left = job.left, top = job.top;
    if (std::abs(kx) <= 2 && left >= bounds.left() &&
        left + std::abs(kx) * src.width() <= bounds.right() + 1)
      blitSmallFactor(*dest, image, src, kx, ky, left, top, bounds);
    else
      blitScaled(*dest, scaledCellOf(image, src, kx, ky), left, top, bounds);
    return;
  }
  const double x0 = job.x0, x1 = job.x1, y0 = job.y0, y1 = job.y1;
  static AxisMap cols, rows;
  const bool magnified = std::abs(x1 - x0) >= src.width();
  cols.build(x0, x1, src.x(), src.width(), bounds.left(), bounds.right() + 1, !magnified);
  if (cols.first >= cols.last) return;
  rows.build(y0, y1, src.y(), src.height(), bounds.top(), bounds.bottom() + 1, false);
  static std::vector<QRgb> rowBuffer;
  rowBuffer.resize(std::size_t(cols.last - cols.first) + 4);
  const bool fewPerTexel = std::abs(x1 - x0) <= 3.5 * src.width();

  const RowRuns& rr = runsOf(image, src);
  // constBits: the painter writes into this very buffer; bits() could detach it.
  auto* destBits = const_cast<uchar*>(dest->constBits());
  const qsizetype stride = dest->bytesPerLine();
  const uchar* srcBits = image.constBits();
  const qsizetype srcStride = image.bytesPerLine();
  const int* srcOf = magnified ? nullptr : cols.srcOf.data() - cols.first;
  QRgb* expanded = rowBuffer.data() - cols.first;
  static std::vector<std::pair<int, int>> spans;
  // The source row `expanded` and `spans` hold: art drawn from pixels bigger than a texel
  // repeats rows, and a row equal to it draws from them as they are.
  int heldRow = -1;
  const QRgb* heldLine = nullptr;
  auto drawRows = [&](int r0, int r1, int dyLo, int dyHi) {
    for (int dy = dyLo; dy < dyHi; ++dy) {
      auto* out = reinterpret_cast<QRgb*>(destBits + stride * dy);
      for (int r = r0; r < r1; ++r) {
        const auto [from, to] = spans[std::size_t(r - r0)];
        if (from >= to) continue;
        if (alpha != 255)
          blendStretch(out + from, expanded + from, to - from, alpha);
        else if (rr.runs[std::size_t(r)].opaque)
          copyPixels(out + from, expanded + from, to - from);
        else
          blendRun(out + from, expanded + from, to - from);
      }
    }
  };
  for (int sy = 0; sy < src.height(); ++sy) {
    const int dyLo = rows.lo[std::size_t(sy)], dyHi = rows.hi[std::size_t(sy)];
    if (dyLo == dyHi) continue;
    const int r0 = rr.rowStart[std::size_t(sy)], r1 = rr.rowStart[std::size_t(sy) + 1];
    if (r0 == r1) continue;
    const auto* line =
        reinterpret_cast<const QRgb*>(srcBits + srcStride * (src.y() + sy)) + src.x();
    if (heldRow >= 0 && sameRow(rr, heldRow, sy, heldLine, line)) {
      drawRows(r0, r1, dyLo, dyHi);
      continue;
    }
    heldRow = sy;
    heldLine = line;
    // Expand the source row to device resolution once; every device row it covers copies it.
    spans.clear();
    for (int r = r0; r < r1; ++r) {
      int from, to;
      cols.range(rr.runs[std::size_t(r)].begin, rr.runs[std::size_t(r)].end, from, to);
      spans.emplace_back(from, to);
    }
    // Runs in increasing pixel order (reversed when mirrored): a run's surplus stores may
    // only spill into pixels written later.
    const bool up = x1 > x0;
    for (int k = r0; k < r1; ++k) {
      const int r = up ? k : r1 - 1 - (k - r0);
      const Run& run = rr.runs[std::size_t(r)];
      const auto [from, to] = spans[std::size_t(r - r0)];
      if (magnified && fewPerTexel) {
        // At most four pixels per texel: always store four, walking in increasing pixel
        // order so the next texel overwrites the surplus (the buffer has the slack).
        // Locals throughout: the pixel stores could otherwise alias the int tables.
        const int* lo = cols.lo.data();
        const int* hi = cols.hi.data();
        const int b = run.begin, e = run.end;
        if (up) {
          for (int c = b; c < e; ++c) {
            const int l = lo[c], h = hi[c];
            if (h == l) continue;  // clipped away
            const QRgb v = map(line[c]);
            QRgb* o = expanded + l;
            o[0] = v;
            o[1] = v;
            o[2] = v;
            o[3] = v;
          }
        } else {
          for (int c = e - 1; c >= b; --c) {
            const int l = lo[c], h = hi[c];
            if (h == l) continue;
            const QRgb v = map(line[c]);
            QRgb* o = expanded + l;
            o[0] = v;
            o[1] = v;
            o[2] = v;
            o[3] = v;
          }
        }
      } else if (magnified) {
        // Each texel covers one or more pixels: fill them, no per-pixel lookup.
        const int* lo = cols.lo.data();
        const int* hi = cols.hi.data();
        for (int c = run.begin; c < run.end; ++c) {
          const QRgb v = map(line[c]);
          const int l = lo[c], h = hi[c];  // locals: the stores below may alias int
          for (int dx = l; dx < h; ++dx) expanded[dx] = v;
        }
      } else {
        for (int dx = from; dx < to; ++dx) expanded[dx] = map(line[srcOf[dx]]);
      }
    }
    drawRows(r0, r1, dyLo, dyHi);
  }
}

void drawJob(const BlitJob& job) {
  SameTexels same;
  drawJobMapped(job, same);
}

// A silhouette: each texel the colour's shade for its alpha.
struct ShadedTexels {
  const std::array<QRgb, 256>& shade;
  QRgb operator()(QRgb texel) const { return shade[texel >> 24]; }
};

// A filter's answer for each texel value met in one draw: sprite art repeats a few colours, and
// runs of one colour reuse the last answer. Every slot starts as the clear texel's answer, which
// is clear for a filter that keeps alpha.
class FilteredTexels {
 public:
  explicit FilteredTexels(const ColorFilter& filter) : filter_(filter) {}
  QRgb operator()(QRgb texel) {
    if (texel == lastIn_) return lastOut_;
    lastIn_ = texel;
    const std::size_t slot = (texel * 0x9E3779B1u) >> 24;
    if (keys_[slot] != texel) {
      keys_[slot] = texel;
      values_[slot] = filter_.mapPixel(texel);
    }
    return lastOut_ = values_[slot];
  }

 private:
  const ColorFilter& filter_;
  std::array<QRgb, 256> keys_{}, values_{};
  QRgb lastIn_ = 0, lastOut_ = 0;
};

// --- Held-back draws ---------------------------------------------------------------------------
//
// A flush makes the draws back to front. A pixel of an opaque run that a later draw already
// covered with an opaque texel is not written at all (its value would be overwritten anyway);
// other opaque pixels are written and marked covered. Translucent pixels not yet covered are
// listed and blended afterwards, front to back in draw order, onto what lies under them. Every
// pixel thus gets exactly the value drawing in order gives it, while the pixels hidden under
// later sprites (most of them in a crowd) cost a bit test instead of a store.

// Opaque coverage of the target, one bit a pixel.
struct Coverage {
  std::vector<std::uint64_t> bits;
  int words = 0;
  // A coarser summary: one bit per block of 8 rows by 8 pixels, set once the whole block is
  // covered, so that a sprite buried deep in a crowd is passed over in a few tests.
  std::vector<std::uint64_t> blocks;
  int blockWords = 0, height = 0;

  void reset(int width, int rows) {
    words = (width + 63) / 64;
    height = rows;
    bits.assign(std::size_t(words) * std::size_t(rows), 0);
    blockWords = (words * 8 + 63) / 64;
    blocks.assign(std::size_t(blockWords) * std::size_t((rows + 7) / 8), 0);
  }

  // Whether every pixel of the box [x0, x1) x [y0, y1) is known covered from the blocks alone.
  bool boxHidden(int x0, int x1, int y0, int y1) const {
    const int c0 = x0 >> 3, c1 = (x1 - 1) >> 3;
    for (int br = y0 >> 3; br <= (y1 - 1) >> 3; ++br) {
      const std::uint64_t* row = blocks.data() + std::size_t(br) * std::size_t(blockWords);
      for (int w = c0 >> 6; w <= c1 >> 6; ++w) {
        const int from = std::max(c0 - w * 64, 0), to = std::min(c1 - w * 64, 63);
        const std::uint64_t mask = (~std::uint64_t(0) << from) & (~std::uint64_t(0) >> (63 - to));
        if ((row[w] & mask) != mask) return false;
      }
    }
    return true;
  }

  // Brings the blocks over the box up to date after pixels in it were covered.
  void refreshBlocks(int x0, int x1, int y0, int y1) {
    for (int br = y0 >> 3; br <= (y1 - 1) >> 3; ++br) {
      if (br * 8 + 8 > height) break;  // a partial block at the bottom is never counted covered
      std::uint64_t* blockRow = blocks.data() + std::size_t(br) * std::size_t(blockWords);
      for (int w = x0 >> 6; w <= (x1 - 1) >> 6; ++w) {
        const std::uint64_t* p = bits.data() + std::size_t(br * 8) * std::size_t(words) + w;
        std::uint64_t all = ~std::uint64_t(0);
        for (int k = 0; k < 8; ++k, p += words) all &= *p;
        // Bit 8k of `all` ends up set when its byte k is all ones.
        all &= all >> 1;
        all &= all >> 2;
        all &= all >> 4;
        all &= 0x0101010101010101u;
        // The eight flags gathered into one byte (no carries: the products do not overlap).
        const std::uint64_t full = (all * 0x0102040810204080u) >> 56;
        blockRow[(w * 8) >> 6] |= full << ((w * 8) & 63);
      }
    }
  }

  // Whether every pixel of [a, b) on rows [y0, y1) is covered: the common case in a crowd,
  // answered from a word or two per row.
  bool covered(int y0, int y1, int a, int b) const {
    const int w0 = a >> 6, w1 = (b - 1) >> 6;
    std::uint64_t firstMask = ~std::uint64_t(0) << (a & 63);
    const std::uint64_t lastMask = ~std::uint64_t(0) >> (63 - ((b - 1) & 63));
    const std::uint64_t* row = bits.data() + std::size_t(y0) * std::size_t(words);
    if (w1 - w0 <= 1) {
      // One or two words a row (spans up to 65 pixels): no branch but the row loop.
      std::uint64_t secondMask = lastMask;
      if (w0 == w1) {
        firstMask &= lastMask;
        secondMask = 0;
      }
      std::uint64_t open = 0;
      for (int y = y0; y < y1; ++y, row += words)
        open |= (~row[w0] & firstMask) | (~row[w1] & secondMask);
      return open == 0;
    }
    for (int y = y0; y < y1; ++y, row += words) {
      std::uint64_t open = (~row[w0] & firstMask) | (~row[w1] & lastMask);
      for (int w = w0 + 1; w < w1; ++w) open |= ~row[w];
      if (open) return false;
    }
    return true;
  }

  // Calls f(p, q) for each maximal run [p, q) of [a, b) in row y not yet covered; covers
  // [a, b) when `cover`. Spans of a sprite row mostly fall in one or two words, wholly
  // covered (nothing to do) or wholly open (one call).
  template <class F>
  void visit(int y, int a, int b, bool cover, F&& f) {
    std::uint64_t* row = bits.data() + std::size_t(y) * std::size_t(words);
    const int w0 = a >> 6, w1 = (b - 1) >> 6;
    const std::uint64_t firstMask = ~std::uint64_t(0) << (a & 63);
    const std::uint64_t lastMask = ~std::uint64_t(0) >> (63 - ((b - 1) & 63));
    std::uint64_t anyOpen = 0, allOpen = ~std::uint64_t(0);
    for (int w = w0; w <= w1; ++w) {
      const std::uint64_t mask =
          (w == w0 ? firstMask : ~std::uint64_t(0)) & (w == w1 ? lastMask : ~std::uint64_t(0));
      const std::uint64_t open = ~row[w] & mask;
      anyOpen |= open;
      allOpen &= open | ~mask;
    }
    if (anyOpen == 0) return;
    if (allOpen == ~std::uint64_t(0)) {
      if (cover)
        for (int w = w0; w <= w1; ++w)
          row[w] |=
              (w == w0 ? firstMask : ~std::uint64_t(0)) & (w == w1 ? lastMask : ~std::uint64_t(0));
      f(a, b);
      return;
    }
    int runStart = -1, runEnd = -1;
    for (int w = w0; w <= w1; ++w) {
      const std::uint64_t mask =
          (w == w0 ? firstMask : ~std::uint64_t(0)) & (w == w1 ? lastMask : ~std::uint64_t(0));
      std::uint64_t open = ~row[w] & mask;
      if (cover) row[w] |= mask;
      const int base = w * 64;
      while (open) {
        const int s = __builtin_ctzll(open);
        const std::uint64_t shifted = open >> s;
        const int len = ~shifted == 0 ? 64 : __builtin_ctzll(~shifted);
        const int p = base + s, q = p + len;
        if (p == runEnd) {
          runEnd = q;
        } else {
          if (runStart >= 0) f(runStart, runEnd);
          runStart = p;
          runEnd = q;
        }
        open &= len == 64 ? 0 : ~(((std::uint64_t(1) << len) - 1) << s);
      }
    }
    if (runStart >= 0) f(runStart, runEnd);
  }
};

// Which texel of a source row device pixel x takes.
struct Sampler {
  const int* srcOf;  // fractional draws: indexed by device x directly
  int left, ax, width;
  bool mirrored;

  int texel(int x) const {
    if (srcOf) return srcOf[x];
    const int i = ax == 1 ? x - left : ax == 2 ? (x - left) >> 1 : (x - left) / ax;
    return mirrored ? width - 1 - i : i;
  }

  // out[x] = the texel of x, for x in [p, q).
  void copy(QRgb* out, const QRgb* line, int p, int q) const {
    if (srcOf) {
      for (int x = p; x < q; ++x) out[x] = line[srcOf[x]];
    } else if (ax == 1 && !mirrored) {
      copyPixels(out + p, line + (p - left), q - p);
    } else if (ax == 2 && !mirrored) {
      int x = p;
      if ((x - left) & 1) {
        out[x] = line[(x - left) >> 1];
        ++x;
      }
#if defined(__SSE2__)
      // Four texels to eight pixels a step.
      for (; x + 8 <= q; x += 8) {
        const __m128i v =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + ((x - left) >> 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi32(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm_unpackhi_epi32(v, v));
      }
#endif
      for (; x < q; ++x) out[x] = line[(x - left) >> 1];
    } else if (ax == 2) {
      const QRgb* last = line + width - 1;
      int x = p;
      if ((x - left) & 1) {
        out[x] = last[-((x - left) >> 1)];
        ++x;
      }
#if defined(__SSE2__)
      // Texels i .. i-3 (backwards) to eight pixels a step.
      for (; x + 8 <= q; x += 8) {
        const __m128i v =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(last - ((x - left) >> 1) - 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 3, 3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4),
                         _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 1, 1)));
      }
#endif
      for (; x < q; ++x) out[x] = last[-((x - left) >> 1)];
    } else {
      for (int x = p; x < q; ++x) out[x] = line[texel(x)];
    }
  }
};

// The axis maps of a fractional draw, kept until the flush ends.
struct FractionalMaps {
  AxisMap cols, rows;
};

// Calls span(y, a, b, opaque, line, sampler) for every device row segment [a, b) of a draw:
// a run of its source texels on one device row, clipped; except the runs for which
// hidden(y0, y1, a, b) says all their rows [y0, y1) are hidden.
template <class H, class F>
void forEachSpan(const BlitJob& job, FractionalMaps& maps, H&& hidden, F&& span) {
  const QRect& src = job.src;
  const QRect& bounds = job.bounds;
  const RowRuns& rr = *job.runs;
  const uchar* srcBits = job.srcBits;
  const qsizetype srcStride = job.srcStride;
  const int w = src.width(), h = src.height();
  const int clipLeft = bounds.left(), clipRight = bounds.right() + 1;
  if (job.kx != 0) {
    const int ax = std::abs(job.kx), ay = std::abs(job.ky);
    const Sampler sampler{nullptr, job.left, ax, w, job.kx < 0};
    for (int sy = 0; sy < h; ++sy) {
      const int r0 = rr.rowStart[std::size_t(sy)], r1 = rr.rowStart[std::size_t(sy) + 1];
      if (r0 == r1) continue;
      const int rowTop = job.top + ay * (job.ky > 0 ? sy : h - 1 - sy);
      const int y0 = std::max(bounds.top(), rowTop);
      const int y1 = std::min(bounds.bottom() + 1, rowTop + ay);
      if (y0 >= y1) continue;
      const auto* line =
          reinterpret_cast<const QRgb*>(srcBits + srcStride * (src.y() + sy)) + src.x();
      for (int r = r0; r < r1; ++r) {
        const Run& run = rr.runs[std::size_t(r)];
        const int a = job.left + ax * (job.kx > 0 ? run.begin : w - run.end);
        const int from = std::max(a, clipLeft);
        const int to = std::min(a + ax * (run.end - run.begin), clipRight);
        if (from >= to || hidden(y0, y1, from, to)) continue;
        for (int y = y0; y < y1; ++y) span(y, from, to, run.opaque, line, sampler);
      }
    }
    return;
  }
  AxisMap& cols = maps.cols;
  AxisMap& rows = maps.rows;
  cols.build(job.x0, job.x1, src.x(), w, clipLeft, clipRight, true);
  if (cols.first >= cols.last) return;
  rows.build(job.y0, job.y1, src.y(), h, bounds.top(), bounds.bottom() + 1, false);
  const Sampler sampler{cols.srcOf.data() - cols.first, 0, 1, w, false};
  for (int sy = 0; sy < h; ++sy) {
    const int dyLo = rows.lo[std::size_t(sy)], dyHi = rows.hi[std::size_t(sy)];
    if (dyLo == dyHi) continue;
    const int r0 = rr.rowStart[std::size_t(sy)], r1 = rr.rowStart[std::size_t(sy) + 1];
    const auto* line =
        reinterpret_cast<const QRgb*>(srcBits + srcStride * (src.y() + sy)) + src.x();
    for (int r = r0; r < r1; ++r) {
      int from, to;
      cols.range(rr.runs[std::size_t(r)].begin, rr.runs[std::size_t(r)].end, from, to);
      if (from >= to || hidden(dyLo, dyHi, from, to)) continue;
      for (int y = dyLo; y < dyHi; ++y)
        span(y, from, to, rr.runs[std::size_t(r)].opaque, line, sampler);
    }
  }
}

struct TranslucentSpan {
  int y, p, q;
  const QRgb* line;
  Sampler sampler;
};

std::vector<BlitJob> queued;
const QPainter* deferringPainter = nullptr;
bool holdingAllowed = true;  // tests turn it off to draw the same scene at once for comparison
bool flushing = false;

void flushBeforeRunsCleared() {
  if (!flushing) DeferredBlits::flush();
}

// Target pixels a held-back draw may write (generous for fractional draws).
QRect boxOf(const BlitJob& job) {
  const QRect& bounds = job.bounds;
  if (job.kx != 0) {
    const int w = std::abs(job.kx) * job.src.width(), h = std::abs(job.ky) * job.src.height();
    return QRect(job.left, job.top, w, h) & bounds;
  }
  const int x0 = int(std::floor(std::min(job.x0, job.x1))) - 1;
  const int x1 = int(std::ceil(std::max(job.x0, job.x1))) + 2;
  const int y0 = int(std::floor(std::min(job.y0, job.y1))) - 1;
  const int y1 = int(std::ceil(std::max(job.y0, job.y1))) + 2;
  return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)) & bounds;
}

void drawOccluded() {
  QImage& dest = *queued.front().dest;
  auto* destBits = const_cast<uchar*>(dest.constBits());
  const qsizetype stride = dest.bytesPerLine();
  static Coverage coverage;
  static std::vector<FractionalMaps> maps;
  static std::vector<TranslucentSpan> translucent, copies;
  coverage.reset(dest.width(), dest.height());
  if (maps.size() < queued.size()) maps.resize(queued.size());
  translucent.clear();
  for (std::size_t j = queued.size(); j-- > 0;) {
    const BlitJob& job = queued[j];
    const QRect box = boxOf(job);
    if (box.isEmpty() ||
        coverage.boxHidden(box.left(), box.right() + 1, box.top(), box.bottom() + 1))
      continue;
    bool coveredMore = false;
    forEachSpan(
        job, maps[j], [&](int y0, int y1, int a, int b) { return coverage.covered(y0, y1, a, b); },
        [&](int y, int a, int b, bool opaque, const QRgb* line, const Sampler& sampler) {
          auto* out = reinterpret_cast<QRgb*>(destBits + stride * y);
          coverage.visit(y, a, b, opaque, [&](int p, int q) {
            if (!opaque) {
              translucent.push_back({y, p, q, line, sampler});
            } else {
              // Written once the whole sprite is walked: by then the lines
              // asked for here have arrived.
              __builtin_prefetch(out + p, 1);
              __builtin_prefetch(out + q - 1, 1);
              copies.push_back({y, p, q, line, sampler});
              coveredMore = true;
            }
          });
        });
    for (const TranslucentSpan& c : copies)
      c.sampler.copy(reinterpret_cast<QRgb*>(destBits + stride * c.y), c.line, c.p, c.q);
    copies.clear();
    if (coveredMore)
      coverage.refreshBlocks(box.left(), box.right() + 1, box.top(), box.bottom() + 1);
  }
  for (auto it = translucent.rbegin(); it != translucent.rend(); ++it) {
    auto* out = reinterpret_cast<QRgb*>(destBits + stride * it->y);
    for (int x = it->p; x < it->q; ++x) out[x] = blendOver(it->line[it->sampler.texel(x)], out[x]);
  }
}

// --- Turned draws ------------------------------------------------------------------------------
// A rotated or sheared nearest draw, made as Qt's raster engine makes it on a rectangular clip:
// the target's four corners are sorted from the top, the quad is cut at their rows into
// trapezoids, and each trapezoid's rows run from a left edge to a right edge stepped in 16.16
// fixed point from the pixel centres. Each pixel takes the texel that the inverse map, also in
// 16.16, gives its centre, clamped to the source rectangle where rounding steps outside it.

using Corner = QuadCorner;

}  // namespace

bool orderQuad(QuadCorner (&c)[4], QuadWalk& walk) {
  int top = 0;
  for (int i = 1; i < 4; ++i)
    if (c[i].y < c[top].y) top = i;
  std::rotate(c, c + top, c + 4);
  if ((c[1].x - c[0].x) * (c[3].y - c[0].y) - (c[3].x - c[0].x) * (c[1].y - c[0].y) > 0)
    std::swap(c[1], c[3]);
  const QuadCorner a{c[1].x - c[0].x, c[1].y - c[0].y, c[1].u - c[0].u, c[1].v - c[0].v};
  const QuadCorner b{c[2].x - c[0].x, c[2].y - c[0].y, c[2].u - c[0].u, c[2].v - c[0].v};
  const double det = a.x * b.y - a.y * b.x;
  if (det == 0) return false;
  const double inv = 1.0 / det;
  const double m11 = (a.u * b.y - a.y * b.u) * inv;
  const double m12 = (a.x * b.u - a.u * b.x) * inv;
  const double m21 = (a.v * b.y - a.y * b.v) * inv;
  const double m22 = (a.x * b.v - a.v * b.x) * inv;
  const double mdx = c[0].u - m11 * c[0].x - m12 * c[0].y;
  const double mdy = c[0].v - m21 * c[0].x - m22 * c[0].y;
  walk.dudx = int(m11 * 0x10000);
  walk.dvdx = int(m21 * 0x10000);
  walk.dudy = int(m12 * 0x10000);
  walk.dvdy = int(m22 * 0x10000);
  walk.u0 = qCeil((0.5 * m11 + 0.5 * m12 + mdx) * 0x10000) - 1;
  walk.v0 = qCeil((0.5 * m21 + 0.5 * m22 + mdy) * 0x10000) - 1;
  return true;
}

namespace {

struct TurnedSteps {
  int dudx, dvdx, dudy, dvdy, u0, v0;
  QRect source;  // whole texels
  // Texels outside it are clear; with a side on the source's edge, also every texel clamped to
  // that side (`open*`).
  QRect drawn;
  bool openLeft, openRight, openTop, openBottom;
};

// Pixels [from, to) of a row whose 16.16 coordinate p = p0 + x * dp can fall on whole texels
// [lo, hi], a pixel wider on each side for safety (the pixels there sample clear texels).
void narrowTo(double p0, double dp, double lo, double hi, qint64& from, qint64& to) {
  const double a = lo * 0x10000, b = (hi + 1) * 0x10000;
  if (dp == 0) {
    if (p0 < a || p0 >= b) to = from;
    return;
  }
  double x0 = (a - p0) / dp, x1 = (b - p0) / dp;
  if (x0 > x1) std::swap(x0, x1);
  from = std::max(from, qint64(std::max(std::floor(x0) - 1, -1e15)));
  to = std::min(to, qint64(std::min(std::ceil(x1) + 1, 1e15)));
}

// Where a turned draw writes: device pixel (x, y) is row(y)[x].
struct PixelTarget {
  uchar* bits;
  qsizetype stride;
  QPoint origin;  // the device pixel at `bits`
  QRgb* row(qint64 y) const {
    return reinterpret_cast<QRgb*>(bits + stride * (y - origin.y())) - origin.x();
  }
};

template <class Blend>
void turnedTrapezoid(const PixelTarget& dest, const QImage& image, const Corner& topLeft,
                     const Corner& bottomLeft, const Corner& topRight, const Corner& bottomRight,
                     double topY, double bottomY, const TurnedSteps& k, const QRect& clip,
                     Blend blend) {
  const qint64 fromY = std::max<qint64>(qRound(topY), clip.top());
  const qint64 toY = std::min<qint64>(qRound(bottomY), qint64(clip.bottom()) + 1);
  if (fromY >= toY) return;
  const double leftSlope = (bottomLeft.x - topLeft.x) / (bottomLeft.y - topLeft.y);
  const double rightSlope = (bottomRight.x - topRight.x) / (bottomRight.y - topRight.y);
  const auto stepL = qint64(leftSlope * 0x10000), stepR = qint64(rightSlope * 0x10000);
  qint64 xl = qint64((topLeft.x + (0.5 + double(fromY) - topLeft.y) * leftSlope + 0.5) * 0x10000);
  qint64 xr =
      qint64((topRight.x + (0.5 + double(fromY) - topRight.y) * rightSlope + 0.5) * 0x10000);
  const qint64 uMin = k.source.left(), uMax = k.source.right();
  const qint64 vMin = k.source.top(), vMax = k.source.bottom();
  const double inf = 1e12;
  const double uLo = k.openLeft ? -inf : k.drawn.left(), uHi = k.openRight ? inf : k.drawn.right();
  const double vLo = k.openTop ? -inf : k.drawn.top(), vHi = k.openBottom ? inf : k.drawn.bottom();
  const uchar* srcBits = image.constBits();
  const qsizetype srcStride = image.bytesPerLine();
  for (qint64 y = fromY; y < toY; ++y, xl += stepL, xr += stepR) {
    qint64 fromX = std::max<qint64>(xl >> 16, clip.left());
    qint64 toX = std::min<qint64>(xr >> 16, qint64(clip.right()) + 1);
    const qint64 rowU = y * k.dudy + k.u0, rowV = y * k.dvdy + k.v0;
    // Most of a turned sprite's quad is clear: only the pixels that can sample drawn texels.
    narrowTo(double(rowU), k.dudx, uLo, uHi, fromX, toX);
    narrowTo(double(rowV), k.dvdx, vLo, vHi, fromX, toX);
    if (fromX >= toX) continue;
    QRgb* out = dest.row(y);
    qint64 u = fromX * k.dudx + rowU;
    qint64 v = fromX * k.dvdx + rowV;
    for (qint64 x = fromX; x < toX; ++x, u += k.dudx, v += k.dvdx) {
      const qint64 tu = std::clamp(u >> 16, uMin, uMax), tv = std::clamp(v >> 16, vMin, vMax);
      const QRgb texel = reinterpret_cast<const QRgb*>(srcBits + srcStride * tv)[tu];
      if (texel != 0) out[x] = blend(texel, out[x]);
    }
  }
}

template <class Blend>
void drawTurned(const PixelTarget& dest, const QImage& image, const QRectF& source,
                const QRectF& target, const QTransform& t, const QRect& clip, Blend blend) {
  enum { TL, TR, BR, BL };
  Corner c[4];
  c[TL].u = c[BL].u = source.left();
  c[TL].v = c[TR].v = source.top();
  c[TR].u = c[BR].u = source.right();
  c[BL].v = c[BR].v = source.bottom();
  t.map(target.left(), target.top(), &c[TL].x, &c[TL].y);
  t.map(target.right(), target.top(), &c[TR].x, &c[TR].y);
  t.map(target.left(), target.bottom(), &c[BL].x, &c[BL].y);
  t.map(target.right(), target.bottom(), &c[BR].x, &c[BR].y);
  QuadWalk walk;
  if (!orderQuad(c, walk)) return;
  TurnedSteps k;
  k.dudx = walk.dudx;
  k.dvdx = walk.dvdx;
  k.dudy = walk.dudy;
  k.dvdy = walk.dvdy;
  k.u0 = walk.u0;
  k.v0 = walk.v0;
  const int x1 = qFloor(source.left()), y1 = qFloor(source.top());
  k.source = QRect(x1, y1, qCeil(source.right()) - x1, qCeil(source.bottom()) - y1);
  if (!image.rect().contains(k.source)) return;  // left to Qt by the caller
  const RowRuns& runs = runsOf(image, k.source);
  int drawnLeft = INT_MAX, drawnRight = INT_MIN, drawnTop = INT_MAX, drawnBottom = INT_MIN;
  for (int row = 0; row < k.source.height(); ++row) {
    const int r0 = runs.rowStart[std::size_t(row)], r1 = runs.rowStart[std::size_t(row) + 1];
    if (r0 == r1) continue;
    drawnTop = std::min(drawnTop, row);
    drawnBottom = row;
    drawnLeft = std::min(drawnLeft, runs.runs[std::size_t(r0)].begin);
    drawnRight = std::max(drawnRight, runs.runs[std::size_t(r1) - 1].end - 1);
  }
  if (drawnTop > drawnBottom) return;
  k.drawn = QRect(QPoint(x1 + drawnLeft, y1 + drawnTop), QPoint(x1 + drawnRight, y1 + drawnBottom));
  k.openLeft = k.drawn.left() == k.source.left();
  k.openRight = k.drawn.right() == k.source.right();
  k.openTop = k.drawn.top() == k.source.top();
  k.openBottom = k.drawn.bottom() == k.source.bottom();
  if (c[1].y < c[3].y) {
    turnedTrapezoid(dest, image, c[0], c[1], c[0], c[3], c[0].y, c[1].y, k, clip, blend);
    turnedTrapezoid(dest, image, c[1], c[2], c[0], c[3], c[1].y, c[3].y, k, clip, blend);
    turnedTrapezoid(dest, image, c[1], c[2], c[3], c[2], c[3].y, c[2].y, k, clip, blend);
  } else {
    turnedTrapezoid(dest, image, c[0], c[1], c[0], c[3], c[0].y, c[3].y, k, clip, blend);
    turnedTrapezoid(dest, image, c[0], c[1], c[3], c[2], c[3].y, c[1].y, k, clip, blend);
    turnedTrapezoid(dest, image, c[1], c[2], c[3], c[2], c[1].y, c[2].y, k, clip, blend);
  }
}

// A turned draw repeated unchanged (a fading afterimage holds still while its opacity falls):
// its texels, sampled once, are kept with each row's drawn stretch, so later frames only walk
// those. A draw is kept the second time it is seen; spinning pieces never are.
struct TurnedKey {
  qint64 image;
  double source[4], target[4], matrix[6];
  QRect clip;
  bool operator==(const TurnedKey&) const = default;
};
struct TurnedKeyHash {
  std::size_t operator()(const TurnedKey& k) const {
    std::size_t h = std::hash<qint64>()(k.image);
    for (const double* values : {k.source, k.target})
      for (int i = 0; i < 4; ++i) h = h * 1000003u ^ std::hash<double>()(values[i]);
    for (double v : k.matrix) h = h * 1000003u ^ std::hash<double>()(v);
    return h;
  }
};
struct TurnedSamples {
  QRect box;                              // device pixels
  std::vector<QRgb> texels;               // each row's drawn stretch, one after another
  std::vector<std::pair<int, int>> rows;  // the columns of each row's stretch
};

constexpr std::size_t kMaxKeptTurnedBytes = std::size_t(32) << 20;
constexpr std::size_t kMaxTurnedSightings = 4096;

const TurnedSamples* keptTurnedSamples(const QImage& image, const QRectF& source,
                                       const QRectF& target, const QTransform& t, const QRect& clip,
                                       const QRectF& bounds) {
  static std::unordered_map<TurnedKey, TurnedSamples, TurnedKeyHash> kept;
  static std::unordered_map<TurnedKey, bool, TurnedKeyHash> seen;
  static std::size_t bytes = 0;
  static std::vector<QRgb> scratch;
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "turned sprite samples",
                          .limit = kMaxKeptTurnedBytes,
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return bytes + scratch.capacity() * sizeof(QRgb); },
                          .release =
                              [] {
                                flushBeforeRunsCleared();
                                kept.clear();
                                seen.clear();
                                bytes = 0;
                                scratch = {};
                              }});
  const TurnedKey key{image.cacheKey(),
                      {source.x(), source.y(), source.width(), source.height()},
                      {target.x(), target.y(), target.width(), target.height()},
                      {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()},
                      clip};
  if (auto it = kept.find(key); it != kept.end()) return &it->second;
  if (seen.size() >= kMaxTurnedSightings) seen.clear();
  if (seen.emplace(key, true).second) return nullptr;
  // Room for the rounding of the quad's edges; the draw clips to it as to the device.
  const QRect box = bounds.toAlignedRect().adjusted(-2, -2, 2, 2) & clip;
  if (box.isEmpty()) return nullptr;
  // Sampled into a scratch that keeps its pages: fresh pages for every afterimage cost more
  // than the sampling.
  const std::size_t area = std::size_t(box.width()) * std::size_t(box.height());
  if (scratch.size() < area) scratch.resize(area);
  std::fill_n(scratch.begin(), area, 0);
  const PixelTarget into{reinterpret_cast<uchar*>(scratch.data()), box.width() * 4, box.topLeft()};
  drawTurned(into, image, source, target, t, box, [](QRgb s, QRgb) { return s; });
  TurnedSamples samples;
  samples.box = box;
  samples.rows.resize(std::size_t(box.height()));
  std::size_t drawn = 0;
  for (int j = 0; j < box.height(); ++j) {
    const QRgb* row = scratch.data() + std::size_t(j) * std::size_t(box.width());
    int b = 0, e = box.width();
    while (b < e && row[b] == 0) ++b;
    while (e > b && row[e - 1] == 0) --e;
    samples.rows[std::size_t(j)] = {b, e};
    drawn += std::size_t(e - b);
  }
  samples.texels.reserve(drawn);
  for (int j = 0; j < box.height(); ++j) {
    const auto [b, e] = samples.rows[std::size_t(j)];
    const QRgb* row = scratch.data() + std::size_t(j) * std::size_t(box.width());
    samples.texels.insert(samples.texels.end(), row + b, row + e);
  }
  const std::size_t size = samples.texels.size() * 4 + samples.rows.size() * 8;
  if (bytes + size > kMaxKeptTurnedBytes) {
    kept.clear();
    bytes = 0;
  }
  bytes += size;
  return &kept.emplace(key, std::move(samples)).first->second;
}

void drawKeptTurned(const PixelTarget& dest, const TurnedSamples& kept, uint alpha) {
  const QRect& box = kept.box;
  const QRgb* in = kept.texels.data();
  for (int j = 0; j < box.height(); ++j) {
    const auto [b, e] = kept.rows[std::size_t(j)];
    if (b == e) continue;
    QRgb* out = dest.row(box.top() + j) + box.left() + b;
    const int n = e - b;
    if (alpha == 255) {
      for (int x = 0; x < n; ++x)
        if (const QRgb texel = in[x]) out[x] = blendOver(texel, out[x]);
    } else {
      blendStretch(out, in, n, alpha);
    }
    in += n;
  }
}

// Whether Qt would take this turned draw down its own fixed-point path; false leaves it to Qt.
bool blitTurned(QPainter& painter, const QImage& image, const QRectF& source, const QRectF& target,
                const QTransform& t, bool deferring) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied || !t.isAffine() || t.m11() == 0.0 ||
      t.m22() == 0.0 || painter.testRenderHint(QPainter::Antialiasing) || target.isEmpty() ||
      source.isEmpty())
    return false;
  // Qt draws small targets another way, and any beyond its fixed-point range.
  const int sx = qFloor(source.left()), sy = qFloor(source.top());
  if (!image.rect().contains(
          QRect(sx, sy, qCeil(source.right()) - sx, qCeil(source.bottom()) - sy)))
    return false;
  const QRectF bounds = t.mapRect(target);
  if (bounds.width() < 16 || bounds.height() < 16 || bounds.width() > 0xffff ||
      bounds.height() > 0xffff)
    return false;
  QImage* dest = nullptr;
  QRect clip;
  uint alpha = 255;
  if (!checkPainter(painter, dest, clip, alpha)) return false;
  if (deferring) DeferredBlits::flush();
  if (clip.isEmpty() || alpha == 0) return true;
  const PixelTarget device{dest->bits(), dest->bytesPerLine(), QPoint(0, 0)};
  const TurnedSamples* kept = keptTurnedSamples(image, source, target, t, clip, bounds);
  if (kept) {
    drawKeptTurned(device, *kept, alpha);
  } else if (painter.opacity() >= 1.0) {
    drawTurned(device, image, source, target, t, clip,
               [](QRgb s, QRgb d) { return blendOver(s, d); });
  } else {
    drawTurned(device, image, source, target, t, clip,
               [alpha](QRgb s, QRgb d) { return blendOver(s, d, alpha); });
  }
  return true;
}

}  // namespace

bool blitSpriteFast(QPainter& painter, const QImage& image, const QRectF& source,
                    const QRectF& target, const QTransform& t, BlitHold mayHold) {
  BlitJob job;
  const bool deferring = deferringPainter == &painter;
  if (t.m12() != 0.0 || t.m21() != 0.0)
    return blitTurned(painter, image, source, target, t, deferring);
  // Only opaque draws of images that outlive the flush are held back; any other draw is made now,
  // after what is held.
  const bool hold =
      deferring && holdingAllowed && mayHold == BlitHold::allowed && painter.opacity() == 1.0;
  switch (prepare(painter, image, source, target, t, job,
                  hold && !queued.empty() ? &queued.back() : nullptr)) {
    case Prep::General:
      return false;
    case Prep::Nothing:
      return true;
    case Prep::Draw:
      break;
  }
  if (hold) {
    job.runs = &runsOf(image, job.src);  // may flush what is held (a full cache is cleared)
    job.srcBits = image.constBits();
    job.srcStride = image.bytesPerLine();
    queued.push_back(job);
    return true;
  }
  if (deferring) DeferredBlits::flush();
  drawJob(job);
  return true;
}

// Prepares and makes a draw whose texels pass through `map`: false where only the general route
// can draw it (nothing drawn), true once drawn or when nothing would show.
template <class TexelMap>
bool blitMapped(QPainter& painter, const QImage& image, const QRectF& source, const QRectF& target,
                const QTransform& t, TexelMap& map) {
  BlitJob job;
  switch (prepare(painter, image, source, target, t, job)) {
    case Prep::General:
      return false;
    case Prep::Nothing:
      return true;
    case Prep::Draw:
      break;
  }
  if (deferringPainter == &painter) DeferredBlits::flush();
  drawJobMapped(job, map);
  return true;
}

bool blitSpriteFiltered(QPainter& painter, const QImage& image, const QRectF& source,
                        const QRectF& target, const QTransform& t, const ColorFilter& filter) {
  if (!filter.mapsPixels() || !filter.keepsAlpha() || t.m12() != 0.0 || t.m21() != 0.0)
    return false;
  FilteredTexels texels(filter);
  return blitMapped(painter, image, source, target, t, texels);
}

bool blitSilhouetteFast(QPainter& painter, const QImage& image, const QRectF& source,
                        const QRectF& target, QRgb rgb) {
  const QTransform t = painter.deviceTransform();
  if (t.m12() != 0.0 || t.m21() != 0.0) return false;
  // Rounded as the colour filter rounds (channel x alpha / 255).
  std::array<QRgb, 256> shade;
  const auto mul = [](int c, int a) { return (c * a + 127) / 255; };
  for (int a = 0; a < 256; ++a)
    shade[std::size_t(a)] = qRgba(mul(qRed(rgb), a), mul(qGreen(rgb), a), mul(qBlue(rgb), a), a);
  ShadedTexels texels{shade};
  return blitMapped(painter, image, source, target, t, texels);
}

DeferredBlits::DeferredBlits(const QPainter* painter) : saved_(deferringPainter) {
  deferringPainter = painter;
}

DeferredBlits::~DeferredBlits() {
  deferringPainter = saved_;
}

void DeferredBlits::flush() {
  if (queued.empty() || flushing) return;
  flushing = true;
  // A few draws rarely hide one another: not worth the coverage bookkeeping.
  if (queued.size() < 16) {
    for (const BlitJob& job : queued) drawJob(job);
  } else {
    drawOccluded();
  }
  queued.clear();
  flushing = false;
}

namespace detail {
void setDeferredBlitsAllowed(bool allowed) {
  holdingAllowed = allowed;
}
}  // namespace detail

}  // namespace grivvet
