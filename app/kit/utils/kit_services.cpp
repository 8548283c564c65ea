#include "kit/utils/kit_services.h"

#include "assets/asset_bundle.h"
#include "canvas/cache_registry.h"
#include "core/services/app_asset_loader.h"
#include "core/services/asset_delivery_service.h"
#include "engine/image_cache.h"
#include "grivvet/ui/framework.h"

#include <optional>

namespace grivvet::kit {
namespace {
KitSound::Player& player() {
  static KitSound::Player p;
  return p;
}
// The kit's pictures by asset path. Portraits and plates are pixel art of few colours: packed (a
// tenth of their pixels' bytes) once no screen holds them when a battle ends, unpacked again by
// the screen that next asks. Every species a player meets adds its portrait, so unpacked they
// would only grow.
ImageCache& pictures() {
  static ImageCache cache(AssetBundle::shared(), QString());
  // Whoever drew a picture during the battle's screens holds it still; the rest is packed again.
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "kit pictures",
                          .scope = CacheRegistry::Scope::battle,
                          .bytes = [] { return cache.bytes(); },
                          .release = [] { cache.trim(); }});
  return cache;
}

// The start-up's UI sheets hold some of the same files (the item icon sheets), decoded alike.
std::optional<QImage> uiSheet(const QString& assetPath) {
  const auto sheets = app::AppAssetLoader::spriteSheets();
  if (!sheets) return std::nullopt;
  const auto it = sheets->constFind(assetPath);
  if (it == sheets->constEnd()) return std::nullopt;
  return *it;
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

// The picture held for `assetPath`, by the kit or by the start-up's sheets.
std::optional<QImage> heldPicture(const QString& assetPath) {
  if (pictures().contains(assetPath)) return pictures().get(assetPath);
  return uiSheet(assetPath);
}

}  // namespace

QImage KitImages::get(const QString& assetPath) {
  if (auto held = heldPicture(assetPath)) return *std::move(held);
  QImage img = decodeAsset(assetPath);
  if (!img.isNull()) pictures().putPackLater(assetPath, img);
  return img;
}

QImage KitImages::decode(const QString& assetPath) {
  if (auto held = heldPicture(assetPath)) return *std::move(held);
  return decodeAsset(assetPath);
}

QCoro::Task<void> KitImages::preload(QStringList assetPaths) {
  for (const QString& path : assetPaths) {
    if (pictures().contains(path) || uiSheet(path)) continue;
    const auto bytes = app::AssetDeliveryService::instance().loadAssetBytes(path);
    if (!bytes) continue;
    auto decoding = app::decodeImageOffThread(*bytes);
    const QImage image = co_await std::move(decoding);
    if (!image.isNull()) pictures().putPackLater(path, image);
  }
}

bool KitImages::holds(const QString& assetPath) {
  return pictures().contains(assetPath);
}

void KitImages::release(const QStringList& assetPaths) {
  for (const QString& path : assetPaths) pictures().evict(path);
}

void KitImages::put(const QString& assetPath, QImage image) {
  pictures().putPackLater(assetPath, std::move(image));
}

void KitImages::clear() {
  pictures().evictAll();
}

const ui::GlobalKey& DebugScreenshotServer::boundaryKey() {
  static const ui::GlobalKey* key = new ui::GlobalKey();
  return *key;
}

}  // namespace grivvet::kit
