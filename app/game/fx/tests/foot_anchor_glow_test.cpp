#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <optional>

#include "engine/sprite.h"
#include "fx/edge_glow.h"
#include "fx/foot_anchor.h"

using namespace grivvet;
using namespace grivvet::fx;

namespace {

// An RGBA buffer of w x h transparent pixels with helpers to set alpha.
struct Pixels {
  int w, h;
  std::vector<std::uint8_t> bytes;
  Pixels(int width, int height) : w(width), h(height), bytes(std::size_t(width) * height * 4, 0) {}
  void set(int x, int y, std::uint8_t alpha = 255) {
    bytes[(std::size_t(y) * w + x) * 4 + 3] = alpha;
  }
  void fill(int x0, int y0, int x1, int y1, std::uint8_t alpha = 255) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) set(x, y, alpha);
  }
  FootAnchor foot(QRectF r) const { return scanFootAnchor(bytes.data(), bytes.size(), w, r); }
  FighterSilhouette silhouette(QRectF r) const {
    return scanFighterSilhouette(bytes.data(), bytes.size(), w, r);
  }
};

}  // namespace

TEST(FootAnchorScan, OffsetAndFootprint) {
  const QRectF frame(0, 0, 100, 100);
  {
    Pixels p(100, 100);
    p.fill(0, 0, 100, 80);  // all above the lowest 14 %
    const auto a = p.foot(frame);
    EXPECT_EQ(a.offset, 0.0);
    EXPECT_EQ(a.footprintHalf, 0.04);
  }
  {
    Pixels p(100, 100);
    p.fill(50, 90, 51, 100);  // one column at the centre
    const auto a = p.foot(frame);
    EXPECT_NEAR(a.offset, 0.0, 0.011);
    EXPECT_EQ(a.footprintHalf, 0.04);
  }
  {
    Pixels p(100, 100);
    p.fill(0, 95, 100, 100);                      // whole width
    EXPECT_EQ(p.foot(frame).footprintHalf, 0.4);  // 0.495 clamped
  }
  {
    Pixels p(100, 100);
    p.fill(10, 95, 11, 100, 39);  // below the opacity threshold
    p.fill(10, 90, 11, 91, 40);   // 40 % left of centre
    EXPECT_EQ(p.foot(frame).offset, -0.25);
  }
}

TEST(SilhouetteScan, CellsGrowAndFramesKeepTheirIndex) {
  Pixels one(24, 24);
  one.set(0, 0);
  const auto s = one.silhouette(QRectF(0, 0, 24, 24));
  int set = 0;
  for (auto c : s.cells) set += c;
  EXPECT_EQ(set, 4);
  EXPECT_TRUE(s.cells[0] && s.cells[1] && s.cells[24] && s.cells[25]);

  // A sheet of 4 x 2 frames of 8 x 8; frame 2 is empty.
  Pixels sheet(32, 16);
  for (int f = 0; f < 8; ++f) {
    if (f == 2) continue;
    const int x0 = (f % 4) * 8, y0 = (f / 4) * 8;
    sheet.fill(x0 + 3, y0 + 2 + f % 2, x0 + 5, y0 + 7);
  }
  const auto sheetSil = sheet.silhouette(QRectF(0, 0, 8, 8));
  ASSERT_EQ(sheetSil.frames.size(), 8u);
  EXPECT_EQ(sheetSil.frame(2), nullptr);  // empty marker reads like a missing frame
  EXPECT_EQ(sheetSil.frame(8), nullptr);
  ASSERT_NE(sheetSil.frame(3), nullptr);
  EXPECT_DOUBLE_EQ(sheetSil.frame(3)->top, 3.0 / 8);
  EXPECT_DOUBLE_EQ(sheetSil.frame(4)->top, 2.0 / 8);
  EXPECT_DOUBLE_EQ(sheetSil.frame(4)->bottom, 7.0 / 8);
  // Medians over the seven non-empty frames (tops: three at 2/8, four at 3/8).
  EXPECT_DOUBLE_EQ(*sheetSil.medianTop(), 3.0 / 8);
  EXPECT_DOUBLE_EQ(*sheetSil.medianBottom(), 7.0 / 8);
}

