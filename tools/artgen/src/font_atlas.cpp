// Family "font": the display glyph atlas. Each of the 41 glyphs fills exactly its rectangle of the
// glyph table (the atlas readers cut them out by those numbers), drawn from the pixel font's
// 8 x 8 design grid in a gold display style whose colours all have the hue 45 degrees, so that
// tinting by hue rotation starts from gold. Texts are set with letter spacings of -2 to -20 atlas
// pixels, so a glyph's sides are a dark outline that the next glyph may cover, not its face; how
// much of that outline a large text draws is the text's choice (kit BitmapText).
#include "families.h"
#include "manifest.h"
#include "pixel_art.h"
#include "pixel_font.h"

#include <QPainter>
#include <QRawFont>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace artgen {

namespace {

struct GlyphRect {
  char c;
  int x, y, w, h;
};

// The glyph table: each character's tight rectangle in the atlas.
constexpr GlyphRect kTable[] = {
    {'A', 11, 9, 109, 149},    {'B', 138, 8, 109, 150},   {'C', 266, 8, 107, 150},
    {'D', 393, 8, 109, 150},   {'E', 520, 8, 109, 150},   {'F', 647, 8, 110, 150},
    {'G', 775, 8, 108, 150},   {'H', 902, 8, 110, 150},   {'I', 27, 179, 76, 149},
    {'J', 138, 179, 109, 149}, {'K', 266, 179, 107, 149}, {'L', 393, 179, 109, 149},
    {'M', 520, 179, 109, 149}, {'N', 647, 179, 110, 149}, {'O', 775, 179, 108, 149},
    {'P', 902, 179, 110, 149}, {'Q', 11, 349, 108, 149},  {'R', 138, 349, 109, 149},
    {'S', 265, 349, 108, 149}, {'T', 393, 349, 109, 149}, {'U', 520, 349, 109, 149},
    {'V', 648, 349, 109, 149}, {'W', 775, 349, 108, 149}, {'X', 902, 349, 110, 149},
    {'Y', 11, 519, 108, 150},  {'Z', 138, 519, 109, 150}, {'0', 265, 519, 113, 150},
    {'1', 409, 519, 82, 150},  {'2', 520, 519, 114, 150}, {'3', 648, 519, 114, 150},
    {'4', 775, 519, 113, 150}, {'5', 902, 519, 115, 150}, {'6', 11, 689, 113, 151},
    {'7', 138, 689, 114, 151}, {'8', 265, 689, 113, 151}, {'9', 393, 689, 114, 151},
    {'!', 551, 689, 48, 151},  {'?', 647, 689, 110, 151}, {'+', 771, 689, 122, 138},
    {'-', 911, 740, 97, 48},   {'.', 601, 798, 44, 42},
};

using Bitmap = std::vector<std::vector<bool>>;  // [row][column], trimmed to its ink

Bitmap trim(const Bitmap& b) {
  int top = int(b.size()), bottom = -1, left = 1 << 20, right = -1;
  for (int y = 0; y < int(b.size()); ++y)
    for (int x = 0; x < int(b[size_t(y)].size()); ++x)
      if (b[size_t(y)][size_t(x)]) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
  if (bottom < 0) return {{true}};
  Bitmap out;
  for (int y = top; y <= bottom; ++y)
    out.emplace_back(b[size_t(y)].begin() + left, b[size_t(y)].begin() + right + 1);
  return out;
}

Bitmap fromFont(const QRawFont& font, char c) {
  const auto glyphs = font.glyphIndexesForString(QString(QChar(c)));
  if (glyphs.isEmpty()) return {};
  // At 16 px a design pixel is 2 x 2; sample the centre of every design pixel.
  const QPainterPath path = font.pathForGlyph(glyphs.first());
  const double unit = font.pixelSize() / 8.0;
  Bitmap b(12, std::vector<bool>(10, false));
  for (int row = 0; row < 12; ++row)
    for (int col = 0; col < 10; ++col) {
      const QPointF centre((col + 0.5) * unit, (row - 9 + 0.5) * unit);  // baseline at row 9
      b[size_t(row)][size_t(col)] = path.contains(centre);
    }
  return trim(b);
}

Bitmap fromBuiltin(char c) {
  const auto g = builtinGlyph(c);
  Bitmap b(7, std::vector<bool>(5, false));
  for (int r = 0; r < 7; ++r)
    for (int x = 0; x < 5; ++x) b[size_t(r)][size_t(x)] = g[size_t(r)] & (1u << (4 - x));
  return trim(b);
}

// Gold of hue 45 at a given saturation and value.
QColor gold(double s, double v) {
  return QColor::fromHsvF(45.0f / 360.0f, float(s), float(v));
}

void drawGlyph(QImage& atlas, const GlyphRect& r, const Bitmap& b) {
  const int rows = int(b.size()), cols = int(b[0].size());
  // The face keeps clear of the sides by most of the usual overlap of neighbouring glyphs.
  const int side = std::min(16, r.w / 6);
  const int faceX = r.x + side, faceW = r.w - 2 * side;
  // Cell edges on whole pixels so every design pixel is a crisp block.
  auto edgeX = [&](int i) { return faceX + int(std::lround(double(i) * faceW / cols)); };
  auto edgeY = [&](int i) { return r.y + int(std::lround(double(i) * r.h / rows)); };
  auto ink = [&](int row, int col) {
    return row >= 0 && col >= 0 && row < rows && col < cols && b[size_t(row)][size_t(col)];
  };
  QPainter p(&atlas);
  p.setClipRect(QRect(r.x, r.y, r.w, r.h));
  // The outline: every inked block widened by a ring a quarter of the sides' width, and the
  // outermost columns on to the rectangle's sides. Counters and the gaps between strokes stay open,
  // so a large text is not a dark slab with gold lines in it.
  const int ring = (side + 3) / 4;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col)
      if (ink(row, col))
        p.fillRect(
            QRect(QPoint(edgeX(col) - (col == 0 ? side : ring), edgeY(row)),
                  QPoint(edgeX(col + 1) - 1 + (col == cols - 1 ? side : ring), edgeY(row + 1) - 1)),
            gold(0.85, 0.22));
  const int border = 6;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) {
      if (!ink(row, col)) continue;
      const QRect block(QPoint(edgeX(col), edgeY(row)),
                        QPoint(edgeX(col + 1) - 1, edgeY(row + 1) - 1));
      p.fillRect(block, gold(0.85, 0.22));  // dark rim
      QRect face = block;
      if (!ink(row, col - 1)) face.setLeft(face.left() + border);
      if (!ink(row, col + 1)) face.setRight(face.right() - border);
      if (!ink(row - 1, col)) face.setTop(face.top() + border);
      if (!ink(row + 1, col)) face.setBottom(face.bottom() - border);
      if (face.width() <= 0 || face.height() <= 0) continue;
      // Bands from pale top to deep bottom across the whole glyph height.
      const double t = double(row) / std::max(1, rows - 1);
      p.fillRect(face, gold(0.55 + 0.4 * t, 1.0 - 0.3 * t));
      if (!ink(row - 1, col))
        p.fillRect(QRect(face.left(), face.top(), face.width(), 5), gold(0.25, 1.0));
      if (!ink(row + 1, col))
        p.fillRect(QRect(face.left(), face.bottom() - 5, face.width(), 6), gold(0.95, 0.5));
    }
}

}  // namespace

void generateFontAtlas(const AssetEntry& e, const GenContext& ctx, const QString& out) {
  QImage atlas(e.width, e.height, QImage::Format_ARGB32);
  atlas.fill(Qt::transparent);
  QRawFont font;
  if (!ctx.fontFile.isEmpty()) font = QRawFont(ctx.fontFile, 16);
  if (!font.isValid())
    std::fprintf(stderr, "artgen: %s: drawing the glyphs from the built-in face\n", e.path.c_str());
  for (const auto& g : kTable) {
    Bitmap b = font.isValid() ? fromFont(font, g.c) : Bitmap{};
    if (b.empty()) b = fromBuiltin(g.c);
    drawGlyph(atlas, g, b);
  }
  saveImage(atlas, out);
}

}  // namespace artgen
