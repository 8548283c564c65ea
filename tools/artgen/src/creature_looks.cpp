// What makes each of the twenty species and each pose: the rig's parameters by name.
#include "creature_rig.h"

#include <cmath>
#include <stdexcept>

namespace artgen::creature {

// Picks a branch by exact, case-sensitive name and fills in a fresh Look, so a field that a branch
// leaves out keeps the default from the struct. Sizes are in the grid units that drawCreature
// works in. That function also tests several species names itself, so a renamed species has to be
// renamed there too.
Look lookFor(const std::string& s) {
  Look l;
  // Gives the four main tones their usual shades: 2 for fur and accent, 3 for belly, 1 for the
  // ink. It overwrites all four, so a branch must call it first and put its own fur or belly tone
  // after it.
  auto set = [&](Ramp fur, Ramp belly, Ramp accent) {
    l.fur = {fur, 2};
    l.belly = {belly, 3};
    l.accent = {accent, 2};
    l.dark = {Ramp::Ink, 1};
  };
  if (s == "bear") {
    set(Ramp::Brown, Ramp::Tan, Ramp::Orange);
    l.bodyRx = 14;
    l.bodyRy = 14;
    l.headR = 10.5;
    l.ears = Ears::Round;
    l.snout = Snout::Round;
    l.tail = Tail::Stub;
    l.legW = 6.5;
    l.armW = 6;
    l.legLen = 6;
    l.glow = Ramp::Orange;
  } else if (s == "lizard") {
    set(Ramp::Green, Ramp::Leaf, Ramp::Gold);
    // Replaces the Leaf belly that set() has just stored.
    l.belly = {Ramp::Sand, 3};
    l.bodyRx = 10;
    l.bodyRy = 12;
    l.headR = 8;
    l.headRy = 7;
    l.snout = Snout::Long;
    l.tail = Tail::Long;
    l.spines = true;
    l.headFwd = 5;
    l.glow = Ramp::Leaf;
  } else if (s == "fox") {
    set(Ramp::Orange, Ramp::Cream, Ramp::Cream);
    l.bodyRx = 9;
    l.bodyRy = 11;
    l.headR = 9;
    l.ears = Ears::Big;
    l.snout = Snout::Long;
    l.tail = Tail::Bushy;
    l.legW = 4;
    l.armW = 3.5;
    l.legLen = 8;
    l.glow = Ramp::Orange;
  } else if (s == "badger") {
    set(Ramp::Grey, Ramp::Stone, Ramp::Cream);
    l.bodyRx = 13;
    l.bodyRy = 11;
    l.headR = 9;
    l.ears = Ears::Small;
    l.snout = Snout::Blunt;
    l.stripe = true;
    l.tail = Tail::Stub;
    l.legW = 6;
    l.legLen = 5;
    l.armW = 5.5;
    l.glow = Ramp::Gold;
  } else if (s == "bat") {
    set(Ramp::Purple, Ramp::Lilac, Ramp::Pink);
    l.bodyRx = 7;
    l.bodyRy = 8;
    l.headR = 7;
    l.ears = Ears::Bat;
    l.snout = Snout::None;
    l.wings = true;
    l.legLen = 4;
    l.legW = 3;
    l.armW = 3;
    // Raises the hip 1 unit above what the leg length gives. The feet stay at the same height, so
    // the drawn legs stretch by that much.
    l.hip = 1;
    l.glow = Ramp::Purple;
  } else if (s == "beetle") {
    set(Ramp::Navy, Ramp::Slate, Ramp::Teal);
    l.bodyRx = 13;
    l.bodyRy = 14;
    l.headR = 7.5;
    l.hornFront = true;
    l.shell = true;
    l.sixLegs = true;
    l.legW = 4;
    l.armW = 3.5;
    l.headFwd = 11;
    // headUp is added to a y that grows downward, so a positive value lowers the head. Here it
    // drops by 11 while headFwd moves it 11 forward, which puts it in front of the body instead of
    // on top.
    l.headUp = 11;
    l.glow = Ramp::Teal;
    l.eye = {Ramp::Gold, 4};
  } else if (s == "boar") {
    set(Ramp::Red, Ramp::Tan, Ramp::Cream);
    // Overrides the Red fur from set(). At shade 1 the fur is one step darker than the usual 2.
    l.fur = {Ramp::Brown, 1};
    l.bodyRx = 14;
    l.bodyRy = 12;
    l.headR = 9.5;
    l.ears = Ears::Pointy;
    l.snout = Snout::Disk;
    l.tusks = true;
    l.mane = true;
    l.tail = Tail::Stub;
    l.legW = 6;
    l.legLen = 6;
    l.headFwd = 5;
    // Negative, so the head sits 3 units higher.
    l.headUp = -3;
    l.glow = Ramp::Blue;
  } else if (s == "frog") {
    set(Ramp::Leaf, Ramp::Sand, Ramp::Red);
    l.bodyRx = 13;
    l.bodyRy = 10;
    l.headR = 10;
    l.headRy = 7.5;
    l.snout = Snout::Wide;
    // Moves the eyes from 0.12 to 0.85 of the head's half height above its centre, where the rig
    // draws bumps to carry them.
    l.eyesTop = true;
    l.legW = 7;
    l.legLen = 5;
    l.armW = 4;
    l.spots = true;
    l.headUp = -3;
    l.glow = Ramp::Green;
    l.eye = {Ramp::Gold, 3};
  } else if (s == "raccoon") {
    set(Ramp::Slate, Ramp::Grey, Ramp::Gold);
    l.belly = {Ramp::Grey, 4};
    l.bodyRx = 11;
    l.bodyRy = 12;
    l.headR = 9;
    l.ears = Ears::Pointy;
    l.snout = Snout::Round;
    l.mask = true;
    l.tail = Tail::Ringed;
    l.goggles = true;
    l.glow = Ramp::Teal;
  } else if (s == "wolf") {
    set(Ramp::Slate, Ramp::Cream, Ramp::Blue);
    l.bodyRx = 11;
    l.bodyRy = 13;
    l.headR = 9;
    l.ears = Ears::Pointy;
    l.snout = Snout::Long;
    l.tail = Tail::Bushy;
    l.mane = true;
    l.legLen = 8;
    l.glow = Ramp::Blue;
    l.eye = {Ramp::Gold, 4};
  } else if (s == "owl") {
    set(Ramp::Tan, Ramp::Cream, Ramp::Gold);
    l.fur = {Ramp::Brown, 3};
    l.bodyRx = 13;
    l.bodyRy = 15;
    l.headR = 11;
    l.ears = Ears::Tufts;
    l.snout = Snout::Beak;
    l.bigEyes = true;
    l.legLen = 3;
    l.legW = 4;
    l.armW = 5;
    // The owl's feathered arms do not depend on this flag; the rig chooses them by species name.
    // Setting it to true would take away the back arm.
    l.wings = false;
    // A negative neck pushes the head 6 units down into the body. The separate neck limb is drawn
    // just for values above 4.
    l.neck = -6;
    l.headFwd = 1;
    l.tail = Tail::Feathers;
    l.eye = {Ramp::Gold, 4};
    l.glow = Ramp::Lilac;
  } else if (s == "hawk") {
    set(Ramp::Brown, Ramp::Cream, Ramp::Gold);
    l.bodyRx = 10;
    l.bodyRy = 13;
    l.headR = 8;
    l.snout = Snout::Hook;
    l.crest = true;
    l.legLen = 7;
    l.legW = 3;
    l.armW = 5.5;
    l.armLen = 13;
    l.tail = Tail::Feathers;
    l.headFwd = 4;
    l.glow = Ramp::Gold;
    l.eye = {Ramp::Gold, 4};
  } else if (s == "otter") {
    set(Ramp::Brown, Ramp::Tan, Ramp::Blue);
    l.fur = {Ramp::Brown, 2};
    l.belly = {Ramp::Tan, 4};
    l.bodyRx = 9;
    l.bodyRy = 14;
    l.headR = 8.5;
    l.ears = Ears::Small;
    l.snout = Snout::Round;
    l.whiskers = true;
    l.tail = Tail::Flat;
    l.legLen = 5;
    l.glow = Ramp::Blue;
  } else if (s == "scorpion") {
    set(Ramp::Sand, Ramp::Tan, Ramp::Red);
    l.fur = {Ramp::Orange, 1};
    l.belly = {Ramp::Sand, 2};
    l.bodyRx = 13;
    l.bodyRy = 9;
    l.headR = 7;
    l.headRy = 6;
    // Adds claws at both hands and also suppresses the belly patch.
    l.pincers = true;
    l.tail = Tail::Stinger;
    l.sixLegs = true;
    l.legLen = 5;
    l.legW = 3;
    l.armW = 3.5;
    // The rig shifts the whole body back by 0.3 of headFwd, here 4.8 units, so a head this far
    // forward still fits the frame.
    l.headFwd = 16;
    l.headUp = 12;
    l.glow = Ramp::Leaf;
    l.darkHead = true;
    l.armLen = 12;
    l.eye = {Ramp::Red, 4};
  } else if (s == "crane") {
    set(Ramp::Cream, Ramp::Cream, Ramp::Red);
    l.fur = {Ramp::Cream, 3};
    l.belly = {Ramp::Cream, 4};
    l.bodyRx = 10;
    l.bodyRy = 9;
    l.headR = 6;
    l.snout = Snout::Needle;
    l.crest = true;
    l.legLen = 17;
    l.legW = 2.5;
    l.armW = 5;
    l.armLen = 12;
    // Long enough to pass the limit of 4, so a neck limb is drawn between body and head.
    l.neck = 12;
    l.headFwd = 6;
    l.tail = Tail::Feathers;
    l.glow = Ramp::Red;
  } else if (s == "pangolin") {
    set(Ramp::Tan, Ramp::Sand, Ramp::Brown);
    l.fur = {Ramp::Sand, 2};
    l.bodyRx = 14;
    l.bodyRy = 12;
    l.headR = 7;
    l.snout = Snout::Long;
    l.scales = true;
    l.tail = Tail::Scaled;
    l.legLen = 5;
    l.legW = 5;
    l.headFwd = 10;
    l.headUp = 5;
    l.glow = Ramp::Gold;
  } else if (s == "chameleon") {
    set(Ramp::Teal, Ramp::Leaf, Ramp::Pink);
    l.belly = {Ramp::Leaf, 4};
    l.bodyRx = 11;
    l.bodyRy = 11;
    l.headR = 9;
    l.headRy = 8;
    l.snout = Snout::Blunt;
    l.casque = true;
    l.tail = Tail::Curl;
    // For the chameleon this just moves the eye nearer the head's centre, from 0.42 to 0.35 of its
    // radius; the rig draws its eye small, inside a raised ring of skin.
    l.bigEyes = true;
    l.legLen = 6;
    l.headFwd = 6;
    l.glow = Ramp::Pink;
  } else if (s == "ram") {
    set(Ramp::Cream, Ramp::Cream, Ramp::Sand);
    l.fur = {Ramp::Cream, 3};
    l.bodyRx = 13;
    l.bodyRy = 13;
    l.headR = 8.5;
    l.ears = Ears::Small;
    l.snout = Snout::Blunt;
    l.hornsCurl = true;
    l.wool = true;
    l.legLen = 7;
    l.legW = 4.5;
    l.glow = Ramp::Gold;
  } else if (s == "moth") {
    set(Ramp::Lilac, Ramp::Cream, Ramp::Gold);
    l.bodyRx = 8;
    l.bodyRy = 11;
    l.headR = 7.5;
    l.ears = Ears::Antennae;
    l.wings = true;
    l.eyespots = true;
    l.legLen = 5;
    l.legW = 3;
    l.armW = 3;
    l.bigEyes = true;
    // Keeps the feet 3 units off the ground in every pose, on top of the pose's own lift.
    l.flier = true;
    l.glow = Ramp::Lilac;
    l.eye = {Ramp::Ink, 2};
  } else if (s == "salamander") {
    set(Ramp::Red, Ramp::Orange, Ramp::Gold);
    l.fur = {Ramp::Red, 3};
    l.belly = {Ramp::Orange, 4};
    l.bodyRx = 11;
    l.bodyRy = 11;
    l.headR = 8.5;
    l.headRy = 7;
    l.snout = Snout::Wide;
    l.tail = Tail::Long;
    l.spots = true;
    // Works together with Tail::Long above: the rig lights the flame in the branch for long and
    // scaled tails.
    l.fireTail = true;
    l.legLen = 6;
    l.headFwd = 5;
    l.glow = Ramp::Orange;
  } else {
    throw std::runtime_error("unknown species " + s);
  }
  // A headRy of 0 means a round head, so it takes the value of headR: the bear gets 10.5 by 10.5,
  // while the lizard keeps its 7. The rig multiplies by headRy directly and relies on this having
  // been done.
  if (l.headRy == 0) l.headRy = l.headR;
  return l;
}

// Angles are in radians. An arm at 0 hangs down, at about 1.57 points forward and near 3.14 points
// up; a positive lean tips the body forward. Just the idle pose uses frame, and the others return
// the same Pose for any value.
Pose poseFor(const std::string& name, int frame) {
  Pose p;
  if (name == "idle") {
    // One full turn takes 64 frames, so frame 64 matches frame 0 and the loop closes without a
    // jump.
    const double t = 2 * kPi * frame / 64.0;
    // Runs smoothly from 0 at frame 0 to 1 at frame 32 and back.
    p.breathe = (1 - std::cos(t)) / 2;
    // The arms sway in opposite directions: at frame 16 the front one is at 0.23 and the back one
    // at 0.04.
    p.armFront = 0.15 + 0.08 * std::sin(t);
    p.armBack = 0.1 - 0.06 * std::sin(t);
    // Twice the angle gives two wing beats per breath, between 0.15 and 0.85.
    p.wing = 0.5 + 0.35 * std::sin(2 * t);
  } else if (name == "attack") {
    p.lean = 0.25;
    p.shiftX = 3;
    // The rig takes the lean off the arm angle, so with a lean of 0.25 the arm ends at 1.30,
    // slightly below level.
    p.armFront = 1.55;
    p.armBack = -0.6;
    p.stride = 4;
    p.face = Face::Angry;
    p.mouth = 1;
    p.wing = 0.9;
  } else if (name == "jump") {
    p.lift = 9;
    // Any tuck above 0 makes the rig hang the feet from the hip instead of planting them; 1 also
    // halves the leg length.
    p.tuck = 1;
    p.armFront = 2.4;
    p.armBack = 2.1;
    p.face = Face::Focus;
    p.wing = 1;
  } else if (name == "block") {
    p.lean = -0.12;
    p.shiftX = -1;
    p.armFront = 1.9;
    p.armBack = 1.5;
    p.squash = 0.15;
    p.face = Face::Angry;
    p.wing = 0.1;
  } else if (name == "win") {
    p.lift = 2;
    p.armFront = 2.9;
    p.armBack = 2.7;
    p.face = Face::Happy;
    p.mouth = 0.7;
    p.wing = 1;
  } else if (name == "lose") {
    // Knocked down: sat back on its heels, slumped, dazed.
    p.lean = -0.4;
    p.squash = 0.6;
    p.headDip = 5;
    p.armFront = -0.4;
    p.armBack = -0.5;
    p.face = Face::Hurt;
    p.mouth = 0.4;
    p.stride = 3;
    p.wing = 0;
  } else if (name == "damage") {
    p.lean = -0.3;
    p.shiftX = -4;
    p.armFront = 0.9;
    p.armBack = 1.3;
    p.face = Face::Hurt;
    p.mouth = 0.8;
    p.stride = 2;
    p.wing = 0.8;
  } else if (name == "cast") {
    p.armFront = 1.2;
    p.armBack = 0.8;
    p.face = Face::Focus;
    p.orb = true;
    p.wing = 0.9;
    p.lift = 1;
  } else if (name == "charge") {
    p.lean = 0.15;
    p.squash = 0.2;
    p.armFront = 0.5;
    p.armBack = -0.5;
    p.face = Face::Angry;
    p.aura = true;
    p.stride = 3;
    p.wing = 0.2;
  } else if (name == "crouch") {
    p.squash = 0.5;
    p.lean = 0.1;
    p.armFront = 0.6;
    p.armBack = 0.4;
    p.stride = 3;
    p.face = Face::Focus;
    p.wing = 0.2;
  } else if (name == "lunge") {
    p.lean = 0.45;
    p.shiftX = 6;
    // The front foot goes 7 forward and the back foot 0.6 of that, 4.2, backward.
    p.stride = 7;
    p.armFront = 1.4;
    p.armBack = -0.9;
    p.face = Face::Angry;
    p.mouth = 0.6;
    p.wing = 0.3;
  } else if (name == "attack_tongue_snap") {
    p.lean = 0.12;
    p.shiftX = 1;
    p.armFront = 0.8;
    p.armBack = -0.3;
    p.stride = 3;
    p.face = Face::Angry;
    p.mouth = 1;
    p.tongue = true;
  } else if (name == "intro" || name == "reference" || name == "sprite") {
    // These three names share the idle pose at frame 0, whatever frame was asked for. The call
    // replaces all of p, so the changes for the intro must follow it. It recurses just once,
    // because "idle" is handled by the first branch.
    p = poseFor("idle", 0);
    if (name == "intro") {
      p.armFront = 1.0;
      p.armBack = -0.3;
      p.face = Face::Angry;
      p.stride = 2;
      p.lean = 0.08;
    }
  } else {
    throw std::runtime_error("unknown pose " + name);
  }
  return p;
}

}  // namespace artgen::creature
