// Shared drawing kit of the art generator: a seeded generator, the limited palette (colour ramps)
// and a low-resolution canvas that shades parts, draws their dividing lines and a dark outline,
// then scales up without smoothing.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QTransform>

#include <cstdint>
#include <string_view>
#include <vector>

namespace artgen {

inline constexpr double kPi = 3.14159265358979;
inline constexpr double kTau = 6.283185307179586;

// splitmix64: same numbers on every machine and compiler, unlike the std distributions.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next();
  double uniform();                    // [0, 1)
  double range(double lo, double hi);  // [lo, hi)
  int range(int lo, int hiInclusive);
  bool chance(double p) { return uniform() < p; }

 private:
  uint64_t state_;
};

uint64_t hashText(std::string_view text, uint64_t seed = 1469598103934665603ull);

// Colour ramps of the palette, dark to light, five shades each. Every piece of art picks its
// colours from these so that creatures, backdrops and UI share one look.
enum class Ramp : uint8_t {
  Ink,
  Brown,
  Tan,
  Cream,
  Orange,
  Red,
  Pink,
  Gold,
  Green,
  Leaf,
  Teal,
  Blue,
  Navy,
  Purple,
  Lilac,
  Grey,
  Slate,
  Sand,
  Stone,
  Count
};
constexpr int kRampShades = 5;
QColor rampColor(Ramp ramp, int shade);  // shade clamped to 0..4
// Shorthand for rampColor, for dense drawing code.
inline QColor rc(Ramp ramp, int shade) {
  return rampColor(ramp, shade);
}
// A transparent ARGB32 image.
QImage blank(int w, int h);
QColor outlineColor();  // the near-black outline of every sprite

struct Tone {
  Ramp ramp = Ramp::Grey;
  int shade = 2;  // base shade of the part
};

enum class PartStyle : uint8_t {
  Shaded,  // light from the top left: highlight, base, shadow band; lines where it covers others
  Flat,    // one colour, no lines (eyes, small marks)
  Lined,   // flat colour but with dividing lines
};

// A small canvas in "art pixels". Parts are filled paths, each shaded on its own; the finish pass
// adds dividing lines on parts drawn over earlier ones and a one-pixel outline around the whole.
class PixelCanvas {
 public:
  PixelCanvas(int width, int height);

  int width() const { return w_; }
  int height() const { return h_; }
  // Geometry given to the drawing calls is mapped through this first (default: identity).
  void setTransform(const QTransform& t) { transform_ = t; }
  const QTransform& transform() const { return transform_; }

  void part(const QPainterPath& path, Tone tone, PartStyle style = PartStyle::Shaded);
  void ellipse(QPointF centre, double rx, double ry, Tone tone,
               PartStyle style = PartStyle::Shaded);
  void polygon(const std::vector<QPointF>& points, Tone tone, PartStyle style = PartStyle::Shaded);
  // A limb: a thick line with round ends.
  void limb(QPointF from, QPointF to, double thickness, Tone tone,
            PartStyle style = PartStyle::Shaded);
  void pixel(int x, int y, Tone tone);
  void erase(const QPainterPath& path);

  bool opaque(int x, int y) const;
  // Rendered image: lines, outline, then every art pixel drawn as scale x scale pixels.
  QImage finish(int scale, bool outline = true) const;

 private:
  struct Cell {
    uint16_t part = 0;  // 0 = empty; later parts have larger ids
    uint8_t ramp = 0;
    int8_t shade = 0;
    bool lines = false;
  };
  std::vector<uint8_t> rasterize(const QPainterPath& path) const;

  int w_, h_;
  QTransform transform_;
  uint16_t nextPart_ = 1;
  std::vector<Cell> cells_;
};

// Upscales without smoothing.
QImage scaleNearest(const QImage& image, int factor);

// Draws `image` into `target` at `at`, scaled by an integer factor without smoothing.
void blitNearest(QImage& target, const QImage& image, QPoint at, int factor);

// Counts the pixels whose alpha is above 39 in a rectangle (the readers' opacity rule).
int countOpaque(const QImage& image, const QRect& rect);

}  // namespace artgen
