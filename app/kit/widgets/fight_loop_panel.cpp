/*
 * Turns the loop's abilities into a row of square cells, each a drop target and, when filled, a
 * drag source. The page offset is the state's only field; fightLoopLayout works out the rest from
 * the strip's size at each layout pass. Arrow taps change the offset through setState, and the
 * next layout reads it back. The callbacks read the widget's args when they fire rather than when
 * the cell was built, so they use the owner's current handlers.
 */
#include "kit/widgets/fight_loop_panel.h"

#include "grivvet/ui/drag_drop.h"
#include "grivvet/ui/gestures.h"
#include "kit/widgets/action_slot.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_glyphs.h"
#include "kit/widgets/reward_highlighter.h"
#include "kit/widgets/tappable_draggable.h"

#include <algorithm>
#include <cmath>

namespace grivvet::kit {
namespace {

// Gear entries carry no action, so this test turns them away while they hover and onAccept never
// has to handle them.
bool holdsAbility(const InventoryDragData& d) {
  return d.entry.action != nullptr;
}

class FightLoopPanelState final : public ui::StateOf<FightLoopPanel> {
 public:
  // The size is known only at layout time, so the row is built inside a LayoutBuilder. An
  // unbounded height falls back to 80 and an unbounded width to one square, which leaves room for
  // a single cell beside the arrows.
  ui::WidgetPtr build(ui::BuildContext&) override {
    auto* self = this;
    return ui::LayoutBuilder::make([self](ui::BuildContext&, const ui::BoxConstraints& c) {
      const double h = c.hasBoundedHeight() ? c.maxHeight : 80;
      const double w = c.hasBoundedWidth() ? c.maxWidth : h;
      const auto& a = self->widget().args;
      const FightLoopLayout l = fightLoopLayout(w, h, int(a.abilities.size()), self->offset_);
      // Reset during layout when the whole loop fits again.
      self->offset_ = l.offset;
      ui::WidgetList row;
      // The index passed on is the position in the loop, not on the page: at offset 2 the first
      // cell shown is loop cell 2. Indexes past the loop's end give empty cells that still take
      // drops.
      for (int k = 0; k < l.cells; ++k) row.push_back(self->cell(l.offset + k, h));
      if (l.paging) {
        row.push_back(self->arrow(PixelGlyph::chevronLeft, l.leftEnabled, h, -1));
        row.push_back(self->arrow(PixelGlyph::chevronRight, l.rightEnabled, h, +1));
      }
      return ui::Row({.mainAxisSize = ui::MainAxisSize::Min, .children = std::move(row)});
    });
  }

