#include "grivvet/ui/basic.h"
#include "kit/widgets/buttons.h"
#include "simulation/fighter.h"
#include "ui/screens/routes.h"

namespace grivvet::app {

using namespace grivvet::ui;

namespace {

TextStyle pixel(double size, QColor color) {
  return TextStyle{
      .fontFamily = QString::fromLatin1(Fonts::kPixelFamily), .fontSize = size, .color = color};
}

}  // namespace

WidgetPtr matchIntroScreen(const Fighter& player, const Fighter& enemy,
                           std::function<void()> onFight) {
  auto name = [](const Fighter& f) {
    return QStringLiteral("%1  Lv.%2").arg(QString::fromStdString(f.name)).arg(f.level);
  };
  return ColoredBox(
      QColor(0xFF1B0F0A),
      Center(Column(
          {.mainAxisSize = MainAxisSize::Min,
           .children = {
               Text::make({.text = name(player), .style = pixel(16, QColor(0xFFDCEDC8))}),
               SizedBox::make({.height = 16}),
               Text::make({.text = QStringLiteral("VS"), .style = pixel(28, QColor(0xFFFFD700))}),
               SizedBox::make({.height = 16}),
               Text::make({.text = name(enemy), .style = pixel(16, QColor(0xFFFFAB91))}),
               SizedBox::make({.height = 40}),
               kit::GrivvButton::make(kit::GrivvButton::styled(kit::ButtonLook::confirm(),
                                                               {.label = QStringLiteral("Fight"),
                                                                .onPressed = std::move(onFight),
                                                                .height = 52,
                                                                .width = 280,
                                                                .fontSize = 14}))}})));
}

}  // namespace grivvet::app
