/*
 * Draws sparks that rise from the outline of the fighter's current frame. The render looks the
 * outline up by a key made from the image and its source rectangle; on a miss it starts one
 * measurement on a later event loop turn and uses the default points meanwhile. The cache and the
 * pending set are shared by all renderers. Spark motion is worked out afresh from the loop time
 * and hashes, so no particle state is stored.
 */
#include "fx/particles/edge_renderer.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "fx/fx_host.h"
#include "fx/next_turn.h"
#include "fx/particles/square_fill.h"
#include "fx/timeline/floor_burst.h"
#include "fx/timeline/particle_field.h"

namespace grivvet::fx {

namespace {

// Outline points per frame, kept for the run.
QHash<QString, std::vector<QPointF>>& edgeCache() {
  static QHash<QString, std::vector<QPointF>> cache;
  return cache;
}

// Frames whose outline is being measured, so that each is measured once.
QSet<QString>& edgePending() {
  static QSet<QString> pending;
  return pending;
}

// Measures a frame's outline on a later turn of the event loop. A frame without pixels caches
// nothing (a later frame asks again); a failed measure caches no points.
QCoro::Task<> measureEdgesLater(QString key, QImage image, QRectF source) {
  // The arguments are taken by value, so the coroutine keeps its own copies while it is suspended
  // and the caller's frame may be gone.
  co_await NextTurn{};
  if (!image.isNull()) {
    try {
      edgeCache().insert(key, extractEdgePoints(image, source));
    } catch (...) {
      // The empty entry still counts as cached, so a failing frame is not measured again and the
      // render draws nothing for it.
      edgeCache().insert(key, {});
    }
  }
  edgePending().remove(key);
}

const std::vector<QPointF>& defaultOutline() {
  static const std::vector<QPointF> points{{0.2, 0.05}, {0.5, 0.02}, {0.8, 0.05},
                                           {0.12, 0.3}, {0.88, 0.3}, {0.1, 0.55},
                                           {0.9, 0.55}, {0.2, 0.8},  {0.8, 0.8}};
  return points;
}

}  // namespace

std::vector<QPointF> extractEdgePoints(const QImage& image, const QRectF& source) {
  std::vector<QPointF> out;
  if (image.isNull() || source.width() <= 0 || source.height() <= 0) return out;
  // Gives one 32-bit QRgb per pixel, which the direct cast of the scan line below relies on.
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  const int left = std::max(0, int(std::floor(source.left())));
  const int top = std::max(0, int(std::floor(source.top())));
  const int right = std::min(img.width(), int(std::ceil(source.right())));
  const int bottom = std::min(img.height(), int(std::ceil(source.bottom())));
  auto alpha = [&](int x, int y) {
    // Zero outside the clipped rectangle makes opaque pixels on its border count as outline, and
    // keeps the neighbour tests from reading past the image.
    if (x < left || x >= right || y < top || y >= bottom) return 0;
    return qAlpha(reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]);
  };
  for (int y = top; y < bottom; y += 2)
    for (int x = left; x < right; x += 2) {
      // Only every second pixel is a candidate, but its neighbours are one pixel away. In a source
      // at left 10 with width 40, a hit at x = 20 is stored as 0.25.
      if (alpha(x, y) <= 200) continue;
      if (alpha(x - 1, y) <= 200 || alpha(x + 1, y) <= 200 || alpha(x, y - 1) <= 200 ||
          alpha(x, y + 1) <= 200)
        out.push_back({(x - source.left()) / source.width(), (y - source.top()) / source.height()});
    }
  return out;
}

