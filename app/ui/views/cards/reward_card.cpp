#include "ui/views/cards/reward_card.h"

#include "grivvet/ui/basic.h"
#include "ui/views/rewards/reward_card.h"

#include <algorithm>

namespace grivvet::app {

double rewardCardWidth(double screenWidth) {
  return rewardCardSize(screenWidth).width();
}

ui::WidgetPtr rewardCard(RewardCardArgs a) {
  // The card lays itself out from the screen width; a caller's width scales it to fit.
  auto card = RewardCard::make({.option = std::move(a.option),
                                .onSelect = std::move(a.onSelect),
                                .showShadow = a.shadow,
                                .currentAction = std::move(a.currentAbility),
                                .showSelect = a.showSelectButton});
  const double w = a.width > 0 ? a.width : rewardCardWidth(1280);
  return ui::SizedBox::make(
      {.width = w, .height = 1.62 * w, .child = ui::FittedBox::make({.child = card})});
}

}  // namespace grivvet::app
