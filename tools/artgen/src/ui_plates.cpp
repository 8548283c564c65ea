// Family "ui": panels, plaques, buttons, bars, the card frame, the fight button, chests, coins,
// gems and the logo. Drawn on a small grid and scaled up, with the dark outline and bevels of the
// creatures, so that slice insets fall on whole art pixels.
#include "families.h"
#include "manifest.h"
#include "pixel_art.h"
#include "pixel_font.h"

#include <QPainter>

#include <cmath>
#include <stdexcept>

namespace artgen {

namespace {

void rect(QImage& img, int x, int y, int w, int h, QColor c) {
  QPainter p(&img);
  p.fillRect(x, y, w, h, c);
}

// A bevelled box: outline, light top-left edge, dark bottom-right edge, face.
void bevel(QImage& img, QRect r, Ramp ramp, int face = 2, int edge = 1) {
  rect(img, r.x(), r.y(), r.width(), r.height(), outlineColor());
  const QRect in = r.adjusted(1, 1, -1, -1);
  // Each box covers all but a strip of the one before, so the order matters. For 24 x 24 with edge
  // 2, the dark box is 22 x 22 at 1, the light one 20 x 20 at 1, leaving 2 dark pixels right and
  // below, and the face 18 x 18 at 3.
  rect(img, in.x(), in.y(), in.width(), in.height(), rc(ramp, face - 1));
  rect(img, in.x(), in.y(), in.width() - edge, in.height() - edge, rc(ramp, face + 1));
  rect(img, in.x() + edge, in.y() + edge, in.width() - 2 * edge, in.height() - 2 * edge,
       rc(ramp, face));
}

// Knocks out the corners so boxes read as rounded pixel shapes.
void roundCorners(QImage& img, QRect r, int steps) {
  for (int i = 0; i < steps; ++i) {
    // Each row cuts one pixel less: 2 steps clear (0,0), (1,0) and (0,1) in the top left corner,
    // and the same mirrored in the others.
    const int n = steps - i;
    for (int k = 0; k < n; ++k) {
      for (QPoint p : {QPoint(r.left() + k, r.top() + i), QPoint(r.right() - k, r.top() + i),
                       QPoint(r.left() + k, r.bottom() - i), QPoint(r.right() - k, r.bottom() - i)})
        img.setPixelColor(p, Qt::transparent);
    }
  }
  // Outline the new corner edges.
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      if (qAlpha(img.pixel(x, y)) == 0) continue;
      // The border tests come first, so neighbours are read only for pixels inside the border and
      // lie within r too; r itself must lie inside the image. After 2 steps, (1,1) touches the
      // cleared (0,1) and becomes outline.
      const bool edge = x == r.left() || x == r.right() || y == r.top() || y == r.bottom() ||
                        qAlpha(img.pixel(x - 1, y)) == 0 || qAlpha(img.pixel(x + 1, y)) == 0 ||
                        qAlpha(img.pixel(x, y - 1)) == 0 || qAlpha(img.pixel(x, y + 1)) == 0;
      if (edge) img.setPixelColor(x, y, outlineColor());
    }
}

// Wooden planks with grain, the look of the panels.
void planks(QImage& img, QRect r, Rng& rng, Ramp ramp = Ramp::Brown) {
  const int plank = 6;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const int row = (y - r.top()) / plank;
    for (int x = r.left(); x <= r.right(); ++x) {
      int shade = 2 + ((row % 2) ? 0 : 0);
      // A plank is 6 rows: a light one, four of plain wood and a dark gap. The panel's 68 rows
      // hold 11 planks and the first two rows of a twelfth.
      if ((y - r.top()) % plank == plank - 1)
        shade = 0;
      else if ((y - r.top()) % plank == 0)
        shade = 3;
      img.setPixelColor(x, y, rc(ramp, shade));
    }
    // grain marks
    if ((y - r.top()) % plank == 2 || (y - r.top()) % plank == 4)
      for (int i = 0; i < r.width() / 9; ++i) {
        const int x = r.left() + rng.range(0, r.width() - 4);
        for (int k = 0; k < rng.range(2, 5); ++k) img.setPixelColor(x + k, y, rc(ramp, 1));
      }
  }
}

