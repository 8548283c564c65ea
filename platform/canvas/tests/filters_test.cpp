#include <gtest/gtest.h>

#include "canvas/color_filter.h"
#include "canvas/image_filters.h"
#include "canvas/pixels.h"
#include "canvas_test_util.h"

using namespace grivvet;
using namespace grivvet::test;

namespace {

// One straight RGBA pixel through a filter, read back straight.
QRgb filterStraight(const ColorFilter& f, QRgb straight) {
  const QImage image = solid(1, 1, qPremultiply(straight));
  const QImage out = f.apply(image);
  return qUnpremultiply(px(out, 0, 0));
}

ColorMatrix bright() {
  ColorMatrix m = ColorMatrix::identity();
  m.m[0] = m.m[6] = 1.25f;
  m.m[4] = 40;
  m.m[9] = 28;
  return m;
}

ColorMatrix ink(float o) {
  ColorMatrix m;
  m.m[15] = -0.897f * o;
  m.m[16] = -1.761f * o;
  m.m[17] = -0.342f * o;
  m.m[18] = o;
  return m;
}

}  // namespace

TEST(ColorMatrix, AppliesOnStraightChannelsWithOffsetsOn255Scale) {
  struct Case {
    const char* name;
    ColorMatrix matrix;
    QRgb in, out;  // straight
  };
  const Case cases[] = {
      {"identity", ColorMatrix::identity(), qRgba(10, 20, 30, 200), qRgba(10, 20, 30, 200)},
      {"bright opaque", bright(), qRgba(100, 100, 100, 255), qRgba(165, 153, 100, 255)},
      {"bright clamps", bright(), qRgba(200, 200, 7, 255), qRgba(255, 255, 7, 255)},
      {"bright half alpha", bright(), qRgba(100, 100, 100, 128), qRgba(165, 153, 100, 128)},
      {"ink keeps dark", ink(1), qRgba(10, 10, 10, 255), qRgba(0, 0, 0, 225)},
      {"ink drops light", ink(1), qRgba(200, 200, 200, 255), qRgba(0, 0, 0, 0)},
      {"ink at half", ink(0.5f), qRgba(10, 10, 10, 255), qRgba(0, 0, 0, 112)},
      {"hue 180 keeps grey", ColorMatrix::hueRotation(180), qRgba(90, 90, 90, 255),
       qRgba(90, 90, 90, 255)},
      {"hue 360", ColorMatrix::hueRotation(360), qRgba(200, 40, 10, 255), qRgba(200, 40, 10, 255)},
      {"row scale", ColorMatrix::identity().scaledRows(0.5, 1, 0, 1), qRgba(200, 100, 50, 255),
       qRgba(100, 100, 0, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QRgb got = filterStraight(ColorFilter::matrix(c.matrix), c.in);
    // Straight values of half-transparent pixels round-trip through premultiplication.
    EXPECT_TRUE(near(got, c.out, qAlpha(c.out) < 255 ? 2 : 1)) << Argb{got};
  }
}

// A whole image gives each pixel what that pixel alone gives, however many colours share the
// image (pixel values are remembered per value: colliding ones must not swap answers).
TEST(ColorMatrix, WholeImageMatchesPixelByPixel) {
  QImage image(97, 61, QImage::Format_ARGB32_Premultiplied);
  std::uint32_t seed = 12345;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      // Runs of one colour, clear pixels and many distinct colours.
      const QRgb straight = x % 7 == 0   ? 0u
                            : x % 5 == 0 ? qRgba(200, 40, 90, 255)
                                         : QRgb(seed | 0x10000000u);
      image.setPixel(x, y, qPremultiply(straight));
    }
  for (const ColorMatrix& m : {bright(), ink(0.8f), ColorMatrix::hueRotation(70)}) {
    const ColorFilter f = ColorFilter::matrix(m);
    const QImage whole = f.apply(image);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        ASSERT_EQ(px(whole, x, y), px(f.apply(image.copy(x, y, 1, 1)), 0, 0)) << x << "," << y;
  }
}

TEST(ColorMatrix, HueRotationTurnsHueAndComposes) {
  // 120 degrees moves a pure-ish red towards green; three of them come back.
  const QRgb red = qRgba(200, 30, 30, 255);
  const QRgb turned = filterStraight(ColorFilter::matrix(ColorMatrix::hueRotation(120)), red);
  EXPECT_GT(qGreen(turned), qRed(turned));
  EXPECT_GT(qGreen(turned), qBlue(turned));
  const ColorMatrix h = ColorMatrix::hueRotation(120);
  const ColorMatrix full = h.after(h).after(h);
  EXPECT_TRUE(near(filterStraight(ColorFilter::matrix(full), red), red, 2));
  // after(): the first matrix runs first.
  const QRgb in = qRgba(10, 10, 10, 255);
  const QRgb chained = filterStraight(ColorFilter::matrix(bright().after(ink(1))), in);
  EXPECT_TRUE(near(chained, qRgba(40, 28, 0, 225))) << Argb{chained};
}

TEST(ColorFilter, ModeFilters) {
  struct Case {
    const char* name;
    QColor color;
    BlendMode mode;
    QRgb dst, expected;  // premultiplied
  };
  const Case cases[] = {
      {"srcATop tints keeping alpha", QColor(255, 0, 0, 128), BlendMode::SrcATop,
       qRgba(0, 0, 255, 255), qRgba(128, 0, 127, 255)},
      {"srcATop on half alpha", QColor(255, 0, 0, 255), BlendMode::SrcATop, qRgba(0, 0, 100, 100),
       qRgba(100, 0, 0, 100)},
      {"srcATop leaves transparent", QColor(255, 0, 0, 255), BlendMode::SrcATop, 0, 0},
      {"srcIn silhouette", QColor(255, 255, 255, 255), BlendMode::SrcIn, qRgba(10, 20, 30, 128),
       qRgba(128, 128, 128, 128)},
      {"modulate", QColor(255, 128, 0, 255), BlendMode::Modulate, qRgba(200, 200, 200, 255),
       qRgba(200, 100, 0, 255)},
      {"modulate alpha", QColor(255, 255, 255, 128), BlendMode::Modulate, qRgba(200, 200, 200, 255),
       qRgba(100, 100, 100, 128)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage out = ColorFilter::mode(c.color, c.mode).apply(solid(1, 1, c.dst));
    EXPECT_TRUE(near(px(out, 0, 0), c.expected)) << Argb{px(out, 0, 0)};
  }
  // No filter: the very same image.
  const QImage img = solid(1, 1, qRgba(1, 2, 3, 4));
  EXPECT_EQ(ColorFilter().apply(img).cacheKey(), img.cacheKey());
  // apply() never touches its input.
  const QImage before = img.copy();
  ColorFilter::mode(Qt::red, BlendMode::SrcIn).apply(img);
  EXPECT_EQ(img, before);
}

// Whole images must equal their pixels filtered one by one: runs of one value, transparent space
// (which a matrix may make visible), changes within and across rows, and a straight-alpha input.
TEST(ColorFilter, WholeImageMatchesPixelByPixel) {
  const QRgb values[] = {0,
                         qRgba(0, 0, 0, 0),
                         qRgba(200, 150, 40, 255),
                         qRgba(60, 40, 10, 128),
                         qRgba(200, 150, 40, 255),
                         qRgba(1, 1, 1, 1)};
  QImage image(7, 3, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, values[std::size_t(x / 2 + y) % std::size(values)]);
  ColorMatrix lift = ColorMatrix::identity();
  lift.m[19] = 90;  // transparent pixels become visible
  const ColorFilter filters[] = {
      ColorFilter::mode(QColor(40, 200, 90), BlendMode::SrcIn),
      ColorFilter::mode(QColor(255, 0, 0, 128), BlendMode::SrcATop),
      ColorFilter::mode(QColor(255, 128, 0, 200), BlendMode::Modulate),
      ColorFilter::mode(QColor(30, 60, 90), BlendMode::Screen),
      ColorFilter::matrix(ink(1)),
      ColorFilter::matrix(bright()),
      ColorFilter::matrix(lift),
  };
  const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
  for (std::size_t i = 0; i < std::size(filters); ++i) {
    SCOPED_TRACE(i);
    const ColorFilter& f = filters[i];
    const QImage out = f.apply(image);
    QImage inPlace = image.copy();
    f.applyInPlace(inPlace);
    EXPECT_EQ(f.apply(straight), out);
    EXPECT_EQ(inPlace, out);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        EXPECT_EQ(px(out, x, y), px(f.apply(solid(1, 1, image.pixel(x, y))), 0, 0))
            << x << "," << y << " " << Argb{px(out, x, y)};
  }
}

TEST(FilteredImageCache, KeyedByImageAndFilter) {
  FilteredImageCache cache(2);
  QImage a = solid(2, 2, qRgba(0, 0, 200, 200));
  const QImage b = solid(2, 2, qRgba(0, 200, 0, 200));
  const ColorFilter red = ColorFilter::mode(Qt::red, BlendMode::SrcIn);
  const ColorFilter blue = ColorFilter::mode(Qt::blue, BlendMode::SrcIn);

  const QImage first = cache.get(a, red);
  EXPECT_EQ(cache.get(a, red).cacheKey(), first.cacheKey());  // hit
  EXPECT_NE(cache.get(a, blue).cacheKey(), first.cacheKey());
  EXPECT_TRUE(cache.contains(a, ColorFilter::mode(Qt::red, BlendMode::SrcIn)));
  EXPECT_FALSE(cache.contains(a, ColorFilter::mode(Qt::red, BlendMode::SrcATop)));

  // Capacity 2: the least recently used (a, red) goes... after touching it, (a, blue) goes.
  cache.get(a, red);
  cache.get(b, red);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_TRUE(cache.contains(a, red));
  EXPECT_FALSE(cache.contains(a, blue));

  // A modified image is a new key: never the stale copy.
  a.setPixel(0, 0, qRgba(0, 0, 0, 0));
  EXPECT_FALSE(cache.contains(a, red));
  EXPECT_EQ(qAlpha(px(cache.get(a, red), 0, 0)), 0);

  cache.evict(b);
  EXPECT_FALSE(cache.contains(b, red));
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);

  // A byte budget: two 16-byte copies fit in 40 bytes, a third pushes out the oldest; a copy
  // bigger than the whole budget still stays as the newest.
  FilteredImageCache small(100, 40);
  small.get(a, red);
  small.get(b, red);
  EXPECT_EQ(small.bytes(), 32u);
  small.get(a, blue);
  EXPECT_EQ(small.size(), 2u);
  EXPECT_FALSE(small.contains(a, red));
  const QImage big = solid(8, 8, qRgba(1, 1, 1, 1));
  small.get(big, red);
  EXPECT_EQ(small.size(), 1u);
  EXPECT_TRUE(small.contains(big, red));
}

// A full cache reuses the pixels of the copy it drops for the new one, but never pixels that
// a caller still holds, and never hands out a stale key.
TEST(FilteredImageCache, DroppedCopyLendsPixelsOnlyWhenUnshared) {
  FilteredImageCache cache(1);
  const QImage a = solid(2, 2, qRgba(0, 0, 200, 200));
  const ColorFilter red = ColorFilter::mode(Qt::red, BlendMode::SrcIn);
  const ColorFilter blue = ColorFilter::mode(Qt::blue, BlendMode::SrcIn);
  const ColorFilter green = ColorFilter::mode(Qt::green, BlendMode::SrcIn);

  const QImage held = cache.get(a, red);
  const qint64 heldKey = held.cacheKey();
  EXPECT_EQ(px(cache.get(a, blue), 1, 1), px(blue.apply(a), 1, 1));
  EXPECT_EQ(px(held, 0, 0), px(red.apply(a), 0, 0));  // the caller's copy is untouched
  EXPECT_EQ(held.cacheKey(), heldKey);

  // With no outside holder left, the next miss takes over the dropped copy's pixels: right
  // values under a new key.
  QImage blueCopy = cache.get(a, blue);
  const qint64 blueKey = blueCopy.cacheKey();
  const uchar* bluePixels = blueCopy.constBits();
  const QImage blueValues = blueCopy.copy();
  blueCopy = QImage();
  const QImage third = cache.get(a, green);
  EXPECT_EQ(third.constBits(), bluePixels);
  EXPECT_NE(third.cacheKey(), blueKey);
  EXPECT_EQ(px(third, 0, 0), px(green.apply(a), 0, 0));
  EXPECT_EQ(px(cache.get(a, blue), 0, 0), px(blueValues, 0, 0));
}

TEST(ImageFilters, ErodeAndDilateShrinkAndGrowShapes) {
  // A 3 x 3 opaque block in the middle of 7 x 7.
  QImage img = solid(7, 7, 0);
  for (int y = 2; y <= 4; ++y)
    for (int x = 2; x <= 4; ++x) img.setPixel(x, y, qRgba(255, 0, 0, 255));
  const QImage e = erode(img, 1, 1);
  int opaque = 0;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) opaque += qAlpha(px(e, x, y)) == 255;
  EXPECT_EQ(opaque, 1);
  EXPECT_EQ(px(e, 3, 3), qRgba(255, 0, 0, 255));

  const QImage d = dilate(img, 2, 0);  // horizontal only
  EXPECT_EQ(qAlpha(px(d, 0, 3)), 255);
  EXPECT_EQ(qAlpha(px(d, 6, 2)), 255);
  EXPECT_EQ(qAlpha(px(d, 3, 1)), 0);
  EXPECT_EQ(img.size(), d.size());
  // Radius 0 copies.
  EXPECT_EQ(erode(img, 0, 0), img);
}

