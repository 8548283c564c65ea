#pragma once
// The result overlay that the battle page registers as "victory". Until the chest and the reward
// choice exist it shows one Continue button.

#include "grivvet/ui/framework.h"

#include <functional>

namespace grivvet::app {

ui::WidgetPtr victoryOverlay(std::function<void()> onContinue);

}  // namespace grivvet::app
