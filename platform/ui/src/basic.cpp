/*
 * Connects widget descriptions to the render objects that lay out and paint them. On a rebuild,
 * the apply methods copy fields into the existing render object and mostly compare first, asking
 * for layout when sizes or positions depend on the field and for paint when just the look does.
 * Composite widgets such as containers and text instead build a chain of simpler widgets. One
 * element defers building its child to layout, when the constraints are known. Scaled boxes and
 * images also carry their own layout and painting here.
 */
#include "grivvet/ui/basic.h"

#include <QPainter>

#include <cmath>

namespace grivvet::ui {

void ConstrainedBox::apply(RenderConstrainedBox& r) const {
  if (assignIfChanged(r.additional, constraints)) r.markNeedsLayout();
}

// Shares its render object with ConstrainedBox; the width and height are merely turned into
// constraints.
void SizedBox::apply(RenderConstrainedBox& r) const {
  if (assignIfChanged(r.additional, BoxConstraints::tightFor(width, height))) r.markNeedsLayout();
}

void Padding::apply(RenderPadding& r) const {
  if (assignIfChanged(r.padding, padding)) r.markNeedsLayout();
}

// The changes are gathered with |=, which evaluates its right side even when c is already true. A
// short-circuiting || would leave the later fields unassigned after the first change.
void Align::apply(RenderAlign& r) const {
  bool c = assignIfChanged(r.alignment, alignment);
  c |= assignIfChanged(r.widthFactor, widthFactor);
  c |= assignIfChanged(r.heightFactor, heightFactor);
  if (c) r.markNeedsLayout();
}

void FractionallySizedBox::apply(RenderFractionallySized& r) const {
  bool c = assignIfChanged(r.widthFactor, widthFactor);
  c |= assignIfChanged(r.heightFactor, heightFactor);
  c |= assignIfChanged(r.alignment, alignment);
  if (c) r.markNeedsLayout();
}

void Flex::apply(RenderFlex& r) const {
  bool c = assignIfChanged(r.direction, direction);
  c |= assignIfChanged(r.mainAxisAlignment, mainAxisAlignment);
  c |= assignIfChanged(r.crossAxisAlignment, crossAxisAlignment);
  c |= assignIfChanged(r.mainAxisSize, mainAxisSize);
  c |= assignIfChanged(r.spacing, spacing);
  if (c) r.markNeedsLayout();
}

// The values are stored on the child but read by the parent's layout, so it is the parent that
// gets marked. A box that is not attached yet has no parent to mark.
void Flexible::applyParentData(RenderBox& box) const {
  bool c = assignIfChanged(box.parentData.flex, flex);
  c |= assignIfChanged(box.parentData.fit, fit);
  if (c && box.parent()) box.parent()->markNeedsLayout();
}

void Stack::apply(RenderStack& r) const {
  bool c = assignIfChanged(r.alignment, alignment);
  c |= assignIfChanged(r.fit, fit);
  if (c) r.markNeedsLayout();
}

void IndexedStack::apply(RenderIndexedStack& r) const {
  bool c = assignIfChanged(r.alignment, alignment);
  // Switching the index just repaints, while a new alignment moves children and needs layout.
  if (assignIfChanged(r.index, index)) r.markNeedsPaint();
  if (c) r.markNeedsLayout();
}

// As with Flexible, the position lives in the child's parent data and a change makes the parent
// lay out again.
void Positioned::applyParentData(RenderBox& box) const {
  ParentData& pd = box.parentData;
  bool c = assignIfChanged(pd.left, args_.left);
  c |= assignIfChanged(pd.top, args_.top);
  c |= assignIfChanged(pd.right, args_.right);
  c |= assignIfChanged(pd.bottom, args_.bottom);
  c |= assignIfChanged(pd.width, args_.width);
  c |= assignIfChanged(pd.height, args_.height);
  if (c && box.parent()) box.parent()->markNeedsLayout();
}

void Wrap::apply(RenderWrap& r) const {
  bool c = assignIfChanged(r.spacing, spacing);
  c |= assignIfChanged(r.runSpacing, runSpacing);
  c |= assignIfChanged(r.alignment, alignment);
  c |= assignIfChanged(r.runAlignment, runAlignment);
  c |= assignIfChanged(r.crossAxisAlignment, crossAxisAlignment);
  if (c) r.markNeedsLayout();
}

void Grid::apply(RenderGrid& r) const {
  bool c = assignIfChanged(r.crossAxisCount, crossAxisCount);
  c |= assignIfChanged(r.mainAxisSpacing, mainAxisSpacing);
  c |= assignIfChanged(r.crossAxisSpacing, crossAxisSpacing);
  c |= assignIfChanged(r.childAspectRatio, childAspectRatio);
  c |= assignIfChanged(r.padding, padding);
  if (c) r.markNeedsLayout();
}

void AspectRatio::apply(RenderAspectRatio& r) const {
  if (assignIfChanged(r.aspectRatio, aspectRatio)) r.markNeedsLayout();
}

void FittedBox::apply(RenderFittedBox& r) const {
  bool c = assignIfChanged(r.fit, fit);
  c |= assignIfChanged(r.alignment, alignment);
  if (c) r.markNeedsLayout();
}

// ----- layout builder ---------------------------------------------------------------------------

namespace {

// Builds its child in the middle of layout, because the builder needs the constraints. Updates and
// rebuilds therefore only set needsBuild_ and request layout; layoutCallback() then does the
// building.
class LayoutBuilderElement final : public SingleChildRenderObjectElement {
 public:
  using SingleChildRenderObjectElement::SingleChildRenderObjectElement;

