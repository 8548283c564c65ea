#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "fx/character/anime_streaks.h"
#include "fx/character/cinematic_random.h"
#include "fx/tests/fx_test_support.h"

namespace grivvet::game::detail {
void setStreakRastersAhead(bool allowed);
void setStreakRastersCut(bool allowed);
}  // namespace grivvet::game::detail

using namespace grivvet;
using namespace grivvet::game;

namespace {

// A burst of 36 streaks in an opaque and a translucent colour.
AnimeStreakBurst* spawnBurst(fxtest::FakeHostGame& game, QPointF at, double life,
                             double innerRadius, double outerRadius) {
  return game.addNew<AnimeStreakBurst>(
      at, std::vector<QColor>{QColor(255, 240, 200), QColor(200, 60, 255, 170)}, 36, 5, life,
      innerRadius, outerRadius);
}

// The burst drawn under the camera transform `view` over a dark 320x180 ground.
QImage burstFrame(AnimeStreakBurst& burst, const QTransform& view) {
  QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(30, 40, 60));
  QPainter p(&image);
  p.setTransform(view);
  p.setTransform(burst.transform(), true);
  burst.render(p);
  return image;
}

}  // namespace

TEST(AnimeStreaks, GrowthJumpsInFiveStepsWithinAFifthOfASecond) {
  const std::pair<double, double> rows[] = {{0, 0},      {0.001, 0.2}, {0.05, 0.6}, {0.1, 0.8},
                                            {0.15, 1.0}, {0.2, 1.0},   {1.0, 1.0}};
  for (const auto& [since, growth] : rows)
    EXPECT_NEAR(AnimeStreakBurst::growthAt(since), growth, 1e-12) << since;
}

// A streak is a tapering wedge of distinct 2.5-unit cells: dark at the root, light at the tip.
TEST(AnimeStreaks, RasterisedStreakTapersFromDarkRootToLightTip) {
  AnimeStreak s;
  s.angle = 0;  // along +x
  s.rasterise(1.0, 70, 400, 2.4);
  for (const auto& band : s.cells) ASSERT_FALSE(band.empty());
  std::set<std::pair<double, double>> seen;
  double lastMaxX[3] = {0, 0, 0};
  for (int b = 0; b < 3; ++b) {
    for (const QRectF& c : s.cells[b]) {
      EXPECT_EQ(c.size(), QSizeF(2.5, 2.5));
      EXPECT_DOUBLE_EQ(std::fmod(c.x(), 2.5), 0);
      EXPECT_TRUE(seen.insert({c.x(), c.y()}).second) << "cell drawn twice";
      lastMaxX[b] = std::max(lastMaxX[b], c.x());
    }
  }
  EXPECT_LT(lastMaxX[0], lastMaxX[1]);
  EXPECT_LT(lastMaxX[1], lastMaxX[2]);
  EXPECT_GE(s.cells[0].front().x(), 67.5);  // it starts at the inner radius
  EXPECT_LE(lastMaxX[2], 400);
  // The root is wider than the tip.
  std::set<double> rootRows, tipRows;
  for (const QRectF& c : s.cells[0])
    if (c.x() < 80) rootRows.insert(c.y());
  for (const QRectF& c : s.cells[2]) tipRows.insert(c.y());
  EXPECT_GT(rootRows.size(), tipRows.size());
}

// The row runs drawn in place of the cells paint the very pixels the cells would at the scene's
// fractional scales and offsets, and follow each new rasterisation (no stale runs).
TEST(AnimeStreaks, RowRunsPaintWhatTheCellsWould) {
  auto paint = [](const AnimeStreak& s, const QTransform& t, bool runs) {
    QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setTransform(t);
    const auto shades = s.bandShades();
    for (std::size_t band = 0; band < 3; ++band) {
      QColor c = shades[band];
      c.setAlphaF(0.6);
      for (const QRectF& r : runs ? s.runs[band] : s.cells[band]) p.fillRect(r, c);
    }
    return image;
  };
  const QTransform scenes[] = {QTransform::fromTranslate(120, 120).scale(0.37, 0.37),
                               QTransform::fromTranslate(120.3, 119.6).scale(0.2913, 0.2913),
                               QTransform::fromTranslate(119.5, 120.5).scale(0.45, 0.45)};
  AnimeStreak s;
  s.color = QColor(200, 80, 40);
  std::size_t cells = 0, runs = 0;
  for (double angle : {0.0, 0.3, 0.785, 1.2, 2.9, 4.4})
    for (double growth : {0.4, 1.0}) {
      s.angle = angle;
      s.rasterise(growth, 70, 300, 4);
      for (std::size_t band = 0; band < 3; ++band) {
        cells += s.cells[band].size();
        runs += s.runs[band].size();
      }
      for (const QTransform& t : scenes)
        ASSERT_EQ(paint(s, t, true), paint(s, t, false)) << angle << " " << growth;
    }
  EXPECT_LT(runs * 2, cells);
}

