#pragma once
// The one frame clock of a host: every per-frame consumer (UI animation tickers, game loops)
// advances from it, so a frame's dt is the same for the whole window and an offscreen host can
// drive everything deterministically.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace grivvet {

class FrameTicker;

// A host calls beginFrame(dt) at the start of each frame (tickers run), renders, then endFrame()
// (post-frame callbacks run). The host asks for another frame whenever needsFrame() is true.
class FrameClock {
 public:
  FrameClock();
  ~FrameClock();
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  // Seconds of frame time so far: the sum of every frame's dt.
  double now() const { return now_; }
  // Number of frames begun so far.
  std::uint64_t frameNumber() const { return frameNumber_; }
  // The dt of the current (or last) frame.
  double lastDt() const { return lastDt_; }
  // True between beginFrame and endFrame.
  bool inFrame() const { return inFrame_; }

  // Runs every active ticker with dt (seconds, >= 0), in the order they were started. A ticker
  // started during this frame first runs in the next one.
  void beginFrame(double dt);
  // Runs and clears the post-frame callbacks scheduled before or during this frame.
  void endFrame();
  // beginFrame(dt) and endFrame() with nothing between: for hosts that render elsewhere.
  void tick(double dt);

  // Whether another frame is wanted: an active ticker, a requestFrame() or a post-frame callback.
  bool needsFrame() const;
  // Asks for one more frame even when no ticker runs (e.g. a UI rebuild).
  void requestFrame();
  // Called by the clock whenever a frame becomes wanted while none was (set by the host).
  std::function<void()> onFrameNeeded;

  // Runs fn once after the next frame's rendering (endFrame). Scheduling during endFrame runs
  // it after the following frame.
  void schedulePostFrame(std::function<void()> fn);

 private:
  friend class FrameTicker;
  struct TickerState;

  void notifyFrameNeeded();

  std::vector<std::shared_ptr<TickerState>> tickers_;
  std::vector<std::function<void()>> postFrame_;
  double now_ = 0.0;
  double lastDt_ = 0.0;
  std::uint64_t frameNumber_ = 0;
  bool inFrame_ = false;
  bool frameRequested_ = false;
};

// A per-frame callback bound to a clock, off until started. The callback receives the frame's dt;
// the first frame after start() passes that frame's full dt. Destroying the ticker stops it, also
// from inside its own callback. It may outlive its clock (it then never runs).
class FrameTicker {
 public:
  using Callback = std::function<void(double dt)>;

  FrameTicker(FrameClock& clock, Callback onTick);
  ~FrameTicker();
  FrameTicker(const FrameTicker&) = delete;
  FrameTicker& operator=(const FrameTicker&) = delete;

  void start();  // restarts elapsed() at 0; no effect when already active
  void stop();
  bool isActive() const;
  // Seconds of frame time this ticker has run since its last start().
  double elapsed() const;

 private:
  std::shared_ptr<FrameClock::TickerState> state_;
};

}  // namespace grivvet
