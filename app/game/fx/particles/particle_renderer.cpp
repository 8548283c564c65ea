/*
 * Reads a renderer's inputs straight from its field on each call, so subclasses see the field's
 * current values, and blends the packed colours they draw with.
 */
#include "fx/particles/particle_renderer.h"

#include <algorithm>
#include <cmath>

#include "fx/timeline/particle_field.h"

namespace grivvet::fx {

QCoro::Task<> ParticleRenderer::onLoad() {
  co_return;
}

double ParticleRenderer::zoomComp() const {
  return field_->zoomComp();
}

const std::vector<std::uint32_t>& ParticleRenderer::colors() const {
  return field_->colors;
}

double ParticleRenderer::radius() const {
  return field_->value;
}

double ParticleRenderer::loopSeconds() const {
  return field_->loopSeconds;
}

double ParticleRenderer::localTime() const {
  return field_->localTime;
}

// The ready flag matters when the field has no colours: both vectors are then empty and compare
// equal, yet the white head has still to be added.
const std::vector<std::uint32_t>& ParticleRenderer::whiteHeadedColors() {
  const auto& cols = colors();
  if (!whiteHeadedReady_ || whiteHeadedFrom_ != cols) {
    whiteHeadedFrom_ = cols;
    whiteHeaded_.assign(1, 0xFFFFFFFFu);
    whiteHeaded_.insert(whiteHeaded_.end(), cols.begin(), cols.end());
    whiteHeadedReady_ = true;
  }
  return whiteHeaded_;
}

std::uint32_t lerpColor(std::uint32_t a, std::uint32_t b, double f) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double ca = (a >> shift) & 0xFFu, cb = (b >> shift) & 0xFFu;
    const double v = ca + (cb - ca) * f;  // between ca and cb: 0..255
    // Rounds half away from zero as lround does, without the library call.
    const int whole = int(v);
    // Mixing 0 and 255 at f = 0.5 gives v = 127.5, so whole is 127 and c is 128.
    const int c = whole + (v - whole >= 0.5 ? 1 : 0);
    out |= std::uint32_t(std::clamp(c, 0, 255)) << shift;
  }
  return out;
}

std::uint32_t lerpPalette(const std::vector<std::uint32_t>& colors, double t) {
  if (colors.empty()) return 0xFFFFFFFFu;
  if (colors.size() == 1) return colors.front();
  const int n = int(colors.size());
  // `clamp` would let NaN through, and converting NaN to int below is undefined, so it becomes 0
  // first.
  t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0);
  const double s = t * (n - 1);
  // The cap at n - 2 keeps i + 1 in range: with three colours, t = 1 gives s = 2 and i = 1, a full
  // step to the last colour.
  const int i = std::clamp(int(std::floor(s)), 0, n - 2);
  return lerpColor(colors[std::size_t(i)], colors[std::size_t(i) + 1], s - i);
}

}  // namespace grivvet::fx
