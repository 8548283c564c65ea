/*
 * Splits an amount into near-equal whole shares, larger ones first: 7 over 3 gives 3, 2, 2.
 */
#include "fx/impacts/amount_shares.h"

namespace grivvet::game {

std::vector<int> splitShares(int total, int count) {
  std::vector<int> out;
  if (count <= 0) return out;
  for (int k = 0; k < count; ++k) out.push_back(total / count + (k < total % count ? 1 : 0));
  return out;
}

}  // namespace grivvet::game
