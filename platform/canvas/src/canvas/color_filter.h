#pragma once
// Colour filters applied to images (QPainter has none): mode filters (a colour blended onto the
// image as source-atop, source-in or modulate) and 5x4 colour matrices; plus a cache of filtered
// copies keyed by (image, filter), so a filter that stays the same costs one pass per image.

#include <QColor>
#include <QImage>

#include <array>
#include <cstddef>
#include <list>
#include <unordered_map>

#include "canvas/blend_mode.h"

namespace grivvet {

// A 4-row, 5-column colour matrix, row-major: for each pixel, with straight (unpremultiplied)
// channels R, G, B, A on the 0..255 scale,
//   R' = m[0] R + m[1] G + m[2] B + m[3] A + m[4]      (m[4] on the 0..255 scale)
//   G' = m[5] ... , B' = m[10] ... , A' = m[15] ... m[19]
// each clamped to 0..255, then premultiplied again.
struct ColorMatrix {
  std::array<float, 20> m{};

  static ColorMatrix identity();
  // Hue rotation by `degrees`, preserving luminance with the weights 0.213, 0.715, 0.072.
  static ColorMatrix hueRotation(double degrees);
  // Scales the four output rows (translation included).
  ColorMatrix scaledRows(double r, double g, double b, double a = 1.0) const;
  // This matrix applied after `first`.
  ColorMatrix after(const ColorMatrix& first) const;

  bool operator==(const ColorMatrix&) const = default;
};

class ColorFilter {
 public:
  enum class Kind { None, Mode, Matrix };

  // No filter: apply() returns the image unchanged.
  ColorFilter() = default;
  // `color` (with its alpha) blended onto the image as the source, the image being the
  // destination: SrcATop (tint opaque pixels, keep alpha), SrcIn (colour in the image's
  // shape), Modulate (multiply every channel) or any other BlendMode.
  static ColorFilter mode(QColor color, BlendMode mode);
  static ColorFilter matrix(const ColorMatrix& matrix);

  Kind kind() const { return kind_; }
  bool isNone() const { return kind_ == Kind::None; }
  QColor color() const { return color_; }
  BlendMode blendMode() const { return mode_; }
  const ColorMatrix& colorMatrix() const { return matrix_; }

  // Whether apply() works pixel by pixel (every matrix; the source-atop, source-in and modulate
  // modes), and whether it then leaves every pixel's alpha as it was.
  bool mapsPixels() const;
  bool keepsAlpha() const;
  // One premultiplied pixel as apply() filters it, for a filter that mapsPixels() (any other
  // returns it unchanged).
  QRgb mapPixel(QRgb premultiplied) const;

  // A filtered copy of `image` (ARGB32_Premultiplied).
  QImage apply(const QImage& image) const;
  // The same into `out`, whose pixels are reused when it has the size, is premultiplied and
  // shares them with no other image.
  void applyTo(const QImage& image, QImage& out) const;
  // The same, onto a premultiplied image in place.
  void applyInPlace(QImage& image) const;

  bool operator==(const ColorFilter& other) const;
  std::size_t hash() const;

 private:
  Kind kind_ = Kind::None;
  QColor color_;
  BlendMode mode_ = BlendMode::SrcOver;
  ColorMatrix matrix_;
};

// Filtered copies keyed by (QImage::cacheKey(), filter). An image that is modified gets a new
// cache key, so stale copies are never returned; they age out. Least recently used copies are
// dropped beyond `maxEntries` entries or `maxBytes` of pixels (the newest copy always stays).
class FilteredImageCache {
 public:
  explicit FilteredImageCache(std::size_t maxEntries = 256, std::size_t maxBytes = 64u << 20)
      : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

  // The filtered copy, made on first request.
  QImage get(const QImage& image, const ColorFilter& filter);
  bool contains(const QImage& image, const ColorFilter& filter) const;
  // Drops every copy of one image, or everything.
  void evict(const QImage& image);
  void clear();
  std::size_t size() const { return entries_.size(); }
  std::size_t bytes() const { return bytes_; }

  // The process-wide cache (1024 copies, 64 MiB).
  static FilteredImageCache& shared();

 private:
  struct Key {
    qint64 image;
    ColorFilter filter;
    bool operator==(const Key& o) const { return image == o.image && filter == o.filter; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<qint64>()(k.image) ^ (k.filter.hash() * 31u);
    }
  };
  struct Entry {
    QImage image;
    std::list<Key>::iterator order;
  };

  void trim();

  std::size_t maxEntries_;
  std::size_t maxBytes_;
  std::size_t bytes_ = 0;
  std::list<Key> order_;  // most recent first
  std::unordered_map<Key, Entry, KeyHash> entries_;
};

}  // namespace grivvet
