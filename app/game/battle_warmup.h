#pragma once
// Work that a battle's first frames would otherwise do on first use, done while the battle loads:
// the pre-scaled copies of the backdrop layers and the legendary rows' copies of the display font.

#include <QColor>
#include <QSizeF>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace grivvet {
class BattleAction;
class Fighter;
struct BattleLog;
class PositionComponent;
}  // namespace grivvet

namespace grivvet::game {

// Whether an ability the battle can show answers `uses`: either fighter's abilities, the parts of
// their combinations, or an ability the log names.
bool battleUses(const Fighter* left, const Fighter* right, const std::vector<BattleLog>& log,
                const std::function<bool(const BattleAction&)>& uses);
// Whether a fire aura can show in the battle: an ability of either fighter or of the log takes
// the fire or the poison palette (an aura hugs the caster, or the paralysis victim).
bool battleShowsFireAura(const Fighter* left, const Fighter* right,
                         const std::vector<BattleLog>& log);
// Whether an aura that leans with its body's motion can show: one of the poison palette.
bool battleShowsLeaningAura(const Fighter* left, const Fighter* right,
                            const std::vector<BattleLog>& log);
// The (colour, accent) of every legendary row the battle's abilities can show (a legendary cast
// name, or the row a legendary ability's own effect shows): both fighters' abilities and those
// the log names.
std::vector<std::pair<QColor, QColor>> legendaryCastColours(const Fighter* left,
                                                            const Fighter* right,
                                                            const std::vector<BattleLog>& log);
// Makes the legendary rows' atlas filters (the same for every colour) in the shared
// filtered-image cache when the battle can show a legendary row; answers how many were made now.
int warmLegendaryTints(const std::vector<std::pair<QColor, QColor>>& colours);
// Draws each backdrop layer twice, as the stage draws it unmoved, into a scratch image of the
// view, so that what a layer keeps from one frame to the next (a pre-scaled copy, a shader
// world's texel-sized output) exists before the first frame; and readies the layers' copies
// at a held zoom (memory, one layer a frame).
void warmLayerCopies(const std::vector<PositionComponent*>& layers, QSizeF view, double dpr);
// Builds the fire models' noise lattices, loads the fire spark sheet and measures its cells and
// those of the loaded theme piece and poison bubble sheets, which the first fireball, spark or
// piece (a drain's arrival, a hit's sparks, a burning floor, a venom glob's bubbles) would
// otherwise do mid-battle; answers whether any measuring was done now.
bool warmSparkArt();

}  // namespace grivvet::game
