// Family "nature": the vine sheets that grow frame by frame (travelling lash, hoops, charge burst,
// cast back vines), the leaf tile atlas, the debris atlas and its description, the overgrowth floor
// vine set, the talonslate shards and the dirt clods. Images and their JSON descriptions come from
// the same layout functions (seeded by name, not by file), so a description always matches its
// image whichever of the two is regenerated.
#include "families.h"
#include "manifest.h"
#include "pixel_art.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace artgen {

namespace {

using P = QPointF;
constexpr double kPi = 3.14159265358979;

std::string baseName(const std::string& path) {
  const auto slash = path.rfind('/');
  std::string name = path.substr(slash + 1);
  return name.substr(0, name.rfind('.'));
}

// A few lines of JSON writing: the descriptions hold only numbers, names and lists, and the JSON
// library would double this file's share of the build.
std::string num(double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}
std::string quoted(const std::string& s) {
  return '"' + s + '"';
}
std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}
std::string nums(std::initializer_list<double> values) {
  std::vector<std::string> items;
  for (double v : values) items.push_back(num(v));
  return list(items);
}
std::string rectJson(const QRect& r) {
  return nums({double(r.x()), double(r.y()), double(r.width()), double(r.height())});
}
std::string object(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out = "{";
  for (size_t i = 0; i < members.size(); ++i)
    out += (i ? "," : "") + quoted(members[i].first) + ":" + members[i].second;
  return out + "}";
}

void saveJson(const std::string& text, const QString& out) {
  QDir().mkpath(QFileInfo(out).absolutePath());
  const std::string file = out.toStdString();
  std::ofstream o(file);
  if (!o) throw std::runtime_error("cannot write " + file);
  o << text << '\n';
  if (!o) throw std::runtime_error("cannot write " + file);
}

double easeOut(double t) {
  return 1 - (1 - t) * (1 - t) * (1 - t);
}

// --- Stems -----------------------------------------------------------------------------------
// A vine stem in art pixels: it leaves its root at an angle and bends by `curl` over its length;
// `grow` (0..1) shows the first part of it. Leaves sit at fixed steps along it, alternating sides.

struct Stem {
  P root;
  double angle = -kPi / 2;  // up
  double curl = 0;          // total turn over the length (radians)
  double length = 30;
  double thickness = 2.5;
  double wave = 0;  // sideways wobble amplitude (radians)
  double leafStep = 7;
  double delay = 0;  // share of the sheet's frames before it starts
};

P stemPoint(const Stem& s, double along, double* heading = nullptr) {
  // Integrate in small steps: the heading turns evenly, with an optional wobble.
  P p = s.root;
  const int n = std::max(1, int(along));
  const double step = along / n;
  double a = s.angle;
  for (int i = 0; i < n; ++i) {
    const double u = (i + 0.5) * step / s.length;
    a = s.angle + s.curl * u + s.wave * std::sin(u * 2 * kPi * 1.5);
    p += P(std::cos(a), std::sin(a)) * step;
  }
  if (heading) *heading = a;
  return p;
}

double stemGrowth(const Stem& s, double g) {
  if (g <= s.delay) return 0;
  return easeOut(std::min(1.0, (g - s.delay) / (1 - s.delay)));
}

