/*
 * Gives the two earth abilities a kit whose floor function drops stone motes and returns how many
 * it made; other abilities get none.
 */
#include "fx/character/theme_pieces.h"

#include "fx/earth/stone_skin_fx.h"

namespace grivvet::game {

std::optional<ThemePieces> themePiecesFor(const QString& abilityId, const QString&) {
  if (abilityId != QLatin1String("stone_skin") && abilityId != QLatin1String("earth_shatter"))
    return std::nullopt;
  return ThemePieces{[](Component& game, const ThemeFloorArgs& a) {
    return int(spawnStoneFloorMoteList(game, a.at, a.count, a.fighterBox).size());
  }};
}

}  // namespace grivvet::game
