#pragma once
// The dashboard's panels of the shown fighter: the character panel (portrait, name, level, gold
// and experience boxes whose taps skip a reward count), the stats rows and the fight-loop strip.

#include "grivvet/ui/framework.h"
#include "simulation/fighter.h"
#include "simulation/stats.h"

#include <QImage>

#include <functional>

namespace grivvet::app {

struct DashboardCharacterPanelArgs {
  Fighter fighter;
  double scale = 36;
  std::function<void()> onTap;
  bool levellingUp = false;
  std::function<void()> onGoldSkip, onXpSkip;
  int badgeCount = 0;
};
ui::WidgetPtr dashboardCharacterPanel(DashboardCharacterPanelArgs a);

ui::WidgetPtr dashboardStatsPanel(const Fighter& fighter, QImage statsIcons, const Stats& shown);

// The abilities of the fighter's loop in order.
ui::WidgetPtr fightLoopPanel(const Fighter& fighter, double height);

// A green bubble with an up arrow and the places gained.
ui::WidgetPtr rankUpBubble(int placesGained);

}  // namespace grivvet::app
