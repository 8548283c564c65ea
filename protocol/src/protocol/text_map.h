#pragma once
// A map from text to values that keeps the order in which its members arrived: JSON objects
// travel in member order, and a record written back must list them as they came.

#include <string>
#include <utility>
#include <vector>

namespace grivvet::protocol {

template <class V>
class TextMap {
 public:
  using Entry = std::pair<std::string, V>;

  TextMap() = default;
  TextMap(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) set(e.first, e.second);
  }

  // Replaces the value of an existing key in place; a new key goes last.
  void set(std::string key, V value) {
    for (auto& e : entries_)
      if (e.first == key) {
        e.second = std::move(value);
        return;
      }
    entries_.emplace_back(std::move(key), std::move(value));
  }
  // For keys known to be new (members of one JSON object): no search.
  void append(std::string key, V value) { entries_.emplace_back(std::move(key), std::move(value)); }
  const V* find(const std::string& key) const {
    for (const auto& e : entries_)
      if (e.first == key) return &e.second;
    return nullptr;
  }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  bool operator==(const TextMap&) const = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace grivvet::protocol
