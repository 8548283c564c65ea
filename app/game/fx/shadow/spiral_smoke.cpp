/*
 * Reduces a strip of puff pictures to four-tone grids, recolours them to a palette's glow, and
 * draws them as smoke winding up around a point. The loaded art sits in one shared slot, which the
 * spawn reads, so the load must have finished first or nothing is spawned. A spawn draws its
 * random puffs once and gives the same list to a back and a front component. Each frame, both work
 * out the puffs' places from elapsed time alone and keep those on their own side of the orbit. The
 * atlas is built on the first draw that needs it.
 */
#include "fx/shadow/spiral_smoke.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "canvas/pixels.h"
#include "engine/image_cache.h"
#include "engine/visual_random.h"
#include "fx/fx_sheet_registry.h"

namespace grivvet::fx {

namespace {

// The registered release only empties this slot. Components hold their own shared pointer, so
// smoke already playing keeps its art.
std::shared_ptr<const SpiralSmokeArt>& artSlot() {
  static std::shared_ptr<const SpiralSmokeArt> art;
  static const CacheRegistry::Handle entry =
      releasedWithBattle("spiral smoke art", [] { artSlot().reset(); });
  return art;
}

std::uint64_t nextArtIdentity() {
  static std::uint64_t next = 0;
  return ++next;
}

// Atlases are shared by every spawn of an art and glow colour, for the life of the process.
std::map<std::string, QImage>& atlases() {
  static std::map<std::string, QImage> map;
  return map;
}

// The glow alone identifies the palette because the tones derive from nothing else in it. If they
// come to depend on another colour, that colour must join the key.
std::string puffAtlasKey(const SpiralSmokeArt& art, const AbilityPalette& palette) {
  return std::to_string(art.identity) + ":" + std::to_string(std::uint32_t(palette.glow));
}

double hslLightness(double r, double g, double b) {
  return (std::max({r, g, b}) + std::min({r, g, b})) / 2;
}

// Qt reports a negative hue for greys; they count as hue 0 here.
double hueOf(QColor c) {
  const double h = c.hslHueF();
  return h < 0 ? 0 : h * 360;
}

// The returned reference survives later insertions, since a std::map never moves its elements.
const QImage& puffAtlas(const SpiralSmokeArt& art, const AbilityPalette& palette,
                        const std::string& key) {
  auto it = atlases().find(key);
  if (it != atlases().end()) return it->second;
  const PuffAtlasBytes bytes = packPuffAtlas(art, spiralSmokeTones(palette));
  QImage image = imageFromRgba(bytes.rgba.data(), bytes.width, bytes.height, Alpha::Straight);
  return atlases().emplace(key, std::move(image)).first->second;
}

}  // namespace

// The identity is taken before the size checks, so even an empty art has its own. A strip of 448 x
// 56 gives eight frames of 8 x 8 cells; pixels beyond a whole cell are ignored, and a strip under
// 56 wide or 7 high yields no frames.
SpiralSmokeArt spiralSmokeArtFromRgba(const std::uint8_t* pixels, int w, int h) {
  SpiralSmokeArt art;
  art.identity = nextArtIdentity();
  if (!pixels || w <= 0 || h <= 0) return art;
  const int frameW = w / 8, across = w / 56, down = h / 7;
  if (across <= 0 || down <= 0) return art;
  for (int i = 0; i < 8; ++i) {
    SpiralArtFrame frame{across, down, std::vector<std::int8_t>(std::size_t(across * down), -1)};
    for (int j = 0; j < down; ++j)
      for (int k = 0; k < across; ++k) {
        // The bytes are premultiplied: their sums are the alpha-weighted colour already.
        double a = 0, r = 0, g = 0, b = 0;
        for (int y = 7 * j; y < 7 * j + 7; ++y)
          for (int x = frameW * i + 7 * k; x < frameW * i + 7 * k + 7; ++x) {
            const std::uint8_t* p = pixels + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
            r += p[0];
            g += p[1];
            b += p[2];
            a += p[3];
          }
        // A cell whose mean alpha is below 128 stays at -1. This also keeps the divisions by `a`
        // below away from zero.
        if (a / 49 < 128) continue;
        const double L = hslLightness(std::round(255 * r / a) / 255, std::round(255 * g / a) / 255,
                                      std::round(255 * b / a) / 255);
        // Each threshold passed adds one step of darkness: a lightness of 0.8 gives 0, 0.6 gives
        // 1, 0.4 gives 2 and 0.2 gives 3.
        frame.tones[std::size_t(j * across + k)] =
            std::int8_t(int(L < 0.74) + int(L < 0.56) + int(L < 0.33));
      }
    art.frames.push_back(std::move(frame));
  }
  return art;
}

// The same seed and shape give the same puffs, as long as the random draws keep their number and
// order. The default shape makes ceil(2.4 * 26) = 63 puffs, and the count is never below one.
std::vector<SpiralPuff> spiralSmoke(std::uint64_t seed, const SpiralSmokeShape& s) {
  VisualRandom random(seed);
  const int n = std::max(1, int(std::ceil(s.span * s.rate)));
  // Starts within 0.3 rad of pi / 2, where the sine is near 1, so the first puff is born in front.
  const double p0 = std::numbers::pi / 2 - 0.3 + 0.6 * random.nextDouble();
  const double omega = 2 * std::numbers::pi * s.spin;
  std::vector<SpiralPuff> puffs;
  puffs.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    SpiralPuff p;
    // Births run from 0 to just short of `span`; the component's end time relies on that.
    p.birth = s.span * i / n;
    p.life = s.lifeMin + random.nextDouble() * (s.lifeMax - s.lifeMin);
    // The birth point itself circles at `spin` turns a second, while a living puff drifts on at
    // only about `trail` of that speed. This is what draws the puffs out into a spiral.
    p.phase = p0 + omega * p.birth;
    p.angularSpeed = omega * s.trail * (0.8 + 0.4 * random.nextDouble());
    p.riseSpeed = s.rise * (0.8 + 0.4 * random.nextDouble());
    p.radiusJitter = (2 * random.nextDouble() - 1) * s.jitter;
    p.heightJitter = (2 * random.nextDouble() - 1) * s.jitter * s.tilt;
    p.growth = random.nextDouble() * s.growth;
    p.lift = random.nextDouble() * s.lift;
    const double pick = random.nextDouble();
    // With sizes {1, 1, 2}, a pick of 0.5 lands on index 1 (size 1) and 0.7 on index 2 (size 2).
    // Repeating an entry makes it likelier.
    p.size =
        s.sizes.empty()
            ? 1
            : s.sizes[std::min(s.sizes.size() - 1, std::size_t(pick * double(s.sizes.size())))];
    p.flipped = random.nextDouble() < 0.5;
    puffs.push_back(p);
  }
  return puffs;
}

