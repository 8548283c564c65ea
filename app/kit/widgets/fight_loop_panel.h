#pragma once
// FightLoopPanel: the fighter's ability loop as a strip of square cells as high as the strip.
// Every cell takes ability drops at its loop index; filled cells are drag sources and open the
// ability's details on a tap. When the loop plus two spare cells does not fit, the strip pages
// with two chevrons. It changes nothing itself: drops and taps go to its owner.

#include "grivvet/ui/basic.h"
#include "models/inventory_drag_data.h"

#include <QSet>

#include <functional>

namespace grivvet::kit {

// The strip's arrangement for a width, height, loop length and page offset.
struct FightLoopLayout {
  int cells = 1;
  bool paging = false;
  int offset = 0;  // reset to 0 when the loop fits
  bool leftEnabled = false, rightEnabled = false;
};
FightLoopLayout fightLoopLayout(double width, double height, int abilities, int offset);

class FightLoopPanel final : public ui::StatefulWidget {
 public:
  struct Args {
    std::vector<ActionPtr> abilities;
    std::function<void(const ActionPtr&)> onTap;
    std::function<void(const InventoryDragData&, int loopIndex)> onAccept;
    std::function<void(const EntrySlot&)> onDragStart;
    std::function<void()> onDragEnd;
    QSet<QString> rewardIds;
    bool upgrade = false;
    bool highlightsEnabled = false;
    ui::Key key;
  };
  explicit FightLoopPanel(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<FightLoopPanel>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

}  // namespace grivvet::kit
