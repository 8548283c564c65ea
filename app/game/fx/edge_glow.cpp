#include "fx/edge_glow.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <numbers>
#include <unordered_map>

#include "canvas/byte_runs.h"
#include "canvas/cache_registry.h"
#include "engine/position_component.h"
#include "engine/sprite.h"
#include "fx/particles/square_fill.h"

namespace grivvet::fx {

namespace {

int nearestInt(double v) {
  return int(std::lround(v));
}

QString maskKey(const Sprite& sprite, int cells) {
  const QRectF r = sprite.source();
  return QStringLiteral("%1|%2,%3|%4x%5|%6")
      .arg(sprite.image().cacheKey())
      .arg(r.x())
      .arg(r.y())
      .arg(r.width())
      .arg(r.height())
      .arg(cells);
}

std::size_t bytesOf(const GlowMask& m) {
  return m.solid.size() + m.solidCells.size() * sizeof(std::uint32_t) +
         (m.columnTops.size() + m.columnBottoms.size()) * sizeof(std::int32_t);
}

// The masks of the frames in use, least recently used first to go beyond a budget that holds a
// battle's fighters several times over: masks of images decoded anew for a later battle (a new
// cache key) or of fighters long gone do not pile up for the rest of the run.
class MaskCache {
 public:
  static constexpr std::size_t kBudget = 32u << 20;
  std::shared_ptr<const GlowMask> value(const QString& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second.order);
    return it->second.mask;
  }
  void insert(const QString& key, std::shared_ptr<const GlowMask> mask) {
    if (auto it = entries_.find(key); it != entries_.end()) {
      bytes_ -= bytesOf(*it->second.mask);
      order_.erase(it->second.order);
      entries_.erase(it);
    }
    bytes_ += bytesOf(*mask);
    order_.push_front(key);
    entries_.emplace(key, Entry{std::move(mask), order_.begin()});
    while (bytes_ > kBudget && order_.size() > 1) {
      auto last = entries_.find(order_.back());
      bytes_ -= bytesOf(*last->second.mask);
      entries_.erase(last);
      order_.pop_back();
    }
  }
  std::size_t bytes() const { return bytes_; }
  void clear() {
    entries_ = {};
    order_ = {};
    bytes_ = 0;
  }

 private:
  struct Entry {
    std::shared_ptr<const GlowMask> mask;
    std::list<QString>::iterator order;
  };
  std::unordered_map<QString, Entry> entries_;
  std::list<QString> order_;  // most recent first
  std::size_t bytes_ = 0;
};

MaskCache& maskCache() {
  static MaskCache c;
  // Masks of a battle's frames: the next battle's load makes its own, of art it decodes anew.
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "glow masks",
                          .limit = MaskCache::kBudget,
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return c.bytes(); },
                          .release = [] { c.clear(); }});
  return c;
}

QColor argb(std::uint32_t c, double alphaFactor) {
  QColor q = QColor::fromRgba(c);
  q.setAlphaF(std::clamp(q.alphaF() * alphaFactor, 0.0, 1.0));
  return q;
}

