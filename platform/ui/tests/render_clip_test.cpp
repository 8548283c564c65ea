// What a clip tells the painting under it about its shape.

#include "grivvet/ui/render_paint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <optional>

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

}  // namespace
}  // namespace grivvet::ui