TEST(FootAnchorCache, MeasuresOnceAndReadsBack) {
  EXPECT_FALSE(footAnchorOffsetFor("never"));
  EXPECT_EQ(fighterSilhouetteFor("never"), nullptr);
  QImage img(100, 100, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter(&img).fillRect(QRect(0, 95, 20, 5), Qt::black);
  const double off = measureFootAnchor("cache_test", img, QRectF(0, 0, 100, 100));
  EXPECT_LT(off, 0);
  img.fill(Qt::transparent);
  EXPECT_EQ(measureFootAnchor("cache_test", img, QRectF(0, 0, 100, 100)), off);
  EXPECT_EQ(*footprintHalfFor("cache_test"), 0.095);
  EXPECT_EQ(measureFootAnchor("cache_null", QImage(), QRectF(0, 0, 1, 1)), 0.0);
  EXPECT_FALSE(measureFighterSilhouette("sil_null", QImage(), QRectF(0, 0, 1, 1)));
  EXPECT_EQ(fighterSilhouetteFor("sil_null"), nullptr);
}

TEST(GlowMasks, CellRules) {
  EXPECT_EQ(EdgeGlowPainter::cellsFor(40), 32);
  EXPECT_EQ(EdgeGlowPainter::cellsFor(250), 125);
  EXPECT_EQ(EdgeGlowPainter::cellsFor(500), 192);
  EXPECT_EQ(EdgeGlowPainter::tongueStrideFor(125), 6);
  EXPECT_EQ(EdgeGlowPainter::tongueRiseFor(125), 12);
  EXPECT_EQ(EdgeGlowPainter::tongueStrideFor(32), 2);
  EXPECT_EQ(EdgeGlowPainter::tongueRiseFor(32), 3);

  Pixels p(40, 40);
  p.set(5, 4, 7);
  p.set(6, 4, 8);
  const auto exact = GlowMask::fromPixels(p.bytes.data(), p.w, p.h, 32, 2, 3, 32, 32);
  EXPECT_FALSE(exact.solid[1 * 32 + 3]);
  EXPECT_TRUE(exact.solid[1 * 32 + 4]);
  EXPECT_EQ(exact.solidCells, (std::vector<std::uint32_t>{36}));
  EXPECT_EQ(exact.columnTops[4], 1);
  EXPECT_EQ(exact.columnTops[3], -1);

  // Each column's highest and lowest covered rows (the pools sink feet to the lowest), -1 for
  // an empty column; a gap between two covered cells does not end a column.
  Pixels c(4, 4);
  c.set(1, 0);
  c.set(1, 1);
  c.set(2, 1);
  c.set(2, 2);
  c.set(1, 3);
  const auto columns = GlowMask::fromPixels(c.bytes.data(), c.w, c.h, 4, 0, 0, 4, 4);
  EXPECT_EQ(columns.columnTops, (std::vector<std::int32_t>{-1, 0, 1, -1}));
  EXPECT_EQ(columns.columnBottoms, (std::vector<std::int32_t>{-1, 3, 2, -1}));

  // One cell over a 4 x 4 rectangle hanging 2 px off the image's right edge counts only the
  // 8 pixels inside; exactly half of them covered covers the cell.
  Pixels q(4, 4);
  q.fill(2, 0, 4, 1);
  q.set(2, 1);
  EXPECT_FALSE(GlowMask::fromPixels(q.bytes.data(), q.w, q.h, 1, 2, 0, 4, 4).solid[0]);
  q.set(3, 1);
  EXPECT_TRUE(GlowMask::fromPixels(q.bytes.data(), q.w, q.h, 1, 2, 0, 4, 4).solid[0]);
}

TEST(GlowMasks, HashWrapsIn32Bits) {
  // Worked by hand: seed 1, a 0, b 0.
  std::uint32_t h = (1u * 0x9E3779B1u) ^ 0x811C9DC5u;
  h = (h * 0x01000193u) & 0x3FFFFFFFu;
  h = (h * 0x01000193u) & 0x3FFFFFFFu;
  h ^= h >> 13;
  EXPECT_EQ(EdgeGlowPainter::mix(1, 0, 0), h);
  // Inputs are taken by their low 32 bits and products wrap.
  EXPECT_EQ(EdgeGlowPainter::mix(0xFFFFFFFFu, 7, 9), EdgeGlowPainter::mix(std::uint32_t(-1), 7, 9));
  const double v = EdgeGlowPainter::hash01(3, 4, 5);
  EXPECT_GE(v, 0);
  EXPECT_LT(v, 1);
}

TEST(GlowMasks, EmptyMaskPaintsNothingAndHasNoTongues) {
  Pixels p(32, 32);
  const auto mask = GlowMask::fromPixels(p.bytes.data(), 32, 32, 32, 0, 0, 32, 32);
  EXPECT_TRUE(EdgeGlowPainter::tonguesAt(mask, 9, 0.4).empty());
  QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter painter(&img);
    EdgeGlowPainter::paint(painter, mask, QSizeF(64, 64), 2,
                           AbilityPalette{"x", 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}, 1, 1, 0, 0);
  }
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(qAlpha(img.pixel(x, y)), 0);
}

