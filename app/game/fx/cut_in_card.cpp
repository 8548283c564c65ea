#include "fx/cut_in_card.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace grivvet::fx {

namespace {
CardTitleMeasure& measureSlot() {
  static CardTitleMeasure measure;
  return measure;
}
}  // namespace

void setCardTitleMeasure(CardTitleMeasure measure) {
  measureSlot() = std::move(measure);
}
const CardTitleMeasure& cardTitleMeasure() {
  return measureSlot();
}

CutInCardComponent::CutInCardComponent(CutInCard card)
    : PositionComponent(QPointF(), QSizeF(), Anchor(0.5, 0.5)), card_(std::move(card)) {}

std::array<double, 3> CutInCardComponent::sparkNumbers(int i) {
  // Unsigned arithmetic wraps where the signed form would overflow.
  const std::uint32_t h = std::uint32_t(i) * 374761393u;
  std::array<double, 3> out{};
  const std::uint32_t offsets[] = {std::uint32_t(-749688030), 586842496u, 1923373022u};
  for (int k = 0; k < 3; ++k) {
    std::uint32_t x = (h + offsets[k]) & 2147483647u;
    x ^= x >> 13;
    x = (x * 1274126177u) & 16777215u;
    out[std::size_t(k)] = x / 16777215.0;
  }
  return out;
}

double CutInCardComponent::titleScale() const {
  return std::min(std::clamp(side / 720, 0.22, 0.9), titleCap);
}

void CutInCardComponent::render(QPainter& painter) {
  if (side <= 2 || opacity <= 0) return;
  // Drawn about the component's centre point: the card's own origin is its top-left corner.
  painter.save();
  painter.translate(width() / 2, height() / 2);
  painter.setPen(Qt::NoPen);
  const double o = std::clamp(opacity, 0.0, 1.0);
  for (auto it = ghosts.rbegin(); it != ghosts.rend(); ++it) {
    const double a = std::clamp(std::round(it->alpha * 4) / 4, 0.25, 1.0) * o;
    QColor g = QColor::fromRgba(glowColor);
    g.setAlphaF(a);
    const double s = side * it->scaleRatio;
    painter.fillRect(QRectF(-s / 2, it->dy - s / 2, s, s), g);
  }
  QColor frame = QColor::fromRgba(0xFF2A2638u);
  frame.setAlphaF(o);
  painter.fillRect(QRectF(-side / 2, -side / 2, side, side), frame);
  QColor rim = QColor::fromRgba(glowColor);
  rim.setAlphaF(o);
  const double rimW = std::max(2.0, side * 0.04);
  painter.setPen(QPen(rim, rimW));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(-side / 2 + rimW / 2, -side / 2 + rimW / 2, side - rimW, side - rimW));
  painter.setPen(Qt::NoPen);
  if (entranceSeconds > 0) {
    if (localTime < 0.07) {
      const double s = side * 1.08;
      QColor w(Qt::white);
      w.setAlphaF(o);
      painter.fillRect(QRectF(-s / 2, -s / 2, s, s), w);
    }
    const double span = 1.6 * entranceSeconds;
    if (localTime < span) {
      const double p = localTime / span;
      for (int i = 0; i < 26; ++i) {
        const auto [u1, u2, u3] = sparkNumbers(i);
        const double ang = u1 * 6.283185307179586;
        const double r = (0.75 * p + 0.45) * side * (0.8 + 0.4 * u2);
        const double q = 0.035 * side * (1 - p) * (0.7 + 0.6 * u3);
        QColor c = i % 3 == 0 ? QColor::fromRgba(0xFFFFE082u) : QColor(Qt::white);
        c.setAlphaF(std::clamp((1 - p) * o, 0.0, 1.0));
        painter.fillRect(QRectF(std::cos(ang) * r - q / 2, std::sin(ang) * r - q / 2, q, q), c);
      }
    }
  }
  if (!card_.title.isEmpty() && titleOpacity > 0.12) {
    QFont font = painter.font();
    font.setPixelSize(std::max(1, int(std::lround(48 * titleScale()))));
    font.setBold(true);
    painter.setFont(font);
    QColor t(Qt::white);
    t.setAlphaF(std::clamp(titleOpacity, 0.0, 1.0));
    painter.setPen(t);
    painter.drawText(QRectF(-side, side / 2 + 6, 2 * side, font.pixelSize() * 1.5),
                     Qt::AlignHCenter | Qt::AlignTop, card_.title);
  }
  painter.restore();
}

}  // namespace grivvet::fx
