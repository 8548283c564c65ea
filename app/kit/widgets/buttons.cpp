/*
 * Builds the widget trees of the pressable controls and turns pointer events into scale, sound and
 * callbacks. The two stateful buttons assemble their own artwork in build() and hand it to a
 * shared wrapper, which keeps the hover and press flags and adds the scaling, tap and mouse layers
 * around it. A flag change goes through setState, so the next build picks a new target scale and
 * the animation runs towards it. Whether a button is enabled is not stored anywhere: it follows
 * from its callback being set. The stateless controls skip the flags and only put the click sound
 * in front of the callback.
 */
#include "kit/widgets/buttons.h"

#include "grivvet/ui/animation.h"
#include "kit/bitmapfont/bitmap_text.h"
#include "kit/utils/kit_services.h"
#include "kit/widgets/color_filtered.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/slice_box.h"

namespace grivvet::kit {

// The order of the tests matters: a control under the mouse is usually hovered and pressed at
// once, and pressed has to win, so (true, true, true) gives 0.95 and not 1.05.
double pressScale(bool enabled, bool hovered, bool pressed) {
  if (!enabled) return 1.0;
  if (pressed) return 0.95;
  return hovered ? 1.05 : 1.0;
}

namespace {

constexpr double kPressSeconds = 0.1;

// Hover and press tracking shared by both buttons.
class PressableState : public ui::State {
 public:
  // Changed only inside setState by the callbacks of wrap(), and read there to choose the scale.
  bool hovered = false, pressed = false;

