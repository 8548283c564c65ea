#pragma once
// ImageCache: the one process-wide cache of decoded images, shared by every game (a hidden game
// can warm what a visible one uses). Keys are paths under "assets/images/" of the asset bundle,
// e.g. "characters/ember/sprite.png". Images stay until evicted.
//
// Large pixel-art images of few colours (sprite sheets, backdrops) are held as runs of one palette
// colour (one byte a pixel where runs would take more), and unpacked to full pixels when asked
// for; the unpacked image is kept while anyone holds it, and trim() gives back the memory of those
// no one holds any more.

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace grivvet {

class AssetBundle;

class ImageCache {
 public:
  // A cache reading from `bundle` under `prefix` (tests make their own).
  explicit ImageCache(AssetBundle& bundle, QString prefix = QStringLiteral("assets/images/"));
  // The process-wide cache over AssetBundle::shared().
  static ImageCache& shared();

  // The cached image, or a null image.
  QImage get(const QString& key) const;
  bool contains(const QString& key) const { return images_.contains(key); }
  void put(const QString& key, QImage image);
  // Holds `image` unpacked and packs it in the first trim() that finds no one else holding it: for
  // a cache filled from screens' frames, which packing would hold up.
  void putPackLater(const QString& key, QImage image);
  void evict(const QString& key) { images_.remove(key); }
  void evictAll() { images_.clear(); }
  int count() const { return int(images_.size()); }
  QStringList keys() const { return images_.keys(); }
  // Drops the unpacked pixels of packed images that only the cache still holds.
  void trim();
  // Bytes of pixels held now: packed images at their packed size, plus unpacked copies.
  std::size_t bytes() const;

  // The cached image, else decoded from the bundle and cached. A missing or undecodable file
  // gives a null image (not cached, so a later call may find a file written since).
  QImage loadNow(const QString& key);
  // The same for code that awaits (onLoad); decoding is synchronous, so it is ready at once.
  QCoro::Task<QImage> load(QString key);
  // Decodes the keys not cached yet on worker threads and caches them, so that later loads find
  // them without decoding on this thread; the caller's event loop goes on meanwhile. A key
  // already being decoded is waited for, not decoded again. Keys that do not decode stay
  // uncached (a later loadNow reports them as it does today).
  QCoro::Task<> decodeAhead(QStringList keys);

  QString prefix() const { return prefix_; }

 private:
  struct Packed {
    QSize size;
    std::vector<std::uint8_t> indices;  // runs (length less one, index), or one index a pixel
    std::vector<QRgb> palette;          // premultiplied, exactly the source pixels
  };
  struct Entry {
    QImage image;                    // the pixels; for a packed entry, null until asked for
    std::shared_ptr<Packed> packed;  // set for a packed entry
    bool packLater = false;          // not packed yet: trim() packs it
  };
  static std::shared_ptr<Packed> pack(const QImage& image);
  static QImage unpack(const Packed& packed);
  struct Decoding;
  void adoptDecoded(const QString& key, Decoding& job);

  AssetBundle& bundle_;
  QString prefix_;
  mutable QHash<QString, Entry> images_;
  QHash<QString, std::shared_ptr<Decoding>> decoding_;
};

}  // namespace grivvet
