// Family "creatures": the twenty species, drawn as chunky pixel-art fighters on a 64 x 64 art grid
// (four screen pixels per art pixel in a 256-pixel frame), facing right. One shared rig (body,
// legs, arms, head; creature_rig) takes each species' look (creature_looks): colours, proportions
// and its telling features. Here: the scale each species is drawn at and the family's files.
#include "creature_rig.h"
#include "families.h"
#include "manifest.h"
#include "pixel_art.h"

#include <QPainter>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

namespace artgen {

namespace creature {
namespace {

Pose posed(const Look& look, const std::string& pose, int frame) {
  Pose p = poseFor(pose, frame);
  if (look.pincers) {
    // Claws are carried forward, in front of the face.
    p.armFront += 1.9;
    p.armBack += 1.4;
  }
  return p;
}

// Every species is drawn as large as its widest and tallest pose allows (one scale for all of
// its poses, so it never changes size between them), about the middle of its feet.
double speciesScale(const std::string& species) {
  static std::mutex mu;
  static std::map<std::string, double> cache;
  std::lock_guard lock(mu);
  if (auto it = cache.find(species); it != cache.end()) return it->second;
  const Look look = lookFor(species);
  double s = 1.4;
  for (const char* pose : {"idle", "attack", "jump", "block", "win", "lose", "damage", "cast",
                           "charge", "crouch", "lunge"}) {
    for (int frame : {0, 16, 32, 48}) {
      PixelCanvas c(kGrid, kGrid);
      drawCreature(c, look, posed(look, pose, frame), species, 0);
      for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
          if (!c.opaque(x, y)) continue;
          // Keep every cell (and its outline) inside the frame once scaled.
          const double dx = std::max(std::abs(x - 32.0), std::abs(x + 1 - 32.0));
          if (dx > 0) s = std::min(s, 31.0 / dx);
          if (y < kGround) s = std::min(s, (kGround - 1) / (kGround - y));
          if (y + 1 > kGround) s = std::min(s, (kGrid - 1 - kGround) / (y + 1 - kGround));
        }
      if (std::string(pose) != "idle") break;
    }
  }
  s = std::max(1.0, std::floor(s * 20) / 20);
  cache[species] = s;
  return s;
}

QTransform speciesTransform(double s) {
  return QTransform().translate(32, kGround).scale(s, s).translate(-32, -kGround);
}

Landmarks mapped(Landmarks lm, const QTransform& t, double s) {
  lm.head = t.map(lm.head);
  lm.mouth = t.map(lm.mouth);
  lm.headR *= s;
  return lm;
}

Landmarks render(PixelCanvas& c, const std::string& species, const std::string& pose, int frame) {
  const Look look = lookFor(species);
  Pose p = posed(look, pose, frame);
  const double s = speciesScale(species);
  const QTransform t = speciesTransform(s);
  c.setTransform(t);
  if (pose == "attack_tongue_snap") {
    // The mouth must sit on the fixed point (175, 107) of the 256-pixel art space.
    PixelCanvas probe(kGrid, kGrid);
    probe.setTransform(t);
    const Landmarks lm = mapped(drawCreature(probe, look, p, species, 0), t, s);
    p.shiftX += (175.0 / 4 - lm.mouth.x()) / s;
    const double dy = (107.0 / 4 - lm.mouth.y()) / s;
    return mapped(drawCreature(c, look, p, species, dy), t, s);
  }
  return mapped(drawCreature(c, look, p, species, 0), t, s);
}

}  // namespace
}  // namespace creature

QImage drawCreatureFrame(const std::string& species, const std::string& pose, int frame,
                         int scale) {
  using namespace creature;
  PixelCanvas c(kGrid, kGrid);
  render(c, species, pose, frame);
  return c.finish(scale);
}

