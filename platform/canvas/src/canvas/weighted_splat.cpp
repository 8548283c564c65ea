#include "canvas/weighted_splat.h"

#include <algorithm>
#include <cstddef>

#include "canvas/avx2_pixels.h"

namespace grivvet {

namespace {

bool splatWideAllowed = true;  // tests turn it off to cover the other route

// One kernel row into the two field rows. The rows never overlap, which lets the compiler take
// several cells at a time with the same sums.
inline void addKernelRow(float* __restrict weights, float* __restrict values,
                         const float* __restrict kernel, int n, float value) {
  for (int j = 0; j < n; ++j) {
    weights[j] += kernel[j];
    values[j] += kernel[j] * value;
  }
}

void splatPlain(const SplatKernel& k, int cx, int cy, int i0, int i1, const SplatFields& f,
                float value) {
  const int H = k.half;
  for (int i = i0; i <= i1; ++i) {
    const int s = k.spans[i + H];
    if (s < 0) continue;
    const int j0 = std::max(-s, -cx), j1 = std::min(s, f.width - cx - 1);
    if (j1 < j0) continue;
    auto& lo = f.rowLo[cy + i];
    auto& hi = f.rowHi[cy + i];
    lo = std::min(lo, cx + j0);
    hi = std::max(hi, cx + j1);
    const float* row = k.rows + std::ptrdiff_t(i + H) * k.stride + H;
    const std::ptrdiff_t at = std::ptrdiff_t(cy + i) * f.width + cx;
    addKernelRow(f.weights + at + j0, f.values + at + j0, row + j0, j1 - j0 + 1, value);
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same sums eight cells at a time. AVX2 alone, not FMA: a fused multiply-add would round
// the values differently.
// A row's last partial block goes through masked loads and stores rather than a cell at a time:
// splat rows are short, and the tail was a good part of each.
__attribute__((target("avx2"))) inline void addKernelRowAvx2(float* __restrict weights,
                                                             float* __restrict values,
                                                             const float* __restrict kernel, int n,
                                                             float value) {
  const __m256 t = _mm256_set1_ps(value);
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256 k = _mm256_loadu_ps(kernel + j);
    _mm256_storeu_ps(weights + j, _mm256_add_ps(_mm256_loadu_ps(weights + j), k));
    _mm256_storeu_ps(values + j, _mm256_add_ps(_mm256_loadu_ps(values + j), _mm256_mul_ps(k, t)));
  }
  if (j < n) {
    const __m256i mask =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(n - j), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 k = _mm256_maskload_ps(kernel + j, mask);
    _mm256_maskstore_ps(weights + j, mask, _mm256_add_ps(_mm256_maskload_ps(weights + j, mask), k));
    _mm256_maskstore_ps(values + j, mask,
                        _mm256_add_ps(_mm256_maskload_ps(values + j, mask), _mm256_mul_ps(k, t)));
  }
}

// Whole blocks of eight from the kernel's padded rows. Only for rows whose blocks stay inside
// the field's row.
__attribute__((target("avx2"))) inline void addPaddedRowAvx2(float* __restrict weights,
                                                             float* __restrict values,
                                                             const float* __restrict kernel, int n,
                                                             float value) {
  const __m256 t = _mm256_set1_ps(value);
  for (int j = 0; j < n; j += 8) {
    const __m256 k = _mm256_loadu_ps(kernel + j);
    _mm256_storeu_ps(weights + j, _mm256_add_ps(_mm256_loadu_ps(weights + j), k));
    _mm256_storeu_ps(values + j, _mm256_add_ps(_mm256_loadu_ps(values + j), _mm256_mul_ps(k, t)));
  }
}

// splatPlain with the AVX2 rows inlined, since a thousand small splats a step spent as much on
// the calls as on the sums. A row whose last whole block would pass the field's right side ends
// in a masked block instead (a row cut by the side holds weights, not zeros, past it).
__attribute__((target("avx2"))) void splatAvx2(const SplatKernel& k, int cx, int cy, int i0, int i1,
                                               const SplatFields& f, float value) {
  if (i1 < i0) return;
  const int H = k.half, w = f.width;
  // Rows are short and many: each steps its pointers on rather than working out its offsets.
  const std::int16_t* const span = k.spans + H;
  const float* kernel = k.rows + std::ptrdiff_t(i0 + H) * k.stride + H;
  const std::ptrdiff_t at = std::ptrdiff_t(cy + i0) * w + cx;
  float* wrow = f.weights + at;
  float* vrow = f.values + at;
  std::int32_t* lo = f.rowLo + (cy + i0);
  std::int32_t* hi = f.rowHi + (cy + i0);
  const int left = -cx, right = w - cx - 1;
  if (H <= cx && H + 7 <= right) {
    // Inside the fields with a block to spare on the right, as most splats are: no row is cut
    // and every one runs in whole blocks.
    for (int i = i0; i <= i1; ++i, kernel += k.stride, wrow += w, vrow += w, ++lo, ++hi) {
      const int s = span[i];
      if (s < 0) continue;
      *lo = std::min(*lo, cx - s);
      *hi = std::max(*hi, cx + s);
      addPaddedRowAvx2(wrow - s, vrow - s, kernel - s, (2 * s + 8) & ~7, value);
    }
    return;
  }
  for (int i = i0; i <= i1; ++i, kernel += k.stride, wrow += w, vrow += w, ++lo, ++hi) {
    const int s = span[i];
    if (s < 0) continue;
    const int j0 = std::max(-s, left), j1 = std::min(s, right);
    if (j1 < j0) continue;
    *lo = std::min(*lo, cx + j0);
    *hi = std::max(*hi, cx + j1);
    const int n = j1 - j0 + 1, whole = (n + 7) & ~7;
    if (j0 + whole - 1 <= right)
      addPaddedRowAvx2(wrow + j0, vrow + j0, kernel + j0, whole, value);
    else
      addKernelRowAvx2(wrow + j0, vrow + j0, kernel + j0, n, value);
  }
}
#endif

}  // namespace

void splatWeighted(const SplatKernel& kernel, int cx, int cy, int i0, int i1,
                   const SplatFields& fields, float value) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (splatWideAllowed && cpuHasAvx2()) return splatAvx2(kernel, cx, cy, i0, i1, fields, value);
#endif
  splatPlain(kernel, cx, cy, i0, i1, fields, value);
}

namespace detail {
void setWeightedSplatWide(bool allowed) {
  splatWideAllowed = allowed;
}
}  // namespace detail

}  // namespace grivvet
