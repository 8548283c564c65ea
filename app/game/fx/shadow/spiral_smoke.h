#pragma once
// Spiral smoke: pixel-art puffs spiralling up around a fighter. The puff strip is reduced once to
// a coarse grid of four tones, recoloured per palette into a small shared atlas, and drawn by two
// components sharing one puff list: the far half of the orbit behind the fighter, the near half in
// front of it.

#include <QColor>
#include <QImage>
#include <QPointF>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "canvas/sprite_batch.h"
#include "engine/completion.h"
#include "engine/position_component.h"
#include "fx/ability_palette.h"

namespace grivvet::fx {

struct SpiralArtFrame {
  int cellsAcross = 0;
  int cellsDown = 0;
  std::vector<std::int8_t> tones;  // row-major; -1 empty, else 0 (lightest) to 3
};

struct SpiralSmokeArt {
  std::vector<SpiralArtFrame> frames;
  // Distinguishes arts in the atlas keys; every art read gets a new one.
  std::uint64_t identity = 0;
  bool isEmpty() const { return frames.empty(); }
  int cellW() const { return frames.empty() ? 0 : frames.front().cellsAcross; }
  int cellH() const { return frames.empty() ? 0 : frames.front().cellsDown; }
};

struct SpiralSmokeShape {
  double rate = 26;
  double span = 2.4;
  double lifeMin = 1.5;
  double lifeMax = 1.9;
  double radius = 0.4;
  double tilt = 0.15;
  double rise = 0.1;
  double spin = 0.5;
  double trail = 0.25;
  double jitter = 0.05;
  double growth = 0.05;
  double lift = 0.34;
  std::vector<int> sizes{1, 1, 2};
};

struct SpiralPuff {
  double birth = 0;
  double life = 0;
  double phase = 0;
  double angularSpeed = 0;
  double riseSpeed = 0;
  double radiusJitter = 0;
  double heightJitter = 0;
  double growth = 0;
  double lift = 0;
  int size = 1;
  bool flipped = false;
};

struct PuffAtlasBytes {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};

// Eight frames side by side, cut into 7 x 7 cells; `pixels` are premultiplied RGBA bytes.
SpiralSmokeArt spiralSmokeArtFromRgba(const std::uint8_t* pixels, int width, int height);
std::vector<SpiralPuff> spiralSmoke(std::uint64_t seed, const SpiralSmokeShape& shape = {});
std::array<QColor, 4> spiralSmokeTones(const AbilityPalette& palette);
PuffAtlasBytes packPuffAtlas(const SpiralSmokeArt& art, const std::array<QColor, 4>& tones);

// The process-wide art, or null until it has loaded.
const SpiralSmokeArt* spiralSmokeArt();
QCoro::Task<> loadSpiralSmokeArt(Component& scene);
void setSpiralSmokeArtForTest(std::optional<SpiralSmokeArt> art);
// Registers the art's load as the effect preload's "loadSpiralSmokeArt" step.
void registerSpiralSmokeArtStep();

class SpiralSmokeComponent : public PositionComponent, public TransientFx {
 public:
  SpiralSmokeComponent(QPointF point, std::shared_ptr<const std::vector<SpiralPuff>> puffs,
                       std::shared_ptr<const SpiralSmokeArt> art, PaletteRef palette,
                       double fighterWidth, bool front, PositionComponent* host,
                       SpiralSmokeShape shape);
  void update(double dt) override;
  void render(QPainter& painter) override;
  void onRemove() override;
  Completion::Awaiter done() const { return done_.wait(); }
  bool front() const { return front_; }
  const std::vector<SpiralPuff>& puffs() const { return *puffs_; }
  // The puffs this half draws at time t, farthest first (indices into the shared list).
  int collect(double t);
  const std::vector<int>& order() const { return order_; }
  // Where puff i sits at time t: the top-left texel of its picture, in texels of W / 256.
  QPoint snappedTopLeft(int puff, double t) const;
  const std::string& atlasKey() const { return atlasKey_; }

 private:
  void keepPriority();

  SpiralSmokeShape shape_;
  std::shared_ptr<const std::vector<SpiralPuff>> puffs_;
  std::shared_ptr<const SpiralSmokeArt> art_;
  PaletteRef palette_;
  double width_;
  bool front_;
  Component::Ref<PositionComponent> host_;
  std::vector<SpriteCell> cells_;
  std::vector<int> order_;
  std::vector<double> keys_;
  std::string atlasKey_;
  double elapsed_ = 0;
  Completion done_;
};

// Back then front, already added; empty when the art is missing or empty.
std::vector<SpiralSmokeComponent*> spawnSpiralSmoke(Component& scene, QPointF point,
                                                    PositionComponent* host,
                                                    const AbilityPalette* palette,
                                                    double fighterWidth,
                                                    const SpiralSmokeShape& shape = {});

}  // namespace grivvet::fx
