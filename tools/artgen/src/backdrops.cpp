// Family "backdrops": the three layers of every world (far: sky and distant scenery, opaque; near:
// the floor the fighters stand on and the middle distance; fg: framing props at the edges), the
// dashboard backdrop and the start and match-intro backgrounds. Drawn at a quarter of the size.
#include "families.h"
#include "manifest.h"
#include "pixel_art.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace artgen {

namespace {

// The drawing code works in small pixels, and generateBackdrop divides the wanted size by this
// factor: an entry of 1280 by 720 is drawn at 320 by 180, the size assumed in the examples below.
// Many distances are fixed numbers of small pixels, so another factor would change the composition
// as well as the coarseness.
constexpr int kScale = 4;
// Colours of one world. The sky is stored as two finished colours, the rest as ramps whose shade
// the layer functions pick through rc(). The ramps have no default value, so a branch of themeFor
// has to set all five; the switches start as false and are set only where wanted.
struct Theme {
  QColor skyTop, skyBottom;
  Ramp far1, far2;  // distant scenery, two depths
  Ramp ground, groundAccent;
  Ramp prop;
  bool night = false, stars = false, moon = false, sun = false, clouds = false, indoor = false;
};

// Looks a world up by name and throws for an unknown one, before anything is drawn. A new world
// needs a branch here and its own scenery in farLayer and nearLayer: with none there it would get
// a bare sky and a bare floor, while fgLayer would fall back to its plain posts.
Theme themeFor(const std::string& w) {
  Theme t;
  // Only records the two end colours; the bands between them are painted later by the sky
  // function.
  auto sky = [&](Ramp a, int sa, Ramp b, int sb) {
    t.skyTop = rc(a, sa);
    t.skyBottom = rc(b, sb);
  };
  if (w == "city") {
    sky(Ramp::Purple, 1, Ramp::Orange, 3);
    t.far1 = Ramp::Purple;
    t.far2 = Ramp::Navy;
    t.ground = Ramp::Grey;
    t.groundAccent = Ramp::Stone;
    t.prop = Ramp::Slate;
    t.sun = true;
  } else if (w == "city_street") {
    sky(Ramp::Navy, 0, Ramp::Blue, 1);
    t.far1 = Ramp::Navy;
    t.far2 = Ramp::Slate;
    t.ground = Ramp::Slate;
    t.groundAccent = Ramp::Gold;
    t.prop = Ramp::Grey;
    t.night = t.stars = true;
  } else if (w == "forest") {
    sky(Ramp::Blue, 3, Ramp::Teal, 4);
    t.far1 = Ramp::Teal;
    t.far2 = Ramp::Green;
    t.ground = Ramp::Green;
    t.groundAccent = Ramp::Brown;
    t.prop = Ramp::Leaf;
    t.clouds = true;
  } else if (w == "desert") {
    sky(Ramp::Orange, 3, Ramp::Gold, 4);
    t.far1 = Ramp::Orange;
    t.far2 = Ramp::Sand;
    t.ground = Ramp::Sand;
    t.groundAccent = Ramp::Tan;
    t.prop = Ramp::Green;
    t.sun = true;
  } else if (w == "dojo") {
    sky(Ramp::Brown, 1, Ramp::Tan, 2);
    t.far1 = Ramp::Brown;
    t.far2 = Ramp::Tan;
    t.ground = Ramp::Tan;
    t.groundAccent = Ramp::Brown;
    t.prop = Ramp::Red;
    t.indoor = true;
  } else if (w == "tundra") {
    sky(Ramp::Blue, 3, Ramp::Cream, 4);
    t.far1 = Ramp::Lilac;
    t.far2 = Ramp::Slate;
    t.ground = Ramp::Cream;
    t.groundAccent = Ramp::Blue;
    t.prop = Ramp::Teal;
    t.clouds = true;
  } else if (w == "foundry") {
    sky(Ramp::Ink, 1, Ramp::Red, 1);
    t.far1 = Ramp::Stone;
    t.far2 = Ramp::Ink;
    t.ground = Ramp::Stone;
    t.groundAccent = Ramp::Orange;
    t.prop = Ramp::Slate;
    t.night = true;
  } else if (w == "sky_temple") {
    sky(Ramp::Blue, 3, Ramp::Cream, 3);
    t.far1 = Ramp::Lilac;
    t.far2 = Ramp::Cream;
    t.ground = Ramp::Cream;
    t.groundAccent = Ramp::Gold;
    t.prop = Ramp::Cream;
    t.clouds = true;
    t.sun = true;
  } else if (w == "swamp") {
    sky(Ramp::Teal, 0, Ramp::Leaf, 2);
    t.far1 = Ramp::Teal;
    t.far2 = Ramp::Green;
    t.ground = Ramp::Leaf;
    t.groundAccent = Ramp::Teal;
    t.prop = Ramp::Green;
  } else if (w == "bamboo_garden") {
    sky(Ramp::Leaf, 4, Ramp::Cream, 3);
    t.far1 = Ramp::Leaf;
    t.far2 = Ramp::Green;
    t.ground = Ramp::Stone;
    t.groundAccent = Ramp::Green;
    t.prop = Ramp::Leaf;
    t.clouds = true;
  } else if (w == "crystal_cavern") {
    sky(Ramp::Ink, 0, Ramp::Purple, 1);
    t.far1 = Ramp::Purple;
    t.far2 = Ramp::Navy;
    t.ground = Ramp::Navy;
    t.groundAccent = Ramp::Teal;
    t.prop = Ramp::Teal;
    t.indoor = true;
  } else if (w == "ghost_ship") {
    sky(Ramp::Navy, 0, Ramp::Teal, 1);
    t.far1 = Ramp::Navy;
    t.far2 = Ramp::Slate;
    t.ground = Ramp::Brown;
    t.groundAccent = Ramp::Tan;
    t.prop = Ramp::Brown;
    t.night = t.stars = t.moon = true;
  } else if (w == "graveyard") {
    sky(Ramp::Purple, 0, Ramp::Lilac, 1);
    t.far1 = Ramp::Ink;
    t.far2 = Ramp::Purple;
    t.ground = Ramp::Slate;
    t.groundAccent = Ramp::Stone;
    t.prop = Ramp::Stone;
    t.night = t.stars = t.moon = true;
  } else if (w == "mushroom_grove") {
    sky(Ramp::Teal, 1, Ramp::Pink, 3);
    t.far1 = Ramp::Purple;
    t.far2 = Ramp::Teal;
    t.ground = Ramp::Teal;
    t.groundAccent = Ramp::Pink;
    t.prop = Ramp::Red;
    t.stars = true;
  } else if (w == "volcano") {
    sky(Ramp::Ink, 0, Ramp::Red, 2);
    t.far1 = Ramp::Ink;
    t.far2 = Ramp::Stone;
    t.ground = Ramp::Stone;
    t.groundAccent = Ramp::Orange;
    t.prop = Ramp::Stone;
    t.night = true;
  } else
    throw std::runtime_error("unknown world " + w);
  return t;
}

// Straight blend per channel: t = 0 gives a, t = 1 gives b. The alpha of both inputs is dropped
// and the result is opaque. t is not clamped, so callers keep it within 0 to 1.
QColor mix(QColor a, QColor b, double t) {
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                          float(a.greenF() + (b.greenF() - a.greenF()) * t),
                          float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Sky in eight flat bands with a checker dither at each seam, the pixel-art gradient.
void sky(QImage& img, QColor top, QColor bottom, int height) {
  // With a height of 180 a band is 22.5 rows deep. Row 20 gives f = 0.89, so band 0 with frac
  // 0.89.
  const int bands = 8;
  for (int y = 0; y < height; ++y) {
    const double f = double(y) / height * bands;
    const int b = std::min(bands - 1, int(f));
    const double frac = f - b;
    for (int x = 0; x < img.width(); ++x) {
      int band = b;
      // The last quarter of a band mixes in the next one on alternate pixels: in row 20 of 180,
      // even x takes band 1 and odd x stays in band 0. The last band has no successor and stays
      // flat.
      if (frac > 0.75 && ((x + y) % 2 == 0) && b + 1 < bands) band = b + 1;
      // Dividing by bands - 1 makes the first band exactly the top colour and the eighth, 7 / 7,
      // exactly the bottom colour.
      img.setPixelColor(x, y, mix(top, bottom, double(band) / (bands - 1)));
    }
  }
}

// Fills without antialiasing or a pen, so a pixel is either painted in full or left alone. Soft
// edges would turn into visible blocks when enlarged, and outlineAlpha would take their faint
// pixels for part of the shape.
void fillPath(QImage& img, const QPainterPath& path, QColor c) {
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // Overlapping blobs (clouds, crowns, bushes) fill as one shape.
  QPainterPath solid = path;
  // A QPainterPath starts with odd-even filling, under which the area shared by two overlapping
  // ellipses would be left as a hole.
  solid.setFillRule(Qt::WindingFill);
  p.drawPath(solid);
}

// What falls outside the image is clipped. Callers rely on this when they start partway down and
// pass the whole image height to mean "to the bottom".
void fillRect(QImage& img, QRectF r, QColor c) {
  QPainter p(&img);
  p.fillRect(r, c);
}

// A ridge line across the image: hills, dunes, or jagged peaks; filled down to `bottom`.
QPainterPath ridge(Rng& rng, int w, double baseY, double amp, double jag, int bottom) {
  // The outline starts and ends at `bottom`, which decides the side that is filled: the image
  // height gives hills, while 0 or a negative value gives a ceiling that hangs from the top edge.
  QPainterPath p;
  p.moveTo(0, bottom);
  // One long wave (about 314 to 628 pixels) and one shorter (about 105 to 209) share a random
  // phase, so successive ridges differ. The three draws come from the caller's generator, so
  // adding one here would shift everything drawn after it.
  const double f1 = rng.range(0.01, 0.02), f2 = rng.range(0.03, 0.06), ph = rng.range(0.0, 6.0);
  for (int x = 0; x <= w; x += 2) {
    // The weights add up to 1, which keeps the line within amp of baseY.
    double y = baseY - amp * (0.6 * std::sin(x * f1 + ph) + 0.4 * std::sin(x * f2 + ph * 2));
    // The fmod term is a triangle wave between 0 and 1 that repeats about every 28.6 pixels (2 /
    // 0.07). It is subtracted because y grows downward, so jag = 18 lifts a peak by up to 18
    // pixels and never lowers the line.
    if (jag > 0) y -= jag * std::abs(std::fmod(x * 0.07 + ph, 2.0) - 1.0);
    p.lineTo(x, y);
  }
  p.lineTo(w, bottom);
  p.closeSubpath();
  return p;
}

// Lays buildings from left to right until the width is covered. `lit` is the chance that a window
// is painted, and baseY is the line the building heights are measured from.
void skyline(QImage& img, Rng& rng, double baseY, int minH, int maxH, QColor body, QColor window,
             double lit) {
  // Starting left of the image lets the edge cut the first building, so the row seems to go on
  // beyond the picture.
  int x = -4;
  while (x < img.width()) {
    const int bw = rng.range(12, 28), bh = rng.range(minH, maxH);
    // The body runs 200 pixels below baseY, so no gap shows under the row and whatever was painted
    // there before is hidden.
    fillRect(img, QRectF(x, baseY - bh, bw, bh + 200), body);
    if (rng.chance(0.3)) fillRect(img, QRectF(x + bw / 2 - 1, baseY - bh - 6, 2, 6), body);
    // Windows sit on a grid of 4 by 5 pixels, 3 in from the sides and 4 below the roof. Each place
    // costs one random draw, so building sizes affect the draws that follow.
    for (int wy = int(baseY) - bh + 4; wy < baseY - 3; wy += 5)
      for (int wx = x + 3; wx < x + bw - 3; wx += 4)
        if (rng.chance(lit)) fillRect(img, QRectF(wx, wy, 2, 2), window);
    // The step is at least the building's width, so buildings never overlap and the loop ends.
    x += bw + rng.range(0, 3);
  }
}

// Parts are fractions of h, measured up from groundY. For h = 40 the trunk is 18 high and the
// crown spans roughly 13 to 38 above the ground; it is painted after the trunk and hides its top.
void tree(QImage& img, double x, double groundY, double h, QColor trunk, QColor leaves,
          QColor leavesLight) {
  fillRect(img, QRectF(x - 2, groundY - h * 0.45, 4, h * 0.45), trunk);
  QPainterPath crown;
  crown.addEllipse(QPointF(x, groundY - h * 0.65), h * 0.28, h * 0.3);
  crown.addEllipse(QPointF(x - h * 0.18, groundY - h * 0.5), h * 0.2, h * 0.18);
  crown.addEllipse(QPointF(x + h * 0.18, groundY - h * 0.52), h * 0.2, h * 0.18);
  fillPath(img, crown, leaves);
  QPainterPath hi;
  hi.addEllipse(QPointF(x - h * 0.08, groundY - h * 0.75), h * 0.14, h * 0.1);
  fillPath(img, hi, leavesLight);
}

void pine(QImage& img, double x, double groundY, double h, QColor c, QColor snow) {
  fillRect(img, QRectF(x - 1, groundY - h * 0.2, 2, h * 0.2), rc(Ramp::Brown, 1));
  // Three tiers from the top down, each wider and overlapping the one above. For h = 30 their tips
  // are 30, 22.5 and 15 above the ground and their half widths 6, 9 and 12; the lowest ends 3
  // above the ground, where the trunk shows.
  for (int i = 0; i < 3; ++i) {
    const double top = groundY - h + i * h * 0.25, wdt = h * (0.2 + i * 0.1);
    QPainterPath p;
    p.moveTo(x, top);
    p.lineTo(x + wdt, top + h * 0.4);
    p.lineTo(x - wdt, top + h * 0.4);
    p.closeSubpath();
    fillPath(img, p, c);
    // An invalid colour means a pine without snow.
    if (snow.isValid()) fillRect(img, QRectF(x - 1, top, 2, 2), snow);
  }
}

void outlineAlpha(QImage& img) {
  // Dark edge around every drawn shape of a transparent layer, as on the sprites.
  const QImage src = img;
  const QRgb ink = outlineColor().rgba();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // Neighbours are read from the copy, not from img: fresh ink would otherwise count as a
      // drawn neighbour and spread right and down across the empty area. Only fully transparent
      // pixels are inked, so the line lies outside the shapes and covers none of their detail.
      if (qAlpha(src.pixel(x, y)) != 0) continue;
      // Four neighbours count, not the diagonals. The bounds tests keep the reads inside the
      // image, and a shape cut off by the border gets no line there.
      const bool edge = (x > 0 && qAlpha(src.pixel(x - 1, y))) ||
                        (x + 1 < img.width() && qAlpha(src.pixel(x + 1, y))) ||
                        (y > 0 && qAlpha(src.pixel(x, y - 1))) ||
                        (y + 1 < img.height() && qAlpha(src.pixel(x, y + 1)));
      if (edge) img.setPixel(x, y, ink);
    }
}

// A star is one small pixel, thus a block of 4 by 4 once enlarged; about one in five is gold.
void stars(QImage& img, Rng& rng, int maxY, int n) {
  for (int i = 0; i < n; ++i) {
    const int x = rng.range(0, img.width() - 1), y = rng.range(0, maxY);
    img.setPixelColor(x, y, rng.chance(0.2) ? rc(Ramp::Gold, 4) : rc(Ramp::Cream, 4));
  }
}

// x and y are the centre of the middle puff and s scales the whole shape. At s = 1 it reaches from
// x - 16 to x + 18, and the shade strip covers its two lowest rows.
void cloud(QImage& img, double x, double y, double s, QColor c, QColor shade) {
  QPainterPath p;
  p.addEllipse(QPointF(x, y), 10 * s, 5 * s);
  p.addEllipse(QPointF(x - 9 * s, y + 2 * s), 7 * s, 4 * s);
  p.addEllipse(QPointF(x + 10 * s, y + 2 * s), 8 * s, 4 * s);
  p.setFillRule(Qt::WindingFill);
  fillPath(img, p, c);
  fillRect(img, QRectF(x - 14 * s, y + 4 * s, 30 * s, 2 * s), shade);
}

// The dojo's name board above the beam: a dark wooden frame with gold corner studs, a lacquered
// red field with a lighter top edge, a gold inner trim and three painted cream glyphs.
void dojoPlaque(QImage& img, double cx, double top) {
  // x is rounded so that the trims of one pixel land on whole pixels; for a centre of 160 the
  // board starts at 133.
  const double w = 54, h = 15, x = std::round(cx - w / 2);
  fillRect(img, QRectF(x, top, w, h), rc(Ramp::Brown, 0));
  fillRect(img, QRectF(x + 1, top + 1, w - 2, h - 2), rc(Ramp::Brown, 2));
  fillRect(img, QRectF(x + 2, top + 2, w - 4, h - 4), rc(Ramp::Red, 1));
  fillRect(img, QRectF(x + 3, top + 3, w - 6, h - 6), rc(Ramp::Red, 2));
  fillRect(img, QRectF(x + 3, top + 3, w - 6, 1), rc(Ramp::Red, 3));
  fillRect(img, QRectF(x + 3, top + h - 4, w - 6, 1), rc(Ramp::Gold, 2));
  for (const double sx : {x + 1, x + w - 2})
    for (const double sy : {top + 1, top + h - 2})
      fillRect(img, QRectF(sx, sy, 1, 1), rc(Ramp::Gold, 4));
  const QColor paint = rc(Ramp::Cream, 4);
  // The glyphs share one set of strokes, and k shifts single strokes so that they look different:
  // the upright is at 3, 1 and 3, the last stroke at 2, 6 and 6. They start 10, 23 and 36 from the
  // board's left edge and are 8 wide, leaving 10 free on both sides.
  for (int k = 0; k < 3; ++k) {
    const double gx = x + 10 + k * 13, gy = top + 5;
    fillRect(img, QRectF(gx, gy, 8, 1), paint);
    fillRect(img, QRectF(gx + 3 + (k == 1 ? -2 : 0), gy, 1, 5), paint);
    fillRect(img, QRectF(gx + (k == 2 ? 1 : 0), gy + 2 + (k % 2), 7, 1), paint);
    fillRect(img, QRectF(gx + 6 - (k == 0 ? 4 : 0), gy + 3, 1, 3), paint);
  }
}

// ---- far layer: opaque sky and distant scenery ----
QImage farLayer(const std::string& w, const Theme& t, Rng& rng, int W, int H) {
  QImage img(W, H, QImage::Format_ARGB32);
  img.fill(t.skyBottom);
  sky(img, t.skyTop, t.skyBottom, H);
  // The painting order is the depth order: stars, moon, sun and clouds come before the scenery,
  // which may cover them. The switches also decide how many random numbers are used up, so turning
  // one on moves the scenery behind it too.
  if (t.stars) stars(img, rng, H / 2, 90);
  if (t.moon) {
    QPainterPath m;
    m.addEllipse(QPointF(W * 0.78, H * 0.2), 14, 14);
    fillPath(img, m, rc(Ramp::Cream, 4));
    QPainterPath cr;
    cr.addEllipse(QPointF(W * 0.78 + 4, H * 0.2 - 3), 3, 3);
    fillPath(img, cr, rc(Ramp::Cream, 2));
  }
  if (t.sun) {
    QPainterPath s;
    s.addEllipse(QPointF(W * 0.25, H * 0.42), 18, 18);
    fillPath(img, s, rc(Ramp::Gold, 4));
  }
  if (t.clouds)
    for (int i = 0; i < 5; ++i)
      cloud(img, rng.range(0.0, double(W)), rng.range(H * 0.08, H * 0.35), rng.range(0.8, 1.6),
            rc(Ramp::Cream, 4), rc(Ramp::Lilac, 3));

  // At a height of 180 this is row 140, while nearLayer starts its floor at row 151. The scenery
  // must therefore fill the rows in between, which is why many shapes go below the horizon.
  const int horizon = int(H * 0.78);
  const QColor f1a = rc(t.far1, 2), f1b = rc(t.far1, 1), f2a = rc(t.far2, 2), f2b = rc(t.far2, 1);
  if (w == "city" || w == "city_street") {
    // The farther row comes first. The nearer one stands 18 rows lower, is lower in height and has
    // about twice as many lit windows.
    skyline(img, rng, horizon - 10, 30, 70, f1b, rc(Ramp::Gold, 3), 0.12);
    skyline(img, rng, horizon + 8, 20, 55, f2b, rc(Ramp::Gold, 4), 0.25);
  } else if (w == "forest" || w == "swamp" || w == "bamboo_garden") {
    fillPath(img, ridge(rng, W, horizon - 40, 16, 0, H), f1a);
    fillPath(img, ridge(rng, W, horizon - 18, 10, 0, H), f2b);
    for (int i = 0; i < 30; ++i) {
      const double x = rng.range(0.0, double(W));
      if (w == "bamboo_garden")
        fillRect(img, QRectF(x, horizon - 80, 3, 120), rc(Ramp::Leaf, 1));
      else if (w == "swamp") {
        fillRect(img, QRectF(x, horizon - 45, 3, 60), rc(Ramp::Teal, 0));
        fillRect(img, QRectF(x - 6, horizon - 40 + rng.range(0, 10), 8, 1), rc(Ramp::Teal, 0));
      } else
        tree(img, x, horizon + 6, rng.range(28.0, 46.0), rc(Ramp::Brown, 0), f2a, rc(t.far2, 3));
    }
  } else if (w == "desert") {
    QPainterPath mesa;
    // The dunes painted next rise around the horizon and cover the foot of the mesa.
    mesa.moveTo(W * 0.55, horizon);
    mesa.lineTo(W * 0.58, horizon - 45);
    mesa.lineTo(W * 0.72, horizon - 45);
    mesa.lineTo(W * 0.76, horizon);
    mesa.closeSubpath();
    fillPath(img, mesa, rc(Ramp::Orange, 1));
    fillRect(img, QRectF(W * 0.58, horizon - 45, W * 0.14, 3), rc(Ramp::Orange, 2));
    fillPath(img, ridge(rng, W, horizon - 6, 10, 0, H), rc(Ramp::Sand, 3));
    fillPath(img, ridge(rng, W, horizon + 10, 8, 0, H), rc(Ramp::Sand, 2));
  } else if (w == "dojo") {
    // The wall covers the whole image, the sky included.
    fillRect(img, QRectF(0, 0, W, H), rc(Ramp::Brown, 1));
    // One bay is 64 wide: a post of 6, a gap of 2, a paper screen of 48 and a gap of 8 before the
    // next post. Both lattice loops include their end value, so the screen gets a closing bar on
    // its right and bottom edges.
    for (int x = 0; x < W; x += 64) {
      fillRect(img, QRectF(x + 8, 30, 48, 90), rc(Ramp::Cream, 3));
      for (int gx = 0; gx <= 48; gx += 12)
        fillRect(img, QRectF(x + 8 + gx, 30, 1, 90), rc(Ramp::Brown, 2));
      for (int gy = 0; gy <= 90; gy += 15)
        fillRect(img, QRectF(x + 8, 30 + gy, 48, 1), rc(Ramp::Brown, 2));
      fillRect(img, QRectF(x, 0, 6, H), rc(Ramp::Brown, 0));
    }
    fillRect(img, QRectF(0, 18, W, 6), rc(Ramp::Brown, 0));
    // The board is 15 high, so from row 2 it ends just above the beam, which starts at row 18 and
    // is drawn across the posts.
    dojoPlaque(img, W * 0.5, 2);
  } else if (w == "tundra") {
    fillPath(img, ridge(rng, W, horizon - 55, 20, 18, H), rc(Ramp::Lilac, 2));
    fillPath(img, ridge(rng, W, horizon - 30, 14, 12, H), rc(Ramp::Slate, 3));
    fillPath(img, ridge(rng, W, horizon, 6, 0, H), rc(Ramp::Cream, 3));
    for (int i = 0; i < 14; ++i)
      pine(img, rng.range(0.0, double(W)), horizon + 4, rng.range(20.0, 32.0), rc(Ramp::Teal, 1),
           rc(Ramp::Cream, 4));
  } else if (w == "foundry") {
    skyline(img, rng, horizon, 20, 50, rc(Ramp::Stone, 0), rc(Ramp::Orange, 3), 0.1);
    for (int i = 0; i < 6; ++i) {
      const double x = rng.range(0.0, double(W));
      fillRect(img, QRectF(x, horizon - 110, 10, 110), rc(Ramp::Stone, 1));
      fillRect(img, QRectF(x - 1, horizon - 112, 12, 4), rc(Ramp::Stone, 2));
      // Four puffs climb from the chimney's mouth, drifting right by 6 and up by 10 each time
      // while growing from 0.5 to 1.1.
      for (int k = 0; k < 4; ++k)
        cloud(img, x + 5 + k * 6, horizon - 120 - k * 10, 0.5 + k * 0.2, rc(Ramp::Grey, 1),
              rc(Ramp::Ink, 2));
    }
    fillRect(img, QRectF(0, horizon - 4, W, 4), rc(Ramp::Orange, 2));
  } else if (w == "sky_temple") {
    for (int i = 0; i < 4; ++i) {
      // Only the height is random. At a width of 320 the islands are about 74 apart and 60 wide,
      // so they cannot touch.
      const double x = W * (0.15 + i * 0.23), y = horizon - 60 + rng.range(-20, 20);
      QPainterPath isle;
      isle.moveTo(x - 30, y);
      isle.lineTo(x + 30, y);
      isle.lineTo(x, y + 25);
      isle.closeSubpath();
      fillPath(img, isle, rc(Ramp::Stone, 2));
      fillRect(img, QRectF(x - 20, y - 20, 40, 20), rc(Ramp::Cream, 2));
      QPainterPath roof;
      roof.moveTo(x - 26, y - 20);
      roof.lineTo(x, y - 34);
      roof.lineTo(x + 26, y - 20);
      roof.closeSubpath();
      fillPath(img, roof, rc(Ramp::Red, 2));
    }
    for (int i = 0; i < 8; ++i)
      cloud(img, rng.range(0.0, double(W)), horizon + rng.range(-10.0, 20.0), rng.range(1.2, 2.2),
            rc(Ramp::Cream, 4), rc(Ramp::Lilac, 3));
  } else if (w == "crystal_cavern" || w == "mushroom_grove" || w == "volcano" || w == "graveyard" ||
             w == "ghost_ship") {
    if (w == "crystal_cavern") {
      // With `bottom` above the image the ridge becomes a rock ceiling; its edge stays between
      // rows 8 and 40, as the waves move it by 10 and the jags cut up to 12 upward.
      fillPath(img, ridge(rng, W, 30, 10, 12, -20), rc(Ramp::Ink, 1));
      for (int i = 0; i < 16; ++i) {
        const double x = rng.range(0.0, double(W)), h = rng.range(20.0, 60.0);
        QPainterPath c;
        c.moveTo(x - 6, horizon);
        c.lineTo(x, horizon - h);
        c.lineTo(x + 6, horizon);
        c.closeSubpath();
        fillPath(img, c, rc(rng.chance(0.5) ? Ramp::Teal : Ramp::Purple, 2));
        fillRect(img, QRectF(x - 1, horizon - h + 6, 1, h * 0.5), rc(Ramp::Teal, 4));
      }
    } else if (w == "mushroom_grove") {
      for (int i = 0; i < 7; ++i) {
        const double x = rng.range(0.0, double(W)), h = rng.range(50.0, 90.0);
        fillRect(img, QRectF(x - 4, horizon - h, 8, h), rc(Ramp::Cream, 2));
        QPainterPath cap;
        cap.addEllipse(QPointF(x, horizon - h), 26, 12);
        fillPath(img, cap, rc(rng.chance(0.5) ? Ramp::Purple : Ramp::Red, 2));
        for (int k = 0; k < 4; ++k)
          fillRect(img, QRectF(x - 15 + k * 9, horizon - h - 5 + (k % 2) * 3, 3, 2),
                   rc(Ramp::Cream, 4));
      }
    } else if (w == "volcano") {
      QPainterPath cone;
      cone.moveTo(W * 0.2, horizon + 5);
      cone.lineTo(W * 0.44, horizon - 100);
      cone.lineTo(W * 0.56, horizon - 100);
      cone.lineTo(W * 0.8, horizon + 5);
      cone.closeSubpath();
      fillPath(img, cone, rc(Ramp::Stone, 1));
      // The lava streaks start 12 rows lower each time and shift slightly right. They come after
      // the cone, and the bright crater rim then covers their upper ends.
      for (int i = 0; i < 4; ++i)
        fillRect(img, QRectF(W * (0.47 + i * 0.015), horizon - 100 + i * 12, 3, 40),
                 rc(Ramp::Orange, 3));
      fillRect(img, QRectF(W * 0.44, horizon - 102, W * 0.12, 3), rc(Ramp::Gold, 4));
      for (int k = 0; k < 6; ++k)
        cloud(img, W * 0.5 + k * 8, horizon - 115 - k * 12, 0.8 + k * 0.3, rc(Ramp::Stone, 1),
              rc(Ramp::Ink, 1));
      for (int i = 0; i < 40; ++i)
        img.setPixelColor(rng.range(0, W - 1), rng.range(0, horizon), rc(Ramp::Orange, 3));
    } else if (w == "graveyard") {
      fillPath(img, ridge(rng, W, horizon - 20, 10, 0, H), rc(Ramp::Purple, 1));
      for (int i = 0; i < 5; ++i) {
        const double x = rng.range(0.0, double(W));
        fillRect(img, QRectF(x, horizon - 50, 3, 50), rc(Ramp::Ink, 1));
        fillRect(img, QRectF(x - 8, horizon - 40, 10, 2), rc(Ramp::Ink, 1));
        fillRect(img, QRectF(x + 2, horizon - 30, 9, 2), rc(Ramp::Ink, 1));
      }
      QPainterPath church;
      church.moveTo(W * 0.62, horizon);
      church.lineTo(W * 0.62, horizon - 40);
      church.lineTo(W * 0.66, horizon - 70);
      church.lineTo(W * 0.70, horizon - 40);
      church.lineTo(W * 0.70, horizon);
      church.closeSubpath();
      fillPath(img, church, rc(Ramp::Ink, 1));
      fillRect(img, QRectF(W * 0.655, horizon - 35, 4, 6), rc(Ramp::Gold, 3));
    } else {  // ghost_ship: sea, a distant wreck, fog
      fillRect(img, QRectF(0, horizon - 20, W, H), rc(Ramp::Navy, 2));
      for (int i = 0; i < 60; ++i)
        fillRect(img, QRectF(rng.range(0, W), rng.range(horizon - 18, H), rng.range(3, 9), 1),
                 rc(Ramp::Blue, 2));
      // The hull's lower edge is at horizon - 20, exactly where the sea begins, and the mast
      // stands on its upper edge at horizon - 30. The fog comes last so that it can veil both.
      fillRect(img, QRectF(W * 0.3, horizon - 30, 40, 10), rc(Ramp::Ink, 1));
      fillRect(img, QRectF(W * 0.3 + 18, horizon - 70, 2, 40), rc(Ramp::Ink, 1));
      fillRect(img, QRectF(W * 0.3 + 8, horizon - 62, 22, 14), rc(Ramp::Slate, 1));
      for (int i = 0; i < 6; ++i)
        cloud(img, rng.range(0.0, double(W)), horizon - rng.range(0.0, 20.0), 2.0,
              rc(Ramp::Slate, 3), rc(Ramp::Slate, 2));
    }
  }
  // A second, darker ceiling over the one drawn with the crystals. Its edge stays between rows 7
  // and 33, so it never crosses the closing line at 0.
  if (t.indoor && w == "crystal_cavern") {
    // Cave mouth at the top.
    QPainterPath top = ridge(rng, W, 25, 8, 10, 0);
    fillPath(img, top, rc(Ramp::Ink, 0));
  }
  return scaleNearest(img, kScale);
}

// ---- near layer: the floor (its top at about 0.88 of the height) and the middle distance ----
QImage nearLayer(const std::string& w, const Theme& t, Rng& rng, int W, int H) {
  QImage img = blank(W, H);
  // Props are placed upward from this row and the floor downward from it. A height of 180 gives
  // row 151 and leaves 29 rows of floor.
  const int floorTop = int(H * 0.84);
  // Middle-distance props standing on the floor line.
  for (int i = 0; i < 5; ++i) {
    // Five places, at 26, 93, 160, 227 and 294 for a width of 320, each moved by up to 10.
    const double x = W * (0.08 + i * 0.21) + rng.range(-10.0, 10.0);
    // The middle is 96 to 224 at that width, so the third place is always tested and the second
    // and fourth only when moved inward by more than about 3. The random draw happens only for
    // those tested.
    if (x > W * 0.3 && x < W * 0.7 && rng.chance(0.6)) continue;  // keep the middle readable
    if (w == "city" || w == "city_street") {
      fillRect(img, QRectF(x, floorTop - 40, 2, 40), rc(Ramp::Slate, 1));
      fillRect(img, QRectF(x - 3, floorTop - 42, 8, 3), rc(Ramp::Slate, 2));
      fillRect(img, QRectF(x - 2, floorTop - 39, 6, 2), rc(Ramp::Gold, 4));
    } else if (w == "forest" || w == "mushroom_grove") {
      QPainterPath bush;
      bush.addEllipse(QPointF(x, floorTop - 5), 12, 8);
      bush.addEllipse(QPointF(x + 9, floorTop - 3), 8, 6);
      fillPath(img, bush, rc(w == "forest" ? Ramp::Green : Ramp::Teal, 2));
      fillRect(img, QRectF(x - 6, floorTop - 10, 5, 2),
               rc(w == "forest" ? Ramp::Green : Ramp::Teal, 4));
      if (w == "mushroom_grove") {
        fillRect(img, QRectF(x + 14, floorTop - 8, 2, 8), rc(Ramp::Cream, 3));
        QPainterPath cap;
        cap.addEllipse(QPointF(x + 15, floorTop - 9), 5, 3);
        fillPath(img, cap, rc(Ramp::Pink, 3));
      }
    } else if (w == "desert") {
      fillRect(img, QRectF(x, floorTop - 22, 5, 22), rc(Ramp::Green, 2));
      fillRect(img, QRectF(x - 5, floorTop - 16, 5, 3), rc(Ramp::Green, 2));
      fillRect(img, QRectF(x - 5, floorTop - 20, 3, 5), rc(Ramp::Green, 2));
      fillRect(img, QRectF(x + 5, floorTop - 13, 4, 3), rc(Ramp::Green, 2));
      fillRect(img, QRectF(x + 1, floorTop - 21, 1, 18), rc(Ramp::Green, 3));
    } else if (w == "tundra") {
      QPainterPath rock;
      rock.addEllipse(QPointF(x, floorTop - 3), 10, 6);
      fillPath(img, rock, rc(Ramp::Blue, 3));
      fillRect(img, QRectF(x - 6, floorTop - 8, 10, 2), rc(Ramp::Cream, 4));
    } else if (w == "dojo") {
      fillRect(img, QRectF(x - 5, floorTop - 24, 10, 24), rc(Ramp::Brown, 2));
      fillRect(img, QRectF(x - 7, floorTop - 26, 14, 3), rc(Ramp::Red, 2));
    } else if (w == "graveyard") {
      QPainterPath stone;
      stone.addRoundedRect(QRectF(x - 6, floorTop - 16, 12, 18), 5, 5);
      fillPath(img, stone, rc(Ramp::Stone, 3));
      fillRect(img, QRectF(x - 1, floorTop - 13, 2, 8), rc(Ramp::Stone, 1));
      fillRect(img, QRectF(x - 3, floorTop - 11, 6, 2), rc(Ramp::Stone, 1));
    } else if (w == "swamp" || w == "bamboo_garden") {
      for (int k = 0; k < 5; ++k)
        fillRect(img, QRectF(x + k * 3, floorTop - 14 - (k % 2) * 6, 1, 16),
                 rc(Ramp::Leaf, 2 + k % 2));
      if (w == "bamboo_garden") {
        fillRect(img, QRectF(x + 20, floorTop - 18, 2, 18), rc(Ramp::Stone, 1));
        fillRect(img, QRectF(x + 16, floorTop - 24, 10, 7), rc(Ramp::Red, 2));
        fillRect(img, QRectF(x + 18, floorTop - 22, 6, 3), rc(Ramp::Gold, 4));
      }
    } else if (w == "crystal_cavern") {
      QPainterPath c;
      c.moveTo(x - 5, floorTop);
      c.lineTo(x - 1, floorTop - 18);
      c.lineTo(x + 5, floorTop);
      c.closeSubpath();
      fillPath(img, c, rc(Ramp::Teal, 3));
    } else if (w == "foundry" || w == "ghost_ship") {
      fillRect(img, QRectF(x - 8, floorTop - 14, 16, 14), rc(Ramp::Brown, 2));
      fillRect(img, QRectF(x - 8, floorTop - 9, 16, 2), rc(Ramp::Slate, 2));
    } else if (w == "sky_temple") {
      fillRect(img, QRectF(x - 4, floorTop - 40, 8, 40), rc(Ramp::Cream, 3));
      fillRect(img, QRectF(x - 6, floorTop - 42, 12, 3), rc(Ramp::Cream, 4));
      fillRect(img, QRectF(x - 1, floorTop - 38, 1, 36), rc(Ramp::Cream, 1));
    } else if (w == "volcano") {
      QPainterPath rock;
      rock.addEllipse(QPointF(x, floorTop - 4), 9, 7);
      fillPath(img, rock, rc(Ramp::Stone, 1));
    }
  }
  // The floor: a top edge, stripes of texture and darker depth toward the bottom.
  const QColor top = rc(t.ground, 3), mid = rc(t.ground, 2), low = rc(t.ground, 1);
  // The floor is painted after the props and trims whatever reaches below floorTop. A bush centred
  // 5 above it with a radius of 8 loses its lowest 3 rows and so stands flat on the ground.
  fillRect(img, QRectF(0, floorTop, W, H - floorTop), mid);
  fillRect(img, QRectF(0, floorTop, W, 2), top);
  fillRect(img, QRectF(0, floorTop + (H - floorTop) * 0.6, W, H), low);
  // The number of texture dashes follows the width: 106 for 320. Seams, road marks, lava and
  // puddles come afterwards so that the dashes do not break them up.
  for (int i = 0; i < W / 3; ++i) {
    const int x = rng.range(0, W - 4), y = rng.range(floorTop + 3, H - 2);
    fillRect(img, QRectF(x, y, rng.range(2, 5), 1),
             rc(rng.chance(0.5) ? t.groundAccent : t.ground, rng.range(1, 3)));
  }
  if (w == "dojo" || w == "ghost_ship" || w == "foundry") {
    for (int x = 0; x < W; x += (w == "foundry" ? 32 : 20))
      fillRect(img, QRectF(x, floorTop + 2, 1, H), rc(t.ground, 0));
  }
  if (w == "city_street")
    for (int x = 0; x < W; x += 40)
      fillRect(img, QRectF(x, floorTop + (H - floorTop) / 2, 20, 2), rc(Ramp::Gold, 3));
  if (w == "volcano")
    for (int i = 0; i < 8; ++i)
      fillRect(img,
               QRectF(rng.range(0, W - 30), rng.range(floorTop + 6, H - 4), rng.range(8, 30), 1),
               rc(Ramp::Orange, 3));
  if (w == "swamp")
    for (int i = 0; i < 6; ++i) {
      QPainterPath pud;
      pud.addEllipse(QPointF(rng.range(0, W), rng.range(floorTop + 8, H - 6)), rng.range(8, 20), 2);
      fillPath(img, pud, rc(Ramp::Teal, 2));
    }
  // This has to follow the last shape and precede the enlargement: the line is then one small
  // pixel, 4 in the final image. The floor gets one too, along the row just above it where no prop
  // stands.
  outlineAlpha(img);
  return scaleNearest(img, kScale);
}

// ---- foreground: framing props at the far left and right edges and a low strip at the bottom ----
QImage fgLayer(const std::string& w, const Theme& t, Rng& rng, int W, int H) {
  QImage img = blank(W, H);
  // Side 0 is the left edge and side 1 the right. The centre of the prop lies 4 to 14 pixels
  // inside the image, so wide props are partly cut off by the edge.
  for (int side = 0; side < 2; ++side) {
    const double x = side == 0 ? rng.range(4.0, 14.0) : W - rng.range(4.0, 14.0);
    if (w == "forest" || w == "graveyard" || w == "swamp") {
      fillRect(img, QRectF(x - 7, 0, 14, H), rc(Ramp::Brown, w == "forest" ? 1 : 0));
      fillRect(img, QRectF(x - 5, 0, 2, H), rc(Ramp::Brown, 2));
      QPainterPath leaves;
      leaves.addEllipse(QPointF(x, 6), 30, 18);
      fillPath(img, leaves, w == "forest" ? rc(Ramp::Green, 1) : rc(Ramp::Ink, 2));
    } else if (w == "bamboo_garden" || w == "tundra") {
      for (int k = 0; k < 2; ++k) {
        // The second stem goes toward the middle of the picture on both sides, hence the change of
        // sign.
        const double bx = x + (side ? -k * 9 : k * 9);
        if (w == "tundra")
          pine(img, bx, H, rng.range(70.0, 90.0), rc(Ramp::Teal, 0), rc(Ramp::Cream, 4));
        else {
          fillRect(img, QRectF(bx - 3, 0, 6, H), rc(Ramp::Leaf, 2));
          for (int y = 10; y < H; y += 24)
            fillRect(img, QRectF(bx - 4, y, 8, 2), rc(Ramp::Leaf, 1));
        }
      }
    } else if (w == "crystal_cavern" || w == "volcano") {
      QPainterPath st;
      st.moveTo(x - 14, 0);
      st.lineTo(x, 40);
      st.lineTo(x + 14, 0);
      st.closeSubpath();
      fillPath(img, st, rc(w == "volcano" ? Ramp::Ink : Ramp::Purple, 1));
    } else if (w == "dojo" || w == "sky_temple") {
      fillRect(img, QRectF(x - 8, 0, 16, H), rc(w == "dojo" ? Ramp::Red : Ramp::Cream, 2));
      fillRect(img, QRectF(x - 6, 0, 3, H), rc(w == "dojo" ? Ramp::Red : Ramp::Cream, 3));
    } else if (w == "ghost_ship") {
      fillRect(img, QRectF(x - 4, 0, 8, H), rc(Ramp::Brown, 1));
      for (int k = 0; k < 4; ++k)
        fillRect(img, QRectF(side ? x - 30 : x, 20 + k * 12, 30, 1), rc(Ramp::Tan, 2));
    } else {
      // Used for city, city_street, desert, mushroom_grove and foundry: a post over the lower 45
      // percent with a cap, the only thing coloured from the theme's prop ramp.
      fillRect(img, QRectF(x - 3, H * 0.55, 6, H), rc(t.prop, 1));
      fillRect(img, QRectF(x - 8, H * 0.55, 16, 4), rc(t.prop, 2));
    }
  }
  // A few low stones or tufts along the bottom edge, below the fighters' feet.
  for (int i = 0; i < 6; ++i) {
    const double x = rng.range(0.0, double(W));
    QPainterPath lump;
    // The centre is one row below the image, so only the tops show: 2 to 4 rows for a vertical
    // radius of 3 to 5.
    lump.addEllipse(QPointF(x, H + 1), rng.range(5.0, 10.0), rng.range(3.0, 5.0));
    fillPath(img, lump, rc(t.ground, 1));
  }
  outlineAlpha(img);
  return scaleNearest(img, kScale);
}

QImage startSky(int W, int H) {
  QImage img(W, H, QImage::Format_ARGB32);
  sky(img, rc(Ramp::Navy, 1), rc(Ramp::Pink, 3), H);
  // A fixed seed of its own: this sky does not depend on the entry's seed. Unlike the layer
  // functions, this one and startCity return the small image, and the caller enlarges it.
  Rng rng(11);
  stars(img, rng, H / 3, 80);
  for (int i = 0; i < 5; ++i)
    cloud(img, rng.range(0.0, double(W)), rng.range(H * 0.3, H * 0.6), rng.range(1.0, 2.0),
          rc(Ramp::Pink, 4), rc(Ramp::Purple, 3));
  return img;
}

QImage startCity(int W, int H, bool nearCity, Rng& rng) {
  QImage img = blank(W, H);
  if (nearCity) {
    // The bodies run on below the roof line; the rooftop painted next covers that part, so the
    // city seems to stand behind the parapet.
    skyline(img, rng, H * 0.62, 40, 110, rc(Ramp::Navy, 2), rc(Ramp::Gold, 4), 0.3);
    // A rooftop: parapet, then paving in rows that widen toward the viewer.
    const double top = H * 0.62;
    fillRect(img, QRectF(0, top, W, H), rc(Ramp::Stone, 2));
    fillRect(img, QRectF(0, top, W, 6), rc(Ramp::Stone, 3));
    fillRect(img, QRectF(0, top, W, 2), rc(Ramp::Stone, 4));
    // Rows grow by 18 percent, 6, 7.1, 8.4 and so on, and tiles are four times as wide as their
    // row is high: 24, 28.3, 33.4. That gives the impression of depth.
    double y = top + 6, rowH = 6;
    for (int row = 0; y < H; ++row) {
      fillRect(img, QRectF(0, y, W, 1), rc(Ramp::Stone, 1));
      const double tileW = rowH * 4;
      // Odd rows start half a tile in, so the joints are staggered like bricks.
      for (double x = (row % 2) * tileW / 2; x < W; x += tileW)
        fillRect(img, QRectF(x, y, 1, rowH), rc(Ramp::Stone, 1));
      for (int i = 0; i < W / 40; ++i)
        img.setPixelColor(rng.range(0, W - 1), int(y) + rng.range(1, int(rowH) - 1),
                          rc(Ramp::Stone, 3));
      y += rowH;
      rowH *= 1.18;
    }
    for (int i = 0; i < 4; ++i) {
      // Vents and antennas on the roof.
      const double x = rng.range(0.0, double(W - 20));
      fillRect(img, QRectF(x, top - 10, 14, 10), rc(Ramp::Slate, 2));
      fillRect(img, QRectF(x + 2, top - 12, 10, 2), rc(Ramp::Slate, 3));
    }
  } else {
    // Nothing is painted above the roofs, which leaves that area transparent for the sky layer
    // behind.
    skyline(img, rng, H - 2, 30, int(H * 0.8), rc(Ramp::Purple, 2), rc(Ramp::Gold, 3), 0.15);
  }
  outlineAlpha(img);
  return img;
}

}  // namespace

