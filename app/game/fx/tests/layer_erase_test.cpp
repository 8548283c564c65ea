// The cut of a mask out of a particle layer, held to the painter's destination-out.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <random>

#include "fx/layer_erase.h"

namespace grivvet::fx {
namespace {

QRgb premultipliedPixel(std::mt19937& rng, int alpha) {
  std::uniform_int_distribution<int> channel(0, alpha);
  return qRgba(channel(rng), channel(rng), channel(rng), alpha);
}

// A sparse layer (most pixels clear, as particles are) and a mask of clear stretches, opaque
// bodies and soft edges, with whole clear rows and clear blocks of eight.
std::pair<QImage, QImage> fixture(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, 9), any(0, 255);
  QImage layer(w, h, QImage::Format_ARGB32_Premultiplied), mask = layer;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int l = pick(rng);
      layer.setPixel(x, y, l < 5 ? 0u : premultipliedPixel(rng, l < 8 ? any(rng) : 255));
      const int m = y % 3 == 2 ? 0 : pick(rng);
      const bool clearBlock = (x / 8) % 3 == 1;
      mask.setPixel(x, y,
                    clearBlock || m < 4 ? 0u : premultipliedPixel(rng, m < 7 ? 255 : any(rng)));
    }
  return {layer, mask};
}

QImage painterErase(const QImage& layer, const QImage& mask) {
  QImage out = layer.copy();
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
  p.drawImage(0, 0, mask);
  return out;
}

TEST(LayerErase, MatchesThePaintersDestinationOut) {
  struct Case {
    const char* name;
    int w, h;
  };
  const Case cases[] = {
      {"one pixel", 1, 1},       {"shorter than a step", 7, 3}, {"one step", 8, 4},
      {"a step and one", 9, 5},  {"two steps less one", 15, 6}, {"two steps and one", 17, 7},
      {"a wide view", 203, 41},
  };
  for (const bool wide : {true, false}) {
    setWideEraseAllowed(wide);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (wide ? " (wide)" : " (plain)"));
      for (unsigned seed = 1; seed <= 4; ++seed) {
        const auto [layer, mask] = fixture(c.w, c.h, seed * 7919u + unsigned(c.w));
        QImage erased = layer.copy();
        eraseUnder(erased, mask);
        ASSERT_TRUE(erased == painterErase(layer, mask)) << seed;
      }
    }
  }
  setWideEraseAllowed(true);
}

// Views into a wider buffer, as the layers keep theirs: only the view's pixels change.
TEST(LayerErase, KeepsToTheViewOfAWiderBuffer) {
  const auto [layerBuffer, maskBuffer] = fixture(40, 6, 3);
  QImage buffer = layerBuffer.copy();
  QImage layer(buffer.bits(), 21, 5, buffer.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
  const QImage mask(maskBuffer.constBits(), 21, 5, maskBuffer.bytesPerLine(),
                    QImage::Format_ARGB32_Premultiplied);
  const QImage expected = painterErase(layer, mask);
  eraseUnder(layer, mask);
  EXPECT_TRUE(layer == expected);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 40; ++x) {
      if (x < 21 && y < 5) continue;
      ASSERT_EQ(buffer.pixel(x, y), layerBuffer.pixel(x, y)) << x << "," << y;
    }
}

}  // namespace
}  // namespace grivvet::fx
