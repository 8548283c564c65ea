#pragma once
// A full-page view of one fighter over a dimmed backdrop: portrait, name, level and stats; a tap
// on the backdrop closes it.

#include "grivvet/ui/framework.h"
#include "simulation/fighter.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace grivvet::app {

struct FighterDetailViewArgs {
  Fighter fighter;
  std::function<void()> onClose;
  bool fromLeft = true;
  bool skipAnimation = false;
  // FIGHT, centred above the bottom edge, when given.
  std::function<void()> onFight;
  // The fighter in full, which replaces the one shown when it arrives; a failure keeps it.
  std::function<QCoro::Task<std::optional<Fighter>>()> loadFullFighter;
};
ui::WidgetPtr fighterDetailView(FighterDetailViewArgs a);

}  // namespace grivvet::app
