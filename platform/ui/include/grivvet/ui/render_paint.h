#pragma once
// Render boxes that paint or change painting: decorations, opacity, clips, transforms (which
// also transform hit tests), visibility, pointer filters and custom painters.

#include "grivvet/ui/decoration.h"
#include "grivvet/ui/listenable.h"
#include "grivvet/ui/render_box.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace grivvet::ui {

enum class DecorationPosition { Background, Foreground };

class RenderDecoratedBox : public RenderBox {
 public:
  BoxDecoration decoration;
  DecorationPosition position = DecorationPosition::Background;
  void paint(PaintContext& context, QPointF offset) override;
  bool hitTestSelf(QPointF) const override { return decoration.color || decoration.gradient; }
};

// Paints its child into a layer and composites it with an opacity. 0 paints nothing.
class RenderOpacity : public RenderBox {
 public:
  double opacity = 1;
  // How far outside its box the child may paint, in logical pixels; the layer covers no more.
  // Unset: a margin of 64 device pixels.
  std::optional<double> overflow;
  void paint(PaintContext& context, QPointF offset) override;

 private:
  QImage layer_;  // kept while the opacity stays between 0 and 1
};

enum class ClipShape { Rect, RoundedRect, Path, Oval };

// Whether a RenderClip of another shape than a rectangle has clipped `painter` for what is being
// painted now. Drawing code that only has a use for a rectangular clip can then skip asking the
// painter for its clip region, which the painter builds from the shape line by line.
bool paintingUnderShapedClip(const QPainter& painter);

// Draws `image` (premultiplied ARGB32) with its corner at device pixel `at` as drawImage would at
// opacity 1 in source-over, writing the device's pixels itself, and returns true; or draws
// nothing and returns false (the caller draws through the painter then). It writes them where the
// painter is cut by one RenderClip's shape without antialiasing, besides at most a rectangle of
// whole device pixels, once that clip keeps its shape's device rows: through such a clip Qt
// blends every pixel on its generic route.
bool drawImageThroughShapedClip(QPainter& painter, const QImage& image, QPoint at);

// A picture drawn under one RenderClip's shape without antialiasing that stays where it is: on
// its second draw in a row at one place it is painted once into a clear layer under the same
// clip, and later draws write that layer through the clip's kept rows (drawImageThroughShapedClip).
// Such a clip lets each pixel through wholly or not at all, so the layer holds just the pixels
// Qt's draw would blend.
class ShapedClipImageCache {
 public:
  ShapedClipImageCache();
  ~ShapedClipImageCache();
  ShapedClipImageCache(const ShapedClipImageCache&) = delete;
  ShapedClipImageCache& operator=(const ShapedClipImageCache&) = delete;
  // Draws `source` of `image` into `target` as painter.drawImage does with the painter's hints,
  // and returns true; or draws nothing and returns false (the caller draws through the painter).
  bool draw(QPainter& painter, const QRectF& target, const QImage& image, const QRectF& source);

 private:
  struct Kept;
  std::unique_ptr<Kept> kept_;
};

namespace detail {
// For tests: whether drawImageThroughShapedClip may take its eight-pixel route where the
// processor has it.
void setShapedClipBlendWide(bool allowed);
}  // namespace detail

struct ShapedClipRows;

// The runs of device columns a shape lets through, one a row from `top`: [first, end).
struct ShapeRowRuns {
  int top = 0;
  const std::vector<std::pair<int, int>>* columns = nullptr;
};

// The device rows a shape lets through where a painter paints it, cut without antialiasing as a
// RenderClip cuts its shape, for painting that writes its own pixels inside the shape. Every
// holder at one placement shares one cut: a ground cut to the shape its sibling clip cuts costs
// no second one.
class KeptClipRows {
 public:
  KeptClipRows();
  ~KeptClipRows();
  KeptClipRows(const KeptClipRows&) = delete;
  KeptClipRows& operator=(const KeptClipRows&) = delete;
  // Counts a paint of `shape` (in the painter's coordinates) at the painter's placement and
  // gives its rows from the second paint in a row there (a shape that moves every frame costs
  // no cut); none where the painter is no raster image, its clip no rectangle of whole device
  // pixels or a row holds more than one run.
  std::optional<ShapeRowRuns> rows(const QPainter& painter, const QPainterPath& shape);

