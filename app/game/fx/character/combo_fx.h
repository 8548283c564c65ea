#pragma once
// The primitives combo intros and other effects build on: a sky pillar with a spiral wrap, a
// hover-and-slam, screen-wide and echo-synced particles, a whiteout, flashes and echo copies.
// Everything they add runs in game time and removes itself; their own pauses are wall-clock: the
// timers given, else the scene's (the ones its host drives).

#include <QColor>
#include <QImage>
#include <QPointF>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "engine/paint.h"
#include "engine/position_component.h"

namespace grivvet {
class WallTimers;
}
namespace grivvet::fx {
class FxHost;
}

namespace grivvet::game {

class FighterComponent;

struct SkyPillarOptions {
  bool azure = false;
  double eruptDuration = 0.18;
  bool spiralWrap = true;
  std::optional<QColor> tint;
};

// Makes ahead what a pillar with these options would make when it first shows: its tinted art
// (in the shared filtered-image cache) and its spiral tiles.
void warmSkyPillar(const SkyPillarOptions& options);
// A sky pillar of light rising from the foot point; completes once its pieces are in the scene.
QCoro::Task<> spawnSkyPillar(fx::FxHost& host, QPointF point, int priority, double life,
                             double width, SkyPillarOptions options = {});
// A wind spiral wrapped round a fighter (or any host) for seconds; the layers start fading at
// max(seconds - 0.45, 0.1) s.
QCoro::Task<> spawnWindSpiralWrap(fx::FxHost& host, PositionComponent* fighter, double seconds);
// The fighter rises by height, hovers (wall clock) and slams down; completes on landing.
QCoro::Task<> hoverAndSlam(fx::FxHost& host, FighterComponent* fighter, double height,
                           double hoverSeconds, WallTimers* wall = nullptr);
// Squares over the whole viewport: rising from its lower part (v > 0) or falling from above it.
void spawnSceneParticles(fx::FxHost& host, const std::vector<QColor>& colors, int count,
                         int priority, double verticalSpeed);
// 80 squares flying out and back in step with echo copies of out 1.15 s and back 1.05 s.
void spawnEchoSyncedParticles(fx::FxHost& host, QPointF centre, const std::vector<QColor>& colors,
                              int priority, double radius);
// 60 squares thrown out of the centre and pulled back through it.
void spawnSphereBurstParticles(fx::FxHost& host, QPointF centre, const std::vector<QColor>& colors,
                               int priority, double radius);
// A white screen at the priority fading after 0.85 s; completes once it is gone.
QCoro::Task<> spawnWhiteout(fx::FxHost& host, int priority);
// The background in a colour for a moment.
void spawnBackgroundFlash(fx::FxHost& host, QColor color);
// Tints the body toward the colour and back, one period each way.
void flashFighter(FighterComponent* fighter, QColor color, double period = 0.13);
// Seven flashes quickening from 0.24 s to 0.06 s periods, 2.2 s in all (wall clock).
QCoro::Task<> acceleratingFlash(fx::FxHost& host, FighterComponent* fighter, QColor color,
                                std::function<void()> onPulse = {}, WallTimers* wall = nullptr);
// Copies of the idle body flying out to each side and back; completes after their flight.
QCoro::Task<> spawnEchoCopies(fx::FxHost& host, FighterComponent* fighter, int countPerSide,
                              int priority, double spread, double backSeconds = 0.5,
                              double outSeconds = 0.45, WallTimers* wall = nullptr);
// An anime streak burst over most of the viewport.
void spawnSunStreakBurst(fx::FxHost& host, QPointF centre, int priority, double life,
                         std::vector<QColor> colors = {Qt::white, QColor::fromRgba(0xFFFFE082u),
                                                       QColor::fromRgba(0xFFFFD54Fu)});

// A short jolt of the camera's viewfinder: to four random offsets shrinking from 6 to 2.4 units
// and back to rest, 0.044 s each, 0.22 s in all.
void shakeStage(fx::FxHost& host);
// The jolt's offsets o1..o4 from four pairs of uniform numbers in [0, 1).
std::array<QPointF, 4> stageJoltOffsets(const std::array<QPointF, 4>& uniforms);
// Where the running jolts move the scene's viewfinder; (0, 0) without one.
QPointF stageJoltOffset(const Component& scene);

// The opacity of echo copy j (0 nearest the fighter).
double echoCopyOpacity(int j);
// Distance from the centre of an echo-synced square of reach 1 at s seconds.
double echoSyncedReach(double s);
// The 256 x 256 tile of three white helix strands that wraps pillars; made once.
const QImage& spiralCylinderTile();
// A spiral layer's colour: the back shade behind, the tint (else white) in front.
QColor spiralLayerColor(bool back, std::optional<QColor> tint);
// The spiral tile modulated by the colour; made once per colour.
const QImage& spiralTileIn(QColor color);
// The shade of a pillar's back spiral layer: grey-blue, or the tint's hue at saturation 0.3 and
// value 0.67.
QColor spiralBackShade(std::optional<QColor> tint);

// A shaft of light whose mid tile scrolls upwards at 240 units a second between its caps.
class ScrollingPillar : public PositionComponent, public HasPaint {
 public:
  ScrollingPillar(QImage top, QImage mid, QImage bottom, QSizeF size);
  Paint& paint() override { return paint_; }
  double scroll() const { return scroll_; }
  void update(double dt) override;
  void render(QPainter& painter) override;

 private:
  QImage top_, mid_, bottom_;
  Paint paint_;
  double scroll_ = 0;
};

// One layer of the spiral wrap: the back layer mirrored and shaded, the front one screened.
class SpiralOverlay : public PositionComponent, public HasPaint {
 public:
  SpiralOverlay(bool back, std::optional<QColor> tint, QSizeF size);
  Paint& paint() override { return paint_; }
  bool back() const { return back_; }
  std::optional<QColor> tint() const { return tint_; }
  void update(double dt) override;
  void render(QPainter& painter) override;

 private:
  bool back_;
  std::optional<QColor> tint_;
  Paint paint_;
  double scroll_ = 0;
};

}  // namespace grivvet::game
