// The overgrowth flame ring (level and fade, its two pixel halves, where the halves live, the
// build cadence, embers) and the heartwood rite's leaf swarm.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "canvas/pixel_image_sink.h"
#include "components/fighter_component.h"
#include "engine/game.h"
#include "fx/ability_palette.h"
#include "fx/fire/fire_model_tint.h"
#include "fx/fire/fire_texel_toolkit.h"
#include "fx/fire/overgrowth_flame_ring.h"
#include "fx/floor_sort_layer.h"
#include "fx/nature/overgrowth_fx.h"
#include "fx/particle_flight.h"
#include "fx/tests/fx_test_support.h"
#include "tests/scene_test_support.h"

namespace grivvet::game {
namespace {

using Ring = OvergrowthFlameRing;

void flushRingImages() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QRgb pixelAt(const QImage& image, int i, int j) {
  return reinterpret_cast<const QRgb*>(image.constScanLine(j))[i];
}

int alphaAt(const QImage& image, int i, int j) {
  return qAlpha(pixelAt(image, i, j));
}

// The highest lit row of an image, or kImageHeight when nothing is lit.
int topLitRow(const QImage& image) {
  for (int j = 0; j < Ring::kImageHeight; ++j)
    for (int i = 0; i < Ring::kImageWidth; ++i)
      if (alphaAt(image, i, j)) return j;
  return Ring::kImageHeight;
}

Ring::Fighters none() {
  return [] { return std::vector<PositionComponent*>{}; };
}

// A host game with two fighters at priorities 10 (back) and 12 (front) and a ring on the left.
struct RingStage {
  fxtest::FakeHostGame game;
  fxtest::FakeFighter* left;
  fxtest::FakeFighter* right;
  Ring* ring = nullptr;
  explicit RingStage(bool withRing = true) {
    fxtest::ensureEventLoop();
    game.resize(QSizeF(800, 600));
    left = game.addNew<fxtest::FakeFighter>(QPointF(300, 400), QSizeF(128, 160));
    right = game.addNew<fxtest::FakeFighter>(QPointF(500, 420), QSizeF(128, 160));
    left->setPriority(10);
    right->setPriority(12);
    if (withRing)
      ring = game.add(std::make_unique<Ring>(QPointF(300, 400), fighters(), nullptr, 128.0, 5));
    game.tick(0);
  }
  Ring::Fighters fighters() {
    auto* a = left;
    auto* b = right;
    return [a, b] { return std::vector<PositionComponent*>{a, b}; };
  }
  std::vector<fx::FlightSpark*> embers() {
    std::vector<fx::FlightSpark*> out;
    for (const auto& c : game.children())
      if (auto* s = dynamic_cast<fx::FlightSpark*>(c.get())) out.push_back(s);
    return out;
  }
};

TEST(OvergrowthFlameRing, GrowsInOverHalfASecondAndFadesOutOnce) {
  Ring ring(QPointF(0, 0), none(), nullptr, 256);
  struct Row {
    double dt, level;
  };
  // Ages 0.09, 0.45, 1.0: growing, then full.
  for (const Row& r : {Row{0.09, 0.2}, Row{0.36, 1.0}, Row{0.55, 1.0}}) {
    ring.update(r.dt);
    EXPECT_NEAR(ring.level(), r.level, 1e-9) << ring.age();
  }
  EXPECT_DOUBLE_EQ(ring.fadeOut(), 1.0);
  ring.update(0.07);
  EXPECT_NEAR(ring.level(), 0.8, 1e-9);
  // A second fade keeps the first start.
  EXPECT_DOUBLE_EQ(ring.fadeOut(), 1.0);
  ring.update(0.07);
  EXPECT_NEAR(ring.level(), 0.6, 1e-9);
}

TEST(OvergrowthFlameRing, IsGoneInTheFrameWhereItsFadeEnds) {
  RingStage s;
  s.game.tick(0.5);
  Component::Ref<Ring> ref(s.ring);
  Component::Ref<OvergrowthFlameRingHalf> back(s.ring->back()), front(s.ring->front());
  s.ring->fadeOut();
  s.game.tick(0.25);
  s.game.tick(0.09);
  EXPECT_TRUE(ref.get() && ref->isMounted());
  s.game.tick(0.02);
  s.game.tick(0);
  EXPECT_FALSE(ref.get());
  // The halves go with it.
  EXPECT_FALSE(back.get());
  EXPECT_FALSE(front.get());
}

TEST(OvergrowthFlameRing, FlamesStartShortAndGrowToTheirFullReach) {
  Ring ring(QPointF(0, 0), none(), nullptr, 256);
  // Dim and short in the first frame: nothing reaches the first colour yet.
  ring.update(1.0 / 60);
  ring.buildPixels();
  EXPECT_EQ(topLitRow(ring.backImage()), Ring::kImageHeight);
  EXPECT_EQ(topLitRow(ring.frontImage()), Ring::kImageHeight);
  // At 0.1 s D is 0.395: flames no higher than 0.395 x 96 over the far edge (161.6).
  ring.update(0.1 - 1.0 / 60);
  ring.buildPixels();
  const int early = topLitRow(ring.backImage());
  EXPECT_GE(early, int(161.6 - 0.395 * 96));
  EXPECT_LT(early, Ring::kImageHeight);
  // Full height, yet never above the reach of the flames.
  ring.update(1.0);
  ring.buildPixels();
  const int full = topLitRow(ring.backImage());
  EXPECT_LT(full, early);
  EXPECT_GE(full, int(161.6 - 96));
  // Columns beyond the ellipse (q < -0.02) stay empty in both halves.
  for (int j = 0; j < Ring::kImageHeight; ++j)
    for (int i : {0, 1, 2, 373, 374, 375}) {
      ASSERT_EQ(alphaAt(ring.backImage(), i, j), 0) << i << "," << j;
      ASSERT_EQ(alphaAt(ring.frontImage(), i, j), 0) << i << "," << j;
    }
}

// Both halves of a build, texel by texel from the ring's formula: the ellipse band, the flames
// over its edges and the two noises sampled straight, recoloured into the nature palette, as
// RGBA bytes made premultiplied by the painter's own conversion.
std::pair<QImage, QImage> referenceHalves(const Ring& ring) {
  constexpr int W = Ring::kImageWidth, H = Ring::kImageHeight;
  constexpr double cx = Ring::kCentreX, cy = Ring::kCentreY, rx = Ring::kRadiusX,
                   ry = Ring::kRadiusY;
  std::vector<std::uint8_t> back(std::size_t(W) * H * 4, 0), front = back;
  auto premultiplied = [](const std::vector<std::uint8_t>& rgba) {
    return QImage(rgba.data(), W, H, W * 4, QImage::Format_RGBA8888)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  const double lv = ring.level();
  if (lv <= 0) return {premultiplied(back), premultiplied(front)};
  const double D = 1 - (1 - lv) * (1 - lv), t = ring.age();
  const FireRecolor recolor = fireAuraRecolor(*fx::abilityPalette("nature"));
  const QRgb colours[5] = {0, 0xFFB8341Au, 0xFFEE7622u, 0xFFF5BC4Fu, 0xFFFCEDA1u};
  auto put = [&](std::vector<std::uint8_t>& out, std::size_t at, double v) {
    const int c = v < 0.18 ? 0 : v < 0.35 ? 1 : v < 0.6 ? 2 : v < 0.95 ? 3 : 4;
    if (c == 0) return;
    const QRgb rgb = recolor(colours[c]);
    out[at] = std::uint8_t(qRed(rgb));
    out[at + 1] = std::uint8_t(qGreen(rgb));
    out[at + 2] = std::uint8_t(qBlue(rgb));
    out[at + 3] = std::uint8_t(qAlpha(rgb));
  };
  const float* a = fireLattice(41).data();
  const float* b = fireLattice(42).data();
  for (int i = 0; i < W; ++i) {
    const double dx = i + 0.5 - cx, gi = dx / rx, q = 1 - gi * gi;
    if (q < -0.02) continue;
    const double A = ry * std::sqrt(std::max(q, 0.0));
    for (int j = 0; j < H; ++j) {
      const double dy = j + 0.5 - cy;
      const double F = (dy / ry) * (dy / ry) + gi * gi;
      const double gy = 2 * dy / (ry * ry), gx = 2 * dx / (rx * rx);
      const double band =
          1 - std::abs(F - 1) / std::max(std::sqrt(gy * gy + gx * gx), 0.000001) / 11;
      const double hF = cy + A - j, hB = cy - A - j;
      const double m = 0.65 * fireLatticeNoise(a, i / 6.0, j / 14.0 + 2.6 * t) +
                       0.35 * fireLatticeNoise(b, i / 3.0, j / 6.0 + 4.2 * t);
      const double E = std::max((0.85 * m + 0.15) * 96 * D, 1.0);
      const double k = 0.9 * m + 0.7;
      const double fF = (hF >= 0 ? 1 - hF / E : 0) * D, fB = (hB >= 0 ? 1 - hB / E : 0) * D;
      const std::size_t at = (std::size_t(j) * W + std::size_t(i)) * 4;
      put(front, at, std::max(dy >= 0 ? band * D : 0.0, fF) * k);
      put(back, at, std::max(dy < 0 ? band * D : 0.0, fB) * k);
    }
  }
  return {premultiplied(back), premultiplied(front)};
}

// The build skips what cannot light and shares the noise's work between texels: the bytes must
// be the formula's, while the ring grows, burns (two full builds in a row: no texel of the first
// may linger) and fades, on the wide lanes and without them.
TEST(OvergrowthFlameRing, BuildsTheFormulasPixels) {
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide" : "plain");
    Ring::setWideBuildAllowed(wide);
    Ring ring(QPointF(0, 0), none(), nullptr, 256);
    int lit = 0;
    for (const double step : {0.05, 0.1, 0.25, 0.77, 0.31, 0.4}) {
      ring.update(step);
      if (step == 0.4) ring.fadeOut();
      ring.update(1.0 / 60);
      ring.buildPixels();
      const auto [back, front] = referenceHalves(ring);
      ASSERT_TRUE(ring.backImage() == back) << ring.age();
      ASSERT_TRUE(ring.frontImage() == front) << ring.age();
      lit += topLitRow(front) < Ring::kImageHeight;
    }
    EXPECT_GE(lit, 3);
  }
  Ring::setWideBuildAllowed(true);
}

// Rings share what a build works out once per lattice row, and a build keeps the rows it shares
// with the last one: two rings apart in age, building in turn, each build the formula's bytes for
// its own age, whether the rings are a row or two apart, almost a table apart or further (the
// first noise's table spans 22 lattice rows at 2.6 a second, the second's 49 at 4.2).
TEST(OvergrowthFlameRing, RingsBuildingInTurnEachGetTheirOwnPixels) {
  struct Gap {
    const char* name;
    double seconds;
  };
  const Gap gaps[] = {
      {"a row or two of either noise", 0.4},
      {"within both tables", 8.0},
      {"past the first table, within the second", 9.0},
      {"past both tables", 12.0},
  };
  for (const Gap& gap : gaps) {
    SCOPED_TRACE(gap.name);
    Ring early(QPointF(0, 0), none(), nullptr, 256), late(QPointF(0, 0), none(), nullptr, 256);
    late.update(gap.seconds);
    for (int n = 0; n < 3; ++n) {
      for (Ring* ring : {&early, &late}) {
        ring->update(0.55);
        ring->buildPixels();
        const auto [back, front] = referenceHalves(*ring);
        ASSERT_TRUE(ring->backImage() == back) << ring->age();
        ASSERT_TRUE(ring->frontImage() == front) << ring->age();
      }
    }
  }
}

// A ring takes the images of a gone one (fresh ones fault in some 400 pages in the cast's frame)
// without clearing them: its first builds, a ring just growing beside the gone one's full
// flames, must still be the formula's bytes. An image a half still shows is left to it.
TEST(OvergrowthFlameRing, ARingTakesAGoneRingsImagesAndBuildsItsOwnBytes) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "a gone ring's image still held" : "all four free");
    Ring::dropSpareImages();
    QImage kept;
    {
      Ring gone(QPointF(0, 0), none(), nullptr, 256);
      for (const double step : {0.6, 0.3}) {
        gone.update(step);
        gone.buildPixels();
      }
      if (held) kept = gone.frontImage();
    }
    const QImage keptBefore = kept.copy();
    const long made = Ring::imagesMade();
    Ring next(QPointF(0, 0), none(), nullptr, 256);
    EXPECT_EQ(Ring::imagesMade() - made, held ? 1 : 0);
    for (const double step : {0.02, 0.03, 0.04}) {
      next.update(step);
      next.buildPixels();
      const auto [back, front] = referenceHalves(next);
      ASSERT_TRUE(next.backImage() == back) << next.age();
      ASSERT_TRUE(next.frontImage() == front) << next.age();
    }
    EXPECT_TRUE(kept == keptBefore);
  }
}