std::array<QColor, 4> spiralSmokeTones(const AbilityPalette& palette) {
  std::array<QColor, 4> tones{QColor::fromRgba(0xFFD7F843), QColor::fromRgba(0xFFCCE538),
                              QColor::fromRgba(0xFF94A42D), QColor::fromRgba(0xFF6D7336)};
  const std::uint32_t poisonGlow = abilityPalette("poison")->glow;
  // The base tones belong to poison's glow and are returned as they are, without a round trip
  // through HSL.
  if (palette.glow == poisonGlow) return tones;
  const double turn = hueOf(QColor::fromRgba(palette.glow)) - hueOf(QColor::fromRgba(poisonGlow));
  for (QColor& c : tones) {
    // The double fmod brings negative sums into 0 to 360: a turn of -200 on a hue of 60 gives
    // -140, then 220.
    const double hue = std::fmod(std::fmod(turn + hueOf(c), 360) + 360, 360);
    c = QColor::fromHslF(float(hue / 360), c.hslSaturationF(), c.lightnessF());
  }
  return tones;
}

// The upper row holds the frames as read, the lower row their mirror images. Cells without a tone
// stay transparent, and an empty art still gives a 1 x 1 image.
PuffAtlasBytes packPuffAtlas(const SpiralSmokeArt& art, const std::array<QColor, 4>& tones) {
  PuffAtlasBytes out;
  const int frames = int(art.frames.size());
  out.width = std::max(1, art.cellW() * frames);
  out.height = std::max(1, 2 * art.cellH());
  out.rgba.assign(std::size_t(out.width) * std::size_t(out.height) * 4, 0);
  auto put = [&](int x, int y, const QColor& c) {
    if (x < 0 || y < 0 || x >= out.width || y >= out.height) return;
    std::uint8_t* p =
        out.rgba.data() + (std::size_t(y) * std::size_t(out.width) + std::size_t(x)) * 4;
    auto byte = [](double v) { return std::uint8_t(std::clamp(std::lround(v * 255), 0L, 255L)); };
    p[0] = byte(c.redF());
    p[1] = byte(c.greenF());
    p[2] = byte(c.blueF());
    p[3] = 255;
  };
  for (int i = 0; i < frames; ++i) {
    const SpiralArtFrame& f = art.frames[std::size_t(i)];
    for (int j = 0; j < f.cellsDown; ++j)
      for (int k = 0; k < f.cellsAcross; ++k) {
        const int c = f.tones[std::size_t(j * f.cellsAcross + k)];
        if (c < 0) continue;
        const QColor& tone = tones[std::size_t(std::clamp(c, 0, 3))];
        put(i * art.cellW() + k, j, tone);
        // With cells 8 across, column 1 of frame 2 goes to x = 17 above and x = 22 in the mirrored
        // row.
        put(i * art.cellW() + (f.cellsAcross - 1 - k), art.cellH() + j, tone);
      }
  }
  return out;
}

