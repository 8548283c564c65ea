#pragma once
// A row of texels split at one key colour: the key's texels become clear in a copy and are
// listed as runs, so that a caller can blend the key as flat spans and draw only the rest as an
// image (a frame whose background is one colour draws most of its area as spans).

#include <cstdint>
#include <utility>
#include <vector>

namespace grivvet {

// Texels [0, n) of `in` copied to `out`, those equal to `key` cleared there and appended to `runs`
// as [first, end) stretches, in order. Returns the [first, end) of the texels that are neither the
// key nor clear, {0, 0} when there are none.
std::pair<int, int> splitKeyColourRow(const std::uint32_t* in, std::uint32_t* out, int n,
                                      std::uint32_t key, std::vector<std::pair<int, int>>& runs);

}  // namespace grivvet