TEST(ImageFilters, BoxBlurSpreadsAndKeepsTheTotal) {
  QImage img = solid(9, 9, 0);
  img.setPixel(4, 4, qRgba(180, 0, 0, 180));
  const QImage once = boxBlur(img, 1, 1);
  for (int y = 3; y <= 5; ++y)
    for (int x = 3; x <= 5; ++x) EXPECT_EQ(px(once, x, y), qRgba(20, 0, 0, 20)) << x << "," << y;
  EXPECT_EQ(px(once, 2, 4), 0u);
  const QImage thrice = boxBlur(img, 1, 3);
  int total = 0;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) total += qAlpha(px(thrice, x, y));
  EXPECT_NEAR(total, 180, 12);  // rounding per pass
  EXPECT_GT(qAlpha(px(thrice, 1, 4)), 0);
}

// Each pass: a rounded mean over 2r+1 pixels along every row, then down every column, with
// transparent pixels beyond the edges; computed here one pixel at a time.
QImage referenceBoxBlur(QImage img, int r, int passes) {
  const int w = img.width(), h = img.height(), window = 2 * r + 1;
  const auto mean = [&](const QImage& src, int x, int y, bool across) {
    int sum[4] = {0, 0, 0, 0};
    for (int k = -r; k <= r; ++k) {
      const int sx = across ? x + k : x, sy = across ? y : y + k;
      if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      const QRgb p = px(src, sx, sy);
      sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p), sum[3] += qAlpha(p);
    }
    const auto m = [&](int v) { return (v + window / 2) / window; };
    return qRgba(m(sum[0]), m(sum[1]), m(sum[2]), m(sum[3]));
  };
  for (int p = 0; p < passes; ++p)
    for (const bool across : {true, false}) {
      QImage next(img.size(), QImage::Format_ARGB32_Premultiplied);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) next.setPixel(x, y, mean(img, x, y, across));
      img = next;
    }
  return img;
}

