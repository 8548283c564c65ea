#include <gtest/gtest.h>

#include <QRgb>

#include <vector>

#include "canvas/alpha_scan.h"

using namespace grivvet;

// One odd pixel in a row of others, at every place of rows of every length around a step of
// sixteen: found wherever it lies, in a whole step or in the tail, and not looked for past the row.
TEST(AlphaScan, FindsTheOddPixelAnywhere) {
  struct Case {
    const char* name;
    QRgb rest, odd;
    bool (*scan)(const QRgb*, int);
    bool withoutOdd, withOdd;
  };
  const Case cases[] = {
      {"clear row, one translucent", 0x00ffffffu, 0x01000000u, anyLit, false, true},
      {"clear row, one opaque", 0u, 0xff102030u, anyLit, false, true},
      {"opaque row, one translucent", 0xff000000u, 0xfe000000u, allOpaque, true, false},
      {"opaque row, one clear", 0xffffffffu, 0x00ffffffu, allOpaque, true, false},
  };
  for (const Case& c : cases)
    for (int n = 0; n <= 40; ++n) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << n << " pixels");
      // The pixel past the row is the odd one: a scan that read it would be fooled.
      std::vector<QRgb> row(std::size_t(n) + 1, c.rest);
      row.back() = c.odd;
      EXPECT_EQ(c.scan(row.data(), n), c.withoutOdd);
      for (int at = 0; at < n; ++at) {
        row[std::size_t(at)] = c.odd;
        EXPECT_EQ(c.scan(row.data(), n), c.withOdd) << "odd pixel at " << at;
        row[std::size_t(at)] = c.rest;
      }
    }
}
