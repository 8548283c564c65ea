/*
 * Turns the JSON art manifest into a flat list of asset entries, checking it on the way. Loading
 * parses the file, reads the seed and the named lists, then expands every raw entry into one asset
 * per combination of the list values it asks for. Lists have to be read before entries because the
 * expansion looks them up. Each asset keeps its own substituted JSON, which the typed getters
 * query later with fallbacks instead of errors. A broken rule throws during loading, so a caller
 * gets a complete manifest or none.
 */
#include "manifest.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <stdexcept>

namespace artgen {

using nlohmann::ordered_json;

namespace {

// The length test comes first because the unsigned subtraction would wrap around for a string
// shorter than the tail.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Replaces each {name} by its value: with hero=fox, "assets/{hero}.png" becomes "assets/fox.png".
// The search resumes behind the inserted value, so a value containing its own placeholder cannot
// loop forever.
std::string substitute(std::string s, const std::map<std::string, std::string>& vars) {
  for (const auto& [name, value] : vars) {
    const std::string key = "{" + name + "}";
    for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size()))
      s.replace(at, key.size(), value);
  }
  return s;
}

// Rebuilds the JSON tree recursively, changing string values at any depth. Object keys stay as
// written, and numbers, booleans and nulls are copied unchanged.
ordered_json substituteAll(const ordered_json& j, const std::map<std::string, std::string>& vars) {
  if (j.is_string()) return substitute(j.get<std::string>(), vars);
  if (j.is_array()) {
    ordered_json out = ordered_json::array();
    for (const auto& v : j) out.push_back(substituteAll(v, vars));
    return out;
  }
  if (j.is_object()) {
    ordered_json out = ordered_json::object();
    for (const auto& [k, v] : j.items()) out[k] = substituteAll(v, vars);
    return out;
  }
  return j;
}

// A missing key yields {0, 0}. Since a present pair must be positive, callers can read 0 as "not
// given".
std::pair<int, int> pairOf(const ordered_json& e, const char* key, const std::string& where) {
  if (!e.contains(key)) return {0, 0};
  const auto& v = e.at(key);
  if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer() ||
      v[0].get<int>() <= 0 || v[1].get<int>() <= 0)
    throw std::runtime_error(where + ": \"" + key + "\" must be two positive integers");
  return {v[0].get<int>(), v[1].get<int>()};
}

}  // namespace

bool AssetEntry::isImage() const {
  return endsWith(path, ".png") || endsWith(path, ".webp");
}

bool AssetEntry::isAudio() const {
  return endsWith(path, ".mp3") || endsWith(path, ".flac");
}

std::string AssetEntry::var(const std::string& name) const {
  const auto it = vars.find(name);
  return it == vars.end() ? std::string{} : it->second;
}

// True for a value of any type, even null, whereas the typed getters also require a matching type.
bool AssetEntry::has(const std::string& key) const {
  return spec->contains(key);
}

// A value of the wrong type gives the fallback, just like a missing one; integers are accepted and
// converted.
double AssetEntry::number(const std::string& key, double fallback) const {
  const auto it = spec->find(key);
  return it != spec->end() && it->is_number() ? it->get<double>() : fallback;
}