 private:
  friend class RenderClip;
  // This paint's kept placement, counted; null until it is seen twice in a row.
  ShapedClipRows* place(const QPainter& painter, const QPainterPath& shape);
  std::shared_ptr<ShapedClipRows> at_;
  int sightings_ = 0;
};

// Clips painting and hit tests to a shape of its own box.
class RenderClip : public RenderBox {
 public:
  // Off: drawImageThroughShapedClip declines everywhere (tests compare the two drawings).
  static inline bool rowsKept = true;
  ClipShape shape = ClipShape::Rect;
  BorderRadius radius;
  std::function<QPainterPath(QSizeF)> clipper;  // ClipShape::Path
  bool antiAlias = false;
  RenderClip();
  ~RenderClip() override;
  void paint(PaintContext& context, QPointF offset) override;
  bool hitTest(HitTestResult& result, QPointF position) override;
  QPainterPath clipPath() const;

 private:
  KeptClipRows rows_;  // the shape's device rows where it was last painted
};

// A paint-time transform of the child about an origin; layout is untouched, hit tests follow it.
class RenderTransform : public RenderBox {
 public:
  QTransform transform;
  std::optional<Alignment> alignment;  // origin as an alignment of the box
  QPointF origin;                      // added to the alignment's point
  // Translation by a fraction of the child's own size, applied before `transform`.
  QPointF fractionalTranslation;
  bool transformHitTests = true;
  QTransform effectiveTransform() const;
  void paint(PaintContext& context, QPointF offset) override;
  void applyPaintTransform(const RenderBox& child, QTransform& t) const override;
  bool hitTest(HitTestResult& result, QPointF position) override;
  bool hitTestChildren(HitTestResult& result, QPointF position) override;
};

// Not painted and not hit, yet laid out at full size ("invisible but keeps its size").
class RenderVisibility : public RenderBox {
 public:
  bool visible = true;
  // Hidden, it still paints its subtree with everything clipped away: the caches below fill
  // their pictures ahead of being shown, so the frame that shows them does not.
  bool prepaint = false;
  void paint(PaintContext& context, QPointF offset) override;
  bool hitTest(HitTestResult& result, QPointF position) override;
};

// ignoring: neither it nor its subtree is hit. absorbing: it is hit, its subtree is not.
class RenderPointerFilter : public RenderBox {
 public:
  bool ignoring = false;
  bool absorbing = false;
  bool hitTest(HitTestResult& result, QPointF position) override;
};

// Painting in code. repaint() decides if a new painter needs a repaint; `repaintSignal` repaints
// without any rebuild (animations).
class CustomPainter {
 public:
  virtual ~CustomPainter() = default;
  virtual void paint(QPainter& painter, QSizeF size) = 0;
  virtual bool shouldRepaint(const CustomPainter& old) const {
    (void)old;
    return true;
  }
  virtual bool hitTest(QPointF position) const {
    (void)position;
    return true;
  }
  Listenable* repaintSignal = nullptr;
};

class RenderCustomPaint : public RenderBox {
 public:
  ~RenderCustomPaint() override;
  void setPainter(std::shared_ptr<CustomPainter> p);
  void setForegroundPainter(std::shared_ptr<CustomPainter> p);
  QSizeF preferredSize;
  void paint(PaintContext& context, QPointF offset) override;
  bool hitTestSelf(QPointF position) const override;

 protected:
  void performLayout() override;

 private:
  void swap(std::shared_ptr<CustomPainter>& slot, std::shared_ptr<CustomPainter> p,
            Listenable*& src, ListenerId& id);
  std::shared_ptr<CustomPainter> painter_, foreground_;
  ListenerId painterSub_ = 0, foregroundSub_ = 0;
  Listenable* painterSrc_ = nullptr;
  Listenable* foregroundSrc_ = nullptr;
};

}  // namespace grivvet::ui
