#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <array>
#include <cmath>
#include <optional>

#include "assets/asset_bundle.h"
#include "canvas/kept_runs.h"
#include "canvas/painting.h"
#include "completion_flag.h"
#include "engine/filtered_cells.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/overlays.h"
#include "engine/particle_system_component.h"
#include "engine/sprite_blit.h"
#include "engine/sprite_component.h"
#include "engine/timer_component.h"
#include "engine/visual_random.h"

using namespace grivvet;

namespace {

// A 4x2 sheet of 2x2 cells; cell i is filled with colour value i+1 in red.
QImage numberedSheet() {
  QImage img(8, 4, QImage::Format_ARGB32_Premultiplied);
  for (int i = 0; i < 8; ++i)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) img.setPixel((i % 4) * 2 + x, (i / 4) * 2 + y, qRgb(i + 1, 0, 0));
  return img;
}

using grivvet::test::flagWhenDone;

QCoro::Task<> loadInto(ImageCache* cache, QString key, QImage* out) {
  *out = co_await cache->load(key);
}

int cellId(const Sprite& s) {
  return qRed(s.image().pixel(s.source().topLeft().toPoint())) - 1;
}

TEST(SpriteSheet, SquareCellsAreRowMajorAndRectsKeepTheirOrder) {
  const SpriteSheet sheet(numberedSheet(), 2);
  EXPECT_EQ(sheet.columns(), 4);
  EXPECT_EQ(sheet.rows(), 2);
  EXPECT_EQ(sheet.count(), 8);
  EXPECT_EQ(cellId(sheet.sprite(5)), 5);
  EXPECT_EQ(cellId(sheet.sprite(1, 2)), 6);
  EXPECT_TRUE(sheet.sprite(8).isNull());
  EXPECT_TRUE(sheet.sprite(0, 4).isNull());

  const auto byRects =
      SpriteSheet::fromRects(numberedSheet(), {QRectF(6, 2, 2, 2), QRectF(0, 0, 2, 2)});
  EXPECT_EQ(byRects.count(), 2);
  EXPECT_EQ(cellId(byRects.sprite(0)), 7);
  EXPECT_EQ(cellId(byRects.sprite(1)), 0);

  const SpriteAnimation row = sheet.rowAnimation(1, 0.05, Loop::No, 3);
  ASSERT_EQ(row.frames().size(), 3u);
  EXPECT_EQ(cellId(row.frames()[2].sprite), 6);
  EXPECT_NEAR(row.totalDuration(), 0.15, 1e-12);
}

TEST(SpriteAnimation, OnceStopsOnTheLastFrameCompletesAndCanRemoveItself) {
  Game game;
  game.tick(0);
  const SpriteSheet sheet(numberedSheet(), 2);
  auto* anim = game.addNew<SpriteAnimationComponent>(sheet.animation(0, 3, 0.08, Loop::No));
  anim->removeOnFinish = true;
  Component::Ref<SpriteAnimationComponent> ref = anim;
  bool done = false;
  auto waiter = flagWhenDone(anim->completed(), &done);
  game.tick(0);
  EXPECT_EQ(anim->size(), QSizeF(2, 2));  // sized from the first frame
  game.tick(0.08);
  EXPECT_EQ(anim->ticker().currentIndex(), 1);
  game.tick(0.1);  // 0.18: frame 2
  EXPECT_EQ(anim->ticker().currentIndex(), 2);
  EXPECT_FALSE(done);
  game.tick(0.06);  // 0.24 = 3 x 0.08
  EXPECT_TRUE(done);
  EXPECT_FALSE(ref);
}

TEST(SpriteAnimation, LoopWrapsAndKeepsTheRemainder) {
  const SpriteSheet sheet(numberedSheet(), 2);
  const SpriteAnimation a = sheet.animation(0, 3, 0.1, Loop::Yes);
  SpriteAnimationTicker t(&a);
  t.update(0.35);  // 3.5 frames: wrapped to frame 0, half-way through it
  EXPECT_EQ(t.currentIndex(), 0);
  EXPECT_NEAR(t.clock(), 0.05, 1e-9);
  EXPECT_FALSE(t.isDone());
  t.update(0.1);
  EXPECT_EQ(t.currentIndex(), 1);
}

