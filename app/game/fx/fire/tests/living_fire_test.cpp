// Living fire layers (brightness ranks, sway, flicker colours, the build cadence and its images)
// and the fire vortex's embers.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <memory>
#include <set>

#include "canvas/pixel_image_sink.h"
#include "engine/game.h"
#include "fx/fire/fire_vortex.h"
#include "fx/fire/living_fire_art.h"
#include "fx/particle_flight.h"
#include "fx/tests/fx_test_support.h"
#include "fx/timeline/fx_timeline_store.h"

namespace grivvet::game {
namespace {

constexpr QRgb kYellow = 0xFFF5BC4Fu, kWhite = 0xFFFCEDA1u;

QImage imageOf(int w, int h, QRgb fill = 0) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(QColor::fromRgba(fill));
  return image;
}

QRgb pixelAt(const std::vector<std::uint8_t>& rgba, int w, int x, int y) {
  const std::uint8_t* p = rgba.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
  return qRgba(p[0], p[1], p[2], p[3]);
}

TEST(LivingFireSource, RanksOpaquePixelsByBrightnessAndIsSharedPerImage) {
  QImage image = imageOf(4, 1);
  image.setPixel(0, 0, qRgba(200, 0, 0, 255));      // 0.431
  image.setPixel(1, 0, qRgba(0, 0, 0, 255));        // 0
  image.setPixel(2, 0, qRgba(255, 255, 0, 255));    // 0.95
  image.setPixel(3, 0, qRgba(255, 255, 255, 100));  // faint: not part of the fire
  auto source = LivingFireSource::of(image);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->heat, (std::vector<float>{0.5f, 0.f, 1.f, 0.f}));
  EXPECT_EQ(source->mask, (std::vector<std::uint8_t>{255, 255, 255, 0}));
  EXPECT_EQ(LivingFireSource::of(image), source);
  EXPECT_NE(LivingFireSource::of(image.copy()), source);

  QImage single = imageOf(3, 3);
  single.setPixel(1, 1, qRgba(10, 10, 10, 255));
  EXPECT_EQ(LivingFireSource::of(single)->heat[4], 1.f);
  EXPECT_FALSE(LivingFireSource::of(QImage()));
}

TEST(LivingFire, FramesSwayAboveTheBottomQuarterAndFlickerInFourColours) {
  // A transparent image stays transparent.
  auto clear = LivingFireSource::of(imageOf(8, 8));
  for (std::uint8_t b : buildLivingFire(*clear, 2, 0.4)) ASSERT_EQ(b, 0);

  // One opaque pixel has heat 1, so at least 0.75 with the flicker: the two hottest colours.
  QImage one = imageOf(9, 9);
  one.setPixel(4, 8, qRgba(30, 30, 30, 255));
  auto dot = LivingFireSource::of(one);
  for (double t : {0.0, 0.13, 0.71, 2.9}) {
    const QRgb c = pixelAt(buildLivingFire(*dot, 1, t), 9, 4, 8);
    EXPECT_TRUE(c == kYellow || c == kWhite) << t;
  }

  // A solid 40 x 40 block: rows of the bottom quarter keep every pixel in place; a row that
  // sways leaves the pixels shifted in from beyond the edge transparent.
  auto block = LivingFireSource::of(imageOf(40, 40, 0xFF808080u));
  std::set<QRgb> colours;
  bool swayed = false;
  for (int k = 0; k < 40; ++k) {
    const double t = 0.05 * k;
    const auto frame = buildLivingFire(*block, 2, t);
    for (int y = 30; y < 40; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(qAlpha(pixelAt(frame, 40, x, y)), 255);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) colours.insert(pixelAt(frame, 40, x, y));
    const bool leftGap = qAlpha(pixelAt(frame, 40, 0, 0)) == 0;
    const bool rightGap = qAlpha(pixelAt(frame, 40, 39, 0)) == 0;
    EXPECT_FALSE(leftGap && rightGap);
    swayed = swayed || leftGap || rightGap;
  }
  EXPECT_TRUE(swayed);
  EXPECT_EQ(colours, (std::set<QRgb>{0xFFB8341Au, 0xFFEE7622u, kYellow, kWhite, 0u}));
}

TEST(LivingFire, NoiseStaysInRangeAndIsContinuous) {
  for (int i = 0; i < 200; ++i) {
    const double x = -40 + 0.37 * i, y = 3.1 - 0.23 * i;
    const double v = livingFireNoise(5, x, y);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 1);
    EXPECT_NEAR(livingFireNoise(5, x + 1e-6, y), v, 1e-4);
  }
}

void flushImages() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Images arrive on a later turn of the event loop only where there is one.
struct EventLoopApp {
  std::unique_ptr<QCoreApplication> app;
  EventLoopApp() {
    static int argc = 1;
    static char name[] = "living_fire_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
  }
};

