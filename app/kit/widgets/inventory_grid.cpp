/*
 * Shows the inventory as a lazily built grid in which each cell is a drop target and filled cells
 * are also drag sources. Each layout pass records the cell size, the viewport height and the list
 * of visible cells; the item builders and the scroll to a reward then work from those records.
 * What a drop means is decided by free functions without state, one for the full view and one for
 * filtered views. The grid never changes the inventory: it reports the outcome through callbacks.
 */
#include "kit/widgets/inventory_grid.h"

#include "grivvet/ui/drag_drop.h"
#include "grivvet/ui/scroll.h"
#include "grivvet/ui/ui_root.h"
#include "kit/widgets/action_slot.h"
#include "kit/widgets/equipment_slot.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/reward_highlighter.h"
#include "kit/widgets/tappable_draggable.h"
#include "simulation/combine_rules.h"

#include <algorithm>

namespace grivvet::kit {
namespace {

const QColor kVeil(0, 0, 0, 0xB3);

QString idOf(const EntrySlot& e) {
  return QString::fromStdString(e.item ? e.item->id : e.action ? e.action->id : std::string());
}

// No callbacks are passed to the visual, because the TappableDraggable around a filled cell
// handles taps and drags.
ui::WidgetPtr plainVisual(const EntrySlot& e) {
  if (e.action) return ActionSlot::make({.ability = e.action});
  if (e.item) return EquipmentSlot::make({.position = e.item->slot, .item = e.item});
  return ui::SizedBox::shrink();
}

class InventoryGridState final : public ui::StateOf<InventoryGrid> {
 public:
  void didUpdateWidget(const ui::StatefulWidget& oldWidget) override {
    const auto& old = static_cast<const InventoryGrid&>(oldWidget);
    // Reacts only to the change from false to true, so a flag left on doesn't scroll again at each
    // rebuild. The scroll waits until after the frame because it needs sizes that layout records.
    // By then the state may be gone or unmounted, hence the weak pointer and the mounted check.
    if (!old.args.scrollToReward && widget().args.scrollToReward) {
      std::weak_ptr<ui::State> weak = keepAlive();
      ui::UiRoot::of(context()).addPostFrameCallback([weak] {
        auto s = weak.lock();
        if (s && s->mounted()) static_cast<InventoryGridState&>(*s).autoScroll();
      });
    }
  }

  ui::WidgetPtr build(ui::BuildContext&) override {
    auto* self = this;
    return ui::LayoutBuilder::make([self](ui::BuildContext&, const ui::BoxConstraints& c) {
      const auto& a = self->widget().args;
      // An unbounded side leaves the last known value in place; until one has been recorded,
      // autoScroll does nothing.
      if (c.hasBoundedWidth()) self->cellSize_ = inventoryCellSize(c.maxWidth, a.columns);
      if (c.hasBoundedHeight()) self->viewport_ = c.maxHeight;
      self->cells_ = self->visibleCells();
      const int count = int(self->cells_.size());
      return ui::LazyGrid::make(
          {.crossAxisCount = a.columns,
           .mainAxisSpacing = 10,
           .crossAxisSpacing = 10,
           .padding = ui::EdgeInsets::all(5),
           .itemCount = count,
           .itemBuilder = [self](ui::BuildContext&, int i) { return self->cellAt(i); },
           .itemKey = [self](int i) { return self->slotKey(i); },
           .controller = &self->controller_});
    });
  }

 private:
  // The index is the position in the inventory, not in the visible list. With gear, an empty place
  // and an ability stored in that order, the abilities view has one cell, and its index is 2.
  struct Cell {
    std::int64_t index;
    std::optional<EntrySlot> entry;
  };

  // The full view keeps empty places, since they are drop targets. Filtered views leave them out,
  // so there each cell has an entry, and dropOf depends on that.
  std::vector<Cell> visibleCells() const {
    const auto& a = widget().args;
    const auto entries = a.inventory.entries();
    std::vector<Cell> out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& e = entries[i];
      if (a.filter == InventoryFilter::all)
        out.push_back({std::int64_t(i), e});
      else if (e && ((a.filter == InventoryFilter::gear && e->item) ||
                     (a.filter == InventoryFilter::abilities && e->action)))
        out.push_back({std::int64_t(i), e});
    }
    return out;
  }

  // The key joins position and id, so when another item moves into a place, its cell starts afresh
  // instead of inheriting the old one's state. An index past the end gets a plain key, matching
  // the empty box from cellAt.
  ui::Key slotKey(int i) const {
    if (i >= int(cells_.size())) return ui::Key(i);
    const Cell& c = cells_[std::size_t(i)];
    if (!c.entry) return ui::Key(QStringLiteral("empty_slot_%1").arg(c.index));
    return ui::Key(QStringLiteral("slot_%1_%2").arg(c.index).arg(idOf(*c.entry)));
  }

  bool isReward(const EntrySlot& e) const { return widget().args.rewardIds.contains(idOf(e)); }

