#include <gtest/gtest.h>

#include <QRgb>

#include <algorithm>
#include <random>
#include <vector>

#include "canvas/pixel_rows.h"
#include "canvas/pixel_runs.h"

using namespace grivvet;

namespace {

// Premultiplied pixels in stretches of one kind (clear, translucent, opaque) of one to a dozen.
std::vector<QRgb> rowOfEveryKind(int n, std::mt19937& rng) {
  std::vector<QRgb> row(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < row.size();) {
    const uint kind = rng() % 3;
    for (std::size_t end = std::min(row.size(), i + 1 + rng() % 12); i < end; ++i) {
      const int a = kind == 0 ? 0 : kind == 1 ? 1 + int(rng() % 254) : 255;
      row[i] =
          qRgba(int(rng() % uint(a + 1)), int(rng() % uint(a + 1)), int(rng() % uint(a + 1)), a);
    }
  }
  return row;
}

}  // namespace

// Rows of every length up to a few whole steps of either width (and the tails past them), blended
// at full opacity and at opacities, eight pixels a step or not: each pixel as blendOver gives it,
// the pixels past the run left alone.
TEST(PixelRows, BlendsMatchPixelByPixel) {
  std::mt19937 rng(3);
  for (const bool wide : {true, false})
    for (const uint alpha : {255u, 254u, 128u, 1u, 0u})
      for (int n = 0; n <= 35; ++n) {
        SCOPED_TRACE(testing::Message()
                     << (wide ? "wide, " : "") << "alpha " << alpha << ", " << n << " pixels");
        detail::setPixelRowsWide(wide);
        const std::vector<QRgb> in = rowOfEveryKind(n, rng);
        std::vector<QRgb> out = rowOfEveryKind(n + 8, rng);
        std::vector<QRgb> expected = out;
        for (int i = 0; i < n; ++i)
          if (alpha == 255)
            expected[std::size_t(i)] = blendOver(in[std::size_t(i)], expected[std::size_t(i)]);
          else if (in[std::size_t(i)] != 0)
            expected[std::size_t(i)] =
                blendOver(in[std::size_t(i)], expected[std::size_t(i)], alpha);
        if (alpha == 255)
          blendRunOver(out.data(), in.data(), n);
        else
          blendRunOver(out.data(), in.data(), n, alpha);
        EXPECT_EQ(out, expected);
      }
  detail::setPixelRowsWide(true);
}

// Copies doubled, mirrored or not, of every length: each texel in two pixels, nothing past them.
TEST(PixelRows, DoubledCopiesMatchPixelByPixel) {
  std::mt19937 rng(4);
  for (const bool mirrored : {false, true})
    for (int n = 0; n <= 13; ++n) {
      SCOPED_TRACE(testing::Message() << (mirrored ? "mirrored, " : "") << n << " texels");
      const std::vector<QRgb> in = rowOfEveryKind(n, rng);
      std::vector<QRgb> out(std::size_t(2 * n + 3), 0xdeadbeefu);
      std::vector<QRgb> expected = out;
      for (int i = 0; i < n; ++i)
        expected[std::size_t(2 * i)] = expected[std::size_t(2 * i + 1)] =
            in[std::size_t(mirrored ? n - 1 - i : i)];
      if (mirrored)
        copyDoubledReversed(out.data(), in.data(), n);
      else
        copyDoubled(out.data(), in.data(), n);
      EXPECT_EQ(out, expected);
    }
}
