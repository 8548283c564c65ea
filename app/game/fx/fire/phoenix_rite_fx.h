#pragma once
// The phoenix rite, the legendary fire self-buff staged in two parts: the arming stage when it is
// cast (caption, pose, floor fire and a sigil that stays under the fighter, dimmed, as the sign
// that it is armed) and the rite when the armed fighter rises again ("phoenix_rite_timeline" on
// the fighter with its cues, caption, sigil, floor bursts, letterbox, zoom and landing scheduled
// from that timeline's own clip times). Its effect clip calls "phoenix_wings": wings of fire cells
// opening, flapping and folding on the fighter.

#include <QImage>
#include <QString>

#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/completion.h"
#include "engine/component.h"
#include "fx/ability_palette.h"

namespace grivvet {
class PositionComponent;
}
namespace grivvet::fx {
struct FxClip;
}

namespace grivvet::game {

class WrathSigilFx;

// The log entry of a phoenix rebirth (the fighter rises again after it).
bool isPhoenixRebirth(std::string_view actionName);

using PhoenixCue = std::function<void(const QString&)>;

// The phoenix sigil (2.2 fighter widths, one priority behind it); null, logged, when the art is
// missing, and null when the fighter has left the scene.
WrathSigilFx* spawnPhoenixSigil(Component& game, PositionComponent* fighter,
                                const fx::AbilityPalette& palette, double seconds,
                                std::optional<double> restAt = std::nullopt, double restAlpha = 1);
// Burns out the fighter's arming sigil, if it has one, and forgets it.
void endPhoenixArmingSigil(PositionComponent* fighter);
// The fighter's arming sigil while it is recorded (tests).
WrathSigilFx* phoenixArmingSigil(PositionComponent* fighter);

// Completes 1.3 s later.
Completion playPhoenixArming(Component& game, PositionComponent* fighter, PhoenixCue cue,
                             const fx::AbilityPalette& palette);
// Completes at the landing; onSettled once that and the letterbox and zoom are over. Without the
// timeline nothing plays, onSettled is called at once and onLand never.
Completion playPhoenixRite(Component& game, PositionComponent* fighter, PhoenixCue cue,
                           const fx::AbilityPalette& palette, double sigilSeconds,
                           std::function<void()> onLand = {}, std::function<void()> onSettled = {});
// The highest lift of the move clip up to time t of the timeline, in fighter heights.
double phoenixLiftBefore(const fx::FxClip& move, double t);

// Wings of fire drawn in the fighter's space from the floor fire sheet's 8-column grid of
// 530 x 320 cells: cells 0-8 open, 9-22 flap, 23-35 fold over the last 0.4 s of life.
class PhoenixWings : public Component {
 public:
  PhoenixWings(PositionComponent* host, double life);
  void update(double dt) override;
  void render(QPainter& painter) override;
  // The cell of the outer (0) and inner (1) layer, -1 when hidden.
  const std::array<int, 2>& frames() const { return frames_; }
  double time() const { return time_; }

 private:
  Component::Ref<PositionComponent> host_;
  double life_;
  double time_ = 0;
  std::array<int, 2> frames_{-1, -1};
};

PhoenixWings* spawnPhoenixWings(Component& game, PositionComponent* fighter,
                                const fx::AbilityPalette* palette, double life);

// Touches one of the rite's images a frame at one texel and alpha 1/255, so each is uploaded
// before the rite needs it.
class PhoenixRiteGpuWarm : public Component {
 public:
  explicit PhoenixRiteGpuWarm(std::vector<QImage> images);
  void update(double dt) override;
  void render(QPainter& painter) override;
  int index() const { return index_; }

 private:
  std::vector<QImage> images_;
  int index_ = 0;
  bool shown_ = false;
};

std::vector<QImage> phoenixRiteImages(Component& game, PositionComponent* fighter);

}  // namespace grivvet::game
