#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <numbers>

#include "canvas/layer_buffers.h"
#include "canvas/scaled_blit.h"
#include "fx/character/anime_focus_lines.h"
#include "fx/tests/fx_test_support.h"

using namespace grivvet;
using namespace grivvet::game;
using fxtest::FakeFighter;
using fxtest::FakeHostGame;

namespace {

// A fighter whose body shows one frame: its left half opaque, its right half clear.
class FramedFighter : public FakeFighter {
 public:
  FramedFighter(QPointF feet, QSizeF size, bool mirrored) : FakeFighter(feet, size) {
    QImage image(8, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 4; ++x) image.setPixel(x, y, qRgba(255, 255, 255, 255));
    frame.image = image;
    frame.source = QRectF(0, 0, 8, 16);
    frame.position = QPointF(size.width() / 2, size.height());
    frame.anchor = QPointF(0.5, 1);
    frame.size = size;
    frame.scale = QPointF(mirrored ? -1 : 1, 1);
  }
  std::optional<fx::FxSpriteFrame> currentSpriteFrame() const override { return frame; }
  fx::FxSpriteFrame frame;
};

struct Scene {
  FakeHostGame game;
  FakeFighter* host;
  explicit Scene(QSizeF view = QSizeF(320, 180)) {
    game.resize(view);
    host = game.addNew<FakeFighter>(QPointF(160, 90), QSizeF(40, 80));
    game.tick(0);
  }
  AnimeFocusLines* add(double duration, double scale, FocusLinesOptions options = {}) {
    auto* lines = game.addNew<AnimeFocusLines>(Qt::white, Qt::red, host->position().value(), host,
                                               duration, scale, std::move(options));
    game.tick(0);
    return lines;
  }
  QImage draw(AnimeFocusLines& lines) {
    QImage out(320, 180, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    lines.render(p);
    return out;
  }
};

bool mounted(FakeHostGame& game, Component* c) {
  for (const auto& child : game.children())
    if (child.get() == c) return true;
  return false;
}

}  // namespace

TEST(AnimeFocusLines, IrisSnapsInAndOpensAtTheEnd) {
  struct Row {
    double age, duration, fadeOut, factor, alpha;
  };
  const Row rows[] = {
      {0.0, 1, 0, 3, 0.35},
      {0.029, 1, 0, 3, 0.35},
      {0.03, 1, 0, 2.2, 0.7},
      {0.06, 1, 0, 1.6, 1},
      {0.09, 1, 0, 1.22, 1},
      {0.12, 1, 0, 0.94, 1},
      {0.15, 1, 0, 1, 1},
      {0.5, 1, 0, 1, 1},
      {0.93, 1, 0, 1, 0.75},
      {0.96, 1, 0, 1.942857, 0.45},
      {0.98, 1, 0, 2.571429, 0.2},
      // With a fade-out the lines hold until the duration, then open and fade over it.
      {0.95, 1, 0.3, 1, 1},
      {0.99, 1, 0.3, 1, 1},
      {1.15, 1, 0.3, 2.1, 0.5},
      {1.3, 1, 0.3, 3.2, 0},
  };
  for (const Row& r : rows) {
    const auto iris = AnimeFocusLines::irisAt(r.age, r.duration, r.fadeOut);
    EXPECT_NEAR(iris.factor, r.factor, 1e-5) << r.age << " fadeOut " << r.fadeOut;
    EXPECT_NEAR(iris.alpha, r.alpha, 1e-9) << r.age << " fadeOut " << r.fadeOut;
  }
}

// On the frame the lines are their texel image as last built, stretched over the view at the
// iris's alpha: after each rebuild (iris steps, rerolls) and each new cut of the occluders.
TEST(AnimeFocusLines, FrameShowsTheLinesAsLastBuilt) {
  QImage ground(320, 180, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x) ground.setPixel(x, y, qRgba(x % 200, y, (x * y) % 255, 255));
  for (double scale : {3.0, 2.5, 1.7}) {
    Scene scene;
    auto* fighter = scene.game.addNew<FramedFighter>(QPointF(200, 170), QSizeF(60, 90), false);
    scene.game.tick(0);
    FocusLinesOptions options{.accent = QColor(40, 200, 90), .accentShare = 0.5};
    options.occluders = [fighter] { return std::vector<PositionComponent*>{fighter}; };
    auto* lines = scene.add(1, scale, options);
    int rebuilds = 0;
    for (double age = 0; age < 1; age += 1.0 / 30) {
      if (age > 0.5) fighter->setPosition(fighter->position().value() + QPointF(1, 0));
      QImage shown = ground;
      {
        QPainter p(&shown);
        lines->render(p);
      }
      QImage expected = ground;
      {
        QPainter p(&expected);
        p.setOpacity(AnimeFocusLines::irisAt(age, 1, 0).alpha);
        ASSERT_TRUE(blitImageScaledNearest(p, QRectF(0, 0, 320, 180), lines->image()));
      }
      ASSERT_EQ(shown, expected) << "scale " << scale << " age " << age;
      rebuilds = lines->rebuilds();
      scene.game.tick(1.0 / 30);
    }
    EXPECT_GT(rebuilds, 10);  // the rays and the cut came anew many times
  }
}

// The rays go round the circle once; only the main colour's rays can become accents.
TEST(AnimeFocusLines, RaysCircleOnceAndShareTheirColours) {
  Scene scene;
  int total = 0, accents = 0, mains = 0;
  for (int n = 0; n < 30; ++n) {
    FocusLinesOptions options;
    if (n % 2) {
      options.accent = QColor(Qt::yellow);
      options.accentShare = 0.5;
    }
    auto* lines = scene.add(1, 3, options);
    const auto& rays = lines->rays();
    ASSERT_EQ(rays.size(), std::size_t(AnimeFocusLines::kRayCount));
    for (std::size_t i = 1; i < rays.size(); ++i) EXPECT_GT(rays[i].angle, rays[i - 1].angle);
    for (const FocusRay& ray : rays) {
      if (n % 2) {
        ++total;
        accents += ray.colorIndex == 2;
        mains += ray.colorIndex == 1;
      } else {
        EXPECT_NE(ray.colorIndex, 2);
      }
      if (ray.strong) {
        EXPECT_GE(ray.thickness, 0.28);
        EXPECT_LT(ray.startFactor, 1.27);
      } else {
        EXPECT_LT(ray.thickness, 1.0);
        EXPECT_LT(ray.startFactor, 3.72);
      }
      EXPECT_GE(ray.startFactor, 0.92);
    }
    lines->removeFromParent();
    scene.game.tick(0);
  }
  // 60 % of the rays are main-coloured and half of those turn accent.
  EXPECT_NEAR(double(accents) / total, 0.3, 0.06);
  EXPECT_NEAR(double(mains + accents) / total, 0.6, 0.06);
}

TEST(AnimeFocusLines, SpanOfAllGapsIsOneTurn) {
  Scene scene;
  auto* lines = scene.add(1, 3);
  const auto& rays = lines->rays();
  // The first gap is spent before the first ray, so the rays span one turn less one gap.
  const double span = rays.back().angle - rays.front().angle;
  EXPECT_LT(span, 2 * std::numbers::pi);
  EXPECT_GT(span, 2 * std::numbers::pi * (1 - 3.12 / (107 * 0.12 + 3.12)));
}

// The image follows the host under the stage push, but a focus shift within 3 texels reuses it.
TEST(AnimeFocusLines, FollowsTheHostAndRebuildsOnlyWhenTheFocusMovesFar) {
  Scene scene;
  scene.game.zoom = 2;
  scene.game.offset.set(10, -5);
  auto* lines = scene.add(10, 3);
  EXPECT_EQ(lines->screenFocus(), QPointF(160, 90) * 2 + QPointF(10, -5));
  scene.game.tick(2);  // past the iris snap
  scene.draw(*lines);
  const int built = lines->rebuilds();
  EXPECT_EQ(lines->image().size(), QSize(107, 60));

  scene.host->setPosition(QPointF(164, 90));  // 8 screen units: within 3 texels of 3
  scene.draw(*lines);
  EXPECT_EQ(lines->rebuilds(), built);
  scene.host->setPosition(QPointF(166, 90));  // 12 screen units
  scene.draw(*lines);
  EXPECT_EQ(lines->rebuilds(), built + 1);
  EXPECT_EQ(lines->screenFocus(), QPointF(166, 90) * 2 + QPointF(10, -5));
}

TEST(AnimeFocusLines, LeavesAfterItsFadeOutAndFreesItsImage) {
  Scene scene;
  FocusLinesOptions options;
  options.fadeOut = 0.3;
  auto* lines = scene.add(1, 3, options);
  scene.game.tick(0.5);
  scene.draw(*lines);
  EXPECT_FALSE(lines->image().isNull());
  scene.game.tick(0.79);
  EXPECT_TRUE(mounted(scene.game, lines));
  scene.game.tick(0.02);
  EXPECT_FALSE(mounted(scene.game, lines));
}

TEST(AnimeFocusLines, ViewportWithoutSizeDrawsNothing) {
  Scene scene(QSizeF(0, 0));
  auto* lines = scene.add(1, 3);
  scene.game.tick(0.3);
  EXPECT_EQ(fxtest::drawnPixels(scene.draw(*lines)), 0);
  EXPECT_TRUE(lines->image().isNull());
}

// Holes sit exactly where the listed fighters' frames are opaque, mirrored frames included; a
// fighter that has left the scene cuts nothing.
TEST(AnimeFocusLines, OccludersCutTheirOpaqueTexelsOut) {
  for (bool mirrored : {false, true}) {
    Scene scene;
    // Feet at (40, 170), 40 x 80: the frame spans texels (10, 45) to (30, 85) at scale 2.
    FramedFighter* fighter =
        scene.game.addNew<FramedFighter>(QPointF(40, 170), QSizeF(40, 80), mirrored);
    scene.game.tick(0);
    bool cut = false;
    FocusLinesOptions options;
    options.occluders = [&] {
      return cut ? std::vector<PositionComponent*>{fighter} : std::vector<PositionComponent*>{};
    };
    auto* lines = scene.add(10, 2, options);
    scene.game.tick(2);
    scene.draw(*lines);
    const QImage whole = lines->image().copy();
    cut = true;
    scene.game.tick(0);
    scene.draw(*lines);
    const QImage holed = lines->image();
    ASSERT_EQ(holed.size(), QSize(160, 90));
    // The opaque half of the frame: texel columns 10-19 unmirrored, 20-29 mirrored.
    const int opaqueFrom = mirrored ? 20 : 10;
    int coveredBefore = 0;
    for (int y = 0; y < holed.height(); ++y)
      for (int x = 0; x < holed.width(); ++x) {
        const bool inHole = x >= opaqueFrom && x < opaqueFrom + 10 && y >= 45 && y < 85;
        if (inHole) {
          coveredBefore += qAlpha(whole.pixel(x, y)) > 0;
          EXPECT_EQ(qAlpha(holed.pixel(x, y)), 0) << x << "," << y << " mirrored " << mirrored;
        } else {
          EXPECT_EQ(holed.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
        }
      }
    EXPECT_GT(coveredBefore, 0);

    // A fighter outside the scene cuts nothing.
    FramedFighter outside(QPointF(40, 170), QSizeF(40, 80), mirrored);
    fighter = &outside;
    scene.game.tick(0);
    scene.draw(*lines);
    EXPECT_EQ(lines->image(), whole);
  }
}

// The holes are cut again only when an occluder's frame or place changes; a standing fighter
// costs no work, and a fighter that moves leaves the rays whole where it stood.
TEST(AnimeFocusLines, RecutsOnlyWhenAnOccluderChanges) {
  Scene scene;
  // Feet at (40, 170), 40 x 80 at scale 2: the opaque half covers texels (10, 45) to (20, 85).
  FramedFighter* fighter =
      scene.game.addNew<FramedFighter>(QPointF(40, 170), QSizeF(40, 80), false);
  scene.game.tick(0);
  bool cut = false;
  FocusLinesOptions options;
  options.occluders = [&] {
    return cut ? std::vector<PositionComponent*>{fighter} : std::vector<PositionComponent*>{};
  };
  auto* lines = scene.add(10, 2, options);
  scene.game.tick(2);
  scene.draw(*lines);
  const QImage whole = lines->image().copy();
  const int built = lines->rebuilds();
  auto clearIn = [&](int x0, int x1) {
    int clear = 0;
    for (int y = 45; y < 85; ++y)
      for (int x = x0; x < x1; ++x) clear += qAlpha(lines->image().pixel(x, y)) == 0;
    return clear == (x1 - x0) * 40;
  };
  auto wholeIn = [&](int x0, int x1) {
    for (int y = 45; y < 85; ++y)
      for (int x = x0; x < x1; ++x)
        if (lines->image().pixel(x, y) != whole.pixel(x, y)) return false;
    return true;
  };

  cut = true;
  scene.draw(*lines);
  EXPECT_EQ(lines->rebuilds(), built + 1);
  EXPECT_TRUE(clearIn(10, 20));
  scene.draw(*lines);
  EXPECT_EQ(lines->rebuilds(), built + 1) << "nothing changed";

  fighter->setPosition(QPointF(100, 170));
  scene.draw(*lines);
  EXPECT_EQ(lines->rebuilds(), built + 2) << "the fighter moved";
  EXPECT_TRUE(clearIn(40, 50));
  EXPECT_TRUE(wholeIn(10, 20)) << "the old hole is filled again";

  fighter->frame.source = QRectF(0, 0, 4, 16);  // another frame: opaque over the whole box
  scene.draw(*lines);
  EXPECT_EQ(lines->rebuilds(), built + 3) << "the frame changed";
  EXPECT_TRUE(clearIn(40, 60));
}

// Two images are reserved per texel size, and four kept in all.
TEST(AnimeFocusLines, SparesAreTwoPerSizeAndFourInAll) {
  AnimeFocusLines::dropSpareImages();
  AnimeFocusLines::reserveImages(QSize(160, 90));
  AnimeFocusLines::reserveImages(QSize(240, 135));
  EXPECT_EQ(AnimeFocusLines::spareImages(), 4) << "both sizes kept";
  AnimeFocusLines::reserveImages(QSize(80, 45));
  EXPECT_EQ(AnimeFocusLines::spareImages(), 4) << "the oldest made room";
  AnimeFocusLines::dropSpareImages();
}

// Lines that leave hand their images to the next lines of the same size.
TEST(AnimeFocusLines, NextLinesReuseTheImagesOfThoseThatLeft) {
  AnimeFocusLines::dropSpareImages();
  AnimeFocusLines::reserveImages(QSize(160, 90));
  AnimeFocusLines::reserveImages(QSize(160, 90));
  EXPECT_EQ(AnimeFocusLines::spareImages(), 2) << "reserving twice keeps two";
  Scene scene;
  FramedFighter* fighter =
      scene.game.addNew<FramedFighter>(QPointF(40, 170), QSizeF(40, 80), false);
  FocusLinesOptions options;
  options.occluders = [&] { return std::vector<PositionComponent*>{fighter}; };
  auto* lines = scene.add(0.5, 2, options);
  scene.game.tick(0.2);
  scene.draw(*lines);
  EXPECT_EQ(AnimeFocusLines::spareImages(), 0) << "the rays and their cut copy took both";
  const uchar* pixels = lines->image().constBits();
  scene.game.tick(0.4);  // past its end
  EXPECT_FALSE(mounted(scene.game, lines));
  EXPECT_EQ(AnimeFocusLines::spareImages(), 2);

  auto* next = scene.add(0.5, 2, options);
  scene.game.tick(0.2);
  scene.draw(*next);
  EXPECT_EQ(AnimeFocusLines::spareImages(), 0);
  EXPECT_EQ(next->image().constBits(), pixels) << "the cut copy drew into the same memory";
}

// The rays' runs over a whole view are some hundreds of kilobytes: the next lines draw with the
// room those that left grew, rather than growing their own in their first frames.
TEST(AnimeFocusLines, NextLinesReuseTheRunsOfThoseThatLeft) {
  AnimeFocusLines::dropSpareImages();
  const QSize view(1280, 720);
  auto heapInUse = [] {
    const struct mallinfo2 m = mallinfo2();
    return std::size_t(m.uordblks + m.hblkhd);
  };
  Scene scene{QSizeF(view)};
  auto grownByFirstFrames = [&] {
    // Spare images, so that only the runs and spans are new.
    AnimeFocusLines::reserveImages(view);
    AnimeFocusLines::reserveImages(view);
    // The same rays each time, so that the next lines need no more runs than the first grew.
    seedCinematicRandom(3);
    const std::size_t before = heapInUse();
    auto* lines = scene.add(0.5, 1);
    scene.game.tick(0.2);
    scene.draw(*lines);
    const std::size_t grown = heapInUse() - std::min(heapInUse(), before);
    EXPECT_GT(lines->image().width(), 0);
    scene.game.tick(0.5);  // past its end
    EXPECT_FALSE(mounted(scene.game, lines));
    return grown;
  };
  const std::size_t first = grownByFirstFrames();
  const std::size_t next = grownByFirstFrames();
  EXPECT_GT(first, std::size_t(100) << 10) << "the runs were not measured";
  EXPECT_LT(next, first / 4) << "the next lines grew runs of their own";
  AnimeFocusLines::dropSpareImages();
}

// Lines in a view smaller than a spare (the letterbox closing) draw into the spare's pixels, the
// same pixels as in fresh images, and hand the spare back whole when they go.
TEST(AnimeFocusLines, SmallerViewsBorrowALargerSpare) {
  auto play = [](bool spareAtHand) {
    AnimeFocusLines::dropSpareImages();
    AnimeFocusLines::reserveImages(spareAtHand ? QSize(160, 90) : QSize(10, 10));
    AnimeFocusLines::reserveImages(spareAtHand ? QSize(160, 90) : QSize(10, 10));
    seedCinematicRandom(9);
    Scene scene(QSizeF(300, 150));  // 150 x 75 texels
    FramedFighter* fighter =
        scene.game.addNew<FramedFighter>(QPointF(40, 140), QSizeF(40, 80), false);
    FocusLinesOptions options;
    options.occluders = [&] { return std::vector<PositionComponent*>{fighter}; };
    auto* lines = scene.add(0.5, 2, options);
    scene.game.tick(0.2);
    const QImage first = scene.draw(*lines);
    EXPECT_EQ(AnimeFocusLines::spareImages(), spareAtHand ? 0 : 2);
    fighter->setPosition(QPointF(90, 140));  // the cut moves: the copy is made again
    const QImage moved = scene.draw(*lines);
    EXPECT_NE(moved, first);
    scene.game.tick(0.4);  // past its end
    EXPECT_FALSE(mounted(scene.game, lines));
    // Handed back whole; fresh images join the two small spares.
    EXPECT_EQ(AnimeFocusLines::spareImages(), spareAtHand ? 2 : 4);
    return std::pair{first, moved};
  };
  const auto borrowed = play(true);
  const auto fresh = play(false);
  EXPECT_EQ(borrowed.first, fresh.first);
  EXPECT_EQ(borrowed.second, fresh.second);
}

// Lines of a size no spare holds (a host of another width, a view the letterbox narrowed) take
// their pixels from the layers' resident reserve, not fresh pages; they go back when the lines do.
TEST(AnimeFocusLines, LinesOfANewSizeDrawIntoTheResidentReserve) {
  LayerBuffers::reserve(std::size_t(4) << 20);
  ASSERT_GT(LayerBuffers::reservedBytes(), 0u) << "no reserve on this system";
  AnimeFocusLines::dropSpareImages();
  const std::size_t free = LayerBuffers::reservedFreeBytes();
  Scene scene;
  auto* lines = scene.add(0.5, 2);
  scene.game.tick(0.2);
  scene.draw(*lines);
  ASSERT_EQ(lines->image().size(), QSize(160, 90));
  EXPECT_LE(LayerBuffers::reservedFreeBytes() + 160 * 90 * 4, free) << "fresh pages drawn into";
  scene.game.tick(0.4);  // past its end: the image is kept as a spare
  AnimeFocusLines::dropSpareImages();
  EXPECT_EQ(LayerBuffers::reservedFreeBytes(), free) << "the reserve got its pages back";
  LayerBuffers::releaseKept();
}
