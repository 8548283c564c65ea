#include "canvas/scaled_blit.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/avx2_pixels.h"
#include "canvas/layer_buffers.h"
#include "canvas/painting.h"
#include "canvas/pixels.h"

namespace grivvet {

namespace {

bool wideAllowed = true;       // tests turn it off to cover the other path
bool clearEndsSkipped = true;  // tests turn it off to hold the skipping to the whole rows
bool samplesShared = true;     // tests turn it off to hold the shared rows to each draw's own

// The source index sampled by each device pixel [first, first + count) of one axis, stepped in
// 16.16 fixed point from a start rounded as the raster engine rounds it; -1 where rounding at the
// far edge lands past the source (the engine drops that pixel too).
void mapAxis(double targetStart, double scale, int first, int count, int sourceSize,
             std::vector<int>& out) {
  const int step = int(65536 * scale);
  const int d = int(std::ceil((first + 0.5 - targetStart) * scale * 65536)) - 1;
  std::uint32_t pos = std::uint32_t(d);
  out.resize(std::size_t(count));
  for (int i = 0; i < count; ++i, pos += std::uint32_t(step)) {
    const int c = int(pos >> 16);
    out[std::size_t(i)] = c < sourceSize ? c : -1;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define GRIVVET_SCALED_AVX2 1

// BYTE_MUL(d, 255 - alpha(t)) on 16-bit lanes of two pixels per half.
__attribute__((target("avx2"))) inline __m256i keptAvx2(__m256i d16, __m256i t16) {
  const __m256i a = _mm256_sub_epi16(
      _mm256_set1_epi16(255), _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(t16, 0xFF), 0xFF));
  __m256i m = _mm256_mullo_epi16(d16, a);
  m = _mm256_add_epi16(_mm256_add_epi16(m, _mm256_srli_epi16(m, 8)), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(m, 8);
}

// Source-over of eight texels on eight pixels.
__attribute__((target("avx2"))) inline __m256i blendOverAvx2(__m256i d, __m256i t) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_add_epi32(
      t,
      _mm256_packus_epi16(keptAvx2(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(t, zero)),
                          keptAvx2(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(t, zero))));
}

// The same, where eight texels each opaque or clear (flat art such as the flame ring's) give
// their own pixel or leave it, without the multiplies.
__attribute__((target("avx2"))) inline __m256i overAvx2(__m256i d, __m256i t) {
  const __m256i alphaBytes = _mm256_set1_epi32(int(0xff000000u));
  const __m256i opaque = _mm256_cmpeq_epi32(_mm256_and_si256(t, alphaBytes), alphaBytes);
  const __m256i clear = _mm256_cmpeq_epi32(t, _mm256_setzero_si256());
  if ((_mm256_movemask_epi8(_mm256_or_si256(opaque, clear))) == -1)
    return _mm256_blendv_epi8(d, t, opaque);
  return blendOverAvx2(d, t);
}

// One device row: texel blocks of eight checked at once, and the device pixels under a block
// with any visible texel fetched by one gather per eight and blended without branches (a zero
// texel leaves its pixel exactly as it is).
__attribute__((target("avx2"))) void blitRowAvx2(std::uint32_t* out, const std::uint32_t* src,
                                                 int c0, int c1, const int* col, const int* first,
                                                 std::uint32_t fade) {
  const __m256i fade16 = _mm256_set1_epi16(short(fade));
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaBytes = _mm256_set1_epi32(int(0xff000000u));
  for (int c = c0; c < c1; c += 8) {
    const int n = std::min(8, c1 - c);
    const __m256i texels =
        n == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + c))
               : _mm256_maskload_epi32(reinterpret_cast<const int*>(src + c),
                                       _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lanes));
    if (_mm256_testz_si256(texels, texels)) continue;
    const int end = first[c + n];
    for (int i = first[c]; i < end; i += 8) {
      const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(end - i), lanes);
      const __m256i index = _mm256_maskload_epi32(col + i, mask);
      __m256i t =
          _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(src), index, mask, 4);
      if (fade < 255) t = fadedAvx2(t, fade16);
      int* dp = reinterpret_cast<int*>(out + i);
      // Eight opaque texels are their own result; clear ones leave the pixels as they are.
      if (end - i >= 8 && _mm256_testc_si256(t, alphaBytes)) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dp), t);
        continue;
      }
      if (_mm256_testz_si256(t, t)) continue;
      const __m256i d = _mm256_maskload_epi32(dp, mask);
      // A faded texel is never opaque.
      _mm256_maskstore_epi32(dp, mask, fade < 255 ? blendOverAvx2(d, t) : overAvx2(d, t));
    }
  }
}

// The texels one source row gives its device pixels, gathered (and faded) once for every device
// row that samples it: the device pixels under a block of eight texels with any visible texel,
// as spans [first, end), their values in `expanded` at the same columns.
struct ExpandedRow {
  std::vector<std::uint32_t> expanded;
  std::vector<std::pair<int, int>> spans;
};

