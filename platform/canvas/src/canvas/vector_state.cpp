/*
 * Clears the upper vector halves behind a run-time AVX check whose answer is kept from the first
 * call on; other targets get an empty function.
 */
#include "canvas/vector_state.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace grivvet {

#if defined(__x86_64__) && defined(__GNUC__)
namespace {
// The attribute permits AVX in this function alone, so callers must check the CPU first.
__attribute__((target("avx"))) void zeroUpper() {
  _mm256_zeroupper();
}

bool cpuHasAvx() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  return has;
}
}  // namespace

void clearWideVectorState() {
  if (cpuHasAvx()) zeroUpper();
}
#else
void clearWideVectorState() {}
#endif

}  // namespace grivvet
