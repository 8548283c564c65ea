#pragma once
// The render tree: boxes that lay out under constraints, paint with QPainter and answer hit tests.
// Every box keeps its children in one ordered list (paint order; hit tests walk it backwards).

#include "grivvet/ui/events.h"
#include "grivvet/ui/geometry.h"

#include <QImage>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace grivvet::ui {

class RenderBox;

enum class FlexFit { Tight, Loose };

// What a parent box reads from a child: flex factor and fit, stack position.
struct ParentData {
  int flex = 0;
  FlexFit fit = FlexFit::Tight;
  std::optional<double> left, top, right, bottom, width, height;
  bool isPositioned() const { return left || top || right || bottom || width || height; }
};

// Paints boxes on one QPainter; knows the device pixel scale for cached layers.
class PaintContext {
 public:
  explicit PaintContext(QPainter& painter) : painter_(painter) {}
  QPainter& painter() const { return painter_; }
  void paintChild(RenderBox& child, QPointF offset);

 private:
  QPainter& painter_;
};

// One box hit by a pointer and the transform from global to its local coordinates.
struct HitTestEntry {
  RenderBox* target = nullptr;
  QTransform globalToLocal;
};

// The boxes under a point, innermost (topmost) first.
class HitTestResult {
 public:
  HitTestResult() { stack_.emplace_back(); }
  const std::vector<HitTestEntry>& path() const { return path_; }
  void add(RenderBox* target) { path_.push_back({target, stack_.back()}); }
  // Hit-tests a child painted at `offset` (child = parent - offset).
  bool addWithPaintOffset(QPointF offset, QPointF position,
                          const std::function<bool(HitTestResult&, QPointF)>& fn);
  // Hit-tests a child painted with `childToParent` (pointer coordinates mapped back through it).
  bool addWithPaintTransform(const QTransform& childToParent, QPointF position,
                             const std::function<bool(HitTestResult&, QPointF)>& fn);

 private:
  std::vector<HitTestEntry> path_;
  std::vector<QTransform> stack_;
};

enum class HitTestBehavior {
  DeferToChild,  // hit only where a child is hit
  Opaque,        // hit in its whole box; boxes behind are not hit
  Translucent,   // hit in its whole box; boxes behind are hit too
};

class RenderBox {
 public:
  RenderBox() = default;
  virtual ~RenderBox();
  RenderBox(const RenderBox&) = delete;
  RenderBox& operator=(const RenderBox&) = delete;

  // Tree.
  RenderBox* parent() const { return parent_; }
  const std::vector<RenderBox*>& children() const { return children_; }
  RenderBox* child() const { return children_.empty() ? nullptr : children_.front(); }
  void setChildren(std::vector<RenderBox*> children);
  void setChild(RenderBox* child);

  // Layout. A box is laid out again only when marked or when its constraints change.
  void layout(const BoxConstraints& constraints);
  const BoxConstraints& constraints() const { return constraints_; }
  QSizeF size() const { return size_; }
  QPointF offset() const { return offset_; }  // top-left in the parent's coordinates
  void setOffset(QPointF o) { offset_ = o; }
  bool needsLayout() const { return needsLayout_; }
  void markNeedsLayout();
  // Intrinsic sizes: default passes through the first child, 0 without one.
  virtual double minIntrinsicWidth(double height) const;
  virtual double maxIntrinsicWidth(double height) const;
  virtual double minIntrinsicHeight(double width) const;
  virtual double maxIntrinsicHeight(double width) const;

  // Painting.
  void markNeedsPaint();
  bool needsPaint() const { return needsPaint_; }
  virtual void paint(PaintContext& context, QPointF offset);
  void paintChildren(PaintContext& context, QPointF offset);
  virtual bool isRepaintBoundary() const { return false; }
  // Maps child coordinates to this box's coordinates (default: the child's offset).
  virtual void applyPaintTransform(const RenderBox& child, QTransform& transform) const;
  // Renders this subtree alone into an image (`pixelRatio` device pixels per logical pixel).
  QImage toImage(double pixelRatio = 1.0);

  // Hit testing in local coordinates.
  virtual bool hitTest(HitTestResult& result, QPointF position);
  virtual bool hitTestChildren(HitTestResult& result, QPointF position);
  virtual bool hitTestSelf(QPointF position) const {
    (void)position;
    return false;
  }
  virtual void handleEvent(const PointerEvent& event) { (void)event; }
  // Wheel scrolling: true when this box consumed the delta.
  virtual bool handleScroll(QPointF delta) {
    (void)delta;
    return false;
  }
  // Hover: boxes that return true get enter/exit as the pointer crosses them.
  virtual bool tracksHover() const { return false; }
  virtual void hoverChanged(bool inside, const PointerEvent& event) {
    (void)inside;
    (void)event;
  }
  virtual std::optional<MouseCursor> cursor() const { return std::nullopt; }

  // Coordinates.
  QTransform localToGlobalTransform() const;
  QPointF localToGlobal(QPointF p) const { return localToGlobalTransform().map(p); }
  QPointF globalToLocal(QPointF p) const;
  QRectF globalRect() const { return localToGlobalTransform().mapRect(QRectF(QPointF(), size_)); }
  bool attached() const;

  ParentData parentData;

  // A handle that turns null when the box is destroyed (for pointers kept across events).
  std::weak_ptr<RenderBox*> handle();
  // Called on the root box when something below needs layout or paint.
  std::function<void()> onNeedsFrame;

 protected:
  // Computes size_ from constraints_ and lays out and places children. Default: the first
  // child gets the same constraints and its size; without one, the smallest size.
  virtual void performLayout();
  void setSize(QSizeF s) { size_ = constraints_.constrain(s); }
  void setSizeUnconstrained(QSizeF s) { size_ = s; }
  virtual void paintCached(PaintContext& context, QPointF offset);
  friend class PaintContext;

 private:
  RenderBox* parent_ = nullptr;
  std::vector<RenderBox*> children_;
  BoxConstraints constraints_{-1, -1, -1, -1};
  QSizeF size_;
  QPointF offset_;
  bool needsLayout_ = true;
  bool needsPaint_ = true;
  std::shared_ptr<RenderBox*> handle_;
};

// Caches the painting of its subtree in an image and repaints it only when something in it
// changed. Painting outside its own box is cut off by the cache.
class RenderRepaintBoundary : public RenderBox {
 public:
  bool isRepaintBoundary() const override { return true; }
  int cacheRenders() const { return renders_; }

 protected:
  void paintCached(PaintContext& context, QPointF offset) override;

 private:
  QImage cache_;
  double cacheScale_ = 0;
  int renders_ = 0;
};

// Keeps its subtree's painting at the device pixels it lands on, up to `overflow` logical pixels
// outside its box, and draws it back one to one while nothing in the subtree changed. Unlike
// RenderRepaintBoundary it never resamples: under another scale, rotation or subpixel position it
// paints again, so what shows matches painting the subtree directly.
class RenderLayerCache : public RenderBox {
 public:
  // Off: every cache paints its subtree directly (tests compare the two drawings).
  static inline bool enabled = true;
  double overflow = 0;
  bool isRepaintBoundary() const override { return true; }
  int cacheRenders() const { return renders_; }

 protected:
  void paintCached(PaintContext& context, QPointF offset) override;

 private:
  QImage cache_;
  QTransform cacheTransform_;
  int renders_ = 0;
};

}  // namespace grivvet::ui
