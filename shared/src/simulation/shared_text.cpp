#include "simulation/shared_text.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <ostream>
#include <string>
#include <unordered_set>

namespace grivvet {
namespace {

constexpr size_t kHeader = 16;  // the count, padded so the characters start aligned

}  // namespace

SharedText::SharedText(std::string_view text) {
  if (text.empty()) return;
  void* raw = ::operator new(kHeader + text.size());
  block_ = new (raw) Block{1};
  char* chars = static_cast<char*>(raw) + kHeader;
  std::memcpy(chars, text.data(), text.size());
  view_ = std::string_view(chars, text.size());
}

SharedText SharedText::interned(std::string_view text) {
  if (text.empty()) return SharedText();
  // Looked up by view, so that a text already kept costs no allocation.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Nodes never move, so the views stay valid while the set grows. Never emptied: it keeps the
  // catalogue's names, ids and card texts, a few hundred, and a few bytes per fighter met.
  static std::mutex mutex;
  static auto* const texts = new std::unordered_set<std::string, Hash, std::equal_to<>>();
  std::lock_guard<std::mutex> lock(mutex);
  auto it = texts->find(text);
  if (it == texts->end()) it = texts->emplace(text).first;
  return literal(*it);
}

void SharedText::destroy(Block* block) {
  block->~Block();
  ::operator delete(static_cast<void*>(block));
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
  return out << text.view();
}

SharedText::Arena::~Arena() {
  if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(block_);
}

char* SharedText::Arena::reserve(size_t size) {
  if (static_cast<size_t>(end_ - at_) >= size) return at_;
  // A new block; the arena keeps one reference to its current block.
  if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(block_);
  const size_t bytes = kHeader + std::max(kBlockBytes - kHeader, size);
  void* raw = ::operator new(bytes);
  block_ = new (raw) Block{1};
  at_ = static_cast<char*>(raw) + kHeader;
  end_ = static_cast<char*>(raw) + bytes;
  return at_;
}

SharedText SharedText::Arena::cut(size_t size) {
  if (size == 0) return SharedText();
  SharedText text(block_, std::string_view(at_, size));
  text.retain();
  at_ += size;
  return text;
}

}  // namespace grivvet
