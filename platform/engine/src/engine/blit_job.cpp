#include "engine/blit_job.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "canvas/color_filter.h"
#include "canvas/kept_runs.h"
#include "canvas/pixel_rows.h"
#include "engine/sprite_blit.h"

namespace grivvet::blit {

void AxisMap::build(double start, double end, int srcStart, int n, int limitLo, int limitHi,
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

void AxisMap::range(int b, int e, int& from, int& to) const {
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

namespace {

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
  const PixelRuns& rr = keptRunsOf(image, src);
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
        const PixelRun& run = rr.runs[std::size_t(r)];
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
            copyDoubled(o, in, n);
          } else {
            for (int i = 0; i < n; ++i) {
              o[2 * i] = blendOver(in[i], o[2 * i]);
              o[2 * i + 1] = blendOver(in[i], o[2 * i + 1]);
            }
          }
        } else {  // kx == -2
          QRgb* o = out + 2 * (w - run.end);
          if (run.opaque) {
            copyDoubledReversed(o, in, n);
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
      const PixelRun& run = cell.runs.runs[std::size_t(r)];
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
bool sameRow(const PixelRuns& rr, int a, int b, const QRgb* lineA, const QRgb* lineB) {
  const int a0 = rr.rowStart[std::size_t(a)], a1 = rr.rowStart[std::size_t(a) + 1];
  const int b0 = rr.rowStart[std::size_t(b)], b1 = rr.rowStart[std::size_t(b) + 1];
  if (a1 - a0 != b1 - b0) return false;
  for (int i = 0; i < a1 - a0; ++i) {
    const PixelRun& ra = rr.runs[std::size_t(a0 + i)];
    const PixelRun& rb = rr.runs[std::size_t(b0 + i)];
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
      blitScaled(*dest, keptScaledCellOf(image, src, kx, ky), left, top, bounds);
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

  const PixelRuns& rr = keptRunsOf(image, src);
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
          blendRunOver(out + from, expanded + from, to - from, alpha);
        else if (rr.runs[std::size_t(r)].opaque)
          copyPixels(out + from, expanded + from, to - from);
        else
          blendRunOver(out + from, expanded + from, to - from);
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
      const PixelRun& run = rr.runs[std::size_t(r)];
      const auto [from, to] = spans[std::size_t(r - r0)];
      if (magnified && fewPerTexel) {
        // At most four pixels per texel: always store four, walking in increasing pixel
        // order so the next texel overwrites the surplus (the buffer has the slack).
        // Locals throughout: the pixel stores could otherwise alias the int tables.
        const int* lo = cols.lo.data();
        const int* hi = cols.hi.data();
        const auto storeFour = [lo, hi, expanded, line, &map](int c) {
          const int l = lo[c], h = hi[c];
          if (h == l) return;  // clipped away
          const QRgb v = map(line[c]);
          QRgb* o = expanded + l;
          o[0] = v;
          o[1] = v;
          o[2] = v;
          o[3] = v;
        };
        const int b = run.begin, e = run.end;
        if (up)
          for (int c = b; c < e; ++c) storeFour(c);
        else
          for (int c = e - 1; c >= b; --c) storeFour(c);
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

}  // namespace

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

Prep prepare(QPainter& painter, const QImage& image, const QRectF& source, const QRectF& target,
             const QTransform& t, BlitJob& job, const BlitJob* previous) {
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

void drawJob(const BlitJob& job) {
  SameTexels same;
  drawJobMapped(job, same);
}

void drawJobFiltered(const BlitJob& job, const ColorFilter& filter) {
  FilteredTexels texels(filter);
  drawJobMapped(job, texels);
}

void drawJobShaded(const BlitJob& job, const std::array<QRgb, 256>& shade) {
  ShadedTexels texels{shade};
  drawJobMapped(job, texels);
}

}  // namespace grivvet::blit
