/*
 * Picks a barrier's sheets by element name and prepares recoloured versions of them in the shared
 * sheet registry. The bakes read a registered sheet, rewrite its pixels and register the result,
 * under a new key for fronts and under the same name for backs. Because backs are overwritten in
 * place, a record of pixel keys tells finished art from fresh art. The registered art steps run
 * the bakes and then cut the fire pictures, which depend on the baked pixels.
 */
#include "fx/impacts/barrier_art.h"

#include <QColor>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/image_cache.h"
#include "fx/ability/ability_palette.h"
#include "fx/ability/projectile_cells.h"
#include "fx/fire/living_fire_art.h"
#include "fx/fx_sheet_registry.h"
#include "visuals/bitmap_font.h"

namespace grivvet::game {

namespace {

struct ArtHue {
  const char* element;
  double hue;
};
// The hue each concept back was painted in.
constexpr ArtHue kArtHues[] = {{"fire", 22.5},    {"bleed", 354.8}, {"electric", 304.6},
                               {"poison", 69.9},  {"nature", 88.0}, {"tech", 205.6},
                               {"aether", 244.3}, {"shadow", 244.3}};

std::optional<double> artHueOf(const QString& element) {
  for (const auto& a : kArtHues)
    if (element == QLatin1String(a.element)) return a.hue;
  return std::nullopt;
}

// These two elements get one hue for all coloured pixels instead of a turn, so hue differences
// inside their art are flattened.
bool repaletted(const QString& element) {
  return element == QLatin1String("electric") || element == QLatin1String("tech");
}

const fx::AbilityPalette& paletteOf(const QString& element) {
  return *fx::abilityPalette(element.toStdString());
}

double glowHue(const QString& element) {
  const QColor glow = QColor::fromRgba(paletteOf(element).glow);
  // Qt reports the hue of a grey as -1; the lower bound turns that into 0 degrees.
  return std::max(0.0, double(glow.hsvHueF()) * 360.0);
}

const QLatin1String kPremultiplied("@premultiplied");

// The backs baked, by the pixels registered for them: a sheet registered again since (the
// effect sheets go with their battle and the next one's load registers the art afresh) is art
// still to bake.
QHash<QString, qint64>& baked() {
  static QHash<QString, qint64> names;
  return names;
}

// A name alone is no proof of a bake. The key recorded at bake time must still match the
// registered image, so fresh art under the same name counts as unbaked.
bool isBaked(const QString& name) {
  const auto it = baked().constFind(name);
  if (it == baked().cend()) return false;
  const auto sheet = fx::fxSheet(name);
  return sheet && sheet->image().cacheKey() == *it;
}

QSize cellOf(const SpriteSheet& sheet) {
  return sheet.sprite(0).sourceSize().toSize();
}

int channelByte(double v) {
  return std::clamp(int(std::lround(v * 255)), 0, 255);
}

// Rewrites every coloured pixel's hue through `hueOf`, keeping saturation, value and alpha.
template <class HueOf>
QImage recoloured(const QImage& image, HueOf hueOf) {
  if (image.isNull()) return image;
  // This format stores straight, not premultiplied, bytes in the order red, green, blue, alpha,
  // which is what the p[0] to p[3] accesses below rely on.
  QImage out = image.convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < out.height(); ++y) {
    uchar* p = out.scanLine(y);
    for (int x = 0; x < out.width(); ++x, p += 4) {
      if (p[3] == 0) continue;
      const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
      const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
      if (mx <= 0) continue;
      const double s = (mx - mn) / mx;
      // Near-grey pixels have hardly any hue of their own, so they keep their bytes instead of
      // picking up a tint.
      if (s < 0.12) continue;
      double hue = 0;
      const double d = mx - mn;
      if (mx == r)
        hue = 60 * std::fmod((g - b) / d, 6.0);
      else if (mx == g)
        hue = 60 * ((b - r) / d + 2);
      else
        hue = 60 * ((r - g) / d + 4);
      // Brings any result into 0 to 360, negative ones included: a red at -20 becomes 340, and 370
      // becomes 10. The sector switch needs that range.
      hue = std::fmod(std::fmod(hueOf(hue), 360.0) + 360.0, 360.0);
      // Rebuilds the colour from the new hue with the old saturation and value: c is the spread
      // between the strongest and weakest channel, xx the middle channel, and m the amount added
      // back to all three.
      const double c = s * mx, xx = c * (1 - std::abs(std::fmod(hue / 60, 2.0) - 1)), m = mx - c;
      double rr = 0, gg = 0, bb = 0;
      switch (std::min(int(hue / 60), 5)) {
        case 0:
          rr = c, gg = xx;
          break;
        case 1:
          rr = xx, gg = c;
          break;
        case 2:
          gg = c, bb = xx;
          break;
        case 3:
          gg = xx, bb = c;
          break;
        case 4:
          rr = xx, bb = c;
          break;
        default:
          rr = c, bb = xx;
          break;
      }
      p[0] = uchar(channelByte(rr + m));
      p[1] = uchar(channelByte(gg + m));
      p[2] = uchar(channelByte(bb + m));
    }
  }
  return out;
}

}  // namespace

