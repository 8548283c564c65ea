#pragma once
// A fighter's ability loop during a battle: the loop's abilities in a strip that marks the one the
// fighter used last, following the scene's current log entry.

#include "grivvet/ui/framework.h"
#include "grivvet/ui/listenable.h"
#include "simulation/battle_log.h"
#include "simulation/fighter.h"

#include <memory>
#include <optional>

namespace grivvet::app {

// The loop index the strip marks after `entry` (none before the fighter's first entry; the
// previous mark stays for entries of the other fighter).
std::optional<int> loopMarkAfter(const Fighter& fighter, const BattleLog& entry,
                                 std::optional<int> previous);

ui::WidgetPtr battleAbilityLoopDisplay(std::shared_ptr<const Fighter> fighter,
                                       ui::ValueNotifier<std::optional<BattleLog>>& log,
                                       double size = 48);

}  // namespace grivvet::app
