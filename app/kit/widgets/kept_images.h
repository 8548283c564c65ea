#pragma once
// Images kept by what they show, within a byte limit: past it, the least recently used go.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace grivvet::kit {

template <class Key, class Hash>
class KeptImages {
 public:
  explicit KeptImages(std::size_t limitBytes) : limit_(limitBytes) {}

  // The image kept for `key`, now the most recently used; null when none is.
  QImage use(const Key& key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return QImage();
    it->second.lastUse = ++clock_;
    return it->second.image;
  }

  // Keeps `image` for `key` as the most recently used and trims to the limit (which drops
  // `image` itself when it alone passes it); returns `image`.
  QImage keep(Key key, QImage image) {
    bytes_ += std::size_t(image.sizeInBytes());
    auto [it, fresh] = entries_.try_emplace(std::move(key));
    // A key kept again gives back what its old image counted, or the count would only grow.
    if (!fresh) bytes_ -= std::size_t(it->second.image.sizeInBytes());
    it->second = Entry{image, ++clock_};
    while (bytes_ > limit_ && !entries_.empty()) {
      auto oldest = entries_.begin();
      for (auto e = entries_.begin(); e != entries_.end(); ++e)
        if (e->second.lastUse < oldest->second.lastUse) oldest = e;
      bytes_ -= std::size_t(oldest->second.image.sizeInBytes());
      entries_.erase(oldest);
    }
    return image;
  }

  std::size_t bytes() const { return bytes_; }
  int count() const { return int(entries_.size()); }
  void clear() {
    entries_.clear();
    bytes_ = 0;
  }

 private:
  struct Entry {
    QImage image;
    std::uint64_t lastUse = 0;
  };
  std::unordered_map<Key, Entry, Hash> entries_;
  std::size_t limit_;
  std::size_t bytes_ = 0;
  std::uint64_t clock_ = 0;
};

}  // namespace grivvet::kit
