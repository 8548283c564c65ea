/*
 * Tests the impact bursts drawn on a hit, from pure functions up to components on a game stage. An
 * element name selects a shape and a list of tones; the shape, a seed and an outward direction
 * make an ImpactBurst, which gives a grid of tone indices for a time and a cell size.
 * ImpactBurstComponent caches that grid, prepares the next one during update and paints it with
 * the tones. Grids change in steps of 1/15 s, so several expectations depend on which step a
 * moment falls in. Equal seeds must give equal output, which lets whole grids and images be
 * compared.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "battle_game.h"
#include "fx/ability/ability_palette.h"
#include "fx/impacts/impact_burst.h"
#include "fx/impacts/procedural_impact.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"

using namespace grivvet;
using namespace grivvet::game;

namespace {

// The stage gets its size before anything is spawned, because spawning clamps positions to it: a
// dust burst asked for at x = 2 ends up at 250. The zero-length tick runs the game once without
// using up animation time.
struct ImpactScene {
  std::unique_ptr<BattleGame> game = std::make_unique<BattleGame>();
  ImpactScene() {
    game->resize(QSizeF(1280, 720));
    game->tick(0);
  }
};

// A grid holds tone indices as 8-bit integers, so the wanted index is cast to that type before the
// search.
bool anyTone(const GasRaster& r, int tone) {
  return std::find(r.tones.begin(), r.tones.end(), std::int8_t(tone)) != r.tones.end();
}

// render paints around the burst's own origin and not at its stage position, so a painter moved to
// the middle of the image shows a burst spawned at (640, 360) as well as one at (0, 0). The image
// starts transparent, which blank relies on.
QImage drawn(ImpactBurstComponent& impact) {
  QImage image(400, 400, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.translate(200, 200);
  impact.render(painter);
  return image;
}

// Looks at alpha alone: on a transparent ground even a black painted pixel has alpha above zero.
bool blank(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) return false;
  return true;
}

}  // namespace

TEST(ProceduralImpact, ShapesAndTheirVariants) {
  // An element without a shape gives null, and spawnProceduralImpact then returns null too.
  EXPECT_EQ(impactShapeFor(QStringLiteral("nature")), nullptr);
  const ImpactShape* dust = impactShapeFor(QStringLiteral("physical"));
  ASSERT_TRUE(dust);
  EXPECT_EQ(dust->kind, ImpactKind::dust);
  EXPECT_EQ(impactShapeFor(QStringLiteral("fire"))->tongueCount, 5);
  EXPECT_EQ(impactShapeFor(QStringLiteral("tech"))->sparkCount, 30);
  EXPECT_EQ(impactShapeFor(QStringLiteral("electric"))->tongueSegments, 10);  // the default

  const auto shot = entityShotImpactShape(QStringLiteral("physical"));
  ASSERT_TRUE(shot);
  EXPECT_NEAR(shot->radiusX, 93.6, 1e-9);
  EXPECT_NEAR(shot->radiusY, 41.76, 1e-9);
  EXPECT_DOUBLE_EQ(shot->seconds, 0.42);
  EXPECT_EQ(shot->debrisCount, 8);
  EXPECT_FALSE(entityShotImpactShape(QStringLiteral("wind")));

  const ImpactShape copy = dust->copyWith(74, 40, 0.32, 5);
  EXPECT_EQ(copy.radiusX, 74);
  EXPECT_EQ(copy.radiusY, 40);
  EXPECT_EQ(copy.seconds, 0.32);
  EXPECT_EQ(copy.debrisCount, 5);
  EXPECT_TRUE(copy.copyWith(dust->radiusX, dust->radiusY, dust->seconds, dust->debrisCount) ==
              *dust);  // every other field kept
  EXPECT_EQ(impactKindText(ImpactKind::arcs), QStringLiteral("ImpactKind.arcs"));
}

TEST(ProceduralImpact, ClampKeepsTheBodyAndItsParticlesInView) {
  const ImpactShape& dust = impactShapeOf(ImpactKind::dust);
  // Dust keeps 250 px free at the sides and 178 px above and below. Here x = 5 is raised to 250
  // while y = 300 already fits; in the next case 1275 falls to 1280 - 250 = 1030 and 700 to 720 -
  // 178 = 542.
  EXPECT_EQ(clampImpactPosition({1280, 720}, {5, 300}, dust), QPointF(250, 300));
  EXPECT_EQ(clampImpactPosition({1280, 720}, {1275, 700}, dust), QPointF(1030, 542));
  // A view 480 px wide cannot hold two margins of 250, so no x satisfies both sides and the
  // middle, 480 / 2 = 240, is taken.
  EXPECT_EQ(clampImpactPosition({480, 720}, {5, 300}, dust).x(), 240);  // centred
  EXPECT_EQ(clampImpactPosition({500, 720}, {5, 300}, dust).x(), 250);  // 2 x margin = extent
}

TEST(ProceduralImpact, ErosionRisesFromItsStart) {
  const ImpactShape& arcs = impactShapeOf(ImpactKind::arcs);  // 0.38 s, from 0.45
  EXPECT_EQ(arcs.erodeAt(0), 0);
  // 0.38 x 0.45 = 0.171 s is the very moment erosion starts, and it still counts as zero.
  EXPECT_EQ(arcs.erodeAt(0.171), 0);
  // The remaining 0.209 s carry the erosion from 0 to 1, so half of them, at 0.2755 s, gives 0.5.
  EXPECT_NEAR(arcs.erodeAt(0.38 * 0.45 + 0.38 * 0.55 / 2), 0.5, 1e-9);
  // 1 s lies well past the 0.38 s life: the value stops at 1 and does not keep growing.
  EXPECT_EQ(arcs.erodeAt(1), 1);
}

TEST(ProceduralImpact, TonesPerElementStayOutOfTheBloodBand) {
  // The zero counts belong to elements that have no shape: they must give an empty list, not
  // default tones.
  const struct {
    const char* element;
    std::size_t count;
  } cases[] = {{"physical", 11}, {"poison", 8}, {"bleed", 5},  {"electric", 5},
               {"tech", 7},      {"fire", 6},   {"nature", 0}, {"shadow", 0}};
  for (const auto& c : cases) {
    const auto tones = impactTonesFor(QString::fromLatin1(c.element));
    EXPECT_EQ(tones.size(), c.count) << c.element;
    for (auto t : tones) {
      EXPECT_EQ(qAlpha(t), 255);
      EXPECT_FALSE(fx::mustLeaveBloodBand(t)) << c.element << std::hex << t;
    }
  }
  // A drift into red is moved toward the core until it leaves the band.
  fx::AbilityPalette red;
  // A glow at hue 10 degrees is a red that forces some flame tones into the band, and the white
  // core gives the correction something light and colourless to move toward.
  red.glow = QColor::fromHslF(10.f / 360, 0.8f, 0.4f).rgba();
  red.core = 0xFFFFFFFFu;
  const auto raw = rawImpactTonesForKind(ImpactKind::flame, red);
  const auto kept = impactTonesForKind(ImpactKind::flame, red);
  ASSERT_EQ(raw.size(), kept.size());
  // Counts the tones that needed correcting. Without the check after the loop, the test would also
  // pass if no raw tone had been in the band at all.
  int moved = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Tones already outside the band must come through unchanged, and at the same index, since
    // grids refer to tones by index.
    if (!fx::mustLeaveBloodBand(raw[i])) {
      EXPECT_EQ(kept[i], raw[i]);
      continue;
    }
    ++moved;
    const QColor c = QColor::fromRgba(kept[i]);
    // Being light enough or pale enough is sufficient to be out of the band; a corrected tone need
    // not be both.
    EXPECT_TRUE(c.lightnessF() >= 0.62 || c.hslSaturationF() < 0.5) << i;
  }
  EXPECT_GT(moved, 0);
  // impactTones: hue drift toward the start, lightness and saturation ramps.
  const auto ramp =
      impactTones(QColor::fromHslF(0.5f, 0.5f, 0.5f).rgba(), 3, 0.2, 0.6, 0.1, 0.5, -30);
  // The base hue is 0.5 x 360 = 180 degrees. The drift of -30 applies in full to the first tone,
  // giving 150, and has faded to nothing at the last. The tolerances allow for tones being stored
  // with 8 bits per channel.
  EXPECT_NEAR(QColor::fromRgba(ramp[0]).hslHueF() * 360, 150, 1.5);
  EXPECT_NEAR(QColor::fromRgba(ramp[2]).hslHueF() * 360, 180, 1.5);
  // The middle of three tones lies halfway along the lightness ramp: (0.2 + 0.6) / 2 = 0.4.
  EXPECT_NEAR(QColor::fromRgba(ramp[1]).lightnessF(), 0.4, 0.01);
  EXPECT_NEAR(QColor::fromRgba(ramp[2]).hslSaturationF(), 0.1, 0.02);
}

TEST(ProceduralImpact, CrookedPaths) {
  const QPointF a(0, 0), b(100, 20);
  const auto path = crookedPath(a, b, 3, 42, 0.6, 4, 0.26);
  // Each level halves every segment, so 3 levels make 2^3 = 8 segments and 9 points. The bounded
  // path below has 5 levels, hence 33 points.
  ASSERT_EQ(path.size(), 9u);
  EXPECT_EQ(path.front(), a);
  EXPECT_EQ(path.back(), b);
  EXPECT_EQ(path, crookedPath(a, b, 3, 42, 0.6, 4, 0.26));
  EXPECT_NE(path, crookedPath(a, b, 3, 43, 0.6, 4, 0.26));
  // Points between the two ends are snapped to the grid of 4 passed in, so both coordinates must
  // be whole multiples of it.
  for (std::size_t i = 1; i + 1 < path.size(); ++i) {
    EXPECT_EQ(std::fmod(path[i].x(), 4.0), 0);
    EXPECT_EQ(std::fmod(path[i].y(), 4.0), 0);
  }
  // A path of no length has nothing to bend and stays at its two ends despite the 3 levels asked
  // for; zero levels give the same count.
  EXPECT_EQ(crookedPath(a, a, 3, 42, 0.6, 4, 0.26).size(), 2u);
  EXPECT_EQ(crookedPath(a, b, 0, 42, 0.6, 4, 0.26).size(), 2u);
  // The line runs straight down, so its bends go sideways in x. The strong bend factor is there to
  // push points against the bounds, which must hold them within 10 on either side.
  const auto bounded = crookedPath(a, {0, 200}, 5, 7, 0.9, 2, 1.5, QRectF(-10, 0, 20, 200));
  EXPECT_EQ(bounded.size(), 33u);
  for (const auto& p : bounded) {
    EXPECT_GE(p.x(), -10);
    EXPECT_LE(p.x(), 10);
  }
}

TEST(ProceduralImpact, SparksFlyOnlyWithinTheirLife) {
  // No outward direction: the fan points along +x within its spread.
  for (const auto& s : sparkFan(30, 9, 0, 0, 0.52)) {
    EXPECT_LE(std::abs(std::atan2(s.vy, s.vx)), 0.52 + 1e-9);
    // A spark has a position from its delay up to delay + life. Just outside that span posAt gives
    // nothing, and lengthAt gives 0, so a late call needs no check of its own.
    EXPECT_FALSE(s.posAt(s.delay - 0.001));
    EXPECT_TRUE(s.posAt(s.delay));
    EXPECT_FALSE(s.posAt(s.delay + s.life + 1e-9));
    EXPECT_EQ(s.lengthAt(s.delay + s.life + 1e-9), 0);
    EXPECT_GT(s.lengthAt(s.delay), 0);
  }
  // In Qt's coordinates y grows downward, so a negative vy means up.
  for (const auto& s : debrisBurst(8, 3)) EXPECT_LT(s.vy, 0);  // thrown upward
  for (const auto& s : emberBurst(8, 3)) {
    EXPECT_LT(s.vy, 0);
    EXPECT_LE(s.tone, 1);
  }
  const ImpactBurst puff(impactShapeOf(ImpactKind::puff), 5, {0, 0});
  const ImpactBurst bloom(impactShapeOf(ImpactKind::bloom), 5, {0, 0});
  const ImpactBurst arcs(impactShapeOf(ImpactKind::arcs), 5, {0, 0});
  EXPECT_TRUE(puff.particles().empty());
  EXPECT_TRUE(bloom.particles().empty());
  EXPECT_TRUE(arcs.particles().empty());
  EXPECT_EQ(ImpactBurst(impactShapeOf(ImpactKind::dust), 5, {}).particles().size(), 8u);
  // A zero outward falls back to +x, the direction in which sparkFan also points when it is given
  // none.
  EXPECT_EQ(puff.outward(), QPointF(1, 0));
}

TEST(ProceduralImpact, BodiesAreSteppedAndDeterministic) {
  // Casting 0 to 5 covers the six kinds, so a new kind needs this bound raised to be tested here.
  for (int k = 0; k < 6; ++k) {
    const ImpactShape& shape = impactShapeOf(ImpactKind(k));
    const ImpactBurst a(shape, 77, {1, 0}), b(shape, 77, {1, 0});
    const auto early = a.rasterAt(0.1, 4);
    EXPECT_EQ(early.tones, b.rasterAt(0.1, 4).tones) << k;
    EXPECT_TRUE(anyTone(early, 0) || anyTone(early, 1) || anyTone(early, 2)) << k;
    // 0 s and 0.06 s both lie in step 0, which ends at 1/15 s, about 0.067, so the body must not
    // change between them.
    EXPECT_EQ(a.rasterAt(0.0, 4).tones, a.rasterAt(0.06, 4).tones) << k;
    // The comparison adds 1 for arcs alone: they may use one tone index above their levels, the
    // other kinds none.
    for (auto t : early.tones) EXPECT_LT(t, shape.toneLevels + (shape.kind == ImpactKind::arcs));
  }
  // Arcs strike in the first accent colour until the body has eroded to 0.85.
  const ImpactBurst arcs(impactShapeOf(ImpactKind::arcs), 31, {1, 0});
  bool struck = false;
  // Samples 0, 0.067 and 0.133 s, one moment in each step that begins before erosion does at 0.171
  // s. One strike among them is enough.
  for (double t = 0.0; t < 0.17; t += 1.0 / 15) struck |= anyTone(arcs.rasterAt(t, 4), 4);
  EXPECT_TRUE(struck);
  // Nine tenths of the way through the erosion, at about 0.359 s, the strike colour must be gone.
  const double late = 0.38 * 0.45 + 0.38 * 0.55 * 0.9;
  EXPECT_FALSE(anyTone(arcs.rasterAt(late, 4), 4));
}

TEST(ProceduralImpact, ComponentCachesBySteppedTimeAndZoom) {
  ImpactScene s;
  auto* impact = spawnProceduralImpact(*s.game, QStringLiteral("fire"), {640, 360}, 50,
                                       {.outward = QPointF(0, 0), .seed = 12});
  ASSERT_TRUE(impact);
  EXPECT_EQ(impact->priority(), 50);
  EXPECT_DOUBLE_EQ(impact->zoomComp(), 1);
  EXPECT_EQ(impact->rasterAt(0.0, 1).cell, 4);
  // Comparing addresses shows that the grid was reused; equal contents could also come from making
  // it again. Times 0 and 0.06 share step 0, while 0.067 x 15 = 1.005 opens step 1.
  const GasRaster* first = &impact->rasterAt(0.0, 1);
  EXPECT_EQ(&impact->rasterAt(0.06, 1), first);
  EXPECT_EQ(impact->cachedStep(), 0);
  impact->rasterAt(0.067, 1);
  EXPECT_EQ(impact->cachedStep(), 1);
  s.game->setStageZoom(2);
  EXPECT_DOUBLE_EQ(impact->zoomComp(), 0.5);
  // At zoom 2 the compensation is 0.5 and the cell shrinks from 4 to 2, so a cell still covers 4
  // pixels on screen.
  EXPECT_EQ(impact->rasterAt(0.067, impact->zoomComp()).cell, 2);
  // An extreme zoom cannot grow the grid without bound.
  const auto& fine = impact->rasterAt(0.067, 1e-6);
  EXPECT_LE(fine.cols, ImpactBurst::kMaxImpactCells + 4);

  // Two impacts of the same seed draw the same frames; nothing is drawn from `seconds` on.
  s.game->setStageZoom(1);
  auto* twin = spawnProceduralImpact(*s.game, QStringLiteral("fire"), {640, 360}, 50,
                                     {.outward = QPointF(0, 0), .seed = 12});
  s.game->tick(0);  // mounts the twin
  // Refs turn null when their component goes away, so the end of each burst can be tested without
  // reading through a raw pointer.
  Component::Ref<ImpactBurstComponent> one(impact), two(twin);
  impact->update(0.1);
  twin->update(0.1);
  EXPECT_EQ(drawn(*impact), drawn(*twin));
  EXPECT_FALSE(blank(drawn(*impact)));
  // Only this burst is moved on; its twin stays at 0.1 s and must survive, so one burst's end may
  // not touch another of the same seed.
  impact->update(0.3);  // 0.4 s: the flame's life is over
  EXPECT_FALSE(one);
  EXPECT_TRUE(two);
}

// Grids are made ahead, between steps: the grid drawn at every frame is still the one the burst
// gives for that step, and bursts spawned together make theirs in different frames.
TEST(ProceduralImpact, GridsMadeAheadAreTheStepsOwnAndSpreadOverTheStep) {
  for (ImpactKind kind : {ImpactKind::dust, ImpactKind::puff, ImpactKind::bloom, ImpactKind::arcs,
                          ImpactKind::sparks, ImpactKind::flame}) {
    const ImpactShape& shape = impactShapeOf(kind);
    ImpactBurstComponent played({0, 0}, std::make_unique<ImpactBurst>(shape, 9, QPointF(1, 0)), 1,
                                {0xFFFFFFFFu});
    // The same shape, seed and outward, but asked directly: it supplies the reference grid for
    // each frame. Its cell of 4 matches the played burst's compensation of 1.
    const ImpactBurst fresh(shape, 9, QPointF(1, 0));
    int madeAhead = 0;
    for (double t = 1.0 / 60; t < shape.seconds; t += 1.0 / 60) {
      played.update(1.0 / 60);
      // A negative prepared step means that no grid is waiting.
      if (played.preparedStep() >= 0) ++madeAhead;
      const GasRaster& grid = played.rasterAt(played.elapsed(), 1);
      const GasRaster own = fresh.rasterAt(played.elapsed(), 4);
      ASSERT_EQ(grid.tones, own.tones) << impactKindText(kind).toStdString() << " at " << t;
      ASSERT_EQ(grid.cols, own.cols);
      ASSERT_EQ(grid.originX, own.originX);
    }
    // Without this count the comparisons above would also pass if every grid were made only when
    // drawn.
    EXPECT_GT(madeAhead, 0) << impactKindText(kind).toStdString();
  }

  const ImpactShape& dust = impactShapeOf(ImpactKind::dust);
  std::vector<std::unique_ptr<ImpactBurstComponent>> together;
  for (int i = 0; i < 3; ++i)
    together.push_back(std::make_unique<ImpactBurstComponent>(
        QPointF(0, 0), std::make_unique<ImpactBurst>(dust, 9, QPointF(1, 0)), 1,
        std::vector<std::uint32_t>{0xFFFFFFFFu}));
  // These bursts are on no stage that would render them, so the first step's grid is asked for by
  // hand before the frames start.
  for (auto& c : together) c->rasterAt(0, 1);
  std::vector<int> readyPerFrame;
  for (int frame = 0; frame < 3; ++frame) {
    int ready = 0;
    for (auto& c : together) {
      c->update(1.0 / 60);
      ready += c->preparedStep() == 1;
    }
    readyPerFrame.push_back(ready);
  }
  // The three frames reach 0.05 s, still within step 0. A prepared grid stays waiting, so the
  // counts add up: one new grid per frame gives 1, 2, 3.
  EXPECT_EQ(readyPerFrame, (std::vector<int>{1, 2, 3}));
}

// On a stage, each burst makes its next grid in the least loaded frame of its step, a gas grid
// weighing three others: two dust and three bloom bursts spawned together make a step's grids
// in frames of equal weight, not (by turns) two heavy frames and a light one.
TEST(ProceduralImpact, BurstsOnAStageSpreadTheirGridsByWeight) {
  ImpactScene s;
  std::vector<ImpactBurstComponent*> bursts;
  for (ImpactKind kind : {ImpactKind::dust, ImpactKind::dust, ImpactKind::bloom, ImpactKind::bloom,
                          ImpactKind::bloom})
    bursts.push_back(s.game->addNew<ImpactBurstComponent>(
        QPointF(300, 300), std::make_unique<ImpactBurst>(impactShapeOf(kind), 9, QPointF(1, 0)), 1,
        std::vector<std::uint32_t>{0xFFFFFFFFu}));
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  // -1 marks a burst whose grid for step 2 has not been seen yet, so each grid is weighed only in
  // the frame where it first appears.
  std::vector<int> ready(bursts.size(), -1);
  std::vector<double> weightPerFrame;
  // The second step's grids: the first step has only two frames left once its grid is drawn.
  for (int i = 0; i < 4; ++i) {
    s.game->tick(1.0 / 60);
    // The painter ends with each pass of the loop, since Qt allows only one active painter on an
    // image.
    QPainter p(&frame);
    s.game->renderTree(p);
  }
  for (int i = 0; i < 4; ++i) {
    s.game->tick(1.0 / 60);
    QPainter p(&frame);
    s.game->renderTree(p);
    double weight = 0;
    for (std::size_t b = 0; b < bursts.size(); ++b)
      if (ready[b] < 0 && bursts[b]->preparedStep() == 2) {
        ready[b] = i;
        weight += bursts[b]->burst().shape().kind == ImpactKind::dust ? 3 : 1;
      }
    weightPerFrame.push_back(weight);
  }
  // Which frame stays idle does not matter, so the weights are sorted. Two dust grids of 3 and
  // three bloom grids of 1 make 9, which is 3 in each of three frames.
  std::sort(weightPerFrame.begin(), weightPerFrame.end());
  EXPECT_EQ(weightPerFrame, (std::vector<double>{0, 3, 3, 3}));
}

// The body runs and spark squares go straight into a premultiplied frame; on any other target
// they go through QPainter::fillRect. Both must leave the same pixels, translucent tones included,
// under the stage's whole-pixel, half-pixel and zoomed transforms.
TEST(ProceduralImpact, DirectFillsMatchThePainterPixelForPixel) {
  const std::vector<std::uint32_t> tones = {0xFFE0D0C0u, 0xC0A08060u, 0x80604020u, 0x40FF8000u,
                                            0xFF202020u, 0x9930C0F0u, 0xFFFFFFFFu, 0x20FFFFFFu};
  const QTransform transforms[] = {QTransform::fromTranslate(200, 200),
                                   QTransform::fromTranslate(200.5, 199.25),
                                   QTransform(0.8, 0, 0, 0.8, 203.3, 201.7)};
  for (ImpactKind kind : {ImpactKind::dust, ImpactKind::sparks, ImpactKind::flame}) {
    ImpactBurstComponent burst(
        {0, 0}, std::make_unique<ImpactBurst>(impactShapeOf(kind), 5, QPointF(1, 0)), 1, tones);
    burst.update(0.12);
    for (const QTransform& m : transforms) {
      QImage ground(400, 400, QImage::Format_ARGB32_Premultiplied);
      // The ground is translucent as well, so the blend has to get the destination's alpha right
      // and not just its colour.
      ground.fill(QColor(30, 90, 60, 200));
      const QImage direct = fxtest::renderOver(burst, ground, m);
      EXPECT_EQ(direct,
                fxtest::renderOver(
                    burst, ground.convertToFormat(QImage::Format_RGBA8888_Premultiplied), m))
          << impactKindText(kind).toStdString() << " dx " << m.dx();
      // Two renders that paint nothing would match each other, so the result must also differ from
      // the bare ground.
      EXPECT_NE(direct, ground);
    }
  }
}

TEST(ProceduralImpact, NothingIsDrawnOnceTheLifeIsOver) {
  const ImpactShape& flame = impactShapeOf(ImpactKind::flame);
  ImpactBurstComponent loose({0, 0}, std::make_unique<ImpactBurst>(flame, 3, QPointF(1, 0)), 1,
                             impactTonesFor(QStringLiteral("fire")));
  loose.update(0.2);
  EXPECT_FALSE(blank(drawn(loose)));
  // Brings the elapsed time to the life itself, the first moment at which nothing may be drawn.
  // The burst has no parent and is a local, so it can still be rendered afterwards.
  loose.update(flame.seconds - 0.2);
  EXPECT_TRUE(blank(drawn(loose)));
}

TEST(ProceduralImpact, SpawnPicksTheShapeOrNothing) {
  fx::FxTimelineStore::reset();  // no hit sprite timeline
  ImpactScene s;
  for (const char* element : {"nature", "wind", "aether", "shadow"})
    EXPECT_EQ(spawnProceduralImpact(*s.game, QString::fromLatin1(element), {640, 360}, 5), nullptr)
        << element;
  auto* dust = spawnProceduralImpact(*s.game, QStringLiteral("physical"), {2, 360}, 5);
  ASSERT_TRUE(dust);  // no hit sprite timeline loaded: the procedural body
  EXPECT_EQ(dust->position().value(), QPointF(250, 360));
  EXPECT_EQ(dust->tones().size(), 11u);
  auto* unclamped =
      spawnProceduralImpact(*s.game, QStringLiteral("physical"), {2, 360}, 5, {.clamp = false});
  EXPECT_EQ(unclamped->position().value(), QPointF(2, 360));
  // A forced shape takes the element's tones.
  auto* forced = spawnProceduralImpact(
      *s.game, QStringLiteral("tech"), {640, 360}, 5,
      {.shapeOverride = impactShapeFor(QStringLiteral("tech"))->copyWith(20, 20)});
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->burst().shape().radiusX, 20);
  EXPECT_EQ(forced->tones().size(), 7u);
}