constexpr int kDirs[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

bool exactGrid(int cells, double left, double top, double w, double h) {
  return w == cells && h == cells && left == std::floor(left) && top == std::floor(top);
}

// The pixels [lo, hi) along one axis that each of the `cells` rows or columns covers; one pixel
// each when the grid sits exactly on the pixels.
struct Spans {
  std::vector<long> lo, hi;
};

Spans spansOf(double origin, double extent, int cells, bool exact) {
  Spans s;
  s.lo.resize(std::size_t(cells));
  s.hi.resize(std::size_t(cells));
  for (int k = 0; k < cells; ++k) {
    if (exact) {
      s.lo[k] = long(origin) + k;
      s.hi[k] = s.lo[k] + 1;
    } else {
      s.lo[k] = long(std::floor(origin + k * extent / cells));
      s.hi[k] = long(std::ceil(origin + (k + 1) * extent / cells));
    }
  }
  return s;
}

// A cell is covered when at least half of its pixels inside the image have alpha above 7.
// `rowAt(y)`: the alpha byte of pixel (xBase, y) of row y, each next pixel 4 bytes on; only
// rows and columns some cell covers inside the image are read.
template <class RowAt>
GlowMask buildMask(long width, long height, int cells, bool exact, const Spans& xs, const Spans& ys,
                   long xBase, RowAt rowAt) {
  GlowMask m;
  m.cells = cells;
  m.solid.assign(std::size_t(cells) * cells, 0);
  m.columnTops.assign(cells, -1);
  m.columnBottoms.assign(cells, -1);
  // Rows are visited top to bottom.
  auto set = [&](int i, int j) {
    m.solid[std::size_t(i) * cells + j] = 1;
    m.solidCells.push_back(std::uint32_t(i * cells + j));
    if (m.columnTops[j] < 0) m.columnTops[j] = i;
    m.columnBottoms[j] = i;
  };
  if (exact) {  // one pixel a cell
    for (int i = 0; i < cells; ++i) {
      const long y = ys.lo[i];
      if (y < 0 || y >= height) continue;
      const std::uint8_t* row = rowAt(y);
      for (int j = 0; j < cells; ++j) {
        const long x = xs.lo[j];
        if (x >= 0 && x < width && row[(x - xBase) * 4] > 7) set(i, j);
      }
    }
    // Kept for the battle, hundreds of them: without the room the list grew into.
    m.solidCells.shrink_to_fit();
    return m;
  }
  std::vector<const std::uint8_t*> rows;
  for (int i = 0; i < cells; ++i) {
    const long y0 = std::max(0L, ys.lo[i]), y1 = std::min(height, ys.hi[i]);
    if (y0 >= y1) continue;
    rows.clear();
    for (long y = y0; y < y1; ++y) rows.push_back(rowAt(y));
    for (int j = 0; j < cells; ++j) {
      const long x0 = std::max(0L, xs.lo[j]), x1 = std::min(width, xs.hi[j]);
      if (x0 >= x1) continue;
      const long k = (x1 - x0) * (y1 - y0);
      long c = 0;
      for (const std::uint8_t* row : rows) {
        const std::uint8_t* a = row + (x0 - xBase) * 4;
        for (long x = x0; x < x1; ++x, a += 4) c += *a > 7;
      }
      if (2 * c >= k) set(i, j);
    }
  }
  m.solidCells.shrink_to_fit();
  return m;
}

// Where a pixel's alpha byte sits in formats read without conversion; -1 for the others.
int alphaByteOf(QImage::Format format) {
  switch (format) {
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
      return 3;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
    default:
      return -1;
  }
}

}  // namespace

GlowMask GlowMask::fromPixels(const std::uint8_t* rgba, int width, int height, int cells,
                              double left, double top, double w, double h) {
  const bool exact = exactGrid(cells, left, top, w, h);
  return buildMask(width, height, cells, exact, spansOf(left, w, cells, exact),
                   spansOf(top, h, cells, exact), 0,
                   [&](long y) { return rgba + std::size_t(y) * width * 4 + 3; });
}

std::shared_ptr<const GlowMask> GlowMask::cached(const Sprite& sprite, int cells) {
  return maskCache().value(maskKey(sprite, cells));
}

