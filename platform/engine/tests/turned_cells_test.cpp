// The direct route for turned cells against Qt's own drawing of the same cells.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "canvas/sprite_batch.h"
#include "canvas/texel_compose.h"
#include "canvas/whole_image_tint.h"
#include "engine/sprite_blit.h"
#include "engine/turned_cells.h"

namespace grivvet {
namespace {

// Runs `body` with wide vectors allowed (where the processor has them) and without, so that both
// routes are held to Qt.
template <class Body>
void eachRoute(Body body) {
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide vectors" : "plain");
    setTexelComposeWide(wide);
    body();
  }
  setTexelComposeWide(true);
}

std::uint32_t premultiplied(std::mt19937& rng) {
  const int kind = int(rng() % 4);
  const std::uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
  auto channel = [&] { return a == 0 ? 0u : std::uint32_t(rng() % (a + 1)); };
  return (a << 24) | (channel() << 16) | (channel() << 8) | channel();
}

QImage noise(int w, int h, std::mt19937& rng) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) row[x] = premultiplied(rng);
  }
  return image;
}

struct Case {
  SpriteCell cell;
  QTransform base;
  double opacity;
  BlendMode mode;
  bool clipped;
};

enum class Cells { turned, large, level };

// `large`: turned source-over cells 16 pixels or more across (Qt's transform blitter); `level`:
// scaled cells that are not turned (its scale blitter, or a rectangle of transformed-texture spans
// when additive). Both reach past the image's edges at times.
Case randomCase(std::mt19937& rng, const QImage& atlas, Cells kind) {
  const bool large = kind != Cells::turned;
  std::uniform_real_distribution<double> unit(0, 1);
  Case c;
  const int w = large ? 12 + int(rng() % 30) : 1 + int(rng() % 30);
  const int h = large ? 12 + int(rng() % 30) : 1 + int(rng() % 30);
  const int x = int(rng() % (atlas.width() - w + 1)), y = int(rng() % (atlas.height() - h + 1));
  const double scale = kind == Cells::large   ? 1.4 + 1.6 * unit(rng)
                       : kind == Cells::level ? 0.3 + 2.2 * unit(rng)
                                              : 0.4 + 1.6 * unit(rng);
  const double angle = kind == Cells::level ? 0 : 6.283 * unit(rng);
  c.cell.source = QRect(x, y, w, h);
  c.cell.scos = float(std::cos(angle) * scale);
  c.cell.ssin = float(std::sin(angle) * scale);
  c.cell.tx = float(large ? -30 + 170 * unit(rng) : 20 + 70 * unit(rng));
  c.cell.ty = float(large ? -30 + 160 * unit(rng) : 20 + 60 * unit(rng));
  const int alphas[] = {255, 61, 128, 1, int(rng() % 256)};
  // A third of the cells tinted (their tinted copies take the route).
  const bool tinted = rng() % 3 == 0;
  c.cell.color =
      tinted ? qRgba(int(rng() % 256), int(rng() % 256), int(rng() % 256), alphas[rng() % 5])
             : qRgba(255, 255, 255, alphas[rng() % 5]);
  // A scene's camera: a plain shift, a zoom, a mirror.
  const int camera = int(rng() % 3);
  c.base = camera == 0   ? QTransform::fromTranslate(unit(rng) * 3, unit(rng) * 3)
           : camera == 1 ? QTransform::fromScale(1.3, 1.3).translate(-4.25, 2.5)
                         : QTransform(-1, 0, 0, 1, 100.5, 0);
  c.opacity = rng() % 2 ? 1.0 : 0.5 + 0.5 * unit(rng);
  c.mode = kind != Cells::large && rng() % 2 ? BlendMode::Plus : BlendMode::SrcOver;
  c.clipped = rng() % 8 == 0;
  return c;
}

