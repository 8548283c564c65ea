#include "fx/turned_cells.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "canvas/avx2_pixels.h"
#include "canvas/pixels.h"
#include "engine/sprite_blit.h"
#include "canvas/whole_image_tint.h"

namespace grivvet::fx {

namespace {

bool wideAllowed = true;  // tests turn it off to cover the other path

// Qt's raster fixed point: 16.16 in 64 bits.
using Fixed = std::int64_t;
constexpr double kFixedFactor = 65536.0;

int fixedToInt(Fixed f) {
  return int(f >> 16);
}

Fixed safeToFixed(double x) {
  const double t = x * kFixedFactor;
  if (t > double(std::numeric_limits<Fixed>::max())) return std::numeric_limits<Fixed>::max();
  if (t < double(std::numeric_limits<Fixed>::min())) return std::numeric_limits<Fixed>::min();
  return Fixed(t);
}

double safeDivide(double x, double y) {
  if (y == 0) return x > 0 ? 1e20 : -1e20;
  return x / y;
}

bool same26Dot6(double p1, double p2) {
  return int((p2 - p1) * 64.) == 0;
}

QPointF snapTo26Dot6(const QPointF& p) {
  return QPointF(std::floor(p.x() * 64) * (1 / 64.0), std::floor(p.y() * 64) * (1 / 64.0));
}

// Whether the transform turns and scales alike on both axes (no shear), as the raster engine
// decides it before filling a turned rectangle as a line.
bool noShear(const QTransform& t) {
  const double xScale1 = t.m11() * t.m11() + t.m21() * t.m21();
  const double yScale1 = t.m12() * t.m12() + t.m22() * t.m22();
  const double xScale2 = t.m11() * t.m11() + t.m12() * t.m12();
  const double yScale2 = t.m21() * t.m21() + t.m22() * t.m22();
  if (std::abs(xScale1 - yScale1) > std::abs(xScale2 - yScale2))
    return qFuzzyCompare(xScale1, yScale1);
  return qFuzzyCompare(xScale2, yScale2);
}

std::uint32_t interpolate255(std::uint32_t x, std::uint32_t a, std::uint32_t y, std::uint32_t b) {
  std::uint32_t t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
  t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
  t &= 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
  x = x + ((x >> 8) & 0xff00ff) + 0x800080;
  x &= 0xff00ff00;
  return x | t;
}

// Each channel's sum, capped at 255.
std::uint32_t addSaturated(std::uint32_t d, std::uint32_t s) {
  std::uint32_t rb = (d & 0xff00ff) + (s & 0xff00ff);
  std::uint32_t ag = ((d >> 8) & 0xff00ff) + ((s >> 8) & 0xff00ff);
  rb |= 0x1000100 - ((rb >> 8) & 0x10001);
  ag |= 0x1000100 - ((ag >> 8) & 0x10001);
  return (rb & 0xff00ff) | ((ag & 0xff00ff) << 8);
}

// The texture side of one draw: the inverse mapping from device pixels to atlas texels.
struct Texture {
  const std::uint32_t* texels;  // the atlas's first row
  qsizetype stride;             // texels per atlas row
  QRect cell;
  // Device pixels that can sample the cell's non-clear texels; the others stay as they are.
  QRect reach;
  double m11, m12, m21, m22, dx, dy;
  std::uint32_t alpha;  // the composition's constant alpha, 0..255
  bool plus;
  bool wide;  // composed eight pixels at a time (the processor has AVX2 and tests allow it)
};

struct Target {
  std::uint32_t* pixels;  // the image's first row
  qsizetype stride;       // pixels per row
};

// The texels under `n` pixels of a row, the walk starting at (fx, fy) in 16.16 texels and
// stepping (fdx, fdy) per pixel, clamped to the cell; bit k of lit[i / 8] is set when texel
// i = 8 (i / 8) + k is not clear.
void fetchRow(const Texture& tex, int fx, int fy, int fdx, int fdy, int n, std::uint32_t* out,
              std::uint8_t* lit) {
  const QRect& cell = tex.cell;
  for (int i = 0; i < n; ++i, fx += fdx, fy += fdy) {
    const int px = std::clamp(fx >> 16, cell.left(), cell.right());
    const int py = std::clamp(fy >> 16, cell.top(), cell.bottom());
    out[i] = tex.texels[py * tex.stride + px];
    if (i % 8 == 0) lit[i / 8] = 0;
    if (out[i] != 0) lit[i / 8] |= std::uint8_t(1u << (i % 8));
  }
}

// One pixel composed with a lit texel as the engine's Plus or source-over span function does.
void compose(std::uint32_t& d, std::uint32_t texel, std::uint32_t a, bool plus) {
  if (plus) {
    const std::uint32_t sum = addSaturated(d, texel);
    d = a == 255 ? sum : interpolate255(sum, a, d, 255 - a);
  } else if (a == 255) {
    d = texel >= 0xff000000u ? texel : texel + byteMul(d, 255 - (texel >> 24));
  } else {
    const std::uint32_t s = byteMul(texel, a);
    d = s + byteMul(d, 255 - (s >> 24));
  }
}

#if defined(__x86_64__)

// Half of eight pixels (two per 128-bit lane) composed source-over in 16-bit lanes, as compose()
// does it.
__attribute__((target("avx2"))) inline __m256i composeHalf(__m256i d, __m256i t, __m256i a,
                                                           bool opaque) {
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i s = opaque ? t : div255Avx2(_mm256_mullo_epi16(t, a));
  return _mm256_add_epi16(s,
                          div255Avx2(_mm256_mullo_epi16(d, _mm256_sub_epi16(full, alphasAvx2(s)))));
}

// Eight pixels composed with eight texels, as compose() does it. Under Plus the sum is saturated
// byte by byte before the lanes are widened (the bloom around motes is all Plus draws).
__attribute__((target("avx2"))) inline __m256i composeEight(__m256i d, __m256i t, __m256i a,
                                                            bool plus, bool opaque) {
  const __m256i zero = _mm256_setzero_si256();
  if (plus) return plusCoveredAvx2(t, d, a, opaque);
  return _mm256_packus_epi16(
      composeHalf(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(t, zero), a, opaque),
      composeHalf(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(t, zero), a, opaque));
}

// Eight pixels at a time; a clear texel leaves its pixel as it is here too. Exact for
// premultiplied texels and pixels (no channel above its alpha), as the art and the scene are.
// The last few pixels go through a mask too: most rows of a small cell end in a part of eight,
// which one pixel at a time cost more than the whole rest of the row.
__attribute__((target("avx2"))) void composeRowAvx2(std::uint32_t* out, const std::uint32_t* texels,
                                                    int n, std::uint32_t alpha, bool plus) {
  const __m256i a = _mm256_set1_epi16(short(alpha));
  const bool opaque = alpha == 255;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
    if (_mm256_testz_si256(t, t)) continue;
    auto* at = reinterpret_cast<__m256i*>(out + i);
    _mm256_storeu_si256(at, composeEight(_mm256_loadu_si256(at), t, a, plus, opaque));
  }
  if (i == n) return;
  const __m256i mask =
      _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i t = _mm256_maskload_epi32(reinterpret_cast<const int*>(texels + i), mask);
  if (_mm256_testz_si256(t, t)) return;
  auto* at = reinterpret_cast<int*>(out + i);
  _mm256_maskstore_epi32(at, mask,
                         composeEight(_mm256_maskload_epi32(at, mask), t, a, plus, opaque));
}
#endif

// One run of pixels of a row: `n` pixels from column `first` of row `y`, the walk starting at
// (fx, fy) in 16.16 texels.
struct Run {
  int y, first, n, fx, fy;
};

#if defined(__x86_64__)
// Runs of pixels sampled and composed eight at a time, each run's walk starting at (fx, fy) in
// 16.16 texels and all stepping (fdx, fdy) per pixel (wrapping as the engine's int stepping does).
// Samples are clamped to the cell, so every lane reads inside the atlas; the lanes past a run's
// end are masked off, loaded and stored through the mask. A turned cell's rows are short: the
// walk's constants are set up once for all of them.
__attribute__((target("avx2"))) void blendRunsAvx2(const Target& dest, const Texture& tex,
                                                   const Run* runs, std::size_t count, int fdx,
                                                   int fdy) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i laneX = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(fdx));
  const __m256i laneY = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(fdy));
  const __m256i stepX = _mm256_set1_epi32(int(unsigned(fdx) * 8u));
  const __m256i stepY = _mm256_set1_epi32(int(unsigned(fdy) * 8u));
  const __m256i left = _mm256_set1_epi32(tex.cell.left());
  const __m256i right = _mm256_set1_epi32(tex.cell.right());
  const __m256i top = _mm256_set1_epi32(tex.cell.top());
  const __m256i bottom = _mm256_set1_epi32(tex.cell.bottom());
  const __m256i stride = _mm256_set1_epi32(int(tex.stride));
  const auto* base = reinterpret_cast<const int*>(tex.texels);
  const __m256i a = _mm256_set1_epi16(short(tex.alpha));
  const bool opaque = tex.alpha == 255;
  for (std::size_t r = 0; r < count; ++r) {
    const Run& run = runs[r];
    std::uint32_t* out = dest.pixels + run.y * dest.stride + run.first;
    const int n = run.n;
    __m256i x = _mm256_add_epi32(_mm256_set1_epi32(run.fx), laneX);
    __m256i y = _mm256_add_epi32(_mm256_set1_epi32(run.fy), laneY);
    for (int i = 0; i < n; i += 8) {
      const __m256i px = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(x, 16), left), right);
      const __m256i py = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(y, 16), top), bottom);
      __m256i t =
          _mm256_i32gather_epi32(base, _mm256_add_epi32(_mm256_mullo_epi32(py, stride), px), 4);
      x = _mm256_add_epi32(x, stepX);
      y = _mm256_add_epi32(y, stepY);
      const bool whole = n - i >= 8;
      const __m256i mask =
          whole ? _mm256_set1_epi32(-1) : _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), lanes);
      t = _mm256_and_si256(t, mask);
      if (_mm256_testz_si256(t, t)) continue;
      auto* at = reinterpret_cast<__m256i*>(out + i);
      const __m256i d = whole ? _mm256_loadu_si256(at)
                              : _mm256_maskload_epi32(reinterpret_cast<const int*>(out + i), mask);
      const __m256i result = composeEight(d, t, a, tex.plus, opaque);
      if (whole)
        _mm256_storeu_si256(at, result);
      else
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), mask, result);
    }
  }
}
#endif

