#pragma once
// The simulation version of this engine and the gate that decides whether a stored battle,
// fought by the engine version it names, can be replayed here.

#include <optional>
#include <string_view>

namespace grivvet {

struct SimVersion {
  static constexpr std::string_view current = "1.91";

  // True for no version, an empty or unreadable text, and any number not above the current one;
  // false for a larger number or NaN. The comparison is numeric ("1.100" reads as 1.1).
  static bool canReplay(std::optional<std::string_view> version);
};

}  // namespace grivvet
