#pragma once
// A host without a window: renders frames into a QImage and is advanced by hand with an exact dt.
// The basis of deterministic tests, screenshots and benchmarks.

#include <QColor>
#include <QImage>

#include "core/frame_client.h"
#include "core/frame_clock.h"

namespace grivvet {

class OffscreenHost : public FrameHost {
 public:
  explicit OffscreenHost(QSize logicalSize = QSize(1280, 720), double devicePixelRatio = 1.0);
  ~OffscreenHost() override;

  // Sets (or clears with nullptr) the root; the host does not own it.
  void setClient(FrameClient* client);
  FrameClient* client() const { return client_; }

  void resize(QSize logicalSize, double devicePixelRatio);
  // Colour the image is cleared to before each render (transparent by default); not cleared
  // for a client that covers the whole frame (FrameClient::coversFrame).
  void setClearColor(QColor color) { clearColor_ = color; }

  // One whole frame: tickers, update, render into image(), post-frame callbacks.
  const QImage& pump(double dt);
  // `frames` frames of dt each; returns the last image.
  const QImage& pump(double dt, int frames);
  // A frame without rendering: tickers, update, post-frame callbacks.
  void advance(double dt);

  // The last rendered frame: ARGB32_Premultiplied, logical size x device pixel ratio.
  const QImage& image() const { return image_; }
  // The last requested cursor shape.
  Qt::CursorShape cursor() const { return cursor_; }

  // Input, forwarded to the client at once.
  void sendPointer(const PointerEvent& event);
  void sendKey(const KeyEvent& event);
  void sendWheel(const WheelEvent& event);
  // Shorthands: a press, a release, a move and a press+release at a logical point.
  void pointerDown(QPointF at, Qt::MouseButton button = Qt::LeftButton);
  void pointerUp(QPointF at, Qt::MouseButton button = Qt::LeftButton);
  void pointerMove(QPointF at);
  void tap(QPointF at);

  FrameClock& clock() override { return clock_; }
  QSize logicalSize() const override { return size_; }
  double devicePixelRatio() const override { return dpr_; }
  void setCursor(Qt::CursorShape shape) override { cursor_ = shape; }

 private:
  void frame(double dt, bool render);

  FrameClock clock_;
  FrameClient* client_ = nullptr;
  QSize size_;
  double dpr_;
  QColor clearColor_ = Qt::transparent;
  QImage image_;
  Qt::MouseButtons buttons_ = Qt::NoButton;
  Qt::CursorShape cursor_ = Qt::ArrowCursor;
};

}  // namespace grivvet
