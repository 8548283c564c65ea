#pragma once
// A fighter's place in its ability loop during a battle: four slots at the bottom of the screen,
// the ability used last first and the three that follow, sliding and bouncing as the scene
// publishes log entries; once-per-battle abilities leave the loop after their use. A tap on a
// slot shows the ability's tooltip.

#include "grivvet/ui/framework.h"
#include "grivvet/ui/listenable.h"
#include "grivvet/ui/render_paint.h"
#include "simulation/battle_log.h"
#include "simulation/fighter.h"

#include <QColor>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace grivvet::app {

// The strip's positions in the loop, apart from its frames. Loop indices run 0..n-1; a position k
// counts slots from the first (0).
struct AbilityLoopStrip {
  int currentIndex = 0;  // loop index at the first position
  int targetIndex = 0;   // where the running slide ends
  int slideSteps = 1;    // positions the running slide moves
  std::set<int> removed;
  std::optional<int> pendingLeft;  // once-per-battle index removed when the current step ends

  enum class Move { none, bounce, slide };

  int positionAt(int k, int n) const;
  int stepsTo(int t, int n) const;
  // The slot at position k; v is the slide's eased value (0 at rest).
  static double opacityForSlot(int k, int steps, double v);
  // The strip's answer to a log entry: slide state and pending removal updated; what to animate.
  Move onEntry(const BattleLog& entry, const Fighter& fighter);
  void applyPendingLeftSlot();
  // The slide has ended: the target stands first.
  void endSlide();
};

// The small glyph of an ability type (sword, arrow, prongs, ring, plus) on a 12 by 12 grid.
class ActionTypeSilhouettePainter final : public ui::CustomPainter {
 public:
  ActionTypeSilhouettePainter(ActionType type, QColor color) : type_(type), color_(color) {}
  void paint(QPainter& painter, QSizeF size) override;
  bool shouldRepaint(const ui::CustomPainter& old) const override;
  // Left, top, right, bottom in grid units.
  static std::vector<QRectF> rectsFor(ActionType type);

 private:
  ActionType type_;
  QColor color_;
};

// Slot frame and tooltip colour of an ability type.
QColor loopTypeColor(ActionType type);
// The tooltip card's left edge for a display whose left edge is at x on a screen that wide.
double loopTooltipLeft(double displayLeft, double screenWidth);

ui::WidgetPtr battleAbilityLoopDisplay(std::shared_ptr<const Fighter> fighter,
                                       ui::ValueNotifier<std::optional<BattleLog>>& log,
                                       double size = 48);

}  // namespace grivvet::app