// The pointer is borrowed: it can dangle once the slot is emptied or replaced, so don't keep it
// across either.
const SpiralSmokeArt* spiralSmokeArt() {
  return artSlot().get();
}

// Does nothing once the slot is filled. A null image, short data or an exception leaves the slot
// as it was, so a later call tries again.
QCoro::Task<> loadSpiralSmokeArt(Component&) {
  if (artSlot()) co_return;
  const QString key = QStringLiteral("fx/nature_puff.png");
  try {
    const QImage image = co_await ImageCache::shared().load(key);
    if (image.isNull()) co_return;
    // Premultiplied bytes are what the cell averaging expects; straight ones would be divided by
    // alpha wrongly.
    const QByteArray bytes = readRgba(image, Alpha::Premultiplied);
    if (bytes.size() < qsizetype(image.width()) * image.height() * 4) co_return;
    artSlot() = std::make_shared<const SpiralSmokeArt>(spiralSmokeArtFromRgba(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), image.width(), image.height()));
  } catch (...) {
    ImageCache::shared().evict(key);
  }
}

void registerSpiralSmokeArtStep() {
  registerFxArtStep(QStringLiteral("loadSpiralSmokeArt"), [](ImageCache&) -> QCoro::Task<> {
    // The load keeps its art per process and reads nothing of the scene it is handed.
    static Component host;
    co_await loadSpiralSmokeArt(host);
  });
}

// An empty optional clears the slot, after which spawns return nothing.
void setSpiralSmokeArtForTest(std::optional<SpiralSmokeArt> art) {
  artSlot() = art ? std::make_shared<const SpiralSmokeArt>(std::move(*art)) : nullptr;
}

// `puffs`, `art` and `palette` must not be null, as the initialisers dereference them. `atlasKey_`
// reads `art_` and `palette_`, so it must stay declared after them. The buffers hold one entry per
// puff, so drawing never has to grow them.
SpiralSmokeComponent::SpiralSmokeComponent(QPointF point,
                                           std::shared_ptr<const std::vector<SpiralPuff>> puffs,
                                           std::shared_ptr<const SpiralSmokeArt> art,
                                           PaletteRef palette, double fighterWidth, bool front,
                                           PositionComponent* host, SpiralSmokeShape shape)
    : PositionComponent(point, QSizeF(0, 0), Anchor::topLeft),
      shape_(std::move(shape)),
      puffs_(std::move(puffs)),
      art_(std::move(art)),
      palette_(std::move(palette)),
      width_(fighterWidth),
      front_(front),
      host_(host),
      cells_(puffs_->size()),
      order_(puffs_->size()),
      keys_(puffs_->size()),
      atlasKey_(puffAtlasKey(*art_, *palette_)) {
  keepPriority();
}

// The back half follows the host's priority as it changes; the front half stays at 21. With the
// host gone or unmounted, the last priority stands.
void SpiralSmokeComponent::keepPriority() {
  const PositionComponent* host = host_.get();
  if (!host || !host->isMounted()) return;
  const int want = front_ ? 21 : host->priority() - 1;
  if (priority() != want) setPriority(want);
}

void SpiralSmokeComponent::update(double dt) {
  elapsed_ += dt;
  keepPriority();
  // The last birth comes before `span` and no life exceeds `lifeMax`, so no puff is cut short: 2.4
  // + 1.9 = 4.3 s by default.
  if (elapsed_ >= shape_.span + shape_.lifeMax) removeFromParent();
}

// Completing here rather than in update also releases waiters when the component is removed early.
void SpiralSmokeComponent::onRemove() {
  done_.complete();
}

// An insertion sort by the sine of the orbit angle, where lower means farther away. Only the first
// `count` entries of `order_` are valid afterwards; the rest are left from earlier calls.
int SpiralSmokeComponent::collect(double t) {
  int count = 0;
  const auto& puffs = *puffs_;
  for (int i = 0; i < int(puffs.size()); ++i) {
    const SpiralPuff& p = puffs[std::size_t(i)];
    const double a = t - p.birth;
    // Passing this test implies a life above zero, which the later divisions by `life` rely on.
    if (a < 0 || a >= p.life) continue;
    const double s = std::sin(p.phase + p.angularSpeed * a);
    // A sine of exactly 0 goes to the back half, so a puff is never drawn by both.
    if ((s > 0) != front_) continue;
    // Insertion after equal keys keeps earlier puffs first among ties.
    int at = count;
    while (at > 0 && keys_[std::size_t(at - 1)] > s) {
      keys_[std::size_t(at)] = keys_[std::size_t(at - 1)];
      order_[std::size_t(at)] = order_[std::size_t(at - 1)];
      --at;
    }
    keys_[std::size_t(at)] = s;
    order_[std::size_t(at)] = i;
    ++count;
  }
  return count;
}

