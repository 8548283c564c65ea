#pragma once
// Theme piece kits: per element, the sheet of small pixel pieces a hit, block or floor effect
// throws, its tint and the numbers a hit throws them with; and the choice of kit for an ability,
// an element or a palette.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include "qt_keywords.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "fx/ability_palette.h"
#include "fx/character/theme_mote.h"

namespace grivvet {
class BattleAction;
class Component;
class ImageCache;
class VisualRandom;
}  // namespace grivvet

namespace grivvet::game {

struct ThemeMoteSheet {
  QString path;
  ThemeCellWidths rows;
  // Row uniform among the rows, then a column uniform among that row's columns.
  std::pair<int, int> pick(VisualRandom& random) const;
  // The loaded image, or a null image.
  QImage image() const;
};
const ThemeMoteSheet& aetherMoteSheet();
const ThemeMoteSheet& techMoteSheet();
const ThemeMoteSheet& hitSparkMoteSheet();
const ThemeMoteSheet& natureThemeSheet();

struct ThemeBurst {
  double dir = 1;
  int hostPriority = 0;
  double speed = 1;
  double spreadX = 0.25;
  double spreadY = 0.15;
};

// (parent, at, count, fighterBox, values) -> pieces thrown.
using ThemeBurstFn = std::function<int(Component&, QPointF, int, double, const ThemeBurst&)>;
struct ThemeFloorArgs {
  QPointF at;
  int count = 0;
  double dir = 1;
  double fighterBox = 0;
  double speed = 1;
};
// (game, drop) -> pieces dropped.
using ThemeFloorFn = std::function<int(Component&, const ThemeFloorArgs&)>;

struct ThemePiece {
  const ThemeMoteSheet* sheet;
  int row, column;
};

struct ThemePieces {
  QString element;
  const ThemeMoteSheet* sheet = nullptr;
  std::optional<QColor> tint;
  ThemeBurstFn burstFn;
  ThemeFloorFn floorFn;
  int hitCount = 10;
  double hitHeight = 0.5;
  double speed = 1;
  double spreadY = 0.15;
  double clodShare = 0.3;

  int burst(Component& parent, QPointF at, int count, double fighterBox,
            const ThemeBurst& values = {}) const;
  int floor(Component& game, const ThemeFloorArgs& drop) const;
  std::optional<ThemePiece> piece(VisualRandom& random) const;
  // A spinning piece (not yet added), or null without a sheet.
  std::unique_ptr<ThemePieceSprite> sprite(QPointF position, double size, int priority = 0,
                                           VisualRandom* random = nullptr, double spin = 0) const;
};

const ThemePieces& aetherTalonPieces();
const ThemePieces& shadowPieces();
const ThemePieces& naturePieces();
const ThemePieces& stonePieces();
const ThemePieces& aetherPieces();
const ThemePieces& techPieces();
// The hit-spark kit of an element, built once per element and kept.
const ThemePieces& hitSparkPiecesFor(const QString& element);

struct ThemeQuery {
  std::optional<QString> abilityId;
  std::optional<QString> element;
  fx::PaletteRef palette;
};
// The kit of an ability, palette or element; null where none plays (fire and poison).
const ThemePieces* themePiecesFor(const ThemeQuery& query);
const ThemePieces* themePiecesForAction(const BattleAction& action);
// Fire and poison abilities bring their own hit effects and take no kit.
bool isFrozenFxAbility(const QString& abilityId);

// Loads the aether, tech and hit-spark sheets (each once); a failed load leaves its pieces blank.
QCoro::Task<> loadThemeMoteSheets(ImageCache& cache);
// Its step of the effect art preload.
void registerThemePieceArtSteps();

}  // namespace grivvet::game
