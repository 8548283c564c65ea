// The sniper shot's dressing: the reticle's timeline, sizing and redraw rule, the rifle's states,
// aim, mirroring and raster window, and the camera's frames and travel.
#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <numbers>

#include "canvas/scaled_blit.h"
#include "canvas/texel_raster.h"
#include "canvas/whole_image_tint.h"
#include "engine/sprite.h"
#include "fx/fx_sheet_registry.h"
#include "fx/tech/sniper_camera.h"
#include "fx/tech/sniper_reticle.h"
#include "fx/tech/sniper_rifle.h"
#include "fx/tests/fx_test_support.h"

namespace grivvet::fx {
namespace {

// --- Reticle ---------------------------------------------------------------------------------

TEST(SniperReticle, ClosesLocksAndBurstsOnItsSteppedClock) {
  using S = SniperReticleState;
  const double far = 4;
  auto at = [&](double t, double hit = 0.75, double after = 0.45) {
    return SniperReticleFx::stateAt(t, far, after, hit);
  };
  // Lock time min(0.66 hit, 0.48): 0.48 s for 0.75 s, 0.198 s for 0.3 s.
  EXPECT_EQ(at(0.42).ringScale, 0.92) << "q 0.83 after stepping to 0.4";
  EXPECT_FALSE(at(0.42).brackets);
  EXPECT_EQ(at(0.44).ringScale, 1) << "q 0.9";
  EXPECT_TRUE(at(0.44).brackets);
  EXPECT_EQ(at(0.2, 0.3).ringScale, 1) << "0.3 s shot locks at 0.198 s";
  EXPECT_LT(at(0.19, 0.3).ringScale, 1);

  const S start = at(0);
  EXPECT_EQ(start.ringScale, 0);
  EXPECT_DOUBLE_EQ(start.rayReach, 1.1 * far) << "rays start at the screen-covering radius";
  EXPECT_EQ(start.rayAlpha, 1);
  EXPECT_EQ(start.armH, 0);
  EXPECT_EQ(start.dim, 0);
  EXPECT_FALSE(start.dot);

  EXPECT_EQ(at(0.1).ringScale, far) << "the first of its seven steps is still the far radius";
  const S closing = at(0.2);  // q 0.42: three of seven steps in
  EXPECT_GT(closing.ringScale, 1);
  EXPECT_LT(closing.ringScale, far);

  // Locked and blinking at 6 Hz until the hot frame, which always shows the dot.
  EXPECT_TRUE(at(0.5).dot);    // floor(0.5 x 12) = 6
  EXPECT_FALSE(at(0.6).dot);   // 7
  EXPECT_FALSE(at(0.65).hot);  // g = 0.6333 < 0.66
  EXPECT_TRUE(at(0.67).hot);
  EXPECT_TRUE(at(0.67).dot);
  EXPECT_EQ(at(0.6).rayReach, 0);
  EXPECT_DOUBLE_EQ(at(0.6).dim, 0.42);

  // At the hit: flash, shake from the table, then arcs from p = 0.18.
  const S hit = at(0.75);
  EXPECT_EQ(hit.flash, 1);
  EXPECT_EQ(hit.jitterX, 2);
  EXPECT_EQ(hit.jitterY, -1);
  EXPECT_TRUE(hit.brackets);
  EXPECT_EQ(hit.burst, 0);
  EXPECT_EQ(at(0.75 + 1.0 / 30 + 0.001).jitterX, -2);
  const S opening = at(0.75 + 3.0 / 30 + 0.001);  // p = 0.1 / 0.45 = 0.22
  EXPECT_EQ(opening.flash, 0);
  EXPECT_DOUBLE_EQ(opening.burst, 0.001) << "shown as arcs before the collapse steps";
  EXPECT_FALSE(opening.brackets);
  const S late = at(0.75 + 0.44);
  EXPECT_EQ(late.jitterX, 0);
  EXPECT_GT(late.burst, 0.5);
  EXPECT_DOUBLE_EQ(late.armH, 1 - late.burst);

  // No follow-through time counts as 0.01 s: one step later everything has gone.
  const S instant = at(0.75 + 1.0 / 30 + 0.001, 0.75, 0);
  EXPECT_EQ(instant.burst, 1);
  EXPECT_EQ(instant.dim, 0);
  EXPECT_EQ(instant.armV, 0);
}

struct ReticleStage {
  fxtest::FakeHostGame game;
  SniperReticleFx* reticle = nullptr;
  explicit ReticleStage(std::optional<double> box, QPointF target = {640, 360},
                        double texel = 2.93) {
    game.resize({1280, 720});
    reticle = game.add(std::make_unique<SniperReticleFx>(box, target, 0.45, 0.75, texel));
    game.tick(0);
  }
  QImage frame() {
    QImage img(1280, 720, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    reticle->render(p);
    return img;
  }
};

TEST(SniperReticle, ImageSizeAndBaseRadiusFollowTheViewAndTheCaster) {
  ReticleStage s(250.0);
  s.frame();
  EXPECT_EQ(s.reticle->image().size(), QSize(437, 246));
  EXPECT_EQ(s.reticle->baseRadius(), 53);
  ReticleStage none(std::nullopt);
  none.frame();
  EXPECT_EQ(none.reticle->baseRadius(), 66) << "0.27 x 246";
  ReticleStage tiny(10.0);
  tiny.frame();
  EXPECT_EQ(tiny.reticle->baseRadius(), 49) << "at least 0.2 x 246";
}

TEST(SniperReticle, RedrawsOnlyOnANewStepViewZoomOrTargetPlace) {
  ReticleStage s(250.0);
  s.frame();
  EXPECT_EQ(s.reticle->rebuilds(), 1);
  s.game.tick(0.01);
  s.frame();
  s.frame();
  EXPECT_EQ(s.reticle->rebuilds(), 1) << "same 1/30 s step";
  s.game.zoom = 1.2;
  s.frame();
  EXPECT_EQ(s.reticle->rebuilds(), 2) << "a zoom moves the focus at once";
  s.game.offset.set(1, 0);
  s.frame();
  EXPECT_EQ(s.reticle->rebuilds(), 2) << "less than a texel";
  s.game.offset.set(10, 0);
  s.frame();
  EXPECT_EQ(s.reticle->rebuilds(), 3);
  s.game.resize({1000, 720});
  s.frame();
  EXPECT_EQ(s.reticle->rebuilds(), 4);
  EXPECT_EQ(s.reticle->image().width(), 342);
  s.game.tick(0.03);
  s.frame();
  EXPECT_EQ(s.reticle->rebuilds(), 5) << "next step";
}

TEST(SniperReticle, OffScreenTargetStillDrawsAndTheReticleLeavesAfterItsFollowThrough) {
  ReticleStage s(250.0, {-400, 900});
  Component::Ref<SniperReticleFx> ref(s.reticle);
  for (int i = 0; i < 40; ++i) s.game.tick(1.0 / 60);  // 0.67 s: locked, dimmed, arms in
  const QImage img = s.frame();
  EXPECT_GT(fxtest::drawnPixels(img), 1280 * 720 / 2) << "the dim covers the screen";
  for (int i = 0; i < 40 && ref.get(); ++i) s.game.tick(1.0 / 60);
  EXPECT_FALSE(ref.get()) << "gone at hit + follow-through (1.2 s)";
}

// The dim's runs are blended straight into the frame and the rest of the image goes through the
// stretch blit: the frame must come out as the whole image stretched over it, at every phase
// (rays, lock, flash over the dim, burst), for odd views, texels and painter transforms, and after
// each rebuild (a stale split would show the last step's dim). Rows that bars drawn later cover
// may be left out; the frame after the bars must still be the same (bar edges inside a texel row,
// a cover on another image that must not count).
TEST(SniperReticle, SplitDimShowsTheWholeImageStretched) {
  const auto background = [](QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        const int a = (x / 7 + y / 5) % 3 == 0 ? 160 : 255;
        img.setPixel(x, y, qPremultiply(qRgba((x * 7) & 255, (y * 5) & 255, (x + y) & 255, a)));
      }
    return img;
  };
  struct Case {
    std::optional<double> box;
    QPointF target;
    double texel;
    QSize view;
    QTransform transform;
    int coverTop = 0, coverBottom = 0;  // rows of bars drawn over the frame afterwards
    bool coverOnFrame = true;
  };
  const QTransform squeezed = QTransform::fromTranslate(3.3, -2.6).scale(0.8, 0.9);
  const Case cases[] = {
      {250.0, {640, 360}, 2.93, {1280, 720}, {}},
      {128.0, {900, 200}, 1.5, {1280, 720}, {}},
      {std::nullopt, {-400, 900}, 2.2, {1000, 720}, {}},
      {200.0, {500, 400}, 2.34, {1280, 720}, squeezed},
      {250.0, {640, 360}, 2.93, {1280, 720}, {}, 67, 67},
      {128.0, {900, 200}, 1.5, {1280, 720}, {}, 1, 0},
      {200.0, {500, 400}, 2.34, {1280, 720}, squeezed, 80, 101},
      {250.0, {640, 360}, 2.93, {1280, 720}, {}, 360, 360},
      {250.0, {640, 360}, 2.93, {1280, 720}, {}, 67, 67, false},
  };
  for (const Case& c : cases) {
    ReticleStage s(c.box, c.target, c.texel);
    s.game.resize(c.view);
    const auto bars = [&](QImage& img) {
      QPainter p(&img);
      p.fillRect(QRect(0, 0, img.width(), c.coverTop), Qt::black);
      p.fillRect(QRect(0, img.height() - c.coverBottom, img.width(), c.coverBottom), Qt::black);
    };
    const std::string name = "texel " + std::to_string(c.texel) + ", cover " +
                             std::to_string(c.coverTop) + "/" + std::to_string(c.coverBottom);
    int split = 0;
    for (int step = 0; step < 72; ++step) {
      s.game.tick(1.0 / 60);
      if (step % 5 != 0) continue;
      QImage drawn = background(c.view);
      QImage expected = drawn;
      const QImage elsewhere(1, 1, QImage::Format_ARGB32_Premultiplied);
      {
        LaterCoverScope cover(c.coverOnFrame ? static_cast<QPaintDevice*>(&drawn) : &elsewhere,
                              c.coverTop, c.view.height() - c.coverBottom);
        QPainter p(&drawn);
        p.setTransform(c.transform);
        s.reticle->render(p);
      }
      {
        QPainter p(&expected);
        p.setTransform(c.transform);
        const QRectF screen(QPointF(0, 0), QSizeF(c.view));
        ASSERT_TRUE(blitImageScaledNearest(p, screen, s.reticle->image()));
      }
      bars(drawn);
      bars(expected);
      split += s.reticle->backgroundRuns() > 0;
      ASSERT_EQ(drawn, expected) << name << ", step " << step;
    }
    EXPECT_GT(split, 5) << name;
  }
}

// Arcs laid from kept runs must be the painter's own strokes: for every width, ring and bracket
// arcs, small and large radii (one ring larger than the image), opaque and see-through colours,
// over a patterned image of the reticle's size, at centres over the whole image, against each edge
// and partly off it (left to the painter), and at a centre that is not whole. Each arc is stroked
// at a run of centres, as rebuilds stroke it: first by the painter, then kept, then laid again.
TEST(SniperReticle, KeptArcsAreThePaintersStrokes) {
  const QSize size(640, 360);
  QImage pattern(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      pattern.setPixel(x, y,
                       qPremultiply(qRgba((x * 37) & 255, (y * 11) & 255, (x ^ y) & 255,
                                          (x + 3 * y) % 4 == 0 ? 90 : 255)));
  const double pi = std::numbers::pi;
  struct Arc {
    double radius, start, sweep;
  };
  const Arc arcs[] = {{3, 0, 2 * pi},
                      {17, 0, 2 * pi},
                      {111, 0, 2 * pi},
                      {55, 0.35, pi / 2 - 0.7},
                      {55, 3 * pi / 2 + 0.35, pi / 2 - 0.7},
                      {130.7, 0.5, pi / 6 - 0.14},
                      {400, 0, 2 * pi}};
  const QColor colours[] = {QColor::fromRgba(0xFF2A1A06), QColor::fromRgba(0x80E8A92E)};
  std::vector<QPointF> centres = {{320, 180}, {321, 179}, {5, 180},     {320, 3},  {636, 180},
                                  {320, 357}, {-8, 40},   {320.5, 180}, {320, 180}};
  for (int y = 0; y <= size.height(); y += 45)
    for (int x = 0; x <= size.width(); x += 71) centres.emplace_back(x, y);
  int laid = 0;
  for (const Arc& arc : arcs)
    for (double width : {1.0, 3.0, 4.0, 5.0})
      for (const QColor& colour : colours) {
        ReticleArcs kept;
        for (const QPointF& centre : centres) {
          QImage drawn = pattern, expected = pattern;
          {
            QPainter p(&drawn);
            p.setRenderHint(QPainter::Antialiasing, false);
            kept.stroke(p, drawn, centre, arc.radius, arc.start, arc.sweep, colour, width);
            laid += kept.keptRuns();
            kept.endRebuild();
            // The pen stays set, as strokes after it read it.
            p.drawEllipse(QPointF(20, 20), 6, 4);
          }
          {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing, false);
            QPen pen(colour, width);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(centre.x() - arc.radius, centre.y() - arc.radius, 2 * arc.radius,
                             2 * arc.radius),
                      int(std::lround(-arc.start * 180 / pi * 16)),
                      int(std::lround(-arc.sweep * 180 / pi * 16)));
            p.drawEllipse(QPointF(20, 20), 6, 4);
          }
          ASSERT_EQ(drawn, expected)
              << "radius " << arc.radius << ", start " << arc.start << ", width " << width
              << ", alpha " << colour.alpha() << ", centre " << centre.x() << "," << centre.y();
        }
      }
  EXPECT_GT(laid, 600) << "the opaque arcs that fit were laid from their runs";
}

// --- Rifle -----------------------------------------------------------------------------------

TEST(SniperRifle, StatesOverTheShot) {
  struct Row {
    double t, hit;
    bool visible;
    double alpha, tilt, kick, glint, shot;
  };
  const double k = 10 * (1 - (1.0 / 30) / 0.2) * (1 - (1.0 / 30) / 0.2);
  const Row rows[] = {
      {0.0, 0.75, true, 0, 0.95, 0, -1, -1},
      {0.2, 0.75, true, 1, 0, 0, -1, -1},
      {0.65, 0.75, true, 1, 0, 0, -1, -1},  // stepped to 0.6333: glint not yet
      {0.75, 0.75, true, 1, -0.13, 10, 0.09, 0},
      {0.75 + 1.0 / 30 + 1e-6, 0.75, true, 1, -0.13 * k / 10, k, 0.09 + 1.0 / 30, 1.0 / 30},
      {0.75 + 0.601, 0.75, false, 0, 0.57, 0, 0.69, 0.6},
      {0.0, 0.05, true, 0, 0.95, 0, 0.04, -1},  // a hit below 0.09 s glints from the start
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t);
    const SniperRifleState s = SniperRifleFx::stateAt(r.t, r.hit);
    EXPECT_EQ(s.visible, r.visible);
    EXPECT_NEAR(s.alpha, r.alpha, 1e-9);
    EXPECT_NEAR(s.tilt, r.tilt, 1e-3);
    EXPECT_NEAR(s.kick, r.kick, 1e-9);
    EXPECT_NEAR(s.glintTime, r.glint, 1e-3);
    EXPECT_NEAR(s.shotTime, r.shot, 1e-3);
  }
  EXPECT_GE(SniperRifleFx::stateAt(0.67, 0.75).glintTime, 0) << "glint from 0.66 s";
  EXPECT_NEAR(SniperRifleFx::totalSeconds(0.75), 0.75 + 0.6167, 1e-4);
}

