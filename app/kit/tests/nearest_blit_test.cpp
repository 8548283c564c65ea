// Scaled nearest draws written straight into the device give Qt's own pixels: over scales,
// fractional places, sub-rectangle sources, clips, opacity and antialiasing, each case drawn both
// ways onto the same backdrop and compared byte for byte.
#include "kit/widgets/nearest_blit.h"
#include "canvas/column_gather.h"
#include "kit/widgets/device_image_cache.h"
#include "patterned_backdrop.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

namespace grivvet::kit {
namespace {

struct Place {
  double sx, sy;
  QPointF at;
};

// Scales up, down and whole, at whole, half and odd fractional offsets, one partly off the device.
const Place kPlaces[] = {
    {1, 1, {10, 10}},
    {1, 1, {10.5, 7.25}},
    {1.15, 1.15, {3.3, 4.7}},
    {1.5, 1.25, {0.4, 0.6}},
    {0.75, 0.75, {12.2, 2.9}},
    {2.0 / 3, 2.0 / 3, {5.55, 9.45}},
    {3, 3, {-7.4, -3.2}},
    {2, 2, {4, 6}},
    {4.0 / 3, 4.0 / 3, {1.5, 2.5}},
};

// Whole sheet, whole sub-rectangles, a sheet cell of fractional size, one at the far corner.
const QRectF kSources[] = {
    QRectF(0, 0, 30, 24),   QRectF(6, 4, 12, 10),
    QRectF(10, 8, 10, 8),   QRectF(20.0 / 3, 8, 20.0 / 3, 8),
    QRectF(18, 12, 12, 12),
};

const QRectF kTargets[] = {QRectF(0, 0, 40, 30), QRectF(2.5, 1.25, 17.3, 23.6),
                           QRectF(3, 2, 12, 10)};

enum class Clip { None, PainterRect, PainterRectF, Own, Both, RoundedPath };

void clip(QPainter& p, Clip c) {
  switch (c) {
    case Clip::None:
    case Clip::Own:
      break;
    case Clip::PainterRect:
      p.setClipRect(QRect(9, 8, 23, 19));
      break;
    case Clip::PainterRectF:
    case Clip::Both:
      p.setClipRect(QRectF(7.3, 6.8, 20.4, 17.1));
      break;
    case Clip::RoundedPath: {
      QPainterPath path;
      path.addRoundedRect(QRectF(4, 3, 28, 22), 6, 6);
      p.setClipPath(path);
      break;
    }
  }
}

const QRect kOwnClip(14, 11, 30, 26);  // device pixels

QImage drawn(const Place& place, Clip c, double opacity, bool antialiased,
             const std::function<void(QPainter&, const QRect&)>& draw) {
  QImage out = patternedBackdrop({72, 60});
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing, antialiased);
  p.setOpacity(opacity);
  p.translate(place.at);
  p.scale(place.sx, place.sy);
  clip(p, c);
  draw(p, c == Clip::Own || c == Clip::Both ? kOwnClip : QRect());
  return out;
}

class NearestBlitTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { grivvet::detail::setColumnGatherWide(GetParam()); }
  void TearDown() override { grivvet::detail::setColumnGatherWide(true); }
};

INSTANTIATE_TEST_SUITE_P(Routes, NearestBlitTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Wide" : "Scalar"; });

TEST_P(NearestBlitTest, DrawsQtsPixels) {
  // Premultiplied, as decoded assets are.
  const QImage sheet =
      patternSheet({30, 24}, 1).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::map<Clip, int> direct;
  for (const Place& place : kPlaces)
    for (const QRectF& target : kTargets)
      for (const QRectF& source : kSources)
        for (const Clip c : {Clip::None, Clip::PainterRect, Clip::PainterRectF, Clip::Own,
                             Clip::Both, Clip::RoundedPath})
          for (const double opacity : {1.0, 0.999, 0.4, 0.003})
            for (const bool antialiased : {false, true}) {
              const QImage expected =
                  drawn(place, c, opacity, antialiased, [&](QPainter& p, const QRect& own) {
                    if (!own.isNull()) {
                      const QTransform world = p.worldTransform();
                      p.resetTransform();
                      p.setClipRect(own, Qt::IntersectClip);
                      p.setWorldTransform(world);
                    }
                    p.drawImage(target, sheet, source);
                  });
              DeviceImageCache::clear();
              // The first sighting goes straight, the second keeps it, the third copies it.
              for (int pass = 0; pass < 3; ++pass) {
                const QImage got =
                    drawn(place, c, opacity, antialiased, [&](QPainter& p, const QRect& own) {
                      drawImageNearest(p, target, sheet, source, own);
                    });
                ASSERT_EQ(got, expected)
                    << "scale " << place.sx << "x" << place.sy << " at " << place.at.x() << ","
                    << place.at.y() << " target " << target.x() << "," << target.y() << " "
                    << target.width() << "x" << target.height() << " source " << source.x() << ","
                    << source.y() << " " << source.width() << "x" << source.height() << " clip "
                    << int(c) << " opacity " << opacity << " antialiased " << antialiased
                    << " pass " << pass;
              }
              // How many took the direct route.
              QImage probe = patternedBackdrop({72, 60});
              QPainter p(&probe);
              p.setRenderHint(QPainter::Antialiasing, antialiased);
              p.setOpacity(opacity);
              p.translate(place.at);
              p.scale(place.sx, place.sy);
              clip(p, c);
              if (const auto device = deviceClipRect(p))
                direct[c] += blitNearestScaled(p, target, sheet, source, *device);
            }
  // Rectangular clips go straight to the device in most cases; a shaped one never does.
  for (const Clip c : {Clip::None, Clip::PainterRect, Clip::PainterRectF, Clip::Own, Clip::Both})
    EXPECT_GT(direct[c], 600) << int(c);
  EXPECT_EQ(direct[Clip::RoundedPath], 0);
}

}  // namespace
}  // namespace grivvet::kit
