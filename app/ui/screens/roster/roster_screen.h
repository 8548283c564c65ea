#pragma once
// The roster dialog (reached through routes.h): the ROSTER tab's grid of fighter cards (select,
// rename, delete, offline battles) and the RECRUIT tab. The pure parts are here for the tests.

#include "simulation/fighter.h"

#include <QString>
#include <QStringList>

#include <set>
#include <string>
#include <vector>

namespace grivvet::app {

// Unlocked species the player has not looked at on the RECRUIT tab (starters and texts that
// name no species do not count).
int recruitBadgeCount(const std::vector<std::string>& unlocked, const QStringList& seen);
// The seen list after the RECRUIT tab was shown: every unlocked entry added once, in order.
QStringList markUnlockedSeen(const QStringList& seen, const std::vector<std::string>& unlocked);
// Cells of the roster grid: 16 at least, then whole rows of 4 so that every fighter has one.
int rosterCellCount(std::size_t fighters);

}  // namespace grivvet::app
