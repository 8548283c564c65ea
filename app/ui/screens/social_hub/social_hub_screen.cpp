#include "grivvet/ui/basic.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/text.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/pixel_border.h"
#include "ui/screens/routes.h"

namespace grivvet::app {

using namespace grivvet::ui;

// Until the social hub is built it only closes.
WidgetPtr socialHubScreen() {
  return Center(kit::PixelFrame::make(
      {.decoration = {.color = QColor(0xF01B110C), .border = {2, 8, QColor(0xFF815C4C), 3}},
       .padding = EdgeInsets::all(24),
       .child =
           Column({.mainAxisSize = MainAxisSize::Min,
                   .children = {
                       Text::make({.text = QStringLiteral("SOCIAL HUB"),
                                   .style = {.fontFamily = QString::fromLatin1(Fonts::kPixelFamily),
                                             .fontSize = 16,
                                             .color = QColor(0xFFFFD700)}}),
                       SizedBox::make({.height = 20}), Builder::make([](BuildContext& context) {
                         auto* ctx = &context;
                         return kit::GrivvButton::make(
                             {.label = QStringLiteral("CLOSE"),
                              .onPressed = [ctx] { Navigator::of(*ctx, true).pop(); }});
                       })}})}));
}

}  // namespace grivvet::app
