#include "canvas/sprite_batch.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "canvas/avx2_pixels.h"
#include "canvas/cache_registry.h"
#include "canvas/painting.h"
#include "canvas/pixels.h"

namespace grivvet {

SpriteCell SpriteCell::centred(QRect source, QPointF centre, double scale, double angle,
                               QRgb color) {
  SpriteCell c;
  c.source = source;
  c.scos = float(scale * std::cos(angle));
  c.ssin = float(scale * std::sin(angle));
  const double hw = source.width() / 2.0, hh = source.height() / 2.0;
  c.tx = float(centre.x() - (c.scos * hw - c.ssin * hh));
  c.ty = float(centre.y() - (c.ssin * hw + c.scos * hh));
  c.color = color;
  return c;
}

namespace {

// x * a / 255, rounded to nearest (as the vector paths do), on both byte pairs at once.
inline std::uint32_t vectorByteMul(std::uint32_t x, std::uint32_t a) {
  std::uint32_t t = (x & 0xff00ffu) * a + 0x800080u;
  t = ((t + ((t >> 8) & 0xff00ffu)) >> 8) & 0xff00ffu;
  x = ((x >> 8) & 0xff00ffu) * a + 0x800080u;
  x = (x + ((x >> 8) & 0xff00ffu)) & 0xff00ff00u;
  return x | t;
}

// Per-sprite colour as channel multipliers on a 0..256 scale (256 keeps a channel as it is).
// Colour multipliers never exceed the alpha one, so tinted pixels stay validly premultiplied.
struct Tint {
  std::uint16_t b, g, r, a;  // memory order of a pixel's channels
};

Tint makeTint(QRgb color, double opacity) {
  constexpr double kInv255 = 1.0 / 255.0;
  const double a = std::clamp(qAlpha(color) * kInv255 * opacity, 0.0, 1.0);
  const double k = a * 256.0 * kInv255;
  const auto mul = [k](int c) { return std::uint16_t(c * k + 0.5); };
  return {mul(qBlue(color)), mul(qGreen(color)), mul(qRed(color)), mul(255)};
}

// The four multipliers as one 64-bit value in pixel channel order (b, g, r, a), for one-step
// broadcasts into vector lanes.
inline std::int64_t packedTint(const Tint& t) {
  return std::int64_t(std::uint64_t(t.b) | (std::uint64_t(t.g) << 16) | (std::uint64_t(t.r) << 32) |
                      (std::uint64_t(t.a) << 48));
}

inline std::uint32_t applyTint(std::uint32_t t, const Tint& tint) {
  const std::uint32_t r = (((t >> 16) & 0xffu) * tint.r) >> 8;
  const std::uint32_t g = (((t >> 8) & 0xffu) * tint.g) >> 8;
  const std::uint32_t b = ((t & 0xffu) * tint.b) >> 8;
  const std::uint32_t a = ((t >> 24) * tint.a) >> 8;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

template <BlendMode Mode>
inline void blendPixel(std::uint32_t& d, std::uint32_t s) {
  const std::uint32_t sa = s >> 24;
  if (sa == 0) return;
  if constexpr (Mode == BlendMode::Plus) {
    d = addSaturated(d, s);
  } else if constexpr (Mode == BlendMode::DstOut) {
    d = vectorByteMul(d, 255u - sa);
  } else {
    d = sa == 255 ? s : s + vectorByteMul(d, 255u - sa);
  }
}

// --- Blending a span of texels -------------------------------------------------------------------
// out[i] = blend(out[i], tint(texels[i])) for i < n. A zero texel leaves its pixel exactly as it
// is on every path (a tinted zero is zero, and each blend keeps the destination under it).

template <BlendMode Mode>
inline void blendOne(std::uint32_t& d, std::uint32_t t, const Tint& tint) {
  if (t != 0) blendPixel<Mode>(d, applyTint(t, tint));
}

using SpanFn = void (*)(std::uint32_t* out, const std::uint32_t* texels, int n, const Tint& tint);

#if defined(__SSE2__)
// x / 255, rounded, for 16-bit lanes holding products of two bytes.
inline __m128i div255(__m128i x) {
  x = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Two tinted pixels (16-bit lanes) onto two destination pixels.
template <BlendMode Mode>
inline __m128i blend2(__m128i s, __m128i d) {
  if constexpr (Mode == BlendMode::Plus) {
    return _mm_add_epi16(s, d);  // saturated by the final pack
  } else {
    const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m128i kept = div255(_mm_mullo_epi16(d, _mm_sub_epi16(_mm_set1_epi16(255), sa)));
    if constexpr (Mode == BlendMode::DstOut)
      return kept;
    else
      return _mm_add_epi16(s, kept);
  }
}
#endif

template <BlendMode Mode>
void blendSpanSse2(std::uint32_t* out, const std::uint32_t* texels, int n, const Tint& tint) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i tintv = _mm_set1_epi64x(packedTint(tint));
  for (; i + 4 <= n; i += 4) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(t, zero)) == 0xFFFF) continue;
    std::uint32_t* d = out + i;
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i slo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), tintv), 8);
    const __m128i shi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), tintv), 8);
    const __m128i lo = blend2<Mode>(slo, _mm_unpacklo_epi8(dv, zero));
    const __m128i hi = blend2<Mode>(shi, _mm_unpackhi_epi8(dv, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) blendOne<Mode>(out[i], texels[i], tint);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define GRIVVET_BLIT_AVX2 1

bool avx2Allowed = true;  // tests and the benchmark turn it off to cover the SSE2 path

__attribute__((target("avx2"))) inline __m256i div255x16(__m256i x) {
  x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

template <BlendMode Mode>
__attribute__((target("avx2"))) inline __m256i blend16x8(__m256i s, __m256i d) {
  if constexpr (Mode == BlendMode::Plus) {
    return _mm256_add_epi16(s, d);  // saturated by the final pack
  } else {
    const __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m256i kept =
        div255x16(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), sa)));
    if constexpr (Mode == BlendMode::DstOut)
      return kept;
    else
      return _mm256_add_epi16(s, kept);
  }
}

