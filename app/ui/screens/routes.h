#pragma once
// How a screen reaches another: through these builders, never through another screen's header, so
// a screen can be rebuilt without touching its callers. Each builder is defined in the folder of
// the screen it builds (named in the comment above it).

#include "grivvet/ui/framework.h"

#include <QString>

#include <functional>

namespace grivvet {
class Fighter;
}

namespace grivvet::app {

// first_run/: the first-run character selection.
ui::WidgetPtr characterSelectionScreen();

// roster/: the player's fighters.
ui::WidgetPtr rosterScreen(int fighters);

// dashboard/: the hub of the active fighter.
ui::WidgetPtr fighterDashboard(const QString& fighterName, long long level);

// fight_road/: the versus page before a battle: both fighters and FIGHT, which calls onFight.
ui::WidgetPtr matchIntroScreen(const Fighter& player, const Fighter& enemy,
                               std::function<void()> onFight);

}  // namespace grivvet::app