// The run without wide vectors: texels fetched in chunks, only the lit ones composed. Out of
// line, so that the wide route does not pay for its frame.
[[gnu::noinline]] void blendRunPlain(std::uint32_t* out, const Texture& tex, int fx, int fy,
                                     int fdx, int fdy, int count) {
  constexpr int kChunk = 64;
  std::uint32_t texels[kChunk];
  std::uint8_t lit[kChunk / 8];
  for (int start = 0; start < count; start += kChunk) {
    const int n = std::min(kChunk, count - start);
    // Later pixels start where the engine's stepping reaches them, not from their own centres.
    const int sx = int(unsigned(fx) + unsigned(fdx) * unsigned(start));
    const int sy = int(unsigned(fy) + unsigned(fdy) * unsigned(start));
    fetchRow(tex, sx, sy, fdx, fdy, n, texels, lit);
    for (int group = 0; group * 8 < n; ++group)
      for (unsigned bits = lit[group]; bits != 0; bits &= bits - 1) {
        const int k = group * 8 + std::countr_zero(bits);
        compose(out[start + k], texels[k], tex.alpha, tex.plus);
      }
  }
}

// Pixels first..last of row y, the walk starting at (fx, fy) in 16.16 texels at pixel `first` and
// stepping (fdx, fdy) per pixel; only lit samples are composed (a clear texel leaves the pixel as
// it is under both compositions, at any constant alpha). Inlined into the row loops, with the
// route chosen once per draw: as a call of its own it set up a frame for every row.
[[gnu::always_inline]] inline void blendRun(const Target& dest, const Texture& tex, int y,
                                            int first, int last, int fx, int fy, int fdx, int fdy) {
#if defined(__x86_64__)
  if (tex.wide) {
    const Run run{y, first, last - first + 1, fx, fy};
    blendRunsAvx2(dest, tex, &run, 1, fdx, fdy);
    return;
  }
#endif
  blendRunPlain(dest.pixels + y * dest.stride + first, tex, fx, fy, fdx, fdy, last - first + 1);
}

// The pixels of a run of a row that can sample lit texels, and where their walk starts, as the
// engine's transformed-texture spans sample them; false when there are none.
[[gnu::always_inline]] inline bool spanRun(const Texture& tex, int x, int y, int length, Run& run) {
  if (y < tex.reach.top() || y > tex.reach.bottom()) return false;
  const double cx = x + 0.5;
  const double cy = y + 0.5;
  const int fdx = int(tex.m11 * kFixedFactor);
  const int fdy = int(tex.m12 * kFixedFactor);
  const int fx0 = int((tex.m21 * cy + tex.m11 * cx + tex.dx) * kFixedFactor);
  const int fy0 = int((tex.m22 * cy + tex.m12 * cx + tex.dy) * kFixedFactor);
  const int first = std::max(0, tex.reach.left() - x);
  const int last = std::min(length - 1, tex.reach.right() - x);
  if (first > last) return false;
  run = Run{y, x + first, last - first + 1, int(unsigned(fx0) + unsigned(fdx) * unsigned(first)),
            int(unsigned(fy0) + unsigned(fdy) * unsigned(first))};
  return true;
}

// The columns a level draw samples and the texels of one of its rows, kept between draws; room
// for n rounded up to eight, for the wide route's last eight lanes.
struct LevelScratch {
  std::vector<int> columns;
  std::vector<std::uint32_t> texels;
};
LevelScratch& levelScratch(int n) {
  thread_local LevelScratch scratch;
  const std::size_t room = std::size_t(n + 7) & ~std::size_t(7);
  if (scratch.columns.size() < room) {
    scratch.columns.resize(room);
    scratch.texels.resize(room);
  }
  return scratch;
}

#if defined(__x86_64__)
// columns[i] = clamp((fx + i * fdx) >> 16, left, right) for i < n (n rounded up to eight; the
// buffer has room), stepping as the lanes of blendRunsAvx2() do.
__attribute__((target("avx2"))) void levelColumnsAvx2(int* columns, int n, unsigned fx, int fdx,
                                                      int left, int right) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i x = _mm256_add_epi32(_mm256_set1_epi32(int(fx)),
                               _mm256_mullo_epi32(lanes, _mm256_set1_epi32(fdx)));
  const __m256i step = _mm256_set1_epi32(int(unsigned(fdx) * 8u));
  const __m256i lo = _mm256_set1_epi32(left), hi = _mm256_set1_epi32(right);
  for (int i = 0; i < n; i += 8, x = _mm256_add_epi32(x, step))
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns + i),
                        _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(x, 16), lo), hi));
}

