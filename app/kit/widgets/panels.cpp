/*
 * Builds two framed containers out of nested boxes. The titled panel is stateless: it layers a
 * framed content box and a title plaque on a nine-slice background, then applies the optional
 * constraints and size from the outside. The item panel keeps a hover flag in its state and works
 * out its padding during layout, once the available height is known. Both end in cached layers
 * whose overflow must cover whatever is drawn past their boxes.
 */
#include "kit/widgets/panels.h"

#include "grivvet/ui/animation.h"
#include "grivvet/ui/gestures.h"
#include "kit/widgets/color_filtered.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/slice_box.h"

namespace grivvet::kit {

namespace {

// The plaque draws this title twice, for shadow and face; both stay on one unwrapped line so that
// the two copies keep the same shape.
ui::WidgetPtr plaqueTitle(const QString& title, double size, QColor color, int weight) {
  return ui::Text::make({.text = title,
                         .style = {.fontFamily = QString::fromLatin1(ui::Fonts::kPixelFamily),
                                   .fontSize = size,
                                   .fontWeight = weight,
                                   .color = color},
                         .textAlign = ui::TextAlign::Center,
                         .maxLines = 1,
                         .softWrap = false});
}
}  // namespace

ui::WidgetPtr GrivvetPanel::build(ui::BuildContext&) const {
  const auto& a = args;
  ui::WidgetPtr content = PixelFrame::make(
      {.decoration = {.color = a.isLegendary ? QColor(0xFF6A4838) : QColor(0xFF543729),
                      .border = {2, 8, QColor(0xFF1B110C), 3}},
       .child = a.child});
  // With the default padding of 16 and top inset of 40 the content starts at 56, just below the
  // plaque, which spans −8 to 54. A smaller top inset lets the plaque cover the content.
  const ui::EdgeInsets inset{a.padding.left, a.padding.top + a.topInset, a.padding.right,
                             a.padding.bottom + a.bottomInset};
  const double margin = plaqueMargin(a.width);
  // SrcIn keeps only the coverage of what lies beneath it and replaces its colours with faint
  // black, so the gold of this title copy does not show.
  ui::WidgetPtr shadowLayer = ui::Transform::translate(
      {2, 4}, ColorFiltered::make(
                  {.filter = ColorFilter::mode(QColor(0, 0, 0, 50), BlendMode::SrcIn),
                   .child = ThreeSliceBox::make(
                       {.child = ui::Center(plaqueTitle(a.title, 16, QColor(0xFFFFD700), 400))})}));
  ui::WidgetPtr faceLayer = ThreeSliceBox::make(
      {.child = ui::Padding::make(
           {.padding = ui::EdgeInsets::only(15, 5, 15, 0),
            .child = ui::Center(plaqueTitle(a.title, 12, QColor(0xFF41291C), 700))})});
  // The plaque never changes while the panel's content does: it keeps its own pixels.
  ui::WidgetPtr plaque =
      ui::Positioned::make({.left = margin,
                            .top = -8,
                            .right = margin,
                            .height = 62,
                            .child = ui::LayerCache::make(
                                {.child = ui::Stack::make({.alignment = ui::Alignment::topCenter(),
                                                           .fit = ui::StackFit::Expand,
                                                           .children = {shadowLayer, faceLayer}}),
                                 .overflow = 8})});
  ui::WidgetPtr contentPlaced;
  // With a fixed height the content is pinned to all four insets; without one it is an ordinary
  // padded child, so its own height can set the panel's.
  if (a.height) {
    contentPlaced = ui::Positioned::make({.left = inset.left,
                                          .top = inset.top,
                                          .right = inset.right,
                                          .bottom = inset.bottom,
                                          .child = content});
  } else {
    contentPlaced = ui::Padding::make({.padding = inset, .child = content});
  }
  // The plaque comes last in order to lie over the content.
  ui::WidgetPtr stack = ui::Stack::make({.children = {contentPlaced, plaque}});
  ui::WidgetPtr panel =
      NineSliceBox::make({.imagePath = QStringLiteral("assets/images/ui/panel_bg.png"),
                          .sliceInsets = ui::EdgeInsets::all(115),
                          .child = stack});
  // The plaque begins 8 above the stack, within the 12 kept around the cached layer; less than 8
  // would cut off its top.
  panel = ui::LayerCache::make({.child = panel, .overflow = 12});
  if (a.constraints)
    panel = ui::ConstrainedBox::make({.constraints = *a.constraints, .child = panel});
  if (a.width || a.height) {
    panel = ui::SizedBox::make(
        {.width = a.width.value_or(-1), .height = a.height.value_or(-1), .child = panel});
  }
  return panel;
}

// A given height decides first, even where the available one is unbounded: a height of 100 gives
// 6.
double GrivvetItemPanel::autoPadding(std::optional<double> height, double availableHeight) {
  if (height) return 0.06 * *height;
  if (!std::isfinite(availableHeight)) return 8;
  return 0.06 * availableHeight;
}

namespace {
class ItemPanelState final : public ui::StateOf<GrivvetItemPanel> {
 public:
  bool hovered = false;
  ui::WidgetPtr build(ui::BuildContext&) override {
    const auto& a = widget().args;
    const bool grow = hovered && a.hoverGrow;
    // The builder runs at layout, after build has returned, so it holds copies of the arguments
    // and of the grow flag instead of references.
    auto body = [a, grow](ui::BuildContext&, const ui::BoxConstraints& c) -> ui::WidgetPtr {
      ui::EdgeInsets pad = a.padding;
      // The comparison is by value, so a caller who passes 8 on every side also gets the automatic
      // padding.
      if (pad == GrivvetItemPanel::kAutoPadding) {
        pad = ui::EdgeInsets::all(GrivvetItemPanel::autoPadding(a.height, c.maxHeight));
      }
      // Only the child inside the well scales; both frames keep their size, so hovering does not
      // shift neighbouring cells.
      ui::WidgetPtr well = PixelFrame::make(
          {.decoration = {.color = a.highlighted ? QColor(0xFF6A4838) : QColor(0xFF4D372D),
                          .border = {2, 8, QColor(25, 18, 15, 150), 3}},
           .child = ui::AnimatedScale(grow ? 1.05 : 1.0, 0.15, a.child, Curves::easeOut)});
      return PixelFrame::make(
          {.decoration = {.color = QColor(0xFF815C4C), .border = {2, 12, QColor(0xFF2A1E18), 3}},
           .padding = pad,
           .child = well});
    };
    ui::WidgetPtr panel = ui::LayoutBuilder::make(body);
    if (a.width || a.height) {
      panel = ui::SizedBox::make(
          {.width = a.width.value_or(-1), .height = a.height.value_or(-1), .child = panel});
    }
    // Dragging over a grid repaints the page every frame; a cell only paints when it changes. A
    // hovered cell's grown ability frame reaches past the box, which the cache must keep.
    return ui::MouseRegion::make(
        {.onEnter = [this](const ui::PointerEvent&) { setState([this] { hovered = true; }); },
         .onExit = [this](const ui::PointerEvent&) { setState([this] { hovered = false; }); },
         .opaque = false,
         .child = ui::LayerCache::make({.child = panel, .overflow = 8})});
  }
};
}  // namespace

std::shared_ptr<ui::State> GrivvetItemPanel::createState() const {
  return std::make_shared<ItemPanelState>();
}

}  // namespace grivvet::kit
