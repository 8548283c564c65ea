/*
 * Describes equipment items and gives access to the catalogue by list, by id or by named accessor.
 * These routes lead to the same shared objects, handed out as pointers to const. A stored item is
 * just its id and level: fromJson finds the catalogue object and returns it, or a copy made by
 * copyWith when the level differs. An EntrySlot refers to its item through the same pointer type,
 * so many slots can share one object.
 */
#pragma once
// Item: one piece of equipment of the fixed catalogue. Immutable; the catalogue instances are
// shared process-wide, a copy exists only for another level.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/slot_enums.h"
#include "simulation/effect_handles.h"
#include "simulation/stats.h"

namespace grivvet {

// Declared ahead so that ItemPtr exists before the struct whose members use it; the const in the
// alias keeps holders from changing a shared object.
struct Item;
using ItemPtr = std::shared_ptr<const Item>;

struct Item {
  // Key of the registry and the link from saved data to the item; if it changes, slots stored with
  // the old id fail to load with a DecodeError.
  std::string id{};
  // Last key of the inventory sort, compared with only ASCII letters lower-cased.
  std::string name{};
  std::string description{};
  // The inventory sort orders items by this enumerator's number, lowest first.
  ItemSlot slot = ItemSlot::head;
  // Sorted by number too, but after the slot and highest first, so reordering the enumerators
  // changes the inventory order.
  ItemRarity rarity = ItemRarity::common;
  Stats stats{0, 0, 0, 0, 0};  // added to the wearer's total stats while worn
  EffectTemplates passives{};  // templates; the battle clones them
  // Separate from the level in EntrySlot, which EntrySlot::fromJson sets without touching the
  // item.
  std::int64_t level = 1;
  std::int64_t maxLevel = 5;
  std::string iconSheet{};
  std::int64_t iconIndex = 0;

  // Makes a new object on each call, even for an unchanged level; fromJson compares levels first
  // to keep the shared one.
  ItemPtr copyWith(std::int64_t newLevel) const;

  // {"id", "level"}
  nlohmann::ordered_json toJson() const;
  // The catalogue instance when the level matches, else a copy at that level. Throws DecodeError
  // "Item with id <id> not found in registry" for an unknown id.
  static ItemPtr fromJson(const nlohmann::ordered_json& json);

  // The 82 catalogue items in fixed order.
  static const std::vector<ItemPtr>& allItems();
  // Built on the first call and then kept until the process exits, so callers may hold on to the
  // reference.
  static const std::unordered_map<std::string, ItemPtr>& registry();
  // Null for an unknown id; Item::fromJson and EntrySlot::fromJson turn that into a DecodeError.
  static ItemPtr getById(std::string_view id);

  // Catalogue members, each the same object as its position in allItems().
  static const ItemPtr& ironSword();
  static const ItemPtr& runicFang();
  static const ItemPtr& bearClawGauntlet();
  static const ItemPtr& voidBlade();
  static const ItemPtr& thunderHammer();
  static const ItemPtr& woodenBuckler();
  static const ItemPtr& turtleShell();
  static const ItemPtr& spikedBulwark();
  static const ItemPtr& aetherOrb();
  static const ItemPtr& leatherArmor();
  static const ItemPtr& chainmailVest();
  static const ItemPtr& druidRobes();
  static const ItemPtr& golemPlating();
  static const ItemPtr& leatherCap();
  static const ItemPtr& wolfCowling();
  static const ItemPtr& visorOfTruth();
  static const ItemPtr& luckyCoin();
  static const ItemPtr& amuletOfFury();
  static const ItemPtr& ringOfRegeneration();
  static const ItemPtr& chronosPendant();
  static const ItemPtr& ironbloomGauntlet();
  static const ItemPtr& emberheartTalisman();
  static const ItemPtr& sporeweaveCharm();
  static const ItemPtr& hollowboneRing();
  static const ItemPtr& woundkeeperBlade();
  static const ItemPtr& stormcallerLens();
  static const ItemPtr& runewallBuckler();
  static const ItemPtr& voidthreadMantle();
  static const ItemPtr& sanguineFang();
  static const ItemPtr& clockworkCompass();
  static const ItemPtr& chronoshardPendant();
  static const ItemPtr& rootweaverSeed();
  static const ItemPtr& echosteelVisor();
  static const ItemPtr& swarmkeeperTotem();
  static const ItemPtr& stormveinConduit();
  static const ItemPtr& riftstoneAnchor();
  static const ItemPtr& crimsonLaceWraps();
  static const ItemPtr& aetherweaveCirclet();
  static const ItemPtr& ironbarkThorn();
  static const ItemPtr& gearspringDial();
  static const ItemPtr& mirrorscaleAegis();
  static const ItemPtr& thunderjawCrown();
  static const ItemPtr& phantomweaveSash();
  static const ItemPtr& tidebreakerCrest();
  static const ItemPtr& wardstonePillar();
  static const ItemPtr& ashveilLantern();
  static const ItemPtr& scourgebrandManacle();
  static const ItemPtr& sparkcoilGauntlet();
  static const ItemPtr& veilshardBrooch();
  static const ItemPtr& deeprootFetish();
  static const ItemPtr& forgecogWrench();
  static const ItemPtr& razortideBand();
  static const ItemPtr& wyrmscaleCuirass();
  static const ItemPtr& glintbarrelScope();
  static const ItemPtr& ashenPhylactery();
  static const ItemPtr& oathkeepersSeal();
  static const ItemPtr& hollowlightLantern();
  static const ItemPtr& nightfangChoker();
  static const ItemPtr& runethreadLoom();
  static const ItemPtr& dustwalkersGreaves();
  static const ItemPtr& galewindAnklet();
  static const ItemPtr& obsidianWhetstone();
  static const ItemPtr& thornveilBracer();
  static const ItemPtr& cindersparkFlask();
  static const ItemPtr& ironcrestSignet();
  static const ItemPtr& voltspineCapacitor();
  static const ItemPtr& mistwalkersCharm();
  static const ItemPtr& bonescribeFetish();
  static const ItemPtr& gildedRuneclip();
  static const ItemPtr& gravewardensEffigy();
  static const ItemPtr& pulseveinCoil();
  static const ItemPtr& aetheriumPrism();
  static const ItemPtr& shadebornWraps();
  static const ItemPtr& verdantCenser();
  static const ItemPtr& frostmarrowShard();
  static const ItemPtr& runeforgedAegis();
  static const ItemPtr& dreadfangIdol();
  static const ItemPtr& skyreaversCrest();
  static const ItemPtr& ironvowGauntlet();
  static const ItemPtr& aetherwellChalice();
  static const ItemPtr& runesmithsOil();
  // The accessors number 82, matching the catalogue, so a new item extends both and the count
  // stated above.
  static const ItemPtr& eternalWhetstone();
};

}  // namespace grivvet