  void mount(Element* parent, BuildOwner* owner) override {
    // The child comes from the builder during layout, not from the widget.
    RenderObjectElement::mount(parent, owner);
    // The callback holds this, so unmount() clears it before the element goes away.
    box().onLayout = [this](const BoxConstraints& c) { layoutCallback(c); };
  }
  void update(WidgetPtr newWidget) override {
    RenderObjectElement::update(std::move(newWidget));
    // A new widget may bring a new builder, so the child is rebuilt even if the constraints stay
    // the same.
    needsBuild_ = true;
    box().markNeedsLayout();
  }
  void performRebuild() override {
    needsBuild_ = true;
    box().markNeedsLayout();
  }
  void unmount() override {
    box().onLayout = nullptr;
    SingleChildRenderObjectElement::unmount();
  }

 private:
  // The cast relies on LayoutBuilder::createRenderObject() making a RenderLayoutBuilder.
  RenderLayoutBuilder& box() const { return static_cast<RenderLayoutBuilder&>(*renderBox()); }
  void layoutCallback(const BoxConstraints& c) {
    // Layout passes with the same constraints reuse the child. Without this check each pass would
    // run the builder again.
    if (!needsBuild_ && c == last_) return;
    // Cleared before the builder runs, so that a rebuild requested during it is not lost.
    needsBuild_ = false;
    last_ = c;
    const auto& w = static_cast<const LayoutBuilder&>(*widget());
    setChildWidget(w.builder(*this, c));
    // The regular build pass comes before layout, so builds queued by the new child have to run
    // here, before layout goes on.
    if (owner()) owner()->buildScope();
  }
  bool needsBuild_ = true;
  // Negative limits are not real constraints and serve as a start value; the first build is forced
  // by needsBuild_ anyway.
  BoxConstraints last_{-1, -1, -1, -1};
};

}  // namespace

std::unique_ptr<Element> LayoutBuilder::createElement() const {
  return std::make_unique<LayoutBuilderElement>(*this);
}

std::unique_ptr<RenderBox> LayoutBuilder::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderLayoutBuilder>();
}

// ----- painting ---------------------------------------------------------------------------------

void DecoratedBox::apply(RenderDecoratedBox& r) const {
  bool c = assignIfChanged(r.decoration, decoration);
  c |= assignIfChanged(r.position, position);
  // Decoration and position do not affect the size, so a repaint is enough.
  if (c) r.markNeedsPaint();
}