 private:
  ui::WidgetPtr cell(int j, double h) {
    const auto& a = widget().args;
    const int n = int(a.abilities.size());
    auto* self = this;
    const ActionPtr ability = j < n ? a.abilities[std::size_t(j)] : nullptr;
    // Kept as a function because a cell needs its frame in up to two forms: the live one, lit
    // while a drag hovers, and the unlit one left behind during a drag.
    auto framed = [self, ability, j, n](bool lit) -> ui::WidgetPtr {
      const auto& args = self->widget().args;
      ui::WidgetPtr inner = ui::SizedBox::expand();
      if (j < n) {
        const QString id = QString::fromStdString(ability->id);
        const bool reward = args.rewardIds.contains(id);
        inner = RewardHighlighter::make({.child = ActionSlot::make({.ability = ability}),
                                         .id = id,
                                         .isNew = reward && !args.upgrade,
                                         .isUpgrade = reward && args.upgrade,
                                         .enabled = args.highlightsEnabled});
      }
      return GrivvetItemPanel::make({.child = inner, .highlighted = lit, .hoverGrow = true});
    };
    ui::WidgetPtr target = ui::DragTarget::make(
        {.onWillAccept = ui::acceptsType<InventoryDragData>(holdsAbility),
         .onAccept =
             [self, j](const std::any& d) {
               // This any_cast throws on a foreign type, so it relies on the onWillAccept filter
               // above to let through nothing but InventoryDragData.
               if (self->widget().args.onAccept)
                 self->widget().args.onAccept(std::any_cast<const InventoryDragData&>(d), j);
             },
         .builder = [framed, j, n, ability, h, self](
                        ui::BuildContext&, const std::vector<std::any>& candidates,
                        const std::vector<std::any>&) -> ui::WidgetPtr {
           const bool lit = !candidates.empty();
           if (j >= n) return framed(lit);
           // The drag carries a loop index and no inventory index, which is how allViewDrop in the
           // inventory grid tells it from a drag that began in the grid.
           const EntrySlot entry{.slotType = SlotType::loop,
                                 .slotIndex = j,
                                 .item = nullptr,
                                 .action = ability,
                                 .level = 1};
           // The picture under the pointer is h - 10 wide, the cell less its padding of 5 on each
           // side: a cell of 80 drags a picture of 70.
           return TappableDraggable::make(
               {.data = InventoryDragData{.entry = entry, .loopIndex = j},
                .onTap =
                    [self, ability] {
                      if (self->widget().args.onTap) self->widget().args.onTap(ability);
                    },
                .onDragStarted =
                    [self, entry] {
                      if (self->widget().args.onDragStart) self->widget().args.onDragStart(entry);
                    },
                .onDragEnd =
                    [self](const ui::DraggableDetails&) {
                      if (self->widget().args.onDragEnd) self->widget().args.onDragEnd();
                    },
                .child = framed(lit),
                .feedback =
                    ui::IgnorePointer::make(ActionSlot::make({.ability = ability, .size = h - 10})),
                .childWhenDragging = ui::Opacity::make({.opacity = 0.3, .child = framed(false)})});
         }});
    return ui::SizedBox::make(
        {.width = h,
         .height = h,
         .child = ui::Padding::make({.padding = ui::EdgeInsets::all(5), .child = target})});
  }

  // A disabled arrow stays in the row, faded and with an empty tap handler, so the cells don't
  // shift when an end of the loop is reached.
  ui::WidgetPtr arrow(PixelGlyph glyph, bool enabled, double h, int step) {
    auto* self = this;
    auto panel = GrivvetItemPanel::make(
        {.child = ui::Center(PixelGlyphIcon(glyph, (h - 10) * 0.7, QColor(0xFF634F47))),
         .hoverGrow = true});
    return ui::SizedBox::make(
        {.width = h,
         .height = h,
         .child =
             ui::Padding::make({.padding = ui::EdgeInsets::all(5),
                                .child = ui::Opacity::make(
                                    {.opacity = enabled ? 1.0 : 0.4,
                                     .child = ui::GestureDetector::make(
                                         {.onTap = enabled ? std::function<void()>([self, step] {
                                            // Only the lower bound is checked here. The upper one
                                            // comes from rightEnabled, which takes the handler
                                            // away once the last ability is in view.
                                            self->setState([self, step] {
                                              self->offset_ = std::max(0, self->offset_ + step);
                                            });
                                          })
                                                           : std::function<void()>(),
                                          .behavior = ui::HitTestBehavior::Opaque,
                                          .child = panel})})})});
  }

  int offset_ = 0;
};

}  // namespace

// Worked example for cells of 80 and 4 abilities: a width of 480 holds 6 cells, enough for 4 + 2,
// so there is no paging and the offset is 0. A width of 400 holds 5, so it pages with (400 - 160)
// / 80 = 3 cells; at offset 0 only the right arrow works, at offset 1 only the left.
FightLoopLayout fightLoopLayout(double w, double h, int n, int offset) {
  FightLoopLayout l;
  // Returns the defaults, one cell without paging, before the height is used as a divisor.
  if (h <= 0) return l;
  l.cells = std::max(1, int(std::floor(w / h)));
  if (l.cells < n + 2) {
    l.paging = true;
    l.cells = std::max(1, int(std::floor(std::max(0.0, w - 2 * h) / h)));
    l.offset = std::max(0, offset);
    l.leftEnabled = l.offset >= 1;
    l.rightEnabled = l.cells + l.offset < n;
  }
  return l;
}

std::shared_ptr<ui::State> FightLoopPanel::createState() const {
  return std::make_shared<FightLoopPanelState>();
}

}  // namespace grivvet::kit
