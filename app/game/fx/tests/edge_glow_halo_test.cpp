#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <vector>

#include "fx/edge_glow.h"
#include "fx/particles/square_fill.h"

using namespace grivvet::fx;

namespace {

// A body of `cells` square cells: a block with a notch and a one-cell spike, so the halo has
// gaps to close, corners for the sparks and tongue columns of several heights.
std::shared_ptr<const GlowMask> bodyMask(int cells, int shift) {
  std::vector<std::uint8_t> rgba(std::size_t(cells) * cells * 4, 0);
  auto set = [&](int x, int y) { rgba[(std::size_t(y) * cells + x) * 4 + 3] = 255; };
  for (int y = cells / 4; y < cells - 3; ++y)
    for (int x = cells / 4 + shift; x < 3 * cells / 4 + shift; ++x)
      if (!(y > cells / 2 && x == cells / 2 + shift)) set(x, y);
  for (int y = cells / 8; y < cells / 4; ++y) set(cells / 3 + shift, y);
  return std::make_shared<const GlowMask>(
      GlowMask::fromPixels(rgba.data(), cells, cells, cells, 0, 0, cells, cells));
}

const AbilityPalette kPalette{"x", 0xFFFF2000u, 0x80FFC000u, 0xFFFFFFFFu};
constexpr QSizeF kBody(48, 48);

// A translucent gradient, so that every blend shows.
QImage backdrop(QSize size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      img.setPixel(x, y, qPremultiply(qRgba(x * 2, y * 2, 40, (x * 7 + y * 13) % 256)));
  return img;
}

QImage painted(const std::shared_ptr<const GlowMask>& mask, bool cached, int thickness, double time,
               int frame, const QTransform& view = QTransform::fromScale(1.3, 1.3),
               bool clipped = false) {
  QImage img(90, 90, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 90; ++x)
      img.setPixel(x, y, qPremultiply(qRgba(x * 2, y * 2, 40, (x * 7 + y * 13) % 256)));
  QPainter p(&img);
  // A clip the fill cannot see through sends it through the painter: the reference.
  if (clipped) p.setClipRect(img.rect());
  p.translate(13, 11);
  p.setTransform(view, true);
  const AbilityPalette palette{"x", 0xFFFF2000u, 0x80FFC000u, 0xFFFFFFFFu};
  if (cached)
    EdgeGlowPainter::paint(p, mask, QSizeF(48, 48), thickness, palette, 7, 1, time, frame);
  else
    EdgeGlowPainter::paint(p, *mask, QSizeF(48, 48), thickness, palette, 7, 1, time, frame);
  return img;
}

}  // namespace

// The kept halo plus this frame's tongues is the grid worked out whole, on every thickness, spark
// frame (counted past 8 as the glow counts them) and tongue time, drawn the same.
TEST(EdgeGlowHalo, KeptHaloGivesTheWholeGrid) {
  const auto mask = bodyMask(40, 0);
  for (int t : {1, 2})
    for (int frame : {0, 3, 7, 8, 13})
      for (double time : {0.0, 0.13, 0.71, 2.4}) {
        int m1 = 0, m2 = 0;
        const auto whole = EdgeGlowPainter::toneGrid(*mask, t, 7, time, frame, &m1);
        const auto kept = EdgeGlowPainter::toneGrid(mask, t, 7, time, frame, &m2);
        ASSERT_EQ(m1, m2);
        ASSERT_EQ(whole, kept) << "t " << t << " frame " << frame << " time " << time;
      }
  EXPECT_EQ(painted(mask, true, 2, 0.4, 5), painted(mask, false, 2, 0.4, 5));
}

// The halo's runs filled straight into the image are the painter's own fills, at fractional
// scales and mirrored as a fighter facing left draws it.
TEST(EdgeGlowHalo, DirectRunsAreThePaintersFills) {
  {
    QImage probe(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&probe);
    ASSERT_TRUE(SquareFill(p).direct());
    p.setClipRect(probe.rect());
    ASSERT_FALSE(SquareFill(p).direct());
  }
  const auto mask = bodyMask(40, 0);
  const QTransform views[] = {QTransform::fromScale(1.3, 1.3), QTransform::fromScale(0.77, 0.77),
                              QTransform(-1.15, 0, 0, 1.15, 55.5, 0.25)};
  for (const QTransform& view : views)
    for (int t : {1, 2})
      ASSERT_EQ(painted(mask, true, t, 0.37, 2, view), painted(mask, true, t, 0.37, 2, view, true))
          << t;
}