const QStringList& barrierElements() {
  static const QStringList kElements = {QStringLiteral("fire"),   QStringLiteral("poison"),
                                        QStringLiteral("bleed"),  QStringLiteral("electric"),
                                        QStringLiteral("aether"), QStringLiteral("nature"),
                                        QStringLiteral("tech"),   QStringLiteral("shadow")};
  return kElements;
}

QString barrierBackSheetFor(const QString& element) {
  if (barrierElements().contains(element)) return element + QStringLiteral("_barrier_back_concept");
  return QStringLiteral("wind_barrier_back");
}

// The choice goes through the back's rule, so an element with the plain back also gets the plain
// front and the two stay a pair.
QString barrierFrontSheetFor(const QString& element) {
  if (barrierBackSheetFor(element) == QLatin1String("wind_barrier_back"))
    return QStringLiteral("wind_barrier_front");
  return QStringLiteral("wind_barrier_front@") + element;
}

// Gives the shorter way round the circle, from -180 up to 180. Art at 354.8 with a glow at 10
// gives 195.2 after the modulo and so a turn of 15.2, not -344.8. Turns under 10 degrees count as
// none, and such a back is left as registered.
double barrierBackHueShiftFor(const QString& element) {
  const auto art = artHueOf(element);
  if (!art || repaletted(element)) return 0;
  const double d = std::fmod(glowHue(element) - *art + 540.0, 360.0) - 180.0;
  return std::abs(d) < 10 ? 0 : d;
}

QImage hueRotated(const QImage& image, double degrees) {
  return recoloured(image, [degrees](double hue) { return hue + degrees; });
}

QImage repalettedToHue(const QImage& image, double hue) {
  return recoloured(image, [hue](double) { return hue; });
}

void bakeBarrierFronts() {
  const auto front = fx::fxSheet(QStringLiteral("wind_barrier_front"));
  if (!front || front->image().isNull()) return;
  for (const QString& element : barrierElements()) {
    const QString key = QStringLiteral("wind_barrier_front@") + element;
    if (fx::fxSheet(key)) continue;
    const auto& palette = paletteOf(element);
    const QColor glow = QColor::fromRgba(palette.glow), core = QColor::fromRgba(palette.core);
    // Leans the tint 30 % from glow towards core, channel by channel: 100 and 200 give 130.
    auto mix = [](int g, int c) { return int(std::lround(g + (c - g) * 0.3)); };
    const QColor tint(mix(glow.red(), core.red()), mix(glow.green(), core.green()),
                      mix(glow.blue(), core.blue()));
    const QImage tinted = visuals::bitmapTintFilter(tint, 194.0).apply(front->image());
    if (tinted.isNull()) continue;
    fx::registerFxSheet(key, std::make_shared<SpriteSheet>(tinted, cellOf(*front)));
  }
}

