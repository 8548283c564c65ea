#pragma once
// The legendary cinema of a cast: letterbox bars of a 480:220 frame and a camera zoom that frames
// the caster. Both are open-ended unless given seconds and end when closed; camera moves (an aim,
// a tour) steer a running zoom to other frames, and a zoom that was moved eases back on close
// when given a return time.

#include <QPointF>

#include <limits>
#include <memory>
#include <optional>

#include "engine/component.h"
#include "engine/position_component.h"
#include "fx/cinema.h"

namespace grivvet::fx {

struct LetterboxOptions {
  double delay = 0;
  double entrance = 0.35;
  std::optional<double> seconds;  // open-ended without
};

class LegendaryLetterbox : public Component, public TransientFx {
 public:
  // Adds the letterbox to the scene and returns it.
  static LegendaryLetterbox* play(Component& scene, LetterboxOptions options = {});
  explicit LegendaryLetterbox(LetterboxOptions options);
  // Ends the letterbox 0.3 s from now unless it ends sooner.
  void close();
  bool closing() const { return closed_; }
  std::optional<double> seconds() const { return options_.seconds; }
  const CinemaLetterbox& letterbox() const { return letterbox_; }
  void update(double dt) override;
  void onRemove() override;

  static constexpr double kExit = 0.3;

 private:
  LetterboxOptions options_;
  double age_ = 0;
  bool closed_ = false;
  CinemaLetterbox letterbox_{480, 220, 915};
};

struct ZoomOptions {
  double delay = 0;
  double entrance = 0.5;
  double exit = 0.35;
  double feetY = 0.9;
  std::optional<double> seconds;
  double sizeH = 0.42;
};

// A frame of the zoom: the stage point that sits at (anchorX, anchorY) of the fit frame, at a
// stage zoom.
struct ZoomFrame {
  QPointF point;
  double zoom = 1;
  double anchorX = 0.5;
  double anchorY = 0.9;
  static ZoomFrame lerp(const ZoomFrame& a, const ZoomFrame& b, double k);
};

class LegendaryZoom : public Component, public TransientFx {
 public:
  static LegendaryZoom* play(Component& scene, PositionComponent* fighter,
                             ZoomOptions options = {});
  LegendaryZoom(PositionComponent* fighter, ZoomOptions options);
  // Eases to a frame putting the point at (feetX, anchorY) of the fit frame, at the zoom given
  // (else the current one); with follow, the frame keeps its horizontal offset to that fighter.
  void moveTo(QPointF point, double anchorY, double time, double feetX = 0.5,
              PositionComponent* follow = nullptr, std::optional<double> zoom = std::nullopt);
  // Ends after the exit time, or eases back to no zoom over the return time after a move.
  void close();
  bool closing() const { return closed_; }
  std::optional<double> seconds() const { return options_.seconds; }
  bool pushed() const { return pushed_; }
  // True while a move eases towards its frame.
  bool isMoving() const { return target_ && moveClock_ < moveTime_; }
  // Seconds to ease back when closed after a move; 0 unless an aim sets it.
  double easeBackSeconds = 0;
  void update(double dt) override;
  void onRemove() override;

  // The frame that keeps the host's feet at (0.5, feetY) with its height at sizeH.
  ZoomFrame hostFrame() const;
  ZoomFrame frameNow() const;

 private:
  QSizeF view() const;

  Component::Ref<PositionComponent> fighter_;
  ZoomOptions options_;
  double age_ = 0;
  bool closing_ = false;  // easing back: the amount no longer ramps down
  bool closed_ = false;
  bool pushed_ = false;
  std::optional<ZoomFrame> from_, target_;
  double moveClock_ = 0, moveTime_ = 0;
  std::unique_ptr<PositionComponent> proxy_;
  Component::Ref<PositionComponent> follow_;
  double followOffset_ = 0;
};

}  // namespace grivvet::fx
