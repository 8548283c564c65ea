#include "core/window_host.h"

#include <QAbstractNativeEventFilter>
#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QExposeEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>

namespace grivvet {

class WindowHost::Window : public QWindow {
 public:
  explicit Window(WindowHost& host) : host_(host), store_(this) {
    setSurfaceType(QSurface::RasterSurface);
  }

  QBackingStore& store() { return store_; }

 protected:
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::UpdateRequest:
        host_.renderFrame();
        return true;
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        if (host_.client_) host_.client_->focusChanged(e->type() == QEvent::FocusIn);
        break;
      case QEvent::Enter:
      case QEvent::Leave:
        if (host_.client_) {
          PointerEvent p;
          p.kind =
              e->type() == QEvent::Enter ? PointerEvent::Kind::Enter : PointerEvent::Kind::Leave;
          if (e->type() == QEvent::Enter) p.position = static_cast<QEnterEvent*>(e)->position();
          host_.client_->pointerEvent(p);
        }
        break;
      default:
        break;
    }
    return QWindow::event(e);
  }

  void exposeEvent(QExposeEvent*) override { host_.exposed(); }
  void resizeEvent(QResizeEvent*) override { host_.resized(); }

  void mousePressEvent(QMouseEvent* e) override { forward(e, PointerEvent::Kind::Down); }
  void mouseReleaseEvent(QMouseEvent* e) override { forward(e, PointerEvent::Kind::Up); }
  void mouseMoveEvent(QMouseEvent* e) override { forward(e, PointerEvent::Kind::Move); }

  void keyPressEvent(QKeyEvent* e) override { forwardKey(e, KeyEvent::Kind::Press); }
  void keyReleaseEvent(QKeyEvent* e) override { forwardKey(e, KeyEvent::Kind::Release); }

  void wheelEvent(QWheelEvent* e) override {
    if (!host_.client_) return;
    WheelEvent w;
    w.position = e->position();
    w.angleDelta = QPointF(e->angleDelta());
    w.pixelDelta = QPointF(e->pixelDelta());
    w.modifiers = e->modifiers();
    host_.client_->wheelEvent(w);
  }

 private:
  void forward(QMouseEvent* e, PointerEvent::Kind kind) {
    if (!host_.client_) return;
    PointerEvent p;
    p.kind = kind;
    p.position = e->position();
    p.button = e->button();
    p.buttons = e->buttons();
    p.modifiers = e->modifiers();
    host_.client_->pointerEvent(p);
  }

  void forwardKey(QKeyEvent* e, KeyEvent::Kind kind) {
    if (!host_.client_) return;
    KeyEvent k;
    k.kind = kind;
    k.key = e->key();
    k.modifiers = e->modifiers();
    k.text = e->text();
    k.autoRepeat = e->isAutoRepeat();
    host_.client_->keyEvent(k);
  }

  WindowHost& host_;
  QBackingStore store_;
};

// A window destroyed from outside (a tool that destroys it without asking it to close) leaves
// nothing to show or to close: the program then ends the normal way, as on a close request.
class WindowHost::DestroyWatch : public QAbstractNativeEventFilter {
 public:
  explicit DestroyWatch(QWindow& window) : window_(window) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !window_.handle()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    if (destroyed->window == xcb_window_t(window_.winId()) && window_.isVisible())
      QCoreApplication::quit();
    return false;
  }

 private:
  QWindow& window_;
};

WindowHost::WindowHost()
    : window_(std::make_unique<Window>(*this)), pace_(std::make_unique<QTimer>()) {
  timer_.start();
  pace_->setSingleShot(true);
  pace_->setTimerType(Qt::PreciseTimer);
  QObject::connect(pace_.get(), &QTimer::timeout, [this] { window_->requestUpdate(); });
  clock_.onFrameNeeded = [this] { scheduleFrame(); };
  if (auto* app = QCoreApplication::instance()) {
    destroyWatch_ = std::make_unique<DestroyWatch>(*window_);
    app->installNativeEventFilter(destroyWatch_.get());
  }
}

WindowHost::~WindowHost() {
  if (destroyWatch_)
    if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(destroyWatch_.get());
  clock_.onFrameNeeded = nullptr;
  if (client_) client_->attach(nullptr);
}

QWindow* WindowHost::window() const {
  return window_.get();
}

void WindowHost::setClient(FrameClient* client) {
  if (client_ == client) return;
  if (client_) client_->attach(nullptr);
  client_ = client;
  shown_ = false;
  if (client_) {
    client_->attach(this);
    client_->resize(logicalSize(), devicePixelRatio());
  }
  scheduleFrame();
}