TEST(SniperRifle, AimIsClampedAndTakenAsIfFacingRight) {
  SniperRifleFx right({100, 300}, {900, 330}, 1, 256, 0.75);
  SniperRifleFx left({900, 300}, {100, 330}, -1, 256, 0.75);
  EXPECT_NEAR(right.aimAngle(), std::atan2(18, 800), 1e-12) << "barrel line 12 px below";
  EXPECT_DOUBLE_EQ(left.aimAngle(), right.aimAngle());
  EXPECT_DOUBLE_EQ(SniperRifleFx({0, 0}, {10, 500}, 1, 256, 0.75).aimAngle(), 0.3);
  EXPECT_DOUBLE_EQ(SniperRifleFx({0, 0}, {0, -500}, 1, 256, 0.75).aimAngle(), -0.3);
}

class SniperRifleArt : public ::testing::Test {
 protected:
  void SetUp() override {
    QImage rifle(400, 80, QImage::Format_ARGB32_Premultiplied);
    rifle.fill(Qt::transparent);
    // Only the barrel: from the pivot (85, 40) out to (379, 52).
    QPainter(&rifle).fillRect(QRect(85, 50, 295, 4), Qt::white);
    registerFxSheet("sniper_rifle", std::make_shared<SpriteSheet>(rifle, 80));
  }
  void TearDown() override { clearFxSheets(); }