std::shared_ptr<const GlowMask> GlowMask::forSprite(const Sprite& sprite, int cells) {
  const QString key = maskKey(sprite, cells);
  if (auto m = maskCache().value(key)) return m;
  if (sprite.isNull() || cells <= 0) return nullptr;
  // Only the pixels under the frame are read (a battle load asks for some hundred masks on
  // 2048-pixel sheets): straight from the image when its alpha sits in the fourth byte of
  // each pixel, else from the converted rectangle alone.
  const QImage& image = sprite.image();
  const QRectF r = sprite.source();
  const bool exact = exactGrid(cells, r.x(), r.y(), r.width(), r.height());
  const Spans xs = spansOf(r.x(), r.width(), cells, exact);
  const Spans ys = spansOf(r.y(), r.height(), cells, exact);
  const long x0 = std::max(0L, *std::min_element(xs.lo.begin(), xs.lo.end()));
  const long x1 = std::min(long(image.width()), *std::max_element(xs.hi.begin(), xs.hi.end()));
  const long y0 = std::max(0L, *std::min_element(ys.lo.begin(), ys.lo.end()));
  const long y1 = std::min(long(image.height()), *std::max_element(ys.hi.begin(), ys.hi.end()));
  GlowMask mask;
  if (const int offset = alphaByteOf(image.format()); offset >= 0) {
    mask = buildMask(image.width(), image.height(), cells, exact, xs, ys, 0,
                     [&](long y) { return image.constScanLine(int(y)) + offset; });
  } else {
    QImage part;
    if (x0 < x1 && y0 < y1)
      part = image.copy(QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0)))
                 .convertToFormat(QImage::Format_RGBA8888);
    mask = buildMask(image.width(), image.height(), cells, exact, xs, ys, x0,
                     [&](long y) { return part.constScanLine(int(y - y0)) + 3; });
  }
  auto shared = std::make_shared<const GlowMask>(std::move(mask));
  maskCache().insert(key, shared);
  return shared;
}

int EdgeGlowPainter::cellsFor(double width) {
  return std::clamp(nearestInt(width / 2), 32, 192);
}

int EdgeGlowPainter::tongueStrideFor(int cells) {
  return std::clamp(nearestInt(3.0 * cells / 64), 2, 12);
}

int EdgeGlowPainter::tongueRiseFor(int cells) {
  return std::clamp(nearestInt(6.0 * cells / 64), 3, 26);
}

std::uint32_t EdgeGlowPainter::mix(std::uint32_t seed, std::uint32_t a, std::uint32_t b) {
  std::uint32_t h = (seed * 0x9E3779B1u) ^ 0x811C9DC5u ^ a;
  h = (h * 0x01000193u) & 0x3FFFFFFFu;
  h = ((h ^ b) * 0x01000193u) & 0x3FFFFFFFu;
  return h ^ (h >> 13);
}

double EdgeGlowPainter::hash01(std::uint32_t a, std::uint32_t b, std::uint32_t seed) {
  return double(mix(seed, a, b) % 10007u) / 10007.0;
}

std::vector<GlowTongue> EdgeGlowPainter::tonguesAt(const GlowMask& mask, int seed, double time) {
  std::vector<GlowTongue> out;
  const int stride = tongueStrideFor(mask.cells);
  for (int c = 0; c < mask.cells; c += stride) {
    if (mask.columnTops[c] < 0) continue;
    const double f = hash01(std::uint32_t(c), 0, std::uint32_t(seed)) + time / 0.3;
    const auto cycle = std::int64_t(std::floor(f));
    if (mix(std::uint32_t(seed), std::uint32_t(c), std::uint32_t(cycle)) % 1000u < 420u)
      out.push_back({c, mask.columnTops[c], f - double(cycle), cycle});
  }
  return out;
}

