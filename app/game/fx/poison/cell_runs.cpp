#include "fx/poison/cell_runs.h"

#include <QPainter>

#include <algorithm>

#include "fx/particles/square_fill.h"

namespace grivvet::fx {

namespace {

struct SpareBuffers {
  std::vector<float> positions;
  std::vector<std::uint32_t> colors;
};

// The pool's batch, its fronts' and a few globs' at once.
constexpr std::size_t kMaxSpares = 8;
long grown = 0;

std::vector<SpareBuffers>& spares() {
  static std::vector<SpareBuffers> kept;
  return kept;
}

}  // namespace

CellRuns::~CellRuns() {
  if (colors_.empty()) return;
  auto& kept = spares();
  if (kept.size() >= kMaxSpares) return;
  kept.push_back({std::move(positions_), std::move(colors_)});
}

void CellRuns::dropSpares() {
  spares().clear();
  spares().shrink_to_fit();
}

std::size_t CellRuns::spareCount() {
  return spares().size();
}

void CellRuns::warmSpares(std::size_t count, std::size_t vertices) {
  auto& kept = spares();
  while (kept.size() < std::min(count, kMaxSpares)) kept.emplace_back();
  for (SpareBuffers& b : kept)
    if (b.colors.size() < vertices) {
      // Written once each: resident, and the size is the room (as a batch's own).
      b.colors.resize(vertices);
      b.positions.resize(vertices * 2);
    }
}

long CellRuns::buffersGrown() {
  return grown;
}

void CellRuns::openRun(int column, int row, std::uint32_t color) {
  flushRun();
  runRow_ = row;
  runStart_ = runEnd_ = column;
  runColor_ = color;
}

void CellRuns::flushRun() {
  if (runEnd_ < runStart_) return;
  const int end = runEnd_;
  runEnd_ = runStart_ - 1;
  const double x0 = originX + runStart_ * texel;
  const double x1 = originX + (end + 1) * texel;
  const double y0 = originY + runRow_ * texel;
  append(runColor_, float(x0), float(y0), float(x1), float(y0 + texel));
}

void CellRuns::clear() {
  count_ = 0;
  runRow_ = -1;
  runStart_ = 0;
  runEnd_ = -1;
  runColor_ = 0;
}

void CellRuns::addSquare(std::uint32_t color, double x, double y, double size) {
  append(color, float(x), float(y), float(x + size), float(y + size));
}

void CellRuns::reserve(std::size_t vertices) {
  auto& kept = spares();
  if (colors_.empty() && !kept.empty()) {
    // The largest kept: a batch's first rebuild is often its largest.
    auto largest = std::max_element(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
      return a.colors.size() < b.colors.size();
    });
    positions_ = std::move(largest->positions);
    colors_ = std::move(largest->colors);
    kept.erase(largest);
  } else if (colors_.size() < vertices) {
    // A batch that lives on (a lingering pool) outgrows its buffers while larger ones wait: it
    // moves what it wrote into the smallest that holds `vertices` and leaves its own in its place.
    auto fits = kept.end();
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->colors.size() >= vertices &&
          (fits == kept.end() || it->colors.size() < fits->colors.size()))
        fits = it;
    if (fits != kept.end()) {
      const auto written = std::ptrdiff_t(count_);
      std::copy(colors_.begin(), colors_.begin() + written, fits->colors.begin());
      std::copy(positions_.begin(), positions_.begin() + 2 * written, fits->positions.begin());
      std::swap(positions_, fits->positions);
      std::swap(colors_, fits->colors);
    }
  }
  if (colors_.size() < vertices) {
    grown += colors_.capacity() < vertices;
    colors_.resize(vertices);
    positions_.resize(vertices * 2);
  }
}

void CellRuns::grow(std::size_t needed) {
  if (colors_.size() >= needed) return;
  reserve(std::max<std::size_t>({colors_.size() * 2, 4096, needed}));
}

void CellRuns::append(std::uint32_t color, float x0, float y0, float x1, float y1) {
  grow(std::size_t(count_) + 6);
  const float xy[12] = {x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1};
  std::copy(xy, xy + 12, positions_.begin() + std::ptrdiff_t(count_) * 2);
  std::fill_n(colors_.begin() + count_, 6, color);
  count_ += 6;
}

void CellRuns::draw(QPainter& painter) const {
  // The batch fill: most runs of a pool are finer than a pixel and round to nothing, so the
  // per-run work is the cost.
  if (count_ > 0) SquareFill::fillCellRuns(painter, positions_.data(), colors_.data(), count_);
}

}  // namespace grivvet::fx
