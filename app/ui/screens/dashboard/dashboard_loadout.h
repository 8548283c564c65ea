#pragma once
// The dashboard's loadout: the GEAR and INVENTORY sections and the drop side of the FIGHT LOOP
// panel, their drop targets and highlights, the filter and SORT buttons, the ability and item
// details, the combine drop, the combine select mode and the split confirmation. Every change goes
// through the actions given (the controller on the dashboard); the wiring itself keeps only view
// state. The pure rules are here for the tests.

#include "grivvet/ui/animation.h"
#include "grivvet/ui/framework.h"
#include "kit/widgets/inventory_grid.h"
#include "models/inventory_drag_data.h"
#include "models/reward_animation_data.h"
#include "simulation/fighter.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace grivvet::app {

// What the loadout asks of the game, always for the fighter the handler was built with.
struct LoadoutActions {
  std::function<void(const Fighter&, const ActionPtr&, std::optional<std::int64_t> fromInventory,
                     std::optional<std::int64_t> fromLoop, std::optional<std::int64_t> toLoop)>
      addToLoop;
  std::function<void(const Fighter&, const ActionPtr&, std::optional<std::int64_t> toInventory,
                     std::optional<std::int64_t> fromLoop)>
      removeFromLoop;
  std::function<void(const Fighter&, const ItemPtr&, std::optional<std::int64_t> fromInventory)>
      equip;
  std::function<void(const Fighter&, ItemSlot, std::optional<std::int64_t> toInventory)> unequip;
  std::function<void(const Fighter&, std::int64_t from, std::int64_t to)> reorder;
  std::function<void(const Fighter&)> sort;
  // None on success, else the message the dashboard's error banner shows.
  std::function<QCoro::Task<std::optional<std::string>>(
      const Fighter&, std::int64_t sourceIndex, SlotType sourceType, std::int64_t targetIndex)>
      combine;
  std::function<QCoro::Task<std::optional<std::string>>(const Fighter&, std::int64_t index,
                                                        SlotType type)>
      uncombine;
  std::function<void(const QString&)> playSfx;
};

// ----- pure rules

// Reward ids of a record (none without one) and whether they are upgrades.
QSet<QString> loadoutRewardIds(const std::optional<RewardAnimationData>& record);
bool loadoutRewardIsNew(const std::optional<RewardAnimationData>& record, const QString& id);
bool loadoutRewardIsUpgraded(const std::optional<RewardAnimationData>& record, const QString& id);

// Some other slot of the fighter holds an ability of another id that the combine rules accept
// with this one.
bool hasCombinePartner(const Fighter& fighter, const ActionPtr& ability);

// The sections' drop rules: GEAR takes items from the inventory; INVENTORY takes what comes from
// outside it (gear, loop); the FIGHT LOOP panel takes any ability.
bool gearSectionAccepts(const InventoryDragData& drag);
bool inventorySectionAccepts(const InventoryDragData& drag);
bool loopSectionAccepts(const InventoryDragData& drag);

// The side of a gear cell for the section's width and height.
double gearCellSide(double width, double height);

// A tap in the select mode opens the confirmation only for another ability the source combines
// with; any other tap just ends the mode.
bool combineSelectTapOpens(const std::optional<EntrySlot>& source,
                           std::optional<SlotType> sourceType,
                           std::optional<std::int64_t> sourceIndex, const EntrySlot& tapped,
                           std::int64_t tappedIndex);

// The split confirmation's question and cost line.
QString splitQuestion(const BattleAction& combo);
QString splitCostLine(std::int64_t cost);

// ----- the wiring, owned by the dashboard's state

class DashboardLoadout {
 public:
  // owner: the state whose context, mounted flag and redraws the wiring uses.
  DashboardLoadout(ui::State& owner, LoadoutActions actions);

  // The record being played (reward ids, upgrade) and the reward sequence's flags.
  std::optional<RewardAnimationData> record;
  bool highlightsEnabled = false;
  bool scrollToReward = false;
  ui::Animation* revealAnimation = nullptr;

  ui::WidgetPtr gearSection(const Fighter& fighter, double width, double height);
  ui::WidgetPtr inventorySection(const Fighter& fighter, int columns, double width, double height);
  // The FIGHT LOOP panel around the strip.
  ui::WidgetPtr loopSection(const Fighter& fighter, double stripHeight);
  // The drop target behind every panel: takes a gear item back to the inventory.
  ui::WidgetPtr background(const Fighter& fighter);
  // A panel that drags cannot fall through to the background (a gear item dropped on it stays).
  static ui::WidgetPtr blocksBackground(ui::WidgetPtr panel);
  // "PICK AN ABILITY TO COMBINE" with CANCEL while the select mode is on, else null.
  ui::WidgetPtr combineBanner();

  // View state (also read by the tests).
  kit::InventoryFilter inventoryFilter = kit::InventoryFilter::all;
  bool isDraggingGear = false;
  bool isDraggingAbility = false;
  std::optional<ItemSlot> draggingItemSlot;
  std::optional<EntrySlot> combineSource;
  bool isCombineSelectMode = false;
  std::optional<SlotType> combineSourceSlotType;
  std::optional<std::int64_t> combineSourceIndex;

  void showActionDetails(const Fighter& fighter, const ActionPtr& ability, bool inLoop,
                         std::int64_t index);
  void showItemDetails(const Fighter& fighter, const ItemPtr& item, bool equipped,
                       std::optional<std::int64_t> inventoryIndex);
  void enterCombineSelectMode(EntrySlot source, SlotType type, std::int64_t index);
  void cancelCombineSelectMode();

 private:
  void update(const std::function<void()>& fn);
  void sfx(const char* name);
  void addActionToLoop(const Fighter& f, const ActionPtr& a, std::optional<std::int64_t> fromInv,
                       std::optional<std::int64_t> fromLoop,
                       std::optional<std::int64_t> toLoop = std::nullopt);
  void removeActionFromLoop(const Fighter& f, const ActionPtr& a,
                            std::optional<std::int64_t> toInv = std::nullopt,
                            std::optional<std::int64_t> fromLoop = std::nullopt);
  void equip(const Fighter& f, const ItemPtr& item, std::optional<std::int64_t> fromInv);
  void unequip(const Fighter& f, const ItemPtr& item);
  QCoro::Task<void> handleCombineSelectTap(Fighter f, EntrySlot tapped, std::int64_t index);
  QCoro::Task<void> handleCombineDrop(Fighter f, InventoryDragData drag, EntrySlot target,
                                      std::int64_t index);
  QCoro::Task<void> confirmCombine(Fighter f, std::int64_t sourceIndex, SlotType sourceType,
                                   std::int64_t targetIndex);
  QCoro::Task<void> confirmUncombine(Fighter f, ActionPtr combo, SlotType type, std::int64_t index);
  ui::WidgetPtr filterButton(const QString& label, kit::InventoryFilter filter);

  ui::State& owner_;
  LoadoutActions actions_;
};

}  // namespace grivvet::app
