#pragma once
// The reward card (views/rewards/reward_card.h) at a width its caller chooses: the screens lay
// several side by side. It sizes itself to clamp(20 % of the screen width, 240, 600) wide and
// 1.62 times that high unless a width is given.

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
