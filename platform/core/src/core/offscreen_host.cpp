/*
 * Runs a FrameClient without a window, one frame at a time. Both pump overloads and advance go
 * through frame(), which begins the clock's frame, updates the client, paints into image_ if asked
 * and ends the clock's frame. Input goes straight to the client, and the pointer shorthands build
 * their events on buttons_, the state left by the last pointer event. The client is borrowed, so
 * it must outlive the host or be taken off first.
 */
#include "core/offscreen_host.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace grivvet {

namespace {

// Fills `image` with `color` outside `covered`: the bands above and below it, and each row's
// ends beside it.
void clearOutside(QImage& image, QRect covered, const QColor& color) {
  covered &= image.rect();
  if (covered.isEmpty()) {
    image.fill(color);
    return;
  }
  if (covered == image.rect()) return;
  // The rows are written as raw premultiplied pixels, so the colour has to be converted first.
  const QRgb value = qPremultiply(color.rgba());
  const int w = image.width();
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
    if (y < covered.top() || y > covered.bottom()) {
      std::fill_n(row, w, value);
      continue;
    }
    std::fill_n(row, covered.left(), value);
    // QRect::right() is inclusive: left 2 and width 5 give right 6, and clearing resumes at 7.
    std::fill(row + covered.right() + 1, row + w, value);
  }
}

}  // namespace

void FrameHost::requestFrame() {
  clock().requestFrame();
}

OffscreenHost::OffscreenHost(QSize logicalSize, double devicePixelRatio)
    : size_(logicalSize), dpr_(devicePixelRatio) {}

OffscreenHost::~OffscreenHost() {
  if (client_) client_->attach(nullptr);
}

void OffscreenHost::setClient(FrameClient* client) {
  if (client_ == client) return;
  // The old client is detached before the new one is attached, and the new one has its host before
  // it learns the size.
  if (client_) client_->attach(nullptr);
  client_ = client;
  if (client_) {
    client_->attach(this);
    client_->resize(size_, dpr_);
  }
}

void OffscreenHost::resize(QSize logicalSize, double devicePixelRatio) {
  size_ = logicalSize;
  dpr_ = devicePixelRatio;
  if (client_) client_->resize(size_, dpr_);
}

const QImage& OffscreenHost::pump(double dt) {
  frame(dt, true);
  return image_;
}

const QImage& OffscreenHost::pump(double dt, int frames) {
  // Every frame updates but only the last one paints. A count of 0 runs nothing and returns the
  // previous image.
  for (int i = 0; i < frames; ++i) frame(dt, i == frames - 1);
  return image_;
}

void OffscreenHost::advance(double dt) {
  frame(dt, false);
}

void OffscreenHost::frame(double dt, bool render) {
  clock_.beginFrame(dt);
  if (client_) client_->update(dt);
  if (render) {
    const QSize pixels(int(std::lround(size_.width() * dpr_)),
                       int(std::lround(size_.height() * dpr_)));
    if (image_.size() != pixels || image_.format() != QImage::Format_ARGB32_Premultiplied)
      image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(dpr_);
    // Asked after update(), so the area matches the state about to be drawn. Pixels inside it keep
    // the previous frame when the image is reused.
    clearOutside(image_, client_ ? client_->coveredArea(pixels) : QRect(), clearColor_);
    if (client_ && !image_.isNull()) {  // a zero size has nothing to paint on
      // The painter's scope ends before endFrame(), so post-frame callbacks find the image
      // finished.
      QPainter painter(&image_);
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      client_->render(painter, QSizeF(size_), dpr_);
    }
  }
  clock_.endFrame();
}

void OffscreenHost::sendPointer(const PointerEvent& event) {
  // Stored even without a client, so later shorthands still report the right held buttons.
  buttons_ = event.buttons;
  if (client_) client_->pointerEvent(event);
}

void OffscreenHost::sendKey(const KeyEvent& event) {
  if (client_) client_->keyEvent(event);
}

void OffscreenHost::sendWheel(const WheelEvent& event) {
  if (client_) client_->wheelEvent(event);
}

void OffscreenHost::pointerDown(QPointF at, Qt::MouseButton button) {
  PointerEvent e;
  e.kind = PointerEvent::Kind::Down;
  e.position = at;
  e.button = button;
  e.buttons = buttons_ | button;
  sendPointer(e);
}

void OffscreenHost::pointerUp(QPointF at, Qt::MouseButton button) {
  PointerEvent e;
  e.kind = PointerEvent::Kind::Up;
  e.position = at;
  e.button = button;
  e.buttons = buttons_ & ~Qt::MouseButtons(button);
  sendPointer(e);
}

void OffscreenHost::pointerMove(QPointF at) {
  PointerEvent e;
  e.kind = PointerEvent::Kind::Move;
  e.position = at;
  e.buttons = buttons_;
  sendPointer(e);
}

void OffscreenHost::tap(QPointF at) {
  pointerDown(at);
  pointerUp(at);
}

}  // namespace grivvet
