/*
 * Checks the sprite blitter by drawing small atlas cells into small images and comparing pixels,
 * first against hand-worked values and then between rendering routes. The early tests go through
 * blit, which draws on a fresh 6 x 6 target, so their expected colours follow from the texels that
 * atlas lays out. The painter test holds drawSprites to the blitter's result within a small
 * tolerance, while the last two tests ask for equal pixels from the wide, narrow and reference
 * routes. Those routes are picked by switches that stay set after a call, so each test that flips
 * one puts it back.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include <numbers>
#include <vector>

#include "canvas/sprite_batch.h"
#include "canvas_test_util.h"

using namespace grivvet;
using namespace grivvet::test;

namespace {

// Opaque and all different, so a pixel's colour tells which texel was fetched, and premultiplying
// leaves the values as they are.
const QRgb A = qRgba(255, 0, 0, 255);
const QRgb B = qRgba(0, 255, 0, 255);
const QRgb C = qRgba(0, 0, 255, 255);
const QRgb D = qRgba(255, 255, 255, 255);

// A 4 x 2 atlas: a 2 x 2 cell (A B / C D) at (0, 0) and a half-transparent cell at (2, 0).
QImage atlas() {
  QImage img(4, 2, QImage::Format_ARGB32_Premultiplied);
  img.fill(0);
  img.setPixel(0, 0, A);
  img.setPixel(1, 0, B);
  img.setPixel(0, 1, C);
  img.setPixel(1, 1, D);
  // setPixel stores the value unconverted in a premultiplied image, so this texel is a mid grey
  // (about 128) at half alpha.
  img.setPixel(2, 0, qRgba(64, 64, 64, 128));
  img.setPixel(3, 0, qRgba(64, 64, 64, 128));
  img.setPixel(2, 1, qRgba(64, 64, 64, 128));
  img.setPixel(3, 1, qRgba(64, 64, 64, 128));
  return img;
}

// scos and ssin are the scale times the cosine and sine: texel position (u, v) lands at (scos * u
// - ssin * v + tx, ssin * u + scos * v + ty). The colour has straight, not premultiplied, alpha,
// and the default opaque white leaves the texels unchanged.
SpriteCell cell(float scos, float ssin, float tx, float ty, QRgb color = 0xFFFFFFFFu) {
  SpriteCell c;
  c.source = QRect(0, 0, 2, 2);
  c.scos = scos;
  c.ssin = ssin;
  c.tx = tx;
  c.ty = ty;
  c.color = color;
  return c;
}

// With the default fill of 0 the target starts transparent, so a pixel with non-zero alpha must
// have come from a sprite.
QImage blit(std::vector<SpriteCell> cells, BlendMode mode = BlendMode::SrcOver, QRgb fill = 0) {
  QImage target = solid(6, 6, fill);
  blitSprites(target, atlas(), cells, mode);
  return target;
}

}  // namespace

// A pixel takes the texel under its centre. In the scale 2 case pixel (3, 1) has its centre at
// (3.5, 1.5), which maps back to (1.75, 0.75), inside texel (1, 0), hence B.
TEST(SpriteBlitter, PlacesRotatesAndScalesCellsTexelExactly) {
  struct Case {
    const char* name;
    SpriteCell c;
    std::vector<std::pair<QPoint, QRgb>> expected;
  };
  const Case cases[] = {
      {"translate", cell(1, 0, 3, 1), {{{3, 1}, A}, {{4, 1}, B}, {{3, 2}, C}, {{4, 2}, D}}},
      // 90 degrees: (u, v) -> (-v + tx, u + ty); the cell's top row becomes its left column
      // read downwards, mirrored to the left of tx.
      {"rotate 90", cell(0, 1, 3, 1), {{{2, 1}, A}, {{2, 2}, B}, {{1, 1}, C}, {{1, 2}, D}}},
      {"rotate 180", cell(-1, 0, 3, 3), {{{2, 2}, A}, {{1, 2}, B}, {{2, 1}, C}, {{1, 1}, D}}},
      {"scale 2",
       cell(2, 0, 0, 0),
       {{{0, 0}, A}, {{1, 1}, A}, {{2, 0}, B}, {{3, 1}, B}, {{0, 2}, C}, {{3, 3}, D}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage out = blit({c.c});
    // The expected lists may name just some of the pixels, 6 of 16 at scale 2, so the count is
    // what catches stray or missing ones.
    int covered = 0;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) covered += qAlpha(px(out, x, y)) != 0;
    // The squared length of (scos, ssin) is the squared scale, whatever the turn; times the cell's
    // 4 texels it gives 4 pixels at scale 1 and 16 at scale 2.
    const int area = int(c.c.scos * c.c.scos + c.c.ssin * c.c.ssin) * 4;
    EXPECT_EQ(covered, area);
    for (const auto& [at, rgb] : c.expected)
      EXPECT_EQ(px(out, at.x(), at.y()), rgb) << at.x() << "," << at.y();
  }
}

TEST(SpriteBlitter, ColourModulatesEachSprite) {
  // Orange at half alpha over the white texel D: premultiplied (128, 64, 0, 128).
  const QImage out = blit({cell(1, 0, 0, 0, qRgba(255, 128, 0, 128))});
  EXPECT_TRUE(near(px(out, 1, 1), qRgba(128, 64, 0, 128))) << Argb{px(out, 1, 1)};
  EXPECT_TRUE(near(px(out, 0, 0), qRgba(128, 0, 0, 128)));  // red x orange
  EXPECT_TRUE(near(px(out, 1, 0), qRgba(0, 64, 0, 128)));
  // Batch opacity multiplies in too; a fully transparent colour draws nothing.
  QImage target = solid(2, 2, 0);
  const SpriteCell white = cell(1, 0, 0, 0);
  blitSprites(target, atlas(), std::span<const SpriteCell>(&white, 1), BlendMode::SrcOver, 0.5);
  EXPECT_TRUE(near(px(target, 1, 1), qRgba(128, 128, 128, 128)));
  // Zero alpha scales the whole premultiplied texel to zero, and src-over with that leaves the
  // target as it was.
  EXPECT_EQ(blit({cell(1, 0, 0, 0, qRgba(255, 255, 255, 0))}), solid(6, 6, 0));
}

TEST(SpriteBlitter, BlendsInOrderAdditiveAndCutOut) {
  const QRgb grey = qRgba(100, 100, 100, 255);
  SpriteCell half = cell(1, 0, 0, 0);
  half.source = QRect(2, 0, 2, 2);  // (64, 64, 64, 128) texels
  // Src-over: later sprites on top.
  const QImage over = blit({cell(1, 0, 0, 0), half}, BlendMode::SrcOver, grey);
  // The opaque red sprite hides the grey first; the half texel then keeps 127/255 of it, so red is
  // 64 + 127 and green and blue are 64.
  EXPECT_TRUE(near(px(over, 0, 0), qRgba(64 + 127, 64, 64, 255))) << Argb{px(over, 0, 0)};
  const QImage plus = blit({half, half}, BlendMode::Plus, grey);
  // Plus sums the channels: 100 + 64 + 64 = 228, while alpha, 255 + 128 + 128, saturates at 255.
  EXPECT_TRUE(near(px(plus, 0, 0), qRgba(228, 228, 228, 255))) << Argb{px(plus, 0, 0)};
  const QImage cut = blit({half}, BlendMode::DstOut, grey);
  // Dst-out ignores the sprite's colour and keeps 127/255 of the target: 100 becomes about 50 and
  // alpha 255 becomes 127.
  EXPECT_TRUE(near(px(cut, 0, 0), qRgba(50, 50, 50, 127))) << Argb{px(cut, 0, 0)};
  EXPECT_EQ(px(cut, 2, 2), grey);
}

TEST(SpriteBlitter, ClipsAtEdgesAndIgnoresBadCells) {
  // A huge cell first (every pixel takes its nearest texel, A), then cells cut by the edges.
  std::vector<SpriteCell> cells = {cell(1e6f, 0, -5e5f, -5e5f), cell(1, 0, -1, -1),
                                   cell(1, 0, 5, 5), cell(1, 0, -100, 3), cell(0, 0, 1, 1)};
  SpriteCell outside = cell(1, 0, 2, 2);
  // Drawn at (2, 2), this 4 x 4 cell would lie over pixels 2 to 5 both ways, so the check at (3,
  // 3) would show any colour it left.
  outside.source = QRect(10, 10, 4, 4);  // not in the atlas
  cells.push_back(outside);
  const QImage out = blit(cells);
  EXPECT_EQ(px(out, 0, 0), D);  // only the last texel of the first cell is inside
  EXPECT_EQ(px(out, 5, 5), A);  // only the first texel of the third
  EXPECT_EQ(px(out, 3, 3), A);
  EXPECT_EQ(px(out, 1, 0), A);
}

TEST(SpriteBlitter, PainterPathMatchesTheBlitter) {
  const std::vector<SpriteCell> cells = {
      cell(1, 0, 0, 0, qRgba(255, 128, 0, 255)),
      SpriteCell::centred(QRect(0, 0, 2, 2), QPointF(4, 4), 1.0, std::numbers::pi / 2),
      cell(1, 0, 3, 0, qRgba(255, 255, 255, 128)),
  };
  const QImage viaBlitter = blit(cells);
  QImage viaPainter = solid(6, 6, 0);
  {
    // The inner scope ends the painter before the image is read.
    QPainter p(&viaPainter);
    drawSprites(p, atlas(), cells);
  }
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_TRUE(near(px(viaPainter, x, y), px(viaBlitter, x, y), 2))
          << x << "," << y << " painter " << Argb{px(viaPainter, x, y)} << " blitter "
          << Argb{px(viaBlitter, x, y)};
}

namespace grivvet::detail {
// Declared here so the tests can call them; the signatures must stay in step with the definitions
// or the test will not link.
void setBlitterWideVectors(bool allowed);
void setBlitterReferencePath(bool on);
}  // namespace grivvet::detail

TEST(SpriteBlitter, VectorPathsAgreeOnManySprites) {
  // Random turned, scaled, coloured cells over a raster, in src-over, plus and dst-out; the
  // 8-wide, 4-wide and 1-wide (3-pixel-wide raster) paths must give the same pixels.
  std::vector<SpriteCell> cells;
  std::uint32_t seed = 12345;
  // Returns 0 to mod - 1, with mod above zero. The unsigned multiply wraps by design, and the
  // upper 16 bits are used because the low bits of such a generator repeat quickly.
  const auto next = [&seed](int mod) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % std::uint32_t(mod));
  };
  for (int i = 0; i < 300; ++i) {
    const QRect source = next(2) ? QRect(0, 0, 2, 2) : QRect(2, 0, 2, 2);
    // Centres run from -3 to 66.9 across and -3 to 46.9 down, so some cells are cut by the edges
    // of the 64 x 48 target; scales run from 0.5 to 6.4.
    cells.push_back(SpriteCell::centred(source, QPointF(next(700) / 10.0 - 3, next(500) / 10.0 - 3),
                                        0.5 + next(60) / 10.0, next(628) / 100.0,
                                        qRgba(next(256), next(256), next(256), next(256))));
  }
  for (const BlendMode mode : {BlendMode::SrcOver, BlendMode::Plus, BlendMode::DstOut}) {
    SCOPED_TRACE(int(mode));
    const QRgb backdrop = qRgba(40, 80, 120, 200);
    QImage wide = solid(64, 48, backdrop), narrow = solid(64, 48, backdrop);
    detail::setBlitterWideVectors(true);
    blitSprites(wide, atlas(), cells, mode);
    detail::setBlitterWideVectors(false);
    blitSprites(narrow, atlas(), cells, mode);
    detail::setBlitterWideVectors(true);
    EXPECT_EQ(wide, narrow);
    QImage reference = solid(64, 48, backdrop);
    detail::setBlitterReferencePath(true);
    blitSprites(reference, atlas(), cells, mode);
    detail::setBlitterReferencePath(false);
    EXPECT_EQ(wide, reference);

    // The same cells at the same coordinates, so the narrow raster must equal the first three
    // columns of the wide one. The switches are already restored here, so an ASSERT that leaves
    // the test early cannot affect later ones.
    QImage thin = solid(3, 48, backdrop);
    blitSprites(thin, atlas(), cells, mode);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 3; ++x) ASSERT_EQ(px(thin, x, y), px(wide, x, y)) << x << "," << y;
  }
}

TEST(SpriteBlitter, SpanPathDrawsWhatThePerPixelPathDraws) {
  // The row-span path (exact per-row intervals, unchecked fetches, contiguous upright rows)
  // against the plain per-pixel statement, on a 9 x 7 atlas with translucent and transparent
  // texels: upright and turned, whole and fractional scales, minified, cut by every edge.
  QImage art(9, 7, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) {
      // Texel (0, 0) is clear, (1, 1) has alpha 120 and (1, 0) is opaque. Colour varies with
      // position, so fetching a neighbouring texel tends to show up as a different pixel.
      const int a = (x + 2 * y) % 5 == 0 ? 0 : (x * y) % 3 == 1 ? 120 : 255;
      art.setPixel(x, y, qPremultiply(qRgba(25 * x + 10, 30 * y + 5, 90, a)));
    }
  // Cells of at most 4 x 4 texels (spark sizes) take their own route on wide vectors.
  const QRect whole(0, 0, 9, 7), inner(2, 1, 5, 4), spark(1, 2, 4, 4), chip(6, 4, 3, 2);
  struct Case {
    const char* name;
    QRect source;
    QPointF centre;
    double scale, angle;
  };
  const double pi = std::numbers::pi;
  // Centres decide the pixel alignment: 9 x 7 texels about (20.5, 15.5) span x 16 to 25 and y 12
  // to 19, on pixel boundaries, while (20.25, 15.75) puts the edges a quarter pixel off.
  const Case cases[] = {
      {"upright", whole, {20.5, 15.5}, 1, 0},
      {"upright, half-pixel", whole, {20.25, 15.75}, 1, 0},
      {"inner cell", inner, {10, 10}, 1, 0},
      {"scale 2", whole, {20, 16}, 2, 0},
      {"scale 3", inner, {21.3, 14.6}, 3, 0},
      {"scale 1.37", whole, {19.1, 17.2}, 1.37, 0},
      {"minified", whole, {18.6, 12.2}, 0.45, 0},
      {"90 degrees", whole, {20, 15}, 1, pi / 2},
      {"180 degrees", whole, {20.5, 15.5}, 2, pi},
      {"270 degrees", inner, {20, 15}, 1.5, 3 * pi / 2},
      {"turned", whole, {22.2, 13.9}, 1.8, 0.7},
      {"turned, minified", whole, {15.5, 19.5}, 0.6, 2.3},
      {"near upright", whole, {20, 15}, 2, 1e-4},
      {"left edge", whole, {1.2, 15}, 2.5, 0.3},
      {"right edge", whole, {39.4, 15}, 2, 0},
      {"top edge", whole, {20, -1.5}, 1.5, 5.1},
      {"bottom edge", inner, {20, 30.8}, 3, 0},
      {"corner", whole, {0.3, 0.6}, 4, 1.1},
      {"covers the target", whole, {20, 15}, 9, 0.2},
      {"spark, turned", spark, {20.3, 14.8}, 1.3, 0.9},
      {"spark, upright", spark, {10.5, 8.5}, 1, 0},
      {"spark, scaled up", spark, {18, 12}, 4.5, 2.2},
      {"spark at an edge", spark, {39.2, 29.1}, 2, 4},
      {"chip, turned", chip, {5.5, 20.2}, 2.7, 5.5},
      {"chip, minified", chip, {30.4, 6.6}, 0.8, 1.2},
  };
  const QRgb backdrop = qRgba(40, 80, 120, 200);
  const QRgb colours[] = {0xFFFFFFFFu, qRgba(255, 128, 0, 255), qRgba(30, 200, 255, 90)};
  for (const bool wide : {true, false}) {
    detail::setBlitterWideVectors(wide);
    for (const BlendMode mode : {BlendMode::SrcOver, BlendMode::Plus, BlendMode::DstOut}) {
      for (const auto& c : cases) {
        for (const QRgb colour : colours) {
          const SpriteCell cell = SpriteCell::centred(c.source, c.centre, c.scale, c.angle, colour);
          QImage fast = solid(40, 30, backdrop), reference = solid(40, 30, backdrop);
          // Opacity 0.9 makes even opaque white texels translucent, so they have to be blended
          // with the backdrop.
          blitSprites(fast, art, std::span<const SpriteCell>(&cell, 1), mode, 0.9);
          detail::setBlitterReferencePath(true);
          blitSprites(reference, art, std::span<const SpriteCell>(&cell, 1), mode, 0.9);
          detail::setBlitterReferencePath(false);
          // Counting differences gives one message per combination instead of up to 1200, one for
          // each pixel.
          int diff = 0;
          for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) diff += px(fast, x, y) != px(reference, x, y);
          EXPECT_EQ(diff, 0) << c.name << ", mode " << int(mode) << ", wide " << wide << ", colour "
                             << Argb{colour};
        }
      }
    }
  }
  // The loop's last pass leaves wide vectors off.
  detail::setBlitterWideVectors(true);
}
