#pragma once
// The table of ability sound cues: ability id (or "status:<element>") -> slot name -> sound file
// and gain, from "assets/config/ability_sfx.json" (a loose copy under the working directory
// first). Loaded once at start-up; never fails.

#include <QString>
#include "qt_keywords.h"

#include <map>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace grivvet::game {

struct SfxSlot {
  QString file;
  double gain = 1.0;
  nlohmann::ordered_json toJson() const;
};

class AbilitySfxEntry {
 public:
  // Throws on a slot that is not an object with a text "file" (or a file name that would leave
  // the sound folder).
  static AbilitySfxEntry fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  std::optional<QString> file(const QString& slot) const;
  double gain(const QString& slot) const;
  std::vector<std::pair<QString, SfxSlot>> slots;
};

class AbilitySfx {
 public:
  static void load();
  // Replaces the table from JSON text; stops silently at the first error (keeping what was read).
  static void loadFromText(const QString& text);
  static const AbilitySfxEntry* of(const QString& abilityId);
  static void clear();
  static int size();
};

}  // namespace grivvet::game
