/*
 * Turns the rows of a premultiplied image into one flat list of single-colour runs, with an index
 * of where each row begins, and paints the stretched image from that list. The list comes either
 * from reading texels or from merging layers of polygon spans, and both routes join touching runs
 * of one colour so that their results compare equal. Drawing finds a source row's runs through the
 * index and maps their ends to device columns, so its loops never read the image's texels. The
 * size kept with the runs must match the image drawn.
 */
#include "canvas/colour_runs.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <bit>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/avx2_pixels.h"
#include "canvas/pixels.h"
#include "canvas/scaled_blit.h"
#include "canvas/whole_image_tint.h"

namespace grivvet {

void ColourRuns::clear() {
  runs_.clear();
  rowStart_.clear();
  width_ = height_ = 0;
}

void ColourRuns::cut(const QImage& image) {
  cut(image, ColourRuns(), 0, image.height());
}

// `same` must be another object than this one, because clear() runs before its rows are copied.
void ColourRuns::cut(const QImage& image, const ColourRuns& same, int top, int bottom) {
  clear();
  if (image.format() != QImage::Format_ARGB32_Premultiplied) return;
  width_ = image.width();
  height_ = image.height();
  const bool reuse = same.width_ == width_ && same.height_ == height_;
  // With another size no row of `same` can be trusted to match, so the range widens to the whole
  // image.
  if (!reuse) top = 0, bottom = height_;
  rowStart_.resize(std::size_t(height_) + 1);
  for (int y = 0; y < height_; ++y) {
    rowStart_[std::size_t(y)] = int(runs_.size());
    if (y >= top && y < bottom)
      cutRow(image, y);
    else
      runs_.insert(runs_.end(), same.runs_.begin() + same.rowStart_[std::size_t(y)],
                   same.runs_.begin() + same.rowStart_[std::size_t(y) + 1]);
  }
  // The closing entry lets the last row be read between two neighbouring starts like the others.
  rowStart_[std::size_t(height_)] = int(runs_.size());
}

void ColourRuns::add(int first, int end, std::uint32_t colour) {
  // The size test keeps a join inside the current row: without it a row starting at column 5 could
  // extend the previous row's run that ended at 5.
  if (!runs_.empty() && int(runs_.size()) > rowStart_.back() && runs_.back().end == first &&
      runs_.back().colour == colour)
    runs_.back().end = end;
  else
    runs_.push_back({first, end, colour});
}

bool ColourRuns::lay(int width, int height, std::span<const Layer> layers) {
  clear();
  bool laidBefore = false;
  for (const Layer& layer : layers) {
    // A run holds one flat colour, so a translucent layer is accepted only while everything below
    // it is clear; an opaque one simply replaces what it covers.
    if (laidBefore && layer.colour != 0 && qAlpha(layer.colour) != 255) return false;
    laidBefore = laidBefore || layer.colour != 0;
  }
  for (const Layer& layer : layers)
    if (int(layer.spans->rowStart.size()) != height + 1) return false;
  width_ = width;
  height_ = height;
  rowStart_.reserve(std::size_t(height) + 1);
  // A row's runs so far, and the next layer's laid over them.
  thread_local std::vector<Run> below, above;
  for (int y = 0; y < height; ++y) {
    below.clear();
    for (const Layer& layer : layers) {
      if (layer.colour == 0) continue;  // lays nothing
      const AliasedPolygonFill::Spans& s = *layer.spans;
      const auto* span = s.runs.data() + s.rowStart[std::size_t(y)];
      const auto* spanEnd = s.runs.data() + s.rowStart[std::size_t(y) + 1];
      if (span == spanEnd) continue;
      above.clear();
      // Each span goes in whole; the pieces of the runs below that it leaves are kept.
      int covered = INT_MIN;
      auto put = [&](const AliasedPolygonFill::Spans::Run& r) {
        above.push_back({r.first, r.end, layer.colour});
        covered = r.end;
      };
      // With a run [0, 10) below and a span [3, 5), this pushes [0, 3) in the old colour, the
      // span, then [5, 10) in the old colour. `covered` outlives the run, so a span reaching into
      // the next run trims that one too.
      for (const Run& run : below) {
        int a = std::max(run.first, covered);
        while (a < run.end) {
          while (span != spanEnd && span->end <= a) put(*span++);
          if (span != spanEnd && span->first <= a) {
            put(*span++);
            a = covered;
            continue;
          }
          const int b = span != spanEnd ? std::min(run.end, span->first) : run.end;
          above.push_back({a, b, run.colour});
          a = b;
        }
      }
      while (span != spanEnd) put(*span++);
      std::swap(below, above);
    }
    rowStart_.push_back(int(runs_.size()));
    // Going through add() joins pieces of equal colour that a layer split or that two layers laid
    // side by side, as a scan of the texels would.
    for (const Run& run : below) add(run.first, run.end, run.colour);
  }
  rowStart_.push_back(int(runs_.size()));
  return true;
}

void ColourRuns::cutRow(const QImage& image, int y) {
  const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
  int x = 0;
  while (x < width_) {
#if defined(__SSE2__)
    // Clear texels skipped eight at a time, up to the first visible one.
    if (x + 8 <= width_) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4));
      const unsigned clear = unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, zero)))) |
                             unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, zero))))
                                 << 4;
      if (clear == 0xFFu) {
        x += 8;
        continue;
      }
      // The mask's lowest bit is the leftmost texel, so 0b00000111 skips three and lands on a
      // visible one; fewer than eight remaining texels are stepped singly.
      x += std::countr_one(clear);
    }
