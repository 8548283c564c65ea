/*
 * Draws single cells of a theme sheet, either as a thrown piece that follows a spark flight and
 * removes itself at the end, or as a held piece that turns until it is taken away. Both draw
 * through drawCell(), which skips a cell it cannot find. The image is fetched anew at each render,
 * so a sheet that loads late shows up from then on. The width table is kept by reference and must
 * outlive the pieces.
 */
#include "fx/character/theme_mote.h"

#include <algorithm>

#include "engine/paint.h"
#include "engine/visual_random.h"
#include "fx/fire_spark_sprites.h"
#include "fx/particle_flight.h"

namespace grivvet::game {

namespace {

void drawCell(QPainter& painter, const QImage& image, const Component* owner, int column, int row,
              const ThemeCellWidths& rows, const std::optional<QColor>& tint, double size,
              double angle, double alpha) {
  // Rows may differ in length, so the column is checked against its own row. Negative values are
  // ruled out before the casts, which would turn them into huge indices.
  if (image.isNull() || row < 0 || std::size_t(row) >= rows.size() || column < 0 ||
      std::size_t(column) >= rows[std::size_t(row)].size())
    return;
  // The table holds widths for a box of 256: a cell of 40 is drawn 20 wide at size 128.
  const double f = size > 0 ? size / 256 : 1;
  fx::ParticleOptions o;
  o.alpha = alpha;
  o.minTexels = 4;
  if (tint)
    o.tint = *tint;
  else
    o.gains = std::array<double, 3>{1, 1, 1};
  fx::drawParticle(painter, image, column, owner, row, angle, 0, 0, size,
                   rows[std::size_t(row)][std::size_t(column)] * f, o);
}

}  // namespace

double themeMoteAlpha(double t, double life) {
  // A life of 0 or less counts as already over, which gives alpha 0 and avoids the division.
  const double a = std::clamp(life > 0 ? t / life : 1.0, 0.0, 1.0);
  const double fadeIn = std::clamp(t / 0.08, 0.0, 1.0);
  const double fadeOut = a >= 0.6 ? 1 - (a - 0.6) / 0.4 : 1.0;
  return std::clamp(std::min(fadeIn, fadeOut), 0.0, 1.0);
}

ThemeMote::ThemeMote(QPointF position, int priority, int column, int row, ThemeImageSource image,
                     const ThemeCellWidths& rows, std::optional<QColor> tint, double size,
                     VisualRandom& random)
    : PositionComponent(position, QSizeF(), Anchor::center),
      column_(column),
      row_(row),
      image_(std::move(image)),
      rows_(rows),
      tint_(tint),
      size_(size),
      origin_(position),
      flight_(std::make_unique<fx::FireSpark>(random)) {
  setPriority(priority);
}

// Defined here because the header only declares FireSpark, and the unique_ptr needs the full type
// to delete it.
ThemeMote::~ThemeMote() = default;

double ThemeMote::life() const {
  return flight_->life();
}

double ThemeMote::alphaAt(double t) const {
  return themeMoteAlpha(t, flight_->life());
}

void ThemeMote::update(double dt) {
  elapsed_ += dt;
  if (elapsed_ >= flight_->life()) {
    removeFromParent();
    return;
  }
  // Computed from the origin each time and not added up, so the path does not depend on the frame
  // rate.
  setPosition(origin_ + flight_->offsetAt(elapsed_) * (size_ / fx::kFlightUnitsPerGrid));
}

void ThemeMote::render(QPainter& painter) {
  // Calling an empty function would throw, so a missing source becomes a null image, which
  // drawCell() skips.
  drawCell(painter, image_ ? image_() : QImage(), this, column_, row_, rows_, tint_, size_,
           flight_->angle0 + flight_->spin * elapsed_, alphaAt(elapsed_));
}

ThemePieceSprite::ThemePieceSprite(QPointF position, int priority, int column, int row,
                                   ThemeImageSource image, const ThemeCellWidths& rows,
                                   std::optional<QColor> tint, double size, double spin,
                                   double angle)
    : PositionComponent(position, QSizeF(), Anchor::center),
      column_(column),
      row_(row),
      image_(std::move(image)),
      rows_(rows),
      tint_(tint),
      size_(size),
      spin_(spin),
      angle_(angle) {
  setPriority(priority);
}

void ThemePieceSprite::update(double dt) {
  angle_ += spin_ * dt;
}

void ThemePieceSprite::render(QPainter& painter) {
  drawCell(painter, image_ ? image_() : QImage(), this, column_, row_, rows_, tint_, size_, angle_,
           paint_.clampedOpacity());
}

}  // namespace grivvet::game