// Builds write their images in place, two a half in turn: an image a half still shows (its
// successor's delivery failed) keeps its pixels when the build after next comes round to it.
TEST(OvergrowthFlameRing, AnImageAHalfStillShowsKeepsItsPixels) {
  Ring ring(QPointF(0, 0), none(), nullptr, 256);
  ring.update(0.6);
  ring.buildPixels();
  const QImage shown = ring.frontImage();
  const QImage before = shown.copy();
  for (const double step : {0.3, 0.3}) {
    ring.update(step);
    ring.buildPixels();
  }
  EXPECT_TRUE(shown == before);
  EXPECT_FALSE(ring.frontImage() == before);
  EXPECT_TRUE(ring.frontImage() == referenceHalves(ring).second);
}

// A half passes over the texels of the ring's images that can never light: what it draws must
// be what the painter draws of the whole image, for either half, growing or burning, magnified or
// shrunk, cut by the frame's edges, and faded (below one 1/256 step the painter draws its own way).
TEST(OvergrowthFlameRing, HalvesDrawTheirWholeImages) {
  struct Case {
    const char* name;
    double scale;
    QPointF at;
    double opacity;
  };
  const Case cases[] = {
      {"magnified", 1.7, {7, 9}, 1.0},
      {"shrunk", 0.61, {33.4, 20.7}, 1.0},
      {"past the left and top edges", 1.3, {-90.5, -120.25}, 1.0},
      {"past the right and bottom edges", 1.3, {330, 180.5}, 1.0},
      {"faded", 1.7, {7, 9}, 0.45},
      {"under one opacity step", 1.7, {7, 9}, 0.002},
  };
  Ring ring(QPointF(0, 0), none(), nullptr, 256);
  OvergrowthFlameRingHalf backHalf(false), frontHalf(true);
  for (const double step : {0.12, 1.0}) {
    ring.update(step);
    ring.buildPixels();
    for (const bool front : {false, true}) {
      const QImage image = front ? ring.frontImage() : ring.backImage();
      OvergrowthFlameRingHalf& half = front ? frontHalf : backHalf;
      half.setImage(image);
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(front ? "front, " : "back, ") + c.name);
        half.setSize(QSizeF(Ring::kImageWidth, Ring::kImageHeight) * c.scale);
        QImage backdrop(660, 500, QImage::Format_ARGB32_Premultiplied);
        backdrop.fill(QColor(40, 90, 160));
        QImage drawn = backdrop.copy(), expected = backdrop.copy();
        for (QImage* target : {&drawn, &expected}) {
          QPainter p(target);
          p.translate(c.at);
          p.setOpacity(c.opacity);
          if (target == &drawn)
            half.render(p);
          else
            p.drawImage(QRectF(QPointF(0, 0), half.size()), image);
        }
        if (c.opacity > 0.01) {
          EXPECT_NE(drawn, backdrop);
        }
        ASSERT_EQ(drawn, expected) << ring.age();
      }
    }
  }
}

