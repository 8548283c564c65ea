#pragma once
// One fighter's half of the versus page: its background theme and pattern, intro pose, name,
// level, stats, equipped items and special moves, each popping in on its own delay unless
// skipped; taps on an item or a move are reported. The match intro shows two of them, the
// fighter detail view one.

#include "core/services/app_asset_loader.h"
#include "grivvet/ui/basic.h"
#include "kit/widgets/background_theme.h"
#include "simulation/fighter.h"

#include <QImage>
#include <QPainterPath>
#include <QSizeF>

#include <functional>
#include <memory>

namespace grivvet::app {

enum class IntroSide { left, right };

// The clip of one half: the line from (0.6 w, 0) to (0.4 w, h) splits the area.
QPainterPath diagonalClip(IntroSide side, QSizeF size);

// When each element of a half pops in, in milliseconds from the moment the half is shown; the
// delay base is the position factor × 10,000 ms (0.14 for the player, 0.44 for the opponent).
struct IntroSideDelays {
  int base = 0;
  int image = 0, name = 0, level = 0;
  int stat(int i) const { return statFirst + 500 * i; }
  int item(int k) const { return itemFirst + 200 * k; }
  int move(int k) const { return moveFirst + 200 * k; }
  int statFirst = 0, itemFirst = 0, moveFirst = 0;
};
IntroSideDelays introSideDelays(double positionFactor, IntroSide side);

struct MatchIntroSideArgs {
  std::shared_ptr<const Fighter> fighter;
  kit::BackgroundTheme theme;
  kit::BackgroundPattern pattern;
  IntroSide side;
  double factor;
  bool skip;
  std::shared_ptr<const SpriteSheetMap> icons;
  QImage statsIcons;
  std::function<void(ActionPtr)> onAbility;
  std::function<void(ItemPtr)> onItem;
};
// Cut to its side of the line (diagonalClip) and hit only there.
ui::WidgetPtr matchIntroSide(const MatchIntroSideArgs& a);

// The black divider along the diagonal; taps pass through it.
ui::WidgetPtr diagonalLine();

// Off: the divider is stroked on every paint instead of blended from its kept coverage (tests
// compare the two drawings).
inline bool dividerCoverageKept = true;

}  // namespace grivvet::app