bool AssetEntry::flag(const std::string& key, bool fallback) const {
  const auto it = spec->find(key);
  return it != spec->end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::string AssetEntry::text(const std::string& key, const std::string& fallback) const {
  const auto it = spec->find(key);
  return it != spec->end() && it->is_string() ? it->get<std::string>() : fallback;
}

// A non-empty subKey looks one level deeper, inside the object at key. Elements that are not
// numbers are dropped, so later ones move up: [1, "x", 3] gives {1, 3}.
std::vector<double> AssetEntry::numbers(const std::string& key, const std::string& subKey) const {
  std::vector<double> out;
  const ordered_json* j = spec->contains(key) ? &spec->at(key) : nullptr;
  if (j && !subKey.empty()) j = j->is_object() && j->contains(subKey) ? &j->at(subKey) : nullptr;
  if (j && j->is_array())
    for (const auto& v : *j)
      if (v.is_number()) out.push_back(v.get<double>());
  return out;
}

std::vector<std::string> AssetEntry::texts(const std::string& key) const {
  std::vector<std::string> out;
  const auto it = spec->find(key);
  if (it != spec->end() && it->is_array())
    for (const auto& v : *it)
      if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

ArtManifest ArtManifest::fromJson(const ordered_json& root) {
  if (!root.is_object()) throw std::runtime_error("art manifest: the root must be an object");
  ArtManifest m;
  // The parser stores non-negative integers as unsigned, so -1 and 1.0 are both refused.
  if (!root.contains("seed") || !root["seed"].is_number_unsigned())
    throw std::runtime_error("art manifest: \"seed\" must be a non-negative integer");
  m.seed = root["seed"].get<uint64_t>();
  const ordered_json lists = root.value("lists", ordered_json::object());
  if (!lists.is_object()) throw std::runtime_error("art manifest: \"lists\" must be an object");
  for (const auto& [name, list] : lists.items()) {
    // An empty list would make the product below empty and silently drop every entry using it.
    if (!list.is_array() || list.empty())
      throw std::runtime_error("art manifest: list \"" + name + "\" must be a non-empty array");
    for (const auto& v : list) {
      if (!v.is_string())
        throw std::runtime_error("art manifest: list \"" + name + "\" holds a non-text");
      m.lists[name].push_back(v.get<std::string>());
    }
  }
  if (!root.contains("entries") || !root["entries"].is_array())
    throw std::runtime_error("art manifest: \"entries\" must be an array");

  std::set<std::string> seen;
  int index = 0;
  for (const auto& raw : root["entries"]) {
    // Counts raw entries from zero, before expansion, so all assets made from one entry share its
    // number in messages.
    const std::string where = "art manifest entry " + std::to_string(index++);
    if (!raw.is_object()) throw std::runtime_error(where + ": not an object");
    for (const char* key : {"path", "family", "kind"})
      if (!raw.contains(key) || !raw[key].is_string() || raw[key].get<std::string>().empty())
        throw std::runtime_error(where + ": \"" + key + "\" must be a non-empty text");

    std::vector<std::string> each;
    if (raw.contains("each")) {
      const auto& e = raw["each"];
      if (e.is_string())
        each.push_back(e.get<std::string>());
      else if (e.is_array())
        for (const auto& n : e) each.push_back(n.get<std::string>());
      else
        throw std::runtime_error(where + ": \"each\" must be a list name or names");
      // Names are checked here because m.lists[n] below would quietly create an empty list for an
      // unknown one.
      for (const auto& n : each)
        if (!m.lists.count(n)) throw std::runtime_error(where + ": unknown list \"" + n + "\"");
    }
    // Cartesian product over the lists named by "each".
    std::vector<std::map<std::string, std::string>> combos(1);
    // Starting from one empty combination, an entry without "each" still yields exactly one asset.
    // Lists of 2 and 3 values grow it from 1 to 2 to 6, with the last named list varying fastest.
    for (const auto& n : each) {
      std::vector<std::map<std::string, std::string>> next;
      for (const auto& c : combos)
        for (const auto& v : m.lists[n]) {
          auto d = c;
          d[n] = v;
          next.push_back(std::move(d));
        }
      combos = std::move(next);
    }
    for (const auto& vars : combos) {
      AssetEntry a;
      // Each combination gets its own substituted copy, and copies of the entry share it through
      // the pointer.
      a.spec = std::make_shared<ordered_json>(substituteAll(raw, vars));
      a.spec->erase("each");
      a.vars = vars;
      a.path = a.spec->at("path").get<std::string>();
      a.family = a.spec->at("family").get<std::string>();
      a.kind = a.spec->at("kind").get<std::string>();
      const std::string w = where + " (" + a.path + ")";
      // Tested after substitution, so a remaining "{" means a placeholder that "each" did not
      // supply.
      if (a.path.rfind("assets/", 0) != 0 || a.path.find("..") != std::string::npos ||
          a.path.find('{') != std::string::npos)
        throw std::runtime_error(w + ": the path must lie under assets/ and name no list");
      if (!a.isImage() && !a.isAudio() && !endsWith(a.path, ".json"))
        throw std::runtime_error(w + ": unknown file type");
      std::tie(a.width, a.height) = pairOf(*a.spec, "size", w);
      std::tie(a.columns, a.rows) = pairOf(*a.spec, "grid", w);
      if (a.isImage() && a.width == 0) throw std::runtime_error(w + ": an image needs \"size\"");
      // A 256x128 sheet with a 4x2 grid has 64x64 cells, while a width of 250 fails as 250 % 4 is
      // 2. An explicit "cell" lifts the rule. Rows cannot be zero here, because pairOf accepts
      // only positive pairs.
      if (a.columns > 0 && (a.width % a.columns != 0 || a.height % a.rows != 0) &&
          !a.spec->contains("cell"))
        throw std::runtime_error(w + ": the size is not a whole number of grid cells");
      // The set spans all entries, so it also catches an "each" list whose values never reach the
      // path and so repeat it.
      if (!seen.insert(a.path).second) throw std::runtime_error(w + ": listed twice");
      m.entries.push_back(std::move(a));
    }
  }
  return m;
}

ArtManifest ArtManifest::load(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("art manifest: cannot read " + file);
  ordered_json root;
  try {
    // Parser errors are rethrown with the file name added; fromJson runs outside this block, so
    // its messages pass unchanged.
    root = ordered_json::parse(in);
  } catch (const std::exception& e) {
    throw std::runtime_error("art manifest: " + file + ": " + e.what());
  }
  return fromJson(root);
}

// Linear search for the exact expanded path. The result points into entries, so it must not
// outlive the manifest or a change to that list.
const AssetEntry* ArtManifest::find(const std::string& path) const {
  for (const auto& e : entries)
    if (e.path == path) return &e;
  return nullptr;
}

}  // namespace artgen
