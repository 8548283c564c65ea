#pragma once
// The JSON value type of the wire, declared only: record headers stay light. Member order is part
// of the wire format, hence the ordered variant.

#include <nlohmann/json_fwd.hpp>

namespace grivvet::protocol {
using Json = nlohmann::ordered_json;
}
