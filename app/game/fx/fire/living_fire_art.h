#pragma once
// Living fire layers: sprite layers whose opaque pixels are drawn as flickering, swaying fire in
// four colours instead of their own, rebuilt as pixel images 20 times a second. The fire barrier
// shows its two barrier sheets through them.

#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/pixel_image_sink.h"
#include "engine/sprite_component.h"

namespace grivvet::game {

// An image's opaque pixels ranked by brightness: heat 0 for the dullest, 1 for the brightest.
struct LivingFireSource {
  int width = 0, height = 0;
  std::vector<float> heat;
  std::vector<std::uint8_t> mask;

  // Shared by every layer of the same image while any of them holds it; null when the image's
  // pixels cannot be read.
  static std::shared_ptr<const LivingFireSource> of(const QImage& image);
};

struct LivingFireStyle {
  double flicker = 0.5;
  double sway = 2.0;
};
inline constexpr LivingFireStyle kLivingFireStyle{};

// Value noise in [0, 1] straight from the hash, without a lattice or a wrap.
double livingFireNoise(int seed, double x, double y);
// One frame of the fire: RGBA bytes of the source's size, rows top to bottom.
std::vector<std::uint8_t> buildLivingFire(const LivingFireSource& source, int seed, double t);

// What both layers share: the source, the latest fire image and the build cadence.
class LivingFireRender {
 public:
  LivingFireRender(QImage image, int seed) : image_(std::move(image)), seed_(seed) {}
  void mounted();
  // `owner` is the layer (still mounted when its build arrives, or the image is dropped).
  void step(double dt, const Component& owner);
  void draw(QPainter& painter, QSizeF size, const Paint& paint) const;
  void removed() { fire_ = QImage(); }

  const QImage& fire() const { return fire_; }
  bool pending() const { return sink_.pending(); }
  const LivingFireSource* source() const { return source_.get(); }
  double time() const { return t_; }

 private:
  QImage image_;
  int seed_;
  std::shared_ptr<const LivingFireSource> source_;
  QImage fire_;
  double t_ = 0;
  double sinceBuild_ = 1;
  PixelImageSink sink_;
};

class LivingFireFrontLayer : public SpriteComponent {
 public:
  LivingFireFrontLayer(QSizeF size, QImage image);
  void onMount() override { fire_.mounted(); }
  void onRemove() override { fire_.removed(); }
  void update(double dt) override { fire_.step(dt, *this); }
  void render(QPainter& painter) override { fire_.draw(painter, size(), paint()); }
  void renderTree(QPainter& painter) override { PositionComponent::renderTree(painter); }
  const LivingFireRender& fire() const { return fire_; }

 protected:
  bool rendersDeferrable() const override { return false; }

 private:
  LivingFireRender fire_;
};

class LivingFireBackLayer : public SpriteAnimationComponent {
 public:
  LivingFireBackLayer(QSizeF size, QImage image);
  void onMount() override { fire_.mounted(); }
  void onRemove() override;
  void update(double dt) override;
  void render(QPainter& painter) override { fire_.draw(painter, size(), paint()); }
  void renderTree(QPainter& painter) override { PositionComponent::renderTree(painter); }
  const LivingFireRender& fire() const { return fire_; }

 protected:
  bool rendersDeferrable() const override { return false; }

 private:
  LivingFireRender fire_;
};

}  // namespace grivvet::game
