#pragma once
// A whole-grid buffer of zeroed cells, allocated without writing it, so the frame that makes a
// grid touches only the pages its cells reach.

#include <cstdlib>
#include <memory>
#include <new>

namespace grivvet::fx {

template <class T>
class ZeroedCells {
 public:
  ZeroedCells() = default;
  explicit ZeroedCells(std::size_t n) : data_(static_cast<T*>(std::calloc(n ? n : 1, sizeof(T)))) {
    if (!data_) throw std::bad_alloc();
  }
  T& operator[](std::size_t i) { return data_.get()[i]; }
  const T& operator[](std::size_t i) const { return data_.get()[i]; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T, Free> data_;
};

}  // namespace grivvet::fx