__attribute__((target("avx2"))) void expandRowAvx2(ExpandedRow& row, const std::uint32_t* src,
                                                   int c0, int c1, const int* col, const int* first,
                                                   int width, std::uint32_t fade) {
  const __m256i fade16 = _mm256_set1_epi16(short(fade));
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i zero = _mm256_setzero_si256();
  row.expanded.resize(std::size_t(width) + 8);
  row.spans.clear();
  for (int c = c0; c < c1; c += 8) {
    const int n = std::min(8, c1 - c);
    const __m256i texels =
        n == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + c))
               : _mm256_maskload_epi32(reinterpret_cast<const int*>(src + c),
                                       _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lanes));
    if (_mm256_testz_si256(texels, texels)) continue;
    const int begin = first[c], end = first[c + n];
    if (begin >= end) continue;
    for (int i = begin; i < end; i += 8) {
      const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(end - i), lanes);
      const __m256i index = _mm256_maskload_epi32(col + i, mask);
      __m256i t =
          _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(src), index, mask, 4);
      if (fade < 255) t = fadedAvx2(t, fade16);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.expanded.data() + i), t);
    }
    if (!row.spans.empty() && row.spans.back().second == begin)
      row.spans.back().second = end;
    else
      row.spans.emplace_back(begin, end);
  }
}

// One device row from an expanded source row: the blend of blitRowAvx2 without its gathers.
// Eight opaque texels are their own result and eight clear ones leave the pixels as they are;
// whole groups of eight go without masks.
__attribute__((target("avx2"))) void blendExpandedAvx2(std::uint32_t* out, const ExpandedRow& row) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i alphaBytes = _mm256_set1_epi32(int(0xff000000u));
  const std::uint32_t* in = row.expanded.data();
  for (const auto& span : row.spans) {
    // Copies: a store below could otherwise be the span's end as far as the compiler knows.
    const int begin = span.first, end = span.second;
    int i = begin;
    for (; i + 8 <= end; i += 8) {
      const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
      auto* dp = reinterpret_cast<__m256i*>(out + i);
      if (_mm256_testc_si256(t, alphaBytes))
        _mm256_storeu_si256(dp, t);
      else if (!_mm256_testz_si256(t, t))
        _mm256_storeu_si256(dp, overAvx2(_mm256_loadu_si256(dp), t));
    }
    if (i < end) {
      const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(end - i), lanes);
      const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
      int* dp = reinterpret_cast<int*>(out + i);
      _mm256_maskstore_epi32(dp, mask, overAvx2(_mm256_maskload_epi32(dp, mask), t));
    }
  }
}
#endif

// --- Screen, Multiply and Plus, as the engine's transformed-texture route paints them ----------

enum class Composed { Screen, Multiply, Plus };

inline int qtDiv255(int x) {
  return (x + (x >> 8) + 0x80) >> 8;
}

// qRound for doubles, as the engine rounds a mapped target's corners.
inline int qtRound(double d) {
  return d >= 0.0 ? int(d + 0.5) : int(d - double(int(d - 1)) + 0.5) + int(d - 1);
}

// The device pixels whose centres lie in (left, right] x (top, bottom] of a device rectangle.
QRect centresWithin(const QRectF& r) {
  return QRect(QPoint(int(std::floor(r.left() - 0.5)) + 1, int(std::floor(r.top() - 0.5)) + 1),
               QPoint(int(std::floor(r.right() - 0.5)), int(std::floor(r.bottom() - 0.5))));
}

template <Composed mode>
inline std::uint32_t composeOne(std::uint32_t d, std::uint32_t s, std::uint32_t coverage) {
  const int da = int(d >> 24), sa = int(s >> 24);
  std::uint32_t out = std::uint32_t(255 - qtDiv255((255 - sa) * (255 - da))) << 24;
  if constexpr (mode == Composed::Plus) {
    out = addSaturated(d, s);
    return coverage == 255 ? out : interpolate255(out, coverage, d, 255 - coverage);
  }
  for (int shift = 0; shift < 24; shift += 8) {
    const int dc = int(d >> shift) & 0xff, sc = int(s >> shift) & 0xff;
    const int c = mode == Composed::Screen ? dc + sc - qtDiv255(dc * sc)
                                           : qtDiv255(sc * dc + sc * (255 - da) + dc * (255 - sa));
    out |= std::uint32_t(c) << shift;
  }
  return coverage == 255 ? out : interpolate255(out, coverage, d, 255 - coverage);
}

template <Composed mode>
void composeRowScalar(std::uint32_t* out, const std::uint32_t* src, const int* col, int count,
                      std::uint32_t coverage) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t t = src[col[i]];
    if (t != 0) out[i] = composeOne<mode>(out[i], t, coverage);  // a clear texel changes nothing
  }
}

#if defined(GRIVVET_SCALED_AVX2)