TEST(LivingFireLayer, BuildsTwentyTimesASecondOneAtATimeAndDropsLateImages) {
  EventLoopApp loop;
  Game game;
  const QImage art = imageOf(16, 16, 0xFFFFFFFFu);
  auto* front = game.add(std::make_unique<LivingFireFrontLayer>(QSizeF(64, 64), art));
  auto* back = game.add(std::make_unique<LivingFireBackLayer>(QSizeF(64, 64), art));
  game.tick(0);
  game.tick(0);  // first build as soon as the source is there
  EXPECT_EQ(front->fire().source(), back->fire().source());
  EXPECT_TRUE(front->fire().pending());
  EXPECT_TRUE(front->fire().fire().isNull());
  QImage frame(64, 64, QImage::Format_ARGB32_Premultiplied);
  frame.fill(Qt::transparent);
  {
    QPainter p(&frame);
    front->render(p);  // no image yet: nothing, not the sprite
  }
  EXPECT_EQ(fxtest::drawnPixels(frame), 0);
  flushImages();
  ASSERT_FALSE(front->fire().fire().isNull());
  EXPECT_EQ(front->fire().fire().size(), QSize(16, 16));
  {
    QPainter p(&frame);
    front->paint().opacity = 0.5;
    front->render(p);
  }
  EXPECT_NEAR(qAlpha(frame.pixel(32, 60)), 128, 2);

  // Not before 0.05 s since the last build.
  game.tick(0.04);
  EXPECT_FALSE(front->fire().pending());
  game.tick(0.011);
  EXPECT_TRUE(front->fire().pending());
  // Removed while a build is pending: the image is dropped when it arrives.
  // Removed with a build pending: the image may arrive while the removal is under way, and the
  // layer goes with nothing kept.
  ASSERT_TRUE(back->fire().pending());
  Component::Ref<LivingFireBackLayer> gone = back;
  back->removeFromParent();
  flushImages();
  game.tick(0);
  flushImages();
  EXPECT_FALSE(gone.get());
}

TEST(LivingFireLayer, AFailedConversionKeepsThePreviousImage) {
  EventLoopApp loop;
  Game game;
  auto* layer =
      game.add(std::make_unique<LivingFireFrontLayer>(QSizeF(8, 8), imageOf(4, 4, 0xFFFFFFFFu)));
  game.tick(0);
  game.tick(0);
  flushImages();
  const qint64 first = layer->fire().fire().cacheKey();
  ASSERT_FALSE(layer->fire().fire().isNull());
  PixelImageSink::setFailingForTests(true);
  game.tick(0.06);
  flushImages();
  PixelImageSink::setFailingForTests(false);
  EXPECT_EQ(layer->fire().fire().cacheKey(), first);
  EXPECT_FALSE(layer->fire().pending());
  game.tick(0.06);
  flushImages();
  EXPECT_NE(layer->fire().fire().cacheKey(), first);
}

struct VortexStage {
  fxtest::FakeHostGame game;
  fxtest::FakeFighter* fighter;
  VortexStage() {
    game.resize(QSizeF(800, 600));
    fighter = game.addNew<fxtest::FakeFighter>(QPointF(400, 500), QSizeF(100, 200));
    fighter->setPriority(10);
    game.tick(0);
    game.tick(0);
  }
  std::vector<fx::FireSparkComponent*> embers() {
    std::vector<fx::FireSparkComponent*> out;
    for (const auto& c : game.children())
      if (auto* s = dynamic_cast<fx::FireSparkComponent*>(c.get())) out.push_back(s);
    return out;
  }
};

TEST(FireVortex, TwentyEmbersBurstComeToTheFrontFallAndGo) {
  VortexStage s;
  // True only with the timeline loaded; the embers fly either way.
  const bool loaded = fx::FxTimelineStore::of("fire_vortex_timeline") != nullptr;
  EXPECT_EQ(fx::spawnFireVortex(s.game, s.fighter, 9), loaded);
  s.game.tick(0);
  auto embers = s.embers();
  ASSERT_EQ(embers.size(), 20u);
  const QPointF centre(400, 500 - 57.5);
  std::vector<Component::Ref<fx::FireSparkComponent>> refs(embers.begin(), embers.end());
  std::vector<int> startPriority;
  for (auto* e : embers) {
    EXPECT_EQ(e->position().value(), centre);
    EXPECT_EQ(e->opacity, 0);
    EXPECT_TRUE(e->priority() == 21 || e->priority() == 9);
    startPriority.push_back(e->priority());
  }
  // Every ember is in front once its burst has ended (at most 1.08 + 0.7 s); none goes lower
  // than the lowest burst (0.72 R x 0.8 below the centre): the fall never passes the feet.
  const double lowest = centre.y() + 0.72 * 114.59 * 0.8;
  for (int i = 0; i < 110; ++i) {
    s.game.tick(1.0 / 60);
    for (auto& r : refs) {
      if (auto* e = r.get()) {
        EXPECT_LE(e->y(), lowest + 1e-6);
      }
    }
  }
  int inFront = 0, alive = 0;
  for (auto& r : refs) {
    if (auto* e = r.get()) {
      ++alive;
      inFront += e->priority() == 21;
    }
  }
  EXPECT_EQ(inFront, alive);
  EXPECT_TRUE(std::count(startPriority.begin(), startPriority.end(), 9) > 0);
  // All gone by d + 1.9 f <= 1.08 + 1.33 s.
  for (int i = 0; i < 60 * 2; ++i) s.game.tick(1.0 / 60);
  for (auto& r : refs) EXPECT_FALSE(r.get());
}

}  // namespace
}  // namespace grivvet::game
