#include <gtest/gtest.h>

#include <QPainter>

#include <array>
#include <cmath>

#include "canvas/kept_runs.h"
#include "canvas/painting.h"
#include "engine/game.h"
#include "engine/sprite_blit.h"
#include "engine/sprite_component.h"
#include "sprite_draw_fixture.h"

using namespace grivvet;
using grivvet::test::canvas;
using grivvet::test::patternCell;

namespace {

// The fast whole-factor and general paths must give exactly what QPainter draws with nearest
// sampling: whole and fractional scales, mirroring, fractional positions, partly off the target,
// at full opacity and at opacities that Qt rounds in its own way.
TEST(SpriteDrawing, FastPathMatchesQPainterPixelForPixel) {
  struct Case {
    double x, y, sx, sy;
    double zoom = 1;  // a painter scale the target's size undoes
  };
  const Case cases[] = {{3, 4, 2, 2},
                        {3.3, 4.6, 2, 2},
                        {20, 10, -2, 2},
                        {17.2, 9.7, -3, 1},
                        {5, 3, 2.5, 1.75},
                        {30.4, -2.2, 2, 2},
                        {-4.4, 20, 3, 3},
                        {9.1, 8.3, -1.6, 2.4},
                        {12, 12, 1, -2},
                        {8.6, 3.5, -1, 1},
                        {2, 2, 1, 1},
                        {14.5, 20.5, -2, -3},
                        {6.2, 7.7, 0.6, 0.8},
                        {20.3, 3.1, -0.7, 1.3},
                        // Starts exactly half a pixel below zero, which Qt's blits and its
                        // scaled sampling each round their own way; under painter zooms too.
                        {-3.5, 4, 2, 2},
                        {5, -2.5, 3, 3},
                        {-0.5, -0.5, 1, 1},
                        {8.5, 4, -2, 2},
                        {4, 7.5, 1, -2},
                        {3.5, 3, -1, 1},
                        {3, -1.5, 1, 2},
                        {-1.5, 2, 1, 1, 2},
                        {2, -2.5, 1, 1, 4},
                        {-2.5, 3, -1, 1, 2},
                        {-1.5, -0.5, 1, 1, 1.25}};
  const QImage cell = patternCell();
  // Unclipped, then under a fractional clip rectangle known to the fast path (as a game
  // hosted in a clipped widget is), then under a clip set afterwards (the general path).
  enum class Clip { None, Scoped, ChangedInside };
  for (const double opacity : {1.0, 0.9, 0.5, 0.13, 0.002}) {
    for (const Clip clip : {Clip::None, Clip::Scoped, Clip::ChangedInside}) {
      for (const auto& c : cases) {
        QImage fast = canvas(), reference = canvas();
        const QRectF clipRect(5.3, 4.6, 22.4, 19.5);
        {
          QPainter p(&fast);
          if (clip != Clip::None) p.setClipRect(clipRect);
          const RectClipScope scope(p);
          if (clip == Clip::ChangedInside)
            p.setClipRect(QRectF(8.5, 2.5, 9, 30), Qt::IntersectClip);
          p.translate(c.x, c.y);
          p.scale(c.sx * c.zoom, c.sy * c.zoom);
          EXPECT_EQ(RectClipScope::deviceClip(p).has_value(), clip == Clip::Scoped);
          Paint paint;
          paint.opacity = opacity;
          Sprite(cell).render(p, QRectF(0, 0, 6 / c.zoom, 5 / c.zoom), paint);
        }
        {
          QPainter p(&reference);
          if (clip != Clip::None) p.setClipRect(clipRect);
          if (clip == Clip::ChangedInside)
            p.setClipRect(QRectF(8.5, 2.5, 9, 30), Qt::IntersectClip);
          p.translate(c.x, c.y);
          p.scale(c.sx * c.zoom, c.sy * c.zoom);
          p.setOpacity(opacity);
          p.drawImage(QRectF(0, 0, 6 / c.zoom, 5 / c.zoom), cell, QRectF(0, 0, 6, 5));
        }
        int diff = 0;
        for (int y = 0; y < fast.height(); ++y)
          for (int x = 0; x < fast.width(); ++x) diff += fast.pixel(x, y) != reference.pixel(x, y);
        EXPECT_EQ(diff, 0) << "opacity " << opacity << " clip " << int(clip) << " at " << c.x << ","
                           << c.y << " scale " << c.sx << "," << c.sy << " zoom " << c.zoom;
      }
    }
  }
}

// Glow and smoke art is translucent in long runs: runs of every length (one to thirteen texels)
// and alpha, between opaque and clear texels, drawn magnified, minified and mirrored, at full
// opacity and faded, over an opaque and a translucent frame, give QPainter's pixels.
TEST(SpriteDrawing, TranslucentRunsMatchQPainter) {
  QImage cell(13, 7, QImage::Format_ARGB32_Premultiplied);
  cell.fill(Qt::transparent);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) {
      const int run = 1 + (y * 5 + 1) % 13;  // translucent texels that open the row
      if (x >= run + 2) {
        if ((x + y) % 3 == 0) cell.setPixelColor(x, y, QColor(200, 30 * y, 90, 255));
        continue;
      }
      if (x >= run) continue;  // two clear texels
      cell.setPixelColor(x, y, QColor(20 * x, 255 - 30 * y, 40, 3 + (x * 37 + y * 61) % 250));
    }
  struct Case {
    double x, y, sx, sy;
  };
  const Case cases[] = {
      {3.3, 4.6, 2.5, 3}, {36.2, 2.1, -2.3, 1.7}, {4.1, 5.5, 0.7, 0.9}, {1, 1, 3, 4}};
  for (const bool opaqueFrame : {true, false})
    for (const double opacity : {1.0, 0.6})
      for (const auto& c : cases) {
        QImage fast = canvas(), reference = canvas();
        if (!opaqueFrame) fast.fill(qRgba(10, 20, 30, 120)), reference.fill(qRgba(10, 20, 30, 120));
        for (QImage* target : {&fast, &reference}) {
          QPainter p(target);
          p.translate(c.x, c.y);
          p.scale(c.sx, c.sy);
          if (target == &fast) {
            Paint paint;
            paint.opacity = opacity;
            Sprite(cell).render(p, QRectF(0, 0, 13, 7), paint);
          } else {
            p.setOpacity(opacity);
            p.drawImage(QRectF(0, 0, 13, 7), cell, QRectF(0, 0, 13, 7));
          }
        }
        EXPECT_EQ(fast, reference)
            << "opaque frame " << opaqueFrame << " opacity " << opacity << " at " << c.x << ","
            << c.y << " scale " << c.sx << "," << c.sy;
      }
}

