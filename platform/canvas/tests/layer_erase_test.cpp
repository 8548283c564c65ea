// The particle layers' cut-outs, held to the painter: the cut to destination-out, the compose to
// drawImage; both must leave clear what they read.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "canvas/layer_erase.h"

namespace grivvet {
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

TEST(LayerErase, CutMatchesThePaintersDestinationOutAndClearsTheMask) {
  struct Case {
    const char* name;
    int w, h;
  };
  const Case cases[] = {
      {"one pixel", 1, 1},      {"shorter than a step", 7, 3}, {"one step", 8, 4},
      {"a step and one", 9, 5}, {"two steps less one", 15, 6}, {"two steps and one", 17, 7},
      {"a wide view", 203, 41},
  };
  for (const bool wide : {true, false}) {
    setWideCutOutAllowed(wide);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (wide ? " (wide)" : " (plain)"));
      for (unsigned seed = 1; seed <= 4; ++seed) {
        const auto [layer, mask] = fixture(c.w, c.h, seed * 7919u + unsigned(c.w));
        QImage erased = layer.copy(), cut = mask.copy();
        cutOut(erased, cut);
        ASSERT_TRUE(erased == painterErase(layer, mask)) << seed;
        QImage clear(c.w, c.h, QImage::Format_ARGB32_Premultiplied);
        clear.fill(0);
        ASSERT_TRUE(cut == clear) << seed;
      }
    }
  }
  setWideCutOutAllowed(true);
}

// Views into wider buffers, as the layers keep theirs: only the views' pixels change.
TEST(LayerErase, KeepsToTheViewsOfWiderBuffers) {
  const auto [layerBuffer, maskBuffer] = fixture(40, 6, 3);
  QImage buffer = layerBuffer.copy(), maskCopy = maskBuffer.copy();
  QImage layer(buffer.bits(), 21, 5, buffer.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
  QImage mask(maskCopy.bits(), 21, 5, maskCopy.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
  const QImage expected = painterErase(layer, mask);
  cutOut(layer, mask);
  EXPECT_TRUE(layer == expected);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 40; ++x) {
      if (x < 21 && y < 5) continue;
      ASSERT_EQ(buffer.pixel(x, y), layerBuffer.pixel(x, y)) << x << "," << y;
      ASSERT_EQ(maskCopy.pixel(x, y), maskBuffer.pixel(x, y)) << x << "," << y;
    }
}

// A layer laid over a frame at an offset: every row end, clear, opaque and translucent pixels.
TEST(LayerErase, ComposeMatchesThePaintersDrawImageAndClearsTheLayer) {
  struct Case {
    const char* name;
    int w, h, x, y;
  };
  const Case cases[] = {
      {"one pixel at the origin", 1, 1, 0, 0},  {"shorter than a step", 7, 3, 5, 2},
      {"a step and one", 9, 4, 11, 0},          {"two steps and one", 17, 5, 0, 9},
      {"to the frame's corner", 24, 8, 40, 24}, {"a wide view", 61, 30, 3, 1},
  };
  for (const bool wide : {true, false}) {
    setWideCutOutAllowed(wide);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (wide ? " (wide)" : " (plain)"));
      for (unsigned seed = 1; seed <= 3; ++seed) {
        const QImage layer = fixture(c.w, c.h, seed).first;
        const QImage frame = fixture(64, 32, seed + 100).first;
        QImage drawn = frame.copy(), expected = frame.copy(), used = layer.copy();
        {
          QPainter p(&drawn);
          ASSERT_TRUE(composeAndClear(p, QPoint(c.x, c.y), used));
        }
        {
          QPainter p(&expected);
          p.drawImage(QPoint(c.x, c.y), layer);
        }
        ASSERT_TRUE(drawn == expected) << seed;
        QImage clear(c.w, c.h, QImage::Format_ARGB32_Premultiplied);
        clear.fill(0);
        ASSERT_TRUE(used == clear) << seed;
      }
    }
  }
  setWideCutOutAllowed(true);
}

// Row spans: the layer is clear outside them, the mask is not. The cut and the compose must give
// the painter's pixels, and leave the whole mask and the whole layer clear, whatever the spans:
// clear rows, whole rows, spans at either row end, off the row, and short of a step.
TEST(LayerErase, RowSpansGiveThePaintersPixelsAndLeaveBothClear) {
  const int w = 29;
  const std::vector<std::pair<int, int>> spans = {
      {0, 0},  {5, 3},   {0, w}, {0, 9},  {20, w}, {-4, 40}, {3, 11},
      {8, 16}, {13, 14}, {1, 2}, {9, 28}, {w, w},  {30, 35}, {-6, -1},
  };
  const int h = int(spans.size());
  for (const bool wide : {true, false}) {
    setWideCutOutAllowed(wide);
    SCOPED_TRACE(wide ? "wide" : "plain");
    for (unsigned seed = 1; seed <= 4; ++seed) {
      auto [layer, mask] = fixture(w, h, seed * 31u);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (x < spans[std::size_t(y)].first || x >= spans[std::size_t(y)].second)
            layer.setPixel(x, y, 0);
      QImage erased = layer.copy(), cut = mask.copy();
      cutOut(erased, cut, spans.data());
      const QImage expectedErased = painterErase(layer, mask);
      ASSERT_TRUE(erased == expectedErased) << seed;
      QImage clear(w, h, QImage::Format_ARGB32_Premultiplied);
      clear.fill(0);
      ASSERT_TRUE(cut == clear) << seed;

      const QImage frame = fixture(40, 20, seed + 50).first;
      QImage drawn = frame.copy(), expected = frame.copy();
      {
        QPainter p(&drawn);
        ASSERT_TRUE(composeAndClear(p, QPoint(7, 3), erased, spans.data()));
      }
      QPainter(&expected).drawImage(QPoint(7, 3), expectedErased);
      ASSERT_TRUE(drawn == expected) << seed;
      ASSERT_TRUE(erased == clear) << seed;
    }
  }
  setWideCutOutAllowed(true);
}

// Where the painter would draw otherwise, nothing is drawn or cleared: the caller draws.
TEST(LayerErase, ComposeLeavesOtherPaintersToTheCaller) {
  const QImage layer = fixture(8, 8, 5).first;
  struct Case {
    const char* name;
    std::function<void(QPainter&)> set;
    QPoint at;
  };
  const Case cases[] = {
      {"clipped", [](QPainter& p) { p.setClipRect(0, 0, 10, 10); }, QPoint(0, 0)},
      {"half opaque", [](QPainter& p) { p.setOpacity(0.5); }, QPoint(0, 0)},
      {"another mode", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Plus); },
       QPoint(0, 0)},
      {"moved", [](QPainter& p) { p.translate(1, 0); }, QPoint(0, 0)},
      {"past the frame's edge", [](QPainter&) {}, QPoint(60, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage frame(64, 32, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(10, 20, 30));
    const QImage before = frame.copy();
    QImage used = layer.copy();
    {
      QPainter p(&frame);
      c.set(p);
      EXPECT_FALSE(composeAndClear(p, c.at, used));
    }
    EXPECT_TRUE(frame == before);
    EXPECT_TRUE(used == layer);
  }
}

}  // namespace
}  // namespace grivvet
