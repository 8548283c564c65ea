#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "canvas/kept_runs.h"
#include "canvas/pixel_rows.h"
#include "engine/blit_job.h"
#include "engine/sprite_blit.h"

namespace grivvet {

namespace blit {

namespace {

// --- Held-back draws ---------------------------------------------------------------------------
//
// A flush makes the draws back to front. A pixel of an opaque run that a later draw already
// covered with an opaque texel is not written at all (its value would be overwritten anyway);
// other opaque pixels are written and marked covered. Translucent pixels not yet covered are
// listed and blended afterwards, front to back in draw order, onto what lies under them. Every
// pixel thus gets exactly the value drawing in order gives it, while the pixels hidden under
// later sprites (most of them in a crowd) cost a bit test instead of a store.

// Opaque coverage of the target, one bit a pixel.
struct Coverage {
  std::vector<std::uint64_t> bits;
  int words = 0;
  // A coarser summary: one bit per block of 8 rows by 8 pixels, set once the whole block is
  // covered, so that a sprite buried deep in a crowd is passed over in a few tests.
  std::vector<std::uint64_t> blocks;
  int blockWords = 0, height = 0;

  void reset(int width, int rows) {
    words = (width + 63) / 64;
    height = rows;
    bits.assign(std::size_t(words) * std::size_t(rows), 0);
    blockWords = (words * 8 + 63) / 64;
    blocks.assign(std::size_t(blockWords) * std::size_t((rows + 7) / 8), 0);
  }

  // Whether every pixel of the box [x0, x1) x [y0, y1) is known covered from the blocks alone.
  bool boxHidden(int x0, int x1, int y0, int y1) const {
    const int c0 = x0 >> 3, c1 = (x1 - 1) >> 3;
    for (int br = y0 >> 3; br <= (y1 - 1) >> 3; ++br) {
      const std::uint64_t* row = blocks.data() + std::size_t(br) * std::size_t(blockWords);
      for (int w = c0 >> 6; w <= c1 >> 6; ++w) {
        const int from = std::max(c0 - w * 64, 0), to = std::min(c1 - w * 64, 63);
        const std::uint64_t mask = (~std::uint64_t(0) << from) & (~std::uint64_t(0) >> (63 - to));
        if ((row[w] & mask) != mask) return false;
      }
    }
    return true;
  }

  // Brings the blocks over the box up to date after pixels in it were covered.
  void refreshBlocks(int x0, int x1, int y0, int y1) {
    for (int br = y0 >> 3; br <= (y1 - 1) >> 3; ++br) {
      if (br * 8 + 8 > height) break;  // a partial block at the bottom is never counted covered
      std::uint64_t* blockRow = blocks.data() + std::size_t(br) * std::size_t(blockWords);
      for (int w = x0 >> 6; w <= (x1 - 1) >> 6; ++w) {
        const std::uint64_t* p = bits.data() + std::size_t(br * 8) * std::size_t(words) + w;
        std::uint64_t all = ~std::uint64_t(0);
        for (int k = 0; k < 8; ++k, p += words) all &= *p;
        // Bit 8k of `all` ends up set when its byte k is all ones.
        all &= all >> 1;
        all &= all >> 2;
        all &= all >> 4;
        all &= 0x0101010101010101u;
        // The eight flags gathered into one byte (no carries: the products do not overlap).
        const std::uint64_t full = (all * 0x0102040810204080u) >> 56;
        blockRow[(w * 8) >> 6] |= full << ((w * 8) & 63);
      }
    }
  }

  // Whether every pixel of [a, b) on rows [y0, y1) is covered: the common case in a crowd,
  // answered from a word or two per row.
  bool covered(int y0, int y1, int a, int b) const {
    const int w0 = a >> 6, w1 = (b - 1) >> 6;
    std::uint64_t firstMask = ~std::uint64_t(0) << (a & 63);
    const std::uint64_t lastMask = ~std::uint64_t(0) >> (63 - ((b - 1) & 63));
    const std::uint64_t* row = bits.data() + std::size_t(y0) * std::size_t(words);
    if (w1 - w0 <= 1) {
      // One or two words a row (spans up to 65 pixels): no branch but the row loop.
      std::uint64_t secondMask = lastMask;
      if (w0 == w1) {
        firstMask &= lastMask;
        secondMask = 0;
      }
      std::uint64_t open = 0;
      for (int y = y0; y < y1; ++y, row += words)
        open |= (~row[w0] & firstMask) | (~row[w1] & secondMask);
      return open == 0;
    }
    for (int y = y0; y < y1; ++y, row += words) {
      std::uint64_t open = (~row[w0] & firstMask) | (~row[w1] & lastMask);
      for (int w = w0 + 1; w < w1; ++w) open |= ~row[w];
      if (open) return false;
    }
    return true;
  }

