/*
 * Turns plain descriptions of an interface into render boxes, which do the layout, painting and
 * hit testing. A caller fills an Args aggregate, the constructor hands the key and the child or
 * children to the base class and keeps the other settings, and these reach the box through
 * updateRenderObject and apply. For widgets on the two base templates, creating the box passes it
 * no settings, so a new setting must also be handled in apply. Other widgets have no box of their
 * own: they build further widgets, write layout data onto a child's box, or offer a text style to
 * the tree below.
 */
#pragma once
// The everyday widgets: layout (sized, padding, align, flex, stack, wrap, grid, aspect ratio,
// fitted, intrinsic, layout builder), painting (decorations, opacity, clips, transforms,
// visibility, pointer filters, custom paint, repaint boundaries), text and images.
//
// Each widget is built from an aggregate of named arguments:
//   Padding::make({.padding = EdgeInsets::all(8), .child = Text::make("Hi")})

#include "grivvet/ui/framework.h"
#include "grivvet/ui/render_layout.h"
#include "grivvet/ui/render_paint.h"
#include "grivvet/ui/text.h"

#include <QImage>

namespace grivvet::ui {

// Sets `field` to `value`; true when it changed.
template <class T>
bool assignIfChanged(T& field, const T& value) {
  // The result lets a caller ask for new layout or painting only when something differs. Join
  // several calls with | or separate statements: || stops at the first change and would skip the
  // later assignments. A NaN never equals itself, so a NaN double counts as changed on every call.
  if (field == value) return false;
  field = value;
  return true;
}

// A single-child render widget whose box is configured by Self::apply(Box&).
template <class Self, class Box>
class BoxWidget : public SingleChildRenderObjectWidget {
 public:
  using SingleChildRenderObjectWidget::SingleChildRenderObjectWidget;
  // The box starts with its own defaults and gets nothing from the widget here; the settings
  // arrive only with updateRenderObject, so creation and later updates can share one path.
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<Box>();
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override {
    // Both casts are unchecked. Self must be the class that derives from this template, and b must
    // be a box that createRenderObject made for the same widget type. The call is resolved at
    // compile time, so apply is not virtual, but it must be public because this base calls it.
    static_cast<const Self*>(this)->apply(static_cast<Box&>(b));
  }
};

// A multi-child render widget configured by Self::apply(Box&).
template <class Self, class Box>
class BoxListWidget : public MultiChildRenderObjectWidget {
 public:
  using MultiChildRenderObjectWidget::MultiChildRenderObjectWidget;
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<Box>();
  }
  // Works as in BoxWidget: apply covers the box's own settings only, while the children are held
  // by the base class and do not pass through it.
  void updateRenderObject(BuildContext&, RenderBox& b) const override {
    static_cast<const Self*>(this)->apply(static_cast<Box&>(b));
  }
};

// ----- layout -----------------------------------------------------------------------------------

class ConstrainedBox final : public BoxWidget<ConstrainedBox, RenderConstrainedBox> {
 public:
  // Member order is part of the interface, here and in the other Args: designated initialisers
  // must name members in declaration order, and some helpers below fill Args by position.
  struct Args {
    BoxConstraints constraints;
    WidgetPtr child;
    Key key;
  };
  // The argument is taken by value, so key and child can be moved out of it. The base is
  // initialised first, and the fields after it read only parts of a that were not moved.
  explicit ConstrainedBox(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)), constraints(a.constraints) {}
  static WidgetPtr make(Args a) { return std::make_shared<ConstrainedBox>(std::move(a)); }
  void apply(RenderConstrainedBox& r) const;
  BoxConstraints constraints;
};

