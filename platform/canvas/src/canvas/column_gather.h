#pragma once
// A device row's texels read from one source row at mapped columns (a nearest-scaled row), eight
// at a time where the processor has AVX2: the gathers of the backdrop layers and the kit's
// nearest blit.

#include <QRgb>

namespace grivvet {

// out[i] = line[columns[i]] for i in [0, n), a clear texel as 0 whatever colour bits it holds.
void gatherColumns(QRgb* out, const QRgb* line, const int* columns, int n);

// What a faded gather found: every texel opaque, or every texel 0.
struct GatheredRow {
  bool opaque = false, clear = false;
};

// out[i] = byteMul(line[columns[i]], fade) for i in [0, n) (fade 0..255; at 255 the texel as it
// is, colour bits of clear texels kept). `out` must hold n + 8 pixels: the last step writes whole.
GatheredRow gatherColumnsFaded(QRgb* out, const QRgb* line, const int* columns, int n, uint fade);

namespace detail {
// For tests: whether the gathers may take their eight-pixel route where the processor has it.
void setColumnGatherWide(bool allowed);
}  // namespace detail

}  // namespace grivvet