// Art drawn from pixels bigger than a texel repeats rows, which the fast path draws from the row it
// expanded before. Rows equal to the one above, equal across a clear row, or with the same runs
// but one texel or one texel's opacity apart, drawn magnified, minified (rows skipped between
// equal ones), mirrored, faded, clipped and as a tinted silhouette, give Qt's pixels.
TEST(SpriteDrawing, RepeatedRowsMatchQPainter) {
  constexpr int kW = 9;
  const auto rowOf = [](int kind) {
    std::array<QRgb, kW> row{};
    for (int x = 0; x < kW; ++x) {
      if (kind == 1 && x >= 1 && x < 7) row[std::size_t(x)] = qRgba(200, 40 + 20 * x, 90, 255);
      if (kind == 1 && x == 3) row[std::size_t(x)] = qRgba(60, 20, 10, 128);
      if (kind == 2 && x % 3 != 2) row[std::size_t(x)] = qRgba(30 * x, 150, 200, 255);
    }
    return row;
  };
  const std::array<QRgb, kW> a = rowOf(1), b = rowOf(2), clear{};
  std::array<QRgb, kW> texel = a, alpha = a;
  texel[5] = qRgba(201, 140, 90, 255);  // one texel apart, the same runs
  alpha[3] = qRgba(60, 20, 10, 255);    // opaque where the row above is translucent
  const std::array<QRgb, kW> rows[] = {a, a, a,     texel, texel, alpha, a, clear, a,
                                       b, b, clear, b,     a,     b,     b, b,     a};
  QImage cell(kW, int(std::size(rows)), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < cell.height(); ++y)
    std::copy(rows[y].begin(), rows[y].end(), reinterpret_cast<QRgb*>(cell.scanLine(y)));
  const QRectF size(0, 0, kW, cell.height());
  struct Case {
    double x, y, sx, sy;
  };
  const Case cases[] = {{3.3, 0.6, 2.5, 1.7},  {36.2, 0.1, -3.1, 1.75}, {4.1, 30.5, 1.3, -1.6},
                        {2.2, 1.4, 0.7, 0.45}, {30.4, 2.3, -0.8, 0.6},  {1, 1, 3, 1}};
  const QColor tint(255, 233, 92, 200);
  for (const bool silhouette : {false, true})
    for (const double opacity : {1.0, 0.6})
      for (const bool clipped : {false, true})
        for (const auto& c : cases) {
          QImage fast = canvas(), reference = canvas();
          for (QImage* target : {&fast, &reference}) {
            QPainter p(target);
            if (clipped) p.setClipRect(QRectF(5.3, 4.6, 22.4, 19.5));
            const RectClipScope scope(p);
            p.translate(c.x, c.y);
            p.scale(c.sx, c.sy);
            Paint paint;
            paint.opacity = opacity;
            if (silhouette) paint.colorFilter = ColorFilter::mode(tint, BlendMode::SrcATop);
            if (target == &fast) {
              Sprite(cell).render(p, size, paint);
              continue;
            }
            p.setOpacity(opacity);
            p.drawImage(size, cell, size);
            if (!silhouette) continue;
            p.setOpacity(opacity * tint.alphaF());
            p.drawImage(size, ColorFilter::mode(QColor(tint.rgb()), BlendMode::SrcIn).apply(cell),
                        size);
          }
          EXPECT_EQ(fast, reference)
              << "silhouette " << silhouette << " opacity " << opacity << " clipped " << clipped
              << " at " << c.x << "," << c.y << " scale " << c.sx << "," << c.sy;
        }
}

