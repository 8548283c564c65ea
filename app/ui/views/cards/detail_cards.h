#pragma once
// The detail cards of one ability and one item. Until the loadout's cards are built they show the
// name and description with a close control only (no footer actions).

#include "grivvet/ui/framework.h"
#include "models/item.h"
#include "simulation/battle_action.h"

#include <functional>

namespace grivvet::app {

ui::WidgetPtr actionDetailCard(ActionPtr action, std::function<void()> onClose,
                               bool inLoop = false);
ui::WidgetPtr itemDetailCard(ItemPtr item, std::function<void()> onClose, bool equipped = false);

}  // namespace grivvet::app
