#pragma once
// The sprite of a sprite clip: an engine sprite that can dissolve cell by cell in a direction
// through a fixed noise pattern, and hide what lies above or below two world heights (cut lines).

#include <QImage>
#include <QRect>

#include <optional>
#include <vector>

#include "engine/sprite_component.h"
#include "fx/timeline/transition_overlay.h"

namespace grivvet::fx {

class DissolveSpriteComponent : public SpriteComponent, public TransientFx {
 public:
  DissolveSpriteComponent(Sprite sprite, QSizeF size, Anchor anchor, int priority);
  // Gives its filtered cell's buffer to the sprites after it.
  ~DissolveSpriteComponent() override;

  DissolveDir dissolveDir = DissolveDir::none;
  double dissolve = 1;
  std::optional<double> cutBelowY;
  std::optional<double> cutAboveY;
  // Inner world: a picture seen through the mask frame, in frame texels.
  QImage innerImage;
  std::optional<Sprite> innerMask;
  double innerOffsetX = 0, innerOffsetY = 0;
  double innerFrameW = 0, innerFrameH = 0;

  void render(QPainter& painter) override;
  // The shared noise value of a dissolve cell, 0..1.
  static double noiseAt(int row, int col);
  // Buffers for the filtered cells of the sprites to come: a new sprite's first filtered cell
  // would fault fresh pages in for its buffer, which costs more than the filtering. Makes spares
  // of the cell size until there are `count` (a warm-up); the sprites that go give theirs back.
  static void reserveFilteredCells(QSize cell, int count);
  static int spareFilteredCells();

 private:
  void renderDissolved(QPainter& painter);
  void paintSprite(QPainter& painter);
  void drawSprite(QPainter& painter);
  // An additive, screen or multiply draw cut to the cell's visible texels; false when it takes
  // the general path.
  bool drawBlendedTrimmed(QPainter& painter);

  // The sprite's cell through its matrix filter, and what it was made from.
  QImage held_;
  qint64 heldImage_ = 0;
  QRect heldCell_;
  ColorFilter heldFilter_;
};

class ScreenSpriteComponent : public DissolveSpriteComponent, public ScreenSpaceFx {
 public:
  using DissolveSpriteComponent::DissolveSpriteComponent;
};

}  // namespace grivvet::fx