template <BlendMode Mode>
__attribute__((target("avx2"))) inline __m256i tintAndBlend8(__m256i t, __m256i dv, __m256i tintv) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i slo =
      _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), tintv), 8);
  const __m256i shi =
      _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), tintv), 8);
  const __m256i lo = blend16x8<Mode>(slo, _mm256_unpacklo_epi8(dv, zero));
  const __m256i hi = blend16x8<Mode>(shi, _mm256_unpackhi_epi8(dv, zero));
  return _mm256_packus_epi16(lo, hi);
}

// Eight pixels per step; the last few through masked loads and stores, so a span never reads
// or writes past its end.
template <BlendMode Mode>
__attribute__((target("avx2"))) void blendSpanAvx2(std::uint32_t* out, const std::uint32_t* texels,
                                                   int n, const Tint& tint) {
  const __m256i tintv = _mm256_set1_epi64x(packedTint(tint));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
    if (_mm256_testz_si256(t, t)) continue;
    auto* d = reinterpret_cast<__m256i*>(out + i);
    _mm256_storeu_si256(d, tintAndBlend8<Mode>(t, _mm256_loadu_si256(d), tintv));
  }
  if (i < n) {
    const __m256i mask =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i t = _mm256_maskload_epi32(reinterpret_cast<const int*>(texels + i), mask);
    if (_mm256_testz_si256(t, t)) return;
    int* d = reinterpret_cast<int*>(out + i);
    _mm256_maskstore_epi32(d, mask, tintAndBlend8<Mode>(t, _mm256_maskload_epi32(d, mask), tintv));
  }
}
#endif

inline int floorInt(double x) {
  const int i = int(x);
  return i - (x < double(i));
}

inline std::int64_t floorInt64(double x) {
  const auto i = std::int64_t(x);
  return i - (x < double(i));
}

inline std::int64_t roundInt64(double x) {
  return floorInt64(x + 0.5);
}

inline int ceilInt(double x) {
  const int i = int(x);
  return i + (x > double(i));
}

