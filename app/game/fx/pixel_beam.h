#pragma once
// PixelBeamComponent: the beam of a timeline beam clip that no clip model claims, drawn afresh
// in chunky pixels every frame from its inputs alone: jittering colour bands that taper at the
// mouth, streaks racing along, sparks and embers thrown off both sides, and spiky bursts at the
// mouth and the target. With the "fireSparkSprites" tag the bands lick like flames and the
// sparks and bursts are fire spark sprites. Lives on the scene root (stage space).

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"

namespace grivvet::fx {

class PixelBeamComponent : public Component, public TransientFx {
 public:
  PixelBeamComponent(std::vector<std::uint32_t> colors, std::vector<std::string> tags);

  const std::vector<std::uint32_t>& colors() const { return colors_; }
  const std::vector<std::string>& tags() const { return tags_; }
  bool sparkSprites() const { return sparkSprites_; }

  // Inputs, written by the timeline player before every frame.
  double hostWidth = 256;  // reference size: sprites are sized in texels of hostWidth / 256
  double time = 0;
  int direction = 1;
  double originX = 0;  // the mouth
  double impactX = 0;  // the impact burst
  double centerY = 0;
  double viewWidth = 2000;
  double thickness = 80;
  double opacity = 1;
  int sparkCount = 0;
  double zoomComp = 1;

  // The x where the bands end: 200 px past the view's edge in the beam's direction.
  double farX() const { return direction > 0 ? viewWidth + 200 : -200; }
  // 4 screen pixels at any stage zoom.
  double pixelSize() const { return 4 * zoomComp; }
  // The beam colours that are not near-white (all of them when every one is).
  const std::vector<std::uint32_t>& sparkPalette();

  // hash01 of the beam's integer hash and its smoothed value noise (tests).
  static double hash01(std::int64_t k);
  static double noise(std::int64_t seed, double x);

  void onMount() override;
  void render(QPainter& painter) override;

 private:
  void colourBands(QPainter& painter, double x0, double L, int frame);
  void flameBands(QPainter& painter, double x0, double L);
  void streaks(QPainter& painter, double L, std::uint32_t a, std::uint32_t b);
  void sparks(QPainter& painter, double L, double e, std::uint32_t a, std::uint32_t c);
  void embers(QPainter& painter, double L, double e, int frame, std::uint32_t c);
  void spikyBurst(QPainter& painter, double cx, double cy, int count, int frame, int seed,
                  double R);
  void spikySparks(QPainter& painter, double cx, double cy, int count, int frame, int seed,
                   double R);
  double spikeAngle(int j, int count, int frame, int seed) const;
  double spikeLength(int j, int frame, int seed) const;
  void spark(QPainter& painter, std::int64_t seed, std::uint32_t tint, double x, double y,
             double size, double alpha);
  double grow(double d) const;
  double streakPosition(int s, double L) const;

  std::vector<std::uint32_t> colors_;
  std::vector<std::string> tags_;
  bool sparkSprites_;
  std::vector<std::uint32_t> sparkPal_;
  QImage sheet_;
};

}  // namespace grivvet::fx