// Each cell once, in the band of the first step that reaches it, in step order, whatever the
// streaks rasterised before (long and short, every quadrant, so cells of negative index too).
TEST(AnimeStreaks, CellsAreTheFirstStepsToReachThemInEveryQuadrant) {
  auto reference = [](const AnimeStreak& s, double inner, double outer, double half0) {
    std::array<std::vector<QRectF>, 3> out;
    const double length = (outer - inner) * s.lengthFactor * s.lengthJitter * s.cachedGrowth;
    if (length <= 1) return out;
    const double a = s.angle + s.angleJitter, h0 = half0 * s.widthFactor * s.widthJitter;
    const int steps = std::max(1, int(std::ceil(length / 1.875)));
    std::set<std::pair<long long, long long>> taken;
    for (int i = 0; i <= steps; ++i) {
      const double r = double(i) / steps, half = h0 * (1 - r);
      const int n = int(std::lround(2 * half / 2.5));
      const QPointF centre = QPointF(std::cos(a), std::sin(a)) * (inner + length * r);
      for (int j = 0; j < std::max(1, n); ++j) {
        const double o = n > 1 ? (double(j) / (n - 1) - 0.5) * 2 * half : 0;
        const QPointF p = centre + QPointF(-std::sin(a), std::cos(a)) * o;
        const long long cx = (long long)std::floor(p.x() / 2.5);
        const long long cy = (long long)std::floor(p.y() / 2.5);
        if (taken.insert({cx, cy}).second)
          out[r < 0.45 ? 0 : r < 0.8 ? 1 : 2].push_back(QRectF(cx * 2.5, cy * 2.5, 2.5, 2.5));
      }
    }
    return out;
  };
  AnimeStreak s;
  s.widthFactor = 1.3;
  for (double angle : {0.0, 0.9, 2.2, 3.4, 4.0, 5.6})
    for (const auto& [outer, half] : {std::pair{600.0, 9.0}, {140.0, 2.0}, {900.0, 14.0}}) {
      s.angle = angle;
      s.rasterise(1.0, 60, outer, half);
      EXPECT_EQ(s.cells, reference(s, 60, outer, half)) << angle << " " << outer;
      // The runs: each band's cells in row order, neighbours along a row joined.
      for (std::size_t band = 0; band < 3; ++band) {
        std::vector<QRectF> sorted = s.cells[band], runs;
        std::sort(sorted.begin(), sorted.end(), [](const QRectF& a, const QRectF& b) {
          return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
        });
        for (const QRectF& c : sorted) {
          if (!runs.empty() && runs.back().y() == c.y() && runs.back().right() == c.x())
            runs.back().setRight(c.right());
          else
            runs.push_back(c);
        }
        EXPECT_EQ(s.runs[band], runs) << angle << " " << outer << " band " << band;
      }
    }
}

// A raster made for a level painter leaves out the cells (only the runs are drawn): its runs are
// those of the raster with cells, in every quadrant, long and short.
TEST(AnimeStreaks, ARasterWithoutCellsMakesTheSameRuns) {
  AnimeStreak with, without;
  for (double angle : {0.0, 0.9, 2.2, 3.4, 5.6})
    for (const auto& [outer, half] : {std::pair{600.0, 9.0}, {140.0, 2.0}, {1100.0, 14.0}}) {
      with.angle = without.angle = angle;
      with.rasterise(1.0, 60, outer, half);
      without.rasterise(1.0, 60, outer, half, false);
      EXPECT_EQ(without.runs, with.runs) << angle << " " << outer;
      EXPECT_TRUE(with.hasCells);
      EXPECT_FALSE(without.hasCells);
      for (const auto& band : without.cells) EXPECT_TRUE(band.empty());
    }
}