void paint(QImage& target, const QImage& atlas, const Case& c, bool direct) {
  QPainter p(&target);
  if (c.clipped) p.setClipRect(QRect(10, 12, 60, 50));
  p.setWorldTransform(c.base);
  const std::span<const SpriteCell> cells(&c.cell, 1);
  if (direct)
    drawTurnedCells(p, atlas, cells, c.mode, c.opacity);
  else
    drawSprites(p, atlas, cells, c.mode, c.opacity);
}

bool tookDirectRoute(const QImage& atlas, const Case& c) {
  QImage scratch(110, 100, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&scratch);
  if (c.clipped) p.setClipRect(QRect(10, 12, 60, 50));
  const QTransform world =
      QTransform(c.cell.scos, c.cell.ssin, -c.cell.ssin, c.cell.scos, c.cell.tx, c.cell.ty) *
      c.base;
  const double opacity = c.opacity * qAlpha(c.cell.color) / 255.0;
  if ((c.cell.color | 0xFF000000u) != 0xFFFFFFFFu) {
    const QImage tinted = tintedSpriteCell(atlas, c.cell.source, c.cell.color | 0xFF000000u);
    return blitTurnedCell(p, tinted, tinted.rect(), world, opacity, c.mode);
  }
  return blitTurnedCell(p, atlas, c.cell.source, world, opacity, c.mode);
}

// Every pixel equal to Qt's over thousands of cells: sizes from one texel to past Qt's 16-pixel
// switch, dense and sparse cells, every angle, white and tinted cells, translucent and clear
// texels over a noisy ground, constant opacities, additive and source-over, mirrored and zoomed
// cameras, clipped and not; cells the route cannot match fall back to the painter, so they are
// equal too. Draws `count` random
// cells both ways and returns how many took the direct route.
int expectQtsPixels(std::mt19937& rng, int count, Cells kind) {
  // The right half is sparse, as mote art is: a few lit texels in mostly clear cells.
  QImage atlas = noise(128, 64, rng);
  for (int y = 0; y < atlas.height(); ++y)
    for (int x = atlas.width() / 2; x < atlas.width(); ++x)
      if (rng() % 100 < 96) atlas.setPixel(x, y, 0);
  const QImage ground = noise(110, 100, rng);
  int differing = 0, direct = 0;
  for (int i = 0; i < count; ++i) {
    const Case c = randomCase(rng, atlas, kind);
    QImage expected = ground.copy(), actual = ground.copy();
    paint(expected, atlas, c, false);
    paint(actual, atlas, c, true);
    direct += tookDirectRoute(atlas, c);
    if (expected != actual) {
      ++differing;
      if (differing <= 5)
        ADD_FAILURE() << "case " << i << " source " << c.cell.source.x() << "," << c.cell.source.y()
                      << " " << c.cell.source.width() << "x" << c.cell.source.height() << " scos "
                      << c.cell.scos << " ssin " << c.cell.ssin << " at " << c.cell.tx << ","
                      << c.cell.ty << " alpha " << qAlpha(c.cell.color) << " opacity " << c.opacity
                      << " plus " << (c.mode == BlendMode::Plus) << " clipped " << c.clipped;
    }
  }
  EXPECT_EQ(differing, 0);
  return direct;
}

TEST(TurnedCells, MatchQtsDrawingPixelForPixel) {
  eachRoute([] {
    std::mt19937 rng(7);
    // Most cells are the route's own (the rest: clipped or off the image).
    EXPECT_GT(expectQtsPixels(rng, 4000, Cells::turned), 3000) << "of 4000";
  });
}

// Source-over cells 16 pixels or more across follow Qt's transform blitter instead: its own
// corner order, trapezoids, row ends and texel walk, cut by the clip and the image's edges.
TEST(TurnedCells, LargeSourceOverCellsMatchQtsTransformBlitter) {
  eachRoute([] {
    std::mt19937 rng(11);
    EXPECT_GT(expectQtsPixels(rng, 3000, Cells::large), 2500) << "of 3000";
  });
}

