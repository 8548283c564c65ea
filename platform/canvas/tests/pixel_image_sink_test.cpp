/*
 * Checks the contract of an image sink that accepts one job at a time and hands the result to a
 * callback from the event loop. Each test starts a job, turns the loop with processEvents(), then
 * reads the Delivery its callback filled in. Nothing arrives before that turn.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <vector>

#include "canvas/pixel_image_sink.h"

using namespace grivvet;

namespace {

// The sink delivers on a turn of the event loop: an application must exist.
void ensureSinkEventLoop() {
  // Static because QCoreApplication keeps references to argc and argv for its whole life, and the
  // application made here is never deleted.
  static int argc = 1;
  static char name[] = "grivvet_canvas_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

struct Delivery {
  int calls = 0;
  std::optional<QImage> image;
};

// The callback holds d by reference, so d must outlive any delivery still pending.
PixelImageSink::Done into(Delivery& d) {
  ensureSinkEventLoop();
  return [&d](std::optional<QImage> image) {
    ++d.calls;
    d.image = std::move(image);
  };
}

TEST(PixelImageSink, DeliversOnTheNextTurnOneAtATime) {
  std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 0, 255, 128};
  PixelImageSink sink;
  Delivery d;
  ASSERT_TRUE(sink.convert(rgba.data(), 2, 1, into(d)));
  rgba.assign(rgba.size(), 0);  // the pixels were copied
  EXPECT_TRUE(sink.pending());
  EXPECT_FALSE(sink.convert(rgba.data(), 2, 1, into(d)));
  EXPECT_EQ(d.calls, 0);
  QCoreApplication::processEvents();
  ASSERT_EQ(d.calls, 1);
  EXPECT_FALSE(sink.pending());
  ASSERT_TRUE(d.image);
  // The bytes 255, 0, 0, 255 are read as R, G, B, A, which gives 0xFFFF0000 as ARGB.
  EXPECT_EQ(d.image->pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(qAlpha(d.image->pixel(1, 0)), 128);
}

TEST(PixelImageSink, FailuresDeliverNoneAndFreeTheSink) {
  const std::uint8_t px[4] = {1, 2, 3, 4};
  PixelImageSink sink;
  Delivery empty, failed;
  // A zero width is still accepted; the failure shows only as an empty optional in the callback.
  ASSERT_TRUE(sink.convert(px, 0, 1, into(empty)));
  QCoreApplication::processEvents();
  EXPECT_EQ(empty.calls, 1);
  EXPECT_FALSE(empty.image);
  // The switch is static, so it is turned off again at once; the failure still arrives on the
  // later turn.
  PixelImageSink::setFailingForTests(true);
  ASSERT_TRUE(sink.convert(px, 1, 1, into(failed)));
  PixelImageSink::setFailingForTests(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(failed.calls, 1);
  EXPECT_FALSE(failed.image);
  EXPECT_FALSE(sink.pending());
}

TEST(PixelImageSink, AMadeImageIsDeliveredAsItIsOnTheSameTerms) {
  const std::uint32_t px[2] = {0xFF102030u, 0x80400000u};
  // Wraps px without copying, at 8 bytes a row (two 4-byte pixels), so px must outlive the image.
  const QImage made(reinterpret_cast<const uchar*>(px), 2, 1, 8,
                    QImage::Format_ARGB32_Premultiplied);
  PixelImageSink sink;
  Delivery d, refused, failed;
  ASSERT_TRUE(sink.deliver(made, into(d)));
  EXPECT_FALSE(sink.deliver(made, into(refused)));
  QCoreApplication::processEvents();
  ASSERT_EQ(d.calls, 1);
  EXPECT_EQ(refused.calls, 0);
  ASSERT_TRUE(d.image);
  EXPECT_EQ(d.image->cacheKey(), made.cacheKey());  // no copy, no conversion
  PixelImageSink::setFailingForTests(true);
  ASSERT_TRUE(sink.deliver(made, into(failed)));
  PixelImageSink::setFailingForTests(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(failed.calls, 1);
  EXPECT_FALSE(failed.image);
  EXPECT_FALSE(sink.pending());
}

TEST(PixelImageSink, ADestroyedSinkNeverDelivers) {
  const std::uint8_t px[4] = {1, 2, 3, 4};
  Delivery d;
  {
    // The sink dies with its delivery pending, while d lives on to count a stray call.
    PixelImageSink sink;
    sink.convert(px, 1, 1, into(d));
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(d.calls, 0);
}

}  // namespace
