/*
 * Finds the smallest rectangle around a cell's nonzero 32-bit texels by scanning its rows, and
 * remembers the answer under the image's cache key and the cell, so a repeated query costs one
 * hash lookup. Rows are indexed directly, so the cell must lie inside an atlas of four bytes a
 * texel.
 */
#include "canvas/lit_bounds.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace grivvet {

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
  // Bounds start inside out; a cell with no lit texel leaves left > right, which gives the empty
  // rectangle below.
  int left = cell.right() + 1, right = cell.left() - 1, top = cell.bottom() + 1,
      bottom = cell.top() - 1;
  for (int y = cell.top(); y <= cell.bottom(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(atlas.constScanLine(y));
    int first = cell.left();
    while (first <= cell.right() && row[first] == 0) ++first;
    if (first > cell.right()) continue;
    // This walk needs no bound check, as the texel at `first` is lit and stops it.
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

}  // namespace grivvet
