#include "components/backdrop_layer.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "canvas/alpha_scan.h"
#include "canvas/column_gather.h"
#include "canvas/layer_buffers.h"
#include "canvas/pixel_rows.h"
#include "engine/sprite_blit.h"

namespace grivvet::game {

namespace {

constexpr double kTolerance = 1e-7;
// What a copy around the view keeps past its edges, for shakes and sways. A layer drawn larger
// than the view and this margin (a zoom) is copied only around the view: a whole copy would be
// several views of memory to fill at once.
constexpr int kViewMargin = 96;
// How far from its unturned place a turned pixel reads (a sway, at the view's far edge).
constexpr int kTurnReach = 40;
// The largest turn drawn from a turned copy (a sway turns layers by at most 0.01).
constexpr double kMaxTurn = 0.02;

bool near(double a, double b) {
  return std::abs(a - b) <= kTolerance;
}

double phaseOf(double v) {
  return v - std::floor(v);
}

// The smallest rectangle holding every pixel whose alpha is not 0. The ends of a lit row are
// found sixteen pixels at a time, then pixel by pixel within the sixteen that hold them. A row y
// that `repeats` marks at y + `offset` equals the row above and is not read.
QRect coveredRect(const QImage& image, const std::vector<bool>& repeats = {}, int offset = 0) {
  const int w = image.width(), h = image.height();
  const uchar* bits = image.constBits();
  const qsizetype stride = image.bytesPerLine();
  constexpr int kBlock = 16;
  int top = h, bottom = -1, left = w, right = -1;
  bool aboveLit = false;
  for (int y = 0; y < h; ++y) {
    if (y > 0 && std::size_t(y + offset) < repeats.size() && repeats[std::size_t(y + offset)]) {
      if (aboveLit) bottom = y;
      continue;
    }
    aboveLit = false;
    const auto* line = reinterpret_cast<const QRgb*>(bits + stride * y);
    int from = 0;
    while (from < w && !anyLit(line + from, std::min(kBlock, w - from))) from += kBlock;
    if (from >= w) continue;
    aboveLit = true;
    int first = from;
    while (qAlpha(line[first]) == 0) ++first;
    // Only the part right of what is already known can move the right edge.
    const int floor = std::max(first, right) + 1;
    int to = w;
    while (to > floor) {
      const int start = std::max(floor, to - kBlock);
      if (anyLit(line + start, to - start)) break;
      to = start;
    }
    int last = to - 1;  // past `floor` the block ending at `to` holds a lit pixel
    if (to > floor)
      while (qAlpha(line[last]) == 0) --last;
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

bool fullyOpaque(const QImage& image) {
  const int w = image.width(), h = image.height();
  const uchar* bits = image.constBits();
  const qsizetype stride = image.bytesPerLine();
  for (int y = 0; y < h; ++y)
    if (!allOpaque(reinterpret_cast<const QRgb*>(bits + stride * y), w)) return false;
  return true;
}

// Whether turned copies can be written straight into the painter's device: a raster image of
// 32-bit pixels, drawn whole or under one plain rectangle.
bool canTurnInto(QPainter& painter) {
  QPaintDevice* device = painter.device();
  if (!device || device->devType() != QInternal::Image) return false;
  const auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_ARGB32_Premultiplied &&
      image->format() != QImage::Format_RGB32)
    return false;
  return !painter.hasClipping() || RectClipScope::deviceClip(painter).has_value();
}

// Draws `copy` (whose top-left pixel sits at device `origin` when unturned) turned by `angle`
// about the device point `pivot`: every device pixel takes the copy's pixel under its centre.
// Along a device row the copy is read in runs from one copy row, one pixel per pixel (the angles
// of a sway are small), so a run is a plain copy or a blend of consecutive pixels.
// An opaque copy drawn unturned: a plain copy of each row. A row equal to the one above it (pixel
// art scaled up repeats most rows) is copied from the device row just written, which is still at
// hand in the processor's cache, rather than read from the copy again.
// Rows of `overdrawn` that span the columns written are left out (a nearer layer writes them).
void drawUnturnedOpaque(QImage& dest, const QRect& clip, const QImage& copy,
                        const std::vector<bool>& sameAsAbove, QPoint origin,
                        const QRect& overdrawn) {
  const QRect bounds = clip & QRect(origin, copy.size());
  if (bounds.isEmpty()) return;
  const bool skips = !overdrawn.isEmpty() && overdrawn.left() <= bounds.left() &&
                     overdrawn.right() >= bounds.right();
  const auto* copyBits = copy.constBits();
  const qsizetype copyStride = copy.bytesPerLine();
  // constBits: the painter writes into this very buffer; bits() could detach it.
  auto* destBits = const_cast<uchar*>(dest.constBits());
  const qsizetype destStride = dest.bytesPerLine();
  const int u = bounds.left() - origin.x();
  const std::size_t bytes = std::size_t(bounds.width()) * sizeof(QRgb);
  auto skipped = [&](int y) { return skips && y >= overdrawn.top() && y <= overdrawn.bottom(); };
  for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
    if (skipped(y)) continue;
    const int v = y - origin.y();
    uchar* out = destBits + destStride * y + std::size_t(bounds.left()) * sizeof(QRgb);
    // The row above is at hand only if it was written.
    const bool repeat = y > bounds.top() && !skipped(y - 1) &&
                        std::size_t(v) < sameAsAbove.size() && sameAsAbove[v];
    const uchar* in =
        repeat ? out - destStride : copyBits + copyStride * v + std::size_t(u) * sizeof(QRgb);
    std::memcpy(out, in, bytes);
  }
}

void drawTurned(QPainter& painter, const QImage& copy, const PixelRuns& rowRuns, QPoint origin,
                QPointF pivot, double angle) {
  auto* dest = static_cast<QImage*>(painter.device());
  QRect bounds = dest->rect();
  if (painter.hasClipping()) bounds &= *RectClipScope::deviceClip(painter);
  const double c = std::cos(angle), s = std::sin(angle);
  // The turned copy's bounding box.
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  for (QPointF corner : {QPointF(origin), QPointF(origin + QPoint(copy.width(), 0)),
                         QPointF(origin + QPoint(0, copy.height())),
                         QPointF(origin + QPoint(copy.width(), copy.height()))}) {
    const QPointF d = corner - pivot;
    const QPointF t(pivot.x() + c * d.x() - s * d.y(), pivot.y() + s * d.x() + c * d.y());
    minX = std::min(minX, t.x());
    maxX = std::max(maxX, t.x());
    minY = std::min(minY, t.y());
    maxY = std::max(maxY, t.y());
  }
  bounds &= QRect(QPoint(int(std::floor(minX)), int(std::floor(minY))),
                  QPoint(int(std::ceil(maxX)), int(std::ceil(maxY))));
  if (bounds.isEmpty()) return;
  const bool opaque = copy.format() == QImage::Format_RGB32;
  const int w = copy.width(), h = copy.height();
  const auto* copyBits = copy.constBits();
  const qsizetype copyStride = copy.bytesPerLine();
  // constBits: the painter writes into this very buffer; bits() could detach it.
  auto* destBits = const_cast<uchar*>(dest->constBits());
  const qsizetype destStride = dest->bytesPerLine();
  constexpr std::int64_t kOne = 65536;
  const std::int64_t du = std::llround(c * kOne), dv = std::llround(-s * kOne);
  const std::int64_t drift = du - kOne;  // how far u falls behind one pixel a step
  for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
    const int x0 = bounds.left(), x1 = bounds.right() + 1;
    const double dx = x0 + 0.5 - pivot.x(), dy = y + 0.5 - pivot.y();
    std::int64_t u = std::llround((pivot.x() + c * dx + s * dy - origin.x()) * kOne);
    std::int64_t v = std::llround((pivot.y() - s * dx + c * dy - origin.y()) * kOne);
    auto* out = reinterpret_cast<QRgb*>(destBits + destStride * y);
    int x = x0;
    while (x < x1) {
      const std::int64_t iu = u >> 16, iv = v >> 16;  // floor
      if (iv < 0 || iv >= h || iu < 0 || iu >= w) {
        ++x;
        u += du;
        v += dv;
        continue;
      }
      // Pixels ahead that stay on copy row iv and step one copy pixel each.
      std::int64_t n = x1 - x;
      n = std::min<std::int64_t>(n, w - iu);
      const std::int64_t fv = v - (iv << 16);
      if (dv < 0)
        n = std::min(n, fv / -dv + 1);
      else if (dv > 0)
        n = std::min(n, (kOne - 1 - fv) / dv + 1);
      const std::int64_t fu = u - (iu << 16);
      if (drift < 0)
        n = std::min(n, fu / -drift + 1);
      else if (drift > 0)
        n = std::min(n, (kOne - 1 - fu) / drift + 1);
      const auto* in = reinterpret_cast<const QRgb*>(copyBits + copyStride * iv) + iu;
      QRgb* o = out + x;
      if (opaque) {
        std::memcpy(o, in, std::size_t(n) * sizeof(QRgb));
      } else {
        // Only the runs of the copy row that meet [iu, iu + n); clear pixels cost nothing.
        const auto first = rowRuns.runs.begin() + rowRuns.rowStart[std::size_t(iv)];
        const auto last = rowRuns.runs.begin() + rowRuns.rowStart[std::size_t(iv) + 1];
        auto r = std::upper_bound(first, last, int(iu),
                                  [](int u, const PixelRun& run) { return u < run.end; });
        const int end = int(iu + n);
        for (; r != last && r->begin < end; ++r) {
          const int a = std::max(r->begin, int(iu)), b = std::min(r->end, end);
          QRgb* to = o + (a - iu);
          const QRgb* from = in + (a - iu);
          if (r->opaque)
            std::memcpy(to, from, std::size_t(b - a) * sizeof(QRgb));
          else
            for (int i = 0; i < b - a; ++i) to[i] = blendOver(from[i], to[i]);
        }
      }
      x += int(n);
      u += n * du;
      v += n * dv;
    }
  }
}

// The source index each device pixel [first, first + out.size()) of one axis samples (-1:
// none), stepped as the sprite path and Qt's raster engine step a scaled draw: in 16.16 fixed
// point from the rounded start, clipped to [limitLo, limitHi). The source span [srcStart,
// srcStart + n) lands on device coordinates from `start` to `end` (end > start). Answers first.
int sampleAxis(double start, double end, int srcStart, int n, int limitLo, int limitHi,
               std::vector<int>& out) {
  const int nx = qRound(start);
  const int nw = qRound(end - start + (start - nx) / 2);
  const int first = std::clamp(nx, limitLo, std::max(limitLo, limitHi));
  const int last = std::clamp(nx + nw, first, std::max(first, limitHi));
  out.assign(std::size_t(last - first), -1);
  if (first == last) return first;
  const double s = n / (end - start);
  const int step = int(65536 * s);
  const int d = int(std::ceil((first + 0.5 - start) * s * 65536)) - 1;
  quint32 pos = quint32(srcStart * 65536.0) + quint32(d);
  for (int p = first; p < last; ++p, pos += quint32(step)) {
    const int c = int(pos >> 16) - srcStart;
    if (unsigned(c) < unsigned(n)) out[std::size_t(p - first)] = c;  // else rounding at an edge
  }
  return first;
}

// Whether the sprite path takes a scale as a whole factor (its own route, which may start half a
// pixel apart from the stepped one).
bool wholeFactor(double k) {
  const double r = std::round(k);
  return r != 0.0 && std::abs(k - r) < 1e-9 && std::abs(r) <= 16;
}

}  // namespace

