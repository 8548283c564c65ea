// The fire aura on a small synthetic body: geometry, lifecycle, the grown image, lean and the
// heavy-phase gate.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "canvas/pixel_image_sink.h"
#include "engine/game.h"
#include "engine/position_component.h"
#include "engine/sprite_component.h"
#include "fx/edge_glow.h"
#include "fx/fire/fire_aura_glow.h"
#include "fx/fire/fire_texel_toolkit.h"
#include "fx/tests/fx_test_support.h"

namespace grivvet::game {
namespace {

constexpr double kStep = 1.0 / 60;
using Body = SpriteAnimationGroupComponent<int>;

// A frame of n x n pixels with an opaque block of columns 10n/32..22n/32, rows 8n/32..30n/32.
QImage frameImage(int n = 32) {
  QImage img(n, n, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  for (int y = 8 * n / 32; y < 30 * n / 32; ++y)
    for (int x = 10 * n / 32; x < 22 * n / 32; ++x) img.setPixel(x, y, 0xFF336699u);
  return img;
}

struct Scene {
  explicit Scene(double duration = 6, FireAuraGlow::Options options = {}, int n = 32) {
    fxtest::ensureEventLoop();
    fighter = game.addNew<PositionComponent>(QPointF(100, 100), QSizeF(64, 64));
    std::map<int, SpriteAnimation> anims;
    anims.emplace(0, SpriteAnimation::uniform({Sprite(frameImage(n))}, 0.1, Loop::Yes));
    body = fighter->addNew<Body>(std::move(anims), 0);
    body->setSize(QSizeF(64, 64));
    aura = fighter->addNew<FireAuraGlow>(body, duration, std::move(options));
  }
  // One frame: update, the image's turn of the loop, draw.
  void frame(bool draw = true) {
    game.tick(kStep);
    QCoreApplication::processEvents();
    if (draw) this->draw();
  }
  void draw() {
    if (!aura) return;
    QImage img(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    aura->render(p);
  }
  bool alive() const { return aura.get() != nullptr; }

  Game game;
  PositionComponent* fighter = nullptr;
  Body* body = nullptr;
  Component::Ref<FireAuraGlow> aura;
};

// The scene's body shows `frame` alone.
void showFrame(Scene& s, const QImage& frame) {
  std::map<int, SpriteAnimation> anims;
  anims.emplace(0, SpriteAnimation::uniform({Sprite(frame)}, 0.1, Loop::Yes));
  s.body->setAnimations(std::move(anims));
}

// The images a dynamic aura of an n-cell grid shows while its body, showing `frame`, moves.
std::vector<QImage> imagesLeaningOn(const QImage& frame, int n = 32) {
  Scene s(6, {true, {}, {}}, n);
  showFrame(s, frame);
  std::vector<QImage> images;
  for (int i = 0; i < 40; ++i) {
    s.fighter->setPosition(s.fighter->position() + QPointF(3, -1));
    s.frame();
    if (!s.aura->image().isNull()) images.push_back(s.aura->image().copy());
  }
  EXPECT_NE(s.aura->leanX(), 0);
  return images;
}

TEST(FireAuraGlow, GridGeometry) {
  struct Case {
    int n, b, c, W, H;
  } cases[] = {{128, 8, 36, 144, 165}, {32, 2, 9, 36, 42}, {4, 0, 1, 4, 6}};
  for (const auto& c : cases) {
    const auto g = FireAuraGlow::geometryFor(c.n);
    EXPECT_EQ(g.b, c.b) << c.n;
    EXPECT_EQ(g.c, c.c) << c.n;
    EXPECT_EQ(g.W, c.W) << c.n;
    EXPECT_EQ(g.H, c.H) << c.n;
  }
}

TEST(FireAuraGlow, EndsAtItsDurationOrSoonAfterItIsNoLongerWanted) {
  struct Case {
    double duration, inactiveFrom, end;
  } cases[] = {{2, 100, 2}, {6, 1.0, 1.35}, {6, 5.9, 6}};
  for (const auto& c : cases) {
    double age = 0;
    Scene s(c.duration, {false, [&] { return age < c.inactiveFrom - 1e-9; }, {}});
    double last = 0;
    for (int i = 0; i < 60 * 7 && s.alive(); ++i) {
      last = s.aura->age();
      age = last;
      s.frame();
    }
    EXPECT_FALSE(s.alive());
    EXPECT_NEAR(last, c.end, kStep + 1e-9) << c.duration << " " << c.inactiveFrom;
  }
}

TEST(FireAuraGlow, BurningAuraOutlinesTheBodyAndRaisesTongues) {
  Scene s;
  for (int i = 0; i < 60; ++i) s.frame();
  ASSERT_FALSE(s.aura->image().isNull());
  const QImage& img = s.aura->image();
  const int b = s.aura->imageSidePad(), c = s.aura->imageTopPad();
  ASSERT_EQ(img.width(), 36);
  ASSERT_EQ(img.height(), 42);
  auto at = [&](int col, int row) { return img.pixel(col + b, row + c); };
  // Every outside neighbour of the silhouette is coloured; the body's inside shows through.
  for (int row = 7; row <= 30; ++row)
    for (int col = 9; col <= 22; ++col) {
      const bool body = row >= 8 && row < 30 && col >= 10 && col < 22;
      const bool edge = body && (row == 8 || row == 29 || col == 10 || col == 21);
      const bool inner = body && !edge && (row == 9 || row == 28 || col == 11 || col == 20);
      if (!body)
        EXPECT_GT(qAlpha(at(col, row)), 0) << col << "," << row;
      else if (edge)
        EXPECT_EQ(at(col, row), FireAuraGlow::kOuterRing) << col << "," << row;
      else if (inner)
        EXPECT_EQ(qAlpha(at(col, row)), qAlpha(FireAuraGlow::kInnerRing));
      else
        EXPECT_EQ(at(col, row), 0u) << col << "," << row;
    }
}

TEST(FireAuraGlow, TonguesRiseFarAboveTheHalo) {
  // At 128 cells a tongue reaches up to 27 texels; the halo and outline only 6. How many texels
  // stand above the halo swings with the noise from image to image, so the tallest image of half
  // a second counts.
  Scene s(6, {}, 128);
  for (int i = 0; i < 60; ++i) s.frame();
  int above = 0;
  for (int i = 0; i < 30; ++i, s.frame()) {
    const QImage& img = s.aura->image();
    ASSERT_EQ(img.width(), 144);
    int count = 0;
    for (int y = 0; y < s.aura->imageTopPad() + 32 - 8; ++y)
      for (int x = 40 + 8; x < 88 + 8; ++x) count += qAlpha(img.pixel(x, y)) > 0;
    above = std::max(above, count);
  }
  EXPECT_GT(above, 20);
}

TEST(FireAuraGlow, RecolourReachesEveryColourWritten) {
  Scene s(6, {false, {}, [](QRgb c) { return (c & 0xFF000000u) | 0x00123456u; }});
  for (int i = 0; i < 60; ++i) s.frame();
  const QImage& img = s.aura->image();
  ASSERT_FALSE(img.isNull());
  int opaque = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (qAlpha(p) == 255) {
        ++opaque;
        EXPECT_EQ(p, 0xFF123456u);
      }
    }
  EXPECT_GT(opaque, 40);
}

// The aura writes its colours premultiplied itself: that must be what the raster engine's
// conversion of the straight colour gives, for every alpha, as the image used to be made.
TEST(FireAuraGlow, ColoursArePremultipliedAsTheRasterEngineConvertsThem) {
  QImage straight(256, 256, QImage::Format_RGBA8888);
  for (int a = 0; a < 256; ++a)
    for (int v = 0; v < 256; ++v) {
      uchar* px = straight.scanLine(a) + 4 * v;
      px[0] = uchar(v);
      px[1] = uchar(255 - v);
      px[2] = uchar((v * 7) & 255);
      px[3] = uchar(a);
    }
  const QImage converted = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const auto* rows = reinterpret_cast<const QRgb*>(converted.constBits());
  for (int a = 0; a < 256; ++a)
    for (int v = 0; v < 256; ++v)
      ASSERT_EQ(rows[a * 256 + v], qPremultiply(qRgba(v, 255 - v, (v * 7) & 255, a)))
          << a << " " << v;

  // The inner ring is translucent: the aura's image holds it premultiplied.
  Scene s(6, {false, {}, [](QRgb c) { return (c & 0xFF000000u) | 0x00123456u; }});
  for (int i = 0; i < 60; ++i) s.frame();
  const QImage& img = s.aura->image();
  ASSERT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
  const auto* bits = reinterpret_cast<const QRgb*>(img.constScanLine(s.aura->imageTopPad() + 9));
  EXPECT_EQ(bits[s.aura->imageSidePad() + 15], qPremultiply(0x8C123456u));
}

TEST(FireAuraGlow, DynamicFlamesTrailBehindTheMotion) {
  struct Case {
    double mirror, dx, dy;
    int leanXSign, leanYSign;
  } cases[] = {
      {1, 2, 0, 1, 0},    // moving right: flames sample to the right, so they trail left
      {-1, 2, 0, -1, 0},  // the same on screen for a mirrored body
      {1, 0, 2, 0, 1},    // falling stretches them upward
      {1, 0, 0, 0, 0},    // standing still: straight up
  };
  for (const auto& c : cases) {
    Scene s(6, {true, {}, {}});
    s.body->setScale(QPointF(c.mirror, 1));
    for (int i = 0; i < 30; ++i) {
      s.fighter->setPosition(s.fighter->position() + QPointF(c.dx, c.dy));
      s.frame();
    }
    auto sign = [](double v) { return (v > 0) - (v < 0); };
    EXPECT_EQ(sign(s.aura->leanX()), c.leanXSign) << c.mirror << " " << c.dx;
    EXPECT_EQ(sign(s.aura->leanY()), c.leanYSign) << c.dy;
  }
}

// Plans are kept without the distance field until an aura leans on them: a leaning aura on a mask
// a still aura showed first draws what a leaning aura on the same body as a new mask draws.
TEST(FireAuraGlow, ALeaningAuraOnAKeptPlanDrawsAsOnANewOne) {
  auto leaningImages = [](const QImage& frame, bool shownStillFirst) {
    if (shownStillFirst) {
      Scene still;
      showFrame(still, frame);
      for (int i = 0; i < 30; ++i) still.frame();
    }
    return imagesLeaningOn(frame);
  };
  const QImage body = frameImage();
  const auto kept = leaningImages(body, true);
  const auto fresh = leaningImages(body.copy(), false);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept, fresh);
}

// A plan an aura leant on takes on its distance field, which a battle's plans must find room for
// beside each other within their bound: it covers the work window alone (the body's box and the
// halo's margin), a distance and a run a texel, and nothing of the grid outside it.
TEST(FireAuraGlow, ALeaningPlansFieldCoversItsWorkWindowAlone) {
  // Plans kept by earlier tests could leave no room for this one's.
  FireAuraGlow::forgetKeptPlans();
  constexpr int n = 64;
  const QImage frame = frameImage(n);
  {
    Scene still(6, {}, n);
    showFrame(still, frame);
    for (int i = 0; i < 30; ++i) still.frame();
  }
  const std::size_t withoutField = FireAuraGlow::keptPlanBytes();
  Scene s(6, {true, {}, {}}, n);
  showFrame(s, frame);
  for (int i = 0; i < 40; ++i) {
    s.fighter->setPosition(s.fighter->position() + QPointF(3, -1));
    s.frame();
  }
  ASSERT_NE(s.aura->leanX(), 0);
  // The block of frameImage in grid texels, and the window around it.
  const auto g = FireAuraGlow::geometryFor(n);
  const int x0 = std::max(10 * n / 32 + g.b - g.margin, 0);
  const int x1 = std::min(22 * n / 32 - 1 + g.b + g.margin, g.W - 1);
  const int y0 = std::max(8 * n / 32 + g.c - g.margin, 0);
  const int y1 = std::min(30 * n / 32 - 1 + g.c + g.margin, g.H - 1);
  ASSERT_LT(std::size_t(x1 - x0 + 1) * std::size_t(y1 - y0 + 1), std::size_t(g.W) * g.H);
  const std::size_t field =
      (sizeof(float) + sizeof(std::uint16_t)) * std::size_t(x1 - x0 + 1) * std::size_t(y1 - y0 + 1);
  EXPECT_EQ(FireAuraGlow::keptPlanBytes() - withoutField, field);
}

// A leaning aura's field comes from the store a battle maps at its load while the store has
// room. Dropping the fields (a battle closed) keeps the plans and gives the store back once no
// field is in it; a later leaning aura makes its field again, from the heap, and draws the same.
TEST(FireAuraGlow, LeaningFieldsComeFromTheStoreAndDroppingThemKeepsThePixels) {
  FireAuraGlow::forgetKeptPlans();
  const QImage frame = frameImage(64);
  auto leaningImages = [&frame] { return imagesLeaningOn(frame, 64); };
  FireAuraGlow::reserveFieldStore();
  ASSERT_EQ(FireAuraGlow::fieldStoreBytes(), FireAuraGlow::kFieldStoreBytes);
  const std::size_t before = FireAuraGlow::fieldStoreFreeBytes();
  const auto fromStore = leaningImages();
  ASSERT_FALSE(fromStore.empty());
  EXPECT_LT(FireAuraGlow::fieldStoreFreeBytes(), before) << "the field came from the heap";
  const std::size_t plans = FireAuraGlow::keptPlans(), bytes = FireAuraGlow::keptPlanBytes();

  FireAuraGlow::dropFields();
  EXPECT_EQ(FireAuraGlow::fieldStoreBytes(), 0u) << "the store outlived its fields";
  EXPECT_EQ(FireAuraGlow::keptPlans(), plans);
  EXPECT_LT(FireAuraGlow::keptPlanBytes(), bytes);
  EXPECT_EQ(leaningImages(), fromStore);
  FireAuraGlow::dropFields();
}

TEST(FireAuraGlow, OneHeavyStepPerDrawAndFailedImagesKeepTheLastOne) {
  Scene s;
  // The distance build comes first; without a draw the flame build never follows it.
  for (int i = 0; i < 5; ++i) s.frame(false);
  EXPECT_FALSE(s.aura->busy());
  EXPECT_TRUE(s.aura->image().isNull());
  s.draw();
  s.game.tick(kStep);  // the flame build
  EXPECT_TRUE(s.aura->busy());
  QCoreApplication::processEvents();
  ASSERT_FALSE(s.aura->image().isNull());
  const qint64 key = s.aura->image().cacheKey();

  PixelImageSink::setFailingForTests(true);
  for (int i = 0; i < 10; ++i) s.frame();
  PixelImageSink::setFailingForTests(false);
  EXPECT_EQ(s.aura->image().cacheKey(), key);
  EXPECT_FALSE(s.aura->busy());
  for (int i = 0; i < 10; ++i) s.frame();
  EXPECT_NE(s.aura->image().cacheKey(), key);
}

}  // namespace
// A body whose silhouette jumps across the frame and back: the buffers, the distance field and
// the flame plan are kept while the mask holds, and nothing of another silhouette's flames may
// survive into the image of the current one.
namespace {

constexpr int kMoveCells = 128;
struct Block {
  int x0, y0, x1, y1;
};
const Block kBlocks[2] = {{4, 60, 20, 76}, {108, 110, 124, 126}};

// A scene whose body shows block 0 or block 1 of a 128-cell frame.
void showBlocks(Scene& s) {
  auto image = [](const Block& k) {
    QImage img(kMoveCells, kMoveCells, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    for (int y = k.y0; y < k.y1; ++y)
      for (int x = k.x0; x < k.x1; ++x) img.setPixel(x, y, 0xFF336699u);
    return img;
  };
  std::map<int, SpriteAnimation> anims;
  for (int i = 0; i < 2; ++i)
    anims.emplace(i, SpriteAnimation::uniform({Sprite(image(kBlocks[i]))}, 0.1, Loop::Yes));
  s.body->setAnimations(std::move(anims));
}

// Every lit texel of the aura's image lies within the flames' reach of the block, and the
// block's edge carries the outer ring.
void expectOnlyFlamesOf(const Scene& s, int block) {
  const QImage& img = s.aura->image();
  ASSERT_FALSE(img.isNull());
  const int b = s.aura->imageSidePad(), c = s.aura->imageTopPad();
  const Block& k = kBlocks[block];
  // Flames reach no further than 54n/256 + 6 texels from the body, and the outline one more.
  const int reach = int(std::ceil(54.0 * kMoveCells / 256 + 6)) + 1;
  int lit = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      if (qAlpha(img.pixel(x, y)) == 0) continue;
      ++lit;
      EXPECT_TRUE(x >= k.x0 + b - reach && x < k.x1 + b + reach && y >= k.y0 + c - reach &&
                  y < k.y1 + c + reach)
          << block << ": " << x << "," << y;
    }
  EXPECT_GT(lit, 0) << block;
  EXPECT_EQ(img.pixel(k.x0 + b, k.y0 + c), FireAuraGlow::kOuterRing) << block;
}

}  // namespace

TEST(FireAuraGlow, ABodyThatMovesLeavesNoFlamesBehind) {
  Scene s(60, {}, kMoveCells);
  showBlocks(s);
  for (const int current : {0, 1, 0}) {
    s.body->setCurrent(current);
    for (int i = 0; i < 60; ++i) s.frame();
    expectOnlyFlamesOf(s, current);
  }
}

// A later aura of the same grid takes the buffers the last one left: nothing of the last
// body's flames may show in its images, from the first on.
TEST(FireAuraGlow, ALaterAuraShowsNothingOfTheLastOnesBody) {
  for (const int block : {0, 1, 1, 0}) {
    Scene s(60, {}, kMoveCells);
    showBlocks(s);
    s.body->setCurrent(block);
    for (int i = 0; i < 40; ++i) {
      s.frame();
      if (!s.aura->image().isNull() && s.aura->age() > 0.5) expectOnlyFlamesOf(s, block);
    }
    expectOnlyFlamesOf(s, block);
  }
}

// A body that turns to a frame whose mask was never measured: the next image is that frame's,
// not the one it turned from.
TEST(FireAuraGlow, TheImageAfterATurnToANewFrameShowsThatFrame) {
  Scene s(60, {}, kMoveCells);
  showBlocks(s);
  auto nextImage = [&s] {
    const qint64 key = s.aura->image().cacheKey();
    for (int i = 0; i < 30 && s.aura->image().cacheKey() == key; ++i) s.frame();
    ASSERT_NE(s.aura->image().cacheKey(), key);
  };
  for (int i = 0; i < 40; ++i) s.frame();
  expectOnlyFlamesOf(s, 0);
  // Just after an image arrives, so the next build reads the mask after the turn.
  nextImage();
  s.body->setCurrent(1);
  nextImage();
  expectOnlyFlamesOf(s, 1);
}

}  // namespace grivvet::game

