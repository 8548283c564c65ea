#include "engine/image_cache.h"

#include "assets/asset_bundle.h"
#include "canvas/cache_registry.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <vector>

namespace grivvet {

namespace {
// Smaller images are not worth the unpacking. A battle's effect art is mostly sheets of a few
// hundred pixels a side, tens of megabytes together once a few battles have loaded theirs.
constexpr qsizetype kPackFromPixels = 128 * 128;
// A run of packed pixels: its length less one, then its palette index.
constexpr std::size_t kLongestRun = 256;
}  // namespace

ImageCache::ImageCache(AssetBundle& bundle, QString prefix)
    : bundle_(bundle), prefix_(std::move(prefix)) {}

ImageCache& ImageCache::shared() {
  static ImageCache cache(AssetBundle::shared());
  // Bounded by what the screens and battles load; what no one holds is unpacked pixels only.
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "decoded images",
                          .bytes = [] { return cache.bytes(); },
                          .release = [] { cache.trim(); }});
  return cache;
}

// Pixel-art sheets are mostly clear, in long runs of one colour along their rows: as runs (two
// bytes each) a sheet takes a tenth of its byte-a-pixel size. An image whose runs would take more
// keeps one index a pixel; the length of `indices` tells the two apart.
std::shared_ptr<ImageCache::Packed> ImageCache::pack(const QImage& image) {
  if (qsizetype(image.width()) * image.height() < kPackFromPixels) return nullptr;
  auto out = std::make_shared<Packed>();
  out->size = image.size();
  const std::size_t pixels = std::size_t(image.width()) * std::size_t(image.height());
  std::vector<std::uint8_t> plain(pixels);
  QRgb last = 0;
  std::uint8_t lastIndex = 0;
  bool haveLast = false;
  std::size_t at = 0;
  std::size_t runs = 0, runLength = 0;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = row[x];
      if (!haveLast || p != last) {
        std::size_t i = 0;
        while (i < out->palette.size() && out->palette[i] != p) ++i;
        if (i == out->palette.size()) {
          if (i == 256) return nullptr;  // too many colours: kept as it is
          out->palette.push_back(p);
        }
        last = p;
        lastIndex = std::uint8_t(i);
        haveLast = true;
        ++runs;
        runLength = 1;
      } else if (++runLength > kLongestRun) {
        ++runs;
        runLength = 1;
      }
      plain[at++] = lastIndex;
    }
  }
  if (runs * 2 >= pixels) {
    out->indices = std::move(plain);
    return out;
  }
  out->indices.reserve(runs * 2);
  for (std::size_t i = 0; i < pixels;) {
    const std::uint8_t index = plain[i];
    std::size_t n = 1;
    while (n < kLongestRun && i + n < pixels && plain[i + n] == index) ++n;
    out->indices.push_back(std::uint8_t(n - 1));
    out->indices.push_back(index);
    i += n;
  }
  return out;
}

QImage ImageCache::unpack(const Packed& packed) {
  QImage out(packed.size, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return out;
  const std::uint8_t* in = packed.indices.data();
  const QRgb* palette = packed.palette.data();
  const std::size_t pixels = std::size_t(out.width()) * std::size_t(out.height());
  if (packed.indices.size() == pixels) {
    for (int y = 0; y < out.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < out.width(); ++x) row[x] = palette[*in++];
    }
    return out;
  }
  // Rows of 32-bit pixels follow one another without padding, so runs may cross them.
  auto* pixel = reinterpret_cast<QRgb*>(out.bits());
  const std::uint8_t* end = in + packed.indices.size();
  for (; in < end; in += 2) {
    const std::size_t n = std::size_t(in[0]) + 1;
    std::fill_n(pixel, n, palette[in[1]]);
    pixel += n;
  }
  return out;
}

QImage ImageCache::get(const QString& key) const {
  auto it = images_.find(key);
  if (it == images_.end()) return {};
  Entry& e = *it;
  if (e.image.isNull() && e.packed) e.image = unpack(*e.packed);
  return e.image;
}

namespace {
// The cache's one format, which packing and every draw read.
QImage premultiplied(QImage image) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied && !image.isNull())
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return image;
}
}  // namespace

void ImageCache::put(const QString& key, QImage image) {
  image = premultiplied(std::move(image));
  Entry e;
  e.packed = image.isNull() ? nullptr : pack(image);
  e.image = std::move(image);
  // Unpacked pixels that the caller keeps using stay until trimmed; others go at once.
  if (e.packed && e.image.isDetached()) e.image = QImage();
  images_.insert(key, std::move(e));
}

void ImageCache::putPackLater(const QString& key, QImage image) {
  images_.insert(
      key, Entry{.image = premultiplied(std::move(image)), .packed = nullptr, .packLater = true});
}

void ImageCache::trim() {
  for (Entry& e : images_) {
    if (e.image.isNull() || !e.image.isDetached()) continue;
    if (e.packLater) {
      e.packed = pack(e.image);
      e.packLater = false;
    }
    if (e.packed) e.image = QImage();
  }
}

std::size_t ImageCache::bytes() const {
  std::size_t n = 0;
  for (const Entry& e : images_) {
    if (e.packed) n += e.packed->indices.size() + e.packed->palette.size() * sizeof(QRgb);
    if (!e.image.isNull()) n += std::size_t(e.image.sizeInBytes());
  }
  return n;
}

QImage ImageCache::loadNow(const QString& key) {
  if (images_.contains(key)) return get(key);
  QImage image = bundle_.loadImage(prefix_ + key);
  if (image.isNull()) return image;
  // Packed by a later trim: this load may be a frame's, which packing would hold up.
  putPackLater(key, image);
  return get(key);
}

QCoro::Task<QImage> ImageCache::load(QString key) {
  co_return loadNow(key);
}

struct ImageCache::Decoding {
  QImage image;
  std::shared_ptr<Packed> packed;
  QFuture<void> done;
};

QCoro::Task<> ImageCache::decodeAhead(QStringList keys) {
  std::vector<std::pair<QString, std::shared_ptr<Decoding>>> jobs;
  for (const QString& key : keys) {
    if (images_.contains(key)) continue;
    if (auto it = decoding_.find(key); it != decoding_.end()) {
      jobs.emplace_back(key, *it);
      continue;
    }
    // The bundle is read here; only the pixels are made on the pool.
    auto bytes = bundle_.loadBytes(prefix_ + key);
    if (!bytes) continue;
    auto job = std::make_shared<Decoding>();
    auto promise = std::make_shared<QPromise<void>>();
    job->done = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([job, promise, data = std::move(*bytes)] {
      job->image = decodeImage(data);
      if (!job->image.isNull()) job->packed = pack(job->image);
      promise->finish();
    });
    decoding_.insert(key, job);
    jobs.emplace_back(key, std::move(job));
  }
  for (const auto& entry : jobs) {
    QFuture<void> done = entry.second->done;
    co_await done;
    adoptDecoded(entry.first, *entry.second);
  }
}

void ImageCache::adoptDecoded(const QString& key, Decoding& job) {
  if (auto it = decoding_.find(key); it != decoding_.end() && it->get() == &job)
    decoding_.erase(it);
  // Whoever resumes first caches it; a synchronous load may also have got there first.
  if (job.image.isNull() || images_.contains(key)) return;
  Entry e;
  e.packed = job.packed;
  if (!e.packed) e.image = job.image;
  images_.insert(key, std::move(e));
}

}  // namespace grivvet
