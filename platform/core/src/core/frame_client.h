#pragma once
// The root that a host drives (FrameClient), the host as its root sees it (FrameHost), and the
// input events a host forwards. The UI toolkit's root and the game root both implement
// FrameClient, so one window host or one offscreen host can run either.
//
// Frame order, every frame: clock().beginFrame(dt) (tickers) -> client.update(dt) ->
// client.render(painter, size, dpr) -> clock().endFrame() (post-frame callbacks).
// Sizes and positions are in logical pixels; the painter a client gets is already scaled by the
// device pixel ratio, with antialiasing and smooth pixmap transforms off.

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <Qt>

class QPainter;

namespace grivvet {

class FrameClock;
class FrameClient;

struct PointerEvent {
  enum class Kind { Down, Move, Up, Cancel, Enter, Leave };
  Kind kind = Kind::Move;
  QPointF position;                         // logical pixels, relative to the host's top-left
  Qt::MouseButton button = Qt::NoButton;    // the button that changed (Down/Up)
  Qt::MouseButtons buttons = Qt::NoButton;  // buttons held after the event
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

struct KeyEvent {
  enum class Kind { Press, Release };
  Kind kind = Kind::Press;
  int key = 0;  // Qt::Key
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  QString text;  // the characters typed, empty for non-text keys
  bool autoRepeat = false;
};

struct WheelEvent {
  QPointF position;    // logical pixels
  QPointF angleDelta;  // eighths of a degree, as Qt reports them (120 per notch)
  QPointF pixelDelta;  // high-resolution touchpads; may be null
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// What a root may ask of the host that runs it.
class FrameHost {
 public:
  virtual ~FrameHost() = default;
  virtual FrameClock& clock() = 0;
  virtual QSize logicalSize() const = 0;
  virtual double devicePixelRatio() const = 0;
  // Shape of the mouse cursor over the host (ignored offscreen).
  virtual void setCursor(Qt::CursorShape) {}
  // Asks for one more frame (the same as clock().requestFrame()).
  void requestFrame();
};

class FrameClient {
 public:
  virtual ~FrameClient() = default;

  // Called when the client is set on a host (host non-null) and when it is taken off (null).
  virtual void attach(FrameHost* host) { (void)host; }
  // The logical size or the device pixel ratio changed; also called right after attach.
  virtual void resize(QSize logicalSize, double devicePixelRatio) {
    (void)logicalSize;
    (void)devicePixelRatio;
  }
  // Once per frame after the clock's tickers, with the frame's dt in seconds.
  virtual void update(double dt) { (void)dt; }
  // Draws the frame. The target was cleared to the host's clear colour outside coveredArea()
  // asked just before; inside it, it holds whatever it held.
  virtual void render(QPainter& painter, QSizeF logicalSize, double devicePixelRatio) = 0;
  // Whether the coming render() writes every pixel of the target opaquely over whatever lies
  // there, so that a host may leave out its clear (a full-frame pass).
  virtual bool coversFrame() const { return false; }
  // The device pixels of a target of `devicePixels` that the coming render() writes opaquely
  // over whatever lies there (empty: none known); the host clears only the rest. A scene whose
  // backdrop stops a few pixels short of an edge (a shake, a pan) then costs a thin clear, not a
  // whole one.
  virtual QRect coveredArea(QSize devicePixels) const {
    return coversFrame() ? QRect(QPoint(0, 0), devicePixels) : QRect();
  }

  // Input. Returning is enough; there is no propagation beyond the root.
  virtual void pointerEvent(const PointerEvent& event) { (void)event; }
  virtual void keyEvent(const KeyEvent& event) { (void)event; }
  virtual void wheelEvent(const WheelEvent& event) { (void)event; }
  // The host's window gained or lost keyboard focus.
  virtual void focusChanged(bool focused) { (void)focused; }
};

}  // namespace grivvet
