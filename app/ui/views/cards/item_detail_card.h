#pragma once
// ItemDetailCard: the detail card of one item on the shared shell: its icon, rarity and level
// badges, gear-position badge, the non-zero stat bonuses, its passives, and EQUIP or UNEQUIP when
// the opener passes them (only the dashboard does).

#include "grivvet/ui/basic.h"
#include "models/item.h"

#include <functional>

namespace grivvet::app {

struct ItemDetailCardArgs {
  ItemPtr item;
  std::function<void()> onClose;
  std::function<void()> onEquip;
  std::function<void()> onUnequip;
  bool isEquipped = false;
};
ui::WidgetPtr ItemDetailCard(ItemDetailCardArgs args);

// "MAIN HAND" for the main hand, else the position's name in capitals.
QString itemSlotDisplayName(ItemSlot slot);

// The stat rows of a bonus: each non-zero value in the order health, attack, defense, speed,
// energy, drawn in red when negative.
struct ItemStatRow {
  QString value;
  QColor color;
  int iconIndex;
  QString statKey;
};
std::vector<ItemStatRow> itemStatRows(const Stats& bonus);

}  // namespace grivvet::app
