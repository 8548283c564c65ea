/*
 * Recolours images through a filter that is either a 4 by 5 colour matrix or one colour blended in
 * a given mode, and caches the results. applyTo and applyInPlace settle the pixel format and pass
 * on to applyFilter; matrices and three of the modes then run a function of one pixel value
 * through mapPixels, while other modes are filled over the image by blendInto. FilteredImageCache
 * keys each result by the image's cacheKey and the filter, with a map for lookup and a list for
 * recency that must change together with the byte count.
 */
#include "canvas/color_filter.h"

#include "canvas/cache_registry.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace grivvet {

ColorMatrix ColorMatrix::identity() {
  ColorMatrix c;
  // Four rows of five: the factors for red, green, blue and alpha, then an offset. The diagonal is
  // therefore every sixth element.
  c.m[0] = c.m[6] = c.m[12] = c.m[18] = 1.0f;
  return c;
}

// Fills the upper left 3 by 3 block and leaves alpha and the offsets as in the identity. At 0
// degrees the block is the identity too, up to rounding. The factors in each row add up to 1 at
// any angle, so greys keep their value.
ColorMatrix ColorMatrix::hueRotation(double degrees) {
  const double a = degrees * std::numbers::pi / 180.0;
  const double cs = std::cos(a), sn = std::sin(a);
  const double lr = 0.213, lg = 0.715, lb = 0.072;
  ColorMatrix c = identity();
  const double rows[3][3] = {
      {lr + cs * (1 - lr) + sn * -lr, lg + cs * -lg + sn * -lg, lb + cs * -lb + sn * (1 - lb)},
      {lr + cs * -lr + sn * 0.143, lg + cs * (1 - lg) + sn * 0.140, lb + cs * -lb + sn * -0.283},
      {lr + cs * -lr + sn * -(1 - lr), lg + cs * -lg + sn * lg, lb + cs * (1 - lb) + sn * lb},
  };
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) c.m[r * 5 + k] = float(rows[r][k]);
  return c;
}

ColorMatrix ColorMatrix::scaledRows(double r, double g, double b, double a) const {
  ColorMatrix c = *this;
  const double s[4] = {r, g, b, a};
  // The offset in column 4 is scaled as well, so the whole output channel is multiplied, not just
  // its input factors.
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 5; ++k) c.m[row * 5 + k] = float(c.m[row * 5 + k] * s[row]);
  return c;
}

// The product that applies `first` and then this matrix. No clamp to 0..255 happens between the
// two steps.
ColorMatrix ColorMatrix::after(const ColorMatrix& first) const {
  ColorMatrix c;
  for (int row = 0; row < 4; ++row) {
    for (int k = 0; k < 5; ++k) {
      // This matrix's own offset enters once, while the offsets of `first` pass through its
      // factors: a red offset of 10 followed by a red factor of 2 gives 20.
      double v = k == 4 ? m[row * 5 + 4] : 0.0;
      for (int j = 0; j < 4; ++j) v += double(m[row * 5 + j]) * first.m[j * 5 + k];
      c.m[row * 5 + k] = float(v);
    }
  }
  return c;
}

ColorFilter ColorFilter::mode(QColor color, BlendMode mode) {
  ColorFilter f;
  f.kind_ = Kind::Mode;
  f.color_ = color;
  f.mode_ = mode;
  return f;
}

ColorFilter ColorFilter::matrix(const ColorMatrix& matrix) {
  ColorFilter f;
  f.kind_ = Kind::Matrix;
  f.matrix_ = matrix;
  return f;
}

bool ColorFilter::operator==(const ColorFilter& o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    case Kind::None:
      return true;
    case Kind::Mode:
      // Colours are compared as eight-bit rgba(), so two QColors that differ only in finer
      // precision count as equal and can share a cached picture.
      return mode_ == o.mode_ && color_.rgba() == o.color_.rgba();
    case Kind::Matrix:
      return matrix_ == o.matrix_;
  }
  return false;
}