enum class Pose { Idle, Attack };

TEST(SpriteAnimationGroup, SwitchingStateRestartsAtFrameZero) {
  const SpriteSheet sheet(numberedSheet(), 2);
  SpriteAnimationGroupComponent<Pose> group({{Pose::Idle, sheet.rowAnimation(0, 0.1, Loop::Yes)},
                                             {Pose::Attack, sheet.rowAnimation(1, 0.1, Loop::No)}},
                                            Pose::Idle);
  group.update(0.25);
  EXPECT_EQ(cellId(*group.currentSprite()), 2);
  group.setCurrent(Pose::Idle);  // same state: keeps going
  EXPECT_EQ(cellId(*group.currentSprite()), 2);
  group.setCurrent(Pose::Attack);
  EXPECT_EQ(group.current(), Pose::Attack);
  EXPECT_EQ(cellId(*group.currentSprite()), 4);
  group.update(0.15);
  EXPECT_EQ(cellId(*group.currentSprite()), 5);
  group.setCurrent(Pose::Idle);
  EXPECT_EQ(cellId(*group.currentSprite()), 0);
}

// --- Drawing --------------------------------------------------------------------------------

// A 6x5 cell with transparent, opaque and translucent texels, all distinct.
QImage patternCell() {
  QImage img(6, 5, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      if ((x + y) % 4 == 3) continue;
      const int a = (x == 2 && y == 1) ? 128 : 255;
      img.setPixelColor(x, y, QColor(40 * x + 10, 50 * y + 5, 200, a));
    }
  return img;
}

QImage canvas() {
  QImage img(40, 32, QImage::Format_ARGB32_Premultiplied);
  img.fill(qRgba(30, 60, 90, 255));
  return img;
}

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