// A burst drawn level leaves the cells out of its rasters; the first turned painter has them
// made. Frame after frame it paints what a burst that always kept them paints, level and turned.
TEST(AnimeStreaks, CellsLeftOutUntilATurnedPainterPaintWhatKeptCellsPaint) {
  auto play = [](bool turnedFromStart) {
    seedCinematicRandom(57);
    fxtest::FakeHostGame game;
    auto* burst = spawnBurst(game, QPointF(160.3, 90.7), 1.0, 40, 220);
    const Component::Ref<AnimeStreakBurst> alive(burst);
    std::vector<QImage> frames;
    game.tick(0);
    for (int frame = 0; frame < 50 && alive; ++frame) {
      game.tick(1.0 / 60);
      if (!alive) break;
      for (const QTransform& t : {QTransform::fromTranslate(-20.5, -10.5).scale(1.1, 1.1),
                                  QTransform::fromTranslate(150, -30).rotate(40)}) {
        if (t.type() > QTransform::TxScale && !turnedFromStart && frame < 20) continue;
        const QImage image = burstFrame(*burst, t);
        if (t.type() <= QTransform::TxScale || frame >= 20) frames.push_back(image);
      }
    }
    return frames;
  };
  const std::vector<QImage> kept = play(true), lazy = play(false);
  ASSERT_EQ(kept.size(), lazy.size());
  ASSERT_GT(kept.size(), 60u);
  for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(lazy[i], kept[i]) << "image " << i;
}

// A burst reaching far beyond the image leaves out of its rasters what lies well outside it; as
// the camera pans and zooms out (past where the rasters were cut) and in, every frame paints what
// whole rasters paint.
TEST(AnimeStreaks, RastersCutToTheViewPaintWhatWholeRastersPaint) {
  auto play = [](bool cut, bool& wasCut) {
    detail::setStreakRastersCut(cut);
    seedCinematicRandom(23);
    fxtest::FakeHostGame game;
    auto* burst = spawnBurst(game, QPointF(100.3, 70.7), 1.0, 30, 700);
    const Component::Ref<AnimeStreakBurst> alive(burst);
    std::vector<QImage> frames;
    game.tick(0);
    for (int frame = 0; frame < 60 && alive; ++frame) {
      game.tick(1.0 / 60);
      if (!alive) break;
      // In to 1.6, out to 0.35 (beyond the cut a quarter wider), panning all the while.
      const double zoom = frame < 20 ? 1 + 0.03 * frame : 1.6 - 0.0625 * (frame - 20);
      const QTransform t =
          QTransform::fromTranslate(-30.5 + 2.3 * frame, -10.5 - 1.1 * frame).scale(zoom, zoom);
      frames.push_back(burstFrame(*burst, t));
      for (const auto& s : burst->streaks()) wasCut = wasCut || s.within.has_value();
    }
    return frames;
  };
  bool cutSeen = false, wholeCut = false;
  const std::vector<QImage> cut = play(true, cutSeen), whole = play(false, wholeCut);
  detail::setStreakRastersCut(true);
  EXPECT_TRUE(cutSeen);
  EXPECT_FALSE(wholeCut);
  ASSERT_EQ(cut.size(), whole.size());
  ASSERT_GT(cut.size(), 40u);
  for (std::size_t i = 0; i < cut.size(); ++i) ASSERT_EQ(cut[i], whole[i]) << "frame " << i;
}

TEST(AnimeStreaks, AStreakOfOneUnitOrLessDrawsNothing) {
  AnimeStreak s;
  s.rasterise(1.0, 100, 101, 2);  // span 1
  for (const auto& band : s.cells) EXPECT_TRUE(band.empty());
  for (const auto& band : s.runs) EXPECT_TRUE(band.empty());
  EXPECT_FALSE(s.stale);
}

TEST(AnimeStreaks, ColoursAlternateRoundTheCircleAndShortBurstsFadeAtOnce) {
  fxtest::FakeHostGame game;
  auto* burst = game.addNew<AnimeStreakBurst>(
      QPointF(100, 100), std::vector<QColor>{Qt::white, Qt::red}, 36, 5, 0.3, 70, 400);
  game.tick(0);
  ASSERT_EQ(burst->streaks().size(), 36u);
  for (std::size_t i = 0; i < 36; ++i) {
    EXPECT_EQ(burst->streaks()[i].color, i % 2 ? QColor(Qt::red) : QColor(Qt::white)) << i;
    EXPECT_NEAR(burst->streaks()[i].angle, i * 2 * M_PI / 36, 1e-12);
  }
  game.tick(0.05);
  EXPECT_LT(burst->fade(), 1);
  Component::Ref<AnimeStreakBurst> ref(burst);
  game.tick(0.3);
  game.tick(0);
  EXPECT_FALSE(ref);
}

TEST(AnimeStreaks, ShadesDarkenAndLightenTheBaseColour) {
  AnimeStreak s;
  s.color = QColor(200, 100, 0);
  const auto shades = s.bandShades();
  EXPECT_EQ(shades[0], QColor(150, 75, 0));
  EXPECT_EQ(shades[1], QColor(200, 100, 0));
  EXPECT_EQ(shades[2], QColor(230, 185, 140));
}

