// The fighter routes: recruiting, reading, arranging, combining and deleting fighters.

#include "standin_state.h"

#include "simulation/combine_rules.h"
#include "simulation/combined_battle_action.h"
#include "simulation/fighter_archetype.h"

#include "utils/json_text.h"

#include <algorithm>

namespace grivvet::standin {

namespace {

// Tests the form only: two ASCII letters of either case, so "zz" passes. The case is kept as sent.
bool isCountryCode(const std::string& code) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return code.size() == 2 && letter(code[0]) && letter(code[1]);
}

// Describes what the slots hold without their type or index, so two arrangements compare equal
// when things have only been moved. An ability made of a at level 2 and b at level 1, in a slot of
// level 3, gives "ability:a@2,b@1,#3"; an empty slot gives just "#3".
std::vector<std::string> slotContents(const SharedFighter& f) {
  std::vector<std::string> out;
  for (const auto& s : f.slots) {
    std::string key;
    if (s.item) {
      key = "item:" + s.item->id;
    } else if (s.action) {
      key = "ability:";
      for (const auto& part : CombineRules::componentsOf(s.action))
        key += part->id + "@" + std::to_string(part->level) + ",";
    }
    out.push_back(key + "#" + std::to_string(s.level));
  }
  // Sorting drops the order of the slots but keeps duplicates, so two equal items must still be
  // two.
  std::sort(out.begin(), out.end());
  return out;
}

// Empty when the arrangement is one a player can make, else the reason.
std::string arrangementError(const SharedFighter& f) {
  // Type and index together name a place: gear 1 and loop 1 can both be used, but a second loop 1
  // is refused.
  std::set<std::pair<int, std::int64_t>> used;
  for (const auto& s : f.slots) {
    if (!used.insert({static_cast<int>(s.slotType), s.slotIndex}).second) return "slot_taken";
    switch (s.slotType) {
      case SlotType::gear:
        // Gear needs an item whose own slot number equals the index, so a piece fits one place
        // only.
        if (!s.item || s.slotIndex < 0 || s.slotIndex > 3 ||
            static_cast<std::int64_t>(s.item->slot) != s.slotIndex)
          return "invalid_gear_slot";
        break;
      case SlotType::loop:
        if (!s.action || s.slotIndex < 0 ||
            s.slotIndex >= static_cast<std::int64_t>(SharedFighter::kMaxLoopEntries))
          return "invalid_loop_slot";
        break;
      case SlotType::inventory:
        // Inventory takes items, abilities and empty slots alike, at indexes 0 to 199.
        if (s.slotIndex < 0 || s.slotIndex >= 200) return "invalid_inventory_slot";
        break;
    }
  }
  return {};
}

// Success follows from the error being empty. A refusal can still carry the stored fighter, which
// shows the client the state that was kept.
Json updateResponse(const std::optional<wire::Fighter>& fighter, const std::string& error) {
  wire::FighterUpdateResponse r;
  if (fighter) r.fighter = *fighter;
  r.success = error.empty();
  if (!error.empty()) r.error = error;
  return r.toJson();
}

// Gives the lowest unused index: with 0, 1 and 3 taken, that is 2.
std::int64_t freeInventoryIndex(const SharedFighter& f) {
  std::set<std::int64_t> used;
  for (const auto& s : f.slots)
    if (s.slotType == SlotType::inventory) used.insert(s.slotIndex);
  std::int64_t i = 0;
  while (used.count(i)) ++i;
  return i;
}

}  // namespace

