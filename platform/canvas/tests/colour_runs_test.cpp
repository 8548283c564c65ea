#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "canvas/aliased_polygon_fill.h"
#include "canvas/colour_runs.h"
#include "canvas/pixels.h"
#include "canvas/scaled_blit.h"

using namespace grivvet;

namespace {

// Clear texels crossed by runs of flat colours, opaque and translucent, some touching, and a
// few odd texels (the soft edge a cut leaves).
QImage texels() {
  QImage image(53, 31, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.fillRect(QRect(3, 0, 9, 31), QColor(255, 241, 176));
  p.fillRect(QRect(12, 4, 6, 20), QColor(214, 47, 30, 140));
  p.fillRect(QRect(30, 10, 23, 2), QColor(80, 192, 176));
  p.fillRect(QRect(40, 0, 1, 31), QColor(48, 144, 128, 140));
  p.end();
  for (int y = 0; y < 31; y += 4) image.setPixel(20 + y % 7, y, qRgba(30 + y, 20, 10, 60 + 5 * y));
  return image;
}

QImage ground(QSize size) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      out.setPixel(x, y, qRgba(x % 200, (3 * y) % 250, (x * y) % 255, 255));
  return out;
}

}  // namespace

// Drawn run by run, the image must leave exactly the pixels of its plain stretched blit, at any
// magnification, offset and opacity the blit takes.
TEST(ColourRuns, DrawMatchesTheStretchedBlit) {
  const QImage image = texels();
  ColourRuns runs;
  runs.cut(image);
  ASSERT_FALSE(runs.empty());
  struct Case {
    QRectF target;
    double opacity;
  };
  const Case cases[] = {
      {{0, 0, 160, 93}, 1.0},      {{0, 0, 160, 93}, 0.35},    {{0, 0, 132.5, 77.5}, 0.7},
      {{-7.3, 4.6, 159, 90}, 1.0}, {{10, 3, 90.1, 53.2}, 0.2}, {{0, 0, 53 * 3, 31 * 3}, 0.999},
  };
  for (const Case& c : cases) {
    QImage viaRuns = ground(QSize(160, 100)), viaBlit = viaRuns;
    {
      QPainter p(&viaRuns);
      p.setOpacity(c.opacity);
      EXPECT_TRUE(runs.draw(p, c.target, image));
    }
    {
      QPainter p(&viaBlit);
      p.setOpacity(c.opacity);
      ASSERT_TRUE(blitImageScaledNearest(p, c.target, image));
    }
    EXPECT_EQ(viaRuns, viaBlit) << c.target.x() << "," << c.target.y() << " " << c.target.width()
                                << "x" << c.target.height() << " opacity " << c.opacity;
  }
}

// Where the blit would not draw, neither do the runs; runs cut from another image never draw.
TEST(ColourRuns, LeavesToThePainterWhatTheBlitCannotDraw) {
  const QImage image = texels();
  ColourRuns runs;
  runs.cut(image);
  const QImage bare = ground(QSize(160, 100));
  QImage out = bare;
  QPainter p(&out);
  p.setClipRect(QRect(10, 10, 50, 50));
  EXPECT_FALSE(runs.draw(p, QRectF(0, 0, 160, 93), image));
  p.setClipping(false);
  p.setOpacity(0.5 / 256);
  EXPECT_FALSE(runs.draw(p, QRectF(0, 0, 160, 93), image));
  p.setOpacity(1);
  EXPECT_FALSE(runs.draw(p, QRectF(0, 0, 160, 93), image.copy(0, 0, 40, 31)));
  ColourRuns none;
  none.cut(image.convertToFormat(QImage::Format_ARGB32));
  EXPECT_FALSE(none.draw(p, QRectF(0, 0, 160, 93), image));
  p.end();
  EXPECT_EQ(out, bare);
}

// An image that differs from another only in some rows is cut from those rows and the other's
// runs: it draws as if cut whole. Runs of an image of another size are not reused.
TEST(ColourRuns, PartialCutDrawsAsTheWholeCut) {
  const QImage before = texels();
  QImage after = before;
  {
    QPainter p(&after);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(QRect(0, 12, 53, 5), Qt::transparent);  // a fighter's hole through every run
  }
  ColourRuns same;
  same.cut(before);
  struct Case {
    const ColourRuns* same;
    int top, bottom;
  };
  ColourRuns other;
  other.cut(before.copy(0, 0, 53, 20));
  for (const Case& c : {Case{&same, 12, 17}, Case{&same, 10, 20}, Case{&other, 12, 17}}) {
    ColourRuns partial;
    partial.cut(after, *c.same, c.top, c.bottom);
    QImage viaPartial = ground(QSize(160, 100)), viaWhole = viaPartial;
    {
      QPainter p(&viaPartial);
      EXPECT_TRUE(partial.draw(p, QRectF(0, 0, 160, 93), after));
    }
    {
      QPainter p(&viaWhole);
      ASSERT_TRUE(blitImageScaledNearest(p, QRectF(0, 0, 160, 93), after));
    }
    EXPECT_EQ(viaPartial, viaWhole) << "rows " << c.top << " to " << c.bottom;
  }
}