void rivet(QImage& img, int x, int y, Ramp ramp = Ramp::Gold) {
  img.setPixelColor(x, y, rc(ramp, 4));
  img.setPixelColor(x + 1, y, rc(ramp, 2));
  img.setPixelColor(x, y + 1, rc(ramp, 2));
  img.setPixelColor(x + 1, y + 1, rc(ramp, 1));
}

QImage panel(Rng& rng) {
  // 80 x 80 art pixels, x4 = 320; the frame band stays inside 115 / 4 = 28 art pixels.
  QImage img = blank(80, 80);
  bevel(img, QRect(0, 0, 80, 80), Ramp::Brown, 1, 2);
  planks(img, QRect(6, 6, 68, 68), rng, Ramp::Brown);
  // iron corner brackets and rivets
  for (QPoint c : {QPoint(2, 2), QPoint(70, 2), QPoint(2, 70), QPoint(70, 70)}) {
    // The brackets reach from 2 to 9 and so lie over the corners of the planks, which start at 6;
    // they must be drawn after them.
    rect(img, c.x(), c.y(), 8, 8, rc(Ramp::Slate, 2));
    rect(img, c.x() + 1, c.y() + 1, 6, 6, rc(Ramp::Slate, 3));
    rivet(img, c.x() + 3, c.y() + 3, Ramp::Grey);
  }
  // A dark ring at 5 and 74 closes round the planks at 6 to 73. Drawn after the brackets, it runs
  // across them.
  rect(img, 5, 5, 70, 1, rc(Ramp::Ink, 1));
  rect(img, 5, 74, 70, 1, rc(Ramp::Ink, 1));
  rect(img, 5, 5, 1, 70, rc(Ramp::Ink, 1));
  rect(img, 74, 5, 1, 70, rc(Ramp::Ink, 1));
  roundCorners(img, QRect(0, 0, 80, 80), 2);
  return scaleNearest(img, 4);
}

QImage plaque() {
  // 100 x 31 art pixels x2 = 200 x 62; ends curl like a ribbon so caps read well.
  QImage img = blank(100, 31);
  bevel(img, QRect(6, 2, 88, 25), Ramp::Gold, 3, 2);
  rect(img, 9, 5, 82, 1, rc(Ramp::Gold, 4));
  for (int s : {0, 1}) {
    // The ends take columns 0 to 7 and 92 to 99, overlapping the body (6 to 93) by two columns on
    // each side.
    const int x = s ? 92 : 0;
    bevel(img, QRect(x, 8, 8, 20), Ramp::Gold, 1, 1);
  }
  rivet(img, 10, 13, Ramp::Brown);
  rivet(img, 88, 13, Ramp::Brown);
  roundCorners(img, QRect(6, 2, 88, 25), 2);
  QImage out = scaleNearest(img, 2);
  // shadow line under the plaque
  return out;
}

QImage button(Ramp ramp) {
  // 24 x 24 art pixels x4 = 96; bevel 2 art pixels (8 px) well inside the 25..32 px bands.
  QImage img = blank(24, 24);
  bevel(img, QRect(0, 0, 24, 24), ramp, 2, 2);
  rect(img, 3, 3, 18, 1, rc(ramp, 4));
  if (ramp == Ramp::Stone) {
    // The fixed seed gives all stone buttons the same specks, whatever the entry's seed. They stay
    // inside the face and below its highlight row.
    Rng rng(7);
    for (int i = 0; i < 14; ++i)
      img.setPixelColor(rng.range(4, 19), rng.range(5, 19), rc(Ramp::Stone, rng.range(1, 3)));
  }
  roundCorners(img, QRect(0, 0, 24, 24), 2);
  return scaleNearest(img, 4);
}

