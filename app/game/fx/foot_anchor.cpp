/*
 * Measures where a sprite stands and what shape it covers by testing pixels for opacity, and keeps
 * the results in two static maps by key. The measure functions convert the image to RGBA8888, scan
 * its bytes and insert the result; the lookup functions only read the maps. Once a key is cached,
 * the image and frame passed with it are ignored.
 */
#include "fx/foot_anchor.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace grivvet::fx {

namespace {

constexpr std::uint8_t kOpaqueAlpha = 40;

long nearest(double v) {
  return std::lround(v);  // halves away from zero
}

// Alpha is the fourth byte, so pixel 5 is read at byte 23. An index outside the buffer counts as
// transparent, but a column past the image width would land in the next row, so frames must lie
// within the width.
bool opaqueAt(const std::uint8_t* rgba, std::size_t bytes, long index) {
  if (index < 0) return false;
  const std::size_t a = std::size_t(index) * 4 + 3;
  return a < bytes && rgba[a] >= kOpaqueAlpha;
}

QHash<QString, FootAnchor>& anchorCache() {
  static QHash<QString, FootAnchor> c;
  return c;
}

QHash<QString, FighterSilhouette>& silhouetteCache() {
  static QHash<QString, FighterSilhouette> c;
  return c;
}

// An even count answers the mean of the middle two: 0.1 and 0.3 give 0.2.
std::optional<double> median(std::vector<double> v) {
  if (v.empty()) return std::nullopt;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QImage rgbaOf(const QImage& image) {
  return image.convertToFormat(QImage::Format_RGBA8888);
}

}  // namespace

FootAnchor scanFootAnchor(const std::uint8_t* rgba, std::size_t bytes, int width, QRectF frame) {
  const double L = frame.left(), T = frame.top(), R = frame.right(), B = frame.bottom();
  long count = 0;
  double sum = 0;
  long lo = 0, hi = 0;
  // Only the lowest 14% of the frame counts as feet: rows 86 to 99 of a frame 100 high.
  for (long row = nearest(B - (B - T) * 0.14); row < nearest(B); ++row)
    for (long col = nearest(L); col < nearest(R); ++col) {
      if (!opaqueAt(rgba, bytes, long(width) * row + col)) continue;
      // The first hit seeds both ends; starting from 0 would stretch the footprint to the sheet's
      // left edge for frames further right.
      if (count == 0) lo = hi = col;
      lo = std::min(lo, col);
      hi = std::max(hi, col);
      sum += double(col);
      ++count;
    }
  if (count == 0) return {};
  const double w = R - L;
  FootAnchor a;
  // With left 0, width 100, a mean column of 60 and opaque columns from 40 to 80, the offset is
  // 0.1 and the half footprint 0.2.
  a.offset = std::clamp((sum / double(count) - (L + w / 2)) / w, -0.25, 0.25);
  a.footprintHalf = std::clamp(double(hi - lo) / 2 / w, 0.04, 0.4);
  return a;
}

// The cells come from the given frame alone, while the frame records walk the whole sheet in steps
// of that frame's size, starting at its top left corner.
FighterSilhouette scanFighterSilhouette(const std::uint8_t* rgba, std::size_t bytes, int width,
                                        QRectF frame) {
  constexpr int n = FighterSilhouette::size;
  const double L = frame.left(), T = frame.top(), R = frame.right(), B = frame.bottom();
  std::vector<std::uint8_t> occupied(n * n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      bool hit = false;
      // Neighbouring cells share the same rounded bound, so they meet without gap or overlap: in a
      // frame 256 high at top 0, cell row 0 covers pixel rows 0 to 10 and cell row 1 starts at 11.
      for (long row = nearest(T + i * (B - T) / n);
           !hit && row < nearest(T + (i + 1) * (B - T) / n); ++row)
        for (long col = nearest(L + j * (R - L) / n); col < nearest(L + (j + 1) * (R - L) / n);
             ++col)
          if (opaqueAt(rgba, bytes, long(width) * row + col)) {
            hit = true;
            break;
          }
      occupied[i * n + j] = hit;
    }
  FighterSilhouette s;
  s.cells.assign(n * n, 0);
  // Growth reads occupied and writes cells, so it reaches one cell in each direction and does not
  // feed on itself.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int di = -1; di <= 1 && !s.cells[i * n + j]; ++di)
        for (int dj = -1; dj <= 1; ++dj) {
          const int a = i + di, b = j + dj;
          if (a >= 0 && a < n && b >= 0 && b < n && occupied[a * n + b]) {
            s.cells[i * n + j] = 1;
            break;
          }
        }

  const long fw = nearest(R - L);
  const long fh = nearest(B - T);
  // Without a positive step the loops below would not advance; the cells are still returned, with
  // no frames.
  if (fw <= 0 || fh <= 0 || width <= 0) return s;
  const long imageH = long(bytes / (4 * std::size_t(width)));
  const long d = nearest(fw * 15.0 / 256);
  std::vector<long> columns(fw);
  for (long top = 0; top + fh <= imageH; top += fh)
    for (long left = 0; left + fw <= width; left += fw) {
      std::fill(columns.begin(), columns.end(), 0);
      long total = 0, lowest = -1;
      for (long row = top; row < top + fh; ++row)
        for (long c = 0; c < fw; ++c)
          if (opaqueAt(rgba, bytes, long(width) * row + left + c)) {
            ++columns[c];
            ++total;
            lowest = row;
          }
      SilhouetteFrame rec;
      if (total == 0) {
        rec.empty = true;
        // Empty frames are recorded too, so an index keeps matching its place in the sheet.
        s.frames.push_back(rec);
        continue;
      }
      long median = 0, run = 0;
      for (long c = 0; c < fw; ++c) {
        run += columns[c];
        // The median column splits the opaque pixels in half: counts 1, 5, 2 give column 1. The
        // head is sought only within d columns of it, so something raised far to the side is not
        // taken for the head. That column holds an opaque pixel itself, so the search finds a row.
        if (run * 2 >= total) {
          median = c;
          break;
        }
      }
      const long c0 = std::max(0L, median - d), c1 = std::min(fw - 1, median + d);
      long head = top;
      bool found = false;
      for (long row = top; row < top + fh && !found; ++row)
        for (long c = c0; c <= c1; ++c)
          if (opaqueAt(rgba, bytes, long(width) * row + left + c)) {
            head = row;
            found = true;
            break;
          }
      // The + 1 makes bottom the end of the lowest pixel row, so a frame filled to its last row
      // gives exactly 1.
      rec.bottom = double(lowest + 1 - top) / double(fh);
      rec.top = double(head - top) / double(fh);
      s.frames.push_back(rec);
    }
  return s;
}

const SilhouetteFrame* FighterSilhouette::frame(int index) const {
  if (index < 0 || index >= int(frames.size()) || frames[index].empty) return nullptr;
  return &frames[index];
}

std::optional<double> FighterSilhouette::medianTop() const {
  std::vector<double> v;
  for (const auto& f : frames)
    if (!f.empty) v.push_back(f.top);
  return median(std::move(v));
}

std::optional<double> FighterSilhouette::medianBottom() const {
  std::vector<double> v;
  for (const auto& f : frames)
    if (!f.empty) v.push_back(f.bottom);
  return median(std::move(v));
}

double measureFootAnchor(const QString& key, const QImage& image, QRectF frame) {
  auto& cache = anchorCache();
  if (auto it = cache.constFind(key); it != cache.constEnd()) return it->offset;
  FootAnchor a;
  if (!image.isNull()) {
    const QImage rgba = rgbaOf(image);
    a = scanFootAnchor(rgba.constBits(), std::size_t(rgba.sizeInBytes()), rgba.width(), frame);
  }
  cache.insert(key, a);
  return a.offset;
}

std::optional<FighterSilhouette> measureFighterSilhouette(const QString& key, const QImage& image,
                                                          QRectF frame) {
  auto& cache = silhouetteCache();
  if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  if (image.isNull()) return std::nullopt;
  const QImage rgba = rgbaOf(image);
  auto s =
      scanFighterSilhouette(rgba.constBits(), std::size_t(rgba.sizeInBytes()), rgba.width(), frame);
  cache.insert(key, s);
  return s;
}

std::optional<double> footAnchorOffsetFor(const QString& key) {
  auto& cache = anchorCache();
  auto it = cache.constFind(key);
  return it == cache.constEnd() ? std::nullopt : std::optional<double>(it->offset);
}

std::optional<double> footprintHalfFor(const QString& key) {
  auto& cache = anchorCache();
  auto it = cache.constFind(key);
  return it == cache.constEnd() ? std::nullopt : std::optional<double>(it->footprintHalf);
}

// The pointer leads into the hash, and a later insert may move the entries, so read it at once
// rather than keep it.
const FighterSilhouette* fighterSilhouetteFor(const QString& key) {
  auto& cache = silhouetteCache();
  auto it = cache.constFind(key);
  return it == cache.constEnd() ? nullptr : &*it;
}

}  // namespace grivvet::fx