// texels[i] = row[columns[i]] for i < n (n rounded up to eight); whether any is not clear.
__attribute__((target("avx2"))) bool fetchColumnsAvx2(std::uint32_t* texels,
                                                      const std::uint32_t* row, const int* columns,
                                                      int n) {
  __m256i any = _mm256_setzero_si256();
  for (int i = 0; i < n; i += 8) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i));
    const __m256i t = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), at, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(texels + i), t);
    any = _mm256_or_si256(any, t);
  }
  return !_mm256_testz_si256(any, any);
}
#endif

#if defined(__x86_64__)
// The rows top..bottom of a level draw on the wide route, `n` pixels from column x of each, their
// samples in `columns` and the rows' walk taken at the centre cx: the texels gathered once a texel
// row and composed in the same loop (no call per row). Rows on texel rows outside
// litTop..litBottom sample only clear texels.
__attribute__((target("avx2"), flatten)) void levelRowsAvx2(const Target& dest, const Texture& tex,
                                                            const int* columns,
                                                            std::uint32_t* texels, double cx, int x,
                                                            int n, int top, int bottom, int litTop,
                                                            int litBottom) {
  int fetched = -1;
  bool lit = false;
  for (int y = top; y <= bottom; ++y) {
    const double cy = y + 0.5;
    const int fy = int((tex.m22 * cy + tex.m12 * cx + tex.dy) * kFixedFactor);
    const int py = std::clamp(fy >> 16, tex.cell.top(), tex.cell.bottom());
    if (py < litTop || py > litBottom) continue;
    if (py != fetched) {
      lit = fetchColumnsAvx2(texels, tex.texels + py * tex.stride, columns, n);
      fetched = py;
    }
    if (lit) composeRowAvx2(dest.pixels + y * dest.stride + x, texels, n, tex.alpha, tex.plus);
  }
}
#endif

// The rows of `fill` as the engine's transformed-texture spans compose them for a level cell (the
// inverse mapping neither turns nor shears): every row then samples the same columns, and rows on
// one texel row take the same texels, so the columns are worked out once a draw and the texels once
// a texel row. `lit` bounds the cell's texels that are not clear: the pixels at the rows' ends
// whose columns fall outside it, and the rows on texel rows outside it, sample clear texels only
// and are left as they are.
void blendLevelRows(const Target& dest, const Texture& tex, const QRect& fill, const QRect& lit) {
  const int x = fill.left();
  int first = std::max(0, tex.reach.left() - x);
  int last = std::min(fill.width() - 1, tex.reach.right() - x);
  const int top = std::max(fill.top(), tex.reach.top());
  const int bottom = std::min(fill.bottom(), tex.reach.bottom());
  if (first > last || top > bottom) return;
  const double cx = x + 0.5;
  const int fdx = int(tex.m11 * kFixedFactor);
  const int fx0 = int((tex.m21 * (top + 0.5) + tex.m11 * cx + tex.dx) * kFixedFactor);
  auto columnOf = [&](int i) {
    return std::clamp(int(unsigned(fx0) + unsigned(fdx) * unsigned(i)) >> 16, tex.cell.left(),
                      tex.cell.right());
  };
  auto clearColumn = [&](int i) {
    const int column = columnOf(i);
    return column < lit.left() || column > lit.right();
  };
  while (first <= last && clearColumn(first)) ++first;
  while (last >= first && clearColumn(last)) --last;
  if (first > last) return;
  const int n = last - first + 1;
  const unsigned fx = unsigned(fx0) + unsigned(fdx) * unsigned(first);
  auto& [columns, texels] = levelScratch(n);
#if defined(__x86_64__)
  if (tex.wide) {
    levelColumnsAvx2(columns.data(), n, fx, fdx, tex.cell.left(), tex.cell.right());
    levelRowsAvx2(dest, tex, columns.data(), texels.data(), cx, x + first, n, top, bottom,
                  lit.top(), lit.bottom());
    return;
  }
#endif
  for (int i = 0; i < n; ++i)
    columns[std::size_t(i)] =
        std::clamp(int(fx + unsigned(fdx) * unsigned(i)) >> 16, tex.cell.left(), tex.cell.right());
  for (int y = top; y <= bottom; ++y) {
    const double cy = y + 0.5;
    const int fy = int((tex.m22 * cy + tex.m12 * cx + tex.dy) * kFixedFactor);
    const int py = std::clamp(fy >> 16, tex.cell.top(), tex.cell.bottom());
    if (py < lit.top() || py > lit.bottom()) continue;
    const std::uint32_t* row = tex.texels + py * tex.stride;
    std::uint32_t* out = dest.pixels + y * dest.stride + x + first;
    for (int i = 0; i < n; ++i) {
      const std::uint32_t texel = row[columns[std::size_t(i)]];
      if (texel != 0) compose(out[i], texel, tex.alpha, tex.plus);
    }
  }
}

// The rows of the rectangle filled as a line from `a` to `b` of relative `width`, without
// antialiasing, for a line that is neither level nor upright and lies inside `clip`'s reach:
// the raster engine's own walk of the four edges. visit(y, first, last) for each row from
// firstRow to lastRow (inside the clip) that the fill covers, top to bottom.
template <class Visit>
void walkTurnedLine(QPointF pa, QPointF pb, double width, const QRect& clip, int firstRow,
                    int lastRow, Visit&& visit) {
  if (pa.y() > pb.y()) std::swap(pa, pb);
  QPointF delta = pb - pa;
  delta *= 0.5f * width;
  const QPointF perp(delta.y(), -delta.x());
  QPointF top, left, right, bottom;
  if (pa.x() < pb.x()) {
    top = pa + perp;
    left = pa - perp;
    right = pb + perp;
    bottom = pb - perp;
  } else {
    top = pa - perp;
    left = pb - perp;
    right = pa + perp;
    bottom = pb + perp;
  }
  top = snapTo26Dot6(top);
  bottom = snapTo26Dot6(bottom);
  left = snapTo26Dot6(left);
  right = snapTo26Dot6(right);

  const QPointF topLeftEdge = left - top;
  const QPointF topRightEdge = right - top;
  const QPointF bottomLeftEdge = bottom - left;
  const QPointF bottomRightEdge = bottom - right;
  const double topLeftSlope = safeDivide(topLeftEdge.x(), topLeftEdge.y());
  const double bottomLeftSlope = safeDivide(bottomLeftEdge.x(), bottomLeftEdge.y());
  const double topRightSlope = safeDivide(topRightEdge.x(), topRightEdge.y());
  const double bottomRightSlope = safeDivide(bottomRightEdge.x(), bottomRightEdge.y());
  const Fixed topLeftSlopeFP = safeToFixed(topLeftSlope);
  const Fixed topRightSlopeFP = safeToFixed(topRightSlope);
  const Fixed bottomLeftSlopeFP = safeToFixed(bottomLeftSlope);
  const Fixed bottomRightSlopeFP = safeToFixed(bottomRightSlope);

  const int iTop = int(top.y() + 0.5f);
  int iLeft = left.y() < 0.5f ? -1 : int(left.y() - 0.5f);
  int iRight = right.y() < 0.5f ? -1 : int(right.y() - 0.5f);
  int iBottom = bottom.y() < 0.5f ? -1 : int(bottom.y() - 0.5f);
  int iMiddle = std::min(iLeft, iRight);

  Fixed leftIntersectAf = safeToFixed(top.x() + 0.5f + (iTop + 0.5f - top.y()) * topLeftSlope);
  Fixed leftIntersectBf =
      safeToFixed(left.x() + 0.5f + (iLeft + 1.5f - left.y()) * bottomLeftSlope);
  Fixed rightIntersectAf = safeToFixed(top.x() - 0.5f + (iTop + 0.5f - top.y()) * topRightSlope);
  Fixed rightIntersectBf =
      safeToFixed(right.x() - 0.5f + (iRight + 1.5f - right.y()) * bottomRightSlope);

  // Rows before firstRow draw nothing: the edges are stepped over them at once.
  int y = iTop;
  auto segment = [&](int& next, Fixed& li, Fixed& ri, Fixed ls, Fixed rs) {
    const int ny = std::min(next + 1, firstRow);
    if (y < ny) {
      li += ls * (ny - y);
      ri += rs * (ny - y);
      y = ny;
    }
    if (next > lastRow) next = lastRow;
    for (; y <= next; ++y) {
      const int x1 = std::max(fixedToInt(li), clip.left());
      const int x2 = std::min(fixedToInt(ri), clip.right());
      if (x2 >= x1) visit(y, x1, x2);
      li += ls;
      ri += rs;
    }
  };
  segment(iMiddle, leftIntersectAf, rightIntersectAf, topLeftSlopeFP, topRightSlopeFP);
  segment(iRight, leftIntersectBf, rightIntersectAf, bottomLeftSlopeFP, topRightSlopeFP);
  segment(iLeft, leftIntersectAf, rightIntersectBf, topLeftSlopeFP, bottomRightSlopeFP);
  segment(iBottom, leftIntersectBf, rightIntersectBf, bottomLeftSlopeFP, bottomRightSlopeFP);
}

