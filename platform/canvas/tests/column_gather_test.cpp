#include <gtest/gtest.h>

#include <QRgb>

#include <random>
#include <vector>

#include "canvas/column_gather.h"
#include "canvas/pixels.h"

using namespace grivvet;

namespace {

// A source row of every kind of texel: clear (some with colour bits left in them), translucent
// and opaque.
std::vector<QRgb> sourceRow(int n, std::mt19937& rng) {
  std::vector<QRgb> row(static_cast<std::size_t>(n));
  for (QRgb& t : row) {
    const uint kind = rng() % 4;
    const uint a = kind == 0 ? 0 : kind == 1 ? 1 + rng() % 254 : 255;
    const uint c = kind == 3 ? 0 : uint(rng() % (a + 1));
    t = kind == 3 ? 0x00123456u : qRgba(int(c), int(rng() % (a + 1)), int(rng() % (a + 1)), int(a));
  }
  return row;
}

// Columns as a nearest scale maps them: repeated (magnified), skipped (shrunk), any order.
std::vector<int> columnsInto(int width, int n, std::mt19937& rng) {
  std::vector<int> columns(static_cast<std::size_t>(n));
  const int step = 1 + int(rng() % 3);
  for (int i = 0; i < n; ++i) columns[std::size_t(i)] = (i * step / 2 + int(rng() % 2)) % width;
  return columns;
}

struct WideRoute {
  explicit WideRoute(bool wide) { detail::setColumnGatherWide(wide); }
  ~WideRoute() { detail::setColumnGatherWide(true); }
};

}  // namespace

// Rows of every length around a step of eight, eight a step or not: each texel as reading it one
// by one gives it, a clear one as 0, and nothing written past the row.
TEST(ColumnGather, GathersAsTexelByTexel) {
  std::mt19937 rng(7);
  for (const bool wide : {true, false})
    for (int n = 0; n <= 35; ++n) {
      SCOPED_TRACE(testing::Message() << (wide ? "wide, " : "") << n << " pixels");
      const WideRoute route(wide);
      const std::vector<QRgb> line = sourceRow(23, rng);
      const std::vector<int> columns = columnsInto(23, n, rng);
      std::vector<QRgb> out(std::size_t(n) + 8, 0xdeadbeefu), expected = out;
      for (int i = 0; i < n; ++i) {
        const QRgb t = line[std::size_t(columns[std::size_t(i)])];
        expected[std::size_t(i)] = qAlpha(t) ? t : 0;
      }
      gatherColumns(out.data(), line.data(), columns.data(), n);
      EXPECT_EQ(out, expected);
    }
}

// Faded gathers at full opacity and below, of rows that hold every kind of texel and of rows all
// opaque or all clear: each texel faded as byteMul fades it, and the row's summary as the texels
// say.
TEST(ColumnGather, FadedGathersMatchTexelByTexel) {
  struct Case {
    const char* name;
    int kind;  // 0: every kind, 1: all opaque, 2: all zero
  };
  const Case cases[] = {{"every kind", 0}, {"all opaque", 1}, {"all clear", 2}};
  std::mt19937 rng(8);
  for (const Case& c : cases)
    for (const bool wide : {true, false})
      for (const uint fade : {255u, 254u, 128u, 1u, 0u})
        for (int n = 1; n <= 27; ++n) {
          SCOPED_TRACE(testing::Message() << c.name << (wide ? ", wide" : "") << ", fade " << fade
                                          << ", " << n << " pixels");
          const WideRoute route(wide);
          std::vector<QRgb> line = sourceRow(19, rng);
          if (c.kind == 1)
            for (QRgb& t : line) t |= 0xff000000u;
          if (c.kind == 2) std::fill(line.begin(), line.end(), 0u);
          const std::vector<int> columns = columnsInto(19, n, rng);
          std::vector<QRgb> out(std::size_t(n) + 8);
          const GatheredRow row =
              gatherColumnsFaded(out.data(), line.data(), columns.data(), n, fade);
          bool opaque = true, clear = true;
          for (int i = 0; i < n; ++i) {
            const QRgb t = line[std::size_t(columns[std::size_t(i)])];
            const QRgb want = fade < 255 ? byteMul(t, fade) : t;
            EXPECT_EQ(out[std::size_t(i)], want) << "pixel " << i;
            opaque = opaque && qAlpha(want) == 255;
            clear = clear && want == 0;
          }
          EXPECT_EQ(row.opaque, opaque);
          EXPECT_EQ(row.clear, clear);
        }
}
