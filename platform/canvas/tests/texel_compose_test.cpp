// Texel runs composed against Qt's own drawing of the same texels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <random>
#include <vector>

#include "canvas/texel_compose.h"

namespace grivvet {
namespace {

// Premultiplied noise with clear, opaque and translucent texels in about equal parts.
QImage texelNoise(int w, int h, std::mt19937& rng) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int kind = int(rng() % 3);
      const std::uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
      auto channel = [&] { return a == 0 ? 0u : std::uint32_t(rng() % (a + 1)); };
      row[x] = (a << 24) | (channel() << 16) | (channel() << 8) | channel();
    }
  }
  return image;
}

// An untransformed drawImage at a painter's opacity composes each texel at that constant alpha,
// as the runs do when their walk takes one texel a pixel: both routes, both compositions, rows
// of lengths that end in every part of eight.
TEST(TexelCompose, RunsComposeAsQtsDrawImage) {
  std::mt19937 rng(41);
  const QImage atlas = texelNoise(37, 9, rng);
  const QImage ground = texelNoise(48, 12, rng);
  const QPoint at(5, 2);
  for (const bool wide : {true, false}) {
    setTexelComposeWide(wide);
    for (const bool plus : {false, true})
      for (const double opacity : {1.0, 0.6, 0.2}) {
        SCOPED_TRACE(testing::Message() << (wide ? "wide" : "plain") << (plus ? " plus" : " over")
                                        << " opacity " << opacity);
        QImage expected = ground.copy();
        {
          QPainter p(&expected);
          if (plus) p.setCompositionMode(QPainter::CompositionMode_Plus);
          p.setOpacity(opacity);
          p.drawImage(at, atlas);
        }
        QImage actual = ground.copy();
        TexelSource tex{};
        tex.texels = reinterpret_cast<const std::uint32_t*>(atlas.constBits());
        tex.stride = atlas.bytesPerLine() / 4;
        tex.cell = atlas.rect();
        tex.reach = actual.rect();
        tex.alpha = std::uint32_t(255 * int(opacity * 256)) >> 8;
        tex.plus = plus;
        tex.wide = texelComposeWide();
        std::vector<TexelRun> runs;
        for (int y = 0; y < atlas.height(); ++y) {
          // Row y drops its first y % 8 texels, so that the runs' ends fall everywhere.
          const int skip = y % 8;
          runs.push_back({at.y() + y, at.x() + skip, atlas.width() - skip, (skip << 16) + 0x8000,
                          (y << 16) + 0x8000});
        }
        composeTexelRuns(
            {reinterpret_cast<std::uint32_t*>(actual.bits()), actual.bytesPerLine() / 4}, tex, runs,
            1 << 16, 0);
        // The skipped texels are left as they are: draw them through the painter too.
        {
          QPainter p(&actual);
          if (plus) p.setCompositionMode(QPainter::CompositionMode_Plus);
          p.setOpacity(opacity);
          for (int y = 0; y < atlas.height(); ++y)
            if (const int skip = y % 8; skip > 0)
              p.drawImage(QPoint(at.x(), at.y() + y), atlas, QRect(0, y, skip, 1));
        }
        ASSERT_EQ(actual, expected);
      }
  }
  setTexelComposeWide(true);
}

}  // namespace
}  // namespace grivvet