// Level cells (smoke wisps) too: source-over through the scale blitter's steps, mirrored ones
// from the far edge; additive ones as the engine's rectangle of transformed-texture spans.
TEST(TurnedCells, LevelCellsMatchQtsScaleBlitterAndSpans) {
  eachRoute([] {
    std::mt19937 rng(13);
    EXPECT_GT(expectQtsPixels(rng, 3000, Cells::level), 2500) << "of 3000";
  });
}

// Mote art: a few lit texels in a mostly clear cell, where only the pixels that can sample the
// lit texels are visited. Lit texels on the cell's edge reach further, as samples past the cell
// are held on its edge texels. Each layout is drawn turned, level and mirrored, at sizes from
// under a texel to three pixels a texel, additive and source-over, over a noisy ground.
struct SparseLayout {
  const char* name;
  std::vector<QPoint> lit;  // in the 12x10 cell
};
const SparseLayout kSparseLayouts[] = {
    {"one texel inside", {{5, 4}}},
    {"a cluster off centre", {{2, 2}, {3, 2}, {3, 3}}},
    {"on the first column and row", {{0, 0}, {0, 5}, {6, 0}}},
    {"on the last column and row", {{11, 9}, {11, 3}, {4, 9}}},
    {"two opposite corners", {{0, 9}, {11, 0}}},
    {"one texel on the right edge", {{11, 4}}},
};
const QRect kSparseCell(8, 6, 12, 10);

QImage sparseAtlas(const SparseLayout& layout) {
  QImage atlas(40, 30, QImage::Format_ARGB32_Premultiplied);
  atlas.fill(Qt::transparent);
  for (const QPoint& p : layout.lit)
    atlas.setPixel(kSparseCell.topLeft() + p, p.x() % 2 ? 0xffffffffu : 0x80604020u);
  return atlas;
}

TEST(TurnedCells, SparseCellsMatchQtWhereverTheirLitTexelsSit) {
  const QRect cell = kSparseCell;
  eachRoute([&] {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> unit(0, 1);
    const QImage ground = noise(110, 100, rng);
    for (const SparseLayout& layout : kSparseLayouts) {
      SCOPED_TRACE(layout.name);
      const QImage atlas = sparseAtlas(layout);
      int differing = 0;
      for (int i = 0; i < 300; ++i) {
        Case c;
        const double scale = 0.4 + 2.6 * unit(rng);
        const double angle = i % 10 == 0 ? 0 : 6.283 * unit(rng);
        c.cell.source = cell;
        c.cell.scos = float(std::cos(angle) * scale);
        c.cell.ssin = float(std::sin(angle) * scale);
        c.cell.tx = float(20 + 60 * unit(rng));
        c.cell.ty = float(20 + 50 * unit(rng));
        c.cell.color = qRgba(255, 255, 255, i % 3 ? 255 : 97);
        c.base = i % 4 == 0 ? QTransform(-1.5, 0, 0, 1.5, 150.5, -20)
                            : QTransform::fromTranslate(unit(rng), unit(rng));
        c.opacity = 1.0;
        c.mode = i % 2 ? BlendMode::Plus : BlendMode::SrcOver;
        c.clipped = false;
        QImage expected = ground.copy(), actual = ground.copy();
        paint(expected, atlas, c, false);
        paint(actual, atlas, c, true);
        if (expected != actual && ++differing <= 3)
          ADD_FAILURE() << "case " << i << " scale " << scale << " angle " << angle << " at "
                        << c.cell.tx << "," << c.cell.ty << " plus " << (c.mode == BlendMode::Plus);
      }
      EXPECT_EQ(differing, 0);
    }
  });
}

