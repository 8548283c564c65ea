// Particles, confetti, stat tooltips and pattern backgrounds.
#include "grivvet/ui/gestures.h"
#include "kit/widgets/background_theme.h"
#include "kit/widgets/particles_tooltip.h"

#include "ui_test_support.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

using ui::testing::UiHarness;

TEST(ParticlesTest, RecyclingKeepsSizeAndEntersAtTheEdge) {
  std::mt19937 rng(7);
  std::vector<OverlayParticle> petals = {makeOverlayParticle(ParticleType::petal, true, rng)};
  petals[0].position = QPointF(0.5, 1.199);
  petals[0].speed = 0.003;
  const double size = petals[0].size;
  const double phase = petals[0].phase;
  advanceOverlayParticles(petals, ParticleType::petal, 0, rng);
  EXPECT_DOUBLE_EQ(petals[0].position.y(), -0.1);
  EXPECT_EQ(petals[0].size, size);
  EXPECT_EQ(petals[0].phase, phase);
  EXPECT_GE(petals[0].speed, 0.001);
  std::vector<OverlayParticle> embers = {makeOverlayParticle(ParticleType::ember, true, rng)};
  embers[0].position = QPointF(0.5, -0.199);
  embers[0].speed = -0.004;
  advanceOverlayParticles(embers, ParticleType::ember, 0, rng);
  EXPECT_DOUBLE_EQ(embers[0].position.y(), 1.1);
  EXPECT_LT(embers[0].speed, -0.002 + 1e-12);
}

TEST(ParticlesTest, SizesAndSpeedsStayInRange) {
  std::mt19937 rng(3);
  for (int i = 0; i < 200; ++i) {
    const auto e = makeOverlayParticle(ParticleType::ember, true, rng);
    EXPECT_TRUE(e.size >= 2 && e.size < 6 && e.speed <= -0.002 && e.speed > -0.006 &&
                e.opacity >= 0.5);
    const auto p = makeOverlayParticle(ParticleType::petal, false, rng);
    EXPECT_TRUE(p.size >= 4 && p.size < 10 && p.speed >= 0.001 && p.speed < 0.004);
    EXPECT_DOUBLE_EQ(p.position.y(), -0.1);
  }
}

TEST(ConfettiTest, StartsAtOriginsAndFalls) {
  const ConfettiParticle p{
      .origin = {0.5, 0.25}, .velocity = {0.1, -0.2}, .color = Qt::red, .size = 6};
  EXPECT_EQ(ConfettiPainter::positionOf(p, {200, 100}, 0, 4, 0.1), QPointF(100, 25));
  // t = 0.5 × 4 = 2: x = 100 + 0.1·2·200, y = 25 + (−0.4 + 0.1·0.5·4)·100.
  EXPECT_EQ(ConfettiPainter::positionOf(p, {200, 100}, 0.5, 4, 0.1), QPointF(140, 5));
}

TEST(StatTooltipTest, DescriptionsAndWrapping) {
  auto child = ui::SizedBox::make({.width = 10, .height = 10});
  EXPECT_EQ(PixelStatTooltip::wrap(child, "LUCK"), child);
  EXPECT_NE(PixelStatTooltip::wrap(child, "LUCK", QString("Lucky.")), child);
  EXPECT_NE(PixelStatTooltip::wrap(child, "HP"), child);
  EXPECT_EQ(aetherStatDescription(12),
            "Aether pool.\nFuels abilities\nand special moves.\nRegenerates 12\nper turn\n(2x SPD "
            "+ DEF).");
}

TEST(StatTooltipTest, Placement) {
  const QSizeF screen(1280, 720);
  EXPECT_EQ(PixelStatTooltip::placement(QRectF(400, 300, 40, 20), screen), QPointF(330, 214));
  // Near the top: below the stat.
  EXPECT_EQ(PixelStatTooltip::placement(QRectF(400, 50, 40, 20), screen), QPointF(330, 76));
  // Near the right edge: the box ends 8 from it; near the left: 8 from it.
  EXPECT_EQ(PixelStatTooltip::placement(QRectF(1260, 300, 20, 20), screen).x(), 1092);
  EXPECT_EQ(PixelStatTooltip::placement(QRectF(0, 300, 20, 20), screen).x(), 8);
}