// Mixes in only the fields that operator== compares for the kind, so equal filters hash alike
// whatever their unused fields hold.
std::size_t ColorFilter::hash() const {
  std::size_t h = std::size_t(kind_) * 0x9e3779b97f4a7c15ull;
  const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  if (kind_ == Kind::Mode) {
    mix(color_.rgba());
    mix(std::size_t(mode_));
  } else if (kind_ == Kind::Matrix) {
    for (float v : matrix_.m) mix(std::hash<float>()(v));
  }
  return h;
}

namespace {

inline int clamp255(float v) {
  return v <= 0.0f ? 0 : (v >= 255.0f ? 255 : int(v + 0.5f));
}

// Writes f(pixel) of `from` into `to` (same size; may be the same image). Filtered images are
// mostly runs of one pixel value and a few colours (clear space, flat art): a run reuses the last
// result, and each other value is worked out once and kept in a small table (every slot starts
// as the clear pixel's own answer).
template <typename F>
void mapPixels(const QImage& from, QImage& to, F f) {
  constexpr std::size_t kSlots = 1024;
  std::array<QRgb, kSlots> keys;
  std::array<QRgb, kSlots> values;
  keys.fill(0);
  // Key 0 is a real pixel value, so the empty table must already hold its right answer. For a
  // matrix with offsets that answer need not be 0.
  values.fill(f(0));
  QRgb lastIn = 0;
  QRgb lastOut = values[0];
  // The sizes read once: QImage's accessors are not inlined, and the loop below is per pixel.
  const int width = to.width(), height = to.height();
  for (int y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(to.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const QRgb p = in[x];
      if (p != lastIn) {
        lastIn = p;
        // The 32-bit product wraps, and its top ten bits pick one of the 1024 slots.
        const std::size_t slot = ((p * 0x9E3779B1u) >> 22) & (kSlots - 1);
        // Values that share a slot push each other out, which costs another call of f but never
        // gives a wrong colour, as the full key is compared. This holds only while f depends on
        // the pixel value alone.
        if (keys[slot] != p) {
          keys[slot] = p;
          values[slot] = f(p);
        }
        lastOut = values[slot];
      }
      out[x] = lastOut;
    }
  }
}

QRgb matrixPixel(const ColorMatrix& cm, QRgb p) {
  const auto& m = cm.m;
  // The matrix works on straight colour in byte units, so an offset of 255 is full strength; the
  // result is premultiplied again after clamping.
  const QRgb s = qUnpremultiply(p);
  const float r = qRed(s), g = qGreen(s), b = qBlue(s), a = qAlpha(s);
  const int nr = clamp255(m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4]);
  const int ng = clamp255(m[5] * r + m[6] * g + m[7] * b + m[8] * a + m[9]);
  const int nb = clamp255(m[10] * r + m[11] * g + m[12] * b + m[13] * a + m[14]);
  const int na = clamp255(m[15] * r + m[16] * g + m[17] * b + m[18] * a + m[19]);
  return qPremultiply(qRgba(nr, ng, nb, na));
}

void applyMatrix(const QImage& from, QImage& to, const ColorMatrix& cm) {
  mapPixels(from, to, [&cm](QRgb p) { return matrixPixel(cm, p); });
}

// a * b / 255 rounded to the nearest integer, for bytes: 128 * 128 gives 64, and a factor of 255
// returns the other one unchanged.
inline int mul255(int a, int b) {
  return (a * b + 127) / 255;
}

// False for the modes applyMode does not map pixel by pixel.
bool isPixelMode(BlendMode mode) {
  return mode == BlendMode::SrcATop || mode == BlendMode::SrcIn || mode == BlendMode::Modulate;
}

