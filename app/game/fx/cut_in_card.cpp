/*
 * Loads the art of one ability card and paints it from the state that outside code leaves in its
 * public fields. artKeys and onLoad both go through iconFor and frameSheetOf, so the two name the
 * same files. render then layers ghosts, frame, icon, sparkle, entrance effects and title from
 * back to front, keeping nothing between draws but the tinted ghost cell and its colour.
 */
#include "fx/cut_in_card.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "canvas/color_filter.h"
#include "constants/ability_icon_registry.h"
#include "engine/image_cache.h"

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

QString cutInIconSheetFile(std::int64_t sheet) {
  if (sheet < 11) return QStringLiteral("ui/special_moves_0%1.png").arg(sheet);
  return QStringLiteral("ui/core_moves_0%1.png").arg(sheet - 10);
}

CutInCardComponent::CutInCardComponent(CutInCard card)
    : PositionComponent(QPointF(), QSizeF(), Anchor(0.5, 0.5)), card_(std::move(card)) {}

std::array<double, 3> CutInCardComponent::sparkNumbers(int i) {
  // Unsigned arithmetic wraps where the signed form would overflow.
  const std::uint32_t h = std::uint32_t(i) * 374761393u;
  std::array<double, 3> out{};
  const std::uint32_t offsets[] = {std::uint32_t(-749688030), 586842496u, 1923373022u};
  for (int k = 0; k < 3; ++k) {
    // Clearing the top bit before the shift and keeping 24 bits after the multiply bounds x to
    // 0..16777215, so the division below stays within 0 to 1.
    std::uint32_t x = (h + offsets[k]) & 2147483647u;
    x ^= x >> 13;
    x = (x * 1274126177u) & 16777215u;
    out[std::size_t(k)] = x / 16777215.0;
  }
  return out;
}

double CutInCardComponent::titleScale() const {
  // A side of 360 gives 0.5 and a side of 100 is raised to 0.22; the cap comes after the clamp, so
  // it can take the scale below 0.22.
  return std::min(std::clamp(side / 720, 0.22, 0.9), titleCap);
}

QRect CutInCardComponent::frameCell(bool fused, int rarity, int frameType) {
  const int column = std::clamp(rarity, 0, 3);
  const int row = fused ? 0 : std::clamp(frameType, 0, 3);
  return QRect(column * 256, row * 256, 256, 256);
}

std::pair<int, int> CutInCardComponent::iconFor(const CutInCard& card) {
  if (auto row = AbilityIconRegistry::get(std::string_view(card.iconKey)))
    return {int(row->sheet), int(row->index)};
  if (card.iconSheet > 0) return {card.iconSheet, card.iconCell};
  return {0, 0};
}

namespace {
QString frameSheetOf(const CutInCard& card) {
  return card.fused ? QStringLiteral("ui/combined_frame_rarity.png")
                    : QStringLiteral("ui/ability_frames_rarity.png");
}
const QString kSparkleSheet = QStringLiteral("ui/combine_fx_sheet.png");
}  // namespace

QStringList CutInCardComponent::artKeys(const CutInCard& card) {
  QStringList keys;
  if (const int sheet = iconFor(card).first; sheet > 0) keys << cutInIconSheetFile(sheet);
  keys << frameSheetOf(card);
  if (card.fused) keys << kSparkleSheet;
  return keys;
}

QCoro::Task<> CutInCardComponent::onLoad() {
  ImageCache& cache = ImageCache::shared();
  std::tie(iconSheet_, iconCell_) = iconFor(card_);
  if (iconSheet_ > 0) icon_ = cache.loadNow(cutInIconSheetFile(iconSheet_));
  frame_ = cache.loadNow(frameSheetOf(card_));
  // Without the frame the sparkle is skipped too, which keeps the fallback square free of it.
  if (!frame_.isNull() && card_.fused) sparkle_ = cache.loadNow(kSparkleSheet);
  co_return;
}