  // Calls f(p, q) for each maximal run [p, q) of [a, b) in row y not yet covered; covers
  // [a, b) when `cover`. Spans of a sprite row mostly fall in one or two words, wholly
  // covered (nothing to do) or wholly open (one call).
  template <class F>
  void visit(int y, int a, int b, bool cover, F&& f) {
    std::uint64_t* row = bits.data() + std::size_t(y) * std::size_t(words);
    const int w0 = a >> 6, w1 = (b - 1) >> 6;
    const std::uint64_t firstMask = ~std::uint64_t(0) << (a & 63);
    const std::uint64_t lastMask = ~std::uint64_t(0) >> (63 - ((b - 1) & 63));
    std::uint64_t anyOpen = 0, allOpen = ~std::uint64_t(0);
    for (int w = w0; w <= w1; ++w) {
      const std::uint64_t mask =
          (w == w0 ? firstMask : ~std::uint64_t(0)) & (w == w1 ? lastMask : ~std::uint64_t(0));
      const std::uint64_t open = ~row[w] & mask;
      anyOpen |= open;
      allOpen &= open | ~mask;
    }
    if (anyOpen == 0) return;
    if (allOpen == ~std::uint64_t(0)) {
      if (cover)
        for (int w = w0; w <= w1; ++w)
          row[w] |=
              (w == w0 ? firstMask : ~std::uint64_t(0)) & (w == w1 ? lastMask : ~std::uint64_t(0));
      f(a, b);
      return;
    }
    int runStart = -1, runEnd = -1;
    for (int w = w0; w <= w1; ++w) {
      const std::uint64_t mask =
          (w == w0 ? firstMask : ~std::uint64_t(0)) & (w == w1 ? lastMask : ~std::uint64_t(0));
      std::uint64_t open = ~row[w] & mask;
      if (cover) row[w] |= mask;
      const int base = w * 64;
      while (open) {
        const int s = __builtin_ctzll(open);
        const std::uint64_t shifted = open >> s;
        const int len = ~shifted == 0 ? 64 : __builtin_ctzll(~shifted);
        const int p = base + s, q = p + len;
        if (p == runEnd) {
          runEnd = q;
        } else {
          if (runStart >= 0) f(runStart, runEnd);
          runStart = p;
          runEnd = q;
        }
        open &= len == 64 ? 0 : ~(((std::uint64_t(1) << len) - 1) << s);
      }
    }
    if (runStart >= 0) f(runStart, runEnd);
  }
};

// Which texel of a source row device pixel x takes.
struct Sampler {
  const int* srcOf;  // fractional draws: indexed by device x directly
  int left, ax, width;
  bool mirrored;

  int texel(int x) const {
    if (srcOf) return srcOf[x];
    const int i = ax == 1 ? x - left : ax == 2 ? (x - left) >> 1 : (x - left) / ax;
    return mirrored ? width - 1 - i : i;
  }

