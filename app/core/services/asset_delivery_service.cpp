#include "core/services/asset_delivery_service.h"

#include "assets/asset_bundle.h"
#include "canvas/texel_size.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <coroutine>
#include <memory>

namespace grivvet::app {

RequiredAssetError::RequiredAssetError(const QString& path)
    : std::runtime_error(("Required asset unavailable: " + path).toStdString()) {}

ImageDecodeError::ImageDecodeError(const QString& path)
    : std::runtime_error(("Image could not be decoded: " + path).toStdString()) {}

AssetDeliveryService& AssetDeliveryService::instance() {
  static AssetDeliveryService service(bundleReader(AssetBundle::shared()));
  return service;
}

AssetDeliveryService::Reader AssetDeliveryService::bundleReader(AssetBundle& bundle) {
  return [&bundle](const QString& path) {
    return bundle.loadBytes(path, AssetBundle::Source::Bundle);
  };
}

AssetDeliveryService::AssetDeliveryService(Reader reader) : reader_(std::move(reader)) {}

std::optional<QByteArray> AssetDeliveryService::loadAssetBytes(const QString& path) {
  if (missing_.contains(path)) return std::nullopt;
  std::optional<QByteArray> bytes;
  try {
    bytes = reader_(path);
  } catch (...) {
    bytes.reset();
  }
  if (!bytes) missing_.insert(path);
  return bytes;
}

QByteArray AssetDeliveryService::loadRequiredAssetBytes(const QString& path) {
  auto bytes = loadAssetBytes(path);
  if (!bytes) throw RequiredAssetError(path);
  return *std::move(bytes);
}

QImage AssetDeliveryService::loadImage(const QString& path) {
  const QString full = QStringLiteral("assets/images/") + path;
  const auto bytes = loadAssetBytes(full);
  if (!bytes) return {};
  QImage image = decodeImage(*bytes);
  if (image.isNull()) throw ImageDecodeError(full);
  return image;
}

namespace {

// Start-up's own few threads: the global pool would take every core from the frames (and from
// whatever else runs on the machine) for one burst of decoding.
QThreadPool& startupDecodePool() {
  static QThreadPool pool;
  static const bool sized = [] {
    pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, kStartupDecodeThreads));
    // Drained with the application, as Qt drains its global pool.
    qAddPostRoutine(finishImageDecodes);
    return true;
  }();
  (void)sized;
  return pool;
}

}  // namespace

void finishImageDecodes() {
  startupDecodePool().clear();
  startupDecodePool().waitForDone();
}

// The test runner's hook: test processes keep their application to exit, so the post routine
// above never runs there.
extern "C" void grivvetFinishBackgroundWork() {
  finishImageDecodes();
}

namespace {

// One decode handed from its worker to the coroutine waiting on the application's thread: the
// worker wakes the waiter through that thread's event loop, once; a waiter whose coroutine went
// meanwhile is not woken. The pixels move to the waiter, so they are the caller's alone and a
// cache that packs them can let the full ones go at once.
class DecodeOnWorker {
 public:
  DecodeOnWorker(QByteArray bytes, DecodePriority priority, DecodedSize size)
      : bytes_(std::move(bytes)), priority_(priority), size_(size) {}
  DecodeOnWorker(DecodeOnWorker&&) = default;
  DecodeOnWorker(const DecodeOnWorker&) = delete;
  DecodeOnWorker& operator=(const DecodeOnWorker&) = delete;
  DecodeOnWorker& operator=(DecodeOnWorker&&) = delete;
  ~DecodeOnWorker() {
    if (handOver_) handOver_->waiting = false;
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    handOver_ = std::make_shared<HandOver>(HandOver{.waiter = waiter});
    startupDecodePool().start(
        [handOver = handOver_, data = std::move(bytes_), size = size_] {
          QImage image = decodeImage(data);
          if (size == DecodedSize::TexelSize) image = atTexelSize(image);
          QMetaObject::invokeMethod(
              QCoreApplication::instance(),
              [handOver, image = std::move(image)]() mutable {
                if (!handOver->waiting) return;
                handOver->image = std::move(image);
                handOver->waiter.resume();
              },
              Qt::QueuedConnection);
        },
        priority_ == DecodePriority::First ? 1 : 0);
  }
  QImage await_resume() { return std::move(handOver_->image); }

 private:
  struct HandOver {
    std::coroutine_handle<> waiter;
    QImage image;
    // Read and written on the application's thread only.
    bool waiting = true;
  };
  QByteArray bytes_;
  DecodePriority priority_;
  DecodedSize size_;
  std::shared_ptr<HandOver> handOver_;
};

}  // namespace

QCoro::Task<QImage> decodeImageOffThread(QByteArray bytes, DecodePriority priority,
                                         DecodedSize size) {
  co_return co_await DecodeOnWorker(std::move(bytes), priority, size);
}

QCoro::Task<QImage> AssetDeliveryService::loadImageOffThread(QString path) {
  const QString full = QStringLiteral("assets/images/") + path;
  const auto bytes = loadAssetBytes(full);
  if (!bytes) co_return QImage();
  auto decoding = decodeImageOffThread(*bytes);
  QImage image = co_await std::move(decoding);
  if (image.isNull()) throw ImageDecodeError(full);
  co_return image;
}

std::optional<QByteArray> AssetDeliveryService::loadAudioBytes(const QString& path) {
  return loadAssetBytes(path);
}

}  // namespace grivvet::app
