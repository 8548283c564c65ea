#pragma once
// InventoryGrid: a fighter's 200 inventory slots as a scrolling grid of framed square cells. Every
// filled cell is a drag source and every cell a drop target for loadout drags; the grid decides
// which drops each cell takes and reports them (move in from gear or loop, reorder, combine) but
// changes nothing itself. It can show all slots or only gear or only abilities, veils what cannot
// combine with the ability being combined, reveals rewarded entries and scrolls to the first.

#include "grivvet/ui/animation.h"
#include "models/equipment.h"
#include "models/inventory_drag_data.h"

#include <QSet>

#include <functional>
#include <optional>

namespace grivvet::kit {

enum class InventoryFilter { all, gear, abilities };

// Two slots may combine: they are distinct slots that both hold abilities the combine rules
// accept. The fighter's level plays no part here: below the combine level a drop on a partner
// still offers the combine (its owner sets no combine source there, so nothing is veiled).
bool combineEligible(const EntrySlot& source, const std::optional<EntrySlot>& target);

// What a cell does with a drop.
enum class CellDrop { refuse, nothing, combine, fromOutside, reorder };
// The all view's cell at `index` (entry or empty) for a payload.
CellDrop allViewDrop(const InventoryDragData& drag, const std::optional<EntrySlot>& cell,
                     std::int64_t index);
// A cell of the gear or abilities view.
CellDrop filteredViewDrop(const InventoryDragData& drag, const EntrySlot& cell);

// The offset that centres the row of slot `index`: row × (10 + cell) + 5 + cell / 2 − viewport / 2.
double inventoryScrollTarget(std::int64_t index, int columns, double cellSize, double viewport);
// The cell side for a width: (width − 10 − (columns − 1) × 10) / columns.
double inventoryCellSize(double width, int columns);

class InventoryGrid final : public ui::StatefulWidget {
 public:
  struct Args {
    Inventory inventory;
    std::function<void(const EntrySlot&, std::int64_t)> onTap;
    int columns = 4;
    QSet<QString> rewardIds;
    bool upgrade = false;
    bool highlightsEnabled = false;
    std::function<void(const EntrySlot&, std::int64_t)> onDropFromOutside;
    std::function<void(std::int64_t from, std::int64_t to)> onReorder;
    std::function<void(const EntrySlot&)> onDragStart;
    std::function<void()> onDragEnd;
    InventoryFilter filter = InventoryFilter::all;
    std::optional<EntrySlot> combineSource;
    std::function<void(const InventoryDragData&, const EntrySlot&, std::int64_t)> onCombine;
    bool scrollToReward = false;
    ui::Animation* revealAnimation = nullptr;
    ui::Key key;
  };
  explicit InventoryGrid(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static ui::WidgetPtr make(Args a) { return std::make_shared<InventoryGrid>(std::move(a)); }
  std::shared_ptr<ui::State> createState() const override;
  Args args;
};

}  // namespace grivvet::kit