namespace creature {
namespace {

// The species configuration file: where the intro image sits, per-pose placement and the body
// points that effects aim at, measured from the rig (fractions of the fighter box, feet at 0).
nlohmann::ordered_json speciesConfig(const std::string& species) {
  PixelCanvas c(kGrid, kGrid);
  const Landmarks lm = render(c, species, "idle", 0);
  auto fx = [](double x) { return std::round((x - 32.0) / 64.0 * 1000) / 1000; };
  auto fy = [](double y) { return std::round((y - 64.0) / 64.0 * 1000) / 1000; };
  nlohmann::ordered_json j;
  j["matchIntro"] = {{"offset", {0, 0}}, {"scale", 1.0}};
  nlohmann::ordered_json battle = nlohmann::ordered_json::object();
  for (const char* pose : {"idle", "attack", "jump", "block", "win", "lose", "damage", "cast",
                           "charge", "crouch", "lunge"})
    battle[pose] = {{"offset", {0, 0}}, {"scale", 1.0}};
  j["battle"] = battle;
  j["fxAnchors"] = {
      {"head", {fx(lm.head.x()), fy(lm.head.y() - lm.headR * 0.3)}},
      {"chest", {fx(lm.head.x() - 3), fy(lm.head.y() + lm.headR + 6)}},
      {"front", {fx(std::min(60.0, lm.head.x() + lm.headR + 2)), fy(lm.head.y() + lm.headR + 8)}},
      {"center", {0.0, fy(lm.head.y() + (64 - lm.head.y()) * 0.5)}},
      {"mouth", {fx(lm.mouth.x()), fy(lm.mouth.y())}},
  };
  return j;
}

}  // namespace
}  // namespace creature

void generateCreature(const AssetEntry& e, const GenContext&, const QString& out) {
  using namespace creature;
  const std::string species = e.var("species").empty() ? e.text("species") : e.var("species");
  if (e.kind == "config") {
    const auto j = speciesConfig(species);
    std::ofstream f(out.toStdString());
    if (!f) throw std::runtime_error("cannot write " + out.toStdString());
    f << j.dump(2) << "\n";
    return;
  }
  if (e.kind == "idle_sheet") {
    const int cols = e.columns, rows = e.rows, cw = e.width / cols, ch = e.height / rows;
    QImage sheet(e.width, e.height, QImage::Format_ARGB32);
    sheet.fill(Qt::transparent);
    QPainter p(&sheet);
    for (int i = 0; i < cols * rows; ++i) {
      const QImage f = drawCreatureFrame(species, "idle", i, cw / kGrid);
      p.drawImage(QPoint((i % cols) * cw, (i / cols) * ch), f);
    }
    p.end();
    saveImage(sheet, out);
    return;
  }
  if (e.kind == "pose") {
    const std::string pose = e.var("pose").empty() ? e.text("pose") : e.var("pose");
    saveImage(drawCreatureFrame(species, pose, 0, e.width / kGrid), out);
    return;
  }
  if (e.kind == "reference") {
    // Framed for the fixed portrait crop: the face sits on the crop centre (0.5 + dx, 0.5 + dy)
    // and fills a good share of the zoomed window.
    const auto c = e.numbers("portraits", species);
    if (c.size() != 3) throw std::runtime_error("no portrait crop for " + species);
    const double dx = c[0], dy = c[1], zoom = c[2];
    PixelCanvas canvas(kGrid, kGrid);
    const Landmarks lm = render(canvas, species, "idle", 0);
    const QImage art = canvas.finish(1);
    const int side = e.width;
    // Scale so that the head spans ~55 % of the window the crop shows (side / zoom).
    const double wantHead = 0.55 * side / zoom;
    const int scale = std::max(1, int(std::lround(wantHead / (2 * lm.headR + 4))));
    // Species whose face sits far in front of the body are framed a little behind the face.
    const bool frontHead = lookFor(species).headFwd > 10;
    const QPointF focus = lm.head + QPointF(frontHead ? -lm.headR * 0.9 : 0, lm.headR * 0.35);
    const QPointF target((0.5 + dx) * side, (0.5 + dy) * side);
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.drawImage(QRectF(target.x() - focus.x() * scale, target.y() - focus.y() * scale,
                       kGrid * scale, kGrid * scale),
                art);
    p.end();
    saveImage(img, out);
    return;
  }
  if (e.kind == "intro") {
    saveImage(drawCreatureFrame(species, "intro", 0, e.width / kGrid), out);
    return;
  }
  throw std::runtime_error("creatures: unknown kind " + e.kind);
}

}  // namespace artgen
