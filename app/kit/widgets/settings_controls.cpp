/*
 * Builds pixel-style controls that hold no state and joins them into the battle settings dialog.
 * Each control is drawn from the value it is given and reports a gesture through its callback, so
 * the display changes once the owner rebuilds it. The dialog closes that loop: its build reads the
 * getters in the hooks, gestures call the setters, and a notification from `changed` starts the
 * next build.
 */
#include "kit/widgets/settings_controls.h"
#include "kit/widgets/pixel_text.h"

#include "grivvet/ui/animation.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/scroll.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_border.h"
#include "kit/widgets/scaler_dialog_bar.h"

#include <cmath>

namespace grivvet::kit {

ui::WidgetPtr PixelCheckbox(bool value, std::function<void(bool)> onChanged) {
  ui::WidgetPtr mark =
      value ? ui::Center(PixelFrame::make({.decoration = {.color = QColor(0xFFFFD700),
                                                          .border = {2, 2, Qt::transparent, 0}},
                                           .width = 16,
                                           .height = 16}))
            : nullptr;
  ui::WidgetPtr box = PixelFrame::make(
      {.decoration = {.color = QColor(0, 0, 0, 97),
                      .border = {2, 4, value ? QColor(0xFFFFD700) : QColor(255, 255, 255, 61), 2}},
       .width = 32,
       .height = 32,
       .child = mark});
  if (!onChanged) return box;
  // The handler negates the value captured at build time, so two taps before a rebuild both report
  // the same value.
  return ui::GestureDetector::make({.onTap = [onChanged, value] { onChanged(!value); },
                                    .behavior = ui::HitTestBehavior::Opaque,
                                    .child = box});
}

double sliderValueAt(double x, double width) {
  // Without this, 0 ÷ 0 would give a NaN, which the clamp lets through.
  if (width <= 0) return 0;
  // Drags can run past either end: on a width of 200, x = 150 gives 0.75, x = -10 gives 0 and x =
  // 260 gives 1.
  return std::clamp(x / width, 0.0, 1.0);
}

ui::WidgetPtr PixelSlider(double value, std::function<void(double)> onChanged, double height) {
  // Doubled stops at 0.25 and 0.75 switch the colour at once instead of blending it, which gives
  // three flat bands: a light quarter, a gold half and a dark quarter.
  ui::Gradient gold{.colors = {QColor(0xFFFFE082), QColor(0xFFFFE082), QColor(0xFFFFD700),
                               QColor(0xFFFFD700), QColor(0xFFB8860B), QColor(0xFFB8860B)},
                    .stops = {0, 0.25, 0.25, 0.75, 0.75, 1},
                    .begin = ui::Alignment::topCenter(),
                    .end = ui::Alignment::bottomCenter()};
  // The fill follows the value passed in, not the pointer, so a drag moves it only if onChanged
  // leads to a rebuild.
  ui::WidgetPtr bar =
      TexturedProgressBar::make({.height = height, .value = value, .fillGradient = gold});
  // The width that turns x into a value is known only at layout. The parent has to bound it, as
  // sliderRow does with Expanded: dividing by an infinite width would turn every finite x into 0.
  return ui::LayoutBuilder::make([bar, onChanged](ui::BuildContext&,
                                                  const ui::BoxConstraints& c) -> ui::WidgetPtr {
    const double width = c.maxWidth;
    auto set = [onChanged, width](QPointF local) {
      if (onChanged) onChanged(sliderValueAt(local.x(), width));
    };
    return ui::GestureDetector::make(
        {.onTapUp = [set](const ui::TapDetails& d) { set(d.localPosition); },
         .onHorizontalDragUpdate = [set](const ui::DragUpdateDetails& d) { set(d.localPosition); },
         .behavior = ui::HitTestBehavior::Opaque,
         .child = bar});
  });
}

ui::WidgetPtr PixelButton(PixelButtonArgs a) {
  // A given textStyle replaces the default as a whole, so textColor then has no effect.
  const ui::TextStyle style = a.textStyle.value_or(pixelText(10, a.textColor));
  ui::WidgetList row;
  if (a.icon) {
    row.push_back(a.icon);
    row.push_back(ui::SizedBox::make({.width = 12}));
  }
  row.push_back(ui::Flexible::make({.child = ui::Text::make({.text = a.label,
                                                             .style = style,
                                                             .maxLines = 1,
                                                             .overflow = ui::TextOverflow::Ellipsis,
                                                             .softWrap = false})}));
  ui::WidgetPtr body = PixelFrame::make(
      {.decoration = {.color = a.color,
                      .border = {2, 8, a.borderColor, 2},
                      .shadows = {{.color = QColor(0, 0, 0, 128), .offset = {0, 6}}}},
       .padding = ui::EdgeInsets::symmetric(16, 0),
       .height = 48,
       .child = ui::Row(
           {.mainAxisAlignment = ui::MainAxisAlignment::Center, .children = std::move(row)})});
  ui::WidgetPtr tappable =
      a.onTap ? ui::GestureDetector::make(
                    {.onTap = a.onTap, .behavior = ui::HitTestBehavior::Opaque, .child = body})
              : body;
  return HoverScale::make(tappable);
}

QString percentLabel(double value) {
  // Halves round away from zero: 0.125 becomes 12.5 and then "13%". Nothing is clamped, so 1.2
  // would read "120%".
  return QString::number(static_cast<long long>(std::llround(value * 100))) + "%";
}

namespace {

ui::WidgetPtr sectionHeader(const QString& text) {
  return ui::Column(
      {.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
       .mainAxisSize = ui::MainAxisSize::Min,
       .spacing = 6,
       .children = {
           ui::Text::make(text, pixelText(12, QColor(0xFFFFD700))),
           ui::SizedBox::make({.height = 2, .child = ui::ColoredBox(QColor(0xFF6A4838))})}});
}

ui::WidgetPtr checkRow(const QString& label, bool value, std::function<void(bool)> onChanged) {
  // The label takes the spare width and so puts the checkbox at the right edge; only the box
  // itself has a tap handler.
  return ui::Row({.children = {ui::Expanded(ui::Text::make(label, pixelText(10, Qt::white))),
                               PixelCheckbox(value, std::move(onChanged))}});
}

ui::WidgetPtr sliderRow(const QString& label, double value, std::function<void(double)> onChanged) {
  // Fixed side widths line the sliders up across rows and keep the track from changing width under
  // the pointer as the text grows from "5%" to "100%".
  return ui::Row(
      {.children = {
           ui::SizedBox::make(
               {.width = 80, .child = ui::Text::make(label, pixelText(10, Qt::white))}),
           ui::Expanded(PixelSlider(value, std::move(onChanged), 28)),
           ui::SizedBox::make({.width = 50,
                               .child = ui::Text::make({.text = percentLabel(value),
                                                        .style = pixelText(10, QColor(0xFFFFD700)),
                                                        .textAlign = ui::TextAlign::Right})})}});
}

}  // namespace

ui::WidgetPtr BattleSettingsModal(BattleSettingsHooks h) {
  // The builder keeps its own copy of the hooks, but `changed` is a raw pointer whose object must
  // outlive the dialog. Missing getters fall back to unmuted, music 0.5, sfx 1.0 and battle log
  // off.
  auto build = [h](ui::BuildContext& context) -> ui::WidgetPtr {
    ui::WidgetPtr list = ui::ScrollView::make(
        {.child = ui::Column(
             {.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
              .mainAxisSize = ui::MainAxisSize::Min,
              .spacing = 16,
              .children = {sectionHeader("AUDIO"),
                           checkRow("MUTE ALL", h.isMuted ? h.isMuted() : false, h.setMute),
                           sliderRow("MUSIC", h.bgmVolume ? h.bgmVolume() : 0.5, h.setBgmVolume),
                           sliderRow("SFX", h.sfxVolume ? h.sfxVolume() : 1.0, h.setSfxVolume),
                           sectionHeader("BATTLE"),
                           checkRow("BATTLE LOG", h.showBattleLog ? h.showBattleLog() : false,
                                    h.setShowBattleLog)}})});
    // The handler keeps only the context's address, so the context must live as long as the button
    // can be pressed. The `true` picks the root navigator, where showBounceDialog puts the dialog.
    ui::BuildContext* ctx = &context;
    ui::WidgetPtr close =
        GrivvButton::make({.label = "CLOSE",
                           .onPressed = [ctx] { ui::Navigator::of(*ctx, true).pop(); },
                           .faceColor = QColor(0xFF333333),
                           .rimColor = QColor(0xFF555555),
                           .textColor = QColor(0xFFAAAAAA),
                           .height = 40,
                           .width = 100,
                           .fontSize = 10});
    // Expanded gives the list the height left in the panel, so a long list scrolls while the close
    // button stays in view.
    return ui::Center(GrivvetPanel::make(
        {.title = "SETTINGS",
         .child = ui::Padding::make(
             {.padding = ui::EdgeInsets::all(16),
              .child = ui::Column(
                  {.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                   .children = {ui::Expanded(list), ui::SizedBox::make({.height = 12}),
                                ui::Align::make({.alignment = ui::Alignment::bottomRight(),
                                                 .child = close})}})}),
         .width = 500.0,
         .height = 480.0}));
  };
  // Without a notifier nothing here rebuilds after a setter runs, and the controls go on showing
  // the values last read.
  if (!h.changed) return ui::Builder::make(build);
  return ui::ListenableBuilder::make({.listenable = h.changed, .builder = build});
}

ui::WidgetPtr BattleSettingsModal() {
  return BattleSettingsModal(appBattleSettingsHooks());
}

}  // namespace grivvet::kit
