#pragma once
// Four lanes' values read from a table at four indices, for AVX2 kernels (ask cpuHasAvx2() of
// avx2_pixels.h first). The processors this runs on take about ten cycles for a four-lane gather
// instruction, several times what the four loads cost, so the lanes are read one by one.

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstdint>

namespace grivvet {

__attribute__((target("avx2"))) inline __m128 loadIndexed4(const float* base, __m128i at) {
  alignas(16) std::int32_t i[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), at);
  return _mm_setr_ps(base[i[0]], base[i[1]], base[i[2]], base[i[3]]);
}
__attribute__((target("avx2"))) inline __m128i loadIndexed4(const std::int32_t* base, __m128i at) {
  alignas(16) std::int32_t i[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), at);
  return _mm_setr_epi32(base[i[0]], base[i[1]], base[i[2]], base[i[3]]);
}
// Widened to 32-bit lanes.
__attribute__((target("avx2"))) inline __m128i loadIndexed4(const std::uint16_t* base, __m128i at) {
  alignas(16) std::int32_t i[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), at);
  return _mm_setr_epi32(base[i[0]], base[i[1]], base[i[2]], base[i[3]]);
}
__attribute__((target("avx2"))) inline __m256d loadIndexed4(const double* base, __m128i at) {
  alignas(16) std::int32_t i[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), at);
  return _mm256_setr_pd(base[i[0]], base[i[1]], base[i[2]], base[i[3]]);
}

}  // namespace grivvet
#endif