// Picks the painter by the entry's kind and saves one image of exactly the entry's size to `out`.
// An unknown kind or world throws before anything is saved.
void generateBackdrop(const AssetEntry& e, const GenContext& ctx, const QString& out) {
  Rng rng(entrySeed(ctx, e));
  const int W = e.width / kScale, H = e.height / kScale;
  QImage img;
  // A non-empty "world" variable wins over the entry's "world" text. Only the three layer kinds
  // use the result.
  const std::string world = e.var("world").empty() ? e.text("world") : e.var("world");
  if (e.kind == "far" || e.kind == "near" || e.kind == "fg") {
    const Theme t = themeFor(world);
    // Each layer draws from its own seed, so that changing one never reshuffles another.
    img = e.kind == "far"    ? farLayer(world, t, rng, W, H)
          : e.kind == "near" ? nearLayer(world, t, rng, W, H)
                             : fgLayer(world, t, rng, W, H);
  } else if (e.kind == "dashboard") {
    const Theme t = themeFor("dojo");
    // Both layers draw from the same generator, one after the other, so the floor depends on how
    // many numbers the wall used. They come back already enlarged and equal in size, so the
    // transparent near layer can be laid over the far one at 0, 0.
    QImage far = farLayer("dojo", t, rng, W, H);
    QImage nearImg = nearLayer("dojo", t, rng, W, H);
    QPainter p(&far);
    p.drawImage(0, 0, nearImg);
    p.end();
    img = far;
  } else if (e.kind == "start_sky") {
    img = scaleNearest(startSky(W, H), kScale);
  } else if (e.kind == "start_mid") {
    img = scaleNearest(startCity(W, H, false, rng), kScale);
  } else if (e.kind == "start_near") {
    img = scaleNearest(startCity(W, H, true, rng), kScale);
  } else if (e.kind == "match_bg") {
    QImage s(W, H, QImage::Format_ARGB32);
    sky(s, rc(Ramp::Navy, 0), rc(Ramp::Purple, 2), H);
    // Versus rays from the centre.
    QPainter p(&s);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < 16; ++i) {
      // Sixteen rays, 22.5 degrees apart and 0.12 radians (about 7 degrees) wide. They are as long
      // as the image is wide, which reaches past the corners of any picture that is wider than
      // high.
      const double a0 = i * 3.14159265 / 8, a1 = a0 + 0.12;
      QPainterPath ray;
      ray.moveTo(W / 2.0, H / 2.0);
      ray.lineTo(W / 2.0 + std::cos(a0) * W, H / 2.0 + std::sin(a0) * W);
      ray.lineTo(W / 2.0 + std::cos(a1) * W, H / 2.0 + std::sin(a1) * W);
      ray.closeSubpath();
      p.fillPath(ray, rc(Ramp::Purple, 1));
    }
    // The painter is closed before scaleNearest reads the image it was painting on.
    p.end();
    img = scaleNearest(s, kScale);
  } else {
    throw std::runtime_error("backdrops: unknown kind " + e.kind);
  }
  // The division by kScale drops remainders: a width of 1002 is drawn at 250 and enlarged to 1000.
  // This last step stretches it to the exact size, again without smoothing so that the pixels stay
  // hard.
  if (img.width() != e.width || img.height() != e.height)
    img = img.scaled(e.width, e.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  saveImage(img, out);
}

}  // namespace artgen
