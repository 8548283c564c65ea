/*
 * Draws the dashboard's gear, inventory and fight loop panels, and turns taps, drags and dialog
 * answers into calls on the callbacks in `actions_`. The fighter is not changed here: each section
 * copies it for its handlers, which pass that copy on with slot indices. Which panel lights up,
 * what is veiled and which ability waits for a partner live in shared drag and combine fields,
 * written through `update` so that the owner rebuilds. A combine starts from a drop on a grid cell
 * or from select mode, and both ways meet in `confirmCombine` after a dialog. Dialogs and awaited
 * calls can outlast the page, so their continuations check that the owner is still mounted.
 */
#include "ui/screens/dashboard/dashboard_loadout.h"

#include "core/utils/await_alone.h"
#include "core/utils/guarded_zone.h"
#include "grivvet/ui/basic.h"
#include "grivvet/ui/drag_drop.h"
#include "grivvet/ui/navigator.h"
#include "grivvet/ui/text.h"
#include "kit/widgets/buttons.h"
#include "kit/widgets/combine_confirm_dialog.h"
#include "kit/widgets/equipment_slot.h"
#include "kit/widgets/fight_loop_panel.h"
#include "kit/widgets/panels.h"
#include "kit/widgets/pixel_text.h"
#include "kit/widgets/reward_highlighter.h"
#include "kit/widgets/scaler_dialog_bar.h"
#include "simulation/combine_rules.h"
#include "simulation/combined_battle_action.h"
#include "ui/views/cards/action_detail_card.h"
#include "ui/views/cards/item_detail_card.h"

#include <algorithm>