void drawStem(PixelCanvas& c, const Stem& s, double grow, Ramp stemRamp, Ramp leafRamp,
              bool thorns) {
  if (grow <= 0) return;
  const double shown = s.length * grow;
  const int segments = std::max(2, int(shown / 2.5));
  P prev = s.root;
  for (int i = 1; i <= segments; ++i) {
    const double along = shown * i / segments;
    const P p = stemPoint(s, along);
    const double taper = 1 - 0.6 * (along / s.length);
    c.limb(prev, p, std::max(1.0, s.thickness * taper), {stemRamp, 2});
    prev = p;
  }
  int side = 1;
  for (double at = s.leafStep; at < shown - 2; at += s.leafStep, side = -side) {
    double heading = 0;
    const P p = stemPoint(s, at, &heading);
    const double out = heading + side * kPi / 2.6;
    const P tip = p + P(std::cos(out), std::sin(out)) * 4.5;
    c.polygon({p, (p + tip) / 2 + P(-std::sin(out), std::cos(out)) * 1.6, tip,
               (p + tip) / 2 - P(-std::sin(out), std::cos(out)) * 1.6},
              {leafRamp, 3});
    if (thorns) {
      const double back = heading - side * kPi / 2;
      c.limb(p, p + P(std::cos(back), std::sin(back)) * 2, 1, {Ramp::Brown, 1}, PartStyle::Flat);
    }
  }
  // A curled bud at the growing tip.
  const P tip = stemPoint(s, shown);
  c.ellipse(tip, 1.4, 1.4, {leafRamp, 4}, PartStyle::Flat);
}

// The stems of one vine sheet, in art pixels of a cell (the cell is twice that in texels).
struct VineSheet {
  int frames = 16;
  int cellW = 96, cellH = 128;  // texels
  std::vector<Stem> stems;
  bool thorns = true;
  Ramp stem = Ramp::Green, leaf = Ramp::Leaf;
};

VineSheet vineSheet(const std::string& name) {
  VineSheet v;
  Rng rng(hashText(name, 0x7a11e5));
  auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
  if (has("travel")) {
    // A lash that rises from the root and reaches forward (to the right) as it grows.
    v.frames = 24;
    v.cellW = 128, v.cellH = 128;
    v.stems.push_back({P(18, 63), -kPi / 2, 1.25, 56, 3.2, 0.2, 6.5, 0});
    v.stems.push_back({P(18, 62), -kPi / 2 - 0.45, 0.5, 24, 2.2, 0.2, 6, 0.3});
    v.stems.push_back({P(18, 62), -kPi / 2 + 0.7, 0.4, 26, 2, 0.2, 6, 0.45});
  } else if (has("hoop")) {
    // Hoops are drawn as arcs, not stems (see hoopFrame); the cell width sets the hoop width.
    v.frames = 12;
    v.cellW = has("narrow") ? 176 : has("medium") ? 208 : 240;
    v.cellH = 64;
  } else if (has("charge_burst")) {
    v.frames = 16;
    v.cellW = 160, v.cellH = 128;
    for (int i = 0; i < 6; ++i) {
      const double a = -kPi / 2 + (i - 2.5) * 0.42 + rng.range(-0.08, 0.08);
      // Outward, the tips turning back up a little.
      v.stems.push_back({P(40, 63), a, (i < 3 ? 1 : -1) * rng.range(0.25, 0.6),
                         rng.range(24.0, 38.0), 2.6, 0.3, 6, rng.range(0.0, 0.3)});
    }
  } else {  // cast back vines, by tier
    const int count = has("epic") ? 7 : has("rare") ? 5 : 3;
    v.frames = 16;
    v.cellW = 192, v.cellH = 224;
    v.thorns = !has("common");
    if (has("epic")) v.leaf = Ramp::Gold;
    for (int i = 0; i < count; ++i) {
      const double spread = (i - (count - 1) / 2.0) / std::max(1, count - 1);
      // Tall stems rising behind the caster, leaning out a little and curling at the top.
      v.stems.push_back({P(48 + spread * 26, 111), -kPi / 2 + spread * 0.3,
                         (i % 2 ? 1 : -1) * rng.range(0.3, 0.8), rng.range(62.0, 96.0), 3.4, 0.3, 7,
                         rng.range(0.0, 0.35)});
    }
  }
  return v;
}