// A box of fixed width and/or height (a negative value leaves that axis to the parent/child).
class SizedBox final : public BoxWidget<SizedBox, RenderConstrainedBox> {
 public:
  // shrink, expand and square fill these members by position, so width, height and child must stay
  // the first three, in this order.
  struct Args {
    double width = -1, height = -1;
    WidgetPtr child;
    Key key;
  };
  explicit SizedBox(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)), width(a.width), height(a.height) {}
  static WidgetPtr make(Args a) { return std::make_shared<SizedBox>(std::move(a)); }
  // Zero is a real size here, unlike the default of -1, which means that the axis is not fixed.
  // make({}) would therefore leave both axes open instead of giving an empty box.
  static WidgetPtr shrink() { return make({0, 0}); }
  static WidgetPtr expand(WidgetPtr child = nullptr) {
    // Asks for infinite size on both axes, which stands for as much as the parent allows and so
    // needs a parent that sets bounds.
    return make({kInfinity, kInfinity, std::move(child)});
  }
  static WidgetPtr square(double side, WidgetPtr child = nullptr) {
    return make({side, side, std::move(child)});
  }
  // SizedBox uses the same box type as ConstrainedBox, so this has to express width and height as
  // constraints, leaving an axis open where its value is negative.
  void apply(RenderConstrainedBox& r) const;
  double width, height;
};

class Padding final : public BoxWidget<Padding, RenderPadding> {
 public:
  struct Args {
    EdgeInsets padding;
    WidgetPtr child;
    Key key;
  };
  explicit Padding(Args a) : BoxWidget(std::move(a.key), std::move(a.child)), padding(a.padding) {}
  static WidgetPtr make(Args a) { return std::make_shared<Padding>(std::move(a)); }
  void apply(RenderPadding& r) const;
  EdgeInsets padding;
};

class Align final : public BoxWidget<Align, RenderAlign> {
 public:
  struct Args {
    Alignment alignment;
    double widthFactor = -1, heightFactor = -1;
    WidgetPtr child;
    Key key;
  };
  explicit Align(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)),
        alignment(a.alignment),
        widthFactor(a.widthFactor),
        heightFactor(a.heightFactor) {}
  static WidgetPtr make(Args a) { return std::make_shared<Align>(std::move(a)); }
  void apply(RenderAlign& r) const;
  Alignment alignment;
  double widthFactor, heightFactor;
};

// A function that looks like a widget type. It passes no alignment, so the child's place comes
// from a default-constructed Alignment, and changing that default would move the child of every
// Center.
inline WidgetPtr Center(WidgetPtr child) {
  return Align::make({.child = std::move(child)});
}

class FractionallySizedBox final : public BoxWidget<FractionallySizedBox, RenderFractionallySized> {
 public:
  // The factors come before the alignment here, the other way round from Align, so designated
  // initialisers cannot be copied from one to the other without reordering.
  struct Args {
    double widthFactor = -1, heightFactor = -1;
    Alignment alignment;
    WidgetPtr child;
    Key key;
  };
  explicit FractionallySizedBox(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)),
        widthFactor(a.widthFactor),
        heightFactor(a.heightFactor),
        alignment(a.alignment) {}
  static WidgetPtr make(Args a) { return std::make_shared<FractionallySizedBox>(std::move(a)); }
  void apply(RenderFractionallySized& r) const;
  double widthFactor, heightFactor;
  Alignment alignment;
};

// Row (horizontal) and Column (vertical).
class Flex final : public BoxListWidget<Flex, RenderFlex> {
 public:
  struct Args {
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::Start;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::Center;
    MainAxisSize mainAxisSize = MainAxisSize::Max;
    double spacing = 0;
    WidgetList children;
    Key key;
  };
  // The direction stands outside Args so that Row and Column can take the same Args type and
  // differ only in the axis they pass. There is no make; the two functions take its place.
  Flex(Axis direction, Args a)
      : BoxListWidget(std::move(a.key), std::move(a.children)),
        direction(direction),
        mainAxisAlignment(a.mainAxisAlignment),
        crossAxisAlignment(a.crossAxisAlignment),
        mainAxisSize(a.mainAxisSize),
        spacing(a.spacing) {}
  void apply(RenderFlex& r) const;
  Axis direction;
  MainAxisAlignment mainAxisAlignment;
  CrossAxisAlignment crossAxisAlignment;
  MainAxisSize mainAxisSize;
  double spacing;
};