struct Raster {
  std::uint32_t* dst;
  int dstStride, dstW, dstH;
  const std::uint32_t* src;
  int srcStride;
};

// Where one cell lands: the target pixels [x0, x1) x [y0, y1) that may take a texel, and the
// texel coordinates (16.16 fixed point) of the centre of pixel (x0, y0), stepped per pixel (dux,
// dvx) and per row (duy, dvy). Pixel (x, y) takes texel (u >> 16, v >> 16) when that lies inside
// the cell (w x h texels at `cell`), and nothing otherwise. Both paths below walk exactly this.
struct CellMap {
  int x0, x1, y0, y1;
  std::int64_t uRow, vRow, dux, duy, dvx, dvy;
  int w, h;
  const std::uint32_t* cell;
};

bool mapCell(const Raster& r, const SpriteCell& c, CellMap& m) {
  const int w = c.source.width(), h = c.source.height();
  if (c.scos == 1.0f && c.ssin == 0.0f && w > 0 && h > 0) {
    // Upright and unscaled (most sparks): the general steps below with s2 = 1, done directly.
    const double maxX = c.tx + float(w), maxY = c.ty + float(h);
    if (maxX <= 0 || maxY <= 0 || c.tx >= r.dstW || c.ty >= r.dstH) return false;
    m.x0 = std::max(0, floorInt(c.tx));
    m.x1 = std::min(r.dstW, ceilInt(maxX));
    m.y0 = std::max(0, floorInt(c.ty));
    m.y1 = std::min(r.dstH, ceilInt(maxY));
    if (m.y0 >= m.y1 || m.x0 >= m.x1) return false;
    m.uRow = floorInt64((m.x0 + 0.5 - c.tx) * 65536.0);
    m.vRow = floorInt64((m.y0 + 0.5 - c.ty) * 65536.0);
    m.dux = m.dvy = 65536;
    m.duy = m.dvx = 0;
    m.w = w;
    m.h = h;
    m.cell = r.src + std::ptrdiff_t(c.source.y()) * r.srcStride + c.source.x();
    return true;
  }
  const double s2 = double(c.scos) * c.scos + double(c.ssin) * c.ssin;
  if (w <= 0 || h <= 0 || s2 < 1e-12) return false;
  // Destination bounds from the four corners, cut to the target.
  const double xs[4] = {c.tx, c.tx + c.scos * w, c.tx - c.ssin * h, c.tx + c.scos * w - c.ssin * h};
  const double ys[4] = {c.ty, c.ty + c.ssin * w, c.ty + c.scos * h, c.ty + c.ssin * w + c.scos * h};
  const double minX = std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3]));
  const double maxX = std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3]));
  const double minY = std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3]));
  const double maxY = std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3]));
  if (maxX <= 0 || maxY <= 0 || minX >= r.dstW || minY >= r.dstH) return false;
  m.x0 = std::max(0, floorInt(minX));
  m.x1 = std::min(r.dstW, ceilInt(maxX));
  m.y0 = std::max(0, floorInt(minY));
  m.y1 = std::min(r.dstH, ceilInt(maxY));
  if (m.y0 >= m.y1 || m.x0 >= m.x1) return false;
  // Inverse map, sampled at pixel centres:
  //   u = (scos (x - tx) + ssin (y - ty)) / s2,  v = (-ssin (x - tx) + scos (y - ty)) / s2
  constexpr double kOne = 65536.0;
  const double invS2 = 1.0 / s2;
  const double iux = c.scos * invS2, iuy = c.ssin * invS2;
  const double ivx = -c.ssin * invS2, ivy = c.scos * invS2;
  const double px = m.x0 + 0.5 - c.tx, py = m.y0 + 0.5 - c.ty;
  m.uRow = floorInt64((iux * px + iuy * py) * kOne);
  m.vRow = floorInt64((ivx * px + ivy * py) * kOne);
  m.dux = roundInt64(iux * kOne);
  m.duy = roundInt64(iuy * kOne);
  m.dvx = roundInt64(ivx * kOne);
  m.dvy = roundInt64(ivy * kOne);
  m.w = w;
  m.h = h;
  m.cell = r.src + std::ptrdiff_t(c.source.y()) * r.srcStride + c.source.x();
  return true;
}

