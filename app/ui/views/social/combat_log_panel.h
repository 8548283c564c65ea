#pragma once
// The actions of a stored battle, three to a page, rebuilt on this machine by running the battle
// simulation again on the record's two fighter snapshots and its seed.

#include "grivvet/ui/framework.h"
#include "protocol/match_history_entry.h"
#include "protocol/match_record.h"
#include "simulation/fighter.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace grivvet::app {

struct CombatLogRow {
  ActionPtr action;
  bool isOpponent = false;
};

struct CombatLog {
  std::vector<CombatLogRow> rows;
  bool requiresUpdate = false;
  // The two sides as the viewer saw them; absent without a rebuilt record.
  std::optional<Fighter> you, opponent;
};

inline constexpr int kCombatLogPageSize = 3;

// The viewer is the snapshot fighter whose id is `viewerId` (a defender is the record's second
// fighter); when neither is, the record's first. Errors are logged and give no rows.
CombatLog rebuildCombatLog(const protocol::MatchRecord* record, const std::string& viewerId);
int combatLogPageCount(std::size_t rows);

// Opens the fighter view of a fighter known by name, species and level only: a placeholder with
// fixed stats and the two core moves.
void showFighterDetails(ui::BuildContext& context, std::int64_t level, const QString& name,
                        const QString& species);
// The same view for a fighter known in full (a record's snapshot).
void showFighterDetails(ui::BuildContext& context, const Fighter& fighter);
Fighter placeholderFighter(std::int64_t level, const QString& name, const QString& species);

ui::WidgetPtr combatLogPanel(protocol::MatchHistoryEntry entry,
                             std::optional<protocol::MatchRecord> record, std::string viewerId);

}  // namespace grivvet::app
