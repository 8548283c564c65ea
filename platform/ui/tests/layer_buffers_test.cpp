// LayerBuffers: a layer that goes leaves its buffer for the next layer of about its size, which
// shows only its own drawing; a buffer much larger than asked is not handed out, and what is kept
// stays under the limit. With a reserve, layers of every size are carved from it and their space
// goes back to it, merged with its free neighbours.

#include "canvas/layer_buffers.h"
#include "grivvet/ui/basic.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace grivvet::ui {
namespace {

using testing::UiHarness;

// A cached layer of 300x200 on a grey ground, holding a box of `fill` over its left half or,
// with `whole`, over all of it.
WidgetPtr layer(QColor fill, bool whole) {
  return Stack::make(
      {.fit = StackFit::Expand,
       .children = {ColoredBox(QColor(90, 90, 90)),
                    Positioned::make(
                        {.left = 0,
                         .top = 0,
                         .width = 300,
                         .height = 200,
                         .child = LayerCache::make(
                             {.child = Align::make(
                                  {.alignment = Alignment::centerLeft(),
                                   .child = SizedBox::make({.width = whole ? 300.0 : 150.0,
                                                            .height = 200,
                                                            .child = ColoredBox(fill)})})})})}});
}

TEST(LayerBuffers, TheNextLayerPaintsIntoTheBufferTheLastLeftAndShowsOnlyItsOwnDrawing) {
  LayerBuffers::releaseKept();
  UiHarness h(layer(Qt::red, true), QSize(400, 300));
  h.pump();
  h.setApp(SizedBox::shrink());
  h.pump();
  ASSERT_EQ(LayerBuffers::keptCount(), 1) << "the layer's buffer is kept";

  h.setApp(layer(Qt::blue, false));
  const QImage& frame = h.pump();
  EXPECT_EQ(LayerBuffers::keptCount(), 0) << "and taken by the next layer";
  EXPECT_EQ(testing::pixel(frame, {40, 100}), QColor(Qt::blue));
  EXPECT_EQ(testing::pixel(frame, {250, 100}), QColor(90, 90, 90)) << "no red left over";
  LayerBuffers::releaseKept();
}

TEST(LayerBuffers, AMuchLargerBufferIsNotHandedOutAndTheKeptBytesStayUnderTheLimit) {
  LayerBuffers::releaseKept();
  LayerBuffers::image(QSize(1000, 1000));
  ASSERT_EQ(LayerBuffers::keptCount(), 1);
  // 400 KB asked of a 4 MB buffer: its unused pages would stay resident with the layer.
  const QImage small = LayerBuffers::image(QSize(400, 256));
  EXPECT_EQ(LayerBuffers::keptCount(), 1);
  const QImage near = LayerBuffers::image(QSize(900, 1000));
  EXPECT_EQ(LayerBuffers::keptCount(), 0) << "a request within half again takes it";
  EXPECT_EQ(near.size(), QSize(900, 1000));
  EXPECT_EQ(near.bytesPerLine(), 900 * 4);

  std::vector<QImage> many;
  for (int i = 0; i < 8; ++i) many.push_back(LayerBuffers::image(QSize(1280, 720)));
  many.clear();
  EXPECT_LE(LayerBuffers::keptBytes(), LayerBuffers::kKeptLimit);
  EXPECT_GT(LayerBuffers::keptBytes(), LayerBuffers::kKeptLimit / 2);
  LayerBuffers::releaseKept();
  EXPECT_EQ(LayerBuffers::keptBytes(), 0u);
}

TEST(LayerBuffers, LayersComeFromTheReserveAndTheirSpaceGoesBackMergedForAnySize) {
  LayerBuffers::releaseKept();
  LayerBuffers::reserve(std::size_t(3) << 20);
  ASSERT_EQ(LayerBuffers::reservedBytes(), std::size_t(4) << 20) << "whole huge pages";
  const std::size_t whole = LayerBuffers::reservedFreeBytes();
  ASSERT_EQ(whole, LayerBuffers::reservedBytes());
  LayerBuffers::reserve(std::size_t(64) << 20);
  EXPECT_EQ(LayerBuffers::reservedBytes(), whole) << "once per process";

  {
    std::vector<QImage> layers;
    for (const QSize size : {QSize(1000, 500), QSize(40, 40), QSize(300, 200), QSize(1, 1)}) {
      layers.push_back(LayerBuffers::image(size));
      QImage& l = layers.back();
      ASSERT_EQ(l.size(), size);
      EXPECT_EQ(l.bytesPerLine(), size.width() * 4);
      l.fill(Qt::red);
      EXPECT_EQ(l.pixelColor(size.width() - 1, size.height() - 1), QColor(Qt::red));
    }
    EXPECT_LT(LayerBuffers::reservedFreeBytes(), whole - 2000000);
    EXPECT_EQ(LayerBuffers::keptCount(), 0);
    // Freed out of order, the gaps merge again.
    layers[1] = QImage();
    layers[3] = QImage();
    layers[0] = QImage();
  }
  EXPECT_EQ(LayerBuffers::reservedFreeBytes(), whole);
  {
    const QImage all = LayerBuffers::image(QSize(1024, 1023));
    EXPECT_LT(LayerBuffers::reservedFreeBytes(), std::size_t(64) << 10) << "one range again";
    const QImage beyond = LayerBuffers::image(QSize(600, 400));
    EXPECT_EQ(beyond.size(), QSize(600, 400)) << "a full reserve still gives buffers";
  }
  LayerBuffers::releaseKept();
  EXPECT_EQ(LayerBuffers::reservedBytes(), 0u) << "an unused reserve is given back";
}

TEST(LayerBuffers, ALayerInReusedReserveSpaceShowsOnlyItsOwnDrawing) {
  LayerBuffers::releaseKept();
  LayerBuffers::reserve(std::size_t(2) << 20);
  {
    UiHarness h(layer(Qt::red, true), QSize(400, 300));
    h.pump();
    h.setApp(SizedBox::shrink());
    h.pump();
    h.setApp(layer(Qt::blue, false));
    const QImage& frame = h.pump();
    EXPECT_LT(LayerBuffers::reservedFreeBytes(), LayerBuffers::reservedBytes());
    EXPECT_EQ(testing::pixel(frame, {40, 100}), QColor(Qt::blue));
    EXPECT_EQ(testing::pixel(frame, {250, 100}), QColor(90, 90, 90)) << "no red left over";
  }
  LayerBuffers::releaseKept();
}

// A kept scratch image grows from the reserve, its old room given back first, and is left alone
// while it holds what is asked.
TEST(LayerBuffers, AKeptScratchGrowsInTheReserveOnlyWhenItMust) {
  LayerBuffers::releaseKept();
  LayerBuffers::reserve(std::size_t(2) << 20);
  ASSERT_GT(LayerBuffers::reservedBytes(), 0u) << "no reserve on this system";
  const std::size_t whole = LayerBuffers::reservedFreeBytes();
  QImage scratch;
  EXPECT_TRUE(LayerBuffers::growToFit(scratch, QSize(100, 40)));
  EXPECT_EQ(scratch.size(), QSize(100, 40));
  const uchar* bits = scratch.constBits();
  EXPECT_FALSE(LayerBuffers::growToFit(scratch, QSize(60, 40)));
  EXPECT_EQ(scratch.constBits(), bits);
  EXPECT_TRUE(LayerBuffers::growToFit(scratch, QSize(80, 300)));
  EXPECT_EQ(scratch.size(), QSize(100, 300)) << "grown to hold both";
  EXPECT_EQ(LayerBuffers::reservedFreeBytes() + 122880, whole) << "one block of the reserve";
  scratch = QImage();
  EXPECT_EQ(LayerBuffers::reservedFreeBytes(), whole);
  LayerBuffers::releaseKept();
}

}  // namespace
}  // namespace grivvet::ui
