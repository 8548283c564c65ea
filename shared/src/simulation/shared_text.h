#pragma once
// SharedText: an immutable text that copies by reference. The battle engine cuts the messages of a
// battle's log entries out of a few shared blocks (SharedText::Arena) instead of giving each entry
// its own allocation; a block lives while any text cut from it does, so entries can be copied,
// kept and handed between threads like plain strings.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#endif

namespace grivvet {

class SharedText {
  // A block's reference count, followed by its characters.
  struct Block {
    std::atomic<int64_t> refs;
  };

 public:
  SharedText() = default;
  SharedText(std::string_view text);  // NOLINT: implicit, reads like a string
  SharedText(const std::string& text) : SharedText(std::string_view(text)) {}  // NOLINT
  SharedText(const char* text) : SharedText(std::string_view(text)) {}         // NOLINT
  SharedText(const SharedText& other) noexcept : block_(other.block_), view_(other.view_) {
    retain();
  }
  SharedText(SharedText&& other) noexcept : block_(other.block_), view_(other.view_) {
    other.block_ = nullptr;
    other.view_ = {};
  }
  // A text whose characters outlive every copy, such as a string literal: shared with no block
  // and no count, so the engine's own effect names cost nothing to make or copy.
  static SharedText literal(std::string_view text) { return SharedText(nullptr, text); }
  // The same text kept for the life of the process, so that copies cost no count either: for the
  // few texts that every entry of every battle repeats (fighter ids, ability names). Thread-safe.
  static SharedText interned(std::string_view text);

  // Inline: log entries assign texts many times per battle, mostly empty ones or literals.
  SharedText& operator=(const SharedText& other) noexcept {
    if (block_ != other.block_) {
      other.retain();
      release();
      block_ = other.block_;
    }
    view_ = other.view_;
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    if (this != &other) {
      release();
      block_ = other.block_;
      view_ = other.view_;
      other.block_ = nullptr;
      other.view_ = {};
    }
    return *this;
  }
  ~SharedText() { release(); }

  std::string_view view() const { return view_; }
  operator std::string_view() const { return view_; }  // NOLINT: implicit by design
  std::string str() const { return std::string(view_); }
  const char* data() const { return view_.data(); }
  size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  size_t find(std::string_view needle, size_t from = 0) const { return view_.find(needle, from); }

  // One overload per kind of text it is compared with, so that no comparison is ambiguous.
  friend bool operator==(const SharedText& a, const SharedText& b) { return a.view_ == b.view_; }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view_ == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.view_ == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.view_ == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text);

  // Hands out texts cut from shared blocks. Not thread-safe; the texts it hands out are.
  class Arena {
   public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    // Room for a text of `size` characters; fill it, then call cut(size).
    char* reserve(size_t size);
    SharedText cut(size_t size);

   private:
    // Kept under 1 KiB: larger requests make glibc's malloc sweep its small-chunk caches first.
    static constexpr size_t kBlockBytes = 960;
    Block* block_ = nullptr;
    char* at_ = nullptr;
    char* end_ = nullptr;
  };

 private:
  SharedText(Block* block, std::string_view view) : block_(block), view_(view) {}
  // While the process runs a single thread the counts need no locked instruction, as in
  // libstdc++'s shared_ptr; a thread's start orders every count written before it.
  static bool oneThread() {
#if __has_include(<sys/single_threaded.h>)
    return __libc_single_threaded != 0;
#else
    return false;
#endif
  }
  void retain() const {
    if (!block_) return;
    if (oneThread())
      block_->refs.store(block_->refs.load(std::memory_order_relaxed) + 1,
                         std::memory_order_relaxed);
    else
      block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (!block_) return;
    int64_t before;
    if (oneThread()) {
      before = block_->refs.load(std::memory_order_relaxed);
      block_->refs.store(before - 1, std::memory_order_relaxed);
    } else {
      before = block_->refs.fetch_sub(1, std::memory_order_acq_rel);
    }
    if (before == 1) destroy(block_);
  }
  static void destroy(Block* block);

  Block* block_ = nullptr;  // null for the empty text and literals
  std::string_view view_{};
};

}  // namespace grivvet
