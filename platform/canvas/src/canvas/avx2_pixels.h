#pragma once

// Eight premultiplied pixels at a time as 16-bit lanes, for the routes that choose AVX2 when the
// processor has it (the build itself stays plain x86-64): ask cpuHasAvx2() first.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace grivvet {

inline bool cpuHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Per lane holding at most 255 * 255: v / 255, rounded as the engine's byte multiplications are.
__attribute__((target("avx2"))) inline __m256i div255Avx2(__m256i v) {
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), _mm256_set1_epi16(0x80)), 8);
}

// Each pixel's alpha lane copied to its four lanes.
__attribute__((target("avx2"))) inline __m256i alphasAvx2(__m256i v) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF);
}

}  // namespace grivvet
#endif