  // out[x] = the texel of x, for x in [p, q).
  void copy(QRgb* out, const QRgb* line, int p, int q) const {
    if (srcOf) {
      for (int x = p; x < q; ++x) out[x] = line[srcOf[x]];
    } else if (ax == 1 && !mirrored) {
      copyPixels(out + p, line + (p - left), q - p);
    } else if (ax == 2 && !mirrored) {
      int x = p;
      if ((x - left) & 1) {
        out[x] = line[(x - left) >> 1];
        ++x;
      }
      const int pairs = (q - x) >> 1;
      copyDoubled(out + x, line + ((x - left) >> 1), pairs);
      x += 2 * pairs;
      if (x < q) out[x] = line[(x - left) >> 1];
    } else if (ax == 2) {
      const QRgb* last = line + width - 1;
      int x = p;
      if ((x - left) & 1) {
        out[x] = last[-((x - left) >> 1)];
        ++x;
      }
      // Texels from the right: the first pair's texel is the last one read.
      const int pairs = (q - x) >> 1;
      copyDoubledReversed(out + x, last - ((x - left) >> 1) - (pairs - 1), pairs);
      x += 2 * pairs;
      if (x < q) out[x] = last[-((x - left) >> 1)];
    } else {
      for (int x = p; x < q; ++x) out[x] = line[texel(x)];
    }
  }
};

// The axis maps of a fractional draw, kept until the flush ends.
struct FractionalMaps {
  AxisMap cols, rows;
};

// Calls span(y, a, b, opaque, line, sampler) for every device row segment [a, b) of a draw:
// a run of its source texels on one device row, clipped; except the runs for which
// hidden(y0, y1, a, b) says all their rows [y0, y1) are hidden.
template <class H, class F>
void forEachSpan(const BlitJob& job, FractionalMaps& maps, H&& hidden, F&& span) {
  const QRect& src = job.src;
  const QRect& bounds = job.bounds;
  const PixelRuns& rr = *job.runs;
  const uchar* srcBits = job.srcBits;
  const qsizetype srcStride = job.srcStride;
  const int w = src.width(), h = src.height();
  const int clipLeft = bounds.left(), clipRight = bounds.right() + 1;
  if (job.kx != 0) {
    const int ax = std::abs(job.kx), ay = std::abs(job.ky);
    const Sampler sampler{nullptr, job.left, ax, w, job.kx < 0};
    for (int sy = 0; sy < h; ++sy) {
      const int r0 = rr.rowStart[std::size_t(sy)], r1 = rr.rowStart[std::size_t(sy) + 1];
      if (r0 == r1) continue;
      const int rowTop = job.top + ay * (job.ky > 0 ? sy : h - 1 - sy);
      const int y0 = std::max(bounds.top(), rowTop);
      const int y1 = std::min(bounds.bottom() + 1, rowTop + ay);
      if (y0 >= y1) continue;
      const auto* line =
          reinterpret_cast<const QRgb*>(srcBits + srcStride * (src.y() + sy)) + src.x();
      for (int r = r0; r < r1; ++r) {
        const PixelRun& run = rr.runs[std::size_t(r)];
        const int a = job.left + ax * (job.kx > 0 ? run.begin : w - run.end);
        const int from = std::max(a, clipLeft);
        const int to = std::min(a + ax * (run.end - run.begin), clipRight);
        if (from >= to || hidden(y0, y1, from, to)) continue;
        for (int y = y0; y < y1; ++y) span(y, from, to, run.opaque, line, sampler);
      }
    }
    return;
  }
  AxisMap& cols = maps.cols;
  AxisMap& rows = maps.rows;
  cols.build(job.x0, job.x1, src.x(), w, clipLeft, clipRight, true);
  if (cols.first >= cols.last) return;
  rows.build(job.y0, job.y1, src.y(), h, bounds.top(), bounds.bottom() + 1, false);
  const Sampler sampler{cols.srcOf.data() - cols.first, 0, 1, w, false};
  for (int sy = 0; sy < h; ++sy) {
    const int dyLo = rows.lo[std::size_t(sy)], dyHi = rows.hi[std::size_t(sy)];
    if (dyLo == dyHi) continue;
    const int r0 = rr.rowStart[std::size_t(sy)], r1 = rr.rowStart[std::size_t(sy) + 1];
    const auto* line =
        reinterpret_cast<const QRgb*>(srcBits + srcStride * (src.y() + sy)) + src.x();
    for (int r = r0; r < r1; ++r) {
      int from, to;
      cols.range(rr.runs[std::size_t(r)].begin, rr.runs[std::size_t(r)].end, from, to);
      if (from >= to || hidden(dyLo, dyHi, from, to)) continue;
      for (int y = dyLo; y < dyHi; ++y)
        span(y, from, to, rr.runs[std::size_t(r)].opaque, line, sampler);
    }
  }
}

struct TranslucentSpan {
  int y, p, q;
  const QRgb* line;
  Sampler sampler;
};

std::vector<BlitJob> queued;
const QPainter* deferringPainter = nullptr;
bool mayHold = true;  // tests turn it off to draw the same scene at once for comparison
bool flushing = false;

// Target pixels a held-back draw may write (generous for fractional draws).
QRect boxOf(const BlitJob& job) {
  const QRect& bounds = job.bounds;
  if (job.kx != 0) {
    const int w = std::abs(job.kx) * job.src.width(), h = std::abs(job.ky) * job.src.height();
    return QRect(job.left, job.top, w, h) & bounds;
  }
  const int x0 = int(std::floor(std::min(job.x0, job.x1))) - 1;
  const int x1 = int(std::ceil(std::max(job.x0, job.x1))) + 2;
  const int y0 = int(std::floor(std::min(job.y0, job.y1))) - 1;
  const int y1 = int(std::ceil(std::max(job.y0, job.y1))) + 2;
  return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)) & bounds;
}

void drawOccluded() {
  QImage& dest = *queued.front().dest;
  auto* destBits = const_cast<uchar*>(dest.constBits());
  const qsizetype stride = dest.bytesPerLine();
  static Coverage coverage;
  static std::vector<FractionalMaps> maps;
  static std::vector<TranslucentSpan> translucent, copies;
  coverage.reset(dest.width(), dest.height());
  if (maps.size() < queued.size()) maps.resize(queued.size());
  translucent.clear();
  for (std::size_t j = queued.size(); j-- > 0;) {
    const BlitJob& job = queued[j];
    const QRect box = boxOf(job);
    if (box.isEmpty() ||
        coverage.boxHidden(box.left(), box.right() + 1, box.top(), box.bottom() + 1))
      continue;
    bool coveredMore = false;
    forEachSpan(
        job, maps[j], [&](int y0, int y1, int a, int b) { return coverage.covered(y0, y1, a, b); },
        [&](int y, int a, int b, bool opaque, const QRgb* line, const Sampler& sampler) {
          auto* out = reinterpret_cast<QRgb*>(destBits + stride * y);
          coverage.visit(y, a, b, opaque, [&](int p, int q) {
            if (!opaque) {
              translucent.push_back({y, p, q, line, sampler});
            } else {
              // Written once the whole sprite is walked: by then the lines
              // asked for here have arrived.
              __builtin_prefetch(out + p, 1);
              __builtin_prefetch(out + q - 1, 1);
              copies.push_back({y, p, q, line, sampler});
              coveredMore = true;
            }
          });
        });
    for (const TranslucentSpan& c : copies)
      c.sampler.copy(reinterpret_cast<QRgb*>(destBits + stride * c.y), c.line, c.p, c.q);
    copies.clear();
    if (coveredMore)
      coverage.refreshBlocks(box.left(), box.right() + 1, box.top(), box.bottom() + 1);
  }
  for (auto it = translucent.rbegin(); it != translucent.rend(); ++it) {
    auto* out = reinterpret_cast<QRgb*>(destBits + stride * it->y);
    for (int x = it->p; x < it->q; ++x) out[x] = blendOver(it->line[it->sampler.texel(x)], out[x]);
  }
}

}  // namespace