// A source-atop tint is the sprite, then its silhouette in the tint's colour at the tint's alpha.
// The silhouette drawn straight from the sprite's alpha gives the pixels of drawing a filtered
// copy of the cell, at every scale and opacity, and makes no copy.
TEST(SpriteDrawing, TintSilhouetteMatchesItsFilteredCopy) {
  struct Case {
    double x, y, sx, sy, opacity;
    QColor tint;
  };
  const Case cases[] = {{3, 4, 2, 2, 1, QColor(255, 0, 0, 128)},
                        {20, 10, -2, 2, 1, QColor(30, 200, 90, 255)},
                        {5.3, 3.6, 2.5, 1.75, 0.7, QColor(244, 67, 54, 200)},
                        {2, 2, 1, 1, 1, QColor(255, 255, 255, 90)},
                        {6.2, 7.7, 0.6, 0.8, 1, QColor(10, 20, 250, 255)},
                        {30.4, -2.2, 3, 3, 0.4, QColor(255, 233, 92, 61)}};
  // Cell 1 of a two-cell strip: the neighbour must not bleed in.
  QImage strip(12, 5, QImage::Format_ARGB32_Premultiplied);
  strip.fill(qRgba(0, 0, 255, 255));
  {
    QPainter p(&strip);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(6, 0, patternCell());
  }
  const QRectF source(6, 0, 6, 5);
  for (const auto& c : cases) {
    QImage fast = canvas(), reference = canvas();
    auto place = [&](QPainter& p) {
      p.translate(c.x, c.y);
      p.scale(c.sx, c.sy);
    };
    const std::size_t copies = filteredCellCopies();
    {
      QPainter p(&fast);
      place(p);
      Paint paint;
      paint.opacity = c.opacity;
      paint.colorFilter = ColorFilter::mode(c.tint, BlendMode::SrcATop);
      Sprite(strip, source).render(p, QRectF(0, 0, 6, 5), paint);
    }
    EXPECT_EQ(filteredCellCopies(), copies);
    {
      QPainter p(&reference);
      place(p);
      Paint paint;
      paint.opacity = c.opacity;
      Sprite(strip, source).render(p, QRectF(0, 0, 6, 5), paint);
      const QImage silhouette =
          ColorFilter::mode(QColor(c.tint.rgb()), BlendMode::SrcIn).apply(strip.copy(6, 0, 6, 5));
      paint.opacity = c.opacity * c.tint.alphaF();
      Sprite(silhouette).render(p, QRectF(0, 0, 6, 5), paint);
    }
    EXPECT_EQ(fast, reference) << "at " << c.x << "," << c.y << " scale " << c.sx << "," << c.sy
                               << " opacity " << c.opacity;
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

// Turned (rotated, sheared) nearest draws take their own path: it must give exactly what
// QPainter draws, at every angle, for small and large targets, from a cell of a sheet (its
// neighbours must never bleed in), mirrored, partly off the target, under a clip and at opacities.
TEST(SpriteDrawing, TurnedFastPathMatchesQPainterPixelForPixel) {
  // Around the cell: opaque magenta, which shows if a draw samples outside its cell, or clear
  // texels, which a draw of the whole sheet skips.
  const auto sheetOn = [](QRgb around) {
    QImage sheet(30, 22, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(around);
    QPainter p(&sheet);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(2, 3, 24, 15), patternCell());
    return sheet;
  };
  const QImage sheet = sheetOn(qRgba(255, 0, 255, 255)), clearSheet = sheetOn(0);
  struct Case {
    QRectF source;
    QSizeF size;
    double x, y, sx, sy, shear;
    const QImage* image = nullptr;  // the magenta sheet unless given
  };
  const Case cases[] = {
      {{2, 3, 24, 15}, {24, 15}, 32, 30, 1, 1, 0},
      {{2, 3, 24, 15}, {12, 7.5}, 20.5, 18.3, 1, 1, 0},
      {{2, 3, 24, 15}, {24, 15}, 40.2, 25.7, -1, 1, 0},
      {{2, 3, 24, 15}, {6, 5}, 10.4, 12.6, 1.7, 1.7, 0},
      {{5, 4, 9.5, 7.25}, {19, 14.5}, 30, 34, 1, 1, 0},
      {{2, 3, 24, 15}, {24, 15}, 58, 2, 2, 2, 0},
      {{2, 3, 24, 15}, {24, 15}, 30, 30, 1, 1, 0.4},
      {{0, 0, 30, 22}, {30, 22}, 31, 29, 1, 1, 0, &clearSheet},
      {{0.5, 1.5, 29, 20}, {14.5, 10}, 33.3, 28.8, 2, 2, 0, &clearSheet},
  };
  const QImage canvasImage = [] {
    QImage img(64, 60, QImage::Format_ARGB32_Premultiplied);
    img.fill(qRgba(30, 60, 90, 255));
    return img;
  }();
  enum class Clip { None, Scoped };
  int compared = 0;
  for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32})
    for (const double opacity : {1.0, 0.42, 0.13})
      for (const Clip clip : {Clip::None, Clip::Scoped})
        for (const auto& c : cases)
          for (double angle = 0.5; angle < 360; angle += 11.25) {
            for (const double a : {angle, std::round(angle / 45) * 45 + 1e-3}) {
              QImage fast = canvasImage.convertToFormat(format), reference = fast;
              const QRectF clipRect(5.3, 4.6, 42.4, 39.5);
              const auto place = [&](QPainter& p) {
                if (clip == Clip::Scoped) p.setClipRect(clipRect);
                p.translate(c.x, c.y);
                p.rotate(a);
                p.shear(c.shear, 0);
                p.scale(c.sx, c.sy);
              };
              {
                QPainter p(&fast);
                place(p);
                const RectClipScope scope(p);
                Paint paint;
                paint.opacity = opacity;
                Sprite(c.image ? *c.image : sheet, c.source)
                    .render(p, QRectF(QPointF(0, 0), c.size), paint);
              }
              {
                QPainter p(&reference);
                place(p);
                p.setOpacity(opacity);
                p.drawImage(QRectF(QPointF(0, 0), c.size), c.image ? *c.image : sheet, c.source);
              }
              int diff = 0;
              for (int y = 0; y < fast.height(); ++y)
                for (int x = 0; x < fast.width(); ++x)
                  diff += fast.pixel(x, y) != reference.pixel(x, y);
              ++compared;
              EXPECT_EQ(diff, 0) << "format " << format << " opacity " << opacity << " clip "
                                 << int(clip) << " source " << c.source.x() << "," << c.source.y()
                                 << " size " << c.size.width() << " at " << c.x << "," << c.y
                                 << " scale " << c.sx << " shear " << c.shear << " angle " << a;
            }
          }
  EXPECT_GT(compared, 1000);
  // Large turned draws are the fast path's own (small ones are left to Qt).
  QImage target = canvasImage;
  QPainter p(&target);
  p.translate(30, 30);
  p.rotate(33);
  EXPECT_TRUE(blitSpriteFast(p, sheet, QRectF(2, 3, 24, 15), QRectF(0, 0, 24, 15)));
  EXPECT_FALSE(blitSpriteFast(p, sheet, QRectF(2, 3, 24, 15), QRectF(0, 0, 6, 4)));
}