bool ScaledLayerCache::Key::matches(const Key& o) const {
  return image == o.image && source == o.source && near(width, o.width) && near(height, o.height) &&
         near(phaseX, o.phaseX) && near(phaseY, o.phaseY) && belowX == o.belowX &&
         belowY == o.belowY;
}

void ScaledLayerCache::reserveForView(QSize view) {
  Entry& zoomed = entries_[1];
  if (zoomed.valid || view.isEmpty()) return;
  const QSize size = view + QSize(2 * kViewMargin, 2 * kViewMargin);
  if (zoomed.storage.width() >= size.width() && zoomed.storage.height() >= size.height()) return;
  zoomed.storage = QImage(size, QImage::Format_ARGB32_Premultiplied);
  // Touched now, so that the first zoom of a battle finds the memory mapped.
  if (!zoomed.storage.isNull()) zoomed.storage.fill(Qt::transparent);
}

void ScaledLayerCache::clear() {
  entries_ = {};
  next_ = 0;
  hasPending_ = false;
}

std::size_t ScaledLayerCache::bytes() const {
  std::size_t n = 0;
  for (const Entry& e : entries_) n += std::size_t(e.storage.sizeInBytes());
  return n;
}

namespace {

// What the sampled draw learnt on its way, so that the copy need not be scanned again.
struct Sampled {
  // Every pixel it wrote lit is opaque and they fill this rectangle, the rest of the canvas clear
  // (empty: not known).
  QRect opaque;
  // Per canvas row: a copy of the row above.
  std::vector<bool> repeats;
  // Every written row that `repeats` leaves unmarked differs from the row above it.
  bool repeatsExact = false;
  // The pixels it wrote, the rest of the canvas left clear (empty: none), and whether it drew.
  QRect written;
  bool drawn = false;
};

// The runs of a copy's `height` rows from `first`, whose rows start at canvas row `top`: a row
// marked in `repeats` (canvas rows) takes the runs of the row above instead of being read.
PixelRuns runsOf(const QRgb* first, int width, int height, std::ptrdiff_t stride,
                 const std::vector<bool>& repeats, int top) {
  if (repeats.empty()) return PixelRuns::of(first, width, height, stride);
  PixelRuns out;
  out.rowStart.reserve(std::size_t(height) + 1);
  for (int y = 0; y < height; ++y) {
    const int begin = int(out.runs.size());
    out.rowStart.push_back(begin);
    if (y > 0 && repeats[std::size_t(top + y)]) {
      const int from = out.rowStart[std::size_t(y) - 1];
      for (int i = from; i < begin; ++i) {
        const PixelRun run = out.runs[std::size_t(i)];
        out.runs.push_back(run);
      }
    } else {
      const PixelRuns row = PixelRuns::of(first + stride * y, width, 1, stride);
      out.runs.insert(out.runs.end(), row.runs.begin(), row.runs.end());
    }
  }
  out.rowStart.push_back(int(out.runs.size()));
  return out;
}

// The copy's draw straight from the texels where the sprite path samples a scaled draw
// (unmirrored, not whole factors both ways, a whole source rectangle): onto a clear canvas a
// nearest source-over draw leaves each sampled texel as it is, and a device row that samples
// the texel row of the one above is a copy of it. Pixels outside `written` are left as they
// were (the copy reads none of them). False (nothing drawn) elsewhere.
bool sampleOntoClear(QImage& canvas, const Sprite& sprite, const QRectF& target,
                     const QTransform& t, Sampled& sampled) {
  const QImage& image = sprite.image();
  const QRect src = sprite.source().toRect();
  if (image.format() != QImage::Format_ARGB32_Premultiplied || QRectF(src) != sprite.source() ||
      src.isEmpty() || !image.rect().contains(src) || t.m11() <= 0 || t.m22() <= 0)
    return false;
  const double x0 = t.m11() * target.left() + t.dx(), x1 = t.m11() * target.right() + t.dx();
  const double y0 = t.m22() * target.top() + t.dy(), y1 = t.m22() * target.bottom() + t.dy();
  if (!(x1 > x0) || !(y1 > y0) ||
      (wholeFactor((x1 - x0) / src.width()) && wholeFactor((y1 - y0) / src.height())))
    return false;
  static std::vector<int> columns, rows;
  const int left = sampleAxis(x0, x1, src.x(), src.width(), 0, canvas.width(), columns);
  const int top = sampleAxis(y0, y1, src.y(), src.height(), 0, canvas.height(), rows);
  const int n = int(columns.size());
  // Unsampled columns (rounding at an edge) lie at the ends: the texels between are gathered.
  int a = 0, b = n;
  while (a < b && columns[std::size_t(a)] < 0) ++a;
  while (b > a && columns[std::size_t(b) - 1] < 0) --b;
  const bool inner =
      std::none_of(columns.begin() + a, columns.begin() + b, [](int c) { return c < 0; });
  const qsizetype stride = canvas.bytesPerLine();
  uchar* bits = canvas.bits();
  // Opaque texels from the first sampled column to the last make the sampled pixels opaque;
  // sampled rows with none between them make them one rectangle.
  bool opaque = inner && a < b;
  // The texel columns sampled lie in [lowest, highest]; with none skipped between (a scale of
  // one or more), texel rows that differ there give device rows that differ.
  int lowest = 0, highest = -1;
  bool everyColumn = inner && a < b;
  for (int i = 0; i < n; ++i) {
    const int c = columns[std::size_t(i)];
    if (c < 0) continue;
    lowest = highest < 0 ? c : std::min(lowest, c);
    highest = std::max(highest, c);
    if (everyColumn && i > a && std::abs(c - columns[std::size_t(i) - 1]) > 1) everyColumn = false;
  }
  const std::size_t sampledBytes = std::size_t(highest - lowest + 1) * sizeof(QRgb);
  int firstRow = -1, lastRow = -1;
  sampled.repeats.assign(std::size_t(canvas.height()), false);
  sampled.repeatsExact = everyColumn;
  const QRgb* above = nullptr;
  const QRgb* aboveLine = nullptr;
  int aboveRow = -1;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const int row = rows[j];
    if (row < 0) continue;
    if (firstRow < 0) firstRow = int(j);
    opaque = opaque && (lastRow < 0 || lastRow == int(j) - 1);
    lastRow = int(j);
    auto* out = reinterpret_cast<QRgb*>(bits + stride * (top + qsizetype(j))) + left;
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(src.y() + row)) + src.x();
    // Pixel art scaled up repeats its rows in the art as well: a texel row equal to the one
    // above where it is sampled gives that row's pixels again.
    if (row == aboveRow || (aboveLine && highest >= 0 &&
                            std::memcmp(line + lowest, aboveLine + lowest, sampledBytes) == 0)) {
      std::memcpy(out, above, std::size_t(n) * sizeof(QRgb));
      if (j > 0 && rows[j - 1] >= 0) sampled.repeats[std::size_t(top) + j] = true;
    } else {
      opaque = opaque && allOpaque(line + lowest, highest - lowest + 1);
      // A clear texel leaves its pixel clear, whatever colour bits it holds.
      if (inner) {
        std::fill(out, out + a, 0u);
        gatherColumns(out + a, line, columns.data() + a, b - a);
        std::fill(out + b, out + n, 0u);
      } else {
        for (int i = 0; i < n; ++i) {
          const int c = columns[std::size_t(i)];
          const QRgb texel = c < 0 ? 0 : line[c];
          out[i] = qAlpha(texel) ? texel : 0;
        }
      }
    }
    above = out;
    aboveLine = line;
    aboveRow = row;
  }
  if (firstRow >= 0) sampled.written = QRect(left, top + firstRow, n, lastRow - firstRow + 1);
  if (opaque && firstRow >= 0)
    sampled.opaque = QRect(left + a, top + firstRow, b - a, lastRow - firstRow + 1);
  sampled.drawn = true;
  return true;
}

}  // namespace