// Wraps from the inside out: alignment, padding, color, decoration, size, margin. The color thus
// covers the padding but not the margin, and width includes the padding but not the margin: a
// width of 100 with 10 of padding and 5 of margin on each side leaves 80 for the child and takes
// up 110. Layers are added only when set, so setting or dropping one changes how deep the child
// sits in the tree.
WidgetPtr Container::build(BuildContext&) const {
  const Args& a = args_;
  WidgetPtr current = a.child;
  // A missing child stays null only under tight constraints, which fix the size by themselves. The
  // ConstrainedBox added below then makes sure that a widget is returned.
  if (!current && (!a.constraints || !a.constraints->isTight())) {
    // An empty container fills a bounded parent (0 along an unbounded axis).
    current = SizedBox::expand();
  }
  if (a.alignment) current = Align::make({.alignment = *a.alignment, .child = current});
  if (a.padding.horizontal() > 0 || a.padding.vertical() > 0) {
    current = Padding::make({.padding = a.padding, .child = current});
  }
  if (a.color) current = ColoredBox(*a.color, current);
  if (a.decoration) current = DecoratedBox::make({.decoration = *a.decoration, .child = current});
  BoxConstraints cons = a.constraints.value_or(BoxConstraints{});
  // A negative width or height means not set. Explicit sizes are combined with the constraints and
  // do not replace them.
  if (a.width >= 0 || a.height >= 0)
    cons = BoxConstraints::tightFor(a.width, a.height).enforce(cons);
  if (a.constraints || a.width >= 0 || a.height >= 0) {
    current = ConstrainedBox::make({.constraints = cons, .child = current});
  }
  if (a.margin.horizontal() > 0 || a.margin.vertical() > 0) {
    current = Padding::make({.padding = a.margin, .child = current});
  }
  return current;
}

void Opacity::apply(RenderOpacity& r) const {
  // Stored in a variable first, so that the || below cannot skip either assignment.
  const bool opacityChanged = assignIfChanged(r.opacity, opacity);
  if (assignIfChanged(r.overflow, overflow) || opacityChanged) r.markNeedsPaint();
}

// Copies without comparing and so repaints on each apply, even when nothing changed.
void Clip::apply(RenderClip& r) const {
  r.shape = shape;
  r.radius = radius;
  r.clipper = clipper;
  r.markNeedsPaint();
}

WidgetPtr Transform::scale(double s, WidgetPtr child, Alignment about) {
  return make(
      {.transform = QTransform::fromScale(s, s), .alignment = about, .child = std::move(child)});
}

// With y pointing down, positive angles turn clockwise.
WidgetPtr Transform::rotate(double radians, WidgetPtr child, Alignment about) {
  QTransform t;
  t.rotateRadians(radians);
  return make({.transform = t, .alignment = about, .child = std::move(child)});
}

WidgetPtr Transform::translate(QPointF by, WidgetPtr child) {
  return make({.transform = QTransform::fromTranslate(by.x(), by.y()), .child = std::move(child)});
}

WidgetPtr Transform::mirror(WidgetPtr child) {
  return make({.transform = QTransform::fromScale(-1, 1), .child = std::move(child)});
}

WidgetPtr Transform::fractionalTranslate(QPointF fraction, WidgetPtr child) {
  return make({.fractionalTranslation = fraction, .child = std::move(child)});
}

void Transform::apply(RenderTransform& r) const {
  // A rebuild with the same transform must leave a repaint boundary's cached picture valid.
  bool c = assignIfChanged(r.transform, transform);
  c |= assignIfChanged(r.alignment, alignment);
  c |= assignIfChanged(r.origin, origin);
  c |= assignIfChanged(r.fractionalTranslation, fractionalTranslation);
  // Matters for hit testing alone, so a change needs no repaint.
  r.transformHitTests = transformHitTests;
  if (c) r.markNeedsPaint();
}

// With maintainSize the child stays in the tree whether visible or not, and keeps its state and
// its space. Otherwise a hidden child is replaced by an empty box and loses its state.
WidgetPtr Visibility::build(BuildContext&) const {
  if (args_.maintainSize) return std::make_shared<RawVisibility>(args_.visible, args_.child);
  return args_.visible ? args_.child : SizedBox::shrink();
}

void RawVisibility::apply(RenderVisibility& r) const {
  const bool changed = assignIfChanged(r.prepaint, prepaint);
  if (assignIfChanged(r.visible, visible) || changed) r.markNeedsPaint();
}

// Shares RenderPointerFilter with AbsorbPointer, each setting its own flag. Nothing is marked,
// since the flags concern pointer handling and not the picture.
void IgnorePointer::apply(RenderPointerFilter& r) const {
  r.ignoring = ignoring;
}
void AbsorbPointer::apply(RenderPointerFilter& r) const {
  r.absorbing = absorbing;
}