inline WidgetPtr Row(Flex::Args a) {
  return std::make_shared<Flex>(Axis::Horizontal, std::move(a));
}
inline WidgetPtr Column(Flex::Args a) {
  return std::make_shared<Flex>(Axis::Vertical, std::move(a));
}

// A flex child taking a share of the free space: tight (Expanded) or loose (Flexible).
class Flexible final : public ParentDataWidget {
 public:
  struct Args {
    int flex = 1;
    FlexFit fit = FlexFit::Loose;
    WidgetPtr child;
    Key key;
  };
  explicit Flexible(Args a)
      : ParentDataWidget(std::move(a.key), std::move(a.child)), flex(a.flex), fit(a.fit) {}
  static WidgetPtr make(Args a) { return std::make_shared<Flexible>(std::move(a)); }
  void applyParentData(RenderBox& box) const override;
  int flex;
  FlexFit fit;
};

// With free space of 90 and two children of flex 1 and 2, the shares are 30 and 60; the tight fit
// makes each child fill its share. The arguments go into Flexible::Args by position, so flex, fit
// and child must keep their order there.
inline WidgetPtr Expanded(WidgetPtr child, int flex = 1) {
  return Flexible::make({flex, FlexFit::Tight, std::move(child)});
}
// The child has no size of its own, and the tight fit of Expanded stretches it over its share. It
// takes up free space only, so it has no effect where the other children leave none.
inline WidgetPtr Spacer(int flex = 1) {
  return Expanded(SizedBox::shrink(), flex);
}

class Stack final : public BoxListWidget<Stack, RenderStack> {
 public:
  struct Args {
    Alignment alignment = Alignment::topLeft();
    StackFit fit = StackFit::Loose;
    WidgetList children;
    Key key;
  };
  explicit Stack(Args a)
      : BoxListWidget(std::move(a.key), std::move(a.children)),
        alignment(a.alignment),
        fit(a.fit) {}
  static WidgetPtr make(Args a) { return std::make_shared<Stack>(std::move(a)); }
  void apply(RenderStack& r) const;
  Alignment alignment;
  StackFit fit;
};

// Takes its children as a list like Stack, with an index to choose among them. The index is
// counted from 0 and is stored as given, without a check against the number of children.
class IndexedStack final : public BoxListWidget<IndexedStack, RenderIndexedStack> {
 public:
  struct Args {
    int index = 0;
    Alignment alignment = Alignment::topLeft();
    WidgetList children;
    Key key;
  };
  explicit IndexedStack(Args a)
      : BoxListWidget(std::move(a.key), std::move(a.children)),
        index(a.index),
        alignment(a.alignment) {}
  static WidgetPtr make(Args a) { return std::make_shared<IndexedStack>(std::move(a)); }
  void apply(RenderIndexedStack& r) const;
  int index;
  Alignment alignment;
};

// A stack child placed by its edges (offsets may be negative) and/or sized.
class Positioned final : public ParentDataWidget {
 public:
  struct Args {
    // Optional values rather than a negative marker, because a negative offset is valid: left = -5
    // puts the child 5 to the left of the stack's edge, while an unset left means that this edge
    // does not place it.
    std::optional<double> left, top, right, bottom, width, height;
    WidgetPtr child;
    Key key;
  };
  // The key and child are moved into the base before the rest of a goes into args_, so read only
  // the edges and sizes from args_, not its key or child.
  explicit Positioned(Args a)
      : ParentDataWidget(std::move(a.key), std::move(a.child)), args_(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<Positioned>(std::move(a)); }
  // Sets all four edges and no size, so the size follows from the stack. An inset of 8 in a stack
  // of 100 by 60 leaves 84 by 44, and a negative inset reaches past the stack on each side.
  static WidgetPtr fill(WidgetPtr child, double inset = 0) {
    return make(
        {.left = inset, .top = inset, .right = inset, .bottom = inset, .child = std::move(child)});
  }
  void applyParentData(RenderBox& box) const override;

