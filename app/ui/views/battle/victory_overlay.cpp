#include "ui/views/battle/victory_overlay.h"

#include "grivvet/ui/basic.h"
#include "kit/widgets/buttons.h"

namespace grivvet::app {

using namespace grivvet::ui;

WidgetPtr victoryOverlay(std::function<void()> onContinue) {
  return Align::make({.alignment = Alignment(0, 0.6),
                      .child = kit::GrivvButton::make({.label = QStringLiteral("Continue"),
                                                       .onPressed = std::move(onContinue),
                                                       .height = 52,
                                                       .width = 280,
                                                       .fontSize = 14})});
}

}  // namespace grivvet::app