// Painters go through the render object's setters; here only the preferred size is compared, as it
// affects layout.
void CustomPaint::apply(RenderCustomPaint& r) const {
  r.setPainter(painter);
  r.setForegroundPainter(foregroundPainter);
  if (assignIfChanged(r.preferredSize, size)) r.markNeedsLayout();
}

void LayerCache::apply(RenderLayerCache& r) const {
  if (assignIfChanged(r.overflow, overflow)) r.markNeedsPaint();
}

// Returns a null image when the key has no render box at the moment.
QImage RepaintBoundary::toImage(const GlobalKey& key, double pixelRatio) {
  RenderBox* box = key.currentRenderBox();
  return box ? box->toImage(pixelRatio) : QImage();
}

// Takes all the space offered and lays the child out at that size divided by the scale, so that it
// fills the box once painted: 800 x 600 at a scale of 2 gives the child 400 x 300. A scale of 0 or
// less counts as 1 here, which avoids dividing by zero.
void RenderScaledBox::performLayout() {
  setSize(constraints().biggest());
  if (RenderBox* c = child()) {
    const double s = scale > 0 ? scale : 1;
    c->layout(BoxConstraints::tight(QSizeF(size().width() / s, size().height() / s)));
    c->setOffset({});
  }
}

void RenderScaledBox::paint(PaintContext& context, QPointF offset) {
  RenderBox* c = child();
  if (!c) return;
  QPainter& p = context.painter();
  p.save();
  // Translating before scaling keeps the offset itself unscaled. The child is then painted at
  // zero, since the painter already stands at its corner.
  p.translate(offset);
  p.scale(scale, scale);
  context.paintChild(*c, {});
  p.restore();
}

void RenderScaledBox::applyPaintTransform(const RenderBox&, QTransform& t) const {
  // In Qt's order t applies first and the scale after it. This must match what paint() does, or
  // positions mapped through the tree will be off.
  t = t * QTransform::fromScale(scale, scale);
}

bool RenderScaledBox::hitTestChildren(HitTestResult& result, QPointF position) {
  RenderBox* c = child();
  if (!c) return false;
  // Uses the same scale as paint(), so pointers hit what is seen: at a scale of 2, position (100,
  // 60) reaches the child at (50, 30).
  return result.addWithPaintTransform(
      QTransform::fromScale(scale, scale), position,
      [c](HitTestResult& r, QPointF p) { return c->hitTest(r, p); });
}

void ScaledBox::apply(RenderScaledBox& r) const {
  // The child's constraints depend on the scale, so a repaint would not be enough.
  if (assignIfChanged(r.scale, scale)) r.markNeedsLayout();
}

// ----- text -------------------------------------------------------------------------------------

TextStyle DefaultTextStyle::of(BuildContext& context) {
  // Looking the style up also registers a dependency, so the caller's widget is rebuilt when the
  // inherited style changes. Without an ancestor the style is empty and leaves everything to the
  // caller's defaults.
  const auto* d = context.dependOnInherited<DefaultTextStyle>();
  return d ? d->style : TextStyle{};
}

WidgetPtr Text::build(BuildContext& context) const {
  // Three layers, the later ones winning where they set a field: this base, the inherited style,
  // the widget's own. An inherited font size of 20 and an own red color give 20, weight 400, red.
  TextStyle base{.fontSize = 14.0, .fontWeight = 400, .color = QColor(Qt::black)};
  return std::make_shared<RawText>(args,
                                   base.merge(DefaultTextStyle::of(context)).merge(args.style));
}

std::unique_ptr<RenderBox> RawText::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderParagraph>();
}

void RawText::updateRenderObject(BuildContext&, RenderBox& b) const {
  auto& r = static_cast<RenderParagraph&>(b);
  r.paragraph.setText(args.text, style);
  r.paragraph.setAlign(args.textAlign);
  r.paragraph.setMaxLines(args.maxLines);
  r.paragraph.setOverflow(args.overflow);
  r.paragraph.setSoftWrap(args.softWrap);
  // Clipping matters only where text can be cut off: with a line limit, or without wrapping. Fade
  // is clipped the same way as Clip.
  r.clipOverflow = (args.overflow == TextOverflow::Clip || args.overflow == TextOverflow::Fade) &&
                   (args.maxLines > 0 || !args.softWrap);
  // The paragraph tracks by itself whether a setter changed something, so an identical rebuild
  // costs no new text layout.
  if (r.paragraph.dirty()) r.markTextChanged();
}

