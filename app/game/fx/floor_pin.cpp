/*
 * Keeps one table per Game with its floor layer and the pins made on it. A pin stores its point in
 * the layer's local frame plus the stage position last reported; syncFloorPins maps the point back
 * through the layer and hands the difference to the pin's callback. setFloorLayer has to run
 * first, because the pin functions answer null while the game has no live layer.
 */
#include "fx/floor_pin.h"

#include <unordered_map>

#include "engine/game.h"
#include "engine/position_component.h"
#include "fx/timeline/timeline_player.h"

namespace grivvet::fx {

namespace {

struct SceneFloor {
  Component::Ref<PositionComponent> layer;
  std::vector<std::shared_ptr<FloorPin>> pins;
};

std::unordered_map<const Game*, SceneFloor>& tables() {
  static std::unordered_map<const Game*, SceneFloor> t;
  return t;
}

// Lives in the scene's tree; its destruction forgets the scene's entry, so no table outlives it.
class FloorPinTableOwner : public Component {
 public:
  explicit FloorPinTableOwner(const Game* game) : game_(game) { setInvisible(); }
  ~FloorPinTableOwner() override { tables().erase(game_); }

 private:
  const Game* game_;
};

// The first request with create also adds the owner component that erases the entry later. The
// answer stays valid while other games are added, since unordered_map does not move its elements,
// but not past that erase.
SceneFloor* tableOf(Game* game, bool create) {
  if (!game) return nullptr;
  auto& t = tables();
  auto it = t.find(game);
  if (it != t.end()) return &it->second;
  if (!create) return nullptr;
  game->addNew<FloorPinTableOwner>(game);
  return &t[game];
}

std::shared_ptr<FloorPin> pin(Game* game, QPointF worldPoint, std::function<void(QPointF)> onShift,
                              std::function<bool()> isDone) {
  SceneFloor* table = tableOf(game, false);
  PositionComponent* layer = table ? table->layer.get() : nullptr;
  if (!layer) return nullptr;
  auto p = std::make_shared<FloorPin>();
  p->point.layer = layer;
  // Kept in layer coordinates so that a layer move shows up as a change of world(): after a pan by
  // 5 the same local point maps 5 further along.
  p->point.local = layer->fromParent(worldPoint);
  p->lastWorld = worldPoint;
  p->onShift = std::move(onShift);
  p->isDone = std::move(isDone);
  table->pins.push_back(p);
  return p;
}

}  // namespace

QPointF FloorPoint::world() const {
  auto* l = layer.get();
  return l ? l->toParent(local) : local;
}

// A null layer clears an existing table's layer but never creates a table. Pins already made keep
// the layer they were pinned to.
void setFloorLayer(Game* game, PositionComponent* layer) {
  if (SceneFloor* table = tableOf(game, layer != nullptr)) table->layer = layer;
}

PositionComponent* floorLayerOf(Game* game) {
  SceneFloor* table = tableOf(game, false);
  return table ? table->layer.get() : nullptr;
}

std::shared_ptr<FloorPin> pinToFloor(Game* game, TimelinePlayer* player, QPointF worldPoint) {
  Component::Ref<TimelinePlayer> ref(player);
  return pin(
      game, worldPoint,
      [ref](QPointF d) {
        if (auto* p = ref.get()) p->shiftWorld(d);
      },
      [ref] { return !ref || ref->isRemoving() || ref->isRemoved(); });
}

std::shared_ptr<FloorPin> pinPiecesToFloor(Game* game, std::vector<PositionComponent*> pieces,
                                           QPointF worldPoint) {
  std::vector<Component::Ref<PositionComponent>> refs(pieces.begin(), pieces.end());
  return pin(
      game, worldPoint,
      [refs](QPointF d) {
        for (const auto& r : refs)
          if (auto* p = r.get()) p->position() += d;
      },
      [refs] {
        // One live piece keeps the pin; an empty list counts as done at the first sync.
        for (const auto& r : refs)
          if (r && !r->isRemoving()) return false;
        return true;
      });
}

// The points are written through raw pointers, so they must stay valid until isDone answers true.
// Without isDone the pin stays as long as the table.
std::shared_ptr<FloorPin> pinPointsToFloor(Game* game, std::vector<QPointF*> points,
                                           QPointF worldPoint, std::function<bool()> isDone) {
  return pin(
      game, worldPoint,
      [points](QPointF d) {
        for (QPointF* p : points) *p += d;
      },
      std::move(isDone));
}

void syncFloorPins(Game* game) {
  SceneFloor* table = tableOf(game, false);
  if (!table || table->pins.empty()) return;
  // Finished pins go before any shift, so their callbacks are not run on targets that have ended.
  std::erase_if(table->pins, [](const auto& p) { return p->isDone && p->isDone(); });
  const auto pins = table->pins;  // a shift may pin more
  for (const auto& p : pins) {
    const QPointF world = p->world();
    const QPointF delta = world - p->lastWorld;
    if (p->onShift) p->onShift(delta);
    // Positions 100, 103, 105 give shifts of 3 and then 2.
    p->lastWorld = world;
  }
}

int floorPinCount(Game* game) {
  SceneFloor* table = tableOf(game, false);
  return table ? int(table->pins.size()) : 0;
}

}  // namespace grivvet::fx
