// What a clip tells the painting under it about its shape, and layers written through its
// shape's rows.

#include "grivvet/ui/render_paint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace grivvet::ui {
namespace {

struct ShapeProbe final : RenderBox {
  std::optional<bool> sawShapedClip, layerSawShapedClip;
  void paint(PaintContext& context, QPointF) override {
    sawShapedClip = paintingUnderShapedClip(context.painter());
    // A layer's own painter: the clip does not reach it.
    QImage layer(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter layerPainter(&layer);
    layerSawShapedClip = paintingUnderShapedClip(layerPainter);
  }
};

TEST(RenderClip, TellsWhatItPaintsWhetherItsShapeIsARectangle) {
  const struct {
    ClipShape shape;
    bool shaped;
  } cases[] = {{ClipShape::Rect, false},
               {ClipShape::RoundedRect, true},
               {ClipShape::Oval, true},
               {ClipShape::Path, true}};
  for (const auto& c : cases) {
    ShapeProbe probe;
    RenderClip clip;
    clip.shape = c.shape;
    clip.radius = BorderRadius::circular(4);
    clip.clipper = [](QSizeF s) {
      QPainterPath slanted;
      slanted.addPolygon(QPolygonF({{0, 0}, {s.width(), 0}, {s.width() / 2, s.height()}}));
      return slanted;
    };
    clip.setChild(&probe);
    clip.layout(BoxConstraints::tight(QSizeF(40, 30)));
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    PaintContext context(painter);
    context.paintChild(clip, QPointF());
    ASSERT_TRUE(probe.sawShapedClip.has_value()) << int(c.shape);
    EXPECT_EQ(*probe.sawShapedClip, c.shaped) << int(c.shape);
    EXPECT_FALSE(*probe.layerSawShapedClip) << int(c.shape);
    EXPECT_FALSE(paintingUnderShapedClip(painter)) << "after the clip, " << int(c.shape);
  }
}

// Draws an image at a device pixel the way a layer cache draws its picture: through the clip's
// kept rows where they serve, else through the painter.
struct ImageProbe final : RenderBox {
  QImage image;
  QPoint at;
  std::function<void(QPainter&)> inside;  // what the painting under the clip does first
  std::optional<bool> wrote;
  void paint(PaintContext& context, QPointF) override {
    QPainter& p = context.painter();
    p.save();
    if (inside) inside(p);
    wrote = drawImageThroughShapedClip(p, image, at);
    if (!*wrote) {
      p.setWorldTransform(QTransform());
      p.drawImage(at, image);
    }
    p.restore();
  }
};

// Premultiplied pixels, a third of them clear, a third opaque, the rest in between; opaque only
// for a device that keeps no alpha.
QImage noise(QSize size, std::uint32_t seed, bool opaque) {
  std::mt19937 rng(seed);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) {
      const int kind = opaque ? 1 : int(rng() % 3);
      const int a = kind == 0 ? 0 : kind == 1 ? 255 : 1 + int(rng() % 254);
      const auto channel = [&] { return a == 0 ? 0 : int(rng() % std::uint32_t(a + 1)); };
      const int r = channel(), g = channel(), b = channel();
      image.setPixel(x, y, qRgba(r, g, b, a));
    }
  return image;
}

enum class Shape { leftHalf, rightHalf, wedge, twoRunsARow };

QPainterPath shapeOf(Shape shape, QSizeF s) {
  const double w = s.width(), h = s.height();
  QPolygonF polygon;
  switch (shape) {
    case Shape::leftHalf:
      polygon = {{0, 0}, {0.6 * w, 0}, {0.4 * w, h}, {0, h}};
      break;
    case Shape::rightHalf:
      polygon = {{0.6 * w, 0}, {w, 0}, {w, h}, {0.4 * w, h}};
      break;
    case Shape::wedge:
      polygon = {{0, 0}, {w, 0.3 * h}, {0.2 * w, h}};
      break;
    case Shape::twoRunsARow:
      polygon = {{0, 0}, {w, 0}, {w, h}, {0.7 * w, h}, {0.5 * w, 0.3 * h}, {0.3 * w, h}, {0, h}};
      break;
  }
  QPainterPath path;
  path.addPolygon(polygon);
  path.closeSubpath();
  return path;
}

// A layer written through a slanted clip's kept rows shows exactly what Qt's clipped drawImage
// shows: the shape's edges cut on the same pixels, translucent pixels blended as Qt rounds them,
// the parts past the shape, the device and an outer rectangle left alone. Where the rows cannot
// serve, nothing is written and the painter draws.
TEST(RenderClip, WritesALayerThroughItsShapeAsQtClipsIt) {
  const QSize device(96, 72);
  const struct Case {
    const char* name;
    Shape shape = Shape::leftHalf;
    QRect layer{20, 6, 44, 36};  // device pixels
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    QTransform transform;
    std::optional<QRectF> outerClip;  // set before the clip, in the transform's coordinates
    std::function<void(QPainter&)> inside;
    bool nested = false;     // a second shaped clip inside the first
    bool antiAlias = false;  // the clip's
    bool written = true;
  } cases[] = {
      {.name = "across the slanted edge"},
      {.name = "the other half", .shape = Shape::rightHalf},
      {.name = "a wedge, edges on both sides", .shape = Shape::wedge, .layer = {-6, -4, 90, 70}},
      {.name = "past the device's top left", .layer = {-12, -9, 40, 30}},
      {.name = "past the device's bottom right",
       .shape = Shape::rightHalf,
       .layer = {70, 50, 40, 30}},
      {.name = "outside the shape", .shape = Shape::rightHalf, .layer = {0, 40, 10, 10}},
      {.name = "on an opaque device", .format = QImage::Format_RGB32},
      {.name = "moved by a fraction", .transform = QTransform::fromTranslate(0.37, 0.81)},
      {.name = "scaled", .shape = Shape::wedge, .transform = QTransform::fromScale(1.3, 1.1)},
      {.name = "under a rectangle of whole pixels", .outerClip = QRectF(25, 9, 30, 40)},
      {.name = "a rectangle inside that cuts nothing",
       .inside = [](QPainter& p) { p.setClipRect(QRectF(-50, -50, 300, 300), Qt::IntersectClip); }},
      // Declined: the painter draws.
      {.name = "under a rectangle cut between pixels",
       .outerClip = QRectF(25.5, 9.25, 30, 40),
       .written = false},
      {.name = "a rectangle inside that cuts",
       .inside = [](QPainter& p) { p.setClipRect(QRectF(30, 10, 20, 20), Qt::IntersectClip); },
       .written = false},
      {.name = "two runs in a row", .shape = Shape::twoRunsARow, .written = false},
      {.name = "an antialiased clip", .antiAlias = true, .written = false},
      {.name = "two shapes", .nested = true, .written = false},
      {.name = "at an opacity", .inside = [](QPainter& p) { p.setOpacity(0.5); }, .written = false},
      {.name = "in another blend",
       .inside = [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Plus); },
       .written = false},
  };
  for (const bool wide : {true, false}) {
    detail::setShapedClipBlendWide(wide);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (wide ? ", eight pixels a step" : ", pixel by pixel"));
      const bool opaqueDevice = c.format == QImage::Format_RGB32;
      QImage ground = noise(device, 1, opaqueDevice).convertToFormat(c.format);
      ImageProbe probe;
      probe.image = noise(c.layer.size(), 2, false);
      probe.at = c.layer.topLeft();
      probe.inside = c.inside;
      RenderClip inner;
      inner.shape = ClipShape::Path;
      inner.clipper = [](QSizeF s) { return shapeOf(Shape::wedge, s); };
      inner.setChild(&probe);
      RenderClip clip;
      clip.shape = ClipShape::Path;
      clip.antiAlias = c.antiAlias;
      clip.clipper = [&c](QSizeF s) { return shapeOf(c.shape, s); };
      clip.setChild(c.nested ? static_cast<RenderBox*>(&inner) : &probe);
      clip.layout(BoxConstraints::tight(QSizeF(70.5, 55.25)));
      const auto paint = [&] {
        QImage out = ground.copy();
        QPainter painter(&out);
        painter.setTransform(c.transform);
        if (c.outerClip) painter.setClipRect(*c.outerClip);
        PaintContext context(painter);
        context.paintChild(clip, QPointF(3.25, 2.5));
        return out;
      };
      RenderClip::rowsKept = false;
      const QImage expected = paint();
      RenderClip::rowsKept = true;
      // The rows are kept on the second paint at one place.
      for (int paintNo = 0; paintNo < 3; ++paintNo) {
        const QImage shown = paint();
        ASSERT_TRUE(probe.wrote.has_value());
        EXPECT_EQ(*probe.wrote, paintNo > 0 && c.written) << "paint " << paintNo;
        EXPECT_TRUE(shown == expected) << "paint " << paintNo;
      }
    }
  }
  detail::setShapedClipBlendWide(true);
}

