#pragma once
// A message with its author and time.

#include "protocol/json_fwd.h"
#include "protocol/wire_values.h"

#include <cstdint>
#include <string>

namespace grivvet::protocol {

struct Greeting {
  static constexpr const char* kClassName = "Greeting";

  std::string message;
  std::string author;
  DateTime timestamp;

  Json toJson() const;
  static Greeting fromJson(const Json& json);
};

}  // namespace grivvet::protocol
