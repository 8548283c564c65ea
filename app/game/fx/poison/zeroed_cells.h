#pragma once
// A whole-grid buffer of zeroed cells, allocated without writing it, so the frame that makes a
// grid touches only the pages its cells reach. A grid whose owner zeroed what it wrote can be
// recycled: the next grid of up to its size takes it, pages already resident, instead of
// faulting fresh ones in cell by cell while its first frames draw.

#include <cstddef>
#include <utility>

namespace grivvet::fx {

namespace zeroed_cells {

// A block of zeroed bytes: mapped (given back with munmap) or from the heap.
struct Block {
  void* data = nullptr;
  std::size_t bytes = 0;
  bool mapped = false;
};

// A zeroed block of at least `bytes`: a recycled one when one fits, else a new one.
Block take(std::size_t bytes);
// Keeps a block whose every byte is zero for a later take, or frees it.
void recycle(Block block);
void release(Block block);
// Frees every kept block (a closed battle gives its memory back).
void dropSpares();
// How many blocks are kept, and how many were mapped fresh so far (tests).
std::size_t spareCount();
long blocksMapped();

}  // namespace zeroed_cells

template <class T>
class ZeroedCells {
 public:
  ZeroedCells() = default;
  explicit ZeroedCells(std::size_t n) : block_(zeroed_cells::take((n ? n : 1) * sizeof(T))) {}
  ZeroedCells(ZeroedCells&& other) noexcept : block_(std::exchange(other.block_, {})) {}
  ZeroedCells& operator=(ZeroedCells&& other) noexcept {
    if (this != &other)
      zeroed_cells::release(std::exchange(block_, std::exchange(other.block_, {})));
    return *this;
  }
  ~ZeroedCells() { zeroed_cells::release(block_); }

  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T* data() { return static_cast<T*>(block_.data); }
  const T* data() const { return static_cast<const T*>(block_.data); }
  // Hands the grid on to the next one made (this one is left empty); the caller has set every
  // cell it wrote back to zero.
  void recycle() { zeroed_cells::recycle(std::exchange(block_, {})); }

 private:
  zeroed_cells::Block block_;
};

}  // namespace grivvet::fx
