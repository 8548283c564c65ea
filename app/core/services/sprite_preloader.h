#pragma once
// SpritePreloader: warms the engine's image cache in the background with every species' idle
// sprite and the forest backdrop, so the first scenes find them there, and reports its progress
// through spritePreloadProvider.

#include "grivvet/state/providers.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

#include <memory>

namespace grivvet {
class ImageCache;
}

namespace grivvet::app {

class AssetDeliveryService;

struct SpritePreloadProgress {
  int loaded = 0;
  int total = 0;
  bool done = false;
  bool operator==(const SpritePreloadProgress&) const = default;
};

class SpritePreloadNotifier : public ui::ChangeNotifier {
 public:
  const SpritePreloadProgress& state() const { return state_; }
  // loaded 0, the total, done exactly when the total is 0.
  void setTotal(int total);
  // One more loaded; done once loaded reaches the total.
  void increment();
  // loaded := total, done.
  void markDone();
  // Expires with the notifier: a preload still decoding when its owner goes stops there.
  std::weak_ptr<const void> lifetime() const { return lifetime_; }

 private:
  void replace(SpritePreloadProgress next);
  SpritePreloadProgress state_;
  std::shared_ptr<const void> lifetime_ = std::make_shared<int>(0);
};

extern const state::NotifierProvider<SpritePreloadNotifier> spritePreloadProvider;

class SpritePreloader {
 public:
  // The 23 paths under "assets/images/": each species' idle sprite in species order, then the
  // three forest backdrop layers.
  static QStringList paths();
  // Tries every path once (all at once) and ends with markDone; never fails. The cache and the
  // delivery default to the process-wide ones.
  static QCoro::Task<void> preloadAll(SpritePreloadNotifier& progress, ImageCache* cache = nullptr,
                                      AssetDeliveryService* delivery = nullptr);
};

}  // namespace grivvet::app