// `c`: the filter's colour, premultiplied.
inline QRgb modePixel(QRgb c, BlendMode mode, QRgb d) {
  const int cr = qRed(c), cg = qGreen(c), cb = qBlue(c), ca = qAlpha(c);
  const int da = qAlpha(d);
  // The rounded shares of da, for ca and for 255 - ca, add up to da exactly. With both inputs
  // premultiplied, no channel can therefore exceed the alpha.
  if (mode == BlendMode::SrcATop) {
    // colour x dst alpha + dst x (1 - colour alpha); alpha stays.
    return qRgba(mul255(cr, da) + mul255(qRed(d), 255 - ca),
                 mul255(cg, da) + mul255(qGreen(d), 255 - ca),
                 mul255(cb, da) + mul255(qBlue(d), 255 - ca), da);
  }
  if (mode == BlendMode::SrcIn)
    return qRgba(mul255(cr, da), mul255(cg, da), mul255(cb, da), mul255(ca, da));
  return qRgba(mul255(cr, qRed(d)), mul255(cg, qGreen(d)), mul255(cb, qBlue(d)), mul255(ca, da));
}

void applyMode(const QImage& from, QImage& to, QColor color, BlendMode mode) {
  const QRgb c = qPremultiply(color.rgba());
  // These modes have no formula in modePixel, so the blend needs the source pixels in `to` first;
  // for an in-place call they are there already.
  if (!isPixelMode(mode)) {
    // Any other mode: the colour filled over the whole image in that mode.
    if (&from != &to) to = from.copy();
    QImage fill(to.size(), QImage::Format_ARGB32_Premultiplied);
    fill.fill(color);
    blendInto(to, fill, QPoint(0, 0), mode);
    return;
  }
  mapPixels(from, to, [=](QRgb d) { return modePixel(c, mode, d); });
}

void applyFilter(const QImage& from, QImage& to, ColorFilter::Kind kind, const ColorMatrix& m,
                 QColor color, BlendMode mode) {
  if (kind == ColorFilter::Kind::Matrix)
    applyMatrix(from, to, m);
  else
    applyMode(from, to, color, mode);
}

}  // namespace

bool ColorFilter::mapsPixels() const {
  return kind_ == Kind::Matrix || (kind_ == Kind::Mode && isPixelMode(mode_));
}

bool ColorFilter::keepsAlpha() const {
  if (kind_ == Kind::Matrix) {
    const auto& m = matrix_.m;
    // The alpha row must be the identity's: no share of the colours, factor 1, offset 0.
    return m[15] == 0 && m[16] == 0 && m[17] == 0 && m[18] == 1 && m[19] == 0;
  }
  if (kind_ != Kind::Mode) return kind_ == Kind::None;
  // SrcATop returns the destination's alpha as it is. The other two multiply it by the colour's
  // alpha, which changes nothing only at 255.
  return mode_ == BlendMode::SrcATop ||
         ((mode_ == BlendMode::SrcIn || mode_ == BlendMode::Modulate) && color_.alpha() == 255);
}

// Filters for which mapsPixels() is false get the pixel back unchanged, so ask that first: a
// Screen filter, for example, does change images through apply.
QRgb ColorFilter::mapPixel(QRgb premultiplied) const {
  if (kind_ == Kind::Matrix) return matrixPixel(matrix_, premultiplied);
  if (kind_ == Kind::Mode && isPixelMode(mode_))
    return modePixel(qPremultiply(color_.rgba()), mode_, premultiplied);
  return premultiplied;
}

