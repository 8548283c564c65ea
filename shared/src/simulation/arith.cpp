/*
 * Holds the one throw that the header's inline checks share.
 */
#include "simulation/arith.h"

#include <stdexcept>

namespace grivvet {

void throwArithmeticOverflow() {
  throw std::overflow_error("value out of the 64-bit integer range");
}

}  // namespace grivvet
