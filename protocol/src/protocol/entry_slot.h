#pragma once
// One occupied slot of a server fighter: a catalogue id, its slot type number and position.

#include "protocol/json_fwd.h"
#include "protocol/nullable.h"

#include <cstdint>
#include <optional>
#include <string>

namespace grivvet::protocol {

struct Fighter;

struct EntrySlot {
  static constexpr const char* kClassName = "EntrySlot";

  std::optional<std::int64_t> id;
  std::int64_t fighterId{0};
  Nullable<Fighter> fighter;
  std::string itemId;
  std::int64_t slotIndex{0};
  std::int64_t slotType{0};
  std::int64_t level{0};
  bool isAction{false};
  std::optional<std::string> componentsJson;

  Json toJson() const;
  static EntrySlot fromJson(const Json& json);
};

}  // namespace grivvet::protocol