// Additive, screen and multiply sprites are drawn straight into the device where they can be:
// the same pixels as Qt's drawImageBlended (within the level Qt's 16-bit composing rounds
// apart), from a cell of a sheet whose neighbours never bleed in, with a filter, at an opacity,
// smooth or not (blends are always nearest), under a clip known to the fast path or not, turned.
TEST(SpriteDrawing, BlendedSpritesMatchQPainter) {
  QImage sheet(16, 7, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(qRgba(255, 0, 255, 255));
  {
    QPainter p(&sheet);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(5, 1, patternCell());
  }
  const QRectF cell(5, 1, 6, 5);
  struct Placement {
    double x, y, sx, sy, angle;
  };
  const Placement placements[] = {{3, 4, 2, 2, 0},     {3.3, 4.6, 2.5, 1.75, 0}, {30, 3, -3, 4, 0},
                                  {-4.4, 20, 3, 3, 0}, {9.1, 8.3, 1, 1, 0},      {20, 6, 2, 2, 20}};
  enum class Clip { None, Scoped, ChangedInside };
  const auto apart = [](QRgb a, QRgb b) {
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 1) return true;
    return false;
  };
  for (const BlendMode mode : {BlendMode::Plus, BlendMode::Screen, BlendMode::Multiply})
    for (const bool filtered : {false, true})
      for (const double opacity : {1.0, 0.45})
        for (const bool nearest : {true, false})
          for (const Clip clip : {Clip::None, Clip::Scoped, Clip::ChangedInside})
            for (const Placement& at : placements) {
              const QRectF clipRect(5.3, 4.6, 22.4, 19.5);
              const auto setUp = [&](QPainter& p) {
                if (clip != Clip::None) p.setClipRect(clipRect);
              };
              const auto place = [&](QPainter& p) {
                if (clip == Clip::ChangedInside)
                  p.setClipRect(QRectF(8.5, 2.5, 9, 30), Qt::IntersectClip);
                p.translate(at.x, at.y);
                p.rotate(at.angle);
                p.scale(at.sx, at.sy);
              };
              const ColorFilter filter =
                  ColorFilter::mode(QColor(255, 160, 40), BlendMode::Modulate);
              QImage direct = canvas(), reference = canvas();
              {
                QPainter p(&direct);
                setUp(p);
                const RectClipScope scope(p);
                place(p);
                Paint paint;
                paint.blendMode = mode;
                paint.opacity = opacity;
                paint.nearest = nearest;
                if (filtered) paint.colorFilter = filter;
                Sprite(sheet, cell).render(p, QRectF(0, 0, 6, 5), paint);
              }
              {
                QPainter p(&reference);
                setUp(p);
                place(p);
                p.setOpacity(opacity);
                QImage image = sheet;
                QRectF source = cell;
                if (filtered) {
                  image = sheet.copy(cell.toRect());
                  filter.applyInPlace(image);
                  source = QRectF(0, 0, 6, 5);
                }
                drawImageBlended(p, QRectF(0, 0, 6, 5), image, source, mode);
              }
              int differing = 0;
              for (int y = 0; y < direct.height(); ++y)
                for (int x = 0; x < direct.width(); ++x)
                  differing += apart(direct.pixel(x, y), reference.pixel(x, y));
              EXPECT_EQ(differing, 0)
                  << "mode " << int(mode) << " filtered " << filtered << " opacity " << opacity
                  << " nearest " << nearest << " clip " << int(clip) << " at " << at.x << ","
                  << at.y << " scale " << at.sx << "," << at.sy << " angle " << at.angle;
            }
}

