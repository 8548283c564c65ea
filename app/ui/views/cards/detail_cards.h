#pragma once
// The read-only detail cards as the match intro and other non-loadout openers show them: only a
// close action, no footer.

#include "ui/views/cards/action_detail_card.h"
#include "ui/views/cards/item_detail_card.h"

namespace grivvet::app {

inline ui::WidgetPtr actionDetailCard(ActionPtr action, std::function<void()> onClose,
                                      bool inLoop = false) {
  return ActionDetailCard(
      {.action = std::move(action), .onClose = std::move(onClose), .isInLoop = inLoop});
}
inline ui::WidgetPtr itemDetailCard(ItemPtr item, std::function<void()> onClose,
                                    bool equipped = false) {
  return ItemDetailCard(
      {.item = std::move(item), .onClose = std::move(onClose), .isEquipped = equipped});
}

}  // namespace grivvet::app