// Every pixel of the bounds checked on its own: the plain statement of what a cell draws, kept
// for tests to hold the fast path to.
template <BlendMode Mode>
void blitOneReference(const Raster& r, const SpriteCell& c, const Tint& tint) {
  CellMap m;
  if (!mapCell(r, c, m)) return;
  for (int y = m.y0; y < m.y1; ++y, m.uRow += m.duy, m.vRow += m.dvy) {
    std::uint32_t* out = r.dst + std::ptrdiff_t(y) * r.dstStride;
    std::int64_t u = m.uRow, v = m.vRow;
    for (int x = m.x0; x < m.x1; ++x, u += m.dux, v += m.dvx) {
      const auto iu = std::uint64_t(u >> 16), iv = std::uint64_t(v >> 16);
      if (iu < std::uint64_t(m.w) && iv < std::uint64_t(m.h))
        blendOne<Mode>(out[x], m.cell[std::ptrdiff_t(iv) * r.srcStride + std::ptrdiff_t(iu)], tint);
    }
  }
}

inline std::int64_t floorDiv(std::int64_t a, std::int64_t b)  // b > 0
{
  const std::int64_t q = a / b;
  return q - ((a % b) < 0);
}

// floor((a + y da) / d) + add for rows y = 0, 1, 2 ..., stepped exactly without dividing.
struct RowBound {
  std::int64_t q = 0, r = 0, qs = 0, rs = 0, d = 1;
  void init(std::int64_t a, std::int64_t da, std::int64_t divisor, int add) {
    d = divisor;
    q = floorDiv(a, d);
    r = a - q * d;
    qs = floorDiv(da, d);
    rs = da - qs * d;
    q += add;
  }
  void step() {
    q += qs;
    r += rs;
    if (r >= d) {
      r -= d;
      ++q;
    }
  }
};

// The pixels i of a row (from the row's first pixel) whose coordinate s + i d (16.16) falls in
// [0, limit), as a lower and an exclusive upper bound per row; the start s moves by ds per row.
struct AxisBounds {
  RowBound lo, hi;
  std::int64_t s, ds, limit;
  bool flat;  // d == 0: the whole row is in or out

  AxisBounds(std::int64_t start, std::int64_t d, std::int64_t rowStep, std::int64_t lim)
      : s(start), ds(rowStep), limit(lim), flat(d == 0) {
    if (d > 0) {
      lo.init(d - 1 - start, -rowStep, d, 0);
      hi.init(lim - start + d - 1, -rowStep, d, 0);
    } else if (d < 0) {
      lo.init(start - lim, rowStep, -d, 1);
      hi.init(start, rowStep, -d, 1);
    }
  }
  // Narrows [first, last) to this row's interval, then moves to the next row.
  void clip(std::int64_t& first, std::int64_t& last) {
    if (flat) {
      if (s < 0 || s >= limit) last = first;
      s += ds;
      return;
    }
    first = std::max(first, lo.q);
    last = std::min(last, hi.q);
    lo.step();
    hi.step();
  }
};

// Upright unscaled cells (one texel per pixel, u and v stepping by exactly one texel per pixel
// and per row): the pixels inside form one rectangle, found with shifts alone. Calls
// span(out, texels, count) per row and returns true; false for any other cell.
template <class Span>
inline bool blitUnscaled(const Raster& r, const CellMap& m, Span&& span) {
  if (m.dux != 65536 || m.dvx != 0 || m.duy != 0 || m.dvy != 65536) return false;
  // Texel column of pixel x0 + i is (uRow >> 16) + i; texel row of y0 + j is (vRow >> 16) + j.
  const std::int64_t u0 = m.uRow >> 16, v0 = m.vRow >> 16;
  const std::int64_t lo = std::max<std::int64_t>(0, -u0);
  const std::int64_t hi = std::min<std::int64_t>(m.x1 - m.x0, m.w - u0);
  const std::int64_t top = std::max<std::int64_t>(0, -v0);
  const std::int64_t bottom = std::min<std::int64_t>(m.y1 - m.y0, m.h - v0);
  if (lo >= hi || top >= bottom) return true;
  const int count = int(hi - lo);
  std::uint32_t* out = r.dst + std::ptrdiff_t(m.y0 + top) * r.dstStride + m.x0 + lo;
  const std::uint32_t* in = m.cell + std::ptrdiff_t(v0 + top) * r.srcStride + (u0 + lo);
  for (std::int64_t j = top; j < bottom; ++j, out += r.dstStride, in += r.srcStride)
    span(out, in, count);
  return true;
}

