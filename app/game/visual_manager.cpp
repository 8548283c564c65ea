/*
 * Looks a visual key up in a fixed table and returns a copy of its profile, or nothing on a miss.
 */
#include "visual_manager.h"

#include <map>

#include "components/ability_component.h"
#include "log/diagnostic_log.h"

namespace grivvet::game {

std::optional<VisualProfile> VisualManager::resolve(const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  // Built on the first call that has a key and kept from then on. Of these keys, only "impact"
  // leaps.
  static const std::map<std::string, VisualProfile> profiles = {
      {"impact", {true}},       {"fire", {false}},         {"nature", {false}},
      {"slash", {false}},       {"slash_leech", {false}},  {"aether", {false}},
      {"aether_eyes", {false}}, {"aether_rings", {false}}, {"tech", {false}},
      {"tech_sentry", {false}},
  };
  if (const auto it = profiles.find(*key); it != profiles.end()) return it->second;
  // "flying" has no profile either, but is an expected key and stays out of the log.
  if (*key != "flying")
    DiagnosticLog::instance().info(
        QStringLiteral("VisualManager"),
        QStringLiteral("VisualManager: unknown override \"%1\" – no profile found.")
            .arg(printableForLog(*key)));
  return std::nullopt;
}

}  // namespace grivvet::game
