#pragma once
// The RECRUIT tab (reached through routes.h): the twenty species by status, their details, and
// recruiting a new fighter with a name. The pure parts are here for the tests.

#include "models/species.h"

#include <QString>

#include <string>
#include <vector>

namespace grivvet::app {

enum class SpeciesStatus { starter, unlocked, locked };
SpeciesStatus speciesStatus(Species species, const std::vector<std::string>& unlocked);
// The twenty species, starters first, then unlocked, then locked, catalogue order within each.
std::vector<Species> recruitGridOrder(const std::vector<std::string>& unlocked);
// A recruit name is valid when its trimmed length is 3 to 12 UTF-16 units.
bool recruitNameValid(const QString& text);
// The stat bar colour for a fraction of its reference maximum.
unsigned statBarColour(double fraction);

}  // namespace grivvet::app
