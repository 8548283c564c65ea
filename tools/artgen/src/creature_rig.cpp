// The rig drawn: legs, tail, body, arms and head with the species' features, and what a pose
// adds (an orb, an aura, wings spread, a tongue).
#include "creature_rig.h"

#include <cmath>

namespace artgen::creature {

namespace {

// Turns v about the origin. Since y grows downward, a positive angle is clockwise on screen: (0,
// -10) turned by 0.25 becomes about (2.47, -9.69), which is how a positive lean carries the upper
// body toward the right, the side the creature faces.
QPointF rot(QPointF v, double a) {
  return {v.x() * std::cos(a) - v.y() * std::sin(a), v.x() * std::sin(a) + v.y() * std::cos(a)};
}

// Stays on the same ramp and moves d steps, lighter for positive d. The sum is not limited here:
// wolf fur at shade 2 plus 2 gives 4 for its mane.
Tone shadeOf(Tone t, int d) {
  return {t.ramp, t.shade + d};
}

// Decides by name, not by a field of Look, so a new bird must be added here to get wing-shaped
// arms and gold toes.
bool featherArms(const std::string& s) {
  return s == "owl" || s == "hawk" || s == "crane";
}

// Draws five tongues side by side on a base line of width w centred on base. Their centres are w/5
// apart and each is a little over w/4 wide, so neighbours overlap into one fire. With w = 50 the
// centres lie at -20, -10, 0, 10 and 20.
void flames(PixelCanvas& c, QPointF base, double w, double h, Ramp ramp, double phase) {
  for (int i = 0; i < 5; ++i) {
    const double x = base.x() - w / 2 + w * (i + 0.5) / 5;
    // The sine keeps each height between 0.2 and 1.0 of h. The 1.7 step per tongue makes them
    // uneven, and changing phase makes them flicker.
    const double hh = h * (0.6 + 0.4 * std::sin(phase + i * 1.7));
    c.polygon({QPointF(x - w / 8, base.y()), QPointF(x + 1, base.y() - hh),
               QPointF(x + w / 8 + 1, base.y())},
              {ramp, 3}, PartStyle::Flat);
    // The gold core is narrower, reaches 55% of the tongue's height and has to be drawn after it
    // to show on top.
    c.polygon({QPointF(x - w / 16, base.y()), QPointF(x + 0.5, base.y() - hh * 0.55),
               QPointF(x + w / 16 + 1, base.y())},
              {Ramp::Gold, 4}, PartStyle::Flat);
  }
}

}  // namespace

// Paints from back to front, so the order of the blocks decides what hides what: aura, back wings,
// tail, back limbs, body, front leg, neck, ears, head, face, tongue, front arm. The Look should
// come from lookFor with the same species name, because some details hang on the name and others
// on the Look. The returned landmarks give the head's centre and radius and the mouth in the same
// coordinates as the drawing.
Landmarks drawCreature(PixelCanvas& c, const Look& l, const Pose& p, const std::string& species,
                       double shiftY) {
  const double squash = p.squash;
  // Squash and tuck both shorten the legs, and through the hip they lower everything above. The
  // bear's 6 becomes 4.38 at a squash of 0.6, and 3 at a full tuck.
  const double legLen = l.legLen * (1 - 0.45 * squash) * (1 - 0.5 * p.tuck);
  // Moves the body back by 0.3 of the head's forward reach to balance the figure: the scorpion,
  // with headFwd 16, stands at 25.2 instead of 30.
  const double cx = 30 + p.shiftX - l.headFwd * 0.3;
  // The ground line for this drawing. Lift and the flier's hover subtract because y grows
  // downward; legs, resting tails and the aura all hang on this value, so they move together.
  const double footY = kGround - p.lift - (l.flier ? 3 : 0) + shiftY;
  const QPointF hip(cx, footY - legLen - l.hip);
  const double breathe = p.breathe;
  // Squash makes the body lower and wider, while a breath makes it taller and slimmer. At a squash
  // of 0.6 the bear's 14 by 14 becomes about 13.0 high and 14.5 wide.
  const double bodyRy = l.bodyRy * (1 - 0.12 * squash) + 0.7 * breathe;
  const double bodyRx = l.bodyRx * (1 + 0.06 * squash) - 0.3 * breathe;
  // Converts an offset from the hip into a drawing position, turned by the lean. The hip is the
  // pivot, so body, shoulders and head tip over together while the feet stay where they are.
  auto up = [&](double dx, double dy) { return hip + rot(QPointF(dx, dy), p.lean); };
  // The centre is 2 units lower than a body resting on the hip would have, so the body overlaps
  // the tops of the legs.
  const QPointF bodyC = up(0, -bodyRy + 2);
  const QPointF shoulderF = up(bodyRx * 0.45, -bodyRy * 1.3 + 3);
  const QPointF shoulderB = up(-bodyRx * 0.3, -bodyRy * 1.3 + 3);
  const QPointF neckBase = up(bodyRx * 0.35, -bodyRy * 1.6 + 2);
  // Starts from the top of the body and adds just 0.55 of the head's half height, so head and body
  // overlap. A full breath lifts an upright head by 2 units: 1.4 through the taller body and 0.6
  // directly. headDip is added outside the rotation, so it lowers the head straight down at any
  // lean.
  const QPointF headC =
      up(l.headFwd, -2 * bodyRy + 2 - l.neck - l.headRy * 0.55 + l.headUp - breathe * 0.6) +
      QPointF(0, p.headDip);
  const double hr = l.headR, hry = l.headRy;
  const bool birdArms = featherArms(species);
  Landmarks lm;
  lm.head = headC;
  lm.headR = hr;

  // Draws an arm and returns where its hand ends, which the claw and the orb need. The angle is
  // negated so that positive values swing forward, and the lean turns the arm along with the body.
  auto arm = [&](QPointF shoulder, double angle, Tone tone, double len) {
    const QPointF hand = shoulder + rot(QPointF(0, len), -angle + p.lean);
    if (birdArms) {
      // Unit vector along the arm. The lower bound of 1.0 avoids a division by zero if the hand
      // falls on the shoulder.
      const QPointF dir = (hand - shoulder) / std::max(1.0, std::hypot(hand.x() - shoulder.x(),
                                                                       hand.y() - shoulder.y()));
      // The arm's direction turned by a quarter circle, used to give the feathered arm its width:
      // broad at the shoulder and narrow at the hand.
      const QPointF n(-dir.y(), dir.x());
      c.polygon({shoulder + n * l.armW * 0.6, shoulder - n * l.armW * 0.6, hand - n * 1.5 + dir * 2,
                 hand + dir * 3, hand + n * 2},
                tone);
      c.limb(hand - dir * 3 + n * 1, hand + dir * 2, 1.5, shadeOf(tone, -1), PartStyle::Flat);
    } else {
      c.limb(shoulder, hand, l.armW, tone);
      c.ellipse(hand, l.armW * 0.55, l.armW * 0.55, shadeOf(tone, 0));
    }
    return hand;
  };
  // The sign of dx tells front from back: positive is the front leg and takes the full stride
  // forward, the other takes 0.6 of it backward. len matters just for tucked legs, since a
  // standing foot is placed on footY.
  auto leg = [&](double dx, Tone tone, double len, double w) {
    const QPointF top = hip + QPointF(dx, -2);
    QPointF foot(hip.x() + dx * 1.1 + (dx > 0 ? p.stride : -p.stride * 0.6), footY);
    // Replaces the planted foot by one that hangs a short way below the hip, so a jumping creature
    // draws its legs up.
    if (p.tuck > 0) foot = top + QPointF(dx > 0 ? 3 : -1, len * 0.8 + 2);
    c.limb(top, foot - QPointF(0, 1), w, tone);
    if (birdArms || species == "hawk") {
      c.limb(foot + QPointF(-1, -1), foot + QPointF(3, -1), 1.2, {Ramp::Gold, 3}, PartStyle::Flat);
    } else {
      c.ellipse(foot + QPointF(1.2, -1.2), w * 0.65 + 0.4, 1.7, shadeOf(tone, -1),
                PartStyle::Lined);
    }
  };

  // Aura of a charging fighter: flame tongues behind the whole body.
  if (p.aura)
    flames(c, QPointF(hip.x(), footY), bodyRx * 2.8, bodyRy * 2.4 + 6, l.glow, species.size());

  // Wings behind the body.
  if (l.wings && species == "moth") {
    // A wing value of 0.5 is the rest position. Higher values swing the tip outward and down,
    // lower ones raise it, by at most 0.3 radians either way for values from 0 to 1.
    const double a = (p.wing - 0.5) * 0.6;
    const QPointF root = up(-2, -bodyRy * 1.2);
    auto wingPt = [&](double x, double y) { return root + rot(QPointF(x, y), -a); };
    c.polygon({root, wingPt(-8, -16), wingPt(-19, -18), wingPt(-22, -8), wingPt(-14, 1)},
              {Ramp::Lilac, 3});
    c.polygon({root + QPointF(0, 2), wingPt(-16, 4), wingPt(-18, 12), wingPt(-8, 13)},
              {Ramp::Lilac, 2});
    // Placed through wingPt as well, so the spot stays on the wing as it beats.
    c.ellipse(wingPt(-14, -9), 3.5, 3.5, {Ramp::Gold, 3}, PartStyle::Lined);
    c.ellipse(wingPt(-14, -9), 1.5, 1.5, {Ramp::Ink, 1}, PartStyle::Flat);
    c.ellipse(wingPt(-12, 8), 2, 2, {Ramp::Purple, 2}, PartStyle::Flat);
  }
  if (l.wings && species == "bat") {
    // Same scheme as for the moth with a wider beat, up to 0.45 radians. This is the far wing; the
    // near one is drawn after the head, so that it lies in front.
    const double a = (p.wing - 0.5) * 0.9;
    const QPointF root = shoulderB;
    auto wingPt = [&](double x, double y) { return root + rot(QPointF(x, y), -a); };
    c.polygon({root, wingPt(-6, -10), wingPt(-18, -12), wingPt(-22, -4), wingPt(-17, -2),
               wingPt(-14, 3), wingPt(-9, 1), wingPt(-5, 6)},
              {Ramp::Purple, 1});
  }

  // Tail.
  const QPointF tailRoot = up(-bodyRx * 0.75, -bodyRy * 0.5);
  // Every tail is painted before the body, which then hides the joint at tailRoot.
  switch (l.tail) {
    case Tail::Bushy: {
      const QPointF tip = tailRoot + QPointF(-12, -9 + 2 * breathe);
      c.polygon({tailRoot + QPointF(2, 4), tailRoot + QPointF(-7, 3), tip + QPointF(-3, 4),
                 tip + QPointF(-1, -1), tip + QPointF(5, -2), tailRoot + QPointF(1, -5)},
                l.fur);
      // The wolf has a bushy tail too, but just the fox gets the pale tip.
      if (species == "fox") c.ellipse(tip + QPointF(0, 1), 3, 2.5, {Ramp::Cream, 4});
      break;
    }
    case Tail::Stub:
      c.ellipse(tailRoot + QPointF(-1, 2), 3, 2.5, l.fur);
      break;
    case Tail::Long:
    case Tail::Scaled: {
      const double w = l.tail == Tail::Scaled ? 6 : 4.5;
      // The middle and the tip take their height from footY, not from the body, so the tail lies
      // along the ground and rises with the creature when it is lifted.
      const QPointF mid = QPointF(tailRoot.x() - 9, footY - 3);
      const QPointF tip = QPointF(tailRoot.x() - 19, footY - 2 - 2 * breathe);
      c.limb(tailRoot, mid, w, l.fur);
      c.limb(mid, tip, w * 0.6, l.fur);
      if (l.tail == Tail::Scaled)
        for (int i = 0; i < 4; ++i)
          c.ellipse(tailRoot + (mid - tailRoot) * (i / 4.0) + QPointF(0, -1.5), 2.2, 1.4,
                    shadeOf(l.fur, 1), PartStyle::Lined);
      // Breathing drives both the height, from 7 to 9, and the phase, from 0 to 6, so the flame
      // repeats exactly when the idle loop does.
      if (l.fireTail) flames(c, tip + QPointF(0, 1), 6, 7 + breathe * 2, Ramp::Orange, breathe * 6);
      break;
    }
    case Tail::Ringed: {
      const QPointF tip = tailRoot + QPointF(-12, -10);
      for (int i = 0; i < 5; ++i) {
        const QPointF a = tailRoot + (tip - tailRoot) * (i / 5.0),
                      b = tailRoot + (tip - tailRoot) * ((i + 1) / 5.0);
        // Five touching pieces, grey for even i and ink for odd, thinning from 5.5 to 4.3 toward
        // the tip.
        c.limb(a, b, 5.5 - i * 0.3, i % 2 ? Tone{Ramp::Ink, 2} : Tone{Ramp::Grey, 3});
      }
      break;
    }
    case Tail::Curl: {
      const QPointF a = QPointF(tailRoot.x() - 5, footY - 6);
      c.limb(tailRoot, a, 4, l.fur);
      QPainterPath ring;
      ring.addEllipse(a + QPointF(-3, -2), 4, 4);
      ring.addEllipse(a + QPointF(-3, -2), 2, 2);
      // With the odd-even rule the inner circle becomes a hole, leaving a ring 2 units thick
      // instead of a filled disc.
      ring.setFillRule(Qt::OddEvenFill);
      c.part(ring, l.fur);
      break;
    }
    case Tail::Stinger: {
      // Segments arching over the back toward the front, the sting hanging above the head.
      const QPointF pts[] = {tailRoot + QPointF(0, -2),   tailRoot + QPointF(-5, -9),
                             tailRoot + QPointF(-4, -18), tailRoot + QPointF(2, -25),
                             tailRoot + QPointF(10, -28), tailRoot + QPointF(16, -25)};
      // The bound must match the number of points in pts. The segments shrink from 4 to 2.75 wide,
      // and the sting is fixed to the last one, pts[5].
      for (int i = 0; i < 6; ++i) c.ellipse(pts[i], 4 - i * 0.25, 3.6 - i * 0.2, l.fur);
      c.polygon({pts[5] + QPointF(1, 1), pts[5] + QPointF(6, 3), pts[5] + QPointF(2, 5)},
                {Ramp::Ink, 2}, PartStyle::Lined);
      break;
    }
    case Tail::Flat:
      c.limb(tailRoot + QPointF(0, 3), QPointF(tailRoot.x() - 11, footY - 1), 5,
             shadeOf(l.fur, -1));
      break;
    case Tail::Feathers:
      c.polygon({tailRoot + QPointF(1, -2), tailRoot + QPointF(-9, 7), tailRoot + QPointF(-6, 9),
                 tailRoot + QPointF(2, 4)},
                shadeOf(l.fur, -1));
      break;
    case Tail::None:
      break;
  }

  // Back limbs.
  if (!l.wings || species == "moth") arm(shoulderB, p.armBack, shadeOf(l.fur, -1), l.armLen);
  if (l.pincers) {
    // Repeats the hand formula of arm(), whose result was not kept above. Both must change
    // together or the claw comes off the arm.
    const QPointF hand = shoulderB + rot(QPointF(0, l.armLen), -p.armBack + p.lean);
    c.ellipse(hand + QPointF(2, 0), 4, 3, shadeOf(l.fur, -1));
  }
  // Uses the species' own bodyRx, not the breathing one, so the feet do not slide during the idle
  // loop.
  leg(-l.bodyRx * 0.35, shadeOf(l.fur, -1), legLen, l.legW);
  if (l.sixLegs) {
    for (int i = 0; i < 2; ++i) {
      // The two thin legs spread outward from the hip: one runs from -3 to -6, the other from +3
      // to +6. They come before the body, so it covers their tops.
      const QPointF top = hip + QPointF(-3 + i * 6, -3);
      c.limb(top, QPointF(top.x() - 3 + i * 6, footY - 1), 2.2, {Ramp::Ink, 2});
    }
  }

  // Body.
  if (l.wool) {
    // Eight tufts, 45 degrees apart, at three quarters of the body's radius make the bumpy
    // outline. The solid ellipse that follows covers their inner edges.
    for (int i = 0; i < 8; ++i) {
      const double a = i * kPi / 4;
      c.ellipse(bodyC + QPointF(std::cos(a) * bodyRx * 0.75, std::sin(a) * bodyRy * 0.75), 5, 5,
                l.fur, PartStyle::Lined);
    }
    c.ellipse(bodyC, bodyRx * 0.85, bodyRy * 0.85, l.fur);
    // Six small curls in three columns and two rows: i % 3 is the column and i / 3, in whole
    // numbers, the row, so i = 4 lands at (0, 3).
    for (int i = 0; i < 6; ++i)
      c.ellipse(bodyC + QPointF(-6 + (i % 3) * 6, -4 + (i / 3) * 7), 1.5, 1.2, shadeOf(l.fur, 1),
                PartStyle::Flat);
  } else {
    c.ellipse(bodyC, bodyRx, bodyRy, l.fur);
  }
  // The belly patch is left out where shell, wool or scales cover the body, and for the species
  // with pincers.
  if (!l.shell && !l.wool && !l.scales && !l.pincers)
    c.ellipse(bodyC + rot(QPointF(bodyRx * 0.35, bodyRy * 0.15), p.lean), bodyRx * 0.5,
              bodyRy * 0.65, l.belly);
  if (l.shell) {
    QPainterPath shell;
    shell.addEllipse(bodyC + rot(QPointF(-2.5, -1.5), p.lean), bodyRx * 0.95, bodyRy * 0.95);
    c.part(shell, {Ramp::Teal, 1});
    // The dark seam between the wing cases. Its ends are turned by the lean like the shell itself,
    // so it keeps its place on a tilted body.
    c.limb(bodyC + rot(QPointF(-2, -bodyRy + 1), p.lean),
           bodyC + rot(QPointF(-4, bodyRy - 3), p.lean), 1.2, {Ramp::Navy, 0}, PartStyle::Flat);
    c.ellipse(bodyC + rot(QPointF(-7, -6), p.lean), 2.5, 3.5, {Ramp::Teal, 4}, PartStyle::Flat);
  }
  if (l.scales) {
    // Four rows from top to bottom, each overlapping the one before. Odd rows are moved 2.5 to the
    // right so the scales interlock, and the last row has three instead of four, as the comparison
    // counts as 1.
    for (int row = 0; row < 4; ++row)
      for (int i = 0; i < 4 - (row == 3); ++i) {
        const QPointF at = bodyC + rot(QPointF(-bodyRx * 0.6 + i * bodyRx * 0.42 + (row % 2) * 2.5,
                                               -bodyRy * 0.7 + row * bodyRy * 0.42),
                                       p.lean);
        c.ellipse(at, 3.6, 3, row % 2 ? Tone{Ramp::Tan, 2} : Tone{Ramp::Tan, 3}, PartStyle::Lined);
      }
  }
  if (l.spines)
    for (int i = 0; i < 4; ++i) {
      const QPointF at =
          bodyC + rot(QPointF(-bodyRx * 0.55 - i * 0.5, -bodyRy * 0.85 + i * 5), p.lean);
      c.polygon({at + QPointF(1, -1), at + QPointF(-4, -2), at + QPointF(0, 3)}, {Ramp::Gold, 2},
                PartStyle::Lined);
    }
  if (l.mane) {
    // Placed at the neck, over the body but before the head, so the head hides its lower middle.
    // The wolf's mane is lighter than its fur and the boar's darker.
    const QPointF at = up(bodyRx * 0.1, -bodyRy * 1.75);
    c.polygon({at + QPointF(-8, 6), at + QPointF(-6, -3), at + QPointF(-2, 1), at + QPointF(0, -5),
               at + QPointF(3, 0), at + QPointF(6, -3), at + QPointF(7, 7)},
              shadeOf(l.fur, species == "wolf" ? 2 : -1));
  }
  if (l.spots)
    for (int i = 0; i < 4; ++i)
      c.ellipse(
          bodyC + rot(QPointF(-bodyRx * 0.5 + (i % 2) * 4 - 1, -bodyRy * 0.5 + i * bodyRy * 0.3),
                      p.lean),
          1.6, 1.3, species == "frog" ? Tone{Ramp::Green, 1} : Tone{Ramp::Ink, 1}, PartStyle::Flat);

  // Front leg(s).
  leg(l.bodyRx * 0.35, l.fur, legLen, l.legW);
  if (l.sixLegs) {
    const QPointF top = hip + QPointF(4, -5);
    c.limb(top, QPointF(top.x() + 6, footY - 1), 2.2, {Ramp::Ink, 2});
  }

  // Long neck.
  if (l.neck > 4) c.limb(neckBase, headC + QPointF(-1, 3), 4, l.fur);

  // Head: ears behind it, then the head, then its features.
  const QPointF earL = headC + QPointF(-hr * 0.45, -hry * 0.75),
                earR = headC + QPointF(hr * 0.2, -hry * 0.9);
  // The ears come before the head, whose ellipse then covers their lower edges. A shape that
  // should lie on top of the head belongs after it.
  switch (l.ears) {
    case Ears::Round:
      c.ellipse(earL, 3.2, 3.2, l.fur);
      c.ellipse(earR, 3.2, 3.2, l.fur);
      c.ellipse(earR + QPointF(0.5, 0.5), 1.5, 1.5, {Ramp::Pink, 2}, PartStyle::Flat);
      break;
    case Ears::Pointy:
    case Ears::Big: {
      // Pointy and big ears share one shape and differ just in height and width.
      const double h = l.ears == Ears::Big ? 10 : 6.5, w = l.ears == Ears::Big ? 4 : 3;
      for (QPointF e : {earL, earR}) {
        c.polygon({e + QPointF(-w, 3), e + QPointF(0.5, -h + 1), e + QPointF(w, 3)}, l.fur);
        c.polygon(
            {e + QPointF(-w * 0.4, 2), e + QPointF(0.5, -h * 0.55 + 1), e + QPointF(w * 0.5, 2)},
            species == "fox" ? Tone{Ramp::Ink, 2} : Tone{Ramp::Pink, 2}, PartStyle::Flat);
      }
      break;
    }
    case Ears::Small:
      c.ellipse(earL + QPointF(1, 2), 2.2, 2, shadeOf(l.fur, -1));
      break;
    case Ears::Tufts:
      c.polygon({earL + QPointF(-3, 3), earL + QPointF(-4, -6), earL + QPointF(2, 2)},
                shadeOf(l.fur, -1));
      c.polygon({earR + QPointF(-2, 3), earR + QPointF(4, -6), earR + QPointF(3, 3)},
                shadeOf(l.fur, -1));
      break;
    case Ears::Bat:
      c.polygon({earL + QPointF(-3, 4), earL + QPointF(-3, -9), earL + QPointF(3, 2)}, l.fur);
      c.polygon({earR + QPointF(-2, 4), earR + QPointF(4, -9), earR + QPointF(4, 3)}, l.fur);
      c.polygon({earR + QPointF(0, 2), earR + QPointF(3, -5), earR + QPointF(3, 2)},
                {Ramp::Pink, 2}, PartStyle::Flat);
      break;
    case Ears::Antennae:
      // The stalks start 1 unit inside the top of the head, so no gap shows once the head is
      // painted over them.
      c.limb(headC + QPointF(0, -hry + 1), headC + QPointF(5, -hry - 9), 1.2, {Ramp::Ink, 2},
             PartStyle::Flat);
      c.limb(headC + QPointF(-2, -hry + 1), headC + QPointF(-5, -hry - 8), 1.2, {Ramp::Ink, 2},
             PartStyle::Flat);
      c.ellipse(headC + QPointF(6, -hry - 9), 2.5, 1.6, {Ramp::Lilac, 3}, PartStyle::Lined);
      c.ellipse(headC + QPointF(-6, -hry - 8), 2.5, 1.6, {Ramp::Lilac, 2}, PartStyle::Lined);
      break;
    case Ears::None:
      break;
  }
  if (l.casque)
    c.polygon({headC + QPointF(-hr, 1), headC + QPointF(-hr * 0.6, -hry - 5),
               headC + QPointF(hr * 0.3, -hry + 1)},
              shadeOf(l.fur, -1));
  if (l.crest)
    c.polygon({headC + QPointF(-hr * 0.8, -hry * 0.3), headC + QPointF(-hr * 1.7, -hry * 1.3),
               headC + QPointF(-hr * 0.2, -hry * 0.9)},
              species == "crane" ? Tone{Ramp::Ink, 2} : shadeOf(l.fur, -1));

  // The ram's stone-coloured face is tested first, then darkHead; any other head takes the fur
  // tone.
  c.ellipse(headC, hr, hry,
            species == "ram" ? Tone{Ramp::Stone, 2}
            : l.darkHead     ? Tone{Ramp::Brown, 2}
                             : l.fur);
  if (species == "ram") {
    QPainterPath horn;
    horn.addEllipse(headC + QPointF(-hr * 0.55, -hry * 0.1), 5.5, 5.5);
    horn.addEllipse(headC + QPointF(-hr * 0.55, -hry * 0.1), 2.2, 2.2);
    // Cuts the inner circle out, so the horn is a thick ring with the head showing through its
    // middle.
    horn.setFillRule(Qt::OddEvenFill);
    c.part(horn, {Ramp::Sand, 3});
    c.ellipse(headC + QPointF(1, -hry + 0.5), 4, 2.2, {Ramp::Cream, 4}, PartStyle::Lined);
  }
  if (species == "crane")
    c.ellipse(headC + QPointF(0, -hry + 1.5), 2.2, 1.6, {Ramp::Red, 3}, PartStyle::Flat);
  if (species == "owl")
    c.ellipse(headC + QPointF(1.5, 1), hr * 0.8, hry * 0.7, l.belly, PartStyle::Lined);
  if (l.stripe) {
    c.polygon({headC + QPointF(-hr, -2), headC + QPointF(hr * 0.9, -1),
               headC + QPointF(hr * 0.9, 1), headC + QPointF(-hr, 1)},
              {Ramp::Cream, 4}, PartStyle::Flat);
    c.polygon({headC + QPointF(-hr * 0.4, -hry), headC + QPointF(hr * 0.6, -hry * 0.7),
               headC + QPointF(hr * 0.5, -hry * 0.3)},
              {Ramp::Cream, 4}, PartStyle::Flat);
  }
  // Comes before the eyes, which would otherwise disappear under the ink.
  if (l.mask)
    c.polygon({headC + QPointF(-hr * 0.3, -3), headC + QPointF(hr * 0.95, -3.5),
               headC + QPointF(hr * 0.9, 1), headC + QPointF(-hr * 0.3, 1)},
              {Ramp::Ink, 1}, PartStyle::Flat);
  if (l.hornFront) {
    c.polygon({headC + QPointF(2, -2), headC + QPointF(hr + 5, -hry - 8),
               headC + QPointF(hr + 2, -hry - 9), headC + QPointF(hr + 1, -hry - 4),
               headC + QPointF(5, 2)},
              {Ramp::Navy, 3});
  }

  // Snout and mouth.
  QPointF mouth = headC + QPointF(hr * 0.85, hry * 0.45);
  // Each case draws the snout and also places mouth, which the landmarks, tusks, open mouth,
  // whiskers and tongue use below. A new snout should set it too, or those parts stay at the
  // general position.
  switch (l.snout) {
    case Snout::Round:
      c.ellipse(headC + QPointF(hr * 0.75, hry * 0.35), hr * 0.45, hry * 0.32,
                species == "raccoon" ? Tone{Ramp::Grey, 4} : l.belly);
      c.ellipse(headC + QPointF(hr * 1.1, hry * 0.15), 1.4, 1.1, {Ramp::Ink, 1}, PartStyle::Flat);
      mouth = headC + QPointF(hr * 0.85, hry * 0.62);
      break;
    case Snout::Long:
      c.polygon({headC + QPointF(hr * 0.2, -hry * 0.15), headC + QPointF(hr * 1.65, hry * 0.25),
                 headC + QPointF(hr * 1.5, hry * 0.55), headC + QPointF(hr * 0.2, hry * 0.6)},
                species == "fox" ? Tone{Ramp::Cream, 3} : l.fur);
      c.ellipse(headC + QPointF(hr * 1.6, hry * 0.28), 1.3, 1.1, {Ramp::Ink, 1}, PartStyle::Flat);
      mouth = headC + QPointF(hr * 1.3, hry * 0.55);
      break;
    case Snout::Beak:
      c.polygon({headC + QPointF(hr * 0.5, -hry * 0.05), headC + QPointF(hr * 1.05, hry * 0.25),
                 headC + QPointF(hr * 0.5, hry * 0.55)},
                {Ramp::Gold, 3});
      mouth = headC + QPointF(hr * 0.9, hry * 0.35);
      break;
    case Snout::Hook:
      c.polygon({headC + QPointF(hr * 0.5, -hry * 0.3), headC + QPointF(hr * 1.35, -hry * 0.05),
                 headC + QPointF(hr * 1.4, hry * 0.5), headC + QPointF(hr * 1.0, hry * 0.25),
                 headC + QPointF(hr * 0.5, hry * 0.45)},
                {Ramp::Gold, 3});
      mouth = headC + QPointF(hr * 1.05, hry * 0.35);
      break;
    case Snout::Needle:
      c.polygon({headC + QPointF(hr * 0.6, -hry * 0.25), headC + QPointF(hr * 3.1, hry * 0.25),
                 headC + QPointF(hr * 0.6, hry * 0.35)},
                {Ramp::Gold, 3}, PartStyle::Lined);
      mouth = headC + QPointF(hr * 1.4, hry * 0.2);
      break;
    case Snout::Disk:
      c.ellipse(headC + QPointF(hr * 1.05, hry * 0.3), 2.6, 3.4, {Ramp::Pink, 2});
      // pixel() is given whole coordinates here, so the cast drops the fraction of the nostril's
      // position.
      c.pixel(int(headC.x() + hr * 1.15), int(headC.y() + hry * 0.15), {Ramp::Ink, 1});
      c.pixel(int(headC.x() + hr * 1.15), int(headC.y() + hry * 0.45), {Ramp::Ink, 1});
      mouth = headC + QPointF(hr * 0.7, hry * 0.75);
      break;
    case Snout::Wide:
      c.limb(headC + QPointF(-hr * 0.1, hry * 0.4), headC + QPointF(hr * 0.95, hry * 0.3), 1.2,
             {Ramp::Ink, 1}, PartStyle::Flat);
      mouth = headC + QPointF(hr * 0.8, hry * 0.45);
      break;
    case Snout::Blunt:
      c.ellipse(headC + QPointF(hr * 0.7, hry * 0.3), hr * 0.38, hry * 0.35,
                shadeOf(species == "ram" ? Tone{Ramp::Stone, 2} : l.fur, 1));
      c.pixel(int(headC.x() + hr * 1.02), int(headC.y() + hry * 0.2), {Ramp::Ink, 1});
      mouth = headC + QPointF(hr * 0.8, hry * 0.62);
      break;
    case Snout::None:
      mouth = headC + QPointF(hr * 0.6, hry * 0.5);
      break;
  }
  // Has to wait until the switch has settled the position.
  lm.mouth = mouth;
  if (l.tusks) {
    c.polygon({mouth + QPointF(-1, 0), mouth + QPointF(2, -5), mouth + QPointF(1, 1)},
              {Ramp::Cream, 4}, PartStyle::Lined);
  }
  if (p.mouth > 0) {
    // Turns the pose's 0 to 1 into an opening of 1 to 3, so even a small value shows. Fully open,
    // the ellipse is 2.1 units from centre to edge.
    const double open = 1 + 2 * p.mouth;
    c.ellipse(mouth + QPointF(0, 0.5), 2, open * 0.7, {Ramp::Red, 0}, PartStyle::Flat);
    if (species == "bat" || species == "wolf" || species == "bear")
      c.pixel(int(mouth.x()), int(mouth.y() - open * 0.4), {Ramp::Cream, 4});
  }
  if (l.whiskers) {
    c.limb(mouth + QPointF(0, -2), mouth + QPointF(5, -4), 0.8, {Ramp::Ink, 2}, PartStyle::Flat);
    c.limb(mouth + QPointF(0, -1), mouth + QPointF(5, 0), 0.8, {Ramp::Ink, 2}, PartStyle::Flat);
  }
  // Outside the test for an open mouth, so the bat shows this fang in every pose.
  if (species == "bat") {
    c.pixel(int(mouth.x()), int(mouth.y() + 1), {Ramp::Cream, 4});
  }

  // Eyes.
  const QPointF eye =
      headC + QPointF(hr * (l.bigEyes ? 0.35 : 0.42), -hry * (l.eyesTop ? 0.85 : 0.12));
  const Tone white = l.eye;
  const Tone ink{Ramp::Ink, 0};
  // Happy, Hurt and Sad replace the whole eye with a small ink pattern and ignore both big and the
  // eye tone. Other faces get a normal eye, with a brow added for Angry and Focus.
  auto eyeAt = [&](QPointF e, bool big) {
    // Rounds once to a whole cell, so the pixels of a pattern keep their places relative to each
    // other when the head moves by fractions.
    const int x = int(std::round(e.x())), y = int(std::round(e.y()));
    switch (p.face) {
      case Face::Happy:
        c.pixel(x - 1, y, ink);
        c.pixel(x, y - 1, ink);
        c.pixel(x + 1, y, ink);
        break;
      case Face::Hurt:
        c.pixel(x - 1, y - 1, ink);
        c.pixel(x, y, ink);
        c.pixel(x - 1, y + 1, ink);
        c.pixel(x + 1, y, ink);
        break;
      case Face::Sad:
        c.pixel(x - 1, y, ink);
        c.pixel(x, y + 1, ink);
        c.pixel(x + 1, y + 1, ink);
        c.pixel(x - 1, y - 2, ink);
        c.pixel(x, y - 2, ink);
        break;
      default: {
        if (big) {
          // The half-unit offset centres the disc on the two-by-two pupil painted next.
          c.ellipse(QPointF(x + 0.5, y + 0.5), 2.6, 2.6, white, PartStyle::Lined);
          c.pixel(x + 1, y, ink);
          c.pixel(x + 1, y + 1, ink);
          c.pixel(x, y + 1, ink);
          c.pixel(x, y, ink);
        } else {
          c.pixel(x, y, white);
          c.pixel(x, y + 1, white);
          c.pixel(x + 1, y, ink);
          c.pixel(x + 1, y + 1, ink);
          c.pixel(x - 1, y, ink);
          c.pixel(x - 1, y + 1, white);
        }
        // The brow steps down toward the snout, which gives the scowl. It paints over part of the
        // eye and so has to come after it.
        if (p.face == Face::Angry) {
          c.pixel(x - 1, y - 1, ink);
          c.pixel(x, y - 1, ink);
          c.pixel(x + 1, y, ink);
          c.pixel(x + 2, y, ink);
        }
        if (p.face == Face::Focus) {
          c.pixel(x - 1, y - 1, ink);
          c.pixel(x, y - 1, ink);
          c.pixel(x + 1, y - 1, ink);
        }
      }
    }
  };
  if (l.eyesTop) {
    // The bumps go down first so the eye lies on the near one; the far bump, smaller and darker,
    // gets no eye.
    c.ellipse(eye + QPointF(0, 0.5), 3.2, 3, l.fur);
    c.ellipse(eye + QPointF(-5, 0.5), 2.8, 2.6, shadeOf(l.fur, -1));
    eyeAt(eye + QPointF(0.3, 0), false);
  } else if (species == "owl") {
    // The owl looks out of the picture, so it is the one species with two eyes drawn.
    eyeAt(eye + QPointF(-3.5, 0), true);
    eyeAt(eye + QPointF(2, 0), true);
  } else if (species == "chameleon") {
    c.ellipse(eye + QPointF(0.5, 0.5), 3.4, 3.4, shadeOf(l.fur, 1));
    eyeAt(eye + QPointF(0.5, 0), false);
  } else {
    eyeAt(eye, l.bigEyes);
  }
  if (l.goggles) {
    // A ring with a hole, drawn after the eye so that the eye stays visible through it. The strap
    // runs to the back of the head.
    QPainterPath g;
    g.addEllipse(eye + QPointF(0.5, 0.5), 3.2, 3.2);
    g.addEllipse(eye + QPointF(0.5, 0.5), 2.1, 2.1);
    g.setFillRule(Qt::OddEvenFill);
    c.part(g, {Ramp::Gold, 2}, PartStyle::Lined);
    c.limb(eye + QPointF(-3, 0), headC + QPointF(-hr, -1), 1.3, {Ramp::Brown, 1}, PartStyle::Flat);
  }
  if (l.eyespots) c.pixel(int(headC.x() - 2), int(headC.y() - 3), {Ramp::Lilac, 4});

  // Tongue of the snap pose: from the mouth to the right edge.
  if (p.tongue) {
    // The tip reaches near the frame's right edge whatever the species' scale.
    const QPointF tip(c.transform().inverted().map(QPointF(kGrid - 6, 0)).x(), mouth.y() + 1);
    // Just the x of the tip comes from the frame's edge. Its height is the mouth's plus 1, so the
    // tongue runs almost level.
    c.limb(mouth, tip, 2.2, {Ramp::Pink, 3}, PartStyle::Lined);
    c.ellipse(tip, 3, 3, {Ramp::Pink, 2});
  }

  // Front arm (or wing) and what it holds.
  QPointF hand;
  if (l.wings && species == "bat") {
    // Turns the opposite way from the far wing, as this one points right. Raising the front arm
    // also raises the wing: in the jump, 0.45 less 0.48 leaves it almost at rest.
    const double a = (p.wing - 0.5) * 0.9 - p.armFront * 0.2;
    const QPointF root = shoulderF;
    auto wingPt = [&](double x, double y) { return root + rot(QPointF(x, y), a); };
    c.polygon({root, wingPt(6, -10), wingPt(18, -12), wingPt(21, -3), wingPt(16, -1), wingPt(13, 3),
               wingPt(8, 1), wingPt(4, 6)},
              {Ramp::Purple, 2});
    c.limb(root, wingPt(18, -12), 1.2, {Ramp::Purple, 1}, PartStyle::Flat);
    // The bat has no front hand, so the wing's tip serves as one and a conjured orb appears there.
    hand = wingPt(18, -12);
  } else {
    hand = arm(shoulderF, p.armFront, l.fur, l.armLen);
  }
  if (l.pincers) {
    // An open claw: a fat palm and two fingers.
    c.ellipse(hand + QPointF(2, 0), 5, 4, l.fur);
    c.polygon({hand + QPointF(4, -3), hand + QPointF(11, -6), hand + QPointF(7, -1)}, l.fur);
    c.polygon({hand + QPointF(4, 2), hand + QPointF(10, 3), hand + QPointF(5, 4)},
              shadeOf(l.fur, -1));
  }
  if (p.orb) {
    // The orb floats 4 units ahead of the hand and 4 above it, in the species' glow colour.
    c.ellipse(hand + QPointF(4, -4), 4.5, 4.5, {l.glow, 3});
    c.ellipse(hand + QPointF(3, -5), 1.8, 1.8, {Ramp::Cream, 4}, PartStyle::Flat);
    for (int i = 0; i < 4; ++i) {
      // Four sparks a quarter turn apart, 8 units from the orb's centre and so clear of its radius
      // of 4.5. The 0.4 keeps them off the horizontal and vertical axes.
      const double a = i * kPi / 2 + 0.4;
      c.pixel(int(hand.x() + 4 + std::cos(a) * 8), int(hand.y() - 4 + std::sin(a) * 8),
              {l.glow, 4});
    }
  }
  return lm;
}

}  // namespace artgen::creature