// Per row, the pixels whose texel lies inside the cell form one interval (u and v are linear
// along the row), found exactly by stepping its bounds from row to row; the texels of a row are
// then fetched without any check and blended as one span. Upright unscaled cells read their
// texels straight from the atlas.
template <BlendMode Mode>
void blitOne(const Raster& r, const SpriteCell& c, const Tint& tint, SpanFn span) {
  CellMap m;
  if (!mapCell(r, c, m)) return;
  const int n = m.x1 - m.x0;
  const std::int64_t dux = m.dux, dvx = m.dvx;
  const int srcStride = r.srcStride;
  const std::uint32_t* cell = m.cell;
  if (blitUnscaled(r, m, [&](std::uint32_t* out, const std::uint32_t* in, int count) {
        span(out, in, count, tint);
      }))
    return;
  AxisBounds ub(m.uRow, dux, m.duy, std::int64_t(m.w) << 16);
  AxisBounds vb(m.vRow, dvx, m.dvy, std::int64_t(m.h) << 16);
  const bool contiguous = dvx == 0 && dux == 65536;  // upright, unscaled
  alignas(32) std::uint32_t buffer[64];
  std::int64_t uRow = m.uRow, vRow = m.vRow;
  std::uint32_t* rowOut = r.dst + std::ptrdiff_t(m.y0) * r.dstStride + m.x0;
  for (int y = m.y0; y < m.y1; ++y, uRow += m.duy, vRow += m.dvy, rowOut += r.dstStride) {
    std::int64_t first = 0, last = n;
    ub.clip(first, last);
    vb.clip(first, last);
    if (first >= last) continue;
    const int lo = int(first);
    std::int64_t u = uRow + dux * lo, v = vRow + dvx * lo;
    std::uint32_t* out = rowOut + lo;
    const int count = int(last - first);
    if (contiguous) {
      span(out, cell + std::ptrdiff_t(v >> 16) * srcStride + (u >> 16), count, tint);
      continue;
    }
    for (int k = 0; k < count; k += 64) {
      const int chunk = std::min(64, count - k);
      if (dvx == 0) {
        const std::uint32_t* line = cell + std::ptrdiff_t(v >> 16) * srcStride;
        for (int i = 0; i < chunk; ++i, u += dux) buffer[i] = line[u >> 16];
      } else {
        for (int i = 0; i < chunk; ++i, u += dux, v += dvx)
          buffer[i] = cell[std::ptrdiff_t(v >> 16) * srcStride + std::ptrdiff_t(u >> 16)];
      }
      span(out + k, buffer, chunk, tint);
    }
  }
}

#if defined(GRIVVET_BLIT_AVX2)
template <BlendMode Mode>
struct UnscaledAvx2 {
  const Tint& tint;
  void operator()(std::uint32_t* out, const std::uint32_t* in, int count) const {
    blendSpanAvx2<Mode>(out, in, count, tint);
  }
};