// Four pixels on 16-bit lanes.
template <Composed mode>
__attribute__((target("avx2"))) inline __m256i composeHalfAvx2(__m256i d, __m256i s,
                                                               __m256i coverage,
                                                               __m256i alphaLanes) {
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i kept = _mm256_mullo_epi16(d, _mm256_sub_epi16(full, coverage));
  if constexpr (mode == Composed::Plus) {
    // Every channel added and saturated, alpha too.
    const __m256i c = _mm256_min_epi16(_mm256_add_epi16(d, s), full);
    return div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(c, coverage), kept));
  }
  const __m256i da = alphasAvx2(d), sa = alphasAvx2(s);
  __m256i c;
  if constexpr (mode == Composed::Screen) {
    c = _mm256_sub_epi16(_mm256_add_epi16(d, s), div255Avx2(_mm256_mullo_epi16(d, s)));
  } else {
    c = div255Avx2(
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(s, d),
                                          _mm256_mullo_epi16(s, _mm256_sub_epi16(full, da))),
                         _mm256_mullo_epi16(d, _mm256_sub_epi16(full, sa))));
  }
  const __m256i a = _mm256_sub_epi16(
      full, div255Avx2(_mm256_mullo_epi16(_mm256_sub_epi16(full, sa), _mm256_sub_epi16(full, da))));
  c = _mm256_blendv_epi8(c, a, alphaLanes);
  return div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(c, coverage), kept));
}

// The same over opaque pixels (as a frame is once its backdrop is down): the alpha channel's own
// formula then gives 255, and so does the colour formula applied to it (255 + s - s under
// Screen, (s * 255 + 255 * (255 - s)) / 255 under Multiply), so every lane takes the colour
// formula. A clear texel gives the pixel back exactly, so it needs no keeping either.
template <Composed mode>
__attribute__((target("avx2"))) inline __m256i composeHalfOverOpaqueAvx2(__m256i d, __m256i s,
                                                                         __m256i coverage,
                                                                         bool covered) {
  const __m256i full = _mm256_set1_epi16(255);
  if constexpr (mode == Composed::Screen) {
    // Partly covered, c * cov + d * (255 - cov) with c = d + s - ds / 255 is the very sum
    // 255 d + (s - ds / 255) cov, one operation fewer (a beam is hundreds of thousands of these).
    if (!covered) {
      const __m256i gain = _mm256_sub_epi16(s, div255Avx2(_mm256_mullo_epi16(d, s)));
      return div255Avx2(
          _mm256_add_epi16(_mm256_mullo_epi16(d, full), _mm256_mullo_epi16(gain, coverage)));
    }
  }
  __m256i c;
  if constexpr (mode == Composed::Plus) {
    c = _mm256_min_epi16(_mm256_add_epi16(d, s), full);
  } else if constexpr (mode == Composed::Screen) {
    c = _mm256_sub_epi16(_mm256_add_epi16(d, s), div255Avx2(_mm256_mullo_epi16(d, s)));
  } else {
    const __m256i sa = alphasAvx2(s);
    c = div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(s, d),
                                    _mm256_mullo_epi16(d, _mm256_sub_epi16(full, sa))));
  }
  // Wholly covered, (c * 255 + d * 0) / 255 is c.
  if (covered) return c;
  return div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(c, coverage),
                                     _mm256_mullo_epi16(d, _mm256_sub_epi16(full, coverage))));
}

// Eight pixels composed with eight texels; `live` marks the lanes that are stored.
template <Composed mode>
__attribute__((target("avx2"))) inline __m256i composeEightAvx2(__m256i d, __m256i t, __m256i live,
                                                                __m256i cov, bool covered) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaBytes = _mm256_set1_epi32(int(0xff000000u));
  // Lanes that are not stored count as opaque.
  if (_mm256_testc_si256(_mm256_or_si256(d, _mm256_andnot_si256(live, alphaBytes)), alphaBytes)) {
    if constexpr (mode == Composed::Plus) {
      // The sum saturated byte by byte (the same bytes as on 16-bit lanes), before the lanes are
      // widened: the halo copies of a bloom are faded Plus draws over the opaque frame.
      return plusCoveredAvx2(t, d, cov, covered);
    }
    return _mm256_packus_epi16(
        composeHalfOverOpaqueAvx2<mode>(_mm256_unpacklo_epi8(d, zero),
                                        _mm256_unpacklo_epi8(t, zero), cov, covered),
        composeHalfOverOpaqueAvx2<mode>(_mm256_unpackhi_epi8(d, zero),
                                        _mm256_unpackhi_epi8(t, zero), cov, covered));
  }
  const __m256i alphaLanes = _mm256_set1_epi64x(std::int64_t(0xFFFF000000000000ull));
  const __m256i r =
      _mm256_packus_epi16(composeHalfAvx2<mode>(_mm256_unpacklo_epi8(d, zero),
                                                _mm256_unpacklo_epi8(t, zero), cov, alphaLanes),
                          composeHalfAvx2<mode>(_mm256_unpackhi_epi8(d, zero),
                                                _mm256_unpackhi_epi8(t, zero), cov, alphaLanes));
  // A clear texel leaves its pixel exactly as it was.
  return _mm256_blendv_epi8(r, d, _mm256_cmpeq_epi32(t, zero));
}

template <Composed mode>
__attribute__((target("avx2"))) void composeRowAvx2(std::uint32_t* out, const std::uint32_t* src,
                                                    const int* col, int count,
                                                    std::uint32_t coverage) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i cov = _mm256_set1_epi16(short(coverage));
  const bool covered = coverage == 255;
  for (int i = 0; i < count; i += 8) {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes);
    const __m256i index = _mm256_maskload_epi32(col + i, mask);
    const __m256i t =
        _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(src), index, mask, 4);
    if (_mm256_testz_si256(t, t)) continue;
    int* dp = reinterpret_cast<int*>(out + i);
    const __m256i d = _mm256_maskload_epi32(dp, mask);
    _mm256_maskstore_epi32(dp, mask, composeEightAvx2<mode>(d, t, mask, cov, covered));
  }
}