TEST(GlowMasks, HaloRingsAroundABlock) {
  Pixels p(32, 32);
  p.fill(12, 12, 20, 28);
  const auto mask = GlowMask::fromPixels(p.bytes.data(), 32, 32, 32, 0, 0, 32, 32);
  int m = 0;
  const auto grid = EdgeGlowPainter::toneGrid(mask, 2, 1, 0, 0, &m);
  const int W = 32 + 2 * m;
  auto tone = [&](int r, int c) { return grid[std::size_t(r + m) * W + (c + m)]; };
  EXPECT_EQ(tone(20, 15), 1);  // body: core
  EXPECT_EQ(tone(20, 11), 1);  // radius 1 ring: core
  EXPECT_EQ(tone(20, 10), 2);  // radius 2 ring: glow
  EXPECT_EQ(tone(20, 21), 2);
  EXPECT_EQ(tone(20, 22), 3);  // the spark at reach, frame 0 points right
  EXPECT_EQ(tone(20, 9), 0);   // no spark on the left in frame 0
  EXPECT_EQ(tone(31, 0), 0);
}

TEST(GlowMasks, CachedPerFrameAndCellCount) {
  QImage img(64, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter(&img).fillRect(QRect(4, 4, 8, 8), Qt::white);
  const Sprite first(img, QRectF(0, 0, 32, 32));
  const Sprite second(img, QRectF(32, 0, 32, 32));
  EXPECT_EQ(GlowMask::cached(first, 32), nullptr);
  auto a = GlowMask::forSprite(first, 32);
  ASSERT_TRUE(a);
  EXPECT_EQ(GlowMask::cached(first, 32), a);
  EXPECT_EQ(GlowMask::cached(first, 64), nullptr);
  auto b = GlowMask::forSprite(second, 32);
  EXPECT_NE(a, b);
  EXPECT_TRUE(b->solidCells.empty());
  EXPECT_EQ(a->solidCells.size(), 64u);
}

namespace {

// An image whose alpha varies across the threshold pixel by pixel, in `format`.
QImage alphaNoise(QImage::Format format, int w, int h, unsigned seed) {
  QImage img(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int pick = int(seed >> 16) % 6;
      const int alpha = pick == 0   ? 0
                        : pick == 1 ? 7
                        : pick == 2 ? 8
                        : pick == 3 ? 255
                                    : int(seed >> 8) % 256;
      img.setPixel(x, y, qRgba(90, 160, 30, alpha));
    }
  return img.convertToFormat(format);
}

void expectSameMask(const GlowMask& a, const GlowMask& b) {
  EXPECT_EQ(a.cells, b.cells);
  EXPECT_EQ(a.solid, b.solid);
  EXPECT_EQ(a.solidCells, b.solidCells);
  EXPECT_EQ(a.columnTops, b.columnTops);
  EXPECT_EQ(a.columnBottoms, b.columnBottoms);
}

}  // namespace

// A sprite's mask reads only the pixels under its frame, straight from the image where it can:
// it must match the mask of the whole image converted to RGBA, in every format and for frames
// off the pixel grid, scaled, or reaching out of the image.
TEST(GlowMasks, FrameReadMatchesTheWholeConvertedImage) {
  const QImage::Format formats[] = {QImage::Format_ARGB32_Premultiplied,
                                    QImage::Format_ARGB32,
                                    QImage::Format_RGBA8888,
                                    QImage::Format_RGBA8888_Premultiplied,
                                    QImage::Format_RGB32,
                                    QImage::Format_ARGB4444_Premultiplied,
                                    QImage::Format_Indexed8};
  struct Frame {
    QRectF source;
    int cells;
  };
  const Frame frames[] = {
      {QRectF(32, 0, 32, 32), 32},           // one pixel a cell
      {QRectF(3.5, 2.25, 40.5, 37.75), 17},  // off the grid
      {QRectF(0, 8, 64, 64), 20},            // several pixels a cell
      {QRectF(10, 20, 16, 16), 40},          // cells smaller than pixels
      {QRectF(-5, 50, 40, 40), 16},          // partly outside
      {QRectF(70, -3, 20, 20), 20},          // partly outside, one pixel a cell
      {QRectF(200, 200, 30, 30), 10},        // wholly outside
  };
  unsigned seed = 7;
  for (QImage::Format format : formats)
    for (const Frame& f : frames) {
      SCOPED_TRACE(::testing::Message() << "format " << int(format) << " frame " << f.source.x()
                                        << "," << f.source.y() << " cells " << f.cells);
      const QImage img = alphaNoise(format, 80, 72, ++seed);
      const QImage rgba = img.convertToFormat(QImage::Format_RGBA8888);
      const GlowMask whole =
          GlowMask::fromPixels(rgba.constBits(), rgba.width(), rgba.height(), f.cells, f.source.x(),
                               f.source.y(), f.source.width(), f.source.height());
      const auto read = GlowMask::forSprite(Sprite(img, f.source), f.cells);
      ASSERT_TRUE(read);
      expectSameMask(*read, whole);
      // Served from the cache the second time, unchanged.
      const auto again = GlowMask::forSprite(Sprite(img, f.source), f.cells);
      EXPECT_EQ(again, read);
    }
}

// Drawing into an image gives it a new cache key, shared or not: its frames' masks are measured
// again instead of served from before.
TEST(GlowMasks, ChangedImageIsNotServedAnOldMask) {
  const QRectF frame(0, 0, 32, 32);
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "image still held by the old sprite" : "image changed in place");
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter(&img).fillRect(QRect(4, 4, 8, 8), Qt::white);
    std::optional<Sprite> before(std::in_place, img, frame);
    const auto old = GlowMask::forSprite(*before, 32);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->solidCells.size(), 64u);
    if (!shared) before.reset();
    QPainter(&img).fillRect(QRect(16, 16, 10, 10), Qt::white);
    const Sprite after(img, frame);
    EXPECT_EQ(GlowMask::cached(after, 32), nullptr);
    const auto fresh = GlowMask::forSprite(after, 32);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->solidCells.size(), 164u);
    const QImage rgba = img.convertToFormat(QImage::Format_RGBA8888);
    expectSameMask(*fresh, GlowMask::fromPixels(rgba.constBits(), 32, 32, 32, 0, 0, 32, 32));
    if (shared) {
      EXPECT_EQ(GlowMask::cached(*before, 32), old);
    }
  }
}
