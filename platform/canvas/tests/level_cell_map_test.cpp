// Level cell mappings worked out without QTransform against QTransform's own, to the bit.
#include <gtest/gtest.h>

#include <QRect>
#include <QTransform>

#include <bit>
#include <cstdint>
#include <iterator>
#include <random>

#include "canvas/level_cell_map.h"
#include "canvas/sprite_batch.h"

namespace grivvet {
namespace {

// Level additive cells step their texels from the inverse of their mapping, worked out without
// QTransform: it must be the painter's inverse to the last bit (a walk one ulp off samples another
// texel now and then). Held to QTransform's own translate, nudge and inverse over the cameras and
// cells the scene makes (mirrors, zooms, fractional and far offsets, cells at the atlas's origin)
// and scales down to where inverted() finds none.
TEST(LevelCellMap, InverseIsQtsToTheBit) {
  auto qts = [](const QTransform& device, const QRect& source, bool& invertible) {
    QTransform copy = device;
    copy.translate(-source.x(), -source.y());
    QTransform nudge;
    nudge.translate(1.0 / 65536, 1.0 / 65536);
    return (nudge * copy).inverted(&invertible);
  };
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> unit(0, 1);
  const QTransform cameras[] = {QTransform(), QTransform::fromTranslate(0.37, -12.125),
                                QTransform::fromScale(1.3, 1.3).translate(-4.25, 2.5),
                                QTransform(-1, 0, 0, 1, 100.5, 0),
                                QTransform(1.25, 0, 0, -1, 0.5, 110.25)};
  const double scales[] = {1, 0.24, 1.5, -0.75, 3e-12, 2e-12, 1e-12, 5e-13, 1e5};
  int compared = 0, singular = 0;
  for (int i = 0; i < 20000; ++i) {
    const double scale =
        i % 4 == 0 ? scales[std::size_t(i / 4) % std::size(scales)] : (unit(rng) - 0.3) * 4;
    const float s = float(scale);
    const float tx = float((unit(rng) - 0.5) * (i % 3 ? 400 : 4e6));
    const float ty = float((unit(rng) - 0.5) * 300);
    // As the scene makes a level cell's mapping: a cell's own scale and place, then the camera.
    const QTransform device = QTransform(s, 0, -0.0f, s, tx, ty) * cameras[std::size_t(i) % 5];
    if (device.type() != QTransform::TxScale) continue;
    const QRect source =
        i % 5 == 0 ? QRect(0, 0, 12, 9) : QRect(int(rng() % 600), int(rng() % 50), 30, 30);
    bool invertible = false;
    const QTransform expected = qts(device, source, invertible);
    double actual[4] = {};
    ASSERT_EQ(levelInverse({device.m11(), device.m22(), device.dx(), device.dy()}, source, actual),
              invertible)
        << "scale " << scale;
    if (!invertible) {
      ++singular;
      continue;
    }
    ++compared;
    ASSERT_EQ(expected.m12(), 0.0);
    ASSERT_EQ(expected.m21(), 0.0);
    EXPECT_EQ(bits(actual[0]), bits(expected.m11())) << "case " << i;
    EXPECT_EQ(bits(actual[1]), bits(expected.m22())) << "case " << i;
    EXPECT_EQ(bits(actual[2]), bits(expected.dx())) << "case " << i;
    EXPECT_EQ(bits(actual[3]), bits(expected.dy())) << "case " << i;
  }
  EXPECT_GT(compared, 15000);
  EXPECT_GT(singular, 100);
}

// A level cell's mapping (the cell's scale and place times the painter's shift or scale) and its
// bounds are worked out without QTransform's product and mapRect(): they must be QTransform's to
// the last bit (the bounds' rounding picks the rows and columns drawn), and the cells whose product
// QTransform does not take for a scale (one within 1e-12, a turn, a turned camera) left to it.
TEST(LevelCellMap, MappingAndBoundsAreQtsToTheBit) {
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> unit(0, 1);
  const QTransform cameras[] = {QTransform(),
                                QTransform::fromTranslate(0.37, -12.125),
                                QTransform::fromScale(1.3, 1.3).translate(-4.25, 2.5),
                                QTransform(-1, 0, 0, 1, 100.5, 0),
                                QTransform(1.25, 0, 0, -1, 0.5, 110.25),
                                QTransform(1 + 1e-13, 0, 0, 1, 3, 4),
                                QTransform().rotate(30)};
  // Scales whose product with a camera lands on one, or within 1e-12 of it, among them.
  const double scales[] = {1, 1 + 1e-13, 1 / 1.3, 0.8, 0.24, -0.75, 1.5, 0};
  int compared = 0, declined = 0;
  for (int i = 0; i < 20000; ++i) {
    SpriteCell cell;
    cell.scos =
        float(i % 3 == 0 ? scales[std::size_t(i / 3) % std::size(scales)] : (unit(rng) - 0.3) * 4);
    cell.ssin = i % 11 == 0 ? 0.25f : i % 7 == 0 ? -0.0f : 0.0f;
    cell.tx = float((unit(rng) - 0.5) * (i % 5 ? 400 : 4e6));
    cell.ty = float((unit(rng) - 0.5) * 300);
    const QTransform& base = cameras[std::size_t(i) % std::size(cameras)];
    const QTransform expected =
        QTransform(cell.scos, cell.ssin, -cell.ssin, cell.scos, cell.tx, cell.ty) * base;
    const bool cellScales =
        QTransform(cell.scos, cell.ssin, -cell.ssin, cell.scos, 0, 0).type() == QTransform::TxScale;
    LevelMap actual{};
    const bool taken = levelCellMap(cell, base, base.type(), actual);
    // Taken for a scaling level cell under a shift or scale whose product is a scale; cells that
    // are themselves a shift are the general route's.
    EXPECT_EQ(taken, cellScales && base.type() <= QTransform::TxScale &&
                         expected.type() == QTransform::TxScale)
        << "case " << i;
    if (!taken) {
      ++declined;
      continue;
    }
    ++compared;
    EXPECT_EQ(bits(actual.m11), bits(expected.m11())) << "case " << i;
    EXPECT_EQ(bits(actual.m22), bits(expected.m22())) << "case " << i;
    EXPECT_EQ(bits(actual.dx), bits(expected.dx())) << "case " << i;
    EXPECT_EQ(bits(actual.dy), bits(expected.dy())) << "case " << i;
    const QRectF rect =
        i % 2 ? QRectF(0, 0, 1 + int(rng() % 40), 1 + int(rng() % 40))
              : QRectF(int(rng() % 30), int(rng() % 30), int(rng() % 30), int(rng() % 30));
    const QRectF want = expected.mapRect(rect), got = actual.mapRect(rect);
    EXPECT_EQ(bits(got.x()), bits(want.x())) << "case " << i;
    EXPECT_EQ(bits(got.y()), bits(want.y())) << "case " << i;
    EXPECT_EQ(bits(got.width()), bits(want.width())) << "case " << i;
    EXPECT_EQ(bits(got.height()), bits(want.height())) << "case " << i;
  }
  EXPECT_GT(compared, 10000);
  EXPECT_GT(declined, 2000);
}

}  // namespace
}  // namespace grivvet