TEST(OvergrowthFlameRing, TheBandSplitsAtTheCentreLine) {
  Ring ring(QPointF(0, 0), none(), nullptr, 256);
  ring.update(1.0);
  ring.buildPixels();
  // At column 188 the ellipse runs from row 161.6 to 269.6.
  struct Row {
    const char* name;
    int row;
    bool back, front;
  };
  const Row rows[] = {
      {"just below the near edge: band, front only", 270, false, true},
      {"just above the far edge: back only", 161, true, false},
      {"inside, near the near edge: front band", 266, false, true},
      {"inside, near the far edge: back band", 165, true, false},
      {"above the reach of the flames: nothing", 60, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(alphaAt(ring.backImage(), 188, r.row) == 255, r.back);
    EXPECT_EQ(alphaAt(ring.frontImage(), 188, r.row) == 255, r.front);
  }
  // Recoloured into the nature palette: no lit pixel keeps a fire orange.
  for (int j = 0; j < Ring::kImageHeight; ++j)
    for (int i = 0; i < Ring::kImageWidth; ++i) {
      const QRgb p = pixelAt(ring.frontImage(), i, j);
      if (qAlpha(p)) {
        ASSERT_GE(qGreen(p), qBlue(p)) << i << "," << j;
      }
    }
}

TEST(OvergrowthFlameRing, HalvesOutsideABattleLiveBesideTheRingAndSortByTheirLines) {
  RingStage s;
  s.game.tick(0);
  auto* back = s.ring->back();
  auto* front = s.ring->front();
  ASSERT_TRUE(back && front);
  EXPECT_EQ(back->parent(), &s.game);
  EXPECT_EQ(front->parent(), &s.game);
  // Ring pixel 0.5: the image is 188 x 139 and anchored at the ellipse's centre.
  EXPECT_EQ(back->size(), QSizeF(188, 139));
  EXPECT_EQ(front->position().value(), QPointF(300, 400));
  EXPECT_DOUBLE_EQ(front->depthLine, 427);
  EXPECT_DOUBLE_EQ(back->depthLine, 399.5);
  const auto fighters = s.fighters()();
  EXPECT_EQ(front->priority(), overgrowthPriority(fighters, 427));
  EXPECT_EQ(back->priority(), overgrowthPriority(fighters, 399.5));
  EXPECT_LT(back->priority(), s.left->priority());
  EXPECT_GT(front->priority(), s.left->priority());
}

TEST(OvergrowthFlameRing, KeepsToItsSpotOfAMovingFloor) {
  fxtest::FakeHostGame game;
  auto* floor = game.addNew<PositionComponent>(QPointF(100, 50), QSizeF(1000, 400));
  auto* ring = game.add(std::make_unique<Ring>(QPointF(300, 300), none(), floor, 256));
  game.tick(0);
  game.tick(0);
  EXPECT_EQ(ring->worldPosition(), QPointF(300, 300));
  floor->setPosition(QPointF(80, 60));
  floor->setScale(QPointF(2, 2));
  game.tick(1.0 / 60);
  // Local point (200, 250) under the new transform.
  EXPECT_EQ(ring->worldPosition(), QPointF(480, 560));
  EXPECT_EQ(ring->front()->position().value(), QPointF(480, 560));
}

TEST(OvergrowthFlameRing, BuildsThirtyTimesASecondOneAtATime) {
  RingStage s;  // the first update builds
  ASSERT_TRUE(s.ring->pending());
  EXPECT_TRUE(s.ring->front()->image().isNull());
  // Due while pending: skipped, not queued.
  s.game.tick(0.05);
  flushRingImages();
  EXPECT_FALSE(s.ring->pending());
  ASSERT_FALSE(s.ring->front()->image().isNull());
  ASSERT_FALSE(s.ring->back()->image().isNull());
  EXPECT_EQ(s.ring->front()->image().size(), QSize(Ring::kImageWidth, Ring::kImageHeight));
  s.game.tick(0);  // overdue since the skip
  EXPECT_TRUE(s.ring->pending());
  flushRingImages();
  const qint64 first = s.ring->front()->image().cacheKey();
  s.game.tick(0.02);
  EXPECT_FALSE(s.ring->pending());
  // A failed conversion keeps both images and lets the next build go on.
  PixelImageSink::setFailingForTests(true);
  s.game.tick(0.014);
  PixelImageSink::setFailingForTests(false);
  EXPECT_TRUE(s.ring->pending());
  flushRingImages();
  EXPECT_FALSE(s.ring->pending());
  EXPECT_EQ(s.ring->front()->image().cacheKey(), first);
  s.game.tick(0.034);
  flushRingImages();
  EXPECT_NE(s.ring->front()->image().cacheKey(), first);
}

TEST(OvergrowthFlameRing, EmbersFlyFromHalfLevelThreeAtATimeAlternatingSides) {
  RingStage s;
  // Level 0.5 at 0.225 s: nothing before.
  for (int i = 0; i < 11; ++i) s.game.tick(0.02);  // age 0.22
  s.game.tick(0);
  EXPECT_TRUE(s.embers().empty());
  s.game.tick(0.02);
  s.game.tick(0);
  // The first ember starts behind the fighters (9), the next in front (14), then behind again.
  auto priorities = [&] {
    std::multiset<int> out;
    for (auto* e : s.embers()) out.insert(e->priority());
    return out;
  };
  EXPECT_EQ(priorities(), (std::multiset<int>{9, 9, 14}));
  // Updates longer than 0.015 s: three each, the sides going on alternating.
  s.game.tick(0.02);
  s.game.tick(0);
  EXPECT_EQ(priorities(), (std::multiset<int>{9, 9, 9, 14, 14, 14}));
  // At 120 updates a second: three every second update (the clock restarts at 0).
  s.game.tick(1.0 / 120);
  EXPECT_EQ(s.embers().size(), 6u);
  s.game.tick(1.0 / 120);
  s.game.tick(0);
  EXPECT_EQ(s.embers().size(), 9u);
  // Embers off: none from now on.
  s.ring->embersOff = true;
  s.game.tick(0.02);
  s.game.tick(0);
  EXPECT_EQ(s.embers().size(), 9u);
}

TEST(OvergrowthFlameRing, EmbersStopOnceTheFadeTakesTheLevelUnderHalf) {
  RingStage s;
  s.game.tick(0.5);
  s.ring->fadeOut();
  s.game.tick(0.17);
  s.game.tick(0);
  const std::size_t before = s.embers().size();
  s.game.tick(0.02);  // 0.19 into the fade: level 0.46
  s.game.tick(0);
  EXPECT_EQ(s.embers().size(), before);
}

TEST(OvergrowthFlameRing, InABattleTheHalvesJoinTheFloorSortLayers) {
  using namespace testing;
  SceneRig rig{fighterOf(Species::bear, "left"), fighterOf(Species::fox, "right"), std::nullopt};
  rig.seconds(0.3);
  auto* f = rig.game->p1View();
  ASSERT_TRUE(f);
  auto* ring = rig.game->add(std::make_unique<Ring>(
      QPointF(f->x(), f->floorY()),
      [f] { return std::vector<PositionComponent*>{static_cast<PositionComponent*>(f)}; },
      rig.game->backdropLayers().size() >= 2 ? rig.game->backdropLayers()[1] : nullptr,
      f->width()));
  rig.seconds(0.1);
  ASSERT_TRUE(ring->back() && ring->front());
  auto* backLayer = dynamic_cast<fx::FloorSortLayer*>(ring->back()->parent());
  auto* frontLayer = dynamic_cast<fx::FloorSortLayer*>(ring->front()->parent());
  ASSERT_TRUE(backLayer && frontLayer);
  EXPECT_NE(backLayer, frontLayer);
  EXPECT_LT(backLayer->priority(), frontLayer->priority());
}

TEST(OvergrowthLeafSwarm, SixtyLeavesRoundTheFloorPointSortedByTheFighters) {
  RingStage s(false);
  auto* swarm = spawnOvergrowthLeafSwarm(s.game, s.left, s.fighters(), 3);
  ASSERT_TRUE(swarm);
  EXPECT_EQ(swarm->members.size(), 60u);
  EXPECT_EQ(swarm->centre, QPointF(300, 400));
  EXPECT_EQ(swarm->anchor, QPointF(300, 400));
  EXPECT_DOUBLE_EQ(swarm->radius, 67.5);
  EXPECT_DOUBLE_EQ(swarm->band.first, 10);
  EXPECT_DOUBLE_EQ(swarm->band.second, 95);
  for (int i = 0; i < 20; ++i) s.game.tick(1.0 / 60);
  int front = 0, behind = 0;
  for (auto* m : s.embers()) {
    const int p = m->priority();
    EXPECT_TRUE(p == 15 || p == 8) << p;
    front += p == 15;
    behind += p == 8;
  }
  EXPECT_EQ(front + behind, 60);
  EXPECT_GT(front, 0);
  EXPECT_GT(behind, 0);
  // Never lower than -2 behind.
  s.left->setPriority(-5);
  s.game.tick(1.0 / 60);
  for (auto* m : s.embers()) EXPECT_TRUE(m->priority() == 15 || m->priority() == -2);
  // Faded: every member and the swarm are gone after 0.6 s.
  Component::Ref<fx::ParticleSwarm> ref(swarm);
  swarm->fadeOut();
  for (int i = 0; i < 40; ++i) s.game.tick(1.0 / 60);
  EXPECT_TRUE(s.embers().empty());
  EXPECT_FALSE(ref.get());
}

TEST(OvergrowthLeafColour, SevenInTenKeepTheSheetColours) {
  VisualRandom random(8);
  int plain = 0;
  for (int i = 0; i < 1000; ++i) {
    const auto [colour, gains] = overgrowthLeafColour(random);
    if (gains) {
      EXPECT_EQ(colour, QColor(Qt::white));
      ++plain;
    } else {
      EXPECT_EQ(colour.rgba(), 0xFFD4FF63u);
    }
  }
  EXPECT_NEAR(plain, 700, 60);
}

}  // namespace
}  // namespace grivvet::game