  // The 70 % veil over cells that cannot combine with the source.
  ui::WidgetPtr veiled(ui::WidgetPtr cell, const std::optional<EntrySlot>& entry) const {
    const auto& src = widget().args.combineSource;
    if (!src) return cell;
    // The source's own cell stays clear although combineEligible rejects it, so the player can
    // still see what was picked. Empty cells have no entry and are veiled.
    const bool own =
        entry && entry->slotType == src->slotType && entry->slotIndex == src->slotIndex;
    if (own || combineEligible(*src, entry)) return cell;
    // The veil ignores the pointer, so the covered cell still gets taps and drops.
    return ui::Stack::make({.fit = ui::StackFit::Expand,
                            .children = {cell, ui::IgnorePointer::make(ui::ColoredBox(kVeil))}});
  }

  ui::WidgetPtr revealed(const EntrySlot& e) const {
    const auto& a = widget().args;
    if (!isReward(e)) return plainVisual(e);
    // A reward stays hidden, with its panel still shown, until highlights are on and there is an
    // animation to bring it in. The elastic curve passes 1 before settling, so the icon briefly
    // grows beyond its final size.
    if (!a.highlightsEnabled || !a.revealAnimation) return ui::SizedBox::shrink();
    ui::WidgetPtr plain = plainVisual(e);
    ui::Animation* reveal = a.revealAnimation;
    return ui::AnimatedBuilder(*reveal, [reveal, plain](ui::BuildContext&) {
      return ui::Transform::scale(Curves::elasticOut(reveal->value()), plain);
    });
  }

  ui::WidgetPtr highlighted(const EntrySlot& e, ui::WidgetPtr visual, bool lit) const {
    const auto& a = widget().args;
    const bool reward = isReward(e);
    return GrivvetItemPanel::make(
        {.child = RewardHighlighter::make({.child = std::move(visual),
                                           .id = idOf(e),
                                           .isNew = reward && !a.upgrade,
                                           .isUpgrade = reward && a.upgrade,
                                           .enabled = a.highlightsEnabled}),
         .highlighted = lit,
         .hoverGrow = true});
  }

  ui::WidgetPtr filledCell(const EntrySlot& e, std::int64_t index, bool lit) {
    auto* self = this;
    // The dragged picture is given the cell's size explicitly, as it is drawn away from the grid's
    // cell constraints; 64 serves until a size has been recorded. The picture and the faded cell
    // left behind use the plain visual, without the reveal animation.
    const double side = cellSize_.value_or(64);
    return TappableDraggable::make(
        {.data = InventoryDragData{.entry = e, .inventoryIndex = index},
         .onTap =
             [self, e, index] {
               if (self->widget().args.onTap) self->widget().args.onTap(e, index);
             },
         .onDragStarted =
             [self, e] {
               if (self->widget().args.onDragStart) self->widget().args.onDragStart(e);
             },
         .onDragEnd =
             [self](const ui::DraggableDetails&) {
               if (self->widget().args.onDragEnd) self->widget().args.onDragEnd();
             },
         .child = veiled(highlighted(e, revealed(e), lit), e),
         .feedback = ui::IgnorePointer::make(
             ui::SizedBox::make({.width = side, .height = side, .child = plainVisual(e)})),
         .childWhenDragging =
             ui::Opacity::make({.opacity = 0.3, .child = highlighted(e, plainVisual(e), false)})});
  }

  ui::WidgetPtr cellAt(int i) {
    if (i >= int(cells_.size())) return ui::SizedBox::shrink();
    // Copied by value because the callbacks below can run after a new layout has replaced cells_;
    // a reference into the vector would then dangle.
    const Cell cell = cells_[std::size_t(i)];
    const bool all = widget().args.filter == InventoryFilter::all;
    auto* self = this;
    return ui::DragTarget::make(
        {.onWillAccept =
             [self, cell, all](const std::any& d) {
               // The pointer form of any_cast gives null for a foreign type, so such a drag is
               // refused without an exception. A result of nothing still counts as accepted: the
               // drop is taken and has no effect.
               const auto* drag = std::any_cast<InventoryDragData>(&d);
               if (!drag) return false;
               return self->dropOf(*drag, cell, all) != CellDrop::refuse;
             },
         .onAccept =
             [self, cell, all](const std::any& d) {
               self->accept(std::any_cast<const InventoryDragData&>(d), cell, all);
             },
         .builder = [self, cell](ui::BuildContext&, const std::vector<std::any>& candidates,
                                 const std::vector<std::any>&) -> ui::WidgetPtr {
           const bool lit = !candidates.empty();
           if (cell.entry) return self->filledCell(*cell.entry, cell.index, lit);
           return self->veiled(
               GrivvetItemPanel::make(
                   {.child = ui::SizedBox::expand(), .highlighted = lit, .hoverGrow = true}),
               std::nullopt);
         }});
  }

  CellDrop dropOf(const InventoryDragData& drag, const Cell& cell, bool all) const {
    // The entry is dereferenced without a check in filtered views, which is valid because
    // visibleCells puts no empty cells there.
    return all ? allViewDrop(drag, cell.entry, cell.index) : filteredViewDrop(drag, *cell.entry);
  }