 private:
  Args args_;
};

class Wrap final : public BoxListWidget<Wrap, RenderWrap> {
 public:
  struct Args {
    double spacing = 0, runSpacing = 0;
    WrapAlignment alignment = WrapAlignment::Start;
    WrapAlignment runAlignment = WrapAlignment::Start;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::Start;
    WidgetList children;
    Key key;
  };
  explicit Wrap(Args a)
      : BoxListWidget(std::move(a.key), std::move(a.children)),
        spacing(a.spacing),
        runSpacing(a.runSpacing),
        alignment(a.alignment),
        runAlignment(a.runAlignment),
        crossAxisAlignment(a.crossAxisAlignment) {}
  static WidgetPtr make(Args a) { return std::make_shared<Wrap>(std::move(a)); }
  void apply(RenderWrap& r) const;
  double spacing, runSpacing;
  WrapAlignment alignment, runAlignment;
  CrossAxisAlignment crossAxisAlignment;
};

// A grid with a fixed column count, laid out at its full height (scroll it with ScrollView, or
// use the lazy ScrollGrid).
class Grid final : public BoxListWidget<Grid, RenderGrid> {
 public:
  struct Args {
    // The count is fixed and does not follow the available width; a grid that should adapt needs
    // its count worked out beforehand, for example in a LayoutBuilder.
    int crossAxisCount = 1;
    double mainAxisSpacing = 0, crossAxisSpacing = 0, childAspectRatio = 1;
    EdgeInsets padding;
    WidgetList children;
    Key key;
  };
  explicit Grid(Args a)
      : BoxListWidget(std::move(a.key), std::move(a.children)),
        crossAxisCount(a.crossAxisCount),
        mainAxisSpacing(a.mainAxisSpacing),
        crossAxisSpacing(a.crossAxisSpacing),
        childAspectRatio(a.childAspectRatio),
        padding(a.padding) {}
  static WidgetPtr make(Args a) { return std::make_shared<Grid>(std::move(a)); }
  void apply(RenderGrid& r) const;
  int crossAxisCount;
  double mainAxisSpacing, crossAxisSpacing, childAspectRatio;
  EdgeInsets padding;
};

class AspectRatio final : public BoxWidget<AspectRatio, RenderAspectRatio> {
 public:
  struct Args {
    double aspectRatio = 1;
    WidgetPtr child;
    Key key;
  };
  explicit AspectRatio(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)), aspectRatio(a.aspectRatio) {}
  static WidgetPtr make(Args a) { return std::make_shared<AspectRatio>(std::move(a)); }
  void apply(RenderAspectRatio& r) const;
  double aspectRatio;
};

class FittedBox final : public BoxWidget<FittedBox, RenderFittedBox> {
 public:
  struct Args {
    BoxFit fit = BoxFit::Contain;
    Alignment alignment;
    WidgetPtr child;
    Key key;
  };
  explicit FittedBox(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)), fit(a.fit), alignment(a.alignment) {}
  static WidgetPtr make(Args a) { return std::make_shared<FittedBox>(std::move(a)); }
  void apply(RenderFittedBox& r) const;
  BoxFit fit;
  Alignment alignment;
};

class IntrinsicHeight final : public BoxWidget<IntrinsicHeight, RenderIntrinsicHeight> {
 public:
  explicit IntrinsicHeight(WidgetPtr child, Key key = {})
      : BoxWidget(std::move(key), std::move(child)) {}
  // Takes no key; call the constructor when the widget needs one. The same holds for the make
  // functions of LayoutBuilder, IgnorePointer, AbsorbPointer, ScaledBox and DefaultTextStyle.
  static WidgetPtr make(WidgetPtr child) {
    return std::make_shared<IntrinsicHeight>(std::move(child));
  }
  // There is nothing to configure, but updateRenderObject in the base template calls apply, so the
  // empty function has to exist.
  void apply(RenderIntrinsicHeight&) const {}
};

