#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <random>

#include "canvas/cache_registry.h"
#include "canvas/kept_runs.h"

using namespace grivvet;

namespace {

// Pixels of every kind in short stretches.
QImage keptRunsSheet(unsigned seed) {
  QImage sheet(37, 23, QImage::Format_ARGB32_Premultiplied);
  std::mt19937 rng(seed);
  for (int y = 0; y < sheet.height(); ++y)
    for (int x = 0; x < sheet.width(); x += 1 + int(rng() % 4)) {
      const int kind = int(rng() % 3);
      const int a = kind == 0 ? 0 : kind == 1 ? 1 + int(rng() % 254) : 255;
      const QRgb value = qRgba(a / 3, a / 2, a, a);
      for (int i = 0; i < 4 && x + i < sheet.width(); ++i) sheet.setPixel(x + i, y, value);
    }
  return sheet;
}

bool sameRuns(const PixelRuns& a, const PixelRuns& b) {
  if (a.rowStart != b.rowStart || a.runs.size() != b.runs.size()) return false;
  for (std::size_t i = 0; i < a.runs.size(); ++i)
    if (a.runs[i].begin != b.runs[i].begin || a.runs[i].end != b.runs[i].end ||
        a.runs[i].opaque != b.runs[i].opaque)
      return false;
  return true;
}

PixelRuns runsCutNow(const QImage& image, const QRect& r) {
  return PixelRuns::of(reinterpret_cast<const QRgb*>(image.constScanLine(r.y())) + r.x(), r.width(),
                       r.height(), image.bytesPerLine() / 4);
}

int hookCalls = 0;

}  // namespace

// The kept runs of a rectangle are the ones PixelRuns cuts; asked again they are found at the same
// address without a scan, and an edited image (a new cache key) is cut anew.
TEST(KeptRuns, ARectsRunsAreCutOnceAndFollowEdits) {
  QImage sheet = keptRunsSheet(5);
  for (const QRect r :
       {sheet.rect(), QRect(3, 2, 11, 9), QRect(36, 0, 1, 23), QRect(0, 22, 37, 1)}) {
    const std::size_t scans = runScans();
    const PixelRuns& kept = keptRunsOf(sheet, r);
    EXPECT_TRUE(sameRuns(kept, runsCutNow(sheet, r)));
    EXPECT_EQ(&keptRunsOf(sheet, r), &kept);
    EXPECT_EQ(runScans(), scans + 1);
  }
  const QRect r(3, 2, 11, 9);
  sheet.setPixel(4, 3, qRgba(0, 0, 0, 0));
  sheet.setPixel(5, 3, qRgba(9, 9, 9, 9));
  EXPECT_TRUE(sameRuns(keptRunsOf(sheet, r), runsCutNow(sheet, r)));
}

// A rectangle scaled by whole factors, mirrored either way, has the pixels QPainter draws for it
// without smoothing, and their runs.
TEST(KeptRuns, ScaledCellIsQtsNearestDraw) {
  const QImage sheet = keptRunsSheet(7);
  const QRect r(2, 3, 9, 7);
  const struct {
    int kx, ky;
  } factors[] = {{1, 1}, {2, 2}, {-1, 1}, {-2, 3}, {3, -2}, {-1, -1}, {16, 1}};
  for (const auto f : factors) {
    SCOPED_TRACE(testing::Message() << "factors " << f.kx << " x " << f.ky);
    const ScaledCell& cell = keptScaledCellOf(sheet, r, f.kx, f.ky);
    QImage drawn(r.width() * std::abs(f.kx), r.height() * std::abs(f.ky),
                 QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
      QPainter p(&drawn);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.translate(f.kx < 0 ? drawn.width() : 0, f.ky < 0 ? drawn.height() : 0);
      p.scale(f.kx, f.ky);
      p.drawImage(QRectF(0, 0, r.width(), r.height()), sheet, QRectF(r));
    }
    ASSERT_EQ(cell.width, drawn.width());
    ASSERT_EQ(cell.height, drawn.height());
    int wrong = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        wrong += cell.pixels[std::size_t(y * cell.width + x)] !=
                 reinterpret_cast<const QRgb*>(drawn.constScanLine(y))[x];
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(sameRuns(cell.runs, runsCutNow(drawn, drawn.rect())));
  }
}

// Runs of images drawn once pass through many times the bound: the kept bytes stay bounded, a
// rectangle asked for all along keeps its runs, and the hook runs before any runs go (held-back
// draws use theirs up first), as it does when a battle's caches are released.
TEST(KeptRuns, BoundedAndWarnBeforeDropping) {
  hookCalls = 0;
  setBeforeKeptRunsDropped([] { ++hookCalls; });
  const QImage inUse = keptRunsSheet(9);
  const QRect r(1, 1, 30, 20);
  keptRunsOf(inUse, r);
  const std::size_t scans = runScans();
  QImage once(256, 256, QImage::Format_ARGB32_Premultiplied);
  for (int i = 0; i < 200; ++i) {
    // Every other pixel clear: the most runs an image can have.
    for (int y = 0; y < once.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(once.scanLine(y));
      for (int x = 0; x < once.width(); ++x)
        line[x] = (x + y + i) % 2 ? qRgba(0, 0, 0, 0) : 0xff102030u;
    }
    keptRunsOf(once, once.rect());
    keptRunsOf(inUse, r);
  }
  EXPECT_GT(hookCalls, 0);
  EXPECT_LE(keptRunBytes(), std::size_t(9) << 20);
  EXPECT_EQ(runScans() - scans, 200u) << "the rectangle in use lost its runs";
  const int before = hookCalls;
  CacheRegistry::release(CacheRegistry::Scope::battle);
  EXPECT_GT(hookCalls, before);
  EXPECT_EQ(keptRunBytes(), 0u);
  setBeforeKeptRunsDropped(nullptr);
}
