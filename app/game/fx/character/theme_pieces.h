#pragma once
// Element-themed piece kits (least form for the earth family until the character effects land).

#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

namespace grivvet {
class Component;
}

namespace grivvet::game {

struct ThemeFloorArgs {
  QPointF at;
  int count = 0;
  double dir = 1;
  double fighterBox = 0;
  double speed = 1;
};
// `floor` drops pieces around a floor point and gives how many.
struct ThemePieces {
  std::function<int(Component& game, const ThemeFloorArgs& args)> floor;
};
// The stone kit for "stone_skin" and "earth_shatter"; none otherwise for now.
std::optional<ThemePieces> themePiecesFor(const QString& abilityId, const QString& element);

}  // namespace grivvet::game