void EdgeRenderer::render(QPainter& painter) {
  ParticleField* f = field();
  if (!f->frontHalf) return;
  const FxFighter* fighter = dynamic_cast<const FxFighter*>(f->source());
  const auto frame = fighter ? fighter->currentSpriteFrame() : std::nullopt;
  if (!frame) return;
  // cacheKey identifies the image's contents, so other pixels or another rectangle get an entry of
  // their own.
  const QString key = QStringLiteral("%1_%2_%3_%4_%5")
                          .arg(frame->image.cacheKey())
                          .arg(frame->source.left())
                          .arg(frame->source.top())
                          .arg(frame->source.width())
                          .arg(frame->source.height());
  // Until the frame's outline is measured the default points stand in for it.
  if (!edgeCache().contains(key) && !edgePending().contains(key)) {
    // Marked before the measurement starts, because the measurement removes the mark when it ends.
    edgePending().insert(key);
    measureEdgesLater(key, frame->image, frame->source);
  }
  const auto it = edgeCache().constFind(key);
  const std::vector<QPointF>& points = it != edgeCache().constEnd() ? *it : defaultOutline();
  if (points.empty()) return;

  const double sw = frame->size.width() * std::abs(frame->scale.x());
  const double sh = frame->size.height() * std::abs(frame->scale.y());
  // The sizes above use the absolute scale; a negative x scale is carried by this flag, which
  // turns a fraction of 0.2 into 0.8.
  const bool mirrored = frame->scale.x() < 0;
  const std::vector<std::uint32_t> ramp =
      colors().empty() ? std::vector<std::uint32_t>{0xFFFFFFFFu, 0xFFFFE066u, 0xFFFF8A2Bu,
                                                    0xFFD62F1Eu, 0x00D62F1Eu}
                       : colors();
  const double t = localTime(), L = loopSeconds(), z = zoomComp();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  SquareFill fill(painter);
  for (int i = 0; i < f->count; ++i) {
    // Each spark has a fixed delay from its hash and then repeats every 0.5. With hash 0.4 and t =
    // 1.3, t1 is 1.1, the cycle k is 2 and u is 0.2.
    const double t1 = t - floorBurstHash(i, 21) * 0.5;
    if (t1 < 0) continue;
    const int k = int(std::floor(t1 / 0.5));
    const double u = (t1 - k * 0.5) / 0.5;
    // Drops cycles that would start after the loop ends, while those begun earlier run out. With a
    // delay of 0.2 and L = 2, k = 3 starts at 1.7 and is kept; k = 4 would start at 2.2.
    if (floorBurstHash(i, 21) * 0.5 + k * 0.5 > L) continue;
    // The cycle is part of the hash, so a spark can move to another point each time. The clamp
    // keeps a hash of 1 inside the list.
    const int index =
        std::clamp(int(std::floor(floorBurstHash(i, std::int64_t(k) + 31) * double(points.size()))),
                   0, int(points.size()) - 1);
    const QPointF pt = points[std::size_t(index)];
    const double fx = mirrored ? 1 - pt.x() : pt.x();
    const double px = frame->position.x() - frame->anchor.x() * sw + fx * sw;
    const double py = frame->position.y() - frame->anchor.y() * sh + pt.y() * sh;
    const double side = px >= frame->position.x() ? 1 : -1;
    const double x = px + side * 3 * u + 1.5 * std::sin(7 * u + floorBurstHash(i, 51) * 6.28);
    const double y = py - 0.3 * sh * u * (floorBurstHash(i, std::int64_t(k) + 41) * 0.6 + 0.7);
    // Fades in over the first 15 % and then follows 1 - u: 0.5 at u = 0.075, 0.4 at u = 0.6.
    const double alpha = std::clamp(u < 0.15 ? u / 0.15 : 1 - u, 0.0, 1.0);
    const double size = (3 - 2 * u) * (floorBurstHash(i, std::int64_t(k) + 61) * 0.4 + 0.8) * z;
    if (sparks.useSprites) {
      const auto& pal = colors().empty() ? ramp : sparks.pal();
      // Spacing by 1000 keeps the keys of different sparks apart as long as k stays below 1000.
      sparks.draw(painter, k + std::int64_t(i) * 1000, lerpPalette(pal, u), x, y, size, alpha);
    } else {
      QColor c = QColor::fromRgba(lerpPalette(ramp, u));
      c.setAlphaF(float(alpha));
      fill.fill(QRectF(x - size / 2, y - size / 2, size, size), c);
    }
  }
  painter.restore();
}

int edgeOutlinesMeasuring() {
  return int(edgePending().size());
}

}  // namespace grivvet::fx