QImage vineFrame(const VineSheet& v, const std::string& name, int frame) {
  const int w = v.cellW / 2, h = v.cellH / 2;
  PixelCanvas c(w, h);
  const double g = double(frame + 1) / v.frames;
  if (name.find("hoop") != std::string::npos) {
    // Half an ellipse around the body's centre line: the back half above it (grown from the
    // left end over the top), the front half below it (grown from the right end underneath).
    const bool back = name.find("back") != std::string::npos;
    const double rx = w / 2.0 - 4, ry = h / 2.0 - 5, cx = w / 2.0, cy = h / 2.0;
    const double shown = easeOut(g) * kPi;
    const int n = 28;
    P prev;
    for (int i = 0; i <= n; ++i) {
      const double t = shown * i / n;
      const double a = back ? kPi + t : t;  // y grows downwards: sin > 0 is below
      const P q(cx + rx * std::cos(a), cy + ry * std::sin(a));
      if (i > 0) c.limb(prev, q, back ? 2.6 : 3.2, {back ? Ramp::Green : Ramp::Leaf, back ? 1 : 2});
      prev = q;
      if (i % 6 == 3 && i * kPi / n < shown)
        c.ellipse(q + P(0, back ? -2 : 2), 2.2, 1.4, {Ramp::Leaf, back ? 2 : 3});
    }
    return c.finish(2, true);
  }
  for (const auto& s : v.stems) drawStem(c, s, stemGrowth(s, g), v.stem, v.leaf, v.thorns);
  // The first sprout shows even before any stem has grown visibly.
  if (frame == 0)
    c.ellipse(v.stems.empty() ? P(w / 2.0, h - 2) : v.stems[0].root, 2, 1.5, {v.leaf, 3});
  return c.finish(2, true);
}

QImage vineSheetImage(const AssetEntry& e) {
  const std::string name = baseName(e.path);
  const VineSheet v = vineSheet(name);
  const int rows = (v.frames + 7) / 8;
  if (e.width != v.cellW * 8 || e.height != v.cellH * rows)
    throw std::runtime_error("nature: " + name + " is " + std::to_string(v.cellW * 8) + "x" +
                             std::to_string(v.cellH * rows) + " by its layout");
  QImage sheet(e.width, e.height, QImage::Format_ARGB32);
  sheet.fill(Qt::transparent);
  QPainter p(&sheet);
  for (int f = 0; f < v.frames; ++f)
    p.drawImage(QPoint((f % 8) * v.cellW, (f / 8) * v.cellH), vineFrame(v, name, f));
  return sheet;
}

// --- Debris atlas and the sheets' debris description ------------------------------------------
// Twelve bits in 8 x 8 cells: six leaves, three twigs, three sparks (which float).

QRect debrisBit(int i) {
  const QSize size = i < 6 ? QSize(6, 5) : i < 9 ? QSize(5, 3) : QSize(3, 3);
  return QRect(QPoint(i * 8 + (8 - size.width()) / 2, (8 - size.height()) / 2), size);
}

QImage debrisAtlas() {
  QImage img(96, 8, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  for (int i = 0; i < 12; ++i) {
    const QRect r = debrisBit(i);
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const int dx = x - r.left(), dy = y - r.top();
        const bool edge = dx == 0 || dy == 0 || dx == r.width() - 1 || dy == r.height() - 1;
        const bool corner = (dx == 0 || dx == r.width() - 1) && (dy == 0 || dy == r.height() - 1);
        if (corner && i < 9) continue;
        QColor c = i < 6   ? rampColor(Ramp::Leaf, edge ? 1 : 3 - (i % 2))
                     : i < 9 ? rampColor(Ramp::Brown, edge ? 0 : 2)
                           : rampColor(i == 11 ? Ramp::Gold : Ramp::Leaf, edge ? 3 : 4);
        img.setPixelColor(x, y, c);
      }
  }
  return img;
}

const char* const kDebrisSheets[] = {
    "vine_lash_travel_sheet", "vine_lash_charge_burst_sheet", "vine_cast_backvines_common_sheet",
    "vine_cast_backvines_rare_sheet", "vine_cast_backvines_epic_sheet"};