// Level additive cells (the halo copies around motes) leave alone the ends of rows and whole rows
// whose samples fall outside the lit texels. Held to Qt with the lit texels on the cell's edges
// (clamped samples reach past them), scaled down and up, mirrored either way, at fractional
// offsets and constant alphas.
TEST(TurnedCells, SparseLevelAdditiveCellsMatchQt) {
  eachRoute([] {
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> unit(0, 1);
    const QImage ground = noise(110, 100, rng);
    const QTransform cameras[] = {QTransform(-1.5, 0, 0, 1.5, 150.5, -20),
                                  QTransform(1.25, 0, 0, -1, 0.5, 110.25), QTransform()};
    for (const SparseLayout& layout : kSparseLayouts) {
      SCOPED_TRACE(layout.name);
      const QImage atlas = sparseAtlas(layout);
      int differing = 0, direct = 0;
      for (int i = 0; i < 240; ++i) {
        Case c;
        const double scale = 0.3 + 2.7 * unit(rng);
        c.cell.source = kSparseCell;
        c.cell.scos = float(scale);
        c.cell.ssin = 0;
        c.cell.tx = float(20 + 60 * unit(rng));
        c.cell.ty = float(20 + 50 * unit(rng));
        c.cell.color = qRgba(255, 255, 255, i % 2 ? 255 : 61);
        c.base = cameras[i % 3] * QTransform::fromTranslate(unit(rng), unit(rng));
        c.opacity = 1.0;
        c.mode = BlendMode::Plus;
        c.clipped = false;
        QImage expected = ground.copy(), actual = ground.copy();
        paint(expected, atlas, c, false);
        paint(actual, atlas, c, true);
        direct += tookDirectRoute(atlas, c);
        if (expected != actual && ++differing <= 3)
          ADD_FAILURE() << "case " << i << " scale " << scale << " at " << c.cell.tx << ","
                        << c.cell.ty;
      }
      EXPECT_EQ(differing, 0);
      EXPECT_EQ(direct, 240);
    }
  });
}

// Cells around the image's edges and the clip's, just inside, straddling and wholly past them,
// at every angle (quarter turns and plain shifts included), mirrored and zoomed, additive and
// source-over: the same pixels as Qt's. A cell wholly past them is the route's own (nothing
// to draw), so it never reaches the painter.
TEST(TurnedCells, CellsAtAndPastTheEdgesMatchQt) {
  eachRoute([] {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> unit(0, 1);
    QImage atlas = noise(64, 48, rng);
    const QImage ground = noise(110, 100, rng);
    const double angles[] = {0, 1.5707963267948966, 3.14159265358979, 0.3, 2.2, 4.0, 5.9};
    int differing = 0, far = 0, farAndDirect = 0;
    for (int i = 0; i < 3000; ++i) {
      Case c = randomCase(rng, atlas, Cells::turned);
      const double angle = i % 3 == 0 ? angles[rng() % 7] : 6.283 * unit(rng);
      const double scale = 0.4 + 2.6 * unit(rng);
      c.cell.scos = float(std::cos(angle) * scale);
      c.cell.ssin = float(std::sin(angle) * scale);
      // From well past the left and top edges to well past the right and bottom ones, with many
      // a pixel or two from an edge.
      auto place = [&](double size) {
        const double edge = rng() % 2 ? -c.cell.source.width() * scale : size;
        return rng() % 2 ? -80 + (size + 160) * unit(rng) : edge + (unit(rng) - 0.5) * 8;
      };
      c.cell.tx = float(place(110));
      c.cell.ty = float(place(100));
      QImage expected = ground.copy(), actual = ground.copy();
      paint(expected, atlas, c, false);
      paint(actual, atlas, c, true);
      const QTransform world =
          QTransform(c.cell.scos, c.cell.ssin, -c.cell.ssin, c.cell.scos, c.cell.tx, c.cell.ty) *
          c.base;
      const QRectF bounds = world.mapRect(QRectF(QPointF(0, 0), QSizeF(c.cell.source.size())));
      if (!c.clipped && !bounds.adjusted(-3, -3, 3, 3).intersects(QRectF(ground.rect()))) {
        ++far;
        farAndDirect += tookDirectRoute(atlas, c);
      }
      if (expected != actual && ++differing <= 5)
        ADD_FAILURE() << "case " << i << " " << c.cell.source.width() << "x"
                      << c.cell.source.height() << " scos " << c.cell.scos << " ssin "
                      << c.cell.ssin << " at " << c.cell.tx << "," << c.cell.ty << " plus "
                      << (c.mode == BlendMode::Plus) << " clipped " << c.clipped;
    }
    EXPECT_EQ(differing, 0);
    // Every cell a few pixels past the image's edges is the route's (a painter's own clip is
    // not one it knows, so clipped cells are left out).
    EXPECT_GT(far, 1000);
    EXPECT_EQ(farAndDirect, far);
  });
}