TEST(StatTooltipTest, TapShowsThreeSecondsATapOnTheStatOnlyDismisses) {
  auto home = ui::PageRoute::make({.builder = [](ui::BuildContext&) {
    return ui::Stack::make(
        {.children = {ui::Positioned::make(
             {.left = 100,
              .top = 150,
              .child = PixelStatTooltip::wrap(
                  ui::ColoredBox(Qt::blue, ui::SizedBox::make({.width = 40, .height = 20})),
                  "HP")})}});
  }});
  UiHarness h(ui::Navigator::make({.initialRoute = home}), QSize(400, 300));
  auto tooltipShown = [&] {
    return qAlpha(h.pump().pixel(60, 100)) > 0;
  };  // inside the box above the stat
  EXPECT_FALSE(tooltipShown());
  h.tap({120, 160});
  h.pumpFor(0.2);
  EXPECT_TRUE(tooltipShown());
  // A tap on the stat itself only dismisses.
  h.tap({120, 160});
  h.pumpFor(0.3);
  EXPECT_FALSE(tooltipShown());
  h.tap({120, 160});
  h.pumpFor(0.2);
  EXPECT_TRUE(tooltipShown());
  // Gone by itself after 3 s and the fade.
  h.timers.advance(std::chrono::milliseconds(3000));
  h.pumpFor(0.3);
  EXPECT_FALSE(tooltipShown());
}