// The texels one source row gives a device row, gathered once for every device row that samples
// that source row (a magnified image), in a slot of `width` device columns: the texels at the
// device columns (eight spare past the last), the number of spans, then the spans [begin, end)
// of blocks of eight with any visible texel, the only pixels composed.
struct SampledRow {
  std::uint32_t* slot;
  int width;
  std::uint32_t* texels() const { return slot; }
  std::uint32_t& spanCount() const { return slot[width + 8]; }
  std::uint32_t* spans() const { return slot + width + 9; }
};
// A row of `width` columns holds at most one span per block of eight.
int slotWords(int width) {
  return width + 9 + 2 * ((width + 7) / 8);
}

// The sampled rows of draws that step the same columns over the same image: a bloom's copies
// shifted up or down (and the sprite itself) sample the very texels of each source row, so the
// rows sampled for one are kept for the next, and for the next frames while nothing moves.
struct SampleKey {
  qint64 image;
  int texX, texRight, fx0, fdx, width;
  bool clearEndsSkipped;
  bool operator==(const SampleKey&) const = default;
};
// The rows' slots are one block kept across draws and keys, taken from the layer buffers: a
// first large draw then finds its pages resident where hundreds of rows of their own would grow
// the heap mid-frame.
struct SampledRows {
  SampleKey key{};
  QImage block;
  std::uint32_t* words = nullptr;
  int capacity = 0, used = 0;  // slots of slotWords(key.width) words
  std::vector<int> slotOf;     // by source row, -1 until sampled
};
SampledRows& sampledRowsFor(const SampleKey& key, int height) {
  // The copies of a bloom fall on three column walks (left, level, right).
  thread_local SampledRows kept[4];
  thread_local int next = 0;
  for (SampledRows& rows : kept)
    if (rows.key == key && int(rows.slotOf.size()) == height) return rows;
  SampledRows& rows = kept[next];
  next = (next + 1) % 4;
  rows.key = key;
  rows.capacity =
      int(std::size_t(rows.block.sizeInBytes()) / (4 * std::size_t(slotWords(key.width))));
  rows.used = 0;
  rows.slotOf.assign(std::size_t(height), -1);
  return rows;
}

// A slot for source row `sr`, not sampled yet; the block doubles (up to a slot for every source
// row) when it is full, the rows sampled so far moved along.
SampledRow newSampledRow(SampledRows& rows, int sr) {
  const int words = slotWords(rows.key.width);
  if (rows.used == rows.capacity) {
    const int capacity = std::min(int(rows.slotOf.size()), std::max(16, 2 * rows.capacity));
    QImage block = LayerBuffers::image(QSize(words, capacity));
    if (block.isNull()) block = QImage(words, capacity, QImage::Format_ARGB32_Premultiplied);
    auto* moved = reinterpret_cast<std::uint32_t*>(block.bits());
    if (rows.used > 0)
      std::memcpy(moved, rows.words, std::size_t(rows.used) * std::size_t(words) * 4);
    rows.block = std::move(block);
    rows.words = moved;
    rows.capacity = capacity;
  }
  rows.slotOf[std::size_t(sr)] = rows.used;
  return {rows.words + std::size_t(rows.used++) * std::size_t(words), rows.key.width};
}

// Device columns [begin, end) of the row; the others are left out of the spans.
__attribute__((target("avx2"))) void sampleRowAvx2(const SampledRow& row, const std::uint32_t* src,
                                                   const int* col, int begin, int end) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i zero = _mm256_setzero_si256();
  std::uint32_t* texels = row.texels();
  std::uint32_t* spans = row.spans();
  std::uint32_t count = 0;
  for (int i = begin; i < end; i += 8) {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(end - i), lanes);
    const __m256i index = _mm256_maskload_epi32(col + i, mask);
    const __m256i t =
        _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(src), index, mask, 4);
    if (_mm256_testz_si256(t, t)) continue;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(texels + i), t);
    const auto last = std::uint32_t(std::min(i + 8, end));
    if (count > 0 && spans[2 * count - 1] == std::uint32_t(i)) {
      spans[2 * count - 1] = last;
    } else {
      spans[2 * count] = std::uint32_t(i);
      spans[2 * count + 1] = last;
      ++count;
    }
  }
  row.spanCount() = count;
}

