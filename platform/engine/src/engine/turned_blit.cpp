#include <QImage>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <vector>

#include "canvas/cache_registry.h"
#include "canvas/kept_runs.h"
#include "canvas/pixel_rows.h"
#include "engine/blit_job.h"
#include "engine/sprite_blit.h"

namespace grivvet {

// A rotated or sheared nearest draw, made as Qt's raster engine makes it on a rectangular clip:
// the target's four corners are sorted from the top, the quad is cut at their rows into
// trapezoids, and each trapezoid's rows run from a left edge to a right edge stepped in 16.16
// fixed point from the pixel centres. Each pixel takes the texel that the inverse map, also in
// 16.16, gives its centre, clamped to the source rectangle where rounding steps outside it.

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

using Corner = QuadCorner;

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
  const PixelRuns& runs = keptRunsOf(image, k.source);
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
                                DeferredBlits::flush();  // held draws may point into kept runs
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
      blendRunOver(out, in, n, alpha);
    }
    in += n;
  }
}

}  // namespace

namespace blit {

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

}  // namespace blit

}  // namespace grivvet