void ColorFilter::applyInPlace(QImage& image) const {
  if (kind_ == Kind::None || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
  // The same image serves as source and target, which works because mapPixels reads each pixel
  // before it writes it.
  applyFilter(image, image, kind_, matrix_, color_, mode_);
}

QImage ColorFilter::apply(const QImage& image) const {
  if (kind_ == Kind::None) return image;
  QImage out;
  applyTo(image, out);
  return out;
}

// The pixels of `out` are reused when it has the right size and format, shares them with no other
// QImage and is not the source itself; otherwise it gets a new image. Passing the same `out` again
// thus saves an allocation.
void ColorFilter::applyTo(const QImage& image, QImage& out) const {
  if (kind_ == Kind::None) {
    out = image;
    return;
  }
  const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (source.isNull()) {
    out = source;
    return;
  }
  // Written straight from the source: no copy of pixels the filter replaces anyway.
  if (out.size() != source.size() || out.format() != QImage::Format_ARGB32_Premultiplied ||
      !out.isDetached() || out.cacheKey() == source.cacheKey())
    out = QImage(source.size(), QImage::Format_ARGB32_Premultiplied);
  // A failed allocation leaves `out` null.
  if (out.isNull()) return;
  out.setDevicePixelRatio(source.devicePixelRatio());
  applyFilter(source, out, kind_, matrix_, color_, mode_);
}

QImage FilteredImageCache::get(const QImage& image, const ColorFilter& filter) {
  if (filter.isNone()) return image;
  // Changing an image's pixels gives it a new cacheKey, so an edited image misses here instead of
  // finding its old result.
  const Key key{image.cacheKey(), filter};
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    // splice moves the node to the front without invalidating iterators, so the one stored in the
    // entry stays good.
    order_.splice(order_.begin(), order_, it->second.order);
    return it->second.image;
  }
  // Room is made first, so that a copy of the same size that goes (a tint of the same atlas,
  // usually) lends its pixels: no fresh pages to fault in on the frame that needs the copy.
  const std::size_t incoming = std::size_t(image.width()) * std::size_t(image.height()) * 4;
  QImage filtered;
  while (!order_.empty() && (entries_.size() + 1 > maxEntries_ || bytes_ + incoming > maxBytes_)) {
    auto gone = entries_.find(order_.back());
    // Must come before the move below, after which the entry no longer holds the image whose size
    // is subtracted.
    bytes_ -= std::size_t(gone->second.image.sizeInBytes());
    if (filtered.isNull() && gone->second.image.size() == image.size()) {
      filtered = std::move(gone->second.image);
      // If a caller still holds this picture, its pixels cannot be written over, so it is let go
      // and a later victim may serve.
      if (!filtered.isDetached()) filtered = QImage();
    }
    entries_.erase(gone);
    order_.pop_back();
  }
  filter.applyTo(image, filtered);
  // The list node has to exist first, because the entry keeps an iterator to it.
  order_.push_front(key);
  entries_.emplace(key, Entry{filtered, order_.begin()});
  bytes_ += std::size_t(filtered.sizeInBytes());
  trim();
  return filtered;
}

void FilteredImageCache::trim() {
  // The newest entry stays even when it alone is over the byte limit, so one very large picture
  // can still be found again.
  while (order_.size() > 1 && (entries_.size() > maxEntries_ || bytes_ > maxBytes_)) {
    auto it = entries_.find(order_.back());
    bytes_ -= std::size_t(it->second.image.sizeInBytes());
    entries_.erase(it);
    order_.pop_back();
  }
}

bool FilteredImageCache::contains(const QImage& image, const ColorFilter& filter) const {
  return entries_.count(Key{image.cacheKey(), filter}) != 0;
}

// Drops the results of every filter for this image. The match is on its present cacheKey, so call
// it before the pixels change; afterwards the old entries no longer match.
void FilteredImageCache::evict(const QImage& image) {
  const qint64 k = image.cacheKey();
  for (auto it = order_.begin(); it != order_.end();) {
    if (it->image == k) {
      // The map entry goes first, since its key is read from the list node erased two steps later.
      auto entry = entries_.find(*it);
      bytes_ -= std::size_t(entry->second.image.sizeInBytes());
      entries_.erase(entry);
      it = order_.erase(it);
    } else {
      ++it;
    }
  }
}

// Pictures already handed out stay valid, as each QImage shares ownership of its pixels.
void FilteredImageCache::clear() {
  entries_.clear();
  order_.clear();
  bytes_ = 0;
}

FilteredImageCache& FilteredImageCache::shared() {
  static FilteredImageCache cache(1024, 64u << 20);
  // Built after the cache and so destroyed before it: the entry leaves the registry while its
  // callbacks can still reach a live cache. With the default scope, the end of a battle does not
  // empty it.
  static const CacheRegistry::Handle entry =
      CacheRegistry::add({.name = "filtered images",
                          .limit = cache.maxBytes_,
                          .bytes = [] { return cache.bytes(); },
                          .release = [] { cache.clear(); }});
  return cache;
}

}  // namespace grivvet