#endif
    const std::uint32_t c = row[x];
    if (c == 0) {
      ++x;
      continue;
    }
    const int first = x;
    while (x < width_ && row[x] == c) ++x;
    runs_.push_back({first, x, c});
  }
}

bool ColourRuns::draw(QPainter& painter, const QRectF& target, const QImage& image) const {
  if (image.width() != width_ || image.height() != height_ || width_ * height_ <= 1) return false;
  // The blit's own conditions: opacity in whole 1/256 steps, at least one.
  const int intOpacity = int(painter.opacity() * 256);
  if (intOpacity < 1) return false;
  thread_local ScaledNearestSteps steps;
  if (!stepScaledNearest(painter, target, image, steps)) return false;
  const QRect& bounds = steps.bounds;
  // Full opacity gives 256 * 255 >> 8 = 255, which means no fading; an opacity of 0.5 gives 127.
  const std::uint32_t fade = std::uint32_t(intOpacity * 255) >> 8;
  auto* bits = const_cast<uchar*>(steps.device->constBits());  // bits() could detach the painter's
  const qsizetype stride = steps.device->bytesPerLine();
  const int* start = steps.start.data();
  // Rows the frame covers opaquely later (the letterbox bars) are left as they are.
  const auto [shownFirst, shownLast] = rowsShownLater(steps.device, steps.device->height());
  const int firstRow = std::max(0, shownFirst - bounds.top());
  const int endRow = std::min(bounds.height(), shownLast - bounds.top());
  for (int j = firstRow; j < endRow; ++j) {
    const int sr = steps.rows[std::size_t(j)];
    if (sr < 0) continue;
    auto* out =
        reinterpret_cast<std::uint32_t*>(bits + (bounds.top() + j) * stride) + bounds.left();
    for (int k = rowStart_[std::size_t(sr)]; k < rowStart_[std::size_t(sr) + 1]; ++k) {
      const Run& run = runs_[std::size_t(k)];
      // A run's end may equal the image width, so `start` is read one entry past the last texel
      // column. When shrinking, a run can fall between device columns and leave a >= b.
      const int a = start[run.first], b = start[run.end];
      if (a >= b) continue;
      const std::uint32_t c = fade < 255 ? byteMul(run.colour, fade) : run.colour;
      // Tested after the fade, since an opaque run drawn at partial opacity has to be blended.
      if (c >= 0xff000000u)
        std::fill(out + a, out + b, c);
      else
        blendColourSpan(out + a, b - a, c);
    }
  }
  return true;
}

}  // namespace grivvet
