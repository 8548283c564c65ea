/*
 * Makes an image at once but hands it to the callback through the application's event queue, one
 * hand-over at a time per sink. convert() and deliver() both refuse while one is pending, then
 * raise the flag and pass start() an image or none. The queued call holds the flag's shared state
 * only weakly, so destroying the sink drops the delivery.
 */
#include "canvas/pixel_image_sink.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace grivvet {

namespace {
bool failingForTests = false;
}

struct PixelImageSink::State {
  bool pending = false;
};

PixelImageSink::PixelImageSink() : state_(std::make_shared<State>()) {}
PixelImageSink::~PixelImageSink() = default;

bool PixelImageSink::pending() const {
  return state_->pending;
}

void PixelImageSink::setFailingForTests(bool failing) {
  failingForTests = failing;
}

bool PixelImageSink::convert(const std::uint8_t* rgba, int width, int height, Done done) {
  if (state_->pending) return false;
  state_->pending = true;
  std::optional<QImage> made;
  if (rgba && width > 0 && height > 0 && !failingForTests) {
    // Premultiplied, the raster engine's own format, so drawing it costs no conversion. Made
    // now, straight from the caller's buffer, rather than copied and converted on the next turn.
    const QImage view(rgba, width, height, qsizetype(width) * 4, QImage::Format_RGBA8888);
    // The format differs from the view's, so the result owns its pixels and the caller may reuse
    // the buffer afterwards.
    QImage image = view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) made = std::move(image);
  }
  return start(std::move(made), std::move(done));
}

bool PixelImageSink::deliver(QImage image, Done done) {
  if (state_->pending) return false;
  state_->pending = true;
  std::optional<QImage> made;
  if (!image.isNull() && !failingForTests) made = std::move(image);
  return start(std::move(made), std::move(done));
}

bool PixelImageSink::start(std::optional<QImage> made, Done done) {
  std::weak_ptr<State> weak = state_;
  auto hand = [weak, made = std::move(made), done = std::move(done)]() mutable {
    auto state = weak.lock();
    if (!state) return;
    // Lowered before the callback runs, so the callback can start the next conversion itself.
    state->pending = false;
    if (done) done(std::move(made));
  };
  auto* app = QCoreApplication::instance();
  // Without an application object nothing can be queued, so the callback runs before start()
  // returns.
  if (!app) {
    hand();
    return true;
  }
  QMetaObject::invokeMethod(app, std::move(hand), Qt::QueuedConnection);
  return true;
}

}  // namespace grivvet
