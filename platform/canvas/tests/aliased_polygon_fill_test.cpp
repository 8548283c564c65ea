// AliasedPolygonFill against Qt's own aliased fill of the same polygons as one winding path, over
// a busy background: shapes inside the area, hanging over each of its ends, edges on pixel
// centres and on the 1/64 grid, nearly flat edges, holes wound the other way, and speed-line rays
// many at a time, in opaque, clear and part-transparent colours.

#include "canvas/aliased_polygon_fill.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace grivvet {
namespace {

using Polygons = std::vector<std::vector<QPointF>>;

// The generator is seeded afresh on each call, so one size gives the same picture every time
// within a build.
QImage background(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  std::mt19937 rng(7);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const int a = int(rng() % 256);
      // Premultiplied channels may not exceed their alpha, so each is drawn from 0 to a: alpha 100
      // gives channels 0 to 100, and alpha 0 takes the remainder by 1, which leaves them 0.
      row[x] = qRgba(int(rng() % unsigned(a + 1)), int(rng() % unsigned(a + 1)),
                     int(rng() % unsigned(a + 1)), a);
    }
  }
  return image;
}

// The reference picture. All polygons go into one path, so overlaps and holes are settled by their
// summed winding and a translucent colour is laid once per pixel, not once per polygon. Each
// polygon needs at least one point, since front() is read unchecked.
QImage qtsFill(const QImage& under, const Polygons& polygons, const QColor& colour) {
  QImage out = under.copy();
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  for (const auto& polygon : polygons) {
    path.moveTo(polygon.front());
    for (std::size_t i = 1; i < polygon.size(); ++i) path.lineTo(polygon[i]);
    path.closeSubpath();
  }
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillPath(path, colour);
  return out;
}

// Mirrors qtsFill: every polygon is added before the single fill, so that windings combine across
// polygons, and the fill works on a copy, leaving `under` fit for the next comparison.
QImage ourFill(const QImage& under, const Polygons& polygons, const QColor& colour) {
  QImage out = under.copy();
  AliasedPolygonFill fill(under.size());
  for (const auto& polygon : polygons) fill.addPolygon(polygon.data(), int(polygon.size()));
  fill.fill(out, AliasedPolygonFill::solidColour(colour));
  return out;
}

// "" when equal, else where they first differ.
std::string firstDifference(const QImage& ours, const QImage& qts) {
  for (int y = 0; y < qts.height(); ++y)
    for (int x = 0; x < qts.width(); ++x) {
      // The stored 32-bit words are compared, so a difference of one unit in any channel, alpha
      // included, counts.
      const QRgb a = reinterpret_cast<const QRgb*>(ours.constScanLine(y))[x];
      const QRgb b = reinterpret_cast<const QRgb*>(qts.constScanLine(y))[x];
      if (a != b)
        return "at (" + std::to_string(x) + ", " + std::to_string(y) + "): ours " +
               QString::number(a, 16).toStdString() + ", Qt's " +
               QString::number(b, 16).toStdString();
    }
  return {};
}

// Speed-line rays: thin wedges from near a focus to far outside the area.
Polygons rays(std::mt19937& rng, QSizeF area, int count) {
  std::uniform_real_distribution<double> u(0, 1);
  // The focus falls between -0.2 and 1.2 of each side, so it can lie outside the area.
  const QPointF focus(area.width() * (u(rng) * 1.4 - 0.2), area.height() * (u(rng) * 1.4 - 0.2));
  // The corner farthest from such a focus is at most 1.2 diagonals away, and the 40 carries the
  // far ends past it: for 427 x 240 the diagonal is about 490 and outer about 628.
  const double outer = 1.2 * std::hypot(area.width(), area.height()) + 40;
  Polygons out;
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * std::numbers::pi * u(rng);
    const double a = 3 + 60 * u(rng), b = 0.002 + 0.03 * u(rng), inner = 0.6 + 1.5 * u(rng);
    const QPointF d(std::cos(angle), std::sin(angle)), n(-d.y(), d.x());
    // Since n points towards growing angles, the near corner at -inner is followed by the far one
    // at angle - b on the same side. The outline therefore does not cross itself, and all rays
    // wind the same way.
    out.push_back({focus + a * d + inner * n, focus + a * d - inner * n,
                   focus + outer * QPointF(std::cos(angle - b), std::sin(angle - b)),
                   focus + outer * QPointF(std::cos(angle + b), std::sin(angle + b))});
  }
  return out;
}