// A turned draw repeated unchanged is drawn from kept samples: it must still match QPainter as
// its opacity falls, and a new angle, a new place or an edited image must show at once.
TEST(SpriteDrawing, RepeatedTurnedDrawFollowsOpacityAngleAndImage) {
  QImage sheet(30, 22, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::transparent);
  {
    QPainter p(&sheet);
    p.drawImage(QRectF(2, 3, 24, 15), patternCell());
  }
  struct Step {
    double angle, x, opacity;
    bool edit;  // repaint a texel of the image first
  };
  const Step steps[] = {{37, 30, 1, false},      {37, 30, 1, false},    {37, 30, 0.8, false},
                        {37, 30, 0.42, false},   {37, 30, 0.1, false},  {52, 30, 0.42, false},
                        {37, 31.5, 0.42, false}, {37, 30, 0.42, false}, {37, 30, 0.42, true},
                        {37, 30, 1, false}};
  for (const Step& step : steps) {
    if (step.edit) sheet.setPixel(10, 8, qRgba(250, 250, 0, 255));
    QImage fast(64, 60, QImage::Format_ARGB32_Premultiplied);
    fast.fill(qRgba(30, 60, 90, 255));
    QImage reference = fast;
    const auto place = [&](QPainter& p) {
      p.translate(step.x, 28);
      p.rotate(step.angle);
      p.scale(1.5, 1.5);
    };
    {
      QPainter p(&fast);
      place(p);
      Paint paint;
      paint.opacity = step.opacity;
      Sprite(sheet, QRectF(0, 0, 30, 22)).render(p, QRectF(0, 0, 30, 22), paint);
    }
    {
      QPainter p(&reference);
      place(p);
      p.setOpacity(step.opacity);
      p.drawImage(QRectF(0, 0, 30, 22), sheet, QRectF(0, 0, 30, 22));
    }
    EXPECT_EQ(fast, reference) << "angle " << step.angle << " x " << step.x << " opacity "
                               << step.opacity << " edit " << step.edit;
  }
}