bool ScaledLayerCache::build(Entry& entry, const Key& key, double startX, double startY,
                             const QRect& window, bool whole, const Sprite& sprite,
                             const QRectF& target, const Paint& paint, const QTransform& device) {
  if (window.isEmpty()) return false;
  // The pixels of the copy this one replaces are reused when they fit: fresh memory is what
  // made a new zoom's copy slow (a copy around the view has the same size at every zoom).
  QImage canvas;
  QRect area = window;
  entry.pixels = QImage();
  const QSize room = entry.storage.size();
  if (room.width() >= window.width() && room.height() >= window.height() &&
      entry.storage.isDetached()) {
    canvas = std::move(entry.storage);
    area.setSize(room);  // the layer's draw is clear past its own edges
  } else if (&entry == &entries_[1]) {
    // A copy at another size is made in a shown frame (a zoom settling, an edge strip's zoom
    // included), where fresh memory would fault its pages in: it takes resident memory instead.
    canvas = LayerBuffers::image(window.size());
  }
  if (canvas.isNull()) canvas = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
  if (canvas.isNull()) return false;
  // The same draw as the direct one, moved by whole pixels: it samples the same texels. A
  // start exactly half a pixel below zero stays below zero in the copy (see drawnAsBlit): a blit
  // there starts at the rounded start, and the sampling leaves the pixel under the start clear,
  // so the copy begins a pixel later.
  const bool blit = drawnAsBlit(QTransform::fromScale(device.m11(), device.m22()), target,
                                sprite.source().size());
  QPointF drawShift;
  QPoint originShift;
  const auto keepBelowZero = [&](bool below, double start, int areaStart, qreal& draw,
                                 int& origin) {
    if (!below || start - areaStart < 0) return;
    draw = blit ? -0.5 : -1;
    origin = blit ? 0 : 1;
  };
  keepBelowZero(key.belowX, std::min(startX, startX + key.width), area.left(), drawShift.rx(),
                originShift.rx());
  keepBelowZero(key.belowY, std::min(startY, startY + key.height), area.top(), drawShift.ry(),
                originShift.ry());
  const QTransform drawn(device.m11(), 0, 0, device.m22(),
                         device.dx() - area.left() + drawShift.x(),
                         device.dy() - area.top() + drawShift.y());
  static Sampled sampled;
  sampled.opaque = sampled.written = QRect();
  sampled.drawn = false;
  sampled.repeats.clear();
  sampled.repeatsExact = false;
  // The sampled draw writes every pixel the copy reads (its written rectangle), so the room,
  // several megabytes around a zoomed view, is not cleared for it first.
  if (!sampleOntoClear(canvas, sprite, target, drawn, sampled)) {
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setTransform(drawn);
    sprite.render(p, target, paint);
  }
  // Past what the sampled draw wrote the canvas is clear.
  QRect covered;
  if (!sampled.opaque.isEmpty()) {
    covered = sampled.opaque;
  } else if (!sampled.drawn) {
    covered = coveredRect(canvas);
  } else if (const QRect& w = sampled.written; !w.isEmpty()) {
    const QImage written(
        canvas.constBits() + canvas.bytesPerLine() * w.top() + std::size_t(w.left()) * sizeof(QRgb),
        w.width(), w.height(), canvas.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    covered = coveredRect(written, sampled.repeats, w.top()).translated(w.topLeft());
  }
  entry = Entry();
  entry.key = key;
  entry.startX = startX;
  entry.startY = startY;
  entry.window = area;
  entry.whole = whole;
  entry.valid = true;
  if (!covered.isEmpty()) {
    // A view of the covered part, no copy; an opaque one is read as a plain row copy.
    const uchar* first = canvas.constBits() + canvas.bytesPerLine() * covered.top() +
                         std::size_t(covered.left()) * sizeof(QRgb);
    const QImage part(first, covered.width(), covered.height(), canvas.bytesPerLine(),
                      QImage::Format_ARGB32_Premultiplied);
    const bool opaque = !sampled.opaque.isEmpty() || fullyOpaque(part);
    entry.pixels = QImage(first, covered.width(), covered.height(), canvas.bytesPerLine(),
                          opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (!opaque)
      entry.runs = runsOf(reinterpret_cast<const QRgb*>(first), covered.width(), covered.height(),
                          int(canvas.bytesPerLine() / 4), sampled.repeats, covered.top());
    else
      for (int y = 0; y < covered.height(); ++y) {
        const auto at = std::size_t(covered.top() + y);
        const bool marked = at < sampled.repeats.size() && sampled.repeats[at];
        entry.sameAsAbove.push_back(
            y > 0 && (marked || (!sampled.repeatsExact &&
                                 std::memcmp(first + canvas.bytesPerLine() * y,
                                             first + canvas.bytesPerLine() * (y - 1),
                                             std::size_t(covered.width()) * sizeof(QRgb)) == 0)));
      }
    entry.origin = area.topLeft() + originShift + covered.topLeft();
  }
  entry.storage = std::move(canvas);
  ++rebuilds_;
  return true;
}

bool ScaledLayerCache::draw(QPainter& painter, const Sprite& sprite, const QRectF& target,
                            const Paint& paint, const Turn* turn, const QRect& overdrawn) {
  if (sprite.isNull() || !paint.nearest || paint.clampedOpacity() != 1.0 ||
      paint.blendMode != BlendMode::SrcOver ||
      (paint.colorFilter && !paint.colorFilter->isNone()) || painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
      painter.testRenderHint(QPainter::SmoothPixmapTransform))
    return false;
  const bool turned = painter.deviceTransform().type() > QTransform::TxScale;
  if (turned && (!turn || !canTurnInto(painter))) return false;
  const QTransform device = turned ? turn->unturned : painter.deviceTransform();
  if (device.type() > QTransform::TxScale)
    return false;  // sheared or projected: drawn from the source
  const double startX = device.m11() * target.left() + device.dx();
  const double startY = device.m22() * target.top() + device.dy();
  Key key;
  key.image = sprite.image().cacheKey();
  key.source = sprite.source();
  key.width = device.m11() * target.width();
  key.height = device.m22() * target.height();
  key.phaseX = phaseOf(startX);
  key.phaseY = phaseOf(startY);
  const double endX = startX + key.width, endY = startY + key.height;
  const auto belowZeroHalf = [](double v) { return v < 0 && phaseOf(v) == 0.5; };
  key.belowX = belowZeroHalf(std::min(startX, endX));
  key.belowY = belowZeroHalf(std::min(startY, endY));

  // Where the layer lands now, and the part of it a frame can show.
  const QRect layerRect(
      QPoint(int(std::floor(std::min(startX, endX))), int(std::floor(std::min(startY, endY)))),
      QPoint(int(std::ceil(std::max(startX, endX))) - 1,
             int(std::ceil(std::max(startY, endY))) - 1));
  const QPaintDevice* dev = painter.device();
  const QRect view = dev ? QRect(0, 0, dev->width(), dev->height()) : QRect();
  const QRect shown = layerRect & view.adjusted(-kTurnReach, -kTurnReach, kTurnReach, kTurnReach);
  auto shiftOf = [&](const Entry& e) {
    return QPoint(int(std::lround(startX - e.startX)), int(std::lround(startY - e.startY)));
  };

  Entry* hit = nullptr;
  bool sameSize = false;
  for (Entry& e : entries_) {
    if (!e.valid || !e.key.matches(key)) continue;
    sameSize = true;
    if (e.whole || shown.isEmpty() || e.window.translated(shiftOf(e)).contains(shown)) hit = &e;
  }
  if (!hit) {
    // A new size is copied once it holds for a second frame; a zoom in motion never is. A pan
    // past a copy around the view is copied anew once it stops.
    const bool held = hasPending_ && pending_.matches(key) &&
                      (!sameSize || (near(pendingX_, startX) && near(pendingY_, startY)));
    if (!held) {
      pending_ = key;
      pendingX_ = startX;
      pendingY_ = startY;
      pendingFrames_ = 0;
      hasPending_ = true;
      return false;
    }
    if (++pendingFrames_ < settleFrames_) return false;
    hasPending_ = false;
    const QRect around = view.adjusted(-kViewMargin, -kViewMargin, kViewMargin, kViewMargin);
    const bool whole =
        !dev || (layerRect.width() <= around.width() && layerRect.height() <= around.height());
    const QRect window = whole ? layerRect : layerRect & around;
    Entry& slot = entries_[std::size_t(next_)];
    // Keep the first entry (the base size) while a second size comes and goes.
    next_ = 1;
    if (!build(slot, key, startX, startY, window, whole, sprite, target, paint, device))
      return false;
    hit = &slot;
  }
  if (hit->pixels.isNull()) return true;
  const QPoint shift = shiftOf(*hit);
  if (turned) {
    drawTurned(painter, hit->pixels, hit->runs, hit->origin + shift, turn->pivot, turn->angle);
    return true;
  }
  if (canTurnInto(painter)) {
    if (hit->pixels.format() == QImage::Format_RGB32) {
      auto* dest = static_cast<QImage*>(painter.device());
      QRect clip = dest->rect();
      if (painter.hasClipping()) clip &= *RectClipScope::deviceClip(painter);
      drawUnturnedOpaque(*dest, clip, hit->pixels, hit->sameAsAbove, hit->origin + shift,
                         overdrawn);
      return true;
    }
    // Unturned, the same walk is a plain copy of the opaque runs that skips the clear ones.
    drawTurned(painter, hit->pixels, hit->runs, hit->origin + shift, QPointF(), 0);
    return true;
  }
  const QTransform saved = painter.worldTransform();
  painter.setWorldTransform(QTransform());
  if (!painter.deviceTransform().isIdentity())
    painter.setWorldTransform(painter.deviceTransform().inverted());
  painter.drawImage(hit->origin + shift, hit->pixels);
  painter.setWorldTransform(saved);
  return true;
}

void MirroredEdges::render(QPainter& painter, const Sprite& sprite, QSizeF size, const Paint& paint,
                           const ScaledLayerCache::Turn* turn, bool cached) {
  renderStrips(painter, sprite, size, paint, turn, cached, false);
}

void MirroredEdges::warm(QPainter& painter, const Sprite& sprite, QSizeF size, const Paint& paint) {
  renderStrips(painter, sprite, size, paint, nullptr, true, true);
}

void MirroredEdges::renderStrips(QPainter& painter, const Sprite& sprite, QSizeF size,
                                 const Paint& paint, const ScaledLayerCache::Turn* turn,
                                 bool cached, bool warming) {
  const QPaintDevice* device = painter.device();
  if (!device || sprite.isNull() || !(size.width() > 0)) return;
  // Whether an edge is in view is judged unturned: a sway moves the edges by a pixel or two.
  const QTransform t = turn ? turn->unturned : painter.deviceTransform();
  if (t.type() > QTransform::TxScale || t.m11() <= 0) return;
  const QRectF source = sprite.source();
  const double stripW = size.width() * kShare;
  const QRectF target(0, 0, stripW, size.height());
  auto strip = [&](ScaledLayerCache& cache, double sourceX, double mirrorAt) {
    const Sprite part(sprite.image(),
                      QRectF(sourceX, source.y(), source.width() * kShare, source.height()));
    painter.save();
    // Mirrored about the layer's edge, so the art continues seamlessly past it.
    painter.translate(mirrorAt, 0);
    painter.scale(-1, 1);
    std::optional<ScaledLayerCache::Turn> stripTurn;
    if (turn) {
      stripTurn = *turn;
      stripTurn->unturned = QTransform(-1, 0, 0, 1, mirrorAt, 0) * turn->unturned;
    }
    if (warming)
      cache.draw(painter, part, target, paint);
    else if (!cached ||
             !cache.draw(painter, part, target, paint, stripTurn ? &*stripTurn : nullptr))
      part.render(painter, target, paint);
    painter.restore();
  };
  if (warming || t.map(QPointF(0, 0)).x() > 0) strip(left_, source.x(), 0);
  if (warming || t.map(QPointF(size.width(), 0)).x() < device->width())
    strip(right_, source.right() - source.width() * kShare, size.width() + stripW);
}

void BackdropLayer::renderEdges(QPainter& painter, const ScaledLayerCache::Turn* turn) {
  if (mirrorEdges) edges_.render(painter, sprite(), size(), paint(), turn);
}

void BackdropLayer::warmEdges(QPainter& painter) {
  if (mirrorEdges) edges_.warm(painter, sprite(), size(), paint());
}

bool BackdropLayer::renderOpaque(QPainter& painter) {
  const Sprite& art = sprite();
  const Paint& look = paint();
  if (art.isNull() || !look.nearest || look.clampedOpacity() != 1.0 ||
      look.blendMode != BlendMode::SrcOver || (look.colorFilter && !look.colorFilter->isNone()) ||
      painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
      painter.testRenderHint(QPainter::SmoothPixmapTransform) || !canTurnInto(painter))
    return false;
  const QImage& image = art.image();
  const QRect src = art.source().toRect();
  if (image.format() != QImage::Format_ARGB32_Premultiplied || QRectF(src) != art.source() ||
      src.isEmpty() || !image.rect().contains(src))
    return false;
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return false;
  const double x0 = t.dx(), x1 = t.m11() * size().width() + t.dx();
  const double y0 = t.dy(), y1 = t.m22() * size().height() + t.dy();
  if (!(x1 > x0) || !(y1 > y0) ||
      (wholeFactor((x1 - x0) / src.width()) && wholeFactor((y1 - y0) / src.height())))
    return false;

  if (rows_.image != image.cacheKey() || rows_.source != src) {
    const auto h = std::size_t(src.height());
    rows_ = RepeatedRows{image.cacheKey(), src, true, std::vector<int>(h), std::vector<RowKind>(h)};
    const QRgb* above = nullptr;
    for (int y = 0; y < src.height() && rows_.premultiplied; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(src.y() + y)) + src.x();
      bool opaque = true, clear = true;
      for (int x = 0; x < src.width(); ++x) {
        const QRgb texel = line[x];
        const int a = qAlpha(texel);
        opaque = opaque && a == 255;
        clear = clear && texel == 0;
        // Blending every texel gives the sprite path's pixels (which skips clear texels and
        // copies opaque ones) only for art that is premultiplied as it should be.
        if ((a == 0 && texel != 0) || qRed(texel) > a || qGreen(texel) > a || qBlue(texel) > a) {
          rows_.premultiplied = false;
          break;
        }
      }
      rows_.kind[std::size_t(y)] =
          opaque ? RowKind::opaque : (clear ? RowKind::clear : RowKind::mixed);
      const bool repeats =
          above && std::memcmp(line, above, std::size_t(src.width()) * sizeof(QRgb)) == 0;
      rows_.runStart[std::size_t(y)] = repeats ? rows_.runStart[std::size_t(y) - 1] : y;
      above = line;
    }
  }
  if (!rows_.premultiplied) return false;

  auto* dest = static_cast<QImage*>(painter.device());
  QRect bounds = dest->rect();
  if (painter.hasClipping()) bounds &= *RectClipScope::deviceClip(painter);
  static std::vector<int> columns, rows;
  static std::vector<QRgb> expanded;
  const int left =
      sampleAxis(x0, x1, src.x(), src.width(), bounds.left(), bounds.right() + 1, columns);
  const int top =
      sampleAxis(y0, y1, src.y(), src.height(), bounds.top(), bounds.bottom() + 1, rows);
  // Unsampled columns only at the ends (rounding at an edge): the rest is one span.
  int a = 0, b = int(columns.size());
  while (a < b && columns[std::size_t(a)] < 0) ++a;
  while (b > a && columns[std::size_t(b) - 1] < 0) --b;
  if (std::any_of(columns.begin() + a, columns.begin() + b, [](int c) { return c < 0; }))
    return false;
  DeferredBlits::flush();  // what is held back lies under this layer
  if (a == b) return true;
  const int n = b - a;
  expanded.resize(std::size_t(n));
  // constBits: the painter writes into this very buffer; bits() could detach it.
  auto* destBits = const_cast<uchar*>(dest->constBits());
  const qsizetype stride = dest->bytesPerLine();
  const int* sampled = columns.data() + a;
  const bool skips =
      !overdrawn_.isEmpty() && overdrawn_.left() <= left + a && overdrawn_.right() >= left + b - 1;
  int expandedRun = -1;
  for (std::size_t j = 0; j < rows.size(); ++j) {
    const int row = rows[j];
    if (row < 0) continue;
    if (const int y = top + int(j); skips && y >= overdrawn_.top() && y <= overdrawn_.bottom())
      continue;
    const RowKind kind = rows_.kind[std::size_t(row)];
    if (kind == RowKind::clear) continue;
    if (const int run = rows_.runStart[std::size_t(row)]; run != expandedRun) {
      const auto* line =
          reinterpret_cast<const QRgb*>(image.constScanLine(src.y() + row)) + src.x();
      gatherColumns(expanded.data(), line, sampled, n);
      expandedRun = run;
    }
    auto* out = reinterpret_cast<QRgb*>(destBits + stride * (top + qsizetype(j))) + left + a;
    if (kind == RowKind::opaque)
      std::memcpy(out, expanded.data(), std::size_t(n) * sizeof(QRgb));
    else
      blendRunOver(out, expanded.data(), n);
  }
  ++opaqueDraws_;
  return true;
}

QRect BackdropLayer::coveredArea(const QTransform& parent, const QRect& view) {
  const Sprite& art = sprite();
  const Paint& look = paint();
  if (angle() != 0.0 || art.isNull() || !look.nearest || look.clampedOpacity() != 1.0 ||
      look.blendMode != BlendMode::SrcOver || (look.colorFilter && !look.colorFilter->isNone()))
    return {};
  const QTransform device = transform() * parent;
  if (device.type() > QTransform::TxScale) return {};
  // A nearest draw gives every pixel whose centre it covers a texel (the sampling's rounding
  // reaches a fraction of a texel, not half a pixel); the pixels wholly inside are counted.
  const QRectF drawn = device.mapRect(QRectF(QPointF(0, 0), size()));
  const QRect inside =
      QRect(QPoint(int(std::ceil(drawn.left())), int(std::ceil(drawn.top()))),
            QPoint(int(std::floor(drawn.right())) - 1, int(std::floor(drawn.bottom())) - 1)) &
      view;
  if (inside.isEmpty()) return {};
  const QImage& image = art.image();
  if (opaqueArt_.image != image.cacheKey() || opaqueArt_.source != art.source()) {
    opaqueArt_ = OpaqueArt{image.cacheKey(), art.source(), false};
    const QRect src = art.source().toAlignedRect() & image.rect();
    if (image.format() == QImage::Format_ARGB32_Premultiplied && !src.isEmpty()) {
      const QImage part(image.constScanLine(src.top()) + std::size_t(src.left()) * sizeof(QRgb),
                        src.width(), src.height(), image.bytesPerLine(),
                        QImage::Format_ARGB32_Premultiplied);
      opaqueArt_.opaque = fullyOpaque(part);
    }
  }
  if (!opaqueArt_.opaque) return {};
  // Flush with the view on a side counts as reaching it (as before: every pixel whose centre
  // it covers is drawn).
  if (drawn.contains(QRectF(view))) return view;
  return inside;
}

QRect BackdropLayer::opaqueRows(const QTransform& parent, const QRect& view) {
  const Sprite& art = sprite();
  const Paint& look = paint();
  if (view.isEmpty() || angle() != 0.0 || art.isNull() || !look.nearest ||
      look.clampedOpacity() != 1.0 || look.blendMode != BlendMode::SrcOver ||
      (look.colorFilter && !look.colorFilter->isNone()))
    return {};
  const QTransform device = transform() * parent;
  if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0) return {};
  const QImage& image = art.image();
  const QRectF source = art.source();
  if (band_.image != image.cacheKey() || band_.source != source) {
    band_ = OpaqueBand{image.cacheKey(), source, 0, 0};
    // Only whole texel rows inside the source count.
    const int top = int(std::ceil(source.top())), bottom = int(std::floor(source.bottom()));
    const int from = int(std::floor(source.left())), to = int(std::ceil(source.right()));
    if (image.format() == QImage::Format_ARGB32_Premultiplied && from >= 0 && to <= image.width() &&
        top >= 0 && bottom <= image.height() && to > from) {
      int run = top;
      for (int y = top; y < bottom; ++y) {
        if (!allOpaque(reinterpret_cast<const QRgb*>(image.constScanLine(y)) + from, to - from))
          run = y + 1;
        else if (y + 1 - run > band_.end - band_.first)
          band_.first = run, band_.end = y + 1;
      }
    }
  }
  if (band_.end <= band_.first) return {};
  // A texel's margin inside the band and a pixel's inside its device rows: the sampling's
  // rounding (and the sprite path's other route for whole factors) stays well within both.
  const double perTexel = size().height() / source.height();
  const QRectF band(0, (band_.first + 1 - source.top()) * perTexel, size().width(),
                    (band_.end - band_.first - 2) * perTexel);
  if (!(band.height() > 0)) return {};
  const QRectF drawn = device.mapRect(band);
  if (drawn.left() > view.left() - 1 || drawn.right() < view.right() + 2) return {};
  const int first = std::max(view.top(), int(std::ceil(drawn.top())) + 1);
  const int last = std::min(view.bottom(), int(std::floor(drawn.bottom())) - 2);
  if (last < first) return {};
  return QRect(view.left(), first, view.width(), last - first + 1);
}