TEST(ImageFilters, BoxBlurMatchesThePerPixelMeanExactly) {
  struct Case {
    int w, h, radius, passes;
  };
  // Radii wider than the image, one-pixel lines, and the three passes the shadows use.
  const Case cases[] = {{23, 17, 1, 1}, {23, 17, 4, 3}, {9, 31, 13, 3},
                        {40, 3, 2, 2},  {1, 12, 3, 3},  {6, 5, 20, 1}};
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (const Case& c : cases) {
    QImage img(c.w, c.h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int a = int(next() >> 24);
        img.setPixel(x, y,
                     qRgba(int(next() >> 24) * a / 255, int(next() >> 24) * a / 255,
                           int(next() >> 24) * a / 255, a));
      }
    const QImage fast = boxBlur(img, c.radius, c.passes);
    const QImage slow = referenceBoxBlur(img, c.radius, c.passes);
    int differing = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) differing += px(fast, x, y) != px(slow, x, y);
    EXPECT_EQ(differing, 0) << c.w << "x" << c.h << " r" << c.radius << " passes " << c.passes;
  }
}

TEST(Pixels, FromBuffersAndBack) {
  // 2 x 1 straight RGBA, with a row stride of 12 bytes.
  const std::uint8_t straight[12] = {255, 0, 0, 128, 0, 255, 0, 255, 9, 9, 9, 9};
  const QImage img = imageFromRgba(straight, 2, 1, Alpha::Straight, 12);
  ASSERT_EQ(img.size(), QSize(2, 1));
  EXPECT_EQ(img.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_TRUE(near(px(img, 0, 0), qRgba(128, 0, 0, 128)));
  EXPECT_EQ(px(img, 1, 0), qRgba(0, 255, 0, 255));

  const QByteArray back = readRgba(img, Alpha::Straight);
  ASSERT_EQ(back.size(), 8);
  EXPECT_EQ(std::uint8_t(back[0]), 255);
  EXPECT_EQ(std::uint8_t(back[3]), 128);
  const QByteArray pm = readRgba(img, Alpha::Premultiplied);
  EXPECT_NEAR(std::uint8_t(pm[0]), 128, 1);
  EXPECT_EQ(std::uint8_t(pm[5]), 255);

  // Premultiplied input, and a byte array that is too short.
  const QByteArray premul("\x40\x00\x00\x80", 4);
  EXPECT_TRUE(
      near(px(imageFromRgba(premul, 1, 1, Alpha::Premultiplied), 0, 0), qRgba(64, 0, 0, 128)));
  EXPECT_TRUE(imageFromRgba(premul, 2, 1, Alpha::Straight).isNull());
  EXPECT_TRUE(imageFromRgba(nullptr, 1, 1, Alpha::Straight).isNull());
}