TEST(SpriteDrawing, ColorFiltersApplyToTheSpritesCell) {
  QImage strip(4, 1, QImage::Format_ARGB32_Premultiplied);
  strip.setPixel(0, 0, qRgba(0, 200, 0, 255));
  strip.setPixel(1, 0, qRgba(0, 200, 0, 255));
  strip.setPixel(2, 0, qRgba(0, 0, 200, 255));
  strip.setPixel(3, 0, qRgba(0, 0, 0, 0));
  const Sprite cell1 = SpriteSheet(strip, QSize(2, 1)).sprite(1);

  struct Case {
    ColorFilter filter;
    QColor expected;  // of the opaque texel
  };
  const Case cases[] = {
      {ColorFilter::mode(QColor(255, 0, 0, 128), BlendMode::SrcATop), QColor(128, 0, 100)},
      {ColorFilter::mode(QColor(255, 0, 0, 255), BlendMode::SrcIn), QColor(255, 0, 0)},
      {ColorFilter::mode(QColor(255, 255, 128, 255), BlendMode::Modulate), QColor(0, 0, 100)},
  };
  for (const auto& c : cases) {
    QImage target(2, 1, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    Paint paint;
    paint.colorFilter = c.filter;
    {
      QPainter p(&target);
      cell1.render(p, QRectF(0, 0, 2, 1), paint);
    }
    const QColor got = target.pixelColor(0, 0);
    EXPECT_NEAR(got.red(), c.expected.red(), 2);
    EXPECT_NEAR(got.green(), c.expected.green(), 2);
    EXPECT_NEAR(got.blue(), c.expected.blue(), 2);
    EXPECT_EQ(got.alpha(), 255);
    EXPECT_EQ(qAlpha(target.pixel(1, 0)), 0);  // transparent stays transparent
  }
}

// Recolouring texels as they are drawn gives the pixels of drawing the filtered copy of the
// cell (the kept-copy route): whole and fractional scales, mirrored, minified, at an opacity,
// under a clip known to the fast path, from a cell whose neighbour never bleeds in. Filters that
// change alpha, and turned draws, are refused with nothing drawn.
TEST(SpriteDrawing, FilteredAsDrawnMatchesTheFilteredCopy) {
  // The pattern cell beside an opaque white one.
  QImage sheet(12, 5, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  {
    QPainter p(&sheet);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, patternCell());
  }
  const Sprite cell = SpriteSheet(sheet, QSize(6, 5)).sprite(0);
  struct Case {
    double x, y, sx, sy;
  };
  const Case cases[] = {{3, 4, 2, 2},          {20, 10, -2, 2},    {17.2, 9.7, -3, 1},
                        {5, 3, 2.5, 1.75},     {30.4, -2.2, 2, 2}, {9.1, 8.3, -1.6, 2.4},
                        {12, 12, 1, -2},       {2, 2, 1, 1},       {6.2, 7.7, 0.6, 0.8},
                        {20.3, 3.1, -0.7, 1.3}};
  const ColorFilter filters[] = {
      ColorFilter::matrix(ColorMatrix::hueRotation(137).scaledRows(0.9, 0.55, 1.0)),
      ColorFilter::mode(QColor(255, 140, 60), BlendMode::Modulate),
      ColorFilter::mode(QColor(90, 200, 255), BlendMode::SrcIn),
  };
  for (const ColorFilter& filter : filters)
    for (const double opacity : {1.0, 0.5})
      for (const bool clipped : {false, true})
        for (const auto& c : cases) {
          QImage direct = canvas(), copy = canvas();
          for (QImage* target : {&direct, &copy}) {
            QPainter p(target);
            if (clipped) p.setClipRect(QRectF(5.3, 4.6, 22.4, 19.5));
            const RectClipScope scope(p);
            p.translate(c.x, c.y);
            p.scale(c.sx, c.sy);
            p.setOpacity(opacity);
            if (target == &direct) {
              EXPECT_TRUE(blitSpriteFiltered(p, cell.image(), cell.source(), QRectF(0, 0, 6, 5),
                                             p.deviceTransform(), filter));
            } else {
              Paint paint;
              paint.colorFilter = filter;
              cell.render(p, QRectF(0, 0, 6, 5), paint);
            }
          }
          EXPECT_EQ(direct, copy) << "filter " << int(filter.kind()) << " opacity " << opacity
                                  << " clipped " << clipped << " at " << c.x << "," << c.y
                                  << " scale " << c.sx << "," << c.sy;
        }

  struct Refused {
    const char* name;
    ColorFilter filter;
    double angle;
  };
  const Refused refused[] = {
      {"alpha scaled by the matrix",
       ColorFilter::matrix(ColorMatrix::identity().scaledRows(1, 1, 1, 0.5)), 0},
      {"translucent modulate", ColorFilter::mode(QColor(255, 0, 0, 128), BlendMode::Modulate), 0},
      {"a mode filled over the image", ColorFilter::mode(Qt::red, BlendMode::Plus), 0},
      {"turned", ColorFilter::mode(Qt::red, BlendMode::Modulate), 30},
  };
  for (const auto& r : refused) {
    QImage target = canvas();
    QPainter p(&target);
    p.translate(10, 10);
    p.rotate(r.angle);
    p.scale(2, 2);
    EXPECT_FALSE(blitSpriteFiltered(p, cell.image(), cell.source(), QRectF(0, 0, 6, 5),
                                    p.deviceTransform(), r.filter))
        << r.name;
    p.end();
    EXPECT_EQ(target, canvas()) << r.name;
  }
}

// A tinted cell drawn every frame keeps its filtered copy while a filter that changes every
// frame fills the bounded cache behind it many times over; a changed filter still shows at once.
TEST(SpriteDrawing, FilteredCopiesInUseOutliveOneOffFilters) {
  dropFilteredCells();
  QImage hotArt(8, 8, QImage::Format_ARGB32_Premultiplied);
  hotArt.fill(qRgba(0, 200, 0, 255));
  QImage coldArt(256, 256, QImage::Format_ARGB32_Premultiplied);
  coldArt.fill(qRgba(90, 90, 90, 255));
  const Sprite hot(hotArt), cold(coldArt);
  QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
  Paint hotPaint;
  hotPaint.colorFilter = ColorFilter::mode(QColor(255, 255, 128), BlendMode::Modulate);
  QPainter p(&target);
  hot.render(p, QRectF(0, 0, 8, 8), hotPaint);
  const std::size_t before = filteredCellCopies();
  constexpr int kFrames = 300;  // 256 KB each: more than twice the cache's bound
  for (int frame = 0; frame < kFrames; ++frame) {
    Paint coldPaint;
    coldPaint.colorFilter =
        ColorFilter::mode(QColor(frame % 256, 255, frame / 256), BlendMode::Modulate);
    cold.render(p, QRectF(0, 0, 8, 8), coldPaint);
    hot.render(p, QRectF(0, 0, 8, 8), hotPaint);
  }
  EXPECT_EQ(filteredCellCopies() - before, std::size_t(kFrames));
  EXPECT_LE(filteredCellBytes(), std::size_t(32) << 20);
  EXPECT_EQ(qGreen(target.pixel(4, 4)), 200);
  Paint changed;
  changed.colorFilter = ColorFilter::mode(QColor(255, 0, 128), BlendMode::Modulate);
  hot.render(p, QRectF(0, 0, 8, 8), changed);
  EXPECT_EQ(qGreen(target.pixel(4, 4)), 0);
  p.end();
  dropFilteredCells();
  EXPECT_EQ(filteredCellBytes(), 0u);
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

// --- Image cache ----------------------------------------------------------------------------

TEST(ImageCache, LoadsThroughTheBundleCachesAndEvicts) {
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath("assets/images/fx"));
  QImage img(3, 2, QImage::Format_ARGB32);
  img.fill(qRgba(10, 20, 30, 255));
  ASSERT_TRUE(img.save(root.filePath("assets/images/fx/spark.png")));
  AssetBundle bundle({root.path()});
  ImageCache cache(bundle);

  EXPECT_FALSE(cache.contains("fx/spark.png"));
  QImage loaded;
  auto task = loadInto(&cache, "fx/spark.png", &loaded);
  EXPECT_EQ(loaded.size(), QSize(3, 2));
  EXPECT_EQ(loaded.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_TRUE(cache.contains("fx/spark.png"));
  EXPECT_EQ(cache.get("fx/spark.png").cacheKey(), loaded.cacheKey());  // the same image, shared

  EXPECT_TRUE(cache.loadNow("fx/missing.png").isNull());
  EXPECT_FALSE(cache.contains("fx/missing.png"));

  QImage made(1, 1, QImage::Format_RGB32);
  cache.put("made", made);
  EXPECT_EQ(cache.get("made").format(), QImage::Format_ARGB32_Premultiplied);
  cache.evict("fx/spark.png");
  EXPECT_FALSE(cache.contains("fx/spark.png"));
  EXPECT_TRUE(cache.get("fx/spark.png").isNull());
  EXPECT_EQ(&ImageCache::shared(), &ImageCache::shared());
}

// --- Particles ------------------------------------------------------------------------------

TEST(Particles, AcceleratedPositionIsExactAndLivesEndSeparately) {
  AcceleratedParticle p(std::make_unique<Particle>(2.0), {0, 0}, {10, 0}, {0, 20});
  EXPECT_DOUBLE_EQ(p.lifespan(), 2.0);
  for (int i = 0; i < 7; ++i) p.update(1.0 / 7);
  EXPECT_NEAR(p.position().x(), 10, 1e-9);
  EXPECT_NEAR(p.position().y(), 10, 1e-9);  // a t^2 / 2

  Game game;
  game.tick(0);
  int drawn = 0;
  auto group = ParticleGroup::generate(3, 1.0, [&](int i) {
    return std::make_unique<ComputedParticle>(0.25 * (i + 1),
                                              [&](QPainter&, const Particle&) { ++drawn; });
  });
  auto* g = group.get();
  Component::Ref<ParticleSystemComponent> sys =
      game.addNew<ParticleSystemComponent>(std::move(group));
  game.tick(0);
  game.tick(0.5);
  EXPECT_EQ(g->aliveCount(), 1);  // lives 0.25 and 0.5 are over
  QImage target(4, 4, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&target);
    game.paint(p);
  }
  EXPECT_EQ(drawn, 1);
  game.tick(0.5);
  EXPECT_FALSE(sys);  // the system's life is over
}

TEST(Particles, MovingParticleFollowsItsCurve) {
  MovingParticle p(std::make_unique<Particle>(1.0), {0, 0}, {100, 50}, Curves::easeOutCubic);
  p.update(0.3);
  EXPECT_NEAR(p.position().x(), 100 * Curves::easeOutCubic(0.3), 1e-9);
  EXPECT_NEAR(p.position().y(), 50 * Curves::easeOutCubic(0.3), 1e-9);
}

// --- Games, overlays, random ----------------------------------------------------------------

TEST(Game, SeveralGamesRunIndependentlyIncludingAHiddenOne) {
  Game visible, hidden;
  visible.tick(0);
  hidden.tick(0);
  int a = 0, b = 0;
  visible.addNew<TimerComponent>(0.5, [&] { ++a; });
  hidden.addNew<TimerComponent>(0.5, [&] { ++b; });
  visible.tick(0);
  visible.tick(0.5);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);  // never advanced
  hidden.tick(0);
  hidden.tick(0.5);
  EXPECT_EQ(b, 1);
}

