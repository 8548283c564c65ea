/*
 * Hands out whole-page blocks from one anonymous mapping and tracks only what is free, as ranges
 * from offset to length. map() starts with a single range over everything, take() cuts from a
 * range and give() puts the block back. Blocks in use are not recorded, so the caller must keep
 * each one's size, and the free total alone shows whether all are back.
 */
#include "canvas/resident_arena.h"

#include <cstdint>
#include <iterator>

#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace grivvet {
namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t roundUp(std::size_t n, std::size_t to) {
  return (n + to - 1) / to * to;
}

}  // namespace

bool ResidentArena::map(std::size_t bytes) {
#if defined(__unix__)
  if (base_ || bytes == 0) return false;
  const std::size_t size = roundUp(bytes, kHugePage);
  // Over-mapped by a huge page, then trimmed to an aligned start.
  const std::size_t mapped = size + kHugePage;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  auto* start = static_cast<std::byte*>(p);
  // The spare huge page leaves room to align: a start 0.5 MB past a boundary moves up 1.5 MB, and
  // the 0.5 MB left over at the end goes back too.
  auto* base = reinterpret_cast<std::byte*>(
      roundUp(reinterpret_cast<std::uintptr_t>(start), std::uintptr_t(kHugePage)));
  if (base > start) ::munmap(start, std::size_t(base - start));
  if (base + size < start + mapped)
    ::munmap(base + size, std::size_t(start + mapped - base - size));
#if defined(MADV_HUGEPAGE)
  // One fault per 2 MB instead of one per 4 KB page where granted; a fresh page is dear on a
  // virtual machine.
  ::madvise(base, size, MADV_HUGEPAGE);
#endif
  // Written, not read: a read could map the shared zero page and leave the fault to the first
  // write.
  for (std::size_t i = 0; i < size; i += kPage) base[i] = std::byte{0};
  base_ = base;
  size_ = size;
  free_.emplace(0, size);
  return true;
#else
  (void)bytes;
  return false;
#endif
}

bool ResidentArena::unmapIfUnused() {
  if (!base_) return true;
  if (freeBytes() != size_) return false;
#if defined(__unix__)
  ::munmap(base_, size_);
#endif
  base_ = nullptr;
  size_ = 0;
  free_.clear();
  return true;
}

std::size_t ResidentArena::freeBytes() const {
  std::size_t n = 0;
  for (const auto& [offset, length] : free_) n += length;
  return n;
}

bool ResidentArena::owns(const void* block) const {
  const auto* p = static_cast<const std::byte*>(block);
  return base_ && p >= base_ && p < base_ + size_;
}

void* ResidentArena::take(std::size_t bytes) {
  const std::size_t length = roundUp(bytes, kPage);
  if (length == 0) return nullptr;
  auto best = free_.end();
  // Of equally long ranges the lowest offset wins.
  for (auto it = free_.begin(); it != free_.end(); ++it)
    if (it->second >= length && (best == free_.end() || it->second < best->second)) best = it;
  if (best == free_.end()) return nullptr;
  const std::size_t offset = best->first;
  const std::size_t rest = best->second - length;
  free_.erase(best);
  if (rest) free_.emplace(offset + length, rest);
  return base_ + offset;
}

void ResidentArena::give(void* block, std::size_t bytes) {
  std::size_t length = roundUp(bytes, kPage);
  std::size_t offset = std::size_t(static_cast<std::byte*>(block) - base_);
  // The block itself is in no free range, so `next` lies above it and the range before `next`
  // below it. With 0..4096 and 8192..12288 free, giving back 4096..8192 leaves one range,
  // 0..12288.
  auto next = free_.lower_bound(offset);
  if (next != free_.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == offset) {
      offset = prev->first;
      length += prev->second;
      free_.erase(prev);
    }
  }
  if (next != free_.end() && offset + length == next->first) {
    length += next->second;
    free_.erase(next);
  }
  free_.emplace(offset, length);
}

}  // namespace grivvet