std::vector<std::uint8_t> EdgeGlowPainter::haloGrid(const GlowMask& mask, int t, int frame,
                                                    int* marginOut) {
  const int n = mask.cells;
  const int rise = tongueRiseFor(n);
  const int reach = t + 1;
  const int m = std::max(reach, rise + 2);
  const int W = n + 2 * m;
  std::vector<std::uint8_t> grid(std::size_t(W) * W, 0);
  // Every solid cell moved `radius` cells each way of `dirs` marks its cell `tone`. The margin
  // is at least the reach, so every mark lands inside the grid: whole rows of the mask are
  // copied over at once, a byte a cell, instead of a guarded write per cell and way.
  auto stamp = [&](std::uint8_t tone, int radius, std::initializer_list<int> dirs) {
    for (int d : dirs) {
      const auto& dir = kDirs[((d % 8) + 8) % 8];
      for (int r = 0; r < n; ++r) {
        const std::uint8_t* solid = mask.solid.data() + std::size_t(r) * n;
        std::uint8_t* out = grid.data() + std::size_t(r + m + dir[1] * radius) * W +
                            std::size_t(m + dir[0] * radius);
        for (int c = 0; c < n; ++c) out[c] = solid[c] ? tone : out[c];
      }
    }
  };
  stamp(3, reach, {frame + 7, frame, frame + 1});
  for (int radius = t; radius >= 2; --radius) stamp(2, radius, {0, 1, 2, 3, 4, 5, 6, 7});
  stamp(1, 1, {0, 1, 2, 3, 4, 5, 6, 7});

  // Marks lie within the reach of the body and the probes look twice the reach further: the
  // mask padded by three reaches answers every probe without a bounds check.
  const int pad = 3 * reach, P = n + 2 * pad;
  // Kept from one grid to the next: a large body's would be a fresh mapping each time.
  thread_local std::vector<std::uint8_t> padded;
  padded.assign(std::size_t(P) * P, 0);
  for (int r = 0; r < n; ++r)
    std::memcpy(padded.data() + std::size_t(r + pad) * P + pad,
                mask.solid.data() + std::size_t(r) * n, std::size_t(n));
  auto solidAt = [&](int r, int c) { return padded[std::size_t(r + pad) * P + (c + pad)] != 0; };
  // Cleared in place: a row's walk reads only the cells after the one it clears, and the probes
  // read the mask.
  for (int gr = 0; gr < W; ++gr) {
    std::uint8_t* row = grid.data() + std::size_t(gr) * W;
    const std::ptrdiff_t readable = std::ptrdiff_t(W - gr) * W;
    // Only marked cells are looked at: the clear ones between them are passed over in blocks.
    for (int gc = byteRunEnd(row, 0, W, readable, 0); gc < W;
         gc = byteRunEnd(row, gc + 1, W, readable, 0)) {
      const int r = gr - m, c = gc - m;
      if (solidAt(r, c)) continue;
      auto probe = [&](int dr, int dc) {
        for (int k = 1; k <= 2 * reach; ++k)
          if (solidAt(r + dr * k, c + dc * k)) return k;
        return 0;
      };
      const int L = probe(0, -1), R = probe(0, 1), U = probe(-1, 0), D = probe(1, 0);
      if ((L > 0 && R > 0 && L + R - 1 <= 2 * reach) || (U > 0 && D > 0 && U + D - 1 <= 2 * reach))
        row[gc] = 0;
    }
  }
  stamp(1, 0, {0});
  if (marginOut) *marginOut = m;
  return grid;
}

namespace {

// The halo grids of the masks drawn lately, by thickness and spark frame (sixteen per mask), least
// recently used first to go beyond the budget. An entry holds its mask, so a mask freed and
// another made at its address can never find the old one's grid.
class HaloGridCache {
 public:
  static constexpr std::size_t kBudget = EdgeGlowPainter::kKeptHaloBudget;
  const std::vector<std::uint8_t>& grid(const std::shared_ptr<const GlowMask>& mask, int t,
                                        int frame, int* margin) {
    frame = ((frame % 8) + 8) % 8;
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->mask == mask && it->t == t && it->frame == frame) {
        entries_.splice(entries_.begin(), entries_, it);
        *margin = it->margin;
        return it->grid;
      }
    Entry e{mask, t, frame, 0, {}};
    e.grid = EdgeGlowPainter::haloGrid(*mask, t, frame, &e.margin);
    bytes_ += e.grid.size();
    entries_.push_front(std::move(e));
    while (bytes_ > kBudget && entries_.size() > 1) {
      bytes_ -= entries_.back().grid.size();
      entries_.pop_back();
    }
    *margin = entries_.front().margin;
    return entries_.front().grid;
  }
  std::size_t bytes() const { return bytes_; }
  void clear() {
    entries_ = {};
    bytes_ = 0;
  }

 private:
  struct Entry {
    std::shared_ptr<const GlowMask> mask;
    int t, frame, margin;
    std::vector<std::uint8_t> grid;
  };
  std::list<Entry> entries_;  // most recent first
  std::size_t bytes_ = 0;
};

HaloGridCache& haloGridCache() {
  static HaloGridCache c;
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "glow halos",
                          .limit = HaloGridCache::kBudget,
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return c.bytes(); },
                          .release = [] { c.clear(); }});
  return c;
}

}  // namespace