TEST(Overlays, AddRemoveAndSignalChanges) {
  Game game;
  int changes = 0;
  QObject::connect(&game.overlays(), &Overlays::changed, [&] { ++changes; });
  EXPECT_TRUE(game.overlays().add("hud"));
  EXPECT_FALSE(game.overlays().add("hud"));
  EXPECT_TRUE(game.overlays().add("victory"));
  EXPECT_EQ(game.overlays().active(), (QStringList{"hud", "victory"}));
  EXPECT_TRUE(game.overlays().remove("hud"));
  EXPECT_FALSE(game.overlays().remove("hud"));
  game.overlays().clear();
  EXPECT_TRUE(game.overlays().active().isEmpty());
  EXPECT_EQ(changes, 4);
}

TEST(VisualRandom, SeededIsRepeatableAndInRange) {
  VisualRandom a(45063), b(45063), c(45064);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const double x = a.nextDouble();
    EXPECT_EQ(x, b.nextDouble());
    differs |= x != c.nextDouble();
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
    const int n = a.nextInt(7);
    b.nextInt(7);
    c.nextInt(7);
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 7);
  }
  EXPECT_TRUE(differs);
  VisualRandom u1, u2;
  EXPECT_NE(u1.nextU64(), u2.nextU64());
}

}  // namespace

