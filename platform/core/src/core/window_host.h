#pragma once
// The production host: one top-level QWindow with a raster backing store. Frames are asked for
// with QWindow::requestUpdate only while the clock needs them, dt is measured with a monotonic
// timer, and mouse, key and wheel input is forwarded to the client in logical pixels.

#include <QColor>
#include <QElapsedTimer>

#include <functional>
#include <memory>

#include "core/frame_client.h"
#include "core/frame_clock.h"

class QTimer;
class QWindow;

namespace grivvet {

class WindowHost : public FrameHost {
 public:
  WindowHost();
  ~WindowHost() override;

  // Sets (or clears) the root; the host does not own it.
  void setClient(FrameClient* client);
  FrameClient* client() const { return client_; }

  // The window, for title, size, show/close. Owned by the host.
  QWindow* window() const;
  // Colour behind the client's drawing (opaque black by default).
  void setClearColor(QColor color) { clearColor_ = color; }
  // Upper bound of one frame's dt, so a stall (window drag, breakpoint) does not jump
  // animations and games far ahead. Seconds; 0.25 by default.
  void setMaxDt(double seconds) { maxDt_ = seconds; }
  // Asked after each frame's update: whether the client's last drawn frame is out of date. While
  // the window still shows that frame and this says no, the frame is not drawn again. Unset: every
  // frame is drawn.
  void setNeedsRender(std::function<bool()> check) { needsRender_ = std::move(check); }
  // Frames rendered so far.
  std::uint64_t framesRendered() const { return framesRendered_; }

  FrameClock& clock() override { return clock_; }
  QSize logicalSize() const override;
  double devicePixelRatio() const override;
  void setCursor(Qt::CursorShape shape) override;

 private:
  class Window;
  friend class Window;
  class DestroyWatch;

  void scheduleFrame();
  void renderFrame();
  void exposed();
  void resized();

  FrameClock clock_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<QTimer> pace_;  // holds back-to-back frames to the display's refresh
  std::unique_ptr<DestroyWatch> destroyWatch_;
  FrameClient* client_ = nullptr;
  QColor clearColor_ = Qt::black;
  double maxDt_ = 0.25;
  QElapsedTimer timer_;
  qint64 lastFrameNs_ = -1;    // end of the last frame, when frames run back to back
  qint64 requestedAtNs_ = -1;  // when the pending frame was asked for after idling
  bool updatePending_ = false;
  bool shown_ =
      false;  // the window shows the client's last frame (nothing exposed or resized since)
  std::function<bool()> needsRender_;
  std::uint64_t framesRendered_ = 0;
};

}  // namespace grivvet