// Whether a line from `a` to `b` of relative `width` is filled by walkTurnedLine() as the engine
// fills it: not cut at the clip first (its own rounding) and neither level nor upright.
bool walksAsTurnedLine(QPointF a, QPointF b, double width, const QRect& clip) {
  const QPointF offs = QPointF(std::abs(b.y() - a.y()), std::abs(b.x() - a.x())) * width * 0.5;
  const QRectF reach(QPointF(clip.topLeft()) - offs,
                     QPointF(clip.bottomRight() + QPoint(1, 1)) + offs);
  return reach.contains(a) && reach.contains(b) && !same26Dot6(a.y(), b.y()) &&
         !same26Dot6(a.x(), b.x());
}

// The turned line's rows through the texture, the pixels that can sample lit texels only.
void fillTurnedLine(const Target& dest, const Texture& tex, QPointF pa, QPointF pb, double width,
                    const QRect& clip) {
  // The rows' runs are found first and composed together (they do not overlap).
  thread_local std::vector<Run> runs;
  runs.clear();
  walkTurnedLine(pa, pb, width, clip, std::max(clip.top(), tex.reach.top()),
                 std::min(clip.bottom(), tex.reach.bottom()), [&](int y, int x1, int x2) {
                   if (Run run; spanRun(tex, x1, y, x2 - x1 + 1, run)) runs.push_back(run);
                 });
  const int fdx = int(tex.m11 * kFixedFactor), fdy = int(tex.m12 * kFixedFactor);
#if defined(__x86_64__)
  if (tex.wide) {
    blendRunsAvx2(dest, tex, runs.data(), runs.size(), fdx, fdy);
    return;
  }
#endif
  for (const Run& r : runs)
    blendRunPlain(dest.pixels + r.y * dest.stride + r.first, tex, r.fx, r.fy, fdx, fdy, r.n);
}

// A corner of the drawn quad: its device point and its atlas point.
using Corner = QuadCorner;

// The texel walk of the engine's transform blitter: 16.16 steps per device pixel and row, and the
// sample of pixel (0, 0).
using Walk = QuadWalk;

// The rows from topY to bottomY of the quad, between the edge from l0 to l1 and the edge from r0
// to r1, as the engine's transform blitter fills them: each row's ends stepped in 16.16 from the
// first row, each pixel's sample taken from one origin (clamped to the cell). The rows' runs go
// to `runs`, composed by the caller.
void fillTrapezoid(std::vector<Run>& runs, const Texture& tex, const Walk& walk, const Corner& l0,
                   const Corner& l1, const Corner& r0, const Corner& r1, double topY,
                   double bottomY, const QRect& clip) {
  const std::int64_t fromY = std::max<std::int64_t>(qRound(topY), clip.top());
  const std::int64_t toY = std::min<std::int64_t>(qRound(bottomY), clip.top() + clip.height());
  if (fromY >= toY) return;
  const double leftSlope = (l1.x - l0.x) / (l1.y - l0.y);
  const double rightSlope = (r1.x - r0.x) / (r1.y - r0.y);
  const std::int64_t stepLeft = std::int64_t(leftSlope * kFixedFactor);
  const std::int64_t stepRight = std::int64_t(rightSlope * kFixedFactor);
  std::int64_t left =
      std::int64_t((l0.x + (0.5 + double(fromY) - l0.y) * leftSlope + 0.5) * kFixedFactor);
  std::int64_t right =
      std::int64_t((r0.x + (0.5 + double(fromY) - r0.y) * rightSlope + 0.5) * kFixedFactor);
  for (std::int64_t y = fromY; y < toY; ++y, left += stepLeft, right += stepRight) {
    if (y < tex.reach.top() || y > tex.reach.bottom()) continue;
    const std::int64_t first = std::max<std::int64_t>(
        {left >> 16, std::int64_t(clip.left()), std::int64_t(tex.reach.left())});
    const std::int64_t last =
        std::min<std::int64_t>({(right >> 16) - 1, std::int64_t(clip.left()) + clip.width() - 1,
                                std::int64_t(tex.reach.right())});
    if (first > last) continue;
    const std::int64_t u = first * walk.dudx + y * walk.dudy + walk.u0;
    const std::int64_t v = first * walk.dvdx + y * walk.dvdy + walk.v0;
    runs.push_back(Run{int(y), int(first), int(last - first + 1), int(u), int(v)});
  }
}

// The cell drawn as the engine's transform blitter draws a nearest-sampled, source-over image 16
// pixels or more across: the quad's corners (the target's, mapped to the device, clockwise from
// its top-left) from the topmost on, split into three trapezoids.
void fillTransformedQuad(const Target& dest, const Texture& tex, const QPointF (&points)[4],
                         const QRect& source, const QRect& clip) {
  const double w = source.width(), h = source.height();
  const double left = source.x(), top = source.y();
  const double right = left + w, bottom = top + h;
  Corner c[4] = {{points[0].x(), points[0].y(), left, top},
                 {points[1].x(), points[1].y(), right, top},
                 {points[2].x(), points[2].y(), right, bottom},
                 {points[3].x(), points[3].y(), left, bottom}};
  Walk walk;
  if (!orderQuad(c, walk)) return;
  // The three trapezoids' rows do not overlap: their runs are composed together, the walk's
  // constants set up once a cell rather than once a row (a glyph strip is a few dozen rows).
  thread_local std::vector<Run> runs;
  runs.clear();
  if (c[1].y < c[3].y) {
    fillTrapezoid(runs, tex, walk, c[0], c[1], c[0], c[3], c[0].y, c[1].y, clip);
    fillTrapezoid(runs, tex, walk, c[1], c[2], c[0], c[3], c[1].y, c[3].y, clip);
    fillTrapezoid(runs, tex, walk, c[1], c[2], c[3], c[2], c[3].y, c[2].y, clip);
  } else {
    fillTrapezoid(runs, tex, walk, c[0], c[1], c[0], c[3], c[0].y, c[3].y, clip);
    fillTrapezoid(runs, tex, walk, c[0], c[1], c[3], c[2], c[3].y, c[1].y, clip);
    fillTrapezoid(runs, tex, walk, c[1], c[2], c[3], c[2], c[1].y, c[2].y, clip);
  }
#if defined(__x86_64__)
  if (tex.wide) {
    blendRunsAvx2(dest, tex, runs.data(), runs.size(), walk.dudx, walk.dvdx);
    return;
  }
#endif
  for (const Run& r : runs)
    blendRunPlain(dest.pixels + r.y * dest.stride + r.first, tex, r.fx, r.fy, walk.dudx, walk.dvdx,
                  r.n);
}

