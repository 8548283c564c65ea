#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <random>
#include <vector>

#include "canvas/avx2_pixels.h"
#include "canvas/silhouette_stamp.h"
#include "canvas_test_util.h"

using namespace grivvet;

namespace {

// Lit (opaque, of any colour) or zero pixels, in blobs and specks; a larger image than `used`.
QImage silhouetteOf(QSize size, std::mt19937& rng) {
  QImage s(size, QImage::Format_ARGB32_Premultiplied);
  s.fill(0u);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      if (rng() % 3 == 0) s.setPixel(x, y, 0xff000000u | (rng() & 0xffffffu));
  return s;
}

// The copies drawn one after the other, as the painter draws them.
QImage drawnOneByOne(QImage frame, const QImage& silhouette, QSize used, QPoint at,
                     const std::vector<QPoint>& shifts, QRgb colour) {
  QImage tinted = silhouette.copy(QRect(QPoint(), used));
  {
    QPainter p(&tinted);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(tinted.rect(), QColor::fromRgba(colour));
  }
  QPainter p(&frame);
  for (const QPoint& s : shifts) p.drawImage(at + s, tinted);
  return frame;
}

const std::vector<QPoint> kRing = {{-2, -2}, {0, -2}, {2, -2}, {-2, 0},
                                   {2, 0},   {-2, 2}, {0, 2},  {2, 2}};

}  // namespace

// Silhouettes of odd widths, whole or in part, with copies inside the frame and hanging off each of
// its edges, one to eight shifts: the frame as the copies drawn one by one leave it.
TEST(SilhouetteStamp, MatchesCopiesDrawnOneByOne) {
  if (!cpuHasAvx2()) GTEST_SKIP() << "the stamp needs AVX2";
  struct Case {
    const char* name;
    QSize frame, silhouette, used;
    QPoint at;
    int shifts;
  };
  const Case cases[] = {
      {"inside, eight shifts", {64, 40}, {37, 21}, {37, 21}, {12, 9}, 8},
      {"narrower than a step", {20, 12}, {5, 3}, {5, 3}, {6, 4}, 8},
      {"part of a larger image", {64, 40}, {50, 30}, {23, 17}, {20, 10}, 8},
      {"off the left and top", {48, 30}, {31, 19}, {31, 19}, {-1, -3}, 8},
      {"off the right and bottom", {48, 30}, {31, 19}, {31, 19}, {25, 20}, 8},
      {"one shift", {48, 30}, {17, 9}, {17, 9}, {10, 10}, 1},
      {"three shifts", {48, 30}, {19, 11}, {19, 11}, {3, 7}, 3},
      {"one pixel", {9, 9}, {1, 1}, {1, 1}, {4, 4}, 8},
  };
  std::mt19937 rng(11);
  const QRgb colour = 0xff3a1f0cu;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage silhouette = silhouetteOf(c.silhouette, rng);
    QImage frame = test::noise(c.frame, rng);
    const std::vector<QPoint> shifts(kRing.begin(), kRing.begin() + c.shifts);
    const QImage expected = drawnOneByOne(frame, silhouette, c.used, c.at, shifts, colour);
    bool stamped = false;
    {
      QPainter p(&frame);
      stamped = stampShiftedSilhouette(p, silhouette, c.used, c.at, shifts, colour);
    }
    ASSERT_TRUE(stamped);
    EXPECT_EQ(frame, expected);
  }
}

// Where the stamp cannot give the painter's pixels it declines and draws nothing.
TEST(SilhouetteStamp, DeclinesWhatItCannotDraw) {
  struct Case {
    const char* name;
    int shifts;
    QRgb colour, silhouettePixel;
    bool clipped;
  };
  const Case cases[] = {
      {"a translucent silhouette pixel", 8, 0xff3a1f0cu, 0x80402010u, false},
      {"a translucent colour", 8, 0x803a1f0cu, 0xff000000u, false},
      {"a clip", 8, 0xff3a1f0cu, 0xff000000u, true},
      {"no shifts", 0, 0xff3a1f0cu, 0xff000000u, false},
  };
  std::mt19937 rng(12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage silhouette = silhouetteOf({21, 13}, rng);
    silhouette.setPixel(17, 6, c.silhouettePixel);
    QImage frame = test::noise({40, 30}, rng);
    const QImage before = frame.copy();
    const std::vector<QPoint> shifts(kRing.begin(), kRing.begin() + c.shifts);
    QPainter p(&frame);
    if (c.clipped) p.setClipRect(QRect(0, 0, 39, 29));
    EXPECT_FALSE(
        stampShiftedSilhouette(p, silhouette, silhouette.size(), {9, 8}, shifts, c.colour));
    p.end();
    EXPECT_EQ(frame, before);
  }
}
