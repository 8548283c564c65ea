// The pixel beam drawn on its own: nothing at zero thickness or opacity, its span either way,
// its bands and what a single colour or no count leaves out, and that its look is a function of
// its inputs alone.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "fx/pixel_beam.h"

using namespace grivvet::fx;

namespace {

QImage draw(PixelBeamComponent& beam) {
  QImage img(800, 400, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  beam.render(p);
  return img;
}

std::unique_ptr<PixelBeamComponent> beamOf(std::vector<std::uint32_t> colours, int direction = 1,
                                           int count = 20) {
  auto beam = std::make_unique<PixelBeamComponent>(std::move(colours), std::vector<std::string>{});
  PixelBeamComponent& b = *beam;
  b.direction = direction;
  b.originX = direction > 0 ? 200 : 600;
  b.impactX = direction > 0 ? 650 : 150;
  b.centerY = 200;
  b.viewWidth = 800;
  b.thickness = 60;
  b.sparkCount = count;
  b.time = 0.5;
  return beam;
}

int columnHeight(const QImage& img, int x) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y) n += qAlpha(img.pixel(x, y)) > 0;
  return n;
}

TEST(PixelBeam, NothingAtZeroThicknessOrOpacity) {
  struct Case {
    double thickness, opacity;
  } cases[] = {{0, 1}, {60, 0}, {-3, 1}};
  for (const auto& c : cases) {
    auto b = beamOf({0xFF30D5FFu, 0xFFFFFFFFu});
    b->thickness = c.thickness;
    b->opacity = c.opacity;
    const QImage img = draw(*b);
    for (int x = 0; x < img.width(); x += 7) ASSERT_EQ(columnHeight(img, x), 0) << x;
  }
}

TEST(PixelBeam, RunsFromTheMouthToPastTheFarEdge) {
  auto right = beamOf({0xFF30D5FFu, 0xFFFFFFFFu}, 1);
  auto left = beamOf({0xFF30D5FFu, 0xFFFFFFFFu}, -1);
  const QImage r = draw(*right), l = draw(*left);
  EXPECT_EQ(columnHeight(r, 5), 0);    // behind a right-running mouth
  EXPECT_GT(columnHeight(r, 795), 0);  // up to the view's edge and on
  EXPECT_GT(columnHeight(l, 5), 0);    // a left-running beam starts at -200
  EXPECT_EQ(columnHeight(l, 795), 0);
}

TEST(PixelBeam, ASingleColourIsOneThickBandWithoutSparks) {
  auto b = beamOf({0xFFFF8800u}, 1, 40);
  const QImage img = draw(*b);
  // Far from the mouth and the bursts: 1.2 x thickness with at most 14 % jitter, snapped to 4.
  for (int x = 350; x < 550; x += 24) {
    const int h = columnHeight(img, x);
    EXPECT_GE(h, 60) << x;
    EXPECT_LE(h, 84) << x;
  }
}

TEST(PixelBeam, CountBringsStreaksSparksAndEmbers) {
  auto none = beamOf({0xFF30D5FFu, 0xFF9CF0FFu, 0xFFFFFFFFu}, 1, 0);
  auto many = beamOf({0xFF30D5FFu, 0xFF9CF0FFu, 0xFFFFFFFFu}, 1, 60);
  const QImage a = draw(*none), b = draw(*many);
  auto outside = [](const QImage& img) {
    int n = 0;  // pixels beyond the outer band's reach, away from the bursts' spikes
    for (int x = 300; x < 500; ++x)
      for (int y = 0; y < img.height(); ++y)
        if (std::abs(y - 200) > 44 && qAlpha(img.pixel(x, y)) > 0) ++n;
    return n;
  };
  EXPECT_EQ(outside(a), 0);
  EXPECT_GT(outside(b), 0);
}

TEST(PixelBeam, TheSameInputsDrawTheSamePixels) {
  auto a = beamOf({0xFF30D5FFu, 0xFF9CF0FFu, 0xFFFFFFFFu});
  auto b = beamOf({0xFF30D5FFu, 0xFF9CF0FFu, 0xFFFFFFFFu});
  EXPECT_EQ(draw(*a), draw(*b));
  b->time += 1.0 / 24;
  EXPECT_NE(draw(*a), draw(*b));
}

TEST(PixelBeam, SparkPaletteDropsNearWhiteUnlessNothingIsLeft) {
  PixelBeamComponent mixed({0xFF30D5FFu, 0xFFF0F0F0u, 0xFF9CF0FFu}, {"fireSparkSprites"});
  EXPECT_TRUE(mixed.sparkSprites());
  EXPECT_EQ(mixed.sparkPalette(), (std::vector<std::uint32_t>{0xFF30D5FFu, 0xFF9CF0FFu}));
  PixelBeamComponent white({0xFFFFFFFFu, 0xFFF5F0F2u}, {});
  EXPECT_EQ(white.sparkPalette(), (std::vector<std::uint32_t>{0xFFFFFFFFu, 0xFFF5F0F2u}));
}

TEST(PixelBeam, FlameBandsDrawWithoutTheSparkSheet) {
  PixelBeamComponent b({0xFFEE7622u, 0xFFF5BC4Fu, 0xFFFCEDA1u}, {"fireSparkSprites"});
  b.originX = 200;
  b.impactX = 650;
  b.centerY = 200;
  b.viewWidth = 800;
  b.thickness = 60;
  b.sparkCount = 20;
  const QImage img = draw(b);  // never mounted: no sheet, so no sprites
  EXPECT_GT(columnHeight(img, 400), 30);
  EXPECT_EQ(columnHeight(img, 100), 0);
}

TEST(PixelBeam, HashAndNoise) {
  EXPECT_EQ(PixelBeamComponent::hash01(0), 0);
  // Only the low 31 bits of a key matter.
  EXPECT_EQ(PixelBeamComponent::hash01(12345), PixelBeamComponent::hash01(12345 + (1ll << 31)));
  const double a = PixelBeamComponent::noise(3, 4.0), b = PixelBeamComponent::noise(3, 5.0);
  EXPECT_DOUBLE_EQ(PixelBeamComponent::noise(3, 4.5), a + (b - a) * 0.5);
  EXPECT_GE(PixelBeamComponent::noise(9, -3.25), 0);  // negative positions hash too
}

}  // namespace
