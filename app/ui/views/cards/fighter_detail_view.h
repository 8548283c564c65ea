#pragma once
// One fighter over the whole screen: its half of the versus page slides in over a dimmed backdrop;
// its items and moves open their detail cards, a tap on the backdrop closes it, and an optional
// FIGHT challenges the fighter. A loader may replace the fighter shown once it answers.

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

// The content's horizontal offset in screen widths at controller value t: from 1.2 widths off
// its side to its place during the first 15 %.
double fighterDetailSlide(double t, bool fromLeft);

}  // namespace grivvet::app
