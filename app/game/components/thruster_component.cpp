/*
 * Turns frame time into exhaust puffs. The update gathers time into ticks; a tick whose parent is
 * large and opaque enough advances a three-step counter, and when that wraps, the replaceable
 * maker supplies a piece that is given its fall, fade and removal and handed to the game. The
 * piece starts at an absolute point because it is not a child of the moving entity.
 */
#include "components/thruster_component.h"

#include <cmath>

#include "components/icon_component.h"
#include "engine/effect.h"
#include "engine/game.h"
#include "engine/image_cache.h"
#include "engine/paint_effects.h"
#include "engine/sprite.h"
#include "engine/sprite_component.h"

namespace grivvet::game {

ThrusterComponent::ThrusterComponent(QPointF offset, double scale)
    : makePiece(&ThrusterComponent::techPiece), offset_(offset), scale_(scale) {
  setInvisible();
}

void ThrusterComponent::update(double dt) {
  // At 60 frames a second the second frame brings the clock to 0.033, so a tick comes every two
  // frames and a puff every six.
  clock_ += dt;
  // Reset rather than reduced: at most one tick per frame, whatever the frame time.
  if (clock_ <= 0.03) return;
  clock_ = 0;
  _spawnParticles();
}

void ThrusterComponent::_spawnParticles() {
  auto* parent = dynamic_cast<PositionComponent*>(this->parent());
  if (!parent) return;
  // Still popping in or shrinking away.
  const double sx = parent->scale().x();
  if (sx == 0 || std::abs(sx) < 0.1) return;
  // A hidden visual (a drone that has not formed yet) stays quiet.
  if (auto* icon = dynamic_cast<IconComponent*>(parent)) {
    if (icon->opacity() < 0.1) return;
  } else if (auto* painted = dynamic_cast<HasPaint*>(parent)) {
    if (painted->paint().opacity < 0.1) return;
  }
  const QPointF local = QPointF(parent->width() / 2, parent->height() / 2) + offset_;
  const QPointF at = parent->toAbsolute(local);
  // Ticks turned away above leave the counter alone; from 0 it runs 1, 2, 0, and the third
  // eligible tick puffs.
  counter_ = (counter_ + 1) % 3;
  if (counter_ != 0) return;
  Game* game = findGame();
  if (!game || !makePiece) return;
  const double spin = (rng_.nextDouble() - 0.5) * 8;
  auto piece = makePiece(at, 256 * scale_, 2000, rng_, spin);
  if (!piece) return;
  // Life and distance both carry the scale, so it cancels out of the speed: draws of 0.5 give
  // 0.375 s and a fall of 120 at scale 1, 0.75 s and 240 at scale 2.
  const double life = (rng_.nextDouble() * 0.25 + 0.25) * scale_;
  const double dx = (rng_.nextDouble() - 0.5) * 30 * scale_;
  const double dy = (rng_.nextDouble() * 60 + 90) * scale_;
  piece->add(MoveEffect::by({dx, dy}, EffectTiming::curved(life, Curves::easeOut)));
  if (piece->is<HasPaint>()) piece->add(OpacityEffect::to(0, EffectTiming::linear(life)));
  piece->add(std::make_unique<RemoveEffect>(life));
  // The effects go on first, since ownership passes to the game here and the pointer is empty
  // afterwards.
  game->add(std::move(piece));
}

std::unique_ptr<PositionComponent> ThrusterComponent::techPiece(QPointF at, double hostWidth,
                                                                int priority, VisualRandom& rng,
                                                                double spin) {
  const QImage sheet = ImageCache::shared().get(QStringLiteral("fx/tech_mote_sheet.png"));
  if (sheet.isNull()) return nullptr;
  // Eight by two cells.
  const double cw = sheet.width() / 8.0;
  const double ch = sheet.height() / 2.0;
  const int cell = rng.nextInt(16);
  // Cells count along the rows: cell 10 is column 2 of row 1.
  Sprite sprite(sheet, QRectF((cell % 8) * cw, (cell / 8) * ch, cw, ch));
  const double k = hostWidth / 256;
  auto piece =
      std::make_unique<SpriteComponent>(sprite, at, QSizeF(cw * k, ch * k), Anchor::center);
  piece->setPriority(priority);
  piece->add(RotateEffect::by(spin, EffectTiming::linear(1).endless()));
  return piece;
}

}  // namespace grivvet::game
