#pragma once
// The legendary cinema of a cast: letterbox bars and a camera zoom on the caster. Both are
// open-ended unless given seconds and end when closed; the zoom eases back first when an aim moved
// it (its ease-back time).

#include <optional>

#include "engine/component.h"
#include "engine/position_component.h"

namespace grivvet::fx {

struct LetterboxOptions {
  double delay = 0;
  double entrance = 0.35;
  std::optional<double> seconds;  // open-ended without
};

class LegendaryLetterbox : public Component {
 public:
  // Adds the letterbox to the scene and returns it.
  static LegendaryLetterbox* play(Component& scene, LetterboxOptions options = {});
  explicit LegendaryLetterbox(LetterboxOptions options) : options_(options) {}
  // Ends the letterbox 0.3 s from now unless it ends sooner.
  void close();
  bool closing() const { return remaining_.has_value(); }
  void update(double dt) override;

 private:
  LetterboxOptions options_;
  double age_ = 0;
  std::optional<double> remaining_;
};

struct ZoomOptions {
  double delay = 0;
  double entrance = 0.5;
  double exit = 0.35;
  double feetY = 0.9;
  std::optional<double> seconds;
  double sizeH = 0.42;
};

class LegendaryZoom : public Component {
 public:
  static LegendaryZoom* play(Component& scene, PositionComponent* fighter,
                             ZoomOptions options = {});
  LegendaryZoom(PositionComponent* fighter, ZoomOptions options)
      : fighter_(fighter), options_(options) {}
  // Ends after the exit time, easing back first from a moved frame.
  void close();
  bool closing() const { return remaining_.has_value(); }
  // 0 unless an aim set it.
  double easeBackSeconds = 0;
  void update(double dt) override;

  // Least form for the nature family until the zoom's moves land: eases to a new frame around the
  // point (feetY of the frame's height); while a move runs the zoom counts as moving.
  void moveTo(QPointF point, double feetY, double seconds, std::optional<double> zoom = {}) {
    (void)point;
    (void)feetY;
    (void)zoom;
    moveLeft_ = seconds;
  }
  bool isMoving() const { return moveLeft_ > 0; }

 private:
  Component::Ref<PositionComponent> fighter_;
  ZoomOptions options_;
  double age_ = 0;
  std::optional<double> remaining_;
  double moveLeft_ = 0;
};

}  // namespace grivvet::fx