// The grid's runs as the painter fills them through a clip, found one cell at a time: what the
// direct fill must match wherever the body lies against the image.
QImage paintedCellByCell(const std::shared_ptr<const GlowMask>& mask, int thickness, double time,
                         int frame, double intensity, QSize image, const QTransform& view) {
  QImage img = backdrop(image);
  int m = 0;
  const auto grid = EdgeGlowPainter::toneGrid(*mask, thickness, 7, time, frame, &m);
  const int n = mask->cells, W = n + 2 * m;
  const auto colour = [&](std::uint32_t c) {
    QColor q = QColor::fromRgba(c);
    q.setAlphaF(std::clamp(q.alphaF() * intensity, 0.0, 1.0));
    return q;
  };
  const QColor tones[4] = {QColor(), colour(kPalette.core), colour(kPalette.glow),
                           colour(kPalette.spark)};
  const double cw = kBody.width() / n, ch = kBody.height() / n;
  QPainter p(&img);
  p.setClipRect(img.rect());
  p.setTransform(view);
  p.setPen(Qt::NoPen);
  for (int j = 0; j < W; ++j)
    for (int q = 0; q < W;) {
      const std::uint8_t tone = grid[std::size_t(j) * W + q];
      int q2 = q + 1;
      while (q2 < W && grid[std::size_t(j) * W + q2] == tone) ++q2;
      if (tone)
        p.fillRect(
            QRectF(QPointF((q - m) * cw, (j - m) * ch), QPointF((q2 - m) * cw, (j - m + 1) * ch)),
            tones[tone]);
      q = q2;
    }
  return img;
}

// Runs found sixteen cells at a time and rows off the image passed over give the painter's own
// fills: bodies wide enough for runs across several blocks, hanging off the top, the bottom and
// the sides or wholly outside, mirrored, at fractional scales and at part intensity.
TEST(EdgeGlowHalo, FastRunsMatchTheCellByCellFills) {
  struct Case {
    const char* name;
    int cells;
    QSize image;
    QTransform view;
    double intensity;
  };
  const Case cases[] = {
      {"inside", 40, {90, 90}, QTransform(1.3, 0, 0, 1.3, 13, 11), 1},
      {"wide body", 100, {90, 90}, QTransform(1.6, 0, 0, 1.6, 4, 5), 1},
      {"off the top", 100, {90, 40}, QTransform(1.3, 0, 0, 1.3, 9, -31.5), 1},
      {"off the bottom", 100, {90, 40}, QTransform(0.77, 0, 0, 0.77, 20, 17.25), 0.5},
      {"band across", 60, {90, 9}, QTransform(1.9, 0, 0, 1.9, -8, -44.5), 1},
      {"mirrored band", 60, {90, 12}, QTransform(-1.15, 0, 0, 1.15, 75.5, -20.25), 1},
      {"off the sides", 100, {30, 60}, QTransform(1.3, 0, 0, 1.3, -20, 3), 0.25},
      {"wholly above", 40, {90, 20}, QTransform(1.3, 0, 0, 1.3, 10, -90), 1},
      {"wholly below", 40, {90, 20}, QTransform(1.3, 0, 0, 1.3, 10, 21), 1},
      {"flipped upright", 40, {90, 50}, QTransform(1.2, 0, 0, -1.2, 8, 40.5), 1},
  };
  for (const Case& c : cases) {
    const auto mask = bodyMask(c.cells, 0);
    for (int t : {1, 2}) {
      QImage direct = backdrop(c.image);
      {
        QPainter p(&direct);
        p.setTransform(c.view);
        ASSERT_TRUE(SquareFill(p).direct());
        EdgeGlowPainter::paint(p, mask, kBody, t, kPalette, 7, c.intensity, 0.37, 2);
      }
      ASSERT_EQ(direct, paintedCellByCell(mask, t, 0.37, 2, c.intensity, c.image, c.view))
          << c.name << " thickness " << t;
    }
  }
}