// A burst fills its runs straight into a raster image's pixels; a clipped painter takes the
// painter's own fills. Both give the same pixels at the scene's fractional scales and half-pixel
// offsets, for opaque and translucent colours and through the fade, frame after frame.
TEST(AnimeStreaks, DirectFillsPaintWhatThePainterWould) {
  fxtest::FakeHostGame game;
  auto* burst = spawnBurst(game, QPointF(160.3, 90.7), 0.6, 40, 220);
  const QTransform scenes[] = {QTransform(),
                               QTransform::fromTranslate(-20.5, -10.5).scale(1.1, 1.1),
                               QTransform::fromTranslate(-40.3, -25.2).scale(1.3137, 1.3137)};
  // A ground of every shade, so that each blended channel meets many values.
  QImage ground(320, 180, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < ground.height(); ++y)
    for (int x = 0; x < ground.width(); ++x)
      ground.setPixel(x, y, qRgb((x * 5 + y) % 256, (y * 7 + x / 3) % 256, (x * y) % 256));
  auto paint = [&](const QTransform& t, bool clipped) {
    QImage image = ground.copy();
    QPainter p(&image);
    if (clipped) p.setClipRect(QRect(0, 0, 320, 180));
    p.setTransform(t);
    p.setTransform(burst->transform(), true);
    burst->render(p);
    return image;
  };
  const QImage& blank = ground;
  game.tick(0);
  int drawn = 0;
  for (int frame = 0; frame < 34; ++frame) {
    game.tick(1.0 / 60);
    for (const QTransform& t : scenes) {
      const QImage direct = paint(t, false);
      ASSERT_EQ(direct, paint(t, true)) << "frame " << frame;
      drawn += direct != blank ? 1 : 0;
    }
  }
  EXPECT_GT(drawn, 60);
}

// A reroll's rasters are made over the frames before it is due: every frame paints what the burst
// rasterising each reroll in its own frame paints, whatever the steps (uneven, still, a step over
// several rerolls), through its fade to its end, and at an even 60 Hz a reroll leaves few streaks
// to rasterise in its frame.
TEST(AnimeStreaks, RastersMadeAheadPaintWhatRastersMadeWhenDuePaint) {
  const double steps[] = {0,      1.0 / 60, 1.0 / 60, 1.0 / 144, 0.05, 0,        1.0 / 60,
                          0.0125, 0.2,      1.0 / 60, 1.0 / 30,  0,    1.0 / 60, 0.07};
  struct Play {
    std::vector<QImage> frames;
    int mostDue = 0;  // streaks left to rasterise in a 60 Hz reroll's frame, grown ones only
  };
  auto play = [&](bool ahead) {
    detail::setStreakRastersAhead(ahead);
    seedCinematicRandom(41);
    fxtest::FakeHostGame game;
    auto* burst = spawnBurst(game, QPointF(160.3, 90.7), 1.2, 40, 220);
    const Component::Ref<AnimeStreakBurst> alive(burst);
    Play out;
    auto frame = [&](double dt) {
      if (!alive) return;
      std::vector<double> before;
      for (const auto& s : burst->streaks()) before.push_back(s.angleJitter);
      game.tick(dt);
      if (!alive) return;
      int due = 0;
      for (std::size_t i = 0; i < before.size(); ++i) {
        const auto& s = burst->streaks()[i];
        if (s.angleJitter != before[i] && s.stale && s.cachedGrowth == 1) ++due;
      }
      if (dt == 1.0 / 60) out.mostDue = std::max(out.mostDue, due);
      // A level scene fills the row runs, a turned one the cells.
      for (const QTransform& t : {QTransform::fromTranslate(-20.5, -10.5).scale(1.1, 1.1),
                                  QTransform::fromTranslate(150, -30).rotate(40)}) {
        out.frames.push_back(burstFrame(*burst, t));
      }
    };
    for (double dt : steps) frame(dt);
    for (int i = 0; i < 60; ++i) frame(1.0 / 60);
    EXPECT_FALSE(alive);
    return out;
  };
  const Play spread = play(true);
  const Play due = play(false);
  detail::setStreakRastersAhead(true);
  ASSERT_EQ(spread.frames.size(), due.frames.size());
  for (std::size_t i = 0; i < spread.frames.size(); ++i)
    ASSERT_EQ(spread.frames[i], due.frames[i]) << "frame " << i;
  EXPECT_EQ(due.mostDue, 36);
  EXPECT_LE(spread.mostDue, 12);
}