std::size_t EdgeGlowPainter::keptHaloBytes() {
  return haloGridCache().bytes();
}

std::vector<std::uint8_t> EdgeGlowPainter::toneGrid(const GlowMask& mask, int t, int seed,
                                                    double time, int frame, int* marginOut) {
  int m = 0;
  std::vector<std::uint8_t> grid = haloGrid(mask, t, frame, &m);
  addTongues(grid, m, mask, t, seed, time);
  if (marginOut) *marginOut = m;
  return grid;
}

const std::vector<std::uint8_t>& EdgeGlowPainter::toneGrid(
    const std::shared_ptr<const GlowMask>& mask, int t, int seed, double time, int frame,
    int* marginOut) {
  int m = 0;
  // Kept from frame to frame: a large body's grid copied anew each frame would be a fresh
  // mapping whose pages fault in as it is written.
  thread_local std::vector<std::uint8_t> grid;
  const std::vector<std::uint8_t>& halo = haloGridCache().grid(mask, t, frame, &m);
  grid.assign(halo.begin(), halo.end());
  addTongues(grid, m, *mask, t, seed, time);
  if (marginOut) *marginOut = m;
  return grid;
}

void EdgeGlowPainter::addTongues(std::vector<std::uint8_t>& grid, int m, const GlowMask& mask,
                                 int t, int seed, double time) {
  const int rise = tongueRiseFor(mask.cells);
  const int W = mask.cells + 2 * m;
  auto put = [&](int row, int col, std::uint8_t tone) {
    if (row >= 0 && col >= 0 && row < W && col < W) grid[std::size_t(row) * W + col] = tone;
  };
  const int thick = t - 1;
  for (const GlowTongue& g : tonguesAt(mask, seed, time)) {
    const double p = g.phase;
    const double tri = p < 0.5 ? 2 * p : 2 * (1 - p);
    const int length = nearestInt(tri * rise) + 1;
    const int lift = nearestInt(p * p * rise * 0.6);
    const double sway =
        hash01(std::uint32_t(g.column), std::uint32_t(g.cycle), std::uint32_t(seed));
    const int hot = p > 0.75 ? 1 : 0;
    const int side =
        mix(std::uint32_t(seed), std::uint32_t(g.column), std::uint32_t(g.cycle + 7)) % 2 ? -1 : 1;
    for (int i = 0; i < length; ++i) {
      const int wobble = std::clamp(
          nearestInt(std::sin(0.9 * i + 2 * std::numbers::pi * sway + 7 * p) * 1.45), -1, 1);
      const bool wide = i < 0.35 * length && length > 2;
      int tone = i == 0 ? 1 : (i < 0.6 * length ? 2 : 3);
      tone += hot;
      if (tone > 3) break;
      const int row = m + g.topRow - thick - 1 - lift - i;
      if (row < 0 || row >= W) continue;
      for (int j = 0; j <= (wide ? 1 : 0); ++j)
        put(row, m + g.column + wobble + j * side, std::uint8_t(tone));
    }
  }
}

