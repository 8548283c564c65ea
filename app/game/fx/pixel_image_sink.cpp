#include "fx/pixel_image_sink.h"

#include <QCoreApplication>
#include <QMetaObject>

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
  std::optional<QImage> made;
  if (rgba && width > 0 && height > 0 && !failingForTests) {
    // Premultiplied, the raster engine's own format, so drawing it costs no conversion. Made
    // here in one pass rather than copied and converted later: the effects' buffers are mostly
    // clear or opaque texels, which need no arithmetic.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) {
      for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rgba + std::size_t(y) * std::size_t(width) * 4;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, in += 4) {
          const QRgb argb = qRgba(in[0], in[1], in[2], in[3]);
          out[x] = in[3] == 0 ? 0u : in[3] == 255 ? argb : qPremultiply(argb);
        }
      }
      made = std::move(image);
    }
  }
  std::weak_ptr<State> weak = state_;
  auto deliver = [weak, made = std::move(made), done = std::move(done)]() mutable {
    auto state = weak.lock();
    if (!state) return;
    state->pending = false;
    if (done) done(std::move(made));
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