// Builds its child during layout from the constraints (the available size, bounded or not).
class LayoutBuilder final : public RenderObjectWidget {
 public:
  using Builder = std::function<WidgetPtr(BuildContext&, const BoxConstraints&)>;
  explicit LayoutBuilder(Builder builder, Key key = {})
      : RenderObjectWidget(std::move(key)), builder(std::move(builder)) {}
  static WidgetPtr make(Builder builder) {
    return std::make_shared<LayoutBuilder>(std::move(builder));
  }
  std::unique_ptr<Element> createElement() const override;
  std::unique_ptr<RenderBox> createRenderObject(BuildContext& context) const override;
  Builder builder;
};

// ----- painting ---------------------------------------------------------------------------------

class DecoratedBox final : public BoxWidget<DecoratedBox, RenderDecoratedBox> {
 public:
  struct Args {
    BoxDecoration decoration;
    DecorationPosition position = DecorationPosition::Background;
    WidgetPtr child;
    Key key;
  };
  explicit DecoratedBox(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)),
        decoration(std::move(a.decoration)),
        position(a.position) {}
  static WidgetPtr make(Args a) { return std::make_shared<DecoratedBox>(std::move(a)); }
  void apply(RenderDecoratedBox& r) const;
  BoxDecoration decoration;
  DecorationPosition position;
};

// A DecoratedBox with only the colour set. Without a child it has no size of its own to offer, so
// wrap it in a SizedBox, or place it where the parent decides the size.
inline WidgetPtr ColoredBox(QColor color, WidgetPtr child = nullptr) {
  return DecoratedBox::make({.decoration = {.color = color}, .child = std::move(child)});
}

// The usual combination of margin, decoration, size, constraints, padding and alignment.
class Container final : public StatelessWidget {
 public:
  struct Args {
    // Alignment, constraints, colour and decoration are optional so that a part that was not asked
    // for can be told from one given with its default value. Width and height use -1 for this, as
    // in SizedBox.
    std::optional<Alignment> alignment;
    EdgeInsets padding;
    EdgeInsets margin;
    double width = -1, height = -1;
    std::optional<BoxConstraints> constraints;
    std::optional<QColor> color;
    std::optional<BoxDecoration> decoration;
    WidgetPtr child;
    Key key;
  };
  // The key is copied, not moved, because all of a is moved into args_ afterwards. Members that
  // build needs, the child among them, therefore stay intact in args_.
  explicit Container(Args a) : StatelessWidget(a.key), args_(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<Container>(std::move(a)); }
  WidgetPtr build(BuildContext& context) const override;

 private:
  Args args_;
};

class Opacity final : public BoxWidget<Opacity, RenderOpacity> {
 public:
  struct Args {
    double opacity = 1;
    WidgetPtr child;
    // How far outside its box the child may paint (see RenderOpacity); unset: a wide margin.
    std::optional<double> overflow;
    Key key;
  };
  explicit Opacity(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)), opacity(a.opacity), overflow(a.overflow) {}
  static WidgetPtr make(Args a) { return std::make_shared<Opacity>(std::move(a)); }
  void apply(RenderOpacity& r) const;
  double opacity;
  std::optional<double> overflow;
};

// The shape decides which of the other settings counts: the radius belongs to RoundedRect and the
// clipper to Path. The factories below set matching pairs, which makes them the easier way to
// build one.
class Clip final : public BoxWidget<Clip, RenderClip> {
 public:
  struct Args {
    ClipShape shape = ClipShape::Rect;
    BorderRadius radius;
    // Receives the box's size, so the path can follow it. Two std::function values cannot be
    // compared, so assignIfChanged does not compile for this field and apply cannot use it to
    // detect a change.
    std::function<QPainterPath(QSizeF)> clipper;
    WidgetPtr child;
    Key key;
  };
  explicit Clip(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)),
        shape(a.shape),
        radius(a.radius),
        clipper(std::move(a.clipper)) {}
  static WidgetPtr make(Args a) { return std::make_shared<Clip>(std::move(a)); }
  static WidgetPtr rect(WidgetPtr child) { return make({.child = std::move(child)}); }
  static WidgetPtr roundedRect(BorderRadius r, WidgetPtr child) {
    return make({.shape = ClipShape::RoundedRect, .radius = r, .child = std::move(child)});
  }
  static WidgetPtr path(std::function<QPainterPath(QSizeF)> clipper, WidgetPtr child) {
    return make(
        {.shape = ClipShape::Path, .clipper = std::move(clipper), .child = std::move(child)});
  }
  void apply(RenderClip& r) const;
  ClipShape shape;
  BorderRadius radius;
  std::function<QPainterPath(QSizeF)> clipper;
};

