#pragma once
// Starting effect timelines: spawnFxTimeline looks a timeline up in the store, reshapes it for
// this use and starts a TimelinePlayer on a host, or on a new invisible floor anchor at a world
// point when there is no host.

#include <QPointF>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "canvas/color_filter.h"
#include "engine/position_component.h"
#include "fx/ability_palette.h"
#include "fx/timeline/fx_timeline.h"

namespace grivvet::fx {

class TimelinePlayer;

// An invisible point (bottom centre at the floor point, width x width) that hosts players spawned
// without a host and removes itself once its last player is gone.
class FloorBurstAnchor : public PositionComponent, public TransientFx {
 public:
  FloorBurstAnchor(QPointF position, double width, PositionComponent* follow = nullptr,
                   std::optional<int> priority = std::nullopt);
  void update(double dt) override;

 private:
  Component::Ref<PositionComponent> follow_;
  bool hadPlayers_ = false;
};

struct SpawnFxOptions {
  std::optional<QPointF> feet;
  PositionComponent* host = nullptr;
  std::optional<bool> mirrored;
  std::optional<QPointF> offsetRel;
  std::optional<AbilityPalette> palette;
  std::optional<int> priorityRel;
  std::optional<double> seconds;  // must not be negative
  double sizeScale = 1;
  std::optional<ColorFilter> spriteTint;
  std::function<FxTimeline(const FxTimeline&)> transform;
  double width = 140;
  bool worldLocked = true;
};

// The started player, or null (logged) when the store has no timeline of that id.
TimelinePlayer* spawnFxTimeline(Component* parent, const std::string& id,
                                const SpawnFxOptions& options = {});

// The timeline fitted to a length: a track's last loop clip stretches so its tail ends at
// `seconds`; in a track without one every clip is held to the end.
FxTimeline fxTimelineWithSeconds(const FxTimeline& timeline, double seconds);
// Offset, scale and priority applied to every clip; the same object back when nothing changes.
std::shared_ptr<const FxTimeline> fxTimelinePlaced(std::shared_ptr<const FxTimeline> timeline,
                                                   std::optional<QPointF> offsetRel,
                                                   std::optional<int> priorityRel,
                                                   double sizeScale);

}  // namespace grivvet::fx
