// Family "entities": the strips of the deployed entities (drones, wasps, turrets, mines, sigils,
// zone markers), one row of square frames per ability id. Each frame is a 64 x 64 art-pixel
// drawing shown at two screen pixels an art pixel; the frames make a short idle loop.
#include "families.h"
#include "manifest.h"
#include "pixel_art.h"

#include <QPainter>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace artgen {

namespace {

using P = QPointF;
// The cases in drawFrame place their parts with literal coordinates for a 64-pixel side, so
// changing this alone moves only kFloor and the canvas edge; the drawings do not grow with it.
constexpr int kSide = 64;  // art pixels a frame
constexpr int kScale = 2;  // screen pixels an art pixel
// The row that floor art (mines, sigils, the trap's bed) is centred on: the game draws such art
// with the frame's middle on the floor line, where standing art has its feet on the bottom rows.
constexpr double kFloor = kSide / 2.0;
constexpr double kPi = 3.14159265358979;

// Each value has its own case in drawFrame. A shape added here without one would give an empty
// frame, since that switch has no default.
enum class Shape { drone, wasp, turret, bot, mine, sigil, magnet, cloud, trap, bottle, anchor };

// Ramps are kept apart from the shape so that several entities can share one drawing: sigil_mine,
// owl_omen and vacuum_wave differ only in colour.
struct Look {
  Shape shape;
  Ramp main;
  Ramp accent;
};

// Matches the whole id, and an unknown one throws instead of falling back to some default, so a
// new entity needs a line here before its strip can be made. Ids joined on one line, such as
// spore_cloud and miasma, get identical strips.
Look lookFor(const std::string& id) {
  if (id == "type_a_drone") return {Shape::drone, Ramp::Slate, Ramp::Teal};
  if (id == "missile_bit") return {Shape::wasp, Ramp::Gold, Ramp::Ink};
  if (id == "raccoon_sentry") return {Shape::turret, Ramp::Grey, Ramp::Orange};
  if (id == "repair_unit") return {Shape::bot, Ramp::Blue, Ramp::Green};
  if (id == "proximity_mine" || id == "modular_mine") return {Shape::mine, Ramp::Stone, Ramp::Red};
  if (id == "sigil_mine") return {Shape::sigil, Ramp::Purple, Ramp::Lilac};
  if (id == "owl_omen") return {Shape::sigil, Ramp::Navy, Ramp::Gold};
  if (id == "vacuum_wave") return {Shape::sigil, Ramp::Teal, Ramp::Cream};
  if (id == "magnet") return {Shape::magnet, Ramp::Red, Ramp::Grey};
  if (id == "spore_cloud" || id == "miasma") return {Shape::cloud, Ramp::Green, Ramp::Purple};
  if (id == "frog_toxic") return {Shape::cloud, Ramp::Leaf, Ramp::Green};
  if (id == "vine_trap") return {Shape::trap, Ramp::Leaf, Ramp::Brown};
  if (id == "molotov") return {Shape::bottle, Ramp::Slate, Ramp::Orange};
  if (id == "leyline_anchor") return {Shape::anchor, Ramp::Stone, Ramp::Lilac};
  throw std::runtime_error("entities: no look for " + id);
}

// One frame; `phase` runs 0..1 over the loop.
QImage drawFrame(const Look& look, double phase) {
  PixelCanvas c(kSide, kSide);
  // Rounded so that parts moved by the full bob shift by whole art pixels. With four frames the
  // phases 0, 0.25, 0.5 and 0.75 give 0, 2, 0 and -2; y grows downwards, so the figure dips first
  // and then rises.
  const double bob = std::round(std::sin(phase * 2 * kPi) * 1.5);
  // True for the first half of the loop: frames 0 and 1 of four take the lit accent step 4, frames
  // 2 and 3 take step 3.
  const bool lit = phase < 0.5;
  const Tone main{look.main, 2};
  const Tone dark{look.main, 1};
  const Tone accent{look.accent, lit ? 4 : 3};
  const auto flat = PartStyle::Flat;
  switch (look.shape) {
    case Shape::drone: {
      const double y = 30 + bob;
      c.limb(P(14, y - 8), P(50, y - 8), 2, dark);
      // The two rotors swap tones in opposite halves of the loop, which reads as spinning without
      // moving them.
      c.ellipse(P(14, y - 10), 8, 2, {Ramp::Grey, lit ? 4 : 3}, flat);
      c.ellipse(P(50, y - 10), 8, 2, {Ramp::Grey, lit ? 3 : 4}, flat);
      c.ellipse(P(32, y), 14, 9, main);
      c.ellipse(P(38, y), 4, 4, accent, flat);
      c.polygon({P(24, y + 8), P(28, y + 14), P(36, y + 14), P(40, y + 8)}, dark);
      break;
    }
    case Shape::wasp: {
      const double y = 30 + bob;
      c.ellipse(P(26, y - 9), 8, 5, {Ramp::Cream, lit ? 4 : 3}, flat);
      c.ellipse(P(36, y - 10), 7, 4, {Ramp::Cream, lit ? 3 : 4}, flat);
      c.ellipse(P(26, y + 2), 12, 7, main);
      for (int i = 0; i < 3; ++i) c.limb(P(18 + 6 * i, y - 4), P(18 + 6 * i, y + 8), 1.2, accent);
      c.ellipse(P(42, y), 6, 6, dark);
      c.polygon({P(12, y + 2), P(6, y + 4), P(12, y + 5)}, {Ramp::Ink, 1}, flat);
      break;
    }
    case Shape::turret: {
      c.limb(P(32, 40), P(20, 60), 2.5, dark);
      c.limb(P(32, 40), P(44, 60), 2.5, dark);
      c.ellipse(P(30, 34), 13, 10, main);
      // Only the barrel follows the bob, at half strength (one art pixel for a bob of 2); the legs
      // and body stay put so the turret looks planted.
      c.polygon({P(38, 30 + bob * 0.5), P(58, 30 + bob * 0.5), P(58, 36 + bob * 0.5),
                 P(38, 36 + bob * 0.5)},
                dark);
      c.ellipse(P(28, 31), 4, 3, accent, flat);
      break;
    }
    case Shape::bot: {
      const double y = 40 + bob;
      c.polygon({P(18, y - 16), P(46, y - 16), P(46, y + 10), P(18, y + 10)}, main);
      c.polygon({P(22, y - 12), P(42, y - 12), P(42, y - 4), P(22, y - 4)}, {Ramp::Ink, 1}, flat);
      c.ellipse(P(27, y - 8), 2, 2, accent, flat);
      c.ellipse(P(37, y - 8), 2, 2, accent, flat);
      c.limb(P(32, y - 16), P(32, y - 24), 1.2, dark);
      c.ellipse(P(32, y - 25), 2.5, 2.5, accent, flat);
      // Fixed at row 56 and not tied to y, so these stay on the ground while the body moves above
      // them.
      c.ellipse(P(22, 56), 5, 4, dark);
      c.ellipse(P(42, 56), 5, 4, dark);
      break;
    }
    case Shape::mine: {
      c.ellipse(P(32, kFloor), 22, 6, dark);
      c.ellipse(P(32, kFloor - 3), 18, 5, main);
      c.ellipse(P(32, kFloor - 5), 4, 2.5, accent, flat);
      break;
    }
    case Shape::sigil: {
      c.ellipse(P(32, kFloor), 28, 8, main, PartStyle::Lined);
      c.ellipse(P(32, kFloor), 22, 5.5, {look.main, 0}, flat);
      for (int i = 0; i < 6; ++i) {
        // Over the whole loop the ring turns by one sixth, which brings each dot to where its
        // neighbour started, so the last frame runs on into the first. With four frames that is 15
        // degrees a frame. A different dot count needs both sixes and the loop bound changed
        // together.
        const double a = (i / 6.0 + phase / 6) * 2 * kPi;
        // The radii 18 and 4.5 keep the 4 to 1 flattening of the inner disc (22 by 5.5), so the
        // dots seem to circle on the floor.
        c.ellipse(P(32 + std::cos(a) * 18, kFloor + std::sin(a) * 4.5), 2, 1.5, accent, flat);
      }
      break;
    }
    case Shape::magnet: {
      const double y = 34 + bob;
      c.limb(P(22, y - 14), P(22, y + 6), 6, main);
      c.limb(P(42, y - 14), P(42, y + 6), 6, main);
      // The bend is one closed band: the outer curve runs from x 16 to 48, the inner one back from
      // 36 to 28. Its ends are 12 wide and centred on the legs at 22 and 42, which reach two rows
      // past its top edge so that no gap shows.
      QPainterPath arc;
      arc.moveTo(16, y + 4);
      arc.cubicTo(16, y + 22, 48, y + 22, 48, y + 4);
      arc.lineTo(36, y + 4);
      arc.cubicTo(36, y + 12, 28, y + 12, 28, y + 4);
      arc.closeSubpath();
      c.part(arc, main);
      c.polygon({P(16, y - 18), P(28, y - 18), P(28, y - 12), P(16, y - 12)}, accent);
      c.polygon({P(36, y - 18), P(48, y - 18), P(48, y - 12), P(36, y - 12)}, accent);
      break;
    }
    case Shape::cloud: {
      const double y = 46 + bob * 0.5;
      c.ellipse(P(20, y), 12, 9, dark);
      c.ellipse(P(44, y), 12, 9, dark);
      c.ellipse(P(32, y - 6), 15, 11, main);
      c.ellipse(P(26 + phase * 12, y - 8), 3, 3, accent, flat);
      c.ellipse(P(38 - phase * 8, y - 2), 2, 2, accent, flat);
      break;
    }
    case Shape::trap: {
      c.ellipse(P(32, kFloor), 24, 6, {Ramp::Brown, 1});
      for (int i = 0; i < 5; ++i) {
        const double x = 14 + i * 9;
        // Adding i shifts each vine by one radian, so they sway out of step, up to two art pixels
        // either way; the roots stay fixed.
        const double sway = std::sin(phase * 2 * kPi + i) * 2;
        c.limb(P(x, kFloor), P(x + sway, kFloor - 18 - (i % 2) * 6), 1.8, {look.main, 2 + i % 2});
      }
      c.ellipse(P(32, kFloor - 6), 5, 3, accent, flat);
      break;
    }
    case Shape::bottle: {
      const double y = 40 + bob;
      c.ellipse(P(32, y + 6), 11, 13, main);
      c.polygon({P(28, y - 16), P(36, y - 16), P(36, y - 6), P(28, y - 6)}, dark);
      c.polygon({P(29, y - 24), P(35, y - 24), P(33, y - 16), P(31, y - 16)}, {Ramp::Cream, 3});
      c.ellipse(P(32, y - 26), 4, 3 + (lit ? 1 : 0), accent, flat);
      // Glowing cracks of one art pixel: the urn breaks into shards along them.
      const std::vector<std::vector<P>> cracks = {{P(22, y + 1), P(29, y + 6), P(26, y + 15)},
                                                  {P(29, y + 6), P(38, y + 2)},
                                                  {P(38, y + 2), P(42, y + 10), P(36, y + 18)},
                                                  {P(31, y - 4), P(33, y + 1)},
                                                  {P(29, y + 11), P(34, y + 12)}};
      for (std::size_t k = 0; k < cracks.size(); ++k)
        for (std::size_t i = 0; i + 1 < cracks[k].size(); ++i) {
          const P a = cracks[k][i], b = cracks[k][i + 1];
          // One step per art pixel along the longer axis leaves no holes: from (22, y + 1) to (29,
          // y + 6) the spans are 7 and 5, so 7 steps plot 8 points.
          const int steps =
              int(std::ceil(std::max(std::abs(b.x() - a.x()), std::abs(b.y() - a.y()))));
          for (int s = 0; s <= steps; ++s) {
            // The max avoids dividing by zero when both ends coincide; the loop then plots that
            // single point.
            const P q = a + (b - a) * (double(s) / std::max(steps, 1));
            const int px = int(std::lround(q.x())), py = int(std::lround(q.y()));
            // Tests what is already painted, so the cracks must come after the body; points off
            // the urn are skipped.
            if (c.opaque(px, py)) c.pixel(px, py, {k % 2 ? Ramp::Orange : Ramp::Red, 3});
          }
        }
      break;
    }
    case Shape::anchor: {
      c.ellipse(P(32, 57), 20, 5, {look.accent, 2}, flat);
      c.polygon({P(26, 56), P(38, 56), P(36, 18), P(28, 18)}, main);
      c.polygon({P(28, 18), P(36, 18), P(32, 10)}, dark);
      c.ellipse(P(32, 32 + bob), 3, 5, accent, flat);
      break;
    }
  }
  return c.finish(kScale);
}

}  // namespace