QSize WindowHost::logicalSize() const {
  return window_->size();
}

double WindowHost::devicePixelRatio() const {
  return window_->devicePixelRatio();
}

void WindowHost::setCursor(Qt::CursorShape shape) {
  window_->setCursor(QCursor(shape));
}

void WindowHost::scheduleFrame() {
  if (updatePending_) return;
  updatePending_ = true;
  if (lastFrameNs_ < 0) {
    requestedAtNs_ = timer_.nsecsElapsed();
    window_->requestUpdate();
    return;
  }
  // The platform asks again after a few milliseconds whatever the display shows: frames that run
  // back to back wait for the display's next refresh instead, so an idle screen that keeps a
  // clock running ticks at the display's rate, not several times faster.
  const QScreen* screen = window_->screen();
  const double hz = screen && screen->refreshRate() >= 24 ? screen->refreshRate() : 60.0;
  // The platform's own wait (about 5 ms) comes on top of the timer's.
  const qint64 dueNs = lastFrameNs_ + qint64(1e9 / hz) - 5'000'000;
  const qint64 waitMs = (dueNs - timer_.nsecsElapsed()) / 1'000'000;
  if (waitMs > 0)
    pace_->start(int(waitMs));
  else
    window_->requestUpdate();
}

void WindowHost::exposed() {
  shown_ = false;
  if (window_->isExposed()) renderFrame();
}

void WindowHost::resized() {
  const QSize size = window_->size();
  const double dpr = window_->devicePixelRatio();
  window_->store().resize(size);
  shown_ = false;
  if (client_) client_->resize(size, dpr);
  if (window_->isExposed()) scheduleFrame();
}

void WindowHost::renderFrame() {
  updatePending_ = false;
  // A hidden or minimised window runs nothing; its expose event starts the frames again.
  if (!window_->isExposed()) {
    lastFrameNs_ = -1;
    return;
  }
  const qint64 nowNs = timer_.nsecsElapsed();
  // Back-to-back frames measure from the previous one; the first frame after idling measures
  // from the moment it was asked for, so animations that start then begin at their start.
  const qint64 fromNs =
      lastFrameNs_ >= 0 ? lastFrameNs_ : (requestedAtNs_ >= 0 ? requestedAtNs_ : nowNs);
  const double dt = std::clamp(double(nowNs - fromNs) / 1e9, 0.0, maxDt_);

  clock_.beginFrame(dt);
  if (client_) client_->update(dt);

  // A frame that changes nothing leaves the window as it is.
  const bool changed = !shown_ || !needsRender_ || needsRender_();
  if (changed && !window_->size().isEmpty()) {
    const QSize size = window_->size();
    const double dpr = window_->devicePixelRatio();
    QBackingStore& store = window_->store();
    if (store.size() != size) store.resize(size);
    const QRect rect(QPoint(0, 0), size);
    store.beginPaint(QRegion(rect));
    if (QPaintDevice* device = store.paintDevice()) {
      QPainter painter(device);
      const QSize pixels(int(std::lround(size.width() * dpr)),
                         int(std::lround(size.height() * dpr)));
      const QRect covered = client_ ? client_->coveredArea(pixels) : QRect();
      if (covered != QRect(QPoint(0, 0), pixels)) {
        // The logical pixels wholly inside the covered device ones keep what they hold.
        const QRect inner(
            QPoint(int(std::ceil(covered.left() / dpr)), int(std::ceil(covered.top() / dpr))),
            QPoint(int(std::floor((covered.right() + 1) / dpr)) - 1,
                   int(std::floor((covered.bottom() + 1) / dpr)) - 1));
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& part : QRegion(rect).subtracted(covered.isEmpty() ? QRect() : inner))
          painter.fillRect(part, clearColor_);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
      }
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      if (client_) client_->render(painter, QSizeF(size), dpr);
    }
    store.endPaint();
    store.flush(QRegion(rect));
    shown_ = true;
    ++framesRendered_;
  }

  // endFrame may ask for the next frame through onFrameNeeded; lastFrameNs_ must be set first.
  lastFrameNs_ = nowNs;
  requestedAtNs_ = -1;
  clock_.onFrameNeeded = nullptr;
  clock_.endFrame();
  clock_.onFrameNeeded = [this] { scheduleFrame(); };
  if (clock_.needsFrame())
    scheduleFrame();
  else
    lastFrameNs_ = -1;  // idle: the next frame measures from its request
}

}  // namespace grivvet