// The cell drawn as the engine's scale blitter draws a nearest-sampled, source-over, level image:
// the mapped rectangle rounded to pixels, each row and column stepped in 16.16 texels from its
// first pixel's sample (mirrored from the far edge), the last row and column dropped where their
// samples would leave the atlas. Samples are not held to the cell.
void scaleBlit(const Target& dest, const QImage& atlas, std::uint32_t alpha,
               const QTransform& device, const QRect& source, const QRect& clip) {
  const QRectF cell(source);
  // Not normalised: a mirror gives a negative width.
  const QPointF topLeft = device.map(QPointF(0, 0));
  const QPointF bottomRight = device.map(QPointF(source.width(), source.height()));
  const QRectF to(topLeft, bottomRight);
  const double sx = cell.width() / to.width();
  const double sy = cell.height() / to.height();
  const int ix = int(kFixedFactor * sx);
  const int iy = int(kFixedFactor * sy);
  const QRect rows = to.normalized().toRect() & clip;
  if (rows.isEmpty()) return;
  const int x0 = rows.left(), y0 = rows.top();
  int width = rows.width(), height = rows.height();
  std::uint32_t baseX, srcY;
  if (sx < 0)
    baseX = std::uint32_t(cell.right() * kFixedFactor) +
            std::uint32_t(int(std::floor((x0 + 0.5 - to.right()) * sx * kFixedFactor)) + 1);
  else
    baseX = std::uint32_t(cell.left() * kFixedFactor) +
            std::uint32_t(int(std::ceil((x0 + 0.5 - to.left()) * sx * kFixedFactor)) - 1);
  if (sy < 0)
    srcY = std::uint32_t(cell.bottom() * kFixedFactor) +
           std::uint32_t(int(std::floor((y0 + 0.5 - to.bottom()) * sy * kFixedFactor)) + 1);
  else
    srcY = std::uint32_t(cell.top() * kFixedFactor) +
           std::uint32_t(int(std::ceil((y0 + 0.5 - to.top()) * sy * kFixedFactor)) - 1);
  const int atlasW = int(atlas.bytesPerLine() / 4), atlasH = atlas.height();
  if (int(srcY >> 16) >= atlasH && iy < 0) {
    srcY += std::uint32_t(iy);
    --height;
  }
  if (int(baseX >> 16) >= atlasW && ix < 0) {
    baseX += std::uint32_t(ix);
    --width;
  }
  const std::uint32_t endY = (srcY + std::uint32_t(iy * (height - 1))) >> 16;
  if (int(endY) >= atlasH) --height;
  const std::uint32_t endX = (baseX + std::uint32_t(ix * (width - 1))) >> 16;
  if (int(endX) >= atlasW) --width;
  const auto* atlasTexels = reinterpret_cast<const std::uint32_t*>(atlas.constBits());
#if defined(__x86_64__)
  // Every row samples the same columns, and rows on one atlas row the same texels.
  if (wideAllowed && cpuHasAvx2() && width > 0) {
    auto& [columns, texels] = levelScratch(width);
    std::uint32_t srcX = baseX;
    for (int i = 0; i < width; ++i, srcX += std::uint32_t(ix))
      columns[std::size_t(i)] = int(srcX >> 16);
    // The lanes past the width read a texel the row reads anyway.
    std::fill(columns.begin() + width, columns.end(), columns[std::size_t(width - 1)]);
    std::uint32_t fetched = 0;
    bool lit = false;
    for (int row = 0; row < height; ++row, srcY += std::uint32_t(iy)) {
      if (row == 0 || srcY >> 16 != fetched) {
        fetched = srcY >> 16;
        lit = fetchColumnsAvx2(texels.data(), atlasTexels + qsizetype(fetched) * atlasW,
                               columns.data(), width);
      }
      if (lit)
        composeRowAvx2(dest.pixels + (y0 + row) * dest.stride + x0, texels.data(), width, alpha,
                       false);
    }
    return;
  }
#endif
  for (int row = 0; row < height; ++row, srcY += std::uint32_t(iy)) {
    const std::uint32_t* src = atlasTexels + qsizetype(srcY >> 16) * atlasW;
    std::uint32_t* out = dest.pixels + (y0 + row) * dest.stride + x0;
    std::uint32_t srcX = baseX;
    constexpr int kChunk = 64;
    std::uint32_t samples[kChunk];
    for (int start = 0; start < width; start += kChunk) {
      const int n = std::min(kChunk, width - start);
      for (int i = 0; i < n; ++i, srcX += std::uint32_t(ix)) samples[i] = src[srcX >> 16];
#if defined(__x86_64__)
      if (wideAllowed && cpuHasAvx2()) {
        composeRowAvx2(out + start, samples, n, alpha, false);
        continue;
      }
#endif
      for (int i = 0; i < n; ++i)
        if (samples[i] != 0) compose(out[start + i], samples[i], alpha, false);
    }
  }
}

// The painter's image where these draws can write it: it and the atlas premultiplied ARGB at
// one device pixel per pixel. Null otherwise.
QImage* premultipliedTarget(QPainter& painter, const QImage& atlas) {
  QPaintDevice* device = painter.device();
  if (!painter.isActive() || !device || device->devType() != QInternal::Image) return nullptr;
  auto* dest = static_cast<QImage*>(device);
  if (dest->format() != QImage::Format_ARGB32_Premultiplied || dest->devicePixelRatio() != 1.0 ||
      atlas.format() != QImage::Format_ARGB32_Premultiplied || atlas.devicePixelRatio() != 1.0)
    return nullptr;
  return dest;
}

// The cell `source` of `atlas` composed at `opacity` (rounded as Qt keeps a painter's opacity),
// added when `plus`; the mapping and reach are the draw's to set.
Texture textureOf(const QImage& atlas, const QRect& source, double opacity, bool plus) {
  const int intOpacity = int(std::clamp(opacity, 0.0, 1.0) * 256);
  Texture tex{};
  tex.texels = reinterpret_cast<const std::uint32_t*>(atlas.constBits());
  tex.stride = atlas.bytesPerLine() / 4;
  tex.cell = source;
  tex.alpha = std::uint32_t(255 * intOpacity) >> 8;
  tex.plus = plus;
#if defined(__x86_64__)
  tex.wide = wideAllowed && cpuHasAvx2();
#endif
  return tex;
}

