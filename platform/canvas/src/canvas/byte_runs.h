#pragma once
// A row of byte codes cut into runs of one code, as a mesher that draws each run of one colour
// as one rectangle walks them.

#include <cstdint>

namespace grivvet {

// The runs of equal bytes of bytes[lo..hi], from the right: each run's first index to starts
// (starts[0] the rightmost run's, at most hi - lo + 1 of them); answers how many. The 16 bytes
// before lo must be readable (what they hold is never taken). Eight bytes a look.
int byteRunsFromRight(const std::uint8_t* bytes, int lo, int hi, std::int32_t* starts);
// The same a byte at a time (for tests).
int byteRunsFromRightPlain(const std::uint8_t* bytes, int lo, int hi, std::int32_t* starts);

}  // namespace grivvet