// blitOne with everything in one AVX2 routine: spans of eight pixels, texels of turned or scaled
// cells fetched with one masked gather per eight (lanes past a row's end are masked off).
template <BlendMode Mode>
__attribute__((target("avx2"))) void blitOneAvx2(const Raster& r, const SpriteCell& c,
                                                 const Tint& tint) {
  CellMap m;
  if (!mapCell(r, c, m)) return;
  const int n = m.x1 - m.x0;
  const std::int64_t dux = m.dux, dvx = m.dvx;
  const int srcStride = r.srcStride;
  const std::uint32_t* cell = m.cell;
  if (m.dux == 65536 && m.dvx == 0 && m.duy == 0 && m.dvy == 65536) {
    blitUnscaled(r, m, UnscaledAvx2<Mode>{tint});
    return;
  }
  AxisBounds ub(m.uRow, dux, m.duy, std::int64_t(m.w) << 16);
  AxisBounds vb(m.vRow, dvx, m.dvy, std::int64_t(m.h) << 16);
  const bool contiguous = dvx == 0 && dux == 65536;  // upright, unscaled
  const __m256i tintv = _mm256_set1_epi64x(packedTint(tint));
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // In-range texel coordinates fit 32-bit lanes (cells are far below 32768 texels); lanes past
  // a row's end may wrap but are masked off.
  const __m256i du8 = _mm256_set1_epi32(std::int32_t(dux * 8)),
                dv8 = _mm256_set1_epi32(std::int32_t(dvx * 8));
  const __m256i duLanes = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(std::int32_t(dux)));
  const __m256i dvLanes = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(std::int32_t(dvx)));
  const __m256i stride = _mm256_set1_epi32(srcStride);
  // Cells of at most 4 x 4 texels (sparks) live in two registers, row r at entries 4r .. 4r+3.
  const bool small = m.w <= 4 && m.h <= 4;
  __m256i lut0 = _mm256_setzero_si256(), lut1 = _mm256_setzero_si256();
  const __m256i seven = _mm256_set1_epi32(7);
  if (small) {
    const __m128i rowMask = _mm_cmpgt_epi32(_mm_set1_epi32(m.w), _mm_setr_epi32(0, 1, 2, 3));
    __m128i rows[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                       _mm_setzero_si128()};
    for (int r = 0; r < m.h; ++r)
      rows[r] = _mm_maskload_epi32(
          reinterpret_cast<const int*>(cell + std::ptrdiff_t(r) * srcStride), rowMask);
    lut0 = _mm256_set_m128i(rows[1], rows[0]);
    lut1 = _mm256_set_m128i(rows[3], rows[2]);
  }
  std::int64_t uRow = m.uRow, vRow = m.vRow;
  std::uint32_t* rowOut = r.dst + std::ptrdiff_t(m.y0) * r.dstStride + m.x0;
  for (int y = m.y0; y < m.y1; ++y, uRow += m.duy, vRow += m.dvy, rowOut += r.dstStride) {
    std::int64_t first = 0, last = n;
    ub.clip(first, last);
    vb.clip(first, last);
    if (first >= last) continue;
    const int lo = int(first);
    const std::int64_t u = uRow + dux * lo, v = vRow + dvx * lo;
    std::uint32_t* out = rowOut + lo;
    const int count = int(last - first);
    if (contiguous) {
      blendSpanAvx2<Mode>(out, cell + std::ptrdiff_t(v >> 16) * srcStride + (u >> 16), count, tint);
      continue;
    }
    __m256i uv = _mm256_add_epi32(_mm256_set1_epi32(std::int32_t(u)), duLanes);
    __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(std::int32_t(v)), dvLanes);
    if (small) {
      // Texels picked from the two registers holding the cell: no memory access at all.
      for (int i = 0; i < count; i += 8) {
        const __m256i index = _mm256_add_epi32(_mm256_slli_epi32(_mm256_srai_epi32(vv, 16), 2),
                                               _mm256_srai_epi32(uv, 16));
        uv = _mm256_add_epi32(uv, du8);
        vv = _mm256_add_epi32(vv, dv8);
        const __m256i t = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lut0, index),
                                             _mm256_permutevar8x32_epi32(lut1, index),
                                             _mm256_cmpgt_epi32(index, seven));
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes);
        if (_mm256_testz_si256(t, mask)) continue;
        auto* dp = reinterpret_cast<int*>(out + i);
        _mm256_maskstore_epi32(dp, mask,
                               tintAndBlend8<Mode>(t, _mm256_maskload_epi32(dp, mask), tintv));
      }
      continue;
    }
    for (int i = 0; i < count; i += 8) {
      const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vv, 16), stride),
                                             _mm256_srai_epi32(uv, 16));
      uv = _mm256_add_epi32(uv, du8);
      vv = _mm256_add_epi32(vv, dv8);
      auto* d = out + i;
      if (i + 8 <= count) {
        const __m256i t = _mm256_i32gather_epi32(reinterpret_cast<const int*>(cell), index, 4);
        if (_mm256_testz_si256(t, t)) continue;
        auto* dp = reinterpret_cast<__m256i*>(d);
        _mm256_storeu_si256(dp, tintAndBlend8<Mode>(t, _mm256_loadu_si256(dp), tintv));
      } else {
        const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes);
        const __m256i t = _mm256_mask_i32gather_epi32(
            _mm256_setzero_si256(), reinterpret_cast<const int*>(cell), index, mask, 4);
        if (_mm256_testz_si256(t, t)) continue;
        auto* dp = reinterpret_cast<int*>(d);
        _mm256_maskstore_epi32(dp, mask,
                               tintAndBlend8<Mode>(t, _mm256_maskload_epi32(dp, mask), tintv));
      }
    }
  }
}
#endif