// A batch (a text row's strips) looks the painter's image and clip up once: the cells must still
// land in order, overlapping one another, as Qt draws them one by one. Batches of every kind of
// cell, white and tinted, under a clip or not, on a premultiplied atlas and on one the route
// leaves to Qt, each drawn by both routes.
TEST(TurnedCells, BatchesMatchQtsCellByCellDrawing) {
  struct Batch {
    const char* name;
    Cells kind;
    QImage::Format atlasFormat;
    bool ownSize = false;  // the cells at scale one, as a text row's landed strips are
  };
  const Batch batches[] = {
      {"turned", Cells::turned, QImage::Format_ARGB32_Premultiplied},
      {"large turned", Cells::large, QImage::Format_ARGB32_Premultiplied},
      {"level", Cells::level, QImage::Format_ARGB32_Premultiplied},
      {"level at their own size", Cells::level, QImage::Format_ARGB32_Premultiplied, true},
      {"atlas not premultiplied", Cells::large, QImage::Format_ARGB32},
  };
  eachRoute([&] {
    std::mt19937 rng(31);
    const QImage ground = noise(110, 100, rng);
    for (const Batch& batch : batches) {
      SCOPED_TRACE(batch.name);
      const QImage atlas = noise(128, 64, rng).convertToFormat(batch.atlasFormat);
      int differing = 0;
      for (int i = 0; i < 60; ++i) {
        // The painter's camera, clip, opacity and mode are the first case's; every cell its own.
        Case first = randomCase(rng, atlas, batch.kind);
        first.clipped = i % 3 == 0;
        std::vector<SpriteCell> cells;
        for (int k = 0; k < 24; ++k) {
          cells.push_back(randomCase(rng, atlas, batch.kind).cell);
          if (batch.ownSize) cells.back().scos = 1;
        }
        QImage expected = ground.copy(), actual = ground.copy();
        for (QImage* image : {&expected, &actual}) {
          QPainter p(image);
          if (first.clipped) p.setClipRect(QRect(10, 12, 60, 50));
          p.setWorldTransform(first.base);
          if (image == &actual) {
            // The clip made known, as the game root makes it, so that clipped batches are the
            // route's too.
            const RectClipScope scope(p);
            drawTurnedCellBatch(p, atlas, cells, first.mode, first.opacity);
            continue;
          }
          for (const SpriteCell& cell : cells)
            drawSprites(p, atlas, std::span<const SpriteCell>(&cell, 1), first.mode, first.opacity);
        }
        if (expected != actual && ++differing <= 3)
          ADD_FAILURE() << "batch " << i << " clipped " << first.clipped << " plus "
                        << (first.mode == BlendMode::Plus);
      }
      EXPECT_EQ(differing, 0);
    }
  });
}