  // Layers from the inside out: content, scale, tap detector, mouse region. The sound and callback
  // are copied into the tap closure, so they don't depend on the caller's references, but the
  // state is captured as a plain pointer and must be alive whenever a callback runs.
  ui::WidgetPtr wrap(bool enabled, const QString& sound, const std::function<void()>& onPressed,
                     ui::WidgetPtr content) {
    ui::WidgetPtr scaled =
        ui::AnimatedScale(pressScale(enabled, hovered, pressed), kPressSeconds, content);
    ui::WidgetPtr gesture = scaled;
    // A disabled button gets no tap detector, so it neither clicks nor shows a press. The mouse
    // region below is still built, so hovered stays current and the button takes the 1.05 scale at
    // once if it is enabled under the pointer.
    if (enabled) {
      auto self = this;
      gesture = ui::GestureDetector::make(
          {.onTap =
               [sound, onPressed] {
                 KitSound::play(sound);
                 if (onPressed) onPressed();
               },
           .onTapDown =
               [self](const ui::TapDetails&) { self->setState([self] { self->pressed = true; }); },
           .onTapUp =
               [self](const ui::TapDetails&) { self->setState([self] { self->pressed = false; }); },
           .onTapCancel = [self] { self->setState([self] { self->pressed = false; }); },
           .behavior = ui::HitTestBehavior::Opaque,
           .child = scaled});
    }
    auto self = this;
    return ui::MouseRegion::make(
        {.onEnter =
             [self](const ui::PointerEvent&) { self->setState([self] { self->hovered = true; }); },
         .onExit =
             [self](const ui::PointerEvent&) { self->setState([self] { self->hovered = false; }); },
         .cursor = enabled ? ui::MouseCursor::Click : ui::MouseCursor::Basic,
         .child = gesture});
  }
};

class GrivvButtonState final : public PressableState {
 public:
  // The unchecked cast holds because this state is created only by GrivvButton::createState().
  const GrivvButton::Args& a() const { return static_cast<const GrivvButton&>(widgetBase()).args; }
  ui::WidgetPtr build(ui::BuildContext&) override {
    const auto& args = a();
    // Being disabled changes the scale, taps and cursor, but not the colours; a caller wanting a
    // grey button passes such a look itself.
    const bool enabled = static_cast<bool>(args.onPressed);
    ui::WidgetList row;
    if (args.icon) {
      // The icon is fitted into a square of half the button height, 20 for the default 40.
      const double side = 0.5 * args.height;
      row.push_back(ui::SizedBox::make(
          {.width = side, .height = side, .child = ui::FittedBox::make({.child = args.icon})}));
      // The gap exists only between icon and label, so a lone icon stays centred.
      if (!args.label.isEmpty()) row.push_back(ui::SizedBox::make({.width = 4}));
    }
    if (!args.label.isEmpty()) {
      // Four copies of the text shifted diagonally by one unit form the outline, and a translucent
      // fifth at (2, 2) is the drop shadow. The QColor constructor taking a packed value ignores
      // its alpha, which is why translucent colours here use fromRgba.
      const QColor outline(0xFF1B110C);
      row.push_back(ui::Flexible::make(
          {.child = ui::Text::make(
               {.text = args.label.toUpper(),
                .style = {.fontFamily = QString::fromLatin1(ui::Fonts::kPixelFamily),
                          .fontSize = args.fontSize,
                          .color = args.textColor,
                          .shadows =
                              std::vector<ui::TextShadow>{{outline, {-1, -1}},
                                                          {outline, {1, -1}},
                                                          {outline, {1, 1}},
                                                          {outline, {-1, 1}},
                                                          {QColor::fromRgba(0x61000000), {2, 2}}}},
                .maxLines = 1,
                .overflow = ui::TextOverflow::Ellipsis,
                .softWrap = false})}));
    }
    ui::WidgetPtr content = ui::Row({.mainAxisAlignment = ui::MainAxisAlignment::Center,
                                     .mainAxisSize = ui::MainAxisSize::Min,
                                     .children = std::move(row)});
    ui::WidgetPtr face = PixelFrame::make(
        {.decoration = {.color = args.faceColor, .border = {3, 12, QColor(0, 0, 0, 0), 2}},
         .padding = args.padding,
         .padByBorder = true,
         .child = content});
    // Width and height are set on the rim, the outer frame, so they cover the face and both
    // paddings.
    ui::WidgetPtr rim = PixelFrame::make(
        {.decoration = {.color = args.rimColor,
                        .border = {2, 12, QColor::fromRgba(0xA41B110C), 2},
                        .shadows = {{.color = QColor::fromRgba(0x42000000), .offset = {4, 4}}}},
         .padding = ui::EdgeInsets::all(2),
         .padByBorder = true,
         .width = args.width,
         .height = args.height,
         .child = face});
    return wrap(enabled, args.sound, args.onPressed, rim);
  }
};

class LeagueButtonState final : public PressableState {
 public:
  const LeagueButton::Args& a() const {
    return static_cast<const LeagueButton&>(widgetBase()).args;
  }
  ui::WidgetPtr build(ui::BuildContext&) override {
    const auto& args = a();
    const bool enabled = static_cast<bool>(args.onPressed);
    // One factor drives glyph scale and letter spacing, so they grow together: font size 22 gives
    // 0.264 for both.
    const double k = 0.012 * args.fontSize;
    // SrcIn keeps the coverage of the plate image but replaces its colours with black at alpha
    // 120, so the shadow follows the image's outline.
    ui::WidgetPtr shadow =
        ColorFiltered::make({.filter = ColorFilter::mode(QColor(0, 0, 0, 120), BlendMode::SrcIn),
                             .child = NineSliceBox::make({.imagePath = args.imagePath,
                                                          .sliceInsets = ui::EdgeInsets::all(32),
                                                          .child = ui::SizedBox::expand()})});
    ui::WidgetPtr plate = NineSliceBox::make(
        {.imagePath = args.imagePath,
         .sliceInsets = ui::EdgeInsets::all(28),
         .destInsets = ui::EdgeInsets::all(25),
         .child = ui::SizedBox::expand(ui::Padding::make(
             {.padding = ui::EdgeInsets::symmetric(12, 0),
              .child = ui::Center(BitmapText::make(
                  {.text = args.label.toUpper(), .scale = k, .letterSpacing = k}))}))});
    // The opposite insets cancel out, so the shadow keeps the plate's size and is only moved: in a
    // 200 by 60 box it spans 2 to 202 across and 4 to 64 down, past the box edge. It comes first
    // in the list to lie under the plate.
    ui::WidgetPtr box = ui::SizedBox::make(
        {.width = args.width,
         .height = args.height,
         .child = ui::Stack::make(
             {.fit = ui::StackFit::Expand,
              .children = {ui::Positioned::make(
                               {.left = 2, .top = 4, .right = -2, .bottom = -4, .child = shadow}),
                           plate}})});
    return wrap(enabled, QStringLiteral("ui_click.mp3"), args.onPressed, box);
  }
};

// Kept apart from PressableState because it has no press state, sound or cursor of its own.
class HoverScaleState final : public ui::StateOf<HoverScale> {
 public:
  bool hovered = false;
  ui::WidgetPtr build(ui::BuildContext&) override {
    return ui::MouseRegion::make(
        {.onEnter = [this](const ui::PointerEvent&) { setState([this] { hovered = true; }); },
         .onExit = [this](const ui::PointerEvent&) { setState([this] { hovered = false; }); },
         .opaque = false,
         .child = ui::AnimatedScale(hovered ? 1.05 : 1.0, kPressSeconds, widget().child)});
  }
};

}  // namespace

std::shared_ptr<ui::State> GrivvButton::createState() const {
  return std::make_shared<GrivvButtonState>();
}
std::shared_ptr<ui::State> LeagueButton::createState() const {
  return std::make_shared<LeagueButtonState>();
}
std::shared_ptr<ui::State> HoverScale::createState() const {
  return std::make_shared<HoverScaleState>();
}

// Without a callback the child is returned unwrapped, or an empty box if there is none, so this
// path never yields null.
ui::WidgetPtr GrivvetGestureDetector::build(ui::BuildContext&) const {
  if (!args.onTap) return args.child ? args.child : ui::SizedBox::shrink();
  auto onTap = args.onTap;
  return ui::GestureDetector::make({.onTap =
                                        [onTap] {
                                          KitSound::play(QStringLiteral("ui_click.mp3"));
                                          onTap();
                                        },
                                    .behavior = args.behavior,
                                    .child = args.child});
}

ui::WidgetPtr GrivvetIconButton::build(ui::BuildContext&) const {
  auto onPressed = args.onPressed;
  // The same padded body is used with and without a callback, so enabling the button doesn't
  // change its layout.
  ui::WidgetPtr body =
      ui::Padding::make({.padding = ui::EdgeInsets::all(8), .child = ui::Center(args.icon)});
  if (!onPressed) return body;
  return ui::MouseRegion::make(
      {.cursor = ui::MouseCursor::Click,
       .child = ui::GestureDetector::make({.onTap =
                                               [onPressed] {
                                                 KitSound::play(QStringLiteral("ui_click.mp3"));
                                                 onPressed();
                                               },
                                           .behavior = ui::HitTestBehavior::Opaque,
                                           .child = body})});
}

}  // namespace grivvet::kit
