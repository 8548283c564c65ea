#include "fx/nature/nature_motes.h"

#include <QPainter>

#include <algorithm>

#include "engine/image_cache.h"
#include "fx/ability/fx_rulebook.h"
#include "fx/fire_spark_sprites.h"
#include "fx/particle_flight.h"

namespace grivvet::game {

namespace {
QImage& moteSheetSlot() {
  static QImage image;
  return image;
}
VisualRandom& moteRng() {
  static VisualRandom rng;
  return rng;
}
}  // namespace

NatureMote::NatureMote(int column, QImage image, QPointF position, int priority,
                       VisualRandom& random, double size, int row)
    : PositionComponent(position, QSizeF(0, 0)),
      column_(column),
      row_(row),
      image_(std::move(image)),
      origin_(position),
      size_(size),
      flight_(std::make_unique<fx::FireSpark>(random)) {
  setPriority(priority);
  // Motes are short: a third of a spark's life.
  flight_->setLife(flight_->life() * 0.35);
}

NatureMote::~NatureMote() = default;

void NatureMote::update(double dt) {
  age_ += dt;
  if (age_ >= flight_->life()) {
    removeFromParent();
    return;
  }
  setPosition(origin_ + flight_->offsetAt(age_) * (size_ / fx::kFlightUnitsPerGrid) * 0.35);
}

void NatureMote::render(QPainter& painter) {
  if (image_.isNull()) return;
  const double texel = size_ / 256;
  const double p = age_ / std::max(flight_->life(), 1e-6);
  const double alpha = p < 0.6 ? 1.0 : std::max(0.0, 1 - (p - 0.6) / 0.4);
  const int w = kNatureMoteWidths[std::size_t(row_)][std::size_t(column_)];
  fx::ParticleOptions o;
  o.alpha = alpha;
  o.minTexels = 4;
  fx::drawParticle(painter, image_, column_, this, row_, flight_->angleAt(age_), 0, 0, size_,
                   w * texel, o);
}

std::pair<int, int> natureMotePiece(VisualRandom& random, double clodShare) {
  if (random.nextDouble() < clodShare) return {1, random.nextInt(6)};
  return {0, 2 + random.nextInt(4)};
}

std::vector<NatureMote*> spawnNatureMotes(Component& parent, QPointF at, int count, double size,
                                          double spreadX, double spreadY,
                                          NatureMotesOptions options) {
  std::vector<NatureMote*> out;
  auto& rng = moteRng();
  for (int i = 0; i < count; ++i) {
    const auto [row, column] = natureMotePiece(rng, options.clodShare);
    const double x = at.x() + (2 * rng.nextDouble() - 1) * spreadX * size;
    const double y = at.y() + (2 * rng.nextDouble() - 1) * spreadY * size;
    const int priority =
        rng.nextDouble() >= 0.4 ? options.hostPriority + 3 : options.hostPriority - 2;
    out.push_back(parent.add(std::make_unique<NatureMote>(column, natureMoteSheet(), QPointF(x, y),
                                                          priority, rng, size, row)));
  }
  return out;
}

int spawnNatureFloorMotes(Component& game, QPointF at, int count, double fighterBox) {
  NatureMotesOptions o;
  o.clodShare = 0.35;
  return int(spawnNatureMotes(game, at, count, fighterBox, 0.2, 0.03, o).size());
}

bool isNatureFxAbility(const std::optional<QString>& id) {
  return id && fx::ability::natureFxKind(id->toStdString()).has_value();
}

QImage natureMoteSheet() {
  return moteSheetSlot();
}

QCoro::Task<> loadNatureMoteSheet(Component&) {
  if (moteSheetSlot().isNull())
    moteSheetSlot() = ImageCache::shared().loadNow(QStringLiteral("fx/nature_mote_sheet.png"));
  co_return;
}

}  // namespace grivvet::game