// Paint-time transform about an alignment point of the box (default: centre). Layout ignores
// it; hit tests follow it.
class Transform final : public BoxWidget<Transform, RenderTransform> {
 public:
  struct Args {
    QTransform transform;
    // Optional so that a caller can pass nullopt for no alignment point, which differs from
    // leaving it out: that gives the centre.
    std::optional<Alignment> alignment = Alignment::center();
    QPointF origin;
    // Measured in the child's own size: (0.5, 0) moves a child 80 wide by 40 to the right. This
    // helps where the size is not known when the widget is built.
    QPointF fractionalTranslation;
    bool transformHitTests = true;
    WidgetPtr child;
    Key key;
  };
  explicit Transform(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)),
        transform(a.transform),
        alignment(a.alignment),
        origin(a.origin),
        fractionalTranslation(a.fractionalTranslation),
        transformHitTests(a.transformHitTests) {}
  static WidgetPtr make(Args a) { return std::make_shared<Transform>(std::move(a)); }
  static WidgetPtr scale(double s, WidgetPtr child, Alignment about = Alignment::center());
  static WidgetPtr rotate(double radians, WidgetPtr child, Alignment about = Alignment::center());
  static WidgetPtr translate(QPointF by, WidgetPtr child);
  static WidgetPtr mirror(WidgetPtr child);  // left-right flip about the centre
  // Moves the child by a fraction of its own size.
  static WidgetPtr fractionalTranslate(QPointF fraction, WidgetPtr child);
  void apply(RenderTransform& r) const;
  QTransform transform;
  std::optional<Alignment> alignment;
  QPointF origin, fractionalTranslation;
  bool transformHitTests;
};

// Hidden keeps the size when maintainSize (not painted, not hit); otherwise it takes no space.
class Visibility final : public StatelessWidget {
 public:
  struct Args {
    bool visible = true;
    bool maintainSize = false;
    WidgetPtr child;
    Key key;
  };
  explicit Visibility(Args a) : StatelessWidget(a.key), args_(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<Visibility>(std::move(a)); }
  WidgetPtr build(BuildContext& context) const override;

 private:
  Args args_;
};

// The box-level counterpart of Visibility. It passes an empty key to its base and takes none
// itself, so an identity has to be given to a widget around it.
class RawVisibility final : public BoxWidget<RawVisibility, RenderVisibility> {
 public:
  RawVisibility(bool visible, WidgetPtr child, bool prepaint = false)
      : BoxWidget({}, std::move(child)), visible(visible), prepaint(prepaint) {}
  void apply(RenderVisibility& r) const;
  bool visible, prepaint;
};

// Shares its box type with AbsorbPointer; the two differ in what their apply sets on it. Passing
// ignoring = false switches the filter off while the widget stays in the tree.
class IgnorePointer final : public BoxWidget<IgnorePointer, RenderPointerFilter> {
 public:
  IgnorePointer(WidgetPtr child, bool ignoring = true, Key key = {})
      : BoxWidget(std::move(key), std::move(child)), ignoring(ignoring) {}
  static WidgetPtr make(WidgetPtr child, bool ignoring = true) {
    return std::make_shared<IgnorePointer>(std::move(child), ignoring);
  }
  void apply(RenderPointerFilter& r) const;
  bool ignoring;
};