// A sprite drawn every frame keeps its pixel runs while images drawn once (an effect's image made
// each frame) pass through many times the runs' bound: those go, and the kept runs stay bounded.
TEST(SpriteDrawing, RunsOfASpriteInUseOutliveImagesDrawnOnce) {
  QImage hotArt(16, 16, QImage::Format_ARGB32_Premultiplied);
  hotArt.fill(Qt::transparent);
  for (int y = 4; y < 12; ++y)
    for (int x = 2; x < 14; ++x) hotArt.setPixel(x, y, qRgba(0, 200, 0, 255));
  const Sprite hot(hotArt);
  QImage target(256, 256, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  QPainter p(&target);
  hot.render(p, QRectF(0, 0, 16, 16), Paint{});
  const std::size_t before = runScans();
  // Each image has 128 runs a row, some 390 KB of runs: 60 of them are near three times the bound.
  constexpr int kFrames = 60;
  for (int frame = 0; frame < kFrames; ++frame) {
    QImage once(256, 256, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 256; ++y) {
      auto* row = reinterpret_cast<QRgb*>(once.scanLine(y));
      for (int x = 0; x < 256; ++x) row[x] = x % 2 ? qRgba(frame, 0, 0, 255) : qRgba(0, 0, 0, 0);
    }
    Sprite(once).render(p, QRectF(0, 0, 256, 256), Paint{});
    hot.render(p, QRectF(0, 0, 16, 16), Paint{});
  }
  p.end();
  EXPECT_EQ(runScans() - before, std::size_t(kFrames)) << "the sprite in use lost its runs";
  EXPECT_LE(keptRunBytes(), std::size_t(9) << 20);
  EXPECT_EQ(target.pixel(5, 5), qRgba(0, 200, 0, 255));
  EXPECT_EQ(target.pixel(1, 20), qRgba(kFrames - 1, 0, 0, 255));
}

TEST(SpriteDrawing, RectangleAndSpriteComponentsDrawInTheirBoxWithOpacity) {
  Game game;
  game.tick(0);
  auto* rect = game.addNew<RectangleComponent>(QPointF(10, 10), QSizeF(4, 4), QColor(255, 0, 0),
                                               Anchor::center);
  rect->paint().opacity = 0.5;
  game.tick(0);
  QImage target(20, 20, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::black);
  {
    QPainter p(&target);
    game.paint(p);
  }
  EXPECT_NEAR(target.pixelColor(9, 9).red(), 128, 2);
  EXPECT_EQ(target.pixelColor(7, 7).red(), 0);
  EXPECT_NEAR(target.pixelColor(11, 11).red(), 128, 2);
  EXPECT_EQ(target.pixelColor(12, 12).red(), 0);
}

}  // namespace
