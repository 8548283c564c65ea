#pragma once
// An amount that arrives in several hits (a sentry's bolts): what each hit shows.

#include <vector>

namespace grivvet::game {

// Splits total over `count` arrivals (integer division, the first `total mod count` carry one
// more).
std::vector<int> splitShares(int total, int count);

}  // namespace grivvet::game
