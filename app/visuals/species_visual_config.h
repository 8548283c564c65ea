#pragma once
// Per-species placement of the art: the match-intro image, each battle pose's sprite, and named
// body points for effects, read once from "assets/images/characters/<species>/config.json". A
// missing or malformed file gives the species the default (no shift, scale 1, nothing named);
// a malformed anchor entry is only skipped. The widget kit and the battle scene read the same.

#include "models/species.h"

#include <nlohmann/json_fwd.hpp>

#include <QPointF>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace grivvet::visuals {

struct SpritePositionConfig {
  QPointF offset{0, 0};
  double scale = 1.0;
  bool operator==(const SpritePositionConfig&) const = default;
  // Null gives the default; anything malformed throws std::invalid_argument.
  static SpritePositionConfig fromJson(const nlohmann::ordered_json& json);
};

struct BattleAnimConfig {
  // Pose name to placement, in file order.
  std::vector<std::pair<QString, SpritePositionConfig>> poses;
  // The pose's placement, or the default.
  SpritePositionConfig forState(const QString& pose) const;
  static BattleAnimConfig fromJson(const nlohmann::ordered_json& json);
};

struct SpeciesVisualConfig {
  SpritePositionConfig matchIntro;
  BattleAnimConfig battle;
  std::map<QString, QPointF> fxAnchors;  // fractions of the fighter's size from its feet
  static const SpeciesVisualConfig& defaults();
  // Throws std::invalid_argument on a malformed file (bad anchor entries are only skipped).
  static SpeciesVisualConfig fromJson(const nlohmann::ordered_json& json);
  // Parses a file's text; nothing when it is not valid.
  static std::optional<SpeciesVisualConfig> fromText(const QByteArray& text);
};

class SpeciesVisualConfigs {
 public:
  // Reads all twenty files once (a second call reads nothing).
  static void load();
  static bool loaded();
  static const SpeciesVisualConfig& get(Species species);
  // Forgets everything (tests).
  static void resetForTesting();
};

const SpritePositionConfig& getMatchIntroConfig(Species species);
SpritePositionConfig getBattleAnimConfig(Species species, const QString& pose);
// The species' named effect anchor, as fractions of the fighter's size from its feet, or none.
std::optional<QPointF> speciesFxAnchor(Species species, const QString& name);

}  // namespace grivvet::visuals