  void accept(const InventoryDragData& drag, const Cell& cell, bool all) {
    const auto& a = widget().args;
    // The outcome is worked out again with the same function used while hovering, so both agree on
    // the same data. The dereferences rest on its results: combine is returned only for a filled
    // cell, reorder only for a drag with an inventory index.
    switch (dropOf(drag, cell, all)) {
      case CellDrop::combine:
        if (a.onCombine) a.onCombine(drag, *cell.entry, cell.entry->slotIndex);
        break;
      case CellDrop::fromOutside:
        if (a.onDropFromOutside) a.onDropFromOutside(drag.entry, cell.index);
        break;
      case CellDrop::reorder:
        if (a.onReorder) a.onReorder(*drag.inventoryIndex, cell.index);
        break;
      case CellDrop::refuse:
      case CellDrop::nothing:
        break;
    }
  }

  void autoScroll() {
    const auto& a = widget().args;
    // Scrolling is limited to the full view, where a cell's inventory index equals its place in
    // the grid; in a filtered view the row computed from it would be wrong.
    if (!cellSize_ || !viewport_ || a.filter != InventoryFilter::all || a.rewardIds.isEmpty())
      return;
    const auto entries = a.inventory.entries();
    std::optional<std::int64_t> first;
    for (std::size_t i = 0; i < entries.size() && !first; ++i)
      if (entries[i] && isReward(*entries[i])) first = std::int64_t(i);
    if (!first || !controller_.hasClients()) return;
    const double target = inventoryScrollTarget(*first, a.columns, *cellSize_, *viewport_);
    // Rewards near either end give targets outside the scroll range, so the value is clamped:
    // those rows end up as close to the centre as the range allows.
    controller_.animateTo(std::clamp(target, 0.0, controller_.maxScrollExtent()), 1.0,
                          Curves::easeOutCubic);
  }

  // The grid gets this controller's address, so it lives in the state, where it outlasts rebuilds
  // and keeps the scroll position.
  ui::ScrollController controller_;
  std::optional<double> cellSize_, viewport_;
  std::vector<Cell> cells_;
};

}  // namespace

bool combineEligible(const EntrySlot& source, const std::optional<EntrySlot>& target) {
  if (!target) return false;
  if (source.slotType == target->slotType && source.slotIndex == target->slotIndex) return false;
  if (!source.action || !target->action) return false;
  // validatePair returns a value when the pair is rejected, so an empty result means the two can
  // combine.
  return !CombineRules::validatePair(*source.action, *target->action).has_value();
}

CellDrop allViewDrop(const InventoryDragData& drag, const std::optional<EntrySlot>& cell,
                     std::int64_t index) {
  const bool fromInventory = drag.inventoryIndex.has_value();
  const bool eligible = combineEligible(drag.entry, cell);
  // A drag from the grid may land on any cell, one from the loop on an empty or combinable cell,
  // and one from elsewhere only on an empty cell.
  const bool accepts = fromInventory || (drag.loopIndex && eligible) || !cell;
  if (!accepts) return CellDrop::refuse;
  // The order of these tests sets priority. A grid drag from 2 onto 2 does nothing; onto a
  // combinable 5 it combines, and onto any other cell it reorders. The comparison is false when
  // there is no inventory index, so outside drags pass on to the later tests.
  if (drag.inventoryIndex == index) return CellDrop::nothing;
  if (cell && eligible) return CellDrop::combine;
  if (!fromInventory) return CellDrop::fromOutside;
  return CellDrop::reorder;
}

CellDrop filteredViewDrop(const InventoryDragData& drag, const EntrySlot& cell) {
  // Filtered views offer no reordering and no drops from outside, so whatever can't combine is
  // refused.
  if (!combineEligible(drag.entry, cell)) return CellDrop::refuse;
  if (drag.inventoryIndex && *drag.inventoryIndex == cell.slotIndex) return CellDrop::nothing;
  return CellDrop::combine;
}

// Puts the row's centre at the viewport's centre. Index 9 in 4 columns is row 2; with cells of 70
// and a viewport of 200 the target is 2 × 80 + 5 + 35 - 100 = 100. Index 0 gives -60, which the
// caller clamps.
double inventoryScrollTarget(std::int64_t index, int columns, double cell, double viewport) {
  const std::int64_t row = index / std::max(1, columns);
  return double(row) * (10 + cell) + 5 + cell / 2 - viewport / 2;
}

// Takes off the padding of 5 on both sides and the gaps of 10 between columns: a width of 320 with
// 4 columns gives (320 - 10 - 30) / 4 = 70. These numbers must match those passed to LazyGrid, or
// scroll targets would drift.
double inventoryCellSize(double width, int columns) {
  columns = std::max(1, columns);
  return (width - 10 - (columns - 1) * 10.0) / columns;
}

std::shared_ptr<ui::State> InventoryGrid::createState() const {
  return std::make_shared<InventoryGridState>();
}

}  // namespace grivvet::kit
