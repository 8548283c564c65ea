#pragma once
// A row of byte codes cut into runs of one code, as a mesher that draws each run of one colour
// as one rectangle walks them.

#include <cstddef>
#include <cstdint>

namespace grivvet {

// The runs of equal bytes of bytes[lo..hi], from the right: each run's first index to starts
// (starts[0] the rightmost run's, at most hi - lo + 1 of them); answers how many. The 16 bytes
// before lo must be readable (what they hold is never taken). Eight bytes a look.
int byteRunsFromRight(const std::uint8_t* bytes, int lo, int hi, std::int32_t* starts);
// The same a byte at a time (for tests).
int byteRunsFromRightPlain(const std::uint8_t* bytes, int lo, int hi, std::int32_t* starts);

// Where the run of `code` from bytes[from] ends: the first index in [from, end) whose byte is
// another code, else `end` (`from` itself when bytes[from] is another code). Sixteen bytes a look
// while the look stays inside bytes[0, readable) (bytes past `end` may be looked at, never
// taken): in a grid whose later rows are readable, only the last row's tail goes a byte at a time.
int byteRunEnd(const std::uint8_t* bytes, int from, int end, std::ptrdiff_t readable,
               std::uint8_t code);

}  // namespace grivvet