// The route must carry the draws it is for, or the comparisons above prove nothing: turned cells
// of any size, source-over and additive.
TEST(TurnedCells, DrawsSmallAndAdditiveTurnedCellsItself) {
  QImage target(64, 64, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::transparent);
  QImage atlas(32, 32, QImage::Format_ARGB32_Premultiplied);
  atlas.fill(0xff336699u);
  QPainter p(&target);
  const QTransform turned = QTransform().translate(30, 30).rotate(33);
  EXPECT_TRUE(blitTurnedCell(p, atlas, QRect(0, 0, 10, 8), turned, 1, BlendMode::SrcOver));
  EXPECT_TRUE(blitTurnedCell(p, atlas, QRect(0, 0, 30, 30), turned, 0.5, BlendMode::Plus));
  // Larger source-over draws take Qt's transform blitter's steps; level ones are not turned.
  EXPECT_TRUE(blitTurnedCell(p, atlas, QRect(0, 0, 30, 30), turned, 1, BlendMode::SrcOver));
  EXPECT_FALSE(blitTurnedCell(p, atlas, QRect(0, 0, 10, 8), QTransform::fromTranslate(3, 3), 1,
                              BlendMode::SrcOver));
  EXPECT_FALSE(blitTurnedCell(p, atlas, QRect(0, 0, 10, 8), turned, 1, BlendMode::Screen));
}