QImage pattern(BackgroundPattern p, double offset, std::optional<BlendMode> blend = std::nullopt) {
  QImage img(320, 200, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter painter(&img);
  BackgroundTheme theme{Qt::black, QColor(255, 255, 255, 255), QColor(255, 0, 0, 255)};
  paintBackgroundPattern(painter, img.size(), p, theme, offset, blend);
  return img;
}

TEST(BackgroundTest, ThemesPatternsAndDirection) {
  ASSERT_EQ(backgroundThemes().size(), 6u);
  EXPECT_EQ(backgroundThemes()[5].base, QColor(0xFF1A1A2E));
  EXPECT_EQ(backgroundThemes()[0].primary.alpha(), 0x1A);
  // The checkerboard loops seamlessly; −0.25 wraps to 0.75.
  EXPECT_EQ(pattern(BackgroundPattern::checker, 0), pattern(BackgroundPattern::checker, 1));
  EXPECT_EQ(pattern(BackgroundPattern::checker, -0.25), pattern(BackgroundPattern::checker, 0.75));
  EXPECT_NE(pattern(BackgroundPattern::checker, 0.125),
            pattern(BackgroundPattern::checker, -0.125));
  // At offset 1/8 the board has moved 20 px right and down: the cell at (0, 0) starts at 20.
  const QImage moved = pattern(BackgroundPattern::checker, 0.125);
  EXPECT_EQ(moved.pixelColor(25, 25), QColor(Qt::white));
  EXPECT_EQ(moved.pixelColor(105, 25), QColor(Qt::transparent));
  // Every pattern paints something and an empty area fails nothing.
  for (int i = 0; i < kBackgroundPatternCount; ++i) {
    EXPECT_NE(pattern(BackgroundPattern(i), 0.3),
              QImage(320, 200, QImage::Format_ARGB32_Premultiplied))
        << i;
    QImage none(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&none);
    paintBackgroundPattern(p, QSizeF(0, 0), BackgroundPattern(i), backgroundThemes()[0], 0.3,
                           BlendMode::Screen);
  }
}

// Largest difference of any channel of any pixel inside `area` (the painters do not clip).
int largestDifference(const QImage& a, const QImage& b, QRect area) {
  int worst = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return worst;
}

const QRect kArea(3, 5, 320, 200);

QImage onBase(BackgroundPattern p, const BackgroundTheme& theme, double offset,
              std::optional<BlendMode> blend, bool tiles) {
  backgroundPatternTiles = tiles;
  QImage img(331, 217, QImage::Format_ARGB32_Premultiplied);
  img.fill(theme.base);
  QPainter painter(&img);
  painter.translate(kArea.topLeft());  // off the image's corner, as a child box paints
  paintBackgroundPattern(painter, kArea.size(), p, theme, offset, blend);
  painter.end();
  backgroundPatternTiles = true;
  return img;
}

TEST(BackgroundTest, TiledPatternsMatchDirectPainting) {
  const BackgroundPattern tiled[] = {BackgroundPattern::checker, BackgroundPattern::bamboo,
                                     BackgroundPattern::scales, BackgroundPattern::swirl};
  // Subpixel drifts, a whole-pixel one, and both directions.
  const double offsets[] = {0, 0.0123, 0.3337, -0.2071, 0.5};
  for (const auto& theme : {backgroundThemes()[1], backgroundThemes()[4]})
    for (auto p : tiled)
      for (double offset : offsets)
        for (auto blend : {std::optional<BlendMode>(), std::optional(BlendMode::Screen)}) {
          // Overlapping strokes and the blend see the tile's rounded pixels: one step at most.
          EXPECT_LE(largestDifference(onBase(p, theme, offset, blend, true),
                                      onBase(p, theme, offset, blend, false), kArea),
                    1)
              << int(p) << " at " << offset << (blend ? " screen" : "");
        }
}

TEST(BackgroundTest, RasterizedPatternsMatchDirectPainting) {
  const BackgroundPattern rastered[] = {BackgroundPattern::diamond, BackgroundPattern::sunburst,
                                        BackgroundPattern::stars};
  const double offsets[] = {0, 0.0123, 0.3337, -0.2071, 0.5};
  for (const auto& theme : {backgroundThemes()[1], backgroundThemes()[4]})
    for (auto p : rastered)
      for (double offset : offsets) {
        // Coverage rounds differently from Qt's by a level, which the translucent colour shrinks.
        EXPECT_LE(largestDifference(onBase(p, theme, offset, std::nullopt, true),
                                    onBase(p, theme, offset, std::nullopt, false), kArea),
                  1)
            << int(p) << " at " << offset;
      }
  // Each frame's drift or turn shows (the diamonds scroll as the checkerboard does).
  for (auto p : rastered)
    EXPECT_NE(onBase(p, backgroundThemes()[0], 0.1, std::nullopt, true),
              onBase(p, backgroundThemes()[0], 0.1 + 0.05 / 160, std::nullopt, true))
        << int(p);
}

// The ground and the pattern in one pass (as the intro's halves paint them, sliding by
// fractions of a pixel, through a slanted clip) against both painted into a layer that is then
// drawn.
QImage onGround(BackgroundPattern p, const BackgroundTheme& theme, double offset, QPointF at,
                bool slanted, bool together) {
  backgroundPatternTiles = together;
  QImage img(331, 217, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::black);
  QPainter painter(&img);
  painter.translate(at);
  if (slanted) {  // an intro half's clip: only part of each row is seen
    QPainterPath half;
    half.addPolygon(QPolygonF({{0, 0}, {190, 0}, {130, 200}, {0, 200}}));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipPath(half);
  }
  if (together) {
    paintBackgroundOnGround(painter, kArea.size(), p, theme, offset);
  } else {  // as a layer of its own, put down through the clip
    QImage layer(img.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter lp(&layer);
    lp.translate(at);
    lp.fillRect(QRectF(QPointF(), kArea.size()), theme.base);
    paintBackgroundPattern(lp, kArea.size(), p, theme, offset, std::nullopt);
    lp.end();
    painter.resetTransform();
    painter.drawImage(0, 0, layer);
  }
  painter.end();
  backgroundPatternTiles = true;
  return img;
}

// Pixels that the slanted clip covers only in part are set aside: there, painting the ground and
// a pattern in turn (circles) blends twice where a layer blends once. The intro's divider covers
// that edge.
QImage softEdgeOfSlant(QPointF at) {
  QImage mask(331, 217, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  QPainter painter(&mask);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(at);
  QPainterPath half;
  half.addPolygon(QPolygonF({{0, 0}, {190, 0}, {130, 200}, {0, 200}}));
  painter.fillPath(half, Qt::white);
  return mask;
}

int largestDifferenceOffEdge(const QImage& a, const QImage& b, QRect area, const QImage& mask) {
  QImage x = a, y = b;
  for (int r = area.top(); r <= area.bottom(); ++r)
    for (int c = area.left(); c <= area.right(); ++c)
      if (const int cover = qAlpha(mask.pixel(c, r)); cover > 0 && cover < 255)
        y.setPixel(c, r, x.pixel(c, r));
  return largestDifference(x, y, area);
}

TEST(BackgroundTest, GroundAndPatternInOnePassMatchPaintingThemInTurn) {
  auto recoloured = backgroundThemes()[4];
  recoloured.base = QColor(0xFF402010);  // a tile of the old ground must not be reused
  const QPointF places[] = {QPointF(kArea.topLeft()),
                            QPointF(kArea.topLeft()) + QPointF(0.25, 0.5)};
  for (const auto& theme : {backgroundThemes()[1], backgroundThemes()[4], recoloured})
    for (int p = 0; p < kBackgroundPatternCount; ++p)
      for (double offset : {0.0, 0.3337, -0.2071})
        for (QPointF at : places)
          for (bool slanted : {false, true}) {
            const auto pattern = BackgroundPattern(p);
            const QImage together = onGround(pattern, theme, offset, at, slanted, true);
            const QImage layered = onGround(pattern, theme, offset, at, slanted, false);
            const QRect inside = kArea.adjusted(1, 1, -1, -1);
            EXPECT_LE(slanted
                          ? largestDifferenceOffEdge(together, layered, inside, softEdgeOfSlant(at))
                          : largestDifference(together, layered, inside),
                      1)
                << p << " at " << offset << " placed at " << at.x() << "," << at.y()
                << (slanted ? " slanted" : "");
          }
}

TEST(BackgroundTest, CachedTilesFollowColourPhaseAndHeight) {
  auto theme = backgroundThemes()[2];
  const QImage before = onBase(BackgroundPattern::swirl, theme, 0.25, std::nullopt, true);
  theme.primary = QColor::fromRgba(0x40FFFFFF);
  EXPECT_LE(
      largestDifference(onBase(BackgroundPattern::swirl, theme, 0.25, std::nullopt, true),
                        onBase(BackgroundPattern::swirl, theme, 0.25, std::nullopt, false), kArea),
      1);
  EXPECT_NE(onBase(BackgroundPattern::swirl, theme, 0.25, std::nullopt, true), before);
  // A drift of a fraction of a pixel shows.
  EXPECT_NE(onBase(BackgroundPattern::checker, theme, 0.25, std::nullopt, true),
            onBase(BackgroundPattern::checker, theme, 0.25 + 0.05 / 160, std::nullopt, true));
  // Bamboo's strip is as tall as the area: a shorter area has its nodes where it ends.
  for (double height : {200.0, 99.0}) {
    QImage tiled(140, 210, QImage::Format_ARGB32_Premultiplied), direct = tiled;
    for (auto [img, tiles] : {std::pair{&tiled, true}, std::pair{&direct, false}}) {
      backgroundPatternTiles = tiles;
      img->fill(Qt::black);
      QPainter painter(img);
      paintBackgroundPattern(painter, QSizeF(140, height), BackgroundPattern::bamboo, theme, 0.1,
                             std::nullopt);
    }
    backgroundPatternTiles = true;
    EXPECT_LE(largestDifference(tiled, direct, QRect(0, 0, 140, int(height))), 1) << height;
  }
}

// Bamboo scrolls across only; a strip one node period tall serves the whole height where the
// strip's top is on a whole pixel and no node below the foot would show. Stalks and nodes in an
// opaque colour, so that a missing or doubled node row stands out.
TEST(BackgroundTest, BambooRowsRepeatDownAsDirectPaintingShowsThem) {
  BackgroundTheme theme{QColor(Qt::black), QColor(Qt::white), QColor(Qt::white)};
  struct Case {
    double height;
    double top;  // where the area starts; a fraction of a pixel rules out the short strip
  };
  // A full strip of one node period (100) goes before a short one of the same size (250).
  for (const Case& c : {Case{720, 0}, Case{100, 0}, Case{250, 3}, Case{298, 0}, Case{300, 0},
                        Case{401, 1}, Case{720, 0.5}, Case{150, 0.25}}) {
    QImage tiled(140, 730, QImage::Format_ARGB32_Premultiplied), direct = tiled;
    for (double offset : {0.1, -0.37}) {
      for (auto [img, tiles] : {std::pair{&tiled, true}, std::pair{&direct, false}}) {
        backgroundPatternTiles = tiles;
        img->fill(Qt::black);
        QPainter painter(img);
        painter.translate(0, c.top);
        paintBackgroundPattern(painter, QSizeF(140, c.height), BackgroundPattern::bamboo, theme,
                               offset, std::nullopt);
      }
      backgroundPatternTiles = true;
      // The painters do not clip: a node on the top edge reaches above it when painted.
      const int top = int(std::ceil(c.top)), foot = int(std::floor(c.top + c.height));
      EXPECT_LE(largestDifference(tiled, direct, QRect(0, top, 140, foot - top)), 1)
          << c.height << " from " << c.top << " at " << offset;
    }
  }
}

// A ground that cuts itself to a shape paints what Clip::path around it shows, on the first
// frames (cut by the painter) and the later ones (written straight into the shape's rows), for
// every pattern, wherever it lands; a shape that holds two runs in a row takes the painter's cut.
QPainterPath slantedHalf(QSizeF s) {
  QPainterPath p;
  p.addPolygon(
      QPolygonF({{0, 0}, {0.6 * s.width(), 0}, {0.4 * s.width(), s.height()}, {0, s.height()}}));
  p.closeSubpath();
  return p;
}
QPainterPath twoBars(QSizeF s) {
  QPainterPath p;
  p.addRect(QRectF(10, 0, 40, s.height()));
  p.addRect(QRectF(90, 20, 40, s.height() - 40));
  return p;
}

struct ClippedGround {
  std::string name;
  std::function<QPainterPath(QSizeF)> shape;
  std::function<ui::WidgetPtr(ui::WidgetPtr)> place;
};

ui::WidgetPtr groundIn(const ClippedGround& c, BackgroundPattern p, bool itself) {
  auto ground = AnimatedBackground::make({.theme = backgroundThemes()[3],
                                          .pattern = p,
                                          .direction = -1,
                                          .clipper = itself ? c.shape : nullptr});
  if (!itself) ground = ui::Clip::path(c.shape, ground);
  return ui::ColoredBox(Qt::black, c.place(ground));
}

const std::vector<ClippedGround>& clippedGrounds() {
  static const std::vector<ClippedGround> all = {
      {"slanted", slantedHalf, [](ui::WidgetPtr w) { return w; }},
      {"slanted, moved a fraction", slantedHalf,
       [](ui::WidgetPtr w) {
         return ui::Transform::translate({3.25, 0.5}, w);
       }},
      {"slanted, scaled", slantedHalf,
       [](ui::WidgetPtr w) { return ui::Transform::scale(1.25, w); }},
      {"two runs a row", twoBars, [](ui::WidgetPtr w) { return w; }},
  };
  return all;
}

TEST(BackgroundTest, AGroundCutToAShapeShowsWhatAClipAroundItShows) {
  for (const ClippedGround& c : clippedGrounds())
    for (int p = 0; p < kBackgroundPatternCount; ++p) {
      UiHarness itself(groundIn(c, BackgroundPattern(p), true), QSize(300, 200));
      UiHarness clipped(groundIn(c, BackgroundPattern(p), false), QSize(300, 200));
      for (int frame = 0; frame < 4; ++frame)
        ASSERT_EQ(itself.pump(), clipped.pump())
            << c.name << " pattern " << p << " frame " << frame;
    }
}

TEST(BackgroundTest, AGroundCutToAShapeFollowsItWhenItMoves) {
  for (const BackgroundPattern p : {BackgroundPattern::swirl, BackgroundPattern::diamond}) {
    UiHarness itself(groundIn(clippedGrounds()[0], p, true), QSize(300, 200));
    UiHarness clipped(groundIn(clippedGrounds()[0], p, false), QSize(300, 200));
    // Kept at one place, then moved and back, then resized (a narrower box cuts elsewhere).
    for (const std::size_t i : {0, 0, 1, 0, 2}) {
      const ClippedGround& c = clippedGrounds()[i];
      itself.setApp(groundIn(c, p, true));
      clipped.setApp(groundIn(c, p, false));
      for (int frame = 0; frame < 3; ++frame)
        ASSERT_EQ(itself.pump(), clipped.pump()) << c.name << " pattern " << int(p) << frame;
    }
    const QSizeF narrower(200, 200);
    auto inBox = [&](bool self) {
      return ui::Align::make(
          {.alignment = ui::Alignment::topLeft(),
           .child = ui::SizedBox::make({.width = narrower.width(),
                                        .height = narrower.height(),
                                        .child = groundIn(clippedGrounds()[0], p, self)})});
    };
    itself.setApp(inBox(true));
    clipped.setApp(inBox(false));
    for (int frame = 0; frame < 3; ++frame)
      ASSERT_EQ(itself.pump(), clipped.pump()) << "narrower, pattern " << int(p) << frame;
  }
}

// Circles cut to a shape keep the shape's soft edge instead of cutting it every frame: at every
// phase they show what the painter's own clip shows, circles across the edge, inside it and
// beside it, on a ground placed on whole pixels, a fraction off and scaled. White circles make a
// coverage one level off show.
TEST(BackgroundTest, CirclesCutToAShapeShowWhatThePaintersClipShowsAtEveryPhase) {
  const BackgroundTheme white{QColor(0xFF203040), QColor(Qt::white), QColor(Qt::white)};
  // First, a ground that a smaller clip around it cuts across (circles cut there are not left
  // behind for the next ground to meet).
  std::vector<ClippedGround> grounds = {
      {"in a smaller clip", slantedHalf, [](ui::WidgetPtr w) {
         return ui::Transform::translate(
             {40, 30},
             ui::Align::make(
                 {.alignment = ui::Alignment::topLeft(),
                  .child = ui::SizedBox::make(
                      {.width = 200,
                       .height = 150,
                       .child = ui::Clip::rect(ui::Transform::translate({-30, -20}, w))})}));
       }}};
  grounds.insert(grounds.end(), clippedGrounds().begin(), clippedGrounds().end());
  for (const BackgroundTheme& theme : {white, backgroundThemes()[3]})
    for (const ClippedGround& c : grounds) {
      auto ground = [&] {
        return ui::ColoredBox(
            Qt::black, c.place(AnimatedBackground::make({.theme = theme,
                                                         .pattern = BackgroundPattern::circles,
                                                         .direction = -1,
                                                         .clipper = c.shape})));
      };
      UiHarness kept(ground(), QSize(300, 200));
      UiHarness cut(ground(), QSize(300, 200));
      // Steps of a prime number of frames walk the circles through many subpixel phases.
      for (int frame = 0; frame < 16; ++frame) {
        const QImage& a = kept.pump(frame * 0.737);
        backgroundPatternTiles = false;  // the painter's clip, cut again each frame
        const QImage& b = cut.pump(frame * 0.737);
        backgroundPatternTiles = true;
        ASSERT_EQ(a, b) << c.name << " frame " << frame;
      }
    }
}

TEST(BackgroundTest, AGroundCutToAShapeIsHitOnlyInsideIt) {
  int taps = 0;
  UiHarness h(
      ui::GestureDetector::make({.onTap = [&] { ++taps; },
                                 .child = AnimatedBackground::make(
                                     {.theme = backgroundThemes()[0], .clipper = slantedHalf})}),
      QSize(300, 200));
  h.pump();
  h.tap({30, 100});   // inside the slanted half
  h.tap({280, 100});  // beside it
  EXPECT_EQ(taps, 1);
}

TEST(BackgroundTest, WithoutBaseTheContentShowsThrough) {
  UiHarness h(ui::ColoredBox(Qt::red, AnimatedBackground::make({.theme = backgroundThemes()[0],
                                                                .pattern = BackgroundPattern::stars,
                                                                .paintBase = false})),
              QSize(200, 200));
  const QImage& img = h.pump();
  EXPECT_EQ(img.pixelColor(150, 10).red(), 255);
  UiHarness based(AnimatedBackground::make(
                      {.theme = backgroundThemes()[0], .pattern = BackgroundPattern::stars}),
                  QSize(200, 200));
  EXPECT_NEAR(based.pump().pixelColor(150, 10).blue(), 0xA1, 40);
}

}  // namespace
}  // namespace grivvet::kit