QImage bar() {
  QImage img = blank(24, 24);
  bevel(img, QRect(0, 0, 24, 24), Ramp::Ink, 1, 1);
  rect(img, 3, 3, 18, 18, rc(Ramp::Ink, 0));
  rect(img, 3, 3, 18, 1, rc(Ramp::Ink, 3));
  // The rivets sit on the rim, at columns 1 to 2 and 21 to 22, clear of the trough (3 to 20) and
  // of columns 0 and 23, which the rounding paints over.
  rivet(img, 1, 10, Ramp::Gold);
  rivet(img, 21, 10, Ramp::Gold);
  roundCorners(img, QRect(0, 0, 24, 24), 2);
  return scaleNearest(img, 4);
}

QImage cardFrame() {
  // 64 x 88 art pixels x4 = 256 x 352; the frame band is 5 art pixels, far inside 64 and 82.
  QImage img = blank(64, 88);
  bevel(img, QRect(0, 0, 64, 88), Ramp::Gold, 2, 2);
  // Counted from the left: outline at 0, gold from 1 to 3, this dark line at 4, and the navy field
  // from 5 to 58.
  rect(img, 4, 4, 56, 80, outlineColor());
  rect(img, 5, 5, 54, 78, rc(Ramp::Navy, 1));
  rect(img, 5, 5, 54, 1, rc(Ramp::Navy, 0));
  for (QPoint c : {QPoint(1, 1), QPoint(61, 1), QPoint(1, 85), QPoint(61, 85)})
    rivet(img, c.x(), c.y(), Ramp::Cream);
  roundCorners(img, QRect(0, 0, 64, 88), 2);
  return scaleNearest(img, 4);
}

// Text from the built-in pixel face, `scale` art pixels per glyph pixel, with an outline.
void lettering(QImage& img, const char* text, int x0, int y0, int scale, Ramp ramp) {
  // The letters go to a mask first, so that shading and outline follow their shape alone and not
  // what the image already holds.
  QImage mask = blank(img.width(), img.height());
  int x = x0;
  for (const char* c = text; *c; ++c) {
    if (*c == ' ') {
      x += 4 * scale;
      continue;
    }
    // A glyph is read as 7 rows of 5 bits with the leftmost column in bit 4; the step of 6 leaves
    // one empty column between letters.
    const auto g = builtinGlyph(*c);
    for (int r = 0; r < 7; ++r)
      for (int k = 0; k < 5; ++k)
        if (g[size_t(r)] & (1u << (4 - k)))
          rect(mask, x + k * scale, y0 + r * scale, scale, scale, Qt::white);
    x += 6 * scale;
  }
  const int h = 7 * scale;
  for (int y = 0; y < img.height(); ++y)
    for (int px = 0; px < img.width(); ++px) {
      if (qAlpha(mask.pixel(px, y)) == 0) continue;
      const int t = y - y0;
      // The shade falls by quarters of the letter height. At scale 3, h is 21 and the cuts are at
      // 5, 10 and 15, so rows 0 to 4 are lightest and 15 to 20 darkest.
      const int shade = t < h / 4 ? 4 : t < h / 2 ? 3 : t < 3 * h / 4 ? 2 : 1;
      img.setPixelColor(px, y, rc(ramp, shade));
    }
  // outline (2 px) and a drop shadow
  QImage out = img;
  for (int y = 0; y < img.height(); ++y)
    for (int px = 0; px < img.width(); ++px) {
      if (qAlpha(mask.pixel(px, y)) != 0) continue;
      bool near = false;
      // A pixel within 2 of a letter is outlined unless it touches only by the far corner (2 + 2 =
      // 4), which rounds the outline. The mask is not changed here, so the outline cannot grow
      // from itself.
      for (int dy = -2; dy <= 2 && !near; ++dy)
        for (int dx = -2; dx <= 2 && !near; ++dx) {
          const int nx = px + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < img.width() && ny < img.height() &&
              qAlpha(mask.pixel(nx, ny)))
            near = std::abs(dx) + std::abs(dy) <= 3;
        }
      if (near) out.setPixelColor(px, y, outlineColor());
    }
  img = out;
}