std::string debrisDescription() {
  std::vector<std::pair<std::string, std::string>> sheets;
  for (const char* name : kDebrisSheets) {
    const VineSheet v = vineSheet(name);
    Rng rng(hashText(name, 0xdeb415));
    // One bit per stem every other frame, at the stem's tip as that frame shows it.
    struct Bit {
      QRect rect;
      P pos;
      bool floats;
      int from;
    };
    std::vector<Bit> bits;
    for (int f = 1; f < v.frames; f += 2)
      for (size_t s = 0; s < v.stems.size(); ++s) {
        const double grow = stemGrowth(v.stems[s], double(f + 1) / v.frames);
        if (grow <= 0 || rng.chance(0.4)) continue;
        const int kind = rng.range(0, 11);
        const QRect r = debrisBit(kind);
        const P tip = stemPoint(v.stems[s], v.stems[s].length * grow) * 2;  // art px -> texels
        bits.push_back({r, tip - P(r.width() / 2.0, r.height() / 2.0), kind >= 9, f});
      }
    std::vector<std::string> frames;
    for (int k = 0; k < v.frames; ++k) {
      std::vector<std::string> entry;
      for (const Bit& b : bits) {
        if (b.from > k) continue;
        entry.push_back(object({{"rect", rectJson(b.rect)},
                                {"pos", nums({std::round(b.pos.x()), std::round(b.pos.y())})},
                                {"kind", quoted(b.floats ? "float" : "fall")},
                                {"from", num(b.from)}}));
      }
      frames.push_back(list(entry));
    }
    const P root = v.stems.empty() ? P(v.cellW / 2.0, v.cellH) : v.stems[0].root * 2;
    sheets.push_back({name, object({{"cell", nums({double(v.cellW), double(v.cellH)})},
                                    {"root", nums({root.x(), root.y()})},
                                    {"frames", list(frames)}})});
  }
  return object({{"sheets", object(sheets)}});
}

// --- Leaf tile atlas ---------------------------------------------------------------------------
// The leaf field cuts six leaves at fixed places of the top edge; the space before them holds
// vine segment tiles.

const QRect kLeafTiles[] = {QRect(303, 0, 16, 23), QRect(320, 0, 16, 23), QRect(337, 0, 22, 23),
                            QRect(360, 0, 22, 23), QRect(383, 0, 19, 18), QRect(403, 0, 19, 18)};