namespace grivvet::detail {
void setDeferredBlitsAllowed(bool allowed);
}

namespace {

// A 4x2 sheet of 12x10 cells: transparent corners, opaque bodies, a translucent band and a
// translucent speck, so that runs of every kind reach the held-back path.
QImage crowdSheet() {
  QImage sheet(48, 20, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::transparent);
  for (int cell = 0; cell < 8; ++cell) {
    const int ox = (cell % 4) * 12, oy = (cell / 4) * 10;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        const double dx = (x - 5.5) / 6.0, dy = (y - 4.5) / 5.0;
        if (dx * dx + dy * dy > 1.0) continue;
        const int alpha = y == 3 ? 140 : (x == 4 && y == 6) ? 60 : 255;
        sheet.setPixelColor(ox + x, oy + y,
                            QColor::fromHsv((cell * 45 + x * 7) % 360, 200, 100 + 15 * y, alpha));
      }
  }
  return sheet;
}

// A sprite subclass: drawn through the general path, between held-back siblings.
class FramedSprite : public SpriteComponent {
 public:
  using SpriteComponent::SpriteComponent;
};

class CrowdGame : public Game {
 public:
  CrowdGame() {
    const SpriteSheet sheet(crowdSheet(), QSize(12, 10));
    VisualRandom random(2024);
    const QPointF scales[] = {{1, 1},   {2, 2},       {-2, 2},     {3, 3},     {2, -2},  {-1, 1},
                              {1.5, 2}, {2.25, 1.75}, {-2.6, 2.2}, {0.7, 0.8}, {2, 2.5}, {-3, 2}};
    for (int i = 0; i < 240; ++i) {
      Component* c = nullptr;
      const Sprite sprite = sheet.sprite(random.nextInt(sheet.count()));
      const QPointF at(random.nextRange(-10, 106), random.nextRange(-10, 74));
      if (i % 37 == 5) {
        c = add(std::make_unique<RectangleComponent>(at, QSizeF(9, 5), QColor(20, 220, 90, 160)));
      } else if (i % 41 == 7) {
        c = add(std::make_unique<FramedSprite>(sprite, at, QSizeF(), Anchor::center));
      } else {
        auto s = std::make_unique<SpriteComponent>(sprite, at, QSizeF(), Anchor::center);
        s->setScale(scales[std::size_t(i) % std::size(scales)]);
        if (i % 29 == 3) s->paint().opacity = 0.5;  // general path, in between
        c = add(std::move(s));
      }
      c->setPriority(random.nextInt(5));
    }
  }
};

