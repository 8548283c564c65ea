#pragma once
// The asset bundle: read-only files addressed by key, a relative path such as
// "assets/images/ui/panel.png".
//
// Where files come from. A bundle has an ordered list of roots (folders); a key resolves to
// <root>/<key> in the first root that holds it, so an earlier root wins. The default roots, in
// order (see defaultRoots()):
//   1. the folders listed at build time in the CMake cache variable GRIVVET_ASSET_ROOTS
//      (by default the source tree, whose assets/ holds the real files, then the build tree's
//      "generated" folder where generated art lands) - a real file always wins over a generated
//      one; folders that do not exist are skipped;
//   2. the folder of the executable (an installed program keeps its assets/ beside it).
// Tests and tools set their own roots with setRoots().
//
// The loose folder. Some content may also be read from the working directory, in front of the
// bundle: only calls given Source::LooseFirst look there (<working dir>/<key>), and the loose*
// functions read the working directory alone.
//
// The manifest is the set of files found under <root>/assets/ of every root (so every key starts
// with "assets/"), indexed on first use (rescan() after writing new files).
//
// Missing files are never fatal: a failed read returns nothing and the key is remembered in
// misses(); later bundle reads of it do not touch the disk again until rescan().
//
// Keys are always relative: a key that is absolute or has a ".." segment is refused (a miss), so
// names that come from outside can never reach files beyond the roots.
//
// One UI thread: not thread-safe.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace grivvet {

class AssetBundle {
 public:
  enum class Source { Bundle, LooseFirst };

  // A bundle over the given roots (searched in order).
  explicit AssetBundle(QStringList roots = defaultRoots());

  // The process-wide bundle that the app, the image cache and audio share.
  static AssetBundle& shared();
  static QStringList defaultRoots();

  QStringList roots() const { return roots_; }
  // Replaces the roots; forgets the manifest, the text cache and the misses.
  void setRoots(QStringList roots);
  // Re-indexes the roots and forgets the misses (the text cache is kept).
  void rescan();

  // Whether the key exists in the bundle (or, with LooseFirst, in the working directory).
  bool contains(const QString& key, Source source = Source::Bundle) const;
  // Every key of the manifest that starts with prefix, sorted.
  QStringList listKeys(const QString& prefix = QString()) const;
  // The file that key resolves to; empty when missing (not counted as a miss).
  QString resolve(const QString& key, Source source = Source::Bundle) const;

  // The file's bytes; nothing when missing or unreadable.
  std::optional<QByteArray> loadBytes(const QString& key, Source source = Source::Bundle);
  // The file as UTF-8 text, kept in the text cache (by key and source) until evict().
  std::optional<QString> loadText(const QString& key, Source source = Source::Bundle);
  // Drops one key from the text cache (both sources); evictAll() drops everything.
  void evict(const QString& key);
  void evictAll();
  bool isTextCached(const QString& key, Source source = Source::Bundle) const;

  // The decoded image (PNG, WebP, ... by content), ARGB32_Premultiplied; null when missing or
  // undecodable (recorded as a miss).
  QImage loadImage(const QString& key, Source source = Source::Bundle);

  // Keys that were asked for and not found (or refused, or undecodable), in first-miss order.
  QStringList misses() const { return missOrder_; }
  bool wasMissed(const QString& key) const { return misses_.contains(key); }

  // The working directory alone. `path` is relative (same rules as keys).
  static bool looseExists(const QString& path);
  // Names of the files directly inside the folder (not recursive, no folders), sorted; empty
  // when it does not exist.
  static QStringList looseList(const QString& folder);
  static std::optional<QByteArray> looseReadBytes(const QString& path);
  static std::optional<QString> looseReadText(const QString& path);

  // Whether a key or relative path is acceptable (relative, no "..", not empty).
  static bool isSafeKey(const QString& key);

 private:
  void ensureIndexed() const;
  void recordMiss(const QString& key);
  QString cacheKey(const QString& key, Source source) const;

  QStringList roots_;
  mutable bool indexed_ = false;
  mutable QHash<QString, QString> index_;  // key -> file, earliest root wins
  QHash<QString, QString> texts_;          // cacheKey -> text
  QSet<QString> misses_;
  QStringList missOrder_;
};

// Decodes image bytes of any format Qt reads (PNG, WebP through the image-formats plugins, ...)
// into ARGB32_Premultiplied; null on failure.
QImage decodeImage(const QByteArray& bytes);

}  // namespace grivvet