QImage leafTiles(int width, int height) {
  QImage img(width, height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  // Vine segments: 12 tiles of 24 x 24 before the leaves.
  for (int i = 0; i < 12; ++i) {
    PixelCanvas c(12, 12);
    Stem s{P(1, 10 - i % 3), -0.3 + 0.1 * (i % 4), 0.6 - 0.1 * i, 13, 2.2, 0.3, 5, 0};
    drawStem(c, s, 1.0, Ramp::Green, Ramp::Leaf, i % 2 == 0);
    p.drawImage(QPoint(i * 25, 0), c.finish(2, true));
  }
  // The six leaves, each filling its tile (pointing up, a midrib down its length).
  for (int i = 0; i < 6; ++i) {
    const QRect r = kLeafTiles[i];
    PixelCanvas c(r.width(), r.height());
    const double w = r.width(), h = r.height();
    QPainterPath leaf;
    leaf.moveTo(w / 2, 1);
    leaf.cubicTo(w - 1, h * 0.3, w - 2, h * 0.75, w / 2, h - 2);
    leaf.cubicTo(2, h * 0.75, 1, h * 0.3, w / 2, 1);
    c.part(leaf, {i < 4 ? Ramp::Leaf : Ramp::Green, 3});
    c.limb(P(w / 2, h * 0.25), P(w / 2, h - 2), 1, {Ramp::Green, 1}, PartStyle::Flat);
    p.drawImage(r.topLeft(), c.finish(1, true));
  }
  return img;
}

// --- Nature motes -------------------------------------------------------------------------------
// Particle cells of 63 x 65: row 0 leaf bits (columns 2 to 5 are thrown; 0 and 1 are larger
// sprigs), row 1 earth clods from small to large. Each is drawn at its width in texels, centred.

QImage natureMotes(int width, int height) {
  constexpr int kCellW = 63, kCellH = 65;
  const int leafW[] = {21, 21, 19, 19, 18, 18};
  const int clodW[] = {5, 6, 7, 9, 12, 14};
  QImage img(width, height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  for (int col = 0; col < 6; ++col) {
    {
      const int w = leafW[col], h = std::max(6, w * 2 / 3);
      PixelCanvas c(w, h);
      QPainterPath leaf;
      leaf.moveTo(1, h / 2.0);
      leaf.cubicTo(w * 0.3, 0, w * 0.75, 1, w - 1, h / 2.0);
      leaf.cubicTo(w * 0.75, h - 1, w * 0.3, h, 1, h / 2.0);
      c.part(leaf, {col % 2 == 0 ? Ramp::Leaf : Ramp::Green, 3});
      const QImage cell = c.finish(1, true);
      p.drawImage(QPoint(col * kCellW + (kCellW - cell.width()) / 2, (kCellH - cell.height()) / 2),
                  cell);
    }
    {
      Rng rng(hashText("nature_mote_clod", uint64_t(col)));
      const int w = clodW[col], h = std::max(3, w * 4 / 5);
      PixelCanvas c(w, h);
      std::vector<P> pts;
      for (int k = 0; k < 7; ++k) {
        const double a = k * 2 * kPi / 7 + rng.range(-0.2, 0.2);
        pts.push_back(
            P(w / 2.0 + std::cos(a) * (w / 2.0 - 0.5), h / 2.0 + std::sin(a) * (h / 2.0 - 0.5)));
      }
      c.polygon(pts, {col % 3 == 0 ? Ramp::Tan : Ramp::Brown, 2});
      const QImage cell = c.finish(1, true);
      p.drawImage(
          QPoint(col * kCellW + (kCellW - cell.width()) / 2, kCellH + (kCellH - cell.height()) / 2),
          cell);
    }
  }
  return img;
}

// --- Overgrowth floor vine set -------------------------------------------------------------------
// 24 clumps of 64 x 48 texels in rows of 8, then 40 debris bits of 8 x 8 texels. Stages 2, 3 and
// 4 place 4, 6 and 8 clumps along the near layer's floor; every clump sheds 20 bits.

constexpr int kClumpW = 64, kClumpH = 48, kClumps = 24, kOvergrowthBits = 40, kBitsTop = 160;
constexpr double kTexelsPerPx = 2.0;
const int kLayerW = 1536, kLayerH = 864;

QRect clumpRect(int i) {
  return QRect((i % 8) * kClumpW, (i / 8) * kClumpH, kClumpW, kClumpH);
}
QRect overgrowthBit(int i) {
  return QRect((i % 32) * 8 + 1, kBitsTop + (i / 32) * 8 + 1, 6, 6);
}

QImage overgrowthSheet(int width, int height) {
  QImage img(width, height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  for (int i = 0; i < kClumps; ++i) {
    Rng rng(hashText("overgrowth_clump", uint64_t(i) + 17));
    PixelCanvas c(kClumpW / 2, kClumpH / 2);
    const int stems = 3 + i % 3;
    for (int s = 0; s < stems; ++s) {
      const double side = (s % 2 ? 1 : -1);
      Stem st{P(16 + rng.range(-3.0, 3.0), 23),
              -kPi / 2 + side * rng.range(0.3, 1.1),
              -side * rng.range(0.8, 2.2),
              rng.range(12.0, 22.0),
              2.2,
              0.3,
              5,
              0};
      drawStem(c, st, 1.0, Ramp::Green, i % 5 == 4 ? Ramp::Gold : Ramp::Leaf, true);
    }
    p.drawImage(clumpRect(i).topLeft(), c.finish(2, true));
  }
  p.end();
  // Debris bits: leaves, twigs and sparks, like the sheets' debris.
  for (int i = 0; i < kOvergrowthBits; ++i) {
    const QRect r = overgrowthBit(i);
    const int kind = i % 5;  // 0..2 leaf, 3 twig, 4 spark
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const int dx = x - r.left(), dy = y - r.top();
        if (kind == 3 && (dy < 2 || dy > 3)) continue;
        if (kind == 4 && (dx < 1 || dx > 4 || dy < 1 || dy > 4)) continue;
        const bool corner = (dx == 0 || dx == 5) && (dy == 0 || dy == 5);
        if (corner) continue;
        const bool edge = dx == 0 || dy == 0 || dx == 5 || dy == 5;
        const QColor c = kind < 3    ? rampColor(Ramp::Leaf, edge ? 1 : 3)
                         : kind == 3 ? rampColor(Ramp::Brown, 2)
                                     : rampColor(Ramp::Gold, 4);
        img.setPixelColor(x, y, c);
      }
  }
  return img;
}

std::string overgrowthDescription() {
  std::vector<std::pair<std::string, std::string>> stages;
  const double floorY = kLayerH * 0.89;
  int clump = 0;
  const int counts[] = {4, 6, 8};
  for (int stage = 2; stage <= 4; ++stage) {
    const int n = counts[stage - 2];
    Rng rng(hashText("overgrowth_stage", uint64_t(stage)));
    std::vector<std::string> pieces;
    for (int i = 0; i < n; ++i, ++clump) {
      const QRect r = clumpRect(clump % kClumps);
      // Later stages reach further out from the middle of the floor.
      const double spread = 220 + 180 * (stage - 2);
      const double x = kLayerW / 2.0 + (i - (n - 1) / 2.0) / std::max(1.0, (n - 1) / 2.0) * spread +
                       rng.range(-30.0, 30.0);
      const double y = floorY + rng.range(-10.0, 18.0);
      const double pw = r.width() * kTexelsPerPx, ph = r.height() * kTexelsPerPx;
      std::vector<std::string> debris;
      for (int d = 0; d < 20; ++d) {
        const QRect b = overgrowthBit((clump * 7 + d) % kOvergrowthBits);
        const double bx = std::round(x - pw / 2 + rng.range(8.0, pw - 16));
        const double by = std::round(y - ph + rng.range(8.0, ph - 12));
        debris.push_back(object({{"rect", rectJson(b)},
                                 {"pos", nums({bx, by})},
                                 {"kind", quoted(d % 4 == 0 ? "float" : "fall")}}));
      }
      pieces.push_back(object({{"rect", rectJson(r)},
                               {"pos", nums({std::round(x - pw / 2), std::round(y - ph)})},
                               {"base", nums({std::round(x), std::round(y)})},
                               {"debris", list(debris)}}));
    }
    stages.push_back({std::to_string(stage), list(pieces)});
  }
  return object({{"stages", object(stages)},
                 {"layerSize", nums({double(kLayerW), double(kLayerH)})},
                 {"texelsPerPx", num(kTexelsPerPx)},
                 {"angle", "0"}});
}

// --- Talonslate shards
// ---------------------------------------------------------------------------- The rock of the
// "talonslate_rock" sheet (cell 128, drawn on a 32 grid) split into wedges around its middle; each
// shard keeps its place in the cell.

constexpr int kShardSheetW = 512;

std::vector<QPolygonF> shardShapes() {
  const QPolygonF rock({P(8, 22), P(10, 10), P(18, 7), P(25, 12), P(24, 22), P(16, 26)});
  QPainterPath whole;
  whole.addPolygon(rock);
  whole.closeSubpath();
  const P mid(17, 16);
  Rng rng(hashText("talonslate_shards", 3));
  std::vector<QPolygonF> out;
  const int n = 9;
  std::vector<double> cuts;
  const double a0 = rng.range(0.0, 0.5);
  for (int i = 0; i < n; ++i)
    cuts.push_back(a0 + 2 * kPi * i / n + (i ? rng.range(-0.15, 0.15) : 0));
  cuts.push_back(a0 + 2 * kPi);
  for (int i = 0; i < n; ++i) {
    QPainterPath wedge;
    wedge.moveTo(mid + P(rng.range(-1.0, 1.0), rng.range(-1.0, 1.0)));
    for (int k = 0; k <= 4; ++k) {
      const double a = cuts[i] + (cuts[i + 1] - cuts[i]) * k / 4;
      wedge.lineTo(mid + P(std::cos(a), std::sin(a)) * 30);
    }
    wedge.closeSubpath();
    const QPolygonF piece = whole.intersected(wedge).toFillPolygon();
    if (piece.size() >= 3) out.push_back(piece);
  }
  return out;
}

struct ShardPlace {
  QRect inSheet;  // on the shard sheet
  QPoint inCell;  // top-left inside the rock cell
};

// Each shard's rendered bounds (its art pixels times 4, with the outline) and where it is packed.
std::vector<ShardPlace> shardPlaces() {
  std::vector<ShardPlace> out;
  int x = 0, y = 0, rowH = 0;
  for (const QPolygonF& s : shardShapes()) {
    const QRectF b = s.boundingRect();
    const QRect cell(int(std::floor(b.left())) - 1, int(std::floor(b.top())) - 1,
                     int(std::ceil(b.right())) - int(std::floor(b.left())) + 2,
                     int(std::ceil(b.bottom())) - int(std::floor(b.top())) + 2);
    const QRect r = QRect(cell.topLeft() * 4, cell.size() * 4);
    if (x + r.width() > kShardSheetW) x = 0, y += rowH + 4, rowH = 0;
    out.push_back({QRect(x, y, r.width(), r.height()), r.topLeft()});
    x += r.width() + 4;
    rowH = std::max(rowH, r.height());
  }
  return out;
}

QImage shardSheet(int width, int height) {
  const auto shapes = shardShapes();
  const auto places = shardPlaces();
  QImage img(width, height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  for (size_t i = 0; i < shapes.size(); ++i) {
    PixelCanvas c(32, 32);
    std::vector<P> pts(shapes[i].begin(), shapes[i].end());
    c.polygon(pts, {Ramp::Stone, 2 + int(i % 2)});
    const QImage full = c.finish(4, true);
    const QRect from(places[i].inCell, places[i].inSheet.size());
    p.drawImage(places[i].inSheet.topLeft(), full.copy(from));
  }
  return img;
}

std::string shardDescription() {
  std::vector<std::string> shards;
  for (const auto& s : shardPlaces())
    shards.push_back(object({{"w", num(s.inSheet.width())},
                             {"h", num(s.inSheet.height())},
                             {"x", num(s.inSheet.x())},
                             {"y", num(s.inSheet.y())},
                             {"ox", num(s.inCell.x())},
                             {"oy", num(s.inCell.y())}}));
  return object({{"shards", list(shards)}});
}

// --- Dirt clods
// ----------------------------------------------------------------------------------- Eight small
// (4 x 4), six medium (7 x 6) and four large (11 x 9) clods in one row.

struct Clod {
  QRect rect;
  const char* size;
};

std::vector<Clod> clods() {
  std::vector<Clod> out;
  int x = 0;
  for (int i = 0; i < 8; ++i, x += 6) out.push_back({QRect(x, 0, 4, 4), "small"});
  for (int i = 0; i < 6; ++i, x += 9) out.push_back({QRect(x, 0, 7, 6), "medium"});
  for (int i = 0; i < 4; ++i, x += 13) out.push_back({QRect(x, 0, 11, 9), "large"});
  return out;
}

QImage dirtAtlas(int width, int height) {
  QImage img(width, height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  int i = 0;
  for (const Clod& c : clods()) {
    Rng rng(hashText("dirt", uint64_t(++i)));
    PixelCanvas canvas(c.rect.width(), c.rect.height());
    const double w = c.rect.width(), h = c.rect.height();
    std::vector<P> pts;
    for (int k = 0; k < 7; ++k) {
      const double a = k * 2 * kPi / 7 + rng.range(-0.2, 0.2);
      const double r = rng.range(0.78, 1.0);
      pts.push_back(
          P(w / 2 + std::cos(a) * (w / 2 - 1) * r, h / 2 + std::sin(a) * (h / 2 - 1) * r));
    }
    canvas.polygon(pts, {i % 3 == 0 ? Ramp::Tan : Ramp::Brown, 2});
    p.drawImage(c.rect.topLeft(), canvas.finish(1, true));
  }
  return img;
}

std::string dirtDescription() {
  std::vector<std::string> pieces;
  for (const Clod& c : clods())
    pieces.push_back(object({{"rect", rectJson(c.rect)}, {"size", quoted(c.size)}}));
  return object({{"pieces", list(pieces)}});
}

// The tongue snap's tip: 8 cells of a sticky bulb that opens over frames 0 to 5, its stalk
// starting at each cell's left edge on the body strips' centre line (the strips are measured
// there, so every left column holds pixels).
QImage tongueTip(int width, int height) {
  QImage img(width, height, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  const int cw = width / 8;
  const double cy = height / 2.0;
  QPainter p(&img);
  for (int f = 0; f < 8; ++f) {
    const double open = std::min(f, 5) / 5.0;
    const double x0 = f * cw;
    const double stalk = std::max(1.0, height * 0.35);
    p.fillRect(QRectF(x0, cy - stalk / 2, cw * 0.5, stalk), rampColor(Ramp::Pink, 2));
    const QRectF bulb(x0 + cw * 0.35, cy - height * 0.45, cw * 0.6, height * 0.9);
    p.setPen(Qt::NoPen);
    p.setBrush(rampColor(Ramp::Pink, 3));
    p.drawEllipse(bulb);
    p.setBrush(rampColor(Ramp::Pink, 4));
    p.drawEllipse(QRectF(bulb.x() + bulb.width() * 0.2, bulb.y() + 1, bulb.width() * 0.4,
                         std::max(1.0, bulb.height() * 0.3)));
    if (open > 0) {
      // The mouth of the sticky tip: a wedge cut in from the front, wider as it opens.
      const double half = height * 0.45 * open;
      const QPointF tipPoint(x0 + cw * 0.6, cy);
      const QPolygonF wedge({tipPoint, QPointF(x0 + cw, cy - half), QPointF(x0 + cw, cy + half)});
      p.setCompositionMode(QPainter::CompositionMode_Clear);
      p.setBrush(Qt::black);
      p.drawPolygon(wedge);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  return img;
}

}  // namespace

void generateNatureArt(const AssetEntry& e, const GenContext&, const QString& out) {
  if (e.kind == "vine_debris") return saveJson(debrisDescription(), out);
  if (e.kind == "overgrowth_set") return saveJson(overgrowthDescription(), out);
  if (e.kind == "talonslate_shards_set") return saveJson(shardDescription(), out);
  if (e.kind == "dirt_set") return saveJson(dirtDescription(), out);
  QImage img;
  if (e.kind == "vine_sheet")
    img = vineSheetImage(e);
  else if (e.kind == "nature_motes")
    img = natureMotes(e.width, e.height);
  else if (e.kind == "leaf_tiles")
    img = leafTiles(e.width, e.height);
  else if (e.kind == "vine_debris_atlas")
    img = debrisAtlas();
  else if (e.kind == "overgrowth_sheet")
    img = overgrowthSheet(e.width, e.height);
  else if (e.kind == "talonslate_shards")
    img = shardSheet(e.width, e.height);
  else if (e.kind == "dirt")
    img = dirtAtlas(e.width, e.height);
  else if (e.kind == "tongue_tip")
    img = tongueTip(e.width, e.height);
  else
    throw std::runtime_error("nature: unknown kind " + e.kind);
  if (img.size() != QSize(e.width, e.height))
    throw std::runtime_error("nature: " + e.path + " drawn at " + std::to_string(img.width()) +
                             "x" + std::to_string(img.height()));
  saveImage(img, out);
}

}  // namespace artgen