// The pixels of `dest` a draw may write: all of it, cut to the painter's clip; nothing when that
// clip is not a rectangle the fast paths know.
std::optional<QRect> writableArea(const QPainter& painter, const QImage& dest) {
  QRect area = dest.rect();
  if (painter.hasClipping()) {
    const auto rect = RectClipScope::deviceClip(painter);
    if (!rect) return std::nullopt;
    area &= *rect;
  }
  return area;
}

// Whether `bounds` (device pixels), grown by two pixels, misses every pixel of `area`: false when
// unsure (bounds not finite).
bool whollyOutside(const QRectF& bounds, const QRect& area) {
  if (!std::isfinite(bounds.left()) || !std::isfinite(bounds.top()) ||
      !std::isfinite(bounds.right()) || !std::isfinite(bounds.bottom()))
    return false;
  return !bounds.adjusted(-2, -2, 2, 2).intersects(QRectF(area));
}

// A level mapping (TxScale): x' = m11 x + dx, y' = m22 y + dy.
struct LevelMap {
  double m11, m22, dx, dy;
  // QTransform::mapRect()'s own sums for a scale, so its very bounds.
  QRectF mapRect(const QRectF& r) const {
    double x = m11 * r.x() + dx, y = m22 * r.y() + dy;
    double w = m11 * r.width(), h = m22 * r.height();
    if (w < 0) {
      w = -w;
      x -= w;
    }
    if (h < 0) {
      h = -h;
      y -= h;
    }
    return QRectF(x, y, w, h);
  }
};

// Whether a mapping with these diagonal terms (and no turn) is a scale to QTransform::type(),
// which takes terms within 1e-12 of one as one.
bool scales(double m11, double m22) {
  return std::abs(m11 - 1) > 1e-12 || std::abs(m22 - 1) > 1e-12;
}

// The inverse of a level cell's mapping, nudged as the engine nudges it: what
// (translate(1/65536, 1/65536) * device.translate(-source.topLeft())).inverted() gives for a
// scale `device`, operation for operation, so bit for bit, without the three transforms' set-up
// (a halo copy around a mote is a draw of a few hundred pixels, and there are thousands a frame).
// Writes m11, m22, dx, dy; false where inverted() finds no inverse.
bool levelInverse(const LevelMap& device, const QRect& source, double (&out)[4]) {
  const double m11 = device.m11, m22 = device.m22;
  double dx = device.dx, dy = device.dy;
  const double tx = -double(source.x()), ty = -double(source.y());
  if (tx != 0 || ty != 0) {
    dx += tx * m11;
    dy += ty * m22;
  }
  constexpr double nudge = 1.0 / 65536;
  dx = nudge * m11 + dx;
  dy = nudge * m22 + dy;
  // inverted()'s own test for a zero scale (qFuzzyIsNull).
  if (std::abs(m11) <= 1e-12 || std::abs(m22) <= 1e-12) return false;
  const double i11 = 1. / m11, i22 = 1. / m22;
  out[0] = i11;
  out[1] = i22;
  out[2] = -dx * i11;
  out[3] = -dy * i22;
  return true;
}

// The terms of a level cell's product with `base` (a shift or a scale), as the transform product
// takes them whatever the cell's own scale, a text strip's being one once it has landed; false
// unless the product is a scale.
bool levelCellUnderScale(const SpriteCell& c, const QTransform& base, LevelMap& out) {
  if (c.ssin != 0) return false;
  const double s = c.scos;
  out = {s * base.m11(), s * base.m22(), double(c.tx) * base.m11() + base.dx(),
         double(c.ty) * base.m22() + base.dy()};
  return scales(out.m11, out.m22);
}

// The cell's mapping times `base` (a shift or a scale of type `baseType`) as QTransform's product
// works it out, for a level cell (no turn) that scales; false where the product is not a scale.
bool levelCellMap(const SpriteCell& c, const QTransform& base,
                  QTransform::TransformationType baseType, LevelMap& out) {
  const double s = c.scos;
  if (c.ssin != 0 || !scales(s, s) || baseType > QTransform::TxScale) return false;
  // The product of an identity is the other mapping itself.
  if (baseType == QTransform::TxNone) {
    out = {s, s, c.tx, c.ty};
    return scales(out.m11, out.m22);
  }
  return levelCellUnderScale(c, base, out);
}

// What every draw of one call shares: the image drawn into and the pixels it may write.
struct DrawTarget {
  QImage* dest;
  QRect clip;
  Target pixels() const {
    // constBits: the painter writes into this very buffer; bits() could detach it.
    return Target{reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(dest->constBits())),
                  dest->bytesPerLine() / 4};
  }
};

// The texel range the engine's fixed-point fetch takes, for an inverse mapping's terms.
bool withinFetchRange(const Texture& tex) {
  const double f1 = tex.m11 * tex.m11 + tex.m21 * tex.m21;
  const double f2 = tex.m12 * tex.m12 + tex.m22 * tex.m22;
  return f1 < 1e4 && f2 < 1e4 && f1 > 1.0 / 65536 && f2 > 1.0 / 65536 && std::abs(tex.dx) < 1e4 &&
         std::abs(tex.dy) < 1e4;
}

// The device pixels that can sample the lit texels: their box on the device, with `spare` pixels
// for the samples' rounding and the clamping of the edge pixels' samples to the cell.
QRect reachOf(const QRectF& box, int spare) {
  return QRect(QPoint(int(std::floor(box.left())) - spare, int(std::floor(box.top())) - spare),
               QPoint(int(std::ceil(box.right())) + spare, int(std::ceil(box.bottom())) + spare));
}

// A level cell (scaled or mirrored, not turned) of `atlas` under `device`, as blitTurnedCell()
// draws it: the source inside the atlas and not empty, the mode source-over or Plus.
bool blitLevelCell(const DrawTarget& to, const QImage& atlas, const QRect& source,
                   const LevelMap& device, double opacity, BlendMode mode) {
  const QRect& clip = to.clip;
  const double w = source.width(), h = source.height();
  const QRectF bounds = device.mapRect(QRectF(0, 0, w, h));
  // Motes fly off the view by the hundred: a cell wholly outside the pixels it may write changes
  // none of them, whichever way it would be drawn (its pixels lie within a pixel of its mapped
  // bounds), so it is done here and never handed to the painter.
  if (whollyOutside(bounds, clip)) return true;
  // Qt draws one texel as a colour fill.
  if (source.width() == 1 && source.height() == 1) return false;
  if (clip.isEmpty()) return true;
  Texture tex = textureOf(atlas, source, opacity, mode == BlendMode::Plus);
  const QRect lit = litBounds(atlas, source);
  // Source-over: Qt's scale blitter, within its fixed-point range.
  if (mode == BlendMode::SrcOver) {
    constexpr double kRange = 0x7fff;
    if (w > kRange || h > kRange || bounds.left() < -kRange || bounds.top() < -kRange ||
        bounds.right() > kRange || bounds.bottom() > kRange || device.m11 >= 512 ||
        device.m22 >= 512)
      return false;
    if (lit.isEmpty() || tex.alpha == 0) return true;
    DeferredBlits::flush();
    scaleBlit(to.pixels(), atlas, tex.alpha,
              QTransform(device.m11, 0, 0, device.m22, device.dx, device.dy), source, clip);
    return true;
  }
  // Additive: the rounded bounds filled with the transformed-texture spans.
  if (lit.isEmpty() || tex.alpha == 0) return true;
  double inv[4];
  if (!levelInverse(device, source, inv)) return false;
  tex.m11 = inv[0];
  tex.m12 = 0;
  tex.m21 = 0;
  tex.m22 = inv[1];
  tex.dx = inv[2];
  tex.dy = inv[3];
  if (!withinFetchRange(tex)) return false;
  const int clampSpare = 2 + int(std::ceil(2 * std::sqrt(std::abs(device.m11 * device.m22))));
  tex.reach = reachOf(device.mapRect(QRectF(lit.translated(-source.topLeft()))), clampSpare);
  const QRect fill = QRect(QPoint(qRound(bounds.x()), qRound(bounds.y())),
                           QPoint(qRound(bounds.right()) - 1, qRound(bounds.bottom()) - 1)) &
                     clip;
  if (fill.isEmpty()) return true;
  DeferredBlits::flush();
  blendLevelRows(to.pixels(), tex, fill, lit);
  return true;
}

}  // namespace

