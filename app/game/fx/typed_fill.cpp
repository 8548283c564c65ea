/*
 * Fills a span with one value by copying from a static buffer that already holds that value, so
 * repeated fills skip rebuilding it. Each public function passes its own buffer and constant to
 * one shared template, which checks the range, grows the buffer when needed and copies.
 */
#include "fx/typed_fill.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace grivvet::fx {

namespace {

template <class T>
void fillFrom(std::vector<T>& shared, T value, std::span<T> list, long start, long count) {
  if (count <= 0) return;
  if (start < 0 || std::size_t(start + count) > list.size())
    throw std::out_of_range("fill range outside the list");
  // Checking the front element is enough because assign gives the whole buffer one value. A count
  // of 100 and then 40 builds 100 entries once, and the second call copies the first 40.
  if (shared.size() < std::size_t(count) || (!shared.empty() && shared.front() != value))
    shared.assign(std::max(shared.size(), std::size_t(count)), value);
  std::copy_n(shared.begin(), count, list.begin() + start);
}

std::vector<float>& zeroFloats() {
  static std::vector<float> b;
  return b;
}

}  // namespace

void zeroFloat32(std::span<float> list, long start, long end) {
  if (end - start > 0 && (start < 0 || std::size_t(end) > list.size()))
    throw std::out_of_range("fill range outside the list");
  fillFrom(zeroFloats(), 0.0f, list, start, end - start);
}

void zeroInt32(std::span<std::int32_t> list, long count) {
  static std::vector<std::int32_t> b;
  fillFrom(b, std::int32_t(0), list, 0, count);
}

void zeroUint8(std::span<std::uint8_t> list, long count) {
  static std::vector<std::uint8_t> b;
  fillFrom(b, std::uint8_t(0), list, 0, count);
}

void fillFloat32(std::span<float> list, long count) {
  static std::vector<float> b;
  fillFrom(b, 10000.0f, list, 0, count);
}

std::size_t zeroFloat32BufferSize() {
  return zeroFloats().size();
}

}  // namespace grivvet::fx