// The rows a holder keeps for a shape are the pixels Qt's clip to it lets through, from the
// second paint in a row at one place; where Qt's clip leaves two runs in a row, or the painter's
// clip is cut between pixels, there are none.
TEST(KeptClipRows, KeepsWhatQtsClipLetsThrough) {
  const QSize device(96, 72);
  const struct Case {
    const char* name;
    Shape shape = Shape::leftHalf;
    QTransform transform;
    std::optional<QRectF> outerClip;
    bool kept = true;
  } cases[] = {
      {.name = "slanted"},
      {.name = "the other half", .shape = Shape::rightHalf},
      {.name = "a wedge, moved by a fraction",
       .shape = Shape::wedge,
       .transform = QTransform::fromTranslate(0.37, 0.81)},
      {.name = "scaled past the device", .transform = QTransform::fromScale(1.6, 1.45)},
      {.name = "under a rectangle of whole pixels", .outerClip = QRectF(25, 9, 30, 40)},
      {.name = "two runs in a row", .shape = Shape::twoRunsARow, .kept = false},
      {.name = "under a rectangle cut between pixels",
       .outerClip = QRectF(25.5, 9.25, 30, 40),
       .kept = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPainterPath shape = shapeOf(c.shape, QSizeF(70.5, 55.25)).translated(3.25, 2.5);
    QImage expected(device, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::black);
    {
      QPainter painter(&expected);
      painter.setTransform(c.transform);
      if (c.outerClip) painter.setClipRect(*c.outerClip);
      painter.setClipPath(shape, Qt::IntersectClip);
      painter.resetTransform();
      painter.fillRect(QRect(QPoint(), device), Qt::white);
    }
    KeptClipRows holder;
    for (int paintNo = 0; paintNo < 3; ++paintNo) {
      QImage out(device, QImage::Format_ARGB32_Premultiplied);
      out.fill(Qt::black);
      QPainter painter(&out);
      painter.setTransform(c.transform);
      if (c.outerClip) painter.setClipRect(*c.outerClip);
      const std::optional<ShapeRowRuns> rows = holder.rows(painter, shape);
      painter.end();
      ASSERT_EQ(rows.has_value(), paintNo > 0 && c.kept) << "paint " << paintNo;
      if (!rows) continue;
      for (std::size_t r = 0; r < rows->columns->size(); ++r) {
        const auto [first, end] = (*rows->columns)[r];
        for (int x = first; x < end; ++x) out.setPixel(x, rows->top + int(r), 0xffffffffu);
      }
      EXPECT_TRUE(out == expected) << "paint " << paintNo;
    }
  }
}

// Holders of one placement share one cut: a ground that cuts itself to the shape of the clip
// beside it takes that clip's rows. One that moves every paint is given none.
TEST(KeptClipRows, HoldersOfOnePlacementShareItsRows) {
  QImage out(QSize(96, 72), QImage::Format_ARGB32_Premultiplied);
  const QPainterPath shape = shapeOf(Shape::leftHalf, QSizeF(70, 55));
  KeptClipRows clip, ground, moving;
  std::optional<ShapeRowRuns> fromClip, fromGround;
  for (int paintNo = 0; paintNo < 3; ++paintNo) {
    QPainter painter(&out);
    fromClip = clip.rows(painter, shape);
    fromGround = ground.rows(painter, shape);
    painter.translate(paintNo, 0);
    EXPECT_FALSE(moving.rows(painter, shape).has_value()) << "paint " << paintNo;
  }
  ASSERT_TRUE(fromClip && fromGround);
  EXPECT_EQ(fromClip->columns, fromGround->columns);
  // Moved elsewhere, a holder cuts anew; the one that stayed keeps its rows.
  QPainter painter(&out);
  painter.translate(5, 0);
  ground.rows(painter, shape);
  const std::optional<ShapeRowRuns> moved = ground.rows(painter, shape);
  painter.resetTransform();
  const std::optional<ShapeRowRuns> stayed = clip.rows(painter, shape);
  ASSERT_TRUE(moved && stayed);
  EXPECT_NE(moved->columns, stayed->columns);
  EXPECT_EQ(stayed->columns, fromClip->columns);
  EXPECT_EQ((*moved->columns)[10].first, (*stayed->columns)[10].first + 5);
}

// Draws a picture scaled and placed as a fighter's is: through a kept layer where one serves,
// else through the painter.
struct PictureProbe final : RenderBox {
  ShapedClipImageCache cache;
  QImage image;
  QTransform transform;
  QRectF target, source;
  std::function<void(QPainter&)> inside;
  std::optional<bool> kept;
  void paint(PaintContext& context, QPointF offset) override {
    QPainter& p = context.painter();
    p.save();
    p.translate(offset);
    p.setTransform(transform, true);
    if (inside) inside(p);
    kept = cache.draw(p, target, image, source);
    if (!*kept) p.drawImage(target, image, source);
    p.restore();
  }
};

// A picture kept under a slanted clip shows, frame after frame, what Qt's own clipped draw shows:
// scaled by a fraction, mirrored, cut by the slanted edge, the device's edge and an outer
// rectangle, moving, coming to rest, then changing. It is kept only once it has stood still for a
// frame, and never where the clip or the painter lets pixels through in part.
TEST(RenderClip, KeepsAStillPictureAsQtDrawsItThroughTheShape) {
  const QSize device(96, 72);
  const QImage pictures[] = {noise(QSize(40, 30), 3, false), noise(QSize(40, 30), 4, false)};
  // Frames: moving for three, still for four, a new picture still for three.
  constexpr int kFrames = 10;
  const auto moving = [](int frame) { return frame < 3; };
  const auto pictureAt = [](int frame) { return frame < 7 ? 0 : 1; };
  const bool keptAt[kFrames] = {false, false, false, false, true, true, true, false, true, true};
  const struct Case {
    const char* name;
    Shape shape = Shape::leftHalf;
    QTransform transform = QTransform::fromScale(1.37, 1.37);
    QRectF target{2.5, 4.25, 40, 30};
    QRectF source{0, 0, 40, 30};
    std::optional<QRectF> outerClip;
    std::function<void(QPainter&)> inside;
    bool antiAlias = false;  // the clip's
    bool kept = true;
  } cases[] = {
      {.name = "scaled by a fraction across the slanted edge"},
      {.name = "mirrored, the other half",
       .shape = Shape::rightHalf,
       .transform = QTransform(-1.37, 0, 0, 1.37, 92.3, 0)},
      {.name = "part of the picture, past the device's corner",
       .transform = QTransform::fromScale(2.21, 1.9),
       .target = {-9.5, 20.75, 30, 25},
       .source = {6.5, 3, 30, 25}},
      {.name = "shrunk", .shape = Shape::wedge, .transform = QTransform::fromScale(0.63, 0.71)},
      {.name = "under a rectangle of whole pixels", .outerClip = QRectF(12, 9, 50, 40)},
      {.name = "drawn smoothly",
       .inside = [](QPainter& p) { p.setRenderHint(QPainter::SmoothPixmapTransform); }},
      // Declined: the painter draws.
      {.name = "drawn with antialiasing",
       .inside = [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); },
       .kept = false},
      {.name = "at an opacity", .inside = [](QPainter& p) { p.setOpacity(0.5); }, .kept = false},
      {.name = "an antialiased clip", .antiAlias = true, .kept = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage ground = noise(device, 1, false);
    const auto run = [&](std::vector<bool>* keptFrames) {
      PictureProbe probe;
      probe.target = c.target;
      probe.source = c.source;
      probe.inside = c.inside;
      RenderClip clip;
      clip.shape = ClipShape::Path;
      clip.antiAlias = c.antiAlias;
      clip.clipper = [&c](QSizeF s) { return shapeOf(c.shape, s); };
      clip.setChild(&probe);
      clip.layout(BoxConstraints::tight(QSizeF(70.5, 55.25)));
      std::vector<QImage> frames;
      for (int frame = 0; frame < kFrames; ++frame) {
        probe.image = pictures[pictureAt(frame)];
        probe.transform =
            c.transform * QTransform::fromTranslate(moving(frame) ? 2.3 * frame : 0, 0);
        QImage out = ground.copy();
        QPainter painter(&out);
        if (c.outerClip) painter.setClipRect(*c.outerClip);
        PaintContext context(painter);
        context.paintChild(clip, QPointF(3.25, 2.5));
        painter.end();
        frames.push_back(out);
        if (keptFrames) keptFrames->push_back(probe.kept.value_or(false));
      }
      return frames;
    };
    RenderClip::rowsKept = false;
    const std::vector<QImage> expected = run(nullptr);
    RenderClip::rowsKept = true;
    std::vector<bool> kept;
    const std::vector<QImage> shown = run(&kept);
    for (int frame = 0; frame < kFrames; ++frame) {
      EXPECT_EQ(kept[std::size_t(frame)], c.kept && keptAt[frame]) << "frame " << frame;
      EXPECT_TRUE(shown[std::size_t(frame)] == expected[std::size_t(frame)]) << "frame " << frame;
    }
  }
}

}  // namespace
}  // namespace grivvet::ui
