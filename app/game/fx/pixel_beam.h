#pragma once
// A pixel-art beam drawn on the canvas: bands of colour from an origin to beyond the view's edge,
// thinning from the first colour to the last, jittered per segment and animation frame, with
// sparks and bursts at the origin and the impact point. Lives on the scene root (stage space).

#include <QString>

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

  double hostWidth = 256;
  double time = 0;
  int direction = 1;
  double originX = 0;
  double impactX = 0;
  double centerY = 0;
  double viewWidth = 2000;
  double thickness = 80;
  double opacity = 1;
  int sparkCount = 0;
  double zoomComp = 1;

  // The x where the bands end: 200 px past the view's edge in the beam's direction.
  double farX() const { return direction >= 0 ? viewWidth + 200 : -200; }
  // The drawn pixel size: 4 stage pixels kept under the stage zoom.
  double pixelSize() const;

  void render(QPainter& painter) override;

 private:
  std::vector<std::uint32_t> colors_;
  std::vector<std::string> tags_;
};

}  // namespace grivvet::fx
