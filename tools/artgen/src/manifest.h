// The art manifest: every asset file the game loads, with what kind of art it is, its pixel size
// or cell grid and the constraints its readers rely on. Entries may be written once for a list of
// names ("each"), and are expanded here.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace artgen {

struct AssetEntry {
  std::string path;                         // "assets/images/ui/panel_bg.png"
  std::string family;                       // generator family: "creatures", "ui", "sounds" ...
  std::string kind;                         // what the family draws for it
  int width = 0, height = 0;                // images: pixel size (0 when not fixed)
  int columns = 0, rows = 0;                // sheets: cell grid (0 when not a grid)
  std::map<std::string, std::string> vars;  // values of the "each" lists for this entry
  std::shared_ptr<nlohmann::ordered_json> spec;  // the whole expanded entry

  bool isImage() const;
  bool isAudio() const;
  bool has(const std::string& key) const;
  std::string var(const std::string& name) const;
  double number(const std::string& key, double fallback) const;
  bool flag(const std::string& key, bool fallback) const;
  std::string text(const std::string& key, const std::string& fallback = {}) const;
  // An array of numbers or texts under key (or under key, then sub-key); empty when absent.
  std::vector<double> numbers(const std::string& key, const std::string& subKey = {}) const;
  std::vector<std::string> texts(const std::string& key) const;
};

struct ArtManifest {
  uint64_t seed = 0;
  std::map<std::string, std::vector<std::string>> lists;  // the named lists entries expand over
  std::vector<AssetEntry> entries;                        // expanded, in file order

  // Throws std::runtime_error with a message naming the fault.
  static ArtManifest fromJson(const nlohmann::ordered_json& root);
  static ArtManifest load(const std::string& file);

  const AssetEntry* find(const std::string& path) const;
};

}  // namespace artgen
