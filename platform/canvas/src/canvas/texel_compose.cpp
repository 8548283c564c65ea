#include "canvas/texel_compose.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "canvas/avx2_pixels.h"
#include "canvas/pixels.h"

namespace grivvet {

namespace {

bool texelWideAllowed = true;  // tests turn it off to cover the other path

// The texels under `n` pixels of a row, the walk starting at (fx, fy) in 16.16 texels and
// stepping (fdx, fdy) per pixel, clamped to the cell; bit k of lit[i / 8] is set when texel
// i = 8 (i / 8) + k is not clear.
void fetchRow(const TexelSource& tex, int fx, int fy, int fdx, int fdy, int n, std::uint32_t* out,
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

#if defined(__x86_64__)
// Runs of pixels sampled and composed eight at a time, each run's walk starting at (fx, fy) in
// 16.16 texels and all stepping (fdx, fdy) per pixel (wrapping as the engine's int stepping does).
// Samples are clamped to the cell, so every lane reads inside the atlas; the lanes past a run's
// end are masked off, loaded and stored through the mask. A turned cell's rows are short: the
// walk's constants are set up once for all of them.
__attribute__((target("avx2"))) void blendRunsAvx2(const TexelTarget& dest, const TexelSource& tex,
                                                   const TexelRun* runs, std::size_t count, int fdx,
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
    const TexelRun& run = runs[r];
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
[[gnu::noinline]] void blendRunPlain(std::uint32_t* out, const TexelSource& tex, int fx, int fy,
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
__attribute__((target("avx2"), flatten)) void levelRowsAvx2(
    const TexelTarget& dest, const TexelSource& tex, const int* columns, std::uint32_t* texels,
    double cx, int x, int n, int top, int bottom, int litTop, int litBottom) {
  int fetched = -1;
  bool lit = false;
  for (int y = top; y <= bottom; ++y) {
    const double cy = y + 0.5;
    const int fy = int((tex.m22 * cy + tex.m12 * cx + tex.dy) * kTexelFixedFactor);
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

}  // namespace

bool texelComposeWide() {
#if defined(__x86_64__)
  return texelWideAllowed && cpuHasAvx2();
#else
  return false;
#endif
}

void setTexelComposeWide(bool allowed) {
  texelWideAllowed = allowed;
}

void composeTexelRuns(const TexelTarget& dest, const TexelSource& tex,
                      std::span<const TexelRun> runs, int fdx, int fdy) {
#if defined(__x86_64__)
  if (tex.wide) {
    blendRunsAvx2(dest, tex, runs.data(), runs.size(), fdx, fdy);
    return;
  }
#endif
  for (const TexelRun& r : runs)
    blendRunPlain(dest.pixels + r.y * dest.stride + r.first, tex, r.fx, r.fy, fdx, fdy, r.n);
}

// The rows of `fill` as the engine's transformed-texture spans compose them for a level cell (the
// inverse mapping neither turns nor shears): every row then samples the same columns, and rows on
// one texel row take the same texels, so the columns are worked out once a draw and the texels once
// a texel row. `lit` bounds the cell's texels that are not clear: the pixels at the rows' ends
// whose columns fall outside it, and the rows on texel rows outside it, sample clear texels only
// and are left as they are.
void composeLevelTexelRows(const TexelTarget& dest, const TexelSource& tex, const QRect& fill,
                           const QRect& lit) {
  const int x = fill.left();
  int first = std::max(0, tex.reach.left() - x);
  int last = std::min(fill.width() - 1, tex.reach.right() - x);
  const int top = std::max(fill.top(), tex.reach.top());
  const int bottom = std::min(fill.bottom(), tex.reach.bottom());
  if (first > last || top > bottom) return;
  const double cx = x + 0.5;
  const int fdx = int(tex.m11 * kTexelFixedFactor);
  const int fx0 = int((tex.m21 * (top + 0.5) + tex.m11 * cx + tex.dx) * kTexelFixedFactor);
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
    const int fy = int((tex.m22 * cy + tex.m12 * cx + tex.dy) * kTexelFixedFactor);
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

// The cell drawn as the engine's scale blitter draws a nearest-sampled, source-over, level image:
// the mapped rectangle rounded to pixels, each row and column stepped in 16.16 texels from its
// first pixel's sample (mirrored from the far edge), the last row and column dropped where their
// samples would leave the atlas. Samples are not held to the cell.
void scaleBlitTexels(const TexelTarget& dest, const QImage& atlas, std::uint32_t alpha,
                     const QTransform& device, const QRect& source, const QRect& clip) {
  const QRectF cell(source);
  // Not normalised: a mirror gives a negative width.
  const QPointF topLeft = device.map(QPointF(0, 0));
  const QPointF bottomRight = device.map(QPointF(source.width(), source.height()));
  const QRectF to(topLeft, bottomRight);
  const double sx = cell.width() / to.width();
  const double sy = cell.height() / to.height();
  const int ix = int(kTexelFixedFactor * sx);
  const int iy = int(kTexelFixedFactor * sy);
  const QRect rows = to.normalized().toRect() & clip;
  if (rows.isEmpty()) return;
  const int x0 = rows.left(), y0 = rows.top();
  int width = rows.width(), height = rows.height();
  std::uint32_t baseX, srcY;
  if (sx < 0)
    baseX = std::uint32_t(cell.right() * kTexelFixedFactor) +
            std::uint32_t(int(std::floor((x0 + 0.5 - to.right()) * sx * kTexelFixedFactor)) + 1);
  else
    baseX = std::uint32_t(cell.left() * kTexelFixedFactor) +
            std::uint32_t(int(std::ceil((x0 + 0.5 - to.left()) * sx * kTexelFixedFactor)) - 1);
  if (sy < 0)
    srcY = std::uint32_t(cell.bottom() * kTexelFixedFactor) +
           std::uint32_t(int(std::floor((y0 + 0.5 - to.bottom()) * sy * kTexelFixedFactor)) + 1);
  else
    srcY = std::uint32_t(cell.top() * kTexelFixedFactor) +
           std::uint32_t(int(std::ceil((y0 + 0.5 - to.top()) * sy * kTexelFixedFactor)) - 1);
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
  if (texelComposeWide() && width > 0) {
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
      if (texelComposeWide()) {
        composeRowAvx2(out + start, samples, n, alpha, false);
        continue;
      }
#endif
      for (int i = 0; i < n; ++i)
        if (samples[i] != 0) compose(out[start + i], samples[i], alpha, false);
    }
  }
}

}  // namespace grivvet
