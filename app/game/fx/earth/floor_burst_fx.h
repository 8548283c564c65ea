#pragma once
// The floor burst of an element: "floor_<element>_timeline" on an invisible anchor at a fighter's
// feet or a floor point, edited for a fixed length, for theme pieces in place of its particles,
// for short fire and poison embers and for colour roles.

#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "fx/timeline/fx_timeline.h"
#include "simulation/battle_action.h"

namespace grivvet {
class PositionComponent;
}  // namespace grivvet
namespace grivvet::fx {
class TimelinePlayer;
}

namespace grivvet::game {

struct ThemeFloorArgs;

struct FloorBurstOptions {
  QString abilityId;  // empty: none
  std::optional<std::vector<std::string>> colorRoles;
  std::optional<QPointF> feet;
  // With a host the burst stands at its feet with its width and priority.
  PositionComponent* host = nullptr;
  bool particles = true;
  int priority = 0;
  std::optional<double> seconds;
  double width = 140;
};

// The player of the element's floor burst, or null (logged) when it has no floor timeline.
fx::TimelinePlayer* spawnFloorBurst(Component& parent, const QString& element,
                                    const FloorBurstOptions& options = {});
std::string floorTimelineId(const QString& element);
// Floor-burst clips last `seconds`, looping sounds to that end; nothing else is scaled.
fx::FxTimeline floorTimelineWithSeconds(const fx::FxTimeline& timeline, double seconds);
// The latest end of the timeline's floor-burst clips (0 without any).
double floorBurstClipsEnd(const fx::FxTimeline& timeline);
// The stored timeline with the burst's edits; `themed` drops particle clips as `particles` false.
fx::FxTimeline floorBurstTimeline(const fx::FxTimeline& stored, const QString& element,
                                  const FloorBurstOptions& options, bool themed);
// Whether the burst follows the floor's movement.
bool floorBurstPinned(const QString& element, const QString& abilityId);
// "nature" for the drains that bloom green, else the element of the ability's palette.
QString floorElementFor(const BattleAction& action);

// Pairs of theme floor pieces on alternating sides of the feet, every 0.3 s, while the burst's
// floor clips last.
class FloorPieceBreath : public Component {
 public:
  using Floor = std::function<int(Component& game, const ThemeFloorArgs& args)>;
  // With `follow` the drops move with that (floor-pinned) anchor.
  FloorPieceBreath(QPointF at, Floor floor, double width, double seconds,
                   PositionComponent* follow = nullptr, fx::TimelinePlayer* player = nullptr);
  void update(double dt) override;
  double elapsed() const { return elapsed_; }

 private:
  QPointF at_;
  double width_;
  double seconds_;
  Floor floor_;
  double elapsed_ = 0;
  double nextDrop_ = 0;
  int side_ = 1;
  Component::Ref<PositionComponent> follow_;
  Component::Ref<fx::TimelinePlayer> player_;
  bool hadPlayer_ = false;
};

}  // namespace grivvet::game