// Sets its own size and color, so the message stays readable on the red box whatever text color is
// inherited.
WidgetPtr defaultErrorView(const QString& message) {
  return ColoredBox(
      QColor(0xB0, 0x10, 0x10),
      Text::make({.text = message, .style = {.fontSize = 12.0, .color = QColor(Qt::yellow)}}));
}

// ----- images -----------------------------------------------------------------------------------

void RenderImage::performLayout() {
  const BoxConstraints& c = constraints();
  // The natural size is that of the source rectangle if there is one, else of the whole image,
  // with one image pixel counted as one logical unit. A null image counts as 0 x 0.
  const QSizeF natural = image.isNull()
                             ? QSizeF(0, 0)
                             : (sourceRect.isEmpty() ? QSizeF(image.size()) : sourceRect.size());
  QSizeF s(width >= 0 ? width : natural.width(), height >= 0 ? height : natural.height());
  // With just one side given, the other follows the aspect ratio: a 400 x 200 image with a height
  // of 50 becomes 100 wide. The checks on the natural size avoid dividing by zero.
  if (width < 0 && height >= 0 && natural.height() > 0)
    s.setWidth(height * natural.width() / natural.height());
  if (height < 0 && width >= 0 && natural.width() > 0)
    s.setHeight(width * natural.height() / natural.width());
  // Tight constraints leave no choice of size; paint() then fits the picture into the box.
  if (c.isTight()) {
    setSize(c.smallest());
    return;
  }
  // Keep the aspect ratio when the constraints shrink it.
  double w = s.width(), h = s.height();
  // A size of 200 x 400 under a maximum of 100 x 100 first becomes 100 x 200 and then, by height,
  // 50 x 100. The second step can only shrink the width, so the first limit still holds.
  if (w > c.maxWidth && w > 0) {
    h *= c.maxWidth / w;
    w = c.maxWidth;
  }
  if (h > c.maxHeight && h > 0) {
    w *= c.maxHeight / h;
    h = c.maxHeight;
  }
  setSize({w, h});
}

void RenderImage::paint(PaintContext& context, QPointF offset) {
  if (image.isNull() || size().isEmpty()) return;
  const QRectF src = sourceRect.isEmpty() ? QRectF(image.rect()) : sourceRect;
  // The fit yields one factor per axis. With Cover, a 100 x 100 source in a 200 x 100 box is
  // scaled by 2 to 200 x 200, and the alignment decides which part shows.
  const QSizeF scale = applyBoxFit(fit, src.size(), size());
  const QSizeF dest(src.width() * scale.width(), src.height() * scale.height());
  const QPointF at = offset + alignment.inscribe(size(), dest);
  QPainter& p = context.painter();
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  // These fits can reach beyond the box. Intersecting keeps a clip already set by an ancestor in
  // force.
  if (fit == BoxFit::Cover || fit == BoxFit::None)
    p.setClipRect(QRectF(offset, size()), Qt::IntersectClip);
  p.drawImage(QRectF(at, dest), image, src);
  p.restore();
}

std::unique_ptr<RenderBox> RawImage::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderImage>();
}

void RawImage::updateRenderObject(BuildContext&, RenderBox& b) const {
  apply(args, static_cast<RenderImage&>(b));
}

void RawImage::apply(const Args& args, RenderImage& r) {
  // The cache key identifies the image data without comparing pixels. A separately loaded image
  // with equal pixels therefore counts as a change and leads to a new layout.
  const bool same = r.image.cacheKey() == args.image.cacheKey() &&
                    r.sourceRect == args.sourceRect && r.fit == args.fit &&
                    r.alignment == args.alignment && r.width == args.width &&
                    r.height == args.height && r.smooth == args.smooth;
  if (same) return;
  r.image = args.image;
  r.sourceRect = args.sourceRect;
  r.fit = args.fit;
  r.alignment = args.alignment;
  r.width = args.width;
  r.height = args.height;
  r.smooth = args.smooth;
  r.markNeedsLayout();
}

}  // namespace grivvet::ui