// Orbit lengths are fractions of the fighter's width, and one texel is W / 256 units. At W = 512,
// a size 1 puff 8 cells wide centred on x = 101 gives (101 - 8) / 2 = 46.5, floored to texel 46,
// which is drawn at x = 92.
QPoint SpiralSmokeComponent::snappedTopLeft(int index, double t) const {
  const SpiralPuff& p = (*puffs_)[std::size_t(index)];
  const double W = width_;
  const double b = W > 0 ? W / 256 : 1;
  const double a = t - p.birth;
  const double theta = p.phase + p.angularSpeed * a;
  const double R = shape_.radius + p.radiusJitter + p.growth * a / p.life;
  const QPointF at = position().value();
  const double x = at.x() + std::cos(theta) * R * W;
  double v = std::sin(theta) * R * shape_.tilt + p.heightJitter - p.lift - p.riseSpeed * a;
  // The puff's centre never sinks below the point it rises from.
  v = std::min(v, -(p.size * 48.0 / 512));
  const double y = at.y() + v * W;
  return {int(std::floor((x - art_->cellW() * p.size * b / 2) / b)),
          int(std::floor((y - art_->cellH() * p.size * b / 2) / b))};
}

void SpiralSmokeComponent::render(QPainter& painter) {
  const QImage& atlas = puffAtlas(*art_, *palette_, atlasKey_);
  if (atlas.isNull()) return;
  const double b = width_ > 0 ? width_ / 256 : 1;
  const int count = collect(elapsed_);
  if (count == 0) return;
  const int frames = int(art_->frames.size());
  const QPointF at = position().value();
  for (int n = 0; n < count; ++n) {
    const int i = order_[std::size_t(n)];
    const SpiralPuff& p = (*puffs_)[std::size_t(i)];
    const double a = elapsed_ - p.birth;
    // The frames spread evenly over a puff's life: with 8 frames, age 0.5 of 1.6 s gives 2.5, so
    // frame 2.
    const int frame = std::clamp(int(std::floor(frames * a / p.life)), 0, frames - 1);
    const QPoint tl = snappedTopLeft(i, elapsed_);
    SpriteCell& cell = cells_[std::size_t(n)];
    cell.source =
        QRect(art_->cellW() * frame, p.flipped ? art_->cellH() : 0, art_->cellW(), art_->cellH());
    cell.scos = float(p.size * b);
    cell.ssin = 0;
    // The snapped texel is in scene coordinates, while the painter draws relative to this
    // component's position.
    cell.tx = float(tl.x() * b - at.x());
    cell.ty = float(tl.y() * b - at.y());
    cell.color = 0xFFFFFFFFu;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Smoothing would blur the hard edges of the enlarged cells.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  drawSprites(painter, atlas, std::span<const SpriteCell>(cells_.data(), std::size_t(count)));
  painter.restore();
}

std::vector<SpiralSmokeComponent*> spawnSpiralSmoke(Component& scene, QPointF point,
                                                    PositionComponent* host,
                                                    const AbilityPalette* palette,
                                                    double fighterWidth,
                                                    const SpiralSmokeShape& shape) {
  std::shared_ptr<const SpiralSmokeArt> art = artSlot();
  if (!art || art->isEmpty()) return {};
  const std::uint64_t seed = VisualRandom().nextU64() % (std::uint64_t(1) << 30);
  auto puffs = std::make_shared<const std::vector<SpiralPuff>>(spiralSmoke(seed, shape));
  // The palette is copied, so the caller's need not outlive the smoke.
  PaletteRef colours = palette ? std::make_shared<const AbilityPalette>(*palette) : nullptr;
  if (!colours) colours = abilityPalette("poison");
  if (!colours) colours = abilityPalette("physical");
  const int hostPriority = host ? host->priority() : 0;
  std::vector<SpiralSmokeComponent*> out;
  for (bool front : {false, true}) {
    auto c = std::make_unique<SpiralSmokeComponent>(point, puffs, art, colours, fighterWidth, front,
                                                    host, shape);
    // The constructor sets no priority when the host is null or unmounted, so it is set here
    // before adding. Without a host the back half gets -1.
    c->setPriority(front ? 21 : hostPriority - 1);
    out.push_back(scene.add(std::move(c)));
  }
  return out;
}

}  // namespace grivvet::fx