void bakeBarrierBacks() {
  const QString shadow = QStringLiteral("shadow_barrier_back_concept");
  const QString aether = QStringLiteral("aether_barrier_back_concept");
  // Must come before the loop, which turns the aether back ahead of shadow's. Once the aether art
  // is baked it is no longer copied, since shadow's turn is measured from the unturned hue.
  if (!fx::fxSheet(shadow) && !isBaked(aether))
    if (auto art = fx::fxSheet(aether)) fx::registerFxSheet(shadow, art);
  for (const QString& element : barrierElements()) {
    const QString name = element + QStringLiteral("_barrier_back_concept");
    const auto sheet = fx::fxSheet(name);
    if (!sheet) continue;
    const double shift = barrierBackHueShiftFor(element);
    if (!repaletted(element) && shift == 0) continue;
    // The result replaces its own source under the same name, so without this check a second run
    // would turn the art again.
    if (isBaked(name)) continue;
    const QImage image = repaletted(element) ? repalettedToHue(sheet->image(), glowHue(element))
                                             : hueRotated(sheet->image(), shift);
    const QSize cell = cellOf(*sheet);
    if (image.isNull() || cell.isEmpty()) continue;
    fx::registerFxSheet(name, std::make_shared<SpriteSheet>(image, cell));
    // Records the key of the very image just registered, which is what isBaked() compares with
    // later.
    baked().insert(name, image.cacheKey());
    fx::registerFxSheet(name + kPremultiplied,
                        std::make_shared<SpriteSheet>(
                            image.convertToFormat(QImage::Format_ARGB32_Premultiplied), cell));
  }
}

std::shared_ptr<const SpriteSheet> barrierBackForTints(const QString& name) {
  if (auto twin = fx::fxSheet(name + kPremultiplied)) return twin;
  return fx::fxSheet(name);
}

// Names whose sheet has been replaced since their bake stay in the record but are left out here.
QStringList bakedBarrierBacks() {
  QStringList names;
  for (auto it = baked().cbegin(); it != baked().cend(); ++it)
    if (isBaked(it.key())) names << it.key();
  return names;
}

// Only the record goes. The registered sheets stay, and the next bake treats them as unbaked art.
void clearBakedBarrierBacks() {
  baked().clear();
}

QImage barrierLivingFireImage(const SpriteSheet& sheet) {
  struct Kept {
    qint64 sheet;
    QImage image;
    std::shared_ptr<const LivingFireSource> source;
  };
  // Keyed by the sheet's pixels: a sheet registered again (a new bake, a test's stand-in) gets
  // its own picture. A wall burns two, so a few are plenty.
  static std::vector<Kept> kept;
  const qint64 key = sheet.image().cacheKey();
  for (const Kept& k : kept)
    if (k.sheet == key) return k.image;
  // Holds at most four pictures and drops the one added first; a hit does not renew an entry's
  // place.
  if (kept.size() >= 4) kept.erase(kept.begin());
  const Sprite first = sheet.sprite(0);
  QImage image = sheet.count() > 0 ? first.image().copy(first.source().toRect()) : sheet.image();
  kept.push_back({key, image, LivingFireSource::of(image)});
  return image;
}

void warmBarrierLivingFire() {
  for (const QString& name :
       {barrierBackSheetFor(QStringLiteral("fire")), QStringLiteral("wind_barrier_front")})
    if (const auto sheet = fx::fxSheet(name); sheet && sheet->count() > 0)
      barrierLivingFireImage(*sheet);
}

void registerBarrierArtSteps() {
  fx::registerFxArtStep(QStringLiteral("bakeBarrierFronts"), [](ImageCache&) -> QCoro::Task<> {
    bakeBarrierFronts();
    co_return;
  });
  fx::registerFxArtStep(QStringLiteral("bakeBarrierBacks"), [](ImageCache&) -> QCoro::Task<> {
    // The order matters: a bake registers new pixels with a new key, so pictures cut before it
    // would not be found for the baked sheet.
    bakeBarrierBacks();
    warmBarrierLivingFire();
    co_return;
  });
}

// Cells are numbered row by row, four to a row: cell 6 is row 1, column 2. An ability without a
// cell or a missing sheet gives no sprite.
std::optional<Sprite> projectileSpriteFor(std::string_view abilityId) {
  const auto cell = fx::ability::projectileCellFor(abilityId);
  if (!cell) return std::nullopt;
  const auto sheet = fx::fxSheet(QStringLiteral("projectile_sheet"));
  if (!sheet) return std::nullopt;
  return sheet->sprite(*cell / 4, *cell % 4);
}

}  // namespace grivvet::game