namespace grivvet::game {
namespace {

// Every mask's plan is kept for the next aura that shows it, but only so many: a battle's worth
// of bodies must not grow the memory without end, and an aura whose mask is new gets its own.
TEST(FireAuraGlow, KeptPlansStayWithinTheirBound) {
  std::vector<std::shared_ptr<const fx::GlowMask>> alive;
  for (int k = 0; k < int(FireAuraGlow::kKeptPlanCount) + 12; ++k) {
    Scene s(60, {}, 32);
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    for (int y = 8; y < 30; ++y)
      for (int x = 2; x < 6 + k % 24; ++x) img.setPixel(x, y, 0xFF336699u);
    std::map<int, SpriteAnimation> anims;
    anims.emplace(0, SpriteAnimation::uniform({Sprite(img)}, 0.1, Loop::Yes));
    s.body->setAnimations(std::move(anims));
    // Past the ignition, when the whole rim is lit.
    for (int i = 0; i < 40; ++i) s.frame();
    ASSERT_FALSE(s.aura->image().isNull()) << k;
    // The rightmost column of the block carries the outer ring: the plan is this body's.
    const int right = 6 + k % 24 - 1;
    EXPECT_EQ(s.aura->image().pixel(right + s.aura->imageSidePad(), 8 + s.aura->imageTopPad()),
              FireAuraGlow::kOuterRing)
        << k;
    // Keep every mask alive, so that only the bound can let a plan go.
    alive.push_back(fx::GlowMask::forSprite(Sprite(img), 32));
  }
  EXPECT_GT(FireAuraGlow::keptPlans(), 0u);
  EXPECT_LE(FireAuraGlow::keptPlans(), FireAuraGlow::kKeptPlanCount);
  EXPECT_LE(FireAuraGlow::keptPlanBytes(), FireAuraGlow::kKeptPlanBytes);
}

}  // namespace
}  // namespace grivvet::game

