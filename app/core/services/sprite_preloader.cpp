/*
 * Loads a fixed list of sprites into the image cache and publishes a loaded, total and done state
 * for listeners. The preloader sets the total and starts one coroutine per path; each fills the
 * cache if needed and then counts itself. The notifier is passed as a plain pointer, so its
 * lifetime token is checked after a wait before the notifier is used again.
 */
#include "core/services/sprite_preloader.h"

#include "core/services/asset_delivery_service.h"
#include "core/utils/logging.h"
#include "core/wall_timers.h"
#include "engine/image_cache.h"
#include "models/species.h"

#include <vector>

namespace grivvet::app {

void SpritePreloadNotifier::replace(SpritePreloadProgress next) {
  state_ = next;
  notifyListeners();
}

void SpritePreloadNotifier::setTotal(int total) {
  replace({0, total, total == 0});
}

// With a total of 23, the 22nd call leaves done false, and the 23rd sets loaded to 23 and done to
// true.
void SpritePreloadNotifier::increment() {
  const int loaded = state_.loaded + 1;
  replace({loaded, state_.total, loaded >= state_.total});
}

void SpritePreloadNotifier::markDone() {
  replace({state_.total, state_.total, true});
}

const state::NotifierProvider<SpritePreloadNotifier> spritePreloadProvider([](state::Ref&) {
  return std::make_shared<SpritePreloadNotifier>();
});

QStringList SpritePreloader::paths() {
  QStringList out;
  for (Species s : allSpecies())
    out << QStringLiteral("characters/%1/idle.png")
               .arg(QString::fromStdString(std::string(nameOf(s))));
  out << QStringLiteral("backgrounds/forest/bg_far.png")
      << QStringLiteral("backgrounds/forest/bg_near.png")
      << QStringLiteral("backgrounds/forest/fg.png");
  return out;
}

namespace {

QCoro::Task<void> preloadOne(QString path, SpritePreloadNotifier* progress, ImageCache* cache,
                             AssetDeliveryService* delivery) {
  // The token is taken before the first suspension, while the notifier is known to exist;
  // afterwards the raw pointer alone could not tell whether it still does.
  const std::weak_ptr<const void> owner = progress->lifetime();
  try {
    if (!cache->contains(path)) {
      // Decoded off the UI thread, so the start screen keeps drawing while the sheets load.
      auto loading = delivery->loadImageOffThread(path);
      QImage image = co_await std::move(loading);
      if (owner.expired()) co_return;
      if (image.isNull()) {
        Debug::error("Preload miss (bundle+cache+CDN all failed) for " + path);
      } else if (!cache->contains(path)) {
        // The cache was asked again just before this, because another loader may have stored the
        // same path while this coroutine was suspended.
        cache->put(path, std::move(image));
      }
    }
  } catch (const std::exception& e) {
    Debug::error("Preload failed for " + path + ": " + QString::fromUtf8(e.what()),
                 describeError(e));
  } catch (...) {
    Debug::error("Preload failed for " + path + ": unknown error");
  }
  // Misses and caught failures are counted too, so one broken asset does not hold the progress
  // below its total.
  progress->increment();
  co_return;
}

}  // namespace

QCoro::Task<void> SpritePreloader::preloadAll(SpritePreloadNotifier& progress, ImageCache* cache,
                                              AssetDeliveryService* delivery) {
  ImageCache* images = cache ? cache : &ImageCache::shared();
  AssetDeliveryService* source = delivery ? delivery : &AssetDeliveryService::instance();
  const QStringList list = paths();
  progress.setTotal(int(list.size()));
  Debug::log(QStringLiteral("Preloading %1 sprite assets...").arg(list.size()),
             QStringLiteral("SpritePreloader"));
  Stopwatch watch;
  std::vector<QCoro::Task<void>> tasks;
  tasks.reserve(std::size_t(list.size()));
  // A QCoro task starts running when it is created, so the loads overlap from here on; the loop
  // below only waits for them one after another.
  for (const QString& path : list) tasks.push_back(preloadOne(path, &progress, images, source));
  const std::weak_ptr<const void> owner = progress.lifetime();
  for (auto& task : tasks) co_await std::move(task);
  // The decodes' finished tasks and futures kept copies of the sheets, so the cache took them
  // unpacked as well as packed (16 MB a species): now that those are gone, only packed stay.
  tasks.clear();
  images->trim();
  // Trimming needs just the cache and runs even when the notifier has gone, while the lines below
  // need the notifier itself.
  if (owner.expired()) co_return;
  progress.markDone();
  Debug::log(QStringLiteral("Preload complete in %1ms").arg(watch.elapsedMicros() / 1000),
             QStringLiteral("SpritePreloader"));
}

}  // namespace grivvet::app