QImage fightButton() {
  QImage img = blank(128, 64);
  bevel(img, QRect(2, 6, 124, 52), Ramp::Red, 2, 3);
  rect(img, 6, 10, 116, 2, rc(Ramp::Red, 4));
  roundCorners(img, QRect(2, 6, 124, 52), 4);
  // Six glyphs at scale 3 take 6 x 18 - 3 = 105 pixels, columns 11 to 115 of 128; a new text or
  // scale needs a new start to stay centred.
  lettering(img, "FIGHT!", 11, 21, 3, Ramp::Gold);
  return scaleNearest(img, 4);
}

QImage logo() {
  QImage img = blank(256, 96);
  // banner behind the words
  bevel(img, QRect(40, 52, 176, 38), Ramp::Purple, 2, 2);
  roundCorners(img, QRect(40, 52, 176, 38), 3);
  lettering(img, "GRIVVET", 24, 8, 5, Ramp::Gold);
  lettering(img, "LEAGUE", 57, 58, 4, Ramp::Cream);
  // sparkles
  for (QPoint s : {QPoint(6, 10), QPoint(248, 30), QPoint(240, 6)}) {
    // Each sparkle is a cross of five pixels, so its centre must be at least one pixel from the
    // image edge.
    img.setPixelColor(s, rc(Ramp::Cream, 4));
    img.setPixelColor(s + QPoint(1, 0), rc(Ramp::Gold, 4));
    img.setPixelColor(s + QPoint(-1, 0), rc(Ramp::Gold, 4));
    img.setPixelColor(s + QPoint(0, 1), rc(Ramp::Gold, 4));
    img.setPixelColor(s + QPoint(0, -1), rc(Ramp::Gold, 4));
  }
  return scaleNearest(img, 4);
}

QImage chest(bool open) {
  PixelCanvas c(32, 32);
  const Tone wood{Ramp::Brown, 2}, iron{Ramp::Slate, 3}, gold{Ramp::Gold, 3};
  c.polygon({QPointF(4, 15), QPointF(28, 15), QPointF(28, 28), QPointF(4, 28)}, wood);
  c.polygon({QPointF(4, 15), QPointF(28, 15), QPointF(28, 17), QPointF(4, 17)}, iron,
            PartStyle::Lined);
  c.polygon({QPointF(7, 15), QPointF(9, 15), QPointF(9, 28), QPointF(7, 28)}, iron,
            PartStyle::Lined);
  c.polygon({QPointF(23, 15), QPointF(25, 15), QPointF(25, 28), QPointF(23, 28)}, iron,
            PartStyle::Lined);
  // Both states share the body and its iron from y 15 down. The open one adds gold and a raised
  // lid above it, the closed one a lid that meets the body at 15 and a clasp across the seam, from
  // 13 to 19.
  if (open) {
    c.polygon({QPointF(5, 15), QPointF(27, 15), QPointF(26, 13), QPointF(6, 13)}, {Ramp::Ink, 1},
              PartStyle::Flat);
    c.ellipse(QPointF(16, 13), 9, 3, gold);
    c.ellipse(QPointF(12, 12), 2, 2, {Ramp::Gold, 4}, PartStyle::Lined);
    c.ellipse(QPointF(19, 11), 2, 2, {Ramp::Red, 3}, PartStyle::Lined);
    c.polygon({QPointF(4, 12), QPointF(28, 12), QPointF(27, 3), QPointF(5, 3)}, wood);
    c.polygon({QPointF(4, 10), QPointF(28, 10), QPointF(28, 12), QPointF(4, 12)}, iron,
              PartStyle::Lined);
    for (int i = 0; i < 5; ++i) c.pixel(8 + i * 4, 6 - (i % 2), {Ramp::Gold, 4});
  } else {
    QPainterPath lid;
    lid.moveTo(4, 15);
    lid.lineTo(4, 10);
    // The control points at y 5 pull the curve up to 6.25 at x 16, the top of the lid.
    lid.cubicTo(6, 5, 26, 5, 28, 10);
    lid.lineTo(28, 15);
    lid.closeSubpath();
    c.part(lid, wood);
    c.polygon({QPointF(7, 8), QPointF(9, 7), QPointF(9, 15), QPointF(7, 15)}, iron,
              PartStyle::Lined);
    c.polygon({QPointF(23, 7), QPointF(25, 8), QPointF(25, 15), QPointF(23, 15)}, iron,
              PartStyle::Lined);
    c.polygon({QPointF(14, 13), QPointF(18, 13), QPointF(18, 19), QPointF(14, 19)}, gold);
    c.pixel(16, 16, {Ramp::Ink, 0});
  }
  return c.finish(4);
}

