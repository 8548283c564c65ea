#pragma once
// Procedural clip models: drivers that take timeline clips over instead of drawing them the
// standard way. A driver keeps its per-clip state in the runtime's slot and ends its model when
// the context says the clip is not active.

#include <functional>
#include <memory>
#include <vector>

namespace grivvet {
class Game;
}

namespace grivvet::fx {

struct FxClip;
class TimelinePlayer;

// What a model added to the scene; despawn removes it (calling it again does nothing).
class ClipModelState {
 public:
  virtual ~ClipModelState() = default;
  virtual void despawn() = 0;
};

// One per clip runtime; the state lives from the driver's first use to the player's end.
struct ClipModelSlot {
  std::shared_ptr<ClipModelState> state;
};

struct ClipModelContext {
  TimelinePlayer* player = nullptr;
  const FxClip* clip = nullptr;
  ClipModelSlot* slot = nullptr;
  // The inside-window flag (particle clips: also the host is mounted).
  bool active = false;
  Game* game = nullptr;
  // The slot of every runtime of the player, in runtime order.
  std::function<std::vector<ClipModelSlot*>()> allSlots;

  double localTime() const;
};

class ClipModelDriver {
 public:
  virtual ~ClipModelDriver() = default;
  virtual bool claims(const FxClip& clip) const = 0;
  virtual void drive(const ClipModelContext& context) = 0;
};

// The first registered driver that claims the clip (fx/clip_model_drivers.h), or null.
ClipModelDriver* clipModelDriverFor(const FxClip& clip);

}  // namespace grivvet::fx