// Takes pointer hits in its box without passing them to its subtree.
class AbsorbPointer final : public BoxWidget<AbsorbPointer, RenderPointerFilter> {
 public:
  AbsorbPointer(WidgetPtr child, bool absorbing = true, Key key = {})
      : BoxWidget(std::move(key), std::move(child)), absorbing(absorbing) {}
  static WidgetPtr make(WidgetPtr child, bool absorbing = true) {
    return std::make_shared<AbsorbPointer>(std::move(child), absorbing);
  }
  void apply(RenderPointerFilter& r) const;
  bool absorbing;
};

class CustomPaint final : public BoxWidget<CustomPaint, RenderCustomPaint> {
 public:
  struct Args {
    std::shared_ptr<CustomPainter> painter;
    std::shared_ptr<CustomPainter> foregroundPainter;
    // When left out this is Qt's invalid size of -1 by -1, not an empty size of 0 by 0.
    QSizeF size;
    WidgetPtr child;
    Key key;
  };
  explicit CustomPaint(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)),
        painter(std::move(a.painter)),
        foregroundPainter(std::move(a.foregroundPainter)),
        size(a.size) {}
  static WidgetPtr make(Args a) { return std::make_shared<CustomPaint>(std::move(a)); }
  void apply(RenderCustomPaint& r) const;
  std::shared_ptr<CustomPainter> painter, foregroundPainter;
  QSizeF size;
};

// Lays its child out at its own size divided by `scale`, then paints it scaled up by `scale` (and
// maps pointer positions back): the building block of a fixed-resolution root.
class RenderScaledBox : public RenderBox {
 public:
  // Layout, painting, the paint transform and hit testing must all use this one value, or the
  // child is drawn in one place and hit in another. At scale 2, a box of 1280 by 720 lays its
  // child out at 640 by 360, and a pointer at (300, 100) reaches the child as (150, 50). Zero is
  // not allowed, since the size is divided by it.
  double scale = 1;
  void paint(PaintContext& context, QPointF offset) override;
  void applyPaintTransform(const RenderBox& child, QTransform& t) const override;
  bool hitTestChildren(HitTestResult& result, QPointF position) override;

 protected:
  void performLayout() override;
};

class ScaledBox final : public BoxWidget<ScaledBox, RenderScaledBox> {
 public:
  ScaledBox(double scale, WidgetPtr child, Key key = {})
      : BoxWidget(std::move(key), std::move(child)), scale(scale) {}
  static WidgetPtr make(double scale, WidgetPtr child) {
    return std::make_shared<ScaledBox>(scale, std::move(child));
  }
  void apply(RenderScaledBox& r) const;
  double scale;
};

// Caches its subtree's painting; also the unit rendered to an image (screenshots).
class RepaintBoundary final : public BoxWidget<RepaintBoundary, RenderRepaintBoundary> {
 public:
  explicit RepaintBoundary(WidgetPtr child, Key key = {})
      : BoxWidget(std::move(key), std::move(child)) {}
  static WidgetPtr make(WidgetPtr child, Key key = {}) {
    return std::make_shared<RepaintBoundary>(std::move(child), std::move(key));
  }
  // The subtree under the keyed boundary rendered into an image (null image when not mounted).
  static QImage toImage(const GlobalKey& key, double pixelRatio = 1.0);
  void apply(RenderRepaintBoundary&) const {}
};

// Caches its subtree's painting where nothing in it changes from frame to frame (see
// RenderLayerCache); `overflow` is how far outside its box the subtree may paint.
class LayerCache final : public BoxWidget<LayerCache, RenderLayerCache> {
 public:
  struct Args {
    WidgetPtr child;
    // Zero means that the subtree stays inside its box. Unlike Opacity, where an unset overflow
    // gives a wide margin, a subtree with a shadow or glow outside its box has to state its reach
    // here.
    double overflow = 0;
    Key key;
  };
  explicit LayerCache(Args a)
      : BoxWidget(std::move(a.key), std::move(a.child)), overflow(a.overflow) {}
  static WidgetPtr make(Args a) { return std::make_shared<LayerCache>(std::move(a)); }
  void apply(RenderLayerCache& r) const;
  double overflow;
};