enum class BlitPath { Fast, Reference };
BlitPath blitPath = BlitPath::Fast;

template <BlendMode Mode>
void blitAll(const Raster& r, std::span<const SpriteCell> cells, QRect atlasRect, double opacity) {
  const SpanFn span = &blendSpanSse2<Mode>;
#if defined(GRIVVET_BLIT_AVX2)
  const bool wide = avx2Allowed && cpuHasAvx2();
#endif
  // Sprites land at scattered places: ask for the rows of a sprite a few places ahead while
  // this one blends, so their cache misses overlap with work.
  constexpr std::size_t kAhead = 6;
  const auto prefetch = [&r](const SpriteCell& next) {
    // The cell's corners, relative to (tx, ty): (0, 0), (cw, sw), (-sh, ch), (cw - sh, sw + ch).
    const float w = float(next.source.width()), h = float(next.source.height());
    const float cw = next.scos * w, sw = next.ssin * w, sh = next.ssin * h, ch = next.scos * h;
    const float left = std::min(std::min(0.0f, cw), std::min(-sh, cw - sh));
    const float right = std::max(std::max(0.0f, cw), std::max(-sh, cw - sh));
    const float top = std::min(std::min(0.0f, sw), std::min(ch, sw + ch));
    const float bottom = std::max(std::max(0.0f, sw), std::max(ch, sw + ch));
    const float limitX = float(r.dstW - 1), limitY = float(r.dstH - 1);
    const int xa = int(std::clamp(next.tx + left, 0.0f, limitX));
    const int xb = int(std::clamp(next.tx + right, 0.0f, limitX));
    const int yStart = int(std::clamp(next.ty + top, 0.0f, limitY));
    const int yEnd = int(std::clamp(next.ty + bottom, 0.0f, limitY));
    for (int y = yStart; y <= yEnd; ++y) {
      __builtin_prefetch(r.dst + std::ptrdiff_t(y) * r.dstStride + xa, 1);
      __builtin_prefetch(r.dst + std::ptrdiff_t(y) * r.dstStride + xb, 1);
    }
  };
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const SpriteCell& c = cells[k];
    if (k + kAhead < cells.size()) prefetch(cells[k + kAhead]);
    SpriteCell cell = c;
    {
      const int l = std::max(c.source.left(), 0), t = std::max(c.source.top(), 0);
      const int rr = std::min(c.source.left() + c.source.width(), atlasRect.width());
      const int b = std::min(c.source.top() + c.source.height(), atlasRect.height());
      if (rr <= l || b <= t) continue;
      cell.source = QRect(l, t, rr - l, b - t);
    }
    const Tint tint = makeTint(c.color, opacity);
    if (tint.a == 0) continue;
    if (blitPath == BlitPath::Reference) blitOneReference<Mode>(r, cell, tint);
#if defined(GRIVVET_BLIT_AVX2)
    else if (wide)
      blitOneAvx2<Mode>(r, cell, tint);
#endif
    else
      blitOne<Mode>(r, cell, tint, span);
  }
}

}  // namespace

