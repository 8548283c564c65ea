#include "kit/utils/kit_services.h"

#include "assets/asset_bundle.h"
#include "canvas/cache_registry.h"
#include "core/services/asset_delivery_service.h"
#include "grivvet/ui/framework.h"

#include <QHash>

namespace grivvet::kit {
namespace {
KitSound::Player& player() {
  static KitSound::Player p;
  return p;
}
QHash<QString, QImage>& images() {
  static QHash<QString, QImage> cache;
  // The hub's pictures, asked for by path; bounded by the few paths the kit draws.
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "kit pictures", .bytes = [] {
                            std::size_t total = 0;
                            for (const QImage& image : cache)
                              total += std::size_t(image.sizeInBytes());
                            return total;
                          }});
  return cache;
}
}  // namespace

void KitSound::setPlayer(Player p) {
  player() = std::move(p);
}

void KitSound::play(const QString& name, const SfxOptions& options) {
  try {
    if (player()) player()(name, options);
  } catch (...) {
    // A sound failure never stops the action.
  }
}

namespace {
QImage decodeAsset(const QString& assetPath) {
  // Through the app's one asset reader, which also remembers what is absent.
  const auto bytes = app::AssetDeliveryService::instance().loadAssetBytes(assetPath);
  return bytes ? decodeImage(*bytes) : QImage();
}
}  // namespace

QImage KitImages::get(const QString& assetPath) {
  auto it = images().constFind(assetPath);
  if (it != images().constEnd()) return *it;
  QImage img = decodeAsset(assetPath);
  if (!img.isNull()) images().insert(assetPath, img);
  return img;
}

QImage KitImages::decode(const QString& assetPath) {
  auto it = images().constFind(assetPath);
  return it != images().constEnd() ? *it : decodeAsset(assetPath);
}

QCoro::Task<void> KitImages::preload(QStringList assetPaths) {
  for (const QString& path : assetPaths) {
    if (images().contains(path)) continue;
    const auto bytes = app::AssetDeliveryService::instance().loadAssetBytes(path);
    if (!bytes) continue;
    auto decoding = app::decodeImageOffThread(*bytes);
    QImage image = co_await std::move(decoding);
    if (!image.isNull()) images().insert(path, std::move(image));
  }
}

bool KitImages::holds(const QString& assetPath) {
  return images().contains(assetPath);
}

void KitImages::release(const QStringList& assetPaths) {
  for (const QString& path : assetPaths) images().remove(path);
}

void KitImages::put(const QString& assetPath, QImage image) {
  images().insert(assetPath, std::move(image));
}

void KitImages::clear() {
  images().clear();
}

const ui::GlobalKey& DebugScreenshotServer::boundaryKey() {
  static const ui::GlobalKey* key = new ui::GlobalKey();
  return *key;
}

}  // namespace grivvet::kit
