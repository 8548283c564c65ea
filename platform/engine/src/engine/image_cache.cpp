#include "engine/image_cache.h"

#include "assets/asset_bundle.h"

namespace grivvet {

ImageCache::ImageCache(AssetBundle& bundle, QString prefix)
    : bundle_(bundle), prefix_(std::move(prefix)) {}

ImageCache& ImageCache::shared() {
  static ImageCache cache(AssetBundle::shared());
  return cache;
}

void ImageCache::put(const QString& key, QImage image) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied && !image.isNull())
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  images_.insert(key, std::move(image));
}

QImage ImageCache::loadNow(const QString& key) {
  auto it = images_.constFind(key);
  if (it != images_.constEnd()) return *it;
  QImage image = bundle_.loadImage(prefix_ + key);
  if (image.isNull()) return image;
  put(key, image);
  return images_.value(key);
}

QCoro::Task<QImage> ImageCache::load(QString key) {
  co_return loadNow(key);
}

}  // namespace grivvet
