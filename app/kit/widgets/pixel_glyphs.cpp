/*
 * Turns a glyph name into rows of text and paints a square for each '#'. PixelGlyphIcon makes a
 * fixed-size box holding a painter, and the painter reads the rows through pixelGlyphRows on each
 * paint, so the pictures exist once, in a static table. Changing a picture means editing its
 * strings; the cell size follows from the number of rows.
 */
#include "kit/widgets/pixel_glyphs.h"

#include <QPainter>

#include <map>

namespace grivvet::kit {
namespace {

class GlyphPainter final : public ui::CustomPainter {
 public:
  GlyphPainter(PixelGlyph glyph, QColor color) : glyph_(glyph), color_(color) {}
  void paint(QPainter& p, QSizeF size) override {
    const QStringList& rows = pixelGlyphRows(glyph_);
    // The row count sets the cell size for both directions, so a glyph needs as many columns as
    // rows to fill the box. At 24 × 24 with 8 rows a cell is 3 units, and "....###." fills x = 12
    // to 21.
    const double cell = std::min(size.width(), size.height()) / double(rows.size());
    p.save();
    // Smoothing would blur cell edges that fall between device pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Cells are placed from the top-left corner. Each is 0.01 larger than its share, so that
    // rounding leaves no hairline between neighbours.
    for (int r = 0; r < rows.size(); ++r)
      for (int c = 0; c < rows[r].size(); ++c)
        if (rows[r][c] == QLatin1Char('#'))
          p.fillRect(QRectF(c * cell, r * cell, cell + 0.01, cell + 0.01), color_);
    p.restore();
  }
  // Glyph and colour are all the painter holds, so an equal pair means an equal picture.
  bool shouldRepaint(const ui::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const GlyphPainter*>(&old);
    return !o || o->glyph_ != glyph_ || o->color_ != color_;
  }

 private:
  PixelGlyph glyph_;
  QColor color_;
};

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QStringList& pixelGlyphRows(PixelGlyph glyph) {
  static const std::map<PixelGlyph, QStringList> table{
      {PixelGlyph::lightning,
       {"....###.", "...###..", "..###...", ".######.", "...###..", "..###...", ".##.....",
        "#......."}},
      {PixelGlyph::upArrow,
       {"...##...", "..####..", ".######.", "########", "...##...", "...##...", "...##...",
        "...##..."}},
      {PixelGlyph::crosshair,
       {"...##...", "..####..", ".#.##.#.", "########", "########", ".#.##.#.", "..####..",
        "...##..."}},
      {PixelGlyph::layers,
       {"...##...", ".##..##.", "#......#", ".##..##.", "#..##..#", ".##..##.", "...##...",
        "........"}},
      {PixelGlyph::heart,
       {"........", ".##..##.", "########", "########", ".######.", "..####..", "...##...",
        "........"}},
      {PixelGlyph::error,
       {"..####..", ".#....#.", "#..##..#", "#..##..#", "#..##..#", "#......#", ".#.##.#.",
        "..####.."}},
      {PixelGlyph::help,
       {"..####..", ".##..##.", ".....##.", "....##..", "...##...", "...##...", "........",
        "...##..."}},
      {PixelGlyph::face,
       {"..####..", ".#....#.", "#.#..#.#", "#......#", "#.#..#.#", "#..##..#", ".#....#.",
        "..####.."}},
      {PixelGlyph::hanger,
       {"...##...", "..#..#..", ".....#..", "....#...", "...##...", "..#..#..", ".#....#.",
        "########"}},
      {PixelGlyph::pipette,
       {"......##", ".....###", "....###.", "...#.#..", "..#.#...", ".#.#....", "##......",
        "#......."}},
      {PixelGlyph::openHand,
       {".#.#.#..", ".#.#.#..", ".#.#.#.#", ".######.", "#######.", ".######.", "..####..",
        "..####.."}},
      {PixelGlyph::chevronLeft,
       {"....##..", "...##...", "..##....", ".##.....", ".##.....", "..##....", "...##...",
        "....##.."}},
      {PixelGlyph::chevronRight,
       {"..##....", "...##...", "....##..", ".....##.", ".....##.", "....##..", "...##...",
        "..##...."}},
      {PixelGlyph::coin,
       {"..####..", ".#....#.", "#..##..#", "#.#....#", "#.#....#", "#..##..#", ".#....#.",
        "..####.."}},
      {PixelGlyph::chart,
       {"......##", ".....#.#", "#...#...", "#..#....", "#.#..##.", "##..###.", "#.#####.",
        "########"}},
      {PixelGlyph::star,
       {"...##...", "...##...", "########", ".######.", "..####..", ".##..##.", "##....##",
        "........"}},
      {PixelGlyph::gift,
       {".##..##.", "..#..#..", "########", "#...#..#", "########", "#...#..#", "#...#..#",
        "########"}},
  };
  // at() throws std::out_of_range for a value without an entry, so a new PixelGlyph needs its rows
  // added here too.
  return table.at(glyph);
}

// The painter has no size of its own; the square box around it supplies one.
ui::WidgetPtr PixelGlyphIcon(PixelGlyph glyph, double size, QColor color) {
  return ui::SizedBox::make(
      {.width = size,
       .height = size,
       .child = ui::CustomPaint::make({.painter = std::make_shared<GlyphPainter>(glyph, color)})});
}

}  // namespace grivvet::kit