namespace detail {
void setBlitterWideVectors(bool allowed) {
#if defined(GRIVVET_BLIT_AVX2)
  avx2Allowed = allowed;
#else
  (void)allowed;
#endif
}
void setBlitterReferencePath(bool on) {
  blitPath = on ? BlitPath::Reference : BlitPath::Fast;
}
}  // namespace detail

void blitSprites(QImage& target, const QImage& atlas, std::span<const SpriteCell> cells,
                 BlendMode mode, double opacity) {
  if (target.isNull() || atlas.isNull() || cells.empty()) return;
  if (target.format() != QImage::Format_ARGB32_Premultiplied)
    target.convertTo(QImage::Format_ARGB32_Premultiplied);
  const QImage src = atlas.format() == QImage::Format_ARGB32_Premultiplied
                         ? atlas
                         : atlas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const Raster r{reinterpret_cast<std::uint32_t*>(target.bits()),
                 int(target.bytesPerLine() / 4),
                 target.width(),
                 target.height(),
                 reinterpret_cast<const std::uint32_t*>(src.constBits()),
                 int(src.bytesPerLine() / 4)};
  switch (mode) {
    case BlendMode::Plus:
      blitAll<BlendMode::Plus>(r, cells, src.rect(), opacity);
      break;
    case BlendMode::DstOut:
      blitAll<BlendMode::DstOut>(r, cells, src.rect(), opacity);
      break;
    default:
      blitAll<BlendMode::SrcOver>(r, cells, src.rect(), opacity);
      break;
  }
}

// Kept per (atlas, cell, colour); cleared when it grows large.
QImage tintedSpriteCell(const QImage& atlas, QRect source, QRgb color) {
  struct Key {
    qint64 atlas;
    int x, y, w, h;
    QRgb color;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<qint64>()(k.atlas) ^ (std::size_t(k.x) * 73856093u) ^
             (std::size_t(k.y) * 19349663u) ^ (std::size_t(k.w) << 20) ^ (std::size_t(k.h) << 8) ^
             (std::size_t(k.color) * 83492791u);
    }
  };
  static std::unordered_map<Key, QImage, KeyHash> cache;
  static std::size_t bytes = 0;
  // Cells of the atlases a battle's particles draw.
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "tinted sprite cells",
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return bytes; },
                          .release =
                              [] {
                                cache = {};
                                bytes = 0;
                              }});
  const Key key{atlas.cacheKey(), source.x(), source.y(), source.width(), source.height(), color};
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  if (cache.size() > 4096) {
    cache.clear();
    bytes = 0;
  }
  QImage cell(source.size(), QImage::Format_ARGB32_Premultiplied);
  cell.fill(Qt::transparent);
  SpriteCell c;
  c.source = source;
  c.tx = 0;
  c.ty = 0;
  c.color = qRgba(qRed(color), qGreen(color), qBlue(color), 255);
  blitSprites(cell, atlas, std::span<const SpriteCell>(&c, 1), BlendMode::Src);
  bytes += std::size_t(cell.sizeInBytes());
  cache.emplace(key, cell);
  return cell;
}

void drawSprites(QPainter& painter, const QImage& atlas, std::span<const SpriteCell> cells,
                 BlendMode mode, double opacity) {
  PainterSave save(painter);
  setPixelArtHints(painter);
  const QTransform base = painter.worldTransform();
  const double baseOpacity = painter.opacity() * opacity;
  for (const SpriteCell& c : cells) {
    const QRgb rgb = c.color | 0xFF000000u;
    const double alpha = qAlpha(c.color) / 255.0;
    painter.setWorldTransform(QTransform(c.scos, c.ssin, -c.ssin, c.scos, c.tx, c.ty) * base);
    painter.setOpacity(baseOpacity * alpha);
    const QRectF target(QPointF(0, 0), QSizeF(c.source.size()));
    if (rgb == 0xFFFFFFFFu)
      drawImageBlended(painter, target, atlas, QRectF(c.source), mode);
    else
      drawImageBlended(painter, target, tintedSpriteCell(atlas, c.source, rgb), mode);
  }
}

}  // namespace grivvet
