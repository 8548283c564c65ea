#pragma once
// The rarity frame around an ability's symbol, tinted by the kind of ability.

#include "grivvet/ui/framework.h"
#include "models/item.h"

#include <QColor>

namespace grivvet::kit {

enum class AbilityFrameType { attack, support, tactical, heal };

struct AbilityFrameArgs {
  AbilityFrameType type = AbilityFrameType::attack;
  ItemRarity rarity = ItemRarity::common;
  double size = 32;
  ui::WidgetPtr symbol;
  QColor tint = Qt::white;
};
ui::WidgetPtr AbilityFrame(AbilityFrameArgs a);

// The rim colour of each rarity.
QColor abilityRarityColour(ItemRarity rarity);

}  // namespace grivvet::kit