// The halo as first written: each solid cell stamps its neighbours one write at a time, the
// gaps narrower than the reach are closed, the body is core.
std::vector<std::uint8_t> haloOneCellAtATime(const GlowMask& mask, int t, int frame) {
  constexpr int kDirs[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                               {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  const int n = mask.cells;
  const int rise = EdgeGlowPainter::tongueRiseFor(n);
  const int reach = t + 1;
  const int m = std::max(reach, rise + 2);
  const int W = n + 2 * m;
  std::vector<std::uint8_t> grid(std::size_t(W) * W, 0);
  auto put = [&](int row, int col, std::uint8_t tone) {
    if (row >= 0 && col >= 0 && row < W && col < W) grid[std::size_t(row) * W + col] = tone;
  };
  auto stamp = [&](std::uint8_t tone, int radius, std::initializer_list<int> dirs) {
    for (std::uint32_t idx : mask.solidCells)
      for (int d : dirs) {
        const auto& dir = kDirs[((d % 8) + 8) % 8];
        put(int(idx) / n + m + dir[1] * radius, int(idx) % n + m + dir[0] * radius, tone);
      }
  };
  stamp(3, reach, {frame + 7, frame, frame + 1});
  for (int radius = t; radius >= 2; --radius) stamp(2, radius, {0, 1, 2, 3, 4, 5, 6, 7});
  stamp(1, 1, {0, 1, 2, 3, 4, 5, 6, 7});
  auto solidAt = [&](int r, int c) {
    return r >= 0 && c >= 0 && r < n && c < n && mask.solid[std::size_t(r) * n + c];
  };
  std::vector<std::uint8_t> cleared = grid;
  for (int gr = 0; gr < W; ++gr)
    for (int gc = 0; gc < W; ++gc) {
      const int r = gr - m, c = gc - m;
      if (!grid[std::size_t(gr) * W + gc] || solidAt(r, c)) continue;
      auto probe = [&](int dr, int dc) {
        for (int k = 1; k <= 2 * reach; ++k)
          if (solidAt(r + dr * k, c + dc * k)) return k;
        return 0;
      };
      const int L = probe(0, -1), R = probe(0, 1), U = probe(-1, 0), D = probe(1, 0);
      if ((L > 0 && R > 0 && L + R - 1 <= 2 * reach) || (U > 0 && D > 0 && U + D - 1 <= 2 * reach))
        cleared[std::size_t(gr) * W + gc] = 0;
    }
  grid = cleared;
  for (std::uint32_t idx : mask.solidCells) put(int(idx) / n + m, int(idx) % n + m, 1);
  return grid;
}

// The halo stamped a row at a time is the one stamped a cell at a time: bodies touching the
// mask's edges (marks in the margin), a notch and a spike, the smallest and largest grids, every
// thickness and spark frame.
TEST(EdgeGlowHalo, RowStampsGiveTheCellStampsHalo) {
  const auto edgeToEdge = [](int cells) {
    std::vector<std::uint8_t> rgba(std::size_t(cells) * cells * 4, 0);
    for (int y = 0; y < cells; ++y)
      for (int x = 0; x < cells; ++x)
        if (x == 0 || y == cells - 1 || x == cells - 1 || (x + 2 * y) % 7 == 0)
          rgba[(std::size_t(y) * cells + x) * 4 + 3] = 255;
    return GlowMask::fromPixels(rgba.data(), cells, cells, cells, 0, 0, cells, cells);
  };
  const GlowMask masks[] = {*bodyMask(32, 0),  *bodyMask(40, 5), *bodyMask(125, 0),
                            *bodyMask(192, 3), edgeToEdge(32),   edgeToEdge(57)};
  for (const GlowMask& mask : masks)
    for (int t : {1, 2})
      for (int frame : {0, 1, 5, 7}) {
        int m = 0;
        ASSERT_EQ(EdgeGlowPainter::haloGrid(mask, t, frame, &m), haloOneCellAtATime(mask, t, frame))
            << "cells " << mask.cells << " t " << t << " frame " << frame;
      }
}

// A new mask (a new body frame) gets its own halo, never the one kept for another mask of the same
// size, and the first mask's halo is still its own afterwards.
TEST(EdgeGlowHalo, ChangedMaskShowsItsOwnHalo) {
  const auto a = bodyMask(40, 0);
  const auto b = bodyMask(40, 5);
  int m = 0;
  const auto gridA = EdgeGlowPainter::toneGrid(a, 2, 3, 0.5, 1, &m);
  const auto gridB = EdgeGlowPainter::toneGrid(b, 2, 3, 0.5, 1, &m);
  EXPECT_NE(gridA, gridB);
  EXPECT_EQ(gridB, EdgeGlowPainter::toneGrid(*b, 2, 3, 0.5, 1, &m));
  EXPECT_EQ(gridA, EdgeGlowPainter::toneGrid(a, 2, 3, 0.5, 1, &m));
}

// Many large masks do not pile up beyond the budget.
TEST(EdgeGlowHalo, KeptHalosStayWithinBudget) {
  int m = 0;
  std::size_t one = 0;
  for (int i = 0; i < 160; ++i) {
    const auto mask = bodyMask(192, i % 9);
    one = EdgeGlowPainter::toneGrid(mask, 1 + i % 2, 0, 0, i, &m).size();
  }
  EXPECT_LE(EdgeGlowPainter::keptHaloBytes(), EdgeGlowPainter::kKeptHaloBudget + one);
  EXPECT_GT(EdgeGlowPainter::keptHaloBytes(), EdgeGlowPainter::kKeptHaloBudget / 2);
}
