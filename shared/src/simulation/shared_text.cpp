#include "simulation/shared_text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <ostream>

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
  block_->refs.fetch_add(1, std::memory_order_relaxed);
  SharedText text(block_, std::string_view(at_, size));
  at_ += size;
  return text;
}

}  // namespace grivvet