QImage coin() {
  PixelCanvas c(16, 16);
  c.ellipse(QPointF(8, 8), 6.5, 6.5, {Ramp::Gold, 3});
  c.ellipse(QPointF(8, 8), 3.5, 3.5, {Ramp::Gold, 2}, PartStyle::Flat);
  c.polygon({QPointF(7, 5), QPointF(9, 5), QPointF(9, 11), QPointF(7, 11)}, {Ramp::Gold, 4},
            PartStyle::Flat);
  return c.finish(4);
}

QImage gem(const std::string& colour) {
  // Only red and blue are looked for; another or empty colour gives green without an error.
  const Ramp r = colour == "red" ? Ramp::Red : colour == "blue" ? Ramp::Blue : Ramp::Green;
  PixelCanvas c(16, 16);
  c.polygon({QPointF(3, 6), QPointF(6, 2), QPointF(10, 2), QPointF(13, 6), QPointF(8, 14)}, {r, 2});
  c.polygon({QPointF(3, 6), QPointF(13, 6), QPointF(8, 14)}, {r, 1}, PartStyle::Flat);
  c.polygon({QPointF(6, 3), QPointF(9, 3), QPointF(7, 6)}, {r, 4}, PartStyle::Flat);
  c.pixel(6, 7, {Ramp::Cream, 4});
  return c.finish(4);
}

}  // namespace

void generateUiPlate(const AssetEntry& e, const GenContext& ctx, const QString& out) {
  // Only the panel draws from this generator; the other plates come out the same for any seed.
  Rng rng(entrySeed(ctx, e));
  QImage img;
  if (e.kind == "panel")
    img = panel(rng);
  else if (e.kind == "title_plaque")
    img = plaque();
  else if (e.kind == "button")
    img = button(e.text("ramp") == "stone" ? Ramp::Stone : Ramp::Tan);
  else if (e.kind == "bar")
    img = bar();
  else if (e.kind == "card_frame")
    img = cardFrame();
  else if (e.kind == "fight_button")
    img = fightButton();
  else if (e.kind == "logo")
    img = logo();
  else if (e.kind == "chest")
    img = chest(e.flag("open", false));
  else if (e.kind == "coin")
    img = coin();
  else if (e.kind == "gem")
    img = gem(e.text("color"));
  else
    throw std::runtime_error("ui: unknown kind " + e.kind);
  // Plates are drawn at a fixed size, and the entry's size wins. Unsmoothed scaling keeps hard
  // pixel edges, but a factor that is not whole makes art pixels uneven: 96 to 144 is 1.5.
  if (img.width() != e.width || img.height() != e.height)
    img = img.scaled(e.width, e.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  saveImage(img, out);
}

}  // namespace artgen
