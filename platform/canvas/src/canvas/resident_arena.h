#pragma once
// ResidentArena: one mapping faulted in while there is time (start-up, a battle's load) that
// blocks are carved from and go back to. Its pages stay resident, where a block past the
// allocator's mapping threshold is a fresh mapping whose every page faults in on first touch, a
// few microseconds each in the frame that first draws into it. Not thread-safe: owners lock.

#include <cstddef>
#include <map>

namespace grivvet {

class ResidentArena {
 public:
  ResidentArena() = default;
  ResidentArena(const ResidentArena&) = delete;
  ResidentArena& operator=(const ResidentArena&) = delete;
  ~ResidentArena() { unmapIfUnused(); }

  // Maps `bytes` (rounded up to 2 MB, aligned so that the system can back it with huge pages) and
  // touches every page. False when one is mapped already, or the system gave none.
  bool map(std::size_t bytes);
  // Gives the mapping back once every block is back; answers whether none is mapped now.
  bool unmapIfUnused();

  bool mapped() const { return base_ != nullptr; }
  std::size_t size() const { return size_; }
  std::size_t freeBytes() const;
  bool owns(const void* block) const;

  // `bytes` in whole pages from the smallest free range that holds them, which keeps the large
  // ranges whole for large blocks; null when none does.
  void* take(std::size_t bytes);
  // Back with the `bytes` it was taken with, merged with its free neighbours, so that the space
  // serves later blocks whatever their sizes.
  void give(void* block, std::size_t bytes);

 private:
  std::byte* base_ = nullptr;
  std::size_t size_ = 0;
  std::map<std::size_t, std::size_t> free_;  // offset -> length
};

}  // namespace grivvet