// Gives its subtree an identity (a key) without adding a box.
class KeyedSubtree final : public StatelessWidget {
 public:
  KeyedSubtree(Key key, WidgetPtr child)
      : StatelessWidget(std::move(key)), child_(std::move(child)) {}
  static WidgetPtr make(Key key, WidgetPtr child) {
    return std::make_shared<KeyedSubtree>(std::move(key), std::move(child));
  }
  // Hands back the same child pointer on each build; the key sits on this widget, so the child
  // needs none of its own.
  WidgetPtr build(BuildContext&) const override { return child_; }

 private:
  WidgetPtr child_;
};

// ----- text -------------------------------------------------------------------------------------

// The text style that Text merges its own style onto.
class DefaultTextStyle final : public InheritedWidget {
 public:
  DefaultTextStyle(TextStyle style, WidgetPtr child, Key key = {})
      : InheritedWidget(std::move(key), std::move(child)), style(std::move(style)) {}
  static WidgetPtr make(TextStyle style, WidgetPtr child) {
    return std::make_shared<DefaultTextStyle>(std::move(style), std::move(child));
  }
  static TextStyle of(BuildContext& context);
  bool updateShouldNotify(const InheritedWidget& old) const override {
    // Only the styles are compared, so a new child under an equal style does not notify the
    // widgets that depend on it. The cast is unchecked and needs old to be a DefaultTextStyle too.
    return !(static_cast<const DefaultTextStyle&>(old).style == style);
  }
  TextStyle style;
};

class Text final : public StatelessWidget {
 public:
  struct Args {
    QString text;
    TextStyle style;
    TextAlign textAlign = TextAlign::Left;
    int maxLines = 0;
    TextOverflow overflow = TextOverflow::Clip;
    bool softWrap = true;
    Key key;
  };
  explicit Text(Args a) : StatelessWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<Text>(std::move(a)); }
  static WidgetPtr make(QString text, TextStyle style = {}) {
    // The named members can only initialise Args, so this calls the overload above and not itself.
    return make({.text = std::move(text), .style = std::move(style)});
  }
  WidgetPtr build(BuildContext& context) const override;
  Args args;
};

// The leaf that draws for Text, after the style has been merged with the inherited one.
class RawText final : public LeafRenderObjectWidget {
 public:
  // Copies the arguments because the Text that owns them stays in use. The key inside them is not
  // passed to the base, so identity remains with Text.
  RawText(const Text::Args& a, TextStyle resolved) : args(a), style(std::move(resolved)) {}
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderBox& b) const override;
  Text::Args args;
  // The merged style. args.style still holds the unmerged one that the caller gave, so drawing and
  // measuring have to use this field.
  TextStyle style;
};

// ----- images -----------------------------------------------------------------------------------

class RenderImage : public RenderBox {
 public:
  QImage image;
  QRectF sourceRect;  // empty: the whole image
  BoxFit fit = BoxFit::Contain;
  Alignment alignment;
  double width = -1, height = -1;
  bool smooth = false;  // pixel art by default
  void paint(PaintContext& context, QPointF offset) override;

 protected:
  void performLayout() override;
};

// Draws an image (nearest-neighbour unless smooth) fitted into its box.
class RawImage final : public LeafRenderObjectWidget {
 public:
  struct Args {
    // QImage shares its pixels until one of the copies is written to, so passing it from Args to
    // the render box does not copy the picture.
    QImage image;
    QRectF sourceRect;
    BoxFit fit = BoxFit::Contain;
    Alignment alignment;
    double width = -1, height = -1;
    bool smooth = false;
    Key key;
  };
  explicit RawImage(Args a) : LeafRenderObjectWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<RawImage>(std::move(a)); }
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderBox& b) const override;
  // Gives `r` the image and placement of `args`; a new layout only when one of them changed.
  static void apply(const Args& args, RenderImage& r);
  Args args;
};

}  // namespace grivvet::ui