// The context is unused, so a strip depends on its manifest entry alone and carries no seeded
// variation.
void generateEntityArt(const AssetEntry& e, const GenContext&, const QString& out) {
  if (e.kind != "entity_strip") throw std::runtime_error("entities: unknown kind " + e.kind);
  const Look look = lookFor(e.var("entity"));
  const int frames = e.columns > 0 ? e.columns : 4;
  const int side = kSide * kScale;
  QImage strip(side * frames, side, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, and the frames are drawn over what is there, so it must
  // be cleared first.
  strip.fill(Qt::transparent);
  {
    // The inner block ends the painter before the strip is checked and saved.
    QPainter p(&strip);
    // The phase stops short of 1, because phase 1 would repeat the pose of frame 0 and make the
    // loop hesitate.
    for (int n = 0; n < frames; ++n) p.drawImage(n * side, 0, drawFrame(look, double(n) / frames));
  }
  // Checked before saving, so a mismatch with the manifest leaves no file written here. Four
  // frames must be declared as 512 by 128.
  if (strip.size() != QSize(e.width, e.height))
    throw std::runtime_error("entities: " + e.path + " drawn at " + std::to_string(strip.width()) +
                             "x" + std::to_string(strip.height()));
  saveImage(strip, out);
}

}  // namespace artgen
