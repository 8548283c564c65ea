#pragma once
// Glow masks and the pixel-art edge glow: a GlowMask is the coverage of one sprite frame on a
// square grid of cells, computed once and cached for the run; EdgeGlowPainter turns a mask into a
// flickering halo of palette colours with rising flame tongues, drawn as rectangles on the cell
// grid; FighterEdgeGlow shows that halo around a fighter's body for a short time.

#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/component.h"
#include "fx/ability_palette.h"

class QPainter;

namespace grivvet {
class PositionComponent;
class Sprite;
}  // namespace grivvet

namespace grivvet::fx {

struct GlowMask {
  int cells = 0;
  std::vector<std::uint8_t> solid;          // cells x cells, row-major
  std::vector<std::uint32_t> solidCells;    // row * cells + column, row-major
  std::vector<std::int32_t> columnTops;     // smallest covered row per column, -1 when empty
  std::vector<std::int32_t> columnBottoms;  // largest covered row per column, -1 when empty

  // A pixel is covered when its alpha is above 7. `rgba`: the whole image, 4 bytes a pixel.
  static GlowMask fromPixels(const std::uint8_t* rgba, int width, int height, int cells,
                             double left, double top, double w, double h);
  // Cache lookup only.
  static std::shared_ptr<const GlowMask> cached(const Sprite& sprite, int cells);
  // From the cache, else computed now from the pixels under the frame alone and cached; null
  // without pixels. Keyed by the image's cache key, so a changed image is measured again.
  static std::shared_ptr<const GlowMask> forSprite(const Sprite& sprite, int cells);
};

struct GlowTongue {
  int column = 0;
  int topRow = 0;
  double phase = 0;
  std::int64_t cycle = 0;
};

class EdgeGlowPainter {
 public:
  static int cellsFor(double width);
  static int tongueStrideFor(int cells);
  static int tongueRiseFor(int cells);
  // The painter's integer hash: unsigned 32-bit arithmetic throughout.
  static std::uint32_t mix(std::uint32_t seed, std::uint32_t a, std::uint32_t b);
  static double hash01(std::uint32_t a, std::uint32_t b, std::uint32_t seed);
  static std::vector<GlowTongue> tonguesAt(const GlowMask& mask, int seed, double time);
  // The tone grid ((cells + 2m) squared; 0 none, 1 core, 2 glow, 3 spark) and its margin m.
  static std::vector<std::uint8_t> toneGrid(const GlowMask& mask, int thickness, int seed,
                                            double time, int frame, int* margin);
  // The same, its halo (all but the tongues) taken from a bounded cache of recent masks: the
  // halo follows from the mask, the thickness and the spark frame alone. In a buffer of the
  // thread's, valid until its next call.
  static const std::vector<std::uint8_t>& toneGrid(const std::shared_ptr<const GlowMask>& mask,
                                                   int thickness, int seed, double time, int frame,
                                                   int* margin);
  // The tone grid without its tongues.
  static std::vector<std::uint8_t> haloGrid(const GlowMask& mask, int thickness, int frame,
                                            int* margin);
  // Bytes of the cached halos, kept within the budget (one grid may go over it).
  static constexpr std::size_t kKeptHaloBudget = std::size_t(8) << 20;
  static std::size_t keptHaloBytes();
  static void paint(QPainter& painter, const GlowMask& mask, QSizeF size, int thickness,
                    const AbilityPalette& palette, int seed, double intensity, double time,
                    int frame);
  static void paint(QPainter& painter, const std::shared_ptr<const GlowMask>& mask, QSizeF size,
                    int thickness, const AbilityPalette& palette, int seed, double intensity,
                    double time, int frame);

 private:
  static void addTongues(std::vector<std::uint8_t>& grid, int margin, const GlowMask& mask,
                         int thickness, int seed, double time);
};

// The halo around a fighter's body sprite; a child of the fighter drawn under the body.
class FighterEdgeGlow : public Component {
 public:
  FighterEdgeGlow(PositionComponent* body, std::function<const Sprite*()> currentFrame,
                  std::function<bool()> isActive, AbilityPalette palette, int seed,
                  double duration = 0.6);
  void update(double dt) override;
  void render(QPainter& painter) override;
  double elapsed() const { return elapsed_; }
  const AbilityPalette& palette() const { return palette_; }
  double duration() const { return duration_; }
  // Intensity and ring thickness at the current time.
  double intensity() const;
  int thickness() const;

 private:
  Component::Ref<PositionComponent> body_;
  std::function<const Sprite*()> currentFrame_;
  std::function<bool()> isActive_;
  AbilityPalette palette_;
  int seed_;
  double duration_;
  double elapsed_ = 0;
  std::shared_ptr<const GlowMask> mask_;
};

}  // namespace grivvet::fx
