#pragma once
// EquipmentSlot: one of the four gear positions: the position's outline glyph when empty, else the
// item's icon under a pixel rim in its rarity colour. A draggable slot drags its item out as a new
// gear slot (no indexes); a tap clicks and reports. The inventory grid draws items with the same
// visual, without callbacks.

#include "grivvet/ui/basic.h"
#include "models/item.h"

#include <functional>

namespace grivvet::kit {

// The rim colour of a rarity: its colour mixed 35 % toward the panel brown.
QColor equipmentRimColor(ItemRarity rarity);

// The item's icon under its rim, s × s.
ui::WidgetPtr equipmentItemVisual(const ItemPtr& item, double size);

class EquipmentSlot final : public ui::StatelessWidget {
 public:
  struct Args {
    ItemSlot position = ItemSlot::head;
    ItemPtr item;
    std::function<void()> onTap;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;
    bool draggable = false;
    ui::Key key;
  };
  explicit EquipmentSlot(Args a) : StatelessWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<EquipmentSlot>(std::move(a)); }
  ui::WidgetPtr build(ui::BuildContext& context) const override;
  Args args;
};

}  // namespace grivvet::kit
