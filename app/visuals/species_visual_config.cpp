/*
 * Turns each species' JSON into placement values and serves them from one process-wide cache. Text
 * enters at fromText, where any exception thrown by the parser or by the strict fromJson readers
 * becomes an empty optional, and load then stores the defaults for that species. The free
 * functions at the end look values up through get, which reads no file itself, so until load has
 * run they answer with defaults.
 */
#include "visuals/species_visual_config.h"

#include "assets/asset_bundle.h"

#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>

namespace grivvet::visuals {

using Json = nlohmann::ordered_json;

namespace {
// Checks the type first so that a wrong one raises std::invalid_argument rather than the JSON
// library's own exception. Integers pass and are widened.
double number(const Json& j) {
  if (!j.is_number()) throw std::invalid_argument("not a number");
  return j.get<double>();
}

struct Cache {
  // Indexed by the Species value cast to int, so those values must stay within 0 to kSpeciesCount
  // - 1. An empty slot means not loaded yet.
  std::array<std::optional<SpeciesVisualConfig>, kSpeciesCount> configs;
  bool loaded = false;
};
Cache& cache() {
  static Cache c;
  return c;
}
}  // namespace

SpritePositionConfig SpritePositionConfig::fromJson(const Json& j) {
  SpritePositionConfig c;
  if (j.is_null()) return c;
  if (!j.is_object()) throw std::invalid_argument("position entry is not an object");
  if (auto it = j.find("offset"); it != j.end() && !it->is_null()) {
    if (!it->is_array() || it->size() < 2) throw std::invalid_argument("offset");
    c.offset = QPointF(number((*it)[0]), number((*it)[1]));
  }
  if (auto it = j.find("scale"); it != j.end() && !it->is_null()) c.scale = number(*it);
  return c;
}

// Returns by value because the fallback is a temporary. Names must match exactly, case included.
SpritePositionConfig BattleAnimConfig::forState(const QString& pose) const {
  for (const auto& [name, config] : poses) {
    if (name == pose) return config;
  }
  return {};
}

BattleAnimConfig BattleAnimConfig::fromJson(const Json& j) {
  BattleAnimConfig c;
  if (j.is_null()) return c;
  if (!j.is_object()) throw std::invalid_argument("battle is not an object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    c.poses.emplace_back(QString::fromStdString(it.key()),
                         SpritePositionConfig::fromJson(it.value()));
  }
  return c;
}

const SpeciesVisualConfig& SpeciesVisualConfig::defaults() {
  static const SpeciesVisualConfig d;
  return d;
}

SpeciesVisualConfig SpeciesVisualConfig::fromJson(const Json& j) {
  if (!j.is_object()) throw std::invalid_argument("root is not an object");
  SpeciesVisualConfig c;
  if (auto it = j.find("fxAnchors"); it != j.end() && it->is_object()) {
    for (auto a = it->begin(); a != it->end(); ++a) {
      const Json& v = a.value();
      // Tested here instead of through number(), whose exception would reject the whole file over
      // one bad anchor.
      if (!v.is_array() || v.size() < 2 || !v[0].is_number() || !v[1].is_number()) continue;
      c.fxAnchors[QString::fromStdString(a.key())] =
          QPointF(v[0].get<double>(), v[1].get<double>());
    }
  }
  if (auto it = j.find("matchIntro"); it != j.end())
    c.matchIntro = SpritePositionConfig::fromJson(*it);
  if (auto it = j.find("battle"); it != j.end()) c.battle = BattleAnimConfig::fromJson(*it);
  return c;
}

std::optional<SpeciesVisualConfig> SpeciesVisualConfig::fromText(const QByteArray& text) {
  try {
    // The end pointer comes from size(), so parsing does not rely on a terminating zero.
    return fromJson(Json::parse(text.constData(), text.constData() + text.size()));
  } catch (...) {
    return std::nullopt;
  }
}

void SpeciesVisualConfigs::load() {
  Cache& c = cache();
  if (c.loaded) return;
  for (Species s : allSpecies()) {
    const QString path = QStringLiteral("assets/images/characters/") +
                         QString::fromUtf8(nameOf(s).data(), int(nameOf(s).size())) +
                         QStringLiteral("/config.json");
    const auto bytes = AssetBundle::shared().loadBytes(path);
    std::optional<SpeciesVisualConfig> parsed =
        bytes ? SpeciesVisualConfig::fromText(*bytes) : std::nullopt;
    c.configs[static_cast<int>(s)] = parsed ? std::move(*parsed) : SpeciesVisualConfig::defaults();
  }
  // Set only after the loop, so if an exception leaves it early the next call starts again.
  c.loaded = true;
}

bool SpeciesVisualConfigs::loaded() {
  return cache().loaded;
}

const SpeciesVisualConfig& SpeciesVisualConfigs::get(Species species) {
  // Either result outlives the call, but a reference taken before load stays bound to the defaults
  // and does not pick up the loaded values.
  const auto& slot = cache().configs[static_cast<int>(species)];
  return slot ? *slot : SpeciesVisualConfig::defaults();
}

void SpeciesVisualConfigs::resetForTesting() {
  cache() = Cache{};
}

const SpritePositionConfig& getMatchIntroConfig(Species species) {
  return SpeciesVisualConfigs::get(species).matchIntro;
}

SpritePositionConfig getBattleAnimConfig(Species species, const QString& pose) {
  return SpeciesVisualConfigs::get(species).battle.forState(pose);
}

std::optional<QPointF> speciesFxAnchor(Species species, const QString& name) {
  const auto& anchors = SpeciesVisualConfigs::get(species).fxAnchors;
  const auto it = anchors.find(name);
  // Absence needs its own result because (0, 0) is a valid anchor.
  if (it == anchors.end()) return std::nullopt;
  return it->second;
}

}  // namespace grivvet::visuals
