/*
 * Turns the opaque pixels of an image into animated four-colour fire. Brightness ranks are worked
 * out once per image and shared through a cache of weak pointers, so the layers own them. Each
 * layer's render object gathers time in step(), builds a frame from ranks and noise, and hands it
 * to a sink whose callback stores the image that draw() shows. Until mounted() has fetched the
 * ranks, step() advances the clocks but builds nothing.
 */
#include "fx/fire/living_fire_art.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace grivvet::game {

namespace {

// Unsigned arithmetic makes overflow and negative coordinates wrap in a defined way; the result is
// 0 to 65535.
std::uint32_t cornerValue(int seed, std::int64_t X, std::int64_t Y) {
  std::uint32_t h =
      std::uint32_t(X) * 374761393u + std::uint32_t(Y) * 668265263u + std::uint32_t(seed) * 144665u;
  h = h ^ (h >> 13);
  h = h * 1274126177u;
  return (h ^ (h >> 16)) & 0xFFFFu;
}

constexpr std::uint32_t kLivingFireColours[4] = {0xFFB8341Au, 0xFFEE7622u, 0xFFF5BC4Fu,
                                                 0xFFFCEDA1u};

}  // namespace

double livingFireNoise(int seed, double x, double y) {
  const double fx = std::floor(x), fy = std::floor(y);
  const auto X = std::int64_t(fx), Y = std::int64_t(fy);
  const double u = x - fx, v = y - fy;
  // Smoothstep weights have zero slope at both cell edges, so neighbouring cells join without
  // creases: 0.25 becomes 0.15625 and 0.5 stays 0.5.
  const double su = u * u * (3 - 2 * u), sv = v * v * (3 - 2 * v);
  const double a = cornerValue(seed, X, Y), b = cornerValue(seed, X + 1, Y);
  const double c = cornerValue(seed, X, Y + 1), d = cornerValue(seed, X + 1, Y + 1);
  const double top = a + (b - a) * su, bottom = c + (d - c) * su;
  return (top + (bottom - top) * sv) / 65535.0;
}

std::shared_ptr<const LivingFireSource> LivingFireSource::of(const QImage& image) {
  // Keyed by the image's identity; a source lives while some layer holds it.
  static std::map<qint64, std::weak_ptr<const LivingFireSource>> cache;
  // Dead entries are swept on every call, so the map does not grow with images no longer in use.
  std::erase_if(cache, [](const auto& e) { return e.second.expired(); });
  if (image.isNull()) return nullptr;
  if (auto it = cache.find(image.cacheKey()); it != cache.end())
    if (auto held = it->second.lock()) return held;
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  if (rgba.isNull()) return nullptr;
  auto source = std::make_shared<LivingFireSource>();
  const int w = rgba.width(), h = rgba.height();
  source->width = w;
  source->height = h;
  source->heat.assign(std::size_t(w) * std::size_t(h), 0.f);
  source->mask.assign(std::size_t(w) * std::size_t(h), 0);
  std::vector<std::pair<double, std::size_t>> opaque;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* line = rgba.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = line + 4 * x;
      // Pixels below half alpha keep mask 0 and take no part in the ranking.
      if (p[3] < 128) continue;
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
      source->mask[i] = 255;
      opaque.emplace_back(0.55 * p[0] / 255 + 0.40 * p[1] / 255 + 0.05 * p[2] / 255, i);
    }
  }
  // A stable sort leaves equally bright pixels in row order, so the same image gives the same
  // ranks.
  std::stable_sort(opaque.begin(), opaque.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::size_t n = opaque.size();
  // Ranks are spread evenly whatever the contrast: five pixels get 0, 0.25, 0.5, 0.75 and 1. A
  // lone pixel gets 1, which avoids dividing by zero.
  for (std::size_t k = 0; k < n; ++k)
    source->heat[opaque[k].second] = n == 1 ? 1.f : float(double(k) / double(n - 1));
  // The key comes from the image passed in, not the converted copy, because the lookup above uses
  // it too.
  cache[image.cacheKey()] = source;
  return source;
}

