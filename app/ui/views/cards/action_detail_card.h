#pragma once
// ActionDetailCard: the detail card of one ability on the shared shell: its framed icon and
// rarity, type and level badges, the description (generated from the level-scaled power when the
// catalogue has none), power, energy and speed, the effects it applies and, for a combo, its
// components. Read-only unless the opener passes loadout actions (only the dashboard does).

#include "grivvet/ui/basic.h"
#include "simulation/battle_action.h"

#include <functional>
#include <optional>

namespace grivvet::app {

struct ActionDetailCardArgs {
  ActionPtr action;
  std::function<void()> onClose;
  std::function<void()> onAddToLoop;
  std::function<void()> onRemove;
  bool isInLoop = false;
  std::function<void()> onCombine;
  std::function<void()> onSplit;
  std::optional<std::int64_t> splitCost;
};
ui::WidgetPtr ActionDetailCard(ActionDetailCardArgs args);

// The card's description: the ability's own text, else the type's sentence with the power of the
// ability at its level.
QString actionCardDescription(const BattleAction& action);

// The energy stat: cost in cyan without a marker, cost in red with a minus, or the gain in green
// with a plus (the cost then is not shown).
struct EnergyStat {
  std::int64_t value;
  QColor color;
  enum class Marker { none, minus, plus } marker;
  QString statKey;
};
EnergyStat actionEnergyStat(const BattleAction& action);

// The footer's buttons in order, by the callbacks given.
QStringList actionFooterLabels(const ActionDetailCardArgs& args);

// The tint of an ability of each type on its cards: deploy reads purple here (the battle HUD
// has its own, actionTypeTint).
QColor actionCardTint(ActionType t);

}  // namespace grivvet::app
