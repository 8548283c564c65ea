#include "fx/pixel_image_sink.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstring>

namespace grivvet::fx {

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
  std::optional<QImage> copy;
  if (rgba && width > 0 && height > 0 && !failingForTests) {
    QImage image(width, height, QImage::Format_RGBA8888);
    if (!image.isNull()) {
      for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), rgba + std::size_t(y) * std::size_t(width) * 4,
                    std::size_t(width) * 4);
      copy = std::move(image);
    }
  }
  std::weak_ptr<State> weak = state_;
  auto deliver = [weak, copy = std::move(copy), done = std::move(done)]() mutable {
    auto state = weak.lock();
    if (!state) return;
    state->pending = false;
    std::optional<QImage> out;
    if (copy) {
      // Premultiplied, the raster engine's own format, so drawing it costs no conversion.
      QImage converted = copy->convertToFormat(QImage::Format_ARGB32_Premultiplied);
      if (!converted.isNull()) out = std::move(converted);
    }
    if (done) done(std::move(out));
  };
  auto* app = QCoreApplication::instance();
  if (!app) {
    deliver();
    return true;
  }
  QMetaObject::invokeMethod(app, std::move(deliver), Qt::QueuedConnection);
  return true;
}

}  // namespace grivvet::fx