namespace detail {
void setTurnedCellsWideVectors(bool allowed) {
  wideAllowed = allowed;
}

bool levelCellInverse(const QTransform& device, const QRect& source, double (&out)[4]) {
  return levelInverse({device.m11(), device.m22(), device.dx(), device.dy()}, source, out);
}

bool levelCellMapping(const SpriteCell& cell, const QTransform& base, double (&out)[4]) {
  LevelMap map;
  if (!levelCellMap(cell, base, base.type(), map)) return false;
  out[0] = map.m11;
  out[1] = map.m22;
  out[2] = map.dx;
  out[3] = map.dy;
  return true;
}

QRectF levelMappedRect(const QTransform& device, const QRectF& rect) {
  return LevelMap{device.m11(), device.m22(), device.dx(), device.dy()}.mapRect(rect);
}
}  // namespace detail

namespace {
// blitTurnedCell() into `dest`, the painter's premultiplied image (the atlas premultiplied too),
// whose pixels `clip` may be written.
bool blitCellInto(QImage* dest, const QRect& clip, const QImage& atlas, const QRect& source,
                  const QTransform& device, double opacity, BlendMode mode) {
  if (source.isEmpty() || !atlas.rect().contains(source)) return false;
  if (device.type() == QTransform::TxScale)
    return blitLevelCell({dest, clip}, atlas, source,
                         {device.m11(), device.m22(), device.dx(), device.dy()}, opacity, mode);
  const double w = source.width(), h = source.height();
  const QRectF bounds = device.mapRect(QRectF(0, 0, w, h));
  if (whollyOutside(bounds, clip)) return true;
  // Turned by an angle that is not a quarter turn: Qt draws quarter turns and plain shifts other
  // ways.
  if (device.type() != QTransform::TxRotate || device.m11() == 0.0 || device.m12() == 0.0 ||
      !noShear(device))
    return false;
  if (clip.isEmpty()) return true;

  Texture tex = textureOf(atlas, source, opacity, mode == BlendMode::Plus);
  const QRect lit = litBounds(atlas, source);
  auto reachOfLit = [&](int spare) {
    return reachOf(device.mapRect(QRectF(lit.translated(-source.topLeft()))), spare);
  };
  const DrawTarget to{dest, clip};

  // Source-over draws 16 pixels or more across are Qt's transform blitter's, within its
  // fixed-point range.
  if (mode == BlendMode::SrcOver && bounds.width() >= 16 && bounds.height() >= 16) {
    constexpr double kRange = 0x7fff;
    if (w > kRange || h > kRange || bounds.left() < -kRange || bounds.top() < -kRange ||
        bounds.right() > kRange || bounds.bottom() > kRange || device.m11() >= 512 ||
        device.m22() >= 512)
      return false;
    if (lit.isEmpty() || tex.alpha == 0) return true;
    DeferredBlits::flush();
    tex.reach = reachOfLit(2 + int(std::ceil(2 * std::sqrt(std::abs(device.determinant())))));
    const QPointF points[4] = {device.map(QPointF(0, 0)), device.map(QPointF(w, 0)),
                               device.map(QPointF(w, h)), device.map(QPointF(0, h))};
    fillTransformedQuad(to.pixels(), tex, points, source, clip);
    return true;
  }
  const QPointF a = device.map(QPointF(0, h * 0.5));
  const QPointF b = device.map(QPointF(w, h * 0.5));
  const double width = h / w;
  if (a == b || !(width > 0.0)) return true;
  // A line reaching past the clip is cut first, with its own rounding: left to Qt.
  if (!walksAsTurnedLine(a, b, width, clip)) return false;

  if (lit.isEmpty()) return true;
  // Two pixels to spare for the fixed-point stepping's drift (a few thousandths of a texel).
  tex.reach = reachOfLit(2);
  if (tex.alpha == 0) return true;
  // The engine's transformed-texture spans: the inverse of the cell's mapping, nudged as the
  // engine nudges it; left to Qt where the engine would not take its fixed-point fetch.
  QTransform copy = device;
  copy.translate(-source.x(), -source.y());
  QTransform nudge;
  nudge.translate(1.0 / 65536, 1.0 / 65536);
  bool invertible = false;
  const QTransform inv = (nudge * copy).inverted(&invertible);
  if (!invertible) return false;
  tex.m11 = inv.m11();
  tex.m12 = inv.m12();
  tex.m21 = inv.m21();
  tex.m22 = inv.m22();
  tex.dx = inv.dx();
  tex.dy = inv.dy();
  if (!withinFetchRange(tex)) return false;
  // Sprite draws held back for this painter go first, as they were drawn first.
  DeferredBlits::flush();
  fillTurnedLine(to.pixels(), tex, a, b, width, clip);
  return true;
}
}  // namespace

bool blitTurnedCell(QPainter& painter, const QImage& atlas, const QRect& source,
                    const QTransform& device, double opacity, BlendMode mode) {
  if (mode != BlendMode::SrcOver && mode != BlendMode::Plus) return false;
  QImage* dest = premultipliedTarget(painter, atlas);
  if (!dest) return false;
  const std::optional<QRect> writable = writableArea(painter, *dest);
  if (!writable) return false;
  return blitCellInto(dest, *writable, atlas, source, device, opacity, mode);
}

bool blitTurnedImage(QPainter& painter, const QImage& atlas, const QRect& source,
                     const QRectF& target, const QTransform& device, double opacity) {
  QImage* dest = premultipliedTarget(painter, atlas);
  if (!dest) return false;
  if (source.isEmpty() || target.size() != QSizeF(source.size()) || !atlas.rect().contains(source))
    return false;
  const QTransform::TransformationType type = device.type();
  if ((type != QTransform::TxRotate && type != QTransform::TxShear) || device.m11() == 0.0 ||
      device.m12() == 0.0 || painter.testRenderHint(QPainter::Antialiasing) ||
      painter.testRenderHint(QPainter::SmoothPixmapTransform) ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  // The engine's own conditions for its transform blitter.
  const QRectF bounds = device.mapRect(target);
  constexpr double kRange = 0x7fff;
  if (bounds.width() < 16 || bounds.height() < 16 || target.width() > kRange ||
      target.height() > kRange || bounds.left() < -kRange || bounds.top() < -kRange ||
      bounds.right() > kRange || bounds.bottom() > kRange || device.m11() >= 512 ||
      device.m22() >= 512)
    return false;
  const std::optional<QRect> writable = writableArea(painter, *dest);
  if (!writable) return false;
  const QRect clip = *writable;
  Texture tex = textureOf(atlas, source, opacity, false);
  const QRect lit = litBounds(atlas, source);
  if (clip.isEmpty() || lit.isEmpty() || tex.alpha == 0) return true;
  // The device pixels that can sample the lit texels, with pixels to spare for the samples'
  // rounding and their clamping to the cell.
  const int spare = 2 + int(std::ceil(2 * std::sqrt(std::abs(device.determinant()))));
  const QRectF box =
      device.mapRect(QRectF(lit.translated(-source.topLeft())).translated(target.topLeft()));
  tex.reach =
      QRect(QPoint(int(std::floor(box.left())) - spare, int(std::floor(box.top())) - spare),
            QPoint(int(std::ceil(box.right())) + spare, int(std::ceil(box.bottom())) + spare));
  const QPointF points[4] = {device.map(target.topLeft()), device.map(target.topRight()),
                             device.map(target.bottomRight()), device.map(target.bottomLeft())};
  DeferredBlits::flush();
  fillTransformedQuad(
      Target{reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(dest->constBits())),
             dest->bytesPerLine() / 4},
      tex, points, source, clip);
  return true;
}

