/*
 * Reads the sound cue table from JSON and answers lookups by ability id and slot. The table is one
 * process-wide list in file order, filled by load or loadFromText and searched from the front, so
 * the first match wins. A bad slot throws out of AbilitySfxEntry::fromJson, and loadFromText turns
 * that into an early stop.
 */
#include "ability_sfx.h"

#include "utils/json_text.h"

#include <QDir>

#include <nlohmann/json.hpp>

#include "assets/asset_bundle.h"

namespace grivvet::game {

namespace {
std::vector<std::pair<QString, AbilitySfxEntry>>& table() {
  static std::vector<std::pair<QString, AbilitySfxEntry>> t;
  return t;
}
const QString kKey = QStringLiteral("assets/config/ability_sfx.json");
}  // namespace

nlohmann::ordered_json SfxSlot::toJson() const {
  return {{"file", file.toStdString()}, {"gain", gain}};
}

AbilitySfxEntry AbilitySfxEntry::fromJson(const nlohmann::ordered_json& json) {
  if (!json.is_object()) throw std::invalid_argument("entry is not an object");
  AbilitySfxEntry e;
  for (const auto& [slot, value] : json.items()) {
    // The key is checked before it is read: operator[] on a const JSON object must not be given a
    // missing key.
    if (!value.is_object() || !value.contains("file") || !value["file"].is_string())
      throw std::invalid_argument("slot without a file");
    SfxSlot s;
    s.file = QString::fromStdString(value["file"].get<std::string>());
    // A cue file is a name inside the sound folder (the table may come from a loose file).
    if (!AssetBundle::isSafeKey(s.file) || s.file.contains(QLatin1Char('\\')))
      throw std::invalid_argument("cue file outside the sound folder");
    // A gain that is absent or not a number leaves 1.0 and does not reject the slot, unlike a bad
    // file.
    if (value.contains("gain") && value["gain"].is_number()) s.gain = value["gain"].get<double>();
    e.slots.emplace_back(QString::fromStdString(slot), s);
  }
  return e;
}

nlohmann::ordered_json AbilitySfxEntry::toJson() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& [name, s] : slots) j[name.toStdString()] = s.toJson();
  return j;
}

std::optional<QString> AbilitySfxEntry::file(const QString& slot) const {
  for (const auto& [name, s] : slots)
    if (name == slot) return s.file;
  return std::nullopt;
}

double AbilitySfxEntry::gain(const QString& slot) const {
  for (const auto& [name, s] : slots)
    if (name == slot) return s.gain;
  return 1.0;
}

void AbilitySfx::loadFromText(const QString& text) {
  auto json = grivvet::parseJsonOrDiscarded(text.toStdString());
  // Unreadable text returns before the clear, so the table already loaded stays in use.
  if (json.is_discarded() || !json.is_object()) return;
  auto& t = table();
  t.clear();
  try {
    // The entry is built before it is appended, so a failing one adds nothing: with the third of
    // five bad, the first two remain and the last two are not read.
    for (const auto& [key, value] : json.items())
      t.emplace_back(QString::fromStdString(key), AbilitySfxEntry::fromJson(value));
  } catch (const std::exception&) {
    // The entries read so far stay.
  }
}

void AbilitySfx::load() {
  std::optional<QString> text = AssetBundle::looseReadText(kKey);
  if (!text) text = AssetBundle::shared().loadText(kKey);
  if (text) loadFromText(*text);
}

// The pointer leads into the table's vector, so it is good only until the next load or clear.
const AbilitySfxEntry* AbilitySfx::of(const QString& abilityId) {
  for (const auto& [key, e] : table())
    if (key == abilityId) return &e;
  return nullptr;
}

void AbilitySfx::clear() {
  table().clear();
}
int AbilitySfx::size() {
  return int(table().size());
}

}  // namespace grivvet::game
