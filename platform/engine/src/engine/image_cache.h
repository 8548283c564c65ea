#pragma once
// ImageCache: the one process-wide cache of decoded images, shared by every game (a hidden game
// can warm what a visible one uses). Keys are paths under "assets/images/" of the asset bundle,
// e.g. "characters/ember/sprite.png". Images stay until evicted.

#include <QHash>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

namespace grivvet {

class AssetBundle;

class ImageCache {
 public:
  // A cache reading from `bundle` under `prefix` (tests make their own).
  explicit ImageCache(AssetBundle& bundle, QString prefix = QStringLiteral("assets/images/"));
  // The process-wide cache over AssetBundle::shared().
  static ImageCache& shared();

  // The cached image, or a null image.
  QImage get(const QString& key) const { return images_.value(key); }
  bool contains(const QString& key) const { return images_.contains(key); }
  void put(const QString& key, QImage image);
  void evict(const QString& key) { images_.remove(key); }
  void evictAll() { images_.clear(); }
  int count() const { return int(images_.size()); }

  // The cached image, else decoded from the bundle and cached. A missing or undecodable file
  // gives a null image (not cached, so a later call may find a file written since).
  QImage loadNow(const QString& key);
  // The same for code that awaits (onLoad); decoding is synchronous, so it is ready at once.
  QCoro::Task<QImage> load(QString key);

  QString prefix() const { return prefix_; }

 private:
  AssetBundle& bundle_;
  QString prefix_;
  QHash<QString, QImage> images_;
};

}  // namespace grivvet