// Alphas 255, 140, 1, 0 and 254: opaque, translucent and the values next to either end. The ray
// test picks the first two by index, so their order matters.
const QColor kColours[] = {QColor(214, 47, 30), QColor(255, 241, 176, 140), QColor(9, 200, 90, 1),
                           QColor(40, 50, 60, 0), QColor(255, 255, 255, 254)};

TEST(AliasedPolygonFill, MatchesQtsAliasedFill) {
  struct Case {
    const char* name;
    Polygons polygons;
  };
  // Coordinates are meant for the 60 x 40 image below: "wholly right" starts at x = 60.6, for
  // instance. In "square between grid steps", 20.4921875 is 20 + 31.5/64 and 4.5078125 is 4 +
  // 32.5/64, each exactly half way between two steps of the 1/64 grid.
  const Case cases[] = {
      {"triangle inside", {{{5.3, 4.1}, {50.7, 9.6}, {23.2, 38.9}}}},
      {"square on pixel centres", {{{4.5, 6.5}, {30.5, 6.5}, {30.5, 20.5}, {4.5, 20.5}}}},
      {"square on pixel corners", {{{4, 6}, {30, 6}, {30, 20}, {4, 20}}}},
      {"square between grid steps",
       {{{4.49, 6.51}, {30.508, 6.49}, {30.51, 20.4921875}, {4.5078125, 20.51}}}},
      {"over the left end", {{{-30, 10}, {20, 12.5}, {18, 33}, {-25, 30.2}}}},
      {"over the right end", {{{40, 3}, {120, 9.5}, {110, 38}, {44, 34.2}}}},
      {"over the top and bottom", {{{20, -10}, {35.5, -12}, {40, 90}, {18, 95}}}},
      {"across both ends", {{{-50, 5}, {150, 20}, {150, 21.7}, {-50, 7}}}},
      {"over every end", {{{-10, -10}, {100, -10}, {100, 100}, {-10, 100}}}},
      {"wholly left", {{{-10, 5}, {-0.6, 5}, {-0.2, 30}, {-10, 30}}}},
      {"wholly right", {{{61, 5}, {70, 5}, {70, 30}, {60.6, 30}}}},
      {"nearly flat edges", {{{2, 10}, {58, 10.3}, {58, 10.9}, {2, 25.01}}}},
      {"upright sliver", {{{20.2, 2}, {20.7, 2}, {20.7, 38}, {20.2, 38}}}},
      {"hole wound the other way",
       {{{5, 5}, {55, 5}, {55, 35}, {5, 35}}, {{15.3, 12}, {15.3, 28}, {40.6, 28}, {40.6, 12}}}},
      {"overlap wound the same way",
       {{{5, 5}, {40, 5}, {40, 30}, {5, 30}}, {{20.2, 12}, {58, 12}, {58, 38}, {20.2, 38}}}},
      {"star crossing itself", {{{30, 1}, {42, 38}, {3, 14}, {57, 14}, {18, 38}}}},
  };
  const QImage under = background(QSize(60, 40));
  for (const Case& c : cases)
    for (const QColor& colour : kColours)
      EXPECT_EQ(
          firstDifference(ourFill(under, c.polygons, colour), qtsFill(under, c.polygons, colour)),
          "")
          << c.name << ", colour " << colour.name(QColor::HexArgb).toStdString();
}

// Few rays take Qt's scan over a short list of edges, many rays its banded scan; both are held.
TEST(AliasedPolygonFill, MatchesQtsFillOfSpeedLineRays) {
  // One generator runs through all the loops, so the rays of a round depend on every round before
  // it; changing a size, count or number of rounds changes the shapes that follow.
  std::mt19937 rng(2024);
  for (const QSize size : {QSize(427, 240), QSize(97, 131)})
    for (const int count : {3, 8, 40, 108})
      for (int round = 0; round < 6; ++round) {
        const QImage under = background(size);
        const Polygons shape = rays(rng, QSizeF(size), count);
        for (const QColor& colour : {kColours[0], kColours[1]})
          EXPECT_EQ(firstDifference(ourFill(under, shape, colour), qtsFill(under, shape, colour)),
                    "")
              << size.width() << "x" << size.height() << ", " << count << " rays, round " << round
              << ", colour " << colour.name(QColor::HexArgb).toStdString();
      }
}

