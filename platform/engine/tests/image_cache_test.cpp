// Large images of few colours are held packed (in runs where the image has long ones): what comes
// back is the very pixels that went in, and trimming gives back the unpacked memory that no one
// holds any more.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "assets/asset_bundle.h"
#include "engine/image_cache.h"

using namespace grivvet;

namespace {

QImage sheet(int colours, QSize size = QSize(600, 520)) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const int k = (x / 7 + y * 3) % colours;
      // Translucent and clear pixels too, premultiplied as a decoder gives them.
      img.setPixel(
          x, y, k == 0 ? 0u : qPremultiply(qRgba(k % 256, (k * 7) % 256, k / 256, 80 + k % 176)));
    }
  return img;
}

// A sprite sheet's look: a clear sheet with a few small figures of few colours in it, runs that
// reach across rows and longer than a run can say.
QImage spriteSheet() {
  QImage img = sheet(1, QSize(1024, 768));
  for (int y = 100; y < 700; y += 200)
    for (int x = 0; x < 1024; ++x)
      if (x % 256 < 90) img.setPixel(x, y + x % 5, qPremultiply(qRgba(200, 40 * (x % 4), 9, 255)));
  img.setPixel(1023, 767, qRgba(1, 2, 3, 255));
  return img;
}

// Few colours, but one a pixel in turn: runs would take more than a byte a pixel.
QImage speckled() {
  QImage img(QSize(600, 520), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      img.setPixel(x, y, qRgba((x + y) % 2 * 255, 0, x % 3, 255));
  return img;
}

}  // namespace

TEST(ImageCache, PackedImagesComeBackPixelForPixelAndTrimGivesTheirMemoryBack) {
  struct Case {
    const char* name;
    QImage image;
    bool packs;
    // The most a packed image may take, in parts of its full size.
    std::size_t packedPart = 3;
  };
  const Case cases[] = {
      {"few colours, large", sheet(14), true},          {"sprite sheet", spriteSheet(), true, 40},
      {"few colours, no runs", speckled(), true},       {"many colours", sheet(400), false},
      {"effect art", sheet(14, QSize(256, 160)), true}, {"small", sheet(14, QSize(64, 64)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageCache cache(AssetBundle::shared());
    cache.put("k", c.image);  // the caller still holds its image
    const std::size_t full = std::size_t(c.image.sizeInBytes());
    EXPECT_EQ(cache.get("k"), c.image);
    ImageCache fresh(AssetBundle::shared());
    fresh.put("k", QImage(c.image.copy()));  // handed over: nobody else holds these pixels
    if (!c.packs) {
      EXPECT_GE(fresh.bytes(), full);
      EXPECT_EQ(fresh.get("k"), c.image);
      continue;
    }
    EXPECT_LT(fresh.bytes(), full / c.packedPart);
    {
      const QImage back = fresh.get("k");
      EXPECT_EQ(back, c.image);
      EXPECT_EQ(fresh.get("k").cacheKey(), back.cacheKey());  // one unpacked copy, shared
      fresh.trim();                                           // still held here
      EXPECT_GE(fresh.bytes(), full);
    }
    fresh.trim();
    EXPECT_LT(fresh.bytes(), full / c.packedPart);
    EXPECT_EQ(fresh.get("k"), c.image);
  }
}

// Decoded ahead on the pool, a file is cached as a synchronous load caches it (packed when it
// packs); a key asked for again while it decodes shares that decode rather than reading the file
// again; missing and undecodable files stay uncached.
TEST(ImageCache, DecodeAheadCachesWhatALoadWouldAndSharesADecodeInFlight) {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "grivvet_engine_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }
  QTemporaryDir root;
  ASSERT_TRUE(QDir(root.path()).mkpath("assets/images/fx"));
  const QImage big = sheet(14), small = sheet(14, QSize(64, 64));
  ASSERT_TRUE(big.save(root.filePath("assets/images/fx/big.png")));
  ASSERT_TRUE(small.save(root.filePath("assets/images/fx/small.png")));
  {
    QFile bad(root.filePath("assets/images/fx/bad.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not an image");
  }
  AssetBundle bundle({root.path()});
  ImageCache cache(bundle);

  auto first = cache.decodeAhead({"fx/big.png", "fx/small.png", "fx/bad.png", "fx/none.png"});
  // The first call has read big.png; what lands on disk now is not read again.
  ASSERT_TRUE(sheet(5).save(root.filePath("assets/images/fx/big.png")));
  auto second = cache.decodeAhead({"fx/big.png"});
  QCoro::waitFor(std::move(second));
  QCoro::waitFor(std::move(first));

  EXPECT_TRUE(cache.contains("fx/big.png"));
  EXPECT_LT(cache.bytes(), std::size_t(big.sizeInBytes()) / 3 + std::size_t(small.sizeInBytes()));
  EXPECT_EQ(cache.get("fx/big.png"), big);
  EXPECT_EQ(cache.get("fx/small.png"), small);
  EXPECT_FALSE(cache.contains("fx/bad.png"));
  EXPECT_FALSE(cache.contains("fx/none.png"));
  EXPECT_TRUE(cache.loadNow("fx/bad.png").isNull());
}

// Put to be packed later, an image costs its put nothing beyond the insert: it is packed by the
// first trim that finds no one else holding it, and comes back pixel for pixel.
TEST(ImageCache, PackedLaterByTheFirstTrimThatFindsItUnheld) {
  ImageCache cache(AssetBundle::shared());
  QImage held = sheet(14);
  const QImage expected = held.copy();
  const std::size_t full = std::size_t(held.sizeInBytes());
  cache.putPackLater("k", held);
  EXPECT_GE(cache.bytes(), full);
  cache.trim();
  EXPECT_GE(cache.bytes(), full) << "still held";
  held = QImage();
  cache.trim();
  EXPECT_LT(cache.bytes(), full / 3);
  EXPECT_EQ(cache.get("k"), expected);
}
