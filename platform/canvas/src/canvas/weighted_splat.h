#pragma once
// A kernel splatted into a pair of float fields at once: its weights added into one and its
// weights times a value into the other, so that the second over the first later reads as the
// weighted mean of every value splatted there. Where the processor has AVX2, eight cells at a
// time with the same float sums (no fused multiply-add).

#include <cstdint>

namespace grivvet {

// Rows and columns -half..half about the centre. Row i's cells lie at
// rows + (i + half) * stride + half + j for j -span..span, span = spans[i + half] (-1 for a row
// with none); each row is followed by at least seven zeros before the next, so that a row ending
// inside the field adds whole blocks of eight (+0 past its span, which leaves a cell as it was:
// fields are never -0).
struct SplatKernel {
  int half = 0;
  const std::int16_t* spans = nullptr;
  const float* rows = nullptr;
  int stride = 0;
};

// Two fields `width` cells wide, row after row, and each row's marked span [lo, hi].
struct SplatFields {
  int width = 0;
  float* weights = nullptr;
  float* values = nullptr;
  std::int32_t* rowLo = nullptr;
  std::int32_t* rowHi = nullptr;
};

// Kernel rows i0..i1 (rows the fields hold) centred on column cx, row cy: the cells inside the
// fields take the weights and the weights times `value`, each row's mark widening to them.
void splatWeighted(const SplatKernel& kernel, int cx, int cy, int i0, int i1,
                   const SplatFields& fields, float value);

namespace detail {
// For tests: whether splats may take their eight-cell route where the processor has it.
void setWeightedSplatWide(bool allowed);
}  // namespace detail

}  // namespace grivvet