// One device row composed from a sampled row: composeRowAvx2 without its gathers, over the
// visible spans only. With `paired`, the row below (`below`) takes the same samples and is
// composed in the same pass, each block of texels read and widened once for both.
template <Composed mode, bool covered, bool paired>
__attribute__((target("avx2"))) void composeSampledSpansAvx2(std::uint32_t* out,
                                                             std::uint32_t* below,
                                                             const SampledRow& row,
                                                             std::uint32_t coverage) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i all = _mm256_set1_epi32(-1);
  const __m256i cov = _mm256_set1_epi16(short(coverage));
  const std::uint32_t* in = row.texels();
  const std::uint32_t* const spans = row.spans();
  const std::uint32_t* const spansEnd = spans + 2 * row.spanCount();
  for (const std::uint32_t* span = spans; span != spansEnd; span += 2) {
    // Copies: a store below could otherwise be the span's end as far as the compiler knows.
    const int begin = int(span[0]), end = int(span[1]);
    int i = begin;
    for (; i + 8 <= end; i += 8) {
      const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
      auto* dp = reinterpret_cast<__m256i*>(out + i);
      _mm256_storeu_si256(dp, composeEightAvx2<mode>(_mm256_loadu_si256(dp), t, all, cov, covered));
      if constexpr (paired) {
        auto* bp = reinterpret_cast<__m256i*>(below + i);
        _mm256_storeu_si256(bp,
                            composeEightAvx2<mode>(_mm256_loadu_si256(bp), t, all, cov, covered));
      }
    }
    if (i < end) {
      const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(end - i), lanes);
      const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
      int* dp = reinterpret_cast<int*>(out + i);
      const __m256i d = _mm256_maskload_epi32(dp, mask);
      _mm256_maskstore_epi32(dp, mask, composeEightAvx2<mode>(d, t, mask, cov, covered));
      if constexpr (paired) {
        int* bp = reinterpret_cast<int*>(below + i);
        const __m256i b = _mm256_maskload_epi32(bp, mask);
        _mm256_maskstore_epi32(bp, mask, composeEightAvx2<mode>(b, t, mask, cov, covered));
      }
    }
  }
}

// Whole coverage or not chosen once a row: tested in the loop, it was a tenth of a beam's
// composition. `below`, when not null, is the next device row, composed with the same samples.
template <Composed mode>
__attribute__((target("avx2"))) void composeSampledAvx2(std::uint32_t* out, std::uint32_t* below,
                                                        const SampledRow& row,
                                                        std::uint32_t coverage) {
  if (below) {
    if (coverage == 255)
      composeSampledSpansAvx2<mode, true, true>(out, below, row, coverage);
    else
      composeSampledSpansAvx2<mode, false, true>(out, below, row, coverage);
  } else if (coverage == 255) {
    composeSampledSpansAvx2<mode, true, false>(out, nullptr, row, coverage);
  } else {
    composeSampledSpansAvx2<mode, false, false>(out, nullptr, row, coverage);
  }
}
#endif

template <Composed mode>
void composeRow(std::uint32_t* out, const std::uint32_t* src, const int* col, int count,
                std::uint32_t coverage) {
#if defined(GRIVVET_SCALED_AVX2)
  if (cpuHasAvx2() && wideAllowed) {
    composeRowAvx2<mode>(out, src, col, count, coverage);
    return;
  }
#endif
  composeRowScalar<mode>(out, src, col, count, coverage);
}

// The image a raster painter draws into, when both it and the drawn image are premultiplied ARGB32
// at one device pixel per pixel: the only case the direct loops write.
QImage* premultipliedRasterTarget(QPainter& painter, const QImage& image) {
  QImage* device = premultipliedRasterImage(painter);
  if (!device || image.format() != QImage::Format_ARGB32_Premultiplied ||
      image.devicePixelRatio() != 1.0)
    return nullptr;
  return device;
}

}  // namespace

namespace detail {
void setScaledBlitWideVectors(bool allowed) {
  wideAllowed = allowed;
}
void setScaledBlitSkipsClearEnds(bool skipped) {
  clearEndsSkipped = skipped;
}
void setScaledBlitSharesSamples(bool shared) {
  samplesShared = shared;
}
}  // namespace detail