void CutInCardComponent::render(QPainter& painter) {
  if (side <= 2 || opacity <= 0) return;
  // Drawn about the component's centre point: the card's own origin is its top-left corner.
  painter.save();
  painter.translate(width() / 2, height() / 2);
  painter.setPen(Qt::NoPen);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const double base = painter.opacity();
  const double o = std::clamp(opacity, 0.0, 1.0);
  auto square = [](double s, double dy = 0) { return QRectF(-s / 2, dy - s / 2, s, s); };
  const QRect cell = frameCell(card_.fused, card_.rarity, card_.frameType);
  if (!frame_.isNull() && !ghosts.empty()) {
    // SrcIn keeps the frame's alpha and replaces its colour. The result is stored, so the cell is
    // tinted again only when glowColor changes, not on each draw.
    if (ghostCell_.isNull() || ghostColor_ != glowColor) {
      ghostColor_ = glowColor;
      ghostCell_ =
          ColorFilter::mode(QColor::fromRgba(glowColor), BlendMode::SrcIn).apply(frame_.copy(cell));
    }
    // Walked backwards so that the first ghost is painted last, over the others.
    for (auto it = ghosts.rbegin(); it != ghosts.rend(); ++it) {
      // Rounding to quarters with a floor of 0.25 gives steps: 0.6 becomes 0.5 and 0.05 becomes
      // 0.25, before the card's opacity is applied.
      const double a =
          std::clamp(std::clamp(std::round(it->alpha * 4) / 4, 0.25, 1.0) * o, 0.0, 1.0);
      painter.setOpacity(base * a);
      painter.drawImage(square(side * it->scaleRatio, it->dy), ghostCell_);
    }
    painter.setOpacity(base);
  }
  if (frame_.isNull()) {
    QColor dark = QColor::fromRgba(0xFF2A2638u);
    dark.setAlphaF(o);
    painter.fillRect(square(side), dark);
  } else {
    painter.setOpacity(base * o);
    painter.drawImage(square(side), frame_, cell);
  }
  if (!icon_.isNull()) {
    painter.setOpacity(base * o);
    // Four cells per row: cell 6 is column 2, row 1, at (512, 256).
    const QRect iconCell((iconCell_ % 4) * 256, (iconCell_ / 4) * 256, 256, 256);
    painter.drawImage(square(side * (1 - 2 * 0.19)), icon_, iconCell);
  }
  if (!sparkle_.isNull()) {
    painter.setOpacity(base * o);
    // Sixteen frames a second over 12 frames loops every 0.75 s. A negative localTime can give a
    // negative remainder, which std::max below turns into frame 0.
    const int frame = int(std::floor(localTime * 16)) % 12;
    painter.drawImage(square(side * (1 + 2 * 0.06)), sparkle_,
                      QRect(std::max(0, frame) * 128, 0, 128, 128));
  }
  // From here opacity is carried by the alpha of each colour, so the painter returns to base to
  // avoid applying it twice.
  painter.setOpacity(base);
  if (entranceSeconds > 0) {
    if (localTime < 0.07) {
      const double s = side * (1 + 2 * 0.04);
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
        // As p runs from 0 to 1 the ring widens from 0.45 to 1.2 sides, varied by up to 20 per
        // cent per spark, while q shrinks each spark to nothing.
        const double r = (0.75 * p + 0.45) * side * (0.8 + 0.4 * u2);
        const double q = 0.035 * side * (1 - p) * (0.7 + 0.6 * u3);
        QColor c = i % 3 == 0 ? QColor::fromRgba(0xFFFFE082u) : QColor(Qt::white);
        c.setAlphaF(std::clamp((1 - p) * o, 0.0, 1.0));
        painter.fillRect(QRectF(std::cos(ang) * r - q / 2, std::sin(ang) * r - q / 2, q, q), c);
      }
    }
  }
  // titleOpacity is separate from opacity, though the early return above hides the title as well
  // once opacity reaches 0.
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