std::vector<std::uint8_t> buildLivingFire(const LivingFireSource& source, int seed, double t) {
  const int w = source.width, h = source.height;
  std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * 4, 0);
  const LivingFireStyle& style = kLivingFireStyle;
  for (int y = 0; y < h; ++y) {
    // std::round halves away from zero, as the sway wants.
    const double swing = (1 - double(y) / h) * style.sway *
                         std::sin(0.21 * y - 7 * t + 3 * livingFireNoise(seed, y / 23.0, t));
    const int s = int(std::round(swing));
    for (int x = 0; x < w; ++x) {
      // Each output pixel looks back to its source, so a shifted row has no gaps; what falls
      // outside stays transparent.
      const int sx = x - s;
      if (sx < 0 || sx >= w) continue;
      const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(sx);
      if (!source.mask[i]) continue;
      // The weights add up to 1, so m stays in 0 to 1. Adding time to y makes the two patterns
      // climb at 21.6 and 16 rows a second.
      const double m = 0.65 * livingFireNoise(seed + 11, x / 7.0, y / 9.0 + 2.4 * t) +
                       0.35 * livingFireNoise(seed + 12, x / 3.0, y / 4.0 + 4 * t);
      // With flicker 0.5 the factor runs from 0.75 to 1.25, so heat 0.7 moves between 0.525 and
      // 0.875, the second and third colours.
      const double heat = source.heat[i] * (1 - style.flicker / 2 + style.flicker * m);
      const std::uint32_t c = heat < 0.2    ? kLivingFireColours[0]
                              : heat < 0.6  ? kLivingFireColours[1]
                              : heat < 0.88 ? kLivingFireColours[2]
                                            : kLivingFireColours[3];
      std::uint8_t* p = out.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
      p[0] = std::uint8_t(c >> 16);
      p[1] = std::uint8_t(c >> 8);
      p[2] = std::uint8_t(c);
      p[3] = 255;
    }
  }
  return out;
}

void LivingFireRender::mounted() {
  if (!source_) source_ = LivingFireSource::of(image_);
}

void LivingFireRender::step(double dt, const Component& owner) {
  t_ += dt;
  sinceBuild_ += dt;
  // One conversion runs at a time. While it is pending the clock keeps counting, so the next build
  // can start on the first step after it ends.
  if (!source_ || sink_.pending() || sinceBuild_ < 0.05) return;
  sinceBuild_ = 0;
  const std::vector<std::uint8_t> rgba = buildLivingFire(*source_, seed_, t_);
  // The sink dies with its layer, so the layer is alive whenever it delivers; a layer that has
  // left the scene drops the image. A failed conversion keeps the previous image.
  const Component* layer = &owner;
  sink_.convert(rgba.data(), source_->width, source_->height,
                [this, layer](std::optional<QImage> image) {
                  if (image && layer->isMounted()) fire_ = std::move(*image);
                });
}

void LivingFireRender::draw(QPainter& painter, QSizeF size, const Paint& paint) const {
  if (fire_.isNull()) return;
  painter.save();
  painter.setOpacity(painter.opacity() * paint.clampedOpacity());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.drawImage(QRectF(QPointF(0, 0), size), fire_);
  painter.restore();
}

LivingFireFrontLayer::LivingFireFrontLayer(QSizeF size, QImage image)
    : SpriteComponent(Sprite(image), {}, size, Anchor::bottomCenter), fire_(image, 2) {
  paint().nearest = true;
}

LivingFireBackLayer::LivingFireBackLayer(QSizeF size, QImage image)
    : SpriteAnimationComponent(SpriteAnimation(), {}, size, Anchor::bottomCenter), fire_(image, 1) {
  paint().nearest = true;
}

void LivingFireBackLayer::update(double dt) {
  SpriteAnimationComponent::update(dt);
  fire_.step(dt, *this);
}

// The ranks are kept, so a remounted layer needs just a new build before it shows fire again.
void LivingFireBackLayer::onRemove() {
  SpriteAnimationComponent::onRemove();
  fire_.removed();
}

}  // namespace grivvet::game
