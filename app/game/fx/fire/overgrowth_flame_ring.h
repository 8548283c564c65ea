#pragma once
// The overgrowth flame ring: a flat ring of leaf-green pixel flames on the floor round a fighter,
// drawn as two pixel images (a back half behind the fighters, a front half before them) rebuilt
// 30 times a second, throwing leaf embers that wind up round it. Also the heartwood rite's leaf
// swarm and the leaf colour rule the ring's embers, the swarm and the ascension sparks share.

#include <QColor>
#include <QImage>
#include <QPointF>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "canvas/pixel_image_sink.h"
#include "engine/position_component.h"
#include "engine/visual_random.h"

namespace grivvet::fx {
class ParticleSwarm;
}

namespace grivvet::game {

// One half of the ring, anchored at the ellipse's centre in its image; draws its latest image
// stretched over its size, nearest-neighbour.
class OvergrowthFlameRingHalf : public PositionComponent {
 public:
  explicit OvergrowthFlameRingHalf(bool front);
  bool front() const { return front_; }
  const QImage& image() const { return image_; }
  void setImage(QImage image) { image_ = std::move(image); }
  void render(QPainter& painter) override;
  void onRemove() override { image_ = QImage(); }

  // The scene y that sorts the half against the fighters.
  double depthLine = 0;

 private:
  bool front_;
  QImage image_;
};

class OvergrowthFlameRing : public Component {
 public:
  using Fighters = std::function<std::vector<PositionComponent*>()>;

  // Ring pixels; one is the reference width / 256 scene units.
  static constexpr int kImageWidth = 376, kImageHeight = 278;
  static constexpr double kRadiusX = 180, kRadiusY = 54, kFlameReach = 96 * 1.6;
  static constexpr double kCentreX = 188, kCentreY = 215.6;

  // `point` is a scene point; the ring keeps to that spot of the floor sprite as it moves.
  OvergrowthFlameRing(QPointF point, Fighters fighters, PositionComponent* floorSprite,
                      double width, std::optional<std::uint64_t> seed = std::nullopt);
  ~OvergrowthFlameRing() override;

  // Starts the 0.35 s fade once and answers its start age.
  double fadeOut();
  bool fading() const { return fadeStart_.has_value(); }
  double level() const;
  double age() const { return age_; }
  // Set when the heartwood cast hold ends: no more embers from then on.
  bool embersOff = false;

  QPointF worldPosition() const { return world_; }
  OvergrowthFlameRingHalf* back() const { return back_.get(); }
  OvergrowthFlameRingHalf* front() const { return front_.get(); }
  // Both images of a build are on their way.
  bool pending() const { return backSink_.pending() || frontSink_.pending(); }

  // Fills both images for the current age and level (premultiplied, the halves' own format).
  void buildPixels();
  // Tests: whether builds may take the processor's wide lanes (the same bytes either way).
  static void setWideBuildAllowed(bool allowed);
  // A ring's four images are past the heap's mapping threshold: a gone ring's are kept for the
  // next, and a battle that can show the ring makes one ring's, and the tables builds read, while
  // it loads, so that a cast's frame faults in no fresh pages. Tests: the images rings made anew,
  // and dropping the kept ones; the tables made, and dropping them (no ring may be alive).
  static void warmSpareImages();
  static long imagesMade();
  static void dropSpareImages();
  static long tablesMade();
  static void dropTables();
  // The images of the latest build.
  const QImage& backImage() const { return backImages_[built_]; }
  const QImage& frontImage() const { return frontImages_[built_]; }

  void onMount() override;
  void update(double dt) override;
  void onRemove() override;

 private:
  void place();
  void emitEmbers(double dt);
  void emitEmber(Component& root);
  void hand(std::unique_ptr<OvergrowthFlameRingHalf>& owned, double rootY);

  Fighters fighters_;
  Component::Ref<PositionComponent> floorSprite_;
  double width_;
  QPointF local_;
  QPointF world_;
  // Owned until the ring is mounted, then handed to the floor sort layers or the ring's parent.
  std::unique_ptr<OvergrowthFlameRingHalf> ownedBack_, ownedFront_;
  Component::Ref<OvergrowthFlameRingHalf> back_, front_;
  double age_ = 0;
  double sinceBuild_ = 1;
  std::optional<double> fadeStart_;
  // Two images a half, built in turn: a build writes the pair its half no longer shows, in
  // place, so that no build takes fresh memory or converts its pixels.
  std::array<QImage, 2> backImages_, frontImages_;
  int built_ = 0;
  PixelImageSink backSink_, frontSink_;
  double emberClock_ = 0;
  bool emberSide_ = false;
  VisualRandom random_;
};

// Seven in ten leaves keep the sheet's colours (white with unit gains); the rest are tinted lime.
std::pair<QColor, std::optional<std::array<double, 3>>> overgrowthLeafColour(VisualRandom& random);

// Sixty leaf motes hovering round the fighter's floor point; the caller moves and fades the swarm.
fx::ParticleSwarm* spawnOvergrowthLeafSwarm(Component& game, PositionComponent* fighter,
                                            OvergrowthFlameRing::Fighters fighters,
                                            std::optional<std::uint64_t> seed = std::nullopt);

}  // namespace grivvet::game
