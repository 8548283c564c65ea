#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "fx/particles/edge_renderer.h"
#include "fx/particles/particle_modes.h"
#include "fx/timeline/particle_field.h"
#include "fx_test_support.h"

using namespace fxtest;

namespace {

// An opaque 6 x 6 block at (2, 2) in a 10 x 10 image.
QImage blockImage() {
  QImage img(10, 10, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  for (int y = 2; y < 8; ++y)
    for (int x = 2; x < 8; ++x) img.setPixel(x, y, 0xFFFFFFFFu);
  return img;
}

struct FramedFighter : FakeFighter {
  using FakeFighter::FakeFighter;
  std::optional<FxSpriteFrame> frame;
  std::optional<FxSpriteFrame> currentSpriteFrame() const override { return frame; }
};

// An "edge" field of 40 sparks on a framed fighter 120 x 160 whose feet are at (200, 250).
struct EdgeScene {
  FakeHostGame game;
  FramedFighter* fighter;
  ParticleField* field;
  EdgeScene() {
    game.resize(QSizeF(400, 300));
    fighter = game.addNew<FramedFighter>(QPointF(200, 250), QSizeF(120, 160));
    auto f = std::make_unique<ParticleField>(fighter, "edge", true);
    f->count = 40;
    f->loopSeconds = 2;
    f->localTime = 0.8;
    f->setRenderer(particleModeOf("edge").factory(f.get()));
    field = game.add(std::move(f));
    game.tick(0);
  }
};

}  // namespace

TEST(EdgeSparks, OutlinePointsOnATwoPixelGrid) {
  const auto points = extractEdgePoints(blockImage(), QRectF(0, 0, 10, 10));
  // Grid pixels 2, 4, 6 lie in the block (2..7); only those with a transparent neighbour
  // count: the top row and the left column (pixels at 6 still have block pixels at 7).
  const std::vector<QPointF> expected{{0.2, 0.2}, {0.4, 0.2}, {0.6, 0.2}, {0.2, 0.4}, {0.2, 0.6}};
  EXPECT_EQ(points, expected);
  // Outside the source rectangle counts as transparent: every block pixel in it is an edge.
  const auto cropped = extractEdgePoints(blockImage(), QRectF(4, 4, 2, 2));
  ASSERT_EQ(cropped.size(), 1u);
  EXPECT_EQ(cropped[0], QPointF(0, 0));
  EXPECT_TRUE(extractEdgePoints(QImage(), QRectF(0, 0, 4, 4)).empty());
}

TEST(EdgeSparks, DrawOnlyForAFighterWithAFrame) {
  EdgeScene s;
  auto drawn = [&] { return drawnPixels(renderAlone(*s.field)); };
  EXPECT_EQ(drawn(), 0);
  FxSpriteFrame frame;
  frame.image = blockImage();
  frame.source = QRectF(0, 0, 10, 10);
  frame.position = QPointF(0, 0);
  frame.anchor = QPointF(0.5, 1.0);
  frame.size = QSizeF(120, 160);
  s.fighter->frame = frame;
  EXPECT_GT(drawn(), 0);
}

// A new frame's outline is measured on the event loop, once however often it is drawn meanwhile;
// until then the default outline stands in. A frame without pixels is measured again later.
TEST(EdgeSparks, OutlineIsMeasuredOnTheEventLoop) {
  onEventLoop([&] {
    ensureEventLoop();
    EdgeScene s;
    auto draw = [&] { return renderAlone(*s.field); };
    FxSpriteFrame frame;
    frame.image = QImage(24, 24, QImage::Format_ARGB32);  // a fresh image: a new frame key
    frame.image.fill(Qt::transparent);
    for (int y = 4; y < 20; ++y)
      for (int x = 6; x < 18; ++x) frame.image.setPixel(x, y, 0xFFFFFFFFu);
    frame.source = QRectF(0, 0, 24, 24);
    frame.anchor = QPointF(0.5, 1.0);
    frame.size = QSizeF(120, 160);
    s.fighter->frame = frame;

    // Measures other tests left running end first.
    ASSERT_TRUE(turnUntil([] { return edgeOutlinesMeasuring() == 0; }));
    const int before = 0;
    const QImage withDefaults = draw();
    EXPECT_EQ(draw(), withDefaults);
    EXPECT_EQ(edgeOutlinesMeasuring(), before + 1);
    ASSERT_TRUE(turnUntil([&] { return edgeOutlinesMeasuring() == before; }));
    const QImage measured = draw();
    EXPECT_NE(measured, withDefaults);
    EXPECT_EQ(edgeOutlinesMeasuring(), before);  // measured once, kept

    s.fighter->frame->image = QImage();  // no pixels: nothing kept, asked again on a later frame
    draw();
    ASSERT_TRUE(turnUntil([&] { return edgeOutlinesMeasuring() == before; }));
    draw();
    EXPECT_EQ(edgeOutlinesMeasuring(), before + 1);
    ASSERT_TRUE(turnUntil([&] { return edgeOutlinesMeasuring() == before; }));
  });
}
