#pragma once
// RewardContent: the body of a reward card or the reward pop-up. It picks a layout by what the
// option carries (ability, item, new character, or a resource such as gold) and draws its picture,
// name, description, upgrade line and SELECT; a tap on an ability's or item's picture opens its
// detail card.

#include "grivvet/ui/basic.h"
#include "models/reward_option.h"

#include <functional>

namespace grivvet::app {

struct RewardContentArgs {
  RewardOption option;
  double width = 240, height = 388.8;
  QColor color;
  bool showSelect = false;
  ActionPtr currentAction;
  std::function<void()> onSelect;
  bool showDescription = true;
  bool compact = false;
};
ui::WidgetPtr RewardContent(RewardContentArgs args);

}  // namespace grivvet::app