namespace {

using Spans = AliasedPolygonFill::Spans;

// Row runs given as {row, first, end} for an area `height` rows tall.
Spans spansOf(int height, std::initializer_list<std::array<int, 3>> runs) {
  Spans out;
  out.rowStart.assign(std::size_t(height) + 1, 0);
  for (int y = 0; y < height; ++y) {
    out.rowStart[std::size_t(y)] = int(out.runs.size());
    for (const auto& r : runs)
      if (r[0] == y) out.runs.push_back({r[1], r[2]});
  }
  out.rowStart.back() = int(out.runs.size());
  return out;
}

// The image the layers leave when laid in order on a clear one, as the fills lay them.
QImage laidImage(QSize size, std::span<const ColourRuns::Layer> layers) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  for (const ColourRuns::Layer& layer : layers)
    for (int y = 0; y < size.height(); ++y)
      for (int k = layer.spans->rowStart[std::size_t(y)];
           k < layer.spans->rowStart[std::size_t(y) + 1]; ++k) {
        const auto& run = layer.spans->runs[std::size_t(k)];
        blendColourSpan(reinterpret_cast<std::uint32_t*>(image.scanLine(y)) + run.first,
                        run.end - run.first, layer.colour);
      }
  return image;
}

}  // namespace

// Runs found from the layers' spans are the very runs cut from the image the layers leave: spans
// over a gap and the runs either side, inside a run, touching a run in another colour and in the
// same one, covering a whole row, at both ends, rows with nothing, a clear layer; and speed-line
// rays in three colours filled over each other.
TEST(ColourRuns, LaidLayersAreTheRunsOfTheirImage) {
  const std::uint32_t translucent = 0x8c7d6a40u, opaque = 0xffd62f1eu, other = 0xff30906eu;
  const Spans first = spansOf(4, {{0, 0, 5}, {0, 8, 12}, {0, 20, 30}, {2, 0, 30}, {3, 4, 9}});
  const Spans second = spansOf(4, {{0, 3, 9}, {0, 12, 14}, {0, 25, 26}, {1, 2, 4}, {2, 0, 30}});
  const Spans third = spansOf(4, {{0, 14, 16}, {0, 29, 30}, {2, 10, 12}, {3, 9, 11}});
  const Spans clear = spansOf(4, {{0, 0, 30}, {3, 0, 30}});
  using L = ColourRuns::Layer;
  const std::vector<std::vector<L>> cases = {
      {{&first, translucent}},
      {{&first, translucent}, {&second, opaque}},
      {{&first, translucent}, {&second, opaque}, {&third, opaque}},
      {{&first, translucent}, {&second, opaque}, {&third, other}},
      {{&first, opaque}, {&clear, 0}, {&third, opaque}},
      {{&clear, 0}, {&second, translucent}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ColourRuns laid, cut;
    ASSERT_TRUE(laid.lay(30, 4, cases[i]));
    cut.cut(laidImage(QSize(30, 4), cases[i]));
    EXPECT_EQ(laid, cut) << "case " << i;
  }

  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  const QSize size(211, 120);
  Spans rays[3];
  for (int round = 0; round < 8; ++round) {
    const QPointF focus(size.width() * (u(rng) * 1.4 - 0.2), size.height() * (u(rng) * 1.4 - 0.2));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::vector<L> layers;
    for (int k = 0; k < 3; ++k) {
      AliasedPolygonFill fill(size);
      for (int n = 0; n < 36; ++n) {
        const double angle = 6.2832 * u(rng), b = 0.004 + 0.03 * u(rng), a = 5 + 50 * u(rng);
        const QPointF quad[] = {focus + a * QPointF(std::cos(angle - b), std::sin(angle - b)),
                                focus + a * QPointF(std::cos(angle + b), std::sin(angle + b)),
                                focus + 400 * QPointF(std::cos(angle + b), std::sin(angle + b)),
                                focus + 400 * QPointF(std::cos(angle - b), std::sin(angle - b))};
        fill.addPolygon(quad, 4);
      }
      const std::uint32_t colour = k == 0 ? translucent : k == 1 ? opaque : other;
      fill.fill(image, colour, rays[k]);
      layers.push_back({&rays[k], colour});
    }
    ColourRuns laid, cut;
    ASSERT_TRUE(laid.lay(size.width(), size.height(), layers));
    cut.cut(image);
    EXPECT_EQ(laid, cut) << "round " << round;
  }
}

// A translucent layer over another blends with it: its colour alone is not what the image holds.
TEST(ColourRuns, LaysNoTranslucentLayerOverAnother) {
  const Spans spans = spansOf(2, {{0, 0, 4}});
  const ColourRuns::Layer layers[] = {{&spans, 0xff102030u}, {&spans, 0x80402010u}};
  ColourRuns runs;
  EXPECT_FALSE(runs.lay(8, 2, layers));
  EXPECT_TRUE(runs.empty());
}