  // Drawn pixels of the rifle's raster: the mean x and y, relative to the pivot texel.
  static QPointF massFromPivot(SniperRifleFx& rifle, QPointF pivotTexel) {
    const QImage& r = rifle.raster();
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < r.height(); ++y)
      for (int x = 0; x < r.width(); ++x)
        if (qAlpha(r.pixel(x, y)) > 0) {
          sx += x + rifle.rasterOrigin().x();
          sy += y + rifle.rasterOrigin().y();
          ++n;
        }
    EXPECT_GT(n, 0);
    return n ? QPointF(sx / n, sy / n) - pivotTexel : QPointF();
  }
};

TEST_F(SniperRifleArt, MirroredForTheLeftSideWithTheBarrelDippingTowardsALowTarget) {
  fxtest::FakeHostGame game;
  game.resize({1280, 720});
  auto* right = game.add(
      std::make_unique<SniperRifleFx>(QPointF(400, 300), QPointF(1200, 560), 1, 256, 0.75));
  auto* left =
      game.add(std::make_unique<SniperRifleFx>(QPointF(800, 300), QPointF(0, 560), -1, 256, 0.75));
  game.tick(0);
  for (int i = 0; i < 20; ++i) game.tick(1.0 / 60);  // swung onto the aim
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&frame);
  right->render(p);
  left->render(p);
  const QPointF r = massFromPivot(*right, {400, 300});
  const QPointF l = massFromPivot(*left, {800, 300});
  EXPECT_GT(r.x(), 100);
  EXPECT_LT(l.x(), -100);
  EXPECT_GT(r.y(), 12) << "tilted down past the barrel line";
  EXPECT_NEAR(l.y(), r.y(), 1.5);
}