namespace {

void paintTones(QPainter& painter, const std::vector<std::uint8_t>& grid, int m, int n, QSizeF size,
                const AbilityPalette& palette, double intensity) {
  const int W = n + 2 * m;
  // Each tone as its colour and the alpha argb() gives it: the fill keeps the few premultiplied
  // colours it met last instead of converting a QColor for each of hundreds of runs.
  struct Tone {
    std::uint32_t argb;
    float alpha;
  };
  const auto tone = [&](std::uint32_t c) { return Tone{c, float(argb(c, intensity).alphaF())}; };
  const Tone tones[4] = {{}, tone(palette.core), tone(palette.glow), tone(palette.spark)};
  const double cw = size.width() / n, ch = size.height() / n;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  // Straight into the frame's pixels where the painter allows it (a halo is hundreds of runs).
  SquareFill fill(painter);
  // Drawn straight into an image, a row of cells wholly above or below it fills nothing (a
  // particle layer's mask is often a band across the body): such rows are passed over unread.
  const QTransform device = painter.deviceTransform();
  const double deviceHeight = painter.device() ? painter.device()->height() : 0;
  const auto offImage = [&](int j) {
    const double top = (j - m) * ch, bottom = (j - m + 1) * ch;
    const double y0 = device.m22() * top + device.dy();
    const double y1 = y0 + device.m22() * (bottom - top);
    return std::max(y0, y1) <= -1 || std::min(y0, y1) >= deviceHeight + 1;
  };
  for (int j = 0; j < W; ++j) {
    if (fill.direct() && offImage(j)) continue;
    const std::uint8_t* row = grid.data() + std::size_t(j) * W;
    const std::ptrdiff_t readable = std::ptrdiff_t(W - j) * W;
    int q = byteRunEnd(row, 0, W, readable, 0);
    while (q < W) {
      const Tone& t = tones[row[q]];
      const int q2 = byteRunEnd(row, q + 1, W, readable, row[q]);
      fill.fill(
          QRectF(QPointF((q - m) * cw, (j - m) * ch), QPointF((q2 - m) * cw, (j - m + 1) * ch)),
          t.argb, t.alpha);
      q = byteRunEnd(row, q2, W, readable, 0);
    }
  }
  painter.restore();
}

}  // namespace

void EdgeGlowPainter::paint(QPainter& painter, const GlowMask& mask, QSizeF size, int thickness,
                            const AbilityPalette& palette, int seed, double intensity, double time,
                            int frame) {
  if (intensity <= 0 || mask.cells <= 0) return;
  int m = 0;
  const auto grid = toneGrid(mask, thickness, seed, time, frame, &m);
  paintTones(painter, grid, m, mask.cells, size, palette, intensity);
}

void EdgeGlowPainter::paint(QPainter& painter, const std::shared_ptr<const GlowMask>& mask,
                            QSizeF size, int thickness, const AbilityPalette& palette, int seed,
                            double intensity, double time, int frame) {
  if (!mask || intensity <= 0 || mask->cells <= 0) return;
  int m = 0;
  const auto& grid = toneGrid(mask, thickness, seed, time, frame, &m);
  paintTones(painter, grid, m, mask->cells, size, palette, intensity);
}

FighterEdgeGlow::FighterEdgeGlow(PositionComponent* body,
                                 std::function<const Sprite*()> currentFrame,
                                 std::function<bool()> isActive, AbilityPalette palette, int seed,
                                 double duration)
    : body_(body),
      currentFrame_(std::move(currentFrame)),
      isActive_(std::move(isActive)),
      palette_(std::move(palette)),
      seed_(seed),
      duration_(duration) {
  setPriority(-2);
}

void FighterEdgeGlow::update(double dt) {
  elapsed_ += dt;
  if (elapsed_ >= duration_ || (isActive_ && !isActive_())) {
    removeFromParent();
    return;
  }
  const Sprite* frame = currentFrame_ ? currentFrame_() : nullptr;
  auto* body = body_.get();
  if (!frame || !body) return;
  const int cells = EdgeGlowPainter::cellsFor(body->width() * std::abs(body->scale().x()));
  if (auto m = GlowMask::cached(*frame, cells))
    mask_ = std::move(m);
  else if (auto computed = GlowMask::forSprite(*frame, cells))
    mask_ = std::move(computed);
}

double FighterEdgeGlow::intensity() const {
  if (elapsed_ < 0.05) return 0.5;
  const double remaining = duration_ - elapsed_;
  if (remaining < 0.05) return 0.25;
  return remaining >= 0.15 ? 1.0 : 0.5;
}

int FighterEdgeGlow::thickness() const {
  return (long(std::floor(10 * elapsed_)) % 4) >= 2 ? 2 : 1;
}

void FighterEdgeGlow::render(QPainter& painter) {
  auto* body = body_.get();
  if (!mask_ || !body) return;
  painter.save();
  painter.setTransform(body->transform(), true);
  EdgeGlowPainter::paint(painter, mask_, body->size(), thickness(), palette_, seed_, intensity(),
                         elapsed_, int(std::floor(elapsed_ / 0.06)) % 8);
  painter.restore();
}

}  // namespace grivvet::fx
