#include "canvas/silhouette_stamp.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "canvas/avx2_pixels.h"
#include "canvas/painting.h"

namespace grivvet {

namespace {

// A row's columns [first, end) from its first pixel that is not zero to past its last (empty:
// none).
struct LitColumns {
  int first = 0, end = 0;
};

#if defined(__x86_64__) && defined(__GNUC__)
// Whether every pixel of the first `used` of `silhouette` is zero or opaque; then also, per row,
// its lit columns: from its first pixel that is not zero to past its last.
__attribute__((target("avx2"))) bool zeroOrOpaqueAvx2(const QImage& silhouette, QSize used,
                                                      std::vector<LitColumns>& lit) {
  lit.assign(std::size_t(used.height()), LitColumns{});
  const __m256i zero = _mm256_setzero_si256(), alpha = _mm256_set1_epi32(int(0xFF000000u));
  for (int y = 0; y < used.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(silhouette.constScanLine(y));
    int first = -1, last = -1;
    int x = 0;
    __m256i bad = zero;
    for (; x + 8 <= used.width(); x += 8) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
      const __m256i isZero = _mm256_cmpeq_epi32(v, zero);
      const __m256i ok =
          _mm256_or_si256(isZero, _mm256_cmpeq_epi32(_mm256_and_si256(v, alpha), alpha));
      bad = _mm256_or_si256(bad, _mm256_xor_si256(ok, _mm256_set1_epi32(-1)));
      const unsigned set = ~unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(isZero))) & 0xFFu;
      if (set) {
        if (first < 0) first = x + __builtin_ctz(set);
        last = x + 31 - __builtin_clz(set);
      }
    }
    if (!_mm256_testz_si256(bad, bad)) return false;
    for (; x < used.width(); ++x) {
      if (row[x] == 0) continue;
      if (qAlpha(row[x]) != 255) return false;
      if (first < 0) first = x;
      last = x;
    }
    if (first >= 0) lit[std::size_t(y)] = {first, last + 1};
  }
  return true;
}

__attribute__((target("avx2"))) inline __m256i loadEight(const std::uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Eight shifted copies of a silhouette whose pixels are zero or opaque, each taking the opaque
// `colour` where it is lit and drawn in turn in source-over at opacity 1: where any covers a
// pixel it holds the colour, elsewhere the frame is as it was. One pass instead of eight, over
// each row's columns that some copy's lit columns reach.
__attribute__((target("avx2"))) void stampSilhouetteAvx2(QImage& frame, const QRect& area,
                                                         const QImage& silhouette, QSize used,
                                                         const std::vector<LitColumns>& lit,
                                                         QPoint at, const QPoint* shifts, int count,
                                                         std::uint32_t colour) {
  constexpr int kShifts = 8;
  thread_local std::vector<std::uint32_t> zeros;
  if (zeros.size() < std::size_t(area.width()) + 8) zeros.assign(std::size_t(area.width()) + 8, 0);
  auto* bits = const_cast<uchar*>(frame.constBits());  // the painter's own buffer
  const qsizetype stride = frame.bytesPerLine();
  const __m256i zero = _mm256_setzero_si256(), c = _mm256_set1_epi32(int(colour));
  for (int y = area.top(); y <= area.bottom(); ++y) {
    // Per copy, the source pixel of device column x is row[k][x - lo[k]] for x in [lo, hi); a
    // copy that misses this device row reads the zero row.
    const std::uint32_t* row[kShifts];
    int lo[kShifts], hi[kShifts];
    int fastFrom = area.left(), fastEnd = area.right() + 1;
    int from = fastEnd, end = area.left();  // the columns some copy's lit columns reach
    for (int k = 0; k < kShifts; ++k) {
      const int sy = k < count ? y - at.y() - shifts[k].y() : -1;
      if (sy < 0 || sy >= used.height()) {
        row[k] = zeros.data();
        lo[k] = area.left();
        hi[k] = area.right() + 1;
        continue;
      }
      row[k] = reinterpret_cast<const std::uint32_t*>(silhouette.constScanLine(sy));
      lo[k] = at.x() + shifts[k].x();
      hi[k] = lo[k] + used.width();
      fastFrom = std::max(fastFrom, lo[k]);
      fastEnd = std::min(fastEnd, hi[k]);
      const LitColumns& columns = lit[std::size_t(sy)];
      if (columns.end > columns.first) {
        from = std::min(from, lo[k] + columns.first);
        end = std::max(end, lo[k] + columns.end);
      }
    }
    from = std::max(from, area.left());
    end = std::min(end, area.right() + 1);
    auto* out = reinterpret_cast<std::uint32_t*>(bits + y * stride);
    auto one = [&](int x) {
      std::uint32_t any = 0;
      for (int k = 0; k < kShifts; ++k)
        if (x >= lo[k] && x < hi[k]) any |= row[k][x - lo[k]];
      if (any) out[x] = colour;
    };
    int x = from;
    for (; x < std::min(fastFrom, end); ++x) one(x);
    for (; x + 8 <= std::min(fastEnd, end); x += 8) {
      const std::uint32_t* p[kShifts];
      for (int k = 0; k < kShifts; ++k) p[k] = row[k] + (x - lo[k]);
      const __m256i any =
          _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(loadEight(p[0]), loadEight(p[1])),
                                          _mm256_or_si256(loadEight(p[2]), loadEight(p[3]))),
                          _mm256_or_si256(_mm256_or_si256(loadEight(p[4]), loadEight(p[5])),
                                          _mm256_or_si256(loadEight(p[6]), loadEight(p[7]))));
      auto* at8 = reinterpret_cast<__m256i*>(out + x);
      _mm256_storeu_si256(
          at8, _mm256_blendv_epi8(c, _mm256_loadu_si256(at8), _mm256_cmpeq_epi32(any, zero)));
    }
    for (; x < end; ++x) one(x);
  }
}
#endif

}  // namespace

bool stampShiftedSilhouette(QPainter& painter, const QImage& silhouette, QSize used, QPoint at,
                            std::span<const QPoint> shifts, QRgb colour) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (!cpuHasAvx2() || shifts.empty() || shifts.size() > 8 || used.isEmpty() ||
      qAlpha(colour) != 255)
    return false;
  QImage* frame = premultipliedRasterImage(painter);
  if (!frame || frame->devicePixelRatio() != 1.0 || painter.hasClipping() ||
      painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
      !painter.deviceTransform().isIdentity())
    return false;
  thread_local std::vector<LitColumns> lit;
  if (!zeroOrOpaqueAvx2(silhouette, used, lit)) return false;
  QRect area;
  for (const QPoint& s : shifts) area |= QRect(at + s, used);
  area &= frame->rect();
  if (!area.isEmpty())
    stampSilhouetteAvx2(*frame, area, silhouette, used, lit, at, shifts.data(), int(shifts.size()),
                        colour);
  return true;
#else
  return false;
#endif
}

}  // namespace grivvet
