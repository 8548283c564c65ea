/*
 * Turns vector shapes into shaded pixel art on a small grid of cells. Ellipses, polygons and limbs
 * all end in part, which stamps the covered cells with a palette ramp, a shade and a rising part
 * id; finish later compares the ids of neighbouring cells to draw seams, adds the outline, and
 * only then scales up. Draw order therefore matters: later shapes cover earlier ones. Random
 * numbers and the text hash use fixed integer arithmetic, so the same seed gives the same values
 * again.
 */
#include "pixel_art.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace artgen {

uint64_t Rng::next() {
  uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

double Rng::uniform() {
  // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the largest
  // result stays just below 1.
  return double(next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::range(double lo, double hi) {
  return lo + (hi - lo) * uniform();
}

int Rng::range(int lo, int hiInclusive) {
  // An empty or reversed range returns lo without using up a number from the stream.
  if (hiInclusive <= lo) return lo;
  // For range(3, 7) the modulo is 5, giving 0 to 4 and so 3 to 7.
  return lo + int(next() % uint64_t(hiInclusive - lo + 1));
}

uint64_t hashText(std::string_view text, uint64_t seed) {
  // FNV-1a order: mix the byte in, then multiply. Empty text returns the seed unchanged, and
  // unsigned char keeps bytes above 127 from being sign-extended.
  uint64_t h = seed;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

namespace {

// Rows follow the order of the Ramp enum, which indexes them directly; a new ramp needs its row at
// the same position.
constexpr std::array<std::array<QRgb, kRampShades>, size_t(Ramp::Count)> kRamps = {{
    {0xff140c1c, 0xff241a2e, 0xff3a2d44, 0xff564a5e, 0xff7a6e80},  // Ink
    {0xff3b2218, 0xff5e3a24, 0xff86552f, 0xffa8753f, 0xffc99a5a},  // Brown
    {0xff5c3f2a, 0xff8a6340, 0xffb58a5a, 0xffd6b07a, 0xffeed3a0},  // Tan
    {0xff8a7d6a, 0xffb8a98e, 0xffdccfb0, 0xfff2ead2, 0xfffffbef},  // Cream
    {0xff6b2a14, 0xffa4461c, 0xffd8702a, 0xfff09a3e, 0xfff8c46a},  // Orange
    {0xff4e1420, 0xff8a1f2a, 0xffc2323a, 0xffe6604e, 0xfff6957a},  // Red
    {0xff6e2a4a, 0xffa5476e, 0xffd6708e, 0xfff09ab0, 0xfffbc6d2},  // Pink
    {0xff6a4a10, 0xffa07418, 0xffd4a424, 0xfff0d048, 0xfffff09a},  // Gold
    {0xff143a26, 0xff1f5e30, 0xff35883a, 0xff62b048, 0xffa0d468},  // Green
    {0xff2a4a14, 0xff4a7220, 0xff76a02a, 0xffa8c844, 0xffd6e67a},  // Leaf
    {0xff0e3a40, 0xff17605e, 0xff23887a, 0xff4cb4a0, 0xff8ad8c0},  // Teal
    {0xff14284e, 0xff1e4686, 0xff2f6cc0, 0xff5a9ae0, 0xff9ccaf4},  // Blue
    {0xff0e1026, 0xff1a1e44, 0xff2a3264, 0xff3e4c8a, 0xff5e70b0},  // Navy
    {0xff2a1440, 0xff48226a, 0xff6e3696, 0xff9a5cbc, 0xffc490dc},  // Purple
    {0xff4a3a66, 0xff6e5c8e, 0xff9a88b6, 0xffc2b4d8, 0xffe6dcf2},  // Lilac
    {0xff26262e, 0xff44444e, 0xff6a6a74, 0xff9696a0, 0xffc6c6ce},  // Grey
    {0xff1c2630, 0xff2e4050, 0xff4a6070, 0xff6e8898, 0xff9cb4c0},  // Slate
    {0xff5a4422, 0xff8a6a34, 0xffbc9a52, 0xffdcc27a, 0xfff2e2aa},  // Sand
    {0xff2e2a2a, 0xff4a4440, 0xff6e665e, 0xff948a7e, 0xffbcb2a4},  // Stone
}};

}  // namespace

QColor rampColor(Ramp ramp, int shade) {
  // The modulo keeps an out-of-range ramp inside the table: Ramp::Count, 19, wraps to row 0.
  const auto& r = kRamps[size_t(ramp) % kRamps.size()];
  return QColor::fromRgba(r[size_t(std::clamp(shade, 0, kRampShades - 1))]);
}

QImage blank(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  return img;
}

QColor outlineColor() {
  return QColor::fromRgba(0xff140c1c);
}

PixelCanvas::PixelCanvas(int width, int height)
    : w_(width), h_(height), cells_(size_t(width * height)) {}

std::vector<uint8_t> PixelCanvas::rasterize(const QPainterPath& path) const {
  QImage mask(w_, h_, QImage::Format_Grayscale8);
  mask.fill(0);
  {
    QPainter p(&mask);
    // Without antialiasing a cell is either in or out, so parts have no half-covered edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(transform_.map(path));
  }
  std::vector<uint8_t> out(size_t(w_ * h_));
  for (int y = 0; y < h_; ++y) {
    // Fetched row by row, because QImage pads its lines to a multiple of four bytes.
    const uchar* line = mask.constScanLine(y);
    for (int x = 0; x < w_; ++x) out[size_t(y * w_ + x)] = line[x] > 127 ? 1 : 0;
  }
  return out;
}

void PixelCanvas::part(const QPainterPath& path, Tone tone, PartStyle style) {
  const auto mask = rasterize(path);
  // Points off the canvas count as outside, so a shape cut by the border is shaded there as at its
  // own edge.
  auto in = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w_ && y < h_ && mask[size_t(y * w_ + x)];
  };
  int minX = w_, minY = h_, maxX = -1, maxY = -1;
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x)
      if (in(x, y)) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  // A shape that covers no cell leaves here, before a part id is used.
  if (maxX < 0) return;
  const int extent = std::min(maxX - minX + 1, maxY - minY + 1);
  // Thicker shadow bands on bigger parts keep the shading readable at every size.
  const int depth = std::clamp(extent / 5, 1, 4);
  const uint16_t id = nextPart_++;
  for (int y = minY; y <= maxY; ++y)
    for (int x = minX; x <= maxX; ++x) {
      if (!in(x, y)) continue;
      int shade = tone.shade;
      if (style == PartStyle::Shaded && extent >= 3) {
        // Cells whose lower right surroundings fall outside the shape form the shadow; those with
        // the edge just above or to the upper left form the highlight. Shadow is tested first, so
        // it wins on narrow parts where both apply.
        if (!in(x + depth, y + depth) || !in(x, y + depth + 1))
          shade -= 1;
        else if (!in(x - 1, y - 1) || !in(x, y - 2))
          shade += 1;
      }
      Cell& c = cells_[size_t(y * w_ + x)];
      c.part = id;
      c.ramp = uint8_t(tone.ramp);
      c.shade = int8_t(std::clamp(shade, 0, kRampShades - 1));
      c.lines = style != PartStyle::Flat;
    }
}

void PixelCanvas::ellipse(QPointF centre, double rx, double ry, Tone tone, PartStyle style) {
  QPainterPath p;
  p.addEllipse(centre, rx, ry);
  part(p, tone, style);
}

void PixelCanvas::polygon(const std::vector<QPointF>& points, Tone tone, PartStyle style) {
  QPainterPath p;
  if (points.empty()) return;
  p.moveTo(points.front());
  for (size_t i = 1; i < points.size(); ++i) p.lineTo(points[i]);
  p.closeSubpath();
  part(p, tone, style);
}

void PixelCanvas::limb(QPointF from, QPointF to, double thickness, Tone tone, PartStyle style) {
  QPainterPath line;
  line.moveTo(from);
  line.lineTo(to);
  QPainterPathStroker stroker;
  stroker.setWidth(thickness);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  part(stroker.createStroke(line).simplified(), tone, style);
}

void PixelCanvas::pixel(int x, int y, Tone tone) {
  if (!transform_.isIdentity()) {
    // A scaled art pixel covers every cell whose centre falls inside it (at least one).
    const QRectF r = transform_.mapRect(QRectF(x, y, 1, 1));
    // At scale 2, x = 3 maps to 6..8 and covers cells 6 and 7. At scale 0.5, x = 2 maps to 1..1.5,
    // and the max keeps cell 1.
    const int x0 = int(std::ceil(r.left() - 0.5)),
              x1 = std::max(x0, int(std::ceil(r.right() - 0.5)) - 1);
    const int y0 = int(std::ceil(r.top() - 0.5)),
              y1 = std::max(y0, int(std::ceil(r.bottom() - 0.5)) - 1);
    // The cell coordinates are already mapped, so the calls below must run with the identity or
    // they would be mapped a second time.
    const QTransform keep = transform_;
    transform_.reset();
    for (int yy = y0; yy <= y1; ++yy)
      for (int xx = x0; xx <= x1; ++xx) pixel(xx, yy, tone);
    transform_ = keep;
    return;
  }
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  Cell& c = cells_[size_t(y * w_ + x)];
  c.part = nextPart_++;
  c.ramp = uint8_t(tone.ramp);
  c.shade = int8_t(std::clamp(tone.shade, 0, kRampShades - 1));
  // Without the lines flag the mark neither draws a seam nor causes one in a part drawn over it.
  c.lines = false;
}

void PixelCanvas::erase(const QPainterPath& path) {
  const auto mask = rasterize(path);
  // Cleared cells count as empty again, so finish can outline the rim of the hole too.
  for (size_t i = 0; i < cells_.size(); ++i)
    if (mask[i]) cells_[i] = Cell{};
}

bool PixelCanvas::opaque(int x, int y) const {
  return x >= 0 && y >= 0 && x < w_ && y < h_ && cells_[size_t(y * w_ + x)].part != 0;
}

QImage PixelCanvas::finish(int scale, bool outline) const {
  QImage small(w_, h_, QImage::Format_ARGB32);
  small.fill(Qt::transparent);
  const QRgb ink = outlineColor().rgba();
  for (int y = 0; y < h_; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(small.scanLine(y));
    for (int x = 0; x < w_; ++x) {
      const Cell& c = cells_[size_t(y * w_ + x)];
      if (c.part == 0) {
        if (!outline) continue;
        // The outline goes into empty cells straight beside a drawn one, so art touching the
        // canvas border has no outline on that side.
        const bool edge =
            opaque(x - 1, y) || opaque(x + 1, y) || opaque(x, y - 1) || opaque(x, y + 1);
        if (edge) line[x] = ink;
        continue;
      }
      int shade = c.shade;
      if (c.lines) {
        // A part drawn over an earlier one gets a dark line along the seam, so that limbs
        // in front of the body read as separate shapes.
        auto behind = [&](int nx, int ny) {
          if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_) return false;
          const Cell& n = cells_[size_t(ny * w_ + nx)];
          // Shades stay below 8, so ramp * 8 + shade is a distinct number per colour; cells of
          // equal colour meet without a seam.
          return n.part != 0 && n.part < c.part && n.ramp * 8 + n.shade != c.ramp * 8 + c.shade &&
                 n.lines;
        };
        if (behind(x - 1, y) || behind(x + 1, y) || behind(x, y - 1) || behind(x, y + 1)) {
          // The seam darkens the upper part's own cell, so the part behind keeps its pixels.
          line[x] = rampColor(Ramp(c.ramp), 0).darker(125).rgba();
          continue;
        }
      }
      line[x] = rampColor(Ramp(c.ramp), shade).rgba();
    }
  }
  return scale == 1 ? small : scaleNearest(small, scale);
}

QImage scaleNearest(const QImage& image, int factor) {
  return image.scaled(image.width() * factor, image.height() * factor, Qt::IgnoreAspectRatio,
                      Qt::FastTransformation);
}

void blitNearest(QImage& target, const QImage& image, QPoint at, int factor) {
  QPainter p(&target);
  // Nothing is cleared first: transparent pixels of the image let the target show through.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRect(at, image.size() * factor), image);
}

int countOpaque(const QImage& image, const QRect& rect) {
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  // Clipping to the image keeps the row reads in bounds; a rectangle wholly outside counts 0.
  const QRect r = rect.intersected(img.rect());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = r.left(); x <= r.right(); ++x)
      if (qAlpha(line[x]) > 39) ++n;
  }
  return n;
}

}  // namespace artgen
