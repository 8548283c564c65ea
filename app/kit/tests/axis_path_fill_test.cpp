// The direct fill of axis-aligned paths against the painter's anti-aliased fill: same pixels.
#include "kit/widgets/axis_path_fill.h"
#include "kit/widgets/pixel_border.h"

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>

#include <gtest/gtest.h>

namespace grivvet::kit {
namespace {

QImage rampBackdrop(QSize size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  // A ramp under the fill, so the blend's rounding shows wherever coverage is partial.
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      img.setPixel(x, y, qPremultiply(qRgba((x * 7) & 255, (y * 13) & 255, 90, (x + y) * 3 & 255)));
  return img;
}

QImage painted(QImage img, const QPainterPath& path, const QTransform& t, QColor color) {
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setTransform(t);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(path);
  return img;
}

QPainterPath strokeOutline(const QPainterPath& path, double width) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setJoinStyle(Qt::MiterJoin);
  return stroker.createStroke(path);
}

struct Look {
  PixelBorder border;
  QRectF rect;
  QTransform toImage;
  bool common;  // a look the hub screens draw: it must take the direct fill
};

std::vector<Look> looks() {
  const QTransform at = QTransform::fromTranslate(3, 4);
  const QTransform twice = QTransform::fromScale(2, 2) * QTransform::fromTranslate(1, 2);
  const QTransform uneven = QTransform::fromScale(1.5, 1.25) * QTransform::fromTranslate(0.3, 0);
  // Whole, fractional and laid-out places (the hub's own sizes among them).
  const QRectF places[] = {{10, 10, 60, 40},
                           {10.4, 10.6, 60.5, 40.25},
                           {12.2, 7.6, 48.9531, 26},
                           {9.8364, 8.3364, 65.4545, 65.4545},
                           {10.013, 9.99, 33.3, 12.7}};
  struct Border {
    PixelBorder border;
    bool common;
  };
  const Border borders[] = {{{2, 8, QColor(0xFF1B110C), 3}, true},
                            {{2, 12, QColor(0xFF1B110C), 3}, true},
                            {{2, 12, QColor(100, 50, 20, 164), 2}, true},
                            {{3, 12, QColor(0, 0, 0, 150), 2}, true},
                            {{1, 5, Qt::white, 4}, false},
                            {{2, 0, QColor(0xFF538D56), 3}, false},
                            {{4, 30, Qt::red, 2.5}, false},
                            {{0, 6, Qt::blue, 1.5}, false},
                            {{2, 8, Qt::blue, 1}, false},
                            {{2, 8, Qt::blue, 0.75}, false}};
  std::vector<Look> out;
  for (const QRectF& r : places)
    for (const Border& b : borders)
      for (const QTransform& t : {at, twice, uneven})
        out.push_back({b.border, r, t, b.common && t.m11() == 1});
  return out;
}

// Room for the shape and its outline, in the image's pixels.
QSize imageFor(const Look& look) {
  const QRectF r = look.toImage.mapRect(look.rect);
  return QSize(int(r.right()) + 12, int(r.bottom()) + 12);
}

// The layer a decoration's part is drawn into, through the painter as before and directly.
QImage throughPainter(const QImage& base, const QTransform& t, const QRectF& rect,
                      const PixelDecoration& d, bool background) {
  QImage img = base;
  QPainter p(&img);
  p.setTransform(t);
  if (background)
    d.paintBackground(p, rect);
  else
    d.paintForeground(p, rect);
  return img;
}

QImage direct(const QImage& base, const QTransform& t, const QRectF& rect, const PixelDecoration& d,
              bool background) {
  QImage img = base;
  if (background)
    d.paintBackgroundInto(img, t, rect);
  else
    d.paintForegroundInto(img, t, rect);
  return img;
}

// Over sizes, corner steps, outline widths, colours, shadows, subpixel places and scales, on a
// clear layer and over other pixels: the same pixels as the painter's paths.
TEST(AxisPathFillTest, DecorationsDrawAsThroughThePainter) {
  const std::vector<ui::BoxShadow> shadowSets[] = {
      {},
      {{.color = QColor(0, 0, 0, 66), .offset = {4, 4}}},
      {{.color = QColor(0, 0, 0, 90), .offset = {2, 3}}, {.color = Qt::black, .offset = {0, 1.5}}}};
  const std::optional<QColor> fills[] = {QColor(0xFF815C4C), QColor(200, 180, 40, 150),
                                         std::nullopt};
  int row = 0;
  for (const Look& look : looks()) {
    const PixelDecoration d{
        .color = fills[row % 3], .border = look.border, .shadows = shadowSets[row / 3 % 3]};
    SCOPED_TRACE(testing::Message()
                 << "row " << row++ << " step " << look.border.step << " radius "
                 << look.border.cornerRadius << " width " << look.border.strokeWidth);
    QImage clear(imageFor(look), QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    for (const QImage& base : {clear, rampBackdrop(clear.size())}) {
      for (bool background : {true, false})
        EXPECT_EQ(direct(base, look.toImage, look.rect, d, background),
                  throughPainter(base, look.toImage, look.rect, d, background))
            << (background ? "background" : "outline");
    }
  }
}

// The hub's looks take the direct fill (a decline would still draw right, but slowly).
TEST(AxisPathFillTest, SteppedShapesAndOutlinesTakeTheDirectFill) {
  for (const Look& look : looks()) {
    if (!look.common) continue;
    const QPainterPath outer = look.border.getOuterPath(look.rect);
    QImage img(imageFor(look), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(fillAxisAlignedPath(img, outer, look.toImage, Qt::black));
    EXPECT_TRUE(fillAxisAlignedPath(img, strokeOutline(outer, look.border.strokeWidth),
                                    look.toImage, Qt::black));
  }
}

// Overlapping subpaths: the winding rule counts the overlap once, even-odd leaves it out.
TEST(AxisPathFillTest, FollowsThePathsFillRule) {
  QPainterPath path;
  path.addRect(QRectF(4.3, 4.6, 20.5, 12.25));
  path.addRect(QRectF(14.7, 8.1, 18, 15.5));
  const QTransform t = QTransform::fromTranslate(0.25, 0);
  for (Qt::FillRule rule : {Qt::OddEvenFill, Qt::WindingFill}) {
    path.setFillRule(rule);
    const QImage base = rampBackdrop({40, 30});
    QImage img = base;
    ASSERT_TRUE(fillAxisAlignedPath(img, path, t, QColor(20, 200, 90, 200)));
    EXPECT_EQ(img, painted(base, path, t, QColor(20, 200, 90, 200))) << rule;
  }
}

TEST(AxisPathFillTest, DeclinesWhatItCannotMatch) {
  QPainterPath slanted;
  slanted.moveTo(2, 2);
  slanted.lineTo(20, 4);
  slanted.lineTo(2, 20);
  QPainterPath curved;
  curved.addEllipse(QRectF(2, 2, 16, 16));
  QPainterPath square;
  square.addRect(QRectF(2, 2, 16, 16));
  QTransform turned;
  turned.rotate(10);
  struct Case {
    const char* name;
    QPainterPath path;
    QTransform toImage;
    QImage::Format format;
  } cases[] = {
      {"slanted edge", slanted, {}, QImage::Format_ARGB32_Premultiplied},
      {"curve", curved, {}, QImage::Format_ARGB32_Premultiplied},
      {"rotated", square, turned, QImage::Format_ARGB32_Premultiplied},
      {"beyond the image", square, QTransform::fromTranslate(20, 0),
       QImage::Format_ARGB32_Premultiplied},
      {"not premultiplied", square, {}, QImage::Format_ARGB32},
  };
  for (const Case& c : cases) {
    QImage img(30, 30, c.format);
    img.fill(Qt::transparent);
    const QImage before = img;
    EXPECT_FALSE(fillAxisAlignedPath(img, c.path, c.toImage, Qt::black)) << c.name;
    EXPECT_EQ(img, before) << c.name;
  }
}

}  // namespace
}  // namespace grivvet::kit
