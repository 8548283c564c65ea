#pragma once
// A whole-grid buffer of zeroed cells, allocated without writing it, so the frame that makes a
// grid touches only the pages its cells reach.

#include <cstdlib>
#include <memory>
#include <new>

#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace grivvet::fx {

template <class T>
class ZeroedCells {
 public:
  ZeroedCells() = default;
  explicit ZeroedCells(std::size_t n) {
    const std::size_t bytes = (n ? n : 1) * sizeof(T);
#if defined(__unix__)
    // Large grids map fresh pages: once a grid of this size has been freed, malloc keeps the
    // next one on its heap and calloc clears (and so faults in) every page at once.
    if (bytes >= kMapBytes) {
      void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      data_ = std::unique_ptr<T, Free>(static_cast<T*>(p), Free{bytes});
      return;
    }
#endif
    data_ = std::unique_ptr<T, Free>(static_cast<T*>(std::calloc(1, bytes)), Free{0});
    if (!data_) throw std::bad_alloc();
  }
  T& operator[](std::size_t i) {
    return data_.get()[i];
  }
  const T& operator[](std::size_t i) const {
    return data_.get()[i];
  }
  T* data() {
    return data_.get();
  }
  const T* data() const {
    return data_.get();
  }

 private:
  static constexpr std::size_t kMapBytes = std::size_t(1) << 20;
  struct Free {
    std::size_t mapped = 0;
    void operator()(T* p) const {
#if defined(__unix__)
      if (mapped) {
        ::munmap(p, mapped);
        return;
      }
#endif
      std::free(p);
    }
  };
  std::unique_ptr<T, Free> data_;
};

}  // namespace grivvet::fx
