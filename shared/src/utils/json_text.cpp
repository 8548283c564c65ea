#include "utils/json_text.h"

#include <string>
#include <utility>

namespace grivvet {

namespace {

using Json = nlohmann::ordered_json;

// Stops the parse at the first container that would open below the limit. The library's
// parser is iterative, and the values built so far are at most kMaxJsonDepth deep, so nothing
// on the way out recurses deeply either.
bool boundDepth(int depth, Json::parse_event_t event, Json&) {
  if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
      depth >= kMaxJsonDepth)
    throw Json::parse_error::create(
        101, 0, "JSON nests deeper than " + std::to_string(kMaxJsonDepth) + " levels", nullptr);
  return true;
}

// The library reports a number too large for a double ("1e400") as out_of_range, not as a
// parse error: one error kind for every text that cannot be read.
template <class Input>
Json parseBounded(Input&& input) {
  try {
    return Json::parse(std::forward<Input>(input), boundDepth);
  } catch (const Json::parse_error&) {
    throw;
  } catch (const Json::exception& e) {
    throw Json::parse_error::create(101, 0, e.what(), nullptr);
  }
}

}  // namespace

Json parseJson(std::string_view text) {
  return parseBounded(text);
}

Json parseJson(std::istream& in) {
  return parseBounded(in);
}

Json parseJsonOrDiscarded(std::string_view text) {
  try {
    return parseJson(text);
  } catch (const Json::parse_error&) {
    return Json(Json::value_t::discarded);
  }
}

}  // namespace grivvet