// The runs a fill reports are exactly the pixels it laid (an opaque colour on a clear image),
// row by row in order and apart, and the image is the one the plain fill leaves: rays hanging
// over every end of the area, shapes wholly outside it, and no shape at all.
TEST(AliasedPolygonFill, LaidRunsAreThePixelsItFilled) {
  std::mt19937 rng(99);
  // Spans the image's upper rows but stays at x = -10 or less, so its edges cross rows without
  // reaching a pixel.
  const QPointF outside[] = {{-40, -5}, {-10, -5}, {-10, 50}};
  for (const QSize size : {QSize(427, 240), QSize(97, 131), QSize(30, 20)})
    for (const int count : {0, -1, 3, 40, 108}) {
      // A count of 0 adds nothing and -1 adds only the outside triangle; std::max keeps the
      // negative count from reaching rays().
      AliasedPolygonFill fill(size);
      if (count < 0) fill.addPolygon(outside, 3);
      for (const auto& polygon : rays(rng, QSizeF(size), std::max(count, 0)))
        fill.addPolygon(polygon.data(), int(polygon.size()));
      QImage plain(size, QImage::Format_ARGB32_Premultiplied);
      // On a clear image an opaque colour makes each filled pixel non-zero, which is what lets the
      // last loop tell laid pixels from the rest.
      plain.fill(Qt::transparent);
      QImage out = plain.copy();
      // Both fills use the same object, so this also holds that filling keeps the added polygons
      // for the next fill.
      fill.fill(plain, 0xFF102030u);
      AliasedPolygonFill::Spans laid;
      laid.runs.push_back({1, 2});  // whatever was there goes
      fill.fill(out, 0xFF102030u, laid);
      ASSERT_EQ(out, plain) << count << " rays";
      // Row y owns runs rowStart[y] up to rowStart[y + 1], hence one entry more than there are
      // rows. This must be an ASSERT because the loop below indexes by it.
      ASSERT_EQ(laid.rowStart.size(), std::size_t(size.height()) + 1);
      EXPECT_EQ(laid.rowStart.front(), 0);
      EXPECT_EQ(laid.rowStart.back(), int(laid.runs.size()));
      for (int y = 0; y < size.height(); ++y) {
        std::vector<bool> inRun(std::size_t(size.width()), false);
        // Starting at -1 lets the first run begin at column 0.
        int last = -1;
        for (int k = laid.rowStart[std::size_t(y)]; k < laid.rowStart[std::size_t(y) + 1]; ++k) {
          const auto& run = laid.runs[std::size_t(k)];
          ASSERT_TRUE(run.first > last && run.first < run.end && run.end <= size.width())
              << count << " rays, row " << y << ": run " << run.first << " to " << run.end;
          // Ends are exclusive and the next run must start beyond this one: after a run 3 to 7,
          // one starting at 7 fails as it should have been joined, while one starting at 8 passes.
          last = run.end;
          for (int x = run.first; x < run.end; ++x) inRun[std::size_t(x)] = true;
        }
        for (int x = 0; x < size.width(); ++x)
          ASSERT_EQ(inRun[std::size_t(x)], out.pixel(x, y) != 0)
              << count << " rays, at (" << x << ", " << y << ")";
      }
    }
}

// Takes one object through its states: new and empty, holding only a shape outside the area, then
// cleared. Neither fill may change a pixel, and clear() must make empty() true again.
TEST(AliasedPolygonFill, NothingAddedOrNothingInsideLeavesTheImage) {
  const QImage under = background(QSize(30, 20));
  QImage out = under.copy();
  AliasedPolygonFill fill(under.size());
  EXPECT_TRUE(fill.empty());
  fill.fill(out, 0xFF102030u);
  EXPECT_EQ(out, under);
  const QPointF outside[] = {{-40, -5}, {-10, -5}, {-10, 50}};
  fill.addPolygon(outside, 3);
  fill.fill(out, 0xFF102030u);
  EXPECT_EQ(out, under);
  fill.clear();
  EXPECT_TRUE(fill.empty());
}

}  // namespace
}  // namespace grivvet
