#pragma once
// An optional record held on the heap, so that records may nest each other (a fighter's slots
// name their fighter, an account lists its fighters) while headers only forward-declare.
// Copying deep-copies; copying and destroying never need the type to be complete.

#include <utility>

namespace grivvet::protocol {

template <class T>
class Nullable {
 public:
  Nullable() = default;
  Nullable(const T& value) { emplace(value); }  // NOLINT: implicit like std::optional
  Nullable(T&& value) { emplace(std::move(value)); }
  Nullable(const Nullable& other) {
    if (other.ptr_) {
      ptr_ = other.clone_(other.ptr_);
      clone_ = other.clone_;
      delete_ = other.delete_;
    }
  }
  Nullable(Nullable&& other) noexcept
      : ptr_(std::exchange(other.ptr_, nullptr)), clone_(other.clone_), delete_(other.delete_) {}
  Nullable& operator=(Nullable other) noexcept {
    std::swap(ptr_, other.ptr_);
    std::swap(clone_, other.clone_);
    std::swap(delete_, other.delete_);
    return *this;
  }
  ~Nullable() { reset(); }

  template <class U>
  T& emplace(U&& value) {
    reset();
    ptr_ = new T(std::forward<U>(value));
    clone_ = [](const T* p) { return new T(*p); };
    delete_ = [](T* p) { delete p; };
    return *ptr_;
  }
  void reset() {
    if (ptr_) delete_(ptr_);
    ptr_ = nullptr;
  }

  bool has_value() const { return ptr_ != nullptr; }
  explicit operator bool() const { return ptr_ != nullptr; }
  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_; }
  const T* operator->() const { return ptr_; }

 private:
  T* ptr_ = nullptr;
  T* (*clone_)(const T*) = nullptr;
  void (*delete_)(T*) = nullptr;
};

}  // namespace grivvet::protocol