void drawTurnedCells(QPainter& painter, const QImage& atlas, std::span<const SpriteCell> cells,
                     BlendMode mode, double opacity) {
  const QTransform base = painter.worldTransform();
  const bool direct = !painter.viewTransformEnabled();
  const double baseOpacity = painter.opacity() * opacity;
  // White level cells (smoke motes and their halo copies, thousands a frame) under a shift or a
  // scale take the level route straight away, with what the call's draws share found once.
  const QTransform::TransformationType baseType = base.type();
  std::optional<DrawTarget> levelTarget;
  if (direct && baseType <= QTransform::TxScale &&
      (mode == BlendMode::SrcOver || mode == BlendMode::Plus))
    if (QImage* dest = premultipliedTarget(painter, atlas))
      if (const std::optional<QRect> writable = writableArea(painter, *dest))
        // Motes under the letterbox bars (drawn over their rows later) change nothing shown.
        levelTarget = DrawTarget{dest, *writable & rectShownLater(dest)};
  const QRect atlasRect = atlas.rect();
  for (const SpriteCell& c : cells) {
    LevelMap level;
    if (levelTarget && (c.color | 0xFF000000u) == 0xFFFFFFFFu && !c.source.isEmpty() &&
        atlasRect.contains(c.source) && levelCellMap(c, base, baseType, level)) {
      const double alpha = qAlpha(c.color) / 255.0;
      if (!blitLevelCell(*levelTarget, atlas, c.source, level, baseOpacity * alpha, mode))
        drawSprites(painter, atlas, std::span<const SpriteCell>(&c, 1), mode, opacity);
      continue;
    }
    if (direct) {
      const QTransform world = QTransform(c.scos, c.ssin, -c.ssin, c.scos, c.tx, c.ty) * base;
      const double alpha = qAlpha(c.color) / 255.0;
      const QRgb rgb = c.color | 0xFF000000u;
      // A tinted cell is its tinted copy, as drawSprites() draws it.
      const QImage tinted = rgb == 0xFFFFFFFFu ? QImage() : tintedSpriteCell(atlas, c.source, rgb);
      const QImage& image = tinted.isNull() ? atlas : tinted;
      const QRect source = tinted.isNull() ? c.source : tinted.rect();
      if (blitTurnedCell(painter, image, source, world, baseOpacity * alpha, mode)) continue;
    }
    drawSprites(painter, atlas, std::span<const SpriteCell>(&c, 1), mode, opacity);
  }
}

void drawTurnedCellBatch(QPainter& painter, const QImage& atlas, std::span<const SpriteCell> cells,
                         BlendMode mode, double opacity) {
  QImage* dest =
      (mode == BlendMode::SrcOver || mode == BlendMode::Plus) && !painter.viewTransformEnabled()
          ? premultipliedTarget(painter, atlas)
          : nullptr;
  const std::optional<QRect> writable =
      dest ? writableArea(painter, *dest) : std::optional<QRect>();
  if (!writable) {
    drawTurnedCells(painter, atlas, cells, mode, opacity);
    return;
  }
  const QTransform base = painter.worldTransform();
  const double baseOpacity = painter.opacity() * opacity;
  // Under a scaling camera a level cell's product with it is a scale too: its terms are taken
  // as the product takes them, without building it (a text row's strip is a few hundred pixels).
  const QTransform::TransformationType baseType = base.type();
  const DrawTarget target{dest, *writable};
  const QRect atlasRect = atlas.rect();
  for (const SpriteCell& c : cells) {
    const std::span<const SpriteCell> one(&c, 1);
    // Tinted cells draw from their tinted copies, as drawTurnedCells() draws them.
    if ((c.color | 0xFF000000u) != 0xFFFFFFFFu) {
      drawTurnedCells(painter, atlas, one, mode, opacity);
      continue;
    }
    LevelMap level;
    if (baseType == QTransform::TxScale && !c.source.isEmpty() && atlasRect.contains(c.source) &&
        levelCellUnderScale(c, base, level)) {
      if (!blitLevelCell(target, atlas, c.source, level, baseOpacity * (qAlpha(c.color) / 255.0),
                         mode))
        drawSprites(painter, atlas, one, mode, opacity);
      continue;
    }
    const QTransform world = QTransform(c.scos, c.ssin, -c.ssin, c.scos, c.tx, c.ty) * base;
    if (!blitCellInto(dest, *writable, atlas, c.source, world,
                      baseOpacity * (qAlpha(c.color) / 255.0), mode))
      drawSprites(painter, atlas, one, mode, opacity);
  }
}

QRect litBounds(const QImage& atlas, const QRect& cell) {
  struct Key {
    qint64 image;
    QRect cell;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::size_t h = std::hash<qint64>()(k.image);
      for (int v : {k.cell.x(), k.cell.y(), k.cell.width(), k.cell.height()})
        h = h * 1000003u ^ std::size_t(v);
      return h;
    }
  };
  // Cleared when it grows past a few atlases' worth (tinted copies of cells are atlases of their
  // own).
  static std::unordered_map<Key, QRect, KeyHash> kept;
  const Key key{atlas.cacheKey(), cell};
  if (auto it = kept.find(key); it != kept.end()) return it->second;
  int left = cell.right() + 1, right = cell.left() - 1, top = cell.bottom() + 1,
      bottom = cell.top() - 1;
  for (int y = cell.top(); y <= cell.bottom(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(atlas.constScanLine(y));
    int first = cell.left();
    while (first <= cell.right() && row[first] == 0) ++first;
    if (first > cell.right()) continue;
    int last = cell.right();
    while (row[last] == 0) --last;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  const QRect lit = left <= right ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect();
  if (kept.size() >= 4096) kept.clear();
  kept.emplace(key, lit);
  return lit;
}

bool turnedRectRows(const QRectF& rect, const QTransform& device, const QRect& clip,
                    std::vector<RowRun>& rows) {
  rows.clear();
  if (device.type() != QTransform::TxRotate || !noShear(device)) return false;
  const QRectF r = rect.normalized();
  if (r.isEmpty() || clip.isEmpty()) return true;
  const QPointF a = device.map((r.topLeft() + r.bottomLeft()) * 0.5);
  const QPointF b = device.map((r.topRight() + r.bottomRight()) * 0.5);
  const double width = r.height() / r.width();
  if (a == b || !(width > 0.0)) return true;
  if (!walksAsTurnedLine(a, b, width, clip)) return false;
  walkTurnedLine(a, b, width, clip, clip.top(), clip.bottom(), [&](int y, int first, int last) {
    rows.push_back({y, first, last});
  });
  return true;
}

}  // namespace grivvet::fx
