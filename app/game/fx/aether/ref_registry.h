#pragma once
// A small map from a component to a component that forgets an entry once either side is gone, so
// per-fighter and per-scene registries never hand back (or keep) a freed component.

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/component.h"

namespace grivvet::fx {

template <class K, class V>
class RefRegistry {
 public:
  // The live value for the key, else null.
  V* find(const K* key) {
    prune();
    for (auto& [k, v] : entries_)
      if (k.get() == key) return v.get();
    return nullptr;
  }
  // Removes the key's entry and gives its live value (null when none).
  V* take(const K* key) {
    prune();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->first.get() == key) {
        V* v = it->second.get();
        entries_.erase(it);
        return v;
      }
    return nullptr;
  }
  void put(K* key, V* value) {
    take(key);
    if (key && value) entries_.emplace_back(key, value);
  }
  int size() {
    prune();
    return int(entries_.size());
  }
  void clear() { entries_.clear(); }

 private:
  void prune() {
    std::erase_if(entries_, [](const auto& e) {
      return !e.first.get() || !e.second.get() || e.second.get()->isRemoving() ||
             e.second.get()->isRemoved();
    });
  }
  std::vector<std::pair<Component::Ref<K>, Component::Ref<V>>> entries_;
};

}  // namespace grivvet::fx