namespace grivvet::game {
namespace {

// A leaning aura's leans and images over a fixed path, from the ignition through the fade, on a
// body with a torso, a thin limb and an arm out to the frame's edge, so that flames lean out of
// the work window, sample beyond the halo and along thin columns. `scale` draws the same body on a
// frame `scale` times as wide (a fighter's frame is 256 pixels).
struct LeaningFrame {
  double lean[2];
  QImage image;
  bool operator==(const LeaningFrame& o) const {
    return lean[0] == o.lean[0] && lean[1] == o.lean[1] && image == o.image;
  }
};
std::vector<LeaningFrame> leaningFrames(double (*dx)(int), double (*dy)(int), int scale) {
  const int n = 64 * scale;
  QImage img(n, n, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  for (int y = 20 * scale; y < 60 * scale; ++y)
    for (int x = 22 * scale; x < 42 * scale; ++x) img.setPixel(x, y, 0xFF336699u);
  for (int y = 6 * scale; y < 20 * scale; ++y) img.setPixel(31 * scale, y, 0xFF336699u);
  for (int y = 30 * scale; y < 34 * scale; ++y)
    for (int x = 42 * scale; x < n; ++x) img.setPixel(x, y, 0xFF336699u);
  Scene s(1.6, {true, {}, {}}, n);
  std::map<int, SpriteAnimation> anims;
  anims.emplace(0, SpriteAnimation::uniform({Sprite(img)}, 0.1, Loop::Yes));
  s.body->setAnimations(std::move(anims));
  std::vector<LeaningFrame> frames;
  qint64 last = 0;
  for (int i = 0; i < 110 && s.alive(); ++i) {
    s.fighter->setPosition(s.fighter->position() + QPointF(dx(i), dy(i)));
    s.frame();
    if (!s.alive() || s.aura->image().isNull() || s.aura->image().cacheKey() == last) continue;
    last = s.aura->image().cacheKey();
    frames.push_back({{s.aura->leanX(), s.aura->leanY()}, s.aura->image().copy()});
  }
  return frames;
}

// The hash of the images the per-texel leaning build made; a faster build must draw every one of
// them the same.
std::uint64_t leaningImagesHash(double (*dx)(int), double (*dy)(int), int scale, int* images) {
  std::uint64_t hash = 1469598103934665603ull;
  auto mix = [&hash](const uchar* p, qsizetype count) {
    for (qsizetype k = 0; k < count; ++k) hash = (hash ^ p[k]) * 1099511628211ull;
  };
  const std::vector<LeaningFrame> frames = leaningFrames(dx, dy, scale);
  *images = int(frames.size());
  for (const LeaningFrame& f : frames) {
    mix(reinterpret_cast<const uchar*>(f.lean), sizeof(f.lean));
    for (int y = 0; y < f.image.height(); ++y) mix(f.image.constScanLine(y), f.image.width() * 4);
  }
  return hash;
}

// The fighter's paths, a step a frame.
struct LeaningPath {
  const char* name;
  double (*dx)(int);
  double (*dy)(int);
  int scale;
};
const LeaningPath kLeaningPaths[] = {
    {"swaying", [](int i) { return 5 * std::sin(i / 7.0); },
     [](int i) { return 3 * std::cos(i / 5.0); }, 1},
    {"rushing left and rising", [](int) { return -9.0; }, [](int) { return -6.0; }, 1},
    // Both leans at their bounds: a texel 5 out leans 3.5 texels across, halfway.
    {"rushing right and falling", [](int) { return 9.0; }, [](int) { return 6.0; }, 1},
    {"drifting right", [](int i) { return i < 50 ? 1.5 : 0.0; }, [](int) { return 0.0; }, 1},
    // Standing still, the build reads the plan's flame texels instead of the field.
    {"standing", [](int) { return 0.0; }, [](int) { return 0.0; }, 1},
    {"standing, fighter-sized", [](int) { return 0.0; }, [](int) { return 0.0; }, 4},
    // A fighter-sized frame lifted, held and set down, swaying a little.
    {"lifted and set down", [](int i) { return 0.8 * std::sin(i / 9.0); },
     [](int i) { return i < 45   ? -3.0
                        : i < 70 ? 0.0
                                 : 3.0; }, 4},
};

TEST(FireAuraGlow, LeaningImagesStayAsTheyWere) {
  const std::uint64_t hashes[] = {5997223236178176963ull, 13267534933773593248ull,
                                  1443577064772051224ull, 6367087436706585762ull,
                                  6208598889912122049ull, 13102895998773298125ull,
                                  15878512603822983472ull};
  static_assert(std::size(hashes) == std::size(kLeaningPaths));
  for (std::size_t k = 0; k < std::size(kLeaningPaths); ++k) {
    const LeaningPath& c = kLeaningPaths[k];
    int images = 0;
    const std::uint64_t hash = leaningImagesHash(c.dx, c.dy, c.scale, &images);
    EXPECT_GT(images, 20) << c.name;
    EXPECT_EQ(hash, hashes[k]) << c.name << " images " << images;
  }
}

// Where the processor has AVX2 the build shades a leaning column's blocks of four rows, a partial
// still build's flame texels and a partial build's rim four at a time: every image, through the
// catching, the full blaze and the fade, is the texel by texel walk's, on every path.
TEST(FireAuraGlow, FourTexelWalksMatchTheTexelByTexelWalkEveryImage) {
  for (const LeaningPath& c : kLeaningPaths) {
    SCOPED_TRACE(c.name);
    std::vector<LeaningFrame> frames[2];
    for (const bool wide : {false, true}) {
      setFireSplatAvx2Allowed(wide);
      frames[wide] = leaningFrames(c.dx, c.dy, c.scale);
      setFireSplatAvx2Allowed(true);
    }
    ASSERT_EQ(frames[1].size(), frames[0].size());
    EXPECT_GT(frames[0].size(), 20u);
    for (std::size_t i = 0; i < frames[0].size(); ++i)
      EXPECT_TRUE(frames[1][i] == frames[0][i]) << "image " << i;
  }
}

}  // namespace
}  // namespace grivvet::game
