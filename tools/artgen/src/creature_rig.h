#pragma once
// The creatures' shared rig: the look that makes a species (colours, proportions, its telling
// features), the pose of one frame, and the drawing of both on the 64 x 64 art grid, facing right.

#include "pixel_art.h"

#include <QPointF>

#include <string>

namespace artgen::creature {

constexpr int kGrid = 64;
constexpr double kGround = 59.0;

enum class Ears { None, Round, Pointy, Big, Tufts, Bat, Small, Antennae };
enum class Snout { None, Round, Long, Beak, Hook, Disk, Wide, Needle, Blunt };
enum class Tail { None, Stub, Bushy, Long, Ringed, Curl, Stinger, Flat, Scaled, Feathers };
enum class Face { Normal, Angry, Hurt, Happy, Sad, Focus };

struct Look {
  Tone fur, belly, accent, dark, eye{Ramp::Cream, 4};
  double bodyRx = 11, bodyRy = 12, headR = 10, headRy = 0, legLen = 7, legW = 5, armW = 4.5,
         armLen = 10;
  double neck = 0, headFwd = 3, headUp = 0, hip = 0;
  Ears ears = Ears::None;
  Snout snout = Snout::None;
  Tail tail = Tail::None;
  bool wings = false, flier = false, hornsCurl = false, hornFront = false, tusks = false,
       spines = false, shell = false, scales = false, mask = false, stripe = false, crest = false,
       casque = false, spots = false, pincers = false, mane = false, goggles = false, wool = false,
       eyespots = false, bigEyes = false, eyesTop = false, sixLegs = false, whiskers = false,
       fireTail = false, darkHead = false;
  Ramp glow = Ramp::Gold;
};

struct Pose {
  double breathe = 0, lift = 0, lean = 0, shiftX = 0, squash = 0;
  double armFront = 0.15, armBack = 0.1;  // radians from hanging down, positive swings forward
  double stride = 0, tuck = 0, headDip = 0, mouth = 0, wing = 0.5;
  Face face = Face::Normal;
  bool orb = false, aura = false, tongue = false;
};

// The telling point of a species' face in art pixels (head centre), for portraits and cut-outs.
struct Landmarks {
  QPointF head, mouth;
  double headR = 8;
};

// The look of a species by its name; throws for an unknown one.
Look lookFor(const std::string& species);
// Frame `frame` of a pose ("idle" loops over 64 frames); throws for an unknown pose.
Pose poseFor(const std::string& name, int frame);

// Draws the rig in the look and pose, its feet `shiftY` art pixels lower, and says where its
// face is.
Landmarks drawCreature(PixelCanvas& c, const Look& l, const Pose& p, const std::string& species,
                       double shiftY);

}  // namespace artgen::creature