TEST_F(SniperRifleArt, RasterWindowIsClippedToTheScreenAndStepsAt30Hz) {
  SniperRifleFx alone({100, 50}, {900, 300}, 1, 512, 0.75);  // no scene: 1280 x 720, zoom 1
  alone.update(0.3);
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&frame);
  alone.render(p);
  // Texel 2: the pivot sits at texel (50, 25); the window is cut at the screen's top-left.
  EXPECT_EQ(alone.rasterOrigin(), QPoint(0, 0));
  EXPECT_EQ(alone.raster().size(), QSize(610, 305));
  alone.render(p);
  EXPECT_EQ(alone.rasterBuilds(), 1);
  alone.update(0.04);
  alone.render(p);
  EXPECT_EQ(alone.rasterBuilds(), 2);

  SniperRifleFx far({-2000, 300}, {900, 300}, 1, 256, 0.75);
  far.update(0.3);
  far.render(p);
  EXPECT_EQ(far.rasterBuilds(), 0) << "more than 560 texels off screen: nothing";
}

// A shot draws in the buffer the last one left behind: it shows only itself, and the buffer is
// reused (no fresh pages mid-shot).
TEST_F(SniperRifleArt, ALaterShotReusesTheKeptBufferAndShowsOnlyItself) {
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&frame);
  auto shot = [&](QPointF target) {
    auto rifle = std::make_unique<SniperRifleFx>(QPointF(400, 300), target, 1, 256, 0.75);
    rifle->update(0.3);
    rifle->render(p);
    return rifle;
  };
  auto low = shot({1200, 700});
  const QImage alone = low->raster().copy();
  low->onRemove();
  auto high = shot({1200, 0});
  ASSERT_NE(high->raster(), alone) << "the two shots must differ to show a stale raster";
  const uchar* kept = high->raster().constBits();
  high->onRemove();
  auto again = shot({1200, 700});
  EXPECT_EQ(again->raster().constBits(), kept);
  EXPECT_EQ(again->raster(), alone);
  again->onRemove();

  warmSniperBuffers({1280, 720});
  const QImage buffer = takeSniperBuffer(qsizetype(1120) * 560 * 4);
  EXPECT_GE(buffer.sizeInBytes(), qsizetype(1120) * 560 * 4);
  keepSniperBuffer(buffer);
}

