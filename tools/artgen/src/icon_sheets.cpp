// Family "icons": the 4 x 4 icon sheets (interface symbols, stats, abilities, items) with 256-pixel
// cells, and the rarity frames. Each icon is drawn on a 32 x 32 art grid and scaled by 8.
#include "constants/ability_icon_registry.h"
#include "families.h"
#include "manifest.h"
#include "models/item.h"
#include "pixel_art.h"
#include "simulation/battle_action.h"

#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

namespace artgen {

namespace {

using P = QPointF;

// Builds the outline from points * 2 vertices spaced kPi / points apart, even ones at r1 (tips)
// and odd ones at r2 (notches). With 5 points that is ten vertices 36 degrees apart. The default
// rot of -kPi / 2 puts the first tip straight up, because y grows downwards.
void star(PixelCanvas& c, P at, double r1, double r2, int points, Tone t, double rot = -kPi / 2) {
  std::vector<P> pts;
  for (int i = 0; i < points * 2; ++i) {
    const double a = rot + i * kPi / points, r = i % 2 ? r2 : r1;
    pts.push_back(at + P(std::cos(a) * r, std::sin(a) * r));
  }
  c.polygon(pts, t);
}

// `from` is where blade and guard meet and `to` is the tip. The two must differ, since their
// distance is the divisor that makes d a unit vector. The guard runs 4 units to both sides along
// the normal n, and the grip and pommel go backwards along -d. For (-8, 8) to (10, -10), d is
// about (0.71, -0.71), so the pommel sits near (-12.2, 12.2), still inside a 32-unit grid centred
// on 16.
void sword(PixelCanvas& c, P from, P to, Tone blade, Tone hilt) {
  c.limb(from, to, 3.2, blade);
  const P d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
  const P n(-d.y(), d.x());
  c.limb(from - n * 4, from + n * 4, 2.6, hilt);
  c.limb(from, from - d * 5, 2.6, {Ramp::Brown, 2});
  c.ellipse(from - d * 6, 1.6, 1.6, hilt);
}

// s scales the outline and the position of the highlight, but the highlight's radius stays at 1.6.
// At s = 1.15 the lower tip lies 10.35 units below the centre.
void heart(PixelCanvas& c, P at, double s, Tone t) {
  c.polygon(
      {at + P(0, 9 * s), at + P(-10 * s, -1 * s), at + P(-10 * s, -5 * s), at + P(-6 * s, -9 * s),
       at + P(-2 * s, -8 * s), at + P(0, -5 * s), at + P(2 * s, -8 * s), at + P(6 * s, -9 * s),
       at + P(10 * s, -5 * s), at + P(10 * s, -1 * s)},
      t);
  c.ellipse(at + P(-5 * s, -4 * s), 1.6, 1.6, {Ramp::Cream, 4}, PartStyle::Flat);
}

// The full shape is painted in the trim tone first and a smaller one in t over it, so what remains
// of the first is the rim. Swapping the two calls would hide the field completely.
void shield(PixelCanvas& c, P at, Tone t, Tone trim) {
  c.polygon({at + P(-10, -11), at + P(10, -11), at + P(10, 0), at + P(0, 12), at + P(-10, 0)},
            trim);
  c.polygon({at + P(-7, -8), at + P(7, -8), at + P(7, 0), at + P(0, 8), at + P(-7, 0)}, t);
  c.limb(at + P(0, -7), at + P(0, 6), 2, trim, PartStyle::Flat);
}

// The eight spokes start at the centre and reach r + 3. The ring is laid over them afterwards, so
// the part beyond r stands out as teeth: with r = 7 they end at 10. The odd-even rule keeps the
// ring itself out of the inner 0.4 r.
void gear(PixelCanvas& c, P at, double r, Tone t) {
  for (int i = 0; i < 8; ++i) {
    const double a = i * kPi / 4;
    c.limb(at, at + P(std::cos(a) * (r + 3), std::sin(a) * (r + 3)), 4.5, t);
  }
  QPainterPath ring;
  ring.addEllipse(at, r, r);
  ring.addEllipse(at, r * 0.4, r * 0.4);
  ring.setFillRule(Qt::OddEvenFill);
  c.part(ring, t);
}

void person(PixelCanvas& c, P at, Tone t) {
  c.ellipse(at + P(0, -6), 4.5, 4.5, t);
  c.ellipse(at + P(0, 7), 8, 6, t);
}

void bolt(PixelCanvas& c, P at, double s, Tone t) {
  c.polygon({at + P(2 * s, -12 * s), at + P(-7 * s, 2 * s), at + P(-1 * s, 2 * s),
             at + P(-3 * s, 12 * s), at + P(7 * s, -3 * s), at + P(1 * s, -3 * s)},
            t);
}

void arrowRight(PixelCanvas& c, P at, Tone t) {
  c.polygon({at + P(-11, -4), at + P(1, -4), at + P(1, -10), at + P(12, 0), at + P(1, 10),
             at + P(1, 4), at + P(-11, 4)},
            t);
}

void drop(PixelCanvas& c, P at, double s, Tone t) {
  QPainterPath p;
  p.moveTo(at + P(0, -11 * s));
  p.cubicTo(at + P(4 * s, -4 * s), at + P(9 * s, 0), at + P(8 * s, 4 * s));
  p.cubicTo(at + P(7 * s, 10 * s), at + P(-7 * s, 10 * s), at + P(-8 * s, 4 * s));
  p.cubicTo(at + P(-9 * s, 0), at + P(-4 * s, -4 * s), at + P(0, -11 * s));
  c.part(p, t);
  c.ellipse(at + P(-3 * s, 2 * s), 1.5, 2, {Ramp::Cream, 4}, PartStyle::Flat);
}

void leaf(PixelCanvas& c, P at, Tone t) {
  QPainterPath p;
  p.moveTo(at + P(-10, 10));
  p.cubicTo(at + P(-12, -6), at + P(2, -12), at + P(11, -11));
  p.cubicTo(at + P(10, 2), at + P(2, 12), at + P(-10, 10));
  c.part(p, t);
  c.limb(at + P(-10, 10), at + P(6, -6), 1.2, {t.ramp, 0}, PartStyle::Flat);
}

// Takes a ramp instead of a tone because the outer body uses its shade 2, while the inner tongue
// is gold whatever ramp is passed. The tongue has to come second, as it lies wholly within the
// body.
void flame(PixelCanvas& c, P at, double s, Ramp r) {
  QPainterPath p;
  p.moveTo(at + P(0, -13 * s));
  p.cubicTo(at + P(5 * s, -5 * s), at + P(11 * s, 0), at + P(9 * s, 6 * s));
  p.cubicTo(at + P(7 * s, 12 * s), at + P(-7 * s, 12 * s), at + P(-9 * s, 6 * s));
  p.cubicTo(at + P(-10 * s, 0), at + P(-4 * s, -3 * s), at + P(0, -13 * s));
  c.part(p, {r, 2});
  QPainterPath q;
  q.moveTo(at + P(0, -4 * s));
  q.cubicTo(at + P(4 * s, 0), at + P(5 * s, 4 * s), at + P(4 * s, 7 * s));
  q.cubicTo(at + P(2 * s, 10 * s), at + P(-4 * s, 10 * s), at + P(-4 * s, 6 * s));
  q.cubicTo(at + P(-4 * s, 2 * s), at + P(-1 * s, 0), at + P(0, -4 * s));
  c.part(q, {Ramp::Gold, 4}, PartStyle::Flat);
}

// The roots are 6 units apart and the tips 5, so the slashes draw slightly together towards the
// top right. The tips fall at x = 4, 9 and 14 from the centre, which on a 32-unit grid centred on
// 16 ends at 30.
void claw(PixelCanvas& c, P at, Tone t) {
  // Three tapered slashes, thick at the root.
  for (int i = -1; i <= 1; ++i)
    c.polygon({at + P(-11 + i * 6, 9 + i), at + P(-6 + i * 6, 12 + i), at + P(9 + i * 5, -12 + i)},
              t);
}

void paw(PixelCanvas& c, P at, Tone t) {
  c.ellipse(at + P(0, 5), 7.5, 6.5, t);
  for (P toe : {P(-8.5, -3), P(-3.5, -8.5), P(3.5, -8.5), P(8.5, -3)})
    c.ellipse(at + toe, 2.8, 3.4, t);
}

// A spiral of 14 overlapping blobs. The angle grows by 0.55 radians a step, to 7.15 at the end, a
// little more than one full turn, while the distance from the centre grows from 2 to 11.75 and the
// blob radius from 1.8 to 2.84.
void swirl(PixelCanvas& c, P at, Tone t) {
  for (int i = 0; i < 14; ++i) {
    const double a = i * 0.55, r = 2 + i * 0.75;
    c.ellipse(at + P(std::cos(a) * r, std::sin(a) * r), 1.8 + i * 0.08, 1.8 + i * 0.08, t,
              PartStyle::Lined);
  }
}

// The crescent is cut out as geometry, not by painting a second disc over the first. The
// bitten-out part therefore stays unpainted, and whatever was drawn behind the symbol still shows
// there.
void moon(PixelCanvas& c, P at, Tone t) {
  QPainterPath p;
  p.addEllipse(at, 11, 11);
  QPainterPath cut;
  cut.addEllipse(at + P(6, -4), 9, 9);
  c.part(p.subtracted(cut), t);
}

void skull(PixelCanvas& c, P at, Tone t) {
  c.ellipse(at + P(0, -2), 10, 9, t);
  c.polygon({at + P(-6, 4), at + P(6, 4), at + P(5, 10), at + P(-5, 10)}, t);
  c.ellipse(at + P(-4, -1), 2.5, 3, {Ramp::Ink, 0}, PartStyle::Flat);
  c.ellipse(at + P(4, -1), 2.5, 3, {Ramp::Ink, 0}, PartStyle::Flat);
  c.pixel(int(at.x()), int(at.y() + 4), {Ramp::Ink, 0});
}

void clock(PixelCanvas& c, P at, Tone t) {
  c.ellipse(at, 11, 11, t);
  c.ellipse(at, 8, 8, {Ramp::Cream, 4}, PartStyle::Lined);
  c.limb(at, at + P(0, -6), 1.6, {Ramp::Ink, 1}, PartStyle::Flat);
  c.limb(at, at + P(4, 0), 1.6, {Ramp::Ink, 1}, PartStyle::Flat);
}

// Exact-name dispatch for one symbol, laid out around m, the middle of the 32 x 32 grid. Within a
// branch later calls cover earlier ones, so their order is part of the picture. Names without an
// m_ or i_ prefix use fixed ramps and ignore `tint`. An unknown name, including an empty one,
// throws, so a misspelt cell stops the sheet instead of leaving a blank.
void drawSymbol(PixelCanvas& c, const std::string& name, Ramp tint) {
  const P m(16, 16);
  if (name == "settings")
    gear(c, m, 7, {Ramp::Grey, 3});
  else if (name == "leaderboard" || name == "trophy" || name == "medal") {
    c.polygon({m + P(-9, -11), m + P(9, -11), m + P(7, 0), m + P(0, 4), m + P(-7, 0)},
              {Ramp::Gold, 3});
    c.limb(m + P(-9, -8), m + P(-13, -4), 2, {Ramp::Gold, 2});
    c.limb(m + P(9, -8), m + P(13, -4), 2, {Ramp::Gold, 2});
    c.polygon({m + P(-2, 3), m + P(2, 3), m + P(2, 8), m + P(-2, 8)}, {Ramp::Gold, 2});
    c.polygon({m + P(-7, 8), m + P(7, 8), m + P(7, 12), m + P(-7, 12)}, {Ramp::Brown, 2});
    star(c, m + P(0, -5), 3.5, 1.6, 5, {Ramp::Cream, 4});
  } else if (name == "history" || name == "scroll" || name == "book") {
    c.polygon({m + P(-10, -11), m + P(8, -11), m + P(10, 11), m + P(-8, 11)}, {Ramp::Cream, 3});
    c.ellipse(m + P(-9, -11), 3, 2, {Ramp::Sand, 2});
    c.ellipse(m + P(9, 11), 3, 2, {Ramp::Sand, 2});
    for (int i = 0; i < 4; ++i)
      c.limb(m + P(-6, -6 + i * 4), m + P(5, -6 + i * 4), 1.2, {Ramp::Ink, 2}, PartStyle::Flat);
  } else if (name == "delete") {
    // A bin: lid with its handle, the body narrowing downwards, three ribs.
    c.polygon({m + P(-3, -13), m + P(3, -13), m + P(3, -10), m + P(-3, -10)}, {Ramp::Grey, 2});
    c.polygon({m + P(-11, -10), m + P(11, -10), m + P(11, -6), m + P(-11, -6)}, {Ramp::Red, 3});
    c.polygon({m + P(-9, -5), m + P(9, -5), m + P(7, 12), m + P(-7, 12)}, {Ramp::Red, 2});
    for (int i = -1; i <= 1; ++i)
      c.limb(m + P(i * 4, -2), m + P(i * 3.4, 9), 1.3, {Ramp::Red, 4}, PartStyle::Flat);
  } else if (name == "shop") {
    c.polygon({m + P(-11, -4), m + P(11, -4), m + P(9, 12), m + P(-9, 12)}, {Ramp::Tan, 2});
    QPainterPath handle;
    handle.addEllipse(m + P(0, -5), 6, 6);
    handle.addEllipse(m + P(0, -5), 3.6, 3.6);
    handle.setFillRule(Qt::OddEvenFill);
    c.part(handle, {Ramp::Brown, 1});
    c.ellipse(m + P(0, 4), 4, 4, {Ramp::Gold, 3});
  } else if (name == "sword" || name == "sword_small")
    sword(c, m + P(-8, 8), m + P(10, -10), {Ramp::Grey, 4}, {Ramp::Gold, 3});
  else if (name == "swords") {
    sword(c, m + P(-8, 8), m + P(10, -10), {Ramp::Grey, 4}, {Ramp::Gold, 3});
    sword(c, m + P(8, 8), m + P(-10, -10), {Ramp::Grey, 4}, {Ramp::Gold, 3});
  } else if (name == "accuracy" || name == "target") {
    // Four nested circles under the odd-even rule give alternating bands: painted from 11 to 8,
    // open from 8 to 5, painted from 5 to 2, and open at the very centre. Removing or adding one
    // circle inverts the bands inside it.
    QPainterPath ring;
    ring.addEllipse(m, 11, 11);
    ring.addEllipse(m, 8, 8);
    ring.addEllipse(m, 5, 5);
    ring.addEllipse(m, 2, 2);
    ring.setFillRule(Qt::OddEvenFill);
    c.part(ring, {Ramp::Red, 3});
    c.limb(m + P(0, -14), m + P(0, 14), 1.5, {Ramp::Cream, 4}, PartStyle::Flat);
    c.limb(m + P(-14, 0), m + P(14, 0), 1.5, {Ramp::Cream, 4}, PartStyle::Flat);
  } else if (name == "shield" || name == "defense")
    shield(c, m, {Ramp::Blue, 3}, {Ramp::Grey, 3});
  else if (name == "armor") {
    c.polygon({m + P(-11, -9), m + P(-4, -11), m + P(0, -7), m + P(4, -11), m + P(11, -9),
               m + P(9, -2), m + P(8, 11), m + P(-8, 11), m + P(-9, -2)},
              {Ramp::Grey, 3});
    c.limb(m + P(0, -6), m + P(0, 10), 1.5, {Ramp::Grey, 1}, PartStyle::Flat);
  } else if (name == "heal") {
    heart(c, m, 1.05, {Ramp::Green, 3});
    c.limb(m + P(0, -5), m + P(0, 3), 3, {Ramp::Cream, 4}, PartStyle::Flat);
    c.limb(m + P(-4, -1), m + P(4, -1), 3, {Ramp::Cream, 4}, PartStyle::Flat);
  } else if (name == "heart")
    heart(c, m, 1.15, {Ramp::Red, 3});
  else if (name == "bolt")
    bolt(c, m, 1.0, {Ramp::Gold, 3});
  else if (name == "aether") {
    // The second, lighter polygon shares the top, bottom and left corners of the crystal but stops
    // at x = 3 instead of 8. The strip left over on the right reads as the shaded facet.
    c.polygon({m + P(0, -13), m + P(8, -2), m + P(0, 13), m + P(-8, -2)}, {Ramp::Blue, 3});
    c.polygon({m + P(0, -13), m + P(3, -2), m + P(0, 13), m + P(-8, -2)}, {Ramp::Blue, 4},
              PartStyle::Flat);
  } else if (name == "speed") {
    c.polygon(
        {m + P(-6, -10), m + P(2, -10), m + P(2, 3), m + P(11, 5), m + P(11, 10), m + P(-6, 10)},
        {Ramp::Brown, 3});
    for (int i = 0; i < 3; ++i)
      c.limb(m + P(-14, -6 + i * 5), m + P(-9, -6 + i * 5), 1.5, {Ramp::Cream, 4}, PartStyle::Flat);
    c.polygon({m + P(2, -10), m + P(10, -13), m + P(8, -6), m + P(2, -4)}, {Ramp::Cream, 4});
  } else if (name == "coin") {
    c.ellipse(m, 11, 11, {Ramp::Gold, 3});
    c.ellipse(m, 7, 7, {Ramp::Gold, 2}, PartStyle::Flat);
    c.polygon({m + P(-1.5, -5), m + P(1.5, -5), m + P(1.5, 5), m + P(-1.5, 5)}, {Ramp::Gold, 4},
              PartStyle::Flat);
  } else if (name == "skull")
    skull(c, m, {Ramp::Cream, 3});
  else if (name == "stun") {
    // Steps of 2.1 radians are close to a third of a turn, which spreads the three stars evenly
    // over an ellipse 8 wide and 5 high, lifted by 3. The first lands at (8, -3) from the centre,
    // the second near (-4, 1.3) and the third near (-3.9, -7.4).
    for (int i = 0; i < 3; ++i)
      star(c, m + P(std::cos(i * 2.1) * 8, std::sin(i * 2.1) * 5 - 3), 5, 2.2, 5, {Ramp::Gold, 3});
    c.ellipse(m + P(0, 9), 11, 3, {Ramp::Purple, 3}, PartStyle::Lined);
  } else if (name == "dot")
    drop(c, m, 1.0, {Ramp::Leaf, 3});
  else if (name == "crit" || name == "star")
    star(c, m, 13, 5, name == "crit" ? 8 : 5, {Ramp::Gold, 3});
  else if (name == "xp") {
    star(c, m, 13, 6, 5, {Ramp::Teal, 3});
    c.pixel(14, 12, {Ramp::Cream, 4});
  } else if (name == "arrow" || name == "share")
    arrowRight(c, m, name == "arrow" ? Tone{Ramp::Gold, 3} : Tone{Ramp::Green, 3});
  else if (name == "buff") {
    c.polygon({m + P(0, -13), m + P(11, 0), m + P(4, 0), m + P(4, 12), m + P(-4, 12), m + P(-4, 0),
               m + P(-11, 0)},
              {Ramp::Green, 3});
  } else if (name == "fist") {
    c.ellipse(m + P(0, 0), 10, 9, {Ramp::Tan, 3});
    for (int i = 0; i < 4; ++i)
      c.ellipse(m + P(-6 + i * 4, -6), 2.4, 3, {Ramp::Tan, 3}, PartStyle::Lined);
  } else if (name == "m_fist") {
    // Knuckles up, thumb folded across, a cuff of the element below.
    c.polygon({m + P(-8, 7), m + P(8, 7), m + P(7, 13), m + P(-7, 13)}, {tint, 3});
    c.polygon(
        {m + P(-10, -5), m + P(10, -5), m + P(10, 4), m + P(6, 8), m + P(-6, 8), m + P(-10, 4)},
        {Ramp::Tan, 3});
    for (int i = 0; i < 4; ++i)
      c.ellipse(m + P(-7.5 + i * 5, -6), 2.6, 3.4, {Ramp::Tan, 3}, PartStyle::Lined);
    c.limb(m + P(-9, 2), m + P(2, 2), 3, {Ramp::Tan, 2}, PartStyle::Lined);
    for (int i = 0; i < 3; ++i)
      c.limb(m + P(11, -12 + i * 4), m + P(14, -13 + i * 4), 1.2, {tint, 4}, PartStyle::Flat);
  } else if (name == "m_boot") {
    // A boot mid-kick, toe forward, with the swing's arc behind the heel.
    c.polygon(
        {m + P(-7, -12), m + P(1, -12), m + P(1, 1), m + P(11, 3), m + P(12, 9), m + P(-7, 9)},
        {Ramp::Brown, 3});
    c.polygon({m + P(-8, 7), m + P(12, 7), m + P(12, 11), m + P(-8, 11)}, {tint, 3});
    c.limb(m + P(-6, -9), m + P(0, -9), 1.5, {Ramp::Tan, 4}, PartStyle::Flat);
    for (int i = 0; i < 3; ++i)
      c.limb(m + P(-14, -6 + i * 5), m + P(-10, -5 + i * 5), 1.2, {tint, 4}, PartStyle::Flat);
  } else if (name == "m_club") {
    // A club held at its grip, head up, studded with the element.
    c.limb(m + P(-10, 11), m + P(-2, 1), 3, {Ramp::Brown, 2});
    c.polygon({m + P(-4, 3), m + P(6, -12), m + P(13, -6), m + P(1, 7)}, {Ramp::Brown, 3});
    for (const P stud : {P(4, -6), P(8, -4), P(2, -1)})
      c.ellipse(m + stud, 1.6, 1.6, {tint, 4}, PartStyle::Flat);
  } else if (name == "m_palm") {
    // An open hand, fingers up, the element's glow in the palm.
    c.polygon({m + P(-8, -2), m + P(8, -2), m + P(7, 9), m + P(-6, 12), m + P(-9, 6)},
              {Ramp::Tan, 3});
    // The comparison counts as 0 or 1, so the two outer fingers end at y = -9 and the two inner
    // ones at -12. The tips are spaced 4.4 apart against 4 at the base, which fans the fingers out
    // slightly.
    for (int i = 0; i < 4; ++i)
      c.limb(m + P(-6 + i * 4, -1), m + P(-6.5 + i * 4.4, -12 + (i == 0 || i == 3) * 3), 3,
             {Ramp::Tan, 3});
    c.limb(m + P(-8, 4), m + P(-13, -2), 3, {Ramp::Tan, 3});
    c.ellipse(m + P(0, 4), 3, 3, {tint, 4}, PartStyle::Flat);
  } else if (name == "clock")
    clock(c, m, {Ramp::Gold, 2});
  else if (name == "layers") {
    // Counts down so that the lowest sheet is painted first and the ones above overlap it. The top
    // sheet, i = 0, gets shade 3 and the other two shade 2.
    for (int i = 2; i >= 0; --i)
      c.polygon({m + P(0, -10 + i * 6), m + P(12, -4 + i * 6), m + P(0, 2 + i * 6),
                 m + P(-12, -4 + i * 6)},
                {Ramp::Blue, 2 + (i == 0)});
  } else if (name == "person")
    person(c, m, {Ramp::Tan, 3});
  else if (name == "friends") {
    person(c, m + P(-5, 1), {Ramp::Tan, 2});
    person(c, m + P(5, 3), {Ramp::Blue, 3});
  } else if (name == "flag") {
    c.limb(m + P(-8, -12), m + P(-8, 13), 2.5, {Ramp::Brown, 2});
    c.polygon({m + P(-7, -12), m + P(11, -8), m + P(-7, -1)}, {Ramp::Red, 3});
  } else if (name == "lock") {
    // The shackle is a complete ring reaching from y = -12 to y = 2. The body, drawn next from y =
    // -2 down, hides its lower part, so the order of the two is what makes it look like a hoop.
    QPainterPath shackle;
    shackle.addEllipse(m + P(0, -5), 7, 7);
    shackle.addEllipse(m + P(0, -5), 4, 4);
    shackle.setFillRule(Qt::OddEvenFill);
    c.part(shackle, {Ramp::Grey, 3});
    c.polygon({m + P(-10, -2), m + P(10, -2), m + P(10, 12), m + P(-10, 12)}, {Ramp::Gold, 3});
  }
  // Ability and item motifs, tinted by their element or material.
  else if (name == "m_fireball")
    flame(c, m, 1.1, tint);
  else if (name == "m_claw")
    claw(c, m, {tint, 3});
  else if (name == "m_paw")
    paw(c, m, {tint, 3});
  else if (name == "m_leaf")
    leaf(c, m, {tint, 3});
  else if (name == "m_drop")
    drop(c, m, 1.05, {tint, 3});
  else if (name == "m_bolt")
    bolt(c, m, 1.05, {tint, 3});
  else if (name == "m_gear")
    gear(c, m, 6.5, {tint, 3});
  else if (name == "m_swirl")
    swirl(c, m, {tint, 3});
  else if (name == "m_moon")
    moon(c, m, {tint, 3});
  else if (name == "m_shield")
    shield(c, m, {tint, 3}, {Ramp::Grey, 3});
  else if (name == "m_heart")
    heart(c, m, 1.05, {tint, 3});
  else if (name == "m_skull")
    skull(c, m, {tint, 3});
  else if (name == "m_star")
    star(c, m, 13, 5, 6, {tint, 3});
  else if (name == "m_fang") {
    c.polygon({m + P(-12, -8), m + P(12, -8), m + P(10, -3), m + P(-10, -3)}, {Ramp::Red, 1});
    for (int i = 0; i < 3; ++i)
      c.polygon({m + P(-9 + i * 7, -4), m + P(-4 + i * 7, -4), m + P(-6.5 + i * 7, 9)},
                {Ramp::Cream, 4});
  } else if (name == "m_orb") {
    c.ellipse(m, 10, 10, {tint, 3});
    c.ellipse(m + P(-3, -3), 3, 3, {Ramp::Cream, 4}, PartStyle::Flat);
    // The loop index is itself the angle in radians, so the sparks sit about 57 degrees apart and
    // six of them nearly close the circle at radius 14. The casts drop the fraction to reach whole
    // grid pixels.
    for (int i = 0; i < 6; ++i)
      c.pixel(int(16 + std::cos(i) * 14), int(16 + std::sin(i) * 14), {tint, 4});
  } else if (name == "m_wave") {
    // The curve is an open line, so the stroker first turns it into the outline of a band 3 units
    // wide. Handing over the curve itself would have the area between it and its chord filled. The
    // middle wave is one shade higher than its neighbours.
    for (int i = 0; i < 3; ++i) {
      QPainterPath w;
      w.moveTo(m + P(-13, -6 + i * 6));
      w.cubicTo(m + P(-6, -12 + i * 6), m + P(0, 0 + i * 6), m + P(13, -6 + i * 6));
      QPainterPathStroker s;
      s.setWidth(3);
      c.part(s.createStroke(w), {tint, 2 + (i == 1)});
    }
  } else if (name == "m_spikes") {
    // The bases are 7 wide and 7 apart, so the spikes stand side by side from x = -13 to 15
    // without gaps. Tips alternate between y = -12 for even i and -6 for odd i.
    for (int i = 0; i < 4; ++i)
      c.polygon(
          {m + P(-13 + i * 7, 12), m + P(-6 + i * 7, 12), m + P(-9.5 + i * 7, -12 + (i % 2) * 6)},
          {tint, 3});
  } else if (name == "m_heal") {
    heart(c, m, 1.05, {tint, 3});
    c.limb(m + P(0, -5), m + P(0, 3), 3, {Ramp::Cream, 4}, PartStyle::Flat);
    c.limb(m + P(-4, -1), m + P(4, -1), 3, {Ramp::Cream, 4}, PartStyle::Flat);
  } else if (name == "m_rise") {
    c.polygon({m + P(0, -13), m + P(11, 0), m + P(4, 0), m + P(4, 12), m + P(-4, 12), m + P(-4, 0),
               m + P(-11, 0)},
              {tint, 3});
    c.limb(m + P(0, -8), m + P(0, 9), 1.5, {tint, 4}, PartStyle::Flat);
  } else if (name == "m_blade")
    sword(c, m + P(-8, 8), m + P(10, -10), {tint, 4}, {Ramp::Gold, 3});
  else if (name == "m_arrow") {
    c.limb(m + P(-10, 10), m + P(7, -7), 2, {Ramp::Brown, 3});
    c.polygon({m + P(11, -11), m + P(9, -2), m + P(2, -9)}, {tint, 3});
    c.limb(m + P(-11, 6), m + P(-8, 9), 2, {tint, 4}, PartStyle::Flat);
    c.limb(m + P(-7, 11), m + P(-9, 8), 2, {tint, 4}, PartStyle::Flat);
  } else if (name == "m_turret") {
    c.polygon({m + P(-10, 4), m + P(10, 4), m + P(11, 12), m + P(-11, 12)}, {Ramp::Grey, 2});
    c.ellipse(m + P(-1, 0), 7, 6, {tint, 3});
    c.limb(m + P(2, -2), m + P(12, -9), 3, {Ramp::Grey, 3});
    c.ellipse(m + P(-2, -1), 2, 2, {Ramp::Cream, 4}, PartStyle::Flat);
  } else if (name == "m_ring") {
    // Three ellipses under the odd-even rule: an outer band, an open band between 8.5 x 6 and 4.5
    // x 3, and a filled middle.
    QPainterPath ring;
    ring.addEllipse(m, 12, 9);
    ring.addEllipse(m, 8.5, 6);
    ring.addEllipse(m, 4.5, 3);
    ring.setFillRule(Qt::OddEvenFill);
    c.part(ring, {tint, 3});
  } else if (name == "m_cloud") {
    c.ellipse(m + P(-6, 2), 6, 5, {tint, 2});
    c.ellipse(m + P(5, 2), 7, 6, {tint, 2});
    c.ellipse(m + P(0, -4), 7, 6, {tint, 3});
    for (int i = 0; i < 3; ++i)
      c.limb(m + P(-6 + i * 6, 9), m + P(-8 + i * 6, 13), 1.5, {tint, 4}, PartStyle::Flat);
  }
  // Items.
  else if (name == "i_helmet") {
    c.ellipse(m + P(0, 0), 11, 10, {tint, 3});
    c.polygon({m + P(-11, 2), m + P(11, 2), m + P(11, 10), m + P(-11, 10)}, {tint, 2});
    c.polygon({m + P(-7, 3), m + P(7, 3), m + P(7, 6), m + P(-7, 6)}, {Ramp::Ink, 0},
              PartStyle::Flat);
    c.polygon({m + P(-1.5, -14), m + P(1.5, -14), m + P(1.5, -8), m + P(-1.5, -8)}, {Ramp::Red, 3});
  } else if (name == "i_hat") {
    c.polygon({m + P(-13, 8), m + P(13, 8), m + P(9, 11), m + P(-9, 11)}, {tint, 2});
    c.polygon({m + P(-7, 8), m + P(2, -14), m + P(8, 8)}, {tint, 3});
    star(c, m + P(1, 0), 3, 1.4, 5, {Ramp::Gold, 4});
  } else if (name == "i_armor") {
    drawSymbol(c, "armor", tint);
  } else if (name == "i_robe") {
    c.polygon({m + P(-6, -12), m + P(6, -12), m + P(12, 12), m + P(-12, 12)}, {tint, 3});
    c.limb(m + P(0, -11), m + P(0, 11), 2, {Ramp::Gold, 3}, PartStyle::Flat);
  } else if (name == "i_sword")
    sword(c, m + P(-8, 8), m + P(10, -10), {tint, 4}, {Ramp::Gold, 3});
  else if (name == "i_axe") {
    c.limb(m + P(-9, 12), m + P(7, -10), 2.6, {Ramp::Brown, 2});
    c.polygon({m + P(2, -12), m + P(12, -8), m + P(10, 2), m + P(4, -4)}, {tint, 4});
  } else if (name == "i_staff") {
    c.limb(m + P(-8, 13), m + P(6, -6), 2.4, {Ramp::Brown, 2});
    c.ellipse(m + P(7, -8), 5, 5, {tint, 3});
    c.pixel(21, 6, {Ramp::Cream, 4});
  } else if (name == "i_bow") {
    // As with the waves, the open curve is stroked into a band before it is filled. The string
    // then joins the curve's two end points at x = -4, and the arrow is laid across last so that
    // it covers both.
    QPainterPath bowPath;
    bowPath.moveTo(m + P(-4, -13));
    bowPath.cubicTo(m + P(12, -8), m + P(12, 8), m + P(-4, 13));
    QPainterPathStroker s;
    s.setWidth(3);
    c.part(s.createStroke(bowPath), {Ramp::Brown, 3});
    c.limb(m + P(-4, -13), m + P(-4, 13), 0.8, {Ramp::Cream, 4}, PartStyle::Flat);
    c.limb(m + P(-10, 0), m + P(10, 0), 1.4, {tint, 3});
  } else if (name == "i_shield")
    shield(c, m, {tint, 3}, {Ramp::Grey, 3});
  else if (name == "i_orb")
    drawSymbol(c, "m_orb", tint);
  else if (name == "i_ring") {
    // The band is centred 3 units low to leave room for the stone, which spans y = -12 to -2 and
    // is drawn last to cover the band's top edge at y = -5.
    QPainterPath ring;
    ring.addEllipse(m + P(0, 3), 9, 8);
    ring.addEllipse(m + P(0, 3), 6, 5);
    ring.setFillRule(Qt::OddEvenFill);
    c.part(ring, {Ramp::Gold, 3});
    c.polygon({m + P(0, -12), m + P(5, -6), m + P(0, -2), m + P(-5, -6)}, {tint, 3});
  } else if (name == "i_amulet") {
    c.limb(m + P(-8, -13), m + P(0, 0), 1.2, {Ramp::Gold, 2}, PartStyle::Flat);
    c.limb(m + P(8, -13), m + P(0, 0), 1.2, {Ramp::Gold, 2}, PartStyle::Flat);
    c.polygon({m + P(0, -2), m + P(7, 5), m + P(0, 13), m + P(-7, 5)}, {tint, 3});
  } else if (name == "i_boots") {
    c.polygon(
        {m + P(-9, -11), m + P(0, -11), m + P(0, 4), m + P(10, 6), m + P(10, 11), m + P(-9, 11)},
        {tint, 2});
    c.polygon({m + P(-9, 8), m + P(10, 8), m + P(10, 11), m + P(-9, 11)}, {Ramp::Ink, 2},
              PartStyle::Lined);
  } else if (name == "i_gloves") {
    c.ellipse(m + P(0, -2), 9, 9, {tint, 3});
    c.polygon({m + P(-6, 5), m + P(6, 5), m + P(6, 13), m + P(-6, 13)}, {tint, 2});
  } else if (name == "i_dagger")
    sword(c, m + P(-5, 6), m + P(7, -7), {tint, 4}, {Ramp::Brown, 2});
  else if (name == "i_book") {
    c.polygon({m + P(-11, -12), m + P(10, -12), m + P(10, 12), m + P(-11, 12)}, {tint, 2});
    c.polygon({m + P(-8, -10), m + P(8, -10), m + P(8, 10), m + P(-8, 10)}, {Ramp::Cream, 3},
              PartStyle::Lined);
    star(c, m, 5, 2, 5, {tint, 3});
  } else
    throw std::runtime_error("icons: unknown symbol " + name);
}

// `marks` (bits 0..7) lights studs around an ability disc's rim, clockwise from the top.
enum class Facing { asDrawn, mirrored };

// What tells apart abilities drawn with the same motif, element and accent: the blow's manner
// drawn around the motif. Every one keeps the motif itself whole and in place.
enum class Treatment { plain, burst, motion, halo, sparks, rune, twin, crack };
// This order is also a preference: treatmentsFor appends the treatments a name does not suggest in
// this sequence, so plain comes before the other unsuggested ones. A new enumerator has to be
// listed here to be assigned as a default.
constexpr Treatment kTreatments[] = {Treatment::plain, Treatment::burst,  Treatment::motion,
                                     Treatment::halo,  Treatment::sparks, Treatment::rune,
                                     Treatment::twin,  Treatment::crack};
// Indexed by the enumerator's value, so the names must stay in the order of the enum, with one
// entry for each. The result becomes part of AbilityLook::text(), which decides whether two cells
// count as alike.
const char* treatmentName(Treatment t) {
  static const char* names[] = {"plain",  "burst", "motion", "halo",
                                "sparks", "rune",  "twin",   "crack"};
  return names[int(t)];
}

// Drawn before the motif: behind it.
void treatmentBehind(PixelCanvas& c, Treatment t, Ramp tint) {
  // Burst and halo are the two treatments with something to draw here; for the rest the call
  // leaves the canvas as it is. The burst's tips start at -22.5 degrees and follow every 45, so
  // they fall to either side of the vertical and horizontal axes.
  const P m(16, 16);
  if (t == Treatment::burst) star(c, m, 15.5, 8, 8, {Ramp::Gold, 4}, -kPi / 8);
  if (t == Treatment::halo) {
    QPainterPath ring;
    ring.addEllipse(m, 15, 15);
    ring.addEllipse(m, 12.5, 12.5);
    ring.setFillRule(Qt::OddEvenFill);
    c.part(ring, {tint, 4}, PartStyle::Flat);
  }
}

// Drawn after the motif: over its edges, clear of its middle.
void treatmentOver(PixelCanvas& c, Treatment t, Ramp tint) {
  const P m(16, 16);
  switch (t) {
    case Treatment::motion:
      // Speed lines at y = 11, 16 and 21 on the left edge. The middle one ends at x = 4 instead of
      // 6, because the motif usually reaches further out at half height.
      for (int i = 0; i < 3; ++i)
        c.limb(P(0.5, 11 + i * 5), P(6 - (i == 1) * 2, 11 + i * 5), 1.6, {Ramp::Cream, 4},
               PartStyle::Flat);
      break;
    case Treatment::sparks:
      // Three corners get a spark. The fourth, at the upper right, is where iconCell places the
      // accent.
      for (const P at : {P(4, 4.5), P(4, 27), P(27.5, 27)})
        star(c, at, 3.6, 1.2, 4, {Ramp::Cream, 4});
      break;
    case Treatment::rune:
      c.polygon({P(6, 20), P(10.5, 25.5), P(6, 31), P(1.5, 25.5)}, {Ramp::Gold, 3});
      c.limb(P(6, 22.5), P(6, 28.5), 1.2, {Ramp::Ink, 1}, PartStyle::Flat);
      break;
    case Treatment::crack:
      // A zigzag in which each segment starts where the previous one ended: (2, 29) to (8, 26),
      // then (8, 26) to (14, 29), and so on to x = 32. The two parity terms must stay opposite or
      // the line breaks into separate strokes.
      for (int i = 0; i < 5; ++i)
        c.limb(P(2 + i * 6, 29 - (i % 2) * 3), P(8 + i * 6, 29 - ((i + 1) % 2) * 3), 1.5, {tint, 4},
               PartStyle::Flat);
      break;
    default:
      (void)m;
      break;
  }
}

// `accent` (an element's symbol) is drawn small over the motif's upper corner.
QImage iconCell(const std::string& name, Ramp tint, bool backdrop, unsigned marks = 0,
                const std::string& accent = {}, Facing facing = Facing::asDrawn,
                Treatment treatment = Treatment::plain) {
  // Layers are painted back to front: treatment behind, motif, treatment over, accent. Without a
  // backdrop that is the whole icon. With one, the result is cut into a separately drawn disc and
  // the studs are added last.
  PixelCanvas c(32, 32);
  QTransform face;
  // Maps x to 32 - x, a reflection about the middle of the grid. It is applied to the treatment,
  // motif and accent alike, so an accent at the upper right moves to the upper left. The disc and
  // studs use canvases of their own and are not mirrored, which keeps the stud pattern readable in
  // both facings.
  if (facing == Facing::mirrored) face = QTransform(-1, 0, 0, 1, 32, 0);
  c.setTransform(face);
  treatmentBehind(c, treatment, tint);
  if (treatment == Treatment::twin) {
    // Two blows, a smaller one behind and to the side of the other.
    for (const P at : {P(-5, -5), P(3, 3)}) {
      // Qt applies the last of these calls first: the grid's centre moves to the origin, the
      // symbol shrinks to 0.72, then it moves to its new centre. The two copies end up centred on
      // (11, 11) and (19, 19), the second overlapping the first. Multiplying by `face` on the
      // right performs the mirroring last.
      QTransform small;
      small.translate(16 + at.x(), 16 + at.y());
      small.scale(0.72, 0.72);
      small.translate(-16, -16);
      c.setTransform(small * face);
      drawSymbol(c, name, tint);
    }
    c.setTransform(face);
  } else {
    drawSymbol(c, name, tint);
  }
  treatmentOver(c, treatment, tint);
  if (!accent.empty()) {
    // Same scheme as for the twin copies: half size, recentred on (24, 8), so the accent fits the
    // upper right quarter of the grid, x 16 to 32 and y 0 to 16, before any mirroring.
    QTransform small;
    small.translate(24, 8);
    small.scale(0.5, 0.5);
    small.translate(-16, -16);
    c.setTransform(small * face);
    drawSymbol(c, accent, tint);
  }
  QImage motif = c.finish(8, true);
  // The studs belong to the disc, so a caller that passes no backdrop gets none, whatever `marks`
  // holds.
  if (!backdrop) return motif;
  // Ability motifs sit on a dark disc of their element (they are shown inside a frame).
  PixelCanvas disc(32, 32);
  // The innermost ellipse is centred one unit up and to the left of the other two. That leaves a
  // wider band of shade 0 at the lower right, which makes the disc look lit from the upper left.
  disc.ellipse(QPointF(15.5, 15.5), 15, 15, {Ramp::Ink, 1}, PartStyle::Flat);
  disc.ellipse(QPointF(15.5, 15.5), 14, 14, {tint, 0}, PartStyle::Flat);
  disc.ellipse(QPointF(14.5, 14.5), 11, 11, {tint, 1}, PartStyle::Flat);
  QImage out = disc.finish(8, false);
  // A transparent gap one art pixel wide around the motif: views that draw the icon as a
  // silhouette (source-in white) must still show the motif, not a plain disc.
  QImage gap(out.size(), QImage::Format_ARGB32_Premultiplied);
  // A QImage created from a size has undefined pixels, so it must be cleared before drawing.
  // Leftover alpha would punch random holes into the disc below.
  gap.fill(Qt::transparent);
  {
    QPainter g(&gap);
    // Nine copies of the motif, shifted by 0 or 8 pixels along both axes, add up to the motif
    // grown by one art pixel on all sides, diagonals included. The 8 is the scale given to
    // finish() and has to change with it. What counts in the result is its alpha, not its colour.
    for (QPoint d : {QPoint(0, 0), QPoint(8, 0), QPoint(-8, 0), QPoint(0, 8), QPoint(0, -8),
                     QPoint(8, 8), QPoint(-8, 8), QPoint(8, -8), QPoint(-8, -8)})
      g.drawImage(d, motif);
  }
  QPainter p(&out);
  // DestinationOut erases the disc wherever `gap` is opaque and adds no colour of its own. The
  // mode must go back to SourceOver before the motif is drawn, otherwise the motif would erase
  // too. The motif then fills the middle of the hole and leaves the one-pixel border transparent.
  p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
  p.drawImage(0, 0, gap);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.drawImage(0, 0, motif);
  // The studs go on top: a motif reaching the rim must not hide them.
  PixelCanvas studs(32, 32);
  for (int i = 0; i < 8; ++i)
    if (marks & (1u << i)) {
      // Bit 0 is at the top and each further bit is 45 degrees clockwise. The final -0.5 turns a
      // position into the index of the pixel around it. Bit 0 gives x = 15 and y = 0.5, rounded to
      // 1; bit 2 gives x = 29.5, rounded to 30, and y = 15.
      const double a = -kPi / 2 + i * kPi / 4;
      studs.pixel(int(std::lround(15.5 + std::cos(a) * 14.5 - 0.5)),
                  int(std::lround(15.5 + std::sin(a) * 14.5 - 0.5)), {Ramp::Cream, 4});
    }
  p.drawImage(0, 0, studs.finish(8, true));
  return out;
}

// Places cells row by row and scales each to a square of side w / cols, so cols must not be zero.
// The height of the sheet does not affect the cell size, and cells past its lower edge are clipped
// away. On a 1024-pixel sheet with 4 columns, cell 6 goes to column 2, row 1, at (512, 256).
QImage sheet(const std::vector<QImage>& cells, int cols, int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  const int cw = w / cols, ch = cw;
  for (size_t i = 0; i < cells.size(); ++i)
    p.drawImage(QRect(int(i % size_t(cols)) * cw, int(i / size_t(cols)) * ch, cw, ch), cells[i]);
  return img;
}

// motifRamp picks from these with a fixed index range of 0 to 9, so the list and that range have
// to change together.
const Ramp kElementRamps[] = {Ramp::Orange, Ramp::Green,  Ramp::Leaf, Ramp::Gold, Ramp::Teal,
                              Ramp::Blue,   Ramp::Purple, Ramp::Red,  Ramp::Grey, Ramp::Lilac};
// Motifs for cells that have no look in abilityLooks(). Each name must be known to drawSymbol,
// which throws otherwise. The pick runs over the array's size, so adding a name can change which
// motif an existing cell receives.
const char* kMotifs[] = {"m_fireball", "m_claw", "m_leaf",   "m_drop",  "m_bolt",  "m_gear",
                         "m_swirl",    "m_moon", "m_shield", "m_heart", "m_skull", "m_star",
                         "m_fang",     "m_orb",  "m_wave",   "m_spikes"};
// Each motif's natural element, so a fireball is never green.
Ramp motifRamp(const std::string& m, Rng& rng) {
  // Most branches draw from the caller's generator, while gear and skull return a fixed ramp
  // without drawing. Adding or removing a draw shifts the random choices of the cells that follow
  // on the same sheet.
  if (m == "m_fireball") return rng.chance(0.5) ? Ramp::Orange : Ramp::Red;
  if (m == "m_leaf") return rng.chance(0.5) ? Ramp::Green : Ramp::Leaf;
  if (m == "m_bolt") return rng.chance(0.5) ? Ramp::Gold : Ramp::Teal;
  if (m == "m_drop") return rng.chance(0.5) ? Ramp::Leaf : Ramp::Blue;
  if (m == "m_moon") return rng.chance(0.5) ? Ramp::Purple : Ramp::Lilac;
  if (m == "m_heart") return rng.chance(0.5) ? Ramp::Green : Ramp::Pink;
  if (m == "m_gear") return Ramp::Slate;
  if (m == "m_skull") return Ramp::Lilac;
  return kElementRamps[rng.range(0, 9)];
}

// A case-sensitive substring test, not a match of whole words: "ring" is also found in "spring".
// Callers therefore need text in lower case, and short words should be added to their lists with
// care. An empty list gives false.
bool hasWord(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

// The element an ability's tags name, as its disc and motif tone.
Ramp elementRamp(const grivvet::BattleAction& a) {
  using T = grivvet::AbilityTag;
  // The order is the priority when an ability carries several of these tags: one tagged both fire
  // and shadow becomes orange. Element tags stand before the general magic, heal and shield tags,
  // so the more specific one sets the colour.
  const std::pair<T, Ramp> order[] = {{T::fire, Ramp::Orange},   {T::electric, Ramp::Gold},
                                      {T::poison, Ramp::Leaf},   {T::nature, Ramp::Green},
                                      {T::shadow, Ramp::Purple}, {T::tech, Ramp::Slate},
                                      {T::aether, Ramp::Teal},   {T::magic, Ramp::Lilac},
                                      {T::heal, Ramp::Pink},     {T::shield, Ramp::Blue}};
  for (const auto& [tag, ramp] : order)
    if (a.hasTag(tag)) return ramp;
  // Reached when none of the listed tags is present. An attack then leaves the switch and gets
  // brown, the neutral colour, for which elementMotif has no symbol.
  switch (a.type) {
    case grivvet::ActionType::heal:
      return Ramp::Pink;
    case grivvet::ActionType::buff:
      return Ramp::Blue;
    case grivvet::ActionType::deploy:
      return Ramp::Grey;
    case grivvet::ActionType::zone:
      return Ramp::Navy;
    case grivvet::ActionType::attack:
      break;
  }
  return Ramp::Brown;
}

// The element's own motif, for casts and elemental shots.
std::string elementMotif(Ramp element) {
  // Works from the colour elementRamp returned, so the two must be kept in step. An empty result
  // means the element has no symbol of its own, as with brown, pink, blue or lilac, and callers
  // test for that before using it.
  switch (element) {
    case Ramp::Orange:
      return "m_fireball";
    case Ramp::Gold:
      return "m_bolt";
    case Ramp::Leaf:
      return "m_drop";
    case Ramp::Green:
      return "m_leaf";
    case Ramp::Purple:
      return "m_moon";
    case Ramp::Slate:
      return "m_gear";
    case Ramp::Teal:
      return "m_star";
    default:
      return {};
  }
}

// What the ability does picks the motif; its name refines it (a bite shows fangs, a paw claws),
// and an element without a better match shows its own symbol.
std::string abilityMotif(const grivvet::BattleAction& a, Ramp element) {
  using grivvet::AbilityTag;
  using grivvet::ActionType;
  using grivvet::ActionVisual;
  // Id, icon key and name are searched together in lower case; the spaces between them keep a word
  // from matching across a boundary. The cast to unsigned char is needed because std::tolower has
  // undefined behaviour for negative values other than EOF.
  std::string words = a.id + " " + a.iconKey.value_or("") + " " + a.name;
  for (char& ch : words) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  const std::string own = elementMotif(element);
  // The tests run from top to bottom and the first match wins, so the order of the word lists
  // matters as much as their contents. Attacks are the one type that leaves this switch, to be
  // sorted by their visual below.
  switch (a.type) {
    case ActionType::heal:
      return "m_heal";
    case ActionType::buff:
      if (a.hasTag(AbilityTag::shield) || a.hasTag(AbilityTag::reflect) ||
          hasWord(words,
                  {"shield", "guard", "shell", "armor", "aegis", "barrier", "plating", "skin",
                   "vest", "suit", "oyoroi", "mantel", "curl", "stance", "coat", "field", "oath"}))
        return "m_shield";
      if (hasWord(words, {"wind", "tornado", "fade", "veil", "cloak", "illusion", "calm",
                          "meditate", "focus", "zen"}))
        return "m_swirl";
      if (hasWord(words, {"gauntlet", "bracer"})) return "m_fist";
      if (hasWord(words, {"roar", "cry", "howl", "tempo", "surge", "rush", "fury", "rite"}))
        return "m_star";
      return own.empty() ? "m_rise" : own;
    case ActionType::deploy:
      return hasWord(words, {"spike", "thorn", "trap"}) ? "m_spikes" : "m_turret";
    case ActionType::zone:
      // Tags are checked before words, so a poisonous wave is shown as a cloud.
      if (a.hasTag(AbilityTag::poison) || a.hasTag(AbilityTag::shadow)) return "m_cloud";
      return hasWord(words, {"wave", "tide", "flood", "vacuum"}) ? "m_wave" : "m_ring";
    case ActionType::attack:
      break;
  }
  switch (a.visual) {
    case ActionVisual::melee:
      // Body parts come before general movements. A name with both "paw" and "swipe" gives a paw,
      // although "swipe" is in the claw list further down. A blow that matches nothing ends as a
      // fist.
      if (hasWord(words, {"bite", "fang", "snap", "maw", "tusk", "pincer", "sting", "jaw"}))
        return "m_fang";
      if (hasWord(words, {"paw"})) return "m_paw";
      if (hasWord(words,
                  {"claw", "talon", "rend", "swipe", "dive", "scratch", "frenzy", "rampage"}))
        return "m_claw";
      if (hasWord(words, {"blade", "sword", "slash", "katana", "scythe", "sweep", "lance"}))
        return "m_blade";
      if (hasWord(words, {"shield"})) return "m_shield";
      if (hasWord(words, {"kick"})) return "m_boot";
      if (hasWord(words, {"club", "wallop", "stave", "baseball_bat", "hammer", "mace"}))
        return "m_club";
      if (hasWord(words, {"palm"})) return "m_palm";
      if (hasWord(words, {"punch", "fist", "knuckle", "rush"})) return "m_fist";
      if (hasWord(words, {"horn", "headbutt", "tremor", "shatter", "slam", "crush", "crack", "blow",
                          "brick", "talonslate"}))
        return "m_spikes";
      if (hasWord(words, {"lash", "whip", "tongue"})) return "m_wave";
      return "m_fist";
    case ActionVisual::projectile:
      if (hasWord(words, {"arrow", "dart", "shot", "spit", "needle", "bolt"})) return "m_arrow";
      // Teal has m_star as its symbol, but a teal projectile is drawn as an orb. Since the motif
      // then differs from the element's symbol, abilityLooks adds the star as its accent, so the
      // element remains visible.
      return own.empty() || element == Ramp::Teal ? "m_orb" : own;
    case ActionVisual::cast:
      if (!own.empty()) return own;
      return a.hasTag(AbilityTag::stun) ? "m_bolt" : "m_orb";
    case ActionVisual::area:
      return hasWord(words, {"quake", "spike", "thorn", "earth", "slam"}) ? "m_spikes" : "m_wave";
  }
  return "m_orb";
}

// What one ability cell shows.
struct AbilityLook {
  // Not owned: it points at an object of the action catalogue, which must outlive the look. It
  // stays null for a cell that appears in the icon table but in no ability.
  const grivvet::BattleAction* ability = nullptr;  // the first catalogue ability drawn from it
  std::string motif;
  Ramp element = Ramp::Brown;
  std::string accent;
  Treatment treatment = Treatment::plain;
  // The identity of a look: two cells with the same text differ at most in facing and studs. The
  // "-" for a missing accent keeps the number of fields at four.
  std::string text() const {
    return motif + " " + std::to_string(int(element)) + " " + (accent.empty() ? "-" : accent) +
           " " + treatmentName(treatment);
  }
};

// The manner of a blow its words name, most telling first (`named` of them); the other
// treatments follow.
std::vector<Treatment> treatmentsFor(const grivvet::BattleAction& a, std::size_t* named = nullptr) {
  // Returns all eight treatments once each, so a caller can walk the list until it finds a free
  // one. For a name such as "double slam" the list starts with twin and burst, `named` is 2, and
  // plain, motion, halo, sparks, rune and crack follow.
  std::string words = a.id + " " + a.iconKey.value_or("") + " " + a.name;
  for (char& ch : words) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  struct Named {
    Treatment treatment;
    std::vector<const char*> words;
  };
  // Rows are in order of priority, since matches are collected from top to bottom. As in hasWord,
  // the words match anywhere in the text.
  const Named table[] = {
      {Treatment::twin, {"multi", "dual", "twin", "double", "volley", "frenzy", "pack"}},
      {Treatment::motion,
       {"quick", "rush", "dash", "chaser", "swift", "tempo", "tailwind", "dive", "reflex", "q."}},
      {Treatment::burst,
       {"crush", "blow", "impact", "bash", "slam", "smash", "power", "hv.", "rampage", "wallop",
        "shatter", "pulse"}},
      {Treatment::crack, {"tremor", "crack", "quake", "earth", "dig"}},
      {Treatment::halo, {"aura", "oath", "barrier", "field", "rite", "divine", "omen", "aegis"}},
      {Treatment::sparks, {"siphon", "drain", "leech", "mend", "dust", "tether", "matrix"}},
      {Treatment::rune, {"rune", "runic", "sigil", "glyph", "lodestone", "leyline"}}};
  std::vector<Treatment> out;
  for (const Named& n : table)
    if (std::any_of(n.words.begin(), n.words.end(),
                    [&](const char* w) { return words.find(w) != std::string::npos; }))
      out.push_back(n.treatment);
  // Has to be read before the loop below appends the remaining treatments, after which the size is
  // 8 in all cases.
  if (named) *named = out.size();
  for (const Treatment t : kTreatments)
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  return out;
}

// The path of ability icon sheet n: 1..10 special moves, 11 and up core moves.
std::string abilitySheetPath(std::int64_t n) {
  // Sheet 3 gives special_moves_03.png and sheet 12 gives core_moves_02.png. The result is used as
  // a map key beside the abilities' assetPath() and is looked up by the manifest entry's path, so
  // the spelling must agree with both exactly.
  return n < 11 ? "assets/images/ui/special_moves_0" + std::to_string(n) + ".png"
                : "assets/images/ui/core_moves_0" + std::to_string(n - 10) + ".png";
}

// Every ability cell the game shows: each catalogue ability's and each row of the icon table.
// Cells drawn with the same motif, element and accent get different treatments, so no two of
// them differ only by the way they face: first the cells whose words name a treatment take the
// first of those still free, then the others the first free one, each time in sheet order.
const std::map<std::pair<std::string, int>, AbilityLook>& abilityLooks() {
  // Built once, on the first call, over all sheets together. Treatments are handed out across the
  // whole set, so working them out sheet by sheet would let cells on different sheets end up
  // alike. generateIconSheet and abilityIconLooks both read this one map.
  static const auto looks = [] {
    std::map<std::pair<std::string, int>, AbilityLook> out;
    for (const auto& a : grivvet::BattleAction::allActionsList()) {
      // Several abilities may use the same cell. The first in the catalogue's order decides the
      // look and the later ones share it, so reordering the catalogue can change an icon.
      AbilityLook& look = out[{a->assetPath(), int(a->assetIndex())}];
      if (!look.ability) look.ability = a.get();
    }
    // try_emplace leaves an existing cell untouched, so this adds just those table rows that no
    // ability has claimed, with a null ability.
    for (const auto& [key, info] : grivvet::AbilityIconRegistry::rows())
      out.try_emplace({abilitySheetPath(info.sheet), int(info.index)});
    // Motif, element and accent must be settled for all cells before the treatments are handed
    // out, because they are part of the text that is compared there.
    for (auto& [cell, look] : out) {
      if (!look.ability) {
        // A cell of the icon table that no ability draws from: a mark of its own.
        look.motif = "m_orb";
        look.element = Ramp::Grey;
      } else {
        look.element = elementRamp(*look.ability);
        look.motif = abilityMotif(*look.ability, look.element);
        const std::string own = elementMotif(look.element);
        // An elemental strike shows its element beside the blow (a burning paw, a venom fang).
        if (look.ability->type == grivvet::ActionType::attack && !own.empty() && own != look.motif)
          look.accent = own;
      }
    }
    std::set<std::string> taken;
    std::set<std::pair<std::string, int>> done;
    // If two cells share motif, element and accent and both names contain "frenzy", the first in
    // map order takes twin. The second finds it taken, stays undone, and in the second pass takes
    // the first free treatment from its full list. Merging the passes would let a cell without any
    // telling word use up a treatment that suits a later one.
    for (const bool wordsOnly : {true, false})
      for (auto& [cell, look] : out) {
        if (done.count(cell)) continue;
        std::size_t named = 0;
        auto order = look.ability
                         ? treatmentsFor(*look.ability, &named)
                         : std::vector<Treatment>(std::begin(kTreatments), std::end(kTreatments));
        // Cuts the list to the treatments the words suggest. A cell without an ability has `named`
        // at 0, so its list becomes empty and it waits for the second pass.
        if (wordsOnly) order.resize(named);
        for (const Treatment t : order) {
          // The treatment is set before the test because text() reads it. insert() reports whether
          // the text was new, which checks and reserves it in one step. With eight treatments, up
          // to eight cells of the same motif, element and accent can be told apart; beyond that a
          // cell keeps the last one tried.
          look.treatment = t;
          if (taken.insert(look.text()).second) {
            done.insert(cell);
            break;
          }
        }
      }
    return out;
  }();
  return looks;
}

QImage rarityFrame(int rarity, int type, bool combined) {
  // The ramp is chosen by rarity, clamped so that values outside 0 to 3 use the nearest end.
  const Ramp ramps[] = {Ramp::Stone, Ramp::Blue, Ramp::Purple, Ramp::Gold};
  const Ramp r = ramps[std::clamp(rarity, 0, 3)];
  QImage img(64, 64, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  // Fills a square that starts `inset` pixels in from the edges. The calls go from the outside
  // inwards, each covering the middle of the one before, so a band is as wide as the step to the
  // next inset: the one at 3 is two pixels wide when the next begins at 5.
  auto box = [&](int inset, QColor c) {
    p.fillRect(QRect(inset, inset, 64 - 2 * inset, 64 - 2 * inset), c);
  };
  box(0, outlineColor());
  box(1, rampColor(r, 1));
  box(2, rampColor(r, 3));
  box(3, rampColor(r, 2));
  box(combined ? 7 : 5, outlineColor());
  if (combined) {
    box(5, rampColor(Ramp::Gold, 3));
    box(6, outlineColor());
    box(7, rampColor(r, 1));
    box(8, outlineColor());
  }
  const int hole = combined ? 9 : 6;
  // Clear mode removes the alpha inside the border; painting a transparent colour in the normal
  // mode would change nothing. The opening is 52 pixels wide for a plain frame and 46 for a
  // combined one.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.fillRect(QRect(hole, hole, 64 - 2 * hole, 64 - 2 * hole), Qt::transparent);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Corner ornaments tell the frame types apart: studs, spikes, gems, leaves.
  for (QPoint c : {QPoint(0, 0), QPoint(58, 0), QPoint(0, 58), QPoint(58, 58)}) {
    // Ornaments are 6 pixels square and come after the opening is cleared. They cover 0 to 5 and
    // 58 to 63 on both axes, so they just touch the corners of a plain frame's opening without
    // reaching into it.
    const QRect o(c, QSize(6, 6));
    p.fillRect(o, outlineColor());
    const QColor orn = type == 0   ? rampColor(Ramp::Grey, 3)
                       : type == 1 ? rampColor(Ramp::Red, 3)
                       : type == 2 ? rampColor(Ramp::Teal, 3)
                                   : rampColor(Ramp::Green, 3);
    p.fillRect(o.adjusted(1, 1, -1, -1), orn);
    p.fillRect(QRect(o.topLeft() + QPoint(1, 1), QSize(2, 2)), rampColor(Ramp::Cream, 4));
  }
  if (rarity == 3) {
    for (int x : {20, 31, 42}) {
      p.fillRect(QRect(x, 0, 3, 2), rampColor(Ramp::Cream, 4));
      p.fillRect(QRect(x, 62, 3, 2), rampColor(Ramp::Cream, 4));
    }
  }
  // Ends painting before the image is read for scaling. The factor 4 turns the 64-pixel design
  // into a 256-pixel cell.
  p.end();
  return scaleNearest(img, 4);
}

}  // namespace

// A copy of the looks as text, keyed by sheet path and cell index. Facing and studs are left out,
// so equal strings mean the same drawing apart from those two.
std::map<std::pair<std::string, int>, std::string> abilityIconLooks() {
  std::map<std::pair<std::string, int>, std::string> out;
  for (const auto& [cell, look] : abilityLooks()) out.emplace(cell, look.text());
  return out;
}

std::string itemMotif(const std::string& id, int slot) {
  // Ids are searched as they are, without being lowered first, so the words below expect ids in
  // lower case.
  auto has = [&](std::initializer_list<const char*> words) { return hasWord(id, words); };
  // The slot is considered before the words, so one word can mean different things: "wraps" gives
  // a robe on the body and gloves in the main hand, and "fang" a dagger in the main hand but an
  // amulet in the secondary slot. Secondary items, and values outside the enum, go on to the lists
  // after the switch.
  switch (static_cast<grivvet::ItemSlot>(slot)) {
    case grivvet::ItemSlot::head:
      return has({"cap", "cowling", "circlet", "crown", "clip"}) ? "i_hat" : "i_helmet";
    case grivvet::ItemSlot::body:
      if (has({"greaves"})) return "i_boots";
      return has({"robe", "mantle", "sash", "wraps"}) ? "i_robe" : "i_armor";
    case grivvet::ItemSlot::mainHand:
      if (has({"gauntlet", "bracer", "manacle", "wraps", "glove"})) return "i_gloves";
      if (has({"hammer", "club", "wrench", "axe"})) return "i_axe";
      if (has({"fang", "thorn", "razor", "dagger", "whetstone"})) return "i_dagger";
      return "i_sword";
    case grivvet::ItemSlot::secondary:
      break;
  }
  // Again the first match wins, so an id with both "shell" and "ring" becomes a shield. Ids that
  // match nothing end as an orb.
  if (has({"buckler", "shield", "bulwark", "aegis", "shell", "crest"})) return "i_shield";
  if (has({"ring", "band", "signet", "coin", "anklet"})) return "i_ring";
  if (has({"amulet", "pendant", "choker", "talisman", "charm", "brooch", "seal", "fang"}))
    return "i_amulet";
  if (has({"loom", "oil", "tome", "book"})) return "i_book";
  if (has({"totem", "pillar", "effigy", "idol", "fetish", "seed", "anchor", "staff"}))
    return "i_staff";
  if (has({"bracer", "wraps"})) return "i_gloves";
  return "i_orb";
}

std::string itemMotifForCell(int sheet, int cell) {
  // Must spell the path exactly as the items' iconSheet does. If several items share a cell, the
  // first in the catalogue decides; if none uses it, the empty result tells the caller to choose a
  // motif itself.
  const std::string path = "assets/images/ui/item_icons_0" + std::to_string(sheet) + ".png";
  for (const auto& item : grivvet::Item::allItems())
    if (item->iconSheet == path && item->iconIndex == cell)
      return itemMotif(item->id, static_cast<int>(item->slot));
  return {};
}

void generateIconSheet(const AssetEntry& e, const GenContext& ctx, const QString& out) {
  Rng rng(entrySeed(ctx, e));
  std::vector<QImage> cells;
  // At least one column and one row, which keeps sheet() from dividing by zero when the entry
  // gives none.
  const int cols = std::max(1, e.columns), rows = std::max(1, e.rows);
  if (e.kind == "ui_icons" || e.kind == "stats_icons") {
    for (const auto& n : e.texts("cells")) cells.push_back(iconCell(n, Ramp::Gold, false));
  } else if (e.kind == "ability_icons") {
    const bool core = e.vars.count("core_sheet") > 0;
    // Uses the numbering of abilitySheetPath: core sheets follow the ten special ones, so core
    // sheet 2 is number 12. An entry that names neither counts as sheet 1. std::stoi throws if the
    // value does not start with a number.
    const std::int64_t sheetNo =
        core ? 10 + std::stoi(e.vars.at("core_sheet"))
             : (e.vars.count("special_sheet") ? std::stoi(e.vars.at("special_sheet")) : 1);
    for (int i = 0; i < cols * rows; ++i) {
      // The rune on the rim numbers the cell across all sheets, so no two cells are alike.
      const auto marks = unsigned((sheetNo - 1) * 16 + i + 1);
      const auto& looks = abilityLooks();
      if (const auto it = looks.find({e.path, i}); it != looks.end()) {
        const AbilityLook& look = it->second;
        // The facing comes from one bit of this name's hash, so it depends on the name and not on
        // the generator or on other cells. A cell without an ability uses its path and index
        // instead.
        const std::string name = look.ability ? look.ability->id : e.path + std::to_string(i);
        cells.push_back(iconCell(look.motif, look.element, true, marks, look.accent,
                                 hashText(name) >> 7 & 1 ? Facing::mirrored : Facing::asDrawn,
                                 look.treatment));
        // Cells with a look take nothing from the generator. The random choices below therefore
        // depend only on the seed and on the cells without a look that came before on this sheet.
        continue;
      }
      // A cell no ability shows keeps a motif of its own.
      const std::string motif = kMotifs[rng.range(0, int(std::size(kMotifs)) - 1)];
      cells.push_back(iconCell(motif, motifRamp(motif, rng), true, marks));
    }
  } else if (e.kind == "item_icons") {
    const char* items[] = {"i_helmet", "i_hat",    "i_armor",  "i_robe", "i_sword", "i_axe",
                           "i_staff",  "i_bow",    "i_shield", "i_orb",  "i_ring",  "i_amulet",
                           "i_boots",  "i_gloves", "i_dagger", "i_book"};
    const Ramp mats[] = {Ramp::Grey, Ramp::Gold, Ramp::Teal, Ramp::Purple, Ramp::Red};
    const int sheet = e.vars.count("item_sheet") ? std::stoi(e.vars.at("item_sheet")) : 0;
    for (int i = 0; i < cols * rows; ++i) {
      // A cell no item uses keeps the generic cycle.
      std::string motif = itemMotifForCell(sheet, i);
      if (motif.empty()) motif = items[i % 16];
      // Draws a material at random for each cell. The motif follows the item, but the material
      // does not, and the 4 and 5 must match the length of `mats`.
      cells.push_back(iconCell(motif, mats[(i + rng.range(0, 4)) % 5], false));
    }
  } else if (e.kind == "rarity_frames" || e.kind == "combined_frames") {
    // Columns are rarities and rows are frame types. A column past the fourth repeats the highest
    // rarity's ramp, and rows from the fourth on get the green ornament.
    const bool combined = e.kind == "combined_frames";
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) cells.push_back(rarityFrame(c, r, combined));
  } else {
    throw std::runtime_error("icons: unknown kind " + e.kind);
  }
  // Reached only when all cells were drawn. An unknown kind or symbol throws earlier, so no partly
  // filled sheet is saved.
  saveImage(sheet(cells, cols, e.width, e.height), out);
}

}  // namespace artgen
