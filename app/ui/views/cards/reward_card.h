#pragma once
// One choosable reward as a card: rarity-coloured frame, icon, title, description, and an
// optional SELECT button. It sizes itself to clamp(20 % of the screen width, 240, 600) wide and
// 1.62 times that high.

#include "grivvet/ui/framework.h"
#include "models/reward_option.h"
#include "simulation/battle_action.h"

#include <functional>

namespace grivvet::app {

double rewardCardWidth(double screenWidth);

struct RewardCardArgs {
  RewardOption option;
  std::function<void()> onSelect;
  bool shadow = true;
  ActionPtr currentAbility;  // the fighter's copy, to show an upgrade from its level
  bool showSelectButton = true;
  double width = 0;  // 0: the width for a 1280-wide screen
};
ui::WidgetPtr rewardCard(RewardCardArgs a);

}  // namespace grivvet::app