// A cell drawn at a target of its own (not at the origin of its transform) follows Qt's transform
// blitter too: the target's corners mapped as the engine maps them, at fractional places, turned,
// mirrored or sheared, at any opacity, reaching past the image's edges. Level, small and smoothed
// draws are left to Qt.
TEST(TurnedCells, ImagesAtATargetMatchQtsTransformBlitter) {
  eachRoute([] {
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> unit(0, 1);
    const QImage ground = noise(140, 120, rng);
    QImage atlas = noise(90, 70, rng);
    // Clear stretches, as in effect sheets.
    QPainter(&atlas).fillRect(QRect(0, 0, 40, 30), Qt::transparent);
    int drawn = 0, differing = 0;
    for (int i = 0; i < 600; ++i) {
      const QRect source(int(unit(rng) * 20), int(unit(rng) * 20), 16 + int(unit(rng) * 50),
                         16 + int(unit(rng) * 40));
      const QRectF target(QPointF(-40 + 80 * unit(rng), -40 + 80 * unit(rng)), source.size());
      QTransform t;
      t.translate(20 + 100 * unit(rng), 10 + 100 * unit(rng));
      if (i % 3 == 0) t.scale(-1, 1);
      t.rotate(360 * unit(rng));
      if (i % 5 == 0) t.shear(0.3 * unit(rng), 0);
      if (i % 7 == 0) t.scale(0.5 + unit(rng), 0.5 + unit(rng));
      const double opacity = i % 4 == 0 ? 1.0 : unit(rng);
      QImage expected = ground.copy(), actual = ground.copy();
      {
        QPainter p(&expected);
        p.setTransform(t);
        p.setOpacity(opacity);
        p.drawImage(target, atlas, QRectF(source));
      }
      QPainter p(&actual);
      if (blitTurnedImage(p, atlas, source, target, t, opacity)) {
        ++drawn;
      } else {
        p.setTransform(t);
        p.setOpacity(opacity);
        p.drawImage(target, atlas, QRectF(source));
      }
      p.end();
      if (expected != actual && ++differing <= 3)
        ADD_FAILURE() << "case " << i << " at " << target.x() << "," << target.y();
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, 500) << "of 600";
  });

  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  const QImage atlas(32, 32, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  const QTransform turned = QTransform().translate(30, 30).rotate(33);
  const QRectF target(2.5, 3, 30, 30);
  EXPECT_FALSE(
      blitTurnedImage(p, atlas, QRect(0, 0, 30, 30), target, QTransform::fromScale(-2, 2), 1));
  EXPECT_FALSE(blitTurnedImage(p, atlas, QRect(0, 0, 8, 8), QRectF(0, 0, 8, 8), turned, 1));
  EXPECT_FALSE(blitTurnedImage(p, atlas, QRect(0, 0, 30, 30), QRectF(0, 0, 20, 30), turned, 1));
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  EXPECT_FALSE(blitTurnedImage(p, atlas, QRect(0, 0, 30, 30), target, turned, 1));
}

// A field of smoke motes is one call of many cells: level white ones (the route's own, with what
// the call's draws share found once), with turned, tinted, one-texel and far off ones among them
// and cells that overlap, drawn in order. The whole call equals Qt's drawing of the same cells,
// over the cameras a scene has, source-over and additive, under the game's known clip or none,
// at constant opacities.
TEST(TurnedCells, ACallOfManyLevelCellsMatchesQt) {
  eachRoute([] {
    std::mt19937 rng(37);
    std::uniform_real_distribution<double> unit(0, 1);
    QImage atlas = noise(128, 64, rng);
    for (int y = 0; y < atlas.height(); ++y)
      for (int x = atlas.width() / 2; x < atlas.width(); ++x)
        if (rng() % 100 < 96) atlas.setPixel(x, y, 0);
    const QImage ground = noise(110, 100, rng);
    const QTransform cameras[] = {QTransform(), QTransform::fromTranslate(0.5, -1.25),
                                  QTransform::fromScale(1.3, 1.3).translate(-4.25, 2.5),
                                  QTransform(-1, 0, 0, 1, 100.5, 0)};
    int differing = 0;
    for (int i = 0; i < 160; ++i) {
      std::vector<SpriteCell> cells;
      for (int k = 0; k < 24; ++k) {
        const int kind = int(rng() % 8);
        const int w = kind == 0 ? 1 : 2 + int(rng() % 28), h = kind == 0 ? 1 : 2 + int(rng() % 28);
        SpriteCell c;
        c.source = QRect(int(rng() % (atlas.width() - w + 1)),
                         int(rng() % (atlas.height() - h + 1)), w, h);
        const double scale = 0.3 + 2.2 * unit(rng);
        const double angle = kind == 1 ? 6.283 * unit(rng) : 0;
        c.scos = float(std::cos(angle) * scale);
        c.ssin = float(std::sin(angle) * scale);
        // Some wholly off the image.
        c.tx = float(kind == 2 ? 150 + 40 * unit(rng) : -10 + 110 * unit(rng));
        c.ty = float(-10 + 100 * unit(rng));
        const int alpha = k % 4 == 0 ? 255 : k % 4 == 1 ? 0 : int(rng() % 256);
        c.color = kind == 3 ? qRgba(40, 200, 90, alpha) : qRgba(255, 255, 255, alpha);
        cells.push_back(c);
      }
      const QTransform& base = cameras[std::size_t(i) % std::size(cameras)];
      const BlendMode mode = i % 2 ? BlendMode::Plus : BlendMode::SrcOver;
      const double opacity = i % 3 ? 1.0 : 0.6;
      const bool clipped = i % 5 == 0;
      auto draw = [&](QImage& target, bool direct) {
        QPainter p(&target);
        if (clipped) p.setClipRect(QRect(10, 12, 60, 50));
        // The clip made known to the route, as the game's root makes its own.
        std::optional<RectClipScope> scope;
        if (clipped) scope.emplace(p);
        p.setWorldTransform(base);
        if (direct)
          drawTurnedCells(p, atlas, cells, mode, opacity);
        else
          drawSprites(p, atlas, cells, mode, opacity);
      };
      QImage expected = ground.copy(), actual = ground.copy();
      draw(expected, false);
      draw(actual, true);
      if (expected != actual && ++differing <= 3)
        ADD_FAILURE() << "call " << i << " plus " << (mode == BlendMode::Plus) << " clipped "
                      << clipped;
    }
    EXPECT_EQ(differing, 0);
  });
}

// Under letterbox bars a call of level cells paints the rows the bars leave shown as Qt does and
// skips the rows they cover later; bars on another image change nothing.
TEST(TurnedCells, LevelCellsUnderBarsPaintTheShownRowsAsQt) {
  eachRoute([] {
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> unit(0, 1);
    QImage atlas = noise(64, 32, rng);
    const QImage ground = noise(110, 100, rng);
    const struct { int first, last; } shown[] = {{17, 83}, {0, 40}, {55, 100}, {50, 50}};
    int skipped = 0;
    for (int i = 0; i < 48; ++i) {
      std::vector<SpriteCell> cells;
      for (int k = 0; k < 12; ++k) {
        const int w = 2 + int(rng() % 20), h = 2 + int(rng() % 20);
        SpriteCell c;
        c.source = QRect(int(rng() % (atlas.width() - w + 1)),
                         int(rng() % (atlas.height() - h + 1)), w, h);
        c.scos = float(0.5 + 2 * unit(rng));
        c.tx = float(-10 + 110 * unit(rng));
        c.ty = float(-10 + 100 * unit(rng));
        c.color = qRgba(255, 255, 255, k % 3 ? 255 : int(rng() % 256));
        cells.push_back(c);
      }
      const auto& rows = shown[std::size_t(i) % std::size(shown)];
      const BlendMode mode = i % 2 ? BlendMode::Plus : BlendMode::SrcOver;
      const bool clipped = i % 3 == 0;
      auto draw = [&](QImage& target, bool direct, const QImage* barsOn) {
        std::optional<LaterCoverScope> bars;
        if (barsOn) bars.emplace(barsOn, rows.first, rows.last);
        QPainter p(&target);
        if (clipped) p.setClipRect(QRect(10, 12, 60, 50));
        std::optional<RectClipScope> scope;
        if (clipped) scope.emplace(p);
        p.setWorldTransform(QTransform::fromScale(1.3, 1.3).translate(-4.25, 2.5));
        if (direct)
          drawTurnedCells(p, atlas, cells, mode, 0.8);
        else
          drawSprites(p, atlas, cells, mode, 0.8);
      };
      QImage expected = ground.copy(), barred = ground.copy(), elsewhere = ground.copy();
      const QImage other(4, 4, QImage::Format_ARGB32_Premultiplied);
      draw(expected, false, nullptr);
      draw(barred, true, &barred);
      draw(elsewhere, true, &other);
      ASSERT_EQ(elsewhere, expected) << "call " << i;
      for (int y = 0; y < ground.height(); ++y) {
        const bool same = std::memcmp(barred.constScanLine(y), expected.constScanLine(y),
                                      std::size_t(ground.bytesPerLine())) == 0;
        if (y >= rows.first && y < rows.last)
          ASSERT_TRUE(same) << "call " << i << " row " << y;
        else
          skipped += same ? 0 : 1;
      }
    }
    EXPECT_GT(skipped, 48) << "no covered row was skipped";
  });
}

// The lit texels' bounds are kept per atlas and cell: a texel lit later, outside them, must show.
TEST(TurnedCells, ATexelLitLaterShows) {
  QImage atlas(16, 16, QImage::Format_ARGB32_Premultiplied);
  atlas.fill(Qt::transparent);
  atlas.setPixel(7, 7, 0xffffffffu);
  const QTransform turned = QTransform().translate(40, 40).rotate(20).scale(2, 2);
  auto draw = [&] {
    QImage target(96, 96, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter p(&target);
    EXPECT_TRUE(blitTurnedCell(p, atlas, QRect(0, 0, 16, 16), turned, 1, BlendMode::Plus));
    p.end();
    return target;
  };
  const QImage before = draw();
  atlas.setPixel(1, 14, 0xff00ff00u);
  const QImage after = draw();
  QImage expected(96, 96, QImage::Format_ARGB32_Premultiplied);
  expected.fill(Qt::transparent);
  {
    QPainter p(&expected);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setTransform(turned);
    p.drawImage(QRectF(0, 0, 16, 16), atlas, QRectF(0, 0, 16, 16));
  }
  EXPECT_NE(before, after);
  EXPECT_EQ(after, expected);
}

}  // namespace
}  // namespace grivvet