bool deferring(const QPainter& painter) {
  return deferringPainter == &painter;
}

bool holdingAllowed() {
  return mayHold;
}

const BlitJob* lastHeld() {
  return queued.empty() ? nullptr : &queued.back();
}

void holdBack(const BlitJob& job) {
  queued.push_back(job);
}

}  // namespace blit

DeferredBlits::DeferredBlits(const QPainter* painter) : saved_(blit::deferringPainter) {
  blit::deferringPainter = painter;
  // Held draws point into the kept runs: they are made before any runs go.
  setBeforeKeptRunsDropped(&DeferredBlits::flush);
}

DeferredBlits::~DeferredBlits() {
  blit::deferringPainter = saved_;
}

void DeferredBlits::flush() {
  using blit::flushing, blit::queued;
  if (queued.empty() || flushing) return;
  flushing = true;
  // A few draws rarely hide one another: not worth the coverage bookkeeping.
  if (queued.size() < 16) {
    for (const blit::BlitJob& job : queued) blit::drawJob(job);
  } else {
    blit::drawOccluded();
  }
  queued.clear();
  flushing = false;
}

namespace detail {
void setDeferredBlitsAllowed(bool allowed) {
  blit::mayHold = allowed;
}
}  // namespace detail

}  // namespace grivvet
