#include "core/services/asset_delivery_service.h"

#include "assets/asset_bundle.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <algorithm>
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

QCoro::Task<QImage> decodeImageOffThread(QByteArray bytes, DecodePriority priority) {
  auto promise = std::make_shared<QPromise<QImage>>();
  QFuture<QImage> future = promise->future();
  promise->start();
  startupDecodePool().start(
      [promise, data = std::move(bytes)] {
        promise->addResult(decodeImage(data));
        promise->finish();
      },
      priority == DecodePriority::First ? 1 : 0);
  QImage image = co_await future;
  // The future's result shares the pixels, and the awaiter's own copy of the future goes only
  // later, on the event loop: taken out, the pixels are the caller's alone, so a cache that packs
  // them can let the full ones go at once.
  (void)future.takeResult();
  co_return image;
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