// Each redraw clears only what the last one drew: a rifle redrawn step after step (swinging up,
// kicking, with its muzzle blast and glint) shows what a fresh one shows at that moment, and the
// rows the blit reads hold every lit texel.
TEST_F(SniperRifleArt, RedrawnStepsShowWhatAFreshRasterShows) {
  QImage blast(kSniperShotSheet.frameWidth, kSniperShotSheet.frameHeight,
               QImage::Format_ARGB32_Premultiplied);
  blast.fill(Qt::transparent);
  QPainter(&blast).fillRect(QRect(300, 120, 260, 70), QColor(255, 200, 80));
  registerFxSheet(kSniperShotSheet.name, std::make_shared<SpriteSheet>(blast, QSize(579, 318)));
  QImage glint(kSniperGlintSheet.frameWidth, kSniperGlintSheet.frameHeight,
               QImage::Format_ARGB32_Premultiplied);
  glint.fill(Qt::transparent);
  QPainter(&glint).fillRect(QRect(60, 40, 50, 12), Qt::cyan);
  registerFxSheet(kSniperGlintSheet.name, std::make_shared<SpriteSheet>(glint, QSize(172, 92)));

  // Texel 2, so the blit scales and reads the rows' spans.
  const auto rifleAt = [] {
    return std::make_unique<SniperRifleFx>(QPointF(400, 300), QPointF(1200, 560), 1, 512, 0.75);
  };
  auto stepped = rifleAt();
  QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
  QImage expected = frame, unspanned = frame;
  int compared = 0;
  for (int i = 1; i <= 80; ++i) {
    stepped->update(1.0 / 60);
    frame.fill(Qt::black);
    {
      QPainter p(&frame);
      stepped->render(p);
    }
    // Mid-step moments only, away from the 30 Hz boundaries (counted from 0, then from the hit
    // at 45/60 s), where summed and single steps could round apart.
    const bool midStep = i < 45 ? i % 2 == 1 : (i - 45) % 2 == 1;
    if (!midStep || stepped->raster().isNull()) continue;
    SCOPED_TRACE(i);
    auto fresh = rifleAt();
    fresh->update(i / 60.0);
    expected.fill(Qt::black);
    unspanned.fill(Qt::black);
    {
      QPainter p(&expected);
      fresh->render(p);
      QPainter q(&unspanned);
      drawTexelRaster(q, stepped->raster(), stepped->rasterOrigin().x(),
                      stepped->rasterOrigin().y(), 2);
    }
    EXPECT_EQ(stepped->raster(), fresh->raster());
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(frame, unspanned);
    ++compared;
  }
  EXPECT_GT(compared, 30);
}

