#pragma once
// A full-page view of one fighter over a dimmed backdrop: portrait, name, level and stats; a tap
// on the backdrop closes it.

#include "grivvet/ui/framework.h"
#include "simulation/fighter.h"

#include <functional>

namespace grivvet::app {

struct FighterDetailViewArgs {
  Fighter fighter;
  std::function<void()> onClose;
  bool fromLeft = true;
  bool skipAnimation = false;
};
ui::WidgetPtr fighterDetailView(FighterDetailViewArgs a);

}  // namespace grivvet::app
