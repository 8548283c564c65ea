#include "logic/sim_version.h"

#include <charconv>
#include <cmath>

namespace grivvet {
namespace {

// Locale-independent; the whole text must be a number, else it cannot be read.
std::optional<double> readNumber(std::string_view text) {
  double value = 0.0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace

bool SimVersion::canReplay(std::optional<std::string_view> version) {
  if (!version || version->empty()) return true;
  const std::optional<double> record = readNumber(*version);
  if (!record) return true;
  const double engine = *readNumber(current);
  return !(std::isnan(*record) || *record > engine);
}

}  // namespace grivvet