namespace grivvet::app {

using namespace grivvet::ui;

namespace {

const QColor kGold(0xFFFFD700);
// Needs `fromRgba`: the plain `QColor` constructor from a number ignores the alpha byte, which
// would make this veil solid black instead of about 70% opaque (0xB3 is 179 of 255).
const QColor kVeil = QColor::fromRgba(0xB3000000);
const kit::ButtonLook kGreen = kit::ButtonLook::confirm();
const kit::ButtonLook kRed = kit::ButtonLook::destructive();
const kit::ButtonLook kBrown = kit::ButtonLook::wood();

// The pointer form of `any_cast` yields null for a payload of another type where the value form
// would throw. The result points into `a`, so it must not outlive it.
const InventoryDragData* dragOf(const std::any& a) {
  return std::any_cast<InventoryDragData>(&a);
}

// An empty slot gives no id rather than an empty string, so callers can skip the reward checks
// with a plain `id &&`.
std::optional<QString> idOf(const ItemPtr& item) {
  if (!item) return std::nullopt;
  return QString::fromStdString(item->id);
}

// The fighter's slot of a type and index that holds an ability.
std::optional<EntrySlot> abilitySlotAt(const Fighter& f, SlotType type, std::int64_t index) {
  // Type and index are needed together: loop slot 2 and inventory slot 2 can both exist. A
  // matching slot that holds an item or nothing is passed over.
  for (const auto& s : f.slots)
    if (s.slotType == type && s.slotIndex == index && s.action) return s;
  return std::nullopt;
}

}  // namespace

// ----- pure rules

QSet<QString> loadoutRewardIds(const std::optional<RewardAnimationData>& record) {
  // Being a set, it merges repeated ids. No record gives the empty set, so nothing is highlighted.
  QSet<QString> ids;
  if (!record) return ids;
  for (const auto& id : record->allRewardIds()) ids.insert(QString::fromStdString(id));
  return ids;
}

// New and upgraded exclude each other, since `isUpgrade` holds for the whole record: with ids {a,
// b} and `isUpgrade` false, both are new and neither is upgraded.
bool loadoutRewardIsNew(const std::optional<RewardAnimationData>& record, const QString& id) {
  return record && !record->isUpgrade && loadoutRewardIds(record).contains(id);
}

bool loadoutRewardIsUpgraded(const std::optional<RewardAnimationData>& record, const QString& id) {
  return record && record->isUpgrade && loadoutRewardIds(record).contains(id);
}

// Searches loop and inventory slots alike and stops at the first partner. `validatePair` returns a
// value when it refuses a pair, so an empty result means the two can combine. A second copy with
// the same id does not count: a fighter whose other abilities all share this id gets false.
bool hasCombinePartner(const Fighter& fighter, const ActionPtr& ability) {
  if (!ability) return false;
  return std::any_of(fighter.slots.begin(), fighter.slots.end(), [&](const EntrySlot& s) {
    return s.action && s.action != ability && s.action->id != ability->id &&
           !CombineRules::validatePair(*ability, *s.action).has_value();
  });
}

// An inventory index marks a drag that began in the inventory. Worn gear carries none, so dragging
// a worn item over its own panel is not taken as an equip.
bool gearSectionAccepts(const InventoryDragData& drag) {
  return drag.entry.item && drag.inventoryIndex.has_value();
}

// The reverse of the gear rule: without an inventory index the drag comes from worn gear or the
// loop, and dropping it here means taking it off. Moves inside the grid go through its own
// `onReorder`.
bool inventorySectionAccepts(const InventoryDragData& drag) {
  return !drag.inventoryIndex.has_value();
}

// Takes abilities from either side, so a loop ability can also be dropped on the loop again.
bool loopSectionAccepts(const InventoryDragData& drag) {
  return drag.entry.action != nullptr;
}

// The 76 taken off the width equals the panel's side padding of 26 + 26 plus 12 + 12 around the
// rows. Two cells and their gap of 0.15 need 2.15 sides, so dividing by 2.2 leaves a little room.
// For 296 by 340 the free space is 220 by 264 and the side is 220 / 2.2 = 100. A panel smaller
// than 76 gives 0, not a negative size.
double gearCellSide(double width, double height) {
  return std::min(std::max(0.0, width - 76), std::max(0.0, height - 76)) / 2.2;
}

// Decides whether a tap in select mode leads to the confirm dialog. `tappedIndex` is an inventory
// index, since these taps come from the grid. A missing source field or a tapped item gives false,
// which the caller treats as leaving the mode.
bool combineSelectTapOpens(const std::optional<EntrySlot>& source,
                           std::optional<SlotType> sourceType,
                           std::optional<std::int64_t> sourceIndex, const EntrySlot& tapped,
                           std::int64_t tappedIndex) {
  if (!source || !sourceType || !sourceIndex || !source->action || !tapped.action) return false;
  // The ability is compared as well as the place, so a slot that has since received another
  // ability is not mistaken for the source here.
  const bool sameSlot = source->slotType == tapped.slotType &&
                        source->slotIndex == tapped.slotIndex && source->action == tapped.action;
  if (sameSlot) return false;
  // Catches the source's own cell by index even if its content changed since the mode began.
  // Source inventory 3 with a tap on 3 stops here, while source loop 3 with a tap on inventory 3
  // goes on to the pair rules, as those are different slots.
  if (*sourceType == SlotType::inventory && *sourceIndex == tappedIndex) return false;
  return !CombineRules::validatePair(*source->action, *tapped.action).has_value();
}

// A combo named "Fire Jab" with three components gives "SPLIT FIRE JAB BACK INTO 3 ABILITIES?". An
// action that is not a combo counts as one.
QString splitQuestion(const BattleAction& combo) {
  const auto* c = dynamic_cast<const CombinedBattleAction*>(&combo);
  const std::size_t n = c ? c->components.size() : 1;
  return QStringLiteral("SPLIT %1 BACK INTO %2 ABILITIES?")
      .arg(QString::fromStdString(combo.name).toUpper())
      .arg(n);
}

QString splitCostLine(std::int64_t cost) {
  return QStringLiteral("COST: %1 GOLD").arg(cost);
}

// ----- the wiring

DashboardLoadout::DashboardLoadout(ui::State& owner, LoadoutActions actions)
    : owner_(owner), actions_(std::move(actions)) {}

// Runs `fn` in either case, so the fields stay right when the owner has left the tree and just the
// rebuild is skipped. Callers pass lambdas that capture locals by reference, so `fn` has to finish
// before this returns.
void DashboardLoadout::update(const std::function<void()>& fn) {
  if (owner_.mounted()) {
    owner_.setState(fn);
  } else {
    fn();
  }
}

// Without a sound callback the dashboard is silent. Names are read as Latin-1, so keep them to
// plain file names.
void DashboardLoadout::sfx(const char* name) {
  if (actions_.playSfx) actions_.playSfx(QString::fromLatin1(name));
}

// `fromInv` and `fromLoop` say where the ability comes from, and `toLoop` is the slot it was
// dropped on. An empty `toLoop` means no slot was picked, as with the detail card's button or a
// drop beside the slots. The sound plays before the callback runs and does not depend on its
// result.
void DashboardLoadout::addActionToLoop(const Fighter& f, const ActionPtr& a,
                                       std::optional<std::int64_t> fromInv,
                                       std::optional<std::int64_t> fromLoop,
                                       std::optional<std::int64_t> toLoop) {
  sfx("ui_equip.mp3");
  if (actions_.addToLoop) actions_.addToLoop(f, a, fromInv, fromLoop, toLoop);
}

// An empty `toInv` means that no inventory cell was picked. `fromLoop` tells apart several copies
// of one ability in the loop.
void DashboardLoadout::removeActionFromLoop(const Fighter& f, const ActionPtr& a,
                                            std::optional<std::int64_t> toInv,
                                            std::optional<std::int64_t> fromLoop) {
  sfx("ui_equip.mp3");
  if (actions_.removeFromLoop) actions_.removeFromLoop(f, a, toInv, fromLoop);
}

// Plays no sound itself, unlike the two loop methods above.
void DashboardLoadout::equip(const Fighter& f, const ItemPtr& item,
                             std::optional<std::int64_t> fromInv) {
  if (actions_.equip && item) actions_.equip(f, item, fromInv);
}

// Passes the item's slot rather than the item, and no inventory cell. A drop on a particular grid
// cell therefore bypasses this method and calls the action with that cell's index.
void DashboardLoadout::unequip(const Fighter& f, const ItemPtr& item) {
  if (actions_.unequip && item) actions_.unequip(f, item->slot, std::nullopt);
}

// Sets the four fields in one update because `combineSelectTapOpens` refuses a source that lacks
// any of them. Type and index are kept beside the slot since `confirmCombine` needs both later.
void DashboardLoadout::enterCombineSelectMode(EntrySlot source, SlotType type, std::int64_t index) {
  update([&] {
    isCombineSelectMode = true;
    combineSource = std::move(source);
    combineSourceSlotType = type;
    combineSourceIndex = index;
  });
}

// Clearing `combineSource` also lifts the veil from the gear panel, which looks at that field and
// not at the mode.
void DashboardLoadout::cancelCombineSelectMode() {
  update([&] {
    isCombineSelectMode = false;
    combineSource.reset();
    combineSourceSlotType.reset();
    combineSourceIndex.reset();
  });
}

// ----- GEAR

WidgetPtr DashboardLoadout::gearSection(const Fighter& fighter, double width, double height) {
  const double s = gearCellSide(width, height);
  const double g = 0.15 * s;
  const auto gear = fighter.equipment();
  // One copy for every callback below: the fighter holds its whole inventory.
  const auto shown = std::make_shared<const Fighter>(fighter);
  // The handlers keep this raw pointer, so this object must outlive the widgets built here. They
  // read fields through it when they run, so they see current state and not that of the build.
  auto* self = this;
  // May capture by reference because it runs while the rows below are being built. The handlers
  // inside it run later and therefore capture by value.
  auto cell = [&](ItemSlot position) -> WidgetPtr {
    // The enum's numeric value is the equipment index, and it also makes the cell's key.
    const ItemPtr item = gear.getItem(static_cast<std::int64_t>(position));
    const auto id = idOf(item);
    return kit::GrivvetItemPanel::make(
        {.child = kit::RewardHighlighter::make(
             {.child = kit::EquipmentSlot::make(
                  {.position = position,
                   .item = item,
                   .onTap =
                       [self, shown, item] {
                         // A tap on an empty slot does nothing. Worn items have no inventory
                         // index, hence the empty last argument.
                         if (item) self->showItemDetails(*shown, item, true, std::nullopt);
                       },
                   .onDragStart = [self] { self->update([self] { self->isDraggingGear = true; }); },
                   .onDragEnd = [self] { self->update([self] { self->isDraggingGear = false; }); },
                   .draggable = true,
                   .key = Key(QStringLiteral("gear_%1").arg(int(position)))}),
              .id = id,
              .isNew = id && loadoutRewardIsNew(record, *id),
              .isUpgrade = id && loadoutRewardIsUpgraded(record, *id),
              .enabled = highlightsEnabled}),
         .width = s,
         .height = s,
         .hoverGrow = true});
  };
  auto rows = Padding::make(
      {.padding = EdgeInsets::symmetric(12, 0),
       .child = Column(
           {.mainAxisAlignment = MainAxisAlignment::Center,
            .mainAxisSize = MainAxisSize::Min,
            .children = {Row({.mainAxisAlignment = MainAxisAlignment::Center,
                              .children = {cell(ItemSlot::head), SizedBox::make({.width = g}),
                                           cell(ItemSlot::body)}}),
                         SizedBox::make({.height = g}),
                         Row({.mainAxisAlignment = MainAxisAlignment::Center,
                              .children = {cell(ItemSlot::mainHand), SizedBox::make({.width = g}),
                                           cell(ItemSlot::secondary)}})}})});
  // `combineSource` is set in select mode and also while an ability that may combine is dragged,
  // so the veil appears in both cases.
  const bool veiled = combineSource.has_value();
  // Lights the frame as soon as an inventory item is picked up, before it hovers over the panel.
  const bool draggingItem = draggingItemSlot.has_value();
  // The inner target refuses worn gear. The wrapper catches that drop, so that letting go over the
  // panel does not count as a drop on the background and take the item off.
  return blocksBackground(DragTarget::make(
      {.onWillAccept = acceptsType<InventoryDragData>(gearSectionAccepts),
       .onAccept =
           [self, shown](const std::any& a) {
             if (const auto* d = dragOf(a)) self->equip(*shown, d->entry.item, d->inventoryIndex);
           },
       .builder = [=](BuildContext&, const std::vector<std::any>& candidates,
                      const std::vector<std::any>&) -> WidgetPtr {
         auto panel = kit::GrivvetPanel::make({.title = QStringLiteral("GEAR"),
                                               .child = rows,
                                               .width = width,
                                               .height = height,
                                               .padding = EdgeInsets::only(26, 10, 26, 26),
                                               .topInset = 40,
                                               .isLegendary = !candidates.empty() || draggingItem});
         if (!veiled) return panel;
         // The veil sits over the whole panel, and `IgnorePointer` keeps it from taking the
         // pointer events meant for the cells.
         return Stack::make(
             {.children = {panel, Positioned::fill(IgnorePointer::make(ColoredBox(kVeil)))}});
       },
       .key = Key("dashboard_gear")}));
}

// ----- INVENTORY

WidgetPtr DashboardLoadout::filterButton(const QString& label, kit::InventoryFilter filter) {
  // The chosen filter is green and the others brown. The label is part of the key, so two filters
  // must not share one.
  const auto look = filter == inventoryFilter ? kGreen : kBrown;
  auto* self = this;
  return kit::GrivvButton::make(
      {.label = label,
       .onPressed = [self,
                     filter] { self->update([self, filter] { self->inventoryFilter = filter; }); },
       .faceColor = look.face,
       .rimColor = look.rim,
       .height = 26,
       .fontSize = 7,
       .padding = EdgeInsets::symmetric(8, 0),
       .key = Key(QStringLiteral("inventory_filter_") + label)});
}

WidgetPtr DashboardLoadout::inventorySection(const Fighter& fighter, int columns, double width,
                                             double height) {
  // One copy for every callback below: the fighter holds its whole inventory.
  const auto shown = std::make_shared<const Fighter>(fighter);
  auto* self = this;
  // Read at build time and captured by the drag handler, so a level gained later counts from the
  // next rebuild.
  const bool unlocked = CombineRules::isUnlocked(fighter.level);
  auto sort = kit::GrivvButton::make({.label = QStringLiteral("SORT"),
                                      .onPressed =
                                          [self, shown] {
                                            if (self->actions_.sort) self->actions_.sort(*shown);
                                          },
                                      .faceColor = kBrown.face,
                                      .rimColor = kBrown.rim,
                                      .height = 26,
                                      .fontSize = 7,
                                      .padding = EdgeInsets::symmetric(8, 0),
                                      .key = Key("inventory_sort")});
  auto grid = kit::InventoryGrid::make(
      {.inventory = fighter.inventory(),
       .onTap =
           [self, shown](const EntrySlot& e, std::int64_t i) {
             // The mode is read at the time of the tap. In select mode a tap picks the partner,
             // whatever the cell holds, instead of opening details.
             if (self->isCombineSelectMode) {
               startUnawaited(self->handleCombineSelectTap(*shown, e, i));
             } else if (e.action) {
               self->showActionDetails(*shown, e.action, false, i);
             } else if (e.item) {
               self->showItemDetails(*shown, e.item, false, i);
             }
           },
       .columns = columns,
       .rewardIds = loadoutRewardIds(record),
       .upgrade = record && record->isUpgrade,
       .highlightsEnabled = highlightsEnabled,
       .onDropFromOutside =
           [self, shown](const EntrySlot& e, std::int64_t i) {
             // One equip sound per drop: the loop removal plays its own.
             if (e.action) {
               // The dragged loop copy moves, not the first of its id.
               const auto fromLoop = e.slotType == SlotType::loop
                                         ? std::optional<std::int64_t>(e.slotIndex)
                                         : std::nullopt;
               // `i` is the cell dropped on. With two copies of an ability in loop slots 1 and 4,
               // dragging the second passes 4, so slot 1 keeps its copy.
               self->removeActionFromLoop(*shown, e.action, i, fromLoop);
             } else if (e.item && self->actions_.unequip) {
               // Calls the action directly to name the target cell, so it has to play the sound
               // itself.
               self->sfx("ui_equip.mp3");
               self->actions_.unequip(*shown, e.item->slot, i);
             }
           },
       .onReorder =
           [self, shown](std::int64_t from, std::int64_t to) {
             self->sfx("ui_equip.mp3");
             if (self->actions_.reorder) self->actions_.reorder(*shown, from, to);
           },
       .onDragStart =
           [self, unlocked](const EntrySlot& e) {
             self->sfx("ui_drag.mp3");
             // One update sets the fields for the kind of thing dragged: an item lights the gear
             // panel, an ability lights the loop panel and may become the combine source.
             self->update([&] {
               if (e.item) {
                 self->draggingItemSlot = e.item->slot;
               } else if (e.action) {
                 self->isDraggingAbility = true;
                 // A source already picked in select mode must survive a drag. Overwriting it
                 // would leave it at odds with the stored type and index.
                 if (unlocked && !self->isCombineSelectMode) self->combineSource = e;
               }
             });
           },
       .onDragEnd =
           [self] {
             // Clears the fields of both kinds, since the handler is not told what was dragged.
             self->update([self] {
               self->draggingItemSlot.reset();
               self->isDraggingAbility = false;
               // Mirrors the guard at drag start: in select mode the source belongs to the mode,
               // and just `cancelCombineSelectMode` clears it.
               if (!self->isCombineSelectMode) self->combineSource.reset();
             });
           },
       .filter = inventoryFilter,
       .combineSource = combineSource,
       .onCombine =
           [self, shown](const InventoryDragData& d, const EntrySlot& t, std::int64_t i) {
             startUnawaited(self->handleCombineDrop(*shown, d, t, i));
           },
       .scrollToReward = scrollToReward,
       .revealAnimation = revealAnimation,
       .key = Key("dashboard_inventory_grid")});
  auto content = Padding::make(
      {.padding = EdgeInsets::all(8),
       .child = Column(
           {.crossAxisAlignment = CrossAxisAlignment::Stretch,
            .children = {
                Row({.children = {filterButton(QStringLiteral("ALL"), kit::InventoryFilter::all),
                                  SizedBox::make({.width = 4}),
                                  filterButton(QStringLiteral("GEAR"), kit::InventoryFilter::gear),
                                  SizedBox::make({.width = 4}),
                                  filterButton(QStringLiteral("SKILLS"),
                                               kit::InventoryFilter::abilities),
                                  Spacer(), sort}}),
                SizedBox::make({.height = 6}), Expanded(grid)}})});
  // Serves drops that name no cell, such as on the filter row or the padding. The grid's own
  // handlers deal with drops on cells.
  return DragTarget::make(
      {.onWillAccept = acceptsType<InventoryDragData>(inventorySectionAccepts),
       .onAccept =
           [self, shown](const std::any& a) {
             const auto* d = dragOf(a);
             if (!d) return;
             if (d->entry.item) {
               // Worn gear and loop abilities both go back without a chosen cell. The loop index
               // is still passed, so the dragged copy is the one removed.
               self->unequip(*shown, d->entry.item);
             } else if (d->entry.action) {
               self->removeActionFromLoop(*shown, d->entry.action, std::nullopt, d->loopIndex);
             }
           },
       .builder = [=](BuildContext&, const std::vector<std::any>& candidates,
                      const std::vector<std::any>&) -> WidgetPtr {
         return kit::GrivvetPanel::make({.title = QStringLiteral("INVENTORY"),
                                         .child = content,
                                         .width = width,
                                         .height = height,
                                         .padding = EdgeInsets::only(26, 10, 26, 26),
                                         .topInset = 40,
                                         .isLegendary = !candidates.empty()});
       },
       .key = Key("dashboard_inventory")});
}

// ----- FIGHT LOOP

WidgetPtr DashboardLoadout::loopSection(const Fighter& fighter, double stripHeight) {
  // One copy for every callback below: the fighter holds its whole inventory.
  const auto shown = std::make_shared<const Fighter>(fighter);
  auto* self = this;
  const bool unlocked = CombineRules::isUnlocked(fighter.level);
  auto strip = kit::FightLoopPanel::make(
      {.abilities = fighter.actions(),
       .onTap =
           [self, shown](const ActionPtr& a) {
             // Compares pointers, not ids, so separate copies of an ability are told apart. In a
             // loop A, B, C a tap on C gives 3rd position minus the start, which is 2. An ability
             // not found gives -1.
             const auto loop = shown->actions();
             const auto it = std::find(loop.begin(), loop.end(), a);
             const std::int64_t j = it == loop.end() ? -1 : it - loop.begin();
             self->showActionDetails(*shown, a, true, j);
           },
       .onAccept =
           [self, shown](const InventoryDragData& d, int j) {
             // A drop on loop slot `j`. Both source indices are passed on, so this covers an add
             // from the inventory as well as a move within the loop.
             if (d.entry.action)
               self->addActionToLoop(*shown, d.entry.action, d.inventoryIndex, d.loopIndex, j);
           },
       .onDragStart =
           [self, unlocked](const EntrySlot& e) {
             // A loop ability can be a combine source too: the inventory grid is given
             // `combineSource` and can then offer partners while the drag lasts.
             if (unlocked && !self->isCombineSelectMode)
               self->update([&] { self->combineSource = e; });
           },
       .onDragEnd =
           [self] {
             if (!self->isCombineSelectMode) self->update([self] { self->combineSource.reset(); });
           },
       .rewardIds = loadoutRewardIds(record),
       .upgrade = record && record->isUpgrade,
       .highlightsEnabled = highlightsEnabled,
       .key = Key("dashboard_loop_strip")});
  // Takes drops on the strip that hit no slot, and so names no target slot.
  auto target = DragTarget::make(
      {.onWillAccept = acceptsType<InventoryDragData>(loopSectionAccepts),
       .onAccept =
           [self, shown](const std::any& a) {
             if (const auto* d = dragOf(a))
               self->addActionToLoop(*shown, d->entry.action, d->inventoryIndex, d->loopIndex);
           },
       .builder = [strip, stripHeight](BuildContext&, const std::vector<std::any>&,
                                       const std::vector<std::any>&) -> WidgetPtr {
         return SizedBox::make({.height = stripHeight, .child = strip});
       },
       .key = Key("dashboard_loop")});
  // The frame lights up from `isDraggingAbility`, which the inventory's drag handlers set. The
  // strip's own drags leave it alone.
  return blocksBackground(kit::GrivvetPanel::make(
      {.title = QStringLiteral("FIGHT LOOP"),
       .child = Padding::make({.padding = EdgeInsets::symmetric(16, 8),
                               .child = Column({.mainAxisAlignment = MainAxisAlignment::Center,
                                                .crossAxisAlignment = CrossAxisAlignment::Stretch,
                                                .children = {target}})}),
       .padding = EdgeInsets::only(26, 10, 26, 26),
       .topInset = 32,
       .isLegendary = isDraggingAbility}));
}

// Fills the space around the panels, so that worn gear dragged out of its panel and let go there
// is taken off.
WidgetPtr DashboardLoadout::background(const Fighter& fighter) {
  // One copy for every callback below: the fighter holds its whole inventory.
  const auto shown = std::make_shared<const Fighter>(fighter);
  auto* self = this;
  // Captured per build, which works because `update` rebuilds when the gear drag starts. Inventory
  // and loop drags leave it false, so dropping those on the background changes nothing.
  const bool dragging = isDraggingGear;
  return DragTarget::make(
      {.onWillAccept = [dragging](const std::any& a) { return dragging && dragOf(a) != nullptr; },
       .onAccept =
           [self, shown](const std::any& a) {
             if (const auto* d = dragOf(a))
               if (d->entry.item) self->unequip(*shown, d->entry.item);
           },
       .builder = [](BuildContext&, const std::vector<std::any>&,
                     const std::vector<std::any>&) -> WidgetPtr { return SizedBox::expand(); },
       .key = Key("dashboard_background")});
}

// Accepts any inventory drag and does nothing with it. A drop that no target inside the panel
// takes ends here instead of reaching the background.
WidgetPtr DashboardLoadout::blocksBackground(WidgetPtr panel) {
  return DragTarget::make({.onWillAccept = acceptsType<InventoryDragData>(),
                           .onAccept = [](const std::any&) {},
                           .builder = [panel](BuildContext&, const std::vector<std::any>&,
                                              const std::vector<std::any>&) { return panel; }});
}

WidgetPtr DashboardLoadout::combineBanner() {
  // Null outside select mode, so the caller has to leave the banner out in that case.
  if (!isCombineSelectMode) return nullptr;
  auto* self = this;
  return kit::GrivvetItemPanel::make(
      {.child = Row({.mainAxisSize = MainAxisSize::Min,
                     .children = {Text::make({.text = QStringLiteral("PICK AN ABILITY TO COMBINE"),
                                              .style = kit::pixelText(9, kGold)}),
                                  SizedBox::make({.width = 12}),
                                  kit::GrivvButton::make(
                                      {.label = QStringLiteral("CANCEL"),
                                       .onPressed = [self] { self->cancelCombineSelectMode(); },
                                       .faceColor = kRed.face,
                                       .rimColor = kRed.rim,
                                       .height = 26,
                                       .fontSize = 7,
                                       .padding = EdgeInsets::symmetric(8, 0),
                                       .key = Key("combine_select_cancel")})}}),
       .padding = EdgeInsets::symmetric(16, 10),
       .hoverGrow = true});
}

// ----- details

void DashboardLoadout::showActionDetails(const Fighter& fighter, const ActionPtr& ability,
                                         bool inLoop, std::int64_t index) {
  if (!owner_.mounted() || !ability) return;
  sfx("ui_click.mp3");
  // Type and index together name the slot in the combine and split calls. For a loop ability the
  // index is its loop position, otherwise its inventory cell.
  const SlotType type = inLoop ? SlotType::loop : SlotType::inventory;
  // Without an unlocked level and at least one valid partner the card gets no combine handler, so
  // the user does not enter a mode in which no tap could succeed.
  const bool canCombine =
      CombineRules::isUnlocked(fighter.level) && hasCombinePartner(fighter, ability);
  const bool isCombo = dynamic_cast<const CombinedBattleAction*>(ability.get()) != nullptr;
  auto* self = this;
  // Holds the owner's state object while the card is open, so that `mounted()` can still be asked
  // after the page has left the tree.
  auto alive = owner_.keepAlive();
  // The builder captures the fighter and the ability by value, since the references passed in may
  // be gone by the time a button is pressed.
  showDialog(
      owner_.context(),
      [=](BuildContext& dialogContext) -> WidgetPtr {
        // Belongs to the dialog and is valid while that is up, so use it for closing and not for
        // anything that follows.
        auto* ctx = &dialogContext;
        auto close = [ctx] { Navigator::of(*ctx).pop(); };
        ActionDetailCardArgs args{.action = ability, .onClose = close, .isInLoop = inLoop};
        if (!inLoop)
          args.onAddToLoop = [=] {
            close();
            if (alive->mounted()) self->addActionToLoop(fighter, ability, index, std::nullopt);
          };
        if (inLoop)
          args.onRemove = [=] {
            close();
            if (alive->mounted()) self->removeActionFromLoop(fighter, ability, std::nullopt, index);
          };
        if (canCombine)
          args.onCombine = [=] {
            close();
            if (!alive->mounted()) return;
            // Takes the slot as the fighter holds it. If none matches, a minimal slot is built
            // from the same type, index and ability, so that the mode still starts with every
            // field set.
            auto slot = abilitySlotAt(fighter, type, index);
            self->enterCombineSelectMode(
                slot ? *slot : EntrySlot{.slotType = type, .slotIndex = index, .action = ability},
                type, index);
          };
        if (isCombo) {
          // The card closes first, so the split question does not open on top of it. The split is
          // not run here: `confirmUncombine` asks and then calls the action.
          args.onSplit = [=] {
            close();
            if (alive->mounted())
              startUnawaited(self->confirmUncombine(fighter, ability, type, index));
          };
          // The same formula as in `confirmUncombine`, so the card and the question show one
          // price. Change both together.
          args.splitCost = CombineRules::uncombineCost(
              ability->rarity, std::int64_t(CombineRules::componentsOf(ability).size()));
        }
        return ActionDetailCard(std::move(args));
      },
      {.barrierColor = QColor::fromRgba(0x8A000000)});
}

void DashboardLoadout::showItemDetails(const Fighter& fighter, const ItemPtr& item, bool equipped,
                                       std::optional<std::int64_t> inventoryIndex) {
  if (!owner_.mounted() || !item) return;
  sfx("ui_click.mp3");
  auto* self = this;
  auto alive = owner_.keepAlive();
  showDialog(owner_.context(),
             [=](BuildContext& dialogContext) -> WidgetPtr {
               auto* ctx = &dialogContext;
               auto close = [ctx] { Navigator::of(*ctx).pop(); };
               ItemDetailCardArgs args{.item = item, .onClose = close, .isEquipped = equipped};
               // Exactly one of the two handlers is set, according to `equipped`, so the card can
               // act in one direction.
               if (!equipped)
                 args.onEquip = [=] {
                   if (alive->mounted()) self->equip(fighter, item, inventoryIndex);
                   close();
                 };
               if (equipped)
                 args.onUnequip = [=] {
                   if (alive->mounted()) self->unequip(fighter, item);
                   close();
                 };
               return ItemDetailCard(std::move(args));
             },
             {.barrierColor = QColor::fromRgba(0x8A000000)});
}

// ----- combining

QCoro::Task<void> DashboardLoadout::handleCombineSelectTap(Fighter f, EntrySlot tapped,
                                                           std::int64_t index) {
  // The parameters are taken by value because the coroutine goes on after its caller has returned,
  // and references into the grid's callback would dangle.
  auto alive = owner_.keepAlive();
  // An unsuitable tap, including one on the source itself, ends the mode without a dialog.
  if (!combineSelectTapOpens(combineSource, combineSourceSlotType, combineSourceIndex, tapped,
                             index)) {
    cancelCombineSelectMode();
    co_return;
  }
  // Copied before the wait because `cancelCombineSelectMode` clears these fields, and the combine
  // call after it still needs them.
  const ActionPtr source = combineSource->action;
  const SlotType sourceType = *combineSourceSlotType;
  const std::int64_t sourceIndex = *combineSourceIndex;
  // Passes false where `handleCombineDrop` passes whether the drag came from the inventory. A tap
  // moves nothing, and no swap answer is handled below.
  auto answer = kit::showCombineConfirmDialog(source, owner_.context(), tapped.action, false);
  const auto result = co_await std::move(answer);
  if (!alive->mounted()) co_return;
  // Runs for every answer, so declining the dialog also leaves select mode.
  cancelCombineSelectMode();
  if (result == kit::CombineDialogResult::combine) {
    GRIVVET_AWAIT(, confirmCombine(std::move(f), sourceIndex, sourceType, index));
  }
}

QCoro::Task<void> DashboardLoadout::handleCombineDrop(Fighter f, InventoryDragData drag,
                                                      EntrySlot target, std::int64_t index) {
  auto alive = owner_.keepAlive();
  if (!owner_.mounted() || !drag.entry.action || !target.action) co_return;
  // Decides both the slot type sent with the combine and whether a swap is possible: a swap is an
  // inventory reorder, so both ends must be grid cells.
  const bool fromInventory = drag.inventoryIndex.has_value();
  auto answer = kit::showCombineConfirmDialog(drag.entry.action, owner_.context(), target.action,
                                              fromInventory);
  const auto result = co_await std::move(answer);
  if (!alive->mounted()) co_return;
  if (result == kit::CombineDialogResult::combine) {
    // The inventory index takes precedence over the loop index, in line with `fromInventory`.
    // Dragged from cell 5, the source is 5 with type inventory; from loop slot 2, it is 2 with
    // type loop.
    const std::int64_t source = drag.inventoryIndex ? *drag.inventoryIndex
                                : drag.loopIndex    ? *drag.loopIndex
                                                    : 0;
    GRIVVET_AWAIT(, confirmCombine(std::move(f), source,
                                   fromInventory ? SlotType::inventory : SlotType::loop, index));
  } else if (result == kit::CombineDialogResult::swap && fromInventory) {
    sfx("ui_equip.mp3");
    // Reads the index without a check because `fromInventory` is true just when it is set.
    if (actions_.reorder) actions_.reorder(f, *drag.inventoryIndex, index);
  }
}

// The source may lie in the loop or the inventory and needs its type. The target is an inventory
// cell on both paths here, so its index is enough. An empty `message` means success, and the sound
// waits for it.
QCoro::Task<void> DashboardLoadout::confirmCombine(Fighter f, std::int64_t sourceIndex,
                                                   SlotType sourceType, std::int64_t targetIndex) {
  auto alive = owner_.keepAlive();
  if (!actions_.combine) co_return;
  GRIVVET_AWAIT(const auto message =, actions_.combine(f, sourceIndex, sourceType, targetIndex));
  // A refusal reaches the dashboard's error banner through the controller.
  if (!message && alive->mounted()) sfx("ui_equip.mp3");
}

QCoro::Task<void> DashboardLoadout::confirmUncombine(Fighter f, ActionPtr combo, SlotType type,
                                                     std::int64_t index) {
  auto alive = owner_.keepAlive();
  if (!owner_.mounted() || !combo) co_return;
  // Worked out before the dialog opens and copied into its builder, so the shown price stays fixed
  // while the question is open.
  const auto cost = CombineRules::uncombineCost(
      combo->rarity, std::int64_t(CombineRules::componentsOf(combo).size()));
  const QString question = splitQuestion(*combo);
  auto closed = kit::showBounceDialog(
      [question, cost](BuildContext& dialogContext) -> WidgetPtr {
        auto* ctx = &dialogContext;
        // Pops the dialog with the bool wrapped in `std::any`, the type that the check after the
        // wait looks for. Another type would count as a no.
        auto button = [ctx](const char* label, kit::ButtonLook look, bool answer) {
          return kit::GrivvButton::make(
              {.label = QString::fromLatin1(label),
               .onPressed = [ctx, answer] { Navigator::of(*ctx).pop(std::any(answer)); },
               .faceColor = look.face,
               .rimColor = look.rim,
               .height = 40,
               .fontSize = 10,
               .padding = EdgeInsets::symmetric(12, 8),
               .key = Key(QStringLiteral("split_") + QString::fromLatin1(label))});
        };
        auto content = Padding::make(
            {.padding = EdgeInsets::only(12, 24, 12, 12),
             .child = Column(
                 {.mainAxisSize = MainAxisSize::Min,
                  .children = {
                      Text::make({.text = question,
                                  .style = kit::pixelText(8, QColor::fromRgba(0xB3FFFFFF), 1.7),
                                  .textAlign = TextAlign::Center}),
                      SizedBox::make({.height = 10}),
                      Text::make({.text = splitCostLine(cost), .style = kit::pixelText(9, kGold)}),
                      SizedBox::make({.height = 16}),
                      Row({.mainAxisAlignment = MainAxisAlignment::Center,
                           .mainAxisSize = MainAxisSize::Min,
                           .children = {button("SPLIT", kGreen, true),
                                        SizedBox::make({.width = 10}),
                                        button("CANCEL", kRed, false)}})}})});
        // Limits the width to 380 and leaves the height free, so a long combo name wraps and makes
        // the panel taller.
        return Center(ConstrainedBox::make(
            {.constraints = BoxConstraints{0, 380, 0, kInfinity},
             .child = kit::GrivvetPanel::make({.title = QStringLiteral("SPLIT?"),
                                               .child = content,
                                               .padding = EdgeInsets::only(24, 14, 24, 24),
                                               .topInset = 40})}));
      },
      owner_.context());
  const std::any answer = co_await std::move(closed);
  // A dialog that closes without a bool gives null here, so anything but a press on SPLIT leaves
  // the combo whole.
  const bool* yes = std::any_cast<bool>(&answer);
  if (!yes || !*yes || !alive->mounted() || !actions_.uncombine) co_return;
  GRIVVET_AWAIT(const auto message =, actions_.uncombine(f, index, type));
  if (!message && alive->mounted()) sfx("ui_equip.mp3");
}

}  // namespace grivvet::app