bool stepScaledNearest(QPainter& painter, const QRectF& target, const QImage& image,
                       ScaledNearestSteps& steps) {
  QImage* device = premultipliedRasterTarget(painter, image);
  if (!device) return false;
  if (painter.hasClipping() || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  const QTransform m = painter.deviceTransform();
  if (m.type() > QTransform::TxScale || m.m11() <= 0 || m.m22() <= 0) return false;
  // Unstretched images are copied unscaled by the engine.
  if (m.type() <= QTransform::TxTranslate && target.size() == QSizeF(image.size())) return false;
  const QRectF tr(m.m11() * target.x() + m.dx(), m.m22() * target.y() + m.dy(),
                  m.m11() * target.width(), m.m22() * target.height());
  // Far outside 16.16 fixed point, where the engine takes other routes.
  if (!(tr.width() > 0 && tr.height() > 0) || tr.width() > 16384 || tr.height() > 16384 ||
      std::abs(tr.x()) > 16384 || std::abs(tr.y()) > 16384)
    return false;

  steps.device = device;
  steps.bounds = tr.toRect().intersected(device->rect());
  const QRect& bounds = steps.bounds;
  const int w = bounds.width(), sw = image.width();
  mapAxis(tr.x(), sw / tr.width(), bounds.left(), w, sw, steps.columns);
  mapAxis(tr.y(), image.height() / tr.height(), bounds.top(), bounds.height(), image.height(),
          steps.rows);
  steps.start.assign(std::size_t(sw) + 1, w);
  for (int i = w - 1; i >= 0; --i) {
    const int c = steps.columns[std::size_t(i)];
    steps.start[c >= 0 ? std::size_t(c) : std::size_t(sw)] = i;  // past the source: after its end
  }
  for (int c = sw - 1; c >= 0; --c)
    steps.start[std::size_t(c)] =
        std::min(steps.start[std::size_t(c)], steps.start[std::size_t(c) + 1]);
  return true;
}

bool blitImageScaledNearest(QPainter& painter, const QRectF& target, const QImage& image,
                            const std::pair<int, int>* rowSpans) {
  // One-pixel images are filled as rectangles by the engine.
  if (image.width() * image.height() <= 1) return false;
  // The engine keeps the opacity in 1/256 steps, truncated; below one step it draws its own way.
  const int intOpacity = int(painter.opacity() * 256);
  if (intOpacity < 1) return false;
  thread_local ScaledNearestSteps steps;
  if (!stepScaledNearest(painter, target, image, steps)) return false;
  const QRect& bounds = steps.bounds;
  if (bounds.isEmpty()) return true;
  QImage* device = steps.device;
  const std::vector<int>& columns = steps.columns;
  const std::vector<int>& rows = steps.rows;
  const int w = bounds.width(), sw = image.width();

  // Under an opacity the engine scales each sampled texel by a constant alpha (the opacity in
  // truncated 1/256 steps) before it blends it.
  const std::uint32_t fade = std::uint32_t(intOpacity * 255) >> 8;

  // The painter's own buffer (begin() made the image's data its own).
  auto* bits = const_cast<uchar*>(device->constBits());
  const qsizetype dstStride = device->bytesPerLine();
  const int* col = columns.data();
  const int* first = steps.start.data();
#if defined(GRIVVET_SCALED_AVX2)
  const bool wide = cpuHasAvx2() && wideAllowed;
  // A magnified image samples each of its rows for several device rows in a row.
  thread_local ExpandedRow expanded;
  int expandedRow = -1;
#endif
  for (int j = 0; j < bounds.height(); ++j) {
    const int sr = rows[std::size_t(j)];
    if (sr < 0) continue;
    int c0 = 0, c1 = sw;
    if (rowSpans) {
      c0 = std::clamp(rowSpans[sr].first, 0, sw);
      c1 = std::clamp(rowSpans[sr].second, c0, sw);
      if (c0 == c1) continue;
    }
    const auto* src = reinterpret_cast<const std::uint32_t*>(image.constScanLine(sr));
    auto* out =
        reinterpret_cast<std::uint32_t*>(bits + (bounds.top() + j) * dstStride) + bounds.left();
#if defined(GRIVVET_SCALED_AVX2)
    if (wide) {
      const bool repeated = j + 1 < bounds.height() && rows[std::size_t(j) + 1] == sr;
      if (sr != expandedRow && !repeated) {
        blitRowAvx2(out, src, c0, c1, col, first, fade);
        continue;
      }
      if (sr != expandedRow) {
        expandRowAvx2(expanded, src, c0, c1, col, first, w, fade);
        expandedRow = sr;
      }
      blendExpandedAvx2(out, expanded);
      continue;
    }
#endif
    // Texel rasters are mostly transparent: runs of visible texels found by skipping
    // transparent ones eight at a time, and only their device pixels touched.
    int c = c0;
    while (c < c1) {
#if defined(__SSE2__)
      if (c + 8 <= c1) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + c));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + c + 4));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(a, b), _mm_setzero_si128())) == 0xFFFF) {
          c += 8;
          continue;
        }
      }
#endif
      if (src[c] == 0) {
        ++c;
        continue;
      }
      const int c0 = c;
      while (c < c1 && src[c] != 0) ++c;
      for (int i = first[c0], end = first[c]; i < end; ++i) {
        const std::uint32_t t = fade < 255 ? byteMul(src[col[i]], fade) : src[col[i]];
        out[i] = t >= 0xff000000u ? t : t + byteMul(out[i], 255u - (t >> 24));
      }
    }
  }
  return true;
}

namespace {

// The texels [first, last) of `row` between `from` and `to` outside which all are clear (first ==
// last when all are).
std::pair<int, int> litTexels(const std::uint32_t* row, int from, int to) {
  int first = from;
#if defined(__SSE2__)
  for (; first + 4 <= to; first += 4) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(t, _mm_setzero_si128())) != 0xFFFF) break;
  }
#endif
  while (first < to && row[first] == 0) ++first;
  if (first == to) return {to, to};
  int last = to;
#if defined(__SSE2__)
  for (; last - 4 >= first; last -= 4) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + last - 4));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(t, _mm_setzero_si128())) != 0xFFFF) break;
  }
#endif
  while (row[last - 1] == 0) --last;
  return {first, last};
}

// The lit texels of each row of `image` between columns `from` and `to`, found on first use and
// kept per image (its cache key changes with its pixels) and columns: the beams and sheets drawn
// composed are the same few images frame after frame. A row not yet looked at holds {-1, -1}.
std::vector<std::pair<int, int>>& keptLitRows(const QImage& image, int from, int to) {
  struct Key {
    qint64 image;
    int from, to;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<qint64>()(k.image) * 1000003u ^ std::size_t(k.from) * 8191u ^
             std::size_t(k.to);
    }
  };
  thread_local std::unordered_map<Key, std::vector<std::pair<int, int>>, KeyHash> kept;
  const Key key{image.cacheKey(), from, to};
  auto it = kept.find(key);
  if (it == kept.end()) {
    if (kept.size() >= 256) kept.clear();
    it = kept.emplace(key, std::vector<std::pair<int, int>>(std::size_t(image.height()), {-1, -1}))
             .first;
  }
  return it->second;
}