bool BackdropLayer::coversView(const QTransform& parent, const QRect& view) {
  return !view.isEmpty() && coveredArea(parent, view) == view;
}

void BackdropLayer::render(QPainter& painter) {
  const QRectF target(QPointF(0, 0), size());
  if (angle() == 0.0) {
    renderEdges(painter);
    if (!cache_.draw(painter, sprite(), target, paint(), nullptr, overdrawn_) &&
        !renderOpaque(painter))
      SpriteComponent::render(painter);
    return;
  }
  // The painter holds this layer's transform on top of its parent's: take the turn out again.
  const QTransform own = transform();
  bool invertible = false;
  const QTransform parent = own.inverted(&invertible) * painter.deviceTransform();
  const QPointF o = anchor().of(size());
  const QTransform unturnedOwn(scale().x(), 0, 0, scale().y(), position().x() - scale().x() * o.x(),
                               position().y() - scale().y() * o.y());
  ScaledLayerCache::Turn turn;
  turn.unturned = unturnedOwn * parent;
  turn.pivot = parent.map(position().value());
  turn.angle = angle();
  // Only a parent that scales both axes alike and does not mirror keeps the angle on screen.
  // Larger turns than a sway's are left to the direct draw: a turned copy is only as close as
  // rounding for small angles.
  const bool plain = invertible && parent.type() <= QTransform::TxScale && parent.m11() > 0 &&
                     std::abs(parent.m11() - parent.m22()) < 1e-9 && std::abs(angle()) <= kMaxTurn;
  // A swaying world pans too: its edges go on mirrored as an unturned layer's do.
  if (plain) renderEdges(painter, &turn);
  if (!plain || !cache_.draw(painter, sprite(), target, paint(), &turn))
    SpriteComponent::render(painter);
}

}  // namespace grivvet::game
