#pragma once
// Parsing of JSON text that comes from outside the process (server answers, asset and config
// files, requests to the stand-in). Nesting is bounded while the text is parsed, before any deep
// value is built: a value nested hundreds of thousands of levels deep would otherwise overflow
// the stack when the library copies or compares it.

#include <nlohmann/json.hpp>

#include <istream>
#include <string_view>

namespace grivvet {

// Deeper than any record, timeline or config file of the game nests.
inline constexpr int kMaxJsonDepth = 128;

// Throws nlohmann::json::parse_error for text that is no JSON or nests deeper than kMaxJsonDepth.
nlohmann::ordered_json parseJson(std::string_view text);
nlohmann::ordered_json parseJson(std::istream& in);

// The same, giving a discarded value (is_discarded()) instead of throwing.
nlohmann::ordered_json parseJsonOrDiscarded(std::string_view text);

}  // namespace grivvet
