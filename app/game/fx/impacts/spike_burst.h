#pragma once
// Spikes on the stage: the spike burst component (one spike field stepped at 15 frames per
// second, optionally flying to a point), the cast burst around a fighter, the spiked reflexes
// timelines on a fighter's body, and the volley that carries reflected damage back in four spikes.

#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

#include "engine/completion.h"
#include "engine/position_component.h"
#include "fx/impacts/spike_field.h"

namespace grivvet::fx {
class FxHost;
class TimelinePlayer;
}  // namespace grivvet::fx

namespace grivvet::game {

class FighterComponent;

class SpikeBurstComponent : public PositionComponent, public TransientFx {
 public:
  static constexpr int kPriority = 999;
  SpikeBurstComponent(QPointF position, SpikeField field, std::vector<std::uint32_t> tones,
                      double flashSeconds = 0, std::vector<std::uint32_t> flashTones = {});

  // Moves the spike to `to` over `seconds` (ease-in); onArrive runs once on arrival, before the
  // spike's own end in the same update.
  void flyTo(QPointF to, double seconds, std::function<void()> onArrive);

  void update(double dt) override;
  void render(QPainter& painter) override;
  // The grid at t, cached for the step: the first drawn frame of a step decides its grid.
  const GasRaster& rasterAt(double t, double zoomComp);
  const SpikeField& field() const { return field_; }
  double elapsed() const { return elapsed_; }
  // The tones drawn now: the flash tones during the flash.
  const std::vector<std::uint32_t>& currentTones() const;

 private:
  SpikeField field_;
  std::vector<std::uint32_t> tones_, flashTones_;
  double flashSeconds_;
  double elapsed_ = 0;
  int cachedStep_ = -1;
  double cachedCell_ = 0;
  std::optional<GasRaster> cached_;
  struct Flight {
    QPointF from, to;
    double seconds;
    std::function<void()> onArrive;
    bool arrived = false;
  };
  std::optional<Flight> flight_;
};

// Plays a timeline centred on a body (its body sprite's centre when mounted, else half its
// height above its feet); null, logged, when the timeline is not loaded.
fx::TimelinePlayer* playOnBody(Component& scene, PositionComponent* body,
                               const std::string& timelineId);
fx::TimelinePlayer* spawnSpikedReflexesBurst(Component& scene, PositionComponent* fighter);
// The cast burst around a fighter (white flash of its body first); completes after its life.
Completion::Awaiter spawnSpikeBurst(Component& scene, PositionComponent* fighter);
// The cast timeline on the fighter's body; completes when it has played (at once without it).
Completion::Awaiter spawnSpikedReflexesCast(Component& scene, PositionComponent* fighter);

// Four spikes from `from` to `to`, 0.1 s apart; each arrival calls onHit with its share (the
// shares add up to amount, the larger first; 0 included) and lands a small dust impact.
// Completes 0.46 s after the pause that follows the last launch.
Completion::Awaiter spawnSpikeVolley(Component& scene, PositionComponent* from,
                                     std::function<void(int share, QPointF point)> onHit,
                                     PositionComponent* to, int amount);
// The four shares of a volley.
std::vector<int> volleyShares(int amount);

// The scene's volley of a spiked reflexes reflect: each share with its damage row (none for 0),
// blink and reflect cue on the attacker.
void spawnSpikeReflectShares(fx::FxHost& scene, Component::Ref<FighterComponent> defender,
                             Component::Ref<FighterComponent> attacker, long long reflected);

}  // namespace grivvet::game
