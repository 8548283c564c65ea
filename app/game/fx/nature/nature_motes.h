#pragma once
// Nature motes: tiny leaf bits and earth clods cut from the nature mote sheet and thrown as short
// sparks around a point (vine dust, vine travel, stone flakes, the nature kits' bursts).

#include <QImage>
#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/position_component.h"
#include "engine/visual_random.h"
#include "fx/character/theme_mote.h"

namespace grivvet::game {

// Cell widths in texels: row 0 leaf bits (columns 2..5 used), row 1 clods from small to large.
inline constexpr std::array<std::array<int, 6>, 2> kNatureMoteWidths{
    {{21, 21, 19, 19, 18, 18}, {5, 6, 7, 9, 12, 14}}};

// The widths as a theme sheet's rows.
const ThemeCellWidths& natureMoteCellWidths();

// A theme mote of the nature mote sheet.
class NatureMote : public ThemeMote {
 public:
  NatureMote(int column, QImage image, QPointF position, int priority, VisualRandom& random,
             double size, int row);
};

struct NatureMotesOptions {
  double clodShare = 0.3;
  int hostPriority = 0;
};
std::vector<NatureMote*> spawnNatureMotes(Component& parent, QPointF at, int count, double size,
                                          double spreadX, double spreadY,
                                          NatureMotesOptions options = {});
int spawnNatureFloorMotes(Component& game, QPointF at, int count, double fighterBox);
std::pair<int, int> natureMotePiece(VisualRandom& random, double clodShare);
bool isNatureFxAbility(const std::optional<QString>& abilityId);

// The sheet, once loaded (null image before).
QImage natureMoteSheet();
QCoro::Task<> loadNatureMoteSheet(Component& game);

}  // namespace grivvet::game