// Sheet frames go into the rifle's raster as Qt's own drawImage puts them, pixel for pixel: turned
// either way and mirrored, at full, partial and near-zero opacity, over art with clear, opaque and
// translucent texels, whole or cut by the raster's edges, and level.
TEST(SniperRifle, SheetFramesDrawAsQtDrawsThem) {
  QImage sheet(2 * 579, 318, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::transparent);
  {
    QPainter p(&sheet);
    p.fillRect(QRect(300, 120, 260, 70), QColor(255, 200, 80));
    p.fillRect(QRect(320, 140, 80, 30), QColor(40, 90, 255, 140));
    p.fillRect(QRect(579 + 10, 0, 100, 318), QColor(255, 255, 255, 1));
    p.fillRect(QRect(579 + 200, 150, 300, 20), QColor(0, 255, 120, 255));
  }
  for (int x = 0; x < sheet.width(); x += 7) sheet.setPixel(x, (x * 13) % 318, 0xC0804020u);
  struct Case {
    const char* name;
    QPointF pivot;
    int facing;
    double degrees, kick, opacity;
    int frame;
  };
  const Case cases[] = {
      {"turned up", {300, 200}, 1, -14.3, 0, 1, 0},
      {"turned down, mirrored", {700, 240}, -1, 9.7, 4.5, 1, 1},
      {"partly faded", {320, 210}, 1, 3.1, 2.25, 0.6, 0},
      {"almost gone", {320, 210}, -1, -5.2, 0, 0.01, 1},
      {"cut by the left and top edges", {-80, -20}, 1, 21.0, 0, 0.8, 0},
      {"cut by the right and bottom edges", {790, 450}, -1, -33.0, 7.75, 1, 1},
      {"level", {300, 200}, 1, 0, 3, 0.7, 0},
      {"level, mirrored", {500, 200}, -1, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage fast(820, 470, QImage::Format_ARGB32_Premultiplied);
    fast.fill(Qt::transparent);
    fast.setPixel(3, 3, 0xff102030u);
    QImage qt = fast.copy();
    const QRectF source(c.frame * 579, 0, 579, 318);
    const QRectF target(294 - 317, 12 - 155, 579, 318);
    for (QImage* image : {&fast, &qt}) {
      QPainter p(image);
      p.setRenderHint(QPainter::SmoothPixmapTransform, false);
      p.translate(c.pivot);
      p.scale(c.facing, 1);
      p.rotate(c.degrees);
      p.translate(-c.kick, 0);
      p.setOpacity(c.opacity);
      if (image == &fast)
        drawSniperSheetFrame(p, sheet, target, source);
      else
        p.drawImage(target, sheet, source);
    }
    EXPECT_EQ(fast, qt);
  }
}

// --- Camera ----------------------------------------------------------------------------------

TEST(SniperCamera, FramesTheCasterAndRifleThenTheTarget) {
  // 1280 x 720 is already 16:9: the fit is the whole view.
  const QSizeF caster(256, 256);
  const auto [aim, shot] = sniperCameraFrames({1280, 720}, caster, {300, 600}, {1000, 600}, 1);
  const double tip = 300 + 0.22 * 256 + 294;
  const double front = tip + 0.15 * 256, back = 300 - 0.8 * 256;
  const double zoom =
      std::min({0.6 * 720 / 256, 0.9 * 1280 / (front - back), 0.44 * 1280 / (1000 - tip)});
  EXPECT_NEAR(aim.zoom, std::max(zoom, 1.0), 1e-9);
  EXPECT_NEAR(aim.point.x(), (front + back) / 2, 1e-9);
  EXPECT_EQ(aim.point.y(), 600);
  EXPECT_NEAR(aim.feetY, 0.5 + aim.zoom * 0.5 * 256 / 720, 1e-9);
  EXPECT_EQ(shot.point, QPointF(1000, 600));
  EXPECT_EQ(shot.zoom, aim.zoom);

  // A target behind the tip does not limit the zoom; a close one never drops it below 1.
  const auto behind = sniperCameraFrames({1280, 720}, caster, {300, 600}, {200, 600}, 1).first;
  EXPECT_NEAR(behind.zoom, std::min(0.6 * 720 / 256, 0.9 * 1280 / (front - back)), 1e-9);
  const auto mirrored = sniperCameraFrames({1280, 720}, caster, {980, 600}, {280, 600}, -1).first;
  EXPECT_NEAR(mirrored.zoom, aim.zoom, 1e-9);
  EXPECT_NEAR(mirrored.point.x(), 1280 - (front + back) / 2, 1e-9);
}

TEST(SniperCamera, TravelsWhenTheReticleLocksAndArrivesAtTheHit) {
  fxtest::FakeHostGame game;
  game.resize({1280, 720});
  auto* caster =
      game.add(std::make_unique<fxtest::FakeFighter>(QPointF(300, 600), QSizeF(256, 256)));
  auto* target =
      game.add(std::make_unique<fxtest::FakeFighter>(QPointF(1000, 600), QSizeF(256, 256)));
  auto* zoom = LegendaryZoom::play(game, caster);
  game.tick(0);
  sniperCameraAim(game, *zoom, caster->size(), caster->position().value(),
                  target->position().value(), 1);
  EXPECT_EQ(zoom->easeBackSeconds, 0.6);
  const auto frames = sniperCameraFrames({1280, 720}, caster->size(), {300, 600}, {1000, 600}, 1);
  EXPECT_EQ(zoom->frameNow().point, frames.first.point);

  EXPECT_DOUBLE_EQ(SniperCamera::travelAt(0.75), 0.48);
  auto* camera =
      SniperCamera::play(game, *zoom, caster->size(), {300, 600}, target, {1000, 600}, 1, 0.75);
  Component::Ref<SniperCamera> ref(camera);
  game.tick(0);
  for (int i = 0; i < 28; ++i) game.tick(1.0 / 60);  // 0.467 s
  EXPECT_FALSE(camera->travelled());
  EXPECT_EQ(zoom->frameNow().point, frames.first.point);
  game.tick(1.0 / 60);
  game.tick(1.0 / 60);
  EXPECT_FALSE(ref.get()) << "ends once it has issued the move";
  EXPECT_TRUE(zoom->isMoving());
  for (int i = 0; i < 17; ++i) game.tick(1.0 / 60);
  EXPECT_NEAR(zoom->frameNow().point.x(), 1000, 1e-6) << "on the target at the hit";
  target->setPosition({1100, 600});
  game.tick(1.0 / 60);
  EXPECT_NEAR(zoom->frameNow().point.x(), 1100, 1e-6) << "then following it";
}

}  // namespace
}  // namespace grivvet::fx
