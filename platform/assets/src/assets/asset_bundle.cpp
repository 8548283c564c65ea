/*
 * Turns relative keys into files and reads them as bytes, text or images. The text and image
 * loaders go through loadBytes(), which resolves the key, reads the file and records a failure as
 * a miss. Resolving uses an index built by one walk over the roots and kept until the roots are
 * replaced or rescanned. The static loose functions use neither the index nor the misses.
 */
#include "assets/asset_bundle.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace grivvet {

namespace {

// Empty only when the file cannot be opened; a file of zero length gives an empty array, which
// callers treat as found.
std::optional<QByteArray> readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// Only joins the path, and filePath() returns an absolute key unchanged, so callers check the key
// first. The working directory is looked up anew on each call.
QString loosePath(const QString& key) {
  return QDir::current().filePath(key);
}

}  // namespace

AssetBundle::AssetBundle(QStringList roots) : roots_(std::move(roots)) {}

// Built on the first call, which is also when the default roots are fixed: the executable's folder
// is among them only if the application object exists by then.
AssetBundle& AssetBundle::shared() {
  static AssetBundle bundle;
  return bundle;
}

QStringList AssetBundle::defaultRoots() {
  QStringList roots;
#ifdef GRIVVET_ASSET_ROOTS
  for (const QString& r :
       QStringLiteral(GRIVVET_ASSET_ROOTS).split(QLatin1Char(';'), Qt::SkipEmptyParts))
    roots << r;
#endif
  if (QCoreApplication::instance()) roots << QCoreApplication::applicationDirPath();
  return roots;
}

// Cached texts go too, since they may have come from a root that is no longer listed.
void AssetBundle::setRoots(QStringList roots) {
  roots_ = std::move(roots);
  indexed_ = false;
  index_.clear();
  texts_.clear();
  misses_.clear();
  missOrder_.clear();
}

// The next lookup walks the roots again. Texts already cached are still served as they were, even
// if their files changed, until evicted.
void AssetBundle::rescan() {
  indexed_ = false;
  index_.clear();
  misses_.clear();
  missOrder_.clear();
}

void AssetBundle::ensureIndexed() const {
  if (indexed_) return;
  indexed_ = true;
  for (const QString& root : roots_) {
    const QDir dir(root);
    const QString content = dir.filePath(QStringLiteral("assets"));
    // An empty root is skipped because QDir would take it for the working directory.
    if (root.isEmpty() || !QFileInfo(content).isDir()) continue;
    QDirIterator it(content, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      const QString key = dir.relativeFilePath(file);
      // Keeps the first entry: if roots A and B both hold assets/a.png, the key stays on A's file.
      if (!index_.contains(key)) index_.insert(key, file);
    }
  }
}

bool AssetBundle::isSafeKey(const QString& key) {
  if (key.isEmpty() || QDir::isAbsolutePath(key) || key.startsWith(QLatin1Char('/')) ||
      key.startsWith(QLatin1Char('\\')))
    return false;
  // Backslashes count as separators, so a\..\b is refused as well. Only a whole segment equal to
  // two dots is refused; a name such as a..b passes.
  const QStringList parts =
      QString(key).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
  return std::none_of(parts.begin(), parts.end(),
                      [](const QString& p) { return p == QLatin1String(".."); });
}

QString AssetBundle::resolve(const QString& key, Source source) const {
  if (!isSafeKey(key)) return {};
  if (source == Source::LooseFirst) {
    const QString loose = loosePath(key);
    if (QFileInfo(loose).isFile()) return loose;
  }
  ensureIndexed();
  // Cleaning lets assets//a.png find assets/a.png. An unknown key gives an empty string, as does a
  // file written after the index was built.
  return index_.value(QDir::cleanPath(key));
}

bool AssetBundle::contains(const QString& key, Source source) const {
  return !resolve(key, source).isEmpty();
}

QStringList AssetBundle::listKeys(const QString& prefix) const {
  ensureIndexed();
  QStringList keys;
  for (auto it = index_.cbegin(); it != index_.cend(); ++it) {
    if (it.key().startsWith(prefix)) keys << it.key();
  }
  // The hash has no stable order, so sorting makes the list repeatable.
  keys.sort();
  return keys;
}

void AssetBundle::recordMiss(const QString& key) {
  if (misses_.contains(key)) return;
  misses_.insert(key);
  missOrder_ << key;
}

std::optional<QByteArray> AssetBundle::loadBytes(const QString& key, Source source) {
  // Only bundle reads take this shortcut; a loose-first read looks at the disk each time, so a
  // file that later appears in the working directory is found.
  if (source == Source::Bundle && misses_.contains(key)) return std::nullopt;
  const QString path = resolve(key, source);
  std::optional<QByteArray> bytes = path.isEmpty() ? std::nullopt : readFile(path);
  if (!bytes) recordMiss(key);
  return bytes;
}

// The prefix keeps the two sources apart, as one key can hold different text in each.
QString AssetBundle::cacheKey(const QString& key, Source source) const {
  return (source == Source::LooseFirst ? QStringLiteral("L:") : QStringLiteral("B:")) + key;
}

std::optional<QString> AssetBundle::loadText(const QString& key, Source source) {
  const QString ck = cacheKey(key, source);
  auto cached = texts_.constFind(ck);
  if (cached != texts_.cend()) return *cached;
  const auto bytes = loadBytes(key, source);
  // A failure is not stored as text, so an entry in the cache always means a successful read, even
  // if the text is empty.
  if (!bytes) return std::nullopt;
  QString text = QString::fromUtf8(*bytes);
  texts_.insert(ck, text);
  return text;
}

void AssetBundle::evict(const QString& key) {
  texts_.remove(cacheKey(key, Source::Bundle));
  texts_.remove(cacheKey(key, Source::LooseFirst));
}

void AssetBundle::evictAll() {
  texts_.clear();
}

bool AssetBundle::isTextCached(const QString& key, Source source) const {
  return texts_.contains(cacheKey(key, source));
}

QImage AssetBundle::loadImage(const QString& key, Source source) {
  const auto bytes = loadBytes(key, source);
  if (!bytes) return {};
  QImage image = decodeImage(*bytes);
  // The bytes were read but did not decode; recording the key spares later bundle loads the read
  // and the decode. Decoded images are not kept here, so each call decodes again.
  if (image.isNull()) recordMiss(key);
  return image;
}

bool AssetBundle::looseExists(const QString& path) {
  return isSafeKey(path) && QFileInfo::exists(loosePath(path));
}

QStringList AssetBundle::looseList(const QString& folder) {
  // The empty folder name stands for the working directory itself, so it is let through although
  // isSafeKey() refuses it.
  if (!isSafeKey(folder) && !folder.isEmpty() && folder != QLatin1String(".")) return {};
  const QDir dir(folder.isEmpty() ? QDir::currentPath() : loosePath(folder));
  if (!dir.exists()) return {};
  QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  return names;
}

std::optional<QByteArray> AssetBundle::looseReadBytes(const QString& path) {
  if (!isSafeKey(path)) return std::nullopt;
  return readFile(loosePath(path));
}

std::optional<QString> AssetBundle::looseReadText(const QString& path) {
  const auto bytes = looseReadBytes(path);
  if (!bytes) return std::nullopt;
  return QString::fromUtf8(*bytes);
}

QImage decodeImage(const QByteArray& bytes) {
  // Declared before the reader so that it outlives it, and opened because the reader needs a
  // readable device.
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(false);
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
  return image;
}

}  // namespace grivvet
