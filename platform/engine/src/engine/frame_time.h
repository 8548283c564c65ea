#pragma once

namespace grivvet {

// Sums of decimal frame times (0.1 + 0.1 + ...) fall short of a boundary by rounding only, so
// clocks compare against boundaries with this slack.
inline constexpr double kFrameTimeEpsilon = 1e-9;

}  // namespace grivvet
