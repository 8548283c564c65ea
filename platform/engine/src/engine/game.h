#pragma once
// Game: the root of a scene tree, driven by a host (window or offscreen) through frameClient().
//
// Each frame the host calls the client's update(dt) then render(): the game records the real dt,
// runs its own load and mount the first time, and unless paused calls update(dt * timeScale()).
// update() is the scene's to override (e.g. to cut the frame into sub-steps); advanceTree(dt)
// advances the whole tree by one step and is what the default update() does. Several games may be
// alive at once, including one never shown (a cache-warming game driven by hand or not at all).

#include <QSizeF>

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/camera.h"
#include "engine/component.h"

namespace grivvet {

class FrameClient;
class FrameHost;
class Overlays;

class Game : public Component {
 public:
  Game();
  ~Game() override;

  // The adapter a host drives; valid as long as the game. Take the game off its host
  // (setClient(nullptr)) or destroy the host before destroying the game.
  FrameClient& frameClient();
  // The host the game is attached to, or null.
  FrameHost* host() const { return host_; }

  // One frame of dt real seconds: lifecycle, then (unless paused) update(dt * timeScale()).
  void tick(double dt);
  // Draws the tree (renderTree) as one walk.
  void paint(QPainter& painter);
  // A value that changes whenever what paint() draws changes, for a scene that can tell; none
  // (the default) when any tick may change the drawing. A host keeps the last drawing of a scene
  // whose value stayed the same, so a scene that moves a few times a second is not drawn at the
  // frame rate.
  virtual std::optional<std::uint64_t> drawingKey() const { return std::nullopt; }

  // The scene's step. Default: advanceTree(dt).
  void update(double dt) override;
  // Mounts pending children and updates every mounted child's tree by dt.
  void advanceTree(double dt);

  void pauseEngine() { paused_ = true; }
  void resumeEngine() { paused_ = false; }
  bool paused() const { return paused_; }

  // Game time runs at this multiple of real time (timers and effects stretch with it).
  double timeScale() const { return timeScale_; }
  void setTimeScale(double scale) { timeScale_ = scale < 0 ? 0 : scale; }
  // The unscaled dt of the last frame.
  double realDt() const { return realDt_; }
  // Seconds of game time advanced so far (sum of scaled dts, pauses excluded).
  double elapsed() const { return elapsed_; }

  // View size in logical pixels and the device pixel ratio, as the host reports them.
  QSizeF size() const { return size_; }
  double devicePixelRatio() const { return devicePixelRatio_; }
  // Sets size and ratio; on a size change calls onGameResize on the game and every mounted
  // component.
  void resize(QSizeF size, double devicePixelRatio = 1.0);

  Camera& camera() { return camera_; }
  const Camera& camera() const { return camera_; }
  Overlays& overlays() { return *overlays_; }

 private:
  class Client;
  std::unique_ptr<Client> client_;
  std::unique_ptr<Overlays> overlays_;
  FrameHost* host_ = nullptr;
  Camera camera_;
  QSizeF size_;
  double devicePixelRatio_ = 1.0;
  double timeScale_ = 1.0;
  double realDt_ = 0.0;
  double elapsed_ = 0.0;
  bool paused_ = false;
};

// The game a component is in; the component itself when it is the game.
inline Game* gameOf(Component& c) {
  if (auto* g = dynamic_cast<Game*>(&c)) return g;
  return c.findGame();
}

}  // namespace grivvet
