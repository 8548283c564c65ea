#pragma once
// Fills of the per-texel arrays of texel-grid simulations, as one copy from a shared buffer that
// only grows. A range outside the list throws std::out_of_range and writes nothing.

#include <cstdint>
#include <span>

namespace grivvet::fx {

void zeroFloat32(std::span<float> list, long start, long end);
void zeroInt32(std::span<std::int32_t> list, long count);
void zeroUint8(std::span<std::uint8_t> list, long count);
// Sets the first count entries to 10000 (where a distance field starts).
void fillFloat32(std::span<float> list, long count);
// Lengths of the shared buffers (tests).
std::size_t zeroFloat32BufferSize();

}  // namespace grivvet::fx
