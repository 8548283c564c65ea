/*
 * Draws a pixelated helix of three strands that rises, spins and fades within 1.8 s, split into a
 * back half and a front half. spawnAetherRuneHelix adds one component for each half, with a
 * priority free between them. Each component ages in update; render turns that age into a step of
 * 1/15 s, repaints its picture through aetherHelixRuns when the step changes, and draws it with
 * that step's alpha.
 */
#include "fx/aether/aether_rune_helix.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace grivvet::fx {

// Strands sit a third of a turn apart and make one turn in n rows; t adds whole turns. For n = 64
// the stroke k is 5 and x swings 25 either side of 31.5, which keeps the stroke inside the
// columns.
std::vector<AetherHelixRun> aetherHelixRuns(int n, bool front, int m, int visible, double t) {
  std::vector<AetherHelixRun> runs;
  const int k = std::max(2, int(std::lround(0.08 * n)));
  const int v = std::clamp(visible, 0, m);
  const int firstRow = m - v;
  for (int i = 0; i < 3; ++i) {
    std::optional<double> previous;
    for (int j = firstRow; j < m; ++j) {
      const double phi = 2 * std::numbers::pi * (double(j) / n + i / 3.0 + t);
      const double x = std::sin(phi) * (n / 2.0 - k - 2) + (n - 1) / 2.0;
      // Breaks the strand where it passes to the other half, so the next run does not bridge the
      // hidden stretch.
      if ((std::cos(phi) > 0) != front) {
        previous.reset();
        continue;
      }
      const double c = std::abs(std::cos(phi));
      double intensity = c >= 0.55 ? 1 : c >= 0.28 ? 0.55 : c >= 0.1 ? 0.25 : 0;
      const int edge = std::min(j - firstRow, m - 1 - j);
      if (edge < 3)
        intensity *= 0.25;
      else if (edge < 6)
        intensity *= 0.55;
      if (intensity == 0) {
        previous.reset();
        continue;
      }
      const double p = previous.value_or(x);
      runs.push_back({j, int(std::lround(std::min(x, p))), int(std::lround(std::max(x, p))) + k - 1,
                      intensity});
      previous = x;
    }
  }
  return runs;
}

int aetherHelixVisibleRows(int rows, int step) {
  const double g = std::clamp(step / 15.0 / 0.3, 0.0, 1.0);
  // Ease-out that is complete at 0.3 s: step 3 already shows 1 - (1/3)^3 = 96 % of the rows, step
  // 0 none.
  return int(std::lround(rows * (1 - std::pow(1 - g, 3))));
}

double aetherHelixAlpha(int step) {
  const double r = 1.8 - step / 15.0;
  if (r >= 0.45) return 1;
  // Fades in thirds: steps 23 and 24 give 2/3, 25 and 26 give 1/3, and 27 gives 0.
  if (r > 0) return std::ceil(r / 0.45 * 3) / 3;
  return 0;
}

AetherRuneHelix::AetherRuneHelix(QPointF position, QSizeF size, bool front, double texel,
                                 int priority)
    : PositionComponent(position, size, Anchor(0.5, 1.0)),
      front_(front),
      texel_(texel),
      columns_(std::max(8, int(std::lround(size.width() * 0.72 / texel)))),
      rows_(std::max(8, int(std::lround(size.height() / texel)))) {
  setPriority(priority);
}

void AetherRuneHelix::update(double dt) {
  elapsed_ += dt;
  // Matches the 1.8 s in aetherHelixAlpha; change both together.
  if (elapsed_ >= 1.8) {
    picture_ = QImage();
    removeFromParent();
  }
}

QImage AetherRuneHelix::pictureAt(int step) const {
  QImage img(columns_, rows_, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  const double t = step / 15.0;
  const auto runs =
      aetherHelixRuns(columns_, front_, rows_, aetherHelixVisibleRows(rows_, step), t);
  // Has to match the k in aetherHelixRuns, which sized the runs.
  const int k = std::max(2, int(std::lround(columns_ * 0.08)));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Strokes are k rows high and overlap from row to row; replacing pixels keeps their alpha from
  // building up.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  for (const auto& r : runs) {
    QColor c = QColor::fromRgba(front_ ? 0xFFB8F8E0 : 0xFF309080);
    c.setAlphaF(float(r.intensity * (front_ ? 0.3 : 0.35)));
    p.fillRect(QRect(r.first, r.row - k + 1, r.last - r.first + 1, k), c);
  }
  return img;
}

void AetherRuneHelix::render(QPainter& painter) {
  const int step = int(std::floor(elapsed_ * 15));
  if (picture_.isNull() || step != step_) {
    picture_ = pictureAt(step);
    step_ = step;
  }
  const double alpha = aetherHelixAlpha(step);
  if (alpha <= 0) return;
  painter.save();
  painter.setOpacity(painter.opacity() * alpha);
  painter.setCompositionMode(front_ ? QPainter::CompositionMode_Screen
                                    : QPainter::CompositionMode_Multiply);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QPointF origin((width() - columns_ * texel_) / 2, height() - rows_ * texel_);
  painter.drawImage(QRectF(origin, QSizeF(columns_ * texel_, rows_ * texel_)), picture_);
  painter.restore();
}

}  // namespace grivvet::fx

namespace grivvet::game {

void spawnAetherRuneHelix(Component& scene, QPointF point, int priority, double fighterWidth,
                          double helixWidth) {
  const double texel = std::max(1.5, 3 * (fighterWidth > 0 ? fighterWidth / 256 : 1.0));
  const QPointF at(point.x(), point.y() - 0.16 * helixWidth);
  // The height puts the top edge 60 above y = 0: for a point at y 600 and a width of 200 the foot
  // is at 568 and the height 628, so the top is at -60.
  const QSizeF size(helixWidth, point.y() + 60 - 0.16 * helixWidth);
  scene.add(std::make_unique<fx::AetherRuneHelix>(at, size, false, texel, priority));
  scene.add(std::make_unique<fx::AetherRuneHelix>(at, size, true, texel, priority + 2));
}

}  // namespace grivvet::game