// `clip`: painter coordinates, as QPainter::setClipRect would take it. `deviceClip`: the
// painter's own clip, one plain device rectangle; without it the painter must have no clip.
bool blitBlended(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source,
                 const QRectF* clip, const QRect* deviceClip) {
  QImage* device = premultipliedRasterTarget(painter, image);
  if (!device) return false;
  const QPainter::CompositionMode op = painter.compositionMode();
  if (op != QPainter::CompositionMode_Screen && op != QPainter::CompositionMode_Multiply &&
      op != QPainter::CompositionMode_Plus)
    return false;
  if ((painter.hasClipping() && !deviceClip) || painter.testRenderHint(QPainter::Antialiasing) ||
      painter.testRenderHint(QPainter::SmoothPixmapTransform))
    return false;
  // The engine's own bounds of the texture; a single texel it fills as a colour.
  if (!QRectF(image.rect()).contains(source) || !(source.width() > 0 && source.height() > 0))
    return false;
  const int texX = int(std::floor(source.left())), texY = int(std::floor(source.top()));
  const int texRight = int(std::ceil(source.right())), texBottom = int(std::ceil(source.bottom()));
  if (texRight - texX <= 1 && texBottom - texY <= 1) return false;
  const int intOpacity = int(painter.opacity() * 256);
  if (intOpacity < 1) return false;
  const QTransform m = painter.deviceTransform();
  if (m.type() > QTransform::TxScale || m.m11() == 0 || m.m22() == 0) return false;
  if (m.type() <= QTransform::TxTranslate && target.size() == source.size()) return false;
  const QRectF mapped = m.mapRect(target);
  if (!(mapped.width() > 0 && mapped.height() > 0) || mapped.width() > 16384 ||
      mapped.height() > 16384 || std::abs(mapped.x()) > 16384 || std::abs(mapped.y()) > 16384)
    return false;

  // The device pixels the engine fills: a scaled target's corners rounded, a translated one's
  // pixel centres inside it.
  QRect fill;
  if (m.type() == QTransform::TxScale) {
    const QPointF tl = m.map(target.topLeft()), br = m.map(target.bottomRight());
    int x1 = qtRound(tl.x()), y1 = qtRound(tl.y()), x2 = qtRound(br.x()), y2 = qtRound(br.y());
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    fill = QRect(x1, y1, x2 - x1, y2 - y1);
  } else {
    fill = centresWithin(mapped);
  }
  fill = fill.intersected(device->rect());
  if (clip) fill = fill.intersected(centresWithin(m.mapRect(clip->normalized())));
  if (deviceClip) fill = fill.intersected(*deviceClip);
  if (fill.isEmpty()) return true;

  // Texels sampled as the engine steps them: from each span's first pixel centre through the
  // inverse of the texture's matrix (nudged by 1/65536 as the engine nudges it), in 16.16,
  // held inside the texels the source touches.
  QTransform texture = m;
  texture.translate(target.x(), target.y());
  texture.scale(target.width() / source.width(), target.height() / source.height());
  texture.translate(-source.x(), -source.y());
  const QTransform inv = (QTransform::fromTranslate(1.0 / 65536, 1.0 / 65536) * texture).inverted();
  if (std::abs(inv.dx()) > 1e4 || std::abs(inv.dy()) > 1e4) return false;
  constexpr double fixed = 65536.0;
  const int fdx = int(inv.m11() * fixed);
  thread_local std::vector<int> columns;
  columns.resize(std::size_t(fill.width()));
  const int fx0 =
      int((inv.m21() * (fill.top() + 0.5) + inv.m11() * (fill.left() + 0.5) + inv.dx()) * fixed);
  {
    int fx = fx0;
    for (int i = 0; i < fill.width(); ++i, fx += fdx)
      columns[std::size_t(i)] = std::clamp(fx >> 16, texX, texRight - 1);
  }
  const std::uint32_t coverage = std::uint32_t(255 * intOpacity) >> 8;
  auto* bits = const_cast<uchar*>(device->constBits());
  const qsizetype stride = device->bytesPerLine();
  auto sourceRow = [&](int y) {
    const int fy =
        int((inv.m22() * (y + 0.5) + inv.m12() * (fill.left() + 0.5) + inv.dy()) * fixed);
    return std::clamp(fy >> 16, texY, texBottom - 1);
  };
  // The columns step one way across the row (unless the walk wraps, then all are visited): the
  // pixels that sample a source row's lit texels are one run of them, the others keep their
  // colour.
  const int width = fill.width();
  const int* col = columns.data();
  const std::int64_t lastStep = std::int64_t(fx0) + std::int64_t(fdx) * (width - 1);
  const bool monotonic = clearEndsSkipped && lastStep >= std::numeric_limits<std::int32_t>::min() &&
                         lastStep <= std::numeric_limits<std::int32_t>::max();
  std::vector<std::pair<int, int>>* litRows =
      monotonic ? &keptLitRows(image, texX, texRight) : nullptr;
  auto litColumns = [&](int sr, const std::uint32_t* src) -> std::pair<int, int> {
    if (!litRows) return {0, width};
    auto& row = (*litRows)[std::size_t(sr)];
    if (row.first < 0) row = litTexels(src, texX, texRight);
    const auto [first, last] = row;
    if (first == last) return {0, 0};
    if (fdx >= 0)
      return {int(std::lower_bound(col, col + width, first) - col),
              int(std::lower_bound(col, col + width, last) - col)};
    return {int(std::partition_point(col, col + width, [&](int c) { return c >= last; }) - col),
            int(std::partition_point(col, col + width, [&](int c) { return c >= first; }) - col)};
  };
#if defined(GRIVVET_SCALED_AVX2)
  const bool wide = cpuHasAvx2() && wideAllowed;
  // A magnified image gives several device rows in a row the same source row: its texels are
  // gathered once, and only the blocks with a visible texel are composed.
  thread_local std::vector<std::uint32_t> own;
  int sampledRow = -1;
  const std::uint32_t* sampledSrc = nullptr;
  SampledRows* shared =
      wide && samplesShared
          ? &sampledRowsFor({image.cacheKey(), texX, texRight, fx0, fdx, width, clearEndsSkipped},
                            image.height())
          : nullptr;
  if (wide && !shared) own.resize(std::size_t(slotWords(width)));
#endif
  int litRow = -1;
  std::pair<int, int> lit{0, 0};
  int next = fill.top() <= fill.bottom() ? sourceRow(fill.top()) : 0;
  for (int y = fill.top(); y <= fill.bottom(); ++y) {
    const int sr = next;
    if (y < fill.bottom()) next = sourceRow(y + 1);
    const auto* src = reinterpret_cast<const std::uint32_t*>(image.constScanLine(sr));
    auto* out = reinterpret_cast<std::uint32_t*>(bits + y * stride) + fill.left();
#if defined(GRIVVET_SCALED_AVX2)
    SampledRow row{nullptr, width};
    if (shared) {
      if (const int slot = shared->slotOf[std::size_t(sr)]; slot >= 0) {
        row.slot = shared->words + std::size_t(slot) * std::size_t(slotWords(width));
      } else if (y < fill.bottom() && next == sr) {
        const auto [begin, end] = litColumns(sr, src);
        row = newSampledRow(*shared, sr);
        sampleRowAvx2(row, src, col, begin, end);
      }
    } else if (wide) {
      // Art stretched along one axis (beams, stripes) repeats its rows: a source row with the
      // texels of the one sampled last takes its samples as they are.
      if (sampledSrc && sr != sampledRow &&
          std::memcmp(src + texX, sampledSrc + texX, std::size_t(texRight - texX) * 4) == 0)
        sampledRow = sr;
      if (sr == sampledRow || (y < fill.bottom() && next == sr)) {
        row.slot = own.data();
        if (sr != sampledRow) {
          const auto [begin, end] = litColumns(sr, src);
          sampleRowAvx2(row, src, col, begin, end);
          sampledRow = sr;
          sampledSrc = src;
        }
      }
    }
    if (row.slot) {
      // A magnified image gives the next device row the same samples: both composed at once.
      std::uint32_t* below = nullptr;
      if (y < fill.bottom() && next == sr) {
        below = reinterpret_cast<std::uint32_t*>(bits + (y + 1) * stride) + fill.left();
        ++y;
        if (y < fill.bottom()) next = sourceRow(y + 1);
      }
      if (op == QPainter::CompositionMode_Screen)
        composeSampledAvx2<Composed::Screen>(out, below, row, coverage);
      else if (op == QPainter::CompositionMode_Multiply)
        composeSampledAvx2<Composed::Multiply>(out, below, row, coverage);
      else
        composeSampledAvx2<Composed::Plus>(out, below, row, coverage);
      continue;
    }
#endif
    if (sr != litRow) {
      lit = litColumns(sr, src);
      litRow = sr;
    }
    const auto [begin, end] = lit;
    if (begin >= end) continue;
    if (op == QPainter::CompositionMode_Screen)
      composeRow<Composed::Screen>(out + begin, src, col + begin, end - begin, coverage);
    else if (op == QPainter::CompositionMode_Multiply)
      composeRow<Composed::Multiply>(out + begin, src, col + begin, end - begin, coverage);
    else
      composeRow<Composed::Plus>(out + begin, src, col + begin, end - begin, coverage);
  }
  return true;
}

}  // namespace

bool blitImageScaledNearestBlended(QPainter& painter, const QRectF& target, const QImage& image,
                                   const QRectF* clip, const QRect* deviceRows) {
  // Without a clip of the painter's own, the rows are a device clip like any other.
  if (deviceRows && painter.hasClipping()) return false;
  return blitBlended(painter, target, image, QRectF(image.rect()), clip, deviceRows);
}

bool blitImageScaledNearestBlended(QPainter& painter, const QRectF& target, const QImage& image,
                                   const QRectF& source, const QRect* deviceClip) {
  return blitBlended(painter, target, image, source, nullptr, deviceClip);
}

}  // namespace grivvet
