#pragma once
// The floor sigils and spark storm of the fire self-buff: WrathSigilFx, a glowing sigil on the
// floor revealed from its centre, dimmed to a resting strength and faded at its end;
// playWrathSigilJump, the caster's jump whose landing lays the sigil and starts the storm; and
// WrathSparkStorm, 220 sparks orbiting and rising around the fighter, drawn half behind and half
// in front of it. The floor light of sigil-like entities is FloorSigilLightVisual.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/component.h"
#include "engine/paint.h"
#include "engine/position_component.h"
#include "engine/visual_random.h"
#include "fx/particle_flight.h"

class QPainter;

namespace grivvet {
class BattleAction;
}

namespace grivvet::game {

// Tinted by the colour, scaled in strength by alpha and added onto what lies below.
Paint floorSigilLightPaint(QColor colour, double alpha);
// Clips to the oval from the rectangle's centre that has grown to `progress` (a little past the
// edges at 1).
void clipFloorSigilReveal(QPainter& painter, const QRectF& rect, double progress);

class WrathSigilFx : public PositionComponent, public TransientFx {
 public:
  WrathSigilFx(QPointF position, QImage image, QColor colour, double seconds, double width,
               std::optional<double> restAt = std::nullopt, double restAlpha = 1);

  void onMount() override;
  void update(double dt) override;
  void render(QPainter& painter) override;

  // Ends within 0.8 s, never later than planned.
  void burnOut();
  double drawProgress() const;
  double restProgress() const;
  double fadeProgress() const;
  double time() const { return time_; }
  double end() const { return end_; }

 private:
  QImage image_;
  QColor colour_;
  std::optional<double> restAt_;
  double restAlpha_;
  double time_ = 0;
  double end_;
  // How far the image's opaque texels reach towards its inscribed oval grown by 1.02 (1 on the
  // oval, squared): once the reveal's oval holds them all, its clip cuts nothing.
  double opaqueReach_ = 1;
  // The image under the light's filter at the strength last drawn, filtered again in place when
  // the strength changes.
  QImage lit_;
  std::optional<ColorFilter> litFilter_;
};

class WrathSparkStorm : public PositionComponent, public TransientFx {
 public:
  static constexpr int kSparks = 220;
  static constexpr std::array<std::uint32_t, 5> kTones = {0xFFFCEDA1u, 0xFFF5BC4Fu, 0xFFEE7622u,
                                                          0xFFB8341Au, 0xFF7A2012u};
  struct Spark {
    fx::FireSpark flight;
    double birth = 0, phase = 0, speed = 0, radius = 0, height = 0, rise = 0, size = 0;
    bool dead = false;
  };
  // One spark as drawn: its place relative to the storm, size, angle and tone.
  struct Drawn {
    double x, y, size, angle;
    int row, frame;
    std::uint32_t tint;
  };

  WrathSparkStorm(PositionComponent* fighter, double seconds,
                  std::optional<std::uint64_t> seed = std::nullopt);

  void onMount() override;
  void onRemove() override;
  void update(double dt) override;
  void render(QPainter& painter) override { draw(painter, *this, false); }

  // The sparks of one half at the current time.
  std::vector<Drawn> half(bool front);
  void draw(QPainter& painter, const Component& owner, bool front);

  const std::vector<Spark>& sparks() const { return sparks_; }
  double time() const { return time_; }
  Component* front() const { return front_.get(); }
  static int toneIndex(double u, double sinA);

 private:
  void rebirth(Spark& spark, double at);

  Component::Ref<PositionComponent> host_;
  double seconds_;
  double W_;
  VisualRandom random_;
  double time_ = 0;
  std::vector<Spark> sparks_;
  std::vector<float> x_, y_, angle_, size_;
  std::vector<std::uint8_t> row_, col_;
  std::vector<std::uint32_t> tint_;
  Component::Ref<Component> front_;
};

// The sigil under the fighter for `seconds` (width 1.375 fighter widths, one priority below it);
// null, logged, when the art is missing.
WrathSigilFx* spawnWrathSigil(Component& game, PositionComponent* fighter,
                              const BattleAction& action, double seconds);
// Jump, then on landing (0.8 s later, if the fighter is still there): explosion, sparks, the
// floor burst, cue "sigil", the sigil, the storm for `seconds`, then onDetonate.
void playWrathSigilJump(Component& game, PositionComponent* fighter, const BattleAction& action,
                        std::function<void(const QString&)> cue, std::function<void()> onDetonate,
                        double seconds);

}  // namespace grivvet::game