QImage drawCrowd(bool hold, std::optional<QRectF> clip) {
  detail::setDeferredBlitsAllowed(hold);
  CrowdGame game;
  game.tick(0);
  game.tick(0);
  QImage target(96, 64, QImage::Format_ARGB32_Premultiplied);
  target.fill(qRgba(30, 40, 60, 255));
  {
    QPainter p(&target);
    if (clip) p.setClipRect(*clip);
    game.paint(p);
  }
  detail::setDeferredBlitsAllowed(true);
  return target;
}

}  // namespace

// A crowd of overlapping sprites whose fast-path draws are held back and made back to front
// (pixels under later opaque texels skipped) must come out exactly as drawing each at once, in
// order: whole and fractional scales, mirrored both ways, opaque, translucent and transparent
// texels, general-path draws and other components in between, cut by the target and by a clip.
TEST(SpriteDrawing, HeldBackCrowdMatchesDrawingInOrder) {
  for (const std::optional<QRectF> clip :
       {std::optional<QRectF>(), std::optional<QRectF>(QRectF(7.4, 5.6, 70.3, 41.2))}) {
    const QImage held = drawCrowd(true, clip), direct = drawCrowd(false, clip);
    int diff = 0;
    for (int y = 0; y < held.height(); ++y)
      for (int x = 0; x < held.width(); ++x) diff += held.pixel(x, y) != direct.pixel(x, y);
    EXPECT_EQ(diff, 0) << (clip ? "clipped" : "unclipped");
    if (!clip) {
      // The scene really is a crowd: most of the target is drawn over.
      int drawn = 0;
      for (int y = 0; y < held.height(); ++y)
        for (int x = 0; x < held.width(); ++x) drawn += held.pixel(x, y) != qRgba(30, 40, 60, 255);
      EXPECT_GT(drawn, held.width() * held.height() * 3 / 4);
    }
  }
}
