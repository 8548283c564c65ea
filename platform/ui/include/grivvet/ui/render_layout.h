#pragma once
// Render boxes that only lay out: constrained and sized boxes, padding, alignment, flex, stack,
// wrap, grid, aspect ratio, fitted box, intrinsic height, fractional size, layout builders.

#include "grivvet/ui/render_box.h"

#include <functional>

namespace grivvet::ui {

// Adds constraints to the ones from the parent (sized and constrained boxes).
class RenderConstrainedBox : public RenderBox {
 public:
  BoxConstraints additional;
  double minIntrinsicWidth(double h) const override;
  double maxIntrinsicWidth(double h) const override;
  double minIntrinsicHeight(double w) const override;
  double maxIntrinsicHeight(double w) const override;

 protected:
  void performLayout() override;
};

class RenderPadding : public RenderBox {
 public:
  EdgeInsets padding;
  double minIntrinsicWidth(double h) const override;
  double maxIntrinsicWidth(double h) const override;
  double minIntrinsicHeight(double w) const override;
  double maxIntrinsicHeight(double w) const override;

 protected:
  void performLayout() override;
};

// Align and Center: as big as allowed (or child × factor), child placed by alignment.
class RenderAlign : public RenderBox {
 public:
  Alignment alignment;
  double widthFactor = -1, heightFactor = -1;

 protected:
  void performLayout() override;
};

// A box sized to a fraction of the space the parent allows.
class RenderFractionallySized : public RenderBox {
 public:
  double widthFactor = -1, heightFactor = -1;
  Alignment alignment;

 protected:
  void performLayout() override;
};

enum class Axis { Horizontal, Vertical };
enum class MainAxisAlignment { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class CrossAxisAlignment { Start, End, Center, Stretch };
enum class MainAxisSize { Min, Max };

// Row and column. Flexible children share the space left after the others.
class RenderFlex : public RenderBox {
 public:
  Axis direction = Axis::Horizontal;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::Start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::Center;
  MainAxisSize mainAxisSize = MainAxisSize::Max;
  double spacing = 0;
  double minIntrinsicWidth(double h) const override;
  double maxIntrinsicWidth(double h) const override;
  double minIntrinsicHeight(double w) const override;
  double maxIntrinsicHeight(double w) const override;

 protected:
  void performLayout() override;

 private:
  double intrinsic(Axis axis, double extent, bool max) const;
};

enum class StackFit { Loose, Expand, Passthrough };

// Children on top of each other; positioned children placed by their edges. No clipping.
class RenderStack : public RenderBox {
 public:
  Alignment alignment = Alignment::topLeft();
  StackFit fit = StackFit::Loose;
  double minIntrinsicWidth(double h) const override;
  double maxIntrinsicWidth(double h) const override;
  double minIntrinsicHeight(double w) const override;
  double maxIntrinsicHeight(double w) const override;

 protected:
  void performLayout() override;
};

// Shows one child of several (the others keep their state, are not painted or hit).
class RenderIndexedStack : public RenderStack {
 public:
  int index = 0;
  void paint(PaintContext& context, QPointF offset) override;
  bool hitTestChildren(HitTestResult& result, QPointF position) override;
};

enum class WrapAlignment { Start, End, Center, SpaceBetween };

// Horizontal runs that wrap to the next line when full.
class RenderWrap : public RenderBox {
 public:
  double spacing = 0, runSpacing = 0;
  WrapAlignment alignment = WrapAlignment::Start;
  WrapAlignment runAlignment = WrapAlignment::Start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::Start;

 protected:
  void performLayout() override;
};

// Fixed column count; cells sized from the width and the child aspect ratio (width / height).
class RenderGrid : public RenderBox {
 public:
  int crossAxisCount = 1;
  double mainAxisSpacing = 0, crossAxisSpacing = 0, childAspectRatio = 1;
  EdgeInsets padding;
  // Cell size for a given width.
  QSizeF cellSize(double width) const;

 protected:
  void performLayout() override;
};

class RenderAspectRatio : public RenderBox {
 public:
  double aspectRatio = 1;  // width / height

 protected:
  void performLayout() override;
};

enum class BoxFit { Fill, Contain, Cover, FitWidth, FitHeight, None, ScaleDown };

// Scale factors (x, y) that fit `input` into `output` with `fit`.
QSizeF applyBoxFit(BoxFit fit, QSizeF input, QSizeF output);

// Lays the child out unconstrained and scales it to fit; scales hit tests the same way.
class RenderFittedBox : public RenderBox {
 public:
  BoxFit fit = BoxFit::Contain;
  Alignment alignment;
  bool clip = false;
  void paint(PaintContext& context, QPointF offset) override;
  void applyPaintTransform(const RenderBox& child, QTransform& transform) const override;
  bool hitTestChildren(HitTestResult& result, QPointF position) override;

 protected:
  void performLayout() override;

 private:
  QTransform childTransform() const;
};

// Sizes its child to the child's own max intrinsic height (equal-height rows).
class RenderIntrinsicHeight : public RenderBox {
 protected:
  void performLayout() override;
};

// Calls back during layout with the constraints, so that its element can build the child.
class RenderLayoutBuilder : public RenderBox {
 public:
  std::function<void(const BoxConstraints&)> onLayout;
  void markNeedsBuild() { markNeedsLayout(); }

 protected:
  void performLayout() override;
};

}  // namespace grivvet::ui
