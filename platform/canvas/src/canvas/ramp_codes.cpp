#include "canvas/ramp_codes.h"

#include "canvas/avx2_pixels.h"

namespace grivvet {

namespace {

bool codesWideAllowed = true;  // tests turn it off to cover the other route

#if defined(__x86_64__) && defined(__GNUC__)
// Cells lo..hi into codes[lo..hi], sixteen at a time while whole blocks fit; answers where the
// cell by cell codes take over.
__attribute__((target("avx2"))) int codeRowAvx2(const std::uint8_t* bands,
                                                const std::uint8_t* dists, std::uint8_t* codes,
                                                int lo, int hi, const std::array<int, 8>& reach,
                                                int reached, int inside, std::uint8_t edgeCode) {
  auto at = [](const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  // d >= t for unsigned bytes.
  auto reaches = [](__m128i d, __m128i t) { return _mm_cmpeq_epi8(_mm_max_epu8(d, t), d); };
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  const __m128i edge = _mm_set1_epi8(char(edgeCode)), past = _mm_set1_epi8(char(inside & 0xFF));
  __m128i thresholds[8];
  for (int v = 0; v < reached; ++v) thresholds[v] = _mm_set1_epi8(char(reach[std::size_t(v)]));
  int k = lo;
  for (; k + 15 <= hi; k += 16) {
    const __m128i b = at(bands + k), d = at(dists + k);
    __m128i level = zero;
    for (int v = 0; v < reached; ++v) level = _mm_sub_epi8(level, reaches(d, thresholds[v]));
    // An empty cell's band less one is 0xFF, which the empty mask sets again below.
    __m128i code = _mm_min_epu8(_mm_sub_epi8(b, one), level);
    code = inside < 256 ? _mm_blendv_epi8(edge, code, reaches(d, past)) : edge;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + k),
                     _mm_or_si128(code, _mm_cmpeq_epi8(b, zero)));
  }
  return k;
}
#endif

}  // namespace

RampCodes::RampCodes(const std::array<int, 256>& levelAt, std::uint8_t edgeCode)
    : levelAt_(levelAt), edgeCode_(edgeCode) {
  for (int d = 255; d >= 0; --d) {
    const int level = levelAt_[std::size_t(d)];
    if (level >= 0) inside_ = d;
    for (int v = 1; v <= 8; ++v)
      if (level >= v) reach_[std::size_t(v - 1)] = d;
  }
  for (int v = 1; v <= 8; ++v)
    if (levelAt_[255] >= v) reached_ = v;
}

void RampCodes::codeRow(const std::uint8_t* bands, const std::uint8_t* dists, std::uint8_t* codes,
                        int lo, int hi) const {
  int k = lo;
#if defined(__x86_64__) && defined(__GNUC__)
  if (codesWideAllowed && cpuHasAvx2())
    k = codeRowAvx2(bands, dists, codes, lo, hi, reach_, reached_, inside_, edgeCode_);
#endif
  for (; k <= hi; ++k) codes[k] = codeOf(bands[k], dists[k]);
}

namespace detail {
void setRampCodesWide(bool allowed) {
  codesWideAllowed = allowed;
}
}  // namespace detail

}  // namespace grivvet
