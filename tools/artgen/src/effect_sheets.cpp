// Family "effects": animated effect sheets. The element (its colour ramp) and the motion are read
// from the sheet's name: "poison_explosion_sheet" is a poison-green burst, "fire_vortex_sheet" a
// fiery spiral. Frames are drawn on a 32 x 32 grid and scaled by 4; special formats (the spark
// grid, the grey piece sheets) follow their readers' layouts.
#include "families.h"
#include "manifest.h"
#include "pixel_art.h"

#include <QPainter>

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace artgen {

namespace {

using P = QPointF;

// A plain, case-sensitive substring test, so a short part also matches inside a longer word: "hit"
// is found in "white". Both name lookups below rest on it.
bool has(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

// The first matching branch wins, so the order of the tests is the rule of precedence: a name
// holding both "fire" and "rock" comes out orange, not stone. "poison_explosion_sheet" gives Leaf
// with Purple as the second ramp. A name that matches nothing keeps Gold and Cream. A new keyword
// has to go above every broader one that its names also contain.
Ramp elementRamp(const std::string& n, Ramp* second) {
  Ramp a = Ramp::Gold, b = Ramp::Cream;
  if (has(n, "fire") || has(n, "flame") || has(n, "burn") || has(n, "phoenix") || has(n, "wrath"))
    a = Ramp::Orange, b = Ramp::Gold;
  else if (has(n, "poison") || has(n, "spore") || has(n, "slow_death"))
    a = Ramp::Leaf, b = Ramp::Purple;
  else if (has(n, "nature") || has(n, "vine") || has(n, "leaf") || has(n, "life_mote_nature") ||
           has(n, "thorn"))
    a = Ramp::Green, b = Ramp::Leaf;
  else if (has(n, "aether") || has(n, "azure"))
    a = Ramp::Blue, b = Ramp::Lilac;
  else if (has(n, "shadow"))
    a = Ramp::Purple, b = Ramp::Ink;
  else if (has(n, "tech") || has(n, "sniper") || has(n, "crosshair"))
    a = Ramp::Teal, b = Ramp::Slate;
  else if (has(n, "electric"))
    a = Ramp::Gold, b = Ramp::Teal;
  else if (has(n, "bleed") || has(n, "leech"))
    a = Ramp::Red, b = Ramp::Pink;
  else if (has(n, "wind"))
    a = Ramp::Teal, b = Ramp::Cream;
  else if (has(n, "talonslate") || has(n, "rock") || has(n, "stone") || has(n, "earth"))
    a = Ramp::Stone, b = Ramp::Sand;
  else if (has(n, "tongue"))
    a = Ramp::Pink, b = Ramp::Red;
  else if (has(n, "ascension"))
    a = Ramp::Gold, b = Ramp::Cream;
  else if (has(n, "white") || has(n, "barrier_pane") || has(n, "hit"))
    a = Ramp::Cream, b = Ramp::Gold;
  // The second ramp is optional; floorSigil passes nullptr because it paints with one ramp only.
  if (second) *second = b;
  return a;
}

// The shape of an effect, apart from its colours. motionFor picks it from the name and frame draws
// it, so a new value needs a test in the one and a case in the other.
enum class Motion {
  Burst,
  Vortex,
  Smoke,
  Flame,
  Pulse,
  Motes,
  Puddle,
  Bubbles,
  Sigil,
  Barrier,
  Streak,
  Claw,
  Lash,
  Crosshair,
  Rock,
  Rifle,
  Glint
};

// As in elementRamp, the first hit decides. "vine_grip" is a Claw because "grip" is tested before
// "vine", and "rock_shot" is a Streak because "shot" comes before "rock". The word "fire" alone
// selects no motion: a name such as "fire_explosion" falls through to Burst and takes only its
// colours from the fire.
Motion motionFor(const std::string& n) {
  if (has(n, "vortex") || has(n, "ribbon")) return Motion::Vortex;
  if (has(n, "smoke") || has(n, "wisps") || has(n, "cloud") || has(n, "puff")) return Motion::Smoke;
  if (has(n, "flame") || has(n, "burn") || has(n, "floor_fire") || has(n, "fist_fire"))
    return Motion::Flame;
  if (has(n, "pulse") || has(n, "orb")) return Motion::Pulse;
  if (has(n, "mote") || has(n, "glyphs") || has(n, "spark")) return Motion::Motes;
  if (has(n, "puddle")) return Motion::Puddle;
  if (has(n, "bubble")) return Motion::Bubbles;
  if (has(n, "sigil") || has(n, "scroll")) return Motion::Sigil;
  if (has(n, "plates") || has(n, "seed")) return Motion::Rock;
  if (has(n, "grip")) return Motion::Claw;
  if (has(n, "tongue")) return Motion::Streak;
  if (has(n, "barrier")) return Motion::Barrier;
  if (has(n, "bolt") || has(n, "shot") || has(n, "projectile")) return Motion::Streak;
  if (has(n, "claw") || has(n, "spiked")) return Motion::Claw;
  if (has(n, "vine") || has(n, "lash")) return Motion::Lash;
  if (has(n, "crosshair")) return Motion::Crosshair;
  if (has(n, "rock")) return Motion::Rock;
  if (has(n, "rifle")) return Motion::Rifle;
  if (has(n, "glint")) return Motion::Glint;
  return Motion::Burst;
}

// One frame at progress t (0 first frame .. 1 last).
QImage frame(Motion m, Ramp a, Ramp b, double t, Rng rng) {
  // The generator arrives by value, and the strip and cell sheets pass a fresh one with the same
  // seed for every frame. Each particle thus gets the same random numbers in all frames and moves
  // only through t. For that to hold, the number and order of draws in a case must not depend on
  // t.
  PixelCanvas c(32, 32);
  const P m0(16, 16);
  const PartStyle flat = PartStyle::Flat;
  switch (m) {
    case Motion::Burst: {
      // The disc grows from radius 3 to 15 and is dropped from t = 0.85 on; its bright core
      // already gives way to a small ember at 0.7. At t = 0.8 there is a disc of radius 12.6 with
      // an ember of radius 2, and at the end only the ember and the rays remain.
      const double r = 3 + 12 * t;
      if (t < 0.85) c.ellipse(m0, r, r, {a, 2}, flat);
      if (t < 0.7)
        c.ellipse(m0, r * 0.65, r * 0.65, {b, 4}, flat);
      else
        c.ellipse(m0, 2, 2, {a, 3}, flat);
      for (int i = 0; i < 8; ++i) {
        // Eight rays 45 degrees apart, each nudged by a random angle that stays the same over the
        // sheet. Only the outer 40 % of the distance d is drawn, so the rays travel outwards as d
        // goes from 4 to 18 and get thinner on the way.
        const double ang = i * kPi / 4 + rng.range(-0.2, 0.2), d = 4 + 14 * t;
        c.limb(m0 + P(std::cos(ang), std::sin(ang)) * d * 0.6,
               m0 + P(std::cos(ang), std::sin(ang)) * d, 2 - t, {a, 3}, flat);
      }
      break;
    }
    case Motion::Vortex:
      // Three arms winding in, turning a third of a turn over the sheet.
      for (int arm = 0; arm < 3; ++arm)
        for (int i = 0; i < 9; ++i) {
          // The arms are alike and 120 degrees apart, so the turn of 120 degrees puts each arm
          // where the next one stood: the last frame equals the first and the sheet loops. The
          // factor 0.7 on y flattens the spiral.
          const double ang = arm * 2 * kPi / 3 + i * 0.45 + t * 2 * kPi / 3, r = 2 + i * 1.4;
          const double size = 0.8 + i * 0.18;
          // The integer division steps the tone along the arm: beads 0 to 2 get tone 4 in the
          // second ramp, 3 to 5 tone 3 and 6 to 8 tone 2 in the main one.
          c.ellipse(m0 + P(std::cos(ang) * r, std::sin(ang) * r * 0.7), size, size,
                    {i < 3 ? b : a, 4 - i / 3}, flat);
        }
      break;
    case Motion::Smoke:
      for (int i = 0; i < 5; ++i) {
        const P at = m0 + P(rng.range(-7.0, 7.0), rng.range(-4.0, 6.0) - 8 * t);
        // Both halves meet at 1.3 when t = 0.7, so the puffs don't jump there; they start at 0.6
        // and end at 0.4 of their own radius.
        const double grow = t < 0.7 ? 0.6 + t : 1.3 - (t - 0.7) * 3;  // swell, then thin away
        const double r = (3 + rng.range(0.0, 3.0)) * grow;
        c.ellipse(at, r, r * 0.85, {a, 1 + (i % 2)}, flat);
      }
      break;
    case Motion::Flame:
      for (int i = 0; i < 4; ++i) {
        // One full sine period over the sheet, so the last frame repeats the first. Heights swing
        // between 2 and 18 cells, and the phase step of 1.3 keeps neighbouring tongues from rising
        // together. Each tongue is 8 wide at a spacing of 5.5, which makes their feet overlap into
        // one fire.
        const double x = 8 + i * 5.5, h = 10 + 8 * std::sin(t * 2 * kPi + i * 1.3);
        c.polygon({P(x - 3.5, 28), P(x + 0.5, 28 - h), P(x + 4.5, 28)}, {a, 2}, flat);
        c.polygon({P(x - 1.5, 28), P(x + 0.5, 28 - h * 0.5), P(x + 2.5, 28)}, {b, 4}, flat);
      }
      break;
    case Motion::Pulse: {
      // Half a sine period: the radius goes from 6 to 10 and back to 6, so the sheet loops. The
      // halo is 3 wider, at most 13, and stays within the 16 cells from centre to edge.
      const double r = 6 + 4 * std::sin(t * kPi);
      c.ellipse(m0, r + 3, r + 3, {a, 1}, flat);
      c.ellipse(m0, r, r, {a, 3}, flat);
      c.ellipse(m0 + P(-2, -2), r * 0.4, r * 0.4, {b, 4}, flat);
      break;
    }
    case Motion::Motes:
      for (int i = 0; i < 7; ++i) {
        const P at(rng.range(4.0, 28.0), rng.range(6.0, 28.0) - 10 * t);
        const int s = rng.range(1, 2);
        // Two crossing lines of pixels make a small plus sign. The motes keep their column and
        // rise 10 cells over the sheet.
        for (int k = -s; k <= s; ++k) {
          c.pixel(int(at.x()) + k, int(at.y()), {i % 2 ? a : b, 4});
          c.pixel(int(at.x()), int(at.y()) + k, {i % 2 ? a : b, 3});
        }
      }
      break;
    case Motion::Puddle:
      // The pool spreads from 4 x 2 to 14 x 5 and is full at t = 2/3, where min stops the growth;
      // the highlight goes on widening until the last frame.
      c.ellipse(P(16, 24), 4 + 10 * std::min(1.0, t * 1.5), 2 + 3 * std::min(1.0, t * 1.5), {a, 2},
                flat);
      c.ellipse(P(13, 23), 2 + 4 * t, 1, {b, 4}, flat);
      break;
    case Motion::Bubbles:
      for (int i = 0; i < 5; ++i) {
        const P at(rng.range(6.0, 26.0), 28 - rng.range(0.0, 8.0) - 16 * t);
        QPainterPath ring;
        const double r = 1.5 + rng.range(0.0, 2.5);
        ring.addEllipse(at, r, r);
        c.part(ring, {a, 3}, flat);
        c.pixel(int(at.x() - r * 0.4), int(at.y() - r * 0.4), {Ramp::Cream, 4});
      }
      break;
    case Motion::Sigil: {
      QPainterPath ring;
      ring.addEllipse(m0, 14, 14);
      ring.addEllipse(m0, 12, 12);
      // With the odd-even rule the inner circle becomes a hole, which leaves a ring 2 cells wide.
      // The same trick makes the rim of the barrier and the ring of the crosshair.
      ring.setFillRule(Qt::OddEvenFill);
      c.part(ring, {a, 3}, flat);
      for (int i = 0; i < 6; ++i) {
        // The six triangles sit 60 degrees apart and turn by 180 over the sheet, three whole
        // steps, so the last frame matches the first.
        const double ang = i * kPi / 3 + t * kPi;
        c.polygon({m0 + P(std::cos(ang), std::sin(ang)) * 10,
                   m0 + P(std::cos(ang + 2.1), std::sin(ang + 2.1)) * 10,
                   m0 + P(std::cos(ang + 1.05), std::sin(ang + 1.05)) * 4},
                  {b, 3}, flat);
      }
      break;
    }
    case Motion::Barrier: {
      // A tall pane: a bright rim, a lattice of cells and a sheen that sweeps across it.
      QPainterPath rim;
      rim.addRoundedRect(QRectF(7, 2, 18, 28), 5, 5);
      rim.addRoundedRect(QRectF(9, 4, 14, 24), 4, 4);
      rim.setFillRule(Qt::OddEvenFill);
      c.part(rim, {a, 3}, flat);
      // The start column alternates between 12 and 10, so the rows are staggered: y = 6 gives 6 /
      // 4 = 1, an odd row starting at 12, and y = 10 gives 2, an even row starting at 10.
      for (int y = 6; y < 28; y += 4)
        for (int x = 10 + (y / 4) % 2 * 2; x < 23; x += 4) c.pixel(x, y, {a, 2});
      // The foot of the slanted sheen runs from x = 6, left of the pane, to x = 26, past its right
      // edge at 25, so it enters and leaves instead of popping up inside.
      const double sweep = 6 + 20 * t;
      c.limb(P(sweep, 27), P(sweep + 5, 5), 1.3, {b, 4}, flat);
      // Cuts away everything outside the pane's outline, which trims the sheen to the glass. It
      // has to come after all the drawing of this case, and its rectangle must match the outer one
      // of the rim.
      c.erase([] {
        QPainterPath outside;
        outside.addRect(QRectF(0, 0, 32, 32));
        QPainterPath pane;
        pane.addRoundedRect(QRectF(7, 2, 18, 28), 5, 5);
        return outside.subtracted(pane);
      }());
      break;
    }
    case Motion::Streak:
      // The head moves 16 cells while the tail moves 10, so the bar stretches from 12 to 18 cells
      // as it flies to the right.
      c.limb(P(2 + 10 * t, 16), P(14 + 16 * t, 16), 4, {a, 2}, flat);
      c.limb(P(8 + 10 * t, 16), P(15 + 16 * t, 16), 2, {b, 4}, flat);
      break;
    case Motion::Claw:
      for (int i = 0; i < 3; ++i) {
        // The slashes reach their full length of 24 at t = 0.625; after that they only go on
        // thinning, to 40 % of their first width.
        const double len = 3 + 21 * std::min(1.0, t * 1.6);
        c.limb(P(6 + i * 6, 6), P(6 + i * 6 + len * 0.5, 6 + len), 2.2 * (1 - t * 0.6), {a, 3},
               flat);
      }
      break;
    case Motion::Lash: {
      QPainterPath wave;
      wave.moveTo(2, 24);
      wave.cubicTo(P(10, 24 - 20 * t), P(20, 24 + 10 * t), P(30, 14 + 6 * t));
      // The wave is an open curve with no area of its own. The stroker turns it into a closed
      // outline 3 cells wide that can be handed to part like any other shape.
      QPainterPathStroker s;
      s.setWidth(3);
      c.part(s.createStroke(wave), {a, 2}, flat);
      break;
    }
    case Motion::Crosshair: {
      QPainterPath ring;
      // The ring tightens from radius 13 to 9 while the four hairs stand still. The colour is red
      // whatever the name's element.
      const double r = 13 - 4 * t;
      ring.addEllipse(m0, r, r);
      ring.addEllipse(m0, r - 2, r - 2);
      ring.setFillRule(Qt::OddEvenFill);
      c.part(ring, {Ramp::Red, 3}, flat);
      c.limb(P(16, 1), P(16, 9), 1.5, {Ramp::Red, 3}, flat);
      c.limb(P(16, 23), P(16, 31), 1.5, {Ramp::Red, 3}, flat);
      c.limb(P(1, 16), P(9, 16), 1.5, {Ramp::Red, 3}, flat);
      c.limb(P(23, 16), P(31, 16), 1.5, {Ramp::Red, 3}, flat);
      break;
    }
    case Motion::Rock:
      // This case and the rifle ignore t and the element's ramps, so each frame of such a sheet is
      // the same picture. They also return on their own, passing true to finish where the other
      // motions pass false.
      c.polygon({P(8, 22), P(10, 10), P(18, 7), P(25, 12), P(24, 22), P(16, 26)}, {Ramp::Stone, 2});
      c.limb(P(12, 14), P(18, 18), 1, {Ramp::Stone, 0}, flat);
      return c.finish(4, true);
    case Motion::Rifle:
      c.polygon(
          {P(3, 14), P(28, 14), P(28, 17), P(12, 17), P(10, 22), P(6, 22), P(6, 17), P(3, 17)},
          {Ramp::Slate, 2});
      c.polygon({P(14, 11), P(22, 11), P(22, 14), P(14, 14)}, {Ramp::Teal, 3});
      return c.finish(4, true);
    case Motion::Glint: {
      const double s = 2 + 9 * std::sin(t * kPi);
      c.polygon({P(16, 16 - s), P(17, 15), P(16 + s, 16), P(17, 17), P(16, 16 + s), P(15, 17),
                 P(16 - s, 16), P(15, 15)},
                {Ramp::Cream, 4}, flat);
      break;
    }
  }
  return c.finish(4, false);
}

// One projectile per cell (not an animation): the cell table picks one per ability.
QImage projectiles(int w, int h, int cols, int rows) {
  // The colour repeats every 16 cells and the shape every 4, so each entry of the table belongs to
  // one shape: cell 5 is a gold dart, and cell 21 would be the same picture again. Reordering the
  // table therefore recolours the abilities that point at these cells.
  const Ramp ramps[] = {Ramp::Orange, Ramp::Green, Ramp::Leaf,   Ramp::Blue,
                        Ramp::Purple, Ramp::Gold,  Ramp::Teal,   Ramp::Red,
                        Ramp::Stone,  Ramp::Lilac, Ramp::Orange, Ramp::Green,
                        Ramp::Slate,  Ramp::Pink,  Ramp::Cream,  Ramp::Gold};
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  // The cells are square and sized by the width alone, so the sheet must be at least rows times
  // this side high or the lower rows fall off the image.
  const int side = w / cols;
  for (int i = 0; i < cols * rows; ++i) {
    PixelCanvas c(32, 32);
    const Ramp r = ramps[i % 16];
    switch (i % 4) {
      case 0:  // orb with a tail
        c.limb(P(4, 16), P(18, 16), 5, {r, 1}, PartStyle::Flat);
        c.ellipse(P(20, 16), 6, 6, {r, 3});
        c.ellipse(P(18, 14), 2, 2, {Ramp::Cream, 4}, PartStyle::Flat);
        break;
      case 1:  // dart
        c.polygon({P(4, 14), P(20, 14), P(28, 16), P(20, 18), P(4, 18)}, {r, 3});
        c.polygon({P(4, 11), P(9, 16), P(4, 21)}, {r, 1});
        break;
      case 2:  // spinning star
        for (int k = 0; k < 4; ++k) {
          const double a = k * kPi / 2 + 0.3;
          c.polygon({P(16, 16), P(16 + std::cos(a) * 11, 16 + std::sin(a) * 11),
                     P(16 + std::cos(a + 0.6) * 5, 16 + std::sin(a + 0.6) * 5)},
                    {r, 3});
        }
        c.ellipse(P(16, 16), 2, 2, {Ramp::Ink, 1}, PartStyle::Flat);
        break;
      default:  // blob
        c.ellipse(P(17, 16), 8, 6, {r, 2});
        c.ellipse(P(8, 16), 3, 2, {r, 2});
        c.ellipse(P(15, 14), 2.5, 1.5, {Ramp::Cream, 4}, PartStyle::Flat);
        break;
    }
    p.drawImage(QRect((i % cols) * side, (i / cols) * side, side, side), c.finish(4, true));
  }
  return img;
}

// Cells are square with the side taken from the height, while projectiles takes it from the width.
// The projectile sheet is caught by its exact file name before any random number is drawn.
QImage stripSheet(const std::string& name, int w, int h, int cols, int rows, Rng& rng) {
  if (name == "projectile_sheet.png") return projectiles(w, h, cols, rows);
  Ramp b;
  const Ramp a = elementRamp(name, &b);
  const Motion m = motionFor(name);
  const int n = cols * rows, side = h / rows;
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  // Drawn once for the whole sheet and used to start each frame's generator anew, so that
  // particles keep their places from frame to frame.
  const uint64_t seed = rng.next();
  for (int i = 0; i < n; ++i) {
    // Progress reaches both ends: with 8 frames the steps are 0, 1/7 up to 1. A single frame would
    // divide by zero, so it shows the middle of the motion at 0.5, which is also how the one-cell
    // "sigil" kind is drawn.
    const QImage f = frame(m, a, b, n == 1 ? 0.5 : double(i) / (n - 1), Rng(seed));
    p.drawImage(QRect((i % cols) * side, (i / cols) * side, side, side), f);
  }
  return img;
}

// Frames stretched into cells of any shape (width / columns x height / rows), row-major.
QImage cellSheet(const std::string& name, const AssetEntry& e, Rng& rng) {
  Ramp b;
  const Ramp a = elementRamp(name, &b);
  const Motion m = motionFor(name);
  // Integer division: a width that the columns don't divide leaves a transparent strip at the
  // right, and the same goes for the height at the bottom. The square frames are distorted when
  // the cells aren't square.
  const int n = e.columns * e.rows, cw = e.width / e.columns, ch = e.height / e.rows;
  QImage img(e.width, e.height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  const uint64_t seed = rng.next();
  for (int i = 0; i < n; ++i)
    p.drawImage(QRect((i % e.columns) * cw, (i / e.columns) * ch, cw, ch),
                frame(m, a, b, n == 1 ? 0.5 : double(i) / (n - 1), Rng(seed)));
  return img;
}

// 63 x 65 cells, rows of the given frame counts; a spark shrinking and cooling along its row.
QImage fireSparks(const AssetEntry& e, Rng& rng) {
  const auto counts = e.numbers("row_frames");
  const auto cell = e.numbers("cell");
  if (cell.size() != 2) throw std::runtime_error("fire sparks need \"cell\"");
  const int cw = int(cell[0]), ch = int(cell[1]);
  QImage img(e.width, e.height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int row = 0; row < int(counts.size()); ++row) {
    const int n = int(counts[size_t(row)]);
    // One number per row sets both the size, from 70 to 100 %, and the rotation of its spark, so a
    // row shows one spark cooling and not a different one in each cell.
    const double shape = rng.range(0.0, 1.0);
    for (int f = 0; f < n; ++f) {
      // A row with a single frame gets t = 0, the largest and hottest stage, unlike the strips,
      // which take the middle.
      const double t = double(f) / std::max(1, n - 1);
      // The centre is given in pixels for 63 x 65 cells and isn't derived from the cell size;
      // other cells would need other numbers. Odd rows sit 3 pixels further left.
      const QPointF c(row % 2 ? 30 : 33, 33);
      const double r = (14 - 10 * t) * (0.7 + 0.3 * shape);
      // The tone falls in steps: Orange 3 in the first half, Red 2 from t = 0.5 and Red 1 in the
      // last frame.
      const QColor outer = rampColor(t < 0.5 ? Ramp::Orange : Ramp::Red, 3 - int(t * 2));
      const QColor inner = rampColor(Ramp::Gold, 4);
      QPainterPath s;
      for (int k = 0; k < 8; ++k) {
        // Every other corner is pulled in to 45 % of the radius, which makes a star with four
        // points.
        const double a = k * kPi / 4 + shape, rr = k % 2 ? r * 0.45 : r;
        const QPointF pt = c + QPointF(std::cos(a) * rr, std::sin(a) * rr);
        if (k == 0)
          s.moveTo(pt);
        else
          s.lineTo(pt);
      }
      s.closeSubpath();
      p.save();
      p.translate(f * cw, row * ch);
      p.fillPath(s, outer);
      QPainterPath core;
      core.addEllipse(c, r * 0.35, r * 0.35);
      p.fillPath(core, inner);
      p.restore();
    }
  }
  return img;
}

// Grey piece sheets: red channel 255/200/145/90 for tones 0..3, 0 for empty.
QImage pieceSheet(const AssetEntry& e, Rng& rng) {
  // The shapes are computed pixel by pixel, without a painter, so that every drawn pixel holds
  // exactly one of the four greys and no blended edge.
  const auto cell = e.numbers("cell");
  if (cell.size() != 2) throw std::runtime_error("piece sheets need \"cell\"");
  const int cw = int(cell[0]), ch = int(cell[1]);
  const int cols = e.width / cw, rows = e.height / ch;
  const std::string element =
      e.var("piece_element").empty() ? e.text("piece_element") : e.var("piece_element");
  QImage img(e.width, e.height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  const int greys[] = {255, 200, 145, 90};
  for (int row = 0; row < rows; ++row) {
    // Each row fills at most cols - 1 cells and leaves the rest empty, so rows differ in length.
    // The sheet needs at least four columns for these bounds to be in order.
    const int frames = rng.range(3, cols - 1);
    const int kind = rng.range(0, 3);
    for (int f = 0; f < frames; ++f) {
      const double ang = f * kPi / 4 + row;
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
          // Measured from the pixel's centre to the cell's centre. The next step turns this offset
          // back by the piece's angle, so the formulas below can describe an upright piece; each
          // frame turns it 45 degrees further.
          const double dx = x + 0.5 - cw / 2.0, dy = y + 0.5 - ch / 2.0;
          const double rx = dx * std::cos(ang) + dy * std::sin(ang),
                       ry = -dx * std::sin(ang) + dy * std::cos(ang);
          // A distance scaled so that 1 is the edge of the piece. Sums of absolute values give
          // diamonds, hypot gives ellipses and max gives a square. The puff ignores the row's
          // kind; its factor rises towards 1.25, which makes it shrink to little more than 80 % of
          // its first size.
          double d;
          if (element == "poison_puff")
            d = std::hypot(dx / (cw * 0.42), dy / (ch * 0.42)) * (1 + 0.25 * f / frames);
          else if (kind == 0)
            d = std::abs(rx) / 3.2 + std::abs(ry) / 1.6;  // shard
          else if (kind == 1)
            d = std::hypot(rx / 3.2, ry / 2.0);  // leaf / drop
          else if (kind == 2)
            d = std::max(std::abs(rx), std::abs(ry)) / 2.6;  // chip
          else
            d = std::abs(rx) / 1.2 + std::abs(ry) / 3.6;  // spark
          if (d > 1.0) continue;
          // The tone darkens towards the edge, and the side with positive ry gets an extra 0.6. At
          // d = 0.5 that means int(2.2) = 2, grey 145, on the dark side and int(1.6) = 1, grey
          // 200, on the other. The dark side turns with the piece.
          const int tone = std::clamp(int(d * 3.2 + (ry > 0 ? 0.6 : 0)), 0, 3);
          const int g = greys[tone];
          img.setPixel(f * cw + x, row * ch + y, qRgba(g, g, g, 255));
        }
    }
  }
  return img;
}

QImage motes(const AssetEntry& e, Rng& rng) {
  Ramp b;
  // Element and shape are looked up in the whole path here, not in the file name alone, so a
  // folder's name can decide them too.
  const Ramp a = elementRamp(e.path, &b);
  const int cols = e.columns, rows = e.rows, side = e.width / cols;
  QImage img(e.width, e.height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  for (int i = 0; i < cols * rows; ++i) {
    PixelCanvas c(side / 2, side / 2);
    // The mote grows with the column from 1.5 to half a cell short of the canvas edge: with
    // 32-pixel cells the canvas is 16 wide and the radius ends at 7.5. Each row repeats the same
    // growth, and a single column stays at 1.5.
    const double r = 1.5 + (side / 4.0 - 2) * double(i % cols) / std::max(1, cols - 1);
    const P m(side / 4.0, side / 4.0);
    if (has(e.path, "nature")) {
      c.polygon({m + P(-r, r * 0.6), m + P(0, -r), m + P(r, r * 0.6)}, {a, 3}, PartStyle::Flat);
    } else if (has(e.path, "tech")) {
      c.polygon({m + P(-r, -r), m + P(r, -r), m + P(r, r), m + P(-r, r)}, {a, 3}, PartStyle::Flat);
      c.pixel(int(m.x()), int(m.y()), {b, 4});
    } else {
      c.ellipse(m, r, r, {a, 3}, PartStyle::Flat);
      c.pixel(int(m.x() - r / 2), int(m.y() - r / 2), {Ramp::Cream, 4});
    }
    (void)rng;
    p.drawImage(QRect((i % cols) * side, (i / cols) * side, side, side), c.finish(2, false));
  }
  return img;
}

// Draws one 32 x 32 segment, column by column. Without "_top" or "_bottom" in the name the columns
// run the full height, so middle segments can be stacked without a seam; the two ends are rounded.
QImage pillar(const std::string& name) {
  const Ramp a = has(name, "gold") ? Ramp::Gold : Ramp::Blue;
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  const bool top = has(name, "_top"), bottom = has(name, "_bottom");
  for (int x = 6; x < 26; ++x) {
    const double d = std::abs(x - 15.5) / 10.0;
    // d runs from 0.05 beside the axis to 0.95 at the sides, which gives tones 4 down to 1 and
    // makes the beam look round.
    const QColor c = rampColor(a, 4 - int(d * 4));
    // The top starts at row 8 in the middle and at row 19 at the sides; the bottom ends at row 25
    // in the middle and at row 18 at the sides.
    const int y0 = top ? int(8 + d * 12) : 0, y1 = bottom ? int(26 - d * 8) : 32;
    p.fillRect(QRect(x, y0, 1, y1 - y0), c);
  }
  p.fillRect(QRect(14, top ? 8 : 0, 4, 32), rampColor(Ramp::Cream, 4));
  p.end();
  return scaleNearest(img, 4);
}

QImage flash(int w, int h, const std::string& name) {
  QImage img(w / 4, h / 4, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  const Ramp a = has(name, "azure") ? Ramp::Blue : Ramp::Gold;
  const QPointF c(img.width() / 2.0, img.height() / 2.0);
  // From the largest ellipse to the smallest, because each one is painted over the last. The tones
  // climb from 1 to 4 inwards, and only the innermost is cream.
  for (int i = 4; i >= 1; --i) {
    QPainterPath e;
    e.addEllipse(c, img.width() * 0.12 * i, img.height() * 0.12 * i);
    p.fillPath(e, rampColor(i == 1 ? Ramp::Cream : a, 5 - i));
  }
  p.end();
  return scaleNearest(img, 4);
}

// Rows of pieces of the tongue's body: row s is the strip for tip frame s, piece 0 at the mouth.
// A sigil drawn flat on the floor (wide ellipse cells): its ring sweeps in over the first two
// thirds of the frames, runes light up around it, and the last frames hold the whole sigil.
QImage floorSigil(const AssetEntry& e, const std::string& name) {
  // "frames" may be lower than the number of cells; the cells left over stay transparent.
  const int frames = int(e.number("frames", e.columns * e.rows));
  const int cw = e.width / e.columns, ch = e.height / e.rows;
  const Ramp a = elementRamp(name, nullptr);
  QImage img(e.width, e.height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  for (int f = 0; f < frames; ++f) {
    PixelCanvas c(cw / 2, ch / 2);
    // With 12 frames the divisor is 7.92: the first frame shows 1 / 7.92, about 13 % of the ring,
    // and the eighth is capped at 1, so the last five hold the whole sigil.
    const double t = std::min(1.0, (f + 1) / (frames * 0.66));
    const P mid(cw / 4.0, ch / 4.0);
    const double rx = cw / 4.0 - 4, ry = ch / 4.0 - 4;
    const int steps = 48;
    for (int i = 0; i < steps * t; ++i) {
      // The sweep starts at the top and, as y points down, runs clockwise. In that first frame 48
      // x 0.126 is 6.06, so segments 0 to 6 are drawn.
      const double a0 = -kPi / 2 + 2 * kPi * i / steps, a1 = a0 + 2 * kPi / steps;
      c.limb(mid + P(std::cos(a0) * rx, std::sin(a0) * ry),
             mid + P(std::cos(a1) * rx, std::sin(a1) * ry), 2, {a, 2}, PartStyle::Flat);
      c.limb(mid + P(std::cos(a0) * rx * 0.7, std::sin(a0) * ry * 0.7),
             mid + P(std::cos(a1) * rx * 0.7, std::sin(a1) * ry * 0.7), 1, {a, 4}, PartStyle::Flat);
    }
    for (int k = 0; k < 12; ++k) {
      if (k >= 12 * t) break;
      const double ang = 2 * kPi * k / 12;
      const P at = mid + P(std::cos(ang) * rx * 0.85, std::sin(ang) * ry * 0.85);
      // Every third rune is bright, and adding f moves the bright ones along by one per frame, so
      // the sigil keeps twinkling after the ring is complete.
      c.polygon({at + P(0, -3), at + P(3, 0), at + P(0, 3), at + P(-3, 0)},
                {a, (k + f) % 3 == 0 ? 4 : 3}, PartStyle::Flat);
    }
    if (t >= 1) c.ellipse(mid, rx * 0.25, ry * 0.25, {a, 1 + f % 2}, PartStyle::Flat);
    p.drawImage(QPoint((f % e.columns) * cw, (f / e.columns) * ch), c.finish(2, true));
  }
  return img;
}

// Each piece is centred in its row and spans its full width, so neighbours join into one tongue.
// It needs at least two columns, because the taper divides by cols - 1.
QImage tongueBody(const AssetEntry& e) {
  const int cols = e.columns, rows = e.rows, pw = e.width / cols, ph = e.height / rows;
  QImage img(e.width, e.height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  for (int s = 0; s < rows; ++s)
    for (int k = 0; k < cols; ++k) {
      // In the last row the thickness falls from 75 % of the row height at the mouth to 40 % at
      // the far end. Earlier rows are thinner, down to four fifths of that in row 0.
      const double thick =
          ph * (0.75 - 0.35 * k / (cols - 1)) * (0.8 + 0.2 * s / std::max(1, rows - 1));
      const QRectF r(k * pw, s * ph + (ph - thick) / 2, pw, thick);
      p.fillRect(r, rampColor(Ramp::Pink, 2));
      p.fillRect(QRectF(r.x(), r.y(), pw, std::max(1.0, thick / 4)), rampColor(Ramp::Pink, 4));
      p.fillRect(QRectF(r.x(), r.bottom() - std::max(1.0, thick / 5), pw, std::max(1.0, thick / 5)),
                 rampColor(Ramp::Red, 1));
    }
  return img;
}

QImage seed(int side, Rng& rng) {
  const int g = std::max(8, side / 2);
  PixelCanvas c(g, g);
  const double r = g * 0.34;
  c.ellipse(P(g / 2.0, g / 2.0 + 1), r, r * 1.15, {Ramp::Brown, 2});
  for (int i = 0; i < 5; ++i) {
    // The spikes' feet lie at 0.8 of the radius, inside the body, so no gap shows between them and
    // the seed.
    const double a = i * 2 * kPi / 5 + rng.range(0.0, 0.3);
    c.polygon(
        {P(g / 2.0 + std::cos(a) * r * 0.8, g / 2.0 + 1 + std::sin(a) * r * 0.8),
         P(g / 2.0 + std::cos(a + 0.15) * r * 1.45, g / 2.0 + 1 + std::sin(a + 0.15) * r * 1.45),
         P(g / 2.0 + std::cos(a + 0.5) * r * 0.8, g / 2.0 + 1 + std::sin(a + 0.5) * r * 0.8)},
        {Ramp::Green, 2});
  }
  c.pixel(g / 2 - 1, g / 2 - 1, {Ramp::Leaf, 4});
  QImage out = c.finish(1, true);
  // The canvas is half the size, rounded down, and at least 8; scaling to the exact side also
  // covers odd and very small sizes. Nearest-neighbour scaling keeps the pixels hard.
  return out.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// A single row of square cells as high as the sheet, so the width should be columns times the
// height. At least two columns are needed, because progress divides by n - 1.
QImage sparkleStrip(const AssetEntry& e) {
  const int n = e.columns, side = e.height;
  QImage img(e.width, e.height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / (n - 1);
    PixelCanvas c(32, 32);
    const double s = 2 + 12 * std::sin(t * kPi);
    c.polygon({P(16, 16 - s), P(17.5, 14.5), P(16 + s, 16), P(17.5, 17.5), P(16, 16 + s),
               P(14.5, 17.5), P(16 - s, 16), P(14.5, 14.5)},
              {Ramp::Gold, 4}, PartStyle::Flat);
    for (int k = 0; k < 4; ++k) {
      // Four specks fly outwards from 4 to 14 cells while turning by 3 radians, so they trace a
      // spiral around the star.
      const double a = k * kPi / 2 + t * 3, d = 4 + 10 * t;
      c.pixel(int(16 + std::cos(a) * d), int(16 + std::sin(a) * d), {Ramp::Cream, 4});
    }
    c.ellipse(P(16, 16), 1.5, 1.5, {Ramp::Cream, 4}, PartStyle::Flat);
    p.drawImage(QRect(i * side, 0, side, side), c.finish(4, false));
  }
  return img;
}

// Poison bubbles in 63 x 65 particle cells: "row_radius" gives each row's bubble radius in pixels;
// a cell listed in "pop_cells" ([column, row]) is a bursting bubble, the later pop column of a
// row the more broken; the other columns wobble.
QImage bubbleCells(const AssetEntry& e) {
  const auto cell = e.numbers("cell");
  const auto radii = e.numbers("row_radius");
  const auto pops = e.numbers("pop_cells");
  if (cell.size() != 2 || radii.empty()) throw std::runtime_error("bubbles need cell, row_radius");
  const int cw = int(cell[0]), ch = int(cell[1]);
  // Rows without a radius stay transparent, and radii beyond the sheet's height are ignored.
  const int cols = e.width / cw, rows = std::min(e.height / ch, int(radii.size()));
  // Counts the pop cells of this row at or before the column; the list is read as flat pairs. With
  // (5, 0) and (6, 0) listed, row 0 is whole up to column 4, at stage 1 in column 5 and at stage 2
  // from column 6 on, later unlisted columns included.
  auto popStage = [&](int col, int row) {
    int stage = 0;
    for (std::size_t i = 0; i + 1 < pops.size(); i += 2)
      if (int(pops[i + 1]) == row && int(pops[i]) <= col) ++stage;
    return stage;
  };
  QImage img(e.width, e.height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor rim = rampColor(Ramp::Leaf, 1), body = rampColor(Ramp::Leaf, 3),
               shine = rampColor(Ramp::Cream, 4);
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) {
      const double r = radii[std::size_t(row)];
      const QPointF c(col * cw + cw / 2.0, row * ch + ch / 2.0);
      const int stage = popStage(col, row);
      if (stage > 0) {
        // A burst: rim fragments flung outwards, wider at the later stage.
        const double spread = r * (1.1 + 0.35 * stage);
        for (int k = 0; k < 8; ++k) {
          const double a = k * kPi / 4 + stage * 0.3;
          const QPointF at = c + QPointF(std::cos(a), std::sin(a)) * spread;
          // Fragments get smaller as they fly further, from 27 % of the radius at stage 1 to 19 %
          // at stage 2, but don't drop below one pixel.
          const double s = std::max(1.0, r * (0.35 - 0.08 * stage));
          p.fillRect(QRectF(at.x() - s / 2, at.y() - s / 2, s, s), stage > 1 ? body : rim);
        }
        continue;
      }
      // The sine gives 0, 1, 0, -1 over four columns, so the wobble repeats every four.
      // Multiplying one radius and dividing the other by it keeps the bubble's area the same.
      const double wob = 1 + 0.08 * std::sin(col * kPi / 2);
      p.setPen(Qt::NoPen);
      p.setBrush(rim);
      p.drawEllipse(c, r * wob, r / wob);
      p.setBrush(body);
      p.drawEllipse(c, r * wob - std::max(1.0, r * 0.2), r / wob - std::max(1.0, r * 0.2));
      p.setBrush(shine);
      p.drawEllipse(c + QPointF(-r * 0.35, -r * 0.35), std::max(1.0, r * 0.18),
                    std::max(1.0, r * 0.18));
    }
  return img;
}

// The sniper's rifle and its two sheets, at the layouts their reader fixes: the rifle pivots at
// (85, 40) with its barrel ending at (379, 52) and its scope lens at (235, 18) (art pixels, drawn
// 4 x 4); the muzzle blast burns out of its anchor (317, 155) along +x, the glint twinkles on
// (86, 46).
QImage sniperRifle() {
  // 100 x 20 cells at four pixels each make 400 x 80. Coordinates here are art pixels divided by
  // 4, so moving a part that effects are anchored to means moving the anchor as well.
  PixelCanvas c(100, 20);
  const Tone body{Ramp::Slate, 2}, dark{Ramp::Slate, 1}, metal{Ramp::Grey, 1};
  c.polygon({P(2, 8), P(18, 10), P(24, 10), P(24, 16), P(16, 16), P(2, 18)}, {Ramp::Teal, 2});
  c.polygon({P(20, 9), P(62, 9), P(62, 15), P(30, 15), P(27, 19), P(22, 19), P(22, 15), P(20, 15)},
            body);
  c.polygon({P(36, 15), P(42, 15), P(41, 19), P(36, 19)}, dark);
  // The barrel ends at 94.5 x 4 = 378 and 13 x 4 = 52, beside the muzzle point; the lens further
  // down is centred on 238, 18 in the same way.
  c.limb(P(60, 13), P(94.5, 13), 2.2, metal);
  c.polygon({P(91, 11), P(96, 11), P(96, 15), P(91, 15)}, dark);
  c.limb(P(48, 7), P(48, 9.5), 1.5, dark);
  c.limb(P(56, 7), P(56, 9.5), 1.5, dark);
  c.polygon({P(40, 3), P(58, 3), P(61, 2), P(61, 7), P(58, 6.5), P(40, 6.5)}, {Ramp::Slate, 3});
  c.ellipse(P(59.5, 4.5), 1.2, 1.8, {Ramp::Teal, 4}, PartStyle::Flat);
  return c.finish(4, true);
}

QImage sniperSheet(const AssetEntry& e, bool glint) {
  const int cw = e.width / std::max(1, e.columns), ch = e.height / std::max(1, e.rows);
  const int n = e.columns * e.rows;
  const QPointF anchor = glint ? P(86, 46) : P(317, 155);
  QImage img(e.width, e.height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  for (int i = 0; i < n; ++i) {
    const double t = n < 2 ? 0.5 : double(i) / double(n - 1);
    // One spare cell each way covers sizes that 4 doesn't divide; the copy below cuts the enlarged
    // frame back to the exact cell.
    PixelCanvas c(cw / 4 + 1, ch / 4 + 1);
    const QPointF a = anchor / 4;
    if (glint) {
      const double s = 1.5 + 9 * std::sin(t * kPi);
      c.polygon({a + P(0, -s * 0.5), a + P(1, -1), a + P(s, 0), a + P(1, 1), a + P(0, s * 0.5),
                 a + P(-1, 1), a + P(-s, 0), a + P(-1, -1)},
                {Ramp::Cream, 4}, PartStyle::Flat);
      c.ellipse(a, 1.2, 1.2, {Ramp::Gold, 4}, PartStyle::Flat);
    } else if (t < 0.45) {
      // The blast takes the first 45 % of the frames and the smoke the rest, each with its own k
      // from 0 to 1. With 8 frames the blast lasts through frame 3, at t = 0.43.
      const double k = t / 0.45;
      const double len = 20 + 40 * k, r = 6 + 16 * k;
      // Three nested ellipses, painted from the outside in and each hotter and shorter. All of
      // them begin just behind the anchor and reach forward, the outermost to exactly len.
      c.ellipse(a + P(len * 0.45, 0), len * 0.55, r, {Ramp::Orange, 3}, PartStyle::Flat);
      c.ellipse(a + P(len * 0.35, 0), len * 0.4, r * 0.6, {Ramp::Gold, 4}, PartStyle::Flat);
      c.ellipse(a + P(len * 0.2, 0), len * 0.22, r * 0.3, {Ramp::Cream, 4}, PartStyle::Flat);
      for (int k2 = 0; k2 < 4; ++k2) {
        const double ang = -0.9 + 0.6 * k2;
        c.limb(a, a + P(std::cos(ang) * len * 0.7, std::sin(ang) * r * 1.6), 1.2, {Ramp::Gold, 4},
               PartStyle::Flat);
      }
    } else {
      const double k = (t - 0.45) / 0.55;
      for (int puff = 0; puff < 4; ++puff) {
        const double x = 8 + puff * 10 + 12 * k, y = (puff % 2 ? -1 : 1) * (3 + 8 * k);
        // Puffs further from the muzzle are larger. All shrink as they drift, and the added 2
        // keeps them visible at the end: the first goes from 8 to 4.4.
        const double r = (6 + 2 * puff) * (1 - 0.6 * k) + 2;
        c.ellipse(a + P(x, y), r, r * 0.8, {Ramp::Grey, k < 0.5 ? 3 : 2}, PartStyle::Shaded);
      }
    }
    p.drawImage(QPoint((i % e.columns) * cw, (i / e.columns) * ch),
                c.finish(4, !glint).copy(0, 0, cw, ch));
  }
  return img;
}

// One small picture in each listed rectangle (x, y, w, h) of a transparent sheet: motes, wisps,
// glyphs or plates that effects cut out by those rectangles.
QImage tileSheet(const AssetEntry& e, const std::string& name, Rng& rng) {
  Ramp b;
  const Ramp a = elementRamp(name, &b);
  const Motion m = motionFor(name);
  QImage img(e.width, e.height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  const auto& tiles = e.spec->at("tiles");
  const uint64_t seed = rng.next();
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const auto& t = tiles[i];
    const QRect r(t.at(0).get<int>(), t.at(1).get<int>(), t.at(2).get<int>(), t.at(3).get<int>());
    // The tiles share out the motion's progress, so the first shows its start and the last its
    // end; a lone tile shows the middle.
    const double share = tiles.size() < 2 ? 0.5 : double(i) / double(tiles.size() - 1);
    // Here the seed changes with the index, unlike in the strips, because the tiles are separate
    // pictures and should differ in layout.
    p.drawImage(r, frame(m, a, b, share, Rng(seed + i)));
  }
  return img;
}

}  // namespace

// Picks the painter by the entry's kind, with colours and motion mostly read from the file name.
// One generator, seeded from the entry, is handed to the painters that need chance. An unknown
// kind throws before anything is saved.
void generateEffectSheet(const AssetEntry& e, const GenContext& ctx, const QString& out) {
  Rng rng(entrySeed(ctx, e));
  // Without a slash rfind gives npos, and adding 1 wraps it to 0, so the whole path is the name.
  const std::string name = e.path.substr(e.path.rfind('/') + 1);
  QImage img;
  if (e.kind == "strip" || e.kind == "grid4")
    img = stripSheet(name, e.width, e.height, e.columns, e.rows, rng);
  else if (e.kind == "fire_sparks")
    img = fireSparks(e, rng);
  else if (e.kind == "bubble_cells")
    img = bubbleCells(e);
  else if (e.kind == "pieces")
    img = pieceSheet(e, rng);
  else if (e.kind == "motes")
    img = motes(e, rng);
  else if (e.kind == "pillar")
    img = pillar(name);
  else if (e.kind == "flash")
    img = flash(e.width, e.height, name);
  else if (e.kind == "sigil")
    img = stripSheet(name, e.width, e.height, 1, 1, rng);
  else if (e.kind == "cells")
    img = cellSheet(name, e, rng);
  else if (e.kind == "combine_sparkle")
    img = sparkleStrip(e);
  else if (e.kind == "tongue_body")
    img = tongueBody(e);
  else if (e.kind == "seed")
    img = seed(e.width, rng);
  else if (e.kind == "floor_sigil")
    img = floorSigil(e, name);
  else if (e.kind == "tiles")
    img = tileSheet(e, name, rng);
  else if (e.kind == "rifle")
    img = sniperRifle();
  else if (e.kind == "sniper_sheet")
    img = sniperSheet(e, has(name, "glint"));
  else
    throw std::runtime_error("effects: unknown kind " + e.kind);
  // Some painters have a size of their own, such as the rifle's 400 x 80 or the pillar's 128 x
  // 128, and flash rounds down to multiples of 4. This stretches their result to the size the
  // entry asks for.
  if (img.width() != e.width || img.height() != e.height)
    img = img.scaled(e.width, e.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  saveImage(img, out);
}

}  // namespace artgen