void Game::State::addFighterRoutes() {
  auto& h = handlers;
  // --- fighter
  h["fighter.getFightersByAccountId"] = [](State& s, Caller&, const Json& a) {
    const auto id = arg<wire::Uuid>(a, "accountId").text();
    std::vector<wire::Fighter> list;
    for (const auto& [uuid, f] : s.fighters)
      if (f.accountId == id && !f.deleted) list.push_back(s.record(f, true));
    return enc(list);
  };
  h["fighter.getFighter"] = [](State& s, Caller&, const Json& a) {
    const auto it = s.fighters.find(arg<std::string>(a, "uuid"));
    return it == s.fighters.end() || it->second.deleted ? Json() : enc(s.record(it->second, true));
  };
  // Answers with the same record as getFighter, but only to the owner: a missing or deleted
  // fighter gives null, someone else's a 403.
  h["fighter.login"] = [](State& s, Caller& c, const Json& a) {
    const auto it = s.fighters.find(arg<std::string>(a, "fighterId"));
    if (it == s.fighters.end() || it->second.deleted) return Json();
    if (!s.owns(c, it->second)) throw forbidden();
    return enc(s.record(it->second, true));
  };
  h["fighter.deleteFighter"] = [](State& s, Caller& c, const Json& a) {
    const auto it = s.fighters.find(arg<std::string>(a, "fighterId"));
    if (it == s.fighters.end() || it->second.deleted) return Json(false);
    if (!s.owns(c, it->second)) throw forbidden();
    // The row stays in the map, as battles and challenges refer to the fighter by id. Code that
    // looks in the map directly has to test the flag itself.
    it->second.deleted = true;
    return Json(true);
  };
  h["fighter.recruit"] = [](State& s, Caller& c, const Json& a) {
    const auto name = arg<std::string>(a, "name");
    const auto species = arg<wire::Species>(a, "species");
    const auto accountId = arg<std::optional<wire::Uuid>>(a, "accountId");
    const auto country = arg<std::optional<std::string>>(a, "countryCode");
    std::string owner;
    if (accountId) {
      owner = s.ownedAccount(c, accountId->text()).id.text();
    } else {
      // Without an account id, one owned by the caller is searched for; if several match, the last
      // in the map's order is used.
      for (const auto& [id, account] : s.accounts)
        if (account.owners.count(c.user->id)) owner = id;
      if (owner.empty()) return Json();
    }
    // The cast goes by number, so the wire species and the simulation species must keep the same
    // values.
    const auto* archetype =
        GrivvetConfig::getArchetypeBySpecies(static_cast<Species>(static_cast<int>(species)));
    if (!archetype) return Json();
    SharedFighter f = archetype->createFighter();
    // An empty name, or the archetype's own, keeps the default and skips acceptedName. Another
    // name must pass it, and the form it returns is what is stored.
    if (!name.empty() && name != archetype->name) {
      const auto accepted = acceptedName(name);
      if (!accepted) throw badRequest("Invalid name");
      f.name = *accepted;
    }
    // A code that is no country is left out rather than kept.
    f.countryCode = country && isCountryCode(*country) ? country : std::nullopt;
    f.league = leagueFor(f.level);
    FighterRow row;
    row.rowId = s.nextFighterRow++;
    row.accountId = owner;
    row.fighter = f;
    const std::string id = f.id;
    s.fighters[id] = row;
    return enc(s.record(s.fighters[id], true));
  };
  h["fighter.characterUpdate"] = [](State& s, Caller& c, const Json& a) {
    FighterRow& row = s.ownedFighter(c, arg<std::string>(a, "fighterId"));
    const auto text = arg<std::string>(a, "fighterJson");
    std::optional<SharedFighter> sent;
    try {
      sent = SharedFighter::fromJson(parseJson(text));
    } catch (const std::exception&) {
      return updateResponse(std::nullopt, "invalid_fighter_json");
    }
    if (sent->id != row.fighter.id) return updateResponse(std::nullopt, "fighter_id_mismatch");
    // Moving things is allowed, changing them is not: an added, missing or doubled entry, or a
    // different level, makes the two lists differ.
    if (slotContents(*sent) != slotContents(row.fighter))
      return updateResponse(s.record(row, true), "slots_changed");
    if (const auto error = arrangementError(*sent); !error.empty())
      return updateResponse(s.record(row, true), error);
    // Starts from the stored fighter and takes just the slots from the one sent, so a level or
    // experience in the text has no effect.
    SharedFighter updated = row.fighter.copyWith({.slots = sent->slots});
    // The gold sent is never taken: a rename named here is charged by the rename rule, and the
    // update that follows a rename (same name, its price already paid) charges nothing.
    if (sent->name != row.fighter.name) {
      if (sent->name.empty()) return updateResponse(s.record(row, true), "empty_name");
      const auto name = acceptedName(sent->name);
      if (!name) return updateResponse(s.record(row, true), "invalid_name");
      const std::int64_t cost = renameCost(row.fighter);
      if (row.fighter.gold < cost) return updateResponse(s.record(row, true), "rename_not_paid");
      // Price and name go into one copy, and row.fighter is replaced only at the end, so a refused
      // rename leaves the slots unchanged too.
      updated = updated.copyWith({.gold = row.fighter.gold - cost, .name = *name});
    }
    row.fighter = updated;
    return updateResponse(s.record(row, true), "");
  };
  h["fighter.combineAbilities"] = [](State& s, Caller& c, const Json& a) {
    FighterRow& row = s.ownedFighter(c, arg<std::string>(a, "fighterId"));
    const auto baseType = arg<std::int64_t>(a, "baseSlotType");
    const auto baseIndex = arg<std::int64_t>(a, "baseSlotIndex");
    const auto targetType = arg<std::int64_t>(a, "targetSlotType");
    const auto targetIndex = arg<std::int64_t>(a, "targetSlotIndex");
    auto& slots = row.fighter.slots;
    // The iterators point into the stored slots, so those must not change until next is complete.
    // Because an action is required, an item or an empty slot counts as not found.
    auto find = [&](std::int64_t type, std::int64_t index) {
      return std::find_if(slots.begin(), slots.end(), [&](const EntrySlot& e) {
        return static_cast<std::int64_t>(e.slotType) == type && e.slotIndex == index && e.action;
      });
    };
    auto base = find(baseType, baseIndex);
    auto target = find(targetType, targetIndex);
    // Has to come before the iterators are dereferenced below; it also stops a slot from being
    // combined with itself.
    if (base == slots.end() || target == slots.end() || base == target)
      return updateResponse(s.record(row, true), "ability_not_found");
    if (!CombineRules::isUnlocked(row.fighter.level))
      return updateResponse(s.record(row, true), "combine_locked");
    if (const auto error = CombineRules::validatePair(*base->action, *target->action))
      return updateResponse(s.record(row, true), *error);
    // The ability dropped on is the core, as the client's combine preview shows it: its
    // components first, then the dragged one's.
    auto parts = CombineRules::componentsOf(target->action);
    // With A+B as the target and C as the base, the parts run A, B, C. The order matters to
    // uncombineAbility, which prices by the first part and leaves that one in the slot.
    for (const auto& p : CombineRules::componentsOf(base->action)) parts.push_back(p);
    std::vector<EntrySlot> next;
    for (auto it = slots.begin(); it != slots.end(); ++it) {
      if (it == target) continue;
      // The result keeps the base slot's type, index and level, while the target's slot is left
      // out, so two slots become one.
      if (it == base) {
        EntrySlot combined = *it;
        combined.action = CombinedBattleAction::make(parts);
        next.push_back(combined);
      } else {
        next.push_back(*it);
      }
    }
    row.fighter = row.fighter.copyWith({.slots = next});
    return updateResponse(s.record(row, true), "");
  };
  h["fighter.uncombineAbility"] = [](State& s, Caller& c, const Json& a) {
    FighterRow& row = s.ownedFighter(c, arg<std::string>(a, "fighterId"));
    const auto type = arg<std::int64_t>(a, "slotType");
    const auto index = arg<std::int64_t>(a, "slotIndex");
    SharedFighter f = row.fighter;
    auto it = std::find_if(f.slots.begin(), f.slots.end(), [&](const EntrySlot& e) {
      return static_cast<std::int64_t>(e.slotType) == type && e.slotIndex == index && e.action;
    });
    if (it == f.slots.end() || !it->action->asCombined())
      return updateResponse(s.record(row, true), "not_a_combo");
    const auto parts = CombineRules::componentsOf(it->action);
    const std::int64_t cost =
        CombineRules::uncombineCost(parts.front()->rarity, static_cast<std::int64_t>(parts.size()));
    if (f.gold < cost) return updateResponse(s.record(row, true), "not_enough_gold");
    // Must come before the loop: push_back may reallocate the slots and invalidate this iterator.
    it->action = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
      EntrySlot e;
      e.slotType = SlotType::inventory;
      // Asked anew for each part, because the one just added now holds an index: with 0, 1 and 3
      // taken, two parts go to 2 and 4.
      e.slotIndex = freeInventoryIndex(f);
      e.action = parts[i];
      e.level = parts[i]->level;
      f.slots.push_back(e);
    }
    // The stored fighter changes only here, so the split slots and the payment take effect
    // together.
    row.fighter = f.copyWith({.gold = f.gold - cost});
    return updateResponse(s.record(row, true), "");
  };
  h["fighter.updateCountryCode"] = [](State& s, Caller& c, const Json& a) {
    FighterRow& row = s.ownedFighter(c, arg<std::string>(a, "fighterUuid"));
    const auto code = arg<std::string>(a, "countryCode");
    // Recruit drops a bad code and carries on; here it is refused and the former code stays.
    if (!isCountryCode(code)) return Json(false);
    row.fighter.countryCode = code;
    return Json(true);
  };
}

}  // namespace grivvet::standin
